// The road to a page: from the start, from the end when the length is
// known, or from the nearest known row on either side, whichever passes over
// the fewest rows; and a page past the end is not read at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include <fmt/format.h>

#include "db/page_positions.hpp"
#include "db/pool.hpp"
#include "db/sqlite.hpp"
#include "support.hpp"

namespace vestrano::db {
namespace {

SortKey key(std::int64_t id) { return SortKey{std::int64_t{id * 10}, id}; }

TEST(PagePositions, TheRoadPassesOverTheFewestRows) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> known;  // positions whose row is known (its id is the position)
    std::int64_t offset;
    std::int64_t limit;
    std::optional<std::int64_t> total;
    PageRoad road;
  };
  const Case cases[] = {
      {"first page", {}, 0, 10, 100, {std::nullopt, false, 0, 10}},
      {"length unknown: from the start", {}, 80, 10, std::nullopt, {std::nullopt, false, 80, 10}},
      {"past the middle: from the end", {}, 60, 10, 100, {std::nullopt, true, 30, 10}},
      {"last page, short", {}, 95, 10, 100, {std::nullopt, true, 0, 5}},
      {"past the end", {}, 100, 10, 100, {std::nullopt, false, 0, 0}},
      {"next page after a known row", {40, 49}, 50, 10, 100, {key(49), false, 0, 10}},
      {"previous page before a known row", {50, 59}, 40, 10, 100, {key(50), true, 0, 10}},
      {"a few pages after", {49}, 70, 10, 1000, {key(49), false, 20, 10}},
      {"a few pages before", {300}, 270, 10, 1000, {key(300), true, 20, 10}},
      {"the nearer side wins", {10, 90}, 75, 10, 1000, {key(90), true, 5, 10}},
      {"a row inside the page is no start", {55}, 50, 10, 1000, {std::nullopt, false, 50, 10}},
      {"the start is nearer than a known row", {500}, 5, 10, 1000, {std::nullopt, false, 5, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PagePositions positions;
    for (auto at : c.known) positions.remember("list", at, key(at));
    positions.remember("another list", c.offset - 1, key(999));  // never taken for "list"
    const auto road = positions.road("list", c.offset, c.limit, c.total);
    EXPECT_EQ(road.from, c.road.from);
    EXPECT_EQ(road.reversed, c.road.reversed);
    EXPECT_EQ(road.skip, c.road.skip);
    EXPECT_EQ(road.limit, c.road.limit);
  }
}

TEST(PagePositions, TheStatementFollowsTheDirectionOfTheRoad) {
  const Params filter{Param(7)};
  const PageQuery descending{.select = "SELECT k.id, k.at FROM k WHERE k.o = ?", .values = filter, .column = "k.at",
                             .id = "k.id", .ascending = false};
  auto ascending = descending;
  ascending.ascending = true;
  const PageRoad from_start{std::nullopt, false, 3, 10}, from_end{std::nullopt, true, 4, 10},
      forward{key(1), false, 5, 10}, backward{key(1), true, 6, 10};
  struct Case {
    const char* name;
    const PageRoad& road;
    const PageQuery& query;
    std::string sql;
  };
  const Case cases[] = {
      {"from the start", from_start, descending, "SELECT k.id, k.at FROM k WHERE k.o = ? ORDER BY k.at DESC, k.id DESC LIMIT ? OFFSET ?"},
      {"from the end", from_end, descending, "SELECT k.id, k.at FROM k WHERE k.o = ? ORDER BY k.at ASC, k.id ASC LIMIT ? OFFSET ?"},
      {"after a row, descending", forward, descending,
       "SELECT k.id, k.at FROM k WHERE k.o = ? AND k.at = ? AND k.id < ? UNION ALL SELECT k.id, k.at FROM k WHERE "
       "k.o = ? AND k.at < ? ORDER BY 2 DESC, 1 DESC LIMIT ? OFFSET ?"},
      {"after a row, ascending", forward, ascending,
       "SELECT k.id, k.at FROM k WHERE k.o = ? AND k.at = ? AND k.id > ? UNION ALL SELECT k.id, k.at FROM k WHERE "
       "k.o = ? AND k.at > ? ORDER BY 2 ASC, 1 ASC LIMIT ? OFFSET ?"},
      {"before a row, descending", backward, descending,
       "SELECT k.id, k.at FROM k WHERE k.o = ? AND k.at = ? AND k.id > ? UNION ALL SELECT k.id, k.at FROM k WHERE "
       "k.o = ? AND k.at > ? ORDER BY 2 ASC, 1 ASC LIMIT ? OFFSET ?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(page_statement(c.road, c.query), c.sql);
  }
  // The filter's values for each range, the row's value and id, the limit, the skip.
  const auto values = page_statement_values(forward, descending);
  std::vector<std::int64_t> numbers;
  for (const auto& v : values) numbers.push_back(std::get<std::int64_t>(v.value()));
  EXPECT_EQ(numbers, (std::vector<std::int64_t>{7, 10, 1, 7, 10, 10, 5}));
  EXPECT_EQ(page_statement_values(from_start, descending).size(), 3u);
}

TEST(PagePositions, AShapeNamesItsValuesApart) {
  // A text that looks like two values is one value.
  EXPECT_NE(page_shape("q", {Param("a\x1fi1")}), page_shape("q", {Param("a"), Param(1)}));
  EXPECT_NE(page_shape("q", {Param(1)}), page_shape("q", {Param("1")}));
  EXPECT_NE(page_shape("q", {Param()}), page_shape("q", {Param("")}));
  EXPECT_EQ(page_shape("q", {Param(std::string("x"))}), page_shape("q", {Param("x")}));
}

// Known rows carried across logged changes land where the changed list puts
// them: a table of changes (values shared by several rows, so that the id
// decides; rows joining and leaving at the ends, a known row changing
// itself, a change that leaves a row's place as it was, a row leaving and
// coming back), in both directions of the order, checked against the
// positions read off the changed list itself.
TEST(PagePositions, KnownRowsMovedByChangesLandWhereTheChangedListPutsThem) {
  // One change of one row: its value after it (none: it leaves); a row not
  // in the list joins.
  struct Change {
    std::int64_t id;
    std::optional<std::int64_t> after;
  };
  struct Case {
    const char* name;
    std::vector<Change> changes;
  };
  const Case cases[] = {
      {"a row moves past known rows", {{3, 95}}},
      {"rows move into a tie, the id decides", {{2, 50}, {9, 50}, {11, 50}}},
      {"rows join at both ends", {{100, -5}, {101, 500}, {102, 50}}},
      {"rows leave at both ends", {{0, std::nullopt}, {11, std::nullopt}}},
      {"known rows move themselves", {{6, 5}, {2, 85}, {5, 51}}},
      {"known rows leave", {{9, std::nullopt}, {10, std::nullopt}, {4, std::nullopt}}},
      {"changes that keep the rows' places", {{6, 50}, {7, 70}, {8, 80}}},
      {"a row leaves and comes back elsewhere", {{4, std::nullopt}, {4, 105}, {3, std::nullopt}, {3, 30}}},
      {"many changes in turn", {{1, 75}, {1, 33}, {5, std::nullopt}, {102, 60}, {8, 0}, {103, 50}}},
  };
  for (bool ascending : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(fmt::format("{}, {}", c.name, ascending ? "ascending" : "descending"));
      // Rows 0..11, valued 10 * id, with 5 and 6 sharing 50.
      std::map<std::int64_t, std::int64_t> rows;
      for (std::int64_t id = 0; id < 12; ++id) rows[id] = id == 6 ? 50 : id * 10;
      const auto list = [&] {
        std::vector<SortKey> keys;
        for (const auto& [id, value] : rows) {
          SortKey k;
          k.value = value;
          k.id = id;
          keys.push_back(std::move(k));
        }
        std::sort(keys.begin(), keys.end(), [&](const SortKey& a, const SortKey& b) {
          const auto av = std::get<std::int64_t>(a.value), bv = std::get<std::int64_t>(b.value);
          if (av != bv) return ascending ? av < bv : av > bv;
          return ascending ? a.id < b.id : a.id > b.id;
        });
        return keys;
      };
      // Every other row known, and the last.
      std::map<std::int64_t, SortKey> known;
      const auto before = list();
      for (std::size_t at = 0; at < before.size(); at += 2) known.emplace(static_cast<std::int64_t>(at), before[at]);
      known.emplace(static_cast<std::int64_t>(before.size() - 1), before.back());
      // The images of each change, as the log gives them; a row whose place
      // a change moved is no longer known.
      std::vector<MovedRow> moves;
      std::set<std::int64_t> moved_rows;
      std::int64_t n = 0;
      for (const auto& change : c.changes) {
        ++n;
        const auto was = rows.find(change.id);
        if (was != rows.end()) moves.push_back({n, false, SortKey{was->second, change.id}});
        if (change.after) moves.push_back({n, true, SortKey{*change.after, change.id}});
        if (was == rows.end() || !change.after || was->second != *change.after) moved_rows.insert(change.id);
        if (change.after) rows[change.id] = *change.after;
        else rows.erase(change.id);
      }
      std::map<std::int64_t, SortKey> expected;
      const auto after = list();
      for (const auto& [position, key] : known) {
        if (moved_rows.contains(key.id)) continue;
        const auto at = std::find(after.begin(), after.end(), key);
        ASSERT_NE(at, after.end());
        expected.emplace(at - after.begin(), key);
      }
      EXPECT_EQ(move_known_rows(known, moves, ascending), expected);
    }
  }
}

// A list picked by a list of ids, on an index that names the id after the
// sort column, as a searched list is: with statistics that make the planner
// seek the index by each listed id, SQLite (3.40) once dropped the step's
// upper bound on the id, and the page after a known row began with that
// row. Each page from the row before it, both ways, is the plain one.
TEST(PagePositions, AListPickedByItsIdsStepsPastTheKnownRow) {
  testing::TempDir dir;
  auto pool = open_database_pool(dir.file("vestrano.sqlite3"));
  ASSERT_TRUE(pool.has_value()) << pool.error().full_text();
  auto conn = get_pooled_connection(*pool);
  ASSERT_TRUE(conn.has_value());
  Connection& c = **conn;
  testing::exec(c, "CREATE TABLE k (id INTEGER PRIMARY KEY, o INTEGER NOT NULL, at TEXT NOT NULL);"
                   "CREATE INDEX k_o_at ON k (o, at DESC, id DESC);"
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
                   "INSERT INTO k SELECT i, i % 2, 'd' || (i / 4) FROM n;"
                   "ANALYZE;"
                   "UPDATE sqlite_stat1 SET stat = '100000 50000 10 1' WHERE idx = 'k_o_at';"
                   "UPDATE sqlite_stat1 SET stat = '100000' WHERE idx IS NULL OR idx = 'k';"
                   "ANALYZE sqlite_schema;");
  const Params filter{Param(1), Param("[45, 43, 47, 41, 49, 39, 51, 37, 53]")};
  for (const bool ascending : {false, true}) {
    SCOPED_TRACE(ascending ? "ascending" : "descending");
    const PageQuery query{.select = "SELECT k.id, k.at FROM k WHERE k.o = ? AND k.id IN (SELECT value FROM json_each(?))",
                          .values = filter,
                          .column = "k.at",
                          .id = "k.id",
                          .ascending = ascending,
                          .text_value = true,
                          .ids_listed = true};
    const auto direction = ascending ? "ASC" : "DESC";
    const auto plain = query_row_list(c,
                                      fmt::format("{} ORDER BY k.at {}, k.id {}", query.select, direction, direction),
                                      filter, [](const Row& row) { return row.column_i64(0); })
                           .value();
    ASSERT_EQ(plain.size(), 9u);
    for (std::int64_t offset = 1; offset < 9; ++offset) {
      SCOPED_TRACE(fmt::format("row {}", offset));
      // The row before the page known, forward; the row after it, backward.
      for (const auto known_at : {offset - 1, offset + 1}) {
        if (known_at >= 9) continue;
        PagePositions positions;
        const auto id = plain[static_cast<std::size_t>(known_at)];
        const auto at = query_one_row(c, "SELECT at FROM k WHERE id = ?", {id},
                                      [](const Row& row) { return row.column_text(0); })
                            .value();
        positions.remember(page_shape(query), known_at, SortKey{at, id});
        const auto ids = read_page_ids(c, &positions, query, offset, 1, std::nullopt).value();
        EXPECT_EQ(ids, std::vector<std::int64_t>{plain[static_cast<std::size_t>(offset)]}) << "known row " << known_at;
      }
    }
  }
}


}  // namespace
}  // namespace vestrano::db
