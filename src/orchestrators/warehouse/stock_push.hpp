#pragma once
// The offer stock push engine: works off the owner's pending offer pushes one
// at a time (oldest event first), sends each offer the quantity its linked
// products can carry at the moment of sending, stores each result and
// reports each stock event's progress. A failed push is stored as "error"
// and never stops the run; a database failure does, and leaves the rest
// pending for the next run. The caller holds the stock sync gate.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "core/async.hpp"
#include "db/pool.hpp"
#include "db/repository/warehouse/warehouse_stock_events.hpp"
#include "records/event_records.hpp"

namespace vestrano {
class Runtime;
}

namespace vestrano::stock_sync {

// The marketplace side: sets one offer's available quantity and succeeds
// only once the marketplace shows it. `platform` is "allegro", "erli" or
// "inpost_merchant". A failure that is a plain message is stored as the
// push's error text.
class OfferStockPlatforms {
 public:
  virtual ~OfferStockPlatforms() = default;
  virtual Task<Status> push(std::string platform, std::int64_t account_id, std::string external_id,
                            std::int64_t quantity) = 0;
};

// Sends one progress record under the name the engine chose; awaited, so the
// events of a run leave in order.
using ProgressSink = std::function<Task<void>(std::string_view name, records::WarehouseEventProgress progress)>;

struct StockPushEnv {
  db::Db db;
  Runtime* runtime = nullptr;  // its blocking pool runs the database jobs
  std::shared_ptr<OfferStockPlatforms> platforms;
  // The monotonic clock of the 500 ms progress spacing (steady_clock when empty).
  std::function<std::chrono::steady_clock::time_point()> now;
};

inline constexpr std::chrono::milliseconds kProgressSpacing{500};

// "warehouse-event-progress" while the event runs, else "warehouse-event-end".
std::string_view progress_event_name(records::WarehouseEventStatus status);

// The text stored for a failed push: a plain message's own text, anything
// else "err_local_database" after a "[warehouse/stock-sync] oferta …" line.
std::string offer_push_error_text(std::int64_t offer_id, const AppError& error);

// Checks the queued row (offer still listed, capacity and permission, a
// platform that takes stock) and sends its capacity.
Task<Status> push_queued_offer(OfferStockPlatforms& platforms, const db::warehouse::PendingOfferPush& job);

// One run of the engine for `owner`: every pending push of `event_filter`
// (all events when none), automatic events only when `bypass_sync_mode` or
// the owner's mode is on. `announced` events count as reported at the start.
Task<Status> push_offer_stocks(const StockPushEnv& env, std::int32_t owner, std::optional<std::int64_t> event_filter,
                               std::vector<std::int64_t> announced, bool bypass_sync_mode, ProgressSink sink);

// Runs a database job on the blocking pool; a job that throws becomes a
// failure labelled `lost`.
template <class T>
Task<Result<T>> run_stock_job(Runtime& runtime, std::function<Result<T>()> job, std::string_view lost);

}  // namespace vestrano::stock_sync
