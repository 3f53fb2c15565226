// The warehouse backup file: export, check, summary and import.
#include "db/repository/warehouse/warehouse_backup.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

#include <fmt/format.h>

#include "core/base64.hpp"
#include "core/error_codes.hpp"
#include "core/disk_room.hpp"
#include "core/ids.hpp"
#include "core/json/json.hpp"
#include "core/regular_file.hpp"
#include "core/time.hpp"
#include "core/unicode_text.hpp"
#include "db/repository/warehouse/warehouse_common.hpp"
#include "db/repository/warehouse/warehouse_maps.hpp"

namespace vestrano::db::warehouse {

namespace {

namespace fs = std::filesystem;

AppError backup_cancelled() { return err::code_error(err::warehouse_backup_cancelled); }

std::mutex import_pause_mutex;
std::function<void()> import_pause_step;

std::function<void()> import_pause() {
  std::lock_guard lock(import_pause_mutex);
  return import_pause_step;
}

std::atomic<int> backup_write_error_number{0};
int backup_write_error() { return backup_write_error_number.load(); }

AppError read_failure(const fs::path& path, int error) {
  return labelled(AppError::io_failure(path.string(), error), "odczyt pliku kopii magazynu");
}

// The text after the last dot of the file name; none for a name without one
// or one whose only dot starts it.
std::optional<std::string> photo_extension(const std::string& path) {
  auto name = fs::path(path).filename().string();
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return platforms::lower_ascii(name.substr(dot + 1));
}

// A product's photo as the file carries it: a known extension and a regular
// file within the reader's bound; none otherwise. A link is never followed:
// whatever it points to (a key, the database) is no photo the seller stored.
std::optional<records::BackupPhoto> read_backup_photo(const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  auto extension = photo_extension(*path);
  if (!extension || !is_backup_photo_extension(*extension)) return std::nullopt;
  auto bytes = read_regular_file(*path, kBackupPhotoMaxBytes, FileLinks::Refuse);
  if (!bytes) return std::nullopt;
  return records::BackupPhoto{*extension, base64::encode(*bytes)};
}

// A bound as the seller reads it: "15,33 MiB", "300 B"; never above the
// bound itself (rounded up, 15.33 MiB read as "16 MiB").
std::string bound_text(std::uint64_t bytes) {
  const auto in = [&](unsigned shift, std::string_view unit) {
    const std::uint64_t hundredths = bytes * 100 >> shift;
    auto text = fmt::format("{}", hundredths / 100);
    if (hundredths % 100 != 0) text += fmt::format(",{:02}", hundredths % 100);
    return text + " " + std::string(unit);
  };
  if (bytes >= (std::uint64_t{1} << 20)) return in(20, "MiB");
  if (bytes >= 1024) return in(10, "KiB");
  return fmt::format("{} B", bytes);
}

AppError record_too_large_to_write(std::string_view what, std::size_t position, std::uint64_t limit) {
  return AppError::message(fmt::format("{} nr {} ma dane większe niż {}, których kopia magazynu nie odczyta; "
                                       "skróć jego nazwy lub opisy",
                                       what, position, bound_text(limit)));
}

bool is_cancelled(const BackupRunControl& control) { return control.cancelled && control.cancelled(); }

// Sends the progress when `progress_step` bytes went since the last report
// (or always, at the end).
class ProgressMeter {
 public:
  ProgressMeter(const BackupRunControl& control, records::WarehouseBackupRun run) : control_(control) { now_.run = run; }
  records::WarehouseBackupProgress& now() { return now_; }
  void report(bool final = false) {
    if (!control_.progress) return;
    const std::uint64_t step = std::max<std::uint64_t>(control_.progress_step, 1);
    if (!final && (now_.bytes == 0 || (reported_ && now_.bytes < reported_bytes_ + step))) return;
    reported_ = true;
    reported_bytes_ = now_.bytes;
    control_.progress(now_);
  }

