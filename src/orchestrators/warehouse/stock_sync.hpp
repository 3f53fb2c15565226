#pragma once
// The warehouse stock sync runs, all ending in the offer stock push engine:
// - the session (scheduler tick, end of an orders or returns sync): applies
//   orders to stock through the ledger when due, announces the events it
//   made and pushes every pending offer of the owner; it skips when the
//   gate is held, when an orders sync of the owner runs, or when the owner
//   is no longer signed in;
// - the event-driven run after a manual stock change: waits for the gate,
//   announces its event and pushes that event's offers;
// - the retry run, started by `warehouse_event_retry` with the gate's permit
//   already taken: pushes the event's re-queued offers whatever the mode.
// Failures and the first success after them are reported through the
// owner-bound events "warehouse-event-error" and "warehouse-event-recovered".
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/async.hpp"
#include "db/pool.hpp"
#include "orchestrators/warehouse/stock_push.hpp"
#include "records/event_records.hpp"
#include "shell/app_handle.hpp"

namespace vestrano::stock_sync {

inline constexpr std::string_view kSessionTag = "warehouse/stock-sync/session";
inline constexpr std::string_view kSyncTag = "warehouse/stock-sync";
inline constexpr std::string_view kSchedulerTag = "warehouse/stock-sync/scheduler";
inline constexpr std::string_view kEventRunTag = "warehouse/events/stock-sync";
inline constexpr std::string_view kRetryTag = "warehouse/events/retry";
inline constexpr std::chrono::seconds kSchedulerPeriod{30};

// Managed state: the marketplace side of the push (the real marketplaces
// when nothing is registered).
struct StockPushPlatforms {
  std::shared_ptr<OfferStockPlatforms> platforms;
};

// What the runs need of the program.
struct StockSyncContext {
  StockPushEnv push;
  // Sends an owner-bound event while that owner is signed in; called on a
  // blocking thread (the owner check reads the database).
  std::function<void(std::int64_t owner, std::uint64_t operation, std::string_view name, std::string data_json)> emit;
  // Whether an orders synchronisation of the owner is running (none: never).
  std::function<bool(std::int64_t owner)> orders_sync_running;
};

// The context of the running program; a failure when its states are missing.
Result<StockSyncContext> stock_sync_context(const shell::AppHandlePtr& app);

// The signed-in owner, on a pooled connection; none when nobody is signed in.
Result<std::optional<std::int32_t>> read_current_owner(const db::Db& db);

// A "warehouse-event-error" without an event, only for the first failure of
// the owner's streak.
Task<void> report_warehouse_sync_error(const StockSyncContext& ctx, std::int32_t owner, std::uint64_t operation,
                                       std::string text);

Task<void> run_warehouse_stock_sync_session(StockSyncContext ctx, std::int32_t owner);
void spawn_warehouse_stock_sync_session(const shell::AppHandlePtr& app, std::int32_t owner);

// Ticks every `period`, the first at once; a late tick is taken at once and
// the next one a period after it. Runs until the runtime stops.
Task<void> run_warehouse_stock_scheduler(StockSyncContext ctx, std::chrono::steady_clock::duration period);
// Starts the scheduler of the running program (nothing when its states are missing).
void start_warehouse_stock_scheduler(const shell::AppHandlePtr& app);

Task<void> run_warehouse_event_stock_sync(StockSyncContext ctx, std::int32_t owner, std::uint64_t operation,
                                          std::int64_t event_id);
// Returns at once; each call starts its own run.
void spawn_warehouse_events_stock_sync(const shell::AppHandlePtr& app, std::int32_t owner, std::int64_t event_id);

// `announce`: the progress the retry command put back in the queue, sent as
// "warehouse-event-progress" before the push.
Task<void> run_warehouse_event_retry(StockSyncContext ctx, AsyncSemaphore::Permit permit, std::int32_t owner,
                                     std::uint64_t operation, std::int64_t event_id,
                                     std::optional<records::WarehouseEventProgress> announce);
void spawn_warehouse_event_retry(const shell::AppHandlePtr& app, AsyncSemaphore::Permit permit, std::int32_t owner,
                                 std::int64_t event_id, std::optional<records::WarehouseEventProgress> announce);

}  // namespace vestrano::stock_sync
