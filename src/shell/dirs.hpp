#pragma once
// The program's per-user directories. The root is the XDG data directory of
// the program ($XDG_DATA_HOME/<identifier>, by default
// ~/.local/share/<identifier>); VESTRANO_DATA_DIR replaces it (tests). The
// database and the local-data folders live under the root.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_error.hpp"
#include "shell/app_handle.hpp"

namespace vestrano::shell {

Result<std::filesystem::path> resolve_data_root(std::string_view identifier);
Result<AppPaths> resolve_app_paths(std::string_view identifier);

inline constexpr std::string_view database_file_name = "vestrano.sqlite3";

// What the storage clean-up and the storage commands measure and delete.
struct StorageDirs {
  std::filesystem::path shipment_labels;
  std::filesystem::path offer_images;
  std::filesystem::path warehouse_images;
  std::filesystem::path logs;
  std::filesystem::path database;
};

// What backup export, upload and restore work on.
struct BackupDirs {
  std::filesystem::path database;
  std::filesystem::path shipment_labels;
  std::filesystem::path backup_work;
  std::filesystem::path backup_restore;
};

StorageDirs storage_dirs_of(const AppPaths& paths);
BackupDirs backup_dirs_of(const AppPaths& paths);

// The resolvers that commands call with the application handle. A failure
// writes "[db] <tag>: <error>" to the error output and gives
// "err_local_database".
Expected<StorageDirs, std::string> resolve_storage_dirs(AppHandle& app);
Expected<BackupDirs, std::string> resolve_backup_dirs(AppHandle& app);
Expected<std::filesystem::path, std::string> resolve_offer_images_dir(AppHandle& app);
// The photo folder of a warehouse product, absolute and canonical; none when
// the directory cannot be resolved or the folder does not exist.
std::optional<std::filesystem::path> resolve_warehouse_images_dir(AppHandle& app, std::int64_t product_id);

}  // namespace vestrano::shell
