#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/json/json.hpp"
#include "db/derived_state.hpp"
#include "db/migrations/migrations.hpp"
#include "db/migrations/table_rebuild.hpp"
#include "db/pool.hpp"
#include "db/repository/invoices/invoices_list.hpp"
#include "db/repository/offers/offers_list.hpp"
#include "db/repository/orders/orders_list_memory.hpp"
#include "db/repository/returns/returns_common.hpp"
#include "db/repository/returns/returns_list.hpp"
#include "db/repository/returns/returns_page.hpp"
#include "db/repository/shipping/separate_shipments.hpp"
#include "db/repository/warehouse/warehouse_lists.hpp"
#include "rows_of_every_kind.hpp"
#include "support.hpp"

#include <unicode/stringpiece.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace vestrano::db {
namespace {

using testing::exec;
using testing::scalar;
using testing::TempDir;
using testing::text_scalar;

// The version a fresh file ends at: one per migration.
int current_version() { return static_cast<int>(migrations().size()); }

std::unique_ptr<Connection> open_plain(const std::string& path) {
  auto conn = open_database_connection(path);
  EXPECT_TRUE(conn.has_value());
  return std::move(*conn);
}

// An owner with one account and two orders, ids 1 and 300 (two blocks of
// keys), the second one in `second_status`.
void seed_two_orders(Connection& conn, const std::string& second_status) {
  exec(conn,
       "INSERT INTO vestrano_accounts (id) VALUES (1);"
       "INSERT INTO accounts (id, owner_id, integration_id, platform, account) VALUES (5, 1, 1, 'allegro', 'a');"
       "INSERT INTO orders (id, owner_id, account_id, external_id, ordered_at, status, courier_code, courier_name,"
       " customer_name, customer_city, amount_minor) VALUES"
       " (1, 1, 5, 'X1', '2026-12-01T10:00:00.000Z', 'to-ship', 'dpd', 'DPD Kurier', 'Anna', 'Kraków', 100),"
       " (300, 1, 5, 'X2', '2026-12-01T11:00:00.000Z', '" + second_status + "', 'inpost', 'InPost', 'Ewa', 'Łódź', 100);");
}

TEST(Migrations, ThereAreFortyAtFixedPositions) {
  auto list = migrations();
  ASSERT_GE(list.size(), 64u);
  EXPECT_EQ(list[16].name, "999_seed_demo");
  EXPECT_TRUE(list[16].sql.empty());
  EXPECT_EQ(list[25].name, "028_orders_search");
  EXPECT_EQ(list[38].name, "041_order_buyer_message");
  EXPECT_EQ(list[39].name, "042_dashboard_indexes");
  EXPECT_EQ(list[40].name, "043_orders_list");
  EXPECT_EQ(list[41].name, "047_dashboard_items");
  EXPECT_EQ(list[42].name, "048_orders_items_quantity");
  EXPECT_EQ(list[43].name, "049_orders_save_indexes");
  EXPECT_EQ(list[44].name, "050_orders_fts_deferral");
  EXPECT_EQ(list[45].name, "051_orders_amount_pln");
  EXPECT_EQ(list[46].name, "060_orders_fts_first_letters");
  EXPECT_EQ(list[47].name, "080_warehouse_order_stock_applied");
  EXPECT_EQ(list[50].name, "083_offers_page_counts");
  EXPECT_EQ(list[51].name, "087_returns_page_keys");
  EXPECT_EQ(list[52].name, "089_warehouse_event_offers_product_pending");
  EXPECT_EQ(list[53].name, "095_offer_create_intents");
  EXPECT_EQ(list[54].name, "104_ksef_invoice_send_generation");
  EXPECT_EQ(list[55].name, "107_shipment_send_recovery");
  EXPECT_EQ(list[56].name, "113_integration_disconnect_cleanups");
  EXPECT_EQ(list[57].name, "120_invoices_page_counts");
  EXPECT_EQ(list[58].name, "121_orders_list_counts_in_batch");
  EXPECT_EQ(list[59].name, "122_offer_status_ids_version");
  EXPECT_EQ(list[60].name, "123_order_list_key_stamps");
  EXPECT_EQ(list[61].name, "124_orders_one_tab_index");
  EXPECT_EQ(list[62].name, "125_courier_pickup_commands");
  EXPECT_EQ(list[63].name, "126_offer_push_sent_at");
  // Later ones are found by name: their places follow the order they join in.
  for (const char* name : {"127_warehouse_product_counts", "128_warehouse_event_counts", "130_orders_amount_index_without_nulls",
                           "133_offers_sort_indexes_with_account", "136_ksef_invoice_unsettled_index",
                           "150_list_versions", "140_orders_courier_code_name_index", "146_orders_search_on_text_change",
                           "143_warehouse_offer_candidate_counts", "144_warehouse_offer_candidates_ean_subquery",
                           "137_returns_page_rows", "170_invoice_list_moves",
                           "180_warehouse_offer_candidates_fts", "160_orders_list_days",
                           "200_warehouse_offer_candidate_eans", "190_orders_list_sort_key_stamps",
                           "210_orders_list_courier_name_stamps", "230_orders_search_stamps",
                           "220_warehouse_offer_candidate_links"})
    EXPECT_TRUE(std::any_of(list.begin(), list.end(), [&](const Migration& m) { return m.name == name; })) << name;
}

TEST(Migrations, FreshFileEndsAtVersion40InWalMode) {
  TempDir dir;
  auto db = open_database_pool(dir.file("vestrano.sqlite3"));
  ASSERT_TRUE(db.has_value()) << db.error().full_text();
  auto conn = get_pooled_connection(*db);
  ASSERT_TRUE(conn.has_value());
  EXPECT_EQ(scalar(**conn, "PRAGMA user_version"), current_version());
  EXPECT_EQ(text_scalar(**conn, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(scalar(**conn, "PRAGMA foreign_keys"), 1);
  EXPECT_EQ(scalar(**conn, "PRAGMA recursive_triggers"), 0);
  // A sample of the final schema.
  for (auto name : {"vestrano_accounts", "accounts", "orders", "orders_fts", "v_orders_search",
                    "offers_fts", "warehouse_offer_candidates_fts", "warehouse_products_fts", "warehouse_event_products_fts",
                    "warehouse_deliveries_fts", "customer_returns", "return_sync_skips",
                    "ksef_invoice", "parcel_presets", "send_parcel_points", "v_returns",
                    "v_warehouse_offer_candidates", "v_warehouse_offer_eans",
                    "shipment_send_unresolved", "ksef_invoice_buyer_idx", "idx_orders_date",
                    "warehouse_products_low_idx", "job_listings_offer_deleted"}) {
    std::string sql = std::string("SELECT count(*) FROM sqlite_schema WHERE name = '") + name + "'";
    EXPECT_EQ(scalar(**conn, sql), 1) << name;
  }
  EXPECT_EQ(scalar(**conn, "SELECT count(*) FROM pragma_table_info('orders') WHERE name = 'search_norm'"), 0);
  EXPECT_EQ(scalar(**conn, "SELECT count(*) FROM pragma_table_info('order_details') WHERE name = 'buyer_message'"), 1);
  EXPECT_EQ(scalar(**conn, "SELECT count(*) FROM pragma_table_info('ksef_invoice') WHERE name = 'draft_json'"), 1);
  EXPECT_EQ(scalar(**conn, "SELECT count(*) FROM pragma_table_info('shipment_parcels') WHERE name = 'cancelled'"), 1);
  // The ten, the unsettled invoices', the storage clean-up's date, the
  // list's number index under its filters and UNIQUE(id, owner_id).
  EXPECT_EQ(scalar(**conn, "SELECT count(*) FROM pragma_index_list('ksef_invoice')"), 14);
  // Every table but the send journal is STRICT.
  EXPECT_EQ(scalar(**conn, "SELECT count(*) FROM pragma_table_list WHERE type = 'table' AND strict = 0 "
                           "AND schema = 'main' AND name NOT LIKE 'sqlite_%' AND name NOT LIKE '%fts%'"),
            1);
}

// Rows that a file at `version` can hold, written before migrating it.
void seed_rows(Connection& c, int version) {
  exec(c, R"(
    INSERT INTO vestrano_accounts (id, email) VALUES (7, 'a@example.pl');
    INSERT INTO accounts (id, owner_id, integration_id, platform, account) VALUES (1, 7, 70, 'erli', 'sklep');
    INSERT INTO orders (id, owner_id, account_id, external_id, ordered_at, status, courier_name,
                        customer_name, customer_city, amount_minor)
      VALUES (1, 7, 1, 'A-1', '2026-01-01T10:00:00.000Z', 'to-ship', 'InPost', 'Łukasz Żółw', 'Łódź', 1999);
    INSERT INTO order_items (order_id, offer_id, offer_name) VALUES (1, '555', 'Kubek gliniany');
  )");
  // The owner setting that 037_parcel_presets turns into a default preset.
  if (version >= 2 && version < 35)
    exec(c, R"(INSERT INTO owner_settings (owner_id, key, value)
                 VALUES (7, 'default_parcel', '{"weight":2,"length":30,"width":20,"height":10}');)");
  if (version >= 4)
    exec(c, R"(INSERT INTO offers (id, owner_id, account_id, external_id, title, sku, status, price_minor, quantity)
                 VALUES (1, 7, 1, '555', 'Kubek gliniany', 'KUB-1', 'active', 2500, 3);
               INSERT INTO offer_details (offer_id, owner_id, data) VALUES (1, 7, '{"ean":" 5901234123457 "}');)");
  if (version >= 6)
    exec(c, R"(INSERT INTO order_details (order_id, owner_id, delivery_method, delivery_name, delivery_street,
                 delivery_postal_code, delivery_city, delivery_country, payment_status, payment_method)
               VALUES (1, 7, 'Paczkomat', 'Ł Ż', 'Ulica 1', '90-001', 'Łódź', 'PL', 'paid', 'przelew');)");
  if (version >= 8)
    exec(c, R"(INSERT INTO shipments (id, owner_id, order_id, mode, account_id, carrier, service_name)
                 VALUES (1, 7, 1, 'carrier', 1, 'inpost', 'Paczkomat');
               INSERT INTO shipment_parcels (shipment_id, position, tracking_number) VALUES (1, 0, 'T1');)");
  if (version >= 12)
    exec(c, R"(INSERT INTO warehouse_products (id, owner_id, name, sku, quantity) VALUES (1, 7, 'Kubek', 'KUB-1', 4);
               INSERT INTO warehouse_product_offers (owner_id, product_id, offer_id) VALUES (7, 1, 1);)");
  if (version >= 23)
    exec(c, R"(INSERT INTO customer_returns (owner_id, account_id, order_id, reported_at, value_minor, currency, details_json)
                 VALUES (7, 1, 1, '2026-01-05T00:00:00.000Z', 1999, 'PLN',
                         '{"type":"withdrawal","status":"reported","customerName":"Ł Ż","handledByPlatform":false}');)");
  if (version >= 28)
    exec(c, R"(INSERT INTO ksef_credentials (id, owner_id, nip, certificate_der, certificate_expires_at,
                 private_key_encrypted, private_key_key_id) VALUES (1, 7, '5260001246', x'01', '2030-01-01', x'02', 'k');
               INSERT INTO ksef_invoice (id, owner_id, credential_id, subject, invoice_type, invoice_number,
                 issue_date, net_minor, gross_minor, currency, vat_minor, invoicing_mode, status)
                 VALUES (5, 7, 1, 'sales', 'Vat', 'FV/1', '2026-01-02', 1000, 1230, 'PLN', 230, 'offline', 'pending');
               INSERT INTO ksef_invoice (id, owner_id, credential_id, subject, invoice_type, invoice_number,
                 issue_date, net_minor, gross_minor, currency, vat_minor, invoicing_mode, status)
                 VALUES (9, 7, 1, 'sales', 'Vat', 'FV/2', '2026-01-03', 1000, 1230, 'PLN', 230, 'offline', 'pending');
               DELETE FROM ksef_invoice WHERE id = 9;
               INSERT INTO ksef_invoice_details (invoice_id, owner_id, xml) VALUES (5, 7, '<Faktura/>');
               INSERT INTO ksef_invoice_references (invoice_id, owner_id, relation, invoice_number)
                 VALUES (5, 7, 'corrects', 'FV/0');
               INSERT INTO order_invoices (order_id, owner_id, invoice_id) VALUES (1, 7, 5);)");
}

void check_rows(Connection& c, int version) {
  SCOPED_TRACE(version);
  EXPECT_EQ(scalar(c, "SELECT count(*) FROM orders"), 1);
  EXPECT_EQ(scalar(c, "SELECT count(*) FROM order_items"), 1);
  EXPECT_EQ(scalar(c, "SELECT count(*) FROM accounts WHERE disconnected_at IS NULL"), 1);
  // The order search (rebuilt by 028) finds the order typed without Polish letters.
  EXPECT_EQ(scalar(c, "SELECT count(*) FROM orders_fts WHERE orders_fts MATCH '\"lodz\"*'"), 1);
  EXPECT_EQ(scalar(c, "SELECT count(*) FROM orders_fts WHERE orders_fts MATCH '\"gliniany\"*'"), 1);
  if (version >= 2 && version < 35) {
    EXPECT_EQ(scalar(c, "SELECT count(*) FROM owner_settings WHERE key = 'default_parcel'"), 0);
    EXPECT_EQ(scalar(c, "SELECT count(*) FROM parcel_presets WHERE owner_id = 7 AND name = 'Domyślna' "
                        "AND is_default = 1 AND weight = 2.0 AND length = 30.0"),
              1);
  }
  if (version >= 4) {
    EXPECT_EQ(scalar(c, "SELECT count(*) FROM offers_fts WHERE offers_fts MATCH '\"kubek\"*'"), 1);
    EXPECT_EQ(scalar(c, "SELECT count(*) FROM photo_refs"), 0);
  }
  if (version >= 6) {
    EXPECT_EQ(scalar(c, "SELECT count(*) FROM order_details WHERE buyer_message IS NULL"), 1);
  }
  if (version >= 8) {
    EXPECT_EQ(scalar(c, "SELECT count(*) FROM shipment_parcels WHERE cancelled = 0"), 1);
  }
  if (version >= 12) {
    EXPECT_EQ(text_scalar(c, "SELECT ean FROM v_warehouse_offer_candidates WHERE offer_id = 1"),
              "5901234123457");
  }
  if (version >= 23) {
    EXPECT_EQ(scalar(c, "SELECT count(*) FROM customer_returns WHERE sync_fingerprint IS NULL"), 1);
    EXPECT_EQ(scalar(c, "SELECT count(*) FROM v_returns"), 1);
  }
  if (version >= 28) {
    EXPECT_EQ(scalar(c, "SELECT count(*) FROM ksef_invoice WHERE draft_json IS NULL"), 1);
    EXPECT_EQ(text_scalar(c, "SELECT xml FROM ksef_invoice_details WHERE invoice_id = 5"), "<Faktura/>");
    EXPECT_EQ(scalar(c, "SELECT count(*) FROM ksef_invoice_references WHERE invoice_id = 5"), 1);
    EXPECT_EQ(scalar(c, "SELECT invoice_id FROM order_invoices WHERE order_id = 1"), 5);
    // The counter never goes back: the deleted invoice 9 is not handed out again.
    exec(c, R"(INSERT INTO ksef_invoice (owner_id, credential_id, subject, invoice_type, invoice_number,
                 issue_date, net_minor, gross_minor, currency, vat_minor, invoicing_mode, status)
               VALUES (7, 1, 'sales', 'Vat', 'FV/3', '2026-01-04', 1, 1, 'PLN', 0, 'online', 'draft'))");
    EXPECT_EQ(scalar(c, "SELECT max(id) FROM ksef_invoice"), 10);
    // Deleting the credential cascades through the rebuilt table.
    exec(c, "DELETE FROM ksef_credentials WHERE id = 1");
    EXPECT_EQ(scalar(c, "SELECT count(*) FROM order_invoices"), 0);
    EXPECT_EQ(scalar(c, "SELECT count(*) FROM ksef_invoice_details"), 0);
  }
  EXPECT_EQ(scalar(c, "SELECT count(*) FROM pragma_foreign_key_check"), 0);
}

