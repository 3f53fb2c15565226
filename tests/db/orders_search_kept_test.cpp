// The ids a search found, kept on a connection across changes: after every
// kind of write that can change an order's searched text (from this
// connection and from another, by a plain writer and by a synchronisation
// batch), the kept set equals a fresh reading of the search, and the list's
// searched pages equal the plain reading's rows; a write that changes no
// searched text keeps the set without searching again, and a few changed
// orders are searched again only in their blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/json/json.hpp"
#include "db/repository/orders/orders_found.hpp"
#include "db/repository/orders/orders_list.hpp"
#include "db/repository/orders/orders_list_memory.hpp"
#include "db/repository/orders/orders_sync.hpp"
#include "db/sqlite.hpp"
#include "fakes/demo_orders.hpp"
#include "support.hpp"

namespace vestrano::db::orders {
namespace {

using records::GetOrdersParams;
using records::OrderStatusFilter;

// One letter, a word, digits and several words: as many as a connection
// keeps, so that each stays kept between the checks.
const std::vector<std::string>& searches() {
  static const std::vector<std::string> texts{"k", "anna", "12", "anna łódź"};
  return texts;
}

std::vector<std::int64_t> ids_of(const FoundIds& found) {
  std::vector<std::int64_t> ids;
  found.for_each([&](std::int64_t id) { ids.push_back(id); });
  return ids;
}

// The ids of a searched page and the number of rows, read plainly.
struct PlainPage {
  std::vector<std::string> ids;
  std::uint64_t total = 0;
};

PlainPage plain_page(Connection& conn, const GetOrdersParams& p, const std::string& phrase) {
  const bool by_status = p.tableFilters.status != SortFilterStatus::None;
  const std::string order = by_status ? "o.status_rank ASC, o.ordered_at DESC, o.id DESC" : "o.ordered_at DESC, o.id DESC";
  const std::string where = "FROM v_orders o WHERE o.owner_id = 1 AND o.id IN "
                            "(SELECT rowid FROM orders_fts WHERE orders_fts MATCH ?1)";
  PlainPage page;
  page.total = static_cast<std::uint64_t>(
      query_one_row(conn, "SELECT count(*) " + where, {phrase}, [](const Row& r) { return r.column_i64(0); }).value());
  page.ids = query_row_list(conn, fmt::format("SELECT o.id {} ORDER BY {} LIMIT ?2 OFFSET ?3", where, order),
                            {phrase, static_cast<std::int64_t>(p.pageSize),
                             static_cast<std::int64_t>(p.pageIndex) * p.pageSize},
                            [](const Row& r) -> Result<std::string> { return std::to_string(r.column_i64(0).value()); })
                 .value();
  return page;
}

FoundReadCounts operator-(const FoundReadCounts& a, const FoundReadCounts& b) {
  return {a.whole - b.whole, a.kept - b.kept, a.patched - b.patched, a.ranges - b.ranges};
}

class OrdersSearchKept : public ::testing::Test {
 protected:
  static constexpr std::size_t kOrders = 2000;  // eight blocks of the search's stamps

  void SetUp() override {
    auto pool = open_database_pool(dir_.file("vestrano.sqlite3"));
    ASSERT_TRUE(pool.has_value()) << pool.error().full_text();
    db_ = *pool;
    for (auto* c : {&conn_, &other_}) {
      auto got = get_pooled_connection(db_);
      ASSERT_TRUE(got.has_value());
      c->emplace(std::move(*got));
    }
    testing::sign_in(conn(), 1);
    ASSERT_TRUE(register_found_ids_functions(conn()).has_value());
    account_ = testing::add_account(conn(), 1, 11, "allegro", "sklep-glowny");
    fresh_ = fakes::generate_demo_orders(3, kOrders);
    std::vector<std::pair<std::int64_t, SyncedOrder>> batch;
    for (const auto& o : fresh_) batch.emplace_back(account_, o);
    ASSERT_TRUE(upsert_synced_orders(conn(), 1, batch, {}).has_value());
    // Another owner's orders share the full-text index.
    ASSERT_TRUE(conn().execute("INSERT INTO vestrano_accounts (id) VALUES (2)").has_value());
    theirs_ = testing::add_account(conn(), 2, 21, "allegro", "sklep-glowny");
    std::vector<std::pair<std::int64_t, SyncedOrder>> other_batch;
    for (auto& o : fakes::generate_demo_orders(4, 60, 900000)) other_batch.emplace_back(theirs_, std::move(o));
    ASSERT_TRUE(upsert_synced_orders(conn(), 2, other_batch, {}).has_value());
  }
  Connection& conn() { return **conn_; }
  Connection& other() { return **other_; }

