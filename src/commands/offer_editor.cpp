// The offer editor's save and image commands. The three saves hand the
// seller's form to the editor's save: a draft stored locally, a send to the
// offer's marketplace, a copy stored as a new local draft (answered with its
// id). The image commands take image files the seller picked, or the
// downloaded gallery of a multi-listing job's base offer imported into a
// draft; both hand the files to the offer image upload and answer the images
// for the editor, which keeps them in its form until the offer is saved.
// Stored copies that no longer need the vendor's storage are queued for
// release; a failure to queue is written to the error output and never
// changes an answer.
#include "commands/offer_editor.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "commands/args.hpp"
#include "commands/offers_sync.hpp"
#include "commands/owner_job.hpp"
#include "core/error_report.hpp"
#include "core/json/json.hpp"
#include "core/error_codes.hpp"
#include "db/helpers/product_photo.hpp"
#include "db/hooks.hpp"
#include "db/jobs.hpp"
#include "db/repository/offers/offer_editor_data.hpp"
#include "db/repository/offers/offers_jobs.hpp"
#include "db/repository/offers/offers_photos.hpp"
#include "orchestrators/offers/job_copy.hpp"
#include "orchestrators/offers/offer_create_recovery.hpp"
#include "orchestrators/offers/offer_editor_save.hpp"
#include "orchestrators/offers/offer_image_upload.hpp"
#include "orchestrators/offers/offer_images.hpp"
#include "orchestrators/offers/offer_photo_import.hpp"
#include "orchestrators/warehouse/marketplace_stock.hpp"
#include "platforms/allegro/allegro_settings.hpp"
#include "records/offer_editor.hpp"
#include "server/vendor_client.hpp"
#include "shell/dirs.hpp"
#include "shell/transfers.hpp"

namespace vestrano::commands {
namespace {

using offer_editor::OfferEditorImage;
using platforms::MarketplacePlatform;

constexpr std::string_view kAddTag = "offers/add-images";
constexpr std::string_view kImportTag = "offers/import-images";
constexpr std::string_view kSaveDraftTag = "offers/save-draft";
constexpr std::string_view kSaveCopyTag = "offers/save-copy";
constexpr std::string_view kSaveAndSendTag = "offers/save-and-send";

// The image files a command names: paths the program's own dialog gave in
// this run (never any other path the page names), or uploads. A file the
// page uploaded (where the program has no window) has no name of its own: it
// is given one with the extension its first bytes say, as a link beside the
// upload that goes when the command ends. Whether each file really is a
// picture is checked again by its first bytes when it is read for the upload.
class NamedImages {
 public:
  NamedImages() = default;
  NamedImages(const NamedImages&) = delete;
  NamedImages& operator=(const NamedImages&) = delete;
  ~NamedImages() {
    std::error_code ec;
    for (const auto& link : links_) std::filesystem::remove(link, ec);
  }
  const std::vector<std::filesystem::path>& paths() const { return paths_; }

  // A picture refused by its file's name ("err_offer_photo_format",
  // "err_offer_photo_too_large") names the file as the seller knows it, not
  // the program's own upload file.
  AppError seller_named(AppError error) const {
    const std::string& text = error.text();
    for (std::string_view code : {err::offer_photo_format, err::offer_photo_too_large}) {
      if (!text.starts_with(code) || text.size() <= code.size() || text[code.size()] != ':') continue;
      const auto detail = nlohmann::json::parse(text.substr(code.size() + 1), nullptr, false);
      if (!detail.is_object() || !detail.contains("photo") || !detail["photo"].is_string()) return error;
      auto known = seller_names_.find(detail["photo"].get<std::string>());
      if (known == seller_names_.end()) return error;
      return err::code_with_detail_error(code, nlohmann::json{{"photo", known->second}});
    }
    return error;
  }

