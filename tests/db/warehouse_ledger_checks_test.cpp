// The order stock ledger's rows checked as the program's own: a row of
// pieces no order can take (as a restored file may hold), a sum of pieces
// beyond what a row keeps, a stock that would leave the range of whole
// numbers. Each such row moves nothing, is listed with its order for the
// seller, and every run goes on for every other order and seller.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "core/json/json.hpp"
#include "db/repository/warehouse/warehouse_backup.hpp"
#include "db/repository/warehouse/warehouse_catalog.hpp"
#include "db/repository/warehouse/warehouse_ledger_checks.hpp"
#include "db/repository/warehouse/warehouse_offers.hpp"
#include "db/repository/warehouse/warehouse_order_stock_sync.hpp"
#include "db/sqlite.hpp"
#include "support.hpp"
#include "warehouse_support.hpp"

namespace vestrano::db::warehouse {
namespace {

using records::StockSyncMode;
using records::UnsettledKind;
using records::UnsettledReason;
using testing::exec;
using testing::ok;
using testing::scalar;
using testing::value_of;

constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();

class LedgerChecks : public testing::OwnersDbTest {
 protected:
  void SetUp() override {
    OwnersDbTest::SetUp();
    account_[1] = testing::add_account(conn(), 1, 11, "allegro", "sklep");
    account_[2] = testing::add_account(conn(), 2, 21, "allegro", "inny-sklep");
    for (std::int32_t owner : {1, 2}) ok(save_warehouse_sync_mode(conn(), owner, StockSyncMode::OnOrders));
  }

  // A product of `stock` sold through its own offer `external` (linked
  // `pieces` times).
  std::int64_t product(std::int32_t owner, const std::string& external, std::int64_t stock, int pieces = 1) {
    records::NewProductInput in{"Produkt " + external, "SKU-" + external, std::nullopt, 0, std::nullopt};
    const auto id = value_of(create_warehouse_product(conn(), owner, in, std::nullopt));
    exec(conn(), fmt::format("UPDATE warehouse_products SET quantity = {} WHERE id = {}", stock, id));
    exec(conn(), fmt::format("INSERT INTO offers (owner_id, account_id, external_id, title, sku, status, price_minor,"
                             " quantity) VALUES ({}, {}, '{}', 'Oferta {}', '', 'active', 1000, 0)",
                             owner, account_[owner], external, external));
    ok(save_warehouse_offer_products(conn(), owner,
                                     {conn().last_insert_rowid(), std::vector<std::int64_t>(pieces, id)}));
    return id;
  }
  std::int64_t order(std::int32_t owner, const std::string& external, const std::string& offer, std::int64_t units) {
    exec(conn(), fmt::format("INSERT INTO orders (owner_id, account_id, external_id, ordered_at, status, courier_name,"
                             " customer_name, customer_city, amount_minor) VALUES ({}, {}, '{}',"
                             " '2026-12-01T10:00:00.000Z', 'to-ship', 'InPost', 'Anna', 'Łódź', 100)",
                             owner, account_[owner], external));
    const auto id = conn().last_insert_rowid();
    exec(conn(), fmt::format("INSERT INTO order_items (order_id, offer_id, offer_name, quantity)"
                             " VALUES ({}, '{}', 'Oferta {}', {})",
                             id, offer, offer, units));
    return id;
  }
  void set_status(std::int64_t order_id, std::string_view status) {
    exec(conn(), fmt::format("UPDATE orders SET status = '{}' WHERE id = {}", status, order_id));
  }
  std::int64_t stock(std::int64_t product_id) {
    return scalar(conn(), fmt::format("SELECT quantity FROM warehouse_products WHERE id = {}", product_id));
  }
  std::vector<std::int64_t> run(std::int32_t owner) { return value_of(apply_order_stock_sync(conn(), owner)); }
  // The listed lines of one order, "kind reason quantity" each.
  std::vector<std::string> listed(std::int32_t owner, std::int64_t order_id) {
    std::vector<std::string> lines;
    for (const auto& o : value_of(load_unlinked_orders(conn(), owner)).orders)
      if (o.orderId == order_id)
        for (const auto& line : o.lines)
          lines.push_back(fmt::format("{} {} {}", json::enum_text(line.kind), json::enum_text(line.reason),
                                      line.quantity));
    return lines;
  }

