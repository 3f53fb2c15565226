// The warehouse commands: catalogue, links and bundles, deliveries, the event
// log, the storage map, the sync mode and the backup file. Each reads its
// arguments, runs its repository operation as the owner's job under its tag
// and answers the record.
//
// A command that records a stock event (delivery accept, correct and revert,
// a product edit or settings save with a stock quantity) starts the
// event-driven push of that event, and a product edit deletes the photo it
// replaced. Both follow-ups belong to the job and run once its transaction
// has committed. A job that reaches its commit after the 20-second wait gave
// up (the command answered "err_local_timeout") is rolled back instead, so it
// has no follow-ups; one that committed in time is waited for and answers.
#include <atomic>
#include <variant>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <boost/asio/post.hpp>

#include "commands/args.hpp"
#include "commands/events.hpp"
#include "commands/owner_job.hpp"
#include "commands/warehouse_commands.hpp"
#include "core/confined_removal.hpp"
#include "core/json/json.hpp"
#include "db/helpers/command_queries.hpp"
#include "db/helpers/product_photo.hpp"
#include "db/hooks.hpp"
#include "db/repository/session/session_store.hpp"
#include "records/event_names.hpp"
#include "db/repository/warehouse/warehouse_backup.hpp"
#include "db/repository/warehouse/warehouse_catalog.hpp"
#include "db/repository/warehouse/warehouse_deliveries.hpp"
#include "db/repository/warehouse/warehouse_events.hpp"
#include "db/repository/warehouse/warehouse_import.hpp"
#include "db/repository/warehouse/warehouse_maps.hpp"
#include "db/repository/warehouse/warehouse_offers.hpp"
#include "db/repository/warehouse/warehouse_order_stock_sync.hpp"
#include "db/repository/warehouse/warehouse_stock_events.hpp"
#include "orchestrators/warehouse/stock_gate.hpp"
#include "orchestrators/warehouse/stock_sync.hpp"
#include "shell/dirs.hpp"
#include "shell/transfers.hpp"
#include "core/ids.hpp"

