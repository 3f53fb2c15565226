// The orders on the stock ledger across a catalogue import: an order taken
// off stock before the import and cancelled (or restored) after it is
// settled through its offer's link of then, or kept and listed with its
// pieces; the list of every order whose stock an import left unsettled, and
// its pieces per offer, page by page against a plain reading of the rows.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "core/json/json.hpp"
#include "db/repository/warehouse/warehouse_backup.hpp"
#include "db/repository/warehouse/warehouse_catalog.hpp"
#include "db/repository/warehouse/warehouse_ledger_checks.hpp"
#include "db/repository/warehouse/warehouse_offers.hpp"
#include "db/repository/warehouse/warehouse_order_stock_sync.hpp"
#include "db/repository/warehouse/warehouse_stock_events.hpp"
#include "db/sqlite.hpp"
#include "support.hpp"
#include "warehouse_support.hpp"

namespace vestrano::db::warehouse {
namespace {

using records::StockSyncMode;
using records::UnsettledKind;
using testing::exec;
using testing::ok;
using testing::scalar;
using testing::text_scalar;
using testing::value_of;

class UnsettledOrders : public testing::OwnersDbTest {
 protected:
  void SetUp() override {
    OwnersDbTest::SetUp();
    account_[1] = testing::add_account(conn(), 1, 11, "allegro", "sklep");
    account_[2] = testing::add_account(conn(), 2, 21, "allegro", "inny-sklep");
  }

  std::int64_t product(std::int32_t owner, std::string name, std::int64_t quantity) {
    records::NewProductInput in{std::move(name), "", std::nullopt, quantity, std::nullopt};
    return value_of(create_warehouse_product(conn(), owner, in, std::nullopt));
  }
  // A fixture's row written by a statement kept compiled: the tables' triggers
  // make a fresh one cost more than the test's reading of what it wrote.
  void write(std::string_view sql, std::initializer_list<Param> params) {
    auto written = conn().execute(sql, params, Caching::Cached);
    ASSERT_TRUE(written.has_value()) << written.error().full_text() << "\n" << sql;
  }
  std::int64_t offer(std::int32_t owner, const std::string& external) {
    write("INSERT INTO offers (owner_id, account_id, external_id, title, sku, status, price_minor, quantity)"
          " VALUES (?1, ?2, ?3, 'Oferta ' || ?3, '', 'active', 1000, 0)",
          {owner, account_[owner], external});
    return conn().last_insert_rowid();
  }
  void link(std::int32_t owner, std::int64_t offer_id, std::vector<std::int64_t> products) {
    ok(save_warehouse_offer_products(conn(), owner, {offer_id, std::move(products)}));
  }
  std::int64_t order(std::int32_t owner, const std::string& external,
                     std::vector<std::pair<std::string, std::int64_t>> items,
                     const std::string& at = "2026-12-01T10:00:00.000Z") {
    write("INSERT INTO orders (owner_id, account_id, external_id, ordered_at, status, courier_name,"
          " customer_name, customer_city, amount_minor) VALUES (?1, ?2, ?3, ?4, 'to-ship', 'InPost', 'Anna',"
          " 'Kraków', 100)",
          {owner, account_[owner], external, at});
    auto id = conn().last_insert_rowid();
    for (auto& [offer_external, q] : items)
      write("INSERT INTO order_items (order_id, offer_id, offer_name, quantity) VALUES (?1, ?2, 'Kubek ' || ?2, ?3)",
            {id, offer_external, q});
    return id;
  }
  void set_status(std::int64_t order_id, std::string_view status) {
    exec(conn(), fmt::format("UPDATE orders SET status = '{}' WHERE id = {}", status, order_id));
  }
  std::int64_t quantity(std::int64_t product_id) {
    return scalar(conn(), fmt::format("SELECT quantity FROM warehouse_products WHERE id = {}", product_id));
  }
  std::vector<std::int64_t> run(std::int32_t owner) { return value_of(apply_order_stock_sync(conn(), owner)); }
  // A backup file of one product (no offer links: a file holds none).
  void import(std::int32_t owner, const std::string& name, std::int64_t stock) {
    const std::string file = fmt::format(
        R"({{"format":"vestrano-magazyn","version":1,"exportedAt":"x","catalog":[{{"key":1,"name":"{}","sku":"K",)"
        R"("ean":null,"quantity":{},"lowStockThreshold":0,"syncStock":true}}],"yards":[]}})",
        name, stock);
    auto imported = import_warehouse_backup(conn(), owner, dir_.path() / "warehouse-images",
                                            BackupSource{-1, file}, file.size());
    ASSERT_TRUE(imported.has_value()) << imported.error().full_text();
  }
  std::int64_t value_of_offer(const std::string& external) {
    return scalar(conn(), fmt::format("SELECT id FROM offers WHERE owner_id = 1 AND external_id = '{}'", external));
  }
  std::int64_t product_named(std::int32_t owner, const std::string& name) {
    return scalar(conn(), fmt::format("SELECT id FROM warehouse_products WHERE owner_id = {} AND name = '{}'", owner, name));
  }
  // "product:before>after" of the event's rows.
  std::string changes(std::int64_t event_id) {
    return text_scalar(conn(), fmt::format("SELECT coalesce(group_concat(product_id || ':' || stock_before || '>' ||"
                                           " stock_after, ' '), '') FROM (SELECT * FROM warehouse_event_products"
                                           " WHERE event_id = {} ORDER BY product_id)",
                                           event_id));
  }

