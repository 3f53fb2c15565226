#include "app/restore_swap.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "backup/restore.hpp"

namespace vestrano::app {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDatabase = "vestrano.sqlite3";
constexpr std::string_view kLabels = "shipment_labels";
constexpr std::string_view kCompanions[] = {"", "-wal", "-shm"};

AppError io_failure(const fs::path& path, int code) {
  return AppError::io(fmt::format("{}: {}", path.string(), std::strerror(code)));
}

// Whether something (a file, folder or link) has the name; failing to tell is
// an error, never "absent".
Result<bool> present(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) return true;
  if (errno == ENOENT) return false;
  return fail(io_failure(path, errno));
}

Status sync_path(const fs::path& path, bool directory) {
  int fd = ::open(path.c_str(), (directory ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return fail(io_failure(path, errno));
  int rc = ::fsync(fd);
  int code = errno;
  ::close(fd);
  if (rc != 0) return fail(io_failure(path, code));
  return {};
}

Status sync_parent(const fs::path& path) { return sync_path(path.parent_path(), true); }

// Creates the folder and its missing parents, each made durable in its parent.
Status make_dir(const fs::path& dir) {
  auto exists = present(dir);
  if (!exists) return fail(std::move(exists.error()));
  if (*exists) return {};
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    if (auto ok = make_dir(dir.parent_path()); !ok) return ok;
  }
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fail(io_failure(dir, errno));
  return sync_parent(dir);
}

// Writes an empty marker file durably.
Status write_marker(const fs::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return fail(io_failure(path, errno));
  int rc = ::fsync(fd);
  int code = errno;
  ::close(fd);
  if (rc != 0) return fail(io_failure(path, code));
  return sync_parent(path);
}

Status rename_durably(const SwapFileOps& ops, const fs::path& from, const fs::path& to) {
  if (ops.rename(from, to) != 0) return fail(io_failure(from, errno).context("przeniesienie do " + to.string()));
  if (auto ok = sync_parent(to); !ok) return ok;
  if (from.parent_path() != to.parent_path()) return sync_parent(from);
  return {};
}

Status remove_tree(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
  if (ec) return fail(AppError::io(fmt::format("{}: {}", path.string(), ec.message())).context("usunięcie " + path.string()));
  if (path.has_parent_path()) {
    auto parent_exists = present(path.parent_path());
    if (parent_exists && *parent_exists) return sync_parent(path);
  }
  return {};
}

// Copies a tree, every file and folder made durable. Links are copied as links.
Status copy_tree(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  auto status = fs::symlink_status(from, ec);
  if (ec) return fail(AppError::io(fmt::format("{}: {}", from.string(), ec.message())));
  if (fs::is_directory(status)) {
    if (::mkdir(to.c_str(), 0700) != 0) return fail(io_failure(to, errno));
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
      if (auto ok = copy_tree(it->path(), to / it->path().filename()); !ok) return ok;
    }
    if (ec) return fail(AppError::io(fmt::format("{}: {}", from.string(), ec.message())));
    return sync_path(to, true);
  }
  fs::copy(from, to, fs::copy_options::copy_symlinks, ec);
  if (ec) return fail(AppError::io(ec.message()).context(fmt::format("kopia {} → {}", from.string(), to.string())));
  if (fs::is_regular_file(status)) return sync_path(to, false);
  return {};
}

// Moves a file or folder tree. Across file systems the tree is copied under a
// temporary name, renamed into place in one step and only then removed at its
// source, so the target name never holds a half copy.
Status move_tree(const SwapFileOps& ops, const fs::path& from, const fs::path& to) {
  if (auto ok = make_dir(to.parent_path()); !ok) return ok;
  if (ops.rename(from, to) == 0) {
    if (auto ok = sync_parent(to); !ok) return ok;
    return sync_parent(from);
  }
  if (errno != EXDEV) return fail(io_failure(from, errno).context("przeniesienie do " + to.string()));
  fs::path part = to;
  part += ".part";
  if (auto ok = remove_tree(part); !ok) return ok;
  if (auto ok = copy_tree(from, part); !ok) return ok;
  if (auto ok = rename_durably(ops, part, to); !ok) return ok;
  return remove_tree(from);
}

