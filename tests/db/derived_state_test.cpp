// The state kept for speed against its recount from the base rows: the list
// of it covers every table the schema's triggers write, and after every road
// by which rows are written (each statement form, for two sellers, from a
// connection with recursive triggers off and from one with them on) every
// entry equals its recount; a rebuild mends an entry that went wrong.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "db/derived_state.hpp"
#include "db/repository/orders/orders_sync.hpp"
#include "db/sqlite.hpp"
#include "fakes/demo_orders.hpp"
#include "rows_of_every_kind.hpp"
#include "support.hpp"

namespace vestrano::db {
namespace {

std::string upper(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The words of `sql` (upper-cased), with punctuation dropped.
std::vector<std::string> words(std::string_view sql) {
  std::vector<std::string> out;
  const auto text = upper(sql);
  for (std::size_t i = 0; i < text.size();) {
    if (!word_char(text[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && word_char(text[j])) ++j;
    out.push_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

// The tables a trigger's body writes: INSERT [OR x] INTO t, REPLACE INTO t,
// UPDATE [OR x] t (not an upsert's DO UPDATE SET), DELETE FROM t.
std::set<std::string> written_tables(std::string_view trigger_sql) {
  const auto w = words(trigger_sql);
  const auto begin = std::find(w.begin(), w.end(), "BEGIN");
  std::set<std::string> out;
  for (auto i = static_cast<std::size_t>(begin - w.begin()); i + 1 < w.size(); ++i) {
    std::size_t j = i + 1;
    if (w[i] == "INSERT" || w[i] == "UPDATE") {
      if (w[j] == "OR" && j + 2 < w.size()) j += 2;
      if (w[i] == "INSERT" && w[j] == "INTO") ++j;
    } else if (w[i] == "REPLACE" && w[j] == "INTO") {
      ++j;
    } else if (w[i] == "DELETE" && w[j] == "FROM") {
      ++j;
    } else {
      continue;
    }
    if (j < w.size() && w[j] != "SET") out.insert(w[j]);
  }
  return out;
}

class DerivedState : public ::testing::Test {
 protected:
  void SetUp() override {
    auto pool = open_database_pool(dir_.file("vestrano.sqlite3"));
    ASSERT_TRUE(pool.has_value()) << pool.error().full_text();
    db_ = *pool;
    auto got = get_pooled_connection(db_);
    ASSERT_TRUE(got.has_value());
    conn_.emplace(std::move(*got));
  }
  Connection& conn() { return **conn_; }

  // Rows of every kind for `owner`, their ids from `base` up.
  void seed(Connection& c, int owner, int base) {
    auto ok = c.execute_batch(testing::rows_of_every_kind(owner, base));
    ASSERT_TRUE(ok.has_value()) << ok.error().full_text();
  }

  // Every entry of the list equals its recount.
  void expect_recounts(Connection& c, const std::string& after) {
    for (const auto& state : derived_state()) {
      auto differences = derived_state_differences(c, state);
      ASSERT_TRUE(differences.has_value()) << state.name << ": " << differences.error().full_text();
      std::string text;
      for (const auto& d : *differences) text += "\n  " + d;
      EXPECT_TRUE(differences->empty()) << after << ": " << state.name << text;
    }
  }

  testing::TempDir dir_;
  Db db_;
  std::optional<PooledConnection> conn_;
};

TEST_F(DerivedState, TheListHoldsEveryTableTheTriggersWrite) {
  std::set<std::string> listed, followed;
  for (const auto& state : derived_state()) listed.insert(upper(derived_table(state)));
  for (auto table : trigger_followed_tables()) followed.insert(upper(table));
  std::set<std::string> schema;
  auto names = query_row_list(conn(), "SELECT name FROM sqlite_schema WHERE type = 'table'", {},
                              [](const Row& r) { return r.column_text(0); });
  ASSERT_TRUE(names.has_value());
  for (const auto& n : *names) schema.insert(upper(n));
  for (const auto& t : listed) EXPECT_TRUE(schema.contains(t)) << t << " is listed but not in the schema";
  for (const auto& t : followed) EXPECT_TRUE(schema.contains(t)) << t << " is listed but not in the schema";

  auto triggers = query_row_list(conn(), "SELECT name, tbl_name, sql FROM sqlite_schema WHERE type = 'trigger'", {},
                                 [](const Row& r) -> Result<std::array<std::string, 3>> {
                                   return std::array{r.column_text(0).value(), r.column_text(1).value(),
                                                     r.column_text(2).value()};
                                 });
  ASSERT_TRUE(triggers.has_value());
  ASSERT_GT(triggers->size(), 100U);
  std::set<std::string> written;
  for (const auto& [name, table, sql] : *triggers) {
    // What an INSERT OR REPLACE takes the place of goes by a plain DELETE.
    if (table.ends_with("_replaced")) continue;
    for (const auto& t : written_tables(sql)) {
      // A trigger's writes of its own table's rows (a stamp, a link flag)
      // keep that table, listed or not, as its other triggers do.
      if (t == upper(table) && !listed.contains(t) && !followed.contains(t)) continue;
      if (t.ends_with("_REPLACED")) continue;
      written.insert(t);
      EXPECT_TRUE(listed.contains(t) || followed.contains(t))
          << "trigger " << name << " writes " << t << ", which is neither derived state nor a followed table";
    }
  }
  // Every listed table is written by some trigger (an entry left behind by a
  // dropped table or trigger fails here too).
  for (const auto& state : derived_state()) {
    if (state.kind == DerivedKind::Column) continue;
    EXPECT_TRUE(written.contains(upper(derived_table(state)))) << state.name << " is written by no trigger";
  }
}

TEST_F(DerivedState, EveryKeptCopyIsCheckedAgainstTheDataVersionOrAListedStamp) {
  std::set<std::string_view> stamps;
  for (const auto& state : derived_state())
    if (state.kind == DerivedKind::Stamp || state.kind == DerivedKind::Journal || state.kind == DerivedKind::Keys)
      stamps.insert(state.name);
  for (const auto& copy : kept_copies()) {
    std::string_view rest = copy.checked;
    ASSERT_FALSE(rest.empty()) << copy.name;
    while (!rest.empty()) {
      const auto comma = rest.find(", ");
      const auto one = rest.substr(0, comma);
      EXPECT_TRUE(one == "data_version" || stamps.contains(one)) << copy.name << " is checked against " << one;
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 2);
    }
  }
}

// Each road writes the rows of both sellers; after each, every kept count,
// key and index equals its recount.
struct Road {
  const char* name;
  std::vector<std::string> sql;
};

class DerivedStateRoads : public DerivedState, public ::testing::WithParamInterface<bool> {};

TEST_P(DerivedStateRoads, EveryKeptStateEqualsItsRecountAfterEveryRoad) {
  const bool recursive = GetParam();
  // Another program's connection: the program's own settings are not there.
  auto other = Connection::open(dir_.file("vestrano.sqlite3"), SQLITE_OPEN_READWRITE);
  ASSERT_TRUE(other.has_value());
  Connection& writer = **other;
  sqlite3_busy_timeout(writer.handle(), 20'000);
  testing::exec(writer, recursive ? "PRAGMA recursive_triggers = ON" : "PRAGMA recursive_triggers = OFF");
  testing::exec(writer, "PRAGMA foreign_keys = ON");
  seed(conn(), 7, 100);
  seed(conn(), 8, 1000);
  expect_recounts(conn(), "the seed");

  const std::string order_columns =
      "id, owner_id, account_id, external_id, ordered_at, status, courier_code, courier_name, customer_name, "
      "customer_city, customer_email, amount_minor, currency, has_payment, has_shipping, has_invoice";
  const std::vector<Road> roads = {
      {"order fields", {"UPDATE orders SET status = 'shipped', courier_code = 'inpost', courier_name = 'INPOST' "
                        "WHERE id IN (101, 1001)",
                        "UPDATE orders SET has_invoice = 1, ordered_at = '2026-04-01T00:00:00.000Z' WHERE id = 102",
                        "UPDATE orders SET customer_name = 'Zofia Nowa', amount_minor = 5000 WHERE id = 1001",
                        "UPDATE orders SET account_id = 101 WHERE id = 100",
                        "UPDATE orders SET id = 600 WHERE id = 1002"}},
      {"order lines", {"UPDATE order_items SET quantity = 7, offer_name = 'Kubek duży' WHERE id = 100",
                       "UPDATE order_items SET order_id = 1001 WHERE id = 1000",
                       "DELETE FROM order_items WHERE id = 101",
                       "INSERT INTO order_items (order_id, offer_id, offer_name, quantity) VALUES (1300, 'X', 'Świeca', 4)"}},
      {"orders removed and added", {"DELETE FROM orders WHERE id IN (400, 1300)",
                                    "INSERT INTO orders (owner_id, account_id, ordered_at, status, courier_name, "
                                    "customer_name, customer_city, amount_minor) VALUES (8, 1000, "
                                    "'2026-03-09T10:00:00.000Z', 'unpaid', 'DPD', 'Nowy', 'Opole', 10)"}},
      {"rates", {"UPDATE exchange_rates SET mid = '4.5' WHERE currency = 'EUR'",
                 "INSERT INTO exchange_rates (currency, mid, table_no, effective_date, fetched_at) VALUES "
                 "('USD', '4.0', '1/A', '2026-03-01', '2026-03-01')",
                 "DELETE FROM exchange_rates WHERE currency = 'EUR'"}},
      {"offers", {"UPDATE offers SET status = 'ended' WHERE id = 101",
                  "UPDATE offers SET status = 'active', title = 'Lampa nowa' WHERE id = 1002",
                  "UPDATE offers SET account_id = 1001 WHERE id = 1000",
                  "UPDATE offer_details SET data = '{\"ean\": \"123\"}' WHERE offer_id = 1000",
                  "INSERT INTO offer_details (offer_id, owner_id, data) VALUES (1001, 8, '[1]')",
                  "DELETE FROM offers WHERE id = 102",
                  "INSERT INTO offers (owner_id, account_id, title, sku, status, price_minor, quantity) "
                  "VALUES (7, 100, 'Nowa oferta', 'N-1', 'active', 100, 1)"}},
      {"product links", {"INSERT INTO warehouse_product_offers (owner_id, product_id, offer_id) VALUES (8, 1001, 1001)",
                         "INSERT INTO warehouse_product_offers (owner_id, product_id, offer_id) VALUES (7, 101, 100)",
                         "DELETE FROM warehouse_product_offers WHERE id = 100",
                         "UPDATE warehouse_product_offers SET offer_id = 1002 WHERE id = 1000"}},
      {"products", {"UPDATE warehouse_products SET quantity = 2 WHERE id = 100",
                    "UPDATE warehouse_products SET reserved = 3, name = 'Miska duża' WHERE id = 1001",
                    "UPDATE warehouse_products SET low_stock_threshold = 20 WHERE id = 1000",
                    "DELETE FROM warehouse_products WHERE id = 102"}},
      {"warehouse events", {"UPDATE warehouse_event_offers SET status = 'success' WHERE id = 100",
                            "UPDATE warehouse_event_offers SET status = 'error', error = 'x' WHERE id = 1000",
                            "INSERT INTO warehouse_event_offers (owner_id, event_id, product_id, offer_id, platform, "
                            "account, quantity) VALUES (7, 101, 100, 100, 'allegro', 'sklep-7', 8)",
                            "DELETE FROM warehouse_events WHERE id = 1001",
                            "UPDATE warehouse_deliveries SET supplier = 'Hurtownia Kraków' WHERE id = 1000"}},
      {"returns", {"UPDATE customer_returns SET details_json = json_set(details_json, '$.status', 'received') "
                   "WHERE id IN (100, 1000)",
                   "UPDATE customer_returns SET customer_city = 'Opole' WHERE id = 1001",
                   "INSERT INTO return_parcels (owner_id, return_id, waybill, carrier) VALUES (8, 1000, 'WB-N', 'DPD')",
                   "DELETE FROM return_parcels WHERE return_id = 100",
                   "UPDATE return_item_sources SET offer_external_id = 'OF-X' WHERE return_id = 1000",
                   "DELETE FROM return_item_sources WHERE return_id = 100",
                   "DELETE FROM customer_returns WHERE id = 101"}},
      {"invoices", {"UPDATE ksef_invoice SET status = 'rejected' WHERE id IN (100, 1000)",
                    "UPDATE ksef_invoice SET invoicing_mode = 'online', issue_date = '2026-05-01' WHERE id = 1001",
                    "DELETE FROM ksef_invoice WHERE id = 101"}},
      // Statement forms that set the conflict handling of the triggers'
      // writes too, or that take the place of rows.
      {"INSERT OR REPLACE of existing rows with their own values",
       {"INSERT OR REPLACE INTO orders (" + order_columns + ") SELECT " + order_columns +
            " FROM orders WHERE id IN (101, 1001)",
        "REPLACE INTO offers (id, owner_id, account_id, external_id, title, sku, status, price_minor, quantity) "
        "SELECT id, owner_id, account_id, external_id, title, sku, status, price_minor, quantity FROM offers "
        "WHERE id IN (100, 1000)",
        "INSERT OR REPLACE INTO ksef_invoice (id, owner_id, credential_id, subject, invoice_type, invoice_number, "
        "issue_date, net_minor, gross_minor, currency, vat_minor, invoicing_mode, status) SELECT id, owner_id, "
        "credential_id, subject, invoice_type, invoice_number, issue_date, net_minor, gross_minor, currency, "
        "vat_minor, invoicing_mode, status FROM ksef_invoice WHERE id IN (100, 1000)",
        "INSERT OR REPLACE INTO warehouse_products (id, owner_id, name, sku, ean, quantity, reserved, "
        "low_stock_threshold) SELECT id, owner_id, name, sku, ean, quantity, reserved, low_stock_threshold "
        "FROM warehouse_products WHERE id IN (100, 1000)",
        "INSERT OR REPLACE INTO customer_returns (id, owner_id, account_id, order_id, external_id, reported_at, "
        "customer_city, value_minor, currency, details_json) SELECT id, owner_id, account_id, order_id, "
        "external_id, reported_at, customer_city, value_minor, currency, details_json FROM customer_returns WHERE id IN (100, 1000)",
        "INSERT OR REPLACE INTO order_items (id, order_id, offer_id, offer_name, quantity) VALUES (100, 100, 'OF-100', "
        "'Kubek inny', 9)",
        "INSERT OR REPLACE INTO exchange_rates (currency, mid, table_no, effective_date, fetched_at) VALUES "
        "('EUR', '4.1', '2/A', '2026-03-02', '2026-03-02')",
        "INSERT OR REPLACE INTO warehouse_product_offers (id, owner_id, product_id, offer_id) VALUES (1000, 8, 1000, 1000)",
        "INSERT OR REPLACE INTO offer_details (offer_id, owner_id, data) VALUES (100, 7, '{\"ean\": \"999\"}')",
        "INSERT OR REPLACE INTO return_parcels (owner_id, return_id, waybill, carrier) VALUES (8, 1000, 'WB1000', 'DPD')"}},
      {"INSERT OR REPLACE taking the place of another row by its external id",
       {"INSERT OR REPLACE INTO orders (owner_id, account_id, external_id, ordered_at, status, courier_name, "
        "customer_name, customer_city, amount_minor) VALUES (7, 100, 'E-100-1', '2026-03-08T10:00:00.000Z', "
        "'unpaid', 'DPD', 'Zastępca', 'Łódź', 10)",
        "INSERT OR REPLACE INTO offers (owner_id, account_id, external_id, title, sku, status, price_minor, quantity) "
        "VALUES (8, 1000, 'OF-1000-1', 'Zastępcza', 'Z', 'active', 10, 1)"}},
      {"OR IGNORE forms",
       {"UPDATE OR IGNORE orders SET customer_name = 'Pominięty', status = 'unpaid' WHERE id IN (100, 1000)",
        "INSERT OR IGNORE INTO orders (" + order_columns + ") SELECT " + order_columns +
            " FROM orders WHERE id = 101",
        "INSERT OR IGNORE INTO order_items (order_id, offer_id, offer_name, quantity) VALUES (1000, 'N', 'Nowa', 1)",
        "UPDATE OR IGNORE offers SET status = 'ended' WHERE id = 1000",
        "INSERT OR IGNORE INTO ksef_invoice (owner_id, credential_id, subject, invoice_type, invoice_number, "
        "issue_date, net_minor, gross_minor, currency, vat_minor, invoicing_mode, status) VALUES (8, 1000, 'sales', "
        "'Vat', 'FV/N', '2026-03-09', 1, 1, 'PLN', 0, 'online', 'draft')",
        "UPDATE OR IGNORE warehouse_products SET quantity = 0 WHERE id = 1000"}},
      {"UPSERT forms changing searched and counted columns",
       {"INSERT INTO orders (" + order_columns + ") SELECT " + order_columns +
            " FROM orders WHERE id IN (100, 1000) ON CONFLICT (id) DO UPDATE SET customer_name = 'Upsert', "
            "status = 'cancelled'",
        "INSERT INTO order_items (id, order_id, offer_id, offer_name, quantity) VALUES (1000, 1000, 'OF-U', 'Upsert', 1) "
        "ON CONFLICT (id) DO UPDATE SET offer_name = excluded.offer_name, quantity = 6",
        "INSERT INTO offers (id, owner_id, account_id, title, sku, status, price_minor, quantity) VALUES "
        "(100, 7, 100, 'Kubek upsert', 'K', 'active', 1, 1) ON CONFLICT (id) DO UPDATE SET title = excluded.title, "
        "status = 'ended'",
        "INSERT INTO warehouse_products (id, owner_id, name) VALUES (1000, 8, 'x') ON CONFLICT (id) DO UPDATE SET "
        "quantity = 100, name = 'Kubek upsert'"}},
      // A key moved onto another row's takes that row's place.
      {"UPDATE OR REPLACE moving a key onto another row's",
       {"UPDATE OR REPLACE order_items SET id = 1000 WHERE id = 1002",
        "UPDATE OR REPLACE orders SET id = 1001 WHERE id = 600",
        "UPDATE OR REPLACE orders SET external_id = 'E-100-2' WHERE id = 100",
        "UPDATE OR REPLACE offers SET id = 100 WHERE id = 101",
        "UPDATE OR REPLACE offers SET external_id = 'OF-1000-2' WHERE id = 1000",
        "UPDATE OR REPLACE ksef_invoice SET id = 1000 WHERE id = 1001",
        "UPDATE ksef_invoice SET ksef_number = 'KS-1' WHERE invoice_number = 'FV/N'",
        "UPDATE OR REPLACE ksef_invoice SET ksef_number = 'KS-1' WHERE id = 1000",
        "UPDATE OR REPLACE customer_returns SET id = 1000 WHERE id = 1001",
        "INSERT INTO customer_returns (owner_id, account_id, external_id, reported_at, customer_city, value_minor, "
        "currency, details_json) SELECT owner_id, account_id, 'R-N', reported_at, 'Opole', value_minor, currency, "
        "details_json FROM customer_returns WHERE id = 1000",
        "UPDATE OR REPLACE customer_returns SET external_id = 'R-N' WHERE id = 1000",
        "UPDATE OR REPLACE warehouse_products SET ean = '5901000' WHERE id = 1001",
        "UPDATE OR REPLACE warehouse_products SET id = 1001 WHERE id = 1002",
        "UPDATE OR REPLACE exchange_rates SET currency = 'USD' WHERE currency = 'EUR'"}},
  };
  std::size_t turn = 0;
  for (const auto& road : roads) {
    SCOPED_TRACE(road.name);
    for (const auto& sql : road.sql) {
      // The program's connection and the other program's in turn.
      Connection& c = turn++ % 2 == 0 ? writer : conn();
      auto r = c.execute(sql);
      ASSERT_TRUE(r.has_value()) << sql << ": " << r.error().full_text();
    }
    expect_recounts(conn(), road.name);
  }

  // Synchronisation batches (which keep part of the state themselves while
  // they hold orders_fts_deferral): new orders, then the same changed, one
  // refused after its row, for both sellers.
  for (auto [owner, account, first] : {std::tuple{7, 100, 5000}, {8, 1000, 6000}}) {
    auto orders = fakes::generate_demo_orders(static_cast<std::uint32_t>(owner), 40, static_cast<std::size_t>(first));
    for (int round = 0; round < 3; ++round) {
      std::vector<std::pair<std::int64_t, orders::SyncedOrder>> batch;
      for (std::size_t i = 0; i < orders.size(); ++i) {
        auto o = orders[i];
        if (round > 0 && i % 3 == 0) {
          o.customer_name = fmt::format("Zmieniony {}", round);
          o.status = round == 1 ? orders::ShipmentStatus::Shipped : orders::ShipmentStatus::Cancelled;
          o.courier_name = "DPD";
          if (!o.items.empty()) o.items.front().quantity += round;
        }
        if (round == 2 && i % 7 == 0) o.payment_status = "bogus";  // refused after the order's row
        batch.emplace_back(account, std::move(o));
      }
      auto saved = orders::upsert_synced_orders(turn++ % 2 == 0 ? writer : conn(), owner, batch, {});
      ASSERT_TRUE(saved.has_value()) << saved.error().full_text();
      expect_recounts(conn(), fmt::format("a batch of seller {}, round {}", owner, round));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(RecursiveTriggers, DerivedStateRoads, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "On" : "Off"; });

// Only the outer REPLACE lets a moved key take another row's place: a plain
// UPDATE onto a taken key still fails on it, an UPDATE OR IGNORE still skips
// the row, and neither leaves a row to be deleted behind.
TEST_F(DerivedState, AKeyMovedOntoATakenOneWithoutReplaceKeepsBothRows) {
  seed(conn(), 7, 100);
  const std::vector<std::pair<std::string, std::string>> moves = {
      {"orders", "SET id = 101 WHERE id = 100"},
      {"orders", "SET external_id = 'E-100-1' WHERE id = 100"},
      {"offers", "SET external_id = 'OF-100-1' WHERE id = 100"},
      {"customer_returns", "SET id = 101 WHERE id = 100"},
      {"ksef_invoice", "SET id = 101 WHERE id = 100"},
      {"warehouse_products", "SET ean = '590100' WHERE id = 101"}};
  for (const auto& [table, change] : moves) {
    const auto rows = testing::scalar(conn(), "SELECT count(*) FROM " + table);
    auto plain = conn().execute("UPDATE " + table + " " + change);
    ASSERT_FALSE(plain.has_value()) << table << " " << change;
    EXPECT_NE(plain.error().full_text().find("UNIQUE constraint failed"), std::string::npos)
        << plain.error().full_text();
    auto ignored = conn().execute("UPDATE OR IGNORE " + table + " " + change);
    ASSERT_TRUE(ignored.has_value()) << ignored.error().full_text();
    EXPECT_EQ(testing::scalar(conn(), "SELECT count(*) FROM " + table), rows) << table << " " << change;
    EXPECT_EQ(testing::scalar(conn(), "SELECT count(*) FROM " + table + "_replaced"), 0) << table;
  }
  expect_recounts(conn(), "the refused moves");
}

TEST_F(DerivedState, ARebuildWritesEveryEntryAgainFromTheBaseRows) {
  seed(conn(), 7, 100);
  seed(conn(), 8, 1000);
  // Every entry spoiled, as a carry-over of its rows would.
  for (auto sql : {"UPDATE orders SET items_quantity = 99, foreign_pln_minor = 1",
                   "UPDATE warehouse_events SET offers_success = 5",
                   "UPDATE order_list_counts SET n = n + 1", "UPDATE order_list_days SET n = n + 1",
                   "DELETE FROM order_list_key_codes WHERE owner_id = 8",
                   "UPDATE order_list_key_blocks SET keys = replace(keys, ' ', '!') WHERE owner_id = 7",
                   "DELETE FROM orders_fts WHERE rowid = 100", "INSERT INTO orders_fts_stale VALUES (100)",
                   "UPDATE offer_status_counts SET n = n * 2",
                   "INSERT INTO offers_fts (rowid, search_norm) VALUES (100, 'obce słowo')",
                   "UPDATE warehouse_offer_candidate_keys SET linked = 1 - linked",
                   "UPDATE warehouse_offer_candidate_counts SET n = n + 1",
                   "INSERT INTO warehouse_offer_candidates_fts (rowid, search_norm) VALUES (100, 'obce')",
                   "DELETE FROM return_page_keys WHERE id = 100", "UPDATE return_page_rows SET shown = '{}'",
                   "UPDATE return_page_counts SET n = n + 1",
                   "INSERT INTO return_page_fts (rowid, doc) VALUES (1000, 'obce')",
                   "UPDATE ksef_invoice_counts SET n = n + 1", "UPDATE warehouse_product_counts SET n = n + 1",
                   "UPDATE warehouse_event_counts SET n = n + 1",
                   "INSERT INTO warehouse_products_fts (rowid, search_norm) VALUES (100, 'obce')",
                   "INSERT INTO warehouse_deliveries_fts (rowid, search_norm) VALUES (100, 'obce')",
                   "INSERT INTO warehouse_event_products_fts (rowid, search_norm) VALUES (100, 'obce')"})
    testing::exec(conn(), sql);
  std::size_t wrong = 0;
  for (const auto& state : derived_state()) {
    auto differences = derived_state_differences(conn(), state);
    ASSERT_TRUE(differences.has_value()) << state.name;
    wrong += differences->empty() ? 0 : 1;
  }
  EXPECT_GE(wrong, 20U);
  const auto resets = testing::scalar(conn(), "SELECT n FROM order_list_key_resets");
  testing::exec(conn(), "CREATE TEMP TABLE marks_before AS SELECT list, n FROM list_versions");
  const auto search_stamp = testing::scalar(conn(), "SELECT max(stamp) FROM orders_search_blocks");
  testing::exec(conn(), "BEGIN IMMEDIATE");
  auto rebuilt = rebuild_derived_state(conn());
  ASSERT_TRUE(rebuilt.has_value()) << rebuilt.error().full_text();
  testing::exec(conn(), "COMMIT");
  expect_recounts(conn(), "the rebuild");
  // The stamps moved: a copy kept before does not pass for the rebuilt data.
  EXPECT_GT(testing::scalar(conn(), "SELECT n FROM order_list_key_resets"), resets);
  EXPECT_EQ(testing::scalar(conn(), "SELECT count(*) FROM list_versions v JOIN marks_before b USING (list) "
                                    "WHERE v.n > b.n"),
            testing::scalar(conn(), "SELECT count(*) FROM list_versions"));
  EXPECT_EQ(testing::scalar(conn(), "SELECT min(stamp) FROM orders_search_blocks"), search_stamp + 1);
  EXPECT_EQ(testing::scalar(conn(), "SELECT count(*) FROM ksef_invoice_moves"), 0);
}

}  // namespace
}  // namespace vestrano::db