  static std::string phrase_of(const std::string& text) { return build_fts_phrase(text).value(); }

  // Every search's kept set read on this connection equals a fresh reading.
  void expect_kept_sets(const std::string& after) {
    for (const auto& text : searches()) {
      SCOPED_TRACE(after + ", search " + text);
      const auto phrase = phrase_of(text);
      auto kept = search_found_ids(conn(), nullptr, phrase, found_ids_read_in_parts(text), nullptr);
      ASSERT_TRUE(kept.has_value()) << kept.error().full_text();
      auto fresh = read_found_ids(conn(), phrase);
      ASSERT_TRUE(fresh.has_value()) << fresh.error().full_text();
      ASSERT_EQ(ids_of(**kept), ids_of(*fresh));
      EXPECT_EQ((*kept)->size(), fresh->size());
    }
  }

  // The list's searched pages (first, middle and last, by date and by
  // status) equal the plain reading's rows.
  void expect_pages(const std::string& after) {
    for (const auto& text : searches())
      for (auto status : {SortFilterStatus::None, SortFilterStatus::Up}) {
        GetOrdersParams p;
        p.status = OrderStatusFilter::All;
        p.search = text;
        p.pageSize = 20;
        p.tableFilters.status = status;
        const auto phrase = phrase_of(text);
        const auto total = plain_page(conn(), p, phrase).total;
        const auto pages = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, (total + 19) / 20));
        for (std::uint32_t index : {0U, pages / 2, pages - 1}) {
          p.pageIndex = index;
          SCOPED_TRACE(after + " " + json::write_text(p));
          const auto want = plain_page(conn(), p, phrase);
          auto got = query_orders_page(conn(), 1, p);
          ASSERT_TRUE(got.has_value()) << got.error().full_text();
          EXPECT_EQ(got->total, want.total);
          std::vector<std::string> ids;
          for (const auto& row : got->rows) ids.push_back(row.id);
          ASSERT_EQ(ids, want.ids);
        }
      }
  }

  void expect_all(const std::string& after) {
    expect_pages(after);
    expect_kept_sets(after);
  }

  FoundReadCounts counts() {
    auto got = found_read_counts(conn());
    EXPECT_TRUE(got.has_value());
    return got.value_or(FoundReadCounts{});
  }

  // The demo orders saved again by a batch of the other connection, every
  // third one renamed (and, with a failure, every ninth one refused).
  void save_renamed_batch(const std::string& name, bool with_failure) {
    std::vector<std::pair<std::int64_t, SyncedOrder>> batch;
    for (std::size_t i = 0; i < fresh_.size(); i += 40) {
      auto o = fresh_[i];
      if (i % 3 == 0) o.customer_name = name;
      if (i % 6 == 0 && !o.items.empty()) o.items.front().offer_name = name + " kubek";
      if (with_failure && i % 9 == 0) o.payment_status = "bogus";  // refused after the order's row
      batch.emplace_back(account_, o);
    }
    auto saved = upsert_synced_orders(other(), 1, batch, {});
    ASSERT_TRUE(saved.has_value()) << saved.error().full_text();
    EXPECT_EQ(saved->failed.empty(), !with_failure);
  }

  testing::TempDir dir_;
  testing::CapturedLines lines_;
  Db db_;
  std::optional<PooledConnection> conn_, other_;
  std::int64_t account_ = 0, theirs_ = 0;
  std::vector<SyncedOrder> fresh_;
};

