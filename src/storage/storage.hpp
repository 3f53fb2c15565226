#pragma once
// What the program stores and how it is cleaned: four file categories in the
// local-data directory and four record categories of the owner's rows, their
// measurement by age, clearing (all, or what is older than an age), the
// automatic clean-up ages and the database's own size.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/app_error.hpp"
#include "core/json/json.hpp"
#include "db/pool.hpp"
#include "shell/dirs.hpp"

namespace vestrano::db {
class Connection;
}

namespace vestrano::storage {

enum class StorageCategory : std::uint8_t {
  ShipmentLabels,
  OfferImages,
  WarehouseImages,
  DiagnosticLogs,
  Orders,
  Invoices,
  Returns,
  Shipments,
};
JSON_ENUM(StorageCategory, (ShipmentLabels, "shipmentLabels"), (OfferImages, "offerImages"),
          (WarehouseImages, "warehouseImages"), (DiagnosticLogs, "diagnosticLogs"), (Orders, "orders"),
          (Invoices, "invoices"), (Returns, "returns"), (Shipments, "shipments"))

inline constexpr StorageCategory kCategories[] = {
    StorageCategory::ShipmentLabels, StorageCategory::OfferImages, StorageCategory::WarehouseImages,
    StorageCategory::DiagnosticLogs, StorageCategory::Orders,      StorageCategory::Invoices,
    StorageCategory::Returns,        StorageCategory::Shipments};

bool is_file_category(StorageCategory category);
// "ShipmentLabels", "Orders", ...: the name in log lines and failure texts.
std::string_view log_name(StorageCategory category);

// Automatic clean-up ages in months; a month is 30 days.
inline constexpr std::uint32_t kAutoCleanAges[] = {1, 3, 6, 12};
// 0, 1, 3, 6 or 12; another number is "Nieobsługiwany wiek auto-czyszczenia: N mies.".
Result<std::uint32_t> auto_clean_age(std::uint32_t months);
inline std::chrono::seconds age_threshold(std::uint32_t months) { return std::chrono::seconds(months * 30LL * 86400); }

struct StorageOlderUsage {
  std::uint32_t age = 0;
  std::uint64_t files = 0;
  std::optional<std::uint64_t> bytes;
};
JSON_RECORD(StorageOlderUsage, age, files, bytes)

struct StorageCategoryUsage {
  StorageCategory category = StorageCategory::ShipmentLabels;
  std::uint64_t files = 0;
  std::optional<std::uint64_t> bytes;
  std::vector<StorageOlderUsage> older;
};
JSON_RECORD(StorageCategoryUsage, category, files, bytes, older)

struct StorageUsage {
  std::vector<StorageCategoryUsage> categories;
  std::uint64_t databaseBytes = 0;
  std::uint64_t databaseFreeBytes = 0;
};
JSON_RECORD(StorageUsage, categories, databaseBytes, databaseFreeBytes)

struct StorageOptimizeResult {
  std::uint64_t reclaimedBytes = 0;
  StorageUsage usage;
};
JSON_RECORD(StorageOptimizeResult, reclaimedBytes, usage)

struct StorageAutoCleanupAges {
  std::uint32_t shipmentLabels = 0, offerImages = 0, warehouseImages = 0, diagnosticLogs = 0, orders = 0,
                invoices = 0, returns = 0, shipments = 0;
  std::uint32_t& of(StorageCategory category);
};
JSON_RECORD(StorageAutoCleanupAges, shipmentLabels, offerImages, warehouseImages, diagnosticLogs, orders, invoices,
            returns, shipments)

struct StorageFileEntry {
  std::filesystem::path path;
  std::uint64_t size = 0;
  std::filesystem::file_time_type modified;
};

using Clock = std::filesystem::file_time_type::clock;

std::vector<StorageFileEntry> walk_storage_directory(const std::filesystem::path& dir, bool recursive);
Result<std::vector<StorageFileEntry>> list_storage_category_files(db::Connection& conn, const shell::StorageDirs& dirs,
                                                                  StorageCategory category, Clock::time_point now);
std::uint64_t database_files_size(const std::filesystem::path& database);
Result<StorageCategoryUsage> measure_storage_category(db::Connection& conn, const shell::StorageDirs& dirs,
                                                      std::int64_t owner, StorageCategory category,
                                                      Clock::time_point now);
Result<StorageUsage> measure_storage_usage(db::Connection& conn, const shell::StorageDirs& dirs, std::int64_t owner);
// Deletes the finished records of one kind (0 orders, 1 KSeF invoices,
// 2 customer returns, 3 shipments) older than `days` (all without), with the
// done send operations of deleted orders and the past pickups left without a
// parcel, in one immediate transaction. Another kind or a negative age is
// refused before anything is built or deleted. Answers the rows deleted from
// the kind's own table.
Result<std::uint64_t> clean_finished_records(db::Connection& conn, std::int64_t owner, int kind,
                                             std::optional<std::int32_t> days);
// Removes what the category holds, or only what is at least `cutoff` old;
// answers the number of files or rows removed.
Result<std::uint64_t> clear_storage_category(db::Connection& conn, const shell::StorageDirs& dirs, std::int64_t owner,
                                             StorageCategory category, std::optional<std::chrono::seconds> cutoff);
Result<StorageOptimizeResult> vacuum_and_checkpoint_database(db::Connection& conn, const shell::StorageDirs& dirs,
                                                             std::int64_t owner);
Result<std::uint32_t> load_storage_auto_cleanup_age(db::Connection& conn, std::int64_t owner, StorageCategory category);
// Stores the age and applies it at once; answers the usage afterwards.
Result<StorageUsage> save_storage_auto_cleanup_age(db::Connection& conn, const shell::StorageDirs& dirs,
                                                   std::int64_t owner, StorageCategory category, std::uint32_t months);
// The stored ages applied once (the start-up clean-up).
Status run_storage_auto_cleanup(const db::Db& db, const shell::StorageDirs& dirs);

}  // namespace vestrano::storage