  std::map<std::int32_t, std::int64_t> account_;
};

// An order of 2 taken off a product at 10; the file brings the product at
// 8; the order is then cancelled and its cancellation undone. Through the
// offer linked again, as one piece or a pair, the pieces go back and are
// taken again, each as a stock event; without a link they are kept and the
// order is listed with them, then in step again once the undo comes. The
// other seller's order and stock stay as they were.
TEST_F(UnsettledOrders, ACancellationAfterAnImportSettlesThroughTheOffersLinkOfThenOrIsListed) {
  struct Case {
    const char* name;
    int pieces;  // the links of the offer to the imported product; 0: none
  };
  for (const auto& c : {Case{"linked again", 1}, Case{"linked again as a pair", 2}, Case{"left without a product", 0}}) {
    SCOPED_TRACE(c.name);
    exec(conn(), "DELETE FROM warehouse_order_stock_ledger; DELETE FROM warehouse_order_stock_applied;"
                 " DELETE FROM warehouse_order_stock_pending; DELETE FROM order_items; DELETE FROM orders;"
                 " DELETE FROM warehouse_product_offers; DELETE FROM offers; DELETE FROM warehouse_products;"
                 " DELETE FROM warehouse_import_unlinked_offers; DELETE FROM owner_settings WHERE key LIKE 'warehouse%'");
    const auto mug = product(1, "Kubek", 10);
    link(1, offer(1, "O1"), {mug});
    const auto theirs = product(2, "Kubek", 10);
    link(2, offer(2, "O1"), {theirs});
    for (std::int32_t owner : {1, 2}) ok(save_warehouse_sync_mode(conn(), owner, StockSyncMode::OnOrders));
    const auto sold = order(1, "Z1", {{"O1", 2}});
    const auto their_order = order(2, "Z1", {{"O1", 2}});
    run(1);
    run(2);
    ASSERT_EQ(quantity(mug), 8);
    ASSERT_EQ(quantity(theirs), 8);

    import(1, "Kubek z pliku", 8);
    const auto imported = product_named(1, "Kubek z pliku");
    ASSERT_NE(imported, mug);
    const auto o1 = scalar(conn(), "SELECT id FROM offers WHERE owner_id = 1 AND external_id = 'O1'");
    if (c.pieces > 0) link(1, o1, std::vector<std::int64_t>(c.pieces, imported));
    EXPECT_EQ(value_of(load_unlinked_orders(conn(), 1)).total, 0u) << "an order that took its pieces is in step";

    set_status(sold, "cancelled");
    auto events = run(1);
    // The 2 pieces taken, however many links the offer has now.
    const std::int64_t back = c.pieces > 0 ? 2 : 0;
    EXPECT_EQ(quantity(imported), 8 + back);
    auto listed = value_of(load_unlinked_orders(conn(), 1));
    if (c.pieces > 0) {
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(changes(events[0]), fmt::format("{}:8>{}", imported, 8 + back));
      EXPECT_EQ(listed.total, 0u);
    } else {
      EXPECT_TRUE(events.empty()) << "no stock moved";
      EXPECT_EQ(listed.total, 1u);
      EXPECT_EQ(listed.pieces, 0u);
      EXPECT_EQ(listed.piecesNotGivenBack, 2u);
      ASSERT_EQ(listed.orders.size(), 1u);
      EXPECT_EQ(listed.orders[0].orderId, sold);
      // The line names the product taken and says the program settles it once the offer links one product.
      EXPECT_EQ(listed.orders[0].lines,
                (std::vector<records::UnlinkedOrderLine>{{"Kubek O1", 2, UnsettledKind::NotGivenBack,
                                                          records::UnsettledReason::Unlinked,
                                                          records::UnsettledWay::Program, o1, mug, {{"Kubek", "", 2}}}}));
    }
    EXPECT_EQ(text_scalar(conn(), fmt::format("SELECT state FROM warehouse_order_stock_ledger WHERE order_id = {}", sold)),
              "reversed");

    // The undo: taken again through the same link, or in step again.
    set_status(sold, "to-ship");
    events = run(1);
    EXPECT_EQ(quantity(imported), 8);
    EXPECT_EQ(events.size(), c.pieces > 0 ? 1u : 0u);
    EXPECT_EQ(value_of(load_unlinked_orders(conn(), 1)).total, 0u);
    EXPECT_TRUE(run(1).empty()) << "settled once";

    // Without a link, a link made since holds the pieces on the product it names.
    if (c.pieces == 0) {
      link(1, o1, {imported});
      set_status(sold, "cancelled");
      events = run(1);
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(quantity(imported), 10);
      EXPECT_EQ(value_of(load_unlinked_orders(conn(), 1)).total, 0u);
    }

    EXPECT_EQ(quantity(theirs), 8) << "the other seller's stock";
    EXPECT_EQ(text_scalar(conn(), fmt::format("SELECT state FROM warehouse_order_stock_ledger WHERE order_id = {}",
                                              their_order)),
              "applied");
    EXPECT_EQ(value_of(load_unlinked_orders(conn(), 2)).total, 0u);
    EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_order_stock_ledger_replaced WHERE owner_id = 2"), 0);
  }
}

// Two imports in a row: what an order held through an offer before the
// first is still settled after the second, and an offer the order took
// nothing for (left unlinked by the first) gives nothing back (its line
// says to put back a stock the seller set by hand).
TEST_F(UnsettledOrders, WhatAnOrderHeldOutlivesASecondImportAndAnOfferItTookNothingForGivesNothing) {
  const auto mug = product(1, "Kubek", 10);
  link(1, offer(1, "O1"), {mug});
  ok(save_warehouse_sync_mode(conn(), 1, StockSyncMode::OnOrders));
  const auto first = order(1, "Z1", {{"O1", 2}});
  run(1);
  import(1, "Pierwszy", 8);
  // Taken after the first import while O1 links nothing: it takes nothing.
  const auto second = order(1, "Z2", {{"O1", 3}});
  run(1);
  EXPECT_EQ(value_of(load_unlinked_orders(conn(), 1)).total, 1u);
  // O1 linked to the imported product, then a second import.
  const auto o1 = scalar(conn(), "SELECT id FROM offers WHERE external_id = 'O1'");
  link(1, o1, {product_named(1, "Pierwszy")});
  import(1, "Drugi", 8);
  const auto last = product_named(1, "Drugi");
  link(1, o1, {last});
  set_status(first, "cancelled");
  set_status(second, "cancelled");
  run(1);
  EXPECT_EQ(quantity(last), 10) << "the first order's 2 back; the second took nothing and gives nothing";
  // The second's line, which asked the seller to set its stock by hand,
  // says to put a stock so set back.
  auto listed = value_of(load_unlinked_orders(conn(), 1));
  ASSERT_EQ(listed.orders.size(), 1u);
  EXPECT_EQ(listed.orders[0].orderId, second);
  EXPECT_EQ(listed.orders[0].lines.at(0).kind, UnsettledKind::UndoneByCancel);
  EXPECT_EQ(listed.orders[0].lines.at(0).quantity, 3);
}

// One product taken through two offers of an order (2 + 3 pieces): after
// an import the two offers link different products, and neither product
// gets the pieces back (neither lost them all); the order is listed with
// why, the program's to settle. Once both offers link the same product,
// that link's own write gives all 5 back to it, before any change of the
// order, and the list is empty.
TEST_F(UnsettledOrders, PiecesOfOneProductGoBackToTheOneProductThatStandsForItAtTheLinkOrAreListed) {
  const auto mug = product(1, "Kubek", 10);
  const auto o1 = offer(1, "O1");
  const auto o2 = offer(1, "O2");
  link(1, o1, {mug});
  link(1, o2, {mug});
  ok(save_warehouse_sync_mode(conn(), 1, StockSyncMode::OnOrders));
  const auto sold = order(1, "Z1", {{"O1", 2}, {"O2", 3}});
  run(1);
  ASSERT_EQ(quantity(mug), 5);
  set_status(sold, "cancelled");
  import(1, "Kubek z pliku", 5);
  const auto imported = product_named(1, "Kubek z pliku");
  const auto other = product(1, "Talerz", 7);
  link(1, o1, {imported});
  link(1, o2, {other});
  EXPECT_TRUE(run(1).empty()) << "nothing moves while the offers disagree";
  EXPECT_EQ(quantity(imported), 5);
  EXPECT_EQ(quantity(other), 7);
  auto listed = value_of(load_unlinked_orders(conn(), 1));
  ASSERT_EQ(listed.orders.size(), 1u);
  EXPECT_EQ(listed.piecesNotGivenBack, 5u);
  for (const auto& line : listed.orders[0].lines) {
    EXPECT_EQ(line.reason, records::UnsettledReason::Split);
    EXPECT_EQ(line.way, records::UnsettledWay::Program);
    EXPECT_EQ(line.productId, mug) << "the line names the product taken";
  }
  const auto events_before = scalar(conn(), "SELECT count(*) FROM warehouse_events WHERE owner_id = 1");
  link(1, o2, {imported});
  EXPECT_EQ(quantity(imported), 10) << "all 5 back at the link";
  EXPECT_EQ(quantity(other), 7);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_events WHERE owner_id = 1"), events_before + 1);
  EXPECT_EQ(value_of(load_unlinked_orders(conn(), 1)).total, 0u);
  EXPECT_TRUE(run(1).empty()) << "settled once";
  set_status(sold, "to-ship");
  run(1);
  EXPECT_EQ(quantity(imported), 5) << "the undo takes the 5 again off the product that stands for the one taken";
}

// Pieces an order holds on a product deleted since: its change moves
// nothing and the order is listed with the product's name and SKU and why,
// the seller's to set; marked, it leaves the list, and the undo lists it
// again the other way.
TEST_F(UnsettledOrders, PiecesOfADeletedProductAreListedWithWhyAtTheNextChange) {
  records::NewProductInput in{"Kubek", "K-1", std::nullopt, 10, std::nullopt};
  const auto mug = value_of(create_warehouse_product(conn(), 1, in, std::nullopt));
  link(1, offer(1, "O1"), {mug});
  ok(save_warehouse_sync_mode(conn(), 1, StockSyncMode::OnOrders));
  const auto sold = order(1, "Z1", {{"O1", 2}});
  run(1);
  exec(conn(), fmt::format("DELETE FROM warehouse_products WHERE id = {}", mug));
  set_status(sold, "cancelled");
  EXPECT_TRUE(run(1).empty());
  auto listed = value_of(load_unlinked_orders(conn(), 1));
  ASSERT_EQ(listed.orders.size(), 1u);
  ASSERT_EQ(listed.orders[0].lines.size(), 1u);
  const auto line = listed.orders[0].lines[0];
  EXPECT_EQ(line.kind, UnsettledKind::NotGivenBack);
  EXPECT_EQ(line.reason, records::UnsettledReason::Deleted);
  EXPECT_EQ(line.way, records::UnsettledWay::Hand);
  EXPECT_EQ(line.products, (std::vector<records::UnsettledProduct>{{"Kubek", "K-1", 2}}));
  const records::UnsettledLineMark mark{sold, line.offerId, line.productId, line.kind};
  EXPECT_FALSE(value_of(mark_unsettled_line(conn(), 2, mark)).marked) << "another seller marks nothing";
  EXPECT_FALSE(value_of(mark_unsettled_line(conn(), 1, {sold, line.offerId, line.productId, UnsettledKind::NotTaken})).marked)
      << "a line listed the other way is not this one";
  EXPECT_TRUE(value_of(mark_unsettled_line(conn(), 1, mark)).marked);
  EXPECT_EQ(value_of(load_unlinked_orders(conn(), 1)).total, 0u);
  set_status(sold, "to-ship");
  EXPECT_TRUE(run(1).empty());
  listed = value_of(load_unlinked_orders(conn(), 1));
  ASSERT_EQ(listed.orders.size(), 1u);
  EXPECT_EQ(listed.orders[0].lines.at(0).kind, UnsettledKind::NotTaken);
  EXPECT_EQ(listed.orders[0].lines.at(0).reason, records::UnsettledReason::Marked);
}

// An order that took nothing through an offer an import left unlinked is
// listed with the products the offer linked (name, SKU, pieces), the
// seller's to set. Set by hand and marked, its cancellation lists the
// pieces to give back; not marked, it gives back nothing and stays listed,
// saying that a stock set by hand must be put back. A link made later
// moves nothing of it either way.
TEST_F(UnsettledOrders, AnOrderThatTookNothingGivesBackOnlyWhatTheSellersMarkedHandTook) {
  for (const bool marked : {true, false}) {
    SCOPED_TRACE(marked ? "marked" : "not marked");
    exec(conn(), "DELETE FROM warehouse_order_stock_ledger; DELETE FROM warehouse_order_stock_applied;"
                 " DELETE FROM warehouse_order_stock_pending; DELETE FROM order_items; DELETE FROM orders;"
                 " DELETE FROM warehouse_product_offers; DELETE FROM warehouse_events; DELETE FROM offers;"
                 " DELETE FROM warehouse_products; DELETE FROM warehouse_import_unlinked_offers;"
                 " DELETE FROM warehouse_import_unlinked_offer_products;"
                 " DELETE FROM owner_settings WHERE key LIKE 'warehouse%'");
    records::NewProductInput cup{"Kubek", "K-1", std::nullopt, 10, std::nullopt};
    records::NewProductInput saucer{"Spodek", "S-1", std::nullopt, 10, std::nullopt};
    const auto a = value_of(create_warehouse_product(conn(), 1, cup, std::nullopt));
    const auto b = value_of(create_warehouse_product(conn(), 1, saucer, std::nullopt));
    const auto o1 = offer(1, "O1");
    link(1, o1, {a, b, b});
    ok(save_warehouse_sync_mode(conn(), 1, StockSyncMode::OnOrders));
    import(1, "Kubek z pliku", 10);
    const auto sold = order(1, "Z1", {{"O1", 2}});
    run(1);
    auto listed = value_of(load_unlinked_orders(conn(), 1));
    ASSERT_EQ(listed.orders.size(), 1u);
    ASSERT_EQ(listed.orders[0].lines.size(), 1u);
    const auto line = listed.orders[0].lines[0];
    EXPECT_EQ(line.kind, UnsettledKind::NotTaken);
    EXPECT_EQ(line.way, records::UnsettledWay::Hand);
    EXPECT_EQ(line.products, (std::vector<records::UnsettledProduct>{{"Kubek", "K-1", 2}, {"Spodek", "S-1", 4}}));
    const auto imported = product_named(1, "Kubek z pliku");
    if (marked) {
      // The seller takes them off by hand and marks the line.
      EXPECT_TRUE(value_of(mark_unsettled_line(conn(), 1, {sold, o1, 0, UnsettledKind::NotTaken})).marked);
      EXPECT_FALSE(value_of(mark_unsettled_line(conn(), 1, {sold, o1, 0, UnsettledKind::NotTaken})).marked) << "once";
    }
    link(1, o1, {imported});
    set_status(sold, "cancelled");
    EXPECT_TRUE(run(1).empty()) << "the program gives back nothing it did not take";
    EXPECT_EQ(quantity(imported), 10);
    listed = value_of(load_unlinked_orders(conn(), 1));
    EXPECT_EQ(listed.total, 1u) << "the line the seller was asked to set stays listed";
    EXPECT_EQ(listed.piecesNotGivenBack, marked ? 2u : 0u) << "what the seller's marked hand took, to give back";
    ASSERT_EQ(listed.orders.size(), 1u);
    // Not marked, the seller may have set it all the same: the line says to put it back if so.
    EXPECT_EQ(listed.orders[0].lines.at(0).kind, marked ? UnsettledKind::NotGivenBack : UnsettledKind::UndoneByCancel);
  }
}

// A row an earlier version kept in units of the offer (no product) is what
// the migration leaves as such: listed with those units and why, never as
// pieces of a product nor as a product moved away.
TEST_F(UnsettledOrders, RowsKeptInOfferUnitsAreListedAsWhatTheyAre) {
  const auto o1 = offer(1, "O1");
  const auto sold = order(1, "Z1", {{"O1", 3}});
  exec(conn(), fmt::format("INSERT INTO warehouse_order_stock_ledger (owner_id, order_id, state) VALUES (1, {}, 'reversed');"
                           " INSERT INTO warehouse_order_stock_ledger_replaced (owner_id, order_id, product_id, offer_id,"
                           " quantity, name, sku, held, reason, imported_at) VALUES (1, {}, 0, {}, 3, 'Kubek O1', '', 1,"
                           " 'offerUnits', '')",
                           sold, sold, o1));
  auto listed = value_of(load_unlinked_orders(conn(), 1));
  ASSERT_EQ(listed.orders.size(), 1u);
  EXPECT_EQ(listed.orders[0].lines,
            (std::vector<records::UnlinkedOrderLine>{{"Kubek O1", 3, UnsettledKind::NotGivenBack,
                                                      records::UnsettledReason::OfferUnits, records::UnsettledWay::Hand,
                                                      o1, 0, {}}}));
  EXPECT_TRUE(value_of(mark_unsettled_line(conn(), 1, {sold, o1, 0, UnsettledKind::NotGivenBack})).marked);
  EXPECT_EQ(value_of(load_unlinked_orders(conn(), 1)).total, 0u);
}

// The list against a plain reading of the rows: every order whose stock an
// import left unsettled, of both kinds, newest first, page by page for a
// table of page sizes (at and past the page bound too), and their pieces
// per offer; the other seller's rows never in it.
TEST_F(UnsettledOrders, EveryUnsettledOrderAndThePiecesPerOfferArePagedAsAPlainQueryReadsThem) {
  constexpr int kOrders = 260;  // listed: more than the largest page
  constexpr std::string_view kReplaced =
      "INSERT INTO warehouse_order_stock_ledger_replaced (owner_id, order_id, product_id, offer_id, quantity, name, sku,"
      " held, reason, imported_at, by_hand, asked) VALUES (?1, ?2, 7, ?3, ?4, ?5, 'K', ?6, 'single', '', 0, 0)";
  exec(conn(), "BEGIN");  // the fixture's rows in one write
  for (std::int32_t owner : {1, 2}) {
    std::vector<std::int64_t> offers;
    for (int k = 0; k < 4; ++k) offers.push_back(offer(owner, fmt::format("O{}", k)));
    for (int i = 0; i < kOrders; ++i) {
      // Some share a time, so that the id decides between them.
      const auto id = order(owner, fmt::format("Z{}", i), {{"O0", 1 + i % 3}, {"O1", 1}},
                            fmt::format("2026-12-{:02}T10:00:00.000Z", 1 + i % 28));
      const int form = i % 5;
      const char* state = form == 3 ? "reversed" : "applied";
      write("INSERT INTO warehouse_order_stock_ledger (owner_id, order_id, state) VALUES (?1, ?2, ?3)",
            {owner, id, state});
      // 0: took nothing for O0; 1: took nothing for O0 and O2;
      // 2: cancelled before its import, O1 not given back;
      // 3: restored again after being cancelled, O3 not taken again
      //    (its ledger row reversed stands for a cancellation in step);
      // 4: holds O1 in step (not listed).
      if (form == 0 || form == 1)
        write("INSERT INTO warehouse_order_stock_ledger_unlinked (owner_id, order_id, offer_id, quantity, name)"
              " VALUES (?1, ?2, ?3, ?4, 'Kubek 0')",
              {owner, id, offers[0], 1 + i % 3});
      if (form == 1)
        write("INSERT INTO warehouse_order_stock_ledger_unlinked (owner_id, order_id, offer_id, quantity, name)"
              " VALUES (?1, ?2, ?3, 4, 'Kubek 2')",
              {owner, id, offers[2]});
      if (form == 2) {
        write("UPDATE warehouse_order_stock_ledger SET state = 'reversed' WHERE order_id = ?1", {id});
        write(kReplaced, {owner, id, offers[1], 1, "Kubek 1", 1});
      }
      if (form == 3) {
        write("UPDATE warehouse_order_stock_ledger SET state = 'applied' WHERE order_id = ?1", {id});
        write(kReplaced, {owner, id, offers[3], 2, "Kubek 3", 0});
      }
      if (form == 4) write(kReplaced, {owner, id, offers[1], 1, "Kubek 1", 1});
    }
  }
  exec(conn(), "COMMIT");
  // Read plainly: the lines each way, straight from the tables.
  const std::string lines =
      "SELECT u.order_id, u.offer_id, u.name, u.quantity, 'notTaken' AS kind, 'unlinked' AS reason, 'hand' AS way,"
      " u.offer_id AS line_offer, 0 AS line_product, '[]' AS products"
      " FROM warehouse_order_stock_ledger_unlinked u"
      " WHERE u.owner_id = 1 AND (SELECT state FROM warehouse_order_stock_ledger l WHERE l.order_id = u.order_id) = 'applied'"
      " UNION ALL SELECT h.order_id, h.offer_id, coalesce((SELECT min(i.offer_name) FROM order_items i JOIN offers f"
      "   ON f.external_id = i.offer_id WHERE i.order_id = h.order_id AND f.id = h.offer_id), h.name), h.quantity,"
      " iif(h.held, 'notGivenBack', 'notTaken'), 'unlinked', 'program', h.offer_id, h.product_id,"
      " json_array(json_object('name', h.name, 'sku', h.sku, 'pieces', h.quantity))"
      " FROM warehouse_order_stock_ledger_replaced h WHERE h.owner_id = 1"
      " AND h.held <> ((SELECT state FROM warehouse_order_stock_ledger l WHERE l.order_id = h.order_id) = 'applied')";
  const auto listed_total = static_cast<std::uint64_t>(
      scalar(conn(), fmt::format("SELECT count(DISTINCT order_id) FROM ({})", lines)));
  ASSERT_EQ(listed_total, static_cast<std::uint64_t>(kOrders / 5 * 4));
  const auto plain_page = [&](std::int64_t limit, std::int64_t offset) {
    return text_scalar(
        conn(),
        fmt::format("SELECT coalesce(json_group_array(json(x)), '[]') FROM (SELECT json_object('orderId', o.id,"
                    " 'externalId', o.external_id, 'orderedAt', o.ordered_at,"
                    " 'platform', (SELECT platform FROM accounts WHERE id = o.account_id),"
                    " 'account', (SELECT account FROM accounts WHERE id = o.account_id),"
                    " 'lines', (SELECT json_group_array(json_object('name', name, 'quantity', quantity, 'kind', kind,"
                    "  'reason', reason, 'way', way, 'offerId', line_offer, 'productId', line_product,"
                    "  'products', json(products)))"
                    "  FROM (SELECT * FROM ({0}) WHERE order_id = o.id ORDER BY offer_id, line_product, kind))) AS x"
                    " FROM orders o WHERE o.id IN (SELECT order_id FROM ({0}))"
                    " ORDER BY o.ordered_at DESC, o.id DESC LIMIT {1} OFFSET {2})",
                    lines, limit, offset));
  };
  const auto plain_sums = [&](std::int64_t limit, std::int64_t offset) {
    return text_scalar(
        conn(),
        fmt::format("SELECT coalesce(json_group_array(json(x)), '[]') FROM (SELECT json_object('offerId', s.offer_id,"
                    " 'name', min(s.name), 'externalId', (SELECT external_id FROM offers WHERE id = s.offer_id),"
                    " 'platform', (SELECT platform FROM accounts WHERE owner_id = 1),"
                    " 'account', (SELECT account FROM accounts WHERE owner_id = 1), 'orders', count(DISTINCT s.order_id),"
                    " 'notTaken', total(iif(s.kind = 'notTaken', s.quantity, 0)),"
                    " 'notGivenBack', total(iif(s.kind = 'notGivenBack', s.quantity, 0))) AS x"
                    " FROM ({0}) s GROUP BY s.offer_id ORDER BY min(s.name), s.offer_id LIMIT {1} OFFSET {2})",
                    lines, limit, offset));
  };
  const auto as_json = [](const auto& rows) { return nlohmann::json::parse(json::write_text(rows)); };
  const auto numbers = [](nlohmann::json rows) {
    // total() reads as a float; the answer counts in integers.
    for (auto& r : rows)
      for (const auto* key : {"notTaken", "notGivenBack"}) r[key] = static_cast<std::uint64_t>(r[key].get<double>());
    return rows;
  };
  struct Size {
    std::uint32_t asked;
    std::int64_t read;  // the page's size as the bound makes it
  };
  // The plain reading runs once; each page is its slice, so that a page's
  // cost is the program's own reading.
  const auto every_order = nlohmann::json::parse(plain_page(-1, 0));
  const auto every_sum = numbers(nlohmann::json::parse(plain_sums(-1, 0)));
  const auto slice = [](const nlohmann::json& rows, std::int64_t limit, std::int64_t offset) {
    auto out = nlohmann::json::array();
    for (auto i = offset; i < offset + limit && i < static_cast<std::int64_t>(rows.size()); ++i) out.push_back(rows[i]);
    return out;
  };
  for (const auto size : {Size{7, 7}, Size{200, 200}, Size{201, 200}, Size{0, 1}}) {
    SCOPED_TRACE(fmt::format("page size {}", size.asked));
    // Every page and one past the end; of pages of one row, the first few.
    const std::uint32_t pages = size.read == 1 ? 3 : 40;
    for (std::uint32_t index = 0; static_cast<std::uint64_t>(index * size.read) <= listed_total + 1 && index < pages;
         ++index) {
      SCOPED_TRACE(fmt::format("page {}", index));
      auto page = value_of(query_unlinked_orders_page(conn(), 1, {index, size.asked}));
      EXPECT_EQ(page.total, listed_total);
      EXPECT_EQ(as_json(page.rows), slice(every_order, size.read, index * size.read));
      auto sums = value_of(query_unlinked_offer_pieces_page(conn(), 1, {index, size.asked}));
      EXPECT_EQ(sums.total, 4u);
      EXPECT_EQ(as_json(sums.rows), slice(every_sum, size.read, index * size.read));
    }
  }
  // The summary: its counts and its newest orders are the list's.
  auto summary = value_of(load_unlinked_orders(conn(), 1));
  EXPECT_EQ(summary.total, listed_total);
  EXPECT_EQ(summary.pieces, static_cast<std::uint64_t>(scalar(
                                conn(), fmt::format("SELECT sum(quantity) FROM ({}) WHERE kind = 'notTaken'", lines))));
  EXPECT_EQ(summary.piecesNotGivenBack, static_cast<std::uint64_t>(scalar(
                                            conn(), fmt::format("SELECT sum(quantity) FROM ({}) WHERE kind = 'notGivenBack'",
                                                                lines))));
  EXPECT_EQ(as_json(summary.orders), nlohmann::json::parse(plain_page(kUnlinkedOrdersShown, 0)));
  // The other seller's list is its own.
  auto theirs = value_of(query_unlinked_orders_page(conn(), 2, {0, 200}));
  EXPECT_EQ(theirs.total, listed_total);
  for (const auto& row : theirs.rows) EXPECT_EQ(row.account, "inny-sklep");
}

// The Katalog's list of the offers an import left without a product, against
// a plain reading: by title, still unlinked only (a link made again takes
// the offer off it), the seller's own.
TEST_F(UnsettledOrders, TheOffersAnImportLeftWithoutAProductArePagedAsAPlainQueryReadsThem) {
  for (std::int32_t owner : {1, 2}) {
    const auto mug = product(owner, "Kubek", 1);
    for (int i = 0; i < 13; ++i) {
      // Titles repeat, so that the id decides between them.
      exec(conn(), fmt::format("INSERT INTO offers (owner_id, account_id, external_id, title, sku, status, price_minor,"
                               " quantity) VALUES ({}, {}, 'E{}', 'Kubek {}', '', 'active', 1000, 0)",
                               owner, account_[owner], i, i % 4));
      const auto id = conn().last_insert_rowid();
      link(owner, id, {mug});
    }
  }
  import(1, "Z pliku", 3);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_import_unlinked_offers WHERE owner_id = 1"), 13);
  // Two linked again, one by one.
  link(1, scalar(conn(), "SELECT id FROM offers WHERE owner_id = 1 AND external_id = 'E3'"),
       {product_named(1, "Z pliku")});
  link(1, scalar(conn(), "SELECT id FROM offers WHERE owner_id = 1 AND external_id = 'E8'"),
       {product_named(1, "Z pliku")});
  const auto plain = [&](std::int64_t limit, std::int64_t offset) {
    return nlohmann::json::parse(text_scalar(
        conn(),
        fmt::format("SELECT coalesce(json_group_array(json(x)), '[]') FROM (SELECT json_object('offerId', f.id,"
                    " 'title', f.title, 'externalId', f.external_id, 'ean', NULL, 'platform', 'allegro', 'account', 'sklep',"
                    " 'importedAt', u.imported_at) AS x FROM offers f JOIN warehouse_import_unlinked_offers u"
                    " ON u.offer_id = f.id WHERE f.owner_id = 1 AND NOT EXISTS (SELECT 1 FROM"
                    " warehouse_product_offers l WHERE l.offer_id = f.id) ORDER BY f.title, f.id LIMIT {} OFFSET {})",
                    limit, offset)));
  };
  for (std::uint32_t size : {5u, 200u}) {
    for (std::uint32_t index = 0; index < 4; ++index) {
      SCOPED_TRACE(fmt::format("page {} of {}", index, size));
      auto page = value_of(query_import_unlinked_offers_page(conn(), 1, {index, size}));
      EXPECT_EQ(page.total, 11u);
      EXPECT_EQ(nlohmann::json::parse(json::write_text(page.rows)), plain(size, index * size));
    }
  }
  EXPECT_EQ(value_of(query_import_unlinked_offers_page(conn(), 2, {0, 200})).total, 0u) << "the other seller's stay linked";
}

// Every line the program cannot settle stays listed until it is settled
// or marked, whatever its reason: each made as the seller meets it, then
// taken through two more runs and another order's arrival and
// cancellation, it is listed as it was and nothing of it moves.
TEST_F(UnsettledOrders, EveryLineTheProgramCannotSettleStaysListedUntilSettledOrMarked) {
  using records::UnsettledReason;
  ok(save_warehouse_sync_mode(conn(), 1, StockSyncMode::OnOrders));
  struct Case {
    UnsettledReason reason;
    std::function<std::int64_t(const std::string& tag)> make;  // the order listed
  };
  const auto taken_then_cancelled_after_import = [&](const std::string& tag, std::vector<std::string> offers) {
    const auto mug = product(1, "Kubek " + tag, 10);
    std::vector<std::pair<std::string, std::int64_t>> items;
    std::int64_t units = 2;
    for (const auto& o : offers) {
      link(1, offer(1, o), {mug});
      items.emplace_back(o, units++);
    }
    const auto sold = order(1, "Z" + tag, items);
    run(1);
    set_status(sold, "cancelled");
    import(1, "Plik " + tag, 10);
    return sold;
  };
  const auto crafted = [&](const std::string& tag, std::string_view reason) {
    const auto o1 = offer(1, "C" + tag);
    const auto sold = order(1, "Z" + tag, {{"C" + tag, 3}});
    set_status(sold, "cancelled");
    exec(conn(), fmt::format("INSERT INTO warehouse_order_stock_ledger (owner_id, order_id, state)"
                             " VALUES (1, {0}, 'reversed'); INSERT INTO warehouse_order_stock_ledger_replaced"
                             " (owner_id, order_id, product_id, offer_id, quantity, name, sku, held, reason, imported_at)"
                             " VALUES (1, {0}, {1}, {2}, 3, 'Kubek', 'K-1', 1, '{3}', '')",
                             sold, reason == "offerUnits" ? 0 : 777, reason == "offerUnits" ? o1 : 0, reason));
    return sold;
  };
  const auto deleted = [&](const std::string& tag) {
    const auto mug = product(1, "Kubek " + tag, 10);
    link(1, offer(1, "D" + tag), {mug});
    const auto sold = order(1, "Z" + tag, {{"D" + tag, 2}});
    run(1);
    exec(conn(), fmt::format("DELETE FROM warehouse_products WHERE id = {}", mug));
    set_status(sold, "cancelled");
    run(1);
    return sold;
  };
  const Case cases[] = {
      {UnsettledReason::Unlinked,
       [&](const std::string& tag) {
         link(1, offer(1, "U" + tag), {product(1, "Kubek " + tag, 10)});
         import(1, "Plik " + tag, 10);
         const auto sold = order(1, "Z" + tag, {{"U" + tag, 2}});
         run(1);
         return sold;
       }},
      {UnsettledReason::Split,
       [&](const std::string& tag) {
         const auto sold = taken_then_cancelled_after_import(tag, {"S" + tag, "T" + tag});
         link(1, value_of_offer("S" + tag), {product_named(1, "Plik " + tag)});
         link(1, value_of_offer("T" + tag), {product(1, "Talerz " + tag, 7)});
         run(1);
         return sold;
       }},
      {UnsettledReason::Several,
       [&](const std::string& tag) {
         const auto sold = taken_then_cancelled_after_import(tag, {"V" + tag});
         link(1, value_of_offer("V" + tag), {product_named(1, "Plik " + tag), product(1, "Talerz " + tag, 7)});
         run(1);
         return sold;
       }},
      {UnsettledReason::Moved, [&](const std::string& tag) { return crafted(tag, "moved"); }},
      {UnsettledReason::Deleted, deleted},
      {UnsettledReason::OfferUnits, [&](const std::string& tag) { return crafted(tag, "offerUnits"); }},
      {UnsettledReason::Range,
       [&](const std::string& tag) {
         link(1, offer(1, "R" + tag), {product(1, "Kubek " + tag, 10)});
         const auto sold = order(1, "Z" + tag, {{"R" + tag, kLedgerPiecesMax + 1}});
         run(1);
         return sold;
       }},
      {UnsettledReason::Marked,
       [&](const std::string& tag) {
         const auto sold = deleted(tag);
         records::UnlinkedOrderLine line;
         for (const auto& o : value_of(load_unlinked_orders(conn(), 1)).orders)
           if (o.orderId == sold) line = o.lines.at(0);
         EXPECT_TRUE(value_of(mark_unsettled_line(conn(), 1, {sold, line.offerId, line.productId, line.kind})).marked);
         set_status(sold, "to-ship");
         run(1);
         return sold;
       }},
  };
  int n = 0;
  for (const auto& c : cases) {
    const auto tag = std::to_string(++n);
    SCOPED_TRACE(json::enum_text(c.reason));
    const auto sold = c.make(tag);
    const auto lines_of = [&] {
      std::vector<records::UnlinkedOrderLine> lines;
      for (const auto& o : value_of(load_unlinked_orders(conn(), 1)).orders)
        if (o.orderId == sold) lines = o.lines;
      return lines;
    };
    const auto first = lines_of();
    ASSERT_FALSE(first.empty()) << "listed";
    for (const auto& line : first) EXPECT_EQ(line.reason, c.reason);
    const auto stocks = text_scalar(conn(), "SELECT group_concat(id || ':' || quantity, ' ') FROM"
                                            " (SELECT * FROM warehouse_products WHERE owner_id = 1 ORDER BY id)");
    EXPECT_TRUE(run(1).empty());
    EXPECT_TRUE(run(1).empty());
    EXPECT_EQ(lines_of(), first) << "after two more runs";
    // Another order comes and goes through an offer of its own.
    const auto plate = product(1, "Inny " + tag, 10);
    link(1, offer(1, "N" + tag), {plate});
    const auto other = order(1, "N" + tag, {{"N" + tag, 1}});
    EXPECT_EQ(run(1).size(), 1u);
    set_status(other, "cancelled");
    EXPECT_EQ(run(1).size(), 1u);
    EXPECT_EQ(quantity(plate), 10);
    EXPECT_EQ(lines_of(), first) << "after another order's change";
    EXPECT_EQ(text_scalar(conn(), fmt::format("SELECT group_concat(id || ':' || quantity, ' ') FROM"
                                              " (SELECT * FROM warehouse_products WHERE owner_id = 1 AND id <> {}"
                                              " ORDER BY id)",
                                              plate)),
              stocks)
        << "nothing of it moved";
  }
}

// The seller's hand beside the program's, step by step, against a ledger
// the test keeps from the case alone: the truth of each product (what the
// stock must show: its count at the start or at the import, less what the
// orders standing now took since: what each line took at the run that first
// saw its order, or, for a line the program took nothing for or whose stock
// the seller's hand set, what the order takes through it now), the seller's
// hand fixes, and the lines listed. After every step each product's stock
// equals its truth, or the difference is exactly what the listed lines say
// (a line of what the seller was asked to do says it only where the
// seller's hand did that, a line of the stock as it stands only where it
// did not); every listed line's pieces are its own order's through its own
// offer now (pieces to give back: what the line holds; a line of what was
// asked: what was asked); a mark moves only its line; a line the seller was
// asked to set leaves the list only by the seller's word; a mark that comes
// after the program settled the line is told what the program moved.
class HandLedger : public UnsettledOrders {
 protected:
  enum class Op {
    Place, Run, Cancel, Restore, Import, Link, LinkSet, HandFix, Mark, NeverDone, LateMark, ByProgram,
    Edit,      // the order's item through `offer` now holds items[0] pieces (0: the item goes)
    MoveItem,  // the order's item through `offer` moves to the offer items[0] names
  };
  struct Step {
    Op op;
    std::string order;                                   // an order's tag
    std::vector<std::pair<std::string, std::int64_t>> items;  // offer tag, pieces (Place, Edit, MoveItem)
    std::string offer;                                   // an offer's tag (Link, HandFix, Mark, Edit, MoveItem)
    bool expect = true;                                  // Mark: marked
    std::optional<UnsettledKind> kind = std::nullopt;    // which of the line's listings (HandFix, Mark, NeverDone)
  };
  using Key = std::pair<std::string, std::string>;  // order tag, offer tag
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  static std::vector<Step> with(std::vector<Step> head, const std::vector<Step>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  }
  // Each case from a world of its own.
  template <std::size_t N>
  void play_each(const Case (&cases)[N]) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      reset();
      play(c.steps);
      if (HasFatalFailure()) return;
    }
  }

