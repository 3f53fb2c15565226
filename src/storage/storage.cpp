/*
 * Measures how much space files and old records take, and deletes them on request or by a stored
 * age. Categories are of two kinds, told apart by is_file_category: files are listed from their
 * directories, records are picked by the SQL pieces of record_category. Measuring and clearing
 * share that listing and those pieces, so the figures follow the same rules as the deletion.
 * Saving an age stores it, clears the category at once and measures everything again; the
 * automatic run reads the stored ages and clears category by category. File ages are settings of
 * the computer, record ages of the owner.
 */
#include "storage/storage.hpp"

#include <unistd.h>

#include <array>
#include <cctype>
#include <set>

#include <fmt/format.h>

#include "core/integer.hpp"
#include "db/repository/offers/offers_photos.hpp"
#include "db/hooks.hpp"
#include "db/jobs.hpp"
#include "db/repository/settings/settings_store.hpp"
#include "db/sqlite.hpp"

namespace vestrano::storage {
namespace fs = std::filesystem;

namespace {

// The SQL pieces are pasted into larger statements, which must name the table t and bind the owner
// as ?1. The fields are views, so their text has to be constants that outlive them.
struct RecordCategory {
  std::string_view table;
  std::string_view date;
  std::string_view eligible;
  std::string_view label;
  std::string_view kept;  // its name in storage_record_days
  // Rows dated from this moment on stay whatever their age (empty: none).
  std::string_view kept_from = {};
};

// The invoices of this month and the last: the next number of a month is
// proposed from the invoices stored for it (a gap is never filled), so a
// month's invoices stay while a number may still be given in it.
constexpr std::string_view kInvoicesNumberedFrom = "datetime('now', 'localtime', 'start of month', '-1 month')";

// The moment before which a row of the category may go: `cutoff` (an SQL
// datetime), or the category's own bound where that is earlier.
std::string removal_cutoff(const RecordCategory& def, std::string_view cutoff) {
  // SQLite's min with two arguments compares the datetimes as text, which for this format is also
  // their order in time. On 5 March of a year with 365 days, 30 days back is 3 February and the
  // invoice bound is 1 February, so the bound wins; 90 days back is 5 December, and the age wins.
  if (def.kept_from.empty()) return std::string(cutoff);
  return fmt::format("min({}, {})", cutoff, def.kept_from);
}

// The tables, row dates and eligibility of the record categories. These are
// constants of the program; only the owner and the ages are bound. A
// category outside this table has none: it is refused before any statement
// is built, never taken for another table.
const RecordCategory* record_category(StorageCategory category) {
  // An order stays while its stock lines wait for the seller's hand (the
  // warehouse lists them unsettled): they go with it, and the seller's fix
  // would have nothing to act on.
  static const RecordCategory orders{
      "orders", "datetime(t.ordered_at)",
      "t.id NOT IN (SELECT order_id FROM customer_returns WHERE owner_id = ?1 AND order_id IS NOT NULL) AND "
      "t.id NOT IN (SELECT order_id FROM warehouse_order_stock_pending WHERE owner_id = ?1) AND "
      "t.id NOT IN (SELECT order_id FROM shipment_send_operations WHERE owner_id = ?1 AND state <> 'done' AND "
      "order_id IS NOT NULL) AND "
      "t.id NOT IN (SELECT order_id FROM v_warehouse_order_stock_unsettled WHERE owner_id = ?1)",
      "orders", "orders"};
  // An accepted invoice of an order is what marks the order as invoiced
  // (the link goes with the invoice): it stays while its order does, so the
  // order shows its invoice and is never invoiced a second time, and while
  // its link waits for the order a restore left out to be stored again. The
  // orders' clean-up takes the link with the order, and the invoice follows.
  // A rejected invoice allows a new one anyway.
  static const RecordCategory invoices{
      "ksef_invoice", "COALESCE(datetime(t.issue_date), datetime(t.created_at))",
      "(t.status = 'rejected' OR (t.status = 'accepted' AND "
      "t.id NOT IN (SELECT invoice_id FROM order_invoices WHERE owner_id = ?1) AND "
      "t.id NOT IN (SELECT invoice_id FROM order_invoice_links_waiting WHERE owner_id = ?1)))",
      "ksef_invoice", "invoices", kInvoicesNumberedFrom};
  static const RecordCategory returns{"customer_returns", "datetime(t.reported_at)",
                                      "t.status IN ('completed', 'rejected')", "customer_returns", "returns"};
  static const RecordCategory shipments{"shipments", "datetime(t.created_at)", "1", "shipments", "shipments"};
  switch (category) {
    case StorageCategory::Orders: return &orders;
    case StorageCategory::Invoices: return &invoices;
    case StorageCategory::Returns: return &returns;
    case StorageCategory::Shipments: return &shipments;
    default: return nullptr;
  }
}

AppError unknown_record_category(StorageCategory category) {
  return AppError::message(fmt::format("nieznany rodzaj rekordów: {}", static_cast<int>(category)));
}

// A month counts as 30 days here, so 12 months give "-360 days", not a calendar year.
std::string days_modifier(std::uint32_t months) { return fmt::format("-{} days", months * 30); }

// The age of a file in whole seconds; none for a time in the future.
std::optional<std::chrono::seconds> age_of(const StorageFileEntry& file, Clock::time_point now) {
  // Callers treat none as too young, so a file whose time lies ahead of the clock is not removed
  // by age.
  if (file.modified > now) return std::nullopt;
  return std::chrono::floor<std::chrono::seconds>(now - file.modified);
}

// Only the file's letters are lowered, so wanted must be given in lower case. label.PDF matches
// pdf, while .pdf (dot first) and label. (nothing after the dot) do not.
bool has_extension(const fs::path& path, std::string_view wanted) {
  auto name = path.filename().string();
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return false;
  auto ext = name.substr(dot + 1);
  if (ext.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < ext.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(ext[i])) != wanted[i]) return false;
  return true;
}

// Resolves links and dots so that two spellings of one file compare equal. canonical fails for a
// path that does not exist; the path then stays as it was given.
fs::path canonical_or_same(const fs::path& path) {
  std::error_code ec;
  auto resolved = fs::canonical(path, ec);
  return ec ? path : resolved;
}

// For one hour a photo is not counted as a leftover, so that one written before its row is stored
// is not taken.
constexpr std::chrono::seconds kFreshPhoto{3600};

// Expects folders named by offer id directly under dir; a folder is a leftover when no such offer
// is stored. Its files are gathered at any depth, and the fresh ones are dropped at the end.
Result<std::vector<StorageFileEntry>> offer_image_files(db::Connection& conn, const fs::path& dir, Clock::time_point now) {
  std::vector<StorageFileEntry> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    auto id = parse_integer<std::int64_t>(it->path().filename().string());
    if (!id) continue;
    std::error_code status_ec;
    // symlink_status does not follow links, so a link to a directory elsewhere is not walked and
    // its files are not listed for deletion.
    auto status = it->symlink_status(status_ec);
    if (status_ec || !fs::is_directory(status)) continue;
    // Asked without an owner: an offer of any account keeps its folder.
    auto exists = db::query_one_row(conn, "SELECT EXISTS(SELECT 1 FROM offers WHERE id = ?1)", {*id},
                                    [](const db::Row& r) { return r.column_bool(0); });
    // A failed query ends the listing; taking it for a missing offer would put photos still in use
    // on the list.
    if (!exists) return fail(std::move(exists.error()).context("sprawdzenie istnienia oferty"));
    if (*exists) continue;
    for (auto& file : walk_storage_directory(it->path(), true)) out.push_back(std::move(file));
  }
  std::erase_if(out, [&](const StorageFileEntry& f) {
    auto age = age_of(f, now);
    return !age || *age < kFreshPhoto;
  });
  return out;
}

