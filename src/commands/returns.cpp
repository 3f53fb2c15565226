// The returns commands of the returns screen: the synchronisation (start and
// status), the returns page, the waybill lookup and the details of one
// return refreshed from its platform.
#include "commands/returns.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "commands/args.hpp"
#include "commands/events.hpp"
#include "commands/owner_job.hpp"
#include "commands/db_jobs.hpp"
#include "commands/run_states.hpp"
#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "core/runtime.hpp"
#include "db/hooks.hpp"
#include "db/jobs.hpp"
#include "db/repository/returns/returns_common.hpp"
#include "db/repository/returns/returns_page.hpp"
#include "orchestrators/returns/return_details.hpp"
#include "orchestrators/returns/returns_sync.hpp"
#include "orchestrators/warehouse/stock_sync.hpp"
#include "records/event_names.hpp"
#include "records/event_records.hpp"

namespace vestrano::commands {
namespace {

namespace repo = db::returns;
namespace flow = orchestrators::returns;
namespace event_names = records::event_names;

// A returns job: a pooled connection, the signed-in owner read as 64 bits,
// then the work; its failure becomes the command's text under `tag`.
template <class F>
auto run_returns_owner_job(const db::Db& db, std::string_view tag, F&& work)
    -> db::JobResult<typename std::invoke_result_t<F&, db::Connection&, std::int64_t>::value_type> {
  // The connection is held in this scope for the whole job, so the owner check and the work share
  // it. The work runs synchronously here, which is why callers' lambdas may capture their locals
  // by reference.
  auto conn = db::get_pooled_connection(db);
  if (!conn) return std::unexpected(db::report_pool_timeout(tag, conn.error()));
  auto owner = repo::load_returns_owner_id(**conn);
  // A failed owner read and a missing owner give the same answer, and the work is then not called.
  if (!owner) return std::unexpected(std::string(err::server_unauthorized));
  auto value = work(**conn, *owner);
  if (!value) return std::unexpected(db::map_db_task_error(tag, value.error()));
  // The work must return an expected-like type with a value that can be moved; the return type
  // above reads its value_type, so a work whose value is void does not fit.
  return std::move(*value);
}

// The signed-in owner, read whole (64 bits) under the tag "session".
Task<db::JobResult<std::int64_t>> session_owner(const DbJobs& jobs) {
  // For commands that must know the owner before they wait for something longer. The connection is
  // used inside this short job and is not kept for the caller.
  auto read_owner = [db = jobs.db] {
    return db::with_pooled_connection(db, "session", [](db::Connection& conn) -> db::JobResult<std::int64_t> {
      auto owner = db::load_current_owner_id(conn);
      if (!owner) return std::unexpected(std::string(err::server_unauthorized));
      return *owner;
    });
  };
  co_return co_await run_blocking(jobs.runtime->blocking(), std::move(read_owner));
}

// The run of one returns synchronisation, after `returns_sync` answered.
Task<void> run_returns_sync(shell::AppHandlePtr app, DbJobs jobs, std::shared_ptr<ReturnsSyncState> state,
                            std::shared_ptr<ReturnsSyncRunGuard> guard, std::int64_t owner, std::uint64_t operation) {
  // This coroutine runs detached, after the command has answered, so it takes its parameters by
  // value. Context, reporter and sink are locals of its frame and stay alive while sync_returns
  // uses them.
  flow::ReturnsAccountContext context{jobs.db, jobs.runtime, app, owner, 0};
  ReturnsSyncProgressReporter reporter;
  reporter.app = app;
  reporter.owner = owner;
  reporter.operation_id = operation;
  reporter.state = state;
  flow::ReturnsOperationEventSink sink{app, owner, operation};

  // Tells three endings apart: a summary, a failure returned by the synchronisation, and an
  // exception, which leaves it empty and puts its text in `broken`.
  std::optional<Result<records::ReturnsSyncSummary>> result;
  std::string broken;
  try {
    result = co_await flow::sync_returns(context, reporter, sink);
  } catch (const std::exception& e) {
    // The text is copied because the exception ends with its handler, and the handling is left for
    // later because co_await is not allowed inside a catch block.
    broken = e.what();
  } catch (...) {
    broken = "zadanie przerwane";
  }
  // The empty text is just a start value: one of the three branches below replaces it with the
  // summary or an error text.
  ReturnsSyncResult outcome = std::string();
  if (result && *result) outcome = **result;
  else if (result) outcome = db::map_db_task_error(flow::kReturnsSyncTag, result->error());
  else outcome = db::report_db_error_join(flow::kReturnsSyncTag, broken);
  // Stored before the guard is released. The other way round, a new run could begin in between and
  // this older result would be written into its state.
  store_returns_sync_result(*state, owner, outcome);
  // Released by hand because this coroutine goes on with the stock push and the event, and a new
  // synchronisation need not wait for those.
  guard->release();
  // Every run, whatever its end, lets the warehouse push the stock it changed.
  // (The warehouse area addresses owners by 32 bits; it cannot serve another.)
  if (auto narrow = db::narrow_owner_id(owner)) stock_sync::spawn_warehouse_stock_sync_session(app, *narrow);
  // `outcome` is moved from here, so this must stay after store_returns_sync_result. The event
  // goes out last: a listener that asks for the status at once finds the finished result.
  auto emit = [app, owner, operation, outcome = std::move(outcome)] {
    if (auto* summary = std::get_if<records::ReturnsSyncSummary>(&outcome))
      emit_for_owner(*app, owner, operation, event_names::kReturnsSyncEnd, *summary);
    else
      emit_for_owner(*app, owner, operation, event_names::kReturnsSyncError,
                     records::OperationErrorData{std::get<std::string>(outcome)});
  };
  try {
    co_await run_blocking(jobs.runtime->blocking(), std::move(emit));
  } catch (const std::exception& e) {
    // A failed event is only printed. The result is already stored, so returns_sync_status can
    // still give it, and no caller waits for this detached run.
    db::print_line(std::string("[returns-sync] zdarzenie końca: ") + e.what());
  }
}

Task<CommandOutcome> returns_sync(CommandContext ctx) {
  auto jobs = db_jobs(ctx);
  if (!jobs) co_return failure(jobs.error());
  auto state = ctx.state<ReturnsSyncState>("state");
  if (!state) co_return failure(state.error());
  // The owner comes before the guard because the run is begun, stored and later reported under
  // that owner.
  auto owner = co_await session_owner(*jobs);
  if (!owner) co_return failure(owner.error());
  auto guard = try_begin_returns_sync(*state, *owner);
  // A refused start ends here, before an operation id is taken or anything is spawned.
  if (!guard) co_return failure(std::string(err::local_busy));
  const std::uint64_t operation = next_operation_id();
  // The guard moves into shared ownership so that it can be handed to the detached run. The run's
  // copy keeps it after this command's frame is gone.
  auto held = std::make_shared<ReturnsSyncRunGuard>(std::move(*guard));
  boost::asio::co_spawn(ctx.app->executor(), run_returns_sync(ctx.app, *jobs, *state, held, *owner, operation),
                        boost::asio::detached);
  // Null means that the run was started, not that it succeeded; its end arrives as an event and
  // through returns_sync_status.
  co_return ok_null();
}

Task<CommandOutcome> returns_sync_status(CommandContext ctx) {
  auto jobs = db_jobs(ctx);
  if (!jobs) co_return failure(jobs.error());
  auto state = ctx.state<ReturnsSyncState>("state");
  if (!state) co_return failure(state.error());
  constexpr std::string_view tag = "returns/sync-status";
  auto job = [db = jobs->db, state = *state] {
    // The status comes from the shared state, not the database; the connection serves to find the
    // owner, so that the status read is that of the signed-in seller. The declared Result type
    // supplies the value_type that run_returns_owner_job needs.
    return run_returns_owner_job(db, tag, [&](db::Connection&, std::int64_t owner) -> Result<records::ReturnsSyncStatus> {
      return read_returns_sync_status(*state, owner);
    });
  };
  co_return written_outcome(co_await db::run_local_db_task(*jobs->runtime, std::string(tag), std::move(job)));
}

Task<CommandOutcome> fetch_returns_page_data_by_filters(CommandContext ctx) {
  auto jobs = db_jobs(ctx);
  if (!jobs) co_return failure(jobs.error());
  auto params = read_arg<records::GetReturnsParams>(ctx, "params");
  if (!params) co_return failure(params.error());
  constexpr std::string_view tag = "returns/page";
  // The parameters move into the job, which may run on another thread; the inner lambda's
  // references point into the job itself.
  auto job = [db = jobs->db, params = std::move(*params)] {
    return run_returns_owner_job(db, tag, [&](db::Connection& conn, std::int64_t owner) {
      return repo::fetch_returns_page(conn, owner, params);
    });
  };
  co_return written_outcome(co_await db::run_local_db_task(*jobs->runtime, std::string(tag), std::move(job)));
}

Task<CommandOutcome> returns_find_by_waybill(CommandContext ctx) {
  auto jobs = db_jobs(ctx);
  if (!jobs) co_return failure(jobs.error());
  auto waybill = read_arg<std::string>(ctx, "waybill");
  if (!waybill) co_return failure(waybill.error());
  constexpr std::string_view tag = "returns/find-by-waybill";
  // The waybill goes to the lookup exactly as received, with no trimming here.
  auto job = [db = jobs->db, waybill = std::move(*waybill)] {
    return run_returns_owner_job(
        db, tag, [&](db::Connection& conn, std::int64_t owner) -> Result<records::WaybillLookupResult> {
          auto found = repo::find_returns_by_waybill(conn, owner, waybill);
          if (!found) return fail(std::move(found.error()));
          // No match is an ordinary answer, not a failure; an error text is left for a lookup that
          // could not be carried out.
          if (!*found) return records::WaybillLookupResult(records::WaybillNotFound{});
          // Tested before the plain find, so a return that the platform handles is not reported as
          // WaybillFound. Both answers carry the return's id.
          if ((*found)->handledByPlatform)
            return records::WaybillLookupResult(records::WaybillHandledByPlatform{(*found)->id});
          return records::WaybillLookupResult(records::WaybillFound{(*found)->id});
        });
  };
  co_return written_outcome(co_await db::run_local_db_task(*jobs->runtime, std::string(tag), std::move(job)));
}

Task<CommandOutcome> get_single_return_details(CommandContext ctx) {
  auto jobs = db_jobs(ctx);
  if (!jobs) co_return failure(jobs.error());
  auto return_id = read_arg<std::string>(ctx, "returnId");
  if (!return_id) co_return failure(return_id.error());
  // The owner is read in a job of its own instead of through run_returns_owner_job, because
  // opening the return may wait for the platform and no pooled connection should be held by this
  // command meanwhile.
  auto owner = co_await session_owner(*jobs);
  if (!owner) co_return failure(owner.error());
  const flow::ReturnsOperationEventSink sink{ctx.app, *owner, next_operation_id()};
  constexpr std::string_view tag = "returns/details";
  // The parsed id and the text it came from are both passed on below, so a malformed id ends here
  // before any return is opened.
  auto id = repo::parse_request_id(*return_id);
  if (!id) co_return failure(db::map_db_task_error(tag, id.error()));
  const flow::ReturnsAccountContext context{jobs->db, jobs->runtime, ctx.app, *owner, 0};
  auto opened = co_await flow::open_stored_return(context, *id, *return_id, sink);
  // This is for a return that could not be opened at all. When just the platform read failed, the
  // open still succeeds and carries the reason in read_failure.
  if (!opened) co_return failure(db::map_db_task_error(tag, opened.error()));
  // A read of the platform that failed, or is still running, leaves the
  // stored details shown as such, with why.
  if (opened->read_failure) opened->details.platformReadFailure = db::map_db_task_error(tag, *opened->read_failure);
  // The platform may have answered after another seller signed in: the
  // return is shown to the seller who opened it only.
  auto checked = co_await still_signed_in(ctx, tag, *owner);
  // The session is read a second time, after the wait. If seller 7 opened the return and seller 9
  // is signed in by now, the answer is err_server_unauthorized and the details are not written
  // out.
  if (!checked) co_return failure(checked.error());
  co_return ok_text(json::write_text(opened->details));
}

}  // namespace

// The handlers are coroutines, hence add_task, and the strings are the names callers use; a
// handler left out here cannot be reached by its name.
void register_returns_commands(CommandRegistry& registry) {
  registry.add_task("fetch_returns_page_data_by_filters", fetch_returns_page_data_by_filters);
  registry.add_task("get_single_return_details", get_single_return_details);
  registry.add_task("returns_find_by_waybill", returns_find_by_waybill);
  registry.add_task("returns_sync", returns_sync);
  registry.add_task("returns_sync_status", returns_sync_status);
}

}  // namespace vestrano::commands
