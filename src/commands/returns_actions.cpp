// returns_receive and returns_refund: the signed-in owner, then the work of
// the returns orchestrators under the return's lock; failures are mapped under
// the commands' operation tags.
#include "commands/returns_actions.hpp"

#include "commands/args.hpp"
#include "commands/events.hpp"
#include "commands/owner_job.hpp"
#include "core/json/json.hpp"
#include "db/jobs.hpp"
#include "db/repository/session/session_store.hpp"
#include "orchestrators/returns/receive_return.hpp"
#include "orchestrators/returns/refund_return.hpp"
#include "orchestrators/warehouse/stock_sync.hpp"
#include "records/returns.hpp"
#include "server/vendor_client.hpp"

namespace vestrano::commands {
namespace {

namespace rt = orchestrators::returns;
constexpr std::string_view kReceiveTag = "returns/receive";
constexpr std::string_view kRefundTag = "returns/refund";

// The job of one command: the database, its runtime, the signed-in owner, the
// platform clients and the event sink numbered by a new operation id.
Task<Expected<rt::ReturnsActionJob, std::string>> action_job(const CommandContext& ctx) {
  auto database = ctx.state<db::PoolState>("database");
  if (!database) co_return std::unexpected(database.error());
  auto jobs = ctx.state<db::BlockingRuntime>("database");
  if (!jobs) co_return std::unexpected(jobs.error());
  auto vendor = ctx.state<server::VendorContext>("vendor");
  if (!vendor) co_return std::unexpected(vendor.error());
  const db::Db db = *database;
  Runtime* runtime = (*jobs)->runtime;
  auto read_owner = [db] { return db::session::require_session_owner_id(db); };
  auto owner = co_await run_blocking(runtime->blocking(), std::move(read_owner));
  if (!owner) co_return std::unexpected(owner.error());

  rt::ReturnsActionJob job;
  job.db = db;
  job.runtime = runtime;
  job.owner = *owner;
  job.clients = rt::default_returns_platform_clients(**vendor);
  job.emit = [app = ctx.app, owner = *owner, operation = next_operation_id()](
                 std::string_view name, const records::ReturnOperationEvent& data) {
    emit_for_owner(*app, owner, operation, name, data);
  };
  co_return job;
}

// The return's details after its operation, for the seller who pressed only:
// the platform may have answered after another seller signed in, who is told
// nothing of the return (its buyer, its items, its money).
Task<CommandOutcome> details_for(const CommandContext& ctx, std::string_view tag, std::int64_t owner,
                                 const records::ReturnDetails& details) {
  auto checked = co_await still_signed_in(ctx, tag, owner);
  if (!checked) co_return failure(checked.error());
  co_return ok_text(json::write_text(details));
}

Task<CommandOutcome> returns_receive(CommandContext ctx) {
  auto base = co_await action_job(ctx);
  if (!base) co_return failure(base.error());
  auto params = read_arg<records::ReceiveReturnParams>(ctx, "params");
  if (!params) co_return failure(params.error());
  rt::ReceiveReturnJob job;
  static_cast<rt::ReturnsActionJob&>(job) = std::move(*base);
  job.params = std::move(*params);
  job.start_stock_sync = [app = ctx.app, owner = job.owner](std::int64_t event_id) {
    stock_sync::spawn_warehouse_events_stock_sync(app, owner, event_id);
  };
  const std::int64_t owner = job.owner;
  auto received = co_await rt::receive_return(std::move(job));
  if (!received) co_return failure(db::map_db_task_error(kReceiveTag, received.error()));
  co_return co_await details_for(ctx, kReceiveTag, owner, *received);
}

Task<CommandOutcome> returns_refund(CommandContext ctx) {
  auto base = co_await action_job(ctx);
  if (!base) co_return failure(base.error());
  auto params = read_arg<records::RefundReturnParams>(ctx, "params");
  if (!params) co_return failure(params.error());
  rt::RefundReturnJob job;
  static_cast<rt::ReturnsActionJob&>(job) = std::move(*base);
  job.params = std::move(*params);
  const std::int64_t owner = job.owner;
  auto refunded = co_await rt::refund_return(std::move(job));
  if (!refunded) co_return failure(db::map_db_task_error(kRefundTag, refunded.error()));
  co_return co_await details_for(ctx, kRefundTag, owner, *refunded);
}

}  // namespace

void register_returns_action_commands(CommandRegistry& registry) {
  registry.add_task("returns_receive", returns_receive);
  registry.add_task("returns_refund", returns_refund);
}

}  // namespace vestrano::commands