  // A product of 100 sold through two offers.
  void world() {
    ok(save_warehouse_sync_mode(conn(), 1, StockSyncMode::OnOrders));
    standing_ = product(1, "Kubek", 100);
    truth_base_ = 100;
    for (const char* tag : {"O1", "O2"}) {
      offers_[tag] = offer(1, tag);
      link(1, offers_[tag], {standing_});
      linked_.insert(tag);
    }
  }
  void reset() {
    exec(conn(), "DELETE FROM warehouse_order_stock_ledger; DELETE FROM warehouse_order_stock_applied;"
                 " DELETE FROM warehouse_order_stock_pending; DELETE FROM order_items; DELETE FROM orders;"
                 " DELETE FROM warehouse_product_offers; DELETE FROM warehouse_events; DELETE FROM offers;"
                 " DELETE FROM warehouse_products; DELETE FROM warehouse_import_unlinked_offers;"
                 " DELETE FROM warehouse_import_unlinked_offer_products; DELETE FROM warehouse_order_stock_relinked;"
                 " DELETE FROM owner_settings WHERE key LIKE 'warehouse%'");
    orders_.clear();
    offers_.clear();
    linked_.clear();
    hand_.clear();
    corrected_.clear();
    marked_.clear();
    asked_.clear();
    shown_.clear();
    imports_ = 0;
    world();
  }