TEST_F(OrdersSearchKept, KeptSetsAndPagesFollowEveryWriteThatChangesSearchedText) {
  expect_all("the fixture");
  const std::string writes[] = {
      "INSERT INTO orders (owner_id, account_id, external_id, ordered_at, status, courier_code, courier_name, "
      "customer_name, customer_city, amount_minor) "
      "SELECT owner_id, account_id, external_id || '-a', '2026-12-30T10:00:00.000Z', 'to-ship', 'dpd', 'DPD', "
      "'Anna Kubacka', 'Łódź', 100 FROM orders WHERE owner_id = 1 AND id % 400 = 7",
      "DELETE FROM orders WHERE owner_id = 1 AND id % 500 = 3",
      "UPDATE orders SET customer_name = 'Anna Zielna' WHERE owner_id = 1 AND id = 700",
      "UPDATE orders SET customer_name = 'Tomasz Wrona' WHERE owner_id = 1 AND id IN "
      "(SELECT rowid FROM orders_fts WHERE orders_fts MATCH 'anna*' LIMIT 3)",
      "UPDATE orders SET customer_city = 'Łódź' WHERE owner_id = 1 AND id = 1200",
      "UPDATE orders SET customer_email = 'anna12@poczta.test' WHERE owner_id = 1 AND id = 300",
      "UPDATE orders SET external_id = '1212-ZZ' WHERE owner_id = 1 AND id = 901",
      "INSERT INTO order_items (order_id, offer_id, offer_name, sku, quantity) "
      "VALUES (1500, 'OF-12', 'Anna świeca', 'K-12', 1), (33, 'OF-77', 'Łódź kubek', NULL, 2)",
      "UPDATE order_items SET offer_name = 'Zielona miska' WHERE order_id = 1500 AND offer_id = 'OF-12'",
      "UPDATE order_items SET sku = 'ANNA-1' WHERE id = (SELECT min(id) FROM order_items WHERE order_id = 640)",
      "UPDATE order_items SET offer_id = 'OF-1299' WHERE id = (SELECT min(id) FROM order_items WHERE order_id = 641)",
      // Lines moved to an order of another block take their texts along.
      "UPDATE order_items SET offer_name = 'Annabella 1299', sku = 'Łódź-7' WHERE order_id = 100",
      "UPDATE order_items SET order_id = 1900 WHERE order_id = 100",
      "DELETE FROM order_items WHERE order_id IN (33, 130, 1500)",
      // An order that takes another id, in another block.
      "UPDATE orders SET id = 2100, customer_name = 'Anna Przeniesiona' WHERE id = 130",
      "UPDATE orders SET customer_name = 'Anna Obca' WHERE owner_id = 2 AND id = (SELECT min(id) FROM orders "
      "WHERE owner_id = 2)",
      "UPDATE orders SET customer_city = 'Łódź' WHERE owner_id = 1 AND id % 3 = 0",
      // Forms that set the statement's own conflict handling for the
      // triggers' writes too.
      "UPDATE OR IGNORE orders SET customer_name = 'Anna Pominięta' WHERE owner_id = 1 AND id = 1400",
      "INSERT OR IGNORE INTO order_items (order_id, offer_id, offer_name, quantity) VALUES (1401, 'OF-9', 'Anna lampa', 1)",
      "INSERT OR REPLACE INTO orders (id, owner_id, account_id, external_id, ordered_at, status, courier_code, "
      "courier_name, customer_name, customer_city, amount_minor) SELECT id, owner_id, account_id, external_id, "
      "ordered_at, status, courier_code, courier_name, customer_name, customer_city, amount_minor FROM orders "
      "WHERE id = 1402",
      "REPLACE INTO orders (id, owner_id, account_id, external_id, ordered_at, status, courier_code, courier_name, "
      "customer_name, customer_city, amount_minor) SELECT id, owner_id, account_id, external_id, ordered_at, status, "
      "courier_code, courier_name, 'Anna Zastąpiona', customer_city, amount_minor FROM orders WHERE id = 1403",
      "INSERT INTO orders (id, owner_id, account_id, external_id, ordered_at, status, courier_name, customer_name, "
      "customer_city, amount_minor) SELECT id, owner_id, account_id, external_id, ordered_at, status, courier_name, "
      "customer_name, customer_city, amount_minor FROM orders WHERE id = 1404 "
      "ON CONFLICT (id) DO UPDATE SET customer_name = 'Anna Upsert'",
      "INSERT INTO order_items (id, order_id, offer_id, offer_name) SELECT id, order_id, offer_id, offer_name "
      "FROM order_items WHERE order_id = 1405 ON CONFLICT (id) DO UPDATE SET offer_name = 'Anna kubek upsert'",
  };
  std::size_t turn = 0;
  for (const auto& write : writes) {
    auto& writer = turn++ % 2 == 0 ? conn() : other();
    ASSERT_TRUE(writer.execute(write).has_value()) << write;
    expect_all(write);
  }
}

