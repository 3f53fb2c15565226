// A list's kept pages: what a connection keeps of a list (known rows,
// counts, kept copies) holds for the list's mark read in the page's
// snapshot, goes or is carried when the mark moves, is never kept inside a
// write transaction, and is the connection's own.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/kept_list.hpp"
#include "db/kept_list_schema.hpp"
#include "db/pool.hpp"
#include "db/sqlite.hpp"
#include "support.hpp"

namespace vestrano::db {
namespace {

constexpr std::string_view kList = "returns";
const std::string kShape = "SELECT id, at FROM t WHERE o = 1";

SortKey key(std::int64_t id) { return SortKey{std::int64_t{id * 10}, id}; }

struct Seen {
  int copies = 0;
};
// A copy with a finer mark of its own.
struct Marked {
  int copies = 0;
};

class KeptListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto pool = open_database_pool(dir_.file("vestrano.sqlite3"));
    ASSERT_TRUE(pool.has_value()) << pool.error().full_text();
    pool_.emplace(std::move(*pool));
    for (auto* slot : {&a_, &b_}) {
      auto conn = get_pooled_connection(*pool_);
      ASSERT_TRUE(conn.has_value()) << conn.error().full_text();
      slot->emplace(std::move(*conn));
    }
  }

  // The list as `conn` keeps it for a page read in a snapshot of its own
  // (ended before this returns).
  std::shared_ptr<KeptList> open(Connection& conn, KeptList::Moves moves = KeptList::Moves::Dropped) {
    auto snapshot = PageSnapshot::begin(conn);
    EXPECT_TRUE(snapshot.has_value());
    auto list = KeptList::open(conn, *snapshot, kList, moves);
    EXPECT_TRUE(list.has_value()) << list.error().full_text();
    return list ? *list : nullptr;
  }
  void move_mark(Connection& conn) {
    testing::exec(conn, "UPDATE list_versions SET n = n + 1 WHERE list = 'returns'");
  }
  // The road to rows [20, 30) of the shape: from a known row or the start.
  static bool known_row_is_a_road(KeptList& list) {
    return list.positions()->road(kShape, 20, 10, std::nullopt).from.has_value();
  }
  static void learn(KeptList& list) {
    list.positions()->remember(kShape, 19, key(19));
    list.keep_count(kShape, 100);
    list.extra<Seen>()->copies = 1;
    list.extra_across_moves<Marked>()->copies = 1;
  }

  testing::TempDir dir_;
  std::optional<Db> pool_;
  std::optional<PooledConnection> a_, b_;
};

TEST_F(KeptListTest, TheMarkIsReadInThePageSnapshotAndWhatThePageLearnsIsKeptUnderIt) {
  const auto before = testing::scalar(**a_, "SELECT n FROM list_versions WHERE list = 'returns'");
  {
    auto snapshot = PageSnapshot::begin(**a_);
    ASSERT_TRUE(snapshot.has_value());
    // The page's first read sets its snapshot; another connection's change
    // after it is not the page's.
    auto list = KeptList::open(**a_, *snapshot, kList);
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ((*list)->mark(), before);
    move_mark(**b_);
    auto again = KeptList::open(**a_, *snapshot, kList);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ((*again)->mark(), before);
    EXPECT_EQ(*again, *list);
    // Learnt from the snapshot's data, which the change has already left.
    learn(**list);
  }
  auto next = open(**a_);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->mark(), before + 1);
  EXPECT_FALSE(known_row_is_a_road(*next));
  EXPECT_EQ(next->count(kShape), std::nullopt);
  EXPECT_EQ(next->extra<Seen>()->copies, 0);
}

TEST_F(KeptListTest, AMoveOfTheMarkDropsWhatWasKeptAndNothingElseDoes) {
  struct Kept {
    const char* name;
    std::function<bool(KeptList&)> still_there;
  };
  const Kept kept[] = {
      {"a shape's known rows", known_row_is_a_road},
      {"a count", [](KeptList& list) { return list.count(kShape) == 100; }},
      {"a kept copy", [](KeptList& list) { return list.extra<Seen>()->copies == 1; }},
  };
  for (const bool moved : {false, true}) {
    for (const auto& one : kept) {
      SCOPED_TRACE(std::string(one.name) + (moved ? ", mark moved" : ", mark stayed"));
      auto list = open(**a_);
      ASSERT_NE(list, nullptr);
      learn(*list);
      // A write that moves no list's mark, on either connection.
      testing::exec(**a_, "INSERT INTO app_settings (key, value) VALUES ('kept_list_test', '1') "
                         "ON CONFLICT (key) DO UPDATE SET value = value || '1'");
      testing::exec(**b_, "UPDATE app_settings SET value = value || '2' WHERE key = 'kept_list_test'");
      if (moved) move_mark(**b_);
      auto next = open(**a_);
      ASSERT_NE(next, nullptr);
      EXPECT_EQ(one.still_there(*next), !moved);
      // A copy with its own mark checks that one: it stays either way.
      EXPECT_EQ(next->extra_across_moves<Marked>()->copies, 1);
    }
  }
}

