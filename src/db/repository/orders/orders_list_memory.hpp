#pragma once
// What the orders list keeps between pages on one connection: the ids a
// search found and the counter rows of a filter, so that paging or sorting
// a search does not search and count again.
//
// Everything kept carries the connection's data stamp: SQLite's data version
// (which moves with every commit of another connection) and the number of
// rows this connection has changed. When either moves, all of it is dropped
// before anything is read, so a page never shows numbers older than the data.
// Inside a transaction nothing is kept or reused (its writes may still roll
// back).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"

namespace vestrano::db {
class Connection;
}

namespace vestrano::db::orders {

// The order ids a full-text search found, as a set for quick membership tests.
class FoundIds {
 public:
  explicit FoundIds(std::vector<std::int64_t> ids);
  bool contains(std::int64_t id) const {
    if (id < 0) return false;
    const auto at = static_cast<std::uint64_t>(id);
    return at / 64 < bits_.size() && ((bits_[at / 64] >> (at % 64)) & 1U) != 0;
  }
  std::size_t size() const { return size_; }
  // The ids in ascending order, each as 8 bytes in the machine's order: the
  // argument of vestrano_ids() (see register_found_ids_functions).
  const std::vector<std::uint8_t>& packed() const { return packed_; }
  // Calls f(id) for every id, in ascending order.
  template <class F>
  void for_each(F&& f) const {
    for (std::size_t w = 0; w < bits_.size(); ++w)
      for (std::uint64_t word = bits_[w]; word != 0; word &= word - 1)
        f(static_cast<std::int64_t>(w * 64 + static_cast<std::size_t>(__builtin_ctzll(word))));
  }

 private:
  std::vector<std::uint64_t> bits_;
  std::vector<std::uint8_t> packed_;
  std::size_t size_ = 0;
};

// Registers on the connection (once) what a search reads its found ids
// with: the aggregate vestrano_found_ids(rowid), which gives the row ids of
// its rows as one blob (8 bytes each, in the machine's order), and the table
// function vestrano_ids(blob), whose `value` column gives the ids of such a
// blob again, so that a statement reads the ids a search found without
// running the full-text search again.
Status register_found_ids_functions(Connection& conn);
inline constexpr std::string_view kFoundIdsSql =
    "SELECT vestrano_found_ids(rowid) FROM orders_fts WHERE orders_fts MATCH ?";
// The ids the full-text phrase finds (the functions above registered).
Result<std::vector<std::int64_t>> read_found_ids(Connection& conn, const std::string& phrase);

struct CounterRow {
  std::string status;
  std::string courier;
  std::int64_t count = 0;
};

// What the counters need of every order of one owner, by order id: its
// status and courier (one small number for the pair), its account and
// whether it has an invoice. A search counts its found orders here instead
// of grouping them in SQL.
struct CounterKeys {
  struct Entry {
    std::uint32_t account = 0;  // index into `accounts`
    std::uint16_t pair = 0;     // index into `pairs` plus one; 0: no order of the owner
    std::uint8_t invoice = 0;
  };
  std::int64_t owner = 0;
  std::int64_t first_id = 0;
  std::vector<Entry> entries;  // entries[id - first_id]
  std::vector<std::pair<std::string, std::string>> pairs;  // status, courier code
  std::vector<std::int64_t> accounts;                      // account ids

  const Entry* find(std::int64_t id) const {
    const auto at = static_cast<std::uint64_t>(id - first_id);
    return id >= first_id && at < entries.size() && entries[at].pair != 0 ? &entries[at] : nullptr;
  }
};

// The connection's memory, valid for the data as it is now; none inside a
// transaction. Taken for one page and given back with what it learned.
class ListMemory;
Result<std::shared_ptr<ListMemory>> list_memory(Connection& conn);

std::shared_ptr<const FoundIds> remembered_found(ListMemory& memory, const std::string& phrase);
void remember_found(ListMemory& memory, const std::string& phrase, std::shared_ptr<const FoundIds> found);
// The ids of a searched page's found orders in the list's order, under one
// filter and sort.
std::shared_ptr<const std::vector<std::int64_t>> remembered_sorted(ListMemory& memory, const std::string& key);
void remember_sorted(ListMemory& memory, const std::string& key,
                     std::shared_ptr<const std::vector<std::int64_t>> ids);
std::optional<std::vector<CounterRow>> remembered_counters(ListMemory& memory, const std::string& key);
void remember_counters(ListMemory& memory, const std::string& key, std::vector<CounterRow> rows);
// The owner's counter keys, read again when the data moved since the last
// read (or the owner is another one).
Result<std::shared_ptr<const CounterKeys>> counter_keys(Connection& conn, ListMemory& memory, std::int64_t owner);
// The same read without any memory: the blocks of keys the triggers keep
// (order_list_key_blocks), a few hundred short rows for any number of orders.
Result<CounterKeys> load_counter_keys(Connection& conn, std::int64_t owner);

}  // namespace vestrano::db::orders
