#pragma once
// Bringing an owner's data back from a backup archive. Preparing never
// touches the live database or the live label files: it unpacks the archive
// into backup_restore/pending, checking every entry against the sealed
// manifest, checks and migrates the unpacked database, carries over from the
// live database what belongs to this computer, the KSeF data and the rows of
// the other owners of this computer, and writes the marker "ready" last. The
// swap at the next start (app/restore_swap) puts the copy in place.
//
// A restored database is outside input: it is only ever opened in SQLite's
// defensive mode, and before any statement could run code of its schema
// (check constraints, triggers, views) its schema must be exactly the one the
// program's migrations create for its version; after the migration it must
// be the current one. (trusted_schema=OFF cannot be used: the program's own
// schema calls the JSON functions, which SQLite 3.40 does not mark as
// innocuous, so such a connection refuses to load it.) All functions here
// block.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "backup/archive.hpp"
#include "core/app_error.hpp"
#include "core/json/json.hpp"
#include "shell/dirs.hpp"

namespace vestrano::db {
class Connection;
}

namespace vestrano::backup {

// What the file dialog's check shows about an archive.
struct BackupFileInfo {
  std::string path;
  std::string createdAt;
  std::uint64_t size = 0;
  std::string appVersion;
};
JSON_RECORD(BackupFileInfo, path, createdAt, size, appVersion)

// The answer of an export where the program has no window to ask for a file
// with: the page downloads the archive from `download` ("/transfer/<token>")
// and saves it as `fileName`.
struct BackupDownload {
  std::string download;
  std::string fileName;
};
JSON_RECORD(BackupDownload, download, fileName)


// Checks the seal text for the owner and yields the sealed manifest digest
// (64 lower-case hexadecimal digits); none when the seal does not verify.
using SealVerifier = std::function<std::optional<std::string>(std::string_view seal, std::int64_t owner)>;

// What the archive's central directory may claim before the archive is
// opened. Every packed file has its manifest line, the shortest 114 bytes
// ({"path":"shipment_labels/a","size":0,"sha256":"<64 digits>"},), so the
// manifest's limit bounds the entries; besides them the seal, the manifest
// and the database. One directory record is 46 bytes and its name (at most
// 144 bytes for a label); 1 KiB each leaves room for extra fields.
inline constexpr std::uint64_t kArchiveEntryLimit = kManifestLimit / 114 + 3;
inline constexpr std::uint64_t kCentralDirectoryLimit = kArchiveEntryLimit * 1024;
// Where the end records are looked for: the last record (22 bytes), its
// longest comment and the ZIP64 locator before it.
inline constexpr std::uint64_t kArchiveTailLimit = 22 + 65535 + 20;

// Room an unpacking claims beyond the entries' sizes (as the archive claims
// its own slack beyond the packed files): the copy's growth while the
// migrations bring it to the current schema, and the owner and ready markers.
inline constexpr std::uint64_t kRestoreRoomSlack = std::uint64_t{1} << 20;

// Names inside backup_restore/pending.
inline constexpr std::string_view kPendingDir = "pending";
inline constexpr std::string_view kReadyMarker = "ready";
// The owner whose backup is prepared, in decimal: the swap repeats the
// carry-over of the other owners' rows with it.
inline constexpr std::string_view kOwnerFile = "owner";

Result<BackupFileInfo> inspect_backup_file(const shell::BackupDirs& dirs, std::int64_t owner,
                                           const std::filesystem::path& archive, const SealVerifier& verify);

// Unpacks, checks and migrates the archive's copy into "pending". The disk's
// room of the sealed manifest's sizes and kRestoreRoomSlack is claimed
// before the first entry is unpacked (disk::claim, above the disk's
// reserve), and held until the copy is prepared: without it, or when the
// room runs out on the way, the restore fails as a full disk (ENOSPC,
// "err_local_disk_full") and leaves nothing in "pending".
Status prepare_backup_restore(const shell::BackupDirs& dirs, std::int64_t owner, const std::filesystem::path& archive,
                              const SealVerifier& verify);

// Opens a restored database read-write (or read-only) in defensive mode.
Result<std::unique_ptr<db::Connection>> open_restored_database(const std::filesystem::path& path, bool writable);

// true when "PRAGMA quick_check" answers "ok"; false for any other answer or
// a file that is not a database.
Result<bool> check_backup_database(const std::filesystem::path& path);

// Brings the file to the current schema with the program's migrations and
// checks that its schema holds only the program's own objects; any failure is
// "err_backup_invalid". The file is left in journal mode DELETE, one file.
Status migrate_restored_database(const std::filesystem::path& path);

// The carry-over from the live database into the restored one, in one
// transaction: the computer settings, the KSeF data with the invoice links
// whose orders exist in the backup, every row of the owners other than
// `owner`, and this computer's actions in flight in place of the backup's
// (restore_in_flight.hpp). Running it again gives the same result, so the swap repeats it
// with the live data of that moment. A key of another owner's row already
// taken in the backup is "err_backup_conflict"; the live database is only
// read.
Status restore_database_backup(const std::filesystem::path& live, const std::filesystem::path& restored,
                               std::int64_t owner);

// The owner recorded in a prepared copy.
Result<std::int64_t> read_pending_owner(const std::filesystem::path& pending);

}  // namespace vestrano::backup