// Moves into `to` what `from` holds and `to` lacks, entry by entry; what
// both hold stays in `to` (and in `from`, for its owner to remove).
Status merge_tree(const SwapFileOps& ops, const fs::path& from, const fs::path& to) {
  std::error_code ec;
  for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path target = to / it->path().filename();
    auto taken = present(target);
    if (!taken) return fail(std::move(taken.error()));
    if (*taken) {
      if (it->is_directory(ec) && fs::is_directory(target, ec)) {
        if (auto ok = merge_tree(ops, it->path(), target); !ok) return ok;
      }
      continue;
    }
    if (auto ok = move_tree(ops, it->path(), target); !ok) return ok;
  }
  if (ec) return fail(AppError::io(fmt::format("{}: {}", from.string(), ec.message())));
  return {};
}

struct SwapPaths {
  fs::path live_db, live_labels, pending, ready, previous_ready, labels_saved, pending_db, pending_labels, previous,
      previous_db, previous_labels;

  explicit SwapPaths(const shell::BackupDirs& dirs)
      : live_db(dirs.database),
        live_labels(dirs.shipment_labels),
        pending(dirs.backup_restore / "pending"),
        ready(pending / "ready"),
        previous_ready(pending / "previous-ready"),
        labels_saved(pending / "labels-saved"),
        pending_db(pending / kDatabase),
        pending_labels(pending / kLabels),
        previous(dirs.backup_restore / "previous"),
        previous_db(previous / kDatabase),
        previous_labels(previous / kLabels) {}
};

fs::path with_suffix(fs::path path, std::string_view suffix) {
  path += std::string(suffix);
  return path;
}

// A completed rename, kept so that a failed attempt can put it back.
using Moves = std::vector<std::pair<fs::path, fs::path>>;

class Swap {
 public:
  Swap(const shell::BackupDirs& dirs, const SwapCarryOver& carry_over, const SwapStepHook& hook,
       const SwapFileOps& ops)
      : p_(dirs), carry_over_(carry_over), hook_(hook), ops_(ops) {}

  Result<bool> run() {
    auto ready = present(p_.ready);
    if (!ready) return false;
    if (!*ready) return sweep_unready();
    if (auto ok = swap_database(); !ok) return fail(std::move(ok.error()));
    if (auto ok = retried([this] { return swap_labels(); }); !ok) {
      // The database is live; the labels wait where they are (the live ones
      // in "previous", the restored ones in "pending") for the next start.
      return fail(std::move(ok.error()).context("podmiana etykiet", TextOrigin::Fixed));
    }
    if (auto ok = remove_tree(p_.ready); !ok) return fail(std::move(ok.error()));
    step("ready removed");
    // What is left in "pending" is only the markers; a failure here is
    // harmless, since nothing happens without "ready".
    (void)remove_tree(p_.pending);
    step("pending removed");
    return true;
  }

 private:
  void step(std::string_view name) {
    if (hook_) hook_(name);
  }

  // A "pending" without "ready" is never put in place: a preparation that
  // was killed (a whole database copy, some labels) or a swap that ended and
  // was stopped before "pending" was gone. Only the preparation, while the
  // program runs, writes there, so at the start it is left over and goes.
  Result<bool> sweep_unready() {
    auto left = present(p_.pending);
    if (!left) return fail(std::move(left.error()));
    if (!*left) return false;
    if (auto ok = remove_tree(p_.pending); !ok)
      return fail(std::move(ok.error()).context("usunięcie niedokończonej kopii do przywrócenia", TextOrigin::Fixed));
    step("unready pending removed");
    return false;
  }

  // Up to kSwapAttempts runs of `attempt`, kSwapPause after each failed one
  // but the last; the last failure is the answer.
  template <class Attempt>
  Status retried(Attempt attempt) {
    for (int n = 1;; ++n) {
      auto done = attempt();
      if (done || n == kSwapAttempts) return done;
      ops_.pause(kSwapPause);
    }
  }