// Each earlier version of the file (0 to 39), one test each: every one runs
// the migrations after it up to the current one.
class EarlierVersion : public ::testing::TestWithParam<int> {};

TEST_P(EarlierVersion, MigratesWithItsRowsIntact) {
  const int version = GetParam();
  TempDir dir;
  auto path = dir.file("vestrano.sqlite3");
  {
    auto conn = open_plain(path);
    ASSERT_TRUE(run_schema_migrations_up_to(*conn, version).has_value());
    ASSERT_EQ(scalar(*conn, "PRAGMA user_version"), version);
    if (version >= 1) seed_rows(*conn, version);
  }
  auto db = open_database_pool(path);
  ASSERT_TRUE(db.has_value()) << version << ": " << db.error().full_text();
  auto conn = get_pooled_connection(*db);
  ASSERT_TRUE(conn.has_value());
  EXPECT_EQ(scalar(**conn, "PRAGMA user_version"), current_version());
  if (version >= 1) check_rows(**conn, version);
}
INSTANTIATE_TEST_SUITE_P(Migrations, EarlierVersion, ::testing::Range(0, 40));

TEST(Migrations, VersionAfterEachEntryIsItsPosition) {
  TempDir dir;
  auto conn = open_plain(dir.file("v.sqlite3"));
  ASSERT_TRUE(run_schema_migrations_up_to(*conn, 16).has_value());
  ASSERT_TRUE(run_schema_migrations_up_to(*conn, 17).has_value());
  EXPECT_EQ(scalar(*conn, "PRAGMA user_version"), 17);  // 999_seed_demo only raised it
  ASSERT_TRUE(run_schema_migrations_up_to(*conn, 26).has_value());
  EXPECT_EQ(scalar(*conn, "PRAGMA user_version"), 26);  // after 028_orders_search
}

TEST(Migrations, NewerFileIsRefusedAndLeftUnchanged) {
  TempDir dir;
  auto path = dir.file("vestrano.sqlite3");
  {
    auto conn = open_plain(path);
    exec(*conn, "CREATE TABLE keep (x INTEGER); PRAGMA user_version = " + std::to_string(current_version() + 1) + ";");
  }
  auto db = open_database_pool(path);
  ASSERT_FALSE(db.has_value());
  EXPECT_EQ(db.error().full_text(),
            "Baza jest w wersji " + std::to_string(current_version() + 1) + ", a ta wersja aplikacji zna tylko " +
                std::to_string(current_version()) +
                ". Plik bazy pochodzi najpewniej z nowszego wydania programu.");
  auto conn = open_plain(path);
  EXPECT_EQ(scalar(*conn, "PRAGMA user_version"), current_version() + 1);
  EXPECT_EQ(scalar(*conn, "SELECT count(*) FROM sqlite_schema"), 1);
}

TEST(Migrations, OrdersSavedWithoutTheirLinesQuantityGetItBack) {
  TempDir dir;
  auto conn = open_plain(dir.file("v.sqlite3"));
  ASSERT_TRUE(run_schema_migrations_up_to(*conn, 42).has_value());
  exec(*conn,
       "INSERT INTO vestrano_accounts (id) VALUES (1);"
       "INSERT INTO accounts (id, owner_id, integration_id, platform, account) VALUES (5, 1, 1, 'allegro', 'a');"
       "INSERT INTO orders (id, owner_id, account_id, external_id, ordered_at, status, courier_name, customer_name,"
       " customer_city, amount_minor) VALUES"
       " (1, 1, 5, 'X1', '2026-12-01T10:00:00.000Z', 'to-ship', 'DPD', 'Anna', 'Kraków', 100),"
       " (2, 1, 5, 'X2', '2026-12-01T11:00:00.000Z', 'to-ship', 'DPD', 'Ewa', 'Łódź', 100);"
       "INSERT INTO order_items (order_id, offer_id, offer_name, quantity) VALUES"
       " (1, 'o1', 'Kubek', 2), (1, 'o2', 'Miska', 3), (2, 'o1', 'Kubek', 1);"
       // What the synchronisation left: lines written before their order row.
       "UPDATE orders SET items_quantity = 0;");
  ASSERT_TRUE(run_schema_migrations(*conn).has_value());
  EXPECT_EQ(text_scalar(*conn, "SELECT group_concat(k, ' ') FROM (SELECT id || ':' || items_quantity AS k FROM orders ORDER BY id)"),
            "1:5 2:1");
}

