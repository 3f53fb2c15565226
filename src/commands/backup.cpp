// Backups of the signed-in owner's data: the export to a file the seller
// chooses, the upload to the vendor server, the server's list, and the
// restore from a file or from the server, which prepares a copy that the
// next start puts in place.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "backup/archive.hpp"
#include "backup/restore.hpp"
#include "backup/sealed.hpp"
#include "backup/server_backups.hpp"
#include "commands/args.hpp"
#include "commands/backup_commands.hpp"
#include "commands/owner_job.hpp"
#include "core/error_report.hpp"
#include "core/ids.hpp"
#include "core/runtime.hpp"
#include "db/jobs.hpp"
#include "db/repository/session/session_store.hpp"
#include "core/unicode_text.hpp"
#include "server/vendor_client.hpp"
#include "shell/dirs.hpp"
#include "shell/plugins.hpp"
#include "shell/transfers.hpp"

namespace vestrano::commands {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view kExportTag = "settings/backup/export";

std::string suggested_file_name() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local);
  return fmt::format("vestrano-backup-{}.zip", text);
}

// A file dialog that could not be shown is named as such (on the page and,
// with its cause, on the error output), never taken for a database failure.
std::string dialog_failure(std::string_view tag, const AppError& error) {
  report_error_line("backup", fmt::format("{}: {}", tag, error.full_text()));
  return fmt::format("Nie udało się otworzyć okna wyboru pliku: {}", error.text());
}

// What export and upload need before they start: the states, the paths and
// the signed-in owner ("err_server_unauthorized" without one).
struct BackupCall {
  db::Db db;
  std::shared_ptr<backup::BackupContext> backups;
  std::shared_ptr<server::VendorContext> vendor;
  shell::BackupDirs dirs;
  std::int32_t owner = 0;
  Runtime& runtime() const { return *backups->runtime; }
};

Task<std::expected<BackupCall, std::string>> begin_backup_call(const CommandContext& ctx) {
  auto database = ctx.state<db::PoolState>("database");
  if (!database) co_return std::unexpected(database.error());
  auto backups = ctx.state<backup::BackupContext>("backup");
  if (!backups) co_return std::unexpected(backups.error());
  auto vendor = ctx.state<server::VendorContext>("vendor");
  if (!vendor) co_return std::unexpected(vendor.error());
  auto dirs = shell::resolve_backup_dirs(*ctx.app);
  if (!dirs) co_return std::unexpected(dirs.error());
  auto read_owner = [db = *database]() { return db::session::require_session_owner_id(db); };
  auto task = run_blocking((*backups)->runtime->blocking(), std::move(read_owner));
  auto owner = co_await std::move(task);
  if (!owner) co_return std::unexpected(owner.error());
  co_return BackupCall{*database, *backups, *vendor, *dirs, *owner};
}

// Without a window there is no save dialog: the archive is written to the
// work folder and offered to the page as a download, which removes it when
// its address expires.
Task<CommandOutcome> export_backup_for_download(CommandContext ctx, BackupCall call) {
  Runtime& runtime = call.runtime();
  auto busy = backup::BackupBusyGuard::take();
  if (!busy) co_return failure(db::map_db_task_error(kExportTag, busy.error()));
  std::error_code ec;
  fs::create_directories(call.dirs.backup_work, ec);
  if (ec) {
    auto error = AppError::io_failure(call.dirs.backup_work.string(), ec).context("katalog roboczy kopii", TextOrigin::Fixed);
    co_return failure(db::map_db_task_error(kExportTag, error));
  }
  const fs::path target = call.dirs.backup_work / fmt::format("export-{}.zip", new_uuid_v4());
  auto part = backup::create_part_file(target);
  if (!part) co_return failure(db::map_db_task_error(kExportTag, part.error()));
  auto sealed = co_await backup::create_sealed_backup(*call.vendor, runtime, call.db, call.dirs, call.owner,
                                                      call.backups->app_version, *part);
  Status done = std::move(sealed);
  if (done && ::rename(part->c_str(), target.c_str()) != 0) {
    const int code = errno;
    done = fail(AppError::io_failure(target.string(), code).context("zapis kopii " + target.string(), TextOrigin::Built));
  }
  std::error_code ignored;
  fs::remove(*part, ignored);
  if (!done) co_return failure(db::map_db_task_error(kExportTag, done.error()));
  backup::BackupDownload answer{"", suggested_file_name()};
  auto offered = ctx.app->transfers().offer(shell::OfferedFile{target, answer.fileName, "application/zip", true, true});
  if (!offered) {
    fs::remove(target, ignored);
    co_return failure(db::map_db_task_error(kExportTag, offered.error()));
  }
  answer.download = std::move(*offered);
  co_return ok_text(json::write_text(answer));
}