 private:
  const BackupRunControl& control_;
  records::WarehouseBackupProgress now_;
  std::uint64_t reported_bytes_ = 0;
  bool reported_ = false;
};

// Collects the products of a text into the whole record.
class CollectSink final : public BackupReadSink {
 public:
  std::vector<records::BackupProduct> products;
  Status product(records::BackupProduct product) override {
    products.push_back(std::move(product));
    return {};
  }
};

// A reading of a file that reports its progress by the bytes read and stops
// at a cancel between two reads.
class MeteredSink : public BackupReadSink {
 public:
  MeteredSink(const BackupRunControl& control, records::WarehouseBackupRun run, std::uint64_t size)
      : control_(control), meter_(control, run) {
    meter_.now().bytesTotal = size;
  }
  Status bytes_read(std::uint64_t bytes) override {
    if (is_cancelled(control_)) return fail(backup_cancelled());
    meter_.now().bytes = bytes;
    meter_.report();
    return {};
  }

 protected:
  const BackupRunControl& control_;
  ProgressMeter meter_;
};

// Counts the products of a file (the reader counts them; this one only
// reports and obeys a cancel).
class InspectSink final : public MeteredSink {
 public:
  InspectSink(const BackupRunControl& control, std::uint64_t size)
      : MeteredSink(control, records::WarehouseBackupRun::Inspect, size) {}
  Status product(records::BackupProduct) override {
    ++meter_.now().products;
    return {};
  }
};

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
  CollectSink sink;
  auto outline = read_warehouse_backup(BackupSource{-1, text}, sink);
  if (!outline) return fail(outline.error());
  records::WarehouseBackup b;
  b.format = std::move(outline->format);
  b.version = outline->version;
  b.exportedAt = std::move(outline->exportedAt);
  if (outline->products) b.catalog = std::move(sink.products);
  b.yards = std::move(outline->yards);
  return b;
}

records::WarehouseBackupSummary summarize_warehouse_backup(const BackupOutline& outline) {
  records::WarehouseBackupSummary s;
  s.exportedAt = outline.exportedAt;
  s.products = outline.products;
  for (const auto& yard : outline.yards) s.yards.push_back(yard.name);
  return s;
}

namespace {

// The temporary file of an export: the text goes out in blocks, so that
// neither the file nor a large part of it is ever held in memory. Each block
// is written only where the disk's room (`room`) holds it: a block past it
// fails as a full disk would, before the database's reserve is touched. The
// first failure is kept; later writes do nothing.
class BackupFileSink {
 public:
  BackupFileSink(int fd, std::size_t block, disk::Claim& room)
      : fd_(fd), block_(std::max<std::size_t>(block, 1)), room_(room) {
    buffer_.reserve(block_ * 2);
  }
  void append(std::string_view text) {
    if (error_) return;
    buffer_.append(text);
    if (buffer_.size() >= block_) flush();
  }
  void flush() {
    if (!error_ && !buffer_.empty() && !room_.room_for(buffer_.size())) error_ = ENOSPC;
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
    room_.wrote(written);
    total_ += written;
    buffer_.clear();
  }
  int error() const { return error_; }
  // Bytes given so far (written or waiting in the block).
  std::uint64_t bytes() const { return total_ + buffer_.size(); }

 private:
  int fd_;
  std::size_t block_;
  disk::Claim& room_;
  int error_ = 0;
  std::uint64_t total_ = 0;
  std::string buffer_;
};

// The record of one export's temporary file, kept from before the file is
// created until it is renamed or removed: "<uuid>.export" in the records
// folder, holding the file's path. Nothing is recorded without a folder.
class TempRecord {
 public:
  static constexpr std::string_view kSuffix = ".export";