// One seller's order 1 (account 5) of `status`, on the ledger as `state`.
void one_ledger_order(Connection& conn, std::string_view status, std::string_view state) {
  exec(conn, fmt::format("INSERT INTO vestrano_accounts (id) VALUES (1);"
                         "INSERT INTO accounts (id, owner_id, integration_id, platform, account)"
                         " VALUES (5, 1, 1, 'allegro', 'a');"
                         "INSERT INTO orders (id, owner_id, account_id, external_id, ordered_at, status, courier_name,"
                         " customer_name, customer_city, amount_minor) VALUES (1, 1, 5, 'X1',"
                         " '2026-12-01T10:00:00.000Z', '{}', 'DPD', 'Anna', 'Kraków', 100);"
                         "INSERT INTO warehouse_order_stock_ledger (owner_id, order_id, state) VALUES (1, 1, '{}');",
                         status, state));
}

// What an earlier version kept of an order in units of its offer, as the
// migration before the seller's hand lines left it ('moved', no product),
// is told as offer units afterwards, listed with that reason.
TEST(Migrations, LedgerRowsKeptInOfferUnitsAreToldAsSuch) {
  TempDir dir;
  auto conn = open_plain(dir.file("v.sqlite3"));
  const auto at = std::find_if(migrations().begin(), migrations().end(), [](const Migration& m) {
    return m.name == "540_warehouse_order_stock_hand_lines";
  });
  ASSERT_NE(at, migrations().end());
  ASSERT_TRUE(run_schema_migrations_up_to(*conn, static_cast<int>(at - migrations().begin())).has_value());
  one_ledger_order(*conn, "cancelled", "reversed");
  exec(*conn,
       "INSERT INTO warehouse_order_stock_ledger_replaced (owner_id, order_id, product_id, offer_id, quantity, name,"
       " sku, held, reason, imported_at) VALUES (1, 1, 0, 9, 3, 'Zestaw', '', 1, 'moved', ''),"
       " (1, 1, 4, 0, 2, 'Kubek', 'K', 1, 'moved', '');");
  ASSERT_TRUE(run_schema_migrations(*conn).has_value());
  EXPECT_EQ(text_scalar(*conn, "SELECT group_concat(reason || ':' || by_hand, ' ') FROM (SELECT reason, by_hand FROM"
                               " warehouse_order_stock_ledger_replaced ORDER BY product_id)"),
            "offerUnits:0 moved:0");
  EXPECT_EQ(text_scalar(*conn, "SELECT group_concat(reason, ' ') FROM (SELECT reason FROM"
                               " v_warehouse_order_stock_unsettled ORDER BY line_product)"),
            "offerUnits moved");
}

TEST(Migrations, NegativeVersionIsRefused) {
  TempDir dir;
  auto conn = open_plain(dir.file("v.sqlite3"));
  exec(*conn, "PRAGMA user_version = -1");
  auto r = run_schema_migrations(*conn);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().full_text(), "PRAGMA user_version zwróciło wartość spoza zakresu");
}

TEST(Migrations, FailingScriptIsRolledBackAndRepeatedNextTime) {
  TempDir dir;
  auto path = dir.file("v.sqlite3");
  auto conn = open_plain(path);
  ASSERT_TRUE(run_schema_migrations_up_to(*conn, 16).has_value());
  // A table in the way of 019_warehouse_stock_queue's second statement.
  exec(*conn, "CREATE TABLE warehouse_order_stock_pending (x INTEGER)");
  auto r = run_schema_migrations(*conn);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text(), "Migracja 019_warehouse_stock_queue nie powiodła się");
  EXPECT_NE(r.error().find(ErrorKind::Sqlite), nullptr);
  EXPECT_EQ(scalar(*conn, "PRAGMA user_version"), 17);
  // Its first statement (an index on orders) was rolled back with it.
  EXPECT_EQ(scalar(*conn, "SELECT count(*) FROM sqlite_schema WHERE name = 'warehouse_orders_owner_id_idx'"), 0);
  exec(*conn, "DROP TABLE warehouse_order_stock_pending");
  ASSERT_TRUE(run_schema_migrations(*conn).has_value());
  EXPECT_EQ(scalar(*conn, "PRAGMA user_version"), current_version());
}

// The schema as it stood just before the migration of this name.
void migrate_to_just_before(Connection& conn, std::string_view name) {
  const auto list = migrations();
  const auto at = std::find_if(list.begin(), list.end(), [&](const Migration& m) { return m.name == name; });
  ASSERT_NE(at, list.end()) << name;
  ASSERT_TRUE(run_schema_migrations_up_to(conn, static_cast<int>(at - list.begin())).has_value());
}

// A file as the migrations before `name` left it, holding one order on the
// stock ledger (one_ledger_order's) and the lines the ledger set aside for
// it (`set_aside`: rows of warehouse_order_stock_ledger_unusable's values).
std::unique_ptr<Connection> ledger_file_before(const TempDir& dir, std::string_view name, std::string_view status,
                                               std::string_view state, std::string_view set_aside) {
  auto conn = open_plain(dir.file("v.sqlite3"));
  migrate_to_just_before(*conn, name);
  one_ledger_order(*conn, status, state);
  exec(*conn, fmt::format("INSERT INTO warehouse_order_stock_ledger_unusable (owner_id, order_id, product_id, offer_id,"
                          " quantity, kept, name, sku, held) VALUES {};",
                          set_aside));
  return conn;
}

void expect_derived_state_recounted(Connection& conn) {
  for (const auto& state : derived_state()) {
    auto differences = derived_state_differences(conn, state);
    ASSERT_TRUE(differences.has_value()) << state.name;
    EXPECT_TRUE(differences->empty()) << state.name << ": " << (differences->empty() ? "" : differences->front());
  }
}

// Lines the ledger set aside before a line of untold pieces was listed
// whatever its order does: one that stood in step with its order (so
// unlisted, as the seller's mark left it) keeps that standing, as marked;
// one out of step stays listed for its count; one of pieces told, in step,
// stays unlisted and the program's.
TEST(Migrations, LinesSetAsideBeforeUntoldPiecesWereListedKeepTheirStanding) {
  TempDir dir;
  auto conn = ledger_file_before(dir, "592_warehouse_order_stock_unusable_marks", "to-ship", "applied",
                                 "(1, 1, 4, 0, 0, -5, 'Kubek', 'K', 1), (1, 1, 6, 0, 0, 0, 'Miska', 'M', 0),"
                                 " (1, 1, 8, 0, 5, 5, 'Talerz', 'T', 1)");
  ASSERT_TRUE(run_schema_migrations(*conn).has_value());
  EXPECT_EQ(text_scalar(*conn, "SELECT group_concat(product_id || ':' || by_hand, ' ') FROM (SELECT * FROM"
                               " warehouse_order_stock_ledger_unusable ORDER BY product_id)"),
            "4:1 6:0 8:0");
  EXPECT_EQ(text_scalar(*conn, "SELECT group_concat(line_product || ':' || kind || ':' || reason, ' ') FROM"
                               " (SELECT * FROM v_warehouse_order_stock_unsettled ORDER BY line_product)"),
            "6:notTaken:range");
}

// A file stored while the clean-up took orders whose stock lines wait for
// the seller's hand counts such an order among those it may remove. The
// upgrade keeps it (a line of pieces that cannot be told, listed until the
// seller marks it), counts it no more, and counts it again once marked.
TEST(Migrations, AnOrderWhoseStockLinesWaitIsKeptOnceTheFileUpgrades) {
  TempDir dir;
  auto conn = ledger_file_before(dir, "630_storage_orders_stock_unsettled", "cancelled", "reversed",
                                 "(1, 1, 4, 0, 0, -5, 'Kubek', 'K', 1)");
  exec(*conn,
       "INSERT INTO orders (id, owner_id, account_id, external_id, ordered_at, status, courier_name, customer_name,"
       " customer_city, amount_minor) VALUES (2, 1, 5, 'X2', '2026-12-01T11:00:00.000Z', 'shipped', 'DPD', 'Ewa',"
       " 'Łódź', 100);");
  const char* counted = "SELECT sum(n) FROM storage_record_days WHERE category = 'orders'";
  ASSERT_EQ(scalar(*conn, "SELECT count(DISTINCT order_id) FROM v_warehouse_order_stock_unsettled"), 1);
  EXPECT_EQ(scalar(*conn, counted), 2);
  ASSERT_TRUE(run_schema_migrations(*conn).has_value());
  EXPECT_EQ(scalar(*conn, counted), 1);
  EXPECT_EQ(text_scalar(*conn, "SELECT group_concat(owner_id || ':' || order_id) FROM storage_orders_stock_unsettled"),
            "1:1");
  auto expect_recounts = [&](const std::string& after) {
    for (const auto& state : derived_state()) {
      auto differences = derived_state_differences(*conn, state);
      ASSERT_TRUE(differences.has_value()) << state.name << ": " << differences.error().full_text();
      EXPECT_TRUE(differences->empty()) << after << ": " << state.name << ": " << differences->front();
    }
  };
  expect_recounts("the upgrade");
  exec(*conn, "UPDATE warehouse_order_stock_ledger_unusable SET by_hand = 1, held = 0, asked = 0, asked_pieces = NULL");
  EXPECT_EQ(scalar(*conn, counted), 2);
  expect_recounts("the line marked");
}

