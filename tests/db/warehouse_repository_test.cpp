// The warehouse repository on a real migrated database: stock events and the
// push queue, offer links and bundles, products and their settings,
// deliveries, the order stock ledger and the sync mode, and the lists.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fmt/format.h>

#include <thread>

#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "db/hooks.hpp"
#include "db/repository/warehouse/warehouse_backup.hpp"
#include "db/repository/warehouse/warehouse_catalog.hpp"
#include "db/repository/warehouse/warehouse_deliveries.hpp"
#include "db/repository/warehouse/warehouse_events.hpp"
#include "db/repository/warehouse/warehouse_maps.hpp"
#include "db/repository/warehouse/warehouse_offers.hpp"
#include "db/repository/warehouse/warehouse_order_stock_sync.hpp"
#include "db/repository/warehouse/warehouse_stock_events.hpp"
#include "db/repository/warehouse/warehouse_stock_jobs.hpp"
#include "db/sqlite.hpp"
#include "support.hpp"
#include "warehouse_support.hpp"

namespace vestrano::db::warehouse {
namespace {

using records::EventStatus;
using records::EventType;
using records::StockSyncMode;
using testing::exec;
using testing::failure_of;
using testing::ok;
using testing::value_of;
using testing::scalar;
using testing::text_scalar;

class WarehouseRepository : public ::testing::Test {
 protected:
  void SetUp() override {
    auto pool = open_database_pool(dir_.file("vestrano.sqlite3"));
    ASSERT_TRUE(pool.has_value()) << pool.error().full_text();
    db_ = *pool;
    auto c = get_pooled_connection(db_);
    ASSERT_TRUE(c.has_value());
    conn_.emplace(std::move(*c));
    testing::sign_in(conn(), 1);
    allegro_ = testing::add_account(conn(), 1, 11, "allegro", "sklep");
    erli_ = testing::add_account(conn(), 1, 12, "erli", "sklep-erli");
  }
  Connection& conn() { return **conn_; }

  std::int64_t product(std::string name, std::int64_t quantity, std::optional<std::string> ean = std::nullopt) {
    records::NewProductInput in{std::move(name), "", std::move(ean), quantity, std::nullopt};
    return value_of(create_warehouse_product(conn(), 1, in, std::nullopt));
  }
  std::int64_t offer(std::string external, std::int64_t account = 0, std::int64_t quantity = 0) {
    exec(conn(), fmt::format("INSERT INTO offers (owner_id, account_id, external_id, title, sku, status, price_minor,"
                             " quantity) VALUES (1, {}, '{}', 'Oferta {}', '', 'active', 1000, {})",
                             account ? account : allegro_, external, external, quantity));
    return conn().last_insert_rowid();
  }
  void link(std::int64_t offer_id, std::vector<std::int64_t> products) {
    ok(save_warehouse_offer_products(conn(), 1, {offer_id, std::move(products)}));
  }
  std::int64_t quantity(std::int64_t product_id) {
    return scalar(conn(), fmt::format("SELECT quantity FROM warehouse_products WHERE id = {}", product_id));
  }
  void set_sync(std::int64_t product_id, bool on) {
    exec(conn(), fmt::format("UPDATE warehouse_products SET sync_stock = {} WHERE id = {}", on ? 1 : 0, product_id));
  }
  std::int64_t event(EventType type, StockChangeMap changes, bool manual) {
    auto tx = ImmediateTransaction::begin(conn());
    EXPECT_TRUE(tx.has_value());
    auto id = value_of(record_stock_event(conn(), 1, type, changes, manual));
    ok(tx->commit());
    return id;
  }
  // "offer:quantity:status" of an event's pushes, in queue order.
  std::string pushes(std::int64_t event_id) {
    return text_scalar(conn(), fmt::format("SELECT coalesce(group_concat(offer_id || ':' || quantity || ':' || status, ' '), '')"
                                           " FROM (SELECT * FROM warehouse_event_offers WHERE event_id = {} ORDER BY id)",
                                           event_id));
  }
  std::int64_t order(std::string external, std::vector<std::pair<std::string, std::int64_t>> items,
                     std::string status = "to-ship") {
    exec(conn(), fmt::format("INSERT INTO orders (owner_id, account_id, external_id, ordered_at, status, courier_name,"
                             " customer_name, customer_city, amount_minor) VALUES (1, {}, '{}',"
                             " '2026-12-01T10:00:00.000Z', '{}', 'InPost', 'Anna', 'Kraków', 100)",
                             allegro_, external, status));
    auto id = conn().last_insert_rowid();
    for (auto& [offer_external, q] : items)
      exec(conn(), fmt::format("INSERT INTO order_items (order_id, offer_id, offer_name, quantity) VALUES ({}, '{}', 'x', {})",
                               id, offer_external, q));
    return id;
  }
  void set_order_status(std::int64_t id, std::string_view status) {
    exec(conn(), fmt::format("UPDATE orders SET status = '{}' WHERE id = {}", status, id));
  }
  std::vector<std::int64_t> ledger_run() { return value_of(apply_order_stock_sync(conn(), 1)); }

