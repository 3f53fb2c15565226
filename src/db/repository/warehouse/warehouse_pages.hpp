#pragma once
// Pages of the warehouse lists read from the sort's index, any page as
// quickly as the first: the list's order is one NOT NULL text key and the
// id, both ascending or both descending, and the index carries both after
// the list's equality columns. The connection keeps, while the data stays
// as it was (db/kept_data.hpp), the key of every key_step-th row of each
// list it has paged, from both ends; a page then starts from the nearest
// kept key and walks fewer than key_step entries before its own rows.
// A page never counts: the caller knows the list's number of rows.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "db/sqlite.hpp"

namespace vestrano::db::warehouse {

// One list: `source` is a table (with its INDEXED BY), `condition` filters
// it with `?` placeholders bound to `params` in order, `key` names the text
// column the list is sorted by before the id column `id`.
struct SortedList {
  std::string_view source;
  std::string condition;
  Params params;
  std::string_view key;
  std::string_view id = "id";
  bool descending = true;
  // Rows between two kept keys; 0: the connection's list tunings'
  // (warehouse_page_key_step, 512 in the program).
  std::uint64_t key_step = 0;
};

// The keys a connection kept for its pages, checked against the data its
// read transaction sees: `kept` before the transaction begins (none inside
// a transaction: a page then walks from the nearer end), `attach` as the
// transaction's first read.
class PageKeys {
 public:
  static Result<PageKeys> kept(Connection& conn);
  // Keys kept at another version of the data than the snapshot's are
  // dropped, and those read now are kept for the snapshot's.
  Status attach(Connection& conn);

  struct Lists;
  PageKeys() = default;

 private:
  friend Result<std::vector<std::int64_t>> sorted_page_ids(Connection&, PageKeys&, const SortedList&, std::uint64_t,
                                                           std::int64_t, std::int64_t);
  std::shared_ptr<Lists> lists_;
};

// The ids of the rows [offset, offset + limit) of `list`, in its order;
// `total` is the number of its rows in the same snapshot.
Result<std::vector<std::int64_t>> sorted_page_ids(Connection& conn, PageKeys& keys, const SortedList& list,
                                                  std::uint64_t total, std::int64_t offset, std::int64_t limit);

// A searched list read once: `sql` selects the sort key (NOT NULL text) and
// the id of every row the search found; they are counted and ordered here
// (the key by its bytes, as SQLite's BINARY, then the id), both ascending or
// both descending, and the ids of the rows [offset, offset + limit) kept.
// With `marks`, `sql` selects a third column, a flag, and the rows whose
// flag is true are counted in `marked`.
struct FoundPage {
  std::uint64_t total = 0;
  std::uint64_t marked = 0;
  std::vector<std::int64_t> ids;
};
Result<FoundPage> found_page(Connection& conn, std::string_view sql, std::span<const Param> params, bool descending,
                             std::int64_t offset, std::int64_t limit, bool marks = false);

}  // namespace vestrano::db::warehouse
