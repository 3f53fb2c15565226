#pragma once
// The warehouse backup file: the catalogue (photos embedded in Base64) and
// chosen yards of the storage map, exported, checked, summarised and
// imported in place of the owner's warehouse.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/app_error.hpp"
#include "db/sqlite.hpp"
#include "records/warehouse.hpp"

namespace vestrano::db::warehouse {

inline constexpr std::string_view kBackupFormat = "vestrano-magazyn";

// The export's record with each product's stored photo path beside it (in
// catalogue order); the paths are never written to the file.
struct BackupExport {
  records::WarehouseBackup backup;
  std::vector<std::optional<std::string>> photo_paths;
};

Result<BackupExport> export_warehouse_backup(Connection& conn, std::int32_t owner,
                                             const records::WarehouseExportOptions& options);
// Loads each product's photo file into the record: a known extension and a
// readable file give the photo, anything else none.
void load_backup_photos(BackupExport& exported);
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
// write never destroys an earlier backup.
Status write_warehouse_backup_file(const std::filesystem::path& target, std::string_view bytes);
Result<std::string> read_warehouse_backup_file(const std::filesystem::path& path);
// Writes the catalogue's photos into <images>/<owner>/ and runs the import;
// a failure removes the photos it wrote. Returns the old photo paths.
Result<std::vector<std::string>> import_warehouse_backup_file(Connection& conn, std::int32_t owner,
                                                              const std::filesystem::path& images_dir,
                                                              const records::WarehouseBackup& backup);

}  // namespace vestrano::db::warehouse
