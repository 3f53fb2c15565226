// offers_bulk_edit: the signed-in owner, the bulk edit run state (refused
// while another bulk edit or an offers synchronisation runs), then the run
// itself; the command answers when the run has ended. Its stop is
// offers_bulk_edit_cancel (an inline command).
//
// The multi-listing jobs: creating one starts the download of its base
// offers' galleries in the background and answers with the job id at once;
// offers_job_fetch_assets runs that download and waits for it. offers_create
// makes an empty local draft on one account.
#include "commands/offers_jobs.hpp"

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/args.hpp"
#include "commands/events.hpp"
#include "commands/owner_job.hpp"
#include "commands/run_states.hpp"
#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "core/platform_names.hpp"
#include "db/jobs.hpp"
#include "db/repository/offers/offers_jobs.hpp"
#include "db/repository/offers/offer_editor_data.hpp"
#include "db/repository/offers/offers_photos.hpp"
#include "db/repository/session/session_store.hpp"
#include "db/repository/shipping/senders.hpp"
#include "orchestrators/offers/job_assets.hpp"
#include "orchestrators/offers/job_copy.hpp"
#include "orchestrators/offers/new_offer_draft.hpp"
#include "orchestrators/offers/offer_bulk_edit.hpp"
#include "orchestrators/offers/offer_images.hpp"
#include "records/event_names.hpp"
#include "records/offer_list.hpp"
#include "server/vendor_client.hpp"
#include "shell/dirs.hpp"

