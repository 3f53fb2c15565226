// The warehouse backup file: export, check, summary and import.
#include "db/repository/warehouse/warehouse_backup.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "core/base64.hpp"
#include "core/error_codes.hpp"
#include "core/ids.hpp"
#include "core/job_deadline.hpp"
#include "core/json/json.hpp"
#include "core/regular_file.hpp"
#include "core/time.hpp"
#include "db/repository/warehouse/warehouse_common.hpp"
#include "db/repository/warehouse/warehouse_maps.hpp"
#include "core/unicode_text.hpp"

namespace vestrano::db::warehouse {

namespace {

AppError backup_invalid() { return err::code_error(err::warehouse_backup_invalid); }

// The longest Base64 text of a photo within kBackupPhotoMaxBytes.
constexpr std::uint64_t kEncodedPhotoLimit = (kBackupPhotoMaxBytes + 2) / 3 * 4;

std::mutex import_pause_mutex;
std::function<void()> import_pause_step;

std::function<void()> import_pause() {
  std::lock_guard lock(import_pause_mutex);
  return import_pause_step;
}

std::atomic<int> backup_write_error_number{0};
int backup_write_error() { return backup_write_error_number.load(); }

AppError import_given_up() { return AppError::fixed("import magazynu przerwany: polecenie odpowiedziało już przekroczeniem czasu"); }

AppError export_given_up() {
  return AppError::fixed("zapis kopii magazynu przerwany: polecenie odpowiedziało już przekroczeniem czasu");
}

AppError too_many_products() {
  return AppError::message(fmt::format("Plik kopii magazynu ma więcej niż {} produktów", kBackupProductLimit));
}

AppError file_too_large() {
  return AppError::message(fmt::format("Plik kopii magazynu jest większy niż {} MiB", kBackupFileMaxBytes >> 20));
}

AppError photo_too_large(std::string_view product) {
  return AppError::message(fmt::format("Zdjęcie produktu „{}” w pliku kopii magazynu jest większe niż {} MiB", product,
                                       kBackupPhotoMaxBytes >> 20));
}

bool known_photo_extension(std::string_view lowered) {
  for (std::string_view e : {"jpg", "jpeg", "png", "webp", "gif", "avif"})
    if (lowered == e) return true;
  return false;
}

// The text after the last dot of the file name; none for a name without one
// or one whose only dot starts it.
std::optional<std::string> photo_extension(const std::string& path) {
  auto name = std::filesystem::path(path).filename().string();
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return platforms::lower_ascii(name.substr(dot + 1));
}

// A product's photo as the file carries it: a known extension and a readable
// regular file within the import's bound; none otherwise.
std::optional<records::BackupPhoto> read_backup_photo(const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  auto extension = photo_extension(*path);
  if (!extension || !known_photo_extension(*extension)) return std::nullopt;
  auto bytes = read_regular_file(*path, kBackupPhotoMaxBytes);
  if (!bytes) return std::nullopt;
  return records::BackupPhoto{*extension, base64::encode(*bytes)};
}

template <class T>
bool place_levels(const records::MapObject& object, std::int64_t& levels) {
  if (const auto* p = std::get_if<T>(&object)) {
    levels = p->levels;
    return true;
  }
  return false;
}

}  // namespace

Result<BackupExport> export_warehouse_backup(Connection& conn, std::int32_t owner,
                                             const records::WarehouseExportOptions& options) {
  if (!options.catalog && options.yardIds.empty()) return fail(rejected());
  auto tx = ReadTransaction::begin(conn);
  if (!tx) return fail(tx.error());
  BackupExport out;
  out.backup.format = std::string(kBackupFormat);
  out.backup.version = 1;
  if (options.catalog) {
    struct Read {
      records::BackupProduct product;
      std::optional<std::string> photo;
    };
    auto products = query_row_list(
        conn,
        "SELECT id, name, sku, ean, quantity, low_stock_threshold, sync_stock, photo_path FROM warehouse_products"
        " WHERE owner_id = ?1 ORDER BY id",
        {owner}, [](const Row& row) -> Result<Read> {
          Read r;
          auto id = row.column_i64(0);
          if (!id) return fail(id.error());
          r.product.key = *id;
          auto name = row.column_text(1);
          if (!name) return fail(name.error());
          r.product.name = std::move(*name);
          auto sku = row.column_text(2);
          if (!sku) return fail(sku.error());
          r.product.sku = std::move(*sku);
          auto ean = row.column_optional_text(3);
          if (!ean) return fail(ean.error());
          r.product.ean = std::move(*ean);
          auto quantity = row.column_i64(4);
          if (!quantity) return fail(quantity.error());
          r.product.quantity = *quantity;
          auto threshold = row.column_i64(5);
          if (!threshold) return fail(threshold.error());
          r.product.lowStockThreshold = *threshold;
          auto sync = row.column_bool(6);
          if (!sync) return fail(sync.error());
          r.product.syncStock = *sync;
          auto photo = row.column_optional_text(7);
          if (!photo) return fail(photo.error());
          r.photo = std::move(*photo);
          return r;
        });
    if (!products) return fail(labelled(products.error(), "produkty do kopii magazynu"));
    out.backup.catalog.emplace();
    for (auto& r : *products) {
      out.backup.catalog->push_back(std::move(r.product));
      out.photo_paths.push_back(std::move(r.photo));
    }
  }
  std::set<std::int64_t> wanted(options.yardIds.begin(), options.yardIds.end());
  auto yards = query_row_list(conn, "SELECT id, name FROM warehouse_yards WHERE owner_id = ?1 ORDER BY id", {owner},
                              [](const Row& row) -> Result<std::pair<std::int64_t, std::string>> {
                                auto id = row.column_i64(0);
                                if (!id) return fail(id.error());
                                auto name = row.column_text(1);
                                if (!name) return fail(name.error());
                                return std::pair{*id, std::move(*name)};
                              });
  if (!yards) return fail(yards.error());
  for (auto& [yard_id, name] : *yards) {
    if (!wanted.contains(yard_id)) continue;
    records::BackupYard yard;
    yard.name = std::move(name);
    auto objects = query_row_list(
        conn, "SELECT object FROM v_warehouse_map_objects WHERE owner_id = ?1 AND yard_id = ?2 ORDER BY seq",
        {owner, yard_id}, [](const Row& row) -> Result<records::MapObject> {
          auto text = row.column_text(0);
          if (!text) return fail(text.error());
          return read_json_column<records::MapObject>(*text, "obiekt mapy magazynu");
        });
    if (!objects) return fail(objects.error());
    yard.objects = std::move(*objects);
    if (options.catalog) {
      auto placements = query_row_list(
          conn,
          "SELECT p.place_id, p.product_id, p.level FROM warehouse_placements p"
          " JOIN warehouse_map_objects m ON m.owner_id = p.owner_id AND m.id = p.place_id"
          " WHERE p.owner_id = ?1 AND m.yard_id = ?2 ORDER BY m.seq, p.product_id",
          {owner, yard_id}, [](const Row& row) -> Result<records::BackupPlacement> {
            auto place = row.column_text(0);
            if (!place) return fail(place.error());
            auto product = row.column_i64(1);
            if (!product) return fail(product.error());
            auto level = row.column_optional_i64(2);
            if (!level) return fail(level.error());
            return records::BackupPlacement{std::move(*place), *product, *level};
          });
      if (!placements) return fail(placements.error());
      *yard.placements = std::move(*placements);
    }
    out.backup.yards.push_back(std::move(yard));
  }
  if (out.backup.yards.size() != wanted.size()) return fail(rejected());
  auto committed = tx->commit();
  if (!committed) return fail(committed.error());
  out.backup.exportedAt = format_rfc3339(now_utc());
  return out;
}

std::vector<std::string> load_backup_photos(BackupExport& exported) {
  std::vector<std::string> left_out;
  if (!exported.backup.catalog) return left_out;
  auto& catalog = *exported.backup.catalog;
  for (std::size_t i = 0; i < catalog.size() && i < exported.photo_paths.size(); ++i) {
    const auto& path = exported.photo_paths[i];
    if (!path) continue;
    catalog[i].photo = read_backup_photo(path);
    if (!catalog[i].photo) left_out.push_back(catalog[i].name);
  }
  return left_out;
}

std::string serialize_warehouse_backup(const records::WarehouseBackup& backup) { return json::write_text(backup); }

Result<records::WarehouseBackup> parse_warehouse_backup(std::string_view text) {
  auto read = json::read<records::WarehouseBackup>(text);
  if (!read) return fail(backup_invalid());
  const auto& b = *read;
  if (b.format != kBackupFormat || b.version != 1) return fail(backup_invalid());
  if (!b.catalog && b.yards.empty()) return fail(backup_invalid());
  std::set<std::int64_t> keys;
  std::set<std::string> eans;
  if (b.catalog) {
    if (b.catalog->size() > kBackupProductLimit) return fail(too_many_products());
    for (const auto& p : *b.catalog) {
      if (p.photo && p.photo->data.size() > kEncodedPhotoLimit) return fail(photo_too_large(p.name));
      if (!keys.insert(p.key).second) return fail(backup_invalid());
      if (platforms::trim_unicode(p.name).empty() || p.lowStockThreshold < 0) return fail(backup_invalid());
      if (p.ean) {
        auto ean = platforms::trim_unicode(*p.ean);
        if (ean.empty() || !eans.insert(ean).second) return fail(backup_invalid());
      }
      if (p.photo && !known_photo_extension(platforms::lower_ascii(p.photo->extension))) return fail(backup_invalid());
    }
  }
  std::set<std::string> object_ids;
  for (const auto& yard : b.yards) {
    if (!check_warehouse_yard_name(yard.name)) return fail(backup_invalid());
    if (!validate_warehouse_map_objects(yard.objects)) return fail(backup_invalid());
    std::map<std::string, std::int64_t> places;
    for (const auto& object : yard.objects) {
      const auto& id = map_object_id(object);
      if (!object_ids.insert(id).second) return fail(backup_invalid());
      std::int64_t levels = 0;
      if (place_levels<records::MapPallet>(object, levels) || place_levels<records::MapRack>(object, levels))
        places[id] = levels;
    }
    std::set<std::pair<std::string, std::int64_t>> seen;
    for (const auto& placement : *yard.placements) {
      if (!b.catalog || b.catalog->empty() || !keys.contains(placement.productKey)) return fail(backup_invalid());
      if (!seen.insert({placement.placeId, placement.productKey}).second) return fail(backup_invalid());
      auto place = places.find(placement.placeId);
      if (place == places.end()) return fail(backup_invalid());
      if (placement.level && (*placement.level < 0 || *placement.level >= place->second)) return fail(backup_invalid());
    }
  }
  return std::move(*read);
}

records::WarehouseBackupSummary summarize_warehouse_backup(const records::WarehouseBackup& backup) {
  records::WarehouseBackupSummary s;
  s.exportedAt = backup.exportedAt;
  if (backup.catalog) s.products = backup.catalog->size();
  for (const auto& yard : backup.yards) s.yards.push_back(yard.name);
  return s;
}

Result<std::vector<std::string>> import_warehouse_backup(Connection& conn, std::int32_t owner,
                                                         const records::WarehouseBackup& backup,
                                                         const std::vector<std::optional<std::string>>& new_photos) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(tx.error());
  auto yards = conn.execute("DELETE FROM warehouse_yards WHERE owner_id = ?1", {owner});
  if (!yards) return fail(labelled(yards.error(), "usunięcie mapy magazynu przed importem"));
  std::vector<std::string> old_photos;
  std::map<std::int64_t, std::int64_t> ids;
  if (backup.catalog) {
    auto photos = query_row_list(
        conn, "SELECT photo_path FROM warehouse_products WHERE owner_id = ?1 AND photo_path IS NOT NULL", {owner},
        [](const Row& row) { return row.column_text(0); });
    if (!photos) return fail(photos.error());
    old_photos = std::move(*photos);
    auto keys = conn.execute("DELETE FROM warehouse_delivery_accept_keys WHERE owner_id = ?1", {owner});
    if (!keys) return fail(keys.error());
    auto deliveries = conn.execute("DELETE FROM warehouse_deliveries WHERE owner_id = ?1", {owner});
    if (!deliveries) return fail(deliveries.error());
    auto products = conn.execute("DELETE FROM warehouse_products WHERE owner_id = ?1", {owner});
    if (!products) return fail(labelled(products.error(), "usunięcie katalogu magazynu przed importem"));
    for (std::size_t i = 0; i < backup.catalog->size(); ++i) {
      // Nothing of a job given up by its command will be committed: stop early.
      if (i % 1024 == 0 && current_job_expired()) return fail(import_given_up());
      const auto& p = (*backup.catalog)[i];
      std::optional<std::string> ean;
      if (p.ean) ean = platforms::trim_unicode(*p.ean);
      std::optional<std::string> photo = i < new_photos.size() ? new_photos[i] : std::nullopt;
      auto inserted = query_one_row(
          conn,
          "INSERT INTO warehouse_products (owner_id, name, sku, ean, quantity, low_stock_threshold, sync_stock,"
          " photo_path) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) RETURNING id",
          {owner, platforms::trim_unicode(p.name), platforms::trim_unicode(p.sku), ean, p.quantity,
           p.lowStockThreshold, p.syncStock, photo},
          [](const Row& row) { return row.column_i64(0); }, Caching::Cached);
      if (!inserted) return fail(labelled(inserted.error(), "import produktu magazynu"));
      ids[p.key] = *inserted;
    }
  }
  for (const auto& yard : backup.yards) {
    auto name = check_warehouse_yard_name(yard.name);
    if (!name) return fail(backup_invalid());
    auto yard_id = query_one_row(conn, "INSERT INTO warehouse_yards (owner_id, name) VALUES (?1, ?2) RETURNING id",
                                 {owner, *name}, [](const Row& row) { return row.column_i64(0); });
    if (!yard_id) return fail(labelled(yard_id.error(), "import podwórka magazynu"));
    for (const auto& object : yard.objects) {
      const std::string text = json::write_text(object);
      auto inserted = conn.execute(
          "INSERT INTO warehouse_map_objects (owner_id, yard_id, id, kind, points, name, code, levels, filled, note,"
          " x, y, width, height) VALUES (?1, ?2, json_extract(?3, '$.id'), json_extract(?3, '$.kind'),"
          " json_extract(?3, '$.points'), json_extract(?3, '$.name'), json_extract(?3, '$.code'),"
          " json_extract(?3, '$.levels'), json_extract(?3, '$.filled'), json_extract(?3, '$.note'),"
          " json_extract(?3, '$.x'), json_extract(?3, '$.y'), json_extract(?3, '$.width'),"
          " json_extract(?3, '$.height'))",
          {owner, *yard_id, text}, Caching::Cached);
      if (!inserted) return fail(labelled(inserted.error(), "import obiektu mapy magazynu"));
    }
    for (const auto& placement : *yard.placements) {
      auto product = ids.find(placement.productKey);
      if (product == ids.end()) return fail(backup_invalid());
      auto inserted = conn.execute(
          "INSERT INTO warehouse_placements (owner_id, place_id, product_id, level) VALUES (?1, ?2, ?3, ?4)",
          {owner, placement.placeId, product->second, placement.level}, Caching::Cached);
      if (!inserted) return fail(labelled(inserted.error(), "import produktu w miejscu magazynu"));
    }
  }
  if (const auto pause = import_pause()) pause();
  auto committed = tx->commit();
  if (!committed) return fail(labelled(committed.error(), "zatwierdzenie importu magazynu"));
  return old_photos;
}