Task<CommandOutcome> export_app_backup(CommandContext ctx) {
  auto call = co_await begin_backup_call(ctx);
  if (!call) co_return failure(call.error());
  if (!ctx.app->dialogs().available()) co_return co_await export_backup_for_download(ctx, std::move(*call));
  Runtime& runtime = call->runtime();

  auto ask = [app = ctx.app]() {
    shell::SaveDialogOptions options;
    options.filters.push_back(shell::FileFilter{"ZIP", {"zip"}});
    options.default_path = suggested_file_name();
    return app->dialogs().save(options);
  };
  auto chosen = co_await run_blocking(runtime.blocking(), std::move(ask));
  if (!chosen) co_return failure(dialog_failure(kExportTag, chosen.error()));
  if (!*chosen) co_return ok_null();
  const fs::path target = **chosen;

  auto busy = backup::BackupBusyGuard::take();
  if (!busy) co_return failure(db::map_db_task_error(kExportTag, busy.error()));
  auto exported = co_await backup::export_sealed_backup_to(*call->vendor, runtime, call->db, call->dirs, call->owner,
                                                           call->backups->app_version, target);
  if (!exported) co_return failure(db::map_db_task_error(kExportTag, exported.error()));
  co_return ok_json(nlohmann::json(target.string()));
}

constexpr std::string_view kUploadTag = "settings/backup/upload";

Task<CommandOutcome> upload_app_backup(CommandContext ctx) {
  auto name = read_arg<std::optional<std::string>>(ctx, "name");
  if (!name) co_return failure(name.error());
  auto call = co_await begin_backup_call(ctx);
  if (!call) co_return failure(call.error());
  Runtime& runtime = call->runtime();
  auto busy = backup::BackupBusyGuard::take();
  if (!busy) co_return failure(db::map_db_task_error(kUploadTag, busy.error()));

  std::error_code ec;
  fs::create_directories(call->dirs.backup_work, ec);
  if (ec) {
    auto error = AppError::io_failure(call->dirs.backup_work.string(), ec).context("katalog roboczy kopii", TextOrigin::Fixed);
    co_return failure(db::map_db_task_error(kUploadTag, error));
  }
  const fs::path upload = call->dirs.backup_work / fmt::format("upload-{}.zip", new_uuid_v4());
  struct RemoveUpload {
    fs::path file;
    ~RemoveUpload() {
      std::error_code ignored;
      fs::remove(file, ignored);
    }
  } remove_upload{upload};

  auto sealed = co_await backup::create_sealed_backup(*call->vendor, runtime, call->db, call->dirs, call->owner,
                                                      call->backups->app_version, upload);
  if (!sealed) co_return failure(db::map_db_task_error(kUploadTag, sealed.error()));
  std::optional<std::string> trimmed;
  if (*name) {
    auto text = platforms::trim_unicode(**name);
    if (!text.empty()) trimmed = std::move(text);
  }
  auto created = co_await backup::upload_server_backup(*call->vendor, upload, std::move(trimmed), call->owner);
  if (!created) co_return failure(created.error().text());
  // The upload takes minutes: a seller who signed in meanwhile is told
  // nothing of the backup stored for the one who pressed.
  auto checked = co_await still_signed_in(ctx, kUploadTag, call->owner);
  if (!checked) co_return failure(checked.error());
  co_return ok_text(json::write_text(*created));
}

Task<CommandOutcome> list_app_backups(CommandContext ctx) {
  constexpr std::string_view kTag = "settings/backup/list";
  auto call = co_await begin_backup_call(ctx);
  if (!call) co_return failure(call.error());
  auto list = co_await backup::list_server_backups(*call->vendor, call->owner);
  if (!list) co_return failure(list.error().text());
  // One seller's backups are never shown to another who signed in while the
  // list was on its way.
  auto checked = co_await still_signed_in(ctx, kTag, call->owner);
  if (!checked) co_return failure(checked.error());
  co_return ok_text(json::write_text(*list));
}

backup::SealVerifier seal_verifier(const server::VendorContext& vendor) {
  return [settings = vendor.settings](std::string_view seal, std::int64_t owner) {
    return server::verify_backup_seal(settings, seal, owner);
  };
}

constexpr std::string_view kInspectTag = "settings/backup/inspect";

// The archive a restore names: a path the open dialog gave, or an upload of
// the page by its token ("upload:<token>"); an upload that is gone (expired,
// or never finished) is a failure that says so.
Result<fs::path> named_archive(shell::AppHandle& app, std::string_view name) {
  auto file = app.transfers().named_file(name);
  if (file) return std::move(*file);
  if (file.error() == shell::Transfers::NamedFileRefusal::UploadGone)
    return fail(AppError::message("Przesłany plik kopii wygasł albo nie dotarł w całości. Wybierz go ponownie."));
  return fail(AppError::message(std::string(shell::kNotChosenFileText)));
}

