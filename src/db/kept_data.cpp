#include "db/kept_data.hpp"

#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "db/sqlite.hpp"

namespace vestrano::db {

class SharedKept {
 public:
  std::mutex mutex;
  std::unordered_map<const void*, std::shared_ptr<const void>> slots;
  std::unordered_map<const void*, std::shared_ptr<void>> stores;  // each guarded by its own lock
};

std::shared_ptr<SharedKept> make_shared_kept() { return std::make_shared<SharedKept>(); }

namespace {

struct DataStamp {
  std::int64_t version = -1;
  std::int64_t changes = -1;
  bool operator==(const DataStamp&) const = default;
};

struct Kept {
  DataStamp stamp;
  std::unordered_map<const void*, std::shared_ptr<void>> slots;    // dropped when the data moves
  std::unordered_map<const void*, std::shared_ptr<void>> lasting;  // kept until the connection closes
  std::shared_ptr<SharedKept> pool;                                // the pool's shared copies, if any
};

std::mutex kept_mutex;
std::unordered_map<sqlite3*, Kept> kept;

// SQLite calls this when the connection closes (the data of the function
// registered below), so that a later connection at the same address starts
// with nothing.
void forget_kept(void* handle) {
  std::lock_guard lock(kept_mutex);
  kept.erase(static_cast<sqlite3*>(handle));
}

void kept_marker(sqlite3_context* context, int, sqlite3_value**) { sqlite3_result_null(context); }

// What the connection keeps, made the first time (given the lock, which it
// may let go meanwhile); none when the connection cannot keep anything.
Kept* kept_entry(sqlite3* handle, std::unique_lock<std::mutex>& lock) {
  auto it = kept.find(handle);
  if (it == kept.end()) {
    lock.unlock();
    const int rc = sqlite3_create_function_v2(handle, "vestrano_kept_data", 0, SQLITE_UTF8, handle, kept_marker,
                                              nullptr, nullptr, forget_kept);
    lock.lock();
    // Without the marker nothing is kept: the lists only get slower.
    if (rc != SQLITE_OK) return nullptr;
    it = kept.try_emplace(handle).first;
  }
  return &it->second;
}

// Whether the connection writes in a transaction now: what it would keep may
// still roll back. A read transaction (a page's one snapshot) keeps and
// reuses as outside one, its stamps read inside it.
bool writing(Connection& conn) { return sqlite3_txn_state(conn.handle(), nullptr) == SQLITE_TXN_WRITE; }

// The pool's shared copies when the connection shares them now.
std::shared_ptr<SharedKept> pool_of(Connection& conn) {
  if (writing(conn)) return nullptr;
  std::lock_guard lock(kept_mutex);
  auto it = kept.find(conn.handle());
  return it == kept.end() ? nullptr : it->second.pool;
}

}  // namespace

void join_shared_kept(Connection& conn, std::shared_ptr<SharedKept> store) {
  std::unique_lock lock(kept_mutex);
  if (Kept* mine = kept_entry(conn.handle(), lock)) mine->pool = std::move(store);
}

namespace detail {

std::shared_ptr<const void> shared_slot(Connection& conn, const void* kind) {
  auto pool = pool_of(conn);
  if (!pool) return nullptr;
  std::lock_guard lock(pool->mutex);
  auto it = pool->slots.find(kind);
  return it == pool->slots.end() ? nullptr : it->second;
}

void offer_shared_slot(Connection& conn, const void* kind, std::shared_ptr<const void> offered, Replaces replaces) {
  auto pool = pool_of(conn);
  if (!pool || !offered) return;
  std::shared_ptr<const void> replaced;  // let go after the lock
  std::lock_guard lock(pool->mutex);
  auto& held = pool->slots[kind];
  if (held && (held == offered || !replaces(offered.get(), held.get()))) return;
  replaced = std::exchange(held, std::move(offered));
}

std::shared_ptr<void> pool_store(Connection& conn, const void* kind, MakeKept make) {
  auto pool = pool_of(conn);
  if (!pool) return nullptr;
  std::lock_guard lock(pool->mutex);
  auto& store = pool->stores[kind];
  if (!store) store = make();
  return store;
}

Result<std::shared_ptr<void>> kept_slot(Connection& conn, const void* kind, MakeKept make, bool lasting) {
  if (writing(conn)) return std::shared_ptr<void>();
  sqlite3* handle = conn.handle();
  DataStamp now;
  if (!lasting) {
    auto version = query_one_row(conn, "PRAGMA data_version", {}, [](const Row& row) { return row.column_i64(0); },
                                 Caching::Cached);
    if (!version) return fail(std::move(version.error()));
    now = DataStamp{*version, sqlite3_total_changes64(handle)};
  }

  std::unique_lock lock(kept_mutex);
  Kept* found = kept_entry(handle, lock);
  if (!found) return std::shared_ptr<void>();
  Kept& mine = *found;
  if (!lasting && mine.stamp != now) {
    mine.slots.clear();
    mine.stamp = now;
  }
  auto& slot = (lasting ? mine.lasting : mine.slots)[kind];
  if (!slot) slot = make();
  return slot;
}

}  // namespace detail

Result<PageSnapshot> PageSnapshot::begin(Connection& conn) {
  if (conn.in_transaction()) return PageSnapshot(nullptr);  // the caller's transaction holds the snapshot
  if (auto r = conn.execute("BEGIN DEFERRED", {}, Caching::Cached); !r) return fail(std::move(r.error()));
  return PageSnapshot(&conn);
}

PageSnapshot::~PageSnapshot() {
  // Reads only: ending it cannot fail in a way that matters; a connection
  // left in the transaction is rolled back when it returns to the pool.
  if (conn_ != nullptr) (void)conn_->execute("ROLLBACK", {}, Caching::Cached);
}

}  // namespace vestrano::db
