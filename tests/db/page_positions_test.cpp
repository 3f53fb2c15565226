// The road to a page: from the start, from the end when the length is
// known, or from the nearest known row on either side, whichever passes over
// the fewest rows; and a page past the end is not read at all.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "db/page_positions.hpp"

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

}  // namespace
}  // namespace vestrano::db