namespace {

// The temporary file of an export: the text goes out in blocks of
// kBackupWriteBlock bytes, so that neither the file nor a large part of it is
// ever held in memory. The first failure is kept; later writes do nothing.
class BackupFileSink {
 public:
  static constexpr std::size_t kBackupWriteBlock = std::size_t{1} << 20;

  explicit BackupFileSink(int fd) : fd_(fd) { buffer_.reserve(kBackupWriteBlock * 2); }
  void append(std::string_view text) {
    if (error_) return;
    buffer_.append(text);
    if (buffer_.size() >= kBackupWriteBlock) flush();
  }
  void flush() {
    const int injected = backup_write_error();
    std::size_t written = 0;
    while (!error_ && written < buffer_.size()) {
      ssize_t n = -1;
      if (injected)
        errno = injected;
      else
        n = ::write(fd_, buffer_.data() + written, buffer_.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) error_ = n < 0 ? errno : EIO;
      else written += static_cast<std::size_t>(n);
    }
    buffer_.clear();
  }
  int error() const { return error_; }

 private:
  int fd_;
  int error_ = 0;
  std::string buffer_;
};

// Writes the text that `produce` hands to its sink into a temporary file
// beside `target`, flushes it to disk and renames it over the target.
Status write_backup_file_with(const std::filesystem::path& target,
                              const std::function<Status(BackupFileSink&)>& produce) {
  auto fail_io = [](AppError error) { return fail(labelled(std::move(error), "zapis pliku kopii magazynu")); };
  auto temp = target;
  temp += fmt::format(".{}.tmp", new_uuid_v4());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int e = errno;
    return fail_io(AppError::io_failure(temp.string(), e));
  }
  auto drop = [&] {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
  };
  BackupFileSink sink(fd);
  auto produced = produce(sink);
  sink.flush();
  if (!produced || sink.error()) {
    ::close(fd);
    drop();
    if (!produced) return fail(produced.error());
    return fail_io(AppError::io_failure(temp.string(), sink.error()));
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int e = errno;
    drop();
    return fail_io(AppError::io_failure(temp.string(), e));
  }
  // A job whose command already answered "err_local_timeout" puts no file in
  // place; once the rename is agreed, the command waits for its end instead.
  if (!current_job_may_commit()) {
    drop();
    return fail(export_given_up());
  }
  std::error_code ec;
  std::filesystem::rename(temp, target, ec);
  if (ec) {
    drop();
    return fail_io(AppError::io_failure(target.string(), ec));
  }
  // The rename itself reaches the disk with the folder.
  int dir = ::open(target.parent_path().empty() ? "." : target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)::fsync(dir);  // best effort: the new file is in place either way
    ::close(dir);
  }
  return {};
}

}  // namespace

