// The shipments tab's two views on generated data: 200,000 shipments of one
// seller (3,000 without an order, the others of 20,000 orders), a fifth with
// two parcels, some recipients named in other scripts; searches broad and
// narrow, the first page and the sixth, each call after another
// connection's write, timed on its own (p50 and p95 per call): an unrelated
// write (which leaves what the shipments list keeps), a change of one
// shipment's status (after which a broad search's kept counters and page
// starts are brought on by that shipment), or, for the separate view, a
// change of one of its own shipments (after which its found shipments are
// read again: the worst case).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <unistd.h>

#include "common/deep_pages.hpp"
#include "core/json/json.hpp"
#include "db/pool.hpp"
#include "db/repository/shipping/separate_shipments.hpp"
#include "db/sqlite.hpp"
#include "orders/orders_bench_common.hpp"
#include "returns/returns_bench_common.hpp"

namespace {

using namespace vestrano;
using namespace vestrano::db;

void check(const Status& done, const char* what) {
  if (!done) throw std::runtime_error(fmt::format("{}: {}", what, done.error().full_text()));
}

struct ShipmentsDb {
  std::filesystem::path dir;
  Db db;

  ShipmentsDb() {
    dir = std::filesystem::temp_directory_path() / fmt::format("vestrano-shipments-bench-{}", ::getpid());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    db = *open_database_pool((dir / "vestrano.sqlite3").string());
    auto c = get_pooled_connection(db);
    Connection& conn = **c;
    check(conn.execute_batch(
              "INSERT INTO vestrano_accounts (id) VALUES (1);"
              "INSERT INTO app_settings (key, value) VALUES ('srv_owner_id', '1');"
              "INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES (1, 1, 'erli', 'sklep');"),
          "account");
    const auto account = conn.last_insert_rowid();
    check(conn.execute_batch(fmt::format(
              "BEGIN;"
              "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 19999)"
              " INSERT INTO orders (owner_id, account_id, external_id, ordered_at, status, courier_name, customer_name,"
              " customer_city, amount_minor) SELECT 1, {0}, 'E-' || i, strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-3 years',"
              " '+' || (i * 1.3) || ' hours'), 'shipped', 'InPost', 'Klient ' || (i % 3000), 'Gdańsk', 1999 FROM n;"
              "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 199999)"
              " INSERT INTO shipments (owner_id, order_id, mode, account_id, external_id, carrier, service_name,"
              " recipient_name, recipient_city, status, cancellable, created_at)"
              " SELECT 1, CASE WHEN i * 3000 / 200000 <> (i + 1) * 3000 / 200000 THEN NULL"
              " ELSE (SELECT min(id) FROM orders) + (i * 13) % 20000 END,"
              " 'carrier', {0}, 'S-' || i, 'inpost', 'Paczkomat',"
              " CASE i % 50 WHEN 7 THEN 'Олена Коваль ' || (i % 300) WHEN 9 THEN 'Hans MÜLLER ' || (i % 300)"
              " ELSE 'Odbiorca ' || (i % 5000) END, 'Kraków',"
              " CASE WHEN i > 199000 THEN 'sent' ELSE 'delivered' END, 0,"
              " strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-3 years', '+' || (i * 0.13) || ' hours') FROM n;"
              "INSERT INTO shipment_parcels (shipment_id, position, tracking_number, stage)"
              " SELECT id, 0, '6' || printf('%023d', id), CASE status WHEN 'sent' THEN 'created' ELSE 'delivered' END"
              " FROM shipments WHERE owner_id = 1;"
              "INSERT INTO shipment_parcels (shipment_id, position, tracking_number, stage)"
              " SELECT id, 1, '7' || printf('%023d', id), 'delivered' FROM shipments"
              " WHERE owner_id = 1 AND id % 5 = 0 AND status = 'delivered';"
              "COMMIT;"
              "ANALYZE;",
              account)),
          "shipments");
  }
  ~ShipmentsDb() {
    db = Db();
    std::filesystem::remove_all(dir);
  }
};

ShipmentsDb& shared_db() {
  static ShipmentsDb db;
  return db;
}

// Searches: a word every recipient of the order view shares ("Odbiorca"), in
// small letters, its first letters ("Od"), a name in another script in
// capitals ("MÜLLER", "КОВАЛЬ"), a city every shipment has ("Kraków"), and
// a parcel number's start ("6000"). Argument 0 picks one, argument 1 the
// view (0 the order view, page 1; 1 the order view, page 6; 2 the separate
// view).
constexpr const char* kSearches[] = {"Odbiorca", "odbiorca 12", "Od", "MÜLLER", "КОВАЛЬ", "Kraków", "6000"};
// A change of one shipment's status, there and back by turns.
constexpr std::string_view kShipmentChange =
    "UPDATE shipments SET status = CASE status WHEN 'delivered' THEN 'problem' WHEN 'problem' THEN 'delivered' "
    "ELSE status END WHERE id = (SELECT min(id) FROM shipments) + ?1 / 2 % 1000 * 7";
constexpr std::string_view kSeparateShipmentChange =
    "UPDATE shipments SET status = CASE status WHEN 'delivered' THEN 'problem' WHEN 'problem' THEN 'delivered' "
    "ELSE status END WHERE id = (SELECT id FROM shipments INDEXED BY shipments_separate_date_idx WHERE owner_id = 1 "
    "AND order_id IS NULL ORDER BY created_at LIMIT 1 OFFSET ?1 / 2 % 1000)";
void time_searches(benchmark::State& state, std::string_view write) {
  auto& s = shared_db();
  auto c = get_pooled_connection(s.db);
  auto writer = get_pooled_connection(s.db);
  std::vector<double> times;
  std::int64_t run = 0;
  records::SeparateShipmentsFilters filters;
  filters.search = kSearches[state.range(0)];
  for (auto _ : state) {
    ++run;
    state.PauseTiming();
    if (auto wrote = (*writer)->execute(write, {run}); !wrote) {
      state.SkipWithError(wrote.error().full_text().c_str());
      break;
    }
    state.ResumeTiming();
    const auto started = std::chrono::steady_clock::now();
    auto page = state.range(1) == 2
                    ? shipping::load_separate_shipments_page(**c, 1, filters)
                    : shipping::load_order_shipments_page(**c, 1, filters,
                                                          {static_cast<std::uint32_t>(state.range(1) == 1 ? 5 : 0), 20});
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    if (!page) {
      state.SkipWithError(page.error().full_text().c_str());
      break;
    }
    benchmark::DoNotOptimize(page);
  }
  state.counters["p50_ms"] = bench::returns_percentile(times, 0.5);
  state.counters["p95_ms"] = bench::returns_percentile(times, 0.95);
  state.counters["max_ms"] = bench::returns_percentile(times, 1.0);
  state.counters["load"] = bench::load_average();
}
void BM_ShipmentsSearch(benchmark::State& state) { time_searches(state, bench::kWriteOfOtherData); }
void BM_ShipmentsSearchAfterShipmentChange(benchmark::State& state) { time_searches(state, kShipmentChange); }
void BM_ShipmentsSearchAfterSeparateChange(benchmark::State& state) { time_searches(state, kSeparateShipmentChange); }
BENCHMARK(BM_ShipmentsSearch)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);
BENCHMARK(BM_ShipmentsSearchAfterShipmentChange)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);
BENCHMARK(BM_ShipmentsSearchAfterSeparateChange)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
