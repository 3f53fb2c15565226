// The returns page and the waybill lookup.
#include "db/repository/returns/returns_page.hpp"

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "core/json/json.hpp"
#include "core/search_text.hpp"
#include "core/unicode_text.hpp"
#include "db/kept_data.hpp"
#include "db/kept_list.hpp"
#include "db/page_positions.hpp"
#include "db/repository/returns/returns_common.hpp"
#include "db/repository/returns/returns_list.hpp"
#include "db/step_label.hpp"

namespace vestrano::db::returns {

namespace {

// The fields of a return's details that its page row shows, as
// return_page_rows keeps them (each item with the offer it was bought from).
struct ShownItem {
  std::string id;
  std::string name;
  std::optional<std::string> imgUrl;
  std::int64_t expected = 0;
  std::optional<std::string> offerId;
};
JSON_RECORD(ShownItem, id, name, imgUrl, expected, offerId)

struct ShownReturn {
  std::string customerName;
  std::vector<records::ReturnParcel> parcels;
  std::vector<ShownItem> items;
  std::optional<records::PlatformDecision> platformDecision;
};
JSON_RECORD(ShownReturn, customerName, parcels, items, platformDecision)

constexpr std::string_view kPageColumns =
    "k.id, k.reported_at, w.shown, w.customer_city, a.platform, a.account, k.type, k.status, k.refund_kind,"
    " w.amount_minor, w.currency, w.handled_by_platform, k.account_id";

struct PageRowData {
  std::int64_t id = 0;
  std::string reported_at;
  std::string shown;
  std::string city;
  ShipmentChannel channel;
  std::string type;
  std::string status;
  std::optional<std::string> refund;
  std::int64_t amount = 0;
  std::string currency;
  bool handled = false;
  std::int64_t account_id = 0;
};

Result<PageRowData> read_page_row(const Row& row) {
  PageRowData d;
  for (auto [index, field] : {std::pair{0, &d.id}, std::pair{9, &d.amount}, std::pair{12, &d.account_id}}) {
    auto number = row.column_i64(index);
    if (!number) return fail(number.error());
    *field = *number;
  }
  for (auto [index, field] : {std::pair{1, &d.reported_at}, std::pair{2, &d.shown}, std::pair{3, &d.city},
                              std::pair{4, &d.channel.platform}, std::pair{5, &d.channel.account},
                              std::pair{6, &d.type}, std::pair{7, &d.status}, std::pair{10, &d.currency}}) {
    auto text = row.column_text(index);
    if (!text) return fail(text.error());
    *field = std::move(*text);
  }
  auto refund = row.column_optional_text(8);
  if (!refund) return fail(refund.error());
  d.refund = std::move(*refund);
  auto handled = row.column_bool(11);
  if (!handled) return fail(handled.error());
  d.handled = *handled;
  return d;
}

// An offer of an account, by its id on the platform.
using OfferKey = std::pair<std::int64_t, std::string>;

// The addresses of the page's offers (only those still listed on their own),
// one statement for each account on the page; an offer not found has none.
// The list leads (CROSS JOIN), so that each offer is one probe of the
// offers' external id index, however many offers the seller has.
Result<std::map<OfferKey, std::string>> read_page_offer_urls(Connection& conn, std::int64_t owner,
                                                            const std::set<OfferKey>& offers) {
  std::map<OfferKey, std::string> urls;
  for (auto first = offers.begin(); first != offers.end();) {
    const auto account = first->first;
    auto list = nlohmann::json::array();
    for (; first != offers.end() && first->first == account; ++first) list.push_back(first->second);
    auto found = query_row_list(
        conn,
        "SELECT o.external_id, o.url FROM json_each(?3) j"
        " CROSS JOIN offers o ON o.owner_id = ?1 AND o.account_id = ?2 AND o.external_id = j.value"
        " WHERE o.job_id IS NULL",
        {owner, account, list.dump()},
        [](const Row& row) -> Result<std::pair<std::string, std::string>> {
          auto offer = row.column_text(0);
          if (!offer) return fail(offer.error());
          auto url = row.column_optional_text(1);
          if (!url) return fail(url.error());
          return std::pair{std::move(*offer), std::move(url->value_or(""))};
        },
        Caching::Cached);
    if (!found) return fail(found.error());
    for (auto& [offer, url] : *found) urls.emplace(OfferKey{account, std::move(offer)}, std::move(url));
  }
  return urls;
}

Result<records::ReturnsPageRow> build_returns_page_row(PageRowData d, const ShownReturn& shown,
                                                       const std::map<OfferKey, std::string>& urls) {
  std::int64_t count = 0;
  for (const auto& item : shown.items)
    if (__builtin_add_overflow(count, item.expected, &count)) return fail(AppError::fixed("liczba pozycji poza zakresem"));
  records::ReturnsPageRow row;
  row.id = std::to_string(d.id);
  row.reportedAt = std::move(d.reported_at);
  for (const auto& item : shown.items) {
    std::string url;
    if (item.offerId)
      if (auto found = urls.find(OfferKey{d.account_id, *item.offerId}); found != urls.end()) url = found->second;
    row.itemImageList.push_back({item.imgUrl.value_or(""), item.name,
                                 static_cast<std::uint64_t>(std::max<std::int64_t>(item.expected, 0)),
                                 item.offerId.value_or(""), std::move(url)});
  }
  row.itemCount = count;
  row.customerName = shown.customerName;
  row.customerCity = std::move(d.city);
  row.channel = std::move(d.channel);
  row.parcels = shown.parcels;
  auto type = json::enum_from_text<records::ReturnKind>(d.type);
  if (!type) return fail(AppError::fixed("nieznany rodzaj zwrotu"));
  row.type = *type;
  row.refund = std::move(d.refund);
  auto status = json::enum_from_text<records::ReturnStatus>(d.status);
  if (!status) return fail(AppError::fixed("nieznany status zwrotu"));
  row.status = *status;
  row.amount = {d.amount, std::move(d.currency)};
  row.handledByPlatform = d.handled;
  row.platformDecision = shown.platformDecision;
  return row;
}

}  // namespace

std::string fold_search_expression(std::string_view expression) { return kept::sql::folded(expression); }

std::optional<std::string> trigram_query(std::string_view term) { return db::trigram_query(term); }

namespace {

// The fields of a return's search text are kept apart by this character
// (the unit separator) in return_page_keys.doc.
constexpr char kFieldSeparator = '\x1f';

// The search as the page has always matched it, over the returns view
// (alias r): the folded id, external id, customer name and city, item names
// and stock codes, and parcel waybills.
std::string exact_search_condition(kept::Filters& bind, std::int64_t owner, const std::string& term) {
  auto part = [](std::string_view expression) { return "instr(" + fold_search_expression(expression) + ", ?) > 0"; };
  for (int i = 0; i < 4; ++i) bind.bind(term);
  bind.values.emplace_back(owner);
  for (int i = 0; i < 3; ++i) bind.bind(term);
  return "(" + part("CAST(r.id AS TEXT)") + " OR " + part("coalesce(r.external_id, '')") + " OR " +
         part("r.customer_name") + " OR " + part("r.customer_city") +
         " OR EXISTS (SELECT 1 FROM json_each(r.details_json, '$.items') item WHERE r.owner_id = ? AND (" +
         part("coalesce(json_extract(item.value, '$.name'), '')") + " OR " +
         part("coalesce(json_extract(item.value, '$.sku'), '')") + "))" +
         " OR EXISTS (SELECT 1 FROM return_parcels p WHERE p.owner_id = r.owner_id AND p.return_id = r.id AND " +
         part("p.waybill") + "))";
}

Result<std::int64_t> read_count(const Row& row) { return row.column_i64(0); }

// What the page's returns hold beside their kept rows for their standing: a
// receipt, a rejection, a rejection on its way. Read from the page's returns
// only (their ids are the table's keys).
Result<std::map<std::int64_t, records::ReturnStanding>> read_page_standings(Connection& conn, std::int64_t owner,
                                                                            const std::vector<std::int64_t>& ids) {
  struct Read {
    std::int64_t id = 0;
    records::ReturnStanding standing;
  };
  auto read = query_row_list(
      conn,
      "SELECT r.id, coalesce(json_type(r.details_json, '$.receipt'), 'null') <> 'null',"
      " coalesce(json_type(r.details_json, '$.rejection'), 'null') <> 'null',"
      " EXISTS (SELECT 1 FROM return_operations o WHERE o.owner_id = r.owner_id AND o.return_id = r.id"
      " AND o.kind = 'reject' AND o.state = 'pending')"
      " FROM customer_returns r WHERE r.id IN (SELECT value FROM json_each(?2)) AND r.owner_id = ?1",
      {owner, json_id_list(ids)},
      [](const Row& row) -> Result<Read> {
        Read out;
        auto id = row.column_i64(0);
        auto receipt = row.column_bool(1);
        auto rejection = row.column_bool(2);
        auto pending = row.column_bool(3);
        if (!id) return fail(id.error());
        if (!receipt) return fail(receipt.error());
        if (!rejection) return fail(rejection.error());
        if (!pending) return fail(pending.error());
        out.id = *id;
        out.standing.has_receipt = *receipt;
        out.standing.has_rejection = *rejection;
        out.standing.reject_pending = *pending;
        return out;
      },
      Caching::Cached);
  if (!read) return fail(read.error());
  std::map<std::int64_t, records::ReturnStanding> out;
  for (auto& r : *read) out.emplace(r.id, r.standing);
  return out;
}

}  // namespace

// The page reads the narrow key rows of the returns (return_page_keys, with
// the counts of return_page_counts and the trigram index return_page_fts),
// picks the ids of one page there and reads only those returns in full.
Result<ReturnsPage> fetch_returns_page(Connection& conn, std::int64_t owner, const records::GetReturnsParams& params) {
  // One snapshot for every read of the page (see PageSnapshot).
  auto snapshot = PageSnapshot::begin(conn);
  if (!snapshot) return fail(std::move(snapshot.error()));
  // What the connection keeps of the list (its known rows and counts), at
  // the list's mark: the page's first read.
  auto kept = KeptList::open(conn, *snapshot, "returns");
  if (!kept) return fail(std::move(kept.error()));
  auto& list = **kept;
  static constexpr std::string_view kTypes[] = {"all", "withdrawal", "complaint", "undelivered", "exchange"};
  static constexpr std::string_view kRefunds[] = {"all", "full", "partial", "none"};
  if (std::find(std::begin(kTypes), std::end(kTypes), params.type) == std::end(kTypes) ||
      std::find(std::begin(kRefunds), std::end(kRefunds), params.refund) == std::end(kRefunds))
    return fail(rejected());
  // Taken as signed 64-bit numbers, as the page has always read them.
  auto size = static_cast<std::int64_t>(params.pageSize);
  auto index = static_cast<std::int64_t>(params.pageIndex);
  size = size < 2 ? 1 : std::min<std::int64_t>(size, 100);
  index = index < 1 ? 0 : index;
  std::int64_t offset = 0;
  if (__builtin_mul_overflow(index, size, &offset)) return fail(AppError::fixed("indeks strony poza zakresem"));

  // The filters, over the key rows and the counts alike (alias k), as the
  // list declares them.
  kept::Filters filters;
  filters.conditions.push_back("k.owner_id = ?");
  filters.values.emplace_back(owner);
  kept::add_filters(kList, params, owner, "k", filters);
  auto& conditions = filters.conditions;
  auto join = [](const std::vector<std::string>& list) {
    std::string where;
    for (const auto& condition : list) where += (where.empty() ? "" : " AND ") + condition;
    return where;
  };

  // The returns under the filter `where`, from the kept counts.
  const auto count = [&](const std::string& where, const Params& values) {
    return list.counted(conn,
                        "SELECT coalesce(sum(k.n), 0) FROM return_page_counts k"
                        " JOIN accounts a ON a.id = k.account_id AND a.owner_id = k.owner_id WHERE " + where,
                        values);
  };

  ReturnsPage page;
  auto all = count("k.owner_id = ?", {owner});
  if (!all) return fail(all.error());
  page.allCount = *all;

  // The ids of the page and the total: from the counts and the known rows
  // without a search; with one, from the returns it finds, or, for a broad
  // search, counted and walked in the tab's index.
  Result<std::vector<std::int64_t>> ids = std::vector<std::int64_t>();
  // The ids of the page of the key rows under `where`, in the list's order
  // (newest first, then the higher id), once page.total is known, by the
  // shortest road `known` gives (none: from the nearer end).
  const auto read_ids = [&](const std::string& where, const Params& values, PagePositions* known) {
    const auto select = "SELECT k.id, k.reported_at FROM return_page_keys k WHERE " + where;
    return read_page_ids(conn, known,
                         PageQuery{.select = select,
                                   .values = values,
                                   .column = "k.reported_at",
                                   .id = "k.id",
                                   .ascending = false,
                                   .text_value = true,
                                   .caching = Caching::Cached},
                         offset, size, page.total);
  };
  auto term = fold_search(platforms::trim_unicode(params.search));
  if (term.empty()) {
    auto total = count(join(conditions), filters.values);
    if (!total) return fail(total.error());
    page.total = *total;
    // The count is the list's length: a page past the middle is read from
    // the end, and any page from the nearest row the connection knows.
    ids = read_ids(join(conditions), filters.values, list.positions());
    if (!ids) return fail(ids.error());
  } else if (term.find(kFieldSeparator) != std::string::npos) {
    // A search text that holds the separator could span two fields of the
    // stored text: it is matched field by field, and every return it finds
    // is read in the list's order.
    filters.values.emplace_back(owner);
    conditions.push_back("k.id IN (SELECT r.id FROM v_returns r WHERE r.owner_id = ? AND " +
                         exact_search_condition(filters, owner, term) + ")");
    auto all = query_row_list(conn,
                              "SELECT k.id FROM return_page_keys k WHERE " + join(conditions) +
                                  " ORDER BY k.reported_at DESC, k.id DESC",
                              filters.values, read_count, Caching::Cached);
    if (!all) return fail(all.error());
    page.total = static_cast<std::int64_t>(all->size());
    if (offset < page.total) {
      const auto first = all->begin() + offset;
      ids->assign(first, first + std::min<std::int64_t>(size, page.total - offset));
    }
  } else {
    // The search is the exact comparison with the key row's text under the
    // page's filters. A term of three letters or more is first narrowed by
    // the trigram index, which names every return whose text holds each
    // three-letter piece of it (a few more than match): when it names at
    // most the tunings' returns_broad_candidates of them, only those are
    // read and compared. More, or a shorter term, make a broad search.
    const auto bound = conn.list_tunings().returns_broad_candidates;
    const auto trigrams = trigram_query(term);
    auto searched = conditions;
    searched.push_back("vestrano_holds(k.doc, ?)");
    Params searched_values = filters.values;
    searched_values.emplace_back(std::string_view(term));
    bool broad = true;
    if (trigrams) {
      auto named = query_one_row(
          conn, "SELECT count(*) FROM (SELECT rowid FROM return_page_fts WHERE return_page_fts MATCH ? LIMIT ?)",
          {std::string_view(*trigrams), bound + 1}, read_count, Caching::Cached);
      if (!named) return fail(named.error());
      broad = *named > bound;
    }
    if (!broad) {
      auto narrowed = conditions;
      Params narrowed_values = filters.values;
      narrowed.push_back("f.return_page_fts MATCH ?");
      narrowed_values.emplace_back(std::string_view(*trigrams));
      narrowed.push_back(searched.back());
      narrowed_values.push_back(searched_values.back());
      auto read = query_row_list(
          conn,
          "SELECT k.id, k.reported_at FROM return_page_fts f CROSS JOIN return_page_keys k ON k.id = f.rowid WHERE " +
              join(narrowed),
          narrowed_values, [](const Row& row) { return read_sort_key(row, true); }, Caching::Cached);
      if (!read) return fail(read.error());
      auto& found = *read;
      std::ranges::sort(found, [](const SortKey& a, const SortKey& b) {
        return a.value != b.value ? std::get<std::string>(a.value) > std::get<std::string>(b.value) : a.id > b.id;
      });
      page.total = std::ssize(found);
      if (offset < page.total)
        for (auto at = offset, end = offset + std::min(size, page.total - offset); at < end; ++at)
          ids->push_back(found[static_cast<std::size_t>(at)].id);
    } else {
      // A broad search: counted over the tab's index, which carries every
      // filtered column and the searched text, and its page read from the
      // nearer end of that index in the list's order, the search checked on
      // each entry, so that only the page's rows are read from the table.
      // Nothing is learnt of the places of its rows: a change of the
      // searched text moves no mark of the list.
      const auto where = join(searched);
      auto total = query_one_row(conn, "SELECT count(*) FROM return_page_keys k WHERE " + where, searched_values,
                                 read_count, Caching::Cached);
      if (!total) return fail(total.error());
      page.total = *total;
      ids = read_ids(where, searched_values, nullptr);
      if (!ids) return fail(ids.error());
    }
  }
  if (ids->empty()) return page;
  // The key rows give the filter columns and the refund kind, the page rows
  // the rest; the owner's condition is kept off the indexes, so that the
  // rows are found by their ids.
  auto rows = query_row_list(conn,
                             "SELECT " + std::string(kPageColumns) +
                                 " FROM return_page_keys k JOIN return_page_rows w ON w.id = k.id"
                                 " JOIN accounts a ON a.id = k.account_id AND a.owner_id = k.owner_id"
                                 " WHERE k.id IN (SELECT value FROM json_each(?2)) AND +k.owner_id = ?1"
                                 " ORDER BY k.reported_at DESC, k.id DESC",
                             {owner, json_id_list(*ids)}, read_page_row, Caching::Cached);
  if (!rows) return fail(rows.error());
  std::vector<ShownReturn> shown;
  shown.reserve(rows->size());
  std::set<OfferKey> offers;
  for (const auto& data : *rows) {
    auto read = json::read<ShownReturn>(data.shown);
    if (!read) return fail(labelled(read.error().to_app_error(), "odczyt szczegółów zwrotu"));
    for (const auto& item : read->items)
      if (item.offerId) offers.emplace(data.account_id, *item.offerId);
    shown.push_back(std::move(*read));
  }
  auto urls = read_page_offer_urls(conn, owner, offers);
  if (!urls) return fail(urls.error());
  auto standings = read_page_standings(conn, owner, *ids);
  if (!standings) return fail(standings.error());
  for (std::size_t i = 0; i < rows->size(); ++i) {
    const std::int64_t id = (*rows)[i].id;
    auto row = build_returns_page_row(std::move((*rows)[i]), shown[i], *urls);
    if (!row) return fail(row.error());
    // The page is one snapshot: every row's return is there.
    const auto found = standings->find(id);
    records::ReturnStanding standing;
    if (found != standings->end()) standing = found->second;
    standing.status = row->status;
    standing.handled_by_platform = row->handledByPlatform;
    row->action = records::list_action(standing);
    page.rows.push_back(std::move(*row));
  }
  return page;
}

Result<std::optional<WaybillMatch>> find_returns_by_waybill(Connection& conn, std::int64_t owner,
                                                            std::string_view waybill) {
  auto trimmed = platforms::trim_unicode(waybill);
  if (trimmed.empty()) return std::optional<WaybillMatch>();
  auto matches = query_row_list(
      conn,
      "SELECT DISTINCT r.id, r.handled_by_platform FROM v_returns r"
      " JOIN return_parcels p ON p.return_id = r.id AND p.owner_id = r.owner_id"
      " WHERE p.owner_id = ?1 AND p.waybill = ?2 COLLATE NOCASE LIMIT 2",
      {owner, trimmed},
      [](const Row& row) -> Result<WaybillMatch> {
        auto id = row.column_i64(0);
        if (!id) return fail(id.error());
        auto handled = row.column_bool(1);
        if (!handled) return fail(handled.error());
        return WaybillMatch{std::to_string(*id), *handled};
      },
      Caching::Cached);
  if (!matches) return fail(matches.error());
  if (matches->empty()) return std::optional<WaybillMatch>();
  if (matches->size() > 1) return fail(rejected());
  return std::optional<WaybillMatch>(std::move(matches->front()));
}

}  // namespace vestrano::db::returns