Status write_warehouse_backup_file(const std::filesystem::path& target, std::string_view bytes) {
  return write_backup_file_with(target, [bytes](BackupFileSink& sink) -> Status {
    sink.append(bytes);
    return {};
  });
}

Result<std::vector<std::string>> write_warehouse_backup_export(const std::filesystem::path& target,
                                                               const BackupExport& exported) {
  std::vector<std::string> left_out;
  const auto& backup = exported.backup;
  auto written = write_backup_file_with(target, [&](BackupFileSink& sink) -> Status {
    // The members in the record's order, as serialize_warehouse_backup writes
    // them; the catalogue one product at a time, each photo read just before.
    sink.append("{\"format\":");
    sink.append(json::write_text(backup.format));
    sink.append(",\"version\":");
    sink.append(json::write_text(backup.version));
    sink.append(",\"exportedAt\":");
    sink.append(json::write_text(backup.exportedAt));
    sink.append(",\"catalog\":");
    if (!backup.catalog) {
      sink.append("null");
    } else {
      sink.append("[");
      for (std::size_t i = 0; i < backup.catalog->size(); ++i) {
        // Nothing of a job given up by its command is put in place: stop early.
        if (i % 64 == 0 && current_job_expired()) return fail(export_given_up());
        if (sink.error()) return {};
        records::BackupProduct product = (*backup.catalog)[i];
        const auto* path = i < exported.photo_paths.size() ? &exported.photo_paths[i] : nullptr;
        if (path && *path) {
          product.photo = read_backup_photo(*path);
          if (!product.photo) left_out.push_back(product.name);
        }
        if (i > 0) sink.append(",");
        sink.append(json::write_text(product));
      }
      sink.append("]");
    }
    sink.append(",\"yards\":");
    sink.append(json::write_text(backup.yards));
    sink.append("}");
    return {};
  });
  if (!written) return fail(written.error());
  return left_out;
}