  static Result<TempRecord> create(const fs::path& folder, const fs::path& temp) {
    TempRecord record;
    if (folder.empty()) return record;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail(AppError::io_failure(folder.string(), ec));
    record.path_ = folder / (new_uuid_v4() + std::string(kSuffix));
    const int fd = ::open(record.path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      const int e = errno;
      return fail(AppError::io_failure(record.path_.string(), e));
    }
    const std::string text = temp.string();
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    const int e = errno;
    ::close(fd);
    if (!written) {
      record.remove();
      return fail(AppError::io_failure(record.path_.string(), e));
    }
    return record;
  }
  TempRecord() = default;
  TempRecord(TempRecord&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  TempRecord& operator=(TempRecord&&) = delete;
  ~TempRecord() { remove(); }

 private:
  void remove() {
    if (path_.empty()) return;
    std::error_code ignored;
    fs::remove(path_, ignored);
    path_.clear();
  }
  fs::path path_;
};

// Whether `name` is one an export gives its temporary file: "<target>.<uuid>.tmp".
bool is_export_temp_name(const std::string& name) {
  constexpr std::size_t kUuid = 36;
  if (!name.ends_with(".tmp") || name.size() < kUuid + 6) return false;
  const std::size_t start = name.size() - 4 - kUuid;
  if (name[start - 1] != '.') return false;
  for (std::size_t i = start; i < start + kUuid; ++i) {
    const char c = name[i];
    const bool dash = i - start == 8 || i - start == 13 || i - start == 18 || i - start == 23;
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Writes the text that `produce` hands to its sink into a temporary file
// beside `target`, flushes it to disk and renames it over the target. The
// room of at least `least_bytes` is claimed before the file is made: a file
// the disk cannot take above its reserve (beside the room uploads still
// claim) is refused before its first byte.
Status write_backup_file_with(const fs::path& target, const BackupRunControl& control, std::uint64_t least_bytes,
                              const std::function<Status(BackupFileSink&)>& produce) {
  auto fail_io = [](AppError error) { return fail(labelled(std::move(error), "zapis pliku kopii magazynu")); };
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  // The reserve belongs to the disk of the local data; a file written to
  // another disk (a USB stick) only shares that disk's room with the others.
  if (std::error_code ec; !fs::is_directory(folder, ec)) return fail_io(AppError::io_failure(folder.string(), ENOENT));
  const bool keep_reserve = control.reserve_disk.empty() || disk::same_disk(folder, control.reserve_disk);
  auto room = disk::claim(folder, least_bytes, keep_reserve);
  if (!room) return fail_io(AppError::io_failure(target.string(), ENOSPC));
  auto temp = target;
  temp += fmt::format(".{}.tmp", new_uuid_v4());
  auto record = TempRecord::create(control.temp_records, temp);
  if (!record) return fail_io(std::move(record.error()));
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int e = errno;
    return fail_io(AppError::io_failure(temp.string(), e));
  }
  auto drop = [&] {
    std::error_code ignored;
    fs::remove(temp, ignored);
  };
  BackupFileSink sink(fd, control.write_block, *room);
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
  std::error_code ec;
  fs::rename(temp, target, ec);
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

// The least the export's file takes: its photos, as Base64, that the export
// will carry (a known extension, within the photo bound). Checked before
// the file is made; the rest is checked block by block as it is written.
std::uint64_t least_export_bytes(const BackupExport& exported) {
  std::uint64_t least = 0;
  for (const auto& path : exported.photo_paths) {
    if (!path) continue;
    const auto extension = photo_extension(*path);
    if (!extension || !is_backup_photo_extension(*extension)) continue;
    std::error_code ec;
    const auto status = fs::symlink_status(*path, ec);
    if (ec || !fs::is_regular_file(status)) continue;
    const auto size = fs::file_size(*path, ec);
    if (ec || size > kBackupPhotoMaxBytes) continue;
    least += (size + 2) / 3 * 4;
  }
  return least;
}

}  // namespace

Status write_warehouse_backup_file(const fs::path& target, std::string_view bytes) {
  return write_backup_file_with(target, {}, bytes.size(), [bytes](BackupFileSink& sink) -> Status {
    sink.append(bytes);
    return {};
  });
}

Result<std::vector<std::string>> write_warehouse_backup_export(const fs::path& target, const BackupExport& exported,
                                                               const BackupRunControl& control) {
  std::vector<std::string> left_out;
  const auto& backup = exported.backup;
  ProgressMeter meter(control, records::WarehouseBackupRun::Export);
  if (backup.catalog) meter.now().productsTotal = backup.catalog->size();
  auto written = write_backup_file_with(target, control, least_export_bytes(exported), [&](BackupFileSink& sink) -> Status {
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
        if (is_cancelled(control)) return fail(backup_cancelled());
        if (sink.error()) return {};
        records::BackupProduct product = (*backup.catalog)[i];
        const auto* path = i < exported.photo_paths.size() ? &exported.photo_paths[i] : nullptr;
        if (path && *path) {
          product.photo = read_backup_photo(*path);
          if (!product.photo) left_out.push_back(product.name);
        }
        // Nothing goes into the file that the reader would refuse: a record
        // past the reader's bound goes without its photo (named), and one
        // that is still past it (texts of megabytes) ends the export.
        std::string text = json::write_text(product);
        if (text.size() > control.read.record_max && product.photo) {
          product.photo.reset();
          left_out.push_back(product.name);
          text = json::write_text(product);
        }
        if (text.size() > control.read.record_max) return fail(record_too_large_to_write("Produkt", i + 1, control.read.record_max));
        if (i > 0) sink.append(",");
        sink.append(text);
        meter.now().products = i + 1;
        meter.now().bytes = sink.bytes();
        meter.report();
      }
      sink.append("]");
    }
    sink.append(",\"yards\":[");
    for (std::size_t i = 0; i < backup.yards.size(); ++i) {
      std::string text = json::write_text(backup.yards[i]);
      if (text.size() > control.read.record_max) return fail(record_too_large_to_write("Podwórko", i + 1, control.read.record_max));
      if (i > 0) sink.append(",");
      sink.append(text);
    }
    sink.append("]");
    sink.append("}");
    if (is_cancelled(control)) return fail(backup_cancelled());
    return {};
  });
  if (!written) return fail(written.error());
  std::error_code size_ec;
  if (const auto size = fs::file_size(target, size_ec); !size_ec) meter.now().bytes = size;
  meter.report(true);
  return left_out;
}

Result<std::size_t> sweep_warehouse_backup_temps(const fs::path& records) {
  std::size_t removed = 0;
  std::optional<AppError> first_failure;
  std::error_code ec;
  fs::directory_iterator it(records, ec);
  if (ec == std::errc::no_such_file_or_directory) return removed;
  if (ec) return fail(AppError::io_failure(records.string(), ec));
  std::vector<fs::path> entries;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return fail(AppError::io_failure(records.string(), ec));
    if (it->path().filename().string().ends_with(TempRecord::kSuffix)) entries.push_back(it->path());
  }
  for (const auto& entry : entries) {
    // The record names the file; only a name an export gives is removed,
    // and never through a link.
    auto text = read_regular_file(entry, 64 * 1024, FileLinks::Refuse);
    if (text) {
      const fs::path temp(*text);
      std::error_code status_ec;
      const auto status = fs::symlink_status(temp, status_ec);
      if (!status_ec && fs::is_regular_file(status) && is_export_temp_name(temp.filename().string())) {
        std::error_code removal;
        if (fs::remove(temp, removal)) ++removed;
        else if (removal && !first_failure) first_failure = AppError::io_failure(temp.string(), removal);
      }
    }
    std::error_code ignored;
    fs::remove(entry, ignored);
  }
  if (first_failure) return fail(std::move(*first_failure));
  return removed;
}

void set_backup_write_error_for_testing(int error_number) { backup_write_error_number = error_number; }

void set_backup_import_pause_for_testing(std::function<void()> pause) {
  std::lock_guard lock(import_pause_mutex);
  import_pause_step = std::move(pause);
}

namespace {

Result<RegularFile> open_backup_file(const fs::path& path) {
  auto file = RegularFile::open(path);
  if (!file) {
    if (file.error().kind == FileRefusal::Kind::NotRegular)
      return fail(AppError::message(
          "Plik kopii magazynu nie jest zwykłym plikiem (to folder, kolejka FIFO albo urządzenie)"));
    return fail(read_failure(path, file.error().error));
  }
  return std::move(*file);
}

// The import as the reader hands it the products: inside the caller's
// transaction, the catalogue replaced as it comes, each photo written as
// its product comes. The photos written stay only once the import commits.
class ImportSink final : public MeteredSink {
 public:
  ImportSink(Connection& conn, std::int32_t owner, fs::path dir, const BackupRunControl& control, std::uint64_t size)
      : MeteredSink(control, records::WarehouseBackupRun::Import, size), conn_(conn), owner_(owner),
        dir_(std::move(dir)) {}
  ~ImportSink() override {
    if (committed_) return;
    for (const auto& path : written_) {
      std::error_code ignored;
      fs::remove(path, ignored);
    }
  }
  ImportSink(const ImportSink&) = delete;
  ImportSink& operator=(const ImportSink&) = delete;

