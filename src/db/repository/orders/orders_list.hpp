#pragma once
// The orders list: one page of the owner's orders under the screen's filters,
// with the total and the counters per status and per courier. Every value of
// the front end is a bound parameter; the search reaches the full-text index
// as a subquery on the order id.
//
// Without a search the numbers come from the per-owner counters that
// triggers keep (order_list_counts); with one, from the orders found. One
// statement groups by status and courier, and the total and both counter
// maps are taken from its rows, each honouring every filter but its own.
//
// The page is read in the list's order from an index wherever one serves it:
// a status-sorted page as the date-ordered pages of the statuses it spans
// (their sizes are the status counters), a courier-sorted page one courier
// name at a time (the date-ordered runs of the couriers that carry it,
// merged), so that no page sorts all the owner's orders. Each such
// read starts at the row nearest to the page whose place is known (the
// connection keeps the keys of rows it has read until the data changes) or
// at the nearer end of the list, so that a deep page skips only the rows
// between it and that place. A date-ordered page far from both finds its
// day in the kept counts per day (order_list_days) and reads inside it; a
// courier-sorted page past the first finds its courier name in the same
// counts (kept per name too), then its day inside that name. A searched
// date-ordered page far from both counts its found orders per day over the
// connection's kept sort keys (SortKeys) and reads inside its day, a
// searched courier-sorted one counts them per courier name there, then per
// day inside its name, and reads inside that day of that name; a
// price-ordered page far from both, searched or not, finds its first row's
// złoty value and amount there and reads inside the orders of that pair.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "records/order_records.hpp"

namespace vestrano::db {
class Connection;
}

namespace vestrano::db::orders {

// The statements of one page, as the list runs them (for tests of their plans).
// The keys of a page's rows (the sort's columns and the id): in the list's
// order from the first row and after a known row, and backwards from the
// last row and before a known row, so that a deep page starts at the nearest
// row whose place the connection knows, or at the nearer end, instead of
// counting every row before it. The rows are then read by id (`page_by_id`).
struct PageKeyStatements {
  std::string first;
  std::string after;
  std::string from_end;
  std::string before;
  // The date order seeks by the date alone, which tests nothing on each row
  // it skips, and skips the rows of the known row's date up to it, counted
  // here (for the amount orders, empty: their seek compares the whole key).
  std::string ties_after;
  std::string ties_before;
  // A price order: the key of one row of one złoty value and amount (bound
  // after the filter), at a place among them (the date order inside them).
  std::string group_at;
};

struct OrderListStatements {
  std::string counts;
  std::string page;
  PageKeyStatements page_keys;
  // The same for a search walked in the sort's index (`page_in_order`): the
  // walk's test after the other filters, its walk bound after their values.
  std::optional<PageKeyStatements> walk_keys;
  // A search that finds many orders reads the page in the list's order: the
  // ids under the other filters from an index (`page_in_order`, no search
  // condition) are kept inside the statement while they are among the ids
  // the search found (`found`, kept through vestrano_found_walk) until the
  // page is full, and the rows of the kept ones are read by id (`page_by_id`,
  // the ids bound as one JSON array). None for a sort without such an index.
  std::optional<std::string> page_in_order;
  std::optional<std::string> found;
  std::optional<std::string> page_by_id;
  // A search's found orders in the list's order, all of them (their ids).
  std::optional<std::string> found_in_order;
  // `counts` and `found_in_order` of a search over the ids it found before,
  // bound as one blob (read with vestrano_ids, see orders_list_memory.hpp).
  std::optional<std::string> counts_by_ids;
  std::optional<std::string> found_in_order_by_ids;
  // A courier-sorted page: the first courier name of a courier code and the
  // one after a name (bound: the owner, the name, then the code), and the
  // number of orders of one name and code under the page's filter. The
  // orders of one name are the runs of the codes that carry it: `page_keys`
  // read one run, `run_merge_keys` (here for two) merge several, and so
  // for a search walked in them (`run_merge_walk_keys`).
  std::vector<std::string> courier_groups;
  std::optional<std::string> group_count;
  std::optional<PageKeyStatements> run_merge_keys;
  std::optional<PageKeyStatements> run_merge_walk_keys;
  // A date-ordered page without a search: the orders per day under its
  // filter, newest day first and oldest first (see list_day). For a courier
  // order, the days of one name (list_courier_name, bound after the filter).
  std::optional<std::string> days;
  std::optional<std::string> days_from_end;
  // A courier order without a search: the orders of each name under the
  // page's filter, in the sort's order and from its other end.
  std::optional<std::string> names;
  std::optional<std::string> names_from_end;
};
OrderListStatements order_list_statements(const records::GetOrdersParams& params);

// From this many found orders on, a searched page is read in index order;
// a walk that meets more than the list tunings' orders_walk_budget index
// entries before the page is full gives up, and the found orders are sorted
// instead. Up to orders_sorted_kept found orders, a search that is not
// walked keeps the ids of all of them in the list's order for its next pages
// (db/list_tunings.hpp).
inline constexpr std::uint64_t kSearchScanThreshold = 1000;

// Past this many rows between a page and the nearest row whose place is
// known, the way there is read in steps of this many rows, and each step's
// row becomes known too, so that the pages around it start near it later.
inline constexpr std::uint64_t kAnchorStride = 2000;


struct FoundIdsHelpers;
// With `helpers`, a search of single letters reads its found ids in parts on
// the pool's idle connections too (see read_found_ids).
Result<records::OrdersPage> query_orders_page(Connection& conn, std::int64_t owner,
                                              const records::GetOrdersParams& params,
                                              std::uint64_t scan_threshold = kSearchScanThreshold,
                                              const FoundIdsHelpers* helpers = nullptr,
                                              std::uint64_t anchor_stride = kAnchorStride);

}  // namespace vestrano::db::orders