namespace vestrano::commands {
namespace {

namespace wh = db::warehouse;
namespace fs = std::filesystem;

// The answer of a job whose value is a declared record.
template <class R>
CommandOutcome record_answer(const std::expected<db::JobResult<R>, std::string>& outer) {
  if (!outer) return failure(outer.error());
  if (!*outer) return failure(outer->error());
  return ok_text(json::write_text(**outer));
}

// Deletes a photo file that lies inside the owner's own folder of warehouse
// images (a stored path never reaches another owner's photos), following no
// link on the way; every failure is ignored (the file then stays).
void remove_photo_inside(const fs::path& images_root, std::int32_t owner, const std::string& path) {
  (void)remove_confined(images_root, path, RemovalScope::File, std::to_string(owner));  // what stays, stays
}

Expected<fs::path, std::string> images_root(CommandContext& ctx) {
  auto dirs = shell::resolve_storage_dirs(*ctx.app);
  if (!dirs) return std::unexpected(dirs.error());
  return dirs->warehouse_images;
}

// A file a command is given: a path the program's own dialog chose, or, where
// the program has no window, "upload:<token>" for a file the page uploaded;
// an upload that is gone (expired, or never finished), or a path the dialog
// never gave, is a failure that says so.
Expected<fs::path, std::string> named_file(CommandContext& ctx, std::string_view name) {
  auto file = ctx.app->transfers().named_file(name);
  if (file) return std::move(*file);
  if (file.error() == shell::Transfers::NamedFileRefusal::NotChosen) return std::unexpected(std::string(shell::kNotChosenFileText));
  return std::unexpected(std::string(shell::kUploadGoneText));
}

// The product photo a command names: a chosen path keeps its extension; an
// upload has none of its own, so its kind is read from its first bytes.
struct NamedPhoto {
  fs::path path;
  std::string extension;  // empty: the path's own
};

Expected<std::optional<NamedPhoto>, std::string> named_photo(CommandContext& ctx, const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  auto file = named_file(ctx, *name);
  if (!file) return std::unexpected(file.error());
  if (!name->starts_with(shell::kUploadedFilePrefix)) return NamedPhoto{*file, ""};
  auto kind = db::sniff_photo_extension(*file);
  if (!kind) return std::unexpected(std::string("err_request_rejected"));
  return NamedPhoto{*file, *kind};
}

// The follow-up of a job that committed a stock event: its push.
void push_event(const shell::AppHandlePtr& app, std::int32_t owner, std::optional<std::int64_t> event_id) {
  if (event_id) stock_sync::spawn_warehouse_events_stock_sync(app, owner, *event_id);
}

// Catalogue ------------------------------------------------------------------

Task<CommandOutcome> warehouse_products_page(CommandContext ctx) {
  auto params = read_arg<records::GetWarehouseProductsParams>(ctx, "params");
  if (!params) co_return failure(params.error());
  auto work = [p = *params](db::Connection& c, std::int32_t owner) { return wh::query_warehouse_products_page(c, owner, p); };
  auto result = co_await run_owner_job(ctx, "warehouse/products/page", std::move(work));
  co_return record_answer(result);
}

Task<CommandOutcome> warehouse_products_search(CommandContext ctx) {
  auto params = read_arg<records::SearchProductsParams>(ctx, "params");
  if (!params) co_return failure(params.error());
  auto work = [p = *params](db::Connection& c, std::int32_t owner) { return wh::search_warehouse_products(c, owner, p); };
  auto result = co_await run_owner_job(ctx, "warehouse/products/search", std::move(work));
  co_return record_answer(result);
}

Task<CommandOutcome> warehouse_product_offers(CommandContext ctx) {
  auto ids = read_arg<std::vector<std::int64_t>>(ctx, "productIds");
  if (!ids) co_return failure(ids.error());
  auto work = [ids = *ids](db::Connection& c, std::int32_t owner) { return wh::load_warehouse_products_offers(c, owner, ids); };
  auto result = co_await run_owner_job(ctx, "warehouse/products/offers", std::move(work));
  co_return record_answer(result);
}

struct BundleStock {
  std::int64_t productId = 0;
  std::int64_t quantity = 0;
  std::int64_t reserved = 0;
};
JSON_RECORD(BundleStock, productId, quantity, reserved)

Task<CommandOutcome> warehouse_bundle_product_stocks(CommandContext ctx) {
  auto ids = read_arg<std::vector<std::int64_t>>(ctx, "productIds");
  if (!ids) co_return failure(ids.error());
  auto work = [ids = *ids](db::Connection& c, std::int32_t owner) -> Result<std::vector<BundleStock>> {
    auto rows = db::load_bundle_product_stocks(c, owner, ids);
    if (!rows) return fail(rows.error());
    std::vector<BundleStock> out;
    for (const auto& r : *rows) out.push_back({r.id, r.quantity, r.reserved});
    return out;
  };
  auto result = co_await run_owner_job(ctx, "warehouse/bundle-product-stocks", std::move(work));
  co_return record_answer(result);
}

Task<CommandOutcome> warehouse_product_create(CommandContext ctx) {
  auto input = read_arg<records::NewProductInput>(ctx, "product");
  if (!input) co_return failure(input.error());
  auto root = images_root(ctx);
  if (!root) co_return failure(root.error());
  auto photo = named_photo(ctx, input->photo);
  if (!photo) co_return failure(photo.error());
  auto work = [in = *input, root = *root, photo = *photo](db::Connection& c, std::int32_t owner) -> Result<std::int64_t> {
    std::optional<fs::path> copy;
    if (photo) {
      auto copied = db::copy_warehouse_product_photo(root, owner, photo->path, photo->extension);
      if (!copied) return fail(copied.error());
      copy = *copied;
    }
    auto id = wh::create_warehouse_product(c, owner, in, copy ? std::optional(copy->string()) : std::nullopt);
    if (!id && copy) db::remove_copied_photo(*copy);
    return id;
  };
  auto result = co_await run_owner_job(ctx, "warehouse/products/create", std::move(work));
  // The photo is copied into the product's folder: its upload goes. After a
  // failure (an EAN taken) it stays for the seller's next try.
  if (result && *result && input->photo) ctx.app->transfers().release(*input->photo);
  co_return record_answer(result);
}

Task<CommandOutcome> warehouse_product_update(CommandContext ctx) {
  auto product_id = read_arg<std::int64_t>(ctx, "productId");
  if (!product_id) co_return failure(product_id.error());
  auto input = read_arg<records::UpdateWarehouseProductInput>(ctx, "product");
  if (!input) co_return failure(input.error());
  auto root = images_root(ctx);
  if (!root) co_return failure(root.error());
  auto photo = named_photo(ctx, input->removePhoto ? std::nullopt : input->photo);
  if (!photo) co_return failure(photo.error());
  auto work = [id = *product_id, in = *input, root = *root, photo = *photo, app = ctx.app](db::Connection& c, std::int32_t owner) -> Status {
    std::optional<fs::path> copy;
    if (photo) {
      auto copied = db::copy_warehouse_product_photo(root, owner, photo->path, photo->extension);
      if (!copied) return fail(copied.error());
      copy = *copied;
    }
    const auto stored = copy ? std::optional(copy->string()) : std::nullopt;
    auto edit = wh::update_warehouse_product(c, owner, id, in, stored);
    if (!edit) {
      if (copy) db::remove_copied_photo(*copy);
      return fail(edit.error());
    }
    if (edit->replaced_photo && edit->replaced_photo != stored)
      remove_photo_inside(root, owner, *edit->replaced_photo);
    push_event(app, owner, edit->event_id);
    return {};
  };
  auto result = co_await run_owner_job(ctx, "warehouse/products/update", std::move(work));
  if (result && *result && photo->has_value() && input->photo) ctx.app->transfers().release(*input->photo);
  co_return null_outcome(result);
}

Task<CommandOutcome> warehouse_product_save_settings(CommandContext ctx) {
  auto product_id = read_arg<std::int64_t>(ctx, "productId");
  if (!product_id) co_return failure(product_id.error());
  auto settings = read_arg<records::ProductSettingsInput>(ctx, "settings");
  if (!settings) co_return failure(settings.error());
  auto work = [id = *product_id, s = *settings, app = ctx.app](db::Connection& c, std::int32_t owner) -> Status {
    auto event = wh::save_warehouse_product_settings(c, owner, id, s);
    if (!event) return fail(event.error());
    push_event(app, owner, *event);
    return {};
  };
  auto result = co_await run_owner_job(ctx, "warehouse/products/settings/save", std::move(work));
  co_return null_outcome(result);
}

Task<CommandOutcome> warehouse_products_delete(CommandContext ctx) {
  auto selection = read_arg<records::DeleteProductsSelection>(ctx, "selection");
  if (!selection) co_return failure(selection.error());
  auto root = images_root(ctx);
  if (!root) co_return failure(root.error());
  // The photos go once the rows are gone, and only from the owner's folder.
  auto work = [s = *selection, root = *root](db::Connection& c, std::int32_t owner) {
    auto deleted = wh::delete_warehouse_products(c, owner, s);
    if (deleted)
      for (const auto& path : deleted->photo_paths) remove_photo_inside(root, owner, path);
    return deleted;
  };
  auto result = co_await run_owner_job(ctx, "warehouse/products/delete", std::move(work));
  if (!result) co_return failure(result.error());
  if (!*result) co_return failure(result->error());
  co_return ok_json(nlohmann::json((*result)->deleted));
}

// Links, bundles and candidates ----------------------------------------------------

Task<CommandOutcome> warehouse_offers_by_ids(CommandContext ctx) {
  auto ids = read_arg<std::vector<std::int64_t>>(ctx, "offerIds");
  if (!ids) co_return failure(ids.error());
  auto work = [ids = *ids](db::Connection& c, std::int32_t owner) { return wh::load_warehouse_offers_by_ids(c, owner, ids); };
  auto result = co_await run_owner_job(ctx, "warehouse/offers/by-ids", std::move(work));
  co_return record_answer(result);
}

Task<CommandOutcome> warehouse_offer_set_products(CommandContext ctx) {
  auto bundle = read_arg<records::OfferBundle>(ctx, "bundle");
  if (!bundle) co_return failure(bundle.error());
  auto work = [b = *bundle](db::Connection& c, std::int32_t owner) { return wh::save_warehouse_offer_products(c, owner, b); };
  auto result = co_await run_owner_job(ctx, "warehouse/offers/products/save", std::move(work));
  co_return null_outcome(result);
}

Task<CommandOutcome> warehouse_product_link_offers(CommandContext ctx) {
  auto product_id = read_arg<std::int64_t>(ctx, "productId");
  if (!product_id) co_return failure(product_id.error());
  auto offer_ids = read_arg<std::vector<std::int64_t>>(ctx, "offerIds");
  if (!offer_ids) co_return failure(offer_ids.error());
  auto bundles = read_arg<std::vector<records::OfferBundle>>(ctx, "bundles");
  if (!bundles) co_return failure(bundles.error());
  auto work = [id = *product_id, o = *offer_ids, b = *bundles](db::Connection& c, std::int32_t owner) {
    return wh::link_warehouse_product_offers(c, owner, id, o, b);
  };
  auto result = co_await run_owner_job(ctx, "warehouse/products/offers/link", std::move(work));
  co_return null_outcome(result);
}

Task<CommandOutcome> warehouse_offer_candidates(CommandContext ctx) {
  auto params = read_arg<records::GetOfferCandidatesParams>(ctx, "params");
  if (!params) co_return failure(params.error());
  auto work = [p = *params](db::Connection& c, std::int32_t owner) {
    return wh::query_warehouse_offer_candidates_page(c, owner, p);
  };
  auto result = co_await run_owner_job(ctx, "warehouse/offers/candidates", std::move(work));
  co_return record_answer(result);
}

Task<CommandOutcome> warehouse_import_offers(CommandContext ctx) {
  auto selection = read_arg<records::ImportOffersSelection>(ctx, "selection");
  if (!selection) co_return failure(selection.error());
  auto work = [s = *selection](db::Connection& c, std::int32_t owner) {
    return wh::import_warehouse_products_from_offers(c, owner, s);
  };
  auto result = co_await run_owner_job(ctx, "warehouse/offers/import", std::move(work));
  co_return record_answer(result);
}

// Sync mode ----------------------------------------------------------------------

Task<CommandOutcome> get_warehouse_sync_mode(CommandContext ctx) {
  auto work = [](db::Connection& c, std::int32_t owner) { return wh::load_warehouse_sync_mode(c, owner); };
  auto result = co_await run_owner_job(ctx, "warehouse/sync-mode/load", std::move(work));
  co_return record_answer(result);
}

Task<CommandOutcome> set_warehouse_sync_mode(CommandContext ctx) {
  auto mode = read_arg<records::StockSyncMode>(ctx, "mode");
  if (!mode) co_return failure(mode.error());
  auto work = [m = *mode](db::Connection& c, std::int32_t owner) { return wh::save_warehouse_sync_mode(c, owner, m); };
  auto result = co_await run_owner_job(ctx, "warehouse/sync-mode/save", std::move(work));
  co_return null_outcome(result);
}

// Deliveries ------------------------------------------------------------------------

Task<CommandOutcome> warehouse_deliveries_page(CommandContext ctx) {
  auto params = read_arg<records::GetWarehouseDeliveriesParams>(ctx, "params");
  if (!params) co_return failure(params.error());
  auto work = [p = *params](db::Connection& c, std::int32_t owner) { return wh::query_warehouse_deliveries_page(c, owner, p); };
  auto result = co_await run_owner_job(ctx, "warehouse/deliveries/page", std::move(work));
  co_return record_answer(result);
}

Task<CommandOutcome> warehouse_delivery_save_draft(CommandContext ctx) {
  auto id = read_arg<std::optional<std::int64_t>>(ctx, "deliveryId");
  if (!id) co_return failure(id.error());
  auto draft = read_arg<records::DeliveryDraft>(ctx, "draft");
  if (!draft) co_return failure(draft.error());
  auto work = [id = *id, d = *draft](db::Connection& c, std::int32_t owner) {
    return wh::save_warehouse_delivery_draft(c, owner, id, d);
  };
  auto result = co_await run_owner_job(ctx, "warehouse/deliveries/save-draft", std::move(work));
  co_return record_answer(result);
}

Task<CommandOutcome> warehouse_delivery_accept(CommandContext ctx) {
  auto id = read_arg<std::optional<std::int64_t>>(ctx, "deliveryId");
  if (!id) co_return failure(id.error());
  auto draft = read_arg<records::DeliveryDraft>(ctx, "draft");
  if (!draft) co_return failure(draft.error());
  auto key = read_arg<std::string>(ctx, "idempotencyKey");
  if (!key) co_return failure(key.error());
  auto work = [id = *id, d = *draft, k = *key, app = ctx.app](db::Connection& c, std::int32_t owner) -> Result<std::int64_t> {
    auto accepted = wh::accept_warehouse_delivery(c, owner, id, d, k);
    if (!accepted) return fail(accepted.error());
    push_event(app, owner, accepted->event_id);
    return accepted->delivery_id;
  };
  auto result = co_await run_owner_job(ctx, "warehouse/deliveries/accept", std::move(work));
  co_return record_answer(result);
}

Task<CommandOutcome> warehouse_delivery_correct(CommandContext ctx) {
  auto id = read_arg<std::int64_t>(ctx, "deliveryId");
  if (!id) co_return failure(id.error());
  auto draft = read_arg<records::DeliveryDraft>(ctx, "draft");
  if (!draft) co_return failure(draft.error());
  auto work = [id = *id, d = *draft, app = ctx.app](db::Connection& c, std::int32_t owner) -> Status {
    auto event = wh::correct_warehouse_delivery(c, owner, id, d);
    if (!event) return fail(event.error());
    push_event(app, owner, *event);
    return {};
  };
  auto result = co_await run_owner_job(ctx, "warehouse/deliveries/correct", std::move(work));
  co_return null_outcome(result);
}

Task<CommandOutcome> warehouse_delivery_revert(CommandContext ctx) {
  auto id = read_arg<std::int64_t>(ctx, "deliveryId");
  if (!id) co_return failure(id.error());
  auto work = [id = *id, app = ctx.app](db::Connection& c, std::int32_t owner) -> Status {
    auto event = wh::revert_warehouse_delivery(c, owner, id);
    if (!event) return fail(event.error());
    push_event(app, owner, *event);
    return {};
  };
  auto result = co_await run_owner_job(ctx, "warehouse/deliveries/revert", std::move(work));
  co_return null_outcome(result);
}

// Event log ------------------------------------------------------------------------

Task<CommandOutcome> warehouse_events_page(CommandContext ctx) {
  auto params = read_arg<records::GetWarehouseEventsParams>(ctx, "params");
  if (!params) co_return failure(params.error());
  auto work = [p = *params](db::Connection& c, std::int32_t owner) { return wh::query_warehouse_events_page(c, owner, p); };
  auto result = co_await run_owner_job(ctx, "warehouse/events/page", std::move(work));
  co_return record_answer(result);
}

Task<CommandOutcome> warehouse_event(CommandContext ctx) {
  auto id = read_arg<std::int64_t>(ctx, "eventId");
  if (!id) co_return failure(id.error());
  auto work = [id = *id](db::Connection& c, std::int32_t owner) { return wh::load_warehouse_event(c, owner, id); };
  auto result = co_await run_owner_job(ctx, "warehouse/events/detail", std::move(work));
  co_return record_answer(result);
}

// The orders that took nothing off stock because an import left their
// offers without products, for the seller to set that stock right.
Task<CommandOutcome> warehouse_unlinked_orders(CommandContext ctx) {
  auto work = [](db::Connection& c, std::int32_t owner) { return wh::load_unlinked_orders(c, owner); };
  auto result = co_await run_owner_job(ctx, "warehouse/events/unlinked-orders", std::move(work));
  co_return record_answer(result);
}

Task<CommandOutcome> warehouse_unlinked_orders_page(CommandContext ctx) {
  auto params = read_arg<records::UnlinkedListParams>(ctx, "params");
  if (!params) co_return failure(params.error());
  auto work = [p = *params](db::Connection& c, std::int32_t owner) { return wh::query_unlinked_orders_page(c, owner, p); };
  auto result = co_await run_owner_job(ctx, "warehouse/events/unlinked-orders", std::move(work));
  co_return record_answer(result);
}

// The seller marks a listed line as set by hand (or, on a line its order's
// change undid, says it was never set): the answer says whether it was
// still listed that way (a repeat, or a line whose order changed since,
// marks nothing), and what the program moved where it settled the line
// first.
Task<CommandOutcome> warehouse_unlinked_line_mark(CommandContext ctx) {
  auto mark = read_arg<records::UnsettledLineMark>(ctx, "mark");
  if (!mark) co_return failure(mark.error());
  auto work = [m = *mark](db::Connection& c, std::int32_t owner) { return wh::mark_unsettled_line(c, owner, m); };
  auto result = co_await run_owner_job(ctx, "warehouse/events/unlinked-line-mark", std::move(work));
  co_return record_answer(result);
}

// The offers an import left without a product, for the Katalog to show.
Task<CommandOutcome> warehouse_import_unlinked_offers_page(CommandContext ctx) {
  auto params = read_arg<records::UnlinkedListParams>(ctx, "params");
  if (!params) co_return failure(params.error());
  auto work = [p = *params](db::Connection& c, std::int32_t owner) {
    return wh::query_import_unlinked_offers_page(c, owner, p);
  };
  auto result = co_await run_owner_job(ctx, "warehouse/products/unlinked-offers", std::move(work));
  co_return record_answer(result);
}

Task<CommandOutcome> warehouse_unlinked_offer_pieces_page(CommandContext ctx) {
  auto params = read_arg<records::UnlinkedListParams>(ctx, "params");
  if (!params) co_return failure(params.error());
  auto work = [p = *params](db::Connection& c, std::int32_t owner) {
    return wh::query_unlinked_offer_pieces_page(c, owner, p);
  };
  auto result = co_await run_owner_job(ctx, "warehouse/events/unlinked-orders", std::move(work));
  co_return record_answer(result);
}

// Puts the event's failed pushes back in the queue and pushes them in the
// background, whatever the sync mode. The gate's permit is taken before the
// job and travels with it into the background run; every failure before that
// run starts gives it back.
Task<CommandOutcome> warehouse_event_retry(CommandContext ctx) {
  auto database = ctx.state<db::PoolState>("database");
  if (!database) co_return failure(database.error());
  auto jobs = ctx.state<db::BlockingRuntime>("database");
  if (!jobs) co_return failure(jobs.error());
  auto event_id = read_arg<std::int64_t>(ctx, "eventId");
  if (!event_id) co_return failure(event_id.error());
  auto permit = stock_sync::warehouse_stock_sync_gate().try_acquire();
  if (!permit.held()) co_return failure(std::string(err::local_busy));

  struct Retried {
    std::int32_t owner = 0;
    std::optional<records::WarehouseEventProgress> progress;
  };
  // Shared with the job, so that a job which outlives the wait keeps the
  // permit until it ends.
  auto held = std::make_shared<AsyncSemaphore::Permit>(std::move(permit));
  const std::string tag(stock_sync::kRetryTag);
  auto job = [db = *database, held, tag, id = *event_id]() -> db::JobResult<Retried> {
    auto retried = db::run_owner_scoped_job(db, tag, [id](db::Connection& c, std::int32_t owner) -> Result<Retried> {
      auto progress = wh::retry_warehouse_event(c, owner, id);
      if (!progress) return fail(progress.error());
      return Retried{owner, std::move(*progress)};
    });
    if (!retried) held->reset();
    return retried;
  };
  auto task = db::run_local_db_task(*(*jobs)->runtime, tag, std::move(job));
  auto result = co_await std::move(task);
  if (!result) co_return failure(result.error());
  stock_sync::spawn_warehouse_event_retry(ctx.app, std::move(*held), result->owner, *event_id,
                                          std::move(result->progress));
  co_return ok_null();
}

// The storage map ---------------------------------------------------------------------

Task<CommandOutcome> warehouse_map_load(CommandContext ctx) {
  auto work = [](db::Connection& c, std::int32_t owner) { return wh::load_warehouse_map(c, owner); };
  auto result = co_await run_owner_job(ctx, "warehouse/map/load", std::move(work));
  co_return record_answer(result);
}

Task<CommandOutcome> warehouse_yard_create(CommandContext ctx) {
  auto name = read_arg<std::string>(ctx, "name");
  if (!name) co_return failure(name.error());
  auto work = [n = *name](db::Connection& c, std::int32_t owner) { return wh::create_warehouse_yard(c, owner, n); };
  auto result = co_await run_owner_job(ctx, "warehouse/yard/create", std::move(work));
  co_return record_answer(result);
}

Task<CommandOutcome> warehouse_yard_rename(CommandContext ctx) {
  auto id = read_arg<std::int64_t>(ctx, "yardId");
  if (!id) co_return failure(id.error());
  auto name = read_arg<std::string>(ctx, "name");
  if (!name) co_return failure(name.error());
  auto work = [id = *id, n = *name](db::Connection& c, std::int32_t owner) { return wh::rename_warehouse_yard(c, owner, id, n); };
  auto result = co_await run_owner_job(ctx, "warehouse/yard/rename", std::move(work));
  co_return null_outcome(result);
}

Task<CommandOutcome> warehouse_yard_delete(CommandContext ctx) {
  auto id = read_arg<std::int64_t>(ctx, "yardId");
  if (!id) co_return failure(id.error());
  auto work = [id = *id](db::Connection& c, std::int32_t owner) { return wh::delete_warehouse_yard(c, owner, id); };
  auto result = co_await run_owner_job(ctx, "warehouse/yard/delete", std::move(work));
  co_return null_outcome(result);
}

Task<CommandOutcome> warehouse_yard_save_layout(CommandContext ctx) {
  auto id = read_arg<std::int64_t>(ctx, "yardId");
  if (!id) co_return failure(id.error());
  auto objects = read_arg<std::vector<records::MapObject>>(ctx, "objects");
  if (!objects) co_return failure(objects.error());
  auto work = [id = *id, o = *objects](db::Connection& c, std::int32_t owner) {
    return wh::save_warehouse_yard_layout(c, owner, id, o);
  };
  auto result = co_await run_owner_job(ctx, "warehouse/yard/layout/save", std::move(work));
  co_return null_outcome(result);
}

Task<CommandOutcome> warehouse_place_save(CommandContext ctx) {
  auto id = read_arg<std::int64_t>(ctx, "yardId");
  if (!id) co_return failure(id.error());
  auto place = read_arg<records::MapObject>(ctx, "place");
  if (!place) co_return failure(place.error());
  auto products = read_arg<std::vector<records::PlaceAssignment>>(ctx, "products");
  if (!products) co_return failure(products.error());
  auto work = [id = *id, p = *place, a = *products](db::Connection& c, std::int32_t owner) {
    return wh::save_warehouse_place(c, owner, id, p, a);
  };
  auto result = co_await run_owner_job(ctx, "warehouse/place/save", std::move(work));
  co_return null_outcome(result);
}

// The backup file ----------------------------------------------------------------------
//
// The export, the inspect and the import last as long as the file does (a
// catalogue of phone photos is gigabytes): they run without the command
// limit and answer when done, sending "warehouse-backup-progress" while they
// run. One runs at a time for an owner (a second is "err_local_busy");
// warehouse_backup_cancel stops it, and a stopped run leaves nothing behind.

constexpr std::string_view kBackupExportTag = "warehouse/backup/export";

// What a run is asked: to stop (a cancel), and whether the program stops.
struct BackupRunFlags {
  std::atomic<bool> cancelled{false};
  std::atomic<bool> stopping{false};
};

class BackupRuns {
 public:
  // The flags of a run that begins; none while another one runs.
  std::shared_ptr<BackupRunFlags> begin(std::int32_t owner) {
    std::lock_guard lock(mutex_);
    auto [it, added] = runs_.try_emplace(owner, nullptr);
    if (!added) return nullptr;
    it->second = std::make_shared<BackupRunFlags>();
    return it->second;
  }
  void end(std::int32_t owner) {
    std::lock_guard lock(mutex_);
    runs_.erase(owner);
  }
  void cancel(std::int32_t owner) {
    std::lock_guard lock(mutex_);
    if (auto it = runs_.find(owner); it != runs_.end()) it->second->cancelled.store(true);
  }
  void cancel_all() {
    std::lock_guard lock(mutex_);
    for (auto& [owner, flags] : runs_) flags->cancelled.store(true);
  }
  // The program stops: every run is cancelled and leaves its clean-up to the
  // next start, and its removals handed over but not yet run are skipped.
  void stop_all() {
    std::lock_guard lock(mutex_);
    for (auto& [owner, flags] : runs_) {
      flags->stopping.store(true);
      flags->cancelled.store(true);
    }
  }

