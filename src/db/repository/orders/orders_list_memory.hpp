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

// The order ids a full-text search found, as a set for quick membership
// tests: one bit per id from 0 to the highest id found (25 kB for 200,000
// orders, however many of them were found).
class FoundIds {
 public:
  explicit FoundIds(const std::vector<std::int64_t>& ids);
  // The bits as vestrano_found_ids() gives them (bit i of byte i / 8 is id i);
  // a length that is not a whole number of 8-byte words is cut to one.
  static FoundIds from_bits(const std::uint8_t* bits, std::size_t bytes);
  bool contains(std::int64_t id) const {
    if (id < 0) return false;
    const auto at = static_cast<std::uint64_t>(id);
    return at / 8 < bits_.size() && ((bits_[at / 8] >> (at % 8)) & 1U) != 0;
  }
  std::size_t size() const { return size_; }
  // The bits as one blob: the argument of vestrano_ids() (see
  // register_found_ids_functions).
  const std::vector<std::uint8_t>& packed() const { return bits_; }
  // Calls f(id) for every id, in ascending order.
  template <class F>
  void for_each(F&& f) const {
    for (std::size_t w = 0; w < bits_.size() / 8; ++w)
      for (std::uint64_t word = word_at(w); word != 0; word &= word - 1)
        f(static_cast<std::int64_t>(w * 64 + static_cast<std::size_t>(__builtin_ctzll(word))));
  }

 private:
  FoundIds() = default;
  std::uint64_t word_at(std::size_t w) const;
  std::vector<std::uint8_t> bits_;  // a whole number of 8-byte little-endian words
  std::size_t size_ = 0;
};

// Registers on the connection (once) what a search reads its found ids
// with: the aggregate vestrano_found_ids(rowid), which gives the row ids of
// its rows as one blob of bits (bit i of byte i / 8 for id i, whole 8-byte
// words), and the table function vestrano_ids(blob), whose `value` column
// gives the ids of such a blob again in ascending order, so that a statement
// reads the ids a search found without running the full-text search again.
Status register_found_ids_functions(Connection& conn);
inline constexpr std::string_view kFoundIdsSql =
    "SELECT vestrano_found_ids(rowid) FROM orders_fts WHERE orders_fts MATCH ?";
// The ids the full-text phrase finds (the functions above registered).
Result<FoundIds> read_found_ids(Connection& conn, const std::string& phrase);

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
    std::uint16_t pair = 0;     // index into `pairs` plus one; 0: no such code
    std::uint8_t invoice = 0;
  };
  std::int64_t owner = 0;
  std::int64_t first_id = 0;
  // One code per order id from `first_id` on (0: no order of the owner) and
  // each code's entry: two bytes per id, whatever the number of orders.
  std::vector<std::uint16_t> codes;                        // codes[id - first_id]
  std::vector<Entry> by_code;                              // by_code[code]
  std::vector<std::pair<std::string, std::string>> pairs;  // status, courier code
  std::vector<std::int64_t> accounts;                      // account ids

  std::int64_t end_id() const { return first_id + static_cast<std::int64_t>(codes.size()); }
  // The code of an order id; 0 when the owner has no order of that id.
  std::uint16_t code(std::int64_t id) const {
    const auto at = static_cast<std::uint64_t>(id - first_id);
    return id >= first_id && at < codes.size() ? codes[at] : 0;
  }
  const Entry* find(std::int64_t id) const {
    const auto c = code(id);
    return c != 0 ? &by_code[c] : nullptr;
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
