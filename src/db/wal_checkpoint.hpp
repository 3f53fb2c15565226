#pragma once
// Checkpoints of the write-ahead log off the writers' path. SQLite copies
// the log back into the database file when a commit leaves it longer than
// 1,000 pages, on the committing connection and before the commit returns;
// after a batch that wrote tens of thousands of pages that copy (and its
// sync of the database file) costs a large part of the batch's time. A big write
// holds the automatic checkpoint back for its commit (DeferredCheckpoint)
// and hands the checkpoint to the pool's checkpointer: a thread with a
// connection of its own that runs a passive checkpoint (one that waits for
// nobody and that nobody waits for) as soon as it is asked. The commit
// itself is as durable as before (the log is synced when it commits); the
// log stays bounded: the checkpointer copies it back right after the batch,
// the next big write waits for that copy when the log is long
// (kLogBoundPages), and every other commit still checkpoints as SQLite does.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vestrano::db {

class Connection;

class WalCheckpointer {
 public:
  // The checkpointer of the database file at `path`; its thread and
  // connection start at the first request.
  explicit WalCheckpointer(std::string path);
  ~WalCheckpointer();  // waits for a checkpoint under way, then closes
  WalCheckpointer(const WalCheckpointer&) = delete;
  WalCheckpointer& operator=(const WalCheckpointer&) = delete;

  // Asks for a passive checkpoint of a log of `pages` pages; requests made
  // while one runs are answered by one more run after it.
  void request(int pages);
  // Waits until no checkpoint is asked for or under way (tests, benchmarks).
  void wait_idle();
  // Waits as wait_idle when the log asked to be copied back holds at least
  // `pages` pages: a writer that starts on a log copied back in full starts
  // it again from its beginning, so that back-to-back big writes do not
  // grow it without end.
  void wait_if_behind(int pages);

 private:
  void run();

  std::string path_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool requested_ = false;
  int pages_ = 0;  // of the log at the last request
  bool running_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

// The checkpointer of the connection's database file, registered under the
// file's name and kept alive by the connection (and every connection it is
// attached to) until the last of them closes; none for a database without a
// file.
std::shared_ptr<WalCheckpointer> start_wal_checkpointer(Connection& conn);
void attach_wal_checkpointer(Connection& conn, const std::shared_ptr<WalCheckpointer>& checkpointer);
// The checkpointer of the connection's file, if one is running.
std::shared_ptr<WalCheckpointer> wal_checkpointer_of(Connection& conn);

// While it lives, a commit on `conn` leaves the log as long as it is (once
// the checkpointer has caught up with a log of kLogBoundPages or more); when
// it ends, the automatic checkpoint is back and, when the last commit left
// the log past the connection's threshold, a passive checkpoint is asked of
// the file's checkpointer (or, for a connection without one, run on the
// spot, as SQLite would have run it at the commit).
inline constexpr int kLogBoundPages = 131072;  // 512 MiB of 4 KiB pages
class DeferredCheckpoint {
 public:
  explicit DeferredCheckpoint(Connection& conn);
  ~DeferredCheckpoint();
  DeferredCheckpoint(const DeferredCheckpoint&) = delete;
  DeferredCheckpoint& operator=(const DeferredCheckpoint&) = delete;

 private:
  Connection& conn_;
  int threshold_ = 0;  // the connection's automatic checkpoint threshold
  int pages_ = 0;      // pages in the log after the last commit
};

}  // namespace vestrano::db