  testing::TempDir dir_;
  Db db_;
  std::optional<PooledConnection> conn_;
  std::int64_t allegro_ = 0;
  std::int64_t erli_ = 0;
};

// Stock events and the push queue -------------------------------------------

TEST_F(WarehouseRepository, BundleCapacityIsTheSmallestShareOfAvailableStock) {
  auto a = product("A", 5);
  auto b = product("B", 1);
  auto bundle = offer("O1");
  link(bundle, {a, a, b});
  struct Case {
    std::int64_t a, b, reserved_a, capacity;
  } cases[] = {{5, 1, 0, 1}, {1, 9, 0, 0}, {7, 5, 0, 3}, {-4, 5, 0, 0}, {10, 10, 9, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("A={} B={} reserved A={}", c.a, c.b, c.reserved_a));
    exec(conn(), fmt::format("UPDATE warehouse_products SET quantity = {}, reserved = {} WHERE id = {}", c.a,
                             c.reserved_a, a));
    exec(conn(), fmt::format("UPDATE warehouse_products SET quantity = {} WHERE id = {}", c.b, b));
    auto id = event(EventType::StockSync, {{b, 0}}, true);
    EXPECT_EQ(pushes(id), fmt::format("{}:{}:pending", bundle, c.capacity));
  }
}

TEST_F(WarehouseRepository, AutomaticEventsLeaveOutOffersWithStockSyncOffAndManualOnesDoNot) {
  auto a = product("A", 10);
  auto b = product("B", 10);
  auto only_a = offer("O1");
  auto a_and_b = offer("O2");
  link(only_a, {a});
  link(a_and_b, {a, b});
  set_sync(a, true);
  set_sync(b, false);
  auto automatic = event(EventType::Delivery, {{a, 2}}, false);
  EXPECT_EQ(pushes(automatic), fmt::format("{}:12:pending", only_a));
  auto manual = event(EventType::StockSync, {{a, 0}}, true);
  EXPECT_EQ(pushes(manual), fmt::format("{}:12:pending {}:10:pending", only_a, a_and_b));
  // A manual change to the current quantity still records the product.
  EXPECT_EQ(scalar(conn(), fmt::format("SELECT total FROM warehouse_events WHERE id = {}", manual)), 1);
  auto nothing = event(EventType::Correction, {{a, 0}}, false);
  EXPECT_EQ(scalar(conn(), fmt::format("SELECT total + done + offers_pending FROM warehouse_events WHERE id = {}", nothing)), 0);
  EXPECT_EQ(text_scalar(conn(), fmt::format("SELECT status FROM warehouse_events WHERE id = {}", nothing)), "success");
}

TEST_F(WarehouseRepository, OverflowingStockIsRejectedAndLeavesNoEvent) {
  auto a = product("A", 5);
  {
    auto tx = ImmediateTransaction::begin(conn());
    ASSERT_TRUE(tx.has_value());
    auto r = record_stock_event(conn(), 1, EventType::Delivery, {{a, INT64_MAX}}, false);
    EXPECT_EQ(failure_of(r), "err_request_rejected");
  }  // the caller's transaction rolls back
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_events"), 0);
  EXPECT_EQ(quantity(a), 5);
}

TEST_F(WarehouseRepository, QueueHandsOutOldestEventFirstWithTheCapacityOfNow) {
  auto a = product("A", 10);
  set_sync(a, true);
  auto o1 = offer("O1");
  auto o2 = offer("O2");
  link(o1, {a});
  link(o2, {a, a});
  set_sync(a, true);
  auto first = event(EventType::Delivery, {{a, 2}}, false);
  auto second = event(EventType::StockSync, {{a, 0}}, true);
  exec(conn(), fmt::format("UPDATE warehouse_products SET reserved = 9 WHERE id = {}", a));
  auto next = value_of(next_pending_offer_push(conn(), 1, std::nullopt, true));
  ASSERT_TRUE(next);
  EXPECT_EQ(next->event_id, first);
  EXPECT_EQ(next->offer_id, o1);
  EXPECT_EQ(next->quantity, 3);  // 12 - 9, not the 12 queued
  EXPECT_EQ(next->platform, "allegro");
  EXPECT_EQ(next->external_id, "O1");
  EXPECT_TRUE(next->push_allowed);
  // Without automatic events only the manual one is handed out.
  auto manual_only = value_of(next_pending_offer_push(conn(), 1, std::nullopt, false));
  ASSERT_TRUE(manual_only);
  EXPECT_EQ(manual_only->event_id, second);

  auto progress = value_of(record_warehouse_offer_push_result(conn(), 1, *next, std::nullopt));
  EXPECT_EQ(progress.status, EventStatus::Running);
  EXPECT_EQ(scalar(conn(), fmt::format("SELECT quantity FROM offers WHERE id = {}", o1)), 3);
  // The same result again changes nothing.
  exec(conn(), fmt::format("UPDATE offers SET quantity = 77 WHERE id = {}", o1));
  value_of(record_warehouse_offer_push_result(conn(), 1, *next, std::nullopt));
  EXPECT_EQ(scalar(conn(), fmt::format("SELECT quantity FROM offers WHERE id = {}", o1)), 77);

  auto rest = value_of(next_pending_offer_push(conn(), 1, first, true));
  ASSERT_TRUE(rest);
  auto failed = value_of(record_warehouse_offer_push_result(conn(), 1, *rest, std::string("err_server_generic")));
  EXPECT_EQ(failed.status, EventStatus::Partial);
  EXPECT_EQ(failed.total, 1u);
  EXPECT_EQ(failed.done, 1u);
}

TEST_F(WarehouseRepository, SuccessWithoutQuantityIsRefusedAndGoneOfferIsNotAllowed) {
  auto a = product("A", 4);
  auto o = offer("O1");
  link(o, {a});
  auto id = event(EventType::StockSync, {{a, 1}}, true);
  exec(conn(), fmt::format("DELETE FROM offers WHERE id = {}", o));
  auto next = value_of(next_pending_offer_push(conn(), 1, id, true));
  ASSERT_TRUE(next);
  EXPECT_FALSE(next->account_id);
  EXPECT_FALSE(next->external_id);
  EXPECT_FALSE(next->quantity);
  EXPECT_FALSE(next->push_allowed);
  EXPECT_EQ(next->platform, "allegro");
  EXPECT_EQ(failure_of(record_warehouse_offer_push_result(conn(), 1, *next, std::nullopt)),
            "brak ilości wysłanej oferty");
  EXPECT_EQ(pushes(id), fmt::format("{}:5:pending", o));
}

TEST_F(WarehouseRepository, RetryWithoutFailedPushesChangesNothing) {
  auto a = product("A", 4);
  auto o = offer("O1");
  link(o, {a});
  auto id = event(EventType::StockSync, {{a, 1}}, true);
  auto push = value_of(next_pending_offer_push(conn(), 1, id, true));
  value_of(record_warehouse_offer_push_result(conn(), 1, *push, std::nullopt));
  EXPECT_FALSE(value_of(retry_warehouse_event(conn(), 1, id)).has_value());
  EXPECT_EQ(scalar(conn(), fmt::format("SELECT attempt FROM warehouse_events WHERE id = {}", id)), 1);
  EXPECT_EQ(failure_of(retry_warehouse_event(conn(), 1, id + 100)), "err_request_rejected");
}

TEST_F(WarehouseRepository, RetryPutsFailedPushesBack) {
  auto a = product("A", 4);
  auto o = offer("O1");
  link(o, {a});
  auto id = event(EventType::StockSync, {{a, 1}}, true);
  auto push = value_of(next_pending_offer_push(conn(), 1, id, true));
  value_of(record_warehouse_offer_push_result(conn(), 1, *push, std::string("err_warehouse_stock_unconfirmed")));
  EXPECT_EQ(text_scalar(conn(), fmt::format("SELECT status FROM warehouse_events WHERE id = {}", id)), "error");
  auto progress = value_of(retry_warehouse_event(conn(), 1, id));
  ASSERT_TRUE(progress);
  EXPECT_EQ(progress->status, EventStatus::Running);
  EXPECT_EQ(scalar(conn(), fmt::format("SELECT attempt FROM warehouse_events WHERE id = {}", id)), 2);
  EXPECT_EQ(scalar(conn(), fmt::format("SELECT attempt FROM warehouse_event_offers WHERE event_id = {}", id)), 2);
  EXPECT_EQ(pushes(id), fmt::format("{}:5:pending", o));
}

TEST_F(WarehouseRepository, NextPushJobFollowsTheSignedInOwnerAndTheMode) {
  auto a = product("A", 4);
  auto o = offer("O1");
  link(o, {a});
  set_sync(a, true);
  event(EventType::Delivery, {{a, 1}}, false);
  // Mode "off": the automatic event waits unless the caller admits it.
  EXPECT_FALSE(value_of(next_push_job(db_, 1, std::nullopt, false)).has_value());
  EXPECT_TRUE(value_of(next_push_job(db_, 1, std::nullopt, true)).has_value());
  ok(save_warehouse_sync_mode(conn(), 1, StockSyncMode::Daily));
  EXPECT_TRUE(value_of(next_push_job(db_, 1, std::nullopt, false)).has_value());
  testing::sign_in(conn(), 2);
  EXPECT_FALSE(value_of(next_push_job(db_, 1, std::nullopt, true)).has_value());
}

// Links and bundles -----------------------------------------------------------

TEST_F(WarehouseRepository, ReplacingACompositionKeepsExistingRowsFirst) {
  auto a = product("A", 1);
  auto b = product("B", 1);
  auto c = product("C", 1);
  auto o = offer("O1");
  link(o, {a, c});
  set_sync(a, true);
  link(o, {b, a, a});
  EXPECT_EQ(text_scalar(conn(), fmt::format("SELECT group_concat(product_id, ',') FROM (SELECT product_id FROM"
                                            " warehouse_product_offers WHERE offer_id = {} ORDER BY id)", o)),
            fmt::format("{},{},{}", a, a, b));
  EXPECT_EQ(scalar(conn(), fmt::format("SELECT sync_stock FROM warehouse_products WHERE id = {}", a)), 1);
  EXPECT_EQ(scalar(conn(), fmt::format("SELECT sync_stock FROM warehouse_products WHERE id = {}", b)), 0);
  EXPECT_EQ(failure_of(save_warehouse_offer_products(conn(), 1, {o, {a, 999}})), "err_request_rejected");
  link(o, {});
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_product_offers"), 0);
}

TEST_F(WarehouseRepository, LinkingAddsPlainLinksOnceAndRejectsBadBundles) {
  auto x = product("X", 1);
  auto y = product("Y", 1);
  auto o1 = offer("O1");
  auto o2 = offer("O2");
  set_sync(x, true);
  ok(link_warehouse_product_offers(conn(), 1, x, {o1, o1}, {{o2, {x, y}}}));
  EXPECT_EQ(scalar(conn(), fmt::format("SELECT count(*) FROM warehouse_product_offers WHERE offer_id = {}", o1)), 1);
  EXPECT_EQ(scalar(conn(), fmt::format("SELECT count(*) FROM warehouse_product_offers WHERE offer_id = {}", o2)), 2);
  EXPECT_EQ(scalar(conn(), fmt::format("SELECT sync_stock FROM warehouse_products WHERE id = {}", x)), 0);
  EXPECT_EQ(failure_of(link_warehouse_product_offers(conn(), 1, x, {}, {{o1, {y}}})), "err_request_rejected");
  EXPECT_EQ(failure_of(link_warehouse_product_offers(conn(), 1, x, {o1}, {{o1, {x}}})), "err_request_rejected");
  EXPECT_EQ(failure_of(link_warehouse_product_offers(conn(), 1, 9999, {}, {})), "err_request_rejected");
}

// Products and settings ---------------------------------------------------------

TEST_F(WarehouseRepository, EanIsUniquePerOwnerAndBlankMeansNone) {
  product("A", 0, "5901234123457");
  product("B", 0, "   ");
  product("C", 0);
  records::NewProductInput dup{"D", "", std::string(" 5901234123457 "), 0, std::nullopt};
  EXPECT_EQ(failure_of(create_warehouse_product(conn(), 1, dup, std::nullopt)), "err_warehouse_ean_taken");
  records::NewProductInput negative{"E", "", std::nullopt, -1, std::nullopt};
  EXPECT_EQ(failure_of(create_warehouse_product(conn(), 1, negative, std::nullopt)), "err_request_rejected");
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_products WHERE ean IS NULL"), 2);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_events"), 0);
}