TEST_F(KeptListTest, ALoggedListCarriesAShapeToTheNewMarkWhenThePageUsesIt) {
  auto list = open(**a_, KeptList::Moves::Carried);
  ASSERT_NE(list, nullptr);
  const auto learnt_at = list->mark();
  list->positions()->remember(kShape, 19, key(19));
  list->positions()->remember("another shape", 19, key(19));
  move_mark(**b_);
  move_mark(**b_);

  auto next = open(**a_, KeptList::Moves::Carried);
  ASSERT_NE(next, nullptr);
  ASSERT_EQ(next->mark(), learnt_at + 2);
  // Not carried yet: no road.
  EXPECT_FALSE(known_row_is_a_road(*next));
  std::vector<std::int64_t> carried_from;
  // Two rows joined before the known one: it is two places further on.
  const KeptList::Carry two_joined = [&](const PagePositions::Shape& known, std::int64_t now)
      -> Result<std::optional<std::map<std::int64_t, SortKey>>> {
    carried_from.push_back(known.version);
    EXPECT_EQ(now, learnt_at + 2);
    std::map<std::int64_t, SortKey> rows;
    for (const auto& [position, row] : known.rows) rows.emplace(position + 2, row);
    return rows;
  };
  ASSERT_TRUE(next->carry(kShape, two_joined).has_value());
  EXPECT_EQ(carried_from, std::vector<std::int64_t>{learnt_at});
  const auto road = next->positions()->road(kShape, 22, 10, std::nullopt);
  ASSERT_TRUE(road.from.has_value());
  EXPECT_EQ(*road.from, key(19));
  EXPECT_EQ(road.skip, 0);
  // At its mark a shape is not carried again.
  ASSERT_TRUE(next->carry(kShape, two_joined).has_value());
  EXPECT_EQ(carried_from.size(), 1u);
  // A carry that cannot tell starts the shape afresh.
  const KeptList::Carry lost = [](const PagePositions::Shape&, std::int64_t)
      -> Result<std::optional<std::map<std::int64_t, SortKey>>> { return std::nullopt; };
  ASSERT_TRUE(next->carry("another shape", lost).has_value());
  EXPECT_FALSE(next->positions()->road("another shape", 20, 10, std::nullopt).from.has_value());

  // A list whose moves are dropped keeps nothing to carry.
  auto dropped = open(**b_);
  ASSERT_NE(dropped, nullptr);
  dropped->positions()->remember(kShape, 19, key(19));
  move_mark(**a_);
  auto after = open(**b_);
  ASSERT_TRUE(after->carry(kShape, two_joined).has_value());
  EXPECT_EQ(carried_from.size(), 1u);
  EXPECT_FALSE(known_row_is_a_road(*after));
}

TEST_F(KeptListTest, NothingIsKeptOrUsedInsideAWriteTransaction) {
  auto list = open(**a_);
  ASSERT_NE(list, nullptr);
  learn(*list);
  testing::exec(**a_, "BEGIN IMMEDIATE");
  {
    auto snapshot = PageSnapshot::begin(**a_);
    ASSERT_TRUE(snapshot.has_value());
    auto inside = KeptList::open(**a_, *snapshot, kList);
    ASSERT_TRUE(inside.has_value());
    EXPECT_FALSE((*inside)->held());
    // What was kept before is not used: the transaction's writes may roll back.
    EXPECT_FALSE(known_row_is_a_road(**inside));
    EXPECT_EQ((*inside)->count(kShape), std::nullopt);
    EXPECT_EQ((*inside)->extra_across_moves<Marked>()->copies, 0);
    // What is learnt here is not kept (written rows that then roll back).
    (*inside)->positions()->remember(kShape, 19, key(7));
    (*inside)->keep_count(kShape, 5);
  }
  testing::exec(**a_, "ROLLBACK");
  auto after = open(**a_);
  ASSERT_NE(after, nullptr);
  EXPECT_TRUE(after->held());
  EXPECT_EQ(after, list);
  EXPECT_EQ(after->positions()->road(kShape, 20, 10, std::nullopt).from, key(19));
  EXPECT_EQ(after->count(kShape), 100);
}

TEST_F(KeptListTest, EachConnectionKeepsItsOwn) {
  auto mine = open(**a_);
  ASSERT_NE(mine, nullptr);
  learn(*mine);
  auto theirs = open(**b_);
  ASSERT_NE(theirs, nullptr);
  EXPECT_NE(theirs, mine);
  EXPECT_FALSE(known_row_is_a_road(*theirs));
  EXPECT_EQ(theirs->count(kShape), std::nullopt);
  theirs->keep_count(kShape, 3);
  EXPECT_EQ(open(**a_)->count(kShape), 100);
  EXPECT_EQ(open(**b_)->count(kShape), 3);
}