Result<std::vector<StorageFileEntry>> warehouse_image_files(db::Connection& conn, const fs::path& dir,
                                                            Clock::time_point now) {
  auto stored = db::query_row_list(conn, "SELECT photo_path FROM warehouse_products WHERE photo_path IS NOT NULL", {},
                                   [](const db::Row& r) { return r.column_text(0); });
  if (!stored) return fail(std::move(stored.error()).context("odczyt zdjęć magazynu"));
  // The stored paths and the walked files both go through canonical_or_same before they are
  // compared; otherwise a photo reached through a linked directory would look unreferenced.
  std::set<fs::path> referenced;
  for (const auto& path : *stored) referenced.insert(canonical_or_same(path));
  // A warehouse import that still runs stages its photos in a folder of its
  // own, which no product names until its swap: they are its, however long
  // ago it wrote them, never leftovers.
  auto staging = db::query_row_list(conn, "SELECT folder FROM warehouse_import_stagings WHERE running = 1", {},
                                    [](const db::Row& r) { return r.column_text(0); });
  if (!staging) return fail(std::move(staging.error()).context("odczyt importów magazynu w toku"));
  std::vector<fs::path> staged;
  for (const auto& folder : *staging) staged.push_back(canonical_or_same(folder));
  const auto in_staging = [&](const fs::path& file) {
    for (const auto& folder : staged) {
      // For the folder /a/s, the file /a/s/x.jpg gives x.jpg and is inside; /a/t/x.jpg gives
      // ../t/x.jpg and is outside. An empty result means that no relative path could be formed.
      auto relative = file.lexically_relative(folder);
      if (!relative.empty() && *relative.begin() != "..") return true;
    }
    return false;
  };
  auto files = walk_storage_directory(dir, true);
  std::erase_if(files, [&](const StorageFileEntry& f) {
    auto age = age_of(f, now);
    if (!age || *age < kFreshPhoto) return true;
    const auto resolved = canonical_or_same(f.path);
    return referenced.contains(resolved) || in_staging(resolved);
  });
  return files;
}

