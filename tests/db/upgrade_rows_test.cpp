// A file an earlier release left, holding rows of every kind that release
// could store, opened by this one: every base row stays, and every kept
// state equals its recount.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "db/derived_state.hpp"
#include "db/migrations/migrations.hpp"
#include "db/pool.hpp"
#include "rows_of_every_kind.hpp"
#include "support.hpp"

namespace vestrano::db {
namespace {

using testing::scalar;
using testing::TempDir;

// Rows an earlier release accepted at the edges: an order without lines,
// texts padded with spaces or blank, a product below zero, an offer with no
// SKU, a draft whose upload left, ledger rows of each kind, a shipment
// without an order, sends of every state, a skipped return. Statements a
// file's version has no table or column for are left out, and so are edges
// its constraints refuse.
std::string edge_rows(int owner, int base) {
  return fmt::format(R"sql(
INSERT INTO orders (id, owner_id, account_id, external_id, ordered_at, status, courier_code, courier_name,
  customer_name, customer_city, customer_email, amount_minor, currency) VALUES
  ({b} + 50, {o}, {b}, ' E-{b}-50 ', '2026-03-04T10:00:00.000Z', 'to-ship', 'other', '', '  Anna  ', ' ', ' ', 0, 'PLN');
INSERT INTO orders (id, owner_id, account_id, external_id, ordered_at, status, courier_code, courier_name,
  customer_name, customer_city, customer_email, amount_minor, currency) VALUES
  ({b} + 51, {o}, {b} + 1, '', '2026-03-04T11:00:00.000Z', 'unpaid', '', ' InPost ', '', '', '', 1, '');
INSERT INTO order_items (id, order_id, offer_id, offer_name, quantity, sku) VALUES
  ({b} + 51, {b} + 51, ' OF-{b} ', '  ', 1, ' ');
INSERT INTO offers (id, owner_id, account_id, external_id, title, sku, status, price_minor, quantity) VALUES
  ({b} + 50, {o}, {b} + 1, ' OF-{b}-50 ', '  Kubek  ', '', 'draft', 0, 0);
INSERT INTO warehouse_products (id, owner_id, name, sku, ean, quantity, reserved, low_stock_threshold) VALUES
  ({b} + 50, {o}, '  Talerz  ', ' ', '  5900000000017  ', -7, 0, 0);
INSERT INTO warehouse_products (id, owner_id, name, sku, ean, quantity, reserved, low_stock_threshold) VALUES
  ({b} + 51, {o}, 'Spodek', '', '', 0, 0, 0);
INSERT INTO ksef_invoice (id, owner_id, credential_id, subject, invoice_type, invoice_number, issue_date, net_minor,
  gross_minor, currency, vat_minor, invoicing_mode, status, upload_session_reference) VALUES
  ({b} + 50, {o}, {b}, 'sales', 'Vat', ' FV/{b}/50 ', '2026-03-03', 0, 0, 'PLN', 0, 'online', 'draft', 'S-{b}');
INSERT INTO warehouse_order_stock_ledger (owner_id, order_id, state) VALUES ({o}, {b}, 'applied'), ({o}, {b} + 300, 'applied'),
  ({o}, {b} + 1, 'reversed');
INSERT INTO warehouse_order_stock_ledger_products (owner_id, order_id, product_id, quantity, name, sku) VALUES
  ({o}, {b}, {b}, 2, 'Kubek', 'K-1'), ({o}, {b} + 300, {b} + 2, 1, ' Lampa ', '');
INSERT INTO warehouse_order_stock_ledger_unlinked (owner_id, order_id, offer_id, quantity, name) VALUES
  ({o}, {b}, {b} + 1, 1, 'Miska');
INSERT INTO warehouse_order_stock_ledger_offers (owner_id, order_id, offer_id, quantity, name, held) VALUES
  ({o}, {b} + 300, {b} + 2, 1, 'Lampa', 1), ({o}, {b} + 1, {b}, 3, 'Kubek', 0);
INSERT INTO shipments (id, owner_id, order_id, mode, account_id, external_id, carrier, service_name, recipient_name,
  status) VALUES ({b}, {o}, {b}, 'carrier', {b}, 'S-{b}', 'inpost', ' Paczkomat ', '  ', 'sent'),
  ({b} + 1, {o}, NULL, 'manual', NULL, NULL, '', NULL, NULL, 'cancelled');
INSERT INTO shipment_parcels (shipment_id, position, tracking_number) VALUES ({b}, 0, ' T-{b} '), ({b} + 1, 0, NULL);
INSERT INTO shipment_send_operations (owner_id, operation_id, order_id, state, result_json) VALUES
  ({o}, 'op-{b}', NULL, 'pending', NULL), ({o}, 'op-{b}-1', {b}, 'received', '{{}}'), ({o}, 'op-{b}-2', {b}, 'done', '{{}}');
INSERT INTO return_sync_skips (owner_id, account_id, external_id, external_order_id, reason) VALUES
  ({o}, {b}, 'RS-{b}', '', 'order_unavailable');
)sql",
                     fmt::arg("o", owner), fmt::arg("b", base));
}

// The rows of each ordinary table a file holds, derived ones (as the program
// lists them now) and full-text ones aside.
std::map<std::string, std::int64_t> base_rows(Connection& c) {
  std::map<std::string, std::int64_t> out;
  auto names = query_row_list(c,
                              "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                              "ESCAPE '\\' AND sql NOT LIKE 'CREATE VIRTUAL%' AND name NOT LIKE '%fts\\_%' ESCAPE '\\'",
                              {}, [](const Row& r) { return r.column_text(0); });
  EXPECT_TRUE(names.has_value());
  if (!names) return out;
  for (const auto& name : *names)
    if (!is_derived_table(name)) out[name] = scalar(c, fmt::format("SELECT count(*) FROM \"{}\"", name));
  return out;
}

class UpgradeWithRows : public ::testing::TestWithParam<int> {};

TEST_P(UpgradeWithRows, KeepsEveryRowAndEveryKeptStateEqualsItsRecount) {
  const int version = GetParam();
  TempDir dir;
  const auto path = dir.file("vestrano.sqlite3");
  std::map<std::string, std::int64_t> before;
  {
    auto opened = open_database_connection(path);
    ASSERT_TRUE(opened.has_value());
    auto& conn = **opened;
    ASSERT_TRUE(run_schema_migrations_up_to(conn, version).has_value());
    // The lists' kept tables are left to the upgrade: each release wrote its
    // own form of them, which the upgrade drops and writes again from the
    // base rows.
    int held = 0;
    for (const bool edge : {false, true})
      for (const auto& statement : testing::script_statements(edge ? edge_rows(7, 100) : testing::rows_of_every_kind(7, 100))) {
        auto ok = conn.execute_batch(statement);
        if (ok) {
          ++held;
          continue;
        }
        // An edge the version's constraints refused is one it never stored.
        if (edge && ok.error().find_sqlite(SQLITE_CONSTRAINT)) continue;
        ASSERT_TRUE(testing::names_what_the_schema_lacks(ok.error())) << ok.error().full_text() << "\n" << statement;
      }
    ASSERT_GT(held, 10);
    before = base_rows(conn);
  }
  auto db = open_database_pool(path);
  ASSERT_TRUE(db.has_value()) << version << ": " << db.error().full_text();
  auto got = get_pooled_connection(*db);
  ASSERT_TRUE(got.has_value());
  auto& conn = **got;
  ASSERT_EQ(scalar(conn, "PRAGMA user_version"), static_cast<std::int64_t>(migrations().size()));
  const auto after = base_rows(conn);
  for (const auto& [table, rows] : before) {
    auto kept = after.find(table);
    if (kept == after.end()) continue;  // a table a later release folded into another
    EXPECT_EQ(kept->second, rows) << table;
  }
  for (const auto& state : derived_state()) {
    auto differences = derived_state_differences(conn, state);
    ASSERT_TRUE(differences.has_value()) << state.name << ": " << differences.error().full_text();
    std::string text;
    for (const auto& d : *differences) text += "\n  " + d;
    EXPECT_TRUE(differences->empty()) << state.name << text;
  }
  EXPECT_EQ(scalar(conn, "SELECT count(*) FROM pragma_foreign_key_check"), 0);
}

// Every version from the one that took invoice drafts on (the earlier ones
// hold too few of these kinds; their upgrade is the migrations test's).
INSTANTIATE_TEST_SUITE_P(Migrations, UpgradeWithRows,
                         ::testing::Range(38, static_cast<int>(migrations().size()) + 1));

}  // namespace
}  // namespace vestrano::db
