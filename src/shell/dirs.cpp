#include "shell/dirs.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "db/hooks.hpp"

namespace vestrano::shell {
namespace fs = std::filesystem;

namespace {

std::optional<fs::path> home_dir() {
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home);
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return fs::path(pw->pw_dir);
  return std::nullopt;
}

// A path failure: the "[db] " line, a journal record and an error report;
// the command's answer is "err_local_database".
template <class T>
Expected<T, std::string> reported(Result<T> value, std::string_view tag) {
  if (value) return std::move(*value);
  return std::unexpected(db::report_db_error(tag, value.error()));
}

}  // namespace

Result<fs::path> resolve_data_root(std::string_view identifier) {
  if (const char* dir = std::getenv("VESTRANO_DATA_DIR"); dir && *dir) {
    fs::path root(dir);
    if (!root.is_absolute()) return fail(AppError::failure(ErrorKind::Shell, "VESTRANO_DATA_DIR must be an absolute path"));
    return root;
  }
  // An XDG_DATA_HOME that is not absolute is ignored, as the rules ask.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute()) {
    return fs::path(xdg) / identifier;
  }
  auto home = home_dir();
  if (!home) return fail(AppError::failure(ErrorKind::Shell, "unknown path: no home directory"));
  return *home / ".local" / "share" / identifier;
}

Result<AppPaths> resolve_app_paths(std::string_view identifier) {
  auto root = resolve_data_root(identifier);
  if (!root) return fail(std::move(root.error()));
  return AppPaths{*root, *root};
}

StorageDirs storage_dirs_of(const AppPaths& paths) {
  return StorageDirs{paths.local_data / "shipment_labels", paths.local_data / "offer-images",
                     paths.local_data / "warehouse-images", paths.local_data / "logs",
                     paths.app_data / database_file_name};
}

BackupDirs backup_dirs_of(const AppPaths& paths) {
  return BackupDirs{paths.app_data / database_file_name, paths.local_data / "shipment_labels",
                    paths.local_data / "backup_work", paths.app_data / "backup_restore"};
}

Expected<StorageDirs, std::string> resolve_storage_dirs(AppHandle& app) {
  auto paths = app.paths();
  return reported(paths ? Result<StorageDirs>(storage_dirs_of(*paths)) : fail(std::move(paths.error())),
                  "settings/storage/dirs");
}

Expected<BackupDirs, std::string> resolve_backup_dirs(AppHandle& app) {
  auto paths = app.paths();
  return reported(paths ? Result<BackupDirs>(backup_dirs_of(*paths)) : fail(std::move(paths.error())),
                  "settings/backup/dirs");
}

Expected<fs::path, std::string> resolve_offer_images_dir(AppHandle& app) {
  auto paths = app.paths();
  return reported(paths ? Result<fs::path>(paths->local_data / "offer-images") : fail(std::move(paths.error())),
                  "offers/photos-dir");
}

std::optional<fs::path> resolve_warehouse_images_dir(AppHandle& app, std::int64_t product_id) {
  auto paths = app.paths();
  if (!paths) return std::nullopt;
  std::error_code ec;
  auto dir = fs::canonical(paths->local_data / "warehouse-images" / std::to_string(product_id), ec);
  if (ec || !fs::is_directory(dir, ec)) return std::nullopt;
  return dir;
}

}  // namespace vestrano::shell