  struct ModelOrder {
    std::int64_t id = 0;
    std::map<std::string, std::int64_t> items;  // offer tag -> pieces now
    std::map<std::string, std::int64_t> taken;  // the lines the first run that saw it took them for, as then
    std::set<std::string> took;                 // the offers whose pieces that run took off stock
    bool cancelled = false;
    bool seen = false;
  };

  static std::int64_t items_now(const ModelOrder& o, const std::string& offer) {
    const auto it = o.items.find(offer);
    return it == o.items.end() ? 0 : it->second;
  }
  // A line's pieces the stock must show off: what its run took, or what the
  // order takes now where the program took nothing or the seller's hand set
  // it. An offer the order names only since that run is no line of it.
  std::int64_t line_pieces(const std::string& tag, const ModelOrder& o, const std::string& offer) const {
    if (!o.taken.contains(offer)) return 0;
    const Key key{tag, offer};
    const bool follows = !o.took.contains(offer) || hand_.contains(key) || corrected_.contains(key) ||
                         marked_.contains(key);
    return follows ? items_now(o, offer) : o.taken.at(offer);
  }
  std::int64_t active_pieces() const {
    std::int64_t sum = 0;
    for (const auto& [tag, o] : orders_)
      if (!o.cancelled && o.seen)
        for (const auto& [offer, pieces] : o.taken) sum += line_pieces(tag, o, offer);
    return sum;
  }
  std::int64_t truth() const { return truth_base_ - active_pieces(); }
  // The pieces a line holds off stock as the seller's mark or the program
  // left them.
  std::int64_t held_pieces(const Key& key) const {
    if (marked_.contains(key)) return marked_.at(key);
    return orders_.at(key.first).taken.at(key.second);
  }
  // The pieces off stock a line stands at without the seller's hand since
  // the seller's last word: as marked, nothing where the program took
  // nothing, else what the program took.
  std::int64_t standing_pieces(const Key& key) const {
    if (marked_.contains(key)) return marked_.at(key);
    const auto& o = orders_.at(key.first);
    return o.took.contains(key.second) ? o.taken.at(key.second) : 0;
  }
  // A line that leaves its order's pieces off stock once set by hand.
  static bool takes_off(UnsettledKind kind) {
    return kind == UnsettledKind::NotTaken || kind == UnsettledKind::UndoneByRestore ||
           kind == UnsettledKind::EditedByOrder || kind == UnsettledKind::EditedAfterMark;
  }

