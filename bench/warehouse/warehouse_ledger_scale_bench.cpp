// The ledger run at a seller's size: a catalogue of 5,000 or 20,000
// products, each linked to its own offer, and each timed run applies 5,000
// new orders whose items reach 1, 100, 1,000 or 5,000 different products.
// The time per changed product must stay flat as the catalogue and the
// changes grow (no statement walks the catalogue per change). Beside every
// run, a write command (a product's threshold saved in its own immediate
// transaction) is sent as the run starts; `command_ms` is how long it
// waited for its answer, the longest over the runs.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <fmt/format.h>
#include <unistd.h>

#include "db/pool.hpp"
#include "db/repository/warehouse/warehouse_order_stock_sync.hpp"
#include "db/sqlite.hpp"

namespace {

using namespace vestrano;
using namespace vestrano::db;

constexpr int kOrdersPerRun = 5000;

struct CatalogueDb {
  std::filesystem::path dir;
  Db db;
  std::int64_t orders = 0;

  explicit CatalogueDb(int products) {
    dir = std::filesystem::temp_directory_path() / fmt::format("vestrano-ledger-scale-bench-{}", ::getpid());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    db = *open_database_pool((dir / "vestrano.sqlite3").string());
    auto c = get_pooled_connection(db);
    Connection& conn = **c;
    auto done = conn.execute_batch(fmt::format(
        "INSERT INTO vestrano_accounts (id) VALUES (1);"
        "INSERT INTO app_settings (key, value) VALUES ('srv_owner_id', '1');"
        "INSERT INTO accounts (id, owner_id, integration_id, platform, account) VALUES (1, 1, 1, 'allegro', 'sklep');"
        "BEGIN;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {0})"
        " INSERT INTO warehouse_products (id, owner_id, name, sku, quantity) SELECT i, 1, 'Kubek ' || i, 'K-' || i,"
        " 1000000000 FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {0})"
        " INSERT INTO offers (id, owner_id, account_id, external_id, title, sku, status, price_minor, quantity)"
        " SELECT i, 1, 1, 'B' || i, 'Kubek', '', 'active', 1000, 10 FROM n;"
        "INSERT INTO warehouse_product_offers (owner_id, product_id, offer_id) SELECT 1, id, id FROM offers;"
        "COMMIT;",
        products));
    if (!done) throw std::runtime_error(done.error().full_text());
    (void)warehouse::save_warehouse_sync_mode(conn, 1, records::StockSyncMode::OnOrders);
  }
  ~CatalogueDb() {
    db = Db();
    std::filesystem::remove_all(dir);
  }

  // 5,000 new orders of one line each, spread over `changed` products
  // (offers) chosen across the whole catalogue.
  void add_orders(int changed, int products) {
    auto c = get_pooled_connection(db);
    Connection& conn = **c;
    const std::int64_t first = orders + 1;
    orders += kOrdersPerRun;
    auto done = conn.execute_batch(fmt::format(
        "BEGIN;"
        "WITH RECURSIVE n(i) AS (SELECT {0} UNION ALL SELECT i + 1 FROM n WHERE i < {1})"
        " INSERT INTO orders (id, owner_id, account_id, external_id, ordered_at, status, courier_name,"
        " customer_name, customer_city, amount_minor) SELECT i, 1, 1, 'Z-' || i,"
        " '2026-12-01T10:00:00.000Z', 'to-ship', 'InPost', 'Anna', 'Kraków', 100 FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT {0} UNION ALL SELECT i + 1 FROM n WHERE i < {1})"
        " INSERT INTO order_items (order_id, offer_id, offer_name, quantity)"
        " SELECT i, 'B' || (1 + ((i % {2}) * ({3} / {2})) % {3}), 'Kubek', 1 FROM n;"
        "COMMIT;",
        first, orders, changed, products));
    if (!done) throw std::runtime_error(done.error().full_text());
  }
};

void BM_LedgerRunChangingProducts(benchmark::State& state) {
  const int products = static_cast<int>(state.range(0));
  const int changed = static_cast<int>(state.range(1));
  CatalogueDb h(products);
  double command_ms = 0;
  std::size_t changes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    h.add_orders(changed, products);
    auto c = get_pooled_connection(h.db);
    auto other = get_pooled_connection(h.db);
    std::atomic<bool> started = false;
    std::thread command([&] {
      while (!started.load()) std::this_thread::yield();
      const auto sent = std::chrono::steady_clock::now();
      auto written = (*other)->execute_batch(
          "BEGIN IMMEDIATE; UPDATE warehouse_products SET low_stock_threshold = low_stock_threshold + 1"
          " WHERE owner_id = 1 AND id = 1; COMMIT;");
      const auto waited = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count();
      if (written) command_ms = std::max(command_ms, waited);
      else command_ms = -1;
    });
    state.ResumeTiming();
    started = true;
    auto applied = warehouse::apply_order_stock_sync(**c, 1);
    state.PauseTiming();
    command.join();
    if (!applied) {
      state.SkipWithError(applied.error().full_text().c_str());
      break;
    }
    auto moved = query_one_row(**c,
                               "SELECT count(*) FROM warehouse_event_products WHERE event_id ="
                               " (SELECT max(id) FROM warehouse_events)",
                               {}, [](const Row& row) { return row.column_i64(0); });
    if (!moved || *moved != changed) {
      state.SkipWithError(fmt::format("the run changed {} products, not {}", moved.value_or(-1), changed).c_str());
      break;
    }
    changes += static_cast<std::size_t>(changed);
    state.ResumeTiming();
  }
  state.counters["changed"] = changed;
  state.counters["per_changed"] = benchmark::Counter(static_cast<double>(changes),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["command_ms"] = command_ms;
}
BENCHMARK(BM_LedgerRunChangingProducts)
    ->ArgNames({"products", "changed"})
    ->Args({20000, 1})
    ->Args({20000, 100})
    ->Args({20000, 1000})
    ->Args({20000, 5000})
    ->Args({5000, 1000})
    ->Args({5000, 5000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
