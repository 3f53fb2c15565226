#pragma once
// The orders synchronisation run and its scheduler.
//
// A run (the scheduler's or the command's) takes the run state, refreshes the
// owner's accounts from the vendor server, starts one task per connected
// marketplace account, saves every fetched order and the accounts' cursors in
// one database job when all tasks have finished, and ends with
// "orders-sync-end" or "orders-sync-error". A failing account, or an order
// that cannot be read or saved, never stops the others: it is listed in the
// summary's failures with its account and reason.
//
// Each marketplace fetches and maps its orders behind PlatformOrderSource; a
// marketplace without a registered source fails its accounts with
// "err_not_available".
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "db/jobs.hpp"
#include "db/pool.hpp"
#include "db/repository/orders/orders_sync.hpp"
#include "orchestrators/orders/sync_state.hpp"
#include "records/event_records.hpp"
#include "records/order_records.hpp"
#include "shell/app_handle.hpp"

namespace vestrano {
class Runtime;
}

namespace vestrano::orders {

using db::orders::OrdersSyncAccount;
using db::orders::SyncedOrder;

struct SkippedOrder {
  std::string external_id;
  std::string message;
};

// What one account's fetch hands to the run.
struct OrdersSyncBatch {
  std::vector<SyncedOrder> orders;
  std::vector<SkippedOrder> skipped;  // platform orders that could not be mapped
  std::optional<std::string> next_cursor;
};

struct AccountContext {
  db::Db db;
  std::int64_t account_id = 0;
  std::int64_t owner = 0;
  Runtime* runtime = nullptr;  // its blocking pool runs the sources' database reads
};

// The fetch and mapping of one marketplace: the orders new or changed after
// the account's cursor (none: the last 30 days).
class PlatformOrderSource {
 public:
  virtual ~PlatformOrderSource() = default;
  virtual Task<Result<OrdersSyncBatch>> fetch(const OrdersSyncAccount& account, const AccountContext& context) = 0;
  // The pictures of these offers (offer id -> picture URL) for the order lines
  // that came without one; "err_not_available" where the marketplace cannot
  // give them.
  virtual Task<Result<std::map<std::string, std::string>>> fetch_offer_pictures(
      const OrdersSyncAccount& account, const AccountContext& context, const std::vector<std::string>& offer_ids);
};

// A list read of one account's stored order ids, run as a blocking job on a
// pooled connection. A job that ends without a result (it threw) is the
// failure `lost_job`.
using AccountOrderIdsRead = std::function<Result<std::vector<std::string>>(db::Connection&)>;
Task<Result<std::vector<std::string>>> read_account_order_ids(const AccountContext& context, AccountOrderIdsRead read,
                                                              std::string_view lost_job);

// The registered sources by lower-case platform code (managed state).
class OrderSources {
 public:
  void add(std::string platform, std::shared_ptr<PlatformOrderSource> source);
  std::shared_ptr<PlatformOrderSource> find(const std::string& platform) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<PlatformOrderSource>> sources_;
};

// Where a run does its work: the pool, the blocking jobs and the sources.
struct SyncEnvironment {
  db::Db db;
  Runtime* runtime = nullptr;
  std::shared_ptr<OrderSources> sources;
};

// Stores the progress in the run state and sends it; awaited, so that the
// events of a run leave in order.
using ProgressReport = std::function<Task<void>(const records::SyncProgress&)>;

// The fallback pictures of a fetched batch, best effort: the lines without a
// picture whose offer has none locally get the marketplace's picture stored
// (db/repository/orders/fallback_images.hpp). Failures are only written to the
// error output; the batch is never changed.
Task<void> store_fallback_order_pictures(PlatformOrderSource& source, const OrdersSyncAccount& account,
                                         const AccountContext& context, const OrdersSyncBatch& batch);

// One account's task: the platform's fetch, or its failure.
Task<Result<OrdersSyncBatch>> sync_account_orders(const SyncEnvironment& env, const OrdersSyncAccount& account,
                                                  std::int64_t owner);

// The failure entry of an account whose task failed.
records::OrdersSyncFailure build_account_sync_failure(const OrdersSyncAccount& account, const AppError& error);

// The whole run after its start: accounts, tasks, save, summary.
Task<Result<records::OrdersSyncSummary>> sync_orders(const SyncEnvironment& env, std::int64_t owner,
                                                     ProgressReport progress);

// What the program runs after a successful sync, once "orders-sync-end" is
// sent and the state is idle (the warehouse's stock session). Managed state;
// without it nothing follows the run.
struct OrdersSyncFollowUp {
  std::function<void(const shell::AppHandlePtr& app, std::int64_t owner)> after_success;
};

// The single way to start a run; waits for it. Failure: "err_local_busy"
// when another run holds the state, else the text "orders-sync-error" carried.
Task<Expected<void, std::string>> run_orders_sync(shell::AppHandlePtr app, std::int64_t owner);

// The status the front end asks for (runs on a blocking thread).
db::JobResult<records::OrdersSyncStatus> load_orders_sync_status(const db::Db& db,
                                                                             OrdersSyncState& state,
                                                                             std::string_view tag);

// The scheduler: ticks every `period` (30 s), the first tick at once, and
// starts a run when the signed-in owner's interval has passed since the
// baseline. Runs until the executor stops.
Task<void> run_orders_sync_scheduler(shell::AppHandlePtr app, std::chrono::steady_clock::duration period);

}  // namespace vestrano::orders