  std::vector<std::pair<std::int64_t, records::UnlinkedOrderLine>> listed_lines() {
    std::vector<std::pair<std::int64_t, records::UnlinkedOrderLine>> lines;
    for (const auto& o : value_of(query_unlinked_orders_page(conn(), 1, {0, 200})).rows)
      for (const auto& l : o.lines) lines.emplace_back(o.orderId, l);
    return lines;
  }
  std::string order_tag(std::int64_t id) const {
    for (const auto& [tag, o] : orders_)
      if (o.id == id) return tag;
    return "?";
  }
  std::string offer_tag(std::int64_t id) const {
    for (const auto& [tag, o] : offers_)
      if (o == id) return tag;
    return "?";
  }
  // A line of (order, offer) as listed now: of `kind`, or the first.
  std::optional<std::pair<std::int64_t, records::UnlinkedOrderLine>> line_of(
      const std::string& order, const std::string& offer, std::optional<UnsettledKind> kind = std::nullopt) {
    for (auto& l : listed_lines())
      if (l.first == orders_.at(order).id && l.second.offerId == offers_.at(offer) && (!kind || *kind == l.second.kind))
        return l;
    return std::nullopt;
  }

  // The stock against the truth and the listed lines.
  void check(const std::string& where) {
    SCOPED_TRACE(where);
    std::int64_t explained = 0;
    for (const auto& [order_id, l] : listed_lines()) {
      const auto tag = order_tag(order_id);
      ASSERT_NE(tag, "?");
      const auto& o = orders_.at(tag);
      const auto offer = offer_tag(l.offerId);
      const Key key{tag, offer};
      SCOPED_TRACE(fmt::format("{} {} {}", tag, offer, json::enum_text(l.kind)));
      // Its pieces are its own: its order's through its offer now, what it
      // holds to give back, or what the seller was asked for.
      switch (l.kind) {
        case UnsettledKind::NotTaken:
        case UnsettledKind::UndoneByRestore: EXPECT_EQ(l.quantity, items_now(o, offer)); break;
        case UnsettledKind::NotGivenBack: EXPECT_EQ(l.quantity, held_pieces(key)); break;
        case UnsettledKind::UndoneByCancel: EXPECT_EQ(l.quantity, asked_.at(key)); break;
        case UnsettledKind::EditedByOrder:
          EXPECT_EQ(l.quantity, items_now(o, offer));
          EXPECT_EQ(l.before.value_or(-1), asked_.at(key));
          break;
        case UnsettledKind::EditedAfterMark:
          EXPECT_EQ(l.quantity, items_now(o, offer));
          EXPECT_EQ(l.before.value_or(-1), held_pieces(key));
          break;
      }
      if (l.kind == UnsettledKind::UndoneByRestore) {
        EXPECT_EQ(asked_.at(key), 0);
      }
      const bool edited = l.kind == UnsettledKind::EditedByOrder || l.kind == UnsettledKind::EditedAfterMark;
      EXPECT_EQ(l.before.has_value(), edited);
      // A line set by hand and not marked yet says what the stock was
      // before the seller's hand; one of what the seller was asked, what
      // the seller's hand left. A line set as the list says now moves
      // nothing more until the seller's word.
      if (corrected_.contains(key)) continue;
      const bool fixed = hand_.contains(key);
      const std::int64_t change = l.quantity - l.before.value_or(0);
      switch (l.kind) {
        case UnsettledKind::NotTaken: explained += fixed ? 0 : l.quantity; break;
        case UnsettledKind::NotGivenBack: explained -= fixed ? 0 : l.quantity; break;
        case UnsettledKind::UndoneByCancel: explained -= fixed ? l.quantity : 0; break;
        case UnsettledKind::UndoneByRestore: explained += fixed ? l.quantity : 0; break;
        case UnsettledKind::EditedAfterMark: explained += fixed ? 0 : change; break;
        case UnsettledKind::EditedByOrder: explained += fixed ? change : 0; break;
      }
      // What the seller's hand must undo or correct is the seller's.
      if (l.kind != UnsettledKind::NotTaken && l.kind != UnsettledKind::NotGivenBack) {
        EXPECT_EQ(l.way, records::UnsettledWay::Hand);
      }
    }
    EXPECT_EQ(quantity(standing_) - truth(), explained) << "the stock is the truth or what is listed" << [&] {
      std::string out;
      for (const auto& [order_id, l] : listed_lines())
        out += fmt::format("\n  {} {} {} {} before {}", order_tag(order_id), offer_tag(l.offerId),
                           json::enum_text(l.kind), l.quantity, l.before.value_or(-1));
      return out;
    }();
    // Every line the seller was asked to act on is still listed.
    for (const auto& [asked, pieces] : asked_) {
      bool listed = false;
      for (const auto& [order_id, l] : listed_lines())
        listed = listed || (order_tag(order_id) == asked.first && offer_tag(l.offerId) == asked.second);
      EXPECT_TRUE(listed) << "asked and gone without the seller's word: " << asked.first << " " << asked.second;
    }
  }

