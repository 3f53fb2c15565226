#include "db/pool.hpp"

#include <sqlite3.h>

#include <cstdio>

#include <fmt/format.h>

#include "db/hooks.hpp"
#include "db/migrations/migrations.hpp"
#include "db/wal_checkpoint.hpp"

namespace vestrano::db {

std::string format_duration_seconds(std::chrono::nanoseconds d) {
  auto ns = d.count();
  if (ns % 1'000'000'000 == 0) return fmt::format("{}s", ns / 1'000'000'000);
  return fmt::format("{}s", static_cast<double>(ns) / 1e9);
}

std::string pool_timeout_message(std::chrono::nanoseconds limit) {
  return "brak wolnego połączenia z bazą po " + format_duration_seconds(limit);
}

AppError pool_timeout_error(std::chrono::nanoseconds limit) {
  return AppError::failure(ErrorKind::PoolTimeout, pool_timeout_message(limit));
}

PooledConnection::~PooledConnection() {
  if (!conn_ || !pool_) return;
  std::unique_ptr<Connection> conn = std::move(conn_);
  if (conn->in_transaction()) {
    if (auto r = conn->execute("ROLLBACK"); !r) {
      db_hooks().print_error_line("[db] pula: wycofanie porzuconej transakcji: " +
                                  r.error().full_text());
    }
  }
  {
    std::lock_guard lock(pool_->mutex);
    pool_->idle_connections.push_back(std::move(conn));
  }
  pool_->connection_returned.notify_one();
}

Connection& PooledConnection::connection() {
  if (!conn_) {
    std::fputs("połączenie z puli przed Drop\n", stderr);
    std::abort();
  }
  return *conn_;
}

namespace {
AppError with_context(AppError cause, std::string_view text) {
  return std::move(cause).context(std::string(text));
}
}  // namespace

Result<std::unique_ptr<Connection>> open_database_connection(const std::string& path) {
  if (path.find('\0') != std::string::npos || !is_valid_utf8(path))
    return fail(AppError::fixed("otwarcie pliku bazy"));
  constexpr int kFlags =
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  static_assert(kFlags == 0x8046);
  auto conn = Connection::open(path, kFlags);
  if (!conn) return fail(with_context(std::move(conn.error()), "otwarcie pliku bazy"));
  sqlite3* h = (*conn)->handle();
  if (int rc = sqlite3_busy_timeout(h, 20'000); rc != SQLITE_OK)
    return fail(with_context(sqlite_failure(h, rc), "busy_timeout bazy"));
  if (auto r = (*conn)->execute_batch("PRAGMA foreign_keys = ON;"); !r)
    return fail(with_context(std::move(r.error()), "klucze obce bazy"));
  // Debian builds SQLite with recursive triggers on by default; the schema's
  // triggers are written for the engine's usual default (off).
  if (auto r = (*conn)->execute_batch("PRAGMA recursive_triggers = OFF;"); !r)
    return fail(with_context(std::move(r.error()), "wyzwalacze rekurencyjne bazy"));
  // A page cache of 16 MiB per connection (SQLite's default is 2 MiB) keeps
  // the date index and the order lines that the dashboard reads in memory.
  if (auto r = (*conn)->execute_batch(kPoolCacheSize); !r)
    return fail(with_context(std::move(r.error()), "pamięć podręczna bazy"));
  // A connection reads the schema (some 300 tables, indexes, triggers and
  // views, 10 to 20 ms) before its first statement: done here, when the
  // connection opens at the start, so that the first command on it does not
  // wait for it. A failure (a file without a schema yet) only leaves the
  // read to the first statement.
  (void)(*conn)->execute("SELECT 1 FROM sqlite_schema LIMIT 0");
  return conn;
}

Result<Db> open_database_pool(const std::string& path) {
  auto first = open_database_connection(path);
  if (!first) return fail(std::move(first.error()));
  if (auto r = (*first)->execute_batch("PRAGMA journal_mode = WAL;"); !r)
    return fail(with_context(std::move(r.error()), "tryb WAL bazy"));
  if (auto r = run_schema_migrations(**first); !r) return fail(std::move(r.error()));

  // The checkpointer of the pool's connections, for as long as one of them
  // is open.
  auto checkpointer = start_wal_checkpointer(**first);
  auto pool = std::make_shared<PoolState>();
  join_shared_kept(**first, pool->kept);
  pool->idle_connections.push_back(std::move(*first));
  for (int i = 1; i < kPoolSize; ++i) {
    auto conn = open_database_connection(path);
    if (!conn) return fail(std::move(conn.error()));  // the pool's end closes the others
    if (checkpointer) attach_wal_checkpointer(**conn, checkpointer);
    join_shared_kept(**conn, pool->kept);
    pool->idle_connections.push_back(std::move(*conn));
  }
  return pool;
}

namespace {
// The most recently returned idle connection, given the pool's lock.
PooledConnection take_idle(const Db& db, std::unique_lock<std::mutex>& lock) {
  auto conn = std::move(db->idle_connections.back());
  db->idle_connections.pop_back();
  conn->set_list_tunings(db->tunings);
  lock.unlock();
  return PooledConnection(db, std::move(conn));
}
}  // namespace

void set_list_tunings(const Db& db, const ListTunings& tunings) {
  std::lock_guard lock(db->mutex);
  db->tunings = tunings;
}

ListTunings list_tunings(const Db& db) {
  std::lock_guard lock(db->mutex);
  return db->tunings;
}

Result<PooledConnection> get_pooled_connection(const Db& db) {
  auto deadline = std::chrono::steady_clock::now() + db->wait_limit;
  std::unique_lock lock(db->mutex);
  for (;;) {
    if (!db->idle_connections.empty()) return take_idle(db, lock);
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return fail(pool_timeout_error(db->wait_limit));
    db->connection_returned.wait_for(lock, deadline - now);
  }
}

std::optional<PooledConnection> try_get_pooled_connection(const Db& db) {
  std::unique_lock lock(db->mutex);
  if (db->idle_connections.empty()) return std::nullopt;
  return take_idle(db, lock);
}

}  // namespace vestrano::db