 private:
  std::mutex mutex_;
  std::map<std::int32_t, std::shared_ptr<BackupRunFlags>> runs_;
};

BackupRuns& backup_runs() {
  static BackupRuns runs;
  return runs;
}

// The run of one backup command on the job's thread: taken when the job
// starts, its progress sent to the owner's pages, let go when the job ends.
class BackupRun {
 public:
  BackupRun(shell::AppHandlePtr app, std::int32_t owner, fs::path temp_records = {})
      : app_(std::move(app)), owner_(owner), flag_(backup_runs().begin(owner)), operation_(next_operation_id()) {
    control_.temp_records = std::move(temp_records);
    if (!flag_) return;
    // Removals wait for no answer: they run on the blocking pool once the
    // job handed them over, with a connection of their own (a stop still
    // runs them: the pool finishes its queue before the program ends).
    control_.later = [app = app_, flags = flag_](std::function<void(db::Connection&)> removal) {
      auto database = app->state().try_get<db::PoolState>();
      auto jobs = app->state().try_get<db::BlockingRuntime>();
      if (!database || !jobs) return;
      boost::asio::post(jobs->runtime->blocking(), [pool = database, flags, removal = std::move(removal)] {
        if (flags->stopping.load()) return;  // the next start's sweep removes it
        auto conn = db::get_pooled_connection(pool);
        if (conn) removal(**conn);  // without one, the next start removes what is left
      });
    };
    control_.cancelled = [flags = flag_] { return flags->cancelled.load(); };
    control_.stopping = [flags = flag_] { return flags->stopping.load(); };
    control_.progress = [app = app_, owner, operation = operation_](const records::WarehouseBackupProgress& p) {
      emit_for_owner(*app, owner, operation, records::event_names::kWarehouseBackupProgress, p);
    };
  }
  ~BackupRun() {
    if (flag_) backup_runs().end(owner_);
  }
  BackupRun(const BackupRun&) = delete;
  BackupRun& operator=(const BackupRun&) = delete;
  bool taken() const { return flag_ != nullptr; }
  const wh::BackupRunControl& control() const { return control_; }
  // The export keeps the disk's reserve on the disk of `folder` (the database's).
  void keep_reserve_of(fs::path folder) { control_.reserve_disk = std::move(folder); }