TEST_F(WarehouseRepository, EditSetsStockOnlyWhenTheQuantityFieldChanged) {
  auto a = product("A", 5);
  records::UpdateWarehouseProductInput in;
  in.name = "A2";
  in.quantity = 5;
  in.baseQuantity = 5;
  event(EventType::Delivery, {{a, 3}}, false);  // stock moved while the form was open
  auto edit = value_of(update_warehouse_product(conn(), 1, a, in, std::nullopt));
  EXPECT_FALSE(edit.event_id);
  EXPECT_EQ(quantity(a), 8);
  in.quantity = 2;
  edit = value_of(update_warehouse_product(conn(), 1, a, in, std::nullopt));
  ASSERT_TRUE(edit.event_id);
  EXPECT_EQ(quantity(a), 2);
  EXPECT_EQ(text_scalar(conn(), fmt::format("SELECT name FROM warehouse_products WHERE id = {}", a)), "A2");
  EXPECT_EQ(failure_of(update_warehouse_product(conn(), 1, a + 50, in, std::nullopt)), "err_request_rejected");
}

// A product sold past its stock stands below zero, and its form shows it so.
// The form saved with that quantity as shown is no stock of the seller's: its
// name and place are saved, no stock is set, and the stock asked for by the
// form's question is sent again as the product holds it then. A stock typed
// below zero is refused, and nothing is written.
TEST_F(WarehouseRepository, AProductBelowZeroIsSavedWithItsQuantityAsShown) {
  const auto yard = value_of(create_warehouse_yard(conn(), 1, "Hala")).id;
  exec(conn(), fmt::format("INSERT INTO warehouse_map_objects (owner_id, yard_id, id, kind, code, levels, filled, note,"
                           " x, y, width, height) VALUES (1, {}, 'p1', 'pallet', 'P1', 1, '[false]', '', 0, 0, 6, 4)",
                           yard));
  struct Case {
    const char* what;
    std::int64_t typed;      // the form's quantity; -3 is the stock it showed
    bool stock_asked;        // the form's stock question was answered
    std::int64_t moved;      // what orders took off while the form was open
    bool saved;
    std::int64_t stock_after;
    bool event;
  };
  const Case cases[] = {
      {"the quantity as shown", -3, false, 0, true, -3, false},
      {"the quantity as shown, the stock asked for", -3, true, 0, true, -3, true},
      {"the quantity as shown, the stock moved meanwhile", -3, true, -2, true, -5, true},
      {"a stock typed from zero", 4, false, 0, true, 4, true},
      {"a stock typed below zero", -5, false, 0, false, -3, false},
      {"a stock typed below zero, the stock asked for", -1, true, 0, false, -3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto a = product("Kubek", 0);
    event(EventType::Revert, {{a, -3}}, false);  // sold past its stock
    ASSERT_EQ(quantity(a), -3);
    records::UpdateWarehouseProductInput in;
    in.name = "Kubek nowy";
    in.quantity = c.typed;
    in.baseQuantity = -3;
    in.settings.placeIds = {"p1"};
    if (c.stock_asked) in.settings.stockQuantity = c.typed;
    if (c.moved != 0) event(EventType::StockSync, {{a, c.moved}}, false);
    const auto moved_events = scalar(conn(), "SELECT count(*) FROM warehouse_events");
    auto edit = update_warehouse_product(conn(), 1, a, in, std::nullopt);
    EXPECT_EQ(edit.has_value(), c.saved) << (edit ? "" : edit.error().full_text());
    EXPECT_EQ(quantity(a), c.stock_after);
    EXPECT_EQ(text_scalar(conn(), fmt::format("SELECT name FROM warehouse_products WHERE id = {}", a)),
              c.saved ? "Kubek nowy" : "Kubek");
    EXPECT_EQ(scalar(conn(), fmt::format("SELECT count(*) FROM warehouse_placements WHERE product_id = {}", a)),
              c.saved ? 1 : 0);
    EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_events"), moved_events + (c.event ? 1 : 0));
    if (edit) EXPECT_EQ(edit->event_id.has_value(), c.event);
    if (c.event)
      EXPECT_EQ(scalar(conn(), "SELECT stock_after FROM warehouse_event_products WHERE event_id ="
                               " (SELECT max(id) FROM warehouse_events)"),
                c.stock_after);
  }
  // The settings' own command takes a stock the seller typed, never below zero.
  const auto b = product("Miska", 1);
  records::ProductSettingsInput typed;
  typed.stockQuantity = -1;
  EXPECT_EQ(failure_of(save_warehouse_product_settings(conn(), 1, b, typed)), "err_request_rejected");
  EXPECT_EQ(quantity(b), 1);
}

// Deliveries ------------------------------------------------------------------

TEST_F(WarehouseRepository, AcceptingTwiceWithOneKeyChangesStockOnce) {
  auto a = product("A", 0);
  auto b = product("B", 0);
  records::DeliveryDraft draft{"2026-12-01", "Hurtownia", {{b, 2}, {a, 5}}};
  auto first = value_of(accept_warehouse_delivery(conn(), 1, std::nullopt, draft, "klucz-1"));
  auto again = value_of(accept_warehouse_delivery(conn(), 1, std::nullopt, draft, "klucz-1"));
  EXPECT_EQ(first, again);
  EXPECT_EQ(quantity(a), 5);
  EXPECT_EQ(quantity(b), 2);
  // Product changes come in ascending product id.
  EXPECT_EQ(text_scalar(conn(), fmt::format("SELECT group_concat(product_id, ',') FROM (SELECT product_id FROM"
                                            " warehouse_event_products WHERE event_id = {} ORDER BY id)",
                                            first.event_id)),
            fmt::format("{},{}", a, b));
  auto changed = draft;
  changed.supplier = "Hurtownia ";
  EXPECT_EQ(failure_of(accept_warehouse_delivery(conn(), 1, std::nullopt, changed, "klucz-1")), "err_request_rejected");
  EXPECT_EQ(failure_of(accept_warehouse_delivery(conn(), 1, first.delivery_id, draft, "klucz-1")),
            "err_request_rejected");
  EXPECT_EQ(failure_of(accept_warehouse_delivery(conn(), 1, std::nullopt, draft, std::string(129, 'k'))),
            "err_request_rejected");
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_events"), 1);
}

TEST_F(WarehouseRepository, DraftChecksRefuseBadInput) {
  auto a = product("A", 0);
  struct Case {
    const char* name;
    records::DeliveryDraft draft;
  } cases[] = {
      {"no lines", {"2026-12-01", "H", {}}},
      {"zero quantity", {"2026-12-01", "H", {{a, 0}}}},
      {"product twice", {"2026-12-01", "H", {{a, 1}, {a, 2}}}},
      {"blank supplier", {"2026-12-01", " \u00a0", {{a, 1}}}},
      {"one-digit month", {"2026-1-01", "H", {{a, 1}}}},
      {"no such day", {"2026-02-29", "H", {{a, 1}}}},
      {"unknown product", {"2026-12-01", "H", {{a + 9, 1}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_of(save_warehouse_delivery_draft(conn(), 1, std::nullopt, c.draft)), "err_request_rejected");
  }
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_deliveries"), 0);
  ok(check_delivery_draft({"2024-02-29", "H", {{a, 1}}}));
}

TEST_F(WarehouseRepository, CorrectionAppliesTheDifferenceAndRevertTakesTheCorrectedLinesBack) {
  auto a = product("A", 0);
  auto b = product("B", 0);
  auto c = product("C", 0);
  auto accepted = value_of(accept_warehouse_delivery(conn(), 1, std::nullopt, {"2026-12-01", "H", {{a, 5}, {b, 2}}}, "k"));
  auto correction = value_of(correct_warehouse_delivery(conn(), 1, accepted.delivery_id, {"2026-12-01", "H", {{a, 3}, {c, 4}}}));
  EXPECT_EQ(text_scalar(conn(), fmt::format("SELECT group_concat(stock_after - stock_before, ',') FROM (SELECT * FROM"
                                            " warehouse_event_products WHERE event_id = {} ORDER BY id)", correction)),
            "-2,-2,4");
  value_of(revert_warehouse_delivery(conn(), 1, accepted.delivery_id));
  EXPECT_EQ(quantity(a), 0);
  EXPECT_EQ(quantity(b), 0);
  EXPECT_EQ(quantity(c), 0);
  EXPECT_EQ(failure_of(revert_warehouse_delivery(conn(), 1, accepted.delivery_id)), "err_request_rejected");
  // A failing correction leaves everything as it was.
  auto second = value_of(accept_warehouse_delivery(conn(), 1, std::nullopt, {"2026-12-02", "H", {{a, 1}}}, "k2"));
  EXPECT_EQ(failure_of(correct_warehouse_delivery(conn(), 1, second.delivery_id, {"2026-12-02", "H", {{a, 1}, {b, 1}, {c + 50, 1}}})),
            "err_request_rejected");
  EXPECT_EQ(quantity(b), 0);
  EXPECT_EQ(text_scalar(conn(), fmt::format("SELECT status FROM warehouse_deliveries WHERE id = {}", second.delivery_id)),
            "received");
}

TEST_F(WarehouseRepository, DeliveriesPageFiltersSearchesAndPages) {
  auto kowalski = product("Kowalski", 0);
  value_of(accept_warehouse_delivery(conn(), 1, std::nullopt, {"2026-12-01", "Hurtownia Kowalski", {{kowalski, 1}}}, "k1"));
  value_of(accept_warehouse_delivery(conn(), 1, std::nullopt, {"2026-12-01", "Hurtownia", {{kowalski, 1}}}, "k2"));
  value_of(save_warehouse_delivery_draft(conn(), 1, std::nullopt, {"2026-12-03", "PÓŁNOC", {{kowalski, 1}}}));
  records::GetWarehouseDeliveriesParams p{"hurt kowal", records::DeliveryStatusFilter::Received,
                                          records::DeliverySort::Newest, 0, 20};
  auto page = value_of(query_warehouse_deliveries_page(conn(), 1, p));
  ASSERT_EQ(page.total, 1u);
  EXPECT_EQ(page.rows[0].supplier, "Hurtownia Kowalski");
  p.search = "";
  p.pageSize = 0;
  page = value_of(query_warehouse_deliveries_page(conn(), 1, p));
  EXPECT_EQ(page.total, 2u);
  ASSERT_EQ(page.rows.size(), 1u);
  EXPECT_EQ(page.rows[0].supplier, "Hurtownia");  // same date: higher id first
  p.status = records::DeliveryStatusFilter::Draft;
  p.search = "polnoc \"";
  page = value_of(query_warehouse_deliveries_page(conn(), 1, p));
  EXPECT_EQ(page.total, 0u);
  p.search = "polnoc";
  page = value_of(query_warehouse_deliveries_page(conn(), 1, p));
  ASSERT_EQ(page.total, 1u);
  EXPECT_EQ(page.rows[0].lines.at(0).product.name, "Kowalski");
}

// Sync mode and the order stock ledger -----------------------------------------------

TEST_F(WarehouseRepository, SyncModeReadsExactCodesAndSwitchingOnResetsTheCheckpoint) {
  EXPECT_EQ(value_of(load_warehouse_sync_mode(conn(), 1)), StockSyncMode::Off);
  order("E1", {});
  auto last = order("E2", {});
  exec(conn(), "INSERT INTO warehouse_order_stock_pending VALUES (1, 1)");
  ok(save_warehouse_sync_mode(conn(), 1, StockSyncMode::OnOrders));
  auto checkpoint = value_of(load_order_stock_checkpoint(conn(), 1));
  ASSERT_TRUE(checkpoint);
  EXPECT_EQ(checkpoint->lastOrderId, last);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_order_stock_pending"), 0);
  exec(conn(), "UPDATE owner_settings SET value = 'Daily' WHERE key = 'warehouse_sync_mode'");
  EXPECT_EQ(failure_of(load_warehouse_sync_mode(conn(), 1)).substr(0, 37), "tryb synchronizacji magazynu w bazie:");
  // Choosing a mode mends a stored text that is no mode. With a checkpoint the
  // sync counts as having been on: the checkpoint and the queue stay.
  exec(conn(), "INSERT INTO warehouse_order_stock_pending VALUES (1, 1)");
  ok(save_warehouse_sync_mode(conn(), 1, StockSyncMode::Every1h));
  EXPECT_EQ(value_of(load_warehouse_sync_mode(conn(), 1)), StockSyncMode::Every1h);
  EXPECT_EQ(value_of(load_order_stock_checkpoint(conn(), 1))->lastOrderId, last);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_order_stock_pending"), 1);
  // Without one it counts as off: switching on starts from a new checkpoint.
  exec(conn(), "UPDATE owner_settings SET value = 'bogus' WHERE key = 'warehouse_sync_mode'");
  exec(conn(), "DELETE FROM owner_settings WHERE key = 'warehouse_order_stock_sync_checkpoint'");
  auto newest = order("E3", {});
  ok(save_warehouse_sync_mode(conn(), 1, StockSyncMode::OnOrders));
  EXPECT_EQ(value_of(load_order_stock_checkpoint(conn(), 1))->lastOrderId, newest);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_order_stock_pending"), 0);
  exec(conn(), "UPDATE owner_settings SET value = '' WHERE key = 'warehouse_sync_mode'");
  ok(save_warehouse_sync_mode(conn(), 1, StockSyncMode::Off));
  EXPECT_EQ(value_of(load_warehouse_sync_mode(conn(), 1)), StockSyncMode::Off);
}

TEST_F(WarehouseRepository, IntervalModesAreDueAfterTheirSeconds) {
  ok(save_warehouse_sync_mode(conn(), 1, StockSyncMode::Every10m));
  auto set_age = [&](int seconds) {
    exec(conn(), fmt::format("UPDATE owner_settings SET value = json_object('lastOrderId', 0, 'lastSyncedAt',"
                             " strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-{} seconds'))"
                             " WHERE key = 'warehouse_order_stock_sync_checkpoint'", seconds));
  };
  set_age(590);
  EXPECT_FALSE(value_of(is_order_stock_sync_due(conn(), 1)));
  set_age(601);
  EXPECT_TRUE(value_of(is_order_stock_sync_due(conn(), 1)));
  exec(conn(), "UPDATE owner_settings SET value = '{\"lastOrderId\":0,\"lastSyncedAt\":\"wczoraj\"}'"
               " WHERE key = 'warehouse_order_stock_sync_checkpoint'");
  EXPECT_EQ(failure_of(is_order_stock_sync_due(conn(), 1)), "niepoprawny czas ostatniej synchronizacji stanów");
}

TEST_F(WarehouseRepository, LedgerTakesOrdersOnceAndFollowsCancellations) {
  auto a = product("A", 10);
  auto o = offer("O1");
  link(o, {a});
  set_sync(a, true);
  ok(save_warehouse_sync_mode(conn(), 1, StockSyncMode::OnOrders));
  auto sold = order("Z1", {{"O1", 2}});
  order("Z2", {{"NIEZNANA", 1}});  // waits for its offer
  auto events = ledger_run();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(quantity(a), 8);
  // Not sent: the offer sold the pieces itself and the marketplace took them off.
  EXPECT_EQ(pushes(events[0]), "");
  EXPECT_TRUE(ledger_run().empty());
  EXPECT_EQ(quantity(a), 8);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_order_stock_pending"), 1);

  set_order_status(sold, "cancelled");
  events = ledger_run();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(quantity(a), 10);
  EXPECT_EQ(pushes(events[0]), fmt::format("{}:10:pending", o));
  set_order_status(sold, "to-ship");
  events = ledger_run();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(quantity(a), 8);
  EXPECT_TRUE(ledger_run().empty());
}

TEST_F(WarehouseRepository, LedgerPushesOtherOffersWhoseCapacityFell) {
  auto a = product("A", 10);
  auto single = offer("O1");
  auto other = offer("O2");
  auto pair = offer("O3");
  link(single, {a});
  link(other, {a});
  link(pair, {a, a});
  set_sync(a, true);
  ok(save_warehouse_sync_mode(conn(), 1, StockSyncMode::OnOrders));
  order("Z1", {{"O1", 2}});
  auto events = ledger_run();
  ASSERT_EQ(events.size(), 1u);
  // The offer that sold fell by its own sale only (10 to 8, sold 2).
  EXPECT_EQ(pushes(events[0]), fmt::format("{}:8:pending {}:4:pending", other, pair));
}

// A push of an offer that reached the marketplace after its sale set the
// marketplace back to the stock before the sale; the run sends that offer its
// fall too.
TEST_F(WarehouseRepository, LedgerSendsAgainAnOfferPushedSinceItsSale) {
  auto a = product("A", 10);
  auto single = offer("O1");
  auto other = offer("O2");
  link(single, {a});
  link(other, {a});
  set_sync(a, true);
  ok(save_warehouse_sync_mode(conn(), 1, StockSyncMode::OnOrders));
  // One push of the selling offer: sent two hours ago, before the sale an hour ago.
  exec(conn(), "INSERT INTO warehouse_events (owner_id, type, manual_stock) VALUES (1, 'correction', 1)");
  const auto event = conn().last_insert_rowid();
  exec(conn(), fmt::format("INSERT INTO warehouse_event_products (owner_id, event_id, product_id, name, sku,"
                           " stock_before, stock_after) VALUES (1, {}, {}, 'A', '', 10, 10)", event, a));
  exec(conn(), fmt::format("INSERT INTO warehouse_event_offers (owner_id, event_id, product_id, offer_id, platform,"
                           " account, quantity) VALUES (1, {}, {}, {}, 'allegro', 'sklep', 10)", event, a, single));
  const auto push = conn().last_insert_rowid();
  exec(conn(), fmt::format("UPDATE warehouse_event_offers SET status = 'success' WHERE id = {}", push));
  EXPECT_NE(text_scalar(conn(), fmt::format("SELECT coalesce(sent_at, '') FROM warehouse_event_offers WHERE id = {}",
                                            push)),
            "");
  exec(conn(), fmt::format("UPDATE warehouse_event_offers SET sent_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now',"
                           " '-2 hours') WHERE id = {}", push));
  const auto sold = order("Z1", {{"O1", 2}});
  exec(conn(), fmt::format("UPDATE orders SET ordered_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-1 hour')"
                           " WHERE id = {}", sold));
  auto events = ledger_run();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(pushes(events[0]), fmt::format("{}:8:pending", other));
  // The same push sent after the next sale: the selling offer is sent too.
  exec(conn(), fmt::format("UPDATE warehouse_event_offers SET sent_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')"
                           " WHERE id = {}", push));
  order("Z2", {{"O1", 1}});
  exec(conn(), "UPDATE orders SET ordered_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-1 hour')"
               " WHERE external_id = 'Z2'");
  events = ledger_run();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(pushes(events[0]), fmt::format("{0}:7:pending {1}:7:pending", single, other));
}

// A push that ended in an error may have set the marketplace's stock all the
// same (its operation still running when the program stopped waiting, its
// answer lost): after the sale it counts as a confirmed one does, before it
// as nothing; a push still queued (never taken, or queued again by the
// seller's retry) counts as nothing either way.
TEST_F(WarehouseRepository, LedgerSendsAgainAnOfferWhosePushMayHaveLandedSinceItsSale) {
  ok(save_warehouse_sync_mode(conn(), 1, StockSyncMode::OnOrders));
  struct Case {
    const char* status;
    const char* error;
    bool after_sale;
    bool sent_again;
  };
  const Case cases[] = {
      {"success", nullptr, true, true},
      {"error", "err_warehouse_stock_unconfirmed", true, true},
      {"error", "err_server_no_answer", true, true},
      {"error", "err_warehouse_stock_unconfirmed", false, false},
      {"success", nullptr, false, false},
      {"pending", nullptr, true, false},
      {"requeued", "err_server_no_answer", true, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} {} {} the sale", c.status, c.error ? c.error : "", c.after_sale ? "after" : "before"));
    ++n;
    auto a = product(fmt::format("A{}", n), 10);
    auto single = offer(fmt::format("S{}", n));
    auto other = offer(fmt::format("T{}", n));
    link(single, {a});
    link(other, {a});
    set_sync(a, true);
    exec(conn(), "INSERT INTO warehouse_events (owner_id, type, manual_stock) VALUES (1, 'correction', 1)");
    const auto event = conn().last_insert_rowid();
    exec(conn(), fmt::format("INSERT INTO warehouse_event_products (owner_id, event_id, product_id, name, sku,"
                             " stock_before, stock_after) VALUES (1, {}, {}, 'A', '', 10, 10)", event, a));
    exec(conn(), fmt::format("INSERT INTO warehouse_event_offers (owner_id, event_id, product_id, offer_id, platform,"
                             " account, quantity) VALUES (1, {}, {}, {}, 'allegro', 'sklep', 10)",
                             event, a, single));
    const auto push = conn().last_insert_rowid();
    const std::string_view status = c.status;
    if (status != "pending") {
      exec(conn(), fmt::format("UPDATE warehouse_event_offers SET status = '{}', error = {} WHERE id = {}",
                               status == "requeued" ? "error" : c.status, c.error ? fmt::format("'{}'", c.error) : "NULL",
                               push));
      exec(conn(), fmt::format("UPDATE warehouse_event_offers SET sent_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now',"
                               " '{}') WHERE id = {} AND sent_at IS NOT NULL",
                               c.after_sale ? "-30 minutes" : "-2 hours", push));
      if (status == "requeued")
        exec(conn(), fmt::format("UPDATE warehouse_event_offers SET status = 'pending', error = NULL WHERE id = {}", push));
    }
    const auto sold = order(fmt::format("Z{}", n), {{fmt::format("S{}", n), 2}});
    exec(conn(), fmt::format("UPDATE orders SET ordered_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-1 hour')"
                             " WHERE id = {}", sold));
    auto events = ledger_run();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(pushes(events[0]), c.sent_again ? fmt::format("{0}:8:pending {1}:8:pending", single, other)
                                              : fmt::format("{}:8:pending", other));
  }
}

// Whether a sold offer was pushed after its sale is asked inside the run's
// write transaction, once per offer: it must seek the offer's stamped
// pushes, never walk the whole push history (which nothing trims).
TEST_F(WarehouseRepository, LedgerAsksAboutAnOffersPushesThroughItsIndex) {
  auto a = product("A", 10);
  auto single = offer("O1");
  link(single, {a});
  link(offer("O2"), {a});
  set_sync(a, true);
  ok(save_warehouse_sync_mode(conn(), 1, StockSyncMode::OnOrders));
  order("Z1", {{"O1", 2}});
  for (bool analyzed : {false, true}) {
    SCOPED_TRACE(analyzed ? "with statistics" : "without statistics");
    if (analyzed) {
      order("Z2", {{"O1", 1}});
      exec(conn(), "ANALYZE");
    }
    std::vector<std::string> statements;
    sqlite3_trace_v2(
        conn().handle(), SQLITE_TRACE_STMT,
        [](unsigned, void* seen, void* stmt, void*) {
          static_cast<std::vector<std::string>*>(seen)->push_back(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)));
          return 0;
        },
        &statements);
    auto run = apply_order_stock_sync(conn(), 1);
    sqlite3_trace_v2(conn().handle(), 0, nullptr, nullptr);
    ASSERT_TRUE(run.has_value()) << run.error().full_text();
    int asked = 0;
    for (const auto& sql : statements) {
      if (sql.find("eo.sent_at") == std::string::npos) continue;
      ++asked;
      auto rows = query_row_list(conn(), "EXPLAIN QUERY PLAN " + sql, {1, 1, "[]"},
                                 [](const Row& r) { return r.column_text(3); });
      ASSERT_TRUE(rows.has_value()) << rows.error().full_text();
      std::string plan;
      for (const auto& row : *rows) plan += row + "\n";
      EXPECT_NE(plan.find("INDEX warehouse_event_offers_offer_sent_idx (owner_id=? AND offer_id=?"), std::string::npos)
          << plan;
      EXPECT_EQ(plan.find("SCAN eo"), std::string::npos) << plan;
    }
    EXPECT_GE(asked, 1);
  }
}

TEST_F(WarehouseRepository, AnOrderSyncedAgainAfterItsDeletionIsNotTakenTwice) {
  auto a = product("A", 10);
  auto o = offer("O1");
  link(o, {a});
  ok(save_warehouse_sync_mode(conn(), 1, StockSyncMode::OnOrders));
  auto first = order("Z1", {{"O1", 3}});
  ledger_run();
  EXPECT_EQ(quantity(a), 7);
  // The storage clean-up deletes the finished order; the next sync brings it back.
  set_order_status(first, "shipped");
  exec(conn(), fmt::format("DELETE FROM orders WHERE id = {}", first));
  auto again = order("Z1", {{"O1", 3}}, "shipped");
  EXPECT_TRUE(value_of(is_order_stock_sync_due(conn(), 1)));
  EXPECT_TRUE(ledger_run().empty());
  EXPECT_EQ(quantity(a), 7);
  EXPECT_EQ(text_scalar(conn(), fmt::format("SELECT state FROM warehouse_order_stock_ledger WHERE order_id = {}", again)),
            "applied");
  // Its cancellation still gives the pieces back.
  set_order_status(again, "cancelled");
  ledger_run();
  EXPECT_EQ(quantity(a), 10);
}

TEST_F(WarehouseRepository, LedgerRunWithoutCheckpointFailsAndUndoesReconciliation) {
  auto a = product("A", 10);
  auto o = offer("O1");
  link(o, {a});
  ok(save_warehouse_sync_mode(conn(), 1, StockSyncMode::OnOrders));
  auto z = order("Z1", {{"O1", 1}});
  ledger_run();
  set_order_status(z, "cancelled");
  exec(conn(), "DELETE FROM owner_settings WHERE key = 'warehouse_order_stock_sync_checkpoint'");
  EXPECT_EQ(failure_of(apply_order_stock_sync(conn(), 1)),
            "synchronizacja stanów wymaga wcześniejszego ustawienia punktu początkowego");
  EXPECT_EQ(quantity(a), 9);
  ok(save_warehouse_sync_mode(conn(), 1, StockSyncMode::Off));
  EXPECT_TRUE(value_of(run_order_stock_ledger(conn(), 1)).empty());
}

// Catalogue and event log --------------------------------------------------------------

TEST_F(WarehouseRepository, CataloguePageFiltersByStockAndSearch) {
  auto low = product("Kubek Łódź", 3);
  auto out = product("Talerz", 0);
  product("Miska", 50);
  records::GetWarehouseProductsParams p{"", records::StockFilter::Low, 0, 50};
  auto page = value_of(query_warehouse_products_page(conn(), 1, p));
  ASSERT_EQ(page.total, 1u);
  EXPECT_EQ(page.rows[0].id, low);
  p.stock = records::StockFilter::Out;
  page = value_of(query_warehouse_products_page(conn(), 1, p));
  ASSERT_EQ(page.total, 1u);
  EXPECT_EQ(page.rows[0].id, out);
  p.stock = records::StockFilter::All;
  p.search = "lodz kub";
  page = value_of(query_warehouse_products_page(conn(), 1, p));
  ASSERT_EQ(page.total, 1u);
  EXPECT_EQ(page.rows[0].id, low);
  auto found = value_of(search_warehouse_products(conn(), 1, {"  ", 500, 0}));
  EXPECT_EQ(found.total, 3u);
  EXPECT_EQ(found.rows.at(0).name, "Kubek Łódź");
}

TEST_F(WarehouseRepository, DeletingAProductRemovesDeliveriesLeftWithoutLines) {
  auto a = product("A", 0);
  auto b = product("B", 0);
  auto alone = value_of(accept_warehouse_delivery(conn(), 1, std::nullopt, {"2026-12-01", "H", {{a, 1}}}, "k1"));
  auto shared = value_of(accept_warehouse_delivery(conn(), 1, std::nullopt, {"2026-12-01", "H", {{a, 1}, {b, 1}}}, "k2"));
  auto deleted = value_of(delete_warehouse_products(conn(), 1, records::DeleteProductIds{{a}}));
  EXPECT_EQ(deleted.deleted, 1u);
  EXPECT_EQ(scalar(conn(), fmt::format("SELECT count(*) FROM warehouse_deliveries WHERE id = {}", alone.delivery_id)), 0);
  EXPECT_EQ(scalar(conn(), fmt::format("SELECT count(*) FROM warehouse_delivery_lines WHERE delivery_id = {}",
                                       shared.delivery_id)), 1);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_delivery_accept_keys"), 1);
  EXPECT_EQ(quantity(b), 1);
  auto none = value_of(delete_warehouse_products(conn(), 1, records::DeleteProductFilter{"", records::StockFilter::All, {b}}));
  EXPECT_EQ(none.deleted, 0u);
}

TEST_F(WarehouseRepository, EventLogFindsProductsByTheirNameAtTheTime) {
  auto a = product("Kubek", 0);
  auto accepted = value_of(accept_warehouse_delivery(conn(), 1, std::nullopt, {"2026-12-01", "H", {{a, 2}}}, "k"));
  exec(conn(), fmt::format("UPDATE warehouse_products SET name = 'Dzbanek' WHERE id = {}", a));
  auto reverted = value_of(revert_warehouse_delivery(conn(), 1, accepted.delivery_id));
  records::GetWarehouseEventsParams p{"kubek", records::EventStatusFilter::All, records::EventSort::Newest, 20, 0, {}};
  auto page = value_of(query_warehouse_events_page(conn(), 1, p));
  ASSERT_EQ(page.total, 1u);
  EXPECT_EQ(page.rows[0].id, accepted.event_id);
  p.search = "nic";
  p.searchTypes = {EventType::Revert};
  page = value_of(query_warehouse_events_page(conn(), 1, p));
  ASSERT_EQ(page.total, 1u);
  EXPECT_EQ(page.rows[0].id, reverted);
  auto detail = value_of(load_warehouse_event(conn(), 1, reverted));
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->type, EventType::Revert);
  ASSERT_EQ(detail->changes.size(), 1u);
  EXPECT_EQ(detail->changes[0].name, "Dzbanek");
  EXPECT_EQ(detail->changes[0].stockAfter, 0);
  EXPECT_FALSE(value_of(load_warehouse_event(conn(), 2, reverted)).has_value());
}

