// The pool's checkout and give-back, an owner-scoped single-row read, and an
// order search over a seeded database.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include <fmt/format.h>

#include "db/jobs.hpp"
#include "db/pool.hpp"

namespace {

using namespace vestrano::db;

struct BenchDb {
  std::filesystem::path dir;
  Db db;
  explicit BenchDb(int orders) {
    static int counter = 0;
    dir = std::filesystem::temp_directory_path() /
          fmt::format("vestrano-db-bench-{}-{}-{}", ::getpid(), orders, counter++);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    db = *open_database_pool((dir / "vestrano.sqlite3").string());
    auto c = get_pooled_connection(db);
    (void)(*c)->execute_batch(
        "INSERT INTO vestrano_accounts (id) VALUES (1);"
        "INSERT INTO app_settings (key, value) VALUES ('srv_owner_id', '1');"
        "INSERT INTO accounts (id, owner_id, integration_id, platform, account) VALUES (1, 1, 1, 'allegro', 's');");
    (void)(*c)->execute("BEGIN");
    std::mt19937 rng(42);
    const char* cities[] = {"Łódź", "Kraków", "Gdańsk", "Poznań", "Wrocław"};
    for (int i = 1; i <= orders; ++i) {
      auto name = fmt::format("Klient {}", rng() % 10000);
      (void)(*c)->execute(
          "INSERT INTO orders (owner_id, account_id, external_id, ordered_at, status, courier_name, customer_name, "
          "customer_city, amount_minor) VALUES (1, 1, ?1, '2026-01-01T00:00:00.000Z', 'to-ship', 'InPost', ?2, ?3, 100)",
          {fmt::format("E{}", i), name, cities[i % 5]});
      (void)(*c)->execute("INSERT INTO order_items (order_id, offer_id, offer_name, sku) VALUES (?1, 'O1', 'Kubek gliniany', 'K1')",
                          {i});
    }
    (void)(*c)->execute("COMMIT");
  }
  ~BenchDb() { std::filesystem::remove_all(dir); }
};

void BM_CheckoutAndGiveBack(benchmark::State& state) {
  static BenchDb bench(10);
  for (auto _ : state) {
    auto c = get_pooled_connection(bench.db);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_CheckoutAndGiveBack);

void BM_OwnerScopedSingleRow(benchmark::State& state) {
  static BenchDb bench(10);
  for (auto _ : state) {
    auto r = run_owner_scoped_job(bench.db, "bench/read", [](Connection& c, std::int32_t owner) {
      return query_one_row(c, "SELECT count(*) FROM orders WHERE owner_id = ?1", {owner},
                           [](const Row& row) { return row.column_i64(0); });
    });
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_OwnerScopedSingleRow);

// Counts the seeded orders that match one phrase with `sql` (owner ?1, phrase ?2).
void count_matching_orders(benchmark::State& state, const char* sql) {
  static BenchDb bench(2000);
  auto phrase = *build_fts_phrase("lodz klient");
  for (auto _ : state) {
    auto c = get_pooled_connection(bench.db);
    auto n = query_one_row(**c, sql, {1, phrase}, [](const Row& row) { return row.column_i64(0); });
    benchmark::DoNotOptimize(n);
  }
}

// The order search written as a join: SQLite drives it from the orders and
// runs the full-text query once per order.
void BM_OrderSearchJoin(benchmark::State& state) {
  count_matching_orders(state,
                        "SELECT count(*) FROM v_orders o JOIN orders_fts ON orders_fts.rowid = o.id "
                        "WHERE o.owner_id = ?1 AND orders_fts MATCH ?2");
}
BENCHMARK(BM_OrderSearchJoin)->Unit(benchmark::kMillisecond);

// The same search with the matching ids taken from a subquery: one
// full-text query.
void BM_OrderSearchSubquery(benchmark::State& state) {
  count_matching_orders(state,
                        "SELECT count(*) FROM v_orders o WHERE o.owner_id = ?1 "
                        "AND o.id IN (SELECT rowid FROM orders_fts WHERE orders_fts MATCH ?2)");
}
BENCHMARK(BM_OrderSearchSubquery)->Unit(benchmark::kMillisecond);

// One order's write as a command saves it (its own transaction), each call
// another order: a change of its status (no searched text), or of its
// customer's name (its search entry and the search's stamps).
void write_one_order(benchmark::State& state, const char* sql) {
  static BenchDb bench(20000);
  auto c = get_pooled_connection(bench.db);
  std::int64_t id = 1;
  for (auto _ : state) {
    id = (id + 7919) % 20000 + 1;
    auto begun = (*c)->execute("BEGIN IMMEDIATE");
    auto written = (*c)->execute(sql, {id, fmt::format("Klient {}", id % 9973)});
    auto committed = (*c)->execute("COMMIT");
    if (!begun || !written || !committed) {
      state.SkipWithError("write failed");
      return;
    }
  }
}

void BM_OneOrderStatusWrite(benchmark::State& state) {
  write_one_order(state,
                  "UPDATE orders SET status = CASE status WHEN 'to-ship' THEN 'shipped' ELSE 'to-ship' END "
                  "WHERE id = ?1 AND owner_id = 1 AND ?2 IS NOT NULL");
}
BENCHMARK(BM_OneOrderStatusWrite)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_OneOrderNameWrite(benchmark::State& state) {
  write_one_order(state, "UPDATE orders SET customer_name = ?2 || ' ' || id WHERE id = ?1 AND owner_id = 1");
}
BENCHMARK(BM_OneOrderNameWrite)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
