#pragma once
// The backup archive of one owner: a ZIP with "manifest.json", "seal.jws",
// the owner's reduced database snapshot "vestrano.sqlite3" and the label
// files of the last seven days under "shipment_labels/". The manifest lists
// every packed file with its size and SHA-256; the vendor server seals the
// SHA-256 of the manifest's bytes.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/app_error.hpp"
#include "core/disk_room.hpp"
#include "core/json/json.hpp"
#include "db/pool.hpp"
#include "shell/dirs.hpp"

namespace vestrano::backup {

struct BackupEntry {
  std::string path;
  std::uint64_t size = 0;
  std::string sha256;
};
JSON_RECORD(BackupEntry, path, size, sha256)

struct BackupManifest {
  std::uint32_t format = 2;
  std::int64_t ownerId = 0;
  std::string appVersion;
  std::string createdAt;
  std::int64_t schemaVersion = 0;
  std::vector<BackupEntry> files;
};
JSON_RECORD(BackupManifest, format, ownerId, appVersion, createdAt, schemaVersion, files)

inline constexpr std::string_view kManifestEntry = "manifest.json";
// The most of a manifest a restore reads: what the backup writes stays within it.
inline constexpr std::uint64_t kManifestLimit = 4194304;
inline constexpr std::string_view kSealEntry = "seal.jws";
// The most of a seal a restore reads: an archive with a longer one is never made.
inline constexpr std::uint64_t kSealLimit = 16384;
inline constexpr std::string_view kDatabaseEntry = "vestrano.sqlite3";
inline constexpr std::string_view kLabelsEntry = "shipment_labels";
inline constexpr std::chrono::seconds kLabelAge{604800};

// A built archive waiting for its seal. Dropping it removes its working
// directory (a failure to remove is ignored).
class PreparedBackup {
 public:
  PreparedBackup(std::filesystem::path work_dir, std::string manifest,
                 std::vector<std::pair<std::string, std::filesystem::path>> files)
      : work_dir_(std::move(work_dir)), manifest_(std::move(manifest)), files_(std::move(files)) {}
  PreparedBackup(PreparedBackup&& other) noexcept;
  PreparedBackup& operator=(PreparedBackup&& other) noexcept;
  ~PreparedBackup();

  const std::string& manifest() const { return manifest_; }
  // The disk's room the archive claimed, held until it is written (or dropped).
  void hold_room(disk::Claim room) { room_ = std::move(room); }
  const disk::Claim& room() const { return room_; }
  // {archive path, source file}, in the manifest's order.
  const std::vector<std::pair<std::string, std::filesystem::path>>& files() const { return files_; }

 private:
  std::filesystem::path work_dir_;
  std::string manifest_;
  std::vector<std::pair<std::string, std::filesystem::path>> files_;
  disk::Claim room_;
};

// The process-wide flag of export, upload and restore. take() fails with
// "err_backup_busy" while another operation holds it; the guard clears it.
class BackupBusyGuard {
 public:
  static Result<BackupBusyGuard> take();
  BackupBusyGuard(BackupBusyGuard&& other) noexcept : held_(std::exchange(other.held_, false)) {}
  BackupBusyGuard& operator=(BackupBusyGuard&&) = delete;
  ~BackupBusyGuard();

 private:
  BackupBusyGuard() : held_(true) {}
  bool held_;
};

// Empties the backup work folder of what an export or upload killed midway
// left there (its work copy of the database, ".part" files, unsent
// archives): everything in it, while it holds the busy mark so that no
// export or upload can start meanwhile. A running one keeps its files: the
// sweep then does nothing and says so with "err_backup_busy". Meant for the
// start, before any command runs. Gives the entries removed; a folder that
// does not exist has none. An entry that cannot be removed does not stop the
// others; the first such failure is the answer.
Result<std::vector<std::filesystem::path>> sweep_backup_work(const std::filesystem::path& work);
// The sweep in two steps, for a start that answers before the gigabytes
// go: the entries of the folder listed (before any command runs), then those
// and no others removed, whatever runs meanwhile (every run names its
// entries afresh); `stop`, asked between two entries, ends it early.
Result<std::vector<std::filesystem::path>> list_backup_work(const std::filesystem::path& work);
Result<std::vector<std::filesystem::path>> remove_backup_work(const std::vector<std::filesystem::path>& entries,
                                                              const std::function<bool()>& stop = {});

// A label file name that travels: 1 to 128 bytes of ASCII letters, digits,
// "-", "." and "_", not starting with ".".
bool backup_label_name_allowed(std::string_view name);

// The label files that travel: plain files directly in `dir`, written at most
// seven days before `now` (the future included), named with 1 to 128 bytes of
// ASCII letters, digits, "-", "." and "_" not starting with ".". Sorted by
// name bytes. A missing folder has none.
Result<std::vector<std::filesystem::path>> select_backup_labels(const std::filesystem::path& dir,
                                                                std::filesystem::file_time_type now);

// RFC 3339 in UTC with "+00:00" and the shortest exact fraction of 0, 3, 6 or
// 9 digits.
std::string manifest_time(std::chrono::system_clock::time_point t);

// Reduces a database snapshot to one owner: other owners' rows, every
// computer setting, remembered logins, cached marketplace tokens and the
// invoice and KSeF tables are removed, then the file is compacted.
Status export_database_snapshot(const std::filesystem::path& snapshot, std::int64_t owner);
Result<std::int64_t> read_backup_schema_version(const std::filesystem::path& database);

// Builds the working copy, the label copies and the manifest. Blocking. A
// manifest past `manifest_limit` (so many labels that a restore would refuse
// the archive) is "err_backup_too_many_labels", and nothing is kept.
Result<PreparedBackup> create_backup_archive(const db::Db& db, const shell::BackupDirs& dirs, std::int64_t owner,
                                             std::string_view app_version,
                                             std::uint64_t manifest_limit = kManifestLimit);

// Writes the archive (creating or truncating `target`) and forces it to disk.
Status write_backup_zip(const PreparedBackup& prepared, std::string_view seal, const std::filesystem::path& target);

// A table name as an SQL identifier: in double quotes, each double quote
// inside doubled. Names come from a schema, never from input.
std::string quote_identifier(std::string_view name);

// SHA-256 fed piece by piece; hex() ends it and gives 64 lower-case digits.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(std::string_view bytes);
  std::string hex();

 private:
  void* ctx_;  // EVP_MD_CTX
};

// SHA-256 of a whole file read in chunks, with its size.
Result<BackupEntry> digest_file(const std::string& archive_path, const std::filesystem::path& file);

}  // namespace vestrano::backup
