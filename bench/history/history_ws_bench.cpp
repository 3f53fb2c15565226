// A large seller after three years: the commands the screens send on opening
// and on the seller's usual actions, over the program's WebSocket, on a data
// folder that holds the history years of use gather beside the lists' usual
// 200,000 orders (with the dashboard's order history): 1,000,000 stock
// pushes, 200,000 shipments with their parcels, 500,000 send-journal, order
// history and return-sync skip lines, 300,000 return and refund events,
// 200,000 invoices, and the offer photo uploads. Each command runs 20 times;
// the table reports p50 and p95 per command.
//
// Beside them, the seller's usual actions that talk to peers, with the
// program pointed at the loopback fakes (vendor server, Allegro, Erli, InPost
// Merchant, ShipX): the orders sync, a send, the receipt of a return and a
// stock push. Each reports its total time (from the command to its answer,
// or to its end event) and apart from it the local part: the time the
// program's database connections spent running statements, summed from
// SQLite's own statement profile. What remains is the fake's answer time and
// the work between. The statements that took the most of the local part are
// printed after each of them.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <mutex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/bench_program.hpp"
#include "core/json/json.hpp"
#include "core/time.hpp"
#include "dashboard/generator.hpp"
#include "db/wal_checkpoint.hpp"
#include "fakes/allegro_server.hpp"
#include "fakes/erli_server.hpp"
#include "fakes/inpost_merchant_server.hpp"
#include "fakes/ksef_server.hpp"
#include "fakes/shipx_server.hpp"
#include "integration/fake_vendor_session.hpp"
#include "invoice_xml/drafts/draft_samples.hpp"
#include "invoices/invoices_bench_common.hpp"
#include "returns/returns_bench_common.hpp"

namespace {

using namespace vestrano;
using Json = nlohmann::json;

std::int64_t env_number(const char* name, std::int64_t fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::atoll(text) : fallback;
}

template <class T>
void check(const Result<T>& done, std::string_view what) {
  if (!done) throw std::runtime_error(fmt::format("{}: {}", what, done.error().full_text()));
}

// The time the program's connections spend running statements: SQLite's
// statement profile of every connection of the pool, summed, and per
// statement text.
struct DbClock {
  std::atomic<std::int64_t> ns{0};
  std::mutex mutex;
  std::map<std::string, std::pair<std::int64_t, std::int64_t>> by_statement;  // text -> (ns, runs)

  static int on_trace(unsigned type, void* self, void* statement, void* elapsed) {
    if (type != SQLITE_TRACE_PROFILE) return 0;
    auto& clock = *static_cast<DbClock*>(self);
    const auto took = static_cast<std::int64_t>(*static_cast<sqlite3_int64*>(elapsed));
    clock.ns += took;
    const char* text = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    std::lock_guard lock(clock.mutex);
    auto& [total, runs] = clock.by_statement[text ? text : ""];
    total += took;
    ++runs;
    return 0;
  }
  // Watches every connection of the pool: `mine`, held by the caller, and
  // the others (idle).
  void watch(bench::BenchProgram& program, db::Connection& mine) {
    sqlite3_trace_v2(mine.handle(), SQLITE_TRACE_PROFILE, &DbClock::on_trace, this);
    std::vector<db::PooledConnection> held;
    for (int i = 1; i < db::kPoolSize; ++i) {
      held.push_back(program.connection());
      sqlite3_trace_v2(held.back()->handle(), SQLITE_TRACE_PROFILE, &DbClock::on_trace, this);
    }
  }
  void reset_statements() {
    std::lock_guard lock(mutex);
    by_statement.clear();
  }
  // The `n` statements that took the most time since the last reset, with
  // their query plans as `conn` makes them.
  void print_top(std::string_view what, int n, db::Connection& conn) {
    std::vector<std::pair<std::string, std::pair<std::int64_t, std::int64_t>>> rows;
    {
      std::lock_guard lock(mutex);
      rows.assign(by_statement.begin(), by_statement.end());
    }
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second.first > b.second.first; });
    fmt::print(stderr, "{}: the statements that took longest\n", what);
    for (int i = 0; i < n && i < static_cast<int>(rows.size()); ++i) {
      auto text = rows[static_cast<std::size_t>(i)].first;
      std::replace(text.begin(), text.end(), '\n', ' ');
      fmt::print(stderr, "  {:9.1f} ms {:6} runs  {}\n", rows[static_cast<std::size_t>(i)].second.first / 1e6,
                 rows[static_cast<std::size_t>(i)].second.second, text.substr(0, 400));
      sqlite3_stmt* plan = nullptr;
      const auto explain = "EXPLAIN QUERY PLAN " + rows[static_cast<std::size_t>(i)].first;
      if (sqlite3_prepare_v2(conn.handle(), explain.c_str(), -1, &plan, nullptr) == SQLITE_OK) {
        while (sqlite3_step(plan) == SQLITE_ROW)
          fmt::print(stderr, "               {}\n", reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)));
      }
      sqlite3_finalize(plan);
    }
  }
};