// A file whose kept orders the triggers of the two readings wrote keeps
// them through the upgrade to the one reading, and from then on each kind
// of change (an order kept that stays so, one that comes, one that goes, a
// line moved from one order to another, the last line gone) leaves the kept
// orders and the clean-up's count where the recount puts them.
TEST(Migrations, OrdersKeptForTheirStockLinesStayRightAfterTheyAreReadOnce) {
  TempDir dir;
  auto conn = ledger_file_before(dir, "631_storage_orders_stock_read_once", "cancelled", "reversed",
                                 "(1, 1, 4, 0, 0, -5, 'Kubek', 'K', 1)");
  exec(*conn,
       "INSERT INTO orders (id, owner_id, account_id, external_id, ordered_at, status, courier_name, customer_name,"
       " customer_city, amount_minor) VALUES (2, 1, 5, 'X2', '2026-12-01T11:00:00.000Z', 'shipped', 'DPD', 'Ewa',"
       " 'Łódź', 100);"
       "INSERT INTO warehouse_order_stock_ledger (owner_id, order_id, state) VALUES (1, 2, 'applied');");
  const char* kept = "SELECT coalesce(group_concat(order_id, ' '), '') FROM (SELECT order_id FROM"
                     " storage_orders_stock_unsettled ORDER BY order_id)";
  const char* counted = "SELECT sum(n) FROM storage_record_days WHERE category = 'orders'";
  ASSERT_EQ(text_scalar(*conn, kept), "1");
  ASSERT_TRUE(run_schema_migrations(*conn).has_value());
  EXPECT_EQ(text_scalar(*conn, kept), "1");
  expect_derived_state_recounted(*conn);
  struct Step {
    const char* what;
    const char* sql;
    const char* kept;
    std::int64_t counted;
  };
  const Step steps[] = {
      {"a second line of the kept order",
       "INSERT INTO warehouse_order_stock_ledger_unusable (owner_id, order_id, product_id, offer_id, quantity, kept,"
       " name, sku, held) VALUES (1, 1, 6, 0, 0, -2, 'Miska', 'M', 1)",
       "1", 1},
      {"a listed line of the other order",
       "INSERT INTO warehouse_order_stock_ledger_unusable (owner_id, order_id, product_id, offer_id, quantity, kept,"
       " name, sku, held) VALUES (1, 2, 8, 0, 0, -3, 'Talerz', 'T', 1)",
       "1 2", 0},
      {"the kept order's lines marked",
       "UPDATE warehouse_order_stock_ledger_unusable SET by_hand = 1, held = 0, asked = 0, asked_pieces = NULL"
       " WHERE order_id = 1",
       "2", 1},
      {"the other order's line moved to the first",
       "UPDATE warehouse_order_stock_ledger_unusable SET order_id = 1 WHERE order_id = 2", "1", 1},
      {"the first order's state changed", "UPDATE warehouse_order_stock_ledger SET state = 'applied' WHERE order_id = 1",
       "1", 1},
      {"the lines gone", "DELETE FROM warehouse_order_stock_ledger_unusable", "", 2},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    exec(*conn, step.sql);
    EXPECT_EQ(text_scalar(*conn, kept), step.kept);
    EXPECT_EQ(scalar(*conn, counted), step.counted);
    expect_derived_state_recounted(*conn);
  }
}

// The unsettled lines' view is read for the kept orders by one trigger, once:
// the triggers of the ledger's tables hand it the order, so no statement
// that writes them compiles the view more than once or reads it twice for
// one row's change.
TEST(Migrations, TheUnsettledStockLinesAreReadByOneTriggerOnce) {
  TempDir dir;
  auto conn = open_plain(dir.file("v.sqlite3"));
  ASSERT_TRUE(run_schema_migrations(*conn).has_value());
  auto readers = query_row_list(*conn,
                                "SELECT name, sql FROM sqlite_schema WHERE type = 'trigger'"
                                " AND sql LIKE '%v_warehouse_order_stock_unsettled%' ORDER BY name",
                                {}, [](const Row& r) -> Result<std::pair<std::string, std::string>> {
                                  return std::pair{r.column_text(0).value(), r.column_text(1).value()};
                                });
  ASSERT_TRUE(readers.has_value());
  ASSERT_EQ(readers->size(), 1u);
  EXPECT_EQ(readers->front().first, "v_storage_orders_stock_check_ii");
  const auto& sql = readers->front().second;
  const auto first = sql.find("v_warehouse_order_stock_unsettled");
  EXPECT_EQ(sql.find("v_warehouse_order_stock_unsettled", first + 1), std::string::npos) << sql;
  EXPECT_EQ(scalar(*conn, "SELECT count(*) FROM sqlite_schema WHERE type = 'trigger' AND name LIKE"
                          " 'warehouse_order_stock_ledger%\\_storage\\_%' ESCAPE '\\'"
                          " AND sql LIKE '%INSERT INTO v_storage_orders_stock_check %'"),
            16);
}

// The accounts table is built again without its key on the account name: its
// rows, the orders that refer to them, its triggers and indexes and its
// AUTOINCREMENT counter stay; references are enforced as before; two
// accounts of one name can each have their row, one integration still one.
TEST(Migrations, AccountsBuiltAgainWithoutTheNameKeyKeepEverythingThatRestsOnThem) {
  TempDir dir;
  auto on_accounts = [](Connection& c) {
    return text_scalar(c, "SELECT group_concat(type || ' ' || name || ' ' || sql, char(10)) FROM (SELECT type, name, sql "
                          "FROM sqlite_schema WHERE tbl_name = 'accounts' AND type IN ('index', 'trigger') AND sql IS "
                          "NOT NULL AND name <> 'idx_accounts_owner_platform_account' ORDER BY type, name)");
  };
  auto seeded = [&](const std::string& name) {
    auto conn = open_plain(dir.file(name));
    migrate_to_just_before(*conn, "503_accounts_by_vendor_identity");
    seed_two_orders(*conn, "shipped");
    exec(*conn, "INSERT INTO accounts (id, owner_id, integration_id, platform, account) VALUES (9, 1, 2, 'erli', 'e');"
                "DELETE FROM accounts WHERE id = 9;"
                "UPDATE accounts SET returns_sync_cursor = 'kursor', external_account_id = 'konto-1' WHERE id = 5;");
    return conn;
  };
  auto check_rows = [](Connection& c) {
    EXPECT_EQ(text_scalar(c, "SELECT id || ':' || integration_id || ':' || returns_sync_cursor || ':' || "
                             "external_account_id FROM accounts"),
              "5:1:kursor:konto-1");
    EXPECT_EQ(scalar(c, "SELECT count(*) FROM orders WHERE account_id = 5"), 2);
    EXPECT_EQ(scalar(c, "SELECT count(*) FROM pragma_foreign_key_check"), 0);
    exec(c, "INSERT INTO accounts (owner_id, integration_id, platform, account, external_account_id) "
            "VALUES (1, 3, 'allegro', 'a', 'konto-2')");
    EXPECT_EQ(scalar(c, "SELECT max(id) FROM accounts"), 10);  // the counter did not go back
    EXPECT_FALSE(c.execute("INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES (1, 3, 'x', 'y')"));
  };
  {
    // The rebuild alone, as the migration runs it: what the migrations
    // before it made on the table is all there after.
    auto conn = seeded("rebuild.sqlite3");
    const std::string before = on_accounts(*conn);
    EXPECT_NE(before.find("trigger list_versions_accounts_au"), std::string::npos);
    exec(*conn, "PRAGMA foreign_keys = OFF; BEGIN IMMEDIATE;");
    ASSERT_TRUE(rebuild_accounts_without_name_key(*conn).has_value());
    exec(*conn, "COMMIT; PRAGMA foreign_keys = ON;");
    EXPECT_EQ(on_accounts(*conn), before);
    check_rows(*conn);
  }
  (void)seeded("vestrano.sqlite3");
  auto db = open_database_pool(dir.file("vestrano.sqlite3"));
  ASSERT_TRUE(db.has_value()) << db.error().full_text();
  auto conn = get_pooled_connection(*db);
  ASSERT_TRUE(conn.has_value());
  auto& c = **conn;
  EXPECT_EQ(scalar(c, "PRAGMA user_version"), current_version());
  EXPECT_EQ(scalar(c, "PRAGMA foreign_keys"), 1);
  check_rows(c);
  EXPECT_FALSE(c.execute("DELETE FROM accounts WHERE id = 5"));  // its orders still hold it
}

// One statement reads the version and the marks of the schema steps (the
// statements SQLite runs inside it, shown as comments, are not counted).
TEST(Migrations, CurrentFileRunsNothingButTheVersionRead) {
  TempDir dir;
  auto path = dir.file("v.sqlite3");
  auto conn = open_plain(path);
  ASSERT_TRUE(run_schema_migrations(*conn).has_value());
  int statements = 0;
  sqlite3_trace_v2(conn->handle(), SQLITE_TRACE_STMT,
                   [](unsigned, void* ctx, void*, void* text) {
                     if (!std::string_view(static_cast<const char*>(text)).starts_with("--")) ++*static_cast<int*>(ctx);
                     return 0;
                   },
                   &statements);
  ASSERT_TRUE(run_schema_migrations(*conn).has_value());
  sqlite3_trace_v2(conn->handle(), 0, nullptr, nullptr);
  EXPECT_EQ(statements, 1);
}

TEST(Migrations, InvalidDefaultParcelIsDroppedWithoutPreset) {
  TempDir dir;
  auto conn = open_plain(dir.file("v.sqlite3"));
  ASSERT_TRUE(run_schema_migrations_up_to(*conn, 34).has_value());
  exec(*conn, R"(INSERT INTO vestrano_accounts (id) VALUES (1), (2), (3);
    INSERT INTO owner_settings VALUES (1, 'default_parcel', 'nie json');
    INSERT INTO owner_settings VALUES (2, 'default_parcel', '{"weight":"2","length":30,"width":20,"height":10}');
    INSERT INTO owner_settings VALUES (3, 'default_parcel', '{"weight":2000,"length":30,"width":20,"height":10}');)");
  ASSERT_TRUE(run_schema_migrations(*conn).has_value());
  EXPECT_EQ(scalar(*conn, "SELECT count(*) FROM parcel_presets"), 0);
  EXPECT_EQ(scalar(*conn, "SELECT count(*) FROM owner_settings"), 0);
}