Result<std::string> read_warehouse_backup_file(const std::filesystem::path& path) {
  auto text = read_regular_file(path, kBackupFileMaxBytes);
  if (!text) {
    switch (text.error().kind) {
      case FileRefusal::Kind::NotRegular:
        return fail(AppError::message(
            "Plik kopii magazynu nie jest zwykłym plikiem (to folder, kolejka FIFO albo urządzenie)"));
      case FileRefusal::Kind::TooLarge:
        return fail(file_too_large());
      case FileRefusal::Kind::Open:
      case FileRefusal::Kind::Read:
        break;
    }
    return fail(labelled(AppError::io(fmt::format("{}: {}", path.string(), std::strerror(text.error().error))),
                         "odczyt pliku kopii magazynu"));
  }
  if (!is_valid_utf8(*text))
    return fail(labelled(AppError::io("stream did not contain valid UTF-8"), "odczyt pliku kopii magazynu"));
  return std::move(*text);
}

void set_backup_write_error_for_testing(int error_number) { backup_write_error_number = error_number; }

void set_backup_import_pause_for_testing(std::function<void()> pause) {
  std::lock_guard lock(import_pause_mutex);
  import_pause_step = std::move(pause);
}

Result<std::vector<std::string>> import_warehouse_backup_file(Connection& conn, std::int32_t owner,
                                                              const std::filesystem::path& images_dir,
                                                              const records::WarehouseBackup& backup) {
  std::vector<std::optional<std::string>> photos;
  std::vector<std::filesystem::path> written;
  auto cleanup = [&] {
    for (const auto& path : written) {
      std::error_code ec;
      std::filesystem::remove(path, ec);
    }
  };
  const auto dir = images_dir / std::to_string(owner);
  if (backup.catalog) {
    for (const auto& product : *backup.catalog) {
      if (current_job_expired()) {
        cleanup();
        return fail(import_given_up());
      }
      if (!product.photo) {
        photos.emplace_back();
        continue;
      }
      auto bytes = base64::decode(product.photo->data);
      if (!bytes) {
        cleanup();
        return fail(backup_invalid());
      }
      if (bytes->size() > kBackupPhotoMaxBytes) {
        cleanup();
        return fail(photo_too_large(product.name));
      }
      std::error_code ec;
      std::filesystem::create_directories(dir, ec);
      if (ec) {
        cleanup();
        return fail(labelled(AppError::io(fmt::format("{}: {}", dir.string(), ec.message())), "katalog zdjęć magazynu"));
      }
      auto file = dir / (new_uuid_v4() + "." + platforms::lower_ascii(product.photo->extension));
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
      out.close();
      if (!out) {
        std::filesystem::remove(file, ec);
        cleanup();
        return fail(labelled(AppError::io(file.string()), "zapis zdjęcia produktu z kopii"));
      }
      written.push_back(file);
      photos.emplace_back(file.string());
    }
  }
  auto old = import_warehouse_backup(conn, owner, backup, photos);
  if (!old) {
    cleanup();
    return fail(old.error());
  }
  return std::move(*old);
}

}  // namespace vestrano::db::warehouse
