#pragma once
// The pool of four connections on the program's database file.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "db/kept_data.hpp"
#include "db/sqlite.hpp"

namespace vestrano::db {

inline constexpr std::chrono::nanoseconds kPoolWaitLimit = std::chrono::seconds(20);
inline constexpr int kPoolSize = 4;
// The page cache of each connection: 16 MiB (SQLite's default is 2 MiB).
inline constexpr std::string_view kPoolCacheSize = "PRAGMA cache_size = -16384";

struct PoolState {
  std::chrono::nanoseconds wait_limit = kPoolWaitLimit;
  std::mutex mutex;
  std::condition_variable connection_returned;
  std::vector<std::unique_ptr<Connection>> idle_connections;  // top = back
  // What the pool's connections share of what they keep (one file for the
  // pool's whole life: a restore is put in place before the pool opens).
  std::shared_ptr<SharedKept> kept = make_shared_kept();
  // The list tunings every connection takes when it is checked out.
  ListTunings tunings;
};

// The shared handle of the pool; copies share one pool.
using Db = std::shared_ptr<PoolState>;

// The pool time-out's message: "brak wolnego połączenia z bazą po 20s".
std::string pool_timeout_message(std::chrono::nanoseconds limit);
// The error value of a checkout that found no connection in time.
AppError pool_timeout_error(std::chrono::nanoseconds limit);
// Writes a duration as whole seconds followed by "s" (sub-second limits are
// written with their fraction, e.g. "0.2s").
std::string format_duration_seconds(std::chrono::nanoseconds d);

// A connection checked out of the pool; gives itself back when it ends.
class PooledConnection {
 public:
  PooledConnection(std::shared_ptr<PoolState> pool, std::unique_ptr<Connection> conn)
      : pool_(std::move(pool)), conn_(std::move(conn)) {}
  PooledConnection(PooledConnection&&) noexcept = default;
  PooledConnection& operator=(PooledConnection&&) = delete;
  PooledConnection(const PooledConnection&) = delete;
  ~PooledConnection();

  Connection& connection();
  Connection* operator->() { return &connection(); }
  Connection& operator*() { return connection(); }

 private:
  std::shared_ptr<PoolState> pool_;
  std::unique_ptr<Connection> conn_;
};

// Opens one connection with the pool's settings (flags 0x8046, 20 s busy
// timeout, foreign keys on, recursive triggers off).
Result<std::unique_ptr<Connection>> open_database_connection(const std::string& path);

// Opens the first connection, sets WAL mode, migrates the schema, then opens
// the other three.
Result<Db> open_database_pool(const std::string& path);

// The list tunings of the pool's connections from their next checkout on
// (tests set them small; the program keeps the defaults).
void set_list_tunings(const Db& db, const ListTunings& tunings);
ListTunings list_tunings(const Db& db);

// Takes the most recently returned connection, waiting up to the wait limit.
Result<PooledConnection> get_pooled_connection(const Db& db);
// Takes an idle connection if there is one at once, without waiting: for
// work that helps another and is done without it when none is free.
std::optional<PooledConnection> try_get_pooled_connection(const Db& db);

}  // namespace vestrano::db
