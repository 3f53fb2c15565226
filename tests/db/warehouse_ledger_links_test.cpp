// What orders took off stock is given back exactly across catalogue imports
// and relinks of their offer: a table of the offer's links before and after
// the imports (with the orders' changes between them), each run through a
// cancellation, its undo and a second cancellation, for each way the seller
// meets what is listed (set by hand and marked, set by hand and not marked,
// not set), against a ledger the test computes from the case alone (the
// pieces each order took are its items' quantities times the offer's links
// to a product when it was taken). Where the product that stands for the
// one taken cannot be told, the program moves nothing and the orders are
// listed with their pieces, why and who moves them; once the seller marked
// a line, nothing moves it but the seller again.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include <fmt/format.h>

#include "db/repository/warehouse/warehouse_backup.hpp"
#include "db/repository/warehouse/warehouse_catalog.hpp"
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
using records::UnsettledReason;
using testing::exec;
using testing::ok;
using testing::scalar;
using testing::value_of;

// The offer's links as the letters of the catalogue's products ("AA": a
// pair of A; "AB": a set; "": none).
using Links = std::string;

// One step of a case before the cancellation.
struct Step {
  enum Kind { Link, Import, Cancel, Restore } kind;
  Links links;  // Link: the offer's new links, in the products of now
};

struct Case {
  const char* name;
  Links taken_through;        // the links when the orders were taken
  std::vector<Step> steps;    // relinks and imports, in order, before the cancellation
  bool told;                  // whether the product that stands for the one taken can be told
  UnsettledReason reason;     // why not, when it cannot
  Links relink = "";          // the offer linked again after the first cancellation ("": not)
};

// What the seller does with a listed line: sets the stock by hand and
// marks the line, sets it and forgets the mark, or leaves it.
enum class Hand { Marked, NotMarked, NotDone };

constexpr std::int64_t kStock = 100;         // every product's stock as made and as the file brings it
const std::vector<std::int64_t> kItems = {1, 1, 3};  // the orders' item quantities on the offer

class LedgerLinks : public testing::OwnersDbTest {
 protected:
  void SetUp() override {
    OwnersDbTest::SetUp();
    account_ = testing::add_account(conn(), 1, 11, "allegro", "sklep");
    other_account_ = testing::add_account(conn(), 2, 21, "allegro", "inny-sklep");
  }

  std::int64_t product(std::int32_t owner, const std::string& name) {
    records::NewProductInput in{name, "SKU-" + name, std::nullopt, kStock, std::nullopt};
    return value_of(create_warehouse_product(conn(), owner, in, std::nullopt));
  }
  // The catalogue of now, letter by letter.
  std::map<char, std::int64_t> catalogue(int generation) {
    std::map<char, std::int64_t> ids;
    for (char letter : std::string("ABC"))
      ids[letter] = scalar(conn(), fmt::format("SELECT id FROM warehouse_products WHERE owner_id = 1 AND name = '{}{}'",
                                               letter, generation));
    return ids;
  }
  void link(std::int64_t offer_id, const Links& links, const std::map<char, std::int64_t>& ids) {
    std::vector<std::int64_t> products;
    for (char letter : links) products.push_back(ids.at(letter));
    ok(save_warehouse_offer_products(conn(), 1, {offer_id, products}));
  }
  // A file of products A, B and C of the next generation, each at kStock.
  void import(int generation) {
    std::string catalog;
    for (char letter : std::string("ABC"))
      catalog += fmt::format(R"({}{{"key":{},"name":"{}{}","sku":"SKU-{}","ean":null,"quantity":{},)"
                             R"("lowStockThreshold":0,"syncStock":true}})",
                             catalog.empty() ? "" : ",", letter - 'A' + 1, letter, generation, letter, kStock);
    const std::string file = fmt::format(
        R"({{"format":"vestrano-magazyn","version":1,"exportedAt":"x","catalog":[{}],"yards":[]}})", catalog);
    auto imported =
        import_warehouse_backup(conn(), 1, dir_.path() / "warehouse-images", BackupSource{-1, file}, file.size());
    ASSERT_TRUE(imported.has_value()) << imported.error().full_text();
  }
  // A fixture's row written by a statement kept compiled: the tables' triggers
  // make a fresh one cost more than the case's own steps.
  void write(std::string_view sql, std::initializer_list<Param> params) {
    auto written = conn().execute(sql, params, Caching::Cached);
    ASSERT_TRUE(written.has_value()) << written.error().full_text() << "\n" << sql;
  }
  std::int64_t order(std::int32_t owner, std::int64_t account, const std::string& external, std::int64_t quantity) {
    write("INSERT INTO orders (owner_id, account_id, external_id, ordered_at, status, courier_name, customer_name,"
          " customer_city, amount_minor) VALUES (?1, ?2, ?3, '2026-12-01T10:00:00.000Z', 'to-ship', 'InPost', 'Anna',"
          " 'Kraków', 100)",
          {owner, account, external});
    const auto id = conn().last_insert_rowid();
    write("INSERT INTO order_items (order_id, offer_id, offer_name, quantity) VALUES (?1, 'O1', 'Zestaw kubków', ?2)",
          {id, quantity});
    return id;
  }
  void set_status(const std::vector<std::int64_t>& orders, std::string_view status) {
    for (auto id : orders) write("UPDATE orders SET status = ?1 WHERE id = ?2", {status, id});
  }
  // Every product's stock of the owner, by name.
  std::map<std::string, std::int64_t> stock(std::int32_t owner) {
    std::map<std::string, std::int64_t> out;
    auto rows = query_row_list(conn(), "SELECT name, quantity FROM warehouse_products WHERE owner_id = ?1", {owner},
                               [](const Row& row) -> Result<std::pair<std::string, std::int64_t>> {
                                 auto name = row.column_text(0);
                                 if (!name) return fail(name.error());
                                 auto q = row.column_i64(1);
                                 if (!q) return fail(q.error());
                                 return std::pair{*name, *q};
                               });
    for (auto& [name, q] : value_of(std::move(rows))) out[name] = q;
    return out;
  }