 private:
  shell::AppHandlePtr app_;
  std::int32_t owner_;
  std::shared_ptr<BackupRunFlags> flag_;
  std::uint64_t operation_;
  wh::BackupRunControl control_;
};

AppError backup_busy() { return err::code_error(err::local_busy); }

// Releases an upload the command was given on the blocking pool, so that the
// answer does not wait for its file's removal; a path the dialog chose is no
// upload and stays.
void release_upload_later(CommandContext& ctx, const std::string& name) {
  if (!name.starts_with(shell::kUploadedFilePrefix)) return;
  auto jobs = ctx.state<db::BlockingRuntime>("database");
  if (!jobs) {
    ctx.app->transfers().release(name);
    return;
  }
  boost::asio::post((*jobs)->runtime->blocking(), [app = ctx.app, name] { app->transfers().release(name); });
}

Task<CommandOutcome> warehouse_backup_export(CommandContext ctx) {
  auto path = read_arg<std::optional<std::string>>(ctx, "path");
  if (!path) co_return failure(path.error());
  auto options = read_arg<records::WarehouseExportOptions>(ctx, "options");
  if (!options) co_return failure(options.error());
  auto dirs = shell::resolve_backup_dirs(*ctx.app);
  if (!dirs) co_return failure(dirs.error());
  // A path is written to only when the program's own save dialog gave it: a
  // page that names another file writes nothing. Without a window there is no
  // save dialog: the page gives no path, and the file is written to the
  // backup work folder and offered as a download, which removes it when its
  // address expires.
  fs::path target;
  if (*path) {
    auto saved = ctx.app->transfers().save_target(**path);
    if (!saved) co_return failure(std::string(shell::kNotSavedFileText));
    target = std::move(*saved);
  } else {
    std::error_code ec;
    fs::create_directories(dirs->backup_work, ec);
    if (ec)
      co_return failure(db::map_db_task_error(kBackupExportTag, AppError::io_failure(dirs->backup_work.string(), ec)));
    target = dirs->backup_work / ("magazyn-" + new_uuid_v4() + ".vestrmagazyn");
  }
  // The file is written even when some photos stay out of it; the answer
  // names their products. With a save dialog and every photo in, it is null.
  auto work = [target, o = *options, app = ctx.app, temps = dirs->warehouse_export_temps,
               database_folder = dirs->database.parent_path()](db::Connection& c,
                                                               std::int32_t owner) -> Result<std::vector<std::string>> {
    BackupRun run(app, owner, temps);
    if (!run.taken()) return fail(backup_busy());
    run.keep_reserve_of(database_folder);
    auto exported = wh::export_warehouse_backup(c, owner, o);
    if (!exported) return fail(exported.error());
    return wh::write_warehouse_backup_export(target, *exported, run.control());
  };
  auto result = co_await run_owner_job_to_end(ctx, kBackupExportTag, std::move(work));
  if (!result || !*result) co_return null_outcome(result);
  records::WarehouseExportAnswer answer{{}, {}, std::move(**result)};
  if (*path) {
    if (answer.photosLeftOut.empty()) co_return ok_null();
    co_return ok_text(json::write_text(answer));
  }
  answer.fileName = "magazyn.vestrmagazyn";
  auto offered = ctx.app->transfers().offer(shell::OfferedFile{target, *answer.fileName, "application/json", true, true});
  if (!offered) {
    std::error_code ignored;
    fs::remove(target, ignored);
    co_return failure(db::map_db_task_error(kBackupExportTag, offered.error()));
  }
  answer.download = std::move(*offered);
  co_return ok_text(json::write_text(answer));
}

Task<CommandOutcome> warehouse_backup_inspect(CommandContext ctx) {
  auto path = read_arg<std::string>(ctx, "path");
  if (!path) co_return failure(path.error());
  auto file = named_file(ctx, *path);
  if (!file) co_return failure(file.error());
  // The upload stays: the import that follows reads it again.
  auto work = [path = *file, app = ctx.app](db::Connection&, std::int32_t owner) -> Result<records::WarehouseBackupSummary> {
    BackupRun run(app, owner);
    if (!run.taken()) return fail(backup_busy());
    return wh::inspect_warehouse_backup_file(path, run.control());
  };
  auto result = co_await run_owner_job_to_end(ctx, "warehouse/backup/inspect", std::move(work));
  co_return record_answer(result);
}

Task<CommandOutcome> warehouse_backup_import(CommandContext ctx) {
  auto path = read_arg<std::string>(ctx, "path");
  if (!path) co_return failure(path.error());
  auto root = images_root(ctx);
  if (!root) co_return failure(root.error());
  auto file = named_file(ctx, *path);
  if (!file) co_return failure(file.error());
  // The import removes what it staged (a failure, a cancel) and the photos
  // its swap replaced after its answer, from the importing owner's own
  // folder only.
  auto work = [path = *file, root = *root, app = ctx.app](db::Connection& c, std::int32_t owner) -> Result<std::monostate> {
    BackupRun run(app, owner);
    if (!run.taken()) return fail(backup_busy());
    auto replaced = wh::import_warehouse_backup_file(c, owner, root, path, run.control());
    if (!replaced) return fail(replaced.error());
    // The orders that waited while the import staged meet the imported
    // catalogue now, before the answer, so that the import's own line counts
    // those that took nothing. A failure here is the next stock run's to
    // meet again and report; the import itself stands.
    if (auto events = wh::run_order_stock_ledger(c, owner)) {
      for (auto id : *events) push_event(app, owner, id);
    }
    return std::monostate{};
  };
  auto result = co_await run_owner_job_to_end(ctx, "warehouse/backup/import", std::move(work));
  // The upload goes once read, whatever the outcome (a retry uploads again),
  // after the answer: removing a file of gigabytes takes its time.
  release_upload_later(ctx, *path);
  co_return null_outcome(result);
}

// Stops the signed-in owner's backup run, if one runs; its command then
// answers "err_warehouse_backup_cancelled".
CommandOutcome warehouse_backup_cancel(CommandContext& ctx) {
  auto database = ctx.state<db::PoolState>("database");
  if (!database) return failure(database.error());
  auto owner = db::session::require_session_owner_id(*database);
  if (!owner) return failure(owner.error());
  backup_runs().cancel(*owner);
  return ok_null();
}

}  // namespace

void cancel_warehouse_backup_runs() { backup_runs().cancel_all(); }

void stop_warehouse_backup_runs() { backup_runs().stop_all(); }

void register_warehouse_commands(CommandRegistry& registry) {
  registry.add_task("get_warehouse_sync_mode", get_warehouse_sync_mode);
  registry.add_task("set_warehouse_sync_mode", set_warehouse_sync_mode);
  registry.add_inline("warehouse_backup_cancel", warehouse_backup_cancel);
  registry.add_task("warehouse_backup_export", warehouse_backup_export);
  registry.add_task("warehouse_backup_import", warehouse_backup_import);
  registry.add_task("warehouse_backup_inspect", warehouse_backup_inspect);
  registry.add_task("warehouse_bundle_product_stocks", warehouse_bundle_product_stocks);
  registry.add_task("warehouse_deliveries_page", warehouse_deliveries_page);
  registry.add_task("warehouse_delivery_accept", warehouse_delivery_accept);
  registry.add_task("warehouse_delivery_correct", warehouse_delivery_correct);
  registry.add_task("warehouse_delivery_revert", warehouse_delivery_revert);
  registry.add_task("warehouse_delivery_save_draft", warehouse_delivery_save_draft);
  registry.add_task("warehouse_event", warehouse_event);
  registry.add_task("warehouse_event_retry", warehouse_event_retry);
  registry.add_task("warehouse_events_page", warehouse_events_page);
  registry.add_task("warehouse_import_offers", warehouse_import_offers);
  registry.add_task("warehouse_import_unlinked_offers_page", warehouse_import_unlinked_offers_page);
  registry.add_task("warehouse_map_load", warehouse_map_load);
  registry.add_task("warehouse_offer_candidates", warehouse_offer_candidates);
  registry.add_task("warehouse_offer_set_products", warehouse_offer_set_products);
  registry.add_task("warehouse_offers_by_ids", warehouse_offers_by_ids);
  registry.add_task("warehouse_place_save", warehouse_place_save);
  registry.add_task("warehouse_product_create", warehouse_product_create);
  registry.add_task("warehouse_product_link_offers", warehouse_product_link_offers);
  registry.add_task("warehouse_product_offers", warehouse_product_offers);
  registry.add_task("warehouse_product_save_settings", warehouse_product_save_settings);
  registry.add_task("warehouse_product_update", warehouse_product_update);
  registry.add_task("warehouse_products_delete", warehouse_products_delete);
  registry.add_task("warehouse_products_page", warehouse_products_page);
  registry.add_task("warehouse_products_search", warehouse_products_search);
  registry.add_task("warehouse_unlinked_offer_pieces_page", warehouse_unlinked_offer_pieces_page);
  registry.add_task("warehouse_unlinked_line_mark", warehouse_unlinked_line_mark);
  registry.add_task("warehouse_unlinked_orders", warehouse_unlinked_orders);
  registry.add_task("warehouse_unlinked_orders_page", warehouse_unlinked_orders_page);
  registry.add_task("warehouse_yard_create", warehouse_yard_create);
  registry.add_task("warehouse_yard_delete", warehouse_yard_delete);
  registry.add_task("warehouse_yard_rename", warehouse_yard_rename);
  registry.add_task("warehouse_yard_save_layout", warehouse_yard_save_layout);
}

}  // namespace vestrano::commands
