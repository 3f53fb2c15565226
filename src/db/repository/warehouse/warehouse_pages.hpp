#pragma once
// Pages of the warehouse lists read from the sort's index, any page as
// quickly as the first: the list's order is one NOT NULL text key and the
// id, both ascending or both descending, and the index carries both after
// the list's equality columns. What a connection keeps of the list (its
// KeptList, db/kept_list.hpp) holds among the known rows of the list's shape
// the row of every key_step-th position from both ends, as far as its pages
// have reached; a page then starts from the nearest known row and walks
// fewer than key_step entries before its own rows. A page never counts: the
// caller knows the list's number of rows.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "db/kept_list.hpp"
#include "db/sqlite.hpp"

namespace vestrano::db {
class FoundIds;
}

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
  // Rows between two known rows; 0: the connection's list tunings'
  // (warehouse_page_key_step, 512 in the program).
  std::uint64_t key_step = 0;
  // The condition picks rows by a list of their ids (PageQuery::ids_listed).
  bool ids_listed = false;
};

// The ids of the rows [offset, offset + limit) of `list`, in its order;
// `total` is the number of its rows in the same snapshot. The rows every
// key_step apart up to the page, from its nearer end, become known rows of
// `kept` (when it is held: inside a write transaction, or without `kept`,
// the page is read from the nearer end).
Result<std::vector<std::int64_t>> sorted_page_ids(Connection& conn, KeptList* kept, const SortedList& list,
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

// A broad search's list, without reading each found row: `from` names the
// sort's index of the list's filter ("<table> INDEXED BY <index> WHERE
// ..."), which carries the filter's columns, the sort key `key` (NOT NULL
// text) and the id `id`, and keeps the search's found rows by
// vestrano_found_walk(?, id) at parameter `walk_index` (from 1) of `values`
// (db/found_ids.hpp). Its total is the number of the index's entries it
// keeps; its rows [offset, offset + limit) are walked in the list's order
// from the nearest row of this search (`phrase`) that `kept` knows, or the
// nearer end.
struct WalkedList {
  std::string_view from;
  const Params& values;
  int walk_index = 0;
  std::string_view key;
  std::string_view id;
  bool descending = true;
  std::string_view phrase;
  // The total when the caller read it another way (not counted here).
  std::optional<std::uint64_t> total = std::nullopt;
};
Result<FoundPage> walked_found_page(Connection& conn, KeptList& kept, const WalkedList& list, const FoundIds& found,
                                    std::int64_t offset, std::int64_t limit);

}  // namespace vestrano::db::warehouse
