/*
 * Settles why a return could not be stored with its order and what the seller is told of it. A
 * reach function gives the earliest order moment the next orders sync still reads, and skip_return
 * weighs the order's own moment against it to pick the reason. Skips that no sync will resolve are
 * turned into summary entries, then sorted and capped. A separate database read tells which orders
 * are already stored.
 */
#include "orchestrators/returns/platforms/return_skips.hpp"

#include <algorithm>
#include <chrono>
#include <functional>

#include <nlohmann/json.hpp>

#include "db/sqlite.hpp"
#include "orchestrators/orders/platforms/order_text.hpp"
#include "platforms/inpost_merchant/api/requests.hpp"

namespace vestrano::orchestrators::returns {

using db::returns::ReturnSkipReason;

std::optional<UtcTime> allegro_orders_sync_reach(const db::returns::KnownAccountReturns& known, UtcTime now) {
  // Without a cursor every run of the orders sync is a first one.
  if (!known.orders_cursor) return now - std::chrono::seconds(vestrano::orders::kThirtyDaysSeconds);
  // A cursor without a sync time gives no reach, and skip_return then cannot pick OrderOutOfReach.
  if (!known.orders_synced_at) return std::nullopt;
  return parse_rfc3339(*known.orders_synced_at);
}

std::optional<UtcTime> inpost_merchant_orders_sync_reach(const db::returns::KnownAccountReturns& known, UtcTime now) {
  return inpost_merchant::inpost_merchant_orders_lower_bound(known.orders_cursor, now);
}

ReturnSkipEntry skip_return(std::string external_id, std::string order_external_id, bool order_given_out,
                            std::optional<UtcTime> order_at, std::optional<UtcTime> reach, bool closed) {
  // Starts from the mildest reason; a withheld order wins over one that is too old. With a reach
  // of 10 March, an order of 1 March becomes OrderOutOfReach, while one of exactly 10 March stays
  // OrderNotLocal.
  ReturnSkipEntry skip{std::move(external_id), std::move(order_external_id), ReturnSkipReason::OrderNotLocal, false};
  if (!order_given_out) skip.reason = ReturnSkipReason::OrderUnavailable;
  else if (order_at && reach && *order_at < *reach) skip.reason = ReturnSkipReason::OrderOutOfReach;
  // A closed return whose order still comes is stored, as history, once it does.
  skip.ended = closed && skip.reason != ReturnSkipReason::OrderNotLocal;
  return skip;
}

std::optional<records::ReturnsSyncSkippedReturn> skipped_return_to_handle(const std::string& account_label,
                                                                          const ReturnSkipEntry& skip) {
  if (skip.ended || skip.reason == ReturnSkipReason::OrderNotLocal) return std::nullopt;
  records::ReturnsSyncSkippedReturn named;
  named.account = account_label;
  // OrderNotLocal has left above, so whatever is not OrderUnavailable maps to OutOfReach; a new
  // reason would need its own branch here.
  named.reason = skip.reason == ReturnSkipReason::OrderUnavailable ? records::SkippedReturnReason::Unavailable
                                                                     : records::SkippedReturnReason::OutOfReach;
  named.returnNumber = skip.finding.return_number.empty() ? skip.external_id : skip.finding.return_number;
  named.orderNumber = skip.order_external_id;
  named.orderDate = skip.finding.order_date;
  named.buyer = skip.finding.buyer;
  return named;
}

void tell_returns_to_handle(records::ReturnsSyncSummary& summary,
                            std::vector<records::ReturnsSyncSkippedReturn> named, std::size_t cap) {
  std::stable_sort(named.begin(), named.end(),
                   [](const auto& a, const auto& b) { return a.account < b.account; });
  // The cut comes after the sort, so it drops entries of the last labels: 13 named with a cap of
  // 10 tell 10 and count 3 as more.
  const std::size_t told = std::min(cap, named.size());
  *summary.toHandleMore = named.size() - told;
  named.resize(told);
  *summary.toHandle = std::move(named);
}

Task<Result<std::set<std::string>>> read_local_return_orders(const ReturnsAccountContext& context,
                                                             std::vector<std::string> order_ids) {
  if (order_ids.empty()) co_return std::set<std::string>();
  const auto owner = context.owner;
  const auto account_id = context.account_id;
  using Found = Result<std::set<std::string>>;
  std::function<Found(db::Connection&)> read = [owner, account_id,
                                                ids = nlohmann::json(order_ids).dump()](db::Connection& conn) -> Found {
    // The ids travel as one JSON array in ?3, so a single statement serves a list of any length.
    // Owner and account are both in the join, so an equal order id under another account does not
    // count as stored.
    auto rows = db::query_row_list(
        conn,
        "SELECT DISTINCT o.external_id FROM json_each(?3) j JOIN orders o ON o.owner_id = ?1 AND o.account_id = ?2 "
        "AND o.external_id = j.value",
        {owner, account_id, ids}, [](const db::Row& row) { return row.column_text(0); });
    if (!rows) return fail(std::move(rows.error()).context("odczyt lokalnych zamówień zwrotów"));
    return std::set<std::string>(rows->begin(), rows->end());
  };
  co_return co_await run_returns_db_read(context, std::move(read));
}

}  // namespace vestrano::orchestrators::returns