  // Every run takes the orders it sees first as they stand then.
  void seen_by_run() {
    for (auto& [tag, o] : orders_) {
      if (o.seen) continue;
      o.seen = true;
      o.taken = o.items;
      for (const auto& [offer, pieces] : o.items)
        if (linked_.contains(offer)) o.took.insert(offer);
    }
  }
  // The case changes an order only once each line the seller set as the
  // list says now is marked: until then the list speaks of the hand that did
  // what was asked first, and of the one that did nothing.
  void changes(const std::string& order) {
    for (const auto& [tag, offer] : corrected_)
      ADD_FAILURE() << "the case changes order " << order << " before " << tag << " " << offer << " is marked";
  }

  void play(const std::vector<Step>& steps) {
    int n = 0;
    for (const auto& step : steps) {
      const auto where = fmt::format("step {}", ++n);
      const Key key{step.order, step.offer};
      switch (step.op) {
        case Op::Place: {
          auto& o = orders_[step.order];
          o.id = order(1, "Z" + step.order, step.items);
          for (const auto& [offer, pieces] : step.items) o.items[offer] += pieces;
          break;
        }
        case Op::Run:
          run(1);
          seen_by_run();
          break;
        case Op::Cancel:
        case Op::Restore:
          changes(step.order);
          orders_.at(step.order).cancelled = step.op == Op::Cancel;
          set_status(orders_.at(step.order).id, step.op == Op::Cancel ? "cancelled" : "to-ship");
          run(1);
          seen_by_run();
          break;
        case Op::Edit: {
          changes(step.order);
          auto& o = orders_.at(step.order);
          const auto pieces = step.items.at(0).second;
          if (pieces == 0)
            exec(conn(), fmt::format("DELETE FROM order_items WHERE order_id = {} AND offer_id = '{}'", o.id, step.offer));
          else if (o.items.contains(step.offer))
            exec(conn(), fmt::format("UPDATE order_items SET quantity = {} WHERE order_id = {} AND offer_id = '{}'",
                                     pieces, o.id, step.offer));
          else
            exec(conn(), fmt::format("INSERT INTO order_items (order_id, offer_id, offer_name, quantity)"
                                     " VALUES ({}, '{}', 'Kubek {}', {})",
                                     o.id, step.offer, step.offer, pieces));
          if (pieces == 0)
            o.items.erase(step.offer);
          else
            o.items[step.offer] = pieces;
          break;
        }
        case Op::MoveItem: {
          changes(step.order);
          auto& o = orders_.at(step.order);
          const auto& to = step.items.at(0).first;
          exec(conn(), fmt::format("UPDATE order_items SET offer_id = '{}' WHERE order_id = {} AND offer_id = '{}'", to,
                                   o.id, step.offer));
          o.items[to] += items_now(o, step.offer);
          o.items.erase(step.offer);
          break;
        }
        case Op::Import: {
          // The seller's count at the import is the file's stock.
          const auto counted = quantity(standing_);
          import(1, fmt::format("Kubek {}", ++imports_), counted);
          standing_ = product_named(1, fmt::format("Kubek {}", imports_));
          truth_base_ = counted + active_pieces();
          linked_.clear();
          break;
        }
        case Op::Link:
          link(1, offers_.at(step.offer), {standing_});
          linked_.insert(step.offer);
          break;
        case Op::LinkSet:
          link(1, offers_.at(step.offer),
               {standing_, standing_, product(1, "Talerz", 10), product(1, "Spodek", 10), product(1, "Miska", 10)});
          linked_.insert(step.offer);
          break;
        case Op::HandFix: {
          // The seller sets the stock by the line's pieces, as the screen tells.
          auto line = line_of(step.order, step.offer, step.kind);
          ASSERT_TRUE(line.has_value()) << where;
          const auto& l = line->second;
          std::int64_t off = 0;  // pieces the hand takes off stock
          switch (l.kind) {
            case UnsettledKind::NotTaken:
            case UnsettledKind::UndoneByRestore: off = l.quantity; break;
            case UnsettledKind::NotGivenBack:
            case UnsettledKind::UndoneByCancel: off = -l.quantity; break;
            case UnsettledKind::EditedByOrder:
            case UnsettledKind::EditedAfterMark: off = l.quantity - l.before.value_or(0); break;
          }
          auto tx = ImmediateTransaction::begin(conn());
          ASSERT_TRUE(tx.has_value());
          auto set = set_warehouse_product_stock(conn(), 1, standing_, quantity(standing_) - off);
          ASSERT_TRUE(set.has_value()) << set.error().full_text();
          ASSERT_TRUE(tx->commit().has_value());
          // Where the hand stands now: as the line stood before the
          // seller's hand, at what it was asked first, or as the list says
          // now (and to be marked).
          const std::int64_t at = takes_off(l.kind) ? l.quantity : 0;
          hand_.erase(key);
          corrected_.erase(key);
          if (at == standing_pieces(key)) break;
          if (!asked_.contains(key) || asked_.at(key) == at)
            hand_.insert(key);
          else
            corrected_.insert(key);
          break;
        }
        case Op::Mark:
        case Op::NeverDone: {
          auto line = line_of(step.order, step.offer, step.kind);
          ASSERT_TRUE(line.has_value()) << where;
          const auto& l = line->second;
          records::UnsettledLineMark mark{line->first, l.offerId, l.productId, l.kind, {}, l.quantity};
          mark.neverDone = step.op == Op::NeverDone;
          const auto before = listed_lines();
          const auto answer = value_of(mark_unsettled_line(conn(), 1, mark));
          EXPECT_EQ(answer.marked, step.expect) << where;
          // A mark moves only its line.
          auto after = listed_lines();
          std::erase_if(after, [&](const auto& a) { return a.first == line->first && a.second.offerId == l.offerId; });
          auto others = before;
          std::erase_if(others, [&](const auto& a) { return a.first == line->first && a.second.offerId == l.offerId; });
          EXPECT_EQ(after, others) << where << ": the other lines as they were";
          if (!answer.marked) {
            EXPECT_EQ(listed_lines(), before) << where << ": nothing marked";
            break;
          }
          EXPECT_FALSE(line_of(step.order, step.offer, l.kind).has_value()) << where
                                                                            << ": the marked line is no longer listed";
          hand_.erase(key);
          corrected_.erase(key);
          asked_.erase(key);
          // The seller's hand holds the line's pieces from now on.
          if (step.op == Op::Mark) marked_[key] = takes_off(l.kind) ? l.quantity : 0;
          break;
        }
        case Op::ByProgram: {
          // Named by the shape its pieces were taken in, and the program's to settle.
          auto line = line_of(step.order, step.offer);
          ASSERT_TRUE(line.has_value()) << where;
          EXPECT_EQ(line->second.way, records::UnsettledWay::Program) << where;
          EXPECT_EQ(line->second.reason, records::UnsettledReason::Unlinked) << where;
          break;
        }
        case Op::LateMark: {
          // The seller presses on the line as it was shown, after the program settled it.
          const auto& shown = shown_.at(key);
          const auto answer = value_of(mark_unsettled_line(conn(), 1, shown));
          EXPECT_FALSE(answer.marked) << where;
          ASSERT_TRUE(answer.settled.has_value()) << where << ": told what the program moved";
          EXPECT_EQ(answer.settled->pieces, step.items.at(0).second);
          EXPECT_EQ(answer.settled->name, fmt::format("Kubek {}", imports_));
          EXPECT_TRUE(answer.settled->givenBack);
          EXPECT_GT(answer.settled->eventId, 0);
          break;
        }
      }
      if (HasFatalFailure()) return;
      // What the screen shows now, for a press that comes later; a line
      // first listed for the seller's hand since the seller's last word asks
      // for the stock its line sets.
      for (const auto& [order_id, l] : listed_lines()) {
        const Key listed{order_tag(order_id), offer_tag(l.offerId)};
        shown_[listed] = {order_id, l.offerId, l.productId, l.kind, {}, l.quantity};
        if (l.way == records::UnsettledWay::Hand && !asked_.contains(listed))
          asked_[listed] = l.kind == UnsettledKind::NotGivenBack ? 0 : l.quantity;
      }
      check(where);
      if (HasFatalFailure()) return;
    }
  }

