// offers_bulk_edit: the signed-in owner, the bulk edit run state (refused
// while another bulk edit or an offers synchronisation runs), then the run
// itself; the command answers when the run has ended. Its stop is
// offers_bulk_edit_cancel (an inline command).
#include "commands/offers_jobs.hpp"

#include "commands/args.hpp"
#include "commands/events.hpp"
#include "commands/run_states.hpp"
#include "core/error_codes.hpp"
#include "db/jobs.hpp"
#include "db/repository/session/session_store.hpp"
#include "orchestrators/offers/offer_bulk_edit.hpp"
#include "records/event_names.hpp"
#include "records/offer_list.hpp"

namespace vestrano::commands {
namespace {

constexpr std::string_view kBulkEditTag = "offers/bulk-edit";

// Ends the bulk edit run state however the command leaves.
struct BulkEditRunHold {
  BulkEditRunHold() = default;
  BulkEditRunHold(const BulkEditRunHold&) = delete;
  BulkEditRunHold& operator=(const BulkEditRunHold&) = delete;
  ~BulkEditRunHold() { end_offers_bulk_edit(); }
};

Task<CommandOutcome> offers_bulk_edit(CommandContext ctx) {
  auto database = ctx.state<db::PoolState>("database");
  if (!database) co_return failure(database.error());
  auto jobs = ctx.state<db::BlockingRuntime>("database");
  if (!jobs) co_return failure(jobs.error());
  auto params = read_arg<records::GetBulkEditParams>(ctx, "params");
  if (!params) co_return failure(params.error());
  const db::Db db = *database;
  Runtime* runtime = (*jobs)->runtime;
  auto read_owner = [db] { return db::session::require_session_owner_id(db); };
  auto owner = co_await run_blocking(runtime->blocking(), std::move(read_owner));
  if (!owner) co_return failure(owner.error());

  const std::uint64_t operation = next_operation_id();
  if (!try_begin_offers_bulk_edit(*owner)) co_return failure(std::string(err::local_busy));
  BulkEditRunHold hold;

  offers::BulkEditJob job;
  job.db = db;
  job.runtime = runtime;
  job.owner = *owner;
  job.scope = std::move(params->scope);
  job.edit = std::move(params->edit);
  job.clients = stock_sync::make_marketplace_clients(ctx.app);
  job.stop_requested = [] { return is_offers_bulk_edit_cancel_requested(); };
  job.progress = [app = ctx.app, owner = *owner, operation](const records::BulkEditProgress& progress) {
    emit_for_owner(*app, owner, operation, records::event_names::kOffersBulkEditProgress, progress);
  };
  auto ran = co_await offers::run_offers_bulk_edit(std::move(job));

  if (ran) {
    auto end = [app = ctx.app, owner = *owner, operation] {
      emit_completion_event_for_owner(*app, owner, operation, records::event_names::kOffersBulkEditEnd);
    };
    co_await run_blocking(runtime->blocking(), std::move(end));
    co_return ok_null();
  }
  std::string text = db::map_db_task_error(kBulkEditTag, ran.error());
  auto error = [app = ctx.app, owner = *owner, operation, text] {
    emit_error_event_for_owner(*app, owner, operation, records::event_names::kOffersBulkEditError, text);
  };
  co_await run_blocking(runtime->blocking(), std::move(error));
  co_return failure(std::move(text));
}

}  // namespace

void register_offers_job_commands(CommandRegistry& registry) {
  registry.add_task("offers_bulk_edit", offers_bulk_edit);
}

}  // namespace vestrano::commands