// ---- Writes beside a warehouse import ------------------------------------------------

// Each writer of the owner's warehouse, at each phase of an import that
// replaces it: while it stages (refused at once naming the import, or, for
// the order ledger, put off to its next run), while it swaps (the write waits
// for the swap's lock and then meets the imported warehouse), and after it.
// Every one ends told or applied, and the rows say which: nothing answered
// "saved" is missing afterwards.
TEST_F(WarehouseRepository, EveryWriteBesideAnImportIsToldOrApplied) {
  enum class Phase { Staging, Swapping, After };
  struct Writer {
    const char* name;
    // The write, on a connection of its own; the old product's id.
    std::function<Status(Connection&, std::int64_t)> write;
  };
  const Writer writers[] = {
      {"product save",
       [](Connection& c, std::int64_t id) -> Status {
         records::UpdateWarehouseProductInput in{"Zmieniony", "Z", std::nullopt, 10, 10, std::nullopt, false};
         auto r = update_warehouse_product(c, 1, id, in, std::nullopt);
         if (!r) return fail(r.error());
         return {};
       }},
      {"stock change",
       [](Connection& c, std::int64_t id) -> Status {
         records::ProductSettingsInput in;
         in.stockQuantity = 42;
         auto r = save_warehouse_product_settings(c, 1, id, in);
         if (!r) return fail(r.error());
         return {};
       }},
      {"delete",
       [](Connection& c, std::int64_t id) -> Status {
         auto r = delete_warehouse_products(c, 1, records::DeleteProductIds{{id}});
         if (!r) return fail(r.error());
         // The answer counts what went: none is told as none.
         if (r->deleted == 0) return fail(AppError::fixed("nic nie usunięto"));
         return {};
       }},
      {"delivery",
       [](Connection& c, std::int64_t id) -> Status {
         records::DeliveryDraft draft{"2026-12-01", "Hurtownia", {{id, 5}}};
         auto r = accept_warehouse_delivery(c, 1, std::nullopt, draft, "dostawa-1");
         if (!r) return fail(r.error());
         return {};
       }},
      {"order sync's deduction",
       [](Connection& c, std::int64_t) -> Status {
         auto r = apply_order_stock_sync(c, 1);
         if (!r) return fail(r.error());
         return {};
       }},
  };
  const std::string file =
      R"({"format":"vestrano-magazyn","version":1,"exportedAt":"x","catalog":[{"key":1,"name":"Nowy","sku":"N",)"
      R"("ean":null,"quantity":5,"lowStockThreshold":0,"syncStock":true}],"yards":[]})";
  for (const auto phase : {Phase::Staging, Phase::Swapping, Phase::After}) {
    for (const auto& writer : writers) {
      SCOPED_TRACE(fmt::format("{} while the import {}", writer.name,
                               phase == Phase::Staging ? "stages" : phase == Phase::Swapping ? "swaps" : "is over"));
      exec(conn(), "DELETE FROM warehouse_products; DELETE FROM warehouse_order_stock_ledger;"
                   " DELETE FROM warehouse_order_stock_pending; DELETE FROM orders; DELETE FROM offers;"
                   " DELETE FROM owner_settings WHERE key LIKE 'warehouse%'");
      const auto old_product = product("Stary", 10);
      link(offer("O1"), {old_product});
      ok(save_warehouse_sync_mode(conn(), 1, StockSyncMode::OnOrders));
      order("Z1", {{"O1", 2}});
      auto other = get_pooled_connection(db_);
      ASSERT_TRUE(other.has_value());
      std::optional<Status> outcome;
      std::thread waiting;
      set_backup_import_steps_for_testing([&](std::string_view step) {
        if (phase == Phase::Staging && step == "staged" && !outcome) outcome = writer.write(**other, old_product);
        // The swap holds the write lock: the write waits for it on a thread
        // of its own and runs once the swap has committed.
        if (phase == Phase::Swapping && step == "swapping" && !waiting.joinable())
          waiting = std::thread([&] { outcome = writer.write(**other, old_product); });
      });
      auto imported = import_warehouse_backup(conn(), 1, dir_.path() / "warehouse-images", BackupSource{-1, file},
                                              file.size());
      set_backup_import_steps_for_testing({});
      if (waiting.joinable()) waiting.join();
      ASSERT_TRUE(imported.has_value()) << imported.error().full_text();
      if (phase == Phase::After) outcome = writer.write(**other, old_product);
      ASSERT_TRUE(outcome.has_value());
      const auto imported_product = scalar(conn(), "SELECT id FROM warehouse_products WHERE name = 'Nowy'");
      EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_products WHERE owner_id = 1"), 1)
          << "the imported catalogue alone: the old product's write went nowhere";
      EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_deliveries"), 0);
      EXPECT_EQ(quantity(imported_product), 5);
      const bool ledger = std::string_view(writer.name) == "order sync's deduction";
      if (!ledger) {
        // The old product is gone whenever the write meets it: it is told,
        // never answered "saved".
        ASSERT_FALSE(outcome->has_value());
        if (phase == Phase::Staging) {
          EXPECT_TRUE(err::is_warehouse_import_running(outcome->error())) << outcome->error().full_text();
          EXPECT_EQ(map_db_task_error("warehouse/test", outcome->error()), "err_warehouse_import_running");
        }
        continue;
      }
      ok(*outcome);
      // The ledger: while staging it took nothing and the order stays due;
      // otherwise it met the imported catalogue, which links no offer yet.
      EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_order_stock_ledger"), phase == Phase::Staging ? 0 : 1);
      // Linked again by the seller, the imported product takes the order
      // that waited for the swap.
      link(scalar(conn(), "SELECT id FROM offers WHERE external_id = 'O1'"), {imported_product});
      value_of(apply_order_stock_sync(conn(), 1));
      EXPECT_EQ(quantity(imported_product), phase == Phase::Staging ? 3 : 5);
      EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_order_stock_ledger WHERE state = 'applied'"), 1);
    }
  }
}

