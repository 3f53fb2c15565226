// A large seller after three years: the commands the screens send on opening
// and on the seller's usual actions, over the program's WebSocket, on a data
// folder that holds the history years of use gather beside the lists' usual
// 200,000 orders (with the dashboard's order history): 1,000,000 stock
// pushes, 200,000 shipments with their parcels, 500,000 send-journal, order
// history and return-sync skip lines, 300,000 return and refund events,
// 200,000 invoices, and the offer photo uploads. Each command runs 20 times
// (the unpaged shipments list 5); the table reports p50 and p95 per command.
// The commands that need a marketplace, a carrier or KSeF (sync, send,
// receive, issue) are timed against the fakes by their own benchmarks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/bench_program.hpp"
#include "dashboard/generator.hpp"
#include "db/wal_checkpoint.hpp"
#include "invoices/invoices_bench_common.hpp"
#include "returns/returns_bench_common.hpp"

namespace {

using namespace vestrano;
using Json = nlohmann::json;

void check(const Status& done, std::string_view what) {
  if (!done) throw std::runtime_error(fmt::format("{}: {}", what, done.error().full_text()));
}

struct Program : bench::BenchProgram {
  std::int64_t invoice_account = 0;
  std::int64_t last_event = 0;
  std::string order_with_history;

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
    // 200,000 shipments: three in four of orders, a fifth with two parcels.
    check(c.execute_batch(fmt::format(
              "BEGIN;"
              "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 199999)"
              " INSERT INTO shipments (owner_id, order_id, mode, account_id, external_id, carrier, service_name,"
              " recipient_name, recipient_city, status, cancellable, created_at)"
              " SELECT 1, CASE WHEN i % 4 = 3 THEN NULL ELSE (SELECT min(id) FROM orders) + (i * 13) % 200000 END,"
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
              accounts[0])),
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
    if (auto checkpointer = db::wal_checkpointer_of(c)) checkpointer->wait_idle();
    fmt::print(stderr, "seeded in {:.0f} s\n",
               std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    connect();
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

void run(benchmark::State& state, const std::string& command, const std::function<Json()>& args) {
  auto& p = program();
  std::vector<double> times;
  for (auto _ : state) {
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
}

struct Case {
  const char* name;
  const char* command;
  std::function<Json()> args;
  int iterations = 20;  // fewer for the answers of many megabytes
};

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
      {"ShipmentsTab", "load_separate_shipments_table", [=] { return shipments(false); }, 5},
      {"ShipmentsTabOrders", "load_separate_shipments_table", [=] { return shipments(true); }},
      {"ShipmentsTabOrdersSearch", "load_separate_shipments_table", [=] { return shipments(true, "Odbiorca 17"); }},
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

const bool registered = [] {
  for (const auto& c : cases()) {
    benchmark::RegisterBenchmark(fmt::format("BM_History_{}", c.name).c_str(),
                                 [c](benchmark::State& state) { run(state, c.command, c.args); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(c.iterations);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
