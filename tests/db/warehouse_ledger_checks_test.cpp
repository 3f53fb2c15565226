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
#include "db/repository/warehouse/warehouse_import.hpp"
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
using testing::text_scalar;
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

  // A file of one product, `name`, at 0 (the products of before replaced).
  void import_catalogue(const std::string& name) {
    const std::string file = fmt::format(
        R"({{"format":"vestrano-magazyn","version":1,"exportedAt":"x","catalog":[{{"key":1,"name":"{}","sku":"K",)"
        R"("ean":null,"quantity":0,"lowStockThreshold":0,"syncStock":true}}],"yards":[]}})",
        name);
    auto imported =
        import_warehouse_backup(conn(), 1, dir_.path() / "warehouse-images", BackupSource{-1, file}, file.size());
    ASSERT_TRUE(imported.has_value()) << imported.error().full_text();
  }
  std::int64_t offer_id(const std::string& external) {
    return scalar(conn(), fmt::format("SELECT id FROM offers WHERE owner_id = 1 AND external_id = '{}'", external));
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
      EXPECT_EQ(listed(1, crafted), std::vector<std::string>{"notTaken range 0"})
          << "nobody can tell what the order took: listed at once";
    } else {
      EXPECT_TRUE(listed(1, crafted).empty()) << "not yet seen by the program";
    }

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
    EXPECT_EQ(listed(1, crafted), std::vector<std::string>{"notTaken range 0"}) << "listed until marked";
    // Marked, it leaves the list; the order's next change lists it again
    // as the seller's, and still nothing moves.
    EXPECT_TRUE(value_of(mark_unsettled_line(conn(), 1, {crafted, 0, mug, UnsettledKind::NotTaken})).marked);
    EXPECT_TRUE(listed(1, crafted).empty());
    EXPECT_TRUE(run(1).empty());
    EXPECT_TRUE(listed(1, crafted).empty());
    set_status(crafted, "cancelled");
    EXPECT_TRUE(run(1).empty());
    EXPECT_EQ(stock(mug), 8);
    EXPECT_EQ(listed(1, crafted), std::vector<std::string>{"notGivenBack marked 0"});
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
  EXPECT_TRUE(value_of(mark_unsettled_line(conn(), 1, mark)).marked);
  EXPECT_FALSE(value_of(mark_unsettled_line(conn(), 1, mark)).marked) << "a repeat marks nothing";
  EXPECT_TRUE(listed(1, sold).empty());
  EXPECT_TRUE(run(1).empty());
  EXPECT_EQ(stock(now), 8 + 3);
  set_status(sold, "to-ship");
  run(1);
  EXPECT_EQ(stock(now), 8 + 3) << "pieces set aside never move by themselves";
  EXPECT_EQ(listed(1, sold), std::vector<std::string>{"notTaken marked 0"});
}