namespace vestrano::commands {
namespace {

// Goes both to map_db_task_error and to still_signed_in, so the two closing steps of a bulk edit
// carry the same tag.
constexpr std::string_view kBulkEditTag = "offers/bulk-edit";

// Ends the bulk edit run state however the command leaves.
struct BulkEditRunHold {
  BulkEditRunHold() = default;
  // A copy would call end_offers_bulk_edit a second time when it is destroyed, possibly while the
  // run it was copied from is still going.
  BulkEditRunHold(const BulkEditRunHold&) = delete;
  BulkEditRunHold& operator=(const BulkEditRunHold&) = delete;
  // Runs on each co_return after the hold is made, so the run state stays taken until the closing
  // event has been emitted and the sign-in has been checked.
  ~BulkEditRunHold() { end_offers_bulk_edit(); }
};

// A failed run is reported twice: as an error event for the owner and as the answer of the
// command. Failures before the run state is taken emit no event and leave that state untouched.
Task<CommandOutcome> offers_bulk_edit(CommandContext ctx) {
  auto database = ctx.state<db::PoolState>("database");
  if (!database) co_return failure(database.error());
  auto jobs = ctx.state<db::BlockingRuntime>("database");
  if (!jobs) co_return failure(jobs.error());
  auto params = read_arg<records::GetBulkEditParams>(ctx, "params");
  if (!params) co_return failure(params.error());
  const db::Db db = *database;
  Runtime* runtime = (*jobs)->runtime;
  // The session is read on the blocking pool, and the lambda holds its own copy of the database
  // handle for that.
  auto read_owner = [db] { return db::session::require_session_owner_id(db); };
  auto owner = co_await run_blocking(runtime->blocking(), std::move(read_owner));
  if (!owner) co_return failure(owner.error());

  // One id goes with the progress, end and error events of this run, which ties them together. It
  // is taken before the busy check, so a refused call uses one up as well.
  const std::uint64_t operation = next_operation_id();
  if (!try_begin_offers_bulk_edit(*owner)) co_return failure(std::string(err::local_busy));
  // Must stay below the successful begin. Made any earlier, it would also be destroyed when this
  // call is refused, and would end the state of the run that caused the refusal.
  BulkEditRunHold hold;

  offers::BulkEditJob job;
  job.db = db;
  job.runtime = runtime;
  job.owner = *owner;
  // The scope and the edit are moved out, so params must not be read for them after this point.
  job.scope = std::move(params->scope);
  job.edit = std::move(params->edit);
  job.clients = stock_sync::make_marketplace_clients(ctx.app);
  // The run asks through this callback whether to stop; a cancel request therefore takes effect
  // only when the run next calls it.
  job.stop_requested = [] { return is_offers_bulk_edit_cancel_requested(); };
  // The captures are copies because the callback is moved away with the job and is called while
  // the run is in progress.
  job.progress = [app = ctx.app, owner = *owner, operation](const records::BulkEditProgress& progress) {
    emit_for_owner(*app, owner, operation, records::event_names::kOffersBulkEditProgress, progress);
  };
  auto ran = co_await offers::run_offers_bulk_edit(std::move(job));

  // Stays empty when the run succeeds. Further down, its presence alone decides between a failure
  // and the null answer.
  std::optional<std::string> text;
  if (ran) {
    auto end = [app = ctx.app, owner = *owner, operation] {
      emit_completion_event_for_owner(*app, owner, operation, records::event_names::kOffersBulkEditEnd);
    };
    // Awaited, so the call that emits the end event has returned before the command answers.
    co_await run_blocking(runtime->blocking(), std::move(end));
  } else {
    text = db::map_db_task_error(kBulkEditTag, ran.error());
    // Copies the text instead of moving it, since the same text is still needed for the command's
    // answer.
    auto error = [app = ctx.app, owner = *owner, operation, text = *text] {
      emit_error_event_for_owner(*app, owner, operation, records::event_names::kOffersBulkEditError, text);
    };
    co_await run_blocking(runtime->blocking(), std::move(error));
  }
  // The end of a run, as its events, is told only to the seller who began it.
  auto checked = co_await still_signed_in(ctx, kBulkEditTag, *owner);
  // Comes before the run's own error: if this check fails, its error is the answer, and the text
  // of a failed run is not returned.
  if (!checked) co_return failure(checked.error());
  if (text) co_return failure(std::move(*text));
  co_return ok_null();
}

// The answer of a job whose result is written as JSON.
template <class R>
CommandOutcome json_outcome(std::expected<R, std::string>& outer) {
  // There are two layers of failure. The outer one is run_owner_job's own error, the inner one is
  // the error returned by the work. With a value in both, the double dereference reaches the
  // records: for offers_job_load, the first step gives the work's result and the second gives the
  // rows.
  if (!outer) return failure(outer.error());
  if (!*outer) return failure(outer->error());
  return ok_text(json::write_text(**outer));
}

// What a job's gallery download needs besides the job and the owner.
std::expected<offers::JobAssetsRun, std::string> job_assets_run(const CommandContext& ctx, std::int64_t owner,
                                                                std::int64_t job_id) {
  auto database = ctx.state<db::PoolState>("database");
  if (!database) return std::unexpected(database.error());
  auto jobs = ctx.state<db::BlockingRuntime>("database");
  if (!jobs) return std::unexpected(jobs.error());
  auto images = shell::resolve_offer_images_dir(*ctx.app);
  if (!images) return std::unexpected(images.error());
  offers::JobAssetsRun run;
  run.app = ctx.app;
  run.db = *database;
  run.runtime = (*jobs)->runtime;
  run.images_dir = std::move(*images);
  run.owner = owner;
  run.job_id = job_id;
  // The vendor state is optional here, unlike the states above: without it the run keeps the
  // default of loopback_downloads and no error is returned.
  if (auto vendor = ctx.state<server::VendorContext>("vendor"))
    run.loopback_downloads = (*vendor)->settings.allow_loopback_downloads;
  return run;
}

// Takes the context by reference, so the caller has to await it while its own context is alive, as
// both callers here do. A detached start could leave the reference dangling.
Task<std::expected<std::int64_t, std::string>> signed_in_owner(const CommandContext& ctx) {
  auto database = ctx.state<db::PoolState>("database");
  if (!database) co_return std::unexpected(database.error());
  auto jobs = ctx.state<db::BlockingRuntime>("database");
  if (!jobs) co_return std::unexpected(jobs.error());
  auto read_owner = [db = *database] { return db::session::require_session_owner_id(db); };
  auto owner = co_await run_blocking((*jobs)->runtime->blocking(), std::move(read_owner));
  if (!owner) co_return std::unexpected(owner.error());
  // Widened to 64 bits, the type in which job_assets_run takes the owner.
  co_return static_cast<std::int64_t>(*owner);
}

Task<CommandOutcome> offers_job_create(CommandContext ctx) {
  auto params = read_arg<records::GetCreateJobParams>(ctx, "params");
  if (!params) co_return failure(params.error());
  auto work = [params = std::move(*params)](db::Connection& conn, std::int32_t owner) -> Result<std::int64_t> {
    // The function that builds the draft details is handed in as an argument, so the repository
    // call gets this orchestrator step from its caller.
    return db::offers::create_multi_listing_job(conn, owner, params, offers::build_job_draft_details);
  };
  auto created = co_await run_owner_job(ctx, "offers/job-create", std::move(work));
  if (!created) co_return failure(created.error());
  if (!*created) co_return failure(created->error());
  // Reached only when both layers hold a value, so the double dereference is valid.
  const std::int64_t job_id = **created;

  // run_owner_job passes the owner only to the work, and the work returns just the job id, so the
  // owner for the download is read from the session here.
  auto owner = co_await signed_in_owner(ctx);
  if (!owner) co_return failure(owner.error());
  auto run = job_assets_run(ctx, *owner, job_id);
  if (!run) co_return failure(run.error());
  // Not awaited. The run is moved in with its own values, so it doesn't depend on this command's
  // locals.
  offers::run_job_assets_in_background(std::move(*run));
  // The answer is the bare decimal number: job 42 is answered as 42, without an object around it.
  co_return ok_text(std::to_string(job_id));
}

Task<CommandOutcome> offers_job_load(CommandContext ctx) {
  auto job_id = read_arg<std::int64_t>(ctx, "jobId");
  if (!job_id) co_return failure(job_id.error());
  auto work = [job_id = *job_id](db::Connection& conn, std::int32_t owner) {
    return db::offers::load_job_base_offer_rows(conn, owner, job_id);
  };
  auto rows = co_await run_owner_job(ctx, "offers/job-load", std::move(work));
  co_return json_outcome(rows);
}

// Both ids are required and are read before any database work; if both are bad, the error for
// jobId is the one returned.
Task<CommandOutcome> offers_job_listings(CommandContext ctx) {
  auto job_id = read_arg<std::int64_t>(ctx, "jobId");
  if (!job_id) co_return failure(job_id.error());
  auto template_id = read_arg<std::int64_t>(ctx, "templateOfferId");
  if (!template_id) co_return failure(template_id.error());
  auto work = [job_id = *job_id, template_id = *template_id](db::Connection& conn, std::int32_t owner) {
    return db::offers::load_job_listings(conn, owner, job_id, template_id);
  };
  auto listings = co_await run_owner_job(ctx, "offers/job-listings", std::move(work));
  co_return json_outcome(listings);
}

// Needs only a database connection and builds no JobAssetsRun, so no images directory has to be
// resolved to ask for the status.
Task<CommandOutcome> offers_job_assets_status(CommandContext ctx) {
  auto job_id = read_arg<std::int64_t>(ctx, "jobId");
  if (!job_id) co_return failure(job_id.error());
  auto work = [job_id = *job_id](db::Connection& conn, std::int32_t owner) {
    return offers::read_job_assets_status(conn, owner, job_id);
  };
  auto status = co_await run_owner_job(ctx, "offers/job-assets-status", std::move(work));
  co_return json_outcome(status);
}

// Builds the same run as offers_job_create but awaits it, so a download error becomes the answer
// of this command.
Task<CommandOutcome> offers_job_fetch_assets(CommandContext ctx) {
  auto job_id = read_arg<std::int64_t>(ctx, "jobId");
  if (!job_id) co_return failure(job_id.error());
  auto owner = co_await signed_in_owner(ctx);
  if (!owner) co_return failure(owner.error());
  auto run = job_assets_run(ctx, *owner, *job_id);
  if (!run) co_return failure(run.error());
  auto fetched = co_await offers::run_job_assets(std::move(*run));
  if (!fetched) co_return failure(fetched.error());
  co_return ok_null();
}

// The job goes in one transaction; its base offers' gallery folders after
// it, and the uploads of their files are queued for release.
Task<CommandOutcome> offers_job_delete(CommandContext ctx) {
  auto job_id = read_arg<std::int64_t>(ctx, "jobId");
  if (!job_id) co_return failure(job_id.error());
  // Resolved before the deletion, so a failure here leaves the job in place.
  auto images = shell::resolve_offer_images_dir(*ctx.app);
  if (!images) co_return failure(images.error());
  auto work = [job_id = *job_id, images = *images](db::Connection& conn, std::int32_t owner) -> Result<std::int32_t> {
    auto bases = db::offers::delete_multi_listing_job(conn, owner, job_id);
    // Leaves before the folders are touched: when the deletion fails, no photo is removed and no
    // release is queued.
    if (!bases) return fail(std::move(bases.error()));
    db::offers::remove_offer_photo_directories(images, *bases);
    db::offers::queue_job_directory_releases(conn, owner, images, *bases);
    // The owner is returned because the release pass, started outside the work, needs to know
    // whose queue to handle.
    return owner;
  };
  auto deleted = co_await run_owner_job(ctx, "offers/job-delete", std::move(work));
  if (!deleted) co_return failure(deleted.error());
  if (!*deleted) co_return failure(deleted->error());
  // Started only after both layers have succeeded, which means the releases have been queued by
  // then.
  offers::spawn_photo_release_pass(ctx.app, **deleted);
  co_return ok_null();
}

Task<CommandOutcome> offers_create(CommandContext ctx) {
  auto account = read_arg<ShipmentChannel>(ctx, "account");
  if (!account) co_return failure(account.error());
  auto work = [account = std::move(*account)](db::Connection& conn, std::int32_t owner) -> Result<std::int64_t> {
    // Only marketplace accounts hold offers.
    if (!platforms::parse_marketplace_platform(account.platform)) return fail(err::code_error(err::not_available));
    // Turns the account named in the request into its id for this owner; the lookups and the draft
    // below depend on that id.
    auto account_id = db::shipping::find_platform_account_id(conn, owner, account);
    if (!account_id) return fail(std::move(account_id.error()));
    // The draft gets the platform found through the account id, while the platform in the request
    // served only for the check above.
    auto platform = db::offers::get_account_platform(conn, owner, *account_id);
    if (!platform) return fail(std::move(platform.error()));
    auto draft = offers::build_new_offer_draft(*platform, *account_id, account);
    if (!draft) return fail(std::move(draft.error()));
    // The 64-bit value returned by the save becomes the command's answer, written as a plain
    // number.
    return db::offers::save_offer_editor_data(conn, owner, *draft);
  };
  auto created = co_await run_owner_job(ctx, "offers/create", std::move(work));
  if (!created) co_return failure(created.error());
  if (!*created) co_return failure(created->error());
  co_return ok_text(std::to_string(**created));
}

}  // namespace

// The handlers are local to this source, so they are reached from outside through these names; a
// changed string breaks the callers that use it.
void register_offers_job_commands(CommandRegistry& registry) {
  registry.add_task("offers_bulk_edit", offers_bulk_edit);
  registry.add_task("offers_create", offers_create);
  registry.add_task("offers_job_assets_status", offers_job_assets_status);
  registry.add_task("offers_job_create", offers_job_create);
  registry.add_task("offers_job_delete", offers_job_delete);
  registry.add_task("offers_job_fetch_assets", offers_job_fetch_assets);
  registry.add_task("offers_job_listings", offers_job_listings);
  registry.add_task("offers_job_load", offers_job_load);
}

}  // namespace vestrano::commands
