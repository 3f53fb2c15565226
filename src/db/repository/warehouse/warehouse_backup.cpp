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
#include "core/confined_removal.hpp"
#include "core/disk_room.hpp"
#include "core/ids.hpp"
#include "core/json/json.hpp"
#include "core/regular_file.hpp"
#include "core/time.hpp"
#include "core/unicode_text.hpp"
#include "db/lock_holder.hpp"
#include "db/repository/returns/returns_receive.hpp"
#include "db/repository/warehouse/warehouse_common.hpp"
#include "db/repository/warehouse/warehouse_lists.hpp"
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

std::function<void(std::string_view)> import_step_observer;

void run_import_step(std::string_view step) {
  std::function<void(std::string_view)> observer;
  {
    std::lock_guard lock(import_pause_mutex);
    observer = import_step_observer;
  }
  if (observer) observer(step);
}

std::atomic<int> backup_write_error_number{0};
int backup_write_error() { return backup_write_error_number.load(); }

// A row of a number and a text (an id and a name, an owner and a path).
Result<std::pair<std::int64_t, std::string>> read_number_and_text(const Row& row) {
  auto number = row.column_i64(0);
  if (!number) return fail(number.error());
  auto text = row.column_text(1);
  if (!text) return fail(text.error());
  return std::pair{*number, std::move(*text)};
}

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

AppError record_too_large_to_write(std::string_view what, std::size_t position, std::uint64_t limit) {
  return AppError::message(fmt::format("{} nr {} ma dane większe niż {}, których kopia magazynu nie odczyta; "
                                       "skróć jego nazwy lub opisy",
                                       what, position, backup_size_text(limit)));
}

