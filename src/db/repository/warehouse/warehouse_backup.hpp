#pragma once
// The warehouse backup file: the catalogue (photos embedded in Base64) and
// chosen yards of the storage map, exported, checked, summarised and
// imported in place of the owner's warehouse.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/app_error.hpp"
#include "db/sqlite.hpp"
#include "records/warehouse.hpp"

namespace vestrano::db::warehouse {

inline constexpr std::string_view kBackupFormat = "vestrano-magazyn";

// The bounds of a backup file that is read, so that a file named by the page
// (or /dev/zero) can neither fill the memory nor hold a database job past its
// answer. The file is read whole (the reader refuses duplicate keys, which
// needs the text), so its size bounds the memory: about twice the file at the
// peak. A catalogue of 100,000 products imports in a few seconds and is more
// than the warehouse screens page through; each photo is bounded like an
// offer picture. The export is written as a stream and has no bound of its
// own: a photo beyond kBackupPhotoMaxBytes stays out of it (and is named).
inline constexpr std::uint64_t kBackupFileMaxBytes = std::uint64_t{512} << 20;
inline constexpr std::size_t kBackupProductLimit = 100'000;
inline constexpr std::uint64_t kBackupPhotoMaxBytes = 10 * 1024 * 1024;

// The export's record with each product's stored photo path beside it (in
// catalogue order); the paths are never written to the file.
struct BackupExport {
  records::WarehouseBackup backup;
  std::vector<std::optional<std::string>> photo_paths;
};

Result<BackupExport> export_warehouse_backup(Connection& conn, std::int32_t owner,
                                             const records::WarehouseExportOptions& options);
// Loads each product's photo file into the record: a known extension and a
// readable regular file of at most kBackupPhotoMaxBytes give the photo,
// anything else none. Returns the names of the products (in catalogue order)
// that have a photo path but whose photo the file leaves out, so that the
// seller learns of them.
std::vector<std::string> load_backup_photos(BackupExport& exported);
std::string serialize_warehouse_backup(const records::WarehouseBackup& backup);
Result<records::WarehouseBackup> parse_warehouse_backup(std::string_view text);
records::WarehouseBackupSummary summarize_warehouse_backup(const records::WarehouseBackup& backup);
// `new_photos` has one entry per catalogue product; returns the photo paths
// of the products it removed.
Result<std::vector<std::string>> import_warehouse_backup(Connection& conn, std::int32_t owner,
                                                         const records::WarehouseBackup& backup,
                                                         const std::vector<std::optional<std::string>>& new_photos);

// The file steps of the jobs. The export writes a temporary file beside the
// target, flushes it to disk and renames it over the target, so a failed
// write never destroys an earlier backup, nor does a job whose command
// answered a time-out before the rename (the temporary file goes).
Status write_warehouse_backup_file(const std::filesystem::path& target, std::string_view bytes);
// Writes the export as serialize_warehouse_backup would, after
// load_backup_photos, but as a stream: the products one by one, each photo
// read and encoded just before it is written, the text passed to the file in
// blocks. Returns the names of the products whose photo stays out.
Result<std::vector<std::string>> write_warehouse_backup_export(const std::filesystem::path& target,
                                                               const BackupExport& exported);
// Reads a regular file only (a folder, a FIFO or a device is refused by its
// type without waiting on it), of at most kBackupFileMaxBytes.
Result<std::string> read_warehouse_backup_file(const std::filesystem::path& path);
// Writes the catalogue's photos into <images>/<owner>/ and runs the import;
// a failure removes the photos it wrote. Returns the old photo paths.
Result<std::vector<std::string>> import_warehouse_backup_file(Connection& conn, std::int32_t owner,
                                                              const std::filesystem::path& images_dir,
                                                              const records::WarehouseBackup& backup);

// Tests only: the system error (errno) every write of the export's file
// fails with, as a full disk (ENOSPC) would; 0, the default, writes.
void set_backup_write_error_for_testing(int error_number);
// Tests only: a step run inside the import's transaction after its writes
// and before its commit (a slow import); none by default.
void set_backup_import_pause_for_testing(std::function<void()> pause);

}  // namespace vestrano::db::warehouse