// The item quantity kept on each order: filled from the lines of orders that
// exist when the column arrives, then kept by every change of the lines.
TEST(Migrations, OrderItemsQuantityFollowsItsLines) {
  TempDir dir;
  auto conn = open_plain(dir.file("v.sqlite3"));
  ASSERT_TRUE(run_schema_migrations_up_to(*conn, 41).has_value());
  exec(*conn, R"(
    INSERT INTO vestrano_accounts (id, email) VALUES (7, 'a@example.pl');
    INSERT INTO accounts (id, owner_id, integration_id, platform, account) VALUES (1, 7, 70, 'erli', 'sklep');
    INSERT INTO orders (id, owner_id, account_id, ordered_at, status, courier_name, customer_name, customer_city,
                        amount_minor)
      VALUES (1, 7, 1, '2026-01-01T10:00:00.000Z', 'to-ship', 'InPost', 'A', 'Łódź', 100),
             (2, 7, 1, '2026-01-02T10:00:00.000Z', 'shipped', 'InPost', 'B', 'Łódź', 200),
             (3, 7, 1, '2026-01-03T10:00:00.000Z', 'unpaid', 'InPost', 'C', 'Łódź', 300);
    INSERT INTO order_items (id, order_id, offer_id, offer_name, quantity)
      VALUES (1, 1, 'x', 'X', 1), (2, 1, 'y', 'Y', 3), (3, 2, 'x', 'X', 5);
  )");
  ASSERT_TRUE(run_schema_migrations(*conn).has_value());
  auto quantities = [&] {
    return text_scalar(*conn, "SELECT group_concat(id || ':' || items_quantity, ' ') FROM "
                              "(SELECT id, items_quantity FROM orders ORDER BY id)");
  };
  auto mismatched = [&] {
    return scalar(*conn, "SELECT count(*) FROM orders o WHERE o.items_quantity <> "
                         "(SELECT coalesce(sum(i.quantity), 0) FROM order_items i WHERE i.order_id = o.id)");
  };
  EXPECT_EQ(quantities(), "1:4 2:5 3:0");

  struct Step {
    const char* sql;
    const char* after;
  };
  const Step steps[] = {
      {"INSERT INTO order_items (id, order_id, offer_id, offer_name, quantity) VALUES (4, 3, 'z', 'Z', 2)",
       "1:4 2:5 3:2"},
      {"UPDATE order_items SET quantity = 7 WHERE id = 2", "1:8 2:5 3:2"},
      {"UPDATE order_items SET offer_name = 'Y2' WHERE id = 2", "1:8 2:5 3:2"},
      {"UPDATE order_items SET order_id = 3 WHERE id = 3", "1:8 2:0 3:7"},
      {"UPDATE order_items SET order_id = 2, quantity = 4 WHERE id = 1", "1:7 2:4 3:7"},
      {"DELETE FROM order_items WHERE id = 4", "1:7 2:4 3:5"},
      {"INSERT INTO order_items (order_id, offer_id, offer_name, quantity) VALUES (1, 'a', 'A', 1), "
       "(1, 'b', 'B', 2)",
       "1:10 2:4 3:5"},
      {"DELETE FROM orders WHERE id = 3", "1:10 2:4"},
      {"DELETE FROM order_items WHERE order_id = 1", "1:0 2:4"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.sql);
    exec(*conn, step.sql);
    EXPECT_EQ(quantities(), step.after);
    EXPECT_EQ(mismatched(), 0);
  }
}

// Orders stored before the list kept courier names among its sort keys are
// keyed by their names at the first read, and a later rename moves the stamp
// of its order's block of keys alone (a change of the letter case too).
TEST(Migrations, OrdersStoredBeforeTheCourierNameKeysAreKeyedAndTheirRenamesStamped) {
  TempDir dir;
  auto conn = open_plain(dir.file("v.sqlite3"));
  ASSERT_TRUE(run_schema_migrations_up_to(*conn, current_version() - 1).has_value());
  seed_two_orders(*conn, "to-ship");
  ASSERT_TRUE(run_schema_migrations(*conn).has_value());
  auto keys = orders::load_sort_keys(*conn, 1);
  ASSERT_TRUE(keys.has_value()) << keys.error().full_text();
  auto named = orders::load_sort_key_names(*conn, *keys);
  ASSERT_TRUE(named.has_value()) << named.error().full_text();
  ASSERT_TRUE(*named);
  auto name = [&](std::int64_t id) { return keys->name_texts[keys->names[*keys->at(id)]]; };
  EXPECT_EQ(name(1), "dpd kurier");
  EXPECT_EQ(name(300), "inpost");
  auto stamps = [&] {
    return text_scalar(*conn, "SELECT group_concat(block || ':' || stamp, ' ') FROM "
                              "(SELECT block, stamp FROM order_list_key_blocks WHERE owner_id = 1 ORDER BY block)");
  };
  const auto before = stamps();
  exec(*conn, "UPDATE orders SET courier_name = 'InPost Paczkomat' WHERE id = 300");
  const auto renamed = stamps();
  EXPECT_NE(renamed, before);
  EXPECT_EQ(renamed.substr(0, renamed.find(' ')), before.substr(0, before.find(' ')));  // block 0 left alone
  exec(*conn, "UPDATE orders SET courier_name = 'inpost paczkomat' WHERE id = 300");
  EXPECT_NE(stamps(), renamed);
  const auto cased = stamps();
  exec(*conn, "UPDATE orders SET customer_city = 'Gdańsk' WHERE id = 300");
  EXPECT_EQ(stamps(), cased);
}

// The orders list's kept tables and triggers are written from their
// declaration by a schema step: a file that holds no mark of the step's
// text (an older form of it, or none) gets them written again and refilled
// from its orders, and keeps them as they are otherwise.
TEST(Migrations, TheOrdersListStepIsWrittenAgainWhenItsMarkDiffers) {
  TempDir dir;
  auto conn = open_plain(dir.file("v.sqlite3"));
  ASSERT_TRUE(run_schema_migrations(*conn).has_value());
  seed_two_orders(*conn, "shipped");
  const auto kept = [&] {
    return text_scalar(*conn,
                       "SELECT (SELECT group_concat(status || courier_code || n, ' ') FROM order_list_counts WHERE n <> 0) || '|' || "
                       "(SELECT group_concat(day || status || n, ' ') FROM order_list_days WHERE n <> 0) || '|' || "
                       "(SELECT group_concat(block || ':' || trim(keys), ' ') FROM order_list_key_blocks)");
  };
  const auto want = kept();
  const auto mark = text_scalar(*conn, "SELECT sql FROM sqlite_schema WHERE name = 'schema_step_orders_list'");
  EXPECT_NE(mark.find("digest"), std::string::npos);

  // Spoiled counts stay while the mark holds: the step does not run again.
  exec(*conn, "UPDATE order_list_counts SET n = n + 5");
  ASSERT_TRUE(run_schema_migrations(*conn).has_value());
  EXPECT_NE(kept(), want);

  for (const auto* older : {"DROP VIEW schema_step_orders_list",
                            "DROP VIEW schema_step_orders_list; CREATE VIEW schema_step_orders_list AS SELECT '0' AS digest"}) {
    SCOPED_TRACE(older);
    exec(*conn, "UPDATE order_list_counts SET n = n + 5; DELETE FROM order_list_key_blocks;");
    exec(*conn, older);
    ASSERT_TRUE(run_schema_migrations(*conn).has_value());
    EXPECT_EQ(kept(), want);
    EXPECT_EQ(text_scalar(*conn, "SELECT sql FROM sqlite_schema WHERE name = 'schema_step_orders_list'"), mark);
    // The triggers it wrote keep the tables from then on.
    exec(*conn, "UPDATE orders SET status = 'cancelled' WHERE id = 1; UPDATE orders SET status = 'to-ship' WHERE id = 1");
    EXPECT_EQ(kept(), want);
  }
}

// A list declared once (db/kept_list_schema.hpp) is written by a schema step
// of its own: a file in an earlier form of it (hand-written triggers that
// keep its tables in another way, spoiled counts, no mark of the step) has
// the earlier triggers dropped, the kept tables written again from the base
// rows and the list's mark moved; its triggers keep them from then on.
struct ListStep {
  std::string_view step;
  std::string_view list;
  std::string_view source;
  std::span<const std::string_view> former;
  std::string_view counts;
  std::string_view change;  // a write its triggers must follow
};

