#pragma once
// Reading a warehouse backup file as a stream: the file is never held whole,
// whatever its size or product count. The reader walks the outer object (or
// its array form) and the catalogue itself, and hands each record (one
// product, one yard) whole to the record codec, which reads it as it reads
// any record (keys in any order, unknown keys ignored, a key twice refused,
// the array form). Memory stays within one record and one read block for
// any file: the values the rules compare across the file (product keys,
// EANs, object ids, the outer record's unknown keys) are kept in a private
// temporary database, so that neither many of them nor long ones fill the
// memory; the yards are counted, and only the first names of them kept for
// the summary.
//
// Every acceptance rule of the file is applied here: the rules of a product
// as it comes (so an import stops at the first bad one), the rules of the
// yards and the outer record at the end.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "records/warehouse.hpp"

namespace vestrano::db::warehouse {

// The largest photo a backup carries: an offer picture's bound. The export
// leaves a larger photo out (and names it); the reader refuses one.
inline constexpr std::uint64_t kBackupPhotoMaxBytes = 10 * 1024 * 1024;
// The longest Base64 text of a photo within kBackupPhotoMaxBytes.
inline constexpr std::uint64_t kBackupEncodedPhotoMaxBytes = (kBackupPhotoMaxBytes + 2) / 3 * 4;
// The largest single record (a product with its photo, a yard with its map)
// the reader holds: the largest photo's text and room for the rest. The
// export writes nothing beyond it: a product past it goes without its photo
// (named), and a record still past it (texts of megabytes, a yard of some
// hundred thousand placements) ends the export with a message that says so.
inline constexpr std::uint64_t kBackupRecordMaxBytes = kBackupEncodedPhotoMaxBytes + (std::uint64_t{2} << 20);
// The file is read in blocks of this size.
inline constexpr std::size_t kBackupReadBlock = std::size_t{1} << 20;
// The most keys the outer record may carry that the reader does not know.
// The export writes none; a later version of the file may add a few. A file
// past it (millions of members, each checked against the others for a
// repeat) is refused as soon as the first one past it is read.
inline constexpr std::uint64_t kBackupUnknownKeysMax = 64;
// The most yard names a summary carries (the first ones of the file); the
// count is told whole. A dialog shows no more, and a file of millions of
// yards keeps no list of millions of names.
inline constexpr std::size_t kBackupSummaryYardsMax = 100;

// Where the bytes come from: a file descriptor (read from its current
// position) or a text in memory.
struct BackupSource {
  int fd = -1;
  std::string_view text;
};

// What a reader may change (tests set them small).
struct BackupReadSettings {
  std::size_t read_block = kBackupReadBlock;
  std::uint64_t record_max = kBackupRecordMaxBytes;
  std::uint64_t unknown_keys_max = kBackupUnknownKeysMax;
  std::size_t summary_yards_max = kBackupSummaryYardsMax;
};

// Receives the file's products in file order, each checked against the
// rules of a product and the products before it; any failure it gives stops
// the reading with that failure.
class BackupReadSink {
 public:
  virtual ~BackupReadSink() = default;
  // The file has a catalogue (an array): called once, before its first product.
  virtual Status begin_catalog() { return {}; }
  // The file says it has no catalogue (its "catalog" is null): called once,
  // as soon as that member is read.
  virtual Status no_catalog() { return {}; }
  virtual Status product(records::BackupProduct product) = 0;
  // One yard, checked against the rules of a yard and the catalogue.
  virtual Status yard(records::BackupYard) { return {}; }
  // Bytes read from the source so far, after each block and each record.
  virtual Status bytes_read(std::uint64_t) { return {}; }
};

// Everything of the file but the products.
struct BackupOutline {
  std::string format;
  std::uint32_t version = 0;
  std::string exportedAt;
  // None: the file has no catalogue; else its product count.
  std::optional<std::uint64_t> products;
  // How many yards the file has (they went to the sink), and the names of
  // the first summary_yards_max of them as written, in file order.
  std::uint64_t yards = 0;
  std::vector<std::string> yard_names;
};

// "err_warehouse_backup_invalid".
AppError backup_file_invalid();
// A photo past kBackupPhotoMaxBytes, named by its product.
AppError backup_photo_too_large(std::string_view product);
// The outer record has more unknown keys than `limit`.
AppError backup_unknown_keys_past(std::uint64_t limit);
// A size as the messages tell it: "10 MiB", with hundredths rounded down
// where it is not whole ("15,33 MiB"), in bytes below 1 MiB ("300 B").
std::string backup_size_text(std::uint64_t bytes);
// Whether a lower-cased extension is one a photo of the file may have:
// "jpg", "jpeg", "png", "webp", "gif" or "avif".
bool is_backup_photo_extension(std::string_view lowered);

// Reads the file, giving the products to `sink`, and checks it whole. A file
// that breaks a rule is "err_warehouse_backup_invalid" (a record or photo
// past its bound says so in words); a read failure is an I/O failure of the
// step "odczyt pliku kopii magazynu"; a sink's failure comes back as it is.
Result<BackupOutline> read_warehouse_backup(const BackupSource& source, BackupReadSink& sink,
                                            const BackupReadSettings& settings = {});

}  // namespace vestrano::db::warehouse