  std::map<std::int32_t, std::int64_t> account_;
};

// An order took 2 of a mug; its ledger row is then made to hold a count
// of pieces no order takes, as a restored file may (the table's own check
// passed by), and checked as a restore checks it, or reaching the run as
// it is. The order and another one are cancelled: the other's pieces come
// back, the mug gets nothing back (never more than the order took), and
// the order is listed; the run after it and the undo move nothing more.
// The other seller's orders are settled as always.
TEST_F(LedgerChecks, CraftedRowsNeitherStopARunNorMoveMoreThanTheirOrderTook) {
  struct Case {
    std::int64_t kept;
    bool checked_first;  // by the restore's check, or only by the run
  };
  int n = 0;
  for (const auto& c : {Case{kMost, true}, Case{kMost, false}, Case{1000000000000000, true},
                        Case{1000000000000000, false}, Case{-5, true}, Case{-5, false}, Case{0, true},
                        Case{0, false}}) {
    SCOPED_TRACE(fmt::format("kept {}, {}", c.kept, c.checked_first ? "checked as restored" : "reaching the run"));
    const auto tag = std::to_string(++n);
    const auto mug = product(1, "M" + tag, 10);
    const auto plate = product(1, "P" + tag, 10);
    const auto theirs = product(2, "M" + tag, 10);
    const auto crafted = order(1, "A" + tag, "M" + tag, 2);
    const auto other = order(1, "B" + tag, "P" + tag, 3);
    const auto their_order = order(2, "A" + tag, "M" + tag, 2);
    run(1);
    run(2);
    ASSERT_EQ(stock(mug), 8);
    ASSERT_EQ(stock(plate), 7);
    exec(conn(), fmt::format("PRAGMA ignore_check_constraints = ON;"
                             " UPDATE warehouse_order_stock_ledger_products SET quantity = {} WHERE order_id = {};"
                             " PRAGMA ignore_check_constraints = OFF;",
                             c.kept, crafted));
    if (c.checked_first) {
      EXPECT_EQ(value_of(set_aside_unusable_ledger_rows(conn(), 1)), 1);
    }
    EXPECT_TRUE(listed(1, crafted).empty()) << "nothing is owed while the order stays as it is";

    set_status(crafted, "cancelled");
    set_status(other, "cancelled");
    set_status(their_order, "cancelled");
    EXPECT_EQ(run(1).size(), 1u);
    EXPECT_EQ(run(2).size(), 1u);
    EXPECT_EQ(stock(mug), 8);
    EXPECT_EQ(stock(plate), 10);
    EXPECT_EQ(stock(theirs), 10);
    EXPECT_EQ(listed(1, crafted), std::vector<std::string>{"notGivenBack range 0"});
    EXPECT_TRUE(run(1).empty());
    EXPECT_FALSE(value_of(is_order_stock_sync_due(conn(), 1)));

    set_status(crafted, "to-ship");
    EXPECT_TRUE(run(1).empty());
    EXPECT_EQ(stock(mug), 8);
    EXPECT_TRUE(listed(1, crafted).empty());
  }
}

// Sums that cannot be taken: a new order whose items count more pieces of
// a product than a row keeps, a product whose stock would fall below the
// least whole number, and a cancellation whose pieces would lift a stock
// past the greatest. Each row is listed with its pieces where they can be
// told and moves nothing; the other order of the same run moves.
TEST_F(LedgerChecks, ARowWhoseSumCannotBeTakenIsListedAndTheRunGoesOn) {
  struct Case {
    const char* name;
    std::int64_t stock;
    int pieces;          // links of the offer to the product
    std::int64_t units;  // of the order
    bool cancel;         // the sum is the cancellation's
    std::int64_t stock_then;  // the product's stock set before the cancellation
    std::string line;
  };
  int n = 0;
  for (const auto& c : {
           Case{"more pieces than a row keeps", 10, 2, std::int64_t{1} << 62, false, 0, "notTaken range 0"},
           Case{"just more than a row keeps", 10, 1, kLedgerPiecesMax + 1, false, 0, "notTaken range 0"},
           Case{"a stock at the least number", kLeast + 1, 1, 5, false, 0, "notTaken range 5"},
           Case{"given back past the greatest number", 10, 1, 5, true, kMost - 1, "notGivenBack range 5"},
       }) {
    SCOPED_TRACE(c.name);
    const auto tag = std::to_string(++n);
    const auto big = product(1, "X" + tag, c.stock, c.pieces);
    const auto plate = product(1, "Y" + tag, 10);
    const auto crafted = order(1, "C" + tag, "X" + tag, c.units);
    const auto other = order(1, "D" + tag, "Y" + tag, 3);
    EXPECT_EQ(run(1).size(), 1u);
    EXPECT_EQ(stock(plate), 7);
    if (c.cancel) {
      exec(conn(), fmt::format("UPDATE warehouse_products SET quantity = {} WHERE id = {}", c.stock_then, big));
      set_status(crafted, "cancelled");
      set_status(other, "cancelled");
      EXPECT_EQ(run(1).size(), 1u);
      EXPECT_EQ(stock(plate), 10);
      EXPECT_EQ(stock(big), c.stock_then);
    } else {
      EXPECT_EQ(stock(big), c.stock);
    }
    EXPECT_EQ(listed(1, crafted), std::vector<std::string>{c.line});
    EXPECT_TRUE(run(1).empty());
  }
  // Exactly at the bound a row keeps its pieces and takes them.
  const auto most = product(1, "Z", kLedgerPiecesMax);
  order(1, "E", "Z", kLedgerPiecesMax);
  EXPECT_EQ(run(1).size(), 1u);
  EXPECT_EQ(stock(most), 0);
}

// Pieces taken before a catalogue import are settled at the link of their
// offer to the product that stands for the replaced one; where the order's
// row of that product already holds a count (a restored one) whose sum with
// them leaves what a row keeps, the row and the pieces are set aside, no
// stock moves for them, they are listed once the order's cancellation would
// move them, and the run goes on for the other order.
TEST_F(LedgerChecks, PiecesSettledAfterAnImportOntoAFullRowAreSetAsideAndListed) {
  const auto mug = product(1, "O1", 10);
  const auto plate = product(1, "O2", 10);
  const auto sold = order(1, "Z1", "O1", 2);
  const auto other = order(1, "Z2", "O2", 3);
  run(1);
  ASSERT_EQ(stock(mug), 8);
  ASSERT_EQ(stock(plate), 7);
  const std::string file =
      R"({"format":"vestrano-magazyn","version":1,"exportedAt":"x","catalog":[{"key":1,"name":"Kubek z pliku",)"
      R"("sku":"K","ean":null,"quantity":8,"lowStockThreshold":0,"syncStock":true}],"yards":[]})";
  auto imported =
      import_warehouse_backup(conn(), 1, dir_.path() / "warehouse-images", BackupSource{-1, file}, file.size());
  ASSERT_TRUE(imported.has_value()) << imported.error().full_text();
  const auto now = scalar(conn(), "SELECT id FROM warehouse_products WHERE owner_id = 1 AND name = 'Kubek z pliku'");
  const auto o1 = scalar(conn(), "SELECT id FROM offers WHERE owner_id = 1 AND external_id = 'O1'");
  const auto o2 = scalar(conn(), "SELECT id FROM offers WHERE owner_id = 1 AND external_id = 'O2'");
  exec(conn(), fmt::format("INSERT INTO warehouse_order_stock_ledger_products (owner_id, order_id, product_id,"
                           " quantity, name, sku) VALUES (1, {}, {}, {}, 'Kubek z pliku', 'K')",
                           sold, now, kLedgerPiecesMax - 1));
  ok(save_warehouse_offer_products(conn(), 1, {o1, {now}}));
  ok(save_warehouse_offer_products(conn(), 1, {o2, {now}}));
  set_status(sold, "cancelled");
  set_status(other, "cancelled");
  const auto events = run(1);
  EXPECT_EQ(events.size(), 1u) << "the other order's pieces come back";
  EXPECT_EQ(stock(now), 8 + 3);
  EXPECT_EQ(listed(1, sold), std::vector<std::string>{"notGivenBack range 0"});
  EXPECT_EQ(scalar(conn(), fmt::format("SELECT count(*) FROM warehouse_order_stock_ledger_products WHERE order_id = {}"
                                       " AND product_id = {}",
                                       sold, now)),
            0);
  EXPECT_TRUE(run(1).empty());
  // The seller sets that stock by hand and marks the line: it leaves the
  // list, nothing moves, and the order's next change lists it again.
  const records::UnsettledLineMark mark{sold, 0, now, UnsettledKind::NotGivenBack};
  EXPECT_TRUE(value_of(mark_unsettled_line(conn(), 1, mark)));
  EXPECT_FALSE(value_of(mark_unsettled_line(conn(), 1, mark))) << "a repeat marks nothing";
  EXPECT_TRUE(listed(1, sold).empty());
  EXPECT_TRUE(run(1).empty());
  EXPECT_EQ(stock(now), 8 + 3);
  set_status(sold, "to-ship");
  run(1);
  EXPECT_EQ(stock(now), 8 + 3) << "pieces set aside never move by themselves";
  EXPECT_EQ(listed(1, sold), std::vector<std::string>{"notTaken range 0"});
}

}  // namespace
}  // namespace vestrano::db::warehouse