// Deletes the owner's eligible rows of a record category older than `days`
// (all of them without), in one immediate transaction.
Result<std::uint64_t> delete_old_category_records(db::Connection& conn, std::int64_t owner, StorageCategory category,
                                                  std::optional<std::uint32_t> days) {
  const auto* found = record_category(category);
  if (!found) return fail(unknown_record_category(category));
  const auto& def = *found;
  // Taking the write lock at the start keeps other writers out between the deletes, so an order
  // cannot change after its operations went and before it goes itself.
  auto tx = db::ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()).context("rozpoczęcie czyszczenia rekordów"));
  // A Param only views its text: the modifier lives as long as the statements.
  const std::string modifier = days ? fmt::format("-{} days", *days) : std::string();
  // A null ?2 switches the age test off in the statements below.
  db::Param cutoff = days ? db::Param(modifier) : db::Param(nullptr);
  // Applies also without an age, so clearing all invoices still leaves those of this month and the
  // last.
  const std::string kept_from = def.kept_from.empty() ? std::string() : fmt::format(" AND {} < {}", def.date, def.kept_from);
  // A date SQLite cannot read becomes NULL and fails the comparison: such a row stays when an age
  // or a bound applies, and goes only when everything is cleared in a category without a bound.
  const std::string selection = fmt::format(
      "SELECT t.id FROM {} t WHERE t.owner_id = ?1 AND {} AND (?2 IS NULL OR {} < datetime('now', ?2)){}", def.table,
      def.eligible, def.date, kept_from);
  if (category == StorageCategory::Orders) {
    // Runs before the orders are deleted, because the selection finds the operations through
    // orders that still exist. Eligible orders have no operation in a state other than done, so
    // removing these changes nothing in what the next statement selects.
    auto ops = conn.execute("DELETE FROM shipment_send_operations WHERE owner_id = ?1 AND order_id IN (" + selection + ")",
                            {owner, cutoff});
    if (!ops) return fail(std::move(ops.error()).context("usunięcie operacji nadania zamówień"));
  }
  auto deleted = conn.execute(
      fmt::format("DELETE FROM {} WHERE owner_id = ?1 AND id IN ({})", def.table, selection), {owner, cutoff});
  if (!deleted) return fail(std::move(deleted.error()).context(fmt::format("usunięcie rekordów: {}", def.label)));
  if (category == StorageCategory::Shipments) {
    // Pickups are judged by the parcels left after the shipments went. One that a parcel still
    // names stays, and so does one dated today or later.
    auto pickups = conn.execute(
        "DELETE FROM courier_pickups WHERE owner_id = ?1 AND id NOT IN (SELECT courier_pickup_id FROM shipment_parcels "
        "WHERE courier_pickup_id IS NOT NULL) AND date(pickup_date) < date('now') AND "
        "(?2 IS NULL OR datetime(created_at) < datetime('now', ?2))",
        {owner, cutoff});
    if (!pickups) return fail(std::move(pickups.error()).context("usunięcie podjazdów bez przesyłek"));
  }
  if (auto ok = tx->commit(); !ok) return fail(std::move(ok.error()).context("zatwierdzenie czyszczenia rekordów"));
  // Counts the category's own rows; removed send operations and pickups are not added.
  return static_cast<std::uint64_t>(*deleted);
}

