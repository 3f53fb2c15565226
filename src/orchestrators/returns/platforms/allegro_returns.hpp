#pragma once
// The Allegro side of customer returns: the fetch of one account's returns
// for the synchronisation (a window of creation dates from the account's
// cursor, changed returns found by their fingerprint, the skipped ones read
// again, one checkout form per order), the mapping of a return and its order into the stored document,
// and the details refresh of one return with the reconciliation of its
// unsettled rejection and refund.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/app_error.hpp"
#include "core/async.hpp"
#include "core/time.hpp"
#include "db/repository/returns/returns_common.hpp"
#include "db/repository/returns/returns_recovery.hpp"
#include "db/repository/returns/returns_sync.hpp"
#include "orchestrators/returns/platforms/return_skips.hpp"
#include "orchestrators/returns/returns_context.hpp"
#include "platforms/allegro/allegro_api.hpp"

namespace vestrano::orchestrators::returns {

// What one account's fetch hands to the run.
struct AccountReturnsFetch {
  std::vector<db::returns::SyncedReturn> returns;  // without the account id
  std::vector<ReturnSkipEntry> skips;
  std::vector<std::string> gone;  // skipped returns the platform no longer knows
  std::optional<std::string> next_cursor;
};

// RFC 3339 in UTC with milliseconds and a trailing Z.
std::string returns_time_text(UtcTime time);

// 64 lower-case hex digits of SHA-256 over the return's compact JSON.
Result<std::string> allegro_return_fingerprint(const platforms::AllegroCustomerReturn& customer_return);

// The oldest creation time of a return that is still open.
void track_oldest_open_allegro_return(std::optional<UtcTime>& oldest,
                                      const platforms::AllegroCustomerReturn& customer_return);
// Two days back, or the oldest open return when earlier, never more than 90 days back.
UtcTime next_allegro_returns_cursor(UtcTime now, std::optional<UtcTime> oldest);

Result<db::returns::SyncedReturn> map_allegro_customer_return(const platforms::AllegroCustomerReturn& customer_return,
                                                              const platforms::AllegroCheckoutForm& form);

Task<Result<AccountReturnsFetch>> fetch_allegro_account_returns(const ReturnsAccountContext& context,
                                                                std::optional<std::string> cursor,
                                                                const db::returns::KnownAccountReturns& known);

// ---- Details refresh ------------------------------------------------------------

Result<db::returns::PlatformOperationOutcome> reconcile_allegro_rejection(
    const std::string& operation_external_id, const std::string& return_external_id,
    const records::ReturnDecisionReject& decision, const platforms::AllegroCustomerReturn& customer_return);
Result<db::returns::PlatformOperationOutcome> reconcile_allegro_refund(
    const std::string& operation_external_id, const std::string& refund_id, const records::RefundSettlement& settlement,
    const platforms::AllegroCheckoutForm& form, const std::vector<platforms::AllegroRefundDetails>& refunds);

Task<Result<RefreshedReturn>> refresh_allegro_return_details(const RefreshRequest& request);

}  // namespace vestrano::orchestrators::returns
