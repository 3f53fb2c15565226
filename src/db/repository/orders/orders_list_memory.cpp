#include "db/repository/orders/orders_list_memory.hpp"

#include <algorithm>
#include <list>
#include <mutex>
#include <unordered_map>
#include <utility>

#include <sqlite3.h>

#include "db/sqlite.hpp"

namespace vestrano::db::orders {

FoundIds::FoundIds(std::vector<std::int64_t> ids) {
  std::int64_t top = -1;
  for (auto id : ids) top = std::max(top, id);
  bits_.assign(top < 0 ? 0 : static_cast<std::size_t>(top) / 64 + 1, 0);
  for (auto id : ids) {
    if (id < 0) continue;
    auto& word = bits_[static_cast<std::size_t>(id) / 64];
    const std::uint64_t bit = std::uint64_t{1} << (static_cast<std::uint64_t>(id) % 64);
    if ((word & bit) == 0) ++size_;
    word |= bit;
  }
}

namespace {

struct DataStamp {
  std::int64_t version = -1;
  std::int64_t changes = -1;
  bool operator==(const DataStamp&) const = default;
};

// Few searches are paged at once; a found set of the broadest search is a
// few dozen kilobytes.
constexpr std::size_t kFoundKept = 4;
constexpr std::size_t kCountersKept = 16;
constexpr std::size_t kSortedKept = 16;

template <class V>
using Recent = std::list<std::pair<std::string, V>>;  // the most recent first

template <class V>
V* recent_find(Recent<V>& list, const std::string& key) {
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& entry) { return entry.first == key; });
  if (it == list.end()) return nullptr;
  list.splice(list.begin(), list, it);
  return &list.front().second;
}

template <class V>
void recent_put(Recent<V>& list, const std::string& key, V value, std::size_t keep) {
  if (auto* held = recent_find(list, key)) {
    *held = std::move(value);
    return;
  }
  list.emplace_front(key, std::move(value));
  while (list.size() > keep) list.pop_back();
}

}  // namespace

class ListMemory {
 public:
  DataStamp stamp;
  Recent<std::shared_ptr<const FoundIds>> found;
  Recent<std::vector<CounterRow>> counters;
  Recent<std::shared_ptr<const std::vector<std::int64_t>>> sorted;
};

namespace {

std::mutex memories_mutex;
std::unordered_map<sqlite3*, std::shared_ptr<ListMemory>> memories;

// SQLite calls this when the connection closes (the data of the function
// registered below), so that a later connection at the same address starts
// with nothing.
void forget_memory(void* handle) {
  std::lock_guard lock(memories_mutex);
  memories.erase(static_cast<sqlite3*>(handle));
}

void memory_marker(sqlite3_context* context, int, sqlite3_value**) { sqlite3_result_null(context); }

}  // namespace

Result<std::shared_ptr<ListMemory>> list_memory(Connection& conn) {
  if (conn.in_transaction()) return std::shared_ptr<ListMemory>();
  auto version = query_one_row(conn, "PRAGMA data_version", {}, [](const Row& row) { return row.column_i64(0); },
                               Caching::Cached);
  if (!version) return fail(std::move(version.error()));
  sqlite3* handle = conn.handle();
  const DataStamp now{*version, sqlite3_total_changes64(handle)};

  std::shared_ptr<ListMemory> memory;
  {
    std::lock_guard lock(memories_mutex);
    if (auto it = memories.find(handle); it != memories.end()) memory = it->second;
  }
  if (!memory) {
    const int rc = sqlite3_create_function_v2(handle, "vestrano_orders_list_memory", 0, SQLITE_UTF8, handle,
                                              memory_marker, nullptr, nullptr, forget_memory);
    // Without the marker nothing is kept: the list only gets slower.
    if (rc != SQLITE_OK) return std::shared_ptr<ListMemory>();
    memory = std::make_shared<ListMemory>();
    std::lock_guard lock(memories_mutex);
    memories[handle] = memory;
  }
  if (memory->stamp != now) {
    memory->found.clear();
    memory->counters.clear();
    memory->sorted.clear();
    memory->stamp = now;
  }
  return memory;
}

std::shared_ptr<const FoundIds> remembered_found(ListMemory& memory, const std::string& phrase) {
  auto* found = recent_find(memory.found, phrase);
  return found ? *found : nullptr;
}

void remember_found(ListMemory& memory, const std::string& phrase, std::shared_ptr<const FoundIds> found) {
  recent_put(memory.found, phrase, std::move(found), kFoundKept);
}

std::shared_ptr<const std::vector<std::int64_t>> remembered_sorted(ListMemory& memory, const std::string& key) {
  auto* ids = recent_find(memory.sorted, key);
  return ids ? *ids : nullptr;
}

void remember_sorted(ListMemory& memory, const std::string& key,
                     std::shared_ptr<const std::vector<std::int64_t>> ids) {
  recent_put(memory.sorted, key, std::move(ids), kSortedKept);
}

std::optional<std::vector<CounterRow>> remembered_counters(ListMemory& memory, const std::string& key) {
  auto* rows = recent_find(memory.counters, key);
  if (!rows) return std::nullopt;
  return *rows;
}

void remember_counters(ListMemory& memory, const std::string& key, std::vector<CounterRow> rows) {
  recent_put(memory.counters, key, std::move(rows), kCountersKept);
}

}  // namespace vestrano::db::orders