// These names are the keys of stored settings: after a change here, ages saved before are no
// longer found and read as off.
std::string_view age_key(StorageCategory category) {
  switch (category) {
    case StorageCategory::ShipmentLabels: return "storage_cleanup_shipment_labels";
    case StorageCategory::OfferImages: return "storage_cleanup_offer_images";
    case StorageCategory::WarehouseImages: return "storage_cleanup_warehouse_images";
    case StorageCategory::DiagnosticLogs: return "storage_cleanup_diagnostic_logs";
    case StorageCategory::Orders: return "storage_cleanup_orders";
    case StorageCategory::Invoices: return "storage_cleanup_invoices";
    case StorageCategory::Returns: return "storage_cleanup_returns";
    case StorageCategory::Shipments: return "storage_cleanup_shipments";
  }
  return "";
}

}  // namespace

bool is_file_category(StorageCategory category) {
  return category == StorageCategory::ShipmentLabels || category == StorageCategory::OfferImages ||
         category == StorageCategory::WarehouseImages || category == StorageCategory::DiagnosticLogs;
}

std::string_view log_name(StorageCategory category) {
  switch (category) {
    case StorageCategory::ShipmentLabels: return "ShipmentLabels";
    case StorageCategory::OfferImages: return "OfferImages";
    case StorageCategory::WarehouseImages: return "WarehouseImages";
    case StorageCategory::DiagnosticLogs: return "DiagnosticLogs";
    case StorageCategory::Orders: return "Orders";
    case StorageCategory::Invoices: return "Invoices";
    case StorageCategory::Returns: return "Returns";
    case StorageCategory::Shipments: return "Shipments";
  }
  return "";
}

// Zero means no automatic cleaning and passes. Other values have to be in kAutoCleanAges, so any
// other stored number is refused and not used as an age.
Result<std::uint32_t> auto_clean_age(std::uint32_t months) {
  if (months == 0) return months;
  for (auto age : kAutoCleanAges)
    if (age == months) return months;
  return fail_message(fmt::format("Nieobsługiwany wiek auto-czyszczenia: {} mies.", months));
}

std::uint32_t& StorageAutoCleanupAges::of(StorageCategory category) {
  switch (category) {
    case StorageCategory::ShipmentLabels: return shipmentLabels;
    case StorageCategory::OfferImages: return offerImages;
    case StorageCategory::WarehouseImages: return warehouseImages;
    case StorageCategory::DiagnosticLogs: return diagnosticLogs;
    case StorageCategory::Orders: return orders;
    case StorageCategory::Invoices: return invoices;
    case StorageCategory::Returns: return returns;
    case StorageCategory::Shipments: return shipments;
  }
  return shipments;
}

