// The offer commands: one page of the Offers screen, the unfinished
// multi-listing jobs, and the deletion of offers with their local photo folders.
#include "commands/offers.hpp"

#include <filesystem>

#include "commands/args.hpp"
#include "commands/owner_job.hpp"
#include "core/json/json.hpp"
#include "db/repository/offers/offers_delete_operation.hpp"
#include "db/repository/offers/offers_jobs.hpp"
#include "db/repository/offers/offers_photos.hpp"
#include "db/repository/offers/offers_table.hpp"
#include "orchestrators/offers/offer_images.hpp"
#include "records/offer_list.hpp"
#include "shell/dirs.hpp"

namespace vestrano::commands {
namespace {

Task<CommandOutcome> fetch_offers_page_data_by_filters(CommandContext ctx) {
  auto params = read_arg<records::GetOffersParams>(ctx, "params");
  if (!params) co_return failure(params.error());
  auto work = [params = std::move(*params)](db::Connection& conn, std::int32_t owner) {
    return db::offers::fetch_offers_page(conn, owner, params);
  };
  auto page = co_await run_owner_job(ctx, "offers/query", std::move(work));
  if (!page) co_return failure(page.error());
  if (!*page) co_return failure(page->error());
  co_return ok_text(json::write_text(**page));
}

Task<CommandOutcome> offers_load_pending_jobs(CommandContext ctx) {
  auto work = [](db::Connection& conn, std::int32_t owner) { return db::offers::load_pending_multi_listing_jobs(conn, owner); };
  auto jobs = co_await run_owner_job(ctx, "offers/pending-jobs", std::move(work));
  if (!jobs) co_return failure(jobs.error());
  if (!*jobs) co_return failure(jobs->error());
  co_return ok_text(json::write_text(**jobs));
}

// The offers go in one transaction; the local photo folders of the base
// offers that nothing needs any more go after it, and the uploads of their
// files are queued for release.
Task<CommandOutcome> offers_delete_offers(CommandContext ctx) {
  auto images = shell::resolve_offer_images_dir(*ctx.app);
  if (!images) co_return failure(images.error());
  auto ids = read_arg<std::vector<std::int64_t>>(ctx, "ids");
  if (!ids) co_return failure(ids.error());
  auto work = [ids = std::move(*ids), images = *images](db::Connection& conn,
                                                        std::int32_t owner) -> Result<std::int32_t> {
    auto released = db::offers::delete_offers(conn, owner, ids);
    if (!released) return fail(std::move(released.error()));
    db::offers::remove_offer_photo_directories(images, *released);
    db::offers::queue_job_directory_releases(conn, owner, images, *released);
    return owner;
  };
  auto deleted = co_await run_owner_job(ctx, "offers/delete", std::move(work));
  if (!deleted) co_return failure(deleted.error());
  if (!*deleted) co_return failure(deleted->error());
  offers::spawn_photo_release_pass(ctx.app, **deleted);
  co_return ok_null();
}

}  // namespace

void register_offers_commands(CommandRegistry& registry) {
  registry.add_task("fetch_offers_page_data_by_filters", fetch_offers_page_data_by_filters);
  registry.add_task("offers_delete_offers", offers_delete_offers);
  registry.add_task("offers_load_pending_jobs", offers_load_pending_jobs);
}

}  // namespace vestrano::commands