  // Puts back what a failed attempt moved, last first. A rename that fails
  // here leaves that file in "previous", where the next attempt or start
  // finds it (it is never removed while no live database exists).
  void undo(const Moves& moves) {
    for (auto it = moves.rbegin(); it != moves.rend(); ++it) {
      if (ops_.rename(it->second, it->first) != 0) continue;
      (void)sync_parent(it->first);  // best effort: the rename itself is done
      (void)sync_parent(it->second);
    }
  }

  Status move_database_files(const fs::path& from, const fs::path& to, Moves* moves) {
    for (auto suffix : kCompanions) {
      auto source = with_suffix(from, suffix);
      auto target = with_suffix(to, suffix);
      auto has_source = present(source);
      if (!has_source) return fail(std::move(has_source.error()));
      if (!*has_source) continue;
      auto taken = present(target);
      if (!taken) return fail(std::move(taken.error()));
      // Never overwrite a database file.
      if (*taken) return fail(AppError::message(fmt::format("{} już istnieje", target.string())));
      if (auto ok = rename_durably(ops_, source, target); !ok) return ok;
      if (moves) moves->emplace_back(source, target);
      step(fmt::format("database file{} moved", suffix));
    }
    return {};
  }

  Status swap_database() {
    auto result = swap_database_steps();
    if (!result) return fail(std::move(result.error()).context("podmiana bazy na kopię zapasową", TextOrigin::Fixed));
    return {};
  }

  Status swap_database_steps() {
    auto restored = present(p_.pending_db);
    if (!restored) return fail(std::move(restored.error()));
    auto live = present(p_.live_db);
    if (!live) return fail(std::move(live.error()));
    if (!*restored) {
      if (*live) return {};  // already in place
      return give_up_without_database();
    }
    // A restored database with a write-ahead log beside it is not one
    // complete file; it is not put in place.
    auto wal = present(with_suffix(p_.pending_db, "-wal"));
    if (!wal) return fail(std::move(wal.error()));
    if (*wal) return fail(AppError::message("przygotowana kopia ma plik -wal"));

    // While the live database is still in its place nothing of it has moved:
    // what changed in it since the copy was prepared is carried over now.
    // A carry-over cut short is rolled back by SQLite (the restored copy's
    // journal) and done again at the next start.
    if (*live) {
      if (auto ok = carry_over_(p_.live_db, p_.pending_db); !ok)
        return fail(std::move(ok.error()).context("przeniesienie bieżących danych do przywracanej bazy"));
      step("live data carried over");
    }
    // A rollback journal beside the restored copy means a carry-over was cut
    // short after the live database moved: never put such a file in place.
    auto journal = present(with_suffix(p_.pending_db, "-journal"));
    if (!journal) return fail(std::move(journal.error()));
    if (*journal) return fail(AppError::message("przygotowana kopia ma plik -journal"));

    return retried([this] {
      Moves moves;
      auto done = database_attempt(moves);
      if (!done) undo(moves);
      return done;
    });
  }

  // One attempt at the renames, looking at the paths anew; `moves` gets the
  // live files moved aside.
  Status database_attempt(Moves& moves) {
    auto live = present(p_.live_db);
    if (!live) return fail(std::move(live.error()));
    auto prepared = present(p_.previous_ready);
    if (!prepared) return fail(std::move(prepared.error()));
    if (!*prepared) {
      // A database left in "previous" by an earlier swap while no live one
      // exists is the only copy: it goes back before "previous" is emptied.
      if (!*live) {
        auto kept = present(p_.previous_db);
        if (!kept) return fail(std::move(kept.error()));
        if (*kept) {
          if (auto ok = move_database_files(p_.previous_db, p_.live_db, nullptr); !ok) return ok;
        }
      }
      if (auto ok = remove_tree(p_.previous); !ok) return ok;
      if (auto ok = make_dir(p_.previous); !ok) return ok;
      if (auto ok = write_marker(p_.previous_ready); !ok) return ok;
      step("previous emptied");
    }
    if (auto ok = move_database_files(p_.live_db, p_.previous_db, &moves); !ok) return ok;
    if (auto ok = rename_durably(ops_, p_.pending_db, p_.live_db); !ok) return ok;
    step("database restored");
    return {};
  }