  std::int64_t standing_ = 0;
  std::int64_t truth_base_ = 0;
  int imports_ = 0;
  std::map<std::string, std::int64_t> offers_;
  std::set<std::string> linked_;  // the offers linked to the standing product
  std::map<std::string, ModelOrder> orders_;
  std::set<Key> hand_;       // lines whose stock the seller's hand set as first asked, unmarked
  std::set<Key> corrected_;  // lines the seller's hand set as the list says now, unmarked
  std::map<Key, std::int64_t> marked_;  // lines the seller marked, with the pieces the hand holds off stock
  std::map<Key, std::int64_t> asked_;   // lines the seller was asked to set, with the pieces off stock asked for
  std::map<Key, records::UnsettledLineMark> shown_;
};

TEST_F(HandLedger, TheSellersHandAndTheProgramsMoveEachPieceOnceAndTheListNeverFallsSilent) {
  using O = Op;
  const std::vector<Step> two_offers_cancelled = {
      {O::Place, "1", {{"O1", 2}, {"O2", 3}}}, {O::Run}, {O::Import}, {O::Cancel, "1"}};
  const Case cases[] = {
      {"two offers: mark one",
       with(two_offers_cancelled, {{O::HandFix, "1", {}, "O1"}, {O::Mark, "1", {}, "O1"}, {O::Restore, "1"},
                                   {O::HandFix, "1", {}, "O1"}, {O::Mark, "1", {}, "O1"}})},
      {"two offers: mark both",
       with(two_offers_cancelled, {{O::HandFix, "1", {}, "O1"}, {O::Mark, "1", {}, "O1"}, {O::HandFix, "1", {}, "O2"},
                                   {O::Mark, "1", {}, "O2"}, {O::Link, "", {}, "O1"}, {O::Link, "", {}, "O2"},
                                   {O::Restore, "1"}})},
      {"two offers: mark one, then link",
       with(two_offers_cancelled, {{O::HandFix, "1", {}, "O1"}, {O::Mark, "1", {}, "O1"}, {O::Link, "", {}, "O1"},
                                   {O::Link, "", {}, "O2"}, {O::Restore, "1"}, {O::HandFix, "1", {}, "O1"},
                                   {O::Mark, "1", {}, "O1"}})},
      {"hand fix not marked, then cancelled",
       {{O::Import}, {O::Place, "2", {{"O1", 1}}}, {O::Place, "3", {{"O1", 1}}}, {O::Place, "4", {{"O1", 3}}},
        {O::Run}, {O::HandFix, "2", {}, "O1"}, {O::HandFix, "3", {}, "O1"}, {O::HandFix, "4", {}, "O1"},
        {O::Cancel, "2"}, {O::Cancel, "3"}, {O::Cancel, "4"}, {O::HandFix, "2", {}, "O1"}, {O::Mark, "2", {}, "O1"},
        {O::HandFix, "3", {}, "O1"}, {O::Mark, "3", {}, "O1"},
        {O::Link, "", {}, "O1"}, {O::Restore, "4"}}},
      {"hand fix never done, then cancelled",
       {{O::Import}, {O::Place, "2", {{"O1", 5}}}, {O::Run}, {O::Cancel, "2"}, {O::NeverDone, "2", {}, "O1"},
        {O::Restore, "2"}}},
      {"hand fix marked, given back and not marked, then the cancellation undone",
       {{O::Import}, {O::Place, "2", {{"O1", 5}}}, {O::Run}, {O::HandFix, "2", {}, "O1"}, {O::Mark, "2", {}, "O1"},
        {O::Cancel, "2"}, {O::HandFix, "2", {}, "O1"}, {O::Restore, "2"}, {O::HandFix, "2", {}, "O1"},
        {O::Mark, "2", {}, "O1"}}},
      {"a mark after the program settled the line at a link",
       {{O::Place, "1", {{"O1", 2}}}, {O::Run}, {O::Import}, {O::Cancel, "1"}, {O::Link, "", {}, "O1"},
        {O::LateMark, "1", {{"O1", 2}}, "O1"}}},
      {"single, then a set across an import, then single again",
       {{O::Place, "1", {{"O1", 5}}}, {O::Run}, {O::Import}, {O::LinkSet, "", {}, "O1"}, {O::Import},
        {O::Cancel, "1"}, {O::ByProgram, "1", {}, "O1"}, {O::Link, "", {}, "O1"}, {O::Restore, "1"}}},
      {"a mark of a line taken the other way is not that line",
       {{O::Import}, {O::Place, "2", {{"O1", 5}}}, {O::Run}, {O::NeverDone, "2", {}, "O1", false}}},
  };
  play_each(cases);
}

