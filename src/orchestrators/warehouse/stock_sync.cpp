// The warehouse stock sync runs: session, scheduler, event-driven run, retry.
#include "orchestrators/warehouse/stock_sync.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "core/runtime.hpp"
#include "db/hooks.hpp"
#include "db/jobs.hpp"
#include "db/repository/warehouse/warehouse_stock_jobs.hpp"
#include "orchestrators/orders/sync_state.hpp"
#include "orchestrators/warehouse/marketplace_stock.hpp"
#include "orchestrators/warehouse/stock_gate.hpp"
#include "records/event_names.hpp"
#include "shell/owner_events.hpp"

namespace vestrano::stock_sync {

namespace {

namespace wh = db::warehouse;
namespace names = records::event_names;

// Runs the offer push engine for three triggers: a periodic session, a manual stock change and a
// retry. Each spawn function builds a context from the program's state and starts a detached
// coroutine that owns its copy. The runs share one gate, so only one pushes at a time: the session
// gives up when the gate is taken, the event run waits for it, and the retry arrives already
// holding it. Progress leaves through a sink bound to the owner and operation. After the gate is
// released, failure marks shared by all runs decide which errors and recoveries are reported.
Task<void> emit(const StockSyncContext& ctx, std::int32_t owner, std::uint64_t operation, std::string_view name,
                std::string data) {
  if (!ctx.emit) co_return;
  // The context is captured by reference and the name as a view. Both hold only because the await
  // below keeps the caller suspended until the send has finished.
  auto send = [&ctx, owner, operation, name, data = std::move(data)] { ctx.emit(owner, operation, name, data); };
  co_await run_blocking(ctx.push.runtime->blocking(), std::move(send));
}

// The returned sink refers to the context instead of copying it, so it must not outlive the run
// that made it.
ProgressSink progress_sink(const StockSyncContext& ctx, std::int32_t owner, std::uint64_t operation) {
  return [&ctx, owner, operation](std::string_view name, records::WarehouseEventProgress progress) -> Task<void> {
    // g++ 12: values named before co_await, never temporaries inside it.
    auto text = json::write_text(progress);
    co_await emit(ctx, owner, operation, name, std::move(text));
  };
}

Task<Result<records::WarehouseEventProgress>> progress_of(const StockSyncContext& ctx, std::int32_t owner,
                                                          std::int64_t event_id) {
  std::function<Result<records::WarehouseEventProgress>()> job = [db = ctx.push.db, owner, event_id] {
    return wh::event_progress_job(db, owner, event_id);
  };
  auto progress = co_await run_stock_job(*ctx.push.runtime, std::move(job), "postęp synchronizacji magazynu");
  co_return progress;
}

// The streak rule after a run for one event: a failure marks the event and
// always reports it; a success clears the owner's marks and reports the
// recovery once.
Task<void> finish_event_run(const StockSyncContext& ctx, std::int32_t owner, std::uint64_t operation,
                            std::int64_t event_id, Status outcome, std::string_view tag) {
  if (!outcome) {
    // The result is ignored on purpose of the rule above; the mark only lets a later success know
    // that there is something to recover from.
    mark_warehouse_sync_failure(owner, event_id);
    auto text = db::map_db_task_error(tag, outcome.error());
    auto data = json::write_text(records::WarehouseEventError{event_id, std::move(text)});
    co_await emit(ctx, owner, operation, names::kWarehouseEventError, std::move(data));
    co_return;
  }
  // Marks are cleared for the whole owner, not just this event. If events 17 and 18 both failed, a
  // later success of 17 removes both marks and sends a single recovery.
  if (clear_warehouse_sync_failures(owner)) {
    std::string null_data = "null";
    co_await emit(ctx, owner, operation, names::kWarehouseEventRecovered, std::move(null_data));
  }
}

// The steps depend on each other: the checkpoint job comes before the ledger job, and the ledger's
// new events are announced before any offer is pushed. A failure in one step ends the session, so
// the later ones do not run.
Task<Status> session_work(const StockSyncContext& ctx, std::int32_t owner, std::uint64_t operation) {
  Runtime& runtime = *ctx.push.runtime;
  std::function<Status()> init = [db = ctx.push.db, owner] { return wh::order_stock_checkpoint_job(db, owner); };
  auto initialized = co_await run_stock_job(runtime, std::move(init), "inicjalizacja synchronizacji magazynu");
  if (!initialized) co_return fail(std::move(initialized.error()));

  std::function<Result<std::vector<std::int64_t>>()> ledger = [db = ctx.push.db, owner] {
    return wh::order_stock_ledger_job(db, owner);
  };
  auto created = co_await run_stock_job(runtime, std::move(ledger), "zapis stanów po zamówieniach");
  if (!created) co_return fail(std::move(created.error()));
  const std::vector<std::int64_t> events = std::move(*created);

  auto sink = progress_sink(ctx, owner, operation);
  for (auto id : events) {
    auto progress = co_await progress_of(ctx, owner, id);
    if (!progress) co_return fail(std::move(progress.error()));
    const auto p = *progress;
    co_await sink(progress_event_name(p.status), p);
  }
  // Passing the new events as announced keeps the engine from announcing them a second time and
  // starts their progress spacing now. No event filter is given, so older pending pushes are taken
  // too, and the false leaves automatic events subject to the owner's mode.
  auto pushed = co_await push_offer_stocks(ctx.push, owner, std::nullopt, events, false, sink);
  co_return pushed;
}

// Reads and announces the event before pushing, so progress is sent even when the event has no
// pending offers. The engine is then limited to this event and still respects the owner's mode.
Task<Status> event_work(const StockSyncContext& ctx, std::int32_t owner, std::uint64_t operation,
                        std::int64_t event_id) {
  auto progress = co_await progress_of(ctx, owner, event_id);
  if (!progress) co_return fail(std::move(progress.error()));
  auto sink = progress_sink(ctx, owner, operation);
  const auto p = *progress;
  co_await sink(progress_event_name(p.status), p);
  std::vector<std::int64_t> announced = {event_id};
  auto pushed = co_await push_offer_stocks(ctx.push, owner, event_id, std::move(announced), false, sink);
  co_return pushed;
}

// The context is built before the coroutine starts, so missing state is printed here and nothing
// is launched. The task is detached and nobody receives its result, which is why each run reports
// its own outcome through events.
void spawn(const shell::AppHandlePtr& app, std::function<Task<void>(StockSyncContext)> run) {
  auto ctx = stock_sync_context(app);
  if (!ctx) {
    db::print_line(fmt::format("[{}] {}", kSyncTag, ctx.error().full_text()));
    return;
  }
  // The task keeps its own copy of the context (and the function) alive.
  auto task = [run = std::move(run), ctx = std::move(*ctx)]() -> Task<void> { co_await run(ctx); };
  boost::asio::co_spawn(app->executor(), std::move(task), boost::asio::detached);
}

}  // namespace

// Only the database pool and the runtime are required. The marketplace side falls back to the real
// one, the orders check stays empty when its state is absent, and the engine's clock is left unset
// so that it uses steady_clock.
Result<StockSyncContext> stock_sync_context(const shell::AppHandlePtr& app) {
  auto pool = app->state().try_get<db::PoolState>();
  auto runtime = app->state().try_get<db::BlockingRuntime>();
  if (!pool || !runtime || !runtime->runtime)
    return fail(AppError::fixed("state not managed for the warehouse stock sync"));
  StockSyncContext ctx;
  ctx.push.db = pool;
  ctx.push.runtime = runtime->runtime;
  auto registered = app->state().try_get<StockPushPlatforms>();
  ctx.push.platforms = registered && registered->platforms ? registered->platforms
                                                           : make_marketplace_stock_platforms(app);
  // The context can live as long as the scheduler, so the callback holds the application weakly
  // and does not prolong its life. Once the application is gone, events are dropped.
  std::weak_ptr<shell::AppHandle> weak = app;
  ctx.emit = [weak](std::int64_t owner, std::uint64_t operation, std::string_view name, std::string data) {
    if (auto running = weak.lock()) shell::emit_for_owner(*running, owner, operation, name, std::string_view(data));
  };
  if (auto orders = app->state().try_get<orders::OrdersSyncState>())
    ctx.orders_sync_running = [orders](std::int64_t owner) {
      return orders::read_orders_sync_progress(*orders, owner).running;
    };
  return ctx;
}

Result<std::optional<std::int32_t>> read_current_owner(const db::Db& db) {
  auto conn = db::get_pooled_connection(db);
  if (!conn) return fail(std::move(conn.error()));
  return db::load_current_owner_id32(**conn);
}

// The mark without an event id stands for the whole streak of session and scheduler failures. The
// first failure inserts it and is sent; later ones find it and stay silent until a successful run
// clears the owner's marks.
Task<void> report_warehouse_sync_error(const StockSyncContext& ctx, std::int32_t owner, std::uint64_t operation,
                                       std::string text) {
  if (!mark_warehouse_sync_failure(owner, std::nullopt)) co_return;
  auto data = json::write_text(records::WarehouseEventError{std::nullopt, std::move(text)});
  co_await emit(ctx, owner, operation, names::kWarehouseEventError, std::move(data));
}

// Every early return before the gate leaves the failure marks untouched, so a skipped session
// neither starts nor ends a streak. Only a finished run of the work counts as a success.
Task<void> run_warehouse_stock_sync_session(StockSyncContext ctx, std::int32_t owner) {
  const std::uint64_t operation = shell::next_operation_id();
  // The orders sync starts its own session when it ends.
  if (ctx.orders_sync_running && ctx.orders_sync_running(owner)) co_return;

  std::function<Result<std::optional<std::int32_t>>()> read = [db = ctx.push.db] { return read_current_owner(db); };
  auto signed_in = co_await run_stock_job(*ctx.push.runtime, std::move(read), "odczyt zalogowanego właściciela");
  if (!signed_in) {
    auto text = db::map_db_task_error(kSessionTag, signed_in.error());
    co_await report_warehouse_sync_error(ctx, owner, operation, std::move(text));
    co_return;
  }
  // The owner was chosen before this run began, and another seller may have signed in since; the
  // work must not go on for the earlier one.
  if (!*signed_in || **signed_in != owner) co_return;

  // A session does not queue behind another run. The pushes it would have made stay pending, and a
  // later session can take them.
  auto permit = warehouse_stock_sync_gate().try_acquire();
  if (!permit.held()) co_return;
  auto outcome = co_await session_work(ctx, owner, operation);
  // Released before any reporting, so a waiting run is not held up by events being sent.
  permit.reset();

  if (!outcome) {
    // A busy database is passed over quietly: no mark, no event and no recovery. This applies only
    // to an error of a single layer; any other goes on to the report.
    if (outcome.error().layers().size() == 1 && outcome.error().text() == err::local_busy) co_return;
    auto text = db::map_db_task_error(kSyncTag, outcome.error());
    co_await report_warehouse_sync_error(ctx, owner, operation, std::move(text));
    co_return;
  }
  // This also clears marks left by failed event runs and retries, so a good session can announce
  // their recovery.
  if (clear_warehouse_sync_failures(owner)) {
    std::string null_data = "null";
    co_await emit(ctx, owner, operation, names::kWarehouseEventRecovered, std::move(null_data));
  }
}

void spawn_warehouse_stock_sync_session(const shell::AppHandlePtr& app, std::int32_t owner) {
  spawn(app, [owner](StockSyncContext ctx) { return run_warehouse_stock_sync_session(std::move(ctx), owner); });
}

// Sessions are awaited inside the loop, so ticks never overlap. A failure to read the owner does
// not stop the scheduler; it is reported or printed, and the loop waits for the next tick.
Task<void> run_warehouse_stock_scheduler(StockSyncContext ctx, std::chrono::steady_clock::duration period) {
  using Clock = std::chrono::steady_clock;
  auto executor = co_await boost::asio::this_coro::executor;
  boost::asio::steady_timer timer(executor);
  auto next = Clock::now();
  for (;;) {
    timer.expires_at(next);
    boost::system::error_code ec;
    co_await timer.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ec));
    if (ec) co_return;  // the runtime stops
    // A late tick is taken at once and the next one a period later.
    next = std::max(next, Clock::now()) + period;