// Unreadable parts are skipped, not reported: a missing directory gives an empty list, and a file
// that vanishes between listing and reading its size is left out. Links below dir are passed over,
// so the list does not lead out of the tree through them.
std::vector<StorageFileEntry> walk_storage_directory(const fs::path& dir, bool recursive) {
  std::vector<StorageFileEntry> out;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return out;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code entry_ec;
    auto status = it->symlink_status(entry_ec);
    if (entry_ec || fs::is_symlink(status)) continue;
    if (fs::is_regular_file(status)) {
      auto size = it->file_size(entry_ec);
      if (entry_ec) continue;
      auto modified = it->last_write_time(entry_ec);
      if (entry_ec) continue;
      out.push_back({it->path(), size, modified});
    } else if (recursive && fs::is_directory(status)) {
      for (auto& inner : walk_storage_directory(it->path(), true)) out.push_back(std::move(inner));
    }
  }
  return out;
}

Result<std::vector<StorageFileEntry>> list_storage_category_files(db::Connection& conn, const shell::StorageDirs& dirs,
                                                                  StorageCategory category, Clock::time_point now) {
  // Labels and logs list the files of their type lying directly in the directory, whatever their
  // age; the image categories list only leftovers and need the database to tell them.
  switch (category) {
    case StorageCategory::ShipmentLabels: {
      auto files = walk_storage_directory(dirs.shipment_labels, false);
      std::erase_if(files, [](const StorageFileEntry& f) { return !has_extension(f.path, "pdf"); });
      return files;
    }
    case StorageCategory::DiagnosticLogs: {
      auto files = walk_storage_directory(dirs.logs, false);
      std::erase_if(files, [](const StorageFileEntry& f) { return !has_extension(f.path, "jsonl"); });
      return files;
    }
    case StorageCategory::OfferImages: return offer_image_files(conn, dirs.offer_images, now);
    case StorageCategory::WarehouseImages: return warehouse_image_files(conn, dirs.warehouse_images, now);
    default: return std::vector<StorageFileEntry>{};
  }
}

std::uint64_t database_files_size(const fs::path& database) {
  std::uint64_t total = 0;
  // In WAL mode recent pages lie in the -wal file and their index in -shm. A file that is not
  // there adds nothing: 10 MB with a 2 MB -wal and no -shm gives 12 MB.
  for (std::string_view suffix : {"", "-wal", "-shm"}) {
    std::error_code ec;
    auto size = fs::file_size(database.string() + std::string(suffix), ec);
    if (!ec) total += size;
  }
  return total;
}