// The fakes the program talks to, in place before it starts: its platform
// addresses point at them.
struct Peers {
  static constexpr std::int32_t kOwner = 1;
  fakes::FakeVendorServer vendor;
  fakes::FakeAllegroServer allegro;
  fakes::FakeErliServer erli;
  fakes::FakeInpostMerchantServer merchant;
  fakes::FakeShipxServer shipx;
  fakes::FakeKsefServer ksef;
  vestrano::testing::EnvOverride env;

  Peers() {
    vestrano::testing::use_fake_vendor(env, vendor, kOwner);
    env.set("VESTRANO_ALLEGRO_API_URL", allegro.origin());
    env.set("VESTRANO_ALLEGRO_UPLOAD_URL", allegro.origin());
    env.set("VESTRANO_ERLI_API_URL", erli.origin());
    env.set("VESTRANO_ERLI_WEB_URL", erli.origin());
    env.set("VESTRANO_ERLI_LABEL_ORIGIN", erli.origin());
    env.set("VESTRANO_INPOST_MERCHANT_URL", merchant.origin());
    env.set("VESTRANO_SHIPX_API_URL", shipx.origin());
    env.set("VESTRANO_INPOST_POINTS_URL", shipx.points_origin());
    env.set("VESTRANO_KSEF_API_URL", ksef.api_base_url());
    env.set("VESTRANO_KSEF_QR_URL", ksef.origin() + "/qr");
    allegro.seed_demo_account(5, 20);
  }
};

struct Program : Peers, bench::BenchProgram {
  std::int64_t invoice_account = 0;
  std::int64_t last_event = 0;
  std::string order_with_history;
  std::int64_t pushed_product = 0;     // linked to five offers of the first Allegro account
  std::vector<std::int64_t> to_send;   // orders without a shipment, for the sends
  std::vector<std::pair<std::int64_t, Json>> returns;  // returns not yet received, with their item ids
  std::int64_t ksef_account = 0;       // the seller's KSeF account, connected to the fake
  DbClock clock;