    std::function<Result<std::optional<std::int32_t>>()> read = [db = ctx.push.db] { return read_current_owner(db); };
    auto owner = co_await run_stock_job(*ctx.push.runtime, std::move(read), "odczyt zalogowanego właściciela");
    // Two levels are tested here: the outer result says whether the read worked, the inner
    // optional whether somebody is signed in.
    if (owner && !*owner) continue;  // nobody signed in
    if (owner) {
      // The context is passed by value, so the session gets a copy and the scheduler keeps its own
      // for later ticks.
      co_await run_warehouse_stock_sync_session(ctx, **owner);
      continue;
    }
    // The failure goes to the signed-in owner when one can be read.
    const auto failure = owner.error();
    std::function<Result<std::optional<std::int32_t>>()> again = [db = ctx.push.db] { return read_current_owner(db); };
    // An error event needs an owner to go to, so the read is tried once more. If that fails too,
    // or nobody is signed in, the first failure is only printed.
    auto reader = co_await run_stock_job(*ctx.push.runtime, std::move(again), "odczyt zalogowanego właściciela");
    if (!reader || !*reader) {
      db::print_line(fmt::format("[{}] {}", kSchedulerTag, failure.full_text()));
      continue;
    }
    const std::uint64_t operation = shell::next_operation_id();
    auto text = db::map_db_task_error(kSchedulerTag, failure);
    co_await report_warehouse_sync_error(ctx, **reader, operation, std::move(text));
  }
}

