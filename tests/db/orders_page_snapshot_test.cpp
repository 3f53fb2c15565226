// A page of the orders list read in pieces (the status sort one status after
// another, the courier sort one courier name after another) reads them all
// in one snapshot: a write that another connection commits between two
// pieces shows on none of them.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "db/repository/orders/orders_list.hpp"
#include "db/sqlite.hpp"
#include "support.hpp"

namespace vestrano::db::orders {
namespace {

using records::GetOrdersParams;
using records::OrderStatusFilter;

// Runs `write` once, as the first statement whose bound text holds `marker`
// starts (before it reads anything).
struct WriteBetweenPieces {
  std::string marker;
  std::function<void()> write;
  bool done = false;

  static int on_statement(unsigned, void* self, void* stmt, void*) {
    auto* me = static_cast<WriteBetweenPieces*>(self);
    if (me->done) return 0;
    char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(stmt));
    const bool hit = sql != nullptr && std::strstr(sql, me->marker.c_str()) != nullptr;
    sqlite3_free(sql);
    if (hit) {
      me->done = true;
      me->write();
    }
    return 0;
  }
};

class OrdersPageSnapshot : public ::testing::Test {
 protected:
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
    const auto account = testing::add_account(conn(), 1, 11, "allegro", "sklep");
    // Orders 1-3 unpaid with DPD, newest last; order 4 to ship with InPost.
    testing::exec(conn(), fmt::format(
                              "INSERT INTO orders (id, owner_id, account_id, ordered_at, status, courier_code, "
                              "courier_name, customer_name, customer_city, amount_minor) VALUES "
                              "(1, 1, {0}, '2026-03-01T10:00:00.000Z', 'unpaid', 'dpd', 'DPD', 'A', 'Łódź', 100), "
                              "(2, 1, {0}, '2026-03-02T10:00:00.000Z', 'unpaid', 'dpd', 'DPD', 'B', 'Łódź', 100), "
                              "(3, 1, {0}, '2026-03-03T10:00:00.000Z', 'unpaid', 'dpd', 'DPD', 'C', 'Łódź', 100), "
                              "(4, 1, {0}, '2026-02-01T10:00:00.000Z', 'to-ship', 'inpost', 'InPost', 'D', 'Łódź', 100)",
                              account));
  }
  void TearDown() override { sqlite3_trace_v2(conn().handle(), 0, nullptr, nullptr); }
  Connection& conn() { return **conn_; }
  Connection& other() { return **other_; }

  std::vector<std::string> page_ids(const GetOrdersParams& p) {
    auto got = query_orders_page(conn(), 1, p);
    EXPECT_TRUE(got.has_value()) << got.error().full_text();
    std::vector<std::string> ids;
    if (got)
      for (const auto& row : got->rows) ids.push_back(row.id);
    return ids;
  }

  testing::TempDir dir_;
  Db db_;
  std::optional<PooledConnection> conn_, other_;
};

TEST_F(OrdersPageSnapshot, AWriteCommittedBetweenTwoPiecesShowsOnNoneOfThem) {
  struct Case {
    const char* name;
    records::OrdersTableFilters sorts;
    const char* second_piece;  // a bound text only the second piece's statements hold
    const char* write;         // order 3 moves to the second piece, first in it
  };
  const Case cases[] = {
      {"status sort", {.status = SortFilterStatus::Up}, "'to-ship'",
       "UPDATE orders SET status = 'to-ship', ordered_at = '2026-03-09T10:00:00.000Z' WHERE id = 3"},
      {"courier sort", {.courier = SortFilterStatus::Up}, "'InPost'",
       "UPDATE orders SET courier_code = 'inpost', courier_name = 'InPost', ordered_at = '2026-03-09T10:00:00.000Z' "
       "WHERE id = 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GetOrdersParams p;
    p.status = OrderStatusFilter::All;
    p.pageSize = 4;
    p.tableFilters = c.sorts;
    const std::vector<std::string> before{"3", "2", "1", "4"};
    ASSERT_EQ(page_ids(p), before);
    // Another connection's write lands as the second piece starts.
    WriteBetweenPieces between{c.second_piece, [&] { testing::exec(other(), c.write); }};
    ASSERT_EQ(sqlite3_trace_v2(conn().handle(), SQLITE_TRACE_STMT, &WriteBetweenPieces::on_statement, &between),
              SQLITE_OK);
    // A write of the other connection first, so that nothing this
    // connection kept of the page serves it.
    testing::exec(other(), "UPDATE orders SET customer_name = customer_name || '' WHERE id = 1");
    EXPECT_EQ(page_ids(p), before);
    sqlite3_trace_v2(conn().handle(), 0, nullptr, nullptr);
    EXPECT_TRUE(between.done) << "no statement of the second piece";
    // The next page read sees the write whole.
    EXPECT_EQ(page_ids(p), (std::vector<std::string>{"2", "1", "3", "4"}));
    // Back as it was for the next case.
    testing::exec(other(), "UPDATE orders SET status = 'unpaid', courier_code = 'dpd', courier_name = 'DPD', "
                           "ordered_at = '2026-03-03T10:00:00.000Z' WHERE id = 3");
  }
}

}  // namespace
}  // namespace vestrano::db::orders
