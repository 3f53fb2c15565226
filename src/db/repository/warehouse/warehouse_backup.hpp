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
#include "db/repository/warehouse/warehouse_backup_reader.hpp"
#include "db/sqlite.hpp"
#include "records/event_records.hpp"
#include "records/warehouse.hpp"

namespace vestrano::db::warehouse {

inline constexpr std::string_view kBackupFormat = "vestrano-magazyn";

// The export and the import run without the limit of a command's job (a
// catalogue of phone photos takes minutes): the answer comes when the file is
// written or read. Neither the file nor the catalogue has a bound; memory
// stays within one record (warehouse_backup_reader.hpp) and one block.
//
// A progress report goes out at most once per this many bytes of the file
// written or read (and once at the end), so a catalogue of small photos does
// not flood the page with events.
inline constexpr std::uint64_t kBackupProgressStep = std::uint64_t{8} << 20;
// The export's text goes to the file in blocks of this size.
inline constexpr std::size_t kBackupWriteBlock = std::size_t{1} << 20;

// What a long export or import reports while it runs, and how it is stopped.
struct BackupRunControl {
  // The progress, at most once per `progress_step` bytes and at the end.
  std::function<void(const records::WarehouseBackupProgress&)> progress;
  // Asked between products and blocks: true stops the run, which then
  // leaves nothing behind and fails with "err_warehouse_backup_cancelled".
  std::function<bool()> cancelled;
  // True while the program stops. A run it ends leaves its staging (the row,
  // the photos) and the photos a swap replaced to the next start's sweep:
  // removing thousands of photos would outlast the stop's grace. Asked also
  // between the photos of a removal already under way.
  std::function<bool()> stopping;
  std::uint64_t progress_step = kBackupProgressStep;
  std::size_t write_block = kBackupWriteBlock;
  BackupReadSettings read;
  // The folder where an export records the name of its temporary file until
  // the rename, so that the next start removes the file of a killed export
  // (sweep_warehouse_backup_temps); none: not recorded.
  std::filesystem::path temp_records;
  // Where the import hands the removals that need not hold its answer (the
  // staged photos of a run that failed or was cancelled, the photos its swap
  // replaced): run later with a connection of their own. None: done at once.
  std::function<void(std::function<void(Connection&)>)> later;
  // A folder on the disk whose reserve (disk::kDiskReserve) the export
  // keeps: the local data's. An export to another disk keeps none there;
  // none given: every disk keeps it.
  std::filesystem::path reserve_disk;
};

// The export's record with each product's stored photo path beside it (in
// catalogue order); the paths are never written to the file.
struct BackupExport {
  records::WarehouseBackup backup;
  std::vector<std::optional<std::string>> photo_paths;
};

Result<BackupExport> export_warehouse_backup(Connection& conn, std::int32_t owner,
                                             const records::WarehouseExportOptions& options);
// Loads each product's photo file into the record: a known extension and a
// regular file (never a link) of at most kBackupPhotoMaxBytes give the photo,
// anything else none. Returns the names of the products (in catalogue order)
// that have a photo path but whose photo the file leaves out, so that the
// seller learns of them.
std::vector<std::string> load_backup_photos(BackupExport& exported);
std::string serialize_warehouse_backup(const records::WarehouseBackup& backup);
// The whole record of a file's text (tests and small files; the commands
// read files as streams).
Result<records::WarehouseBackup> parse_warehouse_backup(std::string_view text);
records::WarehouseBackupSummary summarize_warehouse_backup(const BackupOutline& outline);

// The file steps of the jobs. The export writes a temporary file beside the
// target, flushes it to disk and renames it over the target, so a failed or
// cancelled write never destroys an earlier backup (the temporary file goes).
Status write_warehouse_backup_file(const std::filesystem::path& target, std::string_view bytes);
// Writes the export as serialize_warehouse_backup would, after
// load_backup_photos, but as a stream: the products one by one, each photo
// read and encoded just before it is written, the text passed to the file in
// blocks. Returns the names of the products whose photo stays out.
Result<std::vector<std::string>> write_warehouse_backup_export(const std::filesystem::path& target,
                                                               const BackupExport& exported,
                                                               const BackupRunControl& control = {});
// Removes the temporary files of exports killed before their rename, as
// recorded in `records` (created by write_warehouse_backup_export); meant
// for the start, before any export runs. Gives how many files went.
Result<std::size_t> sweep_warehouse_backup_temps(const std::filesystem::path& records);
// The sweep in two steps, for a start that answers before the gigabytes go:
// the records of killed exports listed (before any export runs), then the
// files of those records and no others removed.
Result<std::vector<std::filesystem::path>> list_warehouse_backup_temps(const std::filesystem::path& records);
Result<std::size_t> remove_warehouse_backup_temps(const std::vector<std::filesystem::path>& entries);
// Reads the file at `path` (a regular file only: a folder, a FIFO or a
// device is refused by its type without waiting on it) and summarises it.
Result<records::WarehouseBackupSummary> inspect_warehouse_backup_file(const std::filesystem::path& path,
                                                                      const BackupRunControl& control = {});
// Replaces the owner's warehouse with the file's content. The file is read
// and checked, its photos written and its rows staged outside the database's
// write lock, so other writes go on meanwhile: the photos into a folder of
// their own, <images>/<owner>/import-<uuid>, recorded (a row of
// warehouse_import_stagings, committed) before the first photo; the rows
// into temp tables of the connection. While that row is running, every
// write to the owner's tables the swap replaces is refused at once with
// "err_warehouse_import_running" (the tables' guard), so none is answered
// "saved" and then dropped; other owners' writes and the rest of the owner's
// go on. Then one short immediate transaction swaps the staged warehouse in
// (writes that come meanwhile wait for the lock and apply to the imported
// warehouse, or give up and say so), lists the photos it replaced in
// warehouse_photo_removals and deletes the staging's row. Any failure before
// that commit (a cancel included) leaves the warehouse as it was, ends the
// staging's hold at once and removes what was staged; the replaced photos
// go after the commit (through control.later when given). A stop
// (control.stopping) leaves both to the next start. Returns the replaced
// photo paths. `size` is the source's length, for the progress.
Result<std::vector<std::string>> import_warehouse_backup(Connection& conn, std::int32_t owner,
                                                         const std::filesystem::path& images_dir,
                                                         const BackupSource& source, std::uint64_t size,
                                                         const BackupRunControl& control = {});
// The same for the file at `path` (a regular file only).
Result<std::vector<std::string>> import_warehouse_backup_file(Connection& conn, std::int32_t owner,
                                                              const std::filesystem::path& images_dir,
                                                              const std::filesystem::path& path,
                                                              const BackupRunControl& control = {});

// Removes the photos a committed import replaced, as listed for the owner,
// from the owner's own folder (<images>/<owner>), and forgets them.
// Follows no link at any level; `stop` ends it between two photos (what is
// left stays listed).
Status remove_replaced_warehouse_photos(Connection& conn, std::int32_t owner, const std::filesystem::path& images_dir,
                                       const std::function<bool()>& stop = {});

// What a killed or stopped import left, as recorded when the program
// starts: the stagings still recorded (an import that never committed) and
// the photos a committed swap replaced that are still listed.
struct ImportLeftoverList {
  struct Staging {
    std::string id;
    std::int64_t owner = 0;
    std::string folder;
  };
  struct Photo {
    std::int64_t owner = 0;
    std::string path;
  };
  std::vector<Staging> stagings;
  std::vector<Photo> replaced;
  // Of what is done with: the photos removed from the stagings' folders
  // (those of a staging left for later may be counted too).
  std::size_t staged_photos = 0;
  bool empty() const { return stagings.empty() && replaced.empty(); }
};
// Meant for the start, before the address answers, and quick (no file is
// touched): ends every staging still recorded, so that its owner's warehouse
// takes writes again, and lists what is to go.
Result<ImportLeftoverList> collect_warehouse_import_leftovers(Connection& conn);
// Removes the files of what `list` names and nothing else (an import begun
// since keeps its own): each staging's folder, each replaced photo from its
// owner's own folder; no link is followed. `stop`, asked between entries,
// ends it early. Gives what is done with, to forget.
ImportLeftoverList remove_warehouse_import_leftover_files(const std::filesystem::path& images_dir,
                                                          const ImportLeftoverList& list,
                                                          const std::function<bool()>& stop = {});
// Deletes the rows of what `done` names, in one transaction.
Status forget_warehouse_import_leftovers(Connection& conn, const ImportLeftoverList& done);

// How many stagings and replaced photos a sweep did away with.
struct ImportLeftovers {
  std::size_t stagings = 0;
  std::size_t replaced_photos = 0;
  std::size_t staged_photos = 0;
};
// The three steps at once.
Result<ImportLeftovers> sweep_warehouse_import_leftovers(Connection& conn, const std::filesystem::path& images_dir);

// Tests only: the system error (errno) every write of the export's file
// fails with, as a full disk (ENOSPC) would; 0, the default, writes.
void set_backup_write_error_for_testing(int error_number);
// Tests only: a step run inside the import's transaction after its writes
// and before its commit (a slow import); none by default.
void set_backup_import_pause_for_testing(std::function<void()> pause);
// Tests only: told each step of an import as it is reached: "staging" after
// each product staged, "staged" when the whole file is staged, "swapping"
// inside the swap before its commit, "swapped" after the commit, before the
// replaced photos go. None by default.
void set_backup_import_steps_for_testing(std::function<void(std::string_view)> observer);

}  // namespace vestrano::db::warehouse