void start_warehouse_stock_scheduler(const shell::AppHandlePtr& app) {
  spawn(app, [](StockSyncContext ctx) { return run_warehouse_stock_scheduler(std::move(ctx), kSchedulerPeriod); });
}

// Waits for the gate where a session would skip, because this run was requested for one particular
// change. The permit is given back before the outcome is reported.
Task<void> run_warehouse_event_stock_sync(StockSyncContext ctx, std::int32_t owner, std::uint64_t operation,
                                          std::int64_t event_id) {
  auto permit = co_await warehouse_stock_sync_gate().acquire();
  auto outcome = co_await event_work(ctx, owner, operation, event_id);
  permit.reset();
  co_await finish_event_run(ctx, owner, operation, event_id, outcome, kEventRunTag);
}

void spawn_warehouse_events_stock_sync(const shell::AppHandlePtr& app, std::int32_t owner, std::int64_t event_id) {
  // Taken before the run starts, so all events of this run carry one operation id however long it
  // waits for the gate.
  const std::uint64_t operation = shell::next_operation_id();
  spawn(app, [owner, operation, event_id](StockSyncContext ctx) {
    return run_warehouse_event_stock_sync(std::move(ctx), owner, operation, event_id);
  });
}

// The permit arrives as a parameter and lives in the coroutine, so the gate stays closed from the
// caller's acquisition until the push ends. This run must not acquire the gate itself: with a
// single permit it would wait for its own.
Task<void> run_warehouse_event_retry(StockSyncContext ctx, AsyncSemaphore::Permit permit, std::int32_t owner,
                                     std::uint64_t operation, std::int64_t event_id,
                                     std::optional<records::WarehouseEventProgress> announce) {
  if (announce) {
    auto data = json::write_text(*announce);
    co_await emit(ctx, owner, operation, names::kWarehouseEventProgress, std::move(data));
  }
  auto sink = progress_sink(ctx, owner, operation);
  // The event counts as announced even when no progress was handed over, so the engine sends no
  // opening report for it.
  std::vector<std::int64_t> announced = {event_id};
  // The true lets the event's pushes go out even when the owner's automatic sync is off.
  auto outcome = co_await push_offer_stocks(ctx.push, owner, event_id, std::move(announced), true, sink);
  permit.reset();
  co_await finish_event_run(ctx, owner, operation, event_id, outcome, kRetryTag);
}

void spawn_warehouse_event_retry(const shell::AppHandlePtr& app, AsyncSemaphore::Permit permit, std::int32_t owner,
                                 std::int64_t event_id, std::optional<records::WarehouseEventProgress> announce) {
  const std::uint64_t operation = shell::next_operation_id();
  // std::function needs a copyable callable: the permit travels in a shared holder.
  auto held = std::make_shared<AsyncSemaphore::Permit>(std::move(permit));
  spawn(app, [held, owner, operation, event_id, announce](StockSyncContext ctx) {
    // The permit is moved out of the holder, so this function may be called only once; a second
    // call would find it already moved from. The spawn helper calls it a single time.
    return run_warehouse_event_retry(std::move(ctx), std::move(*held), owner, operation, event_id, announce);
  });
}

}  // namespace vestrano::stock_sync
