#pragma once
// The program's per-user directories. The root is the XDG data directory of
// the program ($XDG_DATA_HOME/<identifier>, by default
// ~/.local/share/<identifier>); VESTRANO_DATA_DIR replaces it (tests).
//
// The root is the application data directory: the database with its "-wal"
// and "-shm", "backup_restore", the key store ("keys"), the instance lock and
// the remembered port. The local-data directory is its subfolder "local":
// logs, labels, images, "backup_work" and downloaded updates. Only the
// local-data directory is served by the asset route, so nothing secret may
// live there; being on the same file system as the root, files move between
// the two by atomic renames. Everything is owner-only (0700 folders, 0600
// files) whatever the umask.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app_error.hpp"
#include "shell/app_handle.hpp"

namespace vestrano::shell {

Result<std::filesystem::path> resolve_data_root(std::string_view identifier);
Result<AppPaths> resolve_app_paths(std::string_view identifier);
// The two directories of a data root.
AppPaths app_paths_of(const std::filesystem::path& root);

inline constexpr std::string_view database_file_name = "vestrano.sqlite3";
inline constexpr std::string_view local_data_dir_name = "local";

// The folder of the key store: in the application data directory, outside
// the asset route's scope.
std::filesystem::path key_store_dir(const AppPaths& paths);

// Creates `dir` and its missing parents owner-only (0700), or tightens an
// existing `dir` of this user to 0700.
Status create_private_dir(const std::filesystem::path& dir);

// Makes everything under `dir` owner-only: folders 0700, files without any
// group or other permission. Symbolic links are not followed, and entries of
// other users are left alone.
Status make_tree_private(const std::filesystem::path& dir);

// What the start-up preparation of the directories did.
struct PreparedDirs {
  // Folders of the earlier layout (all in the root) now in the local-data
  // directory, as (old path, new path).
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> moved;
  // Entries that could not be moved because the same name already exists in
  // the local-data directory; they stay where they are.
  std::vector<std::filesystem::path> left_behind;
};

// Start-up: creates both directories owner-only, tightens everything already
// in them, and moves the local-data folders of the earlier layout out of the
// root into the local-data directory (nothing is deleted or overwritten).
Result<PreparedDirs> prepare_app_dirs(const AppPaths& paths);

// The loopback port this data folder used last ("port" in the application
// data directory); none when nothing valid is stored.
std::optional<std::uint16_t> remembered_port(const AppPaths& paths);
// Stores the port for the next launch (written whole or not at all, 0600).
Status remember_port(const AppPaths& paths, std::uint16_t port);

// The folders that the earlier layout kept in the root and that belong to
// the local-data directory.
std::span<const std::string_view> legacy_local_folders();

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
  // The names of warehouse backup exports' temporary files until their
  // rename (the files lie in folders the seller chose).
  std::filesystem::path warehouse_export_temps;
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
