#pragma once
// Paging a sorted list without walking it from the start: what a connection
// knows of the places of rows in one list (a filter and a sort, "a shape")
// gives the shortest way to any page. A page is read from the nearest known
// row before it (the rows after that row's sort key, skipping those in
// between), from the nearest known row after it (the rows before that key,
// read backwards), from the start, or from the end when the number of rows is
// known; each page read makes its first and last rows known. The next and the
// previous page then skip nothing, and a page anywhere walks at most half
// the list. What is known is kept on the connection with the list's mark
// (db/kept_list.hpp): a change that can move a row of the list forgets it,
// or carries it along the list's log of changes.
//
// A list's order is one column and then the id, both in one direction. The
// rows after a known row are those of its value with an id beyond its id,
// then those with a value beyond its value: two ranges of the sort's index,
// merged in the list's order. (A row-value comparison on the pair would be
// one condition, but SQLite seeks on its first member only: among many rows
// of one value it would pass over all of them one by one.)
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/app_error.hpp"
#include "db/sqlite.hpp"

namespace vestrano::db {

struct FoundWalk;

// A row's place in a list's order: its sort value and its id.
struct SortKey {
  std::variant<std::int64_t, std::string> value;
  std::int64_t id = 0;
  bool operator==(const SortKey&) const = default;
};

// How to read the rows [offset, offset + limit) of a list.
struct PageRoad {
  std::optional<SortKey> from;  // start after (or, reversed, before) this row; none: at the list's end
  bool reversed = false;        // read from the far end towards the start
  std::int64_t skip = 0;        // rows to pass over first
  std::int64_t limit = 0;       // rows to read (0: the page is past the end)
};

// The known rows of a connection's lists.
class PagePositions {
 public:
  // At most `most_shapes` lists and `most_rows` rows of each are known (the
  // list tunings' page_position_shapes and page_position_rows); one more
  // starts them afresh.
  explicit PagePositions(std::size_t most_shapes = ListTunings{}.page_position_shapes,
                         std::size_t most_rows = ListTunings{}.page_position_rows)
      : most_shapes_(most_shapes), most_rows_(most_rows) {}
  explicit PagePositions(const ListTunings& tunings)
      : PagePositions(tunings.page_position_shapes, tunings.page_position_rows) {}

  // The shortest road to [offset, offset + limit) of the list `shape`;
  // `total` is its number of rows when known (then a page past it reads
  // nothing and the end is a starting point too).
  PageRoad road(const std::string& shape, std::int64_t offset, std::int64_t limit,
                std::optional<std::int64_t> total) const;
  // The row at `position` of `shape` has `key`.
  void remember(const std::string& shape, std::int64_t position, SortKey key);

  // The known rows of one shape (by position), and the list's mark they
  // hold for (db/kept_list.hpp; 0 where nothing marks the list).
  struct Shape {
    std::map<std::int64_t, SortKey> rows;
    std::int64_t version = 0;
  };
  // The list's mark from now on: a shape learnt at another mark is not a
  // road (until it is replaced at this one), and what is remembered of it
  // starts it afresh at this mark. Positions never given a mark take every
  // shape as it is.
  void at_mark(std::int64_t mark) { mark_ = mark; }
  // Forgets every shape.
  void clear() { shapes_.clear(); }
  // None when nothing is known of the shape.
  const Shape* shape(const std::string& shape) const;
  // What is known of `shape` from now on.
  void replace(const std::string& shape, Shape known);