  Program() : BenchProgram("vestrano-history-ws-bench") {
    auto conn = connection();
    auto& c = *conn;
    const auto started = std::chrono::steady_clock::now();
    bench::HistorySpec spec;
    spec.orders = 200'000;
    spec.lines = 300'000;
    spec.offers = 10'000;
    spec.accounts = 4;
    spec.first_platform = "allegro";
    spec.first_account = "sklep-glowny";
    check(bench::generate_history(c, spec), "orders and the dashboard's history");
    // The warehouse: 2,000 products on the 10,000 offers (five offers each),
    // and three years of stock events that pushed them: 20,000 events of ten
    // products, 1,000,000 offer pushes.
    check(c.execute_batch(
              "BEGIN;"
              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
              " INSERT INTO warehouse_products (owner_id, name, sku, quantity) SELECT 1, 'Produkt ' || i, 'SKU-' || i,"
              " 1000 FROM n;"
              "INSERT INTO warehouse_product_offers (owner_id, product_id, offer_id)"
              " SELECT 1, p.id, o.id FROM warehouse_products p JOIN offers o ON o.owner_id = 1"
              " AND (o.id - (SELECT min(id) FROM offers)) % 2000 = p.id - (SELECT min(id) FROM warehouse_products);"
              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)"
              " INSERT INTO warehouse_events (owner_id, type, manual_stock, at) SELECT 1, 'correction', 1,"
              " strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-3 years', '+' || (i * 1.3) || ' hours') FROM n;"
              "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 199999)"
              " INSERT INTO warehouse_event_products (owner_id, event_id, product_id, name, sku, stock_before,"
              " stock_after) SELECT 1, e.id, p.id, p.name, p.sku, 10, 9 FROM n"
              " JOIN warehouse_events e ON e.id = (SELECT min(id) FROM warehouse_events) + n.i / 10"
              " JOIN warehouse_products p ON p.id = (SELECT min(id) FROM warehouse_products) + (n.i * 7 + n.i / 10) % 2000;"
              "INSERT INTO warehouse_event_offers (owner_id, event_id, product_id, offer_id, platform, account,"
              " quantity, status, sent_at)"
              " SELECT 1, p.event_id, p.product_id, l.offer_id, 'allegro', 'sklep-glowny', 9, 'success', e.at"
              " FROM warehouse_event_products p JOIN warehouse_events e ON e.id = p.event_id"
              " JOIN warehouse_product_offers l ON l.owner_id = 1 AND l.product_id = p.product_id;"
              "COMMIT;"),
          "stock pushes");
    // 200,000 shipments, a fifth with two parcels: the separate ones (3,000 by
    // default, what a seller sends without an order in three years; the
    // folder's VESTRANO_HISTORY_SEPARATE_SHIPMENTS sets another count) spread
    // evenly over the years, the others of orders.
    const std::int64_t separate =
        std::clamp<std::int64_t>(env_number("VESTRANO_HISTORY_SEPARATE_SHIPMENTS", 3'000), 0, 200'000);
    check(c.execute_batch(fmt::format(
              "BEGIN;"
              "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 199999)"
              " INSERT INTO shipments (owner_id, order_id, mode, account_id, external_id, carrier, service_name,"
              " recipient_name, recipient_city, status, cancellable, created_at)"
              " SELECT 1, CASE WHEN i * {1} / 200000 <> (i + 1) * {1} / 200000 THEN NULL"
              " ELSE (SELECT min(id) FROM orders) + (i * 13) % 200000 END,"
              " 'carrier', {0}, 'S-' || i, 'inpost', 'Paczkomat', 'Odbiorca ' || (i % 5000), 'Kraków',"
              " CASE WHEN i > 199000 THEN 'sent' ELSE 'delivered' END, 0,"
              " strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-3 years', '+' || (i * 0.13) || ' hours') FROM n;"
              "INSERT INTO shipment_parcels (shipment_id, position, tracking_number, stage)"
              " SELECT id, 0, '6' || printf('%023d', id), CASE status WHEN 'sent' THEN 'created' ELSE 'delivered' END"
              " FROM shipments WHERE owner_id = 1 AND external_id LIKE 'S-%';"
              "INSERT INTO shipment_parcels (shipment_id, position, tracking_number, stage)"
              " SELECT id, 1, '7' || printf('%023d', id), 'delivered' FROM shipments"
              " WHERE owner_id = 1 AND external_id LIKE 'S-%' AND id % 5 = 0 AND status = 'delivered';"
              // 500,000 journal lines: the send journal, the orders' history and the returns sync's skips.
              "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 149999)"
              " INSERT INTO shipment_send_operations (owner_id, operation_id, order_id, state, result_json)"
              " SELECT 1, 'op-' || i, (SELECT min(id) FROM orders) + (i * 13) % 200000, 'done', '{{}}' FROM n;"
              "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 299999)"
              " INSERT INTO order_history (order_id, owner_id, at, label_key, detail)"
              " SELECT (SELECT min(id) FROM orders) + i % 200000, 1,"
              " strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-3 years', '+' || (i * 0.087) || ' hours'),"
              " 'orderDetails.history.events.parcelSent', 'inpost' FROM n;"
              "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 49999)"
              " INSERT INTO return_sync_skips (owner_id, account_id, external_id, external_order_id, reason)"
              " SELECT 1, {0}, 'R-skip-' || i, 'Z-gone-' || i, 'order_unavailable' FROM n;"
              // The offers' photo uploads.
              "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999)"
              " INSERT INTO photo_uploads (owner_id, local_path, file_size, modified_at, url, image_id)"
              " SELECT 1, '/zdjecia/' || i || '.jpg', 3000000, 1700000000 + i, 'https://img.example.test/' || i,"
              " 'img-' || i FROM n;"
              "COMMIT;",
              accounts[0], separate)),
          "shipments and journals");
    // Returns with their refunds: 30,000 returns and 270,000 refund and reject events.
    bench::seed_returns(c, accounts[0], ShipmentChannel{"allegro", "sklep-glowny"}, 30'000);
    check(c.execute_batch(
              "BEGIN;"
              "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 269999)"
              " INSERT INTO return_operations (owner_id, return_id, kind, state, request_json, external_id)"
              " SELECT 1, r.id, CASE WHEN n.i % 9 = 0 THEN 'reject' ELSE 'refund' END, 'done', '{}', 'RF-' || n.i"
              " FROM n JOIN customer_returns r ON r.id = (SELECT min(id) FROM customer_returns) + n.i % 30000;"
              "COMMIT;"),
          "refund events");
    invoice_account = bench::seed_invoices(c, 200'000);
    check(c.execute_batch("ANALYZE"), "analyze");
    auto last = db::query_one_row(c, "SELECT max(id) FROM warehouse_events", {}, [](const db::Row& r) { return r.column_i64(0); });
    last_event = last.value_or(0);
    auto order = db::query_one_row(c, "SELECT order_id FROM order_history ORDER BY id DESC LIMIT 1", {},
                                   [](const db::Row& r) { return r.column_i64(0); });
    order_with_history = std::to_string(order.value_or(0));
    wire_peers(c);
    if (auto checkpointer = db::wal_checkpointer_of(c)) checkpointer->wait_idle();
    fmt::print(stderr, "seeded in {:.0f} s\n",
               std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    clock.watch(*this, c);
    connect();
    vestrano::testing::save_vendor_session(*app, vendor, kOwner);
    auto sender = client->invoke("vestrano_account_sender_add",
                                 {{"sender", {{"label", "Magazyn"}, {"name", "Anna Nowak"}, {"company", ""},
                                              {"phone", "600100200"}, {"email", "anna@example.test"},
                                              {"street", "Polna 1"}, {"city", "Gdańsk"}, {"country", "PL"}}}});
    if (!sender.ok) throw std::runtime_error("sender: " + sender.value.dump());
    auto mode = client->invoke("set_warehouse_sync_mode", {{"mode", "onOrders"}});
    if (!mode.ok) throw std::runtime_error("sync mode: " + mode.value.dump());
    connect_ksef();
  }

  // Connects the seller's NIP (the one of the stored invoices) to the KSeF
  // fake with credentials it trusts.
  void connect_ksef() {
    const auto files = dir / "ksef-credentials";
    std::filesystem::create_directories(files);
    if (!fakes::FakeKsefServer::write_seller_credentials(files.string(), "seller", "5252248481"))
      throw std::runtime_error("KSeF credentials");
    auto upload = [&](const char* name) {
      std::ifstream in(files / name, std::ios::binary);
      std::stringstream body;
      body << in.rdbuf();
      return vestrano::testing::upload_through_page(*app, *client, body.str());
    };
    auto connected = client->invoke("connect_ksef",
                                    {{"nip", "5252248481"}, {"certificatePath", upload("seller.crt")},
                                     {"privateKeyPath", upload("seller.key")}, {"keyPassword", ""},
                                     {"offlineCertificatePath", ""}, {"offlinePrivateKeyPath", ""},
                                     {"offlineKeyPassword", ""}},
                                    std::chrono::seconds(60));
    if (!connected.ok) throw std::runtime_error("connect_ksef: " + connected.value.dump());
    ksef_account = connected.value.value("id", std::int64_t{0});
    if (ksef_account != invoice_account)
      fmt::print(stderr, "the KSeF account {} is not the one of the stored invoices ({})\n", ksef_account,
                 invoice_account);
  }

  // The accounts as the vendor server knows them, the carrier account, the
  // product whose stock is pushed (its offers known to the Allegro fake), and
  // the orders and returns the actions take one by one.
  void wire_peers(db::Connection& c) {
    for (std::size_t i = 0; i < accounts.size(); ++i) {
      static constexpr std::pair<const char*, const char*> kKnown[] = {
          {"allegro", "sklep-glowny"}, {"allegro", "outlet"}, {"erli", "sklep"}, {"inpost_merchant", "magazyn"}};
      const auto integration = vendor.add_integration(kOwner, kKnown[i].first, kKnown[i].second);
      check(c.execute("UPDATE accounts SET integration_id = ?1 WHERE id = ?2", {integration, accounts[i]}), "integration");
    }
    check(c.execute("INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES (1, ?1, 'inpost',"
                    " 'nadania')",
                    {vendor.add_integration(kOwner, "inpost", "nadania")}),
          "carrier account");
    auto product = db::query_one_row(c, "SELECT min(id) FROM warehouse_products WHERE owner_id = 1", {},
                                     [](const db::Row& r) { return r.column_i64(0); });
    pushed_product = product.value_or(0);
    check(c.execute("UPDATE warehouse_products SET sync_stock = 1 WHERE id = ?1", {pushed_product}), "sync stock");
    auto offers = db::query_row_list(c,
                                     "SELECT o.external_id FROM warehouse_product_offers l JOIN offers o ON o.id ="
                                     " l.offer_id WHERE l.owner_id = 1 AND l.product_id = ?1",
                                     {pushed_product}, [](const db::Row& r) { return r.column_text(0); });
    for (const auto& id : offers.value_or(std::vector<std::string>{}))
      allegro.add_product_offer({{"id", id}, {"name", "Produkt 1"}, {"stock", {{"available", 1000}}}});
    auto orders = db::query_row_list(c,
                                     "SELECT o.id FROM orders o WHERE o.owner_id = 1 AND o.account_id = ?1"
                                     " AND EXISTS (SELECT 1 FROM order_details d WHERE d.order_id = o.id)"
                                     " AND NOT EXISTS (SELECT 1 FROM shipments s WHERE s.order_id = o.id)"
                                     " ORDER BY o.id DESC LIMIT 200",
                                     {accounts[0]}, [](const db::Row& r) { return r.column_i64(0); });
    to_send = orders.value_or(std::vector<std::int64_t>{});
    auto open = db::query_row_list(
        c,
        "SELECT id, (SELECT json_group_array(json_extract(i.value, '$.id')) FROM json_each(details_json, '$.items') i)"
        " FROM customer_returns WHERE owner_id = 1 AND status = 'reported' ORDER BY id DESC LIMIT 200",
        {}, [](const db::Row& r) -> Result<std::pair<std::int64_t, Json>> {
          return std::pair{r.column_i64(0).value_or(0), Json::parse(r.column_text(1).value_or("[]"))};
        });
    returns = open.value_or(std::vector<std::pair<std::int64_t, Json>>{});
  }
};

Program& program() {
  static Program instance;
  return instance;
}

std::string day(int days_ago) {
  const std::chrono::year_month_day at{std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()) -
                                       std::chrono::days(days_ago)};
  return fmt::format("{}-{:02}-{:02}", static_cast<int>(at.year()), static_cast<unsigned>(at.month()),
                     static_cast<unsigned>(at.day()));
}

double percentile(std::vector<double> v, double share) {
  std::sort(v.begin(), v.end());
  auto rank = static_cast<std::size_t>(std::ceil(share * static_cast<double>(v.size())));
  return v[std::min(v.size() - 1, rank == 0 ? 0 : rank - 1)];
}

// A case with `before` prints the statements its calls took longest with.
void run(benchmark::State& state, const std::string& name, const std::string& command,
         const std::function<Json()>& args, const std::function<void()>& before) {
  auto& p = program();
  std::vector<double> times;
  if (before) p.clock.reset_statements();
  for (auto _ : state) {
    if (before) before();
    const auto started = std::chrono::steady_clock::now();
    auto answer = p.client->invoke(command, args(), std::chrono::seconds(60));
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    if (!answer.ok) {
      state.SkipWithError(answer.value.dump().substr(0, 300).c_str());
      return;
    }
    state.counters["answer_kB"] = static_cast<double>(answer.value.dump().size()) / 1000.0;
  }
  state.counters["p50_ms"] = percentile(times, 0.5);
  state.counters["p95_ms"] = percentile(times, 0.95);
  if (before) {
    auto conn = p.connection();
    p.clock.print_top(name, 5, *conn);
  }
}

struct Case {
  const char* name;
  const char* command;
  std::function<Json()> args;
  int iterations = 20;  // fewer for the answers of many megabytes
  std::function<void()> before = nullptr;  // untimed, before each call
};

// A write of another connection before each call (a shipment's flag turned
// over, which no search reads): what the program kept of the data for the
// last call is of no use, so each call is a first one.
void touch_a_shipment() {
  auto conn = program().connection();
  check(conn->execute("UPDATE shipments SET cancellable = 1 - cancellable WHERE id = (SELECT max(id) FROM shipments)"),
        "a write between the calls");
}

std::vector<Case> cases() {
  auto range = [] { return Json{{"from", day(30)}, {"to", day(0)}, {"currency", "PLN"}}; };
  auto shipments = [](bool orders, const char* search = "") {
    Json args = {{"filters", {{"status", Json::array()}, {"search", search}}}};
    if (orders) args["orders"] = {{"pageIndex", 0}, {"pageSize", 20}};
    return args;
  };
  return {
      {"OrdersToShip", "fetch_orders_page_data_by_filters",
       [] {
         return Json{{"params",
                      {{"status", "to-ship"}, {"courier", "all"}, {"channel", Json::array()}, {"search", ""},
                       {"pageSize", 50}, {"pageIndex", 0},
                       {"tableFilters", {{"price", "None"}, {"status", "None"}, {"courier", "None"}, {"invoiceOnly", false}}}}}};
       }},
      {"OrderDetails", "get_single_order_details",
       [] { return Json{{"orderId", program().order_with_history}, {"syncShipments", false}}; }},
      {"DashboardToday", "get_dashboard_today", [] { return Json{{"currency", "PLN"}}; }},
      {"DashboardSales", "get_dashboard_sales", [=] { return Json{{"params", range()}}; }},
      {"DashboardMonthly", "get_dashboard_monthly", [] { return Json{{"params", {{"months", 12}, {"currency", "PLN"}}}}; }},
      {"DashboardRegions", "get_dashboard_regions", [=] { return Json{{"params", range()}}; }},
      {"DashboardTopOffers", "get_dashboard_top_offers",
       [=] {
         auto p = range();
         p["limit"] = 10;
         return Json{{"params", p}};
       }},
      {"DashboardOrderHours", "get_dashboard_order_hours",
       [] { return Json{{"params", {{"from", day(30)}, {"to", day(0)}}}}; }},
      {"InvoicesPage", "get_invoices_page",
       [] {
         return Json{{"params",
                      {{"accountId", program().invoice_account}, {"subject", "sales"}, {"invoiceTypes", Json::array({"Vat", "Kor"})},
                       {"status", "all"}, {"search", ""}, {"pageSize", 50}, {"pageIndex", 0}}}};
       }},
      {"ReturnsPage", "fetch_returns_page_data_by_filters",
       [] {
         return Json{{"params",
                      {{"type", "all"}, {"refund", "all"}, {"status", "reported"}, {"channel", Json::array()},
                       {"search", ""}, {"pageSize", 50}, {"pageIndex", 0}}}};
       }},
      {"ShipmentsTab", "load_separate_shipments_table", [=] { return shipments(false); }},
      {"ShipmentsTabOrders", "load_separate_shipments_table", [=] { return shipments(true); }},
      {"ShipmentsTabOrdersSearch", "load_separate_shipments_table", [=] { return shipments(true, "Odbiorca 17"); }},
      // A city nearly every shipment goes to: the search finds them all.
      {"ShipmentsTabOrdersBroadSearch", "load_separate_shipments_table", [=] { return shipments(true, "Kraków"); }},
      // The same, each call after a write: its first call.
      {"ShipmentsTabOrdersBroadSearchFirst", "load_separate_shipments_table", [=] { return shipments(true, "Kraków"); },
       20, touch_a_shipment},
      {"ShipmentsTabOrdersTracking", "load_separate_shipments_table",
       [=] { return shipments(true, "00000000000000000123"); }},
      {"PlannedPickups", "load_planned_courier_pickups_table", [] { return Json::object(); }},
      {"PickupAccounts", "get_courier_pickup_service_account_list", [] { return Json::object(); }},
      {"WarehouseProducts", "warehouse_products_page",
       [] { return Json{{"params", {{"search", ""}, {"stock", "all"}, {"pageIndex", 0}, {"pageSize", 50}}}}; }},
      {"WarehouseEvents", "warehouse_events_page",
       [] {
         return Json{{"params",
                      {{"search", ""}, {"status", "all"}, {"sort", "newest"}, {"pageSize", 50}, {"pageIndex", 0},
                       {"searchTypes", Json::array()}}}};
       }},
      {"WarehouseEventsSearch", "warehouse_events_page",
       [] {
         return Json{{"params",
                      {{"search", "Produkt 17"}, {"status", "all"}, {"sort", "newest"}, {"pageSize", 50},
                       {"pageIndex", 0}, {"searchTypes", Json::array()}}}};
       }},
      {"WarehouseEvent", "warehouse_event", [] { return Json{{"eventId", program().last_event}}; }},
      {"WarehouseDeliveries", "warehouse_deliveries_page",
       [] {
         return Json{{"params", {{"search", ""}, {"status", "received"}, {"sort", "newest"}, {"pageIndex", 0}, {"pageSize", 20}}}};
       }},
      {"WarehouseSyncMode", "get_warehouse_sync_mode", [] { return Json::object(); }},
      {"StorageUsage", "get_app_storage_usage", [] { return Json::object(); }},
      {"StorageAutoCleanup", "get_app_storage_auto_cleanup", [] { return Json::object(); }},
      {"WarehouseBackup", "warehouse_backup_export",
       [] { return Json{{"path", nullptr}, {"options", {{"catalog", true}, {"yardIds", Json::array()}}}}; }},
  };
}

// An action that talks to a peer: `prepare` (untimed) gives the command's
// arguments for one run; the time runs to the answer or, with an end event,
// to the first end event that `ends` accepts.
struct PeerCase {
  const char* name;
  const char* command;
  std::function<Json(int run)> prepare;
  const char* end_event = nullptr;
  std::function<bool(const Json& answer, const Json& end)> ends = nullptr;
  std::function<std::string(const Json& answer)> refused = nullptr;  // why a successful answer is a failure
};

void run_peer(benchmark::State& state, const PeerCase& c) {
  auto& p = program();
  if (c.end_event) p.client->listen(c.end_event);
  std::vector<double> totals;
  std::vector<double> locals;
  p.clock.reset_statements();
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const Json args = c.prepare(run++);
    if (c.end_event)
      while (p.client->next_event(c.end_event, std::chrono::milliseconds(0))) {
      }
    state.ResumeTiming();
    const auto db_before = p.clock.ns.load();
    const auto started = std::chrono::steady_clock::now();
    auto answer = p.client->invoke(c.command, args, std::chrono::seconds(60));
    if (answer.ok && c.end_event) {
      for (;;) {
        auto end = p.client->next_event(c.end_event, std::chrono::seconds(120));
        if (!end) {
          state.SkipWithError(fmt::format("no {} within 120 s", c.end_event).c_str());
          return;
        }
        if (!c.ends || c.ends(answer.value, (*end)["data"])) break;
      }
    }
    totals.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    locals.push_back(static_cast<double>(p.clock.ns.load() - db_before) / 1e6);
    if (!answer.ok) {
      state.SkipWithError(answer.value.dump().substr(0, 300).c_str());
      return;
    }
    if (c.refused) {
      if (auto why = c.refused(answer.value); !why.empty()) {
        state.SkipWithError(why.substr(0, 300).c_str());
        return;
      }
    }
  }
  state.counters["p50_ms"] = percentile(totals, 0.5);
  state.counters["p95_ms"] = percentile(totals, 0.95);
  state.counters["local_p50_ms"] = percentile(locals, 0.5);
  state.counters["local_p95_ms"] = percentile(locals, 0.95);
  auto conn = p.connection();
  p.clock.print_top(c.name, 5, *conn);
}

// The address form of a send to a parcel locker for `order`, shipped today; the run's number in the recipient's
// name makes each send a new one.
Json locker_send(std::int64_t order, int run) {
  Json params = Json::parse(R"({"mode":"carrier","channel":{"platform":"inpost","account":"nadania"},
    "serviceId":1,"route":{"from":"door","to":"point"},
    "recipient":{"name":"Jan Kowalski","company":"","phone":"500 100 200","email":"jan@example.test",
                 "street":"Długa 5","postalCode":"00-001","city":"Warszawa","country":"PL"},
    "destination":{"kind":"point","pointId":"WAW01M"},
    "parcels":[{"id":"b3c1","type":"parcel","template":"A","weight":"2","length":"8","width":"38","height":"64",
                "nonStandard":false}],
    "extras":[],"notes":{"contents":"","labelText":"","courierInstruction":""},
    "internalNotes":{"warehouseNote":"","internalNote":""}})");
  params["shipDate"] = day(0);
  params["recipient"]["name"] = fmt::format("Jan Kowalski {}", run + 1);
  params["orderId"] = std::to_string(order);
  return {{"params", params}, {"print", false}};
}