Result<StorageCategoryUsage> measure_storage_category(db::Connection& conn, const shell::StorageDirs& dirs,
                                                      std::int64_t owner, StorageCategory category,
                                                      Clock::time_point now) {
  StorageCategoryUsage usage;
  usage.category = category;
  if (is_file_category(category)) {
    auto files = list_storage_category_files(conn, dirs, category, now);
    if (!files) return fail(std::move(files.error()));
    std::uint64_t bytes = 0;
    for (const auto& f : *files) bytes += f.size;
    usage.files = files->size();
    usage.bytes = bytes;
    for (auto months : kAutoCleanAges) {
      // The bytes start at 0 and not empty, because the loop adds to them through the optional.
      StorageOlderUsage older{months, 0, 0};
      for (const auto& f : *files) {
        auto age = age_of(f, now);
        // The same limit as in clear_storage_category, where an age equal to the cut-off is also
        // deleted. The figures overlap: a file past a longer age counts in the shorter ones too.
        if (age && *age >= age_threshold(months)) {
          ++older.files;
          *older.bytes += f.size;
        }
      }
      usage.older.push_back(older);
    }
    return usage;
  }
  const auto* found = record_category(category);
  if (!found) return fail(unknown_record_category(category));
  const auto& def = *found;
  // The eligible rows are kept counted by day (storage_record_days): an
  // age's figure is the days before its cut-off day, plus the rows of that
  // day itself older than the cut-off, read by the table's date index. One
  // statement, so that every age reads the same now.
  // A category whose recent rows stay counts every figure to that bound.
  const auto older_than = [&](std::string_view cutoff) {
    // With a cut-off of 5 March 14:00, the days up to 4 March come from the kept counts, and the
    // rows of 5 March before 14:00 are counted in the table. An empty day sorts before every date,
    // so without its exclusion the rows kept under it would enter each age's figure.
    return fmt::format(
        "COALESCE((SELECT SUM(n) FROM storage_record_days WHERE owner_id = ?1 AND category = ?6 AND day <> '' "
        "AND day < date({0})), 0) + (SELECT COUNT(*) FROM {1} t WHERE t.owner_id = ?1 "
        "AND {2} >= date({0}) AND {2} < {0} AND {3})",
        cutoff, def.table, def.date, def.eligible);
  };
  // The first column is the total that may go: without a bound all days count, the empty one
  // included; with a bound, only rows before it.
  std::string sql =
      "SELECT " + (def.kept_from.empty()
                       ? std::string("COALESCE((SELECT SUM(n) FROM storage_record_days WHERE owner_id = ?1 AND "
                                     "category = ?6), 0)")
                       : older_than(def.kept_from));
  for (int age = 2; age <= 5; ++age) sql += ", " + older_than(removal_cutoff(def, fmt::format("datetime('now', ?{})", age)));
  auto counts = db::query_one_row(
      conn, sql, {owner, days_modifier(1), days_modifier(3), days_modifier(6), days_modifier(12), def.kept},
      [](const db::Row& r) -> Result<std::array<std::uint64_t, 5>> {
        std::array<std::uint64_t, 5> out{};
        for (int i = 0; i < 5; ++i) {
          auto v = r.column_u64(i);
          if (!v) return fail(v.error());
          out[i] = *v;
        }
        return out;
      });
  if (!counts) {
    return fail(std::move(counts.error())
                    .context(fmt::format("liczenie rekordów do czyszczenia: {}", def.label), TextOrigin::Built));
  }
  usage.files = (*counts)[0];
  // Column i + 1 belongs to kAutoCleanAges[i], so that array has to keep the order 1, 3, 6, 12 of
  // the modifiers bound above. Rows have no byte size of their own here, hence the empty value.
  for (std::size_t i = 0; i < 4; ++i) usage.older.push_back({kAutoCleanAges[i], (*counts)[i + 1], std::nullopt});
  return usage;
}

Result<StorageUsage> measure_storage_usage(db::Connection& conn, const shell::StorageDirs& dirs, std::int64_t owner) {
  StorageUsage usage;
  // One moment for all file categories, so their ages are measured against the same time; the
  // record counts use the database's own now.
  const auto now = Clock::now();
  for (auto category : kCategories) {
    auto one = measure_storage_category(conn, dirs, owner, category, now);
    if (!one) return fail(std::move(one.error()));
    usage.categories.push_back(std::move(*one));
  }
  usage.databaseBytes = database_files_size(dirs.database);
  auto pragma = [&](std::string_view sql, std::string_view step) -> Result<std::int64_t> {
    auto value = db::query_one_row(conn, sql, {}, [](const db::Row& r) { return r.column_i64(0); });
    if (!value) return fail(std::move(value.error()).context(std::string(step)));
    return *value;
  };
  auto free_pages = pragma("PRAGMA freelist_count", "odczyt wolnych stron bazy");
  if (!free_pages) return fail(std::move(free_pages.error()));
  auto page_size = pragma("PRAGMA page_size", "odczyt rozmiaru strony bazy");
  if (!page_size) return fail(std::move(page_size.error()));
  // The signs are tested before the cast, as a negative number would become a huge unsigned one.
  // 250 free pages of 4096 bytes give 1024000.
  std::uint64_t free_bytes = *free_pages > 0 && *page_size > 0 ? static_cast<std::uint64_t>(*free_pages * *page_size) : 0;
  std::error_code ec;
  auto wal = fs::file_size(dirs.database.string() + "-wal", ec);
  // The write-ahead log counts as space to regain too, since vacuum_and_checkpoint_database asks
  // for it to be truncated.
  usage.databaseFreeBytes = free_bytes + (ec ? 0 : wal);
  return usage;
}