 private:
  std::unordered_map<std::string, Shape> shapes_;
  std::size_t most_shapes_, most_rows_;
  std::optional<std::int64_t> mark_;
};

// One image of a changed row in a list's log of changes, as it is in one
// shape: the change's number, whether the row joined the shape with it (its
// new image) or left it (its old one), and its place in the list's order.
struct MovedRow {
  std::int64_t n = 0;
  bool joined = false;
  SortKey key;
};
// The known rows of a shape after the changes `moves` (in their order, a
// row's leaving before its joining in one change): a known row moves one
// place towards the start for each row that left before it, and one away
// for each that joined before it; a known row that changed itself is
// forgotten (unless the change left its place as it was). `ascending`: the
// list's order (its column, then the id, both one way).
std::map<std::int64_t, SortKey> move_known_rows(const std::map<std::int64_t, SortKey>& known,
                                                const std::vector<MovedRow>& moves, bool ascending);

// A shape's name: the statement text and its bound values.
std::string page_shape(std::string_view sql, const Params& values);

// One list's page statement: `select` reads the id and the sort value, in
// that order, of the rows of the list's filter ("SELECT k.id, k.at FROM ...
// WHERE ..."; its values are `values`), ordered by `column` and then `id`,
// both ascending or both descending. The sort value is an integer or a text.
struct PageQuery {
  std::string_view select;
  const Params& values;
  std::string_view column;
  std::string_view id;
  bool ascending = false;
  bool text_value = false;
  Caching caching = Caching::Cached;
  // What else picks the rows, beyond the statement and its values (the
  // phrase of a search whose found rows a walk keeps): part of the shape.
  std::string_view found_by = {};
  // The statement picks its rows by a list of their ids ("id IN (...)", a
  // search's found rows). The step from a known row then compares the id
  // off the indexes: SQLite (3.40) loses an upper bound on the row id when
  // it seeks an index that names the id column by the list's ids and bounds
  // the index's own row id, so the known row and those past it came back.
  bool ids_listed = false;
};

// The shape of the query's list.
std::string page_shape(const PageQuery& query);

// A row of a page statement: its id and sort value (columns 0 and 1).
Result<SortKey> read_sort_key(const Row& row, bool text_value);

// The statement that reads the road's rows of the list, and its values (the
// texts are viewed: `road` and `query` outlive the statement).
std::string page_statement(const PageRoad& road, const PageQuery& query);
Params page_statement_values(const PageRoad& road, const PageQuery& query);

// The ids of the rows [offset, offset + limit) of the list, in its order,
// by the shortest road `known` gives (none: from the nearer end); the page's
// first and last rows become known there. `total` as for PagePositions::road.
Result<std::vector<std::int64_t>> read_page_ids(Connection& conn, PagePositions* known, const PageQuery& query,
                                                std::int64_t offset, std::int64_t limit,
                                                std::optional<std::int64_t> total);

// The same in two steps, for a list whose rows carry their sort values: the
// road and the statement of the page's ids alone (one column, for an
// "IN (...)" of the statement that reads the rows), then the keys of the
// rows read, in the list's order, make the page's ends known.
// The statement's values are page_statement_values(plan.road, query).
struct PagePlan {
  std::string shape;
  PageRoad road;
  std::string ids_sql;  // empty: the page is past the end
};
PagePlan plan_page(const PagePositions* known, const PageQuery& query, std::int64_t offset, std::int64_t limit,
                   std::optional<std::int64_t> total);
void remember_page(PagePositions* known, const PagePlan& plan, std::int64_t offset, const std::vector<SortKey>& keys);

// A planned page of a list whose statement keeps its rows through
// vestrano_found_walk (db/found_ids.hpp): `walk` bound to parameter
// `walk_index` (from 1) of the query's values, and again in the second
// range of a page read from a known row. The keys of the page's rows in the
// list's order, its ends made known; none when the walk gave up (then
// nothing is learnt).
Result<std::optional<std::vector<SortKey>>> read_walked_page(Connection& conn, PagePositions* known,
                                                             const PagePlan& plan, const PageQuery& query,
                                                             std::int64_t offset, int walk_index, FoundWalk& walk);

// Ids as a JSON array, the one bound value of a page's row statement
// ("... IN (SELECT value FROM json_each(?))").
std::string json_id_list(const std::vector<std::int64_t>& ids);

}  // namespace vestrano::db