TEST_F(OrdersSearchKept, KeptSetsAndPagesFollowABatchAtOnceAndOrderByOrder) {
  expect_all("the fixture");
  save_renamed_batch("Anna Łódzka", false);
  expect_all("a batch at once");
  save_renamed_batch("Kamila Annowska", true);
  expect_all("a batch order by order after a failure");
  // New orders of a batch, written by this connection.
  std::vector<std::pair<std::int64_t, SyncedOrder>> added;
  for (auto& o : fakes::generate_demo_orders(5, 30, 700000)) added.emplace_back(account_, std::move(o));
  ASSERT_TRUE(upsert_synced_orders(conn(), 1, added, {}).has_value());
  expect_all("a batch of new orders");
}

TEST_F(OrdersSearchKept, AWriteOfNoSearchedTextKeepsTheSetsAndAFewChangedOrdersAreSearchedInTheirBlocks) {
  const std::uint64_t n = searches().size();  // two of one or two letters ("k", "12"), the others words
  struct Case {
    const char* name;
    std::vector<std::string> writes;  // by the other connection
    FoundReadCounts moved;            // whole, kept, patched, ranges
  };
  std::vector<std::string> many_added;
  for (int round = 0; round < 9; ++round)
    many_added.push_back(fmt::format(
        "INSERT INTO orders (owner_id, account_id, external_id, ordered_at, status, courier_code, courier_name, "
        "customer_name, customer_city, amount_minor) "
        "SELECT owner_id, account_id, external_id || '-{}', ordered_at, status, courier_code, courier_name, "
        "customer_name, 'Łódź', amount_minor FROM orders WHERE owner_id = 1 AND id <= 2000",
        round));
  const Case cases[] = {
      {"a write of no searched text (a name set to itself)",
       {"UPDATE orders SET status = 'shipped', has_invoice = 1 - has_invoice, customer_name = customer_name "
        "WHERE owner_id = 1 AND id % 7 = 1"},
       {0, n, 0, 0}},
      // The searches of one or two letters read the two runs of blocks, the
      // others the one span of them.
      {"two orders of neighbouring blocks and one far off",
       {"UPDATE orders SET customer_name = 'Anna Nowa' WHERE id IN (250, 300, 1700)"},
       {0, 0, n, 2 * 2 + (n - 2)}},
      // Nine blocks, the other owner's orders in the ninth: five runs.
      {"one order renamed in every other block",
       {"UPDATE orders SET customer_name = 'Kamil Anna' WHERE (id >> 8) % 2 = 0 AND id & 255 = 5"},
       {0, 0, n, 2 * 5 + (n - 2)}},
      {"orders added in more blocks than a patch reads", many_added, {n, 0, 0, 0}},
  };
  expect_kept_sets("the fixture");
  ASSERT_EQ(testing::scalar(conn(), "SELECT max(id) >> 8 FROM orders"), 8);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = counts();
    for (const auto& write : c.writes) ASSERT_TRUE(other().execute(write).has_value()) << write;
    expect_kept_sets(c.name);
    const auto moved = counts() - before;
    EXPECT_EQ(moved.whole, c.moved.whole);
    EXPECT_EQ(moved.kept, c.moved.kept);
    EXPECT_EQ(moved.patched, c.moved.patched);
    EXPECT_EQ(moved.ranges, c.moved.ranges);
  }
}

TEST_F(OrdersSearchKept, InsideATransactionNothingIsKept) {
  expect_kept_sets("the fixture");
  ASSERT_TRUE(conn().execute("BEGIN").has_value());
  ASSERT_TRUE(conn().execute("UPDATE orders SET customer_name = 'Anna Tymczasowa' WHERE id = 10").has_value());
  expect_kept_sets("a write of the open transaction");
  ASSERT_TRUE(conn().execute("ROLLBACK").has_value());
  expect_kept_sets("the rollback");
}

}  // namespace
}  // namespace vestrano::db::orders
