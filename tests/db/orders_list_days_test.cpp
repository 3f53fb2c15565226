// The list's orders per day and counter key (order_list_days): the
// migration counts the orders stored before it, and the day of an order time
// is what SQLite's substr gives (the counts after each kind of write are held
// to a recount in orders_list_reference_test.cpp).
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "db/migrations/migrations.hpp"
#include "db/repository/orders/orders_list.hpp"
#include "db/repository/orders/orders_list_memory.hpp"
#include "db/sqlite.hpp"
#include "support.hpp"

namespace vestrano::db::orders {
namespace {

using testing::exec;
using testing::text_scalar;

// The kept counts, as one line of text (rows of zero left out).
constexpr std::string_view kKept =
    "SELECT coalesce(group_concat(r, ' '), '') FROM (SELECT owner_id || ':' || day || ':' || status || ':' || "
    "courier_code || ':' || account_id || ':' || has_invoice || ':' || courier_name || '=' || n AS r "
    "FROM order_list_days WHERE n <> 0 ORDER BY owner_id, day, status, courier_code, account_id, has_invoice, "
    "courier_name)";

// The orders are written while the schema stops just short of the migration under test, so the
// migration alone must count them when the rest of the list runs.
TEST(OrdersListDaysMigration, CountsTheOrdersStoredBeforeIt) {
  testing::TempDir dir;
  const auto path = dir.file("vestrano.sqlite3");
  const auto list = migrations();
  const auto at = std::find_if(list.begin(), list.end(), [](const Migration& m) { return m.name == "160_orders_list_days"; });
  // Without this check a name not found would give the whole list's length below, and the orders
  // would go in after the migration had run.
  ASSERT_NE(at, list.end());
  auto conn = open_database_connection(path);
  ASSERT_TRUE(conn.has_value());
  // A migration's position in the list, counted from zero, is also the number of migrations before
  // it.
  ASSERT_TRUE(run_schema_migrations_up_to(**conn, static_cast<int>(at - list.begin())).has_value());
  // X1 and X2 differ in hour and in the letter case of the courier name only, so they share one
  // counter key. Each other order differs from them in a part of the key: the name (X5, X6), the
  // status and invoice flag (X3), the day and courier (X4, a time that is a bare day), the owner
  // and account (Y1).
  exec(**conn,
       "INSERT INTO vestrano_accounts (id) VALUES (1), (2);"
       "INSERT INTO accounts (id, owner_id, integration_id, platform, account) VALUES (5, 1, 1, 'allegro', 'a'), "
       "(6, 2, 2, 'erli', 'b');"
       "INSERT INTO orders (owner_id, account_id, external_id, ordered_at, status, courier_code, courier_name, "
       "customer_name, customer_city, amount_minor, has_invoice) VALUES"
       " (1, 5, 'X1', '2026-12-01T10:00:00.000Z', 'to-ship', 'dpd', 'DPD', 'Anna', 'Kraków', 100, 0),"
       " (1, 5, 'X2', '2026-12-01T23:00:00.000Z', 'to-ship', 'dpd', 'Dpd', 'Ewa', 'Łódź', 100, 0),"
       " (1, 5, 'X5', '2026-12-01T09:00:00.000Z', 'to-ship', 'dpd', 'DPD Kurier', 'Ewa', 'Łódź', 100, 0),"
       " (1, 5, 'X6', '2026-12-01T09:30:00.000Z', 'to-ship', 'dpd', 'Łódź KURIER', 'Ewa', 'Łódź', 100, 0),"
       " (1, 5, 'X3', '2026-12-01T11:00:00.000Z', 'shipped', 'dpd', 'DPD', 'Ewa', 'Łódź', 100, 1),"
       " (1, 5, 'X4', '2026-12-02', 'to-ship', 'inpost', 'InPost', 'Ewa', 'Łódź', 100, 0),"
       " (2, 6, 'Y1', '2026-12-01T10:00:00.000Z', 'to-ship', 'dpd', 'DPD', 'Jan', 'Gdańsk', 100, 0);");
  ASSERT_TRUE(run_schema_migrations(**conn).has_value());
  // X1 and X2 give the single row "dpd=2". X6's "Łódź KURIER" is kept as "Łódź kurier": the ASCII
  // capitals are folded, the Ł stays.
  EXPECT_EQ(text_scalar(**conn, kKept),
            "1:2026-12-01:shipped:dpd:5:1:dpd=1 1:2026-12-01:to-ship:dpd:5:0:dpd=2 "
            "1:2026-12-01:to-ship:dpd:5:0:dpd kurier=1 1:2026-12-01:to-ship:dpd:5:0:Łódź kurier=1 "
            "1:2026-12-02:to-ship:inpost:5:0:inpost=1 2:2026-12-01:to-ship:dpd:6:0:dpd=1");
}

TEST(OrdersListDay, IsTheFirstTenCharactersAsSqliteCountsThem) {
  struct Case {
    std::string_view at, day;
  };
  // The ten characters may take more than ten bytes: the ten Polish letters before the "x" take
  // twenty, and nine ASCII characters with a lead byte and its three continuation bytes take
  // thirteen. Of eleven stray bytes ten are left. A text shorter than a day comes back whole.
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
    // The cast makes substr count characters, as it would count bytes of a blob. hex() lets texts
    // that are not valid UTF-8 be compared byte for byte.
    auto by_sqlite = query_one_row(**conn, "SELECT hex(substr(CAST(? AS TEXT), 1, 10))", {c.at},
                                   [](const Row& row) { return row.column_text(0); });
    ASSERT_TRUE(by_sqlite.has_value());
    std::string hex;
    // Taken as unsigned, the byte 0xC5 gives "C5", the two capital digits that hex() writes for
    // it.
    for (unsigned char ch : c.day) hex += fmt::format("{:02X}", ch);
    EXPECT_EQ(*by_sqlite, hex);
  }
}

TEST(OrdersListCourierName, IsWhatSqlitesLowerGives) {
  // Only A to Z may change: "ŁÓDŹ Kurier" becomes "ŁÓDŹ kurier" and "ÀÉ" stays. The last name
  // holds the neighbours of both letter ranges (@ and [, ` and {), where a bound off by one would
  // show; the one before it is broken UTF-8.
  const std::string_view names[] = {"DPD Kurier", "dpd kurier", "InPost Paczkomat 24/7", "ŁÓDŹ Kurier", "ÀÉ", "",
                                    "a\x80Z\xC5", "[@Z`a{]"};
  testing::TempDir dir;
  auto conn = open_database_connection(dir.file("v.sqlite3"));
  ASSERT_TRUE(conn.has_value());
  for (const auto name : names) {
    SCOPED_TRACE(std::string(name));
    auto by_sqlite = query_one_row(**conn, "SELECT hex(lower(CAST(? AS TEXT)))", {name},
                                   [](const Row& row) { return row.column_text(0); });
    ASSERT_TRUE(by_sqlite.has_value());
    std::string hex;
    for (unsigned char ch : list_courier_name(name)) hex += fmt::format("{:02X}", ch);
    EXPECT_EQ(*by_sqlite, hex);
  }
}

// The day counts of a page are read in the days' order from the table's key
// under every filter of the page, in both directions, without sorting them;
// a courier order's names and one name's days from the index by name.
TEST(OrdersListDaysStatements, ReadTheDaysInTheirOrderUnderEveryFilter) {
  testing::TempDir dir;
  auto db = open_database_pool(dir.file("vestrano.sqlite3"));
  ASSERT_TRUE(db.has_value()) << db.error().full_text();
  auto conn = get_pooled_connection(*db);
  ASSERT_TRUE(conn.has_value());
  // A statement's plan, a line per step (every value bound as NULL).
  auto plan_of = [&](const std::string& statement) {
    // One value for each question mark, so the statements must use plain "?" placeholders and have
    // none inside a quoted text.
    Params nulls(static_cast<std::size_t>(std::count(statement.begin(), statement.end(), '?')));
    auto plan = query_row_list(**conn, "EXPLAIN QUERY PLAN " + statement, nulls,
                               [](const Row& row) { return row.column_text(3); });
    // An ASSERT can't be used in a lambda that returns a value. After a failure the plan stays
    // empty, and the caller's search for the index fails too.
    EXPECT_TRUE(plan.has_value()) << plan.error().full_text();
    std::string lines;
    if (plan)
      for (const auto& line : *plan) lines += line + "\n";
    return lines;
  };
  records::GetOrdersParams plain, every;
  every.status = records::OrderStatusFilter::Shipped;
  every.courier = "dpd";
  every.channel = {{"allegro", "sklep"}, {"erli", "sklep"}};
  every.tableFilters.invoiceOnly = true;
  // A copy, so the status order is planned with every other filter still set.
  auto by_status = every;
  by_status.tableFilters.status = SortFilterStatus::Down;
  for (const auto* p : {&plain, &every, &by_status}) {
    const auto sql = order_list_statements(*p);
    ASSERT_TRUE(sql.days.has_value());
    for (const auto* statement : {&*sql.days, &*sql.days_from_end}) {
      SCOPED_TRACE(*statement);
      const auto lines = plan_of(*statement);
      // The closing bracket is part of the check: the owner alone bounds the search, and the other
      // filters are tested on the rows it passes.
      EXPECT_NE(lines.find("SEARCH o USING PRIMARY KEY (owner_id=?)"), std::string::npos) << lines;
      // SQLite's plan names a temporary B-tree where it has to sort or group rows itself.
      EXPECT_EQ(lines.find("TEMP B-TREE"), std::string::npos) << lines;
    }
  }
  for (auto direction : {SortFilterStatus::Up, SortFilterStatus::Down})
    for (const auto* filter : {&plain, &every}) {
      auto p = *filter;
      p.tableFilters.courier = direction;
      const auto sql = order_list_statements(p);
      ASSERT_TRUE(sql.days && sql.days_from_end && sql.names && sql.names_from_end);
      for (const auto* statement : {&*sql.days, &*sql.days_from_end, &*sql.names, &*sql.names_from_end}) {
        SCOPED_TRACE(*statement);
        const auto lines = plan_of(*statement);
        // The bracket is left open here, since a statement may bound the search by more columns
        // after the owner. "COVERING" means the index alone answers it, without reading the
        // table's rows.
        EXPECT_NE(lines.find("USING COVERING INDEX idx_order_list_days_name (owner_id=?"), std::string::npos) << lines;
        EXPECT_EQ(lines.find("TEMP B-TREE"), std::string::npos) << lines;
      }
    }
  // A searched page and a price order have none, nor a searched courier order.
  auto searched = plain;
  searched.search = "nowak";
  auto by_price = plain;
  by_price.tableFilters.price = SortFilterStatus::Up;
  auto by_courier_searched = searched;
  by_courier_searched.tableFilters.courier = SortFilterStatus::Up;
  // For these lists the optionals must be empty, which tells a caller that the day counts can't
  // place the page.
  for (const auto* p : {&searched, &by_price, &by_courier_searched}) {
    const auto sql = order_list_statements(*p);
    EXPECT_FALSE(sql.days.has_value());
    EXPECT_FALSE(sql.names.has_value());
  }
}

}  // namespace
}  // namespace vestrano::db::orders