// The guard holds the owner's warehouse only: another seller's writes go on
// while one seller's import stages, and so does the same seller's warehouse
// once the import ended without its swap (its staging no longer running).
TEST_F(WarehouseRepository, AnImportHoldsOnlyItsOwnersWarehouseAndOnlyWhileItRuns) {
  const auto mine = product("Mój", 1);
  testing::sign_in(conn(), 2);
  records::NewProductInput in{"Cudzy", "", std::nullopt, 1, std::nullopt};
  const auto theirs = value_of(create_warehouse_product(conn(), 2, in, std::nullopt));
  exec(conn(), "INSERT INTO warehouse_import_stagings (id, owner_id, folder) VALUES ('s', 1, '/nic')");
  records::ProductSettingsInput stock;
  stock.stockQuantity = 7;
  auto refused = save_warehouse_product_settings(conn(), 1, mine, stock);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(map_db_task_error("warehouse/test", refused.error()), "err_warehouse_import_running");
  EXPECT_EQ(quantity(mine), 1);
  value_of(save_warehouse_product_settings(conn(), 2, theirs, stock));
  EXPECT_EQ(quantity(theirs), 7);
  exec(conn(), "UPDATE warehouse_import_stagings SET running = 0");
  value_of(save_warehouse_product_settings(conn(), 1, mine, stock));
  EXPECT_EQ(quantity(mine), 7);
}