  // Fails with the text for the seller.
  Expected<void, std::string> add(shell::Transfers& transfers, const std::string& name) {
    auto file = transfers.named_file(name);
    if (!file && file.error() == shell::Transfers::NamedFileRefusal::NotChosen)
      return std::unexpected(std::string(shell::kNotChosenFileText));
    if (!file) return std::unexpected(std::string(shell::kUploadGoneText));
    if (!name.starts_with(shell::kUploadedFilePrefix)) {
      paths_.push_back(std::move(*file));
      return {};
    }
    auto kind = db::sniff_photo_extension(*file);
    if (!kind) return std::unexpected(std::string(err::request_rejected));
    auto link = *file;
    link += *kind;
    std::error_code ec;
    std::filesystem::create_hard_link(*file, link, ec);
    if (ec) std::filesystem::copy_file(*file, link, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) return std::unexpected(std::string(err::request_rejected));
    links_.push_back(link);
    seller_names_[link.filename().string()] = transfers.seller_file_name(name);
    paths_.push_back(std::move(link));
    return {};
  }

 private:
  std::vector<std::filesystem::path> paths_;
  std::vector<std::filesystem::path> links_;
  std::map<std::string, std::string> seller_names_;  // by the upload link's file name
};

std::vector<std::string> path_texts(const std::vector<std::filesystem::path>& paths) {
  std::vector<std::string> out;
  out.reserve(paths.size());
  for (const auto& path : paths) out.push_back(path.string());
  return out;
}

// The upload's context for one account of the signed-in owner.
Expected<offers::OfferImageUploadContext, std::string> upload_context(const CommandContext& ctx, std::int64_t account_id) {
  auto database = ctx.state<db::PoolState>("database");
  if (!database) return std::unexpected(database.error());
  auto jobs = ctx.state<db::BlockingRuntime>("database");
  if (!jobs) return std::unexpected(jobs.error());
  auto vendor = ctx.state<server::VendorContext>("vendor");
  if (!vendor) return std::unexpected(vendor.error());
  offers::OfferImageUploadContext upload;
  upload.db = *database;
  upload.runtime = (*jobs)->runtime;
  upload.vendor = vendor->get();
  upload.account_id = account_id;
  upload.allegro = [vendor = *vendor](std::int64_t account) {
    return platforms::new_default_allegro_api_client(*vendor, account);
  };
  return upload;
}

// Moves the unkept uploads of these files to the release queue (for a job
// gallery only once no other draft of `base_offer` still waits for it), then
// wakes the queue; `reason` names the caller in the failure line.
Task<void> release_uploaded_paths(const CommandContext& ctx, std::int64_t owner, std::vector<std::string> paths,
                                  std::string_view reason, std::optional<std::int64_t> base_offer = std::nullopt) {
  auto database = ctx.state<db::PoolState>("database");
  auto jobs = ctx.state<db::BlockingRuntime>("database");
  if (database && jobs) {
    auto release = [db = *database, owner, paths = std::move(paths), base_offer]() -> Status {
      auto conn = db::get_pooled_connection(db);
      if (!conn) return fail(std::move(conn.error()));
      if (base_offer) {
        auto waiting = db::offers::count_drafts_awaiting_images(**conn, owner, *base_offer);
        if (!waiting) return fail(std::move(waiting.error()));
        if (*waiting > 0) return {};
      }
      auto released = db::offers::release_photo_uploads_by_paths(**conn, owner, paths);
      if (!released) return fail(std::move(released.error()));
      return {};
    };
    auto released = co_await run_blocking((*jobs)->runtime->blocking(), std::move(release));
    if (!released)
      print_error_line(fmt::format("[storage] kolejkowanie zwolnień ({}): {}", reason, released.error().full_text()));
  }
  offers::spawn_photo_release_pass(ctx.app, owner);
}

struct OfferForImages {
  std::int64_t owner = 0;
  std::int64_t account_id = 0;
  MarketplacePlatform platform = MarketplacePlatform::Allegro;
};

Task<CommandOutcome> offer_editor_add_images(CommandContext ctx) {
  auto database = ctx.state<db::PoolState>("database");
  if (!database) co_return failure(database.error());
  auto offer_id = read_arg<std::int64_t>(ctx, "offerId");
  if (!offer_id) co_return failure(offer_id.error());
  auto files = read_arg<std::vector<std::string>>(ctx, "files");
  if (!files) co_return failure(files.error());

  // Without files only the owner is checked; the offer is not read.
  const bool read_offer = !files->empty();
  auto work = [id = *offer_id, read_offer](db::Connection& conn, std::int32_t owner) -> Result<OfferForImages> {
    OfferForImages found{.owner = owner};
    if (!read_offer) return found;
    auto offer = db::offers::load_offer_for_editor(conn, owner, id);
    if (!offer) return fail(std::move(offer.error()));
    if (!*offer) return fail(db::offers::offer_not_found_error(id));
    found.account_id = (*offer)->account_id;
    auto platform = db::offers::get_account_platform(conn, owner, found.account_id);
    if (!platform) return fail(std::move(platform.error()));
    found.platform = *platform;
    return found;
  };
  auto offer = co_await run_owner_job(ctx, kAddTag, std::move(work));
  if (!offer) co_return failure(offer.error());
  if (!*offer) co_return failure(offer->error());
  if (files->empty()) co_return ok_text("[]");

  NamedImages named;
  for (const auto& name : *files)
    if (auto added = named.add(ctx.app->transfers(), name); !added) co_return failure(added.error());
  *files = path_texts(named.paths());
  auto upload = upload_context(ctx, (*offer)->account_id);
  if (!upload) co_return failure(upload.error());
  auto uploading = offers::upload_offer_images(std::move(*upload), (*offer)->owner, (*offer)->platform, named.paths());
  auto images = co_await std::move(uploading);

  // Allegro keeps its own copies now, so the storage copies of these files can go.
  if (images && (*offer)->platform == MarketplacePlatform::Allegro) {
    auto releasing = release_uploaded_paths(ctx, (*offer)->owner, std::move(*files), "dodane zdjęcia");
    co_await std::move(releasing);
  }
  // The pictures' addresses, or the failure naming the seller's files, go
  // only to the seller who added them, should another have signed in while
  // they uploaded (the pictures still to go were then stopped: each leaves
  // only for the seller who pressed).
  auto checked = co_await still_signed_in(ctx, kAddTag, (*offer)->owner);
  if (!checked) co_return failure(checked.error());
  if (!images) co_return failure(db::map_db_task_error(kAddTag, named.seller_named(std::move(images.error()))));
  co_return ok_text(json::write_text(*images));
}

struct DraftForImport {
  std::int32_t owner = 0;
  EditorOffer offer;
};

Task<CommandOutcome> offer_editor_import_images(CommandContext ctx) {
  auto database = ctx.state<db::PoolState>("database");
  if (!database) co_return failure(database.error());
  auto offer_id = read_arg<std::int64_t>(ctx, "offerId");
  if (!offer_id) co_return failure(offer_id.error());

  auto owner_check = [](db::Connection&, std::int32_t owner) -> Result<std::int32_t> { return owner; };
  auto signed_in = co_await run_owner_job(ctx, kImportTag, std::move(owner_check));
  if (!signed_in) co_return failure(signed_in.error());
  if (!*signed_in) co_return failure(signed_in->error());
  auto images_dir = shell::resolve_offer_images_dir(*ctx.app);
  if (!images_dir) co_return failure(db::report_db_error("offers/photos-dir", AppError::fixed(images_dir.error())));

  auto load = [id = *offer_id](db::Connection& conn, std::int32_t owner) -> Result<DraftForImport> {
    auto offer = db::offers::load_offer_for_editor(conn, owner, id);
    if (!offer) return fail(std::move(offer.error()));
    if (!*offer) return fail(db::offers::offer_not_found_error(id));
    return DraftForImport{.owner = owner, .offer = std::move(**offer)};
  };
  auto loaded = co_await run_owner_job(ctx, kImportTag, std::move(load));
  if (!loaded) co_return failure(loaded.error());
  if (!*loaded) co_return failure(loaded->error());
  const std::int32_t owner = (*loaded)->owner;
  EditorOffer draft = std::move((*loaded)->offer);

  auto platform = offers::parse_offer_platform_name(draft.channel.platform);
  if (!platform) co_return failure(db::map_db_task_error(kImportTag, platform.error()));

  offer_editor::OfferEditorImportResult result;
  auto gallery = offers::check_offer_photo_import(*images_dir, draft);
  if (!gallery) {
    result.failed = gallery.error();
  } else {
    auto upload = upload_context(ctx, draft.account_id);
    if (!upload) co_return failure(upload.error());
    auto uploading = offers::upload_offer_images(std::move(*upload), owner, *platform, *gallery);
    auto images = co_await std::move(uploading);
    if (images) {
      result.images = std::move(*images);
    } else {
      // The pictures still to go were stopped because another seller signed
      // in (each leaves only for the seller who pressed): no outcome is
      // written, so the draft still waits for its gallery and its next
      // opening imports it again, finding the pictures already stored.
      auto checked = co_await still_signed_in(ctx, kImportTag, owner);
      if (!checked) co_return failure(checked.error());
      result.failed = db::map_db_task_error(kImportTag, images.error());
    }
  }

  // Only the import's own outcome is written: the copy read before the
  // upload may be older than a save or a send made meanwhile. The imported
  // pictures join the content stored now, so that a reload before the
  // seller saves still shows them.
  db::offers::ImportedImagesContent add_images;
  if (!result.images.empty()) {
    std::vector<std::string> addresses;
    for (const auto& image : result.images) addresses.push_back(image.url);
    add_images = [platform = *platform, addresses = std::move(addresses)](std::optional<nlohmann::json> stored) {
      return offers::add_imported_images(platform, std::move(stored), addresses);
    };
  }
  auto save = [id = *offer_id, failed = result.failed, add_images = std::move(add_images)](
                  db::Connection& conn, std::int32_t owner_id) -> Result<bool> {
    if (auto recorded = db::offers::record_offer_photo_import(conn, owner_id, id, failed, add_images); !recorded)
      return fail(std::move(recorded.error()));
    return true;
  };
  // Written for the seller who pressed, whoever signed in while the pictures
  // uploaded: the marketplace holds them for that seller's draft. Another
  // seller signed in since is told nothing of it ("err_server_unauthorized"),
  // once the gallery's copies the draft took are released as well.
  auto saved = co_await run_owner_job_for(ctx, kImportTag, owner, std::move(save));
  if (!saved) co_return failure(saved.error());
  const bool another_signed_in = !*saved && saved->error() == err::server_unauthorized;
  if (!*saved && !another_signed_in) co_return failure(saved->error());

  // The base offer's gallery copies go once the last draft of that base offer has taken them.
  if (gallery && *platform == MarketplacePlatform::Allegro) {
    auto releasing =
        release_uploaded_paths(ctx, owner, path_texts(*gallery), "galeria joba", draft.template_offer_id);
    co_await std::move(releasing);
  }
  if (another_signed_in) co_return failure(saved->error());
  co_return ok_text(json::write_text(result));
}

// The three saves: the state, the form, the signed-in owner, then the save;
// the answer is the stored offer's id, its failure the text of `tag`.
Task<Expected<std::int64_t, std::string>> save_editor_form(CommandContext& ctx, offers::SaveMode mode,
                                                            std::string_view tag) {
  auto database = ctx.state<db::PoolState>("database");
  if (!database) co_return std::unexpected(database.error());
  auto schema = read_arg<offer_editor::OfferEditorSchema>(ctx, "schema");
  if (!schema) co_return std::unexpected(schema.error());
  // Only a send reads it: the seller's answer to "err_offer_create_uncertain".
  std::optional<bool> create_again;
  if (mode == offers::SaveMode::Send) {
    auto read = read_arg<std::optional<bool>>(ctx, "createAgain");
    if (!read) co_return std::unexpected(read.error());
    create_again = *read;
  }
  auto jobs = ctx.state<db::BlockingRuntime>("database");
  if (!jobs) co_return std::unexpected(jobs.error());

  auto owner_check = [](db::Connection&, std::int32_t owner) -> Result<std::int32_t> { return owner; };
  auto signed_in = co_await run_owner_job(ctx, tag, std::move(owner_check));
  if (!signed_in) co_return std::unexpected(signed_in.error());
  if (!*signed_in) co_return std::unexpected((*signed_in).error());
  const std::int64_t owner = **signed_in;

  std::optional<std::filesystem::path> images_dir;
  if (mode == offers::SaveMode::Send) {
    auto dir = shell::resolve_offer_images_dir(*ctx.app);
    if (!dir) co_return std::unexpected(db::report_db_error("offers/photos-dir", AppError::fixed(dir.error())));
    images_dir = std::move(*dir);
  }

  offers::OfferEditorSaveContext save;
  save.db = *database;
  save.runtime = (*jobs)->runtime;
  save.clients = stock_sync::make_marketplace_clients(ctx.app);
  auto allegro = platforms::allegro_settings_from_env();
  save.allegro_offer_site =
      allegro ? allegro->offer_site_url : platforms::default_allegro_settings().offer_site_url;
  save.start_photo_release = [app = ctx.app](std::int64_t who) { offers::spawn_photo_release_pass(app, who); };
  save.create_again = create_again.value_or(false);
  auto saving = offers::save_offer_from_editor(save, owner, std::move(*schema), mode, std::move(images_dir));
  auto saved = co_await std::move(saving);
  if (!saved) co_return std::unexpected(db::map_db_task_error(tag, saved.error()));
  co_return *saved;
}

Task<CommandOutcome> offers_save_draft(CommandContext ctx) {
  auto saving = save_editor_form(ctx, offers::SaveMode::Draft, kSaveDraftTag);
  auto saved = co_await std::move(saving);
  if (!saved) co_return failure(saved.error());
  co_return ok_null();
}

Task<CommandOutcome> offers_save_and_send(CommandContext ctx) {
  auto saving = save_editor_form(ctx, offers::SaveMode::Send, kSaveAndSendTag);
  auto saved = co_await std::move(saving);
  if (!saved) co_return failure(saved.error());
  co_return ok_null();
}

Task<CommandOutcome> offer_editor_save_copy(CommandContext ctx) {
  auto saving = save_editor_form(ctx, offers::SaveMode::Copy, kSaveCopyTag);
  auto saved = co_await std::move(saving);
  if (!saved) co_return failure(saved.error());
  co_return ok_text(std::to_string(*saved));
}

Task<void> settle_offer_creates_at_start(shell::AppHandlePtr app, db::Db db, Runtime* runtime,
                                         std::int64_t started_ms) {
  auto read_owner = [db]() -> std::optional<std::int64_t> {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return std::nullopt;
    return db::load_current_owner_id(**conn);
  };
  auto owner = co_await run_blocking(runtime->blocking(), std::move(read_owner));
  if (!owner) co_return;  // nobody signed in: the next send of each offer settles its create
  // A job draft the settling lists may close its job, whose photos then go
  // as after the editor's send.
  offers::ClosedJobPhotos photos;
  if (auto dir = shell::resolve_offer_images_dir(*app)) photos.offer_images_dir = std::move(*dir);
  photos.start_release = [app](std::int64_t who) { offers::spawn_photo_release_pass(app, who); };
  const offers::OffersSyncEnvironment env = offers_sync_environment(app, db, runtime);
  co_await offers::settle_lost_creates(env, *owner, started_ms, photos);
}

}  // namespace

void start_offer_create_settling(shell::AppHandlePtr app) {
  auto db = app->state().try_get<db::PoolState>();
  auto jobs = app->state().try_get<db::BlockingRuntime>();
  if (!db || !jobs || !jobs->runtime) return;
  // Taken before any command can run: a create this run begins is its own
  // send's to settle.
  const std::int64_t started_ms = offers::unix_now_ms();
  auto executor = app->executor();
  boost::asio::co_spawn(executor, settle_offer_creates_at_start(std::move(app), db, jobs->runtime, started_ms),
                        boost::asio::detached);
}

void register_offer_editor_commands(CommandRegistry& registry) {
  registry.add_task("offers_save_draft", offers_save_draft);
  registry.add_task("offers_save_and_send", offers_save_and_send);
  registry.add_task("offer_editor_save_copy", offer_editor_save_copy);
  registry.add_task("offer_editor_add_images", offer_editor_add_images);
  registry.add_task("offer_editor_import_images", offer_editor_import_images);
}

}  // namespace vestrano::commands
