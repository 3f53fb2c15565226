#pragma once
// The returns synchronisation of one owner: one concurrent task per connected
// account fetches the account's returns from its platform; when all have
// finished, everything fetched is saved in one upsert while the operation
// locks of the returns already stored are held (taken in ascending id), the
// latest operations of those returns are replayed as events, and every
// return whose refund or latest operation is unsettled is refreshed from its
// platform, one by one under its own lock. Accounts whose platform has no
// returns function are not asked: each ends the summary's list as an entry of
// the kind "skipped". A failing account, or a return
// that cannot be refreshed, becomes a failure entry of the summary; only
// failures of the run's own database steps end the run.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/app_error.hpp"
#include "core/async.hpp"
#include "core/platform_codes.hpp"
#include "db/repository/returns/returns_common.hpp"
#include "orchestrators/returns/platforms/allegro_returns.hpp"
#include "orchestrators/returns/return_details.hpp"
#include "orchestrators/returns/returns_context.hpp"
#include "records/event_records.hpp"

namespace vestrano::orchestrators::returns {

inline constexpr std::string_view kReturnsSyncTag = "returns/sync";

// The run's progress: called on the blocking pool, so it may send events.
using ReturnsSyncProgressSink = std::function<void(const records::SyncProgress&)>;

// Whether the platform has a returns function to fetch from: Allegro and
// InPost Merchant. The run skips the accounts of every other platform.
bool platform_has_returns(platforms::MarketplacePlatform platform);

// The platform fetch of one account: Allegro and InPost Merchant; every other
// platform fails with "err_not_available".
Task<Result<AccountReturnsFetch>> fetch_account_returns(const ReturnsAccountContext& context,
                                                        std::optional<std::string> cursor,
                                                        const db::returns::KnownAccountReturns& known,
                                                        platforms::MarketplacePlatform platform);

// `context` carries the database, runtime, application and owner.
Task<Result<records::ReturnsSyncSummary>> sync_returns(const ReturnsAccountContext& context,
                                                       ReturnsSyncProgressSink progress,
                                                       ReturnsOperationEventSink operations);

}  // namespace vestrano::orchestrators::returns