// An order edited after its line was listed for the seller's hand (or
// marked by it): the line follows what the order takes now, says what a
// hand that set the stock must correct, stays listed until the seller's
// word, and a later cancellation or its undo lists what is to be moved.
TEST_F(HandLedger, AnOrderEditedAfterTheSellersHandIsListedWithWhatToCorrect) {
  using O = Op;
  using K = UnsettledKind;
  // An order of 5 that took nothing through an offer an import left unlinked.
  const std::vector<Step> asked = {{O::Import}, {O::Place, "2", {{"O1", 5}}}, {O::Run}};
  const auto fixed = with(asked, {{O::HandFix, "2", {}, "O1"}});
  const auto marked = with(fixed, {{O::Mark, "2", {}, "O1"}});
  const auto edit = [](std::int64_t pieces) { return Step{O::Edit, "2", {{"", pieces}}, "O1"}; };
  const auto on = [](Op op, K kind) { return Step{op, "2", {}, "O1", true, kind}; };
  const Case cases[] = {
      {"hand fix not marked, edited down, corrected, then cancelled",
       with(fixed, {edit(3), on(O::HandFix, K::EditedByOrder), on(O::Mark, K::EditedByOrder), {O::Cancel, "2"},
                    {O::HandFix, "2", {}, "O1"}, {O::Mark, "2", {}, "O1"}})},
      {"hand fix not marked, edited up, corrected, then cancelled",
       with(fixed, {edit(8), on(O::HandFix, K::EditedByOrder), on(O::Mark, K::EditedByOrder), {O::Cancel, "2"},
                    {O::HandFix, "2", {}, "O1"}, {O::Mark, "2", {}, "O1"}})},
      {"hand fix not marked, item removed, corrected, then the item back",
       with(fixed, {edit(0), on(O::HandFix, K::EditedByOrder), on(O::Mark, K::EditedByOrder), edit(2),
                    {O::HandFix, "2", {}, "O1"}, {O::Mark, "2", {}, "O1"}})},
      {"hand fix not done, edited: the pieces now are taken",
       with(asked, {edit(3), on(O::HandFix, K::NotTaken), on(O::Mark, K::NotTaken)})},
      {"hand fix not done, edited, never set, then set and cancelled",
       with(asked, {edit(3), on(O::NeverDone, K::EditedByOrder), on(O::HandFix, K::NotTaken), {O::Cancel, "2"},
                    on(O::HandFix, K::UndoneByCancel), on(O::Mark, K::UndoneByCancel)})},
      {"marked, edited, corrected, then cancelled",
       with(marked, {edit(3), on(O::HandFix, K::EditedAfterMark), on(O::Mark, K::EditedAfterMark), {O::Cancel, "2"},
                     {O::HandFix, "2", {}, "O1"}, {O::Mark, "2", {}, "O1"}})},
      {"marked, edited, then cancelled before the seller's word",
       with(marked, {edit(3), {O::Cancel, "2"}, on(O::HandFix, K::NotGivenBack), on(O::Mark, K::NotGivenBack)})},
      {"marked, edited, corrected, then cancelled before the seller's word",
       with(marked, {edit(3), on(O::HandFix, K::EditedAfterMark), {O::Cancel, "2"},
                     on(O::HandFix, K::UndoneByCancel), on(O::Mark, K::UndoneByCancel)})},
      {"hand fix not marked, edited, then cancelled",
       with(fixed, {edit(3), {O::Cancel, "2"}, on(O::HandFix, K::UndoneByCancel), on(O::Mark, K::UndoneByCancel)})},
      {"hand fix not marked, cancelled, edited, restored",
       with(fixed, {{O::Cancel, "2"}, edit(3), {O::Restore, "2"}, on(O::HandFix, K::EditedByOrder),
                    on(O::Mark, K::EditedByOrder)})},
      {"hand fix not marked, edited and edited back", with(fixed, {edit(3), edit(5), on(O::Mark, K::NotTaken)})},
      {"marked, edited and edited back: listed until the seller's word",
       with(marked, {edit(3), edit(5), {O::Run}, on(O::NeverDone, K::EditedByOrder)})},
      {"marked, edited, corrected, edited back",
       with(marked, {edit(3), on(O::HandFix, K::EditedAfterMark), edit(5), on(O::HandFix, K::EditedByOrder),
                     on(O::Mark, K::EditedByOrder)})},
      {"marked, the item moved to another offer",
       with(marked, {{O::MoveItem, "2", {{"O2", 0}}, "O1"}, on(O::HandFix, K::EditedAfterMark),
                     on(O::Mark, K::EditedAfterMark)})},
      {"taken before an import, given back by hand and marked, edited, restored",
       {{O::Place, "2", {{"O1", 5}}}, {O::Run}, {O::Import}, {O::Cancel, "2"}, {O::HandFix, "2", {}, "O1"},
        {O::Mark, "2", {}, "O1"}, edit(3), {O::Restore, "2"}, {O::HandFix, "2", {}, "O1"}, {O::Mark, "2", {}, "O1"}}},
      {"taken before an import, cancelled, edited, restored: the program's pieces stand",
       {{O::Place, "2", {{"O1", 5}}}, {O::Run}, {O::Import}, {O::Cancel, "2"}, edit(3), {O::Restore, "2"}}},
      {"taken and edited, no hand on it: the ledger took it as it came", {{O::Place, "2", {{"O1", 5}}}, {O::Run}, edit(3)}},
  };
  play_each(cases);
}

// What an order takes now is followed up to the most pieces a ledger row
// keeps; past it the line stands at its own pieces, as a count no order of
// a marketplace can take.
TEST_F(UnsettledOrders, AnEditIsFollowedUpToTheMostPiecesALedgerRowKeeps) {
  ok(save_warehouse_sync_mode(conn(), 1, StockSyncMode::OnOrders));
  link(1, offer(1, "A"), {product(1, "Kubek", 10)});
  link(1, offer(1, "B"), {product(1, "Talerz", 10)});
  import(1, "Plik", 10);
  struct Case {
    const char* name;
    std::int64_t pieces;
    std::optional<std::int64_t> listed;  // the pieces of its edited line; none: not listed
  };
  const Case cases[] = {
      {"at the bound", kLedgerPiecesMax, kLedgerPiecesMax},
      {"past the bound", kLedgerPiecesMax + 1, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto external = std::string(c.name) == "at the bound" ? "A" : "B";
    const auto sold = order(1, fmt::format("Z-{}", external), {{external, 5}});
    run(1);
    records::UnlinkedOrderLine line;
    for (const auto& o : value_of(load_unlinked_orders(conn(), 1)).orders)
      if (o.orderId == sold) line = o.lines.at(0);
    ASSERT_EQ(line.kind, UnsettledKind::NotTaken);
    ASSERT_TRUE(value_of(mark_unsettled_line(conn(), 1, {sold, line.offerId, 0, line.kind, {}, 5})).marked);
    exec(conn(), fmt::format("UPDATE order_items SET quantity = {} WHERE order_id = {}", c.pieces, sold));
    std::vector<records::UnlinkedOrderLine> lines;
    for (const auto& o : value_of(load_unlinked_orders(conn(), 1)).orders)
      if (o.orderId == sold) lines = o.lines;
    if (!c.listed) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].kind, UnsettledKind::EditedAfterMark);
    EXPECT_EQ(lines[0].quantity, *c.listed);
    EXPECT_EQ(lines[0].before.value_or(-1), 5);
  }
}
}  // namespace
}  // namespace vestrano::db::warehouse
