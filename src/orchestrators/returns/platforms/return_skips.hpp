#pragma once
// What the returns sync tells of a return it cannot store, settled after the
// platform was asked about the return's order: an orders sync brings the
// order (the seller syncs the orders, then the returns); or no sync brings
// it, because the platform no longer gives the order out or because the
// orders sync does not read an order that old (its first run reads 30 days
// back, while the returns are read without a lower bound): the seller handles
// the return in the platform's own panel. A skipped return is asked about and
// told on every run until it is stored or over at the platform.
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/app_error.hpp"
#include "core/async.hpp"
#include "core/time.hpp"
#include "db/repository/returns/returns_common.hpp"
#include "db/repository/returns/returns_sync.hpp"
#include "orchestrators/returns/returns_context.hpp"
#include "records/event_records.hpp"

namespace vestrano::orchestrators::returns {

// What the seller finds a skipped return by in the platform's seller panel,
// besides its order's id.
struct ReturnSkipFinding {
  std::string return_number;              // the platform's number of the return, else its id
  std::optional<std::string> order_date;  // RFC 3339, where the platform still gives the order out
  std::optional<std::string> buyer;
};

// A return left out of the save because its order cannot be used.
struct ReturnSkipEntry {
  std::string external_id;
  std::string order_external_id;
  db::returns::ReturnSkipReason reason = db::returns::ReturnSkipReason::OrderNotLocal;
  // Over at the platform while no sync brings its order: recorded, told no more.
  bool ended = false;
  ReturnSkipFinding finding;
};

// The return as the summary names it for the seller to handle by hand: only
// one that is still told and that no sync brings (its order withdrawn by the
// platform, or out of the orders sync's reach).
std::optional<records::ReturnsSyncSkippedReturn> skipped_return_to_handle(const std::string& account_label,
                                                                          const ReturnSkipEntry& skip);
// Puts the named returns into the summary, ordered by account label (byte
// order, as the failures) and within an account as they came: at most `cap`
// of them (kToldSkippedReturns), the rest counted in `toHandleMore`.
void tell_returns_to_handle(records::ReturnsSyncSummary& summary,
                            std::vector<records::ReturnsSyncSkippedReturn> named, std::size_t cap);

// The earliest order moment the account's next orders sync still reads: an
// order of that moment or later comes with it. None when that cannot be told
// (a stored time that does not read), in which case an order is taken to come.
// Allegro: without an orders cursor the orders bought in the last 30 days;
// with one, the orders whose events follow it, that is the orders bought after
// its last sync (an older one only when it changes).
std::optional<UtcTime> allegro_orders_sync_reach(const db::returns::KnownAccountReturns& known, UtcTime now);
// InPost Merchant: the orders changed since the next sync's lower bound.
std::optional<UtcTime> inpost_merchant_orders_sync_reach(const db::returns::KnownAccountReturns& known, UtcTime now);

// The skip of a return whose order cannot be used: not given out by the
// platform (`order_given_out` false), else not stored here, its order read by
// the orders sync at `order_at` (none: not known, taken to come) against
// `reach`. `closed`: the return is over at the platform.
ReturnSkipEntry skip_return(std::string external_id, std::string order_external_id, bool order_given_out,
                            std::optional<UtcTime> order_at, std::optional<UtcTime> reach, bool closed);

// Which of these orders are stored for the context's account.
Task<Result<std::set<std::string>>> read_local_return_orders(const ReturnsAccountContext& context,
                                                             std::vector<std::string> order_ids);

}  // namespace vestrano::orchestrators::returns
