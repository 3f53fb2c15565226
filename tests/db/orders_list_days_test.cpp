// The list's orders per day and counter key (order_list_days) against a
// count of the orders themselves, after every kind of write: a plain
// writer's insert, delete and each column that moves an order to another
// day or key (and one that moves nothing), a synchronisation batch's new and
// changed orders (also the same order twice in one batch), its pass order by
// order after an order fails, and the migration that counts the orders
// stored before it.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "db/migrations/migrations.hpp"
#include "db/repository/orders/orders_list.hpp"
#include "db/repository/orders/orders_sync.hpp"
#include "db/sqlite.hpp"
#include "support.hpp"

namespace vestrano::db::orders {
namespace {

using testing::exec;
using testing::scalar;
using testing::text_scalar;

// The kept counts and the recount, as one line of text each (rows of zero
// left out of the kept ones).
constexpr std::string_view kKept =
    "SELECT coalesce(group_concat(r, ' '), '') FROM (SELECT owner_id || ':' || day || ':' || status || ':' || "
    "courier_code || ':' || account_id || ':' || has_invoice || '=' || n AS r FROM order_list_days WHERE n <> 0 "
    "ORDER BY owner_id, day, status, courier_code, account_id, has_invoice)";
constexpr std::string_view kRecounted =
    "SELECT coalesce(group_concat(r, ' '), '') FROM (SELECT owner_id || ':' || substr(ordered_at, 1, 10) || ':' || "
    "status || ':' || courier_code || ':' || account_id || ':' || has_invoice || '=' || count(*) AS r FROM orders "
    "GROUP BY owner_id, substr(ordered_at, 1, 10), status, courier_code, account_id, has_invoice "
    "ORDER BY owner_id, substr(ordered_at, 1, 10), status, courier_code, account_id, has_invoice)";

void expect_counts_match(Connection& conn, const std::string& after) {
  const auto recounted = text_scalar(conn, kRecounted);
  EXPECT_EQ(text_scalar(conn, kKept), recounted) << after;
  EXPECT_FALSE(recounted.empty()) << after;
  EXPECT_EQ(scalar(conn, "SELECT count(*) FROM order_list_days WHERE n < 0"), 0) << after;
}

SyncedOrder order(std::string external_id, std::string ordered_at, ShipmentStatus status = ShipmentStatus::ToShip,
                  std::string courier = "inpost") {
  SyncedOrder o;
  o.external_id = std::move(external_id);
  o.ordered_at = std::move(ordered_at);
  o.status = status;
  o.courier_code = std::move(courier);
  o.courier_name = "Kurier";
  o.customer_name = "Anna Nowak";
  o.customer_city = "Kraków";
  o.amount_minor = 6199;
  o.delivery_method = "Kurier";
  o.payment_status = "paid";
  o.items.push_back({"1700", "Kubek", std::nullopt, std::nullopt, "SKU-1", 1, 4900});
  return o;
}

class OrdersListDays : public ::testing::Test {
 protected:
  void SetUp() override {
    auto pool = open_database_pool(dir_.file("vestrano.sqlite3"));
    ASSERT_TRUE(pool.has_value()) << pool.error().full_text();
    db_ = *pool;
    auto c = get_pooled_connection(db_);
    ASSERT_TRUE(c.has_value());
    conn_.emplace(std::move(*c));
    testing::sign_in(conn(), 1);
    a_ = testing::add_account(conn(), 1, 11, "allegro", "sklep");
    b_ = testing::add_account(conn(), 1, 12, "erli", "sklep-erli");
    std::vector<std::pair<std::int64_t, SyncedOrder>> batch;
    for (int i = 0; i < 40; ++i)
      batch.emplace_back(i % 3 ? a_ : b_, order(fmt::format("S-{}", i), fmt::format("2026-11-{:02}T{:02}:00:00.000Z",
                                                                                   1 + i % 9, i % 24),
                                                 i % 4 ? ShipmentStatus::ToShip : ShipmentStatus::Unpaid,
                                                 i % 5 ? "inpost" : "dpd"));
    save(batch);
    expect_counts_match(conn(), "the first batch");
  }
  Connection& conn() { return **conn_; }

  SyncedOrdersSaveResult save(const std::vector<std::pair<std::int64_t, SyncedOrder>>& batch) {
    auto saved = upsert_synced_orders(conn(), 1, batch, {});
    EXPECT_TRUE(saved.has_value()) << saved.error().full_text();
    return saved.value_or(SyncedOrdersSaveResult{});
  }