TEST_F(KeptListTest, AListWithoutAMarkIsRefused) {
  auto snapshot = PageSnapshot::begin(**a_);
  ASSERT_TRUE(snapshot.has_value());
  auto list = KeptList::open(**a_, *snapshot, "no such list");
  ASSERT_FALSE(list.has_value());
  EXPECT_NE(list.error().full_text().find("Brak licznika zmian listy no such list"), std::string::npos);
}

// A declared list's filters: each column the request filters gives its
// comparison over the alias, a list comparison one mark per value, and a
// literal column its texts quoted into the statement (a quote doubled), a
// grouped comparison its part once per group of values (joined by OR), so
// that no request text ever becomes SQL of its own.
struct FilterRequest {
  std::optional<std::string> kind;
  std::vector<std::int64_t> shops;
  std::string mode;
  std::vector<std::pair<std::string, std::string>> pairs;
};
inline constexpr kept::Column<FilterRequest> kFilterColumns[] = {
    {.name = "kind", .type = "TEXT", .compare = "@ = ?",
     .requested = [](const FilterRequest& r, std::int64_t) -> kept::Requested {
       if (!r.kind) return std::nullopt;
       return std::vector<kept::Bound>{*r.kind};
     }},
    {.name = "shop", .type = "INTEGER", .compare = "@ IN (?*)",
     .requested = [](const FilterRequest& r, std::int64_t) -> kept::Requested {
       return std::vector<kept::Bound>(r.shops.begin(), r.shops.end());
     }},
    {.name = "mode", .type = "TEXT", .compare = "@ = ?",
     .requested = [](const FilterRequest& r, std::int64_t) -> kept::Requested {
       if (r.mode.empty()) return std::nullopt;
       return std::vector<kept::Bound>{r.mode};
     },
     .literal = true},
    {.name = "pair", .type = "INTEGER",
     .compare = "@ IN (SELECT p.id FROM pairs p WHERE p.owner = ? AND ({lower(p.a) = lower(?) AND p.b = ?}))",
     .requested = [](const FilterRequest& r, std::int64_t owner) -> kept::Requested {
       if (r.pairs.empty()) return std::nullopt;
       std::vector<kept::Bound> values{owner};
       for (const auto& [a, b] : r.pairs) {
         values.emplace_back(a);
         values.emplace_back(b);
       }
       return values;
     }},
    {.name = "plain", .type = "TEXT"},
};
inline constexpr kept::List<FilterRequest> kFilterList = {
    .name = "t", .source = "t", .alias = "t", .reads = {}, .columns = kFilterColumns, .sort = "plain", .counts = "c"};

TEST(KeptListFilters, EachRequestedColumnComparesAsItsRowSays) {
  struct Case {
    FilterRequest request;
    std::string where;
    std::vector<std::string> values;
  };
  const std::vector<Case> cases = {
      {{std::nullopt, {}, ""}, "k.shop IN ()", {}},
      {{"a'b", {4, 5}, ""}, "k.kind = ? AND k.shop IN (?, ?)", {"a'b", "4", "5"}},
      {{std::nullopt, {7}, "it's"}, "k.shop IN (?) AND k.mode = 'it''s'", {"7"}},
      {{std::nullopt, {7}, "", {{"x", "1"}}},
       "k.shop IN (?) AND k.pair IN (SELECT p.id FROM pairs p WHERE p.owner = ? AND ((lower(p.a) = lower(?) AND p.b = ?)))",
       {"7", "1", "x", "1"}},
      {{"a", {7}, "m", {{"x", "1"}, {"y') OR 1 --", "2"}}},
       "k.kind = ? AND k.shop IN (?) AND k.mode = 'm' AND k.pair IN (SELECT p.id FROM pairs p WHERE p.owner = ? AND "
       "((lower(p.a) = lower(?) AND p.b = ?) OR (lower(p.a) = lower(?) AND p.b = ?)))",
       {"a", "7", "1", "x", "1", "y') OR 1 --", "2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    kept::Filters filters;
    kept::add_filters(kFilterList, c.request, 1, "k", filters);
    EXPECT_EQ(filters.where(), c.where);
    std::vector<std::string> values;
    for (const auto& v : filters.values) {
      if (const auto* n = std::get_if<std::int64_t>(&v.value())) values.push_back(std::to_string(*n));
      else values.push_back(std::string(std::get<std::string_view>(v.value())));
    }
    EXPECT_EQ(values, c.values);
  }
}

}  // namespace
}  // namespace vestrano::db
