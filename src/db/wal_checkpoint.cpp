#include "db/wal_checkpoint.hpp"

#include <sqlite3.h>

#include <map>
#include <string_view>

#include <fmt/format.h>

#include "db/hooks.hpp"
#include "db/pool.hpp"
#include "db/sqlite.hpp"

namespace vestrano::db {

namespace {

// The checkpointers by the database file's name (as SQLite gives it).
std::mutex registry_mutex;
std::map<std::string, std::weak_ptr<WalCheckpointer>, std::less<>> registry;

std::shared_ptr<WalCheckpointer> checkpointer_of(sqlite3* handle) {
  const char* file = sqlite3_db_filename(handle, "main");
  if (file == nullptr || *file == '\0') return nullptr;
  std::lock_guard lock(registry_mutex);
  auto it = registry.find(std::string_view(file));
  return it == registry.end() ? nullptr : it->second.lock();
}

// A passive checkpoint of the main database's log; a busy log (another
// checkpoint under way) is no failure.
void checkpoint_passive(sqlite3* handle) {
  const int rc = sqlite3_wal_checkpoint_v2(handle, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  if (rc != SQLITE_OK && rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
    db_hooks().print_error_line(
        fmt::format("[db] checkpoint dziennika WAL: {}", sqlite_failure(handle, rc).full_text()));
}

}  // namespace

WalCheckpointer::WalCheckpointer(std::string path) : path_(std::move(path)) {}

WalCheckpointer::~WalCheckpointer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void WalCheckpointer::request(int pages) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    requested_ = true;
    pages_ = pages;
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  changed_.notify_all();
}

void WalCheckpointer::wait_idle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return stopping_ || (!requested_ && !running_); });
}

void WalCheckpointer::wait_if_behind(int pages) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return stopping_ || pages_ < pages || (!requested_ && !running_); });
}

void WalCheckpointer::run() {
  std::unique_ptr<Connection> conn;
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || requested_; });
    if (stopping_) break;
    requested_ = false;
    running_ = true;
    lock.unlock();
    if (!conn) {
      auto opened = open_database_connection(path_);
      if (opened) conn = std::move(*opened);
      else db_hooks().print_error_line("[db] checkpoint dziennika WAL: " + opened.error().full_text());
    }
    if (conn) checkpoint_passive(conn->handle());
    lock.lock();
    running_ = false;
    changed_.notify_all();
  }
  running_ = false;
  changed_.notify_all();
  lock.unlock();
}

namespace {

// The connection keeps its checkpointer as the data of a function of its
// own, which SQLite frees when the connection closes.
void keep_checkpointer(void* kept) { delete static_cast<std::shared_ptr<WalCheckpointer>*>(kept); }
void keeper_marker(sqlite3_context* context, int, sqlite3_value**) { sqlite3_result_null(context); }

}  // namespace

void attach_wal_checkpointer(Connection& conn, const std::shared_ptr<WalCheckpointer>& checkpointer) {
  auto* kept = new std::shared_ptr<WalCheckpointer>(checkpointer);
  // On failure SQLite frees the data itself; the connection then simply
  // checkpoints on the spot.
  (void)sqlite3_create_function_v2(conn.handle(), "vestrano_wal_checkpointer", 0, SQLITE_UTF8, kept, keeper_marker,
                                   nullptr, nullptr, keep_checkpointer);
}

std::shared_ptr<WalCheckpointer> start_wal_checkpointer(Connection& conn) {
  const char* file = sqlite3_db_filename(conn.handle(), "main");
  if (file == nullptr || *file == '\0') return nullptr;
  auto checkpointer = std::make_shared<WalCheckpointer>(file);
  {
    std::lock_guard lock(registry_mutex);
    for (auto it = registry.begin(); it != registry.end();) {
      if (it->second.expired()) it = registry.erase(it);
      else ++it;
    }
    registry[file] = checkpointer;
  }
  attach_wal_checkpointer(conn, checkpointer);
  return checkpointer;
}

std::shared_ptr<WalCheckpointer> wal_checkpointer_of(Connection& conn) { return checkpointer_of(conn.handle()); }

DeferredCheckpoint::DeferredCheckpoint(Connection& conn) : conn_(conn) {
  sqlite3* handle = conn_.handle();
  // The connection's threshold (pages in the log after a commit), to put
  // back at the end; 0 or less: it does not checkpoint by itself.
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(handle, "PRAGMA wal_autocheckpoint", -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW)
    threshold_ = sqlite3_column_int(stmt, 0);
  sqlite3_finalize(stmt);
  if (threshold_ <= 0) return;
  if (auto checkpointer = checkpointer_of(handle)) checkpointer->wait_if_behind(kLogBoundPages);
  sqlite3_wal_hook(
      handle,
      [](void* self, sqlite3*, const char* name, int pages) {
        if (std::string_view(name) == "main") static_cast<DeferredCheckpoint*>(self)->pages_ = pages;
        return SQLITE_OK;
      },
      this);
}

DeferredCheckpoint::~DeferredCheckpoint() {
  if (threshold_ <= 0) return;
  sqlite3* handle = conn_.handle();
  sqlite3_wal_autocheckpoint(handle, threshold_);
  // As SQLite would have: only a log past the threshold is checkpointed.
  if (pages_ < threshold_) return;
  if (auto checkpointer = checkpointer_of(handle)) checkpointer->request(pages_);
  else checkpoint_passive(handle);
}

}  // namespace vestrano::db
