#pragma once
// Puts a restore prepared earlier in place at start-up, before the database
// is opened. The swap is a roll-forward decided from what is on disk, so a
// crash at any step is finished by the next start:
//
//   backup_restore/pending/vestrano.sqlite3   the restored database
//   backup_restore/pending/shipment_labels    the restored label files
//   backup_restore/pending/ready              written last by the preparation
//   backup_restore/pending/previous-ready     "previous" emptied for this swap
//   backup_restore/pending/labels-saved       the live labels moved aside
//   backup_restore/previous/...               what the last swap replaced
//
// Nothing is put in place without "ready"; "ready" goes last, and a
// "pending" without it (a preparation killed midway) is removed. A database file is
// never removed: the live one (with its -wal and -shm) moves into "previous"
// before the restored one takes its name. Every create and rename is followed
// by an fsync of the file and of the folders involved.
//
// Within one start a failed rename (a file another program holds, a busy
// disk) is tried again: up to 40 attempts 250 ms apart. A failed database
// attempt first puts back, last first, the live files it had moved aside, so
// the start goes on with the live database whole. The labels never lose a
// file: the live ones wait in "previous", the restored ones in "pending"
// until they are in place, and restored labels reaching a label folder the
// program made meanwhile are added to it, never put over it.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>

#include "core/app_error.hpp"
#include "shell/dirs.hpp"

namespace vestrano::app {

// Called after every step that changed the disk, with the step's name; tests
// stop the process there to check that the next start finishes the work.
using SwapStepHook = std::function<void(std::string_view step)>;

// Brings what changed in the live database since the copy was prepared into
// the restored one (computer settings, KSeF data, other owners' rows); run
// just before the live database is moved aside, and again after a crash.
// A failure keeps the prepared copy and the live database in place.
using SwapCarryOver = std::function<Status(const std::filesystem::path& live, const std::filesystem::path& restored)>;

// The program's carry-over: backup::restore_database_backup with the owner
// recorded in the prepared copy.
SwapCarryOver live_data_carry_over(const std::filesystem::path& pending);

inline constexpr int kSwapAttempts = 40;
inline constexpr std::chrono::milliseconds kSwapPause{250};

// The renames and pauses of the swap; tests put in failing renames and a
// pause that does not wait. `rename` answers as ::rename (0, or -1 with
// errno set).
struct SwapFileOps {
  std::function<int(const std::filesystem::path& from, const std::filesystem::path& to)> rename;
  std::function<void(std::chrono::milliseconds)> pause;
};
SwapFileOps system_swap_file_ops();

// True when a restored copy is now live, false when none was ready (what
// "pending" held then is removed: nothing live is touched). A failure
// leaves "ready" in place (the next start goes on from where this one
// stopped), except when neither the restored nor the live database exists:
// the replaced one is put back and the restore is dropped.
Result<bool> apply_pending_backup_restore(const shell::BackupDirs& dirs, const SwapCarryOver& carry_over,
                                          const SwapStepHook& after_step = {},
                                          const SwapFileOps& ops = system_swap_file_ops());
// The same with the program's carry-over.
Result<bool> apply_pending_backup_restore(const shell::BackupDirs& dirs);

}  // namespace vestrano::app