  Status begin_catalog() override {
    auto photos = query_row_list(
        conn_, "SELECT photo_path FROM warehouse_products WHERE owner_id = ?1 AND photo_path IS NOT NULL", {owner_},
        [](const Row& row) { return row.column_text(0); });
    if (!photos) return fail(photos.error());
    old_photos_ = std::move(*photos);
    auto keys = conn_.execute("DELETE FROM warehouse_delivery_accept_keys WHERE owner_id = ?1", {owner_});
    if (!keys) return fail(keys.error());
    auto deliveries = conn_.execute("DELETE FROM warehouse_deliveries WHERE owner_id = ?1", {owner_});
    if (!deliveries) return fail(deliveries.error());
    auto products = conn_.execute("DELETE FROM warehouse_products WHERE owner_id = ?1", {owner_});
    if (!products) return fail(labelled(products.error(), "usunięcie katalogu magazynu przed importem"));
    return {};
  }

  Status product(records::BackupProduct p) override {
    if (is_cancelled(control_)) return fail(backup_cancelled());
    std::optional<std::string> photo;
    if (p.photo) {
      auto path = write_photo(p);
      if (!path) return fail(path.error());
      photo = std::move(*path);
    }
    std::optional<std::string> ean;
    if (p.ean) ean = platforms::trim_unicode(*p.ean);
    auto inserted = query_one_row(
        conn_,
        "INSERT INTO warehouse_products (owner_id, name, sku, ean, quantity, low_stock_threshold, sync_stock,"
        " photo_path) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) RETURNING id",
        {owner_, platforms::trim_unicode(p.name), platforms::trim_unicode(p.sku), ean, p.quantity, p.lowStockThreshold,
         p.syncStock, photo},
        [](const Row& row) { return row.column_i64(0); }, Caching::Cached);
    if (!inserted) return fail(labelled(inserted.error(), "import produktu magazynu"));
    ids_[p.key] = *inserted;
    ++meter_.now().products;
    return {};
  }