Result<std::uint64_t> clean_finished_records(db::Connection& conn, std::int64_t owner, int kind,
                                             std::optional<std::int32_t> days) {
  // The caller's number is an index here, from 0 for orders to 3 for shipments, so the order of
  // this array is part of the interface.
  static constexpr StorageCategory kKinds[] = {StorageCategory::Orders, StorageCategory::Invoices,
                                               StorageCategory::Returns, StorageCategory::Shipments};
  if (kind < 0 || kind >= static_cast<int>(std::size(kKinds)))
    return fail(AppError::message(fmt::format("nieznany rodzaj rekordów: {}", kind)));
  // A negative age would put the limit in the future and take every row.
  if (days && *days < 0) return fail(AppError::message(fmt::format("niepoprawny wiek rekordów: {}", *days)));
  std::optional<std::uint32_t> limit;
  if (days) limit = static_cast<std::uint32_t>(*days);
  return delete_old_category_records(conn, owner, kKinds[kind], limit);
}

Result<std::uint64_t> clear_storage_category(db::Connection& conn, const shell::StorageDirs& dirs, std::int64_t owner,
                                             StorageCategory category, std::optional<std::chrono::seconds> cutoff) {
  if (!is_file_category(category)) {
    std::optional<std::uint32_t> days;
    // Whole days only: 7776000 seconds give 90, while 36 hours would give 1. Without a cut-off
    // days stays empty, which means every eligible row.
    if (cutoff) days = static_cast<std::uint32_t>(cutoff->count() / 86400);
    return delete_old_category_records(conn, owner, category, days);
  }
  const auto now = Clock::now();
  auto files = list_storage_category_files(conn, dirs, category, now);
  if (!files) return fail(std::move(files.error()));
  std::uint64_t deleted = 0;
  std::set<std::int64_t> emptied_offer_dirs;  // offer photo folders that lost files
  for (const auto& f : *files) {
    if (cutoff) {
      auto age = age_of(f, now);
      // With a cut-off a file dated in the future stays; without one, age is not tested here at
      // all.
      if (!age || *age < *cutoff) continue;
    }
    std::error_code ec;
    if (fs::remove(f.path, ec)) {
      ++deleted;
      if (category == StorageCategory::OfferImages) {
        // The first part of the relative path is the offer's folder: 123/a.jpg under offer_images
        // gives the id 123.
        auto relative = f.path.lexically_relative(dirs.offer_images);
        if (!relative.empty())
          if (auto id = parse_integer<std::int64_t>(relative.begin()->string())) emptied_offer_dirs.insert(*id);
      }
    } else if (ec && ec != std::errc::no_such_file_or_directory) {
      db::db_hooks().print_error_line(fmt::format("[storage] usunięcie {}: {}", f.path.string(), ec.message()));
    }
  }
  if (category == StorageCategory::OfferImages) {
    // Only empty directories go; every failure is left alone.
    std::error_code ec;
    for (fs::directory_iterator it(dirs.offer_images, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code ignored;
      // rmdir refuses a directory that holds anything, so no test for emptiness is needed and a
      // photo added meanwhile stays.
      if (fs::is_directory(it->symlink_status(ignored))) ::rmdir(it->path().c_str());
    }
    // The stored copies of the removed photos are released too; only the
    // signed-in owner's uploads are queued.
    if (owner > 0 && !emptied_offer_dirs.empty())
      db::offers::queue_job_directory_releases(
          conn, owner, dirs.offer_images, std::vector<std::int64_t>(emptied_offer_dirs.begin(), emptied_offer_dirs.end()));
  }
  return deleted;
}

Result<StorageOptimizeResult> vacuum_and_checkpoint_database(db::Connection& conn, const shell::StorageDirs& dirs,
                                                             std::int64_t owner) {
  const auto before = database_files_size(dirs.database);
  // SQLite refuses VACUUM inside a transaction, so conn must have none open.
  if (auto r = conn.execute("VACUUM;"); !r) return fail(std::move(r.error()).context("VACUUM bazy"));
  // In WAL mode VACUUM writes the rebuilt pages to the log; the checkpoint moves them into the
  // database file and truncates the log. The size after is therefore read only once this has run.
  auto checkpoint = db::query_one_row(conn, "PRAGMA wal_checkpoint(TRUNCATE)", {},
                                      [](const db::Row& r) { return r.column_i64(0); });
  if (!checkpoint) return fail(std::move(checkpoint.error()).context("checkpoint WAL po VACUUM"));
  const auto after = database_files_size(dirs.database);
  auto usage = measure_storage_usage(conn, dirs, owner);
  if (!usage) return fail(std::move(usage.error()));
  // The sizes are unsigned: 10 MB before and 12 MB after give 0, not a huge wrapped number.
  return StorageOptimizeResult{before > after ? before - after : 0, std::move(*usage)};
}

Result<std::uint32_t> load_storage_auto_cleanup_age(db::Connection& conn, std::int64_t owner, StorageCategory category) {
  const bool files = is_file_category(category);
  auto value = files ? db::settings::read_computer_setting(conn, age_key(category))
                     : db::settings::read_owner_setting(conn, owner, age_key(category));
  if (!value) {
    return fail(std::move(value.error())
                    .context(files ? "odczyt ustawienia czyszczenia danych" : "odczyt ustawienia czyszczenia rekordów"));
  }
  // No stored setting means the same as 0: automatic cleaning is off.
  if (!*value) return 0u;
  auto number = db::settings::parse_setting_number(**value);
  if (!number) {
    return fail(std::move(number.error())
                    .context(files ? "ustawienie czyszczenia danych w bazie" : "ustawienie czyszczenia rekordów w bazie"));
  }
  return auto_clean_age(*number);
}

Result<StorageUsage> save_storage_auto_cleanup_age(db::Connection& conn, const shell::StorageDirs& dirs,
                                                   std::int64_t owner, StorageCategory category, std::uint32_t months) {
  const bool files = is_file_category(category);
  const auto text = std::to_string(months);
  auto saved = files ? db::settings::write_computer_setting(conn, age_key(category), text)
                     : db::settings::write_owner_setting(conn, owner, age_key(category), text);
  if (!saved) {
    return fail(std::move(saved.error())
                    .context(files ? "zapis ustawienia czyszczenia danych" : "zapis ustawienia czyszczenia rekordów"));
  }
  // The new age takes effect at once. If the clearing fails, the setting is already stored and the
  // caller gets the error instead of the usage.
  if (months != 0) {
    auto cleared = clear_storage_category(conn, dirs, owner, category, age_threshold(months));
    if (!cleared) return fail(std::move(cleared.error()));
  }
  return measure_storage_usage(conn, dirs, owner);
}

Status run_storage_auto_cleanup(const db::Db& db, const shell::StorageDirs& dirs) {
  auto conn = db::get_pooled_connection(db);
  if (!conn) return fail(std::move(conn.error()));
  auto owner = db::load_current_owner_id32(**conn);
  for (auto category : kCategories) {
    // Without an owner only the file categories are cleaned; the 0 passed for them below also
    // keeps clear_storage_category from queuing releases.
    if (!is_file_category(category) && !owner) continue;
    auto months = load_storage_auto_cleanup_age(**conn, owner.value_or(0), category);
    // The first failure ends the run, and the categories after it are not cleaned this time.
    if (!months) return fail(std::move(months.error()));
    if (*months == 0) continue;
    auto cleared = clear_storage_category(**conn, dirs, owner.value_or(0), category, age_threshold(*months));
    if (!cleared) {
      return fail(std::move(cleared.error()).context(fmt::format("czyszczenie {}", log_name(category)), TextOrigin::Built));
    }
    if (*cleared > 0) {
      db::db_hooks().print_error_line(
          fmt::format("[storage] auto-czyszczenie {}: usunięto {}", log_name(category), *cleared));
    }
  }
  return {};
}

}  // namespace vestrano::storage