// Each EAN of the catalogue as the product form stores one and the import
// reads it: trimmed, a blank one none. A warehouse kept from before every
// road stored EANs so may hold a blank EAN, or one padded beside the same
// EAN unpadded; the first goes out as none, and the second, which the import
// refuses as an EAN given twice, is refused here, naming both products, so
// that the seller sets one of them right before the file is made.
Status export_eans_as_read(std::vector<records::BackupProduct>& catalog) {
  std::map<std::string, std::size_t> seen;  // byte order of the EAN
  for (std::size_t i = 0; i < catalog.size(); ++i) {
    auto& ean = catalog[i].ean;
    if (!ean) continue;
    *ean = platforms::trim_unicode(*ean);
    if (ean->empty()) {
      ean.reset();
      continue;
    }
    auto [at, fresh] = seen.emplace(*ean, i);
    if (!fresh)
      return fail(AppError::message(fmt::format("Produkty „{}” i „{}” mają ten sam EAN {}, a kopia magazynu nie "
                                                "odczyta go dwa razy; popraw EAN jednego z nich",
                                                catalog[at->second].name, catalog[i].name, *ean)));
  }
  return {};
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
  std::vector<records::BackupYard> yards;
  Status product(records::BackupProduct product) override {
    products.push_back(std::move(product));
    return {};
  }
  Status yard(records::BackupYard yard) override {
    yards.push_back(std::move(yard));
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
// reports and obeys a cancel). `on_no_catalog` is told when the file says
// it has no catalogue.
class InspectSink final : public MeteredSink {
 public:
  InspectSink(const BackupRunControl& control, std::uint64_t size, std::function<Status()> on_no_catalog = {})
      : MeteredSink(control, records::WarehouseBackupRun::Inspect, size), on_no_catalog_(std::move(on_no_catalog)) {}
  Status product(records::BackupProduct) override {
    ++meter_.now().products;
    return {};
  }
  Status no_catalog() override { return on_no_catalog_ ? on_no_catalog_() : Status{}; }

 private:
  std::function<Status()> on_no_catalog_;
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
    if (auto eans = export_eans_as_read(*out.backup.catalog); !eans) return fail(eans.error());
  }
  std::set<std::int64_t> wanted(options.yardIds.begin(), options.yardIds.end());
  auto yards = query_row_list(conn, "SELECT id, name FROM warehouse_yards WHERE owner_id = ?1 ORDER BY id", {owner},
                              read_number_and_text);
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
  b.yards = std::move(sink.yards);
  return b;
}

records::WarehouseBackupSummary summarize_warehouse_backup(const BackupOutline& outline) {
  records::WarehouseBackupSummary s;
  s.exportedAt = outline.exportedAt;
  s.products = outline.products;
  s.yards = outline.yard_names;
  s.yardCount = outline.yards;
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

// Whether `text` is a UUID as new_uuid_v4 writes it (lower-case hex).
bool is_uuid_text(std::string_view text) {
  constexpr std::size_t kUuid = 36;
  if (text.size() != kUuid) return false;
  for (std::size_t i = 0; i < kUuid; ++i) {
    const char c = text[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Whether `name` is one an export gives its temporary file: "<target>.<uuid>.tmp".
bool is_export_temp_name(const std::string& name) {
  constexpr std::size_t kUuid = 36;
  if (!name.ends_with(".tmp") || name.size() < kUuid + 6) return false;
  const std::size_t start = name.size() - 4 - kUuid;
  if (name[start - 1] != '.') return false;
  return is_uuid_text(std::string_view(name).substr(start, kUuid));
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

Result<std::vector<fs::path>> list_warehouse_backup_temps(const fs::path& records) {
  std::vector<fs::path> entries;
  std::error_code ec;
  fs::directory_iterator it(records, ec);
  if (ec == std::errc::no_such_file_or_directory) return entries;
  if (ec) return fail(AppError::io_failure(records.string(), ec));
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return fail(AppError::io_failure(records.string(), ec));
    if (it->path().filename().string().ends_with(TempRecord::kSuffix)) entries.push_back(it->path());
  }
  return entries;
}

Result<std::size_t> remove_warehouse_backup_temps(const std::vector<fs::path>& entries) {
  std::size_t removed = 0;
  std::optional<AppError> first_failure;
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

Result<std::size_t> sweep_warehouse_backup_temps(const fs::path& records) {
  auto entries = list_warehouse_backup_temps(records);
  if (!entries) return fail(entries.error());
  return remove_warehouse_backup_temps(*entries);
}

void set_backup_write_error_for_testing(int error_number) { backup_write_error_number = error_number; }

void set_backup_import_pause_for_testing(std::function<void()> pause) {
  std::lock_guard lock(import_pause_mutex);
  import_pause_step = std::move(pause);
}

void set_backup_import_steps_for_testing(std::function<void(std::string_view)> observer) {
  std::lock_guard lock(import_pause_mutex);
  import_step_observer = std::move(observer);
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

// The staging of one import: a row that names its photo folder, written
// (and committed) before the first photo, and the rows of the file in temp
// tables of the import's own connection, which take no lock of the database
// file. The swap deletes the row in its commit; until then the folder and
// the temp tables are the staging's to drop.
constexpr std::string_view kImportFolderPrefix = "import-";

constexpr std::string_view kStagingTables[] = {"warehouse_import_products", "warehouse_import_yards",
                                               "warehouse_import_objects", "warehouse_import_placements",
                                               "warehouse_import_stats"};

Status drop_staging_tables(Connection& conn) {
  for (auto table : kStagingTables) {
    auto dropped = conn.execute(fmt::format("DROP TABLE IF EXISTS temp.{}", table), {});
    if (!dropped) return fail(dropped.error());
  }
  return {};
}

Status create_staging_tables(Connection& conn) {
  if (auto dropped = drop_staging_tables(conn); !dropped) return dropped;
  static constexpr std::string_view kCreate[] = {
      "CREATE TEMP TABLE warehouse_import_products (seq INTEGER PRIMARY KEY, product_key INTEGER NOT NULL UNIQUE,"
      " name TEXT NOT NULL, sku TEXT NOT NULL, ean TEXT, quantity INTEGER NOT NULL, low_stock_threshold INTEGER NOT"
      " NULL, sync_stock INTEGER NOT NULL, photo_path TEXT, new_id INTEGER)",
      "CREATE TEMP TABLE warehouse_import_yards (seq INTEGER PRIMARY KEY, name TEXT NOT NULL, new_id INTEGER)",
      "CREATE TEMP TABLE warehouse_import_objects (seq INTEGER PRIMARY KEY, yard_seq INTEGER NOT NULL,"
      " object TEXT NOT NULL)",
      "CREATE TEMP TABLE warehouse_import_placements (seq INTEGER PRIMARY KEY, yard_seq INTEGER NOT NULL,"
      " place_id TEXT NOT NULL, product_key INTEGER NOT NULL, level INTEGER)",
  };
  for (auto sql : kCreate) {
    auto created = conn.execute(sql, {});
    if (!created) return fail(labelled(created.error(), "przygotowanie importu magazynu"));
  }
  return {};
}

// Removes `path` when it lies in the owner's own folder of `images_dir`,
// following no link at any level (the images folder, the owner's, an
// import's, the photo): a link on the way leaves everything as it is, and
// a link that is the entry itself goes without what it points to. True when
// nothing of ours is left of it.
bool remove_owner_entry(const fs::path& images_dir, std::int64_t owner, const fs::path& path, RemovalScope scope,
                        const std::function<bool()>& stop = {}, std::size_t* files = nullptr) {
  const auto removed = remove_confined(images_dir, path, scope, std::to_string(owner), stop, files);
  return removed != ConfinedRemoval::Failed && removed != ConfinedRemoval::Stopped;
}

bool is_stopping(const BackupRunControl& control) { return control.stopping && control.stopping(); }

// Whether `folder` is one an import of `owner` gives its photos:
// <images>/<owner>/import-<uuid>.
bool is_import_folder_of(const fs::path& images_dir, std::int64_t owner, const fs::path& folder) {
  if (folder.parent_path() != images_dir / std::to_string(owner)) return false;
  const auto name = folder.filename().string();
  return name.starts_with(kImportFolderPrefix) && is_uuid_text(name.substr(kImportFolderPrefix.size()));
}

class ImportStaging {
 public:
  static Result<ImportStaging> begin(Connection& conn, std::int32_t owner, const fs::path& images_dir) {
    ImportStaging staging;
    staging.id_ = new_uuid_v4();
    staging.owner_ = owner;
    staging.images_dir_ = images_dir;
    staging.folder_ = images_dir / std::to_string(owner) / (std::string(kImportFolderPrefix) + staging.id_);
    auto tables = create_staging_tables(conn);
    if (!tables) return fail(tables.error());
    auto tx = ImmediateTransaction::begin(conn);
    if (!tx) return fail(labelled(tx.error(), "zapis importu magazynu w toku"));
    auto recorded = conn.execute("INSERT INTO warehouse_import_stagings (id, owner_id, folder) VALUES (?1, ?2, ?3)",
                                 {staging.id_, owner, staging.folder_.string()});
    if (!recorded) return fail(labelled(recorded.error(), "zapis importu magazynu w toku"));
    auto committed = tx->commit();
    if (!committed) return fail(labelled(committed.error(), "zapis importu magazynu w toku"));
    return staging;
  }

  const std::string& id() const { return id_; }
  const fs::path& folder() const { return folder_; }

  // The photo folder, opened afresh for each photo one level at a time
  // from the images folder (created where missing), so that a link swapped
  // in at any level meanwhile (the images folder, the owner's, the
  // import's) is found before anything is written through it: the import
  // then fails and says so. The caller closes the descriptor.
  Result<int> open_folder() const {
    const auto opened = open_confined_folder(images_dir_, folder_);
    if (opened.result == ConfinedFolder::Result::Opened) return opened.fd;
    if (opened.result == ConfinedFolder::Result::Outside)
      return fail(AppError::message(fmt::format(
          "Folder zdjęć magazynu {} jest dowiązaniem symbolicznym albo nie jest folderem; import przerwano, żeby "
          "nie zapisać zdjęć poza folderem danych programu",
          opened.link.string())));
    return fail(labelled(AppError::io_failure(folder_.string(), opened.error), "katalog zdjęć magazynu"));
  }

  // The file has no catalogue: the swap replaces the map alone, so the
  // catalogue takes writes again at once.
  Status release_catalog(Connection& conn) const {
    auto tx = ImmediateTransaction::begin(conn);
    if (!tx) return fail(labelled(tx.error(), "zapis importu magazynu w toku"));
    auto narrowed = conn.execute("UPDATE warehouse_import_stagings SET holds_catalog = 0 WHERE id = ?1", {id_});
    if (!narrowed) return fail(labelled(narrowed.error(), "zapis importu magazynu w toku"));
    auto committed = tx->commit();
    if (!committed) return fail(labelled(committed.error(), "zapis importu magazynu w toku"));
    return {};
  }

  // The import is over (failed or cancelled): the owner's warehouse takes
  // writes again at once, though the folder may take a while to go.
  static void release(Connection& conn, const std::string& id) {
    auto tx = ImmediateTransaction::begin(conn);
    if (!tx) return;  // the row stays running until discard deletes it, or the next start
    if (!conn.execute("UPDATE warehouse_import_stagings SET running = 0 WHERE id = ?1", {id})) return;
    (void)tx->commit();  // as above
  }

  // Removes the folder, then the row: a stop between the two (or during the
  // removal, which `stop` ends between two photos) leaves the row, and the
  // next start removes what is left.
  static void discard(Connection& conn, const std::string& id, const fs::path& folder,
                      const std::function<bool()>& stop = {}) {
    const auto owner_folder = folder.parent_path();
    const auto removed = remove_confined(owner_folder.parent_path(), folder, RemovalScope::Tree,
                                         owner_folder.filename().string(), stop);
    if (removed == ConfinedRemoval::Failed || removed == ConfinedRemoval::Stopped) return;
    (void)conn.execute("DELETE FROM warehouse_import_stagings WHERE id = ?1", {id});  // the next start tries again
  }

 private:
  std::string id_;
  std::int32_t owner_ = 0;
  fs::path images_dir_;
  fs::path folder_;
};

// Starts the disk write of the `length` bytes at `offset` of `fd`, just
// written, and waits for what was written before them. Best effort: where
// the system cannot, the pages go as it flushes them.
void write_behind(int fd, std::size_t offset, std::size_t length) {
  (void)::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
  if (offset > 0)
    (void)::sync_file_range(fd, 0, static_cast<off_t>(offset),
                            SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
}

// The import as the reader hands it the products and the yards: each photo
// written into the staging folder as its product comes, each row into the
// staging tables; nothing of the live warehouse changes here.
class StagingSink final : public MeteredSink {
 public:
  StagingSink(Connection& conn, ImportStaging& staging, const BackupRunControl& control, std::uint64_t size,
              disk::Claim& room)
      : MeteredSink(control, records::WarehouseBackupRun::Import, size), conn_(conn), staging_(staging), room_(room) {}

  Status begin_catalog() override {
    has_catalog_ = true;
    return {};
  }

  Status no_catalog() override { return staging_.release_catalog(conn_); }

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
    auto staged = conn_.execute(
        "INSERT INTO temp.warehouse_import_products (product_key, name, sku, ean, quantity, low_stock_threshold,"
        " sync_stock, photo_path) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
        {p.key, platforms::trim_unicode(p.name), platforms::trim_unicode(p.sku), ean, p.quantity, p.lowStockThreshold,
         p.syncStock, photo},
        Caching::Cached);
    if (!staged) return fail(labelled(staged.error(), "import produktu magazynu"));
    ++meter_.now().products;
    run_import_step("staging");
    return {};
  }

  Status yard(records::BackupYard yard) override {
    if (is_cancelled(control_)) return fail(backup_cancelled());
    auto name = check_warehouse_yard_name(yard.name);
    if (!name) return fail(backup_file_invalid());
    const auto seq = ++yards_;
    auto staged = conn_.execute("INSERT INTO temp.warehouse_import_yards (seq, name) VALUES (?1, ?2)", {seq, *name},
                                Caching::Cached);
    if (!staged) return fail(labelled(staged.error(), "import podwórka magazynu"));
    for (const auto& object : yard.objects) {
      auto inserted = conn_.execute("INSERT INTO temp.warehouse_import_objects (yard_seq, object) VALUES (?1, ?2)",
                                    {seq, json::write_text(object)}, Caching::Cached);
      if (!inserted) return fail(labelled(inserted.error(), "import obiektu mapy magazynu"));
    }
    for (const auto& placement : *yard.placements) {
      auto inserted = conn_.execute(
          "INSERT INTO temp.warehouse_import_placements (yard_seq, place_id, product_key, level) VALUES (?1, ?2, ?3, ?4)",
          {seq, placement.placeId, placement.productKey, placement.level}, Caching::Cached);
      if (!inserted) return fail(labelled(inserted.error(), "import produktu w miejscu magazynu"));
    }
    return {};
  }

  bool has_catalog() const { return has_catalog_; }
  ProgressMeter& meter() { return meter_; }

 private:
  Result<std::string> write_photo(const records::BackupProduct& p) {
    auto bytes = base64::decode(p.photo->data);
    if (!bytes) return fail(backup_file_invalid());
    if (bytes->size() > kBackupPhotoMaxBytes) return fail(backup_photo_too_large(p.name));
    auto folder = staging_.open_folder();
    if (!folder) return fail(folder.error());
    const auto name = new_uuid_v4() + "." + platforms::lower_ascii(p.photo->extension);
    auto file = staging_.folder() / name;
    const int fd = ::openat(*folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    const int open_error = errno;
    ::close(*folder);
    if (fd < 0) return fail(labelled(AppError::io_failure(file.string(), open_error), "zapis zdjęcia produktu z kopii"));
    // Block by block, each only where the disk's room above its reserve
    // holds it: a photo past it fails as a full disk would. Each block is
    // sent to the disk as soon as it is written and the blocks before it are
    // waited for, so the photos never pile up as gigabytes of unwritten
    // pages: a commit of another connection meanwhile (a product saved, its
    // flush of the database file) would otherwise wait behind them.
    const std::size_t block = std::max<std::size_t>(control_.write_block, 1);
    std::size_t done = 0;
    int error = 0;
    while (done < bytes->size()) {
      const std::size_t chunk = std::min(block, bytes->size() - done);
      if (!room_.room_for(chunk)) {
        error = ENOSPC;
        break;
      }
      const ssize_t n = ::write(fd, bytes->data() + done, chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error = n < 0 ? errno : EIO;
        break;
      }
      room_.wrote(static_cast<std::size_t>(n));
      write_behind(fd, done, static_cast<std::size_t>(n));
      done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && !error) error = errno;
    if (error) return fail(labelled(AppError::io_failure(file.string(), error), "zapis zdjęcia produktu z kopii"));
    return file.string();
  }

  Connection& conn_;
  ImportStaging& staging_;
  disk::Claim& room_;
  bool has_catalog_ = false;
  std::int64_t yards_ = 0;
};

// The foreign keys of the connection switched off for one transaction begun
// after this and ended before it goes (the setting holds only outside a
// transaction), and back as they were afterwards.
class ForeignKeysOff {
 public:
  explicit ForeignKeysOff(Connection& conn) : conn_(conn) {
    auto on = query_one_row(conn, "PRAGMA foreign_keys", {}, [](const Row& row) { return row.column_i64(0); });
    was_on_ = on && *on != 0;
    if (was_on_) (void)conn.execute("PRAGMA foreign_keys = OFF", {});
  }
  ForeignKeysOff(const ForeignKeysOff&) = delete;
  ForeignKeysOff& operator=(const ForeignKeysOff&) = delete;
  ~ForeignKeysOff() {
    if (was_on_) (void)conn_.execute("PRAGMA foreign_keys = ON", {});  // a failure here is a broken connection
  }

 private:
  Connection& conn_;
  bool was_on_ = false;
};

// The product triggers whose per-row work the swap does once for all rows:
// the search index and its stamps, the page's counts and its mark, and the
// stand-in for REPLACE (no id or EAN of the owner is left to collide with:
// the reader refuses a repeated EAN, and a repeat would still fail the
// unique index).
// Each is dropped inside the swap's transaction and created again from its
// own stored text before the commit, so no other connection ever sees the
// table without it. Any other trigger keeps firing row by row.
constexpr std::string_view kBulkProductTriggers[] = {
    "warehouse_products_fts_ai",          "warehouse_products_fts_ad",          "warehouse_product_counts_ai",
    "warehouse_product_counts_ad",        "warehouse_products_replaced_bi",     "warehouse_products_search_stamp_ai",
    "warehouse_products_search_stamp_ad",
};

// A schema object (a trigger, an index) dropped for the swap's bulk work and
// created again from its stored text before the commit.
struct StoredObject {
  std::string type;
  std::string name;
  std::string sql;
};

// Drops the objects of warehouse_products that `where` picks out of the
// schema, in the order they were made; gives what recreates them.
Result<std::vector<StoredObject>> drop_product_objects(Connection& conn, std::string_view where) {
  auto stored = query_row_list(
      conn,
      fmt::format("SELECT type, name, sql FROM sqlite_schema WHERE tbl_name = 'warehouse_products' AND sql IS NOT NULL"
                  " AND {} ORDER BY rowid",
                  where),
      {}, [](const Row& row) -> Result<StoredObject> {
        auto type = row.column_text(0);
        if (!type) return fail(type.error());
        auto name = row.column_text(1);
        if (!name) return fail(name.error());
        auto sql = row.column_text(2);
        if (!sql) return fail(sql.error());
        return StoredObject{std::move(*type), std::move(*name), std::move(*sql)};
      });
  if (!stored) return fail(stored.error());
  for (const auto& object : *stored) {
    auto dropped = conn.execute(fmt::format("DROP {} {}", object.type, object.name), {});
    if (!dropped) return fail(dropped.error());
  }
  return std::move(*stored);
}

Result<std::vector<StoredObject>> drop_bulk_product_triggers(Connection& conn) {
  std::string names;
  for (auto name : kBulkProductTriggers) names += fmt::format("{}'{}'", names.empty() ? "" : ", ", name);
  auto stored = drop_product_objects(conn, fmt::format("type = 'trigger' AND name IN ({})", names));
  if (!stored) return fail(stored.error());
  // Its work is done here in bulk only where the trigger is there to do it
  // (the drops roll back with the failed swap).
  if (stored->size() != std::size(kBulkProductTriggers))
    return fail(AppError::fixed("brak wyzwalacza produktów magazynu, którego pracę wykonuje import"));
  return std::move(*stored);
}

Status restore_product_objects(Connection& conn, const std::vector<StoredObject>& stored) {
  for (const auto& object : stored) {
    auto created = conn.execute(object.sql, {});
    if (!created) return fail(created.error());
  }
  return {};
}

// The indexes of the products, dropped while a whole table's worth of rows
// goes and comes (each index made again in one sorted pass is cheaper than
// kept row by row), with their statistics for the query planner kept aside
// (a dropped index loses them) and put back with them.
class ProductIndexesAside {
 public:
  static Result<ProductIndexesAside> drop(Connection& conn) {
    ProductIndexesAside aside;
    auto stats = query_one_row(conn, "SELECT EXISTS (SELECT 1 FROM sqlite_schema WHERE name = 'sqlite_stat1')", {},
                               [](const Row& row) { return row.column_bool(0); });
    if (!stats) return fail(stats.error());
    aside.stats_ = *stats;
    if (aside.stats_) {
      auto kept = conn.execute(
          "CREATE TEMP TABLE warehouse_import_stats AS SELECT tbl, idx, stat FROM sqlite_stat1"
          " WHERE tbl = 'warehouse_products'",
          {});
      if (!kept) return fail(kept.error());
    }
    auto indexes = drop_product_objects(conn, "type = 'index'");
    if (!indexes) return fail(indexes.error());
    aside.indexes_ = std::move(*indexes);
    return aside;
  }
  Status restore(Connection& conn) const {
    if (auto made = restore_product_objects(conn, indexes_); !made) return made;
    if (!stats_) return {};
    auto cleared = conn.execute("DELETE FROM sqlite_stat1 WHERE tbl = 'warehouse_products'", {});
    if (!cleared) return fail(cleared.error());
    auto put = conn.execute("INSERT INTO sqlite_stat1 (tbl, idx, stat) SELECT tbl, idx, stat FROM temp.warehouse_import_stats", {});
    if (!put) return fail(put.error());
    auto dropped = conn.execute("DROP TABLE temp.warehouse_import_stats", {});
    if (!dropped) return fail(dropped.error());
    return {};
  }

 private:
  std::vector<StoredObject> indexes_;
  bool stats_ = false;
};

// The owner's counts of the products page moved by the owner's rows as they
// are now, down (`sign` -1, before the rows go) or up (+1, after the new ones
// came): what the count triggers leave, row by row, zero rows included.
Status move_owner_product_counts(Connection& conn, std::int32_t owner, int sign) {
  const auto counted = fmt::format("WITH r (owner_id, stock, k) AS ({}) ", products::ListSql::counts_recount);
  auto moved =
      sign < 0 ? conn.execute(counted + "UPDATE warehouse_product_counts AS c SET n = c.n - r.k FROM r"
                                        " WHERE r.owner_id = ?1 AND c.owner_id = r.owner_id AND c.stock = r.stock",
                              {owner})
               : conn.execute(counted + "INSERT INTO warehouse_product_counts (owner_id, stock, n) SELECT owner_id,"
                                        " stock, k FROM r WHERE owner_id = ?1"
                                        " ON CONFLICT (owner_id, stock) DO UPDATE SET n = n + excluded.n",
                              {owner});
  if (!moved) return fail(labelled(moved.error(), "liczniki produktów magazynu"));
  return {};
}

// The catalogue replaced in bulk: the owner's products out and the staged
// ones in (consecutive ids in the staged order), the search index, counts
// and mark moved once for all rows as the dropped triggers would have moved
// them row by row. Rows that hang on products are gone before this.
Status replace_catalogue(Connection& conn, std::int32_t owner) {
  auto old_count = query_one_row(conn, "SELECT count(*) FROM warehouse_products WHERE owner_id = ?1", {owner},
                                 [](const Row& row) { return row.column_i64(0); });
  if (!old_count) return fail(old_count.error());
  auto count = query_one_row(conn, "SELECT count(*) FROM temp.warehouse_import_products", {},
                             [](const Row& row) { return row.column_i64(0); });
  if (!count) return fail(count.error());
  // The index is written again from the table when the owner's rows are all
  // of it (one owner's program, as a rule); otherwise row by row, once.
  auto others = query_one_row(conn,
                              "SELECT EXISTS (SELECT 1 FROM warehouse_products WHERE owner_id < ?1)"
                              " OR EXISTS (SELECT 1 FROM warehouse_products WHERE owner_id > ?1)",
                              {owner},
                              [](const Row& row) { return row.column_bool(0); });
  if (!others) return fail(others.error());
  auto triggers = drop_bulk_product_triggers(conn);
  if (!triggers) return fail(labelled(triggers.error(), "import produktu magazynu"));
  // The whole table goes and comes: its indexes are made again once.
  std::optional<ProductIndexesAside> indexes;
  if (!*others) {
    auto aside = ProductIndexesAside::drop(conn);
    if (!aside) return fail(labelled(aside.error(), "import produktu magazynu"));
    indexes = std::move(*aside);
  }
  if (auto moved = move_owner_product_counts(conn, owner, -1); !moved) return moved;
  // The search's stamps of the products that go (and again of those that
  // come, below), as their triggers would stamp them row by row.
  if (auto stamped = conn.execute(products::kSearchStampAll, {}); !stamped)
    return fail(labelled(stamped.error(), "indeks wyszukiwania produktów magazynu"));
  if (*others) {
    auto unindexed = conn.execute(
        "INSERT INTO warehouse_products_fts (warehouse_products_fts, rowid, search_norm) SELECT 'delete', id,"
        " search_norm FROM warehouse_products WHERE owner_id = ?1",
        {owner});
    if (!unindexed) return fail(labelled(unindexed.error(), "indeks wyszukiwania produktów magazynu"));
  }
  auto products = conn.execute("DELETE FROM warehouse_products WHERE owner_id = ?1", {owner});
  if (!products) return fail(labelled(products.error(), "usunięcie katalogu magazynu przed importem"));
  if (*count > 0) {
    // One statement for the catalogue: the rows take consecutive ids in the
    // staged order (the lock is ours, and nothing else inserts products), so
    // each staged product's new id is the first one plus its place.
    auto inserted = conn.execute(
        "INSERT INTO warehouse_products (owner_id, name, sku, ean, quantity, low_stock_threshold, sync_stock,"
        " photo_path) SELECT ?1, name, sku, ean, quantity, low_stock_threshold, sync_stock, photo_path FROM"
        " temp.warehouse_import_products ORDER BY seq",
        {owner});
    if (!inserted) return fail(labelled(inserted.error(), "import produktu magazynu"));
    const std::int64_t first = conn.last_insert_rowid() - *count + 1;
    auto consecutive =
        query_one_row(conn, "SELECT count(*) FROM warehouse_products WHERE owner_id = ?1 AND id BETWEEN ?2 AND ?3",
                      {owner, first, first + *count - 1}, [](const Row& row) { return row.column_i64(0); });
    if (!consecutive) return fail(consecutive.error());
    if (*consecutive != *count)
      return fail(labelled(AppError::fixed("identyfikatory produktów nie są kolejne"), "import produktu magazynu"));
    auto ids = conn.execute("UPDATE temp.warehouse_import_products SET new_id = ?1 + seq - 1", {first});
    if (!ids) return fail(labelled(ids.error(), "import produktu magazynu"));
    if (*others) {
      auto indexed = conn.execute(
          "INSERT INTO warehouse_products_fts (rowid, search_norm) SELECT id, search_norm FROM warehouse_products"
          " WHERE id BETWEEN ?1 AND ?2",
          {first, first + *count - 1});
      if (!indexed) return fail(labelled(indexed.error(), "indeks wyszukiwania produktów magazynu"));
    }
  }
  if (indexes) {
    auto made = indexes->restore(conn);
    if (!made) return fail(labelled(made.error(), "import produktu magazynu"));
  }
  if (!*others) {
    auto rebuilt = conn.execute("INSERT INTO warehouse_products_fts (warehouse_products_fts) VALUES ('rebuild')", {});
    if (!rebuilt) return fail(labelled(rebuilt.error(), "indeks wyszukiwania produktów magazynu"));
  }
  if (auto moved = move_owner_product_counts(conn, owner, +1); !moved) return moved;
  if (auto stamped = conn.execute(products::kSearchStampAll, {}); !stamped)
    return fail(labelled(stamped.error(), "indeks wyszukiwania produktów magazynu"));
  // The page's mark moves once for each row gone and each row come.
  auto marked = conn.execute("UPDATE list_versions SET n = n + ?1 WHERE list = 'warehouse_products'",
                             {*old_count + *count});
  if (!marked) return fail(labelled(marked.error(), "liczniki produktów magazynu"));
  auto restored = restore_product_objects(conn, *triggers);
  if (!restored) return fail(labelled(restored.error(), "import produktu magazynu"));
  return {};
}

// The pieces each order on the ledger took off the products the swap
// replaces, kept per product (never as offer units), with the offers it
// took them through, so that they go back to the one product that stands
// for the replaced one or are listed. Where exactly one offer of the order
// links the product now, its row holds every piece the order took of it
// (however the offer is linked now): 'single' when the pieces were taken
// through offers that linked the product alone, 'set' when through a set
// (where the rows do not tell, as those taken before they kept it, by the
// offer's links now). Where several do, one row
// per offer with its items' share (their quantities times their links to
// it), when the shares add up to the pieces taken. Otherwise (no offer of
// the order links it now, or shares that do not add up) one 'moved' row
// without an offer; pieces whose product was deleted before the import,
// one 'deleted' row. Each row keeps the offers its pieces went through
// with the pieces per item (a row that holds all the order took of the
// product, the record the ledger kept when it took them; a share, its
// offer's links now), where they can be told. Each statement goes from the
// ledger's rows by their keys.
constexpr std::string_view kKeepReplacedPieces =
    "WITH taken AS MATERIALIZED (SELECT lp.order_id, lp.product_id, lp.quantity, lp.name, lp.sku,"
    "   lp.through_set, lp.through, l.state = 'applied' AS held, EXISTS (SELECT 1 FROM warehouse_products p"
    "   WHERE p.id = lp.product_id AND p.owner_id = lp.owner_id) AS present FROM warehouse_order_stock_ledger_products lp"
    "   JOIN warehouse_order_stock_ledger l ON l.owner_id = lp.owner_id AND l.order_id = lp.order_id"
    "   WHERE lp.owner_id = ?1),"
    " via AS MATERIALIZED (SELECT t.order_id, t.product_id, f.id AS offer_id, f.external_id AS item_offer,"
    "   (SELECT count(*) FROM warehouse_product_offers po WHERE po.owner_id = ?1"
    "     AND po.offer_id = f.id AND po.product_id = t.product_id) AS links,"
    "   sum(i.quantity) * (SELECT count(*) FROM warehouse_product_offers po WHERE po.owner_id = ?1"
    "     AND po.offer_id = f.id AND po.product_id = t.product_id) AS pieces,"
    "   (SELECT count(DISTINCT po.product_id) FROM warehouse_product_offers po WHERE po.owner_id = ?1"
    "     AND po.offer_id = f.id) AS products"
    "   FROM taken t JOIN orders o ON o.id = t.order_id AND o.owner_id = ?1"
    "   JOIN order_items i ON i.order_id = o.id"
    "   JOIN offers f ON f.owner_id = o.owner_id AND f.account_id = o.account_id AND f.job_id IS NULL"
    "     AND f.external_id = i.offer_id"
    "   WHERE t.present GROUP BY t.order_id, t.product_id, f.id),"
    " told AS MATERIALIZED (SELECT v.order_id, v.product_id, count(*) AS offers, sum(v.pieces) AS pieces"
    "   FROM via v WHERE v.pieces > 0 GROUP BY v.order_id, v.product_id)"
    " INSERT INTO warehouse_order_stock_ledger_replaced"
    "   (owner_id, order_id, product_id, offer_id, quantity, name, sku, held, reason, imported_at, through)"
    " SELECT ?1, v.order_id, v.product_id, v.offer_id, CASE WHEN x.offers = 1 THEN t.quantity ELSE v.pieces END,"
    "   t.name, t.sku, t.held, CASE WHEN coalesce(t.through_set, v.products > 1) THEN 'set' ELSE 'single' END, ?2,"
    "   CASE WHEN x.offers > 1 OR (t.through IS NULL AND t.quantity = v.pieces)"
    "     THEN json_array(json_array(v.item_offer, v.links)) ELSE t.through END"
    " FROM told x JOIN taken t ON t.order_id = x.order_id AND t.product_id = x.product_id"
    " JOIN via v ON v.order_id = x.order_id AND v.product_id = x.product_id AND v.pieces > 0"
    " WHERE x.offers = 1 OR x.pieces = t.quantity"
    " UNION ALL"
    " SELECT ?1, t.order_id, t.product_id, 0, t.quantity, t.name, t.sku, t.held,"
    "   CASE WHEN t.present THEN 'moved' ELSE 'deleted' END, ?2, t.through FROM taken t"
    " WHERE NOT EXISTS (SELECT 1 FROM told x WHERE x.order_id = t.order_id AND x.product_id = t.product_id"
    "   AND (x.offers = 1 OR x.pieces = t.quantity))";

// What each offer linked when the swap unlinks it, so that the orders that
// take nothing through it later name the products to set right by hand.
constexpr std::string_view kKeepUnlinkedOfferProducts =
    "INSERT INTO warehouse_import_unlinked_offer_products (owner_id, offer_id, product_id, name, sku, pieces)"
    " SELECT po.owner_id, po.offer_id, p.id, p.name, p.sku, count(*) FROM warehouse_product_offers po"
    " JOIN warehouse_products p ON p.id = po.product_id AND p.owner_id = po.owner_id WHERE po.owner_id = ?1"
    " GROUP BY po.offer_id, p.id";

// The swap: one immediate transaction replaces the owner's warehouse with
// what was staged, lists the photos it replaced and deletes the staging's
// row, so the staged photos are the catalogue's from its commit on. Returns
// the replaced photo paths.
//
// The rows go child first, each table in one statement, with the foreign
// keys off for the transaction: a cascade checked row by row for every
// product is most of what a large catalogue's delete costs. The tables that
// refer to the replaced ones are all cleared here (a test holds the list to
// the schema), and the rows written are checked against their keys before
// the commit.
Result<std::vector<std::string>> swap_staged_import(Connection& conn, std::int32_t owner, const ImportStaging& staging,
                                                    bool has_catalog, const BackupRunControl& control) {
  const ForeignKeysOff keys_off(conn);
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(labelled(tx.error(), "zamiana magazynu na import"));
  const LockHolderScope holder(kWarehouseImportHolder);
  // A staging that is gone was removed by someone else: nothing is swapped.
  auto ours = conn.execute("DELETE FROM warehouse_import_stagings WHERE id = ?1 AND owner_id = ?2", {staging.id(), owner});
  if (!ours) return fail(labelled(ours.error(), "zamiana magazynu na import"));
  if (conn.changes() != 1) return fail(backup_cancelled());
  // What the swap replaces stays known after it: a write that names a yard
  // or product of before is told the import replaced it.
  auto yards_known = conn.execute(
      "INSERT OR IGNORE INTO warehouse_import_replaced (owner_id, kind, row_id) SELECT owner_id, 'yard', id"
      " FROM warehouse_yards WHERE owner_id = ?1",
      {owner});
  if (!yards_known) return fail(labelled(yards_known.error(), "zapis tego, co zastąpił import magazynu"));
  for (auto table : {"warehouse_placements", "warehouse_map_objects", "warehouse_yards"}) {
    auto cleared = conn.execute(fmt::format("DELETE FROM {} WHERE owner_id = ?1", table), {owner});
    if (!cleared) return fail(labelled(cleared.error(), "usunięcie mapy magazynu przed importem"));
  }
  std::vector<std::string> replaced;
  if (has_catalog) {
    auto photos = query_row_list(
        conn, "SELECT photo_path FROM warehouse_products WHERE owner_id = ?1 AND photo_path IS NOT NULL", {owner},
        [](const Row& row) { return row.column_text(0); });
    if (!photos) return fail(photos.error());
    replaced = std::move(*photos);
    auto listed = conn.execute(
        "INSERT OR IGNORE INTO warehouse_photo_removals (owner_id, path) SELECT owner_id, photo_path FROM"
        " warehouse_products WHERE owner_id = ?1 AND photo_path IS NOT NULL",
        {owner});
    if (!listed) return fail(labelled(listed.error(), "zapis zdjęć do usunięcia po imporcie"));
    // The file holds no offer links: the offers linked now take nothing off
    // stock until they are linked again, and the ledger says so for them.
    auto products_known = conn.execute(
        "INSERT OR IGNORE INTO warehouse_import_replaced (owner_id, kind, row_id) SELECT owner_id, 'product', id"
        " FROM warehouse_products WHERE owner_id = ?1",
        {owner});
    if (!products_known) return fail(labelled(products_known.error(), "zapis tego, co zastąpił import magazynu"));
    // One time names this import on what it leaves: the offers it unlinks,
    // what the orders on the ledger took off the products it replaces, and
    // the owner's last import.
    auto stamp = query_one_row(conn, "SELECT strftime('%Y-%m-%dT%H:%M:%fZ', 'now')", {},
                               [](const Row& row) { return row.column_text(0); });
    if (!stamp) return fail(labelled(stamp.error(), "zapis ofert bez powiązań po imporcie"));
    auto unlinked = conn.execute(
        "INSERT INTO warehouse_import_unlinked_offers (owner_id, offer_id, imported_at)"
        " SELECT DISTINCT owner_id, offer_id, ?2 FROM warehouse_product_offers WHERE owner_id = ?1"
        " ON CONFLICT (owner_id, offer_id) DO UPDATE SET imported_at = excluded.imported_at",
        {owner, *stamp});
    if (!unlinked) return fail(labelled(unlinked.error(), "zapis ofert bez powiązań po imporcie"));
    auto last_import = conn.execute(
        "INSERT INTO owner_settings (owner_id, key, value) VALUES (?1, ?2, ?3)"
        " ON CONFLICT (owner_id, key) DO UPDATE SET value = excluded.value",
        {owner, kLastCatalogImportKey, *stamp});
    if (!last_import) return fail(labelled(last_import.error(), "zapis ofert bez powiązań po imporcie"));
    // What an earlier import left to settle keeps the shape its pieces were
    // taken in, whatever the offer links at this import: the offer links
    // nothing once the swap is done, and a link made afterwards tells.
    // What returns' receipts gave back to the products that go, kept for
    // the product that will stand for each.
    if (auto given = returns::keep_receipt_stock_before_import(conn, owner); !given)
      return fail(labelled(given.error(), "zapis zwrotów na stanie zastąpionym importem"));
    auto held = conn.execute(kKeepReplacedPieces, {owner, *stamp});
    if (!held) return fail(labelled(held.error(), "zapis zamówień na stanie zastąpionym importem"));
    // The product rows kept above name products that go now.
    auto moved = conn.execute("DELETE FROM warehouse_order_stock_ledger_products WHERE owner_id = ?1", {owner});
    if (!moved) return fail(labelled(moved.error(), "zapis zamówień na stanie zastąpionym importem"));
    auto composed = conn.execute(
        "DELETE FROM warehouse_import_unlinked_offer_products WHERE owner_id = ?1 AND offer_id IN"
        " (SELECT offer_id FROM warehouse_product_offers WHERE owner_id = ?1)",
        {owner});
    if (!composed) return fail(labelled(composed.error(), "zapis ofert bez powiązań po imporcie"));
    auto composition = conn.execute(kKeepUnlinkedOfferProducts, {owner});
    if (!composition) return fail(labelled(composition.error(), "zapis ofert bez powiązań po imporcie"));
    for (auto table : {"warehouse_delivery_accept_keys", "warehouse_delivery_lines", "warehouse_deliveries",
                       "warehouse_product_offers"}) {
      auto cleared = conn.execute(fmt::format("DELETE FROM {} WHERE owner_id = ?1", table), {owner});
      if (!cleared) return fail(labelled(cleared.error(), "usunięcie katalogu magazynu przed importem"));
    }
    // The links went with the catalogue: nothing of them is left to settle.
    auto relinked = conn.execute("DELETE FROM warehouse_order_stock_relinked WHERE owner_id = ?1", {owner});
    if (!relinked) return fail(labelled(relinked.error(), "usunięcie katalogu magazynu przed importem"));
    if (auto swapped = replace_catalogue(conn, owner); !swapped) return fail(swapped.error());
  }
  auto yard_count = query_one_row(conn, "SELECT count(*) FROM temp.warehouse_import_yards", {},
                                  [](const Row& row) { return row.column_i64(0); });
  if (!yard_count) return fail(yard_count.error());
  for (std::int64_t seq = 1; seq <= *yard_count; ++seq) {
    auto inserted = conn.execute(
        "INSERT INTO warehouse_yards (owner_id, name) SELECT ?1, name FROM temp.warehouse_import_yards WHERE seq = ?2",
        {owner, seq}, Caching::Cached);
    if (!inserted) return fail(labelled(inserted.error(), "import podwórka magazynu"));
    auto id = conn.execute("UPDATE temp.warehouse_import_yards SET new_id = ?1 WHERE seq = ?2",
                           {conn.last_insert_rowid(), seq}, Caching::Cached);
    if (!id) return fail(labelled(id.error(), "import podwórka magazynu"));
  }
  auto objects = conn.execute(
      "INSERT INTO warehouse_map_objects (owner_id, yard_id, id, kind, points, name, code, levels, filled, note,"
      " x, y, width, height) SELECT ?1, y.new_id, json_extract(o.object, '$.id'), json_extract(o.object, '$.kind'),"
      " json_extract(o.object, '$.points'), json_extract(o.object, '$.name'), json_extract(o.object, '$.code'),"
      " json_extract(o.object, '$.levels'), json_extract(o.object, '$.filled'), json_extract(o.object, '$.note'),"
      " json_extract(o.object, '$.x'), json_extract(o.object, '$.y'), json_extract(o.object, '$.width'),"
      " json_extract(o.object, '$.height') FROM temp.warehouse_import_objects o"
      " JOIN temp.warehouse_import_yards y ON y.seq = o.yard_seq ORDER BY o.seq",
      {owner});
  if (!objects) return fail(labelled(objects.error(), "import obiektu mapy magazynu"));
  auto placements = conn.execute(
      "INSERT INTO warehouse_placements (owner_id, place_id, product_id, level) SELECT ?1, l.place_id, p.new_id,"
      " l.level FROM temp.warehouse_import_placements l JOIN temp.warehouse_import_products p"
      " ON p.product_key = l.product_key ORDER BY l.seq",
      {owner});
  if (!placements) return fail(labelled(placements.error(), "import produktu w miejscu magazynu"));
  auto staged_placements = query_one_row(conn, "SELECT count(*) FROM temp.warehouse_import_placements", {},
                                         [](const Row& row) { return row.column_i64(0); });
  if (!staged_placements) return fail(staged_placements.error());
  if (conn.changes() != *staged_placements) return fail(backup_file_invalid());
  // What the foreign keys would have refused, refused here: a placement on
  // a place the file does not draw (the products and yards are ours).
  for (auto table : {"warehouse_map_objects", "warehouse_placements"}) {
    auto broken = query_row_list(conn, fmt::format("PRAGMA foreign_key_check({})", table), {},
                                 [](const Row& row) { return row.column_i64(1); });
    if (!broken) return fail(labelled(broken.error(), "import produktu w miejscu magazynu"));
    if (!broken->empty()) return fail(backup_file_invalid());
  }
  run_import_step("swapping");
  if (const auto pause = import_pause()) pause();
  // A cancel up to the commit still leaves everything as it was.
  if (is_cancelled(control)) return fail(backup_cancelled());
  auto committed = tx->commit();
  if (!committed) return fail(labelled(committed.error(), "zatwierdzenie importu magazynu"));
  return replaced;
}

}  // namespace

namespace {

// Removes one photo a committed import replaced, when it lies in the
// owner's own folder (any other path is left: a stored path never reaches
// another owner's photos), and the import's folder with its last photo.
void remove_replaced_photo(const fs::path& images_dir, std::int64_t owner, const fs::path& file) {
  (void)remove_owner_entry(images_dir, owner, file, RemovalScope::File);  // a failure leaves the file, forgotten
  if (is_import_folder_of(images_dir, owner, file.parent_path()))
    (void)remove_owner_entry(images_dir, owner, file.parent_path(), RemovalScope::EmptyFolder);  // only when empty
}

}  // namespace

Status remove_replaced_warehouse_photos(Connection& conn, std::int32_t owner, const fs::path& images_dir,
                                       const std::function<bool()>& stop) {
  auto listed = query_row_list(conn, "SELECT path FROM warehouse_photo_removals WHERE owner_id = ?1", {owner},
                               [](const Row& row) { return row.column_text(0); });
  if (!listed) return fail(listed.error());
  for (const auto& path : *listed) {
    // What is left stays listed for the next start.
    if (stop && stop()) return {};
    remove_replaced_photo(images_dir, owner, path);
    auto forgotten = conn.execute("DELETE FROM warehouse_photo_removals WHERE owner_id = ?1 AND path = ?2", {owner, path},
                                  Caching::Cached);
    if (!forgotten) return fail(labelled(forgotten.error(), "usunięcie zdjęć zastąpionych importem"));
  }
  return {};
}

Result<ImportLeftoverList> collect_warehouse_import_leftovers(Connection& conn) {
  // No import runs at the start: whatever a killed or stopped one left no
  // longer holds its owner's warehouse, even where its folder cannot go.
  {
    auto tx = ImmediateTransaction::begin(conn);
    if (!tx) return fail(labelled(tx.error(), "zapis importu magazynu w toku"));
    auto ended = conn.execute("UPDATE warehouse_import_stagings SET running = 0 WHERE running = 1", {});
    if (!ended) return fail(labelled(ended.error(), "zapis importu magazynu w toku"));
    auto committed = tx->commit();
    if (!committed) return fail(labelled(committed.error(), "zapis importu magazynu w toku"));
  }
  ImportLeftoverList list;
  auto stagings = query_row_list(conn, "SELECT id, owner_id, folder FROM warehouse_import_stagings", {},
                                 [](const Row& row) -> Result<ImportLeftoverList::Staging> {
                                   auto id = row.column_text(0);
                                   if (!id) return fail(id.error());
                                   auto owner = row.column_i64(1);
                                   if (!owner) return fail(owner.error());
                                   auto folder = row.column_text(2);
                                   if (!folder) return fail(folder.error());
                                   return ImportLeftoverList::Staging{std::move(*id), *owner, std::move(*folder)};
                                 });
  if (!stagings) return fail(stagings.error());
  list.stagings = std::move(*stagings);
  auto replaced = query_row_list(conn, "SELECT owner_id, path FROM warehouse_photo_removals ORDER BY owner_id", {},
                                 read_number_and_text);
  if (!replaced) return fail(replaced.error());
  for (auto& [owner, path] : *replaced) list.replaced.push_back({owner, std::move(path)});
  return list;
}

ImportLeftoverList remove_warehouse_import_leftover_files(const fs::path& images_dir, const ImportLeftoverList& list,
                                                          const std::function<bool()>& stop) {
  ImportLeftoverList done;
  for (const auto& staging : list.stagings) {
    if (stop && stop()) return done;
    // Only a folder an import names for its photos is removed; a row naming
    // anything else is forgotten.
    const fs::path folder(staging.folder);
    if (is_import_folder_of(images_dir, staging.owner, folder) &&
        !remove_owner_entry(images_dir, staging.owner, folder, RemovalScope::Tree, stop, &done.staged_photos))
      continue;
    done.stagings.push_back(staging);
  }
  for (const auto& photo : list.replaced) {
    if (stop && stop()) return done;
    remove_replaced_photo(images_dir, photo.owner, photo.path);
    done.replaced.push_back(photo);
  }
  return done;
}

Status forget_warehouse_import_leftovers(Connection& conn, const ImportLeftoverList& done) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(labelled(tx.error(), "usunięcie pozostałości importu magazynu"));
  for (const auto& staging : done.stagings) {
    auto forgotten = conn.execute("DELETE FROM warehouse_import_stagings WHERE id = ?1", {staging.id}, Caching::Cached);
    if (!forgotten) return fail(labelled(forgotten.error(), "usunięcie pozostałości importu magazynu"));
  }
  for (const auto& photo : done.replaced) {
    auto forgotten = conn.execute("DELETE FROM warehouse_photo_removals WHERE owner_id = ?1 AND path = ?2",
                                  {photo.owner, photo.path}, Caching::Cached);
    if (!forgotten) return fail(labelled(forgotten.error(), "usunięcie zdjęć zastąpionych importem"));
  }
  auto committed = tx->commit();
  if (!committed) return fail(labelled(committed.error(), "usunięcie pozostałości importu magazynu"));
  return {};
}

Result<ImportLeftovers> sweep_warehouse_import_leftovers(Connection& conn, const fs::path& images_dir) {
  auto list = collect_warehouse_import_leftovers(conn);
  if (!list) return fail(list.error());
  const auto done = remove_warehouse_import_leftover_files(images_dir, *list);
  if (auto forgotten = forget_warehouse_import_leftovers(conn, done); !forgotten) return fail(forgotten.error());
  return ImportLeftovers{done.stagings.size(), done.replaced.size(), done.staged_photos};
}

namespace {

// The import's claim on the room of the photo folder's disk (the nearest
// folder of it that exists): none when the disk is at its reserve already.
Result<disk::Claim> claim_import_room(const fs::path& images_dir, const BackupRunControl& control) {
  fs::path folder = images_dir.empty() ? fs::path(".") : images_dir;
  std::error_code ec;
  while (!fs::is_directory(folder, ec) && folder.has_parent_path() && folder.parent_path() != folder)
    folder = folder.parent_path();
  const bool keep_reserve = control.reserve_disk.empty() || disk::same_disk(folder, control.reserve_disk);
  auto room = disk::claim(folder, 0, keep_reserve);
  if (!room)
    return fail(labelled(AppError::io_failure(images_dir.string(), ENOSPC), "zapis zdjęcia produktu z kopii"));
  return std::move(*room);
}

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
  // The staged photos keep the disk's reserve as every big writer does; what
  // they need is learnt as they come, so the claim holds nothing beforehand.
  auto room = claim_import_room(images_dir, control);
  if (!room) return fail(room.error());
  auto staging = ImportStaging::begin(conn, owner, images_dir);
  if (!staging) {
    (void)drop_staging_tables(conn);  // nothing staged yet; a failure here leaves empty temp tables only
    return fail(staging.error());
  }
  // Whatever ends the import before its commit, what it staged goes: at
  // once, or after the answer where the caller takes it.
  struct Discard {
    Connection& conn;
    const BackupRunControl& control;
    std::string id;
    fs::path folder;
    bool armed = true;
    ~Discard() {
      (void)drop_staging_tables(conn);  // temp tables go with the connection at the latest
      if (!armed) return;
      // A stop leaves the staging to the next start's sweep: removing its
      // photos would outlast the stop's grace.
      if (is_stopping(control)) return;
      ImportStaging::release(conn, id);
      if (control.later) {
        control.later([id = id, folder = folder, stop = control.stopping](Connection& c) {
          ImportStaging::discard(c, id, folder, stop);
        });
      } else {
        ImportStaging::discard(conn, id, folder, control.stopping);
      }
    }
  } discard{conn, control, staging->id(), staging->folder()};
  // The file is checked whole first, as the inspection checks it: nothing
  // of it is decoded or staged, so a file the inspection refuses is
  // refused as soon (a bad record after millions of good ones does not wait
  // for them all to be staged). Its progress goes as the inspection's. The
  // hold stands meanwhile, so that no write the swap would replace is taken
  // while the file is read; a file without a catalogue lets the catalogue
  // go as soon as it says so.
  {
    const off_t start = source.fd >= 0 ? ::lseek(source.fd, 0, SEEK_CUR) : 0;
    InspectSink check(control, size, [&] { return staging->release_catalog(conn); });
    auto checked = read_warehouse_backup(source, check, control.read);
    if (!checked) return fail(checked.error());
    if (source.fd >= 0 && (start < 0 || ::lseek(source.fd, start, SEEK_SET) != start))
      return fail(read_failure("plik kopii magazynu", errno));
  }
  StagingSink sink(conn, *staging, control, size, *room);
  auto outline = read_warehouse_backup(source, sink, control.read);
  if (!outline) return fail(outline.error());
  run_import_step("staged");
  if (is_cancelled(control)) return fail(backup_cancelled());
  auto replaced = swap_staged_import(conn, owner, *staging, sink.has_catalog(), control);
  if (!replaced) return fail(replaced.error());
  discard.armed = false;
  sink.meter().report(true);
  run_import_step("swapped");
  // The replaced photos go after the commit, listed until they are gone (a
  // stop leaves them to the next start).
  if (is_stopping(control)) return std::move(*replaced);
  if (control.later) {
    control.later([owner, images_dir, stop = control.stopping](Connection& c) {
      (void)remove_replaced_warehouse_photos(c, owner, images_dir, stop);  // what stays listed goes at the next start
    });
  } else {
    (void)remove_replaced_warehouse_photos(conn, owner, images_dir, control.stopping);  // as above
  }
  return std::move(*replaced);
}

Result<std::vector<std::string>> import_warehouse_backup_file(Connection& conn, std::int32_t owner,
                                                              const fs::path& images_dir, const fs::path& path,
                                                              const BackupRunControl& control) {
  auto file = open_backup_file(path);
  if (!file) return fail(file.error());
  return import_warehouse_backup(conn, owner, images_dir, BackupSource{file->descriptor(), {}}, file->size(), control);
}

}  // namespace vestrano::db::warehouse