std::vector<PeerCase> peer_cases() {
  return {
      // Every run brings five new Allegro orders beside those the fake holds.
      {"OrdersSync", "orders_sync",
       [](int run) {
         auto& allegro = program().allegro;
         const Json base = allegro.checkout_form(allegro.checkout_form_ids().front());
         for (int i = 0; i < 5; ++i) {
           Json form = base;
           form["id"] = fmt::format("9a8b7c6d-5e4f-4a3b-8c2d-{:012}", run * 5 + i);
           form["updatedAt"] = format_db_time(now_utc());
           allegro.add_checkout_form(form);
         }
         return Json::object();
       },
       "orders-sync-end"},
      {"SendParcel", "send_parcel",
       [](int run) {
         auto& orders = program().to_send;
         return locker_send(orders.at(static_cast<std::size_t>(run) % orders.size()), run);
       },
       nullptr, nullptr,
       [](const Json& answer) { return answer.value("status", "") == "success" ? "" : answer.dump(); }},
      {"ReturnReceive", "returns_receive",
       [](int run) {
         auto& p = program();
         const auto& [local, known] = p.returns.at(static_cast<std::size_t>(run) % p.returns.size());
         const auto id = std::to_string(local);
         Json items = Json::array();
         for (const auto& item : known)
           items.push_back({{"itemId", item},
                            {"units", Json::array({{{"condition", "full"}, {"restock", false}, {"placeId", nullptr}}})}});
         return Json{{"params", {{"returnId", id}, {"items", items}, {"decision", {{"kind", "accept"}}}}}};
       }},
      // A new invoice of the account that holds the stored ones, issued and
      // sent to KSeF online.
      {"IssueInvoiceOnline", "issue_invoice_online",
       [](int run) {
         auto draft = json::to_value(invoice_xml::drafts::testing::plain_draft());
         draft["number"] = fmt::format("FV/B{}/{}", run + 1, day(0).substr(0, 4));
         draft["issueDate"] = day(0);
         return Json{{"accountId", program().ksef_account}, {"draft", draft}};
       }},
      // A delivery of the product pushes its five offers' stock to Allegro.
      {"StockPush", "warehouse_delivery_accept",
       [](int run) {
         Json draft{{"date", day(0)},
                    {"supplier", "Hurtownia"},
                    {"lines", Json::array({{{"productId", program().pushed_product}, {"quantity", 1}}})}};
         return Json{{"deliveryId", nullptr}, {"draft", draft}, {"idempotencyKey", fmt::format("push-{}", run)}};
       },
       "warehouse-event-end",
       [](const Json&, const Json& end) { return end.value("status", "") != ""; }},
  };
}

const bool registered = [] {
  for (const auto& c : cases()) {
    benchmark::RegisterBenchmark(fmt::format("BM_History_{}", c.name).c_str(),
                                 [c](benchmark::State& state) { run(state, c.name, c.command, c.args, c.before); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(c.iterations);
  }
  for (const auto& c : peer_cases()) {
    benchmark::RegisterBenchmark(fmt::format("BM_History_{}", c.name).c_str(),
                                 [c](benchmark::State& state) { run_peer(state, c); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(20);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