// Every table whose rows the import's swap replaces is guarded against the
// writes of its three kinds; an offer link only against the two that the
// swap would undo (the swap removes every link, and the offers sync removes
// the links of the offers it deletes, import or not).
TEST_F(WarehouseRepository, EveryTableTheImportReplacesIsGuarded) {
  for (const auto* table : {"warehouse_products", "warehouse_product_offers", "warehouse_deliveries",
                            "warehouse_delivery_lines", "warehouse_delivery_accept_keys", "warehouse_yards",
                            "warehouse_map_objects", "warehouse_placements"}) {
    SCOPED_TRACE(table);
    EXPECT_EQ(scalar(conn(), fmt::format("SELECT count(*) FROM sqlite_schema WHERE type = 'trigger' AND tbl_name = '{}'"
                                         " AND name LIKE '%import_guard%' AND sql LIKE '%err_warehouse_import_running%'",
                                         table)),
              std::string_view(table) == "warehouse_product_offers" ? 2 : 3);
  }
  // An offer deleted while the import stages takes its links with it.
  const auto product_id = product("P", 1);
  const auto offer_id = offer("O1");
  link(offer_id, {product_id});
  exec(conn(), "INSERT INTO warehouse_import_stagings (id, owner_id, folder) VALUES ('s', 1, '/nic')");
  exec(conn(), fmt::format("DELETE FROM offers WHERE id = {}", offer_id));
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_product_offers"), 0);
}