  // The yards after the catalogue, then the commit.
  Result<std::vector<std::string>> finish(const BackupOutline& outline) {
    for (const auto& yard : outline.yards) {
      auto name = check_warehouse_yard_name(yard.name);
      if (!name) return fail(backup_file_invalid());
      auto yard_id = query_one_row(conn_, "INSERT INTO warehouse_yards (owner_id, name) VALUES (?1, ?2) RETURNING id",
                                   {owner_, *name}, [](const Row& row) { return row.column_i64(0); });
      if (!yard_id) return fail(labelled(yard_id.error(), "import podwórka magazynu"));
      for (const auto& object : yard.objects) {
        const std::string text = json::write_text(object);
        auto inserted = conn_.execute(
            "INSERT INTO warehouse_map_objects (owner_id, yard_id, id, kind, points, name, code, levels, filled, note,"
            " x, y, width, height) VALUES (?1, ?2, json_extract(?3, '$.id'), json_extract(?3, '$.kind'),"
            " json_extract(?3, '$.points'), json_extract(?3, '$.name'), json_extract(?3, '$.code'),"
            " json_extract(?3, '$.levels'), json_extract(?3, '$.filled'), json_extract(?3, '$.note'),"
            " json_extract(?3, '$.x'), json_extract(?3, '$.y'), json_extract(?3, '$.width'),"
            " json_extract(?3, '$.height'))",
            {owner_, *yard_id, text}, Caching::Cached);
        if (!inserted) return fail(labelled(inserted.error(), "import obiektu mapy magazynu"));
      }
      for (const auto& placement : *yard.placements) {
        auto product = ids_.find(placement.productKey);
        if (product == ids_.end()) return fail(backup_file_invalid());
        auto inserted = conn_.execute(
            "INSERT INTO warehouse_placements (owner_id, place_id, product_id, level) VALUES (?1, ?2, ?3, ?4)",
            {owner_, placement.placeId, product->second, placement.level}, Caching::Cached);
        if (!inserted) return fail(labelled(inserted.error(), "import produktu w miejscu magazynu"));
      }
    }
    return std::move(old_photos_);
  }