Task<CommandOutcome> inspect_app_backup_file(CommandContext ctx) {
  auto upload = read_arg<std::optional<std::string>>(ctx, "upload");
  if (!upload) co_return failure(upload.error());
  auto call = co_await begin_backup_call(ctx);
  if (!call) co_return failure(call.error());
  auto job = [app = ctx.app, dirs = call->dirs, owner = call->owner, upload = *upload,
              verify = seal_verifier(*call->vendor)]() -> std::expected<std::optional<backup::BackupFileInfo>, std::string> {
    fs::path archive;
    std::string shown;
    if (upload) {
      // A file the page uploaded (no window, so no dialog).
      shown = std::string(shell::kUploadedFilePrefix) + *upload;
      auto named = named_archive(*app, shown);
      if (!named) return std::unexpected(db::map_db_task_error(kInspectTag, named.error()));
      archive = std::move(*named);
    } else {
      shell::OpenDialogOptions options;
      options.filters.push_back(shell::FileFilter{"ZIP", {"zip"}});
      auto picked = app->dialogs().pick(options);
      if (!picked) return std::unexpected(dialog_failure(kInspectTag, picked.error()));
      if (!*picked || (*picked)->empty()) return std::nullopt;
      // The page hands this path back to the restore.
      app->transfers().remember_chosen(**picked);
      archive = fs::path((*picked)->front());
    }
    auto info = backup::inspect_backup_file(dirs, owner, archive, verify);
    if (!info) return std::unexpected(db::map_db_task_error(kInspectTag, info.error()));
    // The page names an upload by its token again, never by the path.
    if (!shown.empty()) info->path = shown;
    return std::move(*info);
  };
  auto answer = co_await run_blocking(call->runtime().blocking(), std::move(job));
  if (!answer) co_return failure(answer.error());
  if (!*answer) co_return ok_null();
  co_return ok_text(json::write_text(**answer));
}

constexpr std::string_view kRestoreFileTag = "settings/backup/restore-file";

Task<CommandOutcome> restore_app_backup_file(CommandContext ctx) {
  auto path = read_arg<std::string>(ctx, "path");
  if (!path) co_return failure(path.error());
  auto call = co_await begin_backup_call(ctx);
  if (!call) co_return failure(call.error());
  auto job = [app = ctx.app, dirs = call->dirs, owner = call->owner, name = *path,
              verify = seal_verifier(*call->vendor)]() -> Status {
    auto archive = named_archive(*app, name);
    if (!archive) return fail(std::move(archive.error()));
    auto busy = backup::BackupBusyGuard::take();
    if (!busy) return fail(std::move(busy.error()));
    return backup::prepare_backup_restore(dirs, owner, *archive, verify);
  };
  auto prepared = co_await run_blocking(call->runtime().blocking(), std::move(job));
  if (!prepared) co_return failure(db::map_db_task_error(kRestoreFileTag, prepared.error()));
  co_return ok_null();
}

constexpr std::string_view kRestoreTag = "settings/backup/restore";

Task<CommandOutcome> restore_app_backup(CommandContext ctx) {
  auto id = read_arg<std::string>(ctx, "id");
  if (!id) co_return failure(id.error());
  auto call = co_await begin_backup_call(ctx);
  if (!call) co_return failure(call.error());
  auto busy = backup::BackupBusyGuard::take();
  if (!busy) co_return failure(db::map_db_task_error(kRestoreTag, busy.error()));

  // The download goes to the work folder, which the next start empties after
  // a kill: nothing sweeps the restore folder of anything but its pending copy.
  std::error_code ec;
  fs::create_directories(call->dirs.backup_work, ec);
  if (ec) {
    auto error = AppError::io_failure(call->dirs.backup_work.string(), ec).context("katalog roboczy kopii", TextOrigin::Fixed);
    co_return failure(db::map_db_task_error(kRestoreTag, error));
  }
  const fs::path download = call->dirs.backup_work / fmt::format("download-{}.zip", new_uuid_v4());
  struct RemoveDownload {
    fs::path file;
    ~RemoveDownload() {
      std::error_code ignored;
      fs::remove(file, ignored);
    }
  } remove_download{download};

  auto fetched = co_await backup::download_server_backup(*call->vendor, call->runtime(), *id, download, call->owner);
  if (!fetched) co_return failure(db::map_db_task_error(kRestoreTag, fetched.error()));
  auto job = [dirs = call->dirs, owner = call->owner, download, verify = seal_verifier(*call->vendor)]() -> Status {
    auto prepared = backup::prepare_backup_restore(dirs, owner, download, verify);
    if (!prepared) return fail(std::move(prepared.error()).context("przygotowanie przywracanej kopii"));
    return {};
  };
  auto prepared = co_await run_blocking(call->runtime().blocking(), std::move(job));
  if (!prepared) co_return failure(db::map_db_task_error(kRestoreTag, prepared.error()));
  // The restore is prepared for the seller who pressed; a seller who signed
  // in during the download is not told it is theirs.
  auto checked = co_await still_signed_in(ctx, kRestoreTag, call->owner);
  if (!checked) co_return failure(checked.error());
  co_return ok_null();
}

}  // namespace

void register_backup_commands(CommandRegistry& registry) {
  registry.add_task("export_app_backup", export_app_backup);
  registry.add_task("upload_app_backup", upload_app_backup);
  registry.add_task("list_app_backups", list_app_backups);
  registry.add_task("inspect_app_backup_file", inspect_app_backup_file);
  registry.add_task("restore_app_backup_file", restore_app_backup_file);
  registry.add_task("restore_app_backup", restore_app_backup);
}

}  // namespace vestrano::commands
