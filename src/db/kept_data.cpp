#include "db/kept_data.hpp"

#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "db/sqlite.hpp"

namespace vestrano::db {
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

}  // namespace

namespace detail {

Result<std::shared_ptr<void>> kept_slot(Connection& conn, const void* kind, MakeKept make, bool lasting) {
  if (conn.in_transaction()) return std::shared_ptr<void>();
  sqlite3* handle = conn.handle();
  DataStamp now;
  if (!lasting) {
    auto version = query_one_row(conn, "PRAGMA data_version", {}, [](const Row& row) { return row.column_i64(0); },
                                 Caching::Cached);
    if (!version) return fail(std::move(version.error()));
    now = DataStamp{*version, sqlite3_total_changes64(handle)};
  }

  std::unique_lock lock(kept_mutex);
  auto it = kept.find(handle);
  if (it == kept.end()) {
    lock.unlock();
    const int rc = sqlite3_create_function_v2(handle, "vestrano_kept_data", 0, SQLITE_UTF8, handle, kept_marker,
                                              nullptr, nullptr, forget_kept);
    // Without the marker nothing is kept: the lists only get slower.
    if (rc != SQLITE_OK) return std::shared_ptr<void>();
    lock.lock();
    it = kept.try_emplace(handle).first;
  }
  Kept& mine = it->second;
  if (!lasting && mine.stamp != now) {
    mine.slots.clear();
    mine.stamp = now;
  }
  auto& slot = (lasting ? mine.lasting : mine.slots)[kind];
  if (!slot) slot = make();
  return slot;
}

}  // namespace detail
}  // namespace vestrano::db