  std::int64_t account_ = 0;
  std::int64_t other_account_ = 0;
};

TEST_F(LedgerLinks, WhatOrdersTookIsGivenBackExactlyOrListedAcrossImportsAndRelinks) {
  const Case cases[] = {
      {"single, linked again as a pair", "A", {{Step::Import, ""}, {Step::Link, "AA"}}, true, {}},
      {"pair, linked again as a single", "AA", {{Step::Import, ""}, {Step::Link, "A"}}, true, {}},
      {"single, linked again as a set", "A", {{Step::Import, ""}, {Step::Link, "AB"}}, false,
       UnsettledReason::Several},
      {"set, linked again as a single", "AB", {{Step::Import, ""}, {Step::Link, "A"}}, false, UnsettledReason::Set},
      {"set, linked again as the same set", "AB", {{Step::Import, ""}, {Step::Link, "AB"}}, false,
       UnsettledReason::Set},
      {"unlinked before the import", "A", {{Step::Link, ""}, {Step::Import, ""}, {Step::Link, "A"}}, false,
       UnsettledReason::Moved},
      {"moved to another product before the import", "A",
       {{Step::Link, "B"}, {Step::Import, ""}, {Step::Link, "B"}}, false, UnsettledReason::Moved},
      {"two imports, relinked between them, a pair after", "A",
       {{Step::Import, ""}, {Step::Link, "A"}, {Step::Import, ""}, {Step::Link, "AA"}}, true, {}},
      {"two imports in a row, a pair linked after both", "AA",
       {{Step::Import, ""}, {Step::Import, ""}, {Step::Link, "A"}}, true, {}},
      // Taken through a single link: a set linked between the imports
      // leaves them as they were taken, and the single link settles them.
      {"two imports, a set between them", "A",
       {{Step::Import, ""}, {Step::Link, "AC"}, {Step::Import, ""}, {Step::Link, "A"}}, true, {}},
      {"not linked again after the import", "A", {{Step::Import, ""}}, false, UnsettledReason::Unlinked},
      {"linked again only after the cancellation", "A", {{Step::Import, ""}}, false, UnsettledReason::Unlinked, "A"},
      {"a pair cancelled, a single between imports taking it again, a pair after", "AA",
       {{Step::Cancel, ""}, {Step::Import, ""}, {Step::Link, "A"}, {Step::Restore, ""}, {Step::Import, ""},
        {Step::Link, "AA"}},
       true, {}},
      {"cancelled before the import, linked again after it", "A",
       {{Step::Cancel, ""}, {Step::Import, ""}, {Step::Link, "A"}, {Step::Restore, ""}}, true, {}},
      {"a set relinked to one product after the cancellation stays the seller's", "AB", {{Step::Import, ""}}, false,
       UnsettledReason::Set, "A"},
  };
  for (const auto& c : cases)
  for (const Hand hand : {Hand::Marked, Hand::NotMarked, Hand::NotDone}) {
    SCOPED_TRACE(fmt::format("{}, {}", c.name, hand == Hand::Marked ? "set by hand and marked"
                                               : hand == Hand::NotMarked ? "set by hand, not marked"
                                                                         : "not set"));
    for (const char* table : {"warehouse_order_stock_ledger", "warehouse_order_stock_applied",
                              "warehouse_order_stock_pending", "order_items", "orders", "warehouse_product_offers",
                              "warehouse_events", "offers", "warehouse_products", "warehouse_import_unlinked_offers"})
      write(fmt::format("DELETE FROM {}", table), {});
    write("DELETE FROM owner_settings WHERE key LIKE 'warehouse%'", {});
    for (char letter : std::string("ABC")) product(1, fmt::format("{}0", letter));
    const auto theirs = product(2, "A0");
    exec(conn(), fmt::format("INSERT INTO offers (owner_id, account_id, external_id, title, sku, status, price_minor,"
                             " quantity) VALUES (1, {}, 'O1', 'Zestaw kubków', '', 'active', 1000, 0),"
                             " (2, {}, 'O1', 'Kubek', '', 'active', 1000, 0)",
                             account_, other_account_));
    const auto o1 = scalar(conn(), "SELECT id FROM offers WHERE owner_id = 1");
    const auto their_offer = scalar(conn(), "SELECT id FROM offers WHERE owner_id = 2");
    link(o1, c.taken_through, catalogue(0));
    ok(save_warehouse_offer_products(conn(), 2, {their_offer, {theirs}}));
    for (std::int32_t owner : {1, 2}) ok(save_warehouse_sync_mode(conn(), owner, StockSyncMode::OnOrders));
    std::vector<std::int64_t> orders;
    for (std::size_t i = 0; i < kItems.size(); ++i)
      orders.push_back(order(1, account_, fmt::format("Z{}", i), kItems[i]));
    const auto their_order = order(2, other_account_, "Z0", 2);
    value_of(apply_order_stock_sync(conn(), 1));
    value_of(apply_order_stock_sync(conn(), 2));

    // The ledger of the case: pieces per product letter, the offer's links
    // of then times the items.
    std::map<char, std::int64_t> took;
    for (char letter : c.taken_through)
      for (auto q : kItems) took[letter] += q;
    std::int64_t pieces = 0;
    for (auto& [letter, n] : took) pieces += n;
    {
      auto before = stock(1);
      for (char letter : std::string("ABC"))
        EXPECT_EQ(before[fmt::format("{}0", letter)], kStock - took[letter]) << letter;
    }

    int generation = 0;
    std::map<std::string, std::int64_t> expected;  // the stock of every product of now, by name
    bool cancelled = false;
    Links linked = c.taken_through;  // the offer's links of now, in the catalogue of now
    const auto catalogue_stock = [&] {
      expected.clear();
      for (char letter : std::string("ABC")) expected[fmt::format("{}{}", letter, generation)] = kStock;
    };
    for (const auto& step : c.steps) {
      if (step.kind == Step::Import) {
        import(++generation);
        catalogue_stock();
        linked.clear();
      } else if (step.kind == Step::Link) {
        link(o1, step.links, catalogue(generation));
        linked = step.links;
      } else {
        // The orders change between imports only where the offer links one
        // product that stands for the one taken: the pieces move on it.
        cancelled = step.kind == Step::Cancel;
        set_status(orders, cancelled ? "cancelled" : "to-ship");
        value_of(apply_order_stock_sync(conn(), 1));
        if (generation > 0) expected[fmt::format("{}{}", linked[0], generation)] += cancelled ? pieces : -pieces;
      }
      if (generation > 0) {
        EXPECT_EQ(stock(1), expected) << "after a step";
      }
    }
    ASSERT_GT(generation, 0);
    // What stands for what was taken: the one product the offer links now.
    std::set<char> now(linked.begin(), linked.end());
    std::string stands_for = c.told ? fmt::format("{}{}", *now.begin(), generation) : "";
    EXPECT_EQ(value_of(load_unlinked_orders(conn(), 1)).total, 0u) << "nothing is out of step before a change";
    // The seller sets right by hand the product that stands for the one
    // taken in the catalogue of now.
    const std::string by_hand_on = fmt::format("A{}", generation);
    const auto hand_id = catalogue(generation).at('A');
    bool marked = false;

    // Cancelled, restored, cancelled again: the stock moves by the pieces
    // taken each way, by the program or by the seller's hand, or not at
    // all and the orders stay listed. `held`: the pieces are off stock as
    // the ledger's rows say (a marked line follows the seller's hand).
    bool held = !cancelled;
    // Whether the program moves the pieces: the line's way as it is listed.
    const auto programs = [&] {
      return !marked && (c.reason == UnsettledReason::Unlinked || c.reason == UnsettledReason::Several);
    };
    // Whether the lines asked the seller's hand and have no answer yet:
    // in step again, they say what such a hand must undo.
    bool asked = false;
    for (int turn = 0; turn < 3; ++turn) {
      const bool cancel = turn != 1;
      SCOPED_TRACE(cancel ? "cancelled" : "restored");
      if (cancel == cancelled) continue;  // a case that ended cancelled starts with the undo
      cancelled = cancel;
      set_status(orders, cancel ? "cancelled" : "to-ship");
      auto events = value_of(apply_order_stock_sync(conn(), 1));
      auto listed = value_of(load_unlinked_orders(conn(), 1));
      if (!stands_for.empty()) {
        expected[stands_for] += cancel ? pieces : -pieces;
        held = !cancel;
        EXPECT_EQ(events.size(), orders.size()) << "one event per order";
        EXPECT_EQ(listed.total, 0u);
      } else {
        EXPECT_TRUE(events.empty()) << "nothing moved";
        const bool out_of_step = held == cancel;
        const bool undone = !out_of_step && asked;
        EXPECT_EQ(listed.total, out_of_step || undone ? orders.size() : 0u);
        const auto notGivenBack = held ? static_cast<std::uint64_t>(pieces) : 0u;
        EXPECT_EQ(listed.piecesNotGivenBack, out_of_step ? notGivenBack : 0u);
        EXPECT_EQ(listed.pieces, out_of_step && !held ? static_cast<std::uint64_t>(pieces) : 0u);
        for (const auto& o : listed.orders) {
          std::int64_t listed_pieces = 0;
          for (const auto& line : o.lines) {
            EXPECT_EQ(line.kind, undone ? (cancel ? UnsettledKind::UndoneByCancel : UnsettledKind::UndoneByRestore)
                                 : held ? UnsettledKind::NotGivenBack
                                        : UnsettledKind::NotTaken);
            EXPECT_EQ(line.reason, marked ? UnsettledReason::Marked : c.reason);
            EXPECT_EQ(line.way, programs() && !undone ? records::UnsettledWay::Program : records::UnsettledWay::Hand)
                << "the line says beforehand who moves it";
            ASSERT_EQ(line.products.size(), 1u) << "the line names the product taken";
            EXPECT_EQ(line.products[0].sku.substr(0, 4), "SKU-");
            listed_pieces += line.quantity;
          }
          const auto at = std::find(orders.begin(), orders.end(), o.orderId);
          ASSERT_NE(at, orders.end());
          EXPECT_EQ(listed_pieces, kItems[at - orders.begin()] * static_cast<std::int64_t>(c.taken_through.size()))
              << "the pieces the order took";
        }
        if (out_of_step && !programs()) asked = true;
        if (out_of_step && hand != Hand::NotDone) {
          // The seller sets the stock right as told, and marks each line.
          const auto target = expected[by_hand_on] + (held ? pieces : -pieces);
          auto tx = ImmediateTransaction::begin(conn());
          ASSERT_TRUE(tx.has_value());
          value_of(set_warehouse_product_stock(conn(), 1, hand_id, target));
          ok(tx->commit());
          expected[by_hand_on] = target;
          if (hand == Hand::Marked) {
            for (const auto& o : listed.orders)
              for (const auto& line : o.lines) {
                const records::UnsettledLineMark mark{o.orderId, line.offerId, line.productId, line.kind};
                EXPECT_TRUE(value_of(mark_unsettled_line(conn(), 1, mark)).marked);
                EXPECT_FALSE(value_of(mark_unsettled_line(conn(), 1, mark)).marked) << "a repeat marks nothing";
              }
            held = !cancel;
            marked = true;
            asked = false;
            EXPECT_EQ(value_of(load_unlinked_orders(conn(), 1)).total, 0u) << "a marked line leaves the list";
          }
        }
      }
      EXPECT_EQ(stock(1), expected);
      // The seller links the offer again after the first cancellation: the
      // program settles at that link what it was to move, unless the seller
      // marked it (or it was never the program's).
      if (turn == 0 && !c.relink.empty()) {
        link(o1, c.relink, catalogue(generation));
        if (programs()) {
          const auto to = fmt::format("{}{}", c.relink[0], generation);
          if (held == cancelled) expected[to] += held ? pieces : -pieces;
          held = !cancelled;
          stands_for = to;
        }
        EXPECT_EQ(stock(1), expected) << "at the link";
        if (programs()) {
          EXPECT_EQ(value_of(load_unlinked_orders(conn(), 1)).total, 0u) << "settled at the link";
        }
      }
    }
    EXPECT_TRUE(value_of(apply_order_stock_sync(conn(), 1)).empty()) << "settled once";
    EXPECT_EQ(stock(2)["A0"], kStock - 2) << "the other seller's stock";
    EXPECT_EQ(scalar(conn(), fmt::format("SELECT count(*) FROM warehouse_order_stock_ledger WHERE order_id = {}"
                                         " AND state = 'applied'",
                                         their_order)),
              1);
    EXPECT_EQ(value_of(load_unlinked_orders(conn(), 2)).total, 0u);
  }
}

}  // namespace
}  // namespace vestrano::db::warehouse
