/*
 * Puts a thin layer between SQLite and its default VFS. Each opened file is a small record with
 * the real file's object right behind it, and its method table passes calls on to that real file;
 * only xWrite first looks at a flag and answers SQLITE_FULL while it is set. The flag is one for
 * the whole process, so it hits every connection opened through the layer, including those already
 * open. Reads, locks, syncs and truncation go on working. The constant at the end creates the
 * single instance during static initialisation, and its constructor registers the layer.
 */
#pragma once
// A disk that fills up on demand, for the tests of what a full disk leaves
// possible: SQLite's default file system, with every write refused as a full
// disk would refuse it while `FullDisk::set(true)` holds. Installed as the
// default before any database of the test program opens.
#include <sqlite3.h>

#include <atomic>

namespace vestrano::orchestrators::returns::testing {

class FullDisk {
 public:
  // Takes effect from the next write on. The first call also builds the instance and so registers
  // the VFS.
  static void set(bool full) { instance().full_ = full; }

 private:
  // SQLite sees only `base`, which must stay the first member: the methods get a sqlite3_file
  // pointer and cast it back to File.
  struct File {
    sqlite3_file base;          // the methods below
    const sqlite3_io_methods* real_methods;
    // the real file follows
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
  };
  // A function-local static, so the VFS is registered once however many callers come first, and it
  // exists before any use.
  static FullDisk& instance() {
    static FullDisk disk;
    return disk;
  }
  // The default VFS has to be looked up before this one is registered. Afterwards the lookup would
  // return this one, and `open` would call itself without end.
  FullDisk() : real_(sqlite3_vfs_find(nullptr)) {
    // The copy keeps the real entries for deleting, checking and naming files, and the application
    // data they may need; only the name, the file size and xOpen change.
    vfs_ = *real_;
    vfs_.zName = "vestrano-full-disk";
    // SQLite allocates this many bytes per file, so the room has to cover the wrapper and the real
    // file's object behind it.
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
    vfs_.xOpen = &FullDisk::open;
    sqlite3_vfs_register(&vfs_, 1);
  }
  static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
    auto* f = reinterpret_cast<File*>(file);
    // SQLite calls xClose after a failed open if pMethods is set. Null until the real open has
    // worked keeps it from calling into a wrapper that is not ready.
    f->base.pMethods = nullptr;
    const int rc = instance().real_->xOpen(instance().real_, name, f->real(), flags, out_flags);
    if (rc != SQLITE_OK || !f->real()->pMethods) return rc;
    f->real_methods = f->real()->pMethods;
    // One table per method version, shared by the files of that version. That works because the
    // lambdas hold no state and find the real methods through the file they are given.
    auto& methods = instance().methods_[f->real_methods->iVersion];
    // Copying first keeps iVersion as the real file reports it, so SQLite expects no optional
    // methods the real file lacks.
    methods = *f->real_methods;
    methods.xClose = [](sqlite3_file* p) {
      auto* g = reinterpret_cast<File*>(p);
      return g->real_methods->xClose(g->real());
    };
    methods.xRead = [](sqlite3_file* p, void* b, int n, sqlite3_int64 o) {
      auto* g = reinterpret_cast<File*>(p);
      return g->real_methods->xRead(g->real(), b, n, o);
    };
    methods.xWrite = [](sqlite3_file* p, const void* b, int n, sqlite3_int64 o) {
      auto* g = reinterpret_cast<File*>(p);
      // Checked on each write and before the real file is touched, so a refused write leaves no
      // partial data behind.
      if (instance().full_) return SQLITE_FULL;
      return g->real_methods->xWrite(g->real(), b, n, o);
    };
    methods.xTruncate = [](sqlite3_file* p, sqlite3_int64 size) {
      auto* g = reinterpret_cast<File*>(p);
      return g->real_methods->xTruncate(g->real(), size);
    };
    methods.xSync = [](sqlite3_file* p, int flags) {
      auto* g = reinterpret_cast<File*>(p);
      return g->real_methods->xSync(g->real(), flags);
    };
    methods.xFileSize = [](sqlite3_file* p, sqlite3_int64* size) {
      auto* g = reinterpret_cast<File*>(p);
      return g->real_methods->xFileSize(g->real(), size);
    };
    methods.xLock = [](sqlite3_file* p, int lock) {
      auto* g = reinterpret_cast<File*>(p);
      return g->real_methods->xLock(g->real(), lock);
    };
    methods.xUnlock = [](sqlite3_file* p, int lock) {
      auto* g = reinterpret_cast<File*>(p);
      return g->real_methods->xUnlock(g->real(), lock);
    };
    methods.xCheckReservedLock = [](sqlite3_file* p, int* held) {
      auto* g = reinterpret_cast<File*>(p);
      return g->real_methods->xCheckReservedLock(g->real(), held);
    };
    methods.xFileControl = [](sqlite3_file* p, int op, void* arg) {
      auto* g = reinterpret_cast<File*>(p);
      return g->real_methods->xFileControl(g->real(), op, arg);
    };
    methods.xSectorSize = [](sqlite3_file* p) {
      auto* g = reinterpret_cast<File*>(p);
      return g->real_methods->xSectorSize(g->real());
    };
    methods.xDeviceCharacteristics = [](sqlite3_file* p) {
      auto* g = reinterpret_cast<File*>(p);
      return g->real_methods->xDeviceCharacteristics(g->real());
    };
    // The shared-memory methods, which write-ahead logging needs, exist from version 2 on, and the
    // two memory-mapping methods below from version 3; an older table has no such fields to read.
    if (f->real_methods->iVersion >= 2) {
      methods.xShmMap = [](sqlite3_file* p, int page, int size, int extend, void volatile** out) {
        auto* g = reinterpret_cast<File*>(p);
        return g->real_methods->xShmMap(g->real(), page, size, extend, out);
      };
      methods.xShmLock = [](sqlite3_file* p, int offset, int n, int flags) {
        auto* g = reinterpret_cast<File*>(p);
        return g->real_methods->xShmLock(g->real(), offset, n, flags);
      };
      methods.xShmBarrier = [](sqlite3_file* p) {
        auto* g = reinterpret_cast<File*>(p);
        g->real_methods->xShmBarrier(g->real());
      };
      methods.xShmUnmap = [](sqlite3_file* p, int remove) {
        auto* g = reinterpret_cast<File*>(p);
        return g->real_methods->xShmUnmap(g->real(), remove);
      };
    }
    if (f->real_methods->iVersion >= 3) {
      methods.xFetch = [](sqlite3_file* p, sqlite3_int64 o, int n, void** out) {
        auto* g = reinterpret_cast<File*>(p);
        return g->real_methods->xFetch(g->real(), o, n, out);
      };
      methods.xUnfetch = [](sqlite3_file* p, sqlite3_int64 o, void* b) {
        auto* g = reinterpret_cast<File*>(p);
        return g->real_methods->xUnfetch(g->real(), o, b);
      };
    }
    f->base.pMethods = &methods;
    return rc;
  }

  sqlite3_vfs* real_;
  sqlite3_vfs vfs_{};
  sqlite3_io_methods methods_[4]{};
  // Atomic, so a test thread can switch it while connections on other threads are writing.
  std::atomic<bool> full_{false};
};

// Installed before the first test opens a database.
[[maybe_unused]] inline const bool kFullDiskInstalled = (FullDisk::set(false), true);

}  // namespace vestrano::orchestrators::returns::testing
