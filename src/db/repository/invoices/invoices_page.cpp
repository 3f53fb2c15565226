#include "db/repository/invoices/invoices_page.hpp"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "db/columns.hpp"
#include "db/found_ids.hpp"
#include "db/kept_list.hpp"
#include "db/page_positions.hpp"
#include "db/repository/invoices/failure_context.hpp"
#include "db/repository/invoices/invoices_list.hpp"
#include "core/unicode_text.hpp"

namespace vestrano::db::invoices {

namespace {

// The conditions and their values; the texts are constants of this file and
// of the list's declaration.
using Where = kept::Filters;

Result<records::InvoicePageRow> read_invoice_page_row(const Row& row, InvoiceSubject subject) {
  std::int64_t id = 0, gross = 0, vat = 0;
  std::optional<std::string> ksef_number, storage, seller_id, seller_name, buyer_id, buyer_name;
  std::string number, issue_date, currency, mode, status;
  if (auto ok = read_columns(row, id, ksef_number, number, issue_date, storage, seller_id, seller_name, buyer_id,
                             buyer_name, gross, currency, vat, mode, status);
      !ok)
    return fail(std::move(ok.error()));
  auto parsed_mode = parse_invoicing_mode(mode);
  if (!parsed_mode) return fail(std::move(parsed_mode.error()));
  auto parsed_status = parse_invoice_status(status);
  if (!parsed_status) return fail(std::move(parsed_status.error()));
  records::InvoicePageRow out;
  out.id = std::to_string(id);
  out.ksefNumber = std::move(ksef_number);
  out.invoiceNumber = std::move(number);
  out.issueDate = std::move(issue_date);
  out.permanentStorageDate = std::move(storage);
  records::InvoicePageParty seller{std::move(seller_id), std::move(seller_name)};
  records::InvoicePageParty buyer{std::move(buyer_id), std::move(buyer_name)};
  switch (subject) {
    case InvoiceSubject::Sales: out.counterparty = std::move(buyer); break;
    case InvoiceSubject::Purchases: out.counterparty = std::move(seller); break;
    case InvoiceSubject::Other:
      out.seller = std::move(seller);
      out.buyer = std::move(buyer);
      break;
  }
  out.gross = Money{gross, std::move(currency)};
  out.vat = Money{vat, "PLN"};
  out.invoicingMode = *parsed_mode;
  out.status = *parsed_status;
  return out;
}

// Whether the log of moves holds every change after the list's mark
// `since` up to `now` (it keeps the last ones).
Result<bool> moves_logged_since(Connection& conn, std::int64_t since, std::int64_t now) {
  if (since > now) return false;
  if (since == now) return true;
  auto oldest = query_one_row(
      conn, "SELECT min(n) FROM ksef_invoice_moves", {},
      [](const Row& r) -> Result<std::optional<std::int64_t>> { return r.column_optional_i64(0); }, Caching::Cached);
  if (!oldest) return fail(std::move(oldest.error()));
  return *oldest && **oldest <= since + 1;
}

// The known rows of a list carried to the list's mark `now` by the changes
// logged since their mark: exact, so only while the log holds every change
// since; otherwise none. The log's images carry the columns a search
// compares too: a search's rows are carried by the images it finds
// (`found`, over the log's columns, with its values `found_values`).
Result<std::optional<std::map<std::int64_t, SortKey>>> carry_known_rows(Connection& conn,
                                                                        const PagePositions::Shape& known,
                                                                        std::int64_t now, const Where& w,
                                                                        std::string_view found = {},
                                                                        const Params& found_values = {}) {
  const auto where = w.where();
  using Carried = std::optional<std::map<std::int64_t, SortKey>>;
  auto logged = moves_logged_since(conn, known.version, now);
  if (!logged) return fail(std::move(logged.error()));
  if (!*logged) return Carried();
  Params values{known.version};
  values.insert(values.end(), w.values.begin(), w.values.end());
  values.insert(values.end(), found_values.begin(), found_values.end());
  // The images of the changed invoices as this list's filter (and search)
  // sees them.
  auto moves = query_row_list(
      conn,
      "SELECT n, side, id, issue_date FROM ksef_invoice_moves WHERE n > ? AND " + where +
          (found.empty() ? std::string() : fmt::format(" AND ({})", found)) + " ORDER BY n, side",
      values,
      [](const Row& r) -> Result<MovedRow> {
        MovedRow move;
        std::int64_t side = 0;
        std::string issue_date;
        if (auto ok = read_columns(r, move.n, side, move.key.id, issue_date); !ok) return fail(std::move(ok.error()));
        move.joined = side == 1;
        move.key.value = std::move(issue_date);
        return move;
      },
      Caching::Cached);
  if (!moves) return fail(std::move(moves.error()));
  return Carried(move_known_rows(known.rows, *moves, false));
}

// A search as the page compares it: the trimmed text, the end of its
// number's range (the text followed by U+10FFFF, above every continuation)
// and its members, one per column it compares, in the order the union of
// them lists them: the number's prefix (both values), the KSeF number, then
// the other side's tax id (both sides' in the "other" list).
struct Search {
  std::string text;
  std::string end;
  std::vector<std::string_view> members;
  Search(std::string trimmed, InvoiceSubject subject) : text(std::move(trimmed)), end(text + "\xF4\x8F\xBF\xBF") {
    members = {kNumberMember, "ksef_number = ?"};
    if (subject != InvoiceSubject::Sales) members.push_back("seller_identifier = ?");
    if (subject != InvoiceSubject::Purchases) members.push_back("buyer_identifier = ?");
  }
  static constexpr std::string_view kNumberMember =
      "invoice_number >= ? COLLATE NOCASE AND invoice_number < ? COLLATE NOCASE";
  // The values of member `i`.
  void bind(std::size_t i, Params& values) const {
    values.emplace_back(std::string_view(text));
    if (i == 0) values.emplace_back(std::string_view(end));
  }
  // The members from `first` on, each as `columns` of the invoices under the
  // page's filter (`filter`, its values `filter_values`) that it finds, joined
  // by UNION ALL; the number's prefix reads the number index alone.
  std::string members_of(std::string_view columns, std::size_t first, std::string_view filter,
                         const Params& filter_values, Params& values) const {
    std::string out;
    for (std::size_t i = first; i < members.size(); ++i) {
      if (!out.empty()) out += " UNION ALL ";
      out += fmt::format("SELECT {} FROM ksef_invoice{} WHERE {} AND {}", columns,
                         i == 0 ? fmt::format(" INDEXED BY {}", kNumberIndex) : std::string(), filter, members[i]);
      values.insert(values.end(), filter_values.begin(), filter_values.end());
      bind(i, values);
    }
    return out;
  }
  // The search checked on one row: its members, ORed.
  std::string on_row(Params& values) const {
    std::string out;
    for (std::size_t i = 0; i < members.size(); ++i) {
      out += fmt::format("{}({})", i ? " OR " : "", members[i]);
      bind(i, values);
    }
    return out;
  }
};

// The totals of the searches a connection counted, each with the list's
// mark it was counted at (kept across the list's moves, see
// KeptList::extra_across_moves), so that the first page after a change
// counts only the change: carried by the log of moves (each image the page's
// filter and the search find, +1 where it joined and -1 where it left),
// counted again when the log no longer holds every move since. A kept total
// above the list tunings' invoices_broad_found also tells a broad search
// without reading its first found invoices. At most kKeptSearchTotals
// searches are kept: past them the connection starts again.
struct KeptSearchTotals {
  struct Total {
    std::int64_t mark = 0;
    std::int64_t total = 0;
  };
  std::unordered_map<std::string, Total> totals;
};
constexpr std::size_t kKeptSearchTotals = 64;

// The kept total `kept` carried to the mark `now`; none when the log cannot
// tell it.
Result<std::optional<std::int64_t>> carried_search_total(Connection& conn, const KeptSearchTotals::Total& kept,
                                                         std::int64_t now, const Where& w, const Search& search) {
  auto logged = moves_logged_since(conn, kept.mark, now);
  if (!logged) return fail(std::move(logged.error()));
  if (!*logged) return std::optional<std::int64_t>();
  if (kept.mark == now) return std::optional<std::int64_t>(kept.total);
  Params values{kept.mark};
  values.insert(values.end(), w.values.begin(), w.values.end());
  const auto found = search.on_row(values);
  auto moved = query_one_row(
      conn,
      "SELECT coalesce(sum(CASE side WHEN 1 THEN 1 ELSE -1 END), 0) FROM ksef_invoice_moves WHERE n > ? AND " +
          w.where() + " AND (" + found + ")",
      values, [](const Row& r) { return r.column_i64(0); }, Caching::Cached);
  if (!moved) return fail(std::move(moved.error()));
  return std::optional<std::int64_t>(kept.total + *moved);
}

// The sort's index of a status tab (each carries every filtered column).
std::string_view sort_index(InvoiceStatusFilter status) {
  if (status == InvoiceStatusFilter::All) return kPageIndex;
  if (status == InvoiceStatusFilter::Offline) return kOfflineIndex;
  return kStatusIndex;
}

// The number of invoices a broad search finds under the page's filter: those
// inside the number's range (the list's kept count less those outside it,
// when few are; else the range counted), both read from the number index
// alone, and those the exact members add outside it.
Result<std::int64_t> broad_total(Connection& conn, KeptList& list, const Search& search, const std::string& filter,
                                 const Params& filter_values) {
  const auto bound = conn.list_tunings().invoices_broad_found;
  auto listed = list.counted(conn, "SELECT coalesce(sum(n), 0) FROM ksef_invoice_counts WHERE " + filter, filter_values);
  if (!listed) return fail(std::move(listed.error()));
  const auto by_number = fmt::format("SELECT 1 FROM ksef_invoice INDEXED BY {} WHERE {}", kNumberIndex, filter);
  Params values = filter_values;
  values.emplace_back(std::string_view(search.text));
  values.insert(values.end(), filter_values.begin(), filter_values.end());
  values.emplace_back(std::string_view(search.end));
  values.emplace_back(bound + 1);
  auto outside = list.counted(conn,
                              fmt::format("SELECT count(*) FROM ({0} AND invoice_number < ? COLLATE NOCASE UNION ALL "
                                          "{0} AND invoice_number >= ? COLLATE NOCASE LIMIT ?)",
                                          by_number),
                              values);
  if (!outside) return fail(std::move(outside.error()));
  std::int64_t inside = *listed - *outside;
  if (*outside > bound) {
    values = filter_values;
    search.bind(0, values);
    auto counted = list.counted(
        conn, fmt::format("SELECT count(*) FROM ksef_invoice INDEXED BY {} WHERE {} AND {}", kNumberIndex, filter,
                          Search::kNumberMember),
        values);
    if (!counted) return fail(std::move(counted.error()));
    inside = *counted;
  }
  values.clear();
  search.bind(0, values);
  const auto exact = search.members_of("id", 1, filter, filter_values, values);
  auto added = list.counted(
      conn, fmt::format("SELECT count(*) FROM ksef_invoice WHERE NOT ({}) AND id IN ({})", Search::kNumberMember, exact),
      values);
  if (!added) return fail(std::move(added.error()));
  return inside + *added;
}

// The invoices a search finds under the page's filter, in the list's order
// (newest first, then the higher id), each once: at most `most` + 1 of them
// read (a negative `most` reads them all), so that more than `most` tells a
// broad search. The number's prefix reads them from the number index
// alone, which carries the date.
Result<std::vector<SortKey>> found_in_order(Connection& conn, const Search& search, const std::string& filter,
                                            const Params& filter_values, std::int64_t most) {
  Params values;
  const auto found = search.members_of("id, issue_date", 0, filter, filter_values, values);
  values.emplace_back(most < 0 ? std::int64_t{-1} : most + 1);
  auto keys = query_row_list(
      conn, found + " LIMIT ?", values, [](const Row& row) { return read_sort_key(row, true); }, Caching::Cached);
  if (!keys) return fail(std::move(keys.error()));
  if (most >= 0 && std::ssize(*keys) > most) return std::move(*keys);
  std::ranges::sort(*keys, [](const SortKey& a, const SortKey& b) {
    return a.value != b.value ? a.value > b.value : a.id > b.id;
  });
  keys->erase(std::unique(keys->begin(), keys->end(), [](const SortKey& a, const SortKey& b) { return a.id == b.id; }),
              keys->end());
  return std::move(*keys);
}

}  // namespace

Result<records::InvoicePage> query_invoices_page(Connection& conn, std::int64_t owner,
                                                 const records::GetInvoicesParams& params) {
  const std::uint64_t page_size = params.pageSize == 0 ? 1 : std::min<std::uint64_t>(params.pageSize, 100);
  std::uint64_t offset = 0;
  if (__builtin_mul_overflow(page_size, params.pageIndex, &offset))
    return fail(AppError::fixed("indeks strony poza zakresem"));

  // The filters as the list declares them, over the invoices' own columns
  // (alike on the counts and on the log of moves). A search finds the
  // invoices under them that one of its members finds.
  Where w;
  w.conditions.push_back("owner_id = ?");
  w.values.emplace_back(owner);
  kept::add_filters(kList, params, owner, {}, w);
  const auto filter = w.where();
  const Params& filter_values = w.values;
  std::optional<Search> search;
  if (auto text = platforms::trim_unicode(params.search); !text.empty()) search.emplace(std::move(text), params.subject);

  // One snapshot for every read of the page (see PageSnapshot). What the
  // connection knows of the list's rows, shape by shape, each learnt at a
  // mark of the list (kept across every change), is carried to the
  // invoices as they are now before it is used.
  auto snapshot = PageSnapshot::begin(conn);
  if (!snapshot) return failed_in(std::move(snapshot.error()), "odczyt strony faktur");
  auto kept = KeptList::open(conn, *snapshot, "invoices", KeptList::Moves::Carried);
  if (!kept) return failed_in(std::move(kept.error()), "odczyt strony faktur");
  auto& list = **kept;
  // Without a search the totals come from the kept counts, whose columns
  // are the invoice's own: the same conditions hold for them. A search reads
  // the invoices it finds, in the list's order, up to one past the list
  // tunings' invoices_broad_found: those are its total and its pages. A
  // search that finds more is broad: its total is counted without reading
  // them (broad_total), and its page walks the sort's index. The statement
  // texts differ only by the number of types and the status and search
  // shapes, so the connection keeps them compiled.
  const auto& tunings = conn.list_tunings();
  std::optional<std::vector<SortKey>> found;
  Result<std::int64_t> total = 0;
  if (search) {
    // A total this connection counted before, carried to the mark; a broad
    // one is taken as it is.
    auto kept_totals = list.extra_across_moves<KeptSearchTotals>();
    Params shape_values = filter_values;
    const auto shape = page_shape(filter + " AND (" + search->on_row(shape_values) + ")", shape_values);
    std::optional<std::int64_t> carried;
    if (auto at = kept_totals->totals.find(shape); at != kept_totals->totals.end()) {
      auto read = carried_search_total(conn, at->second, list.mark(), w, *search);
      if (!read) return failed_in(std::move(read.error()), "liczba faktur");
      carried = *read;
    }
    if (carried && *carried > tunings.invoices_broad_found) {
      total = *carried;
    } else {
      auto read = found_in_order(conn, *search, filter, filter_values, tunings.invoices_broad_found);
      if (!read) return failed_in(std::move(read.error()), "liczba faktur");
      if (std::ssize(*read) <= tunings.invoices_broad_found) {
        found = std::move(*read);
        total = std::ssize(*found);
      } else {
        total = broad_total(conn, list, *search, filter, filter_values);
      }
    }
    if (total && list.held()) {
      if (kept_totals->totals.size() >= kKeptSearchTotals && !kept_totals->totals.contains(shape))
        kept_totals->totals.clear();
      kept_totals->totals[shape] = {list.mark(), *total};
    }
  } else {
    total = list.counted(conn, "SELECT coalesce(sum(n), 0) FROM ksef_invoice_counts WHERE " + filter, filter_values);
  }
  if (!total) return failed_in(std::move(total.error()), "liczba faktur");
  auto pending = list.counted(conn,
                              "SELECT coalesce(sum(n), 0) FROM ksef_invoice_counts "
                              "WHERE owner_id = ?1 AND credential_id = ?2 AND status = 'pending'",
                              {owner, params.accountId});
  if (!pending) return failed_in(std::move(pending.error()), "liczba faktur do wysłania");
  if (offset > static_cast<std::uint64_t>(INT64_MAX))
    return fail(AppError::failure(ErrorKind::Sqlite, "offset poza zakresem liczb całkowitych", 20));
  // A page past the last match holds nothing: no need to walk to the end.
  if (offset >= static_cast<std::uint64_t>(std::max<std::int64_t>(*total, 0)))
    return records::InvoicePage{{}, *total, *pending};
  const auto first = static_cast<std::int64_t>(offset);
  const auto limit = static_cast<std::int64_t>(page_size);

  // A broad search's page: the sort's index of the tab walked in the list's
  // order, from the nearest row of this search the connection knows or the
  // nearer end, the search checked on each row under the filter until the
  // page is full. The walk passes about (rows to the page's end) x (listed /
  // found) rows: one that would pass more than its budget is not started,
  // and one that meets more (the found invoices crowd elsewhere) gives up;
  // then the page comes from every invoice found, read in order.
  std::vector<std::int64_t> ids;
  if (search && !found) {
    if (auto registered = register_found_ids_functions(conn); !registered)
      return failed_in(std::move(registered.error()), "odczyt strony faktur");
    auto listed = list.counted(conn, "SELECT coalesce(sum(n), 0) FROM ksef_invoice_counts WHERE " + filter, filter_values);
    if (!listed) return failed_in(std::move(listed.error()), "odczyt strony faktur");
    Params values = filter_values;
    values.emplace_back();  // the walk
    const int walk_index = static_cast<int>(values.size());
    const auto on_row = search->on_row(values);
    const auto select = fmt::format("SELECT id, issue_date FROM ksef_invoice INDEXED BY {} WHERE {} AND "
                                    "(vestrano_found_walk(?, id) OR {})",
                                    sort_index(params.status), filter, on_row);
    const PageQuery walked{.select = select, .values = values, .column = "issue_date", .id = "id", .text_value = true};
    // The rows of this search the connection knows, carried to the mark by
    // the images of the moves the filter and the search find.
    Params found_values;
    const auto found_condition = search->on_row(found_values);
    if (auto carried = list.carry(page_shape(walked),
                                  [&](const PagePositions::Shape& known, std::int64_t now) {
                                    return carry_known_rows(conn, known, now, w, found_condition, found_values);
                                  });
        !carried)
      return failed_in(std::move(carried.error()), "odczyt strony faktur");
    const auto plan = plan_page(list.positions(), walked, first, limit, *total);
    const auto reach = static_cast<std::uint64_t>(plan.road.skip + plan.road.limit);
    FoundWalk walk{nullptr, tunings.invoices_walk_budget + 4 * reach};
    const auto passes =
        static_cast<long double>(reach) * static_cast<long double>(*listed) / static_cast<long double>(*total);
    std::optional<std::vector<SortKey>> keys;
    if (passes <= static_cast<long double>(walk.budget)) {
      auto read = read_walked_page(conn, list.positions(), plan, walked, first, walk_index, walk);
      if (!read) return failed_in(std::move(read.error()), "odczyt strony faktur");
      keys = std::move(*read);
    }
    if (!keys) {
      auto read = found_in_order(conn, *search, filter, filter_values, -1);
      if (!read) return failed_in(std::move(read.error()), "odczyt strony faktur");
      found = std::move(*read);
    } else {
      for (const auto& key : *keys) ids.push_back(key.id);
    }
  }
  if (found) {
    const auto end = std::min<std::int64_t>(std::ssize(*found), first + limit);
    for (auto at = first; at < end; ++at) ids.push_back((*found)[static_cast<std::size_t>(at)].id);
  } else if (!search) {
    // The total is the list's length: a page past the middle is read from
    // the end, and any page from the nearest row the connection knows, over
    // the order indexes that carry every filtered column (the rows passed
    // over are never read); then only the page's rows are read, by their ids
    // (the owner's condition kept off the indexes, so that no plan walks the
    // list).
    const auto select = "SELECT id, issue_date FROM ksef_invoice WHERE " + filter;
    const PageQuery query{.select = select,
                          .values = filter_values,
                          .column = "issue_date",
                          .id = "id",
                          .ascending = false,
                          .text_value = true};
    if (auto carried = list.carry(page_shape(query),
                                  [&](const PagePositions::Shape& known, std::int64_t now) {
                                    return carry_known_rows(conn, known, now, w);
                                  });
        !carried)
      return failed_in(std::move(carried.error()), "odczyt strony faktur");
    auto read = read_page_ids(conn, list.positions(), query, first, limit, *total);
    if (!read) return failed_in(std::move(read.error()), "odczyt strony faktur");
    ids = std::move(*read);
  }
  const auto id_list = json_id_list(ids);
  const auto subject = params.subject;
  auto rows = query_row_list(
      conn,
      "SELECT id, ksef_number, invoice_number, issue_date, permanent_storage_date, seller_identifier, seller_name, "
      "buyer_identifier, buyer_name, gross_minor, currency, vat_minor, invoicing_mode, status FROM ksef_invoice "
      "WHERE id IN (SELECT value FROM json_each(?2)) AND +owner_id = ?1 ORDER BY issue_date DESC, id DESC",
      {owner, id_list}, [subject](const Row& r) { return read_invoice_page_row(r, subject); }, Caching::Cached);
  if (!rows) return failed_in(std::move(rows.error()), "odczyt strony faktur");
  return records::InvoicePage{std::move(*rows), *total, *pending};
}

}  // namespace vestrano::db::invoices
