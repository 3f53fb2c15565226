// The ledger run at a seller's size: a catalogue of 5,000 or 20,000
// products, each linked to its own offer, and each timed run applies 5,000
// new orders whose items reach 1, 100, 1,000 or 5,000 different products.
// The time per changed product must stay flat as the catalogue and the
// changes grow (no statement walks the catalogue per change). Beside every
// run, a write command (a product's threshold saved in its own immediate
// transaction) is sent as the run starts; `command_ms` is how long it
// waited for its answer, the longest over the runs.
//
// BM_LedgerRunForOneNewOrder: the ledger job (its due check and its run)
// for one new order of a seller with years of orders behind it (4,000 or
// 65,000 on a catalogue of 50,000 products): one in twenty of them
// cancelled after they were taken off stock, one in fifty cancelled before
// (they wait on the pending list for good) and one in a hundred sold
// through an offer the program does not know (waiting too). The run's cost
// must not grow with the history.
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

  // `count` new orders of one line each (5,000 by default), spread over
  // `changed` products (offers) chosen across the whole catalogue.
  void add_orders(int changed, int products, int count = kOrdersPerRun) {
    auto c = get_pooled_connection(db);
    Connection& conn = **c;
    const std::int64_t first = orders + 1;
    orders += count;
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

void BM_LedgerRunForOneNewOrder(benchmark::State& state) {
  constexpr int kProducts = 50000;
  const int history = static_cast<int>(state.range(0));
  CatalogueDb h(kProducts);
  {
    // The years behind the seller, untimed: taken off stock, then some
    // cancelled and given back; the waiting ones never become ready.
    auto c = get_pooled_connection(h.db);
    Connection& conn = **c;
    auto done = conn.execute_batch(fmt::format(
        "BEGIN;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {0})"
        " INSERT INTO orders (id, owner_id, account_id, external_id, ordered_at, status, courier_name,"
        " customer_name, customer_city, amount_minor) SELECT i, 1, 1, 'H-' || i,"
        " strftime('%Y-%m-%dT%H:%M:%fZ', '2024-01-01', '+' || (i * 1000 / {0}) || ' days'),"
        " CASE WHEN i % 50 = 7 THEN 'cancelled' ELSE 'shipped' END, 'InPost', 'Anna', 'Kraków', 100 FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {0})"
        " INSERT INTO order_items (order_id, offer_id, offer_name, quantity)"
        " SELECT i, CASE WHEN i % 100 = 3 THEN 'X-' || i ELSE 'B' || (1 + (i * 7919) % {1}) END, 'Kubek',"
        " 1 + i % 3 FROM n;"
        "COMMIT;",
        history, kProducts));
    if (!done) {
      state.SkipWithError(done.error().full_text().c_str());
      return;
    }
    h.orders = history;
    auto applied = warehouse::apply_order_stock_sync(conn, 1);
    auto cancelled = conn.execute("UPDATE orders SET status = 'cancelled' WHERE owner_id = 1 AND id % 20 = 0");
    auto given_back = warehouse::apply_order_stock_sync(conn, 1);
    if (!applied || !cancelled || !given_back) {
      state.SkipWithError("the history could not be taken off stock");
      return;
    }
  }
  auto ledger_rows = [&](Connection& conn) {
    return query_one_row(conn, "SELECT count(*) FROM warehouse_order_stock_ledger", {},
                         [](const Row& row) { return row.column_i64(0); })
        .value_or(-1);
  };
  std::int64_t run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // One new order on an offer no earlier run sold in this loop.
    h.add_orders(1, kProducts, 1);
    {
      auto c = get_pooled_connection(h.db);
      (void)(*c)->execute("UPDATE order_items SET offer_id = ?2 WHERE order_id = ?1",
                          {h.orders, fmt::format("B{}", 1 + (run++ * 104729) % kProducts)});
    }
    auto c = get_pooled_connection(h.db);
    const auto before = ledger_rows(**c);
    state.ResumeTiming();
    auto events = warehouse::run_order_stock_ledger(**c, 1);
    state.PauseTiming();
    if (!events) {
      state.SkipWithError(events.error().full_text().c_str());
      break;
    }
    if (events->size() != 1 || ledger_rows(**c) != before + 1) {
      state.SkipWithError("the run did not take the one new order off stock");
      break;
    }
    state.ResumeTiming();
  }
  state.counters["history"] = history;
}
BENCHMARK(BM_LedgerRunForOneNewOrder)
    ->ArgNames({"orders"})
    ->Arg(4000)
    ->Arg(65000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