// Two orders of 2 and 5 took a mug through its offer before an import and
// were cancelled after it, while the offer linked nothing; the offer is
// then linked to the product that stands for the mug, by each way of
// linking, at a stock 3 short of the greatest whole number. The link is
// saved and gives back the first order's 2; the second order's 5 would
// carry the stock past the range: they move nothing, are set aside and
// listed, and stay so across the runs and the order's undo.
TEST_F(LedgerChecks, PiecesALinkWouldCarryPastTheRangeOfAStockAreSetAsideAndTheLinkIsSaved) {
  enum class Writer { Bundle, ProductOffers, Settings, FromOffers };
  struct Case {
    const char* name;
    Writer writer;
  };
  int n = 0;
  for (const auto& c : {Case{"the offer's bundle saved", Writer::Bundle},
                        Case{"the product linked to offers", Writer::ProductOffers},
                        Case{"the product's settings", Writer::Settings},
                        Case{"a product imported from the offer", Writer::FromOffers}}) {
    SCOPED_TRACE(c.name);
    const auto tag = std::to_string(++n);
    const auto external = "L" + tag;
    product(1, external, 10);
    const auto first = order(1, "F" + tag, external, 2);
    const auto second = order(1, "S" + tag, external, 5);
    run(1);
    import_catalogue("Kubek " + tag);
    set_status(first, "cancelled");
    set_status(second, "cancelled");
    EXPECT_TRUE(run(1).empty()) << "nothing to give back to while the offer links nothing";
    const auto offer = offer_id(external);
    std::int64_t now = 0;
    switch (c.writer) {
      case Writer::FromOffers:
        exec(conn(), fmt::format("UPDATE offers SET quantity = {} WHERE id = {}", kMost - 3, offer));
        EXPECT_EQ(value_of(import_warehouse_products_from_offers(conn(), 1, records::ImportOfferIds{{offer}})), 1u);
        now = scalar(conn(), fmt::format("SELECT product_id FROM warehouse_product_offers WHERE offer_id = {}", offer));
        break;
      default:
        now = scalar(conn(), fmt::format("SELECT id FROM warehouse_products WHERE owner_id = 1 AND name = 'Kubek {}'",
                                         tag));
        exec(conn(), fmt::format("UPDATE warehouse_products SET quantity = {} WHERE id = {}", kMost - 3, now));
        if (c.writer == Writer::Bundle) ok(save_warehouse_offer_products(conn(), 1, {offer, {now}}));
        if (c.writer == Writer::ProductOffers) ok(link_warehouse_product_offers(conn(), 1, now, {offer}, {}));
        if (c.writer == Writer::Settings) {
          records::ProductSettingsInput settings;
          settings.offerIds = {offer};
          EXPECT_EQ(value_of(save_warehouse_product_settings(conn(), 1, now, settings)), std::nullopt);
        }
        break;
    }
    EXPECT_EQ(scalar(conn(), fmt::format("SELECT count(*) FROM warehouse_product_offers WHERE offer_id = {}"
                                         " AND product_id = {}",
                                         offer, now)),
              1)
        << "the link is saved";
    EXPECT_EQ(stock(now), kMost - 1) << "the first order's 2 back, the second's 5 not";
    EXPECT_TRUE(listed(1, first).empty());
    EXPECT_EQ(listed(1, second), std::vector<std::string>{"notGivenBack range 5"});
    EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_order_stock_relinked"), 0);
    EXPECT_TRUE(run(1).empty());
    EXPECT_TRUE(run(1).empty());
    EXPECT_EQ(stock(now), kMost - 1);
    EXPECT_EQ(listed(1, second), std::vector<std::string>{"notGivenBack range 5"});
    // The undo takes the first order's 2 again; the second's 5 never came
    // back, so nothing is owed for them any more, unless the seller gave
    // them back by hand as listed: the line stays, saying so.
    set_status(first, "to-ship");
    set_status(second, "to-ship");
    run(1);
    EXPECT_EQ(stock(now), kMost - 3);
    EXPECT_EQ(listed(1, second), std::vector<std::string>{"undoneByRestore range 5"});
  }
}

// The order's row of a product already holds pieces off stock (as its
// applied state says) when pieces that are not off stock (given back
// before an import, the undo after it not yet settled) join it at a link,
// and their sum leaves what a row keeps: each is set aside with its own
// standing. Listed is what is owed: the joining pieces not taken; the
// cancellation then owes the row's pieces, and the joining pieces' line
// says to put back what a hand took of them.
TEST_F(LedgerChecks, ARowAndPiecesSetAsideTogetherKeepEachItsOwnStanding) {
  const auto mug = product(1, "T1", 10);
  const auto sold = order(1, "T1", "T1", 2);
  run(1);
  set_status(sold, "cancelled");
  run(1);
  ASSERT_EQ(stock(mug), 10);
  import_catalogue("Kubek z pliku");
  set_status(sold, "to-ship");
  EXPECT_TRUE(run(1).empty());
  const auto now = scalar(conn(), "SELECT id FROM warehouse_products WHERE owner_id = 1 AND name = 'Kubek z pliku'");
  exec(conn(), fmt::format("UPDATE warehouse_products SET quantity = 50 WHERE id = {}", now));
  exec(conn(), fmt::format("INSERT INTO warehouse_order_stock_ledger_products (owner_id, order_id, product_id,"
                           " quantity, name, sku) VALUES (1, {}, {}, {}, 'Kubek z pliku', 'K')",
                           sold, now, kLedgerPiecesMax - 1));
  ok(save_warehouse_offer_products(conn(), 1, {offer_id("T1"), {now}}));
  EXPECT_EQ(stock(now), 50);
  EXPECT_EQ(text_scalar(conn(), fmt::format("SELECT group_concat(offer_id || ':' || quantity || ':' || held, ' ')"
                                            " FROM (SELECT * FROM warehouse_order_stock_ledger_unusable"
                                            " WHERE order_id = {} ORDER BY offer_id)",
                                            sold)),
            fmt::format("0:{}:1 {}:2:0", kLedgerPiecesMax - 1, offer_id("T1")));
  EXPECT_EQ(listed(1, sold), std::vector<std::string>{"notTaken range 2"});
  EXPECT_TRUE(run(1).empty());
  set_status(sold, "cancelled");
  EXPECT_TRUE(run(1).empty());
  EXPECT_EQ(stock(now), 50);
  // The joining pieces' line, asked of the seller, says what a hand that
  // took them off must put back.
  EXPECT_EQ(listed(1, sold), (std::vector<std::string>{fmt::format("notGivenBack range {}", kLedgerPiecesMax - 1),
                                                       "undoneByCancel range 2"}));
}

}  // namespace
}  // namespace vestrano::db::warehouse