// The components stored before their names were kept take them from their
// product, or, where it is gone, from its latest stock event.
TEST(ReturnComponentNamesMigration, ComponentsTakeTheNamesTheirProductsLeft) {
  testing::TempDir dir;
  const auto path = dir.file("vestrano.sqlite3");
  {
    auto conn = testing::open_before_migration(path, "471_return_component_names");
    ASSERT_TRUE(conn.has_value());
    testing::sign_in(**conn, 1);
    // The rows alone, without the returns and events they belong to.
    exec(**conn, "PRAGMA foreign_keys = OFF");
    exec(**conn, "INSERT INTO warehouse_products (id, owner_id, name, sku) VALUES (7, 1, 'Kubek', 'KB');"
                 "INSERT INTO warehouse_event_products (owner_id, event_id, product_id, name, sku, stock_before,"
                 " stock_after) VALUES (1, 1, 8, 'Stara podstawka', 'SP', 1, 2), (1, 2, 8, 'Podstawka', 'P', 2, 3);"
                 "INSERT INTO return_item_products (owner_id, return_id, item_id, product_id, pieces) VALUES"
                 " (1, 1, 'i1', 7, 1), (1, 1, 'i1', 8, 2), (1, 1, 'i1', 9, 1)");
  }
  auto pool = open_database_pool(path);
  ASSERT_TRUE(pool.has_value()) << pool.error().full_text();
  auto conn = get_pooled_connection(*pool);
  ASSERT_TRUE(conn.has_value());
  EXPECT_EQ(text_scalar(**conn, "SELECT group_concat(product_id || ':' || name || ':' || sku, ' ') FROM"
                                " (SELECT * FROM return_item_products ORDER BY product_id)"),
            "7:Kubek:KB 8:Podstawka:P 9::");
}

}  // namespace
}  // namespace vestrano::db::warehouse