TEST(Migrations, AListStepMovesAnEarlierFormToTheDeclaredOne) {
  const ListStep steps[] = {
      {"returns_list", "returns", "customer_returns", returns::kListFormer, "return_page_counts",
       "UPDATE customer_returns SET details_json = json_set(details_json, '$.status', 'received') WHERE id = 100;"
       "DELETE FROM return_parcels WHERE return_id = 101"},
      {"invoices_list", "invoices", "ksef_invoice", invoices::kListFormer, "ksef_invoice_counts",
       "UPDATE ksef_invoice SET status = 'rejected' WHERE id = 100; DELETE FROM ksef_invoice WHERE id = 101"},
      {"offers_list", "offers", "offers", offers::kListFormer, "offer_status_counts",
       "UPDATE offers SET status = 'sold-out', quantity = 0 WHERE id = 100; DELETE FROM offers WHERE id = 101"},
      // A stock class moved by the quantity, another by the reserved stock.
      {"warehouse_products_list", "warehouse_products", "warehouse_products", warehouse::products::kListFormer,
       "warehouse_product_counts",
       "UPDATE warehouse_products SET quantity = 2 WHERE id = 100; UPDATE warehouse_products SET quantity = 7 WHERE id = 102;"
       "UPDATE warehouse_products SET reserved = 3 WHERE id = 101"},
      // A status moved by the offer counters.
      {"warehouse_events_list", "warehouse_events", "warehouse_events", warehouse::events::kListFormer,
       "warehouse_event_counts",
       "UPDATE warehouse_event_offers SET status = 'success' WHERE id = 100;"
       "INSERT INTO warehouse_events (id, owner_id, type) VALUES (150, 7, 'revert')"},
      // A candidate leaves, another one is linked.
      {"offer_candidates_list", "offer_candidates", "warehouse_offer_candidate_keys", warehouse::candidates::kListFormer,
       "warehouse_offer_candidate_counts",
       "UPDATE offers SET status = 'ended' WHERE id = 100;"
       "INSERT INTO warehouse_product_offers (owner_id, product_id, offer_id) VALUES (7, 101, 101)"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(std::string(s.step));
    TempDir dir;
    auto conn = open_plain(dir.file("v.sqlite3"));
    ASSERT_TRUE(run_schema_migrations(*conn).has_value());
    exec(*conn, testing::rows_of_every_kind(7, 100));
    // The earlier form: triggers of other names that count again, and counts
    // that disagree with the rows.
    for (auto name : s.former)
      exec(*conn, fmt::format("CREATE TRIGGER {} AFTER UPDATE ON {} BEGIN UPDATE {} SET n = n + 100; END;", name,
                              s.source, s.counts));
    exec(*conn, fmt::format("UPDATE {} SET n = n + 3; DROP VIEW schema_step_{};", s.counts, s.step));
    const auto mark = scalar(*conn, fmt::format("SELECT n FROM list_versions WHERE list = '{}'", s.list));

    ASSERT_TRUE(run_schema_migrations(*conn).has_value());
    for (auto name : s.former)
      EXPECT_EQ(scalar(*conn, fmt::format("SELECT count(*) FROM sqlite_schema WHERE name = '{}'", name)), 0) << name;
    EXPECT_GT(scalar(*conn, fmt::format("SELECT n FROM list_versions WHERE list = '{}'", s.list)), mark);
    EXPECT_EQ(scalar(*conn, fmt::format("SELECT count(*) FROM sqlite_schema WHERE name = 'schema_step_{}'", s.step)), 1);
    exec(*conn, std::string(s.change));
    for (const auto& state : derived_state()) {
      auto differences = derived_state_differences(*conn, state);
      ASSERT_TRUE(differences.has_value()) << state.name;
      EXPECT_TRUE(differences->empty()) << state.name << ": " << (differences->empty() ? "" : differences->front());
    }
  }
}


// A stored return document of one line, as `more` changes it.
std::string return_document(records::ReturnStatus status, const std::function<void(records::ReturnDetails&)>& more = {}) {
  records::ReturnDetails d;
  d.type = records::ReturnKind::Withdrawal;
  d.customerName = "Anna";
  d.items = {{"i1", "Kubek", "K-1", std::nullopt, {1000, "PLN"}, 1, std::nullopt, {}, std::nullopt}};
  d.status = status;
  if (more) more(d);
  return json::write_text(d);
}

// A refund of the whole of that line, in `state`.
records::ReturnRefundRecord whole_refund(records::ReturnOperationState state) {
  records::ReturnRefundRecord refund;
  refund.state = state;
  refund.settlement.mode = records::RefundMode::Full;
  refund.settlement.amount = {1000, "PLN"};
  refund.settlement.delivery = {0, "PLN"};
  refund.createdAt = "2026-12-02T10:00:00.000Z";
  return refund;
}

// Allegro returns stored finished at the platform before their decision was
// kept get it from the migration, and the page rows show it; returns the
// seller settled, returns still open, rejections (the seller's own look the
// same) and other platforms' returns are left as they were. Open Allegro
// returns without a decision lose their sync fingerprint (the next sync reads
// them once more); every other keeps it.
TEST(Migrations, AllegroReturnsStoredFinishedGetThePlatformsDecision) {
  TempDir dir;
  auto conn = open_plain(dir.file("v.sqlite3"));
  migrate_to_just_before(*conn, "400_allegro_finished_returns_decision");
  using records::ReturnStatus;
  const auto doc = [](ReturnStatus status, std::function<void(records::ReturnDetails&)> more = {}) {
    return return_document(status, more);
  };
  const auto refund = whole_refund(records::ReturnOperationState::Done);
  struct Case {
    std::int64_t id;
    std::int64_t account;
    std::string details;
    bool finished;  // given the platform's decision by the migration
    bool refetched = false;  // its sync fingerprint dropped
  };
  const std::vector<Case> cases = {
      {1, 5, doc(ReturnStatus::Completed), true},
      {2, 5, doc(ReturnStatus::Completed, [&](auto& d) { d.refund = refund; }), false},
      {3, 5, doc(ReturnStatus::Rejected, [](auto& d) { d.rejection = records::ReceiveRejection{"REFUND_REJECTED", "Zły"}; }),
       false},
      {4, 5, doc(ReturnStatus::Reported), false, true},
      {5, 5, doc(ReturnStatus::Approved, [](auto& d) { d.receipt = records::ReturnReceipt{"2026-12-02T10:00:00.000Z", {}}; }),
       false, true},
      {6, 6, doc(ReturnStatus::Completed), false},
      {8, 6, doc(ReturnStatus::Approved), false},
      {9, 5, doc(ReturnStatus::Approved, [](auto& d) {
         d.platformDecision = records::PlatformDecision{records::PlatformDecisionKind::Finished};
       }), false},
      {7, 5, doc(ReturnStatus::Completed,
                 [](auto& d) { d.platformDecision = records::PlatformDecision{records::PlatformDecisionKind::Accepted}; }),
       false},
  };
  exec(*conn,
       "INSERT INTO vestrano_accounts (id) VALUES (1);"
       "INSERT INTO accounts (id, owner_id, integration_id, platform, account) VALUES (5, 1, 1, 'allegro', 'a'),"
       " (6, 1, 2, 'inpost_merchant', 'b');");
  for (const auto& c : cases)
    exec(*conn, fmt::format("INSERT INTO customer_returns (id, owner_id, account_id, external_id, reported_at,"
                            " value_minor, currency, details_json, sync_fingerprint) VALUES ({}, 1, {}, 'R{}',"
                            " '2026-12-01T10:00:00.000Z', 1000, 'PLN', '{}', 'fp-{}')",
                            c.id, c.account, c.id, c.details, c.id));
  const auto documents = [&] {
    std::map<std::int64_t, std::string> out;
    for (const auto& c : cases)
      out[c.id] = text_scalar(*conn, fmt::format("SELECT details_json FROM customer_returns WHERE id = {}", c.id));
    return out;
  };
  const auto before = documents();

  ASSERT_TRUE(run_schema_migrations(*conn).has_value());
  const auto after = documents();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto details = returns::load_return_details_json(*conn, 1, c.id);
    ASSERT_TRUE(details.has_value()) << details.error().full_text();
    const auto shown = text_scalar(
        *conn, fmt::format("SELECT coalesce(shown ->> '$.platformDecision.kind', '') FROM return_page_rows"
                           " WHERE id = {}", c.id));
    EXPECT_EQ(text_scalar(*conn, fmt::format("SELECT coalesce(sync_fingerprint, '') FROM customer_returns"
                                             " WHERE id = {}", c.id)),
              c.refetched ? "" : fmt::format("fp-{}", c.id));
    if (c.finished) {
      ASSERT_TRUE(details->platformDecision.has_value());
      EXPECT_EQ(details->platformDecision->kind, records::PlatformDecisionKind::Finished);
      EXPECT_FALSE(details->platformDecision->refundAmount.has_value());
      EXPECT_EQ(details->status, records::ReturnStatus::Completed);
      EXPECT_EQ(shown, "finished");
    } else {
      EXPECT_EQ(after.at(c.id), before.at(c.id));
      EXPECT_EQ(shown, text_scalar(*conn, fmt::format("SELECT coalesce(details_json ->> '$.platformDecision.kind', '')"
                                                      " FROM customer_returns WHERE id = {}", c.id)));
    }
  }
  expect_derived_state_recounted(*conn);
}

// Received returns closed by their receipt while the platform that accepted
// them was still paying, or before its payment was read, are opened again to
// wait for that payment (and lose their sync fingerprint, so that the next
// sync reads them). Returns the platform paid, whose payment it declined,
// that the seller refunded or rejected, or that were never received stay.
TEST(Migrations, ReturnsClosedBeforeThePlatformPaidWaitForItsPaymentAgain) {
  TempDir dir;
  auto conn = open_plain(dir.file("v.sqlite3"));
  migrate_to_just_before(*conn, "460_returns_wait_for_platform_payment");
  using records::ReturnOperationState;
  using records::ReturnStatus;
  const auto accepted = [](std::optional<ReturnOperationState> payment) {
    return records::PlatformDecision{records::PlatformDecisionKind::Accepted, std::nullopt, std::nullopt, payment};
  };
  // Received, as `more` changes it.
  const auto doc = [](ReturnStatus status, std::function<void(records::ReturnDetails&)> more) {
    return return_document(status, [&](records::ReturnDetails& d) {
      d.receipt = records::ReturnReceipt{"2026-12-02T10:00:00.000Z", {}};
      more(d);
    });
  };
  struct Case {
    std::int64_t id;
    std::string details;
    bool reopened;
  };
  const std::vector<Case> cases = {
      {1, doc(ReturnStatus::Completed, [&](auto& d) { d.platformDecision = accepted(ReturnOperationState::Pending); }), true},
      {2, doc(ReturnStatus::Completed, [&](auto& d) { d.platformDecision = accepted(std::nullopt); }), true},
      {3, doc(ReturnStatus::Completed, [&](auto& d) {
         d.platformDecision = accepted(ReturnOperationState::Pending);
         d.refund = whole_refund(ReturnOperationState::Failed);
       }), true},
      {4, doc(ReturnStatus::Completed, [&](auto& d) { d.platformDecision = accepted(ReturnOperationState::Done); }), false},
      {5, doc(ReturnStatus::Approved, [&](auto& d) { d.platformDecision = accepted(ReturnOperationState::Failed); }), false},
      {6, doc(ReturnStatus::Completed, [&](auto& d) {
         d.platformDecision = accepted(ReturnOperationState::Pending);
         d.refund = whole_refund(ReturnOperationState::Done);
       }), false},
      {7, doc(ReturnStatus::Completed, [&](auto& d) {
         d.platformDecision = accepted(std::nullopt);
         d.receipt.reset();
       }), false},
      {8, doc(ReturnStatus::Completed, [&](auto& d) {
         d.platformDecision = records::PlatformDecision{records::PlatformDecisionKind::Finished};
       }), false},
  };
  exec(*conn,
       "INSERT INTO vestrano_accounts (id) VALUES (1);"
       "INSERT INTO accounts (id, owner_id, integration_id, platform, account) VALUES (6, 1, 2, 'inpost_merchant', 'b');");
  for (const auto& c : cases)
    exec(*conn, fmt::format("INSERT INTO customer_returns (id, owner_id, account_id, external_id, reported_at,"
                            " value_minor, currency, details_json, sync_fingerprint) VALUES ({}, 1, 6, 'R{}',"
                            " '2026-12-01T10:00:00.000Z', 1000, 'PLN', '{}', 'fp-{}')",
                            c.id, c.id, c.details, c.id));
  ASSERT_TRUE(run_schema_migrations(*conn).has_value());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto details = returns::load_return_details_json(*conn, 1, c.id);
    ASSERT_TRUE(details.has_value()) << details.error().full_text();
    auto before = json::read<records::ReturnDetails>(c.details);
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(details->status, c.reopened ? ReturnStatus::Approved : before->status);
    EXPECT_EQ(text_scalar(*conn, fmt::format("SELECT coalesce(sync_fingerprint, '') FROM customer_returns WHERE id = {}",
                                             c.id)),
              c.reopened ? "" : fmt::format("fp-{}", c.id));
    EXPECT_EQ(text_scalar(*conn, fmt::format("SELECT status FROM customer_returns WHERE id = {}", c.id)),
              c.reopened ? "approved" : json::enum_text(before->status));
  }
  expect_derived_state_recounted(*conn);
}

}  // namespace
}  // namespace vestrano::db