  // Neither the restored nor the live database exists: the replaced one comes
  // back and the restore is dropped, so that no start tries it again.
  Status give_up_without_database() {
    auto kept = present(p_.previous_db);
    if (!kept) return fail(std::move(kept.error()));
    if (*kept) {
      if (auto ok = move_database_files(p_.previous_db, p_.live_db, nullptr); !ok) return ok;
    }
    if (auto ok = remove_tree(p_.ready); !ok) return ok;
    step("restore dropped");
    return fail(AppError::message(*kept ? "brak przywróconej bazy; przywrócono poprzednią bazę"
                                        : "brak przywróconej bazy"));
  }

  // Every step goes on from what is on disk, so a failed attempt needs no
  // undoing: the next one (or the next start) takes it up where it stopped.
  Status swap_labels() {
    auto saved = present(p_.labels_saved);
    if (!saved) return fail(std::move(saved.error()));
    if (!*saved) {
      auto live = present(p_.live_labels);
      if (!live) return fail(std::move(live.error()));
      if (*live) {
        auto aside = present(p_.previous_labels);
        if (!aside) return fail(std::move(aside.error()));
        // Both names exist only when a copy across file systems was renamed
        // into "previous" before its source was removed: the copy is whole.
        auto moved = *aside ? remove_tree(p_.live_labels) : move_tree(ops_, p_.live_labels, p_.previous_labels);
        if (!moved) return moved;
        step("labels moved aside");
      }
      if (auto ok = write_marker(p_.labels_saved); !ok) return ok;
      step("labels saved");
    }
    auto restored = present(p_.pending_labels);
    if (!restored) return fail(std::move(restored.error()));
    auto live = present(p_.live_labels);
    if (!live) return fail(std::move(live.error()));
    if (*live) {
      // The restored labels are in place already, or the program made a new
      // label folder while they waited after a failed start: what the
      // restored folder holds beyond it is added, nothing is replaced.
      if (*restored) {
        if (auto ok = merge_tree(ops_, p_.pending_labels, p_.live_labels); !ok) return ok;
      }
      return {};
    }
    if (*restored) {
      if (auto ok = move_tree(ops_, p_.pending_labels, p_.live_labels); !ok) return ok;
    } else {
      if (auto ok = make_dir(p_.live_labels); !ok) return ok;
    }
    step("labels restored");
    return {};
  }

  SwapPaths p_;
  const SwapCarryOver& carry_over_;
  const SwapStepHook& hook_;
  const SwapFileOps& ops_;
};

}  // namespace

SwapCarryOver live_data_carry_over(const fs::path& pending) {
  return [pending](const fs::path& live, const fs::path& restored) -> Status {
    auto owner = backup::read_pending_owner(pending);
    if (!owner) return fail(std::move(owner.error()));
    return backup::restore_database_backup(live, restored, *owner);
  };
}

SwapFileOps system_swap_file_ops() {
  return SwapFileOps{[](const fs::path& from, const fs::path& to) { return ::rename(from.c_str(), to.c_str()); },
                     [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }};
}

Result<bool> apply_pending_backup_restore(const shell::BackupDirs& dirs, const SwapCarryOver& carry_over,
                                          const SwapStepHook& after_step, const SwapFileOps& ops) {
  return Swap(dirs, carry_over, after_step, ops).run();
}

Result<bool> apply_pending_backup_restore(const shell::BackupDirs& dirs) {
  return apply_pending_backup_restore(dirs, live_data_carry_over(dirs.backup_restore / backup::kPendingDir));
}

}  // namespace vestrano::app
