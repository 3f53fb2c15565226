/*
 * Runs SQL against a migrated database to check what the schema itself enforces: constraints,
 * cascades, triggers, views, search tables and the indexes the planner picks. The fixture seeds
 * owners and an account, and its helpers turn a refused statement, a query plan or a search into a
 * value to compare. Statements inside a test build on the rows left by earlier ones, so their
 * order matters. Refusals are often compared word for word, which makes the text of a constraint
 * or trigger message part of what is tested. The last tests check how stored codes map to enums
 * and back.
 */
#include <gtest/gtest.h>

#include "db/enum_columns.hpp"
#include "db/jobs.hpp"
#include "db/pool.hpp"
#include "support.hpp"

namespace vestrano::db {
namespace {

using testing::exec;
using testing::scalar;
using testing::text_scalar;

// A migrated database with owner 1 and an Allegro account 1.
struct Schema : testing::MigratedDatabase {
  void SetUp() override {
    MigratedDatabase::SetUp();
    // A fatal assertion in the base SetUp leaves just that function, so without this check the
    // seed would run on a database that was never made ready.
    if (HasFatalFailure()) return;
    // Owner 2 gets no account, so a row that pairs owner 2 with account 1 fails on the pair and
    // not for want of an owner. Integration id 10 differs from account id 1, so the two cannot be
    // mixed up unnoticed.
    exec(*c, R"(INSERT INTO vestrano_accounts (id) VALUES (1), (2);
      INSERT INTO accounts (id, owner_id, integration_id, platform, account) VALUES (1, 1, 10, 'allegro', 'sklep');)");
  }
  // Runs a statement that must fail and returns its error text. If it succeeds, that is recorded
  // as a failure and the empty string returned also fails the caller's comparison, while the test
  // goes on.
  std::string refused(std::string_view sql) {
    auto r = c->execute_batch(sql);
    EXPECT_FALSE(r.has_value()) << sql;
    return r ? std::string() : r.error().text();
  }
  std::string plan(std::string_view sql) {
    // Column 3 of EXPLAIN QUERY PLAN is the readable detail, where SQLite names the index it uses.
    // A query that fails to prepare is reported below and gives an empty plan, so the caller's
    // search for the name fails too.
    auto rows = query_row_list(*c, "EXPLAIN QUERY PLAN " + std::string(sql), {},
                               [](const Row& r) { return r.column_text(3); });
    EXPECT_TRUE(rows.has_value()) << (rows ? "" : rows.error().full_text());
    std::string all;
    for (auto& line : rows.value_or(std::vector<std::string>{})) all += line + "\n";
    return all;
  }
  void add_order(int id, std::string_view name, std::string_view city, std::string_view status = "to-ship") {
    // The id also becomes the external id and the day: 2 gives 'EXT-2' and '2026-01-02'. Ids must
    // therefore stay between 1 and 9, and since the texts are pasted between quotes they must not
    // hold an apostrophe.
    exec(*c, "INSERT INTO orders (id, owner_id, account_id, external_id, ordered_at, status, courier_name, "
             "customer_name, customer_city, amount_minor) VALUES (" + std::to_string(id) + ", 1, 1, 'EXT-" +
             std::to_string(id) + "', '2026-01-0" + std::to_string(id) + "T00:00:00.000Z', '" + std::string(status) +
             "', 'InPost', '" + std::string(name) + "', '" + std::string(city) + "', 100)");
  }
  std::int64_t order_matches(std::string_view search) {
    // The search text must be one that build_fts_phrase gives a phrase for, as the result is
    // dereferenced unchecked.
    auto phrase = build_fts_phrase(search);
    auto n = query_one_row(*c, "SELECT count(*) FROM orders_fts WHERE orders_fts MATCH ?1", {*phrase},
                           [](const Row& r) { return r.column_i64(0); });
    // A failed query gives -1, which cannot be taken for a search without matches.
    return n.value_or(-1);
  }
};

TEST_F(Schema, OrderSearchFoldsPolishLettersAndFollowsItsLines) {
  add_order(1, "Łukasz Żółć", "Łódź");
  exec(*c, "INSERT INTO order_items (id, order_id, offer_id, offer_name, sku) VALUES (1, 1, 'OF-9', 'Kubek gliniany', 'KUB-7')");
  // Unicode has no decomposition of ł into l and an accent, so stripping accents alone would not
  // make this match.
  EXPECT_EQ(order_matches("lodz"), 1);
  add_order(3, "Jan", "lodz");  // typed without Polish letters, found by a search that has them
  EXPECT_EQ(order_matches("Łódź"), 2);
  exec(*c, "DELETE FROM orders WHERE id = 3");
  EXPECT_EQ(order_matches("LUKASZ zolc"), 1);
  EXPECT_EQ(order_matches("glinian"), 1);  // prefix of a line's title
  // A hyphen is not part of a plain word in FTS5 query syntax, so this search and the next also
  // check that build_fts_phrase makes such text usable. They show that a line's sku and the
  // order's external id are indexed as well.
  EXPECT_EQ(order_matches("kub-7"), 1);
  EXPECT_EQ(order_matches("EXT-1"), 1);
  // A status change does not touch the index; a moved line re-indexes both orders.
  add_order(2, "Anna", "Kraków");
  exec(*c, "UPDATE orders SET status = 'shipped' WHERE id = 1; UPDATE order_items SET order_id = 2 WHERE id = 1");
  // Goes round order_matches to tie the match to one row: the rowid of the index is the order's
  // id. The line's title must now be found under order 2 and, below, no longer under order 1.
  EXPECT_EQ(scalar(*c, "SELECT count(*) FROM orders_fts WHERE orders_fts MATCH '\"gliniany\"' AND rowid = 2"), 1);
  EXPECT_EQ(scalar(*c, "SELECT count(*) FROM orders_fts WHERE orders_fts MATCH '\"gliniany\"' AND rowid = 1"), 0);
  // Order 1 has no lines by now and order 2 has one; both must leave the index empty behind them.
  exec(*c, "DELETE FROM orders");
  EXPECT_EQ(scalar(*c, "SELECT count(*) FROM orders_fts"), 0);
}

TEST_F(Schema, OfferWarehouseAndDeliverySearchesFold) {
  exec(*c, R"(INSERT INTO offers (id, owner_id, account_id, external_id, title, sku, status, price_minor, quantity)
                VALUES (1, 1, 1, 'E1', 'Pamiątka z Łodzi', 'S', 'active', 1, 1);
              INSERT INTO warehouse_products (id, owner_id, name, sku, ean) VALUES (1, 1, 'Szkło Łódź', 'SK', '590');
              INSERT INTO warehouse_deliveries (owner_id, delivery_date, supplier, status)
                VALUES (1, '2026-01-02', 'PÓŁNOC sp. z o.o.', 'draft');)");
  // A table name cannot be a bound parameter, so it is pasted in, while the phrase is bound. Used
  // on the left of MATCH, the name of an FTS5 table stands for its columns together, so a hit in
  // whichever column counts.
  auto count = [&](std::string_view table, std::string_view text) {
    return query_one_row(*c, "SELECT count(*) FROM " + std::string(table) + " WHERE " + std::string(table) + " MATCH ?1",
                         {*build_fts_phrase(text)}, [](const Row& r) { return r.column_i64(0); })
        .value_or(-1);
  };
  EXPECT_EQ(count("offers_fts", "lodzi"), 1);
  EXPECT_EQ(count("warehouse_products_fts", "lodz"), 1);
  EXPECT_EQ(count("warehouse_deliveries_fts", "polnoc"), 1);
  // The old title's words have to leave the index as well as the new ones enter it; the next two
  // counts check one each.
  exec(*c, "UPDATE offers SET title = 'Kubek' WHERE id = 1");
  EXPECT_EQ(count("offers_fts", "lodzi"), 0);
  EXPECT_EQ(count("offers_fts", "kubek"), 1);
}

TEST_F(Schema, OrderRowsAndViews) {
  add_order(1, "A", "B", "cancelled");
  add_order(2, "A", "B", "unpaid");
  // Order 1 already holds 'EXT-1' for this owner and account, and the message names the three
  // columns that are unique together.
  EXPECT_EQ(refused("INSERT INTO orders (owner_id, account_id, external_id, ordered_at, status, courier_name, "
                    "customer_name, customer_city, amount_minor) VALUES (1, 1, 'EXT-1', 'x', 'unpaid', 'c', 'n', 'c', 1)"),
            "UNIQUE constraint failed: orders.owner_id, orders.account_id, orders.external_id");
  // The external id is left out, and NULLs do not collide in a UNIQUE constraint, so the spelling
  // 'to_ship' is what gets refused: stored codes use a hyphen.
  EXPECT_EQ(refused("INSERT INTO orders (owner_id, account_id, ordered_at, status, courier_name, "
                    "customer_name, customer_city, amount_minor) VALUES (1, 1, 'x', 'to_ship', 'c', 'n', 'c', 1)"),
            "CHECK constraint failed: status IN ('unpaid', 'to-ship', 'shipped', 'cancelled')");
  // Another owner's id with this owner's account is refused by the composite key.
  EXPECT_EQ(refused("INSERT INTO orders (owner_id, account_id, ordered_at, status, courier_name, "
                    "customer_name, customer_city, amount_minor) VALUES (2, 1, 'x', 'unpaid', 'c', 'n', 'c', 1)"),
            "FOREIGN KEY constraint failed");
  // By id the list would be "1,2"; the rank puts unpaid order 2 before cancelled order 1.
  EXPECT_EQ(text_scalar(*c, "SELECT group_concat(id) FROM (SELECT id FROM v_orders ORDER BY status_rank)"), "2,1");
  // The line's image and link are both empty, while the offer with the same external id has both,
  // so the view's treatment of each can be told apart.
  exec(*c, R"(INSERT INTO order_items (order_id, offer_id, offer_name, img_url, offer_url) VALUES (1, 'X1', 't', '', '');
              INSERT INTO offers (owner_id, account_id, external_id, title, sku, status, price_minor, quantity, thumbnail_url, url)
                VALUES (1, 1, 'X1', 'o', 's', 'active', 1, 1, 'thumb.jpg', 'https://o');)");
  // For the image, the empty text counts as missing and the offer's thumbnail takes its place.
  EXPECT_EQ(text_scalar(*c, "SELECT img_url FROM v_order_items"), "thumb.jpg");
  EXPECT_EQ(text_scalar(*c, "SELECT offer_url FROM v_order_items"), "");  // an empty link stays empty
  // The line was inserted without a quantity and counts as one piece.
  EXPECT_EQ(scalar(*c, "SELECT item_quantity FROM v_orders WHERE id = 1"), 1);
  // '[1]' is valid JSON but an array, not an object. The first 23 characters are exactly "CHECK
  // constraint failed", so the comparison does not depend on the wording of the constraint.
  EXPECT_EQ(refused("INSERT INTO order_details (order_id, owner_id, delivery_method, delivery_name, delivery_street, "
                    "delivery_postal_code, delivery_city, delivery_country, payment_status, payment_method, extra) "
                    "VALUES (1, 1, 'm', 'n', 's', 'p', 'c', 'PL', 'paid', 'x', '[1]')").substr(0, 23),
            "CHECK constraint failed");
  exec(*c, "DELETE FROM orders WHERE id = 1");
  EXPECT_EQ(scalar(*c, "SELECT count(*) FROM order_items"), 0);
  // Order 2 and the offer still belong to the account, and it cannot go while they do. Its lesser
  // belongings do go with it, as OwnersAccountsSettingsAndRates shows for store links.
  EXPECT_EQ(refused("DELETE FROM accounts WHERE id = 1"), "FOREIGN KEY constraint failed");
}

TEST_F(Schema, OfferKindsJobsAndListings) {
  // Sets up three kinds of offers: 10 is a job's base, with a job but no template; 11 is a draft
  // made from it, with both; 12 is a listed offer with an external id and no job. The job_listings
  // row records that base 10 led to offer 12.
  exec(*c, R"(INSERT INTO multi_listing_jobs (id, owner_id, total) VALUES (1, 1, 2);
    INSERT INTO offers (id, owner_id, account_id, job_id, title, sku, price_minor, quantity) VALUES (10, 1, 1, 1, 'base', 's', 1, 1);
    INSERT INTO offers (id, owner_id, account_id, job_id, template_offer_id, status, title, sku, price_minor, quantity)
      VALUES (11, 1, 1, 1, 10, 'draft', 'draft', 's', 1, 1);
    INSERT INTO offers (id, owner_id, account_id, external_id, status, title, sku, price_minor, quantity)
      VALUES (12, 1, 1, 'L1', 'active', 'listed', 's', 1, 1);
    INSERT INTO job_listings (owner_id, job_id, template_offer_id, account_id, offer_id, was_listed, listed_at)
      VALUES (1, 1, 10, 1, 12, 1, '2026-01-01');)");
  // A draft that has a job but names no template fits none of the three kinds.
  EXPECT_EQ(refused("INSERT INTO offers (owner_id, account_id, job_id, status, title, sku, price_minor, quantity) "
                    "VALUES (1, 1, 1, 'draft', 't', 's', 1, 1)").substr(0, 23),
            "CHECK constraint failed");
  // The job's total is 2, so 3 done is one too many.
  EXPECT_EQ(refused("UPDATE multi_listing_jobs SET done = 3"), "CHECK constraint failed: done >= 0 AND done <= total");
  // The record outlives the listed offer: its offer_id is cleared and was_deleted set, so what was
  // listed from the base is still known.
  exec(*c, "DELETE FROM offers WHERE id = 12");
  EXPECT_EQ(scalar(*c, "SELECT count(*) FROM job_listings WHERE offer_id IS NULL AND was_deleted = 1"), 1);
  exec(*c, "DELETE FROM offers WHERE id = 10");  // the base takes its draft and its records
  // Offer 12 went above, so a count of 0 means that draft 11 left together with base 10.
  EXPECT_EQ(scalar(*c, "SELECT count(*) FROM offers"), 0);
  EXPECT_EQ(scalar(*c, "SELECT count(*) FROM job_listings"), 0);
}

TEST_F(Schema, ShippingConstraints) {
  add_order(1, "A", "B");
  EXPECT_EQ(refused("INSERT INTO shipments (owner_id, mode, carrier, recipient_name, recipient_city) "
                    "VALUES (1, 'manual', 'x', 'n', 'c')").substr(0, 23), "CHECK constraint failed");
  // op2 and op3 are both pending without an order and both are accepted, because NULLs count as
  // different in a unique index. op1 is the pending operation that order 1 is allowed.
  exec(*c, R"(INSERT INTO shipments (id, owner_id, order_id, mode, account_id, carrier, service_name) VALUES (1, 1, 1, 'carrier', 1, 'inpost', 'P');
              INSERT INTO shipment_parcels (shipment_id, position, tracking_number) VALUES (1, 0, 'T');
              INSERT INTO shipment_send_operations (owner_id, operation_id, order_id, state, result_json) VALUES (1, 'op1', 1, 'pending', NULL);
              INSERT INTO shipment_send_operations (owner_id, operation_id, order_id, state, result_json) VALUES (1, 'op2', NULL, 'pending', NULL);
              INSERT INTO shipment_send_operations (owner_id, operation_id, order_id, state, result_json) VALUES (1, 'op3', NULL, 'pending', NULL);)");
  EXPECT_EQ(refused("INSERT INTO shipment_send_operations (owner_id, operation_id, order_id, state, result_json) VALUES (1, 'op4', 1, 'pending', NULL)"),
            "UNIQUE constraint failed: shipment_send_operations.owner_id, shipment_send_operations.order_id");
  // Once op1 is done it no longer takes up the order's place, so a new pending operation fits. The
  // id 'op4' is free to use, since the refused insert left no row.
  exec(*c, "UPDATE shipment_send_operations SET state = 'done', result_json = '{}' WHERE operation_id = 'op1';"
           "INSERT INTO shipment_send_operations (owner_id, operation_id, order_id, state, result_json) VALUES (1, 'op4', 1, 'pending', NULL)");
  // The parentheses just keep each pair readable and are cut off by the substr: the first becomes
  // '7:5', '09:00'. Refused are a time with a one-digit minute, a start without an end, and an
  // hour without its leading zero. The check sees that the insert fails but not why, so the other
  // values have to be ones the table accepts.
  for (auto bad : {"('7:5', '09:00')", "('07:00', NULL)", "('7:00', '09:00')"})
    EXPECT_FALSE(c->execute_batch(std::string("INSERT INTO courier_pickups (owner_id, account_id, service_id, carrier, "
                                              "pickup_date, time_from, time_to, shipment_count, fee_kind, address_street, "
                                              "address_city, address_country) VALUES (1, 1, 1, 'x', '2026-01-01', ") +
                                  std::string(bad).substr(1, std::string(bad).size() - 2) +
                                  ", 1, 'free', 's', 'c', 'PL')")
                     .has_value())
        << bad;
  exec(*c, "INSERT INTO parcel_presets (owner_id, name, weight, length, width, height, is_default) VALUES (1, 'a', 2, 1, 1, 1, 1)");
  // The names differ, so it is the second default that collides. The message names owner_id alone:
  // an owner has one default preset at most.
  EXPECT_EQ(refused("INSERT INTO parcel_presets (owner_id, name, weight, length, width, height, is_default) "
                    "VALUES (1, 'b', 2, 1, 1, 1, 1)"),
            "UNIQUE constraint failed: parcel_presets.owner_id");
  exec(*c, "DELETE FROM orders WHERE id = 1");
  // The parcel refers to the shipment and the shipment to the order, so 0 here means that the
  // deletion went down both steps.
  EXPECT_EQ(scalar(*c, "SELECT count(*) FROM shipment_parcels"), 0);
}

TEST_F(Schema, WarehouseTriggersAndCounters) {
  // Neither a status nor counters are given for the event; what is read back below comes from the
  // schema.
  exec(*c, R"(INSERT INTO warehouse_products (id, owner_id, name, quantity) VALUES (1, 1, 'P', 5);
    INSERT INTO warehouse_events (id, owner_id, type) VALUES (1, 1, 'delivery');
    INSERT INTO warehouse_event_products (owner_id, event_id, product_id, name, sku, stock_before, stock_after)
      VALUES (1, 1, 1, 'P', '', 0, 5);)");
  // Reads as status 'success', total 1 and done 1: the event has one product and no offer to wait
  // for.
  EXPECT_EQ(text_scalar(*c, "SELECT status || total || done FROM warehouse_events"), "success11");
  // An offer still to be updated reopens the event. Offer 99 does not exist, so these rows do not
  // depend on a live offer.
  exec(*c, "INSERT INTO warehouse_event_offers (id, owner_id, event_id, product_id, offer_id, platform, account, quantity) "
           "VALUES (1, 1, 1, 1, 99, 'allegro', 'a', 5)");
  EXPECT_EQ(text_scalar(*c, "SELECT status || done FROM warehouse_events"), "running0");
  exec(*c, "UPDATE warehouse_event_offers SET status = 'error', error = 'x'");
  // A failed offer counts as done, since nothing more will happen to it, but it turns the whole
  // event to 'error'.
  EXPECT_EQ(text_scalar(*c, "SELECT status || done FROM warehouse_events"), "error1");
  EXPECT_EQ(refused("DELETE FROM warehouse_event_offers"), "warehouse_event_offers: usuwa się tylko całe zdarzenie");
  // The offer row that could not be deleted by itself does go when its event goes, and so do the
  // product rows.
  exec(*c, "DELETE FROM warehouse_events");
  EXPECT_EQ(scalar(*c, "SELECT count(*) FROM warehouse_event_products"), 0);

  // The rack has 4 levels counted from 0, so the product is placed on the top one, 3.
  exec(*c, R"(INSERT INTO warehouse_yards (id, owner_id, name) VALUES (1, 1, 'Y');
    INSERT INTO warehouse_map_objects (id, owner_id, yard_id, kind, code, levels, filled, note, x, y, width, height)
      VALUES ('r1', 1, 1, 'rack', 'R1', 4, '[false,false,false,false]', '', 0, 0, 1, 1);
    INSERT INTO warehouse_placements VALUES (1, 'r1', 1, 3);)");
  // Two points enclose no area. The zone added further down has three and is accepted.
  EXPECT_EQ(refused("INSERT INTO warehouse_map_objects (id, owner_id, yard_id, kind, points, name) "
                    "VALUES ('z', 1, 1, 'zone', '[[0,0],[1,1]]', 'Z')"),
            "CHECK constraint failed: warehouse_map_objects_shape");
  // With 2 levels left, level 3 is gone. The placement is not deleted: the product stays at the
  // rack with its level unknown. The filled list shrinks in the same statement, with one entry for
  // each level.
  exec(*c, "UPDATE warehouse_map_objects SET levels = 2, filled = '[false,false]'");
  EXPECT_EQ(scalar(*c, "SELECT count(*) FROM warehouse_placements WHERE level IS NULL"), 1);
  // The levels left are 0 and 1, so 2 is the first one out of range.
  EXPECT_EQ(refused("UPDATE warehouse_placements SET level = 2"),
            "warehouse_placements: brak palety/regału albo półka poza zakresem");
  // Moved to another owner, a placement is checked against that owner's place
  // of the same code (here a zone, which takes no products).
  exec(*c, R"(INSERT INTO warehouse_products (id, owner_id, name, quantity) VALUES (2, 2, 'P2', 1);
    INSERT INTO warehouse_yards (id, owner_id, name) VALUES (2, 2, 'Y2');
    INSERT INTO warehouse_map_objects (id, owner_id, yard_id, kind, points, name)
      VALUES ('r1', 2, 2, 'zone', '[[0,0],[1,1],[0,1]]', 'Z');)");
  // The product changes along with the owner, so that it belongs to owner 2 as well and the
  // refusal is about the place. The level is NULL by now and cannot be the one out of range.
  EXPECT_EQ(refused("UPDATE warehouse_placements SET owner_id = 2, product_id = 2"),
            "warehouse_placements: brak palety/regału albo półka poza zakresem");

  exec(*c, "INSERT INTO warehouse_deliveries (id, owner_id, delivery_date, supplier, status) VALUES (1, 1, '2026-01-01', 'S', 'received')");
  EXPECT_EQ(refused("UPDATE warehouse_deliveries SET status = 'draft'"), "warehouse_deliveries: niedozwolona zmiana statusu");
  // A received delivery cannot go back to a draft, but it can be reverted.
  exec(*c, "UPDATE warehouse_deliveries SET status = 'reverted'");
  // The status is not touched here and yet the same message comes: a reverted delivery does not
  // take a new supplier either.
  EXPECT_EQ(refused("UPDATE warehouse_deliveries SET supplier = 'T'"), "warehouse_deliveries: niedozwolona zmiana statusu");

  // Only stock changes move changed_at.
  exec(*c, "UPDATE warehouse_products SET changed_at = 'old'; UPDATE warehouse_products SET name = 'Q', quantity = 5");
  // Product 1 already has quantity 5, so writing 5 again is not a stock change. What counts is
  // whether the value differs, not whether the column is named in the UPDATE.
  EXPECT_EQ(text_scalar(*c, "SELECT changed_at FROM warehouse_products"), "old");
  // A reservation changes what is available, so it counts as a stock change. The new time cannot
  // be known beforehand, so the test checks just that the old one is gone.
  exec(*c, "UPDATE warehouse_products SET reserved = 1");
  EXPECT_NE(text_scalar(*c, "SELECT changed_at FROM warehouse_products"), "old");
}

TEST_F(Schema, WarehouseLinksAndEans) {
  // Offer 1 is a job's base and offer 2 a listed one. Offer 2 has an empty sku, and its details
  // give the same code twice, once with spaces around it; the checks below rest on both.
  exec(*c, R"(INSERT INTO multi_listing_jobs (id, owner_id) VALUES (1, 1);
    INSERT INTO offers (id, owner_id, account_id, job_id, title, sku, price_minor, quantity) VALUES (1, 1, 1, 1, 'b', 's', 1, 1);
    INSERT INTO offers (id, owner_id, account_id, external_id, status, title, sku, price_minor, quantity)
      VALUES (2, 1, 1, 'E2', 'active', 'bundle', '', 1, 1);
    INSERT INTO offer_details VALUES (2, 1, '{"productSet":[{"product":{"parameters":[{"id":225693,"values":[" 590 ","590"]}]}}]}');
    INSERT INTO warehouse_products (id, owner_id, name) VALUES (1, 1, 'P');)");
  // The base offer of a job is not on the main list of offers, so a trigger refuses to link a
  // product to it.
  EXPECT_EQ(refused("INSERT INTO warehouse_product_offers (owner_id, product_id, offer_id) VALUES (1, 1, 1)"),
            "warehouse_product_offers: oferta spoza listy głównej");
  // The same pair twice is allowed and gives two links.
  exec(*c, "INSERT INTO warehouse_product_offers (owner_id, product_id, offer_id) VALUES (1, 1, 2), (1, 1, 2)");
  // Seen from the product, the offer is listed once, while the offer's own view below keeps both
  // links.
  EXPECT_EQ(scalar(*c, "SELECT json_array_length(offers) FROM v_warehouse_products"), 1);
  EXPECT_EQ(scalar(*c, "SELECT json_array_length(linked_products) FROM v_warehouse_offer_candidates"), 2);
  // " 590 " and "590" are one code once trimmed, so the offer has a single EAN to show.
  EXPECT_EQ(text_scalar(*c, "SELECT ean FROM v_warehouse_offer_candidates"), "590");
  // An empty sku reads as NULL in the view, so it is not taken for a value.
  EXPECT_EQ(scalar(*c, "SELECT sku IS NULL FROM v_warehouse_offer_candidates"), 1);
  // The values are now " 590 " and "591". Two different codes leave no single EAN for the offer,
  // and the view gives NULL instead of picking one.
  exec(*c, "UPDATE offer_details SET data = json_set(data, '$.productSet[0].product.parameters[0].values[1]', '591')");
  EXPECT_EQ(scalar(*c, "SELECT ean IS NULL FROM v_warehouse_offer_eans"), 1);
}

TEST_F(Schema, ReturnsGeneratedColumnsAndView) {
  // Hands back the result unchecked, because some of the documents below must be refused and one
  // accepted.
  auto add = [&](std::string_view details) {
    return c->execute("INSERT INTO customer_returns (owner_id, account_id, reported_at, value_minor, currency, details_json) "
                      "VALUES (1, 1, 'x', 500, 'PLN', ?1)",
                      {details});
  };
  // Unlike the document accepted below, this one has no status.
  EXPECT_FALSE(add(R"({"type":"withdrawal","customerName":"A","handledByPlatform":false})").has_value());
  // Valid JSON, but an array where an object is needed.
  EXPECT_FALSE(add("[1]").has_value());
  // The checks after this one read the row, so the test stops here if it is missing.
  ASSERT_TRUE(add(R"({"type":"withdrawal","status":"completed","customerName":"A","handledByPlatform":true,
                      "refund":{"state":"done","settlement":{"mode":"partial","amount":{"amountMinor":0}}}})").has_value());
  // Reads as kind 'partial', amount 0 and handled_by_platform 1: the columns are drawn from the
  // JSON as it stands, with true as 1.
  EXPECT_EQ(text_scalar(*c, "SELECT refund_kind || amount_minor || handled_by_platform FROM customer_returns"), "partial01");
  // A partial refund of 0 gives nothing back, so the view calls it 'none' although the column
  // keeps 'partial'.
  EXPECT_EQ(text_scalar(*c, "SELECT refund_kind FROM v_returns"), "none");
  exec(*c, "INSERT INTO return_operations (owner_id, return_id, kind, state, request_json) VALUES (1, 1, 'refund', 'pending', '{}')");
  // A second pending refund for the same return is refused while the first is unsettled.
  EXPECT_FALSE(c->execute_batch("INSERT INTO return_operations (owner_id, return_id, kind, state, request_json) "
                                "VALUES (1, 1, 'refund', 'pending', '{}')").has_value());
  // Three spaces have a trimmed length of 0, so a blank waybill is refused like an empty one.
  EXPECT_EQ(refused("INSERT INTO return_parcels VALUES (1, 1, '   ', 'x')"), "CHECK constraint failed: length(trim(waybill)) > 0");
  exec(*c, "DELETE FROM customer_returns");
  EXPECT_EQ(scalar(*c, "SELECT count(*) FROM return_operations"), 0);
}

TEST_F(Schema, InvoiceConstraints) {
  exec(*c, "INSERT INTO ksef_credentials (id, owner_id, nip, certificate_der, certificate_expires_at, private_key_encrypted, "
           "private_key_key_id) VALUES (1, 1, 'n', x'01', 'e', x'02', 'k')");
  // An access token set by itself, without the columns that belong with it, is refused; so is an
  // offline certificate in the next statement.
  EXPECT_FALSE(c->execute_batch("UPDATE ksef_credentials SET access_token_encrypted = x'01'").has_value());
  EXPECT_FALSE(c->execute_batch("UPDATE ksef_credentials SET offline_certificate_der = x'01'").has_value());
  // Stops just before the status, so that the same invoice can be tried with different ones.
  std::string invoice = "INSERT INTO ksef_invoice (owner_id, credential_id, subject, invoice_type, invoice_number, issue_date, "
                        "net_minor, gross_minor, currency, vat_minor, invoicing_mode, status) VALUES (1, 1, 'sales', 'Vat', 'F', 'd', "
                        "1, 1, 'PLN', 0, 'online', ";
  // The same row is accepted as 'draft' right after, so it is the status 'accepted' that asks for
  // more than these columns.
  EXPECT_FALSE(c->execute_batch(invoice + "'accepted')").has_value());
  exec(*c, invoice + "'draft')");
  exec(*c, "INSERT INTO ksef_invoice_references (invoice_id, owner_id, relation, invoice_number) VALUES (1, 1, 'advance', 'A')");
  // Differs from the reference accepted above by the missing invoice number: a reference has to
  // say which invoice it means.
  EXPECT_FALSE(c->execute_batch("INSERT INTO ksef_invoice_references (invoice_id, owner_id, relation) VALUES (1, 1, 'advance')").has_value());
  // A link waiting for its order goes with its account, and with its invoice.
  const std::string waiting = "INSERT INTO order_invoice_links_waiting (owner_id, account_id, order_external_id, "
                              "invoice_id) VALUES (1, 1, 'E-1', 1)";
  exec(*c, waiting);
  // Account 1 and invoice 1 both belong to owner 1, so owner 2 cannot have a link between them.
  EXPECT_FALSE(c->execute_batch("INSERT INTO order_invoice_links_waiting (owner_id, account_id, order_external_id, "
                                "invoice_id) VALUES (2, 1, 'E-2', 1)").has_value());
  exec(*c, "DELETE FROM accounts WHERE id = 1");
  EXPECT_EQ(scalar(*c, "SELECT count(*) FROM order_invoice_links_waiting"), 0);
  // The account comes back under the same id, so that the same waiting link can be inserted again
  // and lost the other way, through its invoice.
  exec(*c, "INSERT INTO accounts (id, owner_id, integration_id, platform, account) VALUES (1, 1, 10, 'allegro', 'sklep')");
  exec(*c, waiting);
  // Neither table counted below names the credential. Their rows go by way of the invoice, which
  // is deleted with its credential.
  exec(*c, "DELETE FROM ksef_credentials");
  EXPECT_EQ(scalar(*c, "SELECT count(*) FROM ksef_invoice_references"), 0);
  EXPECT_EQ(scalar(*c, "SELECT count(*) FROM order_invoice_links_waiting"), 0);
}

TEST_F(Schema, OwnersAccountsSettingsAndRates) {
  exec(*c, "INSERT INTO vestrano_accounts (id) VALUES (3), (4)");  // two unknown e-mails
  exec(*c, "UPDATE vestrano_accounts SET email = 'a@x.pl' WHERE id = 3");
  // Several owners may have no e-mail, but a known one belongs to a single owner.
  EXPECT_EQ(refused("UPDATE vestrano_accounts SET email = 'a@x.pl' WHERE id = 4"),
            "UNIQUE constraint failed: vestrano_accounts.email");
  // Two accounts of one name at a platform are two rows: rows follow the
  // vendor's integration, not the display name.
  exec(*c, "INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES (1, 11, 'allegro', 'sklep')");
  EXPECT_EQ(scalar(*c, "SELECT count(*) FROM accounts WHERE owner_id = 1 AND account = 'sklep'"), 2);
  // Integration 10 is already account 1 of this owner, and naming another platform does not make
  // it a new one.
  EXPECT_EQ(refused("INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES (1, 10, 'erli', 'x')"),
            "UNIQUE constraint failed: accounts.owner_id, accounts.integration_id");
  // The same integration id is accepted for owner 2, as it is unique within an owner and not
  // across them.
  exec(*c, "INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES (2, 10, 'allegro', 'sklep')");
  EXPECT_EQ(refused("DELETE FROM vestrano_accounts WHERE id = 1"), "FOREIGN KEY constraint failed");
  exec(*c, "INSERT INTO account_store_urls VALUES (1, 'https://sklep')");
  ASSERT_TRUE(write_app_setting(*c, "label_printer", "A").has_value());
  ASSERT_TRUE(write_app_setting(*c, "label_printer", "B").has_value());
  // Two rows would read "A,B"; a plain "B" shows that the second write replaced the first.
  EXPECT_EQ(text_scalar(*c, "SELECT group_concat(value) FROM app_settings WHERE key = 'label_printer'"), "B");
  exec(*c, "DELETE FROM accounts WHERE id = 1");
  EXPECT_EQ(scalar(*c, "SELECT count(*) FROM account_store_urls"), 0);
  // Codes of two and four letters are refused here and below, while the three letters of 'EUR'
  // pass.
  EXPECT_FALSE(c->execute_batch("INSERT INTO exchange_rates VALUES ('EU', '4.2', 'A', 'd', 'f')").has_value());
  EXPECT_FALSE(c->execute_batch("INSERT INTO exchange_rates VALUES ('EURO', '4.2', 'A', 'd', 'f')").has_value());
  exec(*c, "INSERT INTO exchange_rates VALUES ('EUR', '4.2687', '001/A/NBP/2026', '2026-01-02', 'f')");
  // The rate comes back character for character, as the text it was given as.
  EXPECT_EQ(text_scalar(*c, "SELECT mid FROM exchange_rates"), "4.2687");
}

// The planner, which never gets statistics here, takes the indexes the
// queries of the program are written for.
TEST_F(Schema, QueryPlansUseTheirIndexes) {
  // With the index gone or its columns changed, the query would return the same rows, just by
  // scanning and sorting more, so its results would not show the loss. That is why the plan is
  // searched for the index name.
  EXPECT_NE(plan("SELECT id FROM warehouse_products WHERE owner_id = 1 AND available > 0 AND available <= low_stock_threshold "
                 "ORDER BY changed_at DESC, id DESC").find("warehouse_products_low_idx"),
            std::string::npos);
  EXPECT_NE(plan("SELECT id FROM warehouse_products WHERE owner_id = 1 AND quantity < 0 ORDER BY changed_at DESC, id DESC")
                .find("warehouse_products_error_idx"),
            std::string::npos);
  // SQLite cannot index a view, so the planner has to see through this one to the table that holds
  // the index.
  EXPECT_NE(plan("SELECT offer_id FROM v_warehouse_offer_candidates WHERE owner_id = 1 ORDER BY title, offer_id")
                .find("warehouse_offer_candidates_title_idx"),
            std::string::npos);
  // An index serves a comparison only when both use the same collation, so this fails if the index
  // on waybill stops being NOCASE.
  EXPECT_NE(plan("SELECT return_id FROM return_parcels WHERE owner_id = 1 AND waybill = 'ab' COLLATE NOCASE")
                .find("return_parcels_waybill_idx"),
            std::string::npos);
  EXPECT_NE(plan("SELECT id FROM offers WHERE owner_id = 1 AND job_id IS NULL ORDER BY updated_at DESC, id DESC")
                .find("offers_owner_updated_at_idx"),
            std::string::npos);
  EXPECT_NE(plan("SELECT id FROM warehouse_deliveries WHERE owner_id = 1 AND status_filter = 'received' "
                 "ORDER BY delivery_date DESC, id DESC").find("warehouse_deliveries_list_idx"),
            std::string::npos);
  // The dashboard names this index in INDEXED BY clauses.
  auto p = plan("SELECT o.status, COUNT(*) FROM orders o INDEXED BY idx_orders_date WHERE o.owner_id = 1 "
                "AND o.ordered_at >= 'a' AND o.ordered_at < 'b' GROUP BY o.status");
  // SQLite refuses a query whose INDEXED BY names an index that does not exist, so a renamed index
  // would break the dashboard's queries outright, not merely slow them. Here it would show as a
  // failure inside plan and an empty text.
  EXPECT_NE(p.find("idx_orders_date"), std::string::npos) << p;
  // One index has to serve both the filter on status and the order by date, which spares the sort.
  EXPECT_NE(plan("SELECT o.id FROM orders o WHERE o.owner_id = 1 AND o.status = 'to-ship' ORDER BY o.ordered_at DESC")
                .find("idx_orders_status_date"),
            std::string::npos);
}

TEST(EnumCodes, ExactMatchesAndTheirMessages) {
  EXPECT_EQ(parse_order_status_from_db("to-ship").value(), ShipmentStatus::ToShip);
  // An underscore, a capital letter and a trailing space each make the code unknown. The message
  // repeats the value as it was found, trailing space included.
  for (auto bad : {"to_ship", "To-ship", "to-ship "})
    EXPECT_EQ(parse_order_status_from_db(bad).error().text(), std::string("Nieznany status w bazie danych: ") + bad);
  EXPECT_EQ(parse_offer_status_from_db("sync-error").value(), OfferStatus::SyncError);
  EXPECT_EQ(parse_offer_status_from_db("sync_error").error().text(), "Nieznany status oferty w bazie danych: sync_error");
  // A shipment needs a carrier, so the empty text is an error here and not a missing value.
  EXPECT_FALSE(parse_required_shipment_carrier("").has_value());
  EXPECT_FALSE(parse_required_shipment_carrier("packeta").has_value());
  EXPECT_EQ(parse_required_shipment_carrier("allegro_one"), RequiredShipmentCarrier::AllegroOne);
  // 'cancelled' is a valid order status but no parcel stage: each kind of code has its own list.
  EXPECT_EQ(parse_parcel_stage("cancelled").error().text(), "nieznany etap paczki w bazie danych: cancelled");
  EXPECT_EQ(parse_invoice_status("x").error().text(), "nieznany status faktury w bazie danych: x");
  EXPECT_EQ(parse_invoicing_mode("x").error().text(), "nieznany tryb wystawienia w bazie danych: x");
  // The opposite direction, from the enum to the text that is stored.
  EXPECT_EQ(code(StandaloneShipmentStatus::ReadyForPickup), "ready-for-pickup");
  ConditionList list;
  // A filter that is not set adds no condition at all, so the query is not narrowed by it.
  add_status_condition(list, std::nullopt);
  add_courier_condition(list, std::nullopt);
  EXPECT_TRUE(list.conditions.empty());
  add_status_condition(list, ShipmentStatus::Cancelled);
  // The condition holds a placeholder and the code goes into the values, so the two lists have to
  // be filled in step for the binding to line up.
  EXPECT_EQ(list.conditions.front(), "o.status = ?");
  EXPECT_EQ(list.values.front(), "cancelled");
}

TEST_F(Schema, StoredCodesReadFromColumns) {
  // Each query returns one made-up row, so the column reader is tested without a table behind it.
  auto read = [&](std::string_view sql) {
    return query_one_row(*c, sql, {}, [](const Row& r) { return column_standalone_shipment_status(r, 0); });
  };
  EXPECT_EQ(read("SELECT 'problem'").value(), StandaloneShipmentStatus::Problem);
  // A number is not converted to text but reported as a wrong type. The alias is there because the
  // message quotes the column's name.
  EXPECT_EQ(read("SELECT 3 AS status").error().text(), "Invalid column type Integer at index: 0, name: status");
  // A text of the right type but with an unknown code gets the other message, the one that names
  // the value.
  EXPECT_EQ(read("SELECT 'zgubiona'").error().text(), "nieznany status przesyłki w bazie danych: zgubiona");
}

}  // namespace
}  // namespace vestrano::db