namespace vestrano::db {
namespace {

// The search fold as it was before it removed diacritics: Unicode case
// folding alone (ICU's), as the SQL function vestrano_fold of `conn`.
void fold_case_only_on(Connection& conn) {
  const int rc = sqlite3_create_function_v2(
      conn.handle(), "vestrano_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
      [](sqlite3_context* ctx, int, sqlite3_value** argv) {
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
        const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
        auto wide = icu::UnicodeString::fromUTF8(icu::StringPiece(data, sqlite3_value_bytes(argv[0])));
        wide.foldCase(U_FOLD_CASE_DEFAULT);
        std::string folded;
        wide.toUTF8String(folded);
        sqlite3_result_text64(ctx, folded.data(), folded.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      },
      nullptr, nullptr, nullptr);
  ASSERT_EQ(rc, SQLITE_OK);
}

// A file whose returns and shipments kept their searched text folded by case
// alone (as the program did before its fold removed diacritics): after the
// next start the returns page and both shipments views find "Müller" by
// "Muller", "Šťastný" by "Stastny", "Łódź" by "Lodz" and "Ζωή" by "Ζωη" as
// by the text as shown, the full-text indexes are made with the tokenizer
// that leaves the fold's text as it is, a second seller's rows stay apart,
// and every derived state agrees with its recount.
TEST(Migrations, TextKeptFoldedByCaseAloneIsFoldedAgainWithoutDiacritics) {
  TempDir dir;
  const auto path = dir.file("v.sqlite3");
  {
    auto conn = open_plain(path);
    fold_case_only_on(*conn);
    ASSERT_TRUE(run_schema_migrations(*conn).has_value());
    exec(*conn, "INSERT INTO vestrano_accounts (id) VALUES (1), (2);"
                "INSERT INTO accounts (id, owner_id, integration_id, platform, account) VALUES"
                " (5, 1, 1, 'allegro', 'a'), (6, 1, 2, 'inpost', 'n'), (7, 2, 3, 'allegro', 'b'), (8, 2, 4, 'inpost', 'm');");
    for (const int owner : {1, 2}) {
      const std::string mark = owner == 1 ? "" : " drugi";
      const auto shop = owner == 1 ? 5 : 7, carrier = owner == 1 ? 6 : 8;
      exec(*conn, fmt::format("INSERT INTO orders (id, owner_id, account_id, external_id, ordered_at, status, courier_name,"
                              " customer_name, customer_city, amount_minor) VALUES ({0}, {1}, {2}, 'X{0}',"
                              " '2026-12-01T10:00:00.000Z', 'to-ship', 'DPD', 'Ζωή Παπαδοπούλου{3}', 'Łódź', 100)",
                              owner * 10, owner, shop, mark));
      ASSERT_TRUE(conn->execute(
          "INSERT INTO customer_returns (owner_id, account_id, order_id, external_id, reported_at, value_minor,"
          " currency, details_json) VALUES (?1, ?2, ?3, ?4, '2026-12-02T10:00:00.000Z', 1000, 'PLN', ?5)",
          {owner, shop, owner * 10, fmt::format("R{}", owner), return_document(records::ReturnStatus::Reported, [&](auto& d) {
              d.customerName = "Hans MÜLLER" + mark;
              d.items[0].name = "Kubek Šťastný";
            })}).has_value());
      // One shipment without an order, one of the order showing its
      // customer, one of the order with a recipient of its own.
      exec(*conn, fmt::format("INSERT INTO shipments (owner_id, order_id, mode, account_id, carrier, service_name,"
                              " recipient_name, recipient_city, created_at) VALUES"
                              " ({0}, NULL, 'carrier', {1}, 'inpost', 'Paczkomat', 'Petr Šťastný{2}', 'Łódź',"
                              " '2026-12-03T10:00:00.000Z'),"
                              " ({0}, {3}, 'carrier', {1}, 'inpost', 'Paczkomat', NULL, NULL, '2026-12-04T10:00:00.000Z'),"
                              " ({0}, {3}, 'carrier', {1}, 'inpost', 'Paczkomat', 'Anna Wójcik{2}', 'Łódź',"
                              " '2026-12-05T10:00:00.000Z')",
                              owner, carrier, mark, owner * 10));
    }
  }
  struct Lists {
    std::string returns, separate, of_orders;
  };
  auto lists = [&](Connection& conn, const std::string& search) {
    records::GetReturnsParams r{"all", "all", records::ReturnStatus::Reported, {}, search, 50, 0};
    auto returns_page = returns::fetch_returns_page(conn, 1, r);
    const records::SeparateShipmentsFilters filters{{}, search};
    auto separate = shipping::load_separate_shipments_page(conn, 1, filters);
    auto of_orders = shipping::load_order_shipments_page(conn, 1, filters, {0, 50});
    EXPECT_TRUE(returns_page && separate && of_orders);
    if (!returns_page || !separate || !of_orders) return Lists{};
    return Lists{json::write_text(*returns_page), json::write_text(*separate), json::write_text(*of_orders)};
  };
  {
    // What the sellers saw: the returns' kept text held the diacritics.
    auto conn = open_plain(path);
    fold_case_only_on(*conn);
    const auto seen = lists(*conn, "Muller");
    EXPECT_EQ(seen.returns.find("MÜLLER"), std::string::npos);
    // The file as the program before this fold left it, without what the
    // migrations after the fold made.
    const auto fold = std::find_if(migrations().begin(), migrations().end(), [](const Migration& m) {
      return m.name == "495_search_fold_without_diacritics";
    });
    ASSERT_NE(fold, migrations().end());
    exec(*conn, fmt::format("PRAGMA user_version = {}", fold - migrations().begin()));
    // The storage counts' view and triggers that the invoice links waiting
    // for their orders and the orders' unsettled stock lines were written
    // into, as the migrations before left them, and what the lines' keeping
    // made (whose triggers read the lines' view, dropped below).
    const auto waiting = std::find_if(migrations().begin(), migrations().end(), [](const Migration& m) {
      return m.name == "620_order_invoice_links_waiting";
    });
    ASSERT_NE(waiting, migrations().end());
    auto before = open_plain(dir.file("before.sqlite3"));
    ASSERT_TRUE(run_schema_migrations_up_to(*before, static_cast<int>(waiting - migrations().begin())).has_value());
    auto earlier = query_row_list(*before,
                                  "SELECT type, name, sql FROM sqlite_schema WHERE name IN ('v_storage_record_days', "
                                  "'ksef_invoice_storage_days_ai', 'ksef_invoice_storage_days_bd', "
                                  "'ksef_invoice_storage_days_au', 'order_invoices_storage_ai', "
                                  "'order_invoices_storage_ad', 'order_invoices_storage_au', "
                                  "'orders_storage_days_ai', 'orders_storage_days_bd', 'orders_storage_days_au', "
                                  "'customer_returns_storage_orders_ai', 'customer_returns_storage_orders_ad', "
                                  "'customer_returns_storage_orders_au', 'warehouse_order_stock_pending_storage_ai', "
                                  "'warehouse_order_stock_pending_storage_ad', 'warehouse_order_stock_pending_storage_au', "
                                  "'shipment_send_operations_storage_ai', 'shipment_send_operations_storage_ad', "
                                  "'shipment_send_operations_storage_au')",
                                  {}, [](const Row& r) -> Result<std::string> {
                                    return fmt::format("DROP {} {}; {};", r.column_text(0).value(),
                                                       r.column_text(1).value(), r.column_text(2).value());
                                  });
    ASSERT_TRUE(earlier.has_value());
    ASSERT_EQ(earlier->size(), 19u);
    for (const auto& form : *earlier) exec(*conn, form);
    std::string kept_stock = "DROP TABLE storage_orders_stock_unsettled;";
    for (const char* table : {"", "_unlinked", "_replaced", "_unusable"})
      for (const char* trigger : {"ai", "ad", "au", "moved_au"})
        kept_stock += fmt::format(" DROP TRIGGER warehouse_order_stock_ledger{}_storage_{};", table, trigger);
    exec(*conn, kept_stock);
    exec(*conn, "DROP VIEW v_storage_orders_stock_check; DROP VIEW v_storage_orders_stock_set;");
    exec(*conn, "DROP TRIGGER order_items_stock_pieces_ai; DROP TRIGGER order_items_stock_pieces_ad;"
                " DROP TRIGGER order_items_stock_pieces_au; DROP TRIGGER order_items_stock_pieces_moved_au;"
                " DROP TRIGGER warehouse_order_stock_ledger_unlinked_pieces_now_ai;"
                " DROP TRIGGER warehouse_order_stock_ledger_unlinked_pieces_now_au;"
                " DROP TRIGGER warehouse_order_stock_ledger_asked_au;"
                " DROP TRIGGER warehouse_order_stock_ledger_unlinked_asked_ai;"
                " DROP TRIGGER warehouse_order_stock_ledger_unlinked_asked_au;"
                " DROP TABLE warehouse_order_stock_settled_lines;"
                " DROP TRIGGER warehouse_products_search_stamp_ai; DROP TRIGGER warehouse_products_search_stamp_ad;"
                " DROP TRIGGER warehouse_products_search_stamp_au; DROP TABLE warehouse_products_search_blocks;"
                " DROP TRIGGER warehouse_product_offers_relinked_ai; DROP TRIGGER warehouse_product_offers_relinked_ad;"
                " DROP VIEW v_warehouse_order_stock_unsettled; DROP TABLE warehouse_order_stock_ledger_replaced;"
                " ALTER TABLE warehouse_order_stock_ledger_unlinked DROP COLUMN through;"
                " ALTER TABLE warehouse_order_stock_ledger_unlinked DROP COLUMN asked_pieces;"
                " ALTER TABLE warehouse_order_stock_ledger_unlinked DROP COLUMN pieces_now;"
                " ALTER TABLE warehouse_order_stock_ledger_products DROP COLUMN through;"
                " ALTER TABLE warehouse_order_stock_ledger_unlinked DROP COLUMN asked;"
                " ALTER TABLE warehouse_order_stock_ledger_products DROP COLUMN through_set;"
                " ALTER TABLE integration_connects DROP COLUMN question_integration_id;"
                " ALTER TABLE integration_connects DROP COLUMN created_integration_id;"
                " ALTER TABLE integration_disconnect_cleanups DROP COLUMN unconfirmed;"
                " ALTER TABLE accounts DROP COLUMN named_apart;"
                " ALTER TABLE photo_releases DROP COLUMN refused_at; ALTER TABLE photo_releases DROP COLUMN refusal;"
                " DROP TRIGGER warehouse_order_stock_ledger_cancelled_ai;"
                " DROP TRIGGER warehouse_order_stock_ledger_cancelled_au;"
                " DROP INDEX warehouse_order_stock_ledger_out_of_step_idx;"
                " ALTER TABLE warehouse_order_stock_ledger DROP COLUMN order_cancelled;"
                " DROP TABLE warehouse_order_stock_ledger_unusable;"
                " DROP TABLE warehouse_order_stock_recheck; DROP INDEX order_items_offer_idx;"
                " DROP TRIGGER warehouse_order_stock_recheck_pending_ai; DROP TRIGGER warehouse_order_stock_recheck_pending_ad; DROP TRIGGER warehouse_order_stock_recheck_orders_au; DROP TRIGGER warehouse_order_stock_recheck_items_ai; DROP TRIGGER warehouse_order_stock_recheck_items_ad; DROP TRIGGER warehouse_order_stock_recheck_items_au; DROP TRIGGER warehouse_order_stock_recheck_offers_ai; DROP TRIGGER warehouse_order_stock_recheck_offers_au; DROP TRIGGER warehouse_order_stock_recheck_applied_ai; DROP TRIGGER warehouse_order_stock_recheck_applied_au;"
                                " DROP TABLE warehouse_order_stock_relinked; DROP TABLE warehouse_import_unlinked_offer_products;"
                " ALTER TABLE warehouse_order_stock_ledger_unlinked DROP COLUMN held;"
                " ALTER TABLE warehouse_order_stock_ledger_unlinked DROP COLUMN by_hand;"
                " ALTER TABLE warehouse_order_stock_ledger_unlinked DROP COLUMN products;"
                " ALTER TABLE warehouse_order_stock_ledger_unlinked DROP COLUMN imported_at;"
                " DROP TABLE return_receipt_stock_before_import;"
                " DROP INDEX shipment_send_waiting;"
                " ALTER TABLE shipment_send_operations DROP COLUMN waiting_account_id;"
                " ALTER TABLE shipment_send_operations DROP COLUMN waiting_order_external_id;"
                " DROP TRIGGER orders_invoice_link_back_ai; DROP TABLE order_invoice_links_waiting_replaced;"
                " DROP TABLE order_invoice_links_waiting; DROP TABLE return_operations_waiting;"
                " DROP TRIGGER shipment_parcels_pickup_back_ai; DROP TABLE courier_pickup_parcels_waiting;"
                " DROP TRIGGER shipments_cancel_command_done_ai; DROP TRIGGER shipments_cancel_command_done_au;"
                " DROP TABLE shipment_cancel_commands;"
                " ALTER TABLE courier_pickup_commands DROP COLUMN create_left;");
    exec(*conn, "DROP VIEW schema_step_returns_list; CREATE VIEW schema_step_returns_list AS SELECT '0' AS digest");
  }
  auto conn = open_plain(path);
  auto migrated = run_schema_migrations(*conn);
  ASSERT_TRUE(migrated.has_value()) << migrated.error().full_text();
  for (const char* index : {"orders_fts", "offers_fts", "warehouse_offer_candidates_fts", "warehouse_products_fts",
                            "warehouse_deliveries_fts", "warehouse_event_products_fts"})
    EXPECT_NE(text_scalar(*conn, fmt::format("SELECT sql FROM sqlite_schema WHERE name = '{}'", index))
                  .find("tokenize = 'vestrano_fold unicode61 remove_diacritics 0'"),
              std::string::npos)
        << index;
  struct Case {
    const char* search;
    std::string Lists::*list;
    const char* shown;
  };
  const Case cases[] = {
      {"Muller", &Lists::returns, "Hans MÜLLER"},      {"MULLER", &Lists::returns, "Hans MÜLLER"},
      {"hans muller", &Lists::returns, "Hans MÜLLER"}, {"MÜLLER", &Lists::returns, "Hans MÜLLER"},
      {"kubek stastny", &Lists::returns, "Hans MÜLLER"},
      {"Stastny", &Lists::separate, "Petr Šťastný"},   {"LODZ", &Lists::separate, "Petr Šťastný"},
      {"Šťastný", &Lists::separate, "Petr Šťastný"},   {"Ζωη", &Lists::of_orders, "Ζωή Παπαδοπούλου"},
      {"ΖΩΗ", &Lists::of_orders, "Ζωή Παπαδοπούλου"},  {"Ζωή", &Lists::of_orders, "Ζωή Παπαδοπούλου"},
      {"Lodz", &Lists::of_orders, "Anna Wójcik"},      {"Wojcik", &Lists::of_orders, "Anna Wójcik"},
      {"anna wojcik", &Lists::of_orders, "Anna Wójcik"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.search);
    const auto found = lists(*conn, c.search);
    EXPECT_NE((found.*c.list).find(c.shown), std::string::npos) << found.*c.list;
    for (const auto* list : {&found.returns, &found.separate, &found.of_orders})
      EXPECT_EQ(list->find("drugi"), std::string::npos);
  }
  expect_derived_state_recounted(*conn);
}

// Rows stored while the full-text indexes folded only what their tokenizer
// folds: after the next start every index holds them folded as every other
// search folds, so "Straße" is found by "STRASSE" and by "strasse" too, and
// each index agrees with its recount.
TEST(Migrations, RowsIndexedBeforeTheSearchFoldAreFoundByEveryWritingAfterTheStart) {
  TempDir dir;
  auto conn = open_plain(dir.file("v.sqlite3"));
  const auto list = migrations();
  const auto at = std::find_if(list.begin(), list.end(),
                               [](const Migration& m) { return m.name == "485_full_text_search_fold"; });
  ASSERT_NE(at, list.end());
  ASSERT_TRUE(run_schema_migrations_up_to(*conn, static_cast<int>(at - list.begin())).has_value());
  exec(*conn,
       "INSERT INTO vestrano_accounts (id) VALUES (1);"
       "INSERT INTO accounts (id, owner_id, integration_id, platform, account) VALUES (5, 1, 1, 'allegro', 'a');"
       "INSERT INTO orders (id, owner_id, account_id, external_id, ordered_at, status, courier_name, customer_name,"
       " customer_city, amount_minor) VALUES (1, 1, 5, 'X1', '2026-12-01T10:00:00.000Z', 'to-ship', 'DPD',"
       " 'Anna', 'Straße', 100);"
       "INSERT INTO offers (id, owner_id, account_id, external_id, title, sku, status, price_minor, quantity)"
       " VALUES (1, 1, 5, 'E1', 'Tabliczka Straße', 'S', 'active', 1, 1);"
       "INSERT INTO warehouse_products (id, owner_id, name, sku) VALUES (1, 1, 'Straße', 'P');"
       "INSERT INTO warehouse_deliveries (id, owner_id, delivery_date, supplier, status)"
       " VALUES (1, 1, '2026-01-02', 'Straße sp. z o.o.', 'draft');"
       "INSERT INTO warehouse_events (id, owner_id, type, at, total) VALUES (1, 1, 'correction',"
       " '2026-01-02T08:00:00.000Z', 0);"
       "INSERT INTO warehouse_event_products (owner_id, event_id, product_id, name, sku, stock_before, stock_after)"
       " VALUES (1, 1, 1, 'Straße', 'P', 1, 0);");
  const char* const indexes[] = {"orders_fts", "offers_fts", "warehouse_offer_candidates_fts", "warehouse_products_fts",
                                 "warehouse_deliveries_fts", "warehouse_event_products_fts"};
  auto found = [&](std::string_view index, std::string_view search) {
    auto n = query_one_row(*conn, fmt::format("SELECT count(*) FROM {0} WHERE {0} MATCH ?1", index),
                           {*build_fts_phrase(search)}, [](const Row& r) { return r.column_i64(0); });
    EXPECT_TRUE(n.has_value()) << (n ? "" : n.error().full_text());
    return n.value_or(-1);
  };
  for (const char* index : indexes) EXPECT_EQ(found(index, "STRASSE"), 0) << index;  // what the sellers saw

  ASSERT_TRUE(run_schema_migrations(*conn).has_value());
  for (const char* index : indexes)
    for (const char* search : {"STRASSE", "strasse", "Strasse", "straße"}) EXPECT_EQ(found(index, search), 1) << index << " " << search;
  for (const auto& state : derived_state()) {
    if (state.kind != DerivedKind::Index) continue;
    auto differences = derived_state_differences(*conn, state);
    ASSERT_TRUE(differences.has_value()) << state.name;
    EXPECT_TRUE(differences->empty()) << state.name << ": " << (differences->empty() ? "" : differences->front());
  }
}

}  // namespace
}  // namespace vestrano::db
