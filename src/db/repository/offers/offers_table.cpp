#include "db/repository/offers/offers_table.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <tuple>

#include <fmt/format.h>

#include "core/json/json.hpp"
#include "db/columns.hpp"
#include "db/found_ids.hpp"
#include "db/kept_data.hpp"
#include "db/kept_list.hpp"
#include "db/page_positions.hpp"
#include "db/repository/offers/offers_list.hpp"

namespace vestrano::db::offers {

using records::GetOffersParams;
using records::OfferRow;
using records::OffersPageData;

const std::string_view kOfferRowColumns =
    "\n    o.id,\n    o.title,\n    o.sku,\n    o.thumbnail_url,\n    o.url,\n    o.status,\n    o.price_minor,"
    "\n    o.currency,\n    o.quantity,\n    o.vat_rate,\n    o.updated_at,\n    o.channel,\n    o.assets_ready,"
    "\n    o.has_images_listed,\n    o.error_message";

std::string OffersFilterQuery::where() const {
  std::string out = "WHERE ";
  for (std::size_t i = 0; i < conditions.size(); ++i) {
    if (i) out += " AND ";
    out += conditions[i];
  }
  return out;
}

Params bind_values(const std::vector<SqlValue>& values) {
  Params out;
  out.reserve(values.size() + 2);
  for (const auto& v : values) std::visit([&](const auto& x) { out.emplace_back(x); }, v);
  return out;
}

void push_channel_filters(const std::vector<ShipmentChannel>& channels, std::vector<std::string>& conditions,
                          std::vector<SqlValue>& values) {
  if (channels.empty()) return;
  std::string joined;
  for (const auto& channel : channels) {
    if (!joined.empty()) joined += " OR ";
    joined += "(lower(o.platform) = lower(?) AND o.account = ?)";
    values.emplace_back(channel.platform);
    values.emplace_back(channel.account);
  }
  conditions.push_back("(" + joined + ")");
}

OffersFilterQuery build_offers_filter_query(std::int64_t owner, const std::vector<ShipmentChannel>& channels,
                                            std::string_view search, std::optional<OfferStatus> status) {
  OffersFilterQuery q;
  auto phrase = build_fts_phrase(search);
  q.from = phrase ? "FROM v_offers o JOIN offers_fts ON offers_fts.rowid = o.row_id" : "FROM v_offers o";
  q.conditions = {"o.job_id IS NULL", "o.status IS NOT NULL", "o.template_offer_id IS NULL", "o.owner_id = ?"};
  q.values.emplace_back(owner);
  if (status) {
    q.conditions.push_back("o.status IN (?)");
    q.values.emplace_back(std::string(json::enum_text(*status)));
  }
  push_channel_filters(channels, q.conditions, q.values);
  if (phrase) {
    q.conditions.push_back("offers_fts MATCH ?");
    q.values.emplace_back(std::move(*phrase));
  }
  return q;
}

Result<ShipmentChannel> read_stored_channel(std::string_view text) {
  auto channel = json::read<ShipmentChannel>(text);
  if (!channel)
    return fail(AppError(channel.error()).context("Nieprawidłowy opis kanału w bazie danych"));
  return std::move(*channel);
}

Result<OfferRow> read_offer_row(const Row& row) {
  OfferRow out;
  std::optional<std::string> status;
  std::string currency;
  std::string channel;
  std::int64_t price = 0;
  std::optional<std::int64_t> has_images_listed;
  if (auto read = read_columns(row, out.id, out.title, out.sku, out.thumbnailUrl, out.url, status, price, currency,
                               out.quantity, out.vatRate, out.updatedAt, channel, out.assetsReady);
      !read)
    return fail(std::move(read.error()));
  if (auto read = read_column(row, 13, has_images_listed); !read) return fail(std::move(read.error()));
  if (auto read = read_column(row, 14, out.errorMessage); !read) return fail(std::move(read.error()));
  if (has_images_listed) out.hasImagesListed = *has_images_listed != 0;
  if (status) {
    auto parsed = parse_offer_status_from_db(*status);
    if (!parsed) return fail(std::move(parsed.error()));
    out.status = *parsed;
  }
  out.price = Money{price, std::move(currency)};
  auto parsed_channel = read_stored_channel(channel);
  if (!parsed_channel) return fail(std::move(parsed_channel.error()));
  out.channel = std::move(*parsed_channel);
  return out;
}

namespace {

std::string order_clause(const records::OffersTableFilters& sorts) {
  auto clause = [](std::string_view column, SortFilterStatus s) {
    const auto* direction = s == SortFilterStatus::Up ? "ASC" : "DESC";
    return fmt::format("ORDER BY {} {}, o.id {}", column, direction, direction);
  };
  if (sorts.price != SortFilterStatus::None) return clause("o.price_minor", sorts.price);
  if (sorts.quantity != SortFilterStatus::None) return clause("o.quantity", sorts.quantity);
  if (sorts.updatedAt != SortFilterStatus::None) return clause("o.updated_at", sorts.updatedAt);
  return "ORDER BY o.updated_at DESC, o.id DESC";
}

std::int64_t page_limit(std::uint32_t page_size) {
  if (page_size == 0) return 1;
  if (page_size >= 500) return 500;
  return page_size;
}

}  // namespace

namespace {

// The page's filter on the offers table alone (no view, no join), as the
// list declares it (offers_list.hpp): the owner's offers of the main list,
// then the declared filters (the channels become the ids of their accounts).
// `out` keeps the values while the statement runs.
void page_filter(std::int64_t owner, const GetOffersParams& params, bool tab, kept::Filters& out) {
  out.conditions.push_back("o.owner_id = ?");
  out.values.emplace_back(owner);
  out.conditions.push_back(kept::sql::member_of(kList, "o"));
  kept::add_filters(kList, ListFilter{params, tab}, owner, "o", out);
}

// Whether the request filters the list by more than its status tab: the
// offers of such a list no kept status ids or sorted index tell apart.
bool filtered_beyond_tab(std::int64_t owner, const GetOffersParams& params) {
  kept::Filters filter;
  kept::add_filters(kList, ListFilter{params, false}, owner, "o", filter);
  return !filter.conditions.empty();
}

struct StatusCount {
  std::string status;
  std::int64_t count = 0;
};

Result<StatusCount> read_status_count(const Row& r) {
  StatusCount c;
  if (auto read = read_columns(r, c.status, c.count); !read) return fail(std::move(read.error()));
  return c;
}

// Without a search the counts come from the kept counters.
Result<std::vector<StatusCount>> count_by_status(Connection& conn, std::int64_t owner, const GetOffersParams& params) {
  // The same filters, read against the counters (aliased as `o`), whose
  // columns are the list's own.
  kept::Filters filter;
  filter.conditions.push_back("o.owner_id = ?");
  filter.values.emplace_back(owner);
  kept::add_filters(kList, ListFilter{params, false}, owner, "o", filter);
  auto sql = fmt::format("SELECT o.status, SUM(o.n) FROM offer_status_counts o WHERE {} GROUP BY o.status",
                         filter.where());
  return query_row_list(conn, sql, filter.values, read_status_count, Caching::Cached);
}

// One offer a search found, as the page counts and sorts it.
struct FoundOffer {
  std::int64_t id = 0;
  std::int64_t number = 0;  // the price or the quantity, when the page sorts by one
  std::string text;         // the update time, when the page sorts by it
  std::string status;
};

// The page's sort as order_clause writes it: the column, then the id, both
// in the chosen direction. Texts compare as SQLite's BINARY does (bytes).
struct FoundOrder {
  bool by_text = true;
  bool ascending = false;
  bool operator()(const FoundOffer& a, const FoundOffer& b) const {
    int c = by_text ? a.text.compare(b.text) : (a.number < b.number ? -1 : a.number > b.number ? 1 : 0);
    if (c == 0) c = a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
    return ascending ? c < 0 : c > 0;
  }
};

std::pair<std::string_view, FoundOrder> found_order(const records::OffersTableFilters& sorts) {
  auto up = [](SortFilterStatus s) { return s == SortFilterStatus::Up; };
  if (sorts.price != SortFilterStatus::None) return {"o.price_minor", FoundOrder{false, up(sorts.price)}};
  if (sorts.quantity != SortFilterStatus::None) return {"o.quantity", FoundOrder{false, up(sorts.quantity)}};
  if (sorts.updatedAt != SortFilterStatus::None) return {"o.updated_at", FoundOrder{true, up(sorts.updatedAt)}};
  return {"o.updated_at", FoundOrder{true, false}};
}

// A search's page in one pass over what it found: the full-text index gives
// the ids in ascending order, each found offer's row is read once, in that
// order, for its status and sort key; the counts per status and the page's
// place in the sort are worked out here, and only the page's own rows are
// then read whole. (Reading the found ids back into two statements, each
// looking every offer up again and sorting them all, grew faster than the
// number of offers.)
Result<std::vector<FoundOffer>> find_offers(Connection& conn, std::int64_t owner, const GetOffersParams& params,
                                            const std::string& phrase,
                                            std::string_view sort_column, bool by_text) {
  kept::Filters filter;
  page_filter(owner, params, false, filter);
  std::string sql = fmt::format(
      "SELECT o.id, o.status, {} FROM offers_fts CROSS JOIN offers o ON o.id = offers_fts.rowid "
      "WHERE offers_fts MATCH ?",
      sort_column);
  for (const auto& condition : filter.conditions) sql += " AND " + condition;
  Params values{phrase};
  values.insert(values.end(), filter.values.begin(), filter.values.end());
  return query_row_list(
      conn, sql, values,
      [by_text](const Row& r) -> Result<FoundOffer> {
        FoundOffer found;
        if (auto read = read_columns(r, found.id, found.status); !read) return fail(std::move(read.error()));
        if (auto read = by_text ? read_column(r, 2, found.text) : read_column(r, 2, found.number); !read)
          return fail(std::move(read.error()));
        return found;
      },
      Caching::Cached);
}

// A search that finds many offers, at least one in kSearchBroadShare of the
// owner's list for each page its walk passes, is counted and paged without
// looking every found offer up: the full-text index gives the found ids as
// bits, the counts come from the ids of each status (bits read from the
// list's status index and kept with the list until offers join or leave the
// list or change status), and the sort's index is walked from the nearest
// found offer the connection knows (or the nearer end) until the
// page is full, keeping the found offers inside the walk's statement. The
// walk meets some list / found entries for each found offer it passes, so
// it stays within kSearchBroadShare page sizes of entries. The lookups read
// a page of the table for each found offer and outgrew the page cache; a
// narrower search still takes them, as the walk would meet too many offers it
// did not find. So does a search under a channel filter, whose offers no kept
// status ids or sorted index tell apart.
// An index entry the walk meets costs a small part of a found offer's
// lookup (which reads the offer's page of the table): a few of them for
// each found offer still cost less than the lookups.
constexpr std::uint64_t kEntriesPerLookup = 8;
constexpr std::string_view kFoundOffersSql =
    "SELECT vestrano_found_ids(rowid) FROM offers_fts WHERE offers_fts MATCH ?";
constexpr std::string_view kStatusIdsSql =
    "SELECT o.status, vestrano_found_ids(o.id) FROM offers o INDEXED BY offers_owner_status_idx\n"
    "WHERE o.owner_id = ? AND o.job_id IS NULL GROUP BY o.status";

// The ids of the owner's listed offers of each status, as they were at
// `version` of offer_status_ids_version.
struct StatusIds {
  std::int64_t owner = 0;
  std::int64_t version = 0;
  std::vector<std::pair<std::string, FoundIds>> statuses;
};

// What the page keeps with the list beside its known rows, across the
// list's changes of prices, stock and texts, which move the list's mark but
// leave the version alone: the usual writes of a sync, after which reading
// the ids again cost a broad search many times its time.
struct KeptOffers {
  std::shared_ptr<const StatusIds> statuses;
};

Result<std::shared_ptr<const StatusIds>> read_status_ids(Connection& conn, KeptList& kept_list, std::int64_t owner) {
  auto kept = kept_list.extra_across_moves<KeptOffers>();
  // Read in the page's snapshot, before the ids: ids read after a later
  // change are kept under the earlier number, and read again at the next page.
  auto version = query_one_row(conn, "SELECT n FROM offer_status_ids_version WHERE id = 1", {},
                               [](const Row& row) { return row.column_i64(0); }, Caching::Cached);
  if (!version) return fail(std::move(version.error()));
  if (kept->statuses && kept->statuses->owner == owner && kept->statuses->version == *version) return kept->statuses;
  auto read = std::make_shared<StatusIds>();
  read->owner = owner;
  read->version = *version;
  auto rows = query_row_list(
      conn, kStatusIdsSql, {owner},
      [&](const Row& row) -> Result<int> {
        auto status = row.column_text(0);
        if (!status) return fail(std::move(status.error()));
        auto bits = row.column_optional_bytes(1);
        if (!bits) return fail(std::move(bits.error()));
        const auto& ids = bits->value_or(Bytes{});
        read->statuses.emplace_back(std::move(*status), FoundIds::from_bits(ids.data(), ids.size()));
        return 0;
      },
      Caching::Cached);
  if (!rows) return fail(std::move(rows.error()));
  kept->statuses = read;
  return std::shared_ptr<const StatusIds>(std::move(read));
}

// The sort's index of the list, of one status tab or of every status.
std::string_view sort_index(const records::OffersTableFilters& sorts, bool tab) {
  if (sorts.price != SortFilterStatus::None) return tab ? "offers_owner_status_price_idx" : "offers_owner_price_idx";
  if (sorts.quantity != SortFilterStatus::None)
    return tab ? "offers_owner_status_quantity_idx" : "offers_owner_quantity_idx";
  return tab ? "offers_owner_status_updated_at_idx" : "offers_owner_updated_at_idx";
}

struct BroadPage {
  std::vector<StatusCount> counts;
  std::vector<std::int64_t> ids;  // the page's, in its order
};

// A search's list without a channel filter, as the walk over the sort's
// index reads it (the owner's listed offers of the tab that the search
// found, kept by vestrano_found_walk), and as the positions known in it are
// named: the lookups of a narrower search read the same list.
struct SearchList {
  std::string status_text;
  Params values;
  int walk_index = 0;  // the found offers' parameter in `values`, from 1
  std::string select;
  FoundOrder sort;
  std::string_view sort_column;
  std::string_view phrase;
  SearchList(std::int64_t owner, const GetOffersParams& params, std::optional<OfferStatus> status,
             std::string_view phrase_text)
      : status_text(status ? std::string(json::enum_text(*status)) : std::string()), phrase(phrase_text) {
    values.emplace_back(owner);
    if (status) values.emplace_back(status_text);
    values.emplace_back();  // the found offers, bound to each statement
    walk_index = static_cast<int>(values.size());
    std::tie(sort_column, sort) = found_order(params.tableFilters);
    select = fmt::format(
        "SELECT o.id, {} FROM offers o INDEXED BY {}\nWHERE o.owner_id = ? AND o.job_id IS NULL{} AND "
        "vestrano_found_walk(?, o.id)",
        sort_column, sort_index(params.tableFilters, status.has_value()), status ? " AND o.status = ?" : "");
  }
  SearchList(const SearchList&) = delete;
  SearchList& operator=(const SearchList&) = delete;
  PageQuery query() const {
    return PageQuery{.select = select,
                     .values = values,
                     .column = sort_column,
                     .id = "o.id",
                     .ascending = sort.ascending,
                     .text_value = sort.by_text,
                     .found_by = phrase};
  }
};

// The counts and the page's ids of a search, when it found many offers.
// `kept`: what the connection keeps of the list, opened before anything of
// the search was read.
Result<std::optional<BroadPage>> broad_page(Connection& conn, KeptList& kept, const SearchList& list,
                                            std::int64_t owner, const GetOffersParams& params,
                                            std::optional<OfferStatus> status, std::int64_t limit,
                                            std::int64_t offset, std::size_t broad_share) {
  if (filtered_beyond_tab(owner, params) || broad_share == 0) return std::optional<BroadPage>();
  if (auto registered = register_found_ids_functions(conn); !registered) return fail(std::move(registered.error()));
  const std::array<Param, 1> match{Param(std::string_view(list.phrase))};
  auto bits = read_found_bits(conn, kFoundOffersSql, match);
  if (!bits) return fail(std::move(bits.error()));
  const auto found = FoundIds::from_bits(bits->data(), bits->size());
  auto listed = count_by_status(conn, owner, params);
  if (!listed) return fail(std::move(listed.error()));
  std::int64_t all = 0;
  for (const auto& c : *listed) all += c.count;
  const auto listed_offers = static_cast<std::size_t>(std::max<std::int64_t>(all, 0));
  // The walk passes over the found offers from where it starts (the start,
  // the nearest found offer known before or after the page, or the end) to
  // the page's end: broad enough with at least listed * pages walked /
  // broad_share found, rounded up (the product held at its largest value: a
  // page index is the caller's). A search that fails it for the first page
  // is not counted here at all.
  const auto broad_for = [&](std::int64_t skip) {
    const auto pages = static_cast<std::size_t>(skip / std::max<std::int64_t>(limit, 1)) + 1;
    const std::size_t walked = listed_offers > SIZE_MAX / pages ? SIZE_MAX : listed_offers * pages;
    return found.size() >= walked / broad_share + (walked % broad_share != 0 ? 1 : 0);
  };
  if (!broad_for(0)) return std::optional<BroadPage>();

  BroadPage page;
  auto statuses = read_status_ids(conn, kept, owner);
  if (!statuses) return fail(std::move(statuses.error()));
  for (const auto& [name, ids] : (*statuses)->statuses)
    if (const auto n = found.count_common(ids); n != 0) page.counts.push_back({name, static_cast<std::int64_t>(n)});

  // The page from the nearest found offer the connection knows of this
  // search, tab and sort, or from the nearer end of the tab's found offers
  // (their number is the tab's count): the walk passes over the found
  // offers between, not over every one before the page.
  std::int64_t length = 0;
  for (const auto& c : page.counts)
    if (!status || c.status == list.status_text) length += c.count;
  const auto query = list.query();
  auto* known = kept.positions();
  const auto plan = plan_page(known, query, offset, limit, length);
  if (plan.ids_sql.empty()) return std::optional<BroadPage>(std::move(page));
  // A page deeper than that still walks when the walk meets fewer entries of
  // the tab's index than kEntriesPerLookup for each offer the lookups would
  // read (the tab's listed offers per found one, for each found offer it
  // passes): the middle of a search of one offer in sixteen costs less so
  // than looking every found offer up. Even where the found offers crowd at
  // one end, a walk meets at most the tab's entries.
  std::int64_t tab_listed = 0;
  for (const auto& c : *listed)
    if (!status || c.status == list.status_text) tab_listed += c.count;
  const auto walk_cheaper = [&](std::int64_t skip) {
    if (length <= 0) return false;
    const auto met = static_cast<long double>(skip + limit) * static_cast<long double>(tab_listed) /
                     static_cast<long double>(length);
    return met <= static_cast<long double>(kEntriesPerLookup) * static_cast<long double>(found.size());
  };
  if (!broad_for(plan.road.skip) && !walk_cheaper(plan.road.skip)) return std::optional<BroadPage>();
  // The found offers are kept in each range of the statement.
  FoundWalk keep{&found, UINT64_MAX};
  auto keys = read_walked_page(conn, known, plan, query, offset, list.walk_index, keep);
  if (!keys) return fail(std::move(keys.error()));
  for (const auto& key : **keys) page.ids.push_back(key.id);
  return std::optional<BroadPage>(std::move(page));
}

}  // namespace

Result<OffersPageData> fetch_offers_page(Connection& conn, std::int64_t owner, const GetOffersParams& params,
                                         std::size_t broad_share) {
  // One snapshot for every read of the page (see PageSnapshot).
  auto snapshot = PageSnapshot::begin(conn);
  if (!snapshot) return fail(std::move(snapshot.error()));
  // What the connection keeps of the list, at the list's mark: the page's
  // first read, so that what the page then learns holds for the mark's data
  // or later data, which the next page's mark tells apart.
  auto kept = KeptList::open(conn, *snapshot, "offers");
  if (!kept) return fail(std::move(kept.error()));
  auto& list = **kept;
  const auto status = records::offer_status_of(params.status);
  const auto phrase = build_fts_phrase(params.search);
  OffersPageData page;
  const auto limit = page_limit(params.pageSize);
  const auto offset = static_cast<std::int64_t>(params.pageIndex) * limit;
  const auto order = order_clause(params.tableFilters);
  std::vector<StatusCount> counts;

  if (phrase) {
    const SearchList searched(owner, params, status, *phrase);
    auto broad = broad_page(conn, list, searched, owner, params, status, limit, offset, broad_share);
    if (!broad) return fail(std::move(broad.error()));
    std::vector<std::int64_t> page_ids;
    if (*broad) {
      counts = std::move((*broad)->counts);
      page_ids = std::move((*broad)->ids);
    } else {
      const auto [sort_column, sort] = found_order(params.tableFilters);
      auto found = find_offers(conn, owner, params, *phrase, sort_column, sort.by_text);
      if (!found) return fail(std::move(found.error()));
      for (const auto& offer : *found) {
        auto counted =
            std::find_if(counts.begin(), counts.end(), [&](const StatusCount& c) { return c.status == offer.status; });
        if (counted == counts.end()) counts.push_back({offer.status, 1});
        else ++counted->count;
      }
      if (status) {
        const auto wanted = json::enum_text(*status);
        std::erase_if(*found, [&](const FoundOffer& offer) { return offer.status != wanted; });
      }
      if (static_cast<std::size_t>(offset) < found->size()) {
        const auto end = std::min(found->size(), static_cast<std::size_t>(offset + limit));
        std::partial_sort(found->begin(), found->begin() + static_cast<std::ptrdiff_t>(end), found->end(), sort);
        for (auto i = static_cast<std::size_t>(offset); i < end; ++i) page_ids.push_back((*found)[i].id);
        // The page's ends are known in the list the walk reads, so that the
        // next pages walk from them.
        if (!filtered_beyond_tab(owner, params)) {
          const auto shape = page_shape(searched.query());
          for (auto at : {static_cast<std::size_t>(offset), end - 1}) {
            const auto& offer = (*found)[at];
            SortKey key{offer.number, offer.id};
            if (sort.by_text) key.value = offer.text;
            list.positions()->remember(shape, static_cast<std::int64_t>(at), std::move(key));
          }
        }
      }
    }
    const auto ids = json_id_list(page_ids);
    auto rows = query_row_list(
        conn, fmt::format("SELECT{}\nFROM v_offers o\nWHERE o.row_id IN (SELECT value FROM json_each(?))\n{}",
                          kOfferRowColumns, order),
        Params{ids}, read_offer_row, Caching::Cached);
    if (!rows) return fail(std::move(rows.error()));
    page.rows = std::move(*rows);
  } else {
    // The counts first: the tab's count is the list's length, so that a page
    // past the middle is read from the end. The page's ids come from the
    // sort's index (which carries the account), from the nearest row the
    // connection knows; only those rows are then read with their account.
    // The positions it knows outlive changes of other data than the list's.
    auto counted = count_by_status(conn, owner, params);
    if (!counted) return fail(std::move(counted.error()));
    counts = std::move(*counted);
    std::int64_t length = 0;
    for (const auto& c : counts)
      if (!status || c.status == json::enum_text(*status)) length += c.count;
    kept::Filters rows_filter;
    page_filter(owner, params, true, rows_filter);
    const auto [sort_column, sort] = found_order(params.tableFilters);
    const auto select = fmt::format("SELECT o.id, {} FROM offers o WHERE {}", sort_column, rows_filter.where());
    const auto& values = rows_filter.values;
    const PageQuery query{.select = select,
                          .values = values,
                          .column = sort_column,
                          .id = "o.id",
                          .ascending = sort.ascending,
                          .text_value = sort.by_text};
    const auto plan = plan_page(list.positions(), query, offset, limit, length);
    if (!plan.ids_sql.empty()) {
      // One statement: the rows carry their sort values, which make the
      // page's ends known.
      auto rows = query_row_list(
          conn, fmt::format("SELECT{}\nFROM v_offers o\nWHERE o.row_id IN ({})\n{}", kOfferRowColumns, plan.ids_sql, order),
          page_statement_values(plan.road, query), read_offer_row, Caching::Cached);
      if (!rows) return fail(std::move(rows.error()));
      page.rows = std::move(*rows);
      std::vector<SortKey> keys;
      keys.reserve(page.rows.size());
      for (const auto& row : page.rows) {
        SortKey key{std::int64_t{0}, row.id};
        if (params.tableFilters.price != SortFilterStatus::None) key.value = row.price.amountMinor;
        else if (params.tableFilters.quantity != SortFilterStatus::None) key.value = row.quantity;
        else key.value = row.updatedAt;
        keys.push_back(std::move(key));
      }
      remember_page(list.positions(), plan, offset, keys);
    }
  }

  for (auto code : json::enum_values<OfferStatus>()) page.counts.byStatus[std::string(json::enum_text(code))] = 0;
  std::uint64_t all = 0;
  for (const auto& c : counts) {
    auto parsed = parse_offer_status_from_db(c.status);
    if (!parsed) return fail(std::move(parsed.error()));
    if (c.count < 0) return fail_message("Nieprawidłowy licznik statusu");
    page.counts.byStatus[std::string(json::enum_text(*parsed))] += static_cast<std::uint64_t>(c.count);
    all += static_cast<std::uint64_t>(c.count);
  }
  page.counts.byStatus["all"] = all;
  // The total is the count of the chosen tab.
  page.total = status ? page.counts.byStatus[std::string(json::enum_text(*status))] : all;
  return page;
}

Result<std::vector<OfferRow>> load_job_offer_rows(Connection& conn, std::int64_t owner, std::int64_t job_id,
                                                  std::optional<std::int64_t> template_offer_id,
                                                  const std::vector<std::string>& extra) {
  std::vector<std::string> conditions = {"owner_id = ?", "job_id = ?",
                                         template_offer_id ? "template_offer_id = ?" : "template_offer_id IS NULL"};
  conditions.insert(conditions.end(), extra.begin(), extra.end());
  std::string where;
  for (const auto& c : conditions) where += (where.empty() ? "" : " AND ") + c;
  auto sql = fmt::format("SELECT{}\nFROM v_offers o\nWHERE {}\nORDER BY id", kOfferRowColumns, where);
  Params params{owner, job_id};
  if (template_offer_id) params.emplace_back(*template_offer_id);
  auto rows = query_row_list(conn, sql, params, read_offer_row, Caching::Cached);
  if (!rows) return fail(std::move(rows.error()).context("Nie udało się wczytać wierszy zadania"));
  return std::move(*rows);
}

}  // namespace vestrano::db::offers