  void committed() {
    committed_ = true;
    meter_.report(true);
  }

 private:
  Result<std::string> write_photo(const records::BackupProduct& p) {
    auto bytes = base64::decode(p.photo->data);
    if (!bytes) return fail(backup_file_invalid());
    if (bytes->size() > kBackupPhotoMaxBytes) return fail(backup_photo_too_large(p.name));
    if (!dir_ready_) {
      std::error_code ec;
      fs::create_directories(dir_, ec);
      if (ec)
        return fail(labelled(AppError::io(fmt::format("{}: {}", dir_.string(), ec.message())), "katalog zdjęć magazynu"));
      dir_ready_ = true;
    }
    auto file = dir_ / (new_uuid_v4() + "." + platforms::lower_ascii(p.photo->extension));
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
      const int e = errno;
      return fail(labelled(AppError::io_failure(file.string(), e), "zapis zdjęcia produktu z kopii"));
    }
    written_.push_back(file);
    std::size_t done = 0;
    int error = 0;
    while (done < bytes->size()) {
      const ssize_t n = ::write(fd, bytes->data() + done, bytes->size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error = n < 0 ? errno : EIO;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && !error) error = errno;
    if (error) return fail(labelled(AppError::io_failure(file.string(), error), "zapis zdjęcia produktu z kopii"));
    return file.string();
  }

  Connection& conn_;
  std::int32_t owner_;
  fs::path dir_;
  bool dir_ready_ = false;
  bool committed_ = false;
  std::vector<fs::path> written_;
  std::vector<std::string> old_photos_;
  std::unordered_map<std::int64_t, std::int64_t> ids_;
};

}  // namespace

Result<records::WarehouseBackupSummary> inspect_warehouse_backup_file(const fs::path& path,
                                                                      const BackupRunControl& control) {
  auto file = open_backup_file(path);
  if (!file) return fail(file.error());
  InspectSink sink(control, file->size());
  auto outline = read_warehouse_backup(BackupSource{file->descriptor(), {}}, sink, control.read);
  if (!outline) return fail(outline.error());
  return summarize_warehouse_backup(*outline);
}

Result<std::vector<std::string>> import_warehouse_backup(Connection& conn, std::int32_t owner, const fs::path& images_dir,
                                                         const BackupSource& source, std::uint64_t size,
                                                         const BackupRunControl& control) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(tx.error());
  auto yards = conn.execute("DELETE FROM warehouse_yards WHERE owner_id = ?1", {owner});
  if (!yards) return fail(labelled(yards.error(), "usunięcie mapy magazynu przed importem"));
  ImportSink sink(conn, owner, images_dir / std::to_string(owner), control, size);
  auto outline = read_warehouse_backup(source, sink, control.read);
  if (!outline) return fail(outline.error());
  auto old = sink.finish(*outline);
  if (!old) return fail(old.error());
  if (const auto pause = import_pause()) pause();
  // A cancel up to the commit still leaves everything as it was.
  if (is_cancelled(control)) return fail(backup_cancelled());
  auto committed = tx->commit();
  if (!committed) return fail(labelled(committed.error(), "zatwierdzenie importu magazynu"));
  sink.committed();
  return std::move(*old);
}

Result<std::vector<std::string>> import_warehouse_backup_file(Connection& conn, std::int32_t owner,
                                                              const fs::path& images_dir, const fs::path& path,
                                                              const BackupRunControl& control) {
  auto file = open_backup_file(path);
  if (!file) return fail(file.error());
  return import_warehouse_backup(conn, owner, images_dir, BackupSource{file->descriptor(), {}}, file->size(), control);
}

}  // namespace vestrano::db::warehouse
