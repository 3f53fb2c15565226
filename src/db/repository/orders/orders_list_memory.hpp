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

 private:
  std::vector<std::uint64_t> bits_;
  std::size_t size_ = 0;
};

struct CounterRow {
  std::string status;
  std::string courier;
  std::int64_t count = 0;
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

}  // namespace vestrano::db::orders