  testing::TempDir dir_;
  testing::CapturedLines lines_;
  Db db_;
  std::optional<PooledConnection> conn_;
  std::int64_t a_ = 0, b_ = 0;
};

TEST_F(OrdersListDays, APlainWritersInsertsDeletesAndMovesKeepTheCounts) {
  exec(conn(), "INSERT INTO vestrano_accounts (id) VALUES (2)");
  const auto other = testing::add_account(conn(), 2, 21, "allegro", "inny");
  const std::string writes[] = {
      fmt::format("INSERT INTO orders (owner_id, account_id, external_id, ordered_at, status, courier_code, "
                  "courier_name, customer_name, customer_city, amount_minor) VALUES "
                  "(1, {0}, 'P-1', '2026-11-30T23:59:59.999Z', 'to-ship', 'dpd', 'DPD', 'Ewa', 'Łódź', 100), "
                  "(1, {0}, 'P-2', '2026-12-01', 'unpaid', 'dpd', 'DPD', 'Ewa', 'Łódź', 100), "
                  "(1, {0}, 'P-3', '2026-12', 'unpaid', 'dpd', 'DPD', 'Ewa', 'Łódź', 100)",
                  b_),
      "UPDATE orders SET ordered_at = '2026-11-01T23:00:00.000Z' WHERE external_id = 'S-0'",  // the same day
      "UPDATE orders SET ordered_at = '2026-10-15T08:00:00.000Z' WHERE external_id IN ('S-1', 'S-2')",
      "UPDATE orders SET status = 'shipped' WHERE external_id IN ('S-3', 'S-4', 'P-2')",
      "UPDATE orders SET courier_code = 'orlen' WHERE external_id = 'S-5'",
      fmt::format("UPDATE orders SET account_id = {} WHERE external_id = 'S-6'", b_),
      "UPDATE orders SET has_invoice = 1 WHERE external_id IN ('S-7', 'S-8')",
      "UPDATE orders SET customer_city = 'Gdańsk', amount_minor = 5 WHERE external_id = 'S-9'",  // moves nothing
      "UPDATE orders SET ordered_at = '2026-11-02', status = 'cancelled', has_invoice = 1 WHERE external_id = 'S-10'",
      // Every order of one day away: its rows fall to zero.
      "UPDATE orders SET ordered_at = '2026-11-05T12:00:00.000Z' WHERE substr(ordered_at, 1, 10) = '2026-11-03'",
      "DELETE FROM orders WHERE external_id IN ('S-11', 'P-3')",
      fmt::format("UPDATE orders SET owner_id = 2, account_id = {} WHERE external_id = 'S-12'", other),
  };
  for (const auto& write : writes) {
    exec(conn(), write);
    expect_counts_match(conn(), write);
  }
  EXPECT_GT(scalar(conn(), "SELECT count(*) FROM order_list_days WHERE n = 0 AND day = '2026-11-03'"), 0);
}

TEST_F(OrdersListDays, ABatchKeepsTheCountsOfItsNewAndChangedOrders) {
  std::vector<std::pair<std::int64_t, SyncedOrder>> batch;
  // Changed: another day, another status, courier or invoice flag, all at
  // once, or nothing the counts hold.
  auto moved = order("S-1", "2026-10-20T10:00:00.000Z");
  auto shipped = order("S-2", "2026-11-03T02:00:00.000Z", ShipmentStatus::Shipped);
  auto courier = order("S-4", "2026-11-05T04:00:00.000Z", ShipmentStatus::Unpaid, "orlen");
  auto invoiced = order("S-7", "2026-11-08T07:00:00.000Z", ShipmentStatus::ToShip, "inpost");
  invoiced.has_invoice = true;
  auto all = order("S-8", "2026-12-24", ShipmentStatus::Cancelled, "dhl");
  all.has_invoice = true;
  auto same = order("S-9", "2026-11-01T09:00:00.000Z");
  same.customer_city = "Sopot";
  for (auto* o : {&moved, &shipped, &courier, &invoiced, &all}) batch.emplace_back(a_, *o);
  batch.emplace_back(b_, same);  // every third seeded order is on the second account
  // New, and new then changed in the same batch.
  batch.emplace_back(b_, order("N-1", "2026-12-02T10:00:00.000Z"));
  batch.emplace_back(b_, order("N-2", "2026-12-02T11:00:00.000Z", ShipmentStatus::Unpaid));
  batch.emplace_back(b_, order("N-2", "2026-12-03T11:00:00.000Z", ShipmentStatus::Shipped, "dpd"));
  batch.emplace_back(a_, order("S-1", "2026-10-21T10:00:00.000Z", ShipmentStatus::Shipped));  // S-1 again
  const auto saved = save(batch);
  EXPECT_EQ(saved.inserted, 2u);
  EXPECT_TRUE(saved.failed.empty());
  expect_counts_match(conn(), "a batch written at once");
  // The day counts are the batch's own writes, not the triggers': a trigger
  // that ran as well would count each moved order twice.
  EXPECT_EQ(scalar(conn(), "SELECT n FROM order_list_days WHERE day = '2026-12-03' AND status = 'shipped'"), 1);
}

TEST_F(OrdersListDays, ABatchPassedOrderByOrderAfterAFailureKeepsTheCountsOfTheOrdersItKept) {
  std::vector<std::pair<std::int64_t, SyncedOrder>> batch;
  batch.emplace_back(a_, order("S-1", "2026-10-20T10:00:00.000Z", ShipmentStatus::Shipped));
  auto broken = order("S-2", "2026-10-01T10:00:00.000Z", ShipmentStatus::Cancelled, "dhl");
  broken.payment_status = "bogus";  // refused by the schema after the order's row and lines
  batch.emplace_back(a_, broken);
  auto broken_new = order("N-9", "2026-10-02T10:00:00.000Z");
  broken_new.payment_status = "bogus";
  batch.emplace_back(b_, broken_new);
  batch.emplace_back(b_, order("N-1", "2026-12-02T10:00:00.000Z"));
  batch.emplace_back(b_, order("S-3", "2026-11-04T03:00:00.000Z", ShipmentStatus::Cancelled, "dpd"));
  const auto saved = save(batch);
  EXPECT_EQ(saved.failed.size(), 2u);
  EXPECT_EQ(saved.inserted, 1u);
  expect_counts_match(conn(), "a batch written order by order");
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM order_list_days WHERE day IN ('2026-10-01', '2026-10-02') AND n <> 0"),
            0);
}

TEST(OrdersListDaysMigration, CountsTheOrdersStoredBeforeIt) {
  testing::TempDir dir;
  const auto path = dir.file("vestrano.sqlite3");
  const auto list = migrations();
  const auto at = std::find_if(list.begin(), list.end(), [](const Migration& m) { return m.name == "160_orders_list_days"; });
  ASSERT_NE(at, list.end());
  auto conn = open_database_connection(path);
  ASSERT_TRUE(conn.has_value());
  ASSERT_TRUE(run_schema_migrations_up_to(**conn, static_cast<int>(at - list.begin())).has_value());
  exec(**conn,
       "INSERT INTO vestrano_accounts (id) VALUES (1), (2);"
       "INSERT INTO accounts (id, owner_id, integration_id, platform, account) VALUES (5, 1, 1, 'allegro', 'a'), "
       "(6, 2, 2, 'erli', 'b');"
       "INSERT INTO orders (owner_id, account_id, external_id, ordered_at, status, courier_code, courier_name, "
       "customer_name, customer_city, amount_minor, has_invoice) VALUES"
       " (1, 5, 'X1', '2026-12-01T10:00:00.000Z', 'to-ship', 'dpd', 'DPD', 'Anna', 'Kraków', 100, 0),"
       " (1, 5, 'X2', '2026-12-01T23:00:00.000Z', 'to-ship', 'dpd', 'DPD', 'Ewa', 'Łódź', 100, 0),"
       " (1, 5, 'X3', '2026-12-01T11:00:00.000Z', 'shipped', 'dpd', 'DPD', 'Ewa', 'Łódź', 100, 1),"
       " (1, 5, 'X4', '2026-12-02', 'to-ship', 'inpost', 'InPost', 'Ewa', 'Łódź', 100, 0),"
       " (2, 6, 'Y1', '2026-12-01T10:00:00.000Z', 'to-ship', 'dpd', 'DPD', 'Jan', 'Gdańsk', 100, 0);");
  ASSERT_TRUE(run_schema_migrations(**conn).has_value());
  EXPECT_EQ(text_scalar(**conn, kKept),
            "1:2026-12-01:shipped:dpd:5:1=1 1:2026-12-01:to-ship:dpd:5:0=2 1:2026-12-02:to-ship:inpost:5:0=1 "
            "2:2026-12-01:to-ship:dpd:6:0=1");
  expect_counts_match(**conn, "the migration");
}

TEST(OrdersListDay, IsTheFirstTenCharactersAsSqliteCountsThem) {
  struct Case {
    std::string_view at, day;
  };
  const Case cases[] = {
      {"2026-12-01T10:00:00.000Z", "2026-12-01"},
      {"2026-12-01", "2026-12-01"},
      {"2026-12", "2026-12"},
      {"", ""},
      {"ąęółśżźćńĄx", "ąęółśżźćńĄ"},
      {"2026-12-0\xC5\x82\x80\x80rest", "2026-12-0\xC5\x82\x80\x80"},  // a lead byte takes every continuation byte
      {"\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80", "\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80"},  // stray ones stand alone
  };
  testing::TempDir dir;
  auto conn = open_database_connection(dir.file("v.sqlite3"));
  ASSERT_TRUE(conn.has_value());
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.at));
    EXPECT_EQ(list_day(c.at), c.day);
    auto by_sqlite = query_one_row(**conn, "SELECT hex(substr(CAST(? AS TEXT), 1, 10))", {c.at},
                                   [](const Row& row) { return row.column_text(0); });
    ASSERT_TRUE(by_sqlite.has_value());
    std::string hex;
    for (unsigned char ch : c.day) hex += fmt::format("{:02X}", ch);
    EXPECT_EQ(*by_sqlite, hex);
  }
}

}  // namespace
}  // namespace vestrano::db::orders
