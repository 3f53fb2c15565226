// The warehouse hot paths on generated data: the catalogue page of 50 rows
// over 50,000 products (plain, and with a search whose words rotate through
// more texts than any cache holds), and a ledger run that applies 10,000 new
// orders (each timed batch inserts fresh orders first, untimed, so every run
// does the whole work); broad searches of the catalogue and of a stock
// history of 5,000 events. The push of 1,000 changed offers is measured in
// warehouse_push_bench, against the Allegro fake.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>

#include <fmt/format.h>
#include <unistd.h>

#include "db/pool.hpp"
#include "db/repository/warehouse/warehouse_catalog.hpp"
#include "db/repository/warehouse/warehouse_events.hpp"
#include "db/repository/warehouse/warehouse_offers.hpp"
#include "db/repository/warehouse/warehouse_order_stock_sync.hpp"
#include "db/sqlite.hpp"
#include "orders/orders_bench_common.hpp"
#include "returns/returns_bench_common.hpp"

namespace {

using namespace vestrano;
using namespace vestrano::db;

constexpr int kProducts = 50000;
constexpr int kLinkedOffers = 2000;
constexpr int kOrdersPerRun = 10000;
constexpr int kEvents = 5000;

const char* const kNouns[] = {"Kubek", "Talerz", "Miska", "Łyżka", "Nóż", "Czajnik", "Garnek", "Patelnia",
                              "Ręcznik", "Poduszka", "Koc", "Lampa", "Świeca", "Wazon", "Ramka", "Zegar",
                              "Koszyk", "Półka", "Dzbanek", "Słoik"};
const char* const kTraits[] = {"ceramiczny", "stalowy", "bambusowy", "szklany", "lniany", "wełniany", "dębowy",
                               "emaliowany", "matowy", "złoty", "biały", "czarny", "zielony", "niebieski"};
const char* const kSizes[] = {"mały", "średni", "duży", "XL", "mini", "rodzinny"};

std::string product_name(std::mt19937& rng) {
  auto pick = [&](const auto& list) { return list[rng() % std::size(list)]; };
  return fmt::format("{} {} {} {}", pick(kNouns), pick(kTraits), pick(kSizes), rng() % 900 + 100);
}

struct WarehouseDb {
  std::filesystem::path dir;
  Db db;
  std::int64_t account = 0;
  std::vector<std::string> offer_externals;
  std::int64_t orders = 0;

  WarehouseDb() {
    dir = std::filesystem::temp_directory_path() / fmt::format("vestrano-warehouse-bench-{}", ::getpid());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    db = *open_database_pool((dir / "vestrano.sqlite3").string());
    auto c = get_pooled_connection(db);
    Connection& conn = **c;
    (void)conn.execute_batch(
        "INSERT INTO vestrano_accounts (id) VALUES (1);"
        "INSERT INTO app_settings (key, value) VALUES ('srv_owner_id', '1');"
        "INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES (1, 1, 'allegro', 'sklep');");
    account = conn.last_insert_rowid();
    std::mt19937 rng(20261217);
    (void)conn.execute_batch("BEGIN");
    for (int i = 0; i < kProducts; ++i) {
      (void)conn.execute(
          "INSERT INTO warehouse_products (owner_id, name, sku, ean, quantity, reserved) VALUES (1, ?1, ?2, ?3, ?4, ?5)",
          {product_name(rng), fmt::format("SKU-{:06}", i), fmt::format("590{:010}", i),
           static_cast<std::int64_t>(rng() % 400), static_cast<std::int64_t>(rng() % 3)},
          Caching::Cached);
    }
    for (int i = 0; i < kLinkedOffers; ++i) {
      offer_externals.push_back(fmt::format("{}", 17000000000LL + i));
      (void)conn.execute("INSERT INTO offers (owner_id, account_id, external_id, title, sku, status, price_minor,"
                         " quantity) VALUES (1, ?1, ?2, ?3, '', 'active', 4999, 10)",
                         {account, offer_externals.back(), fmt::format("Oferta {}", i)}, Caching::Cached);
      const auto offer = conn.last_insert_rowid();
      // One product per offer, every tenth a bundle of two pieces and another product.
      const std::int64_t product = 1 + (i * 7) % kProducts;
      (void)conn.execute("INSERT INTO warehouse_product_offers (owner_id, product_id, offer_id) VALUES (1, ?1, ?2)",
                         {product, offer}, Caching::Cached);
      if (i % 10 == 0) {
        (void)conn.execute("INSERT INTO warehouse_product_offers (owner_id, product_id, offer_id) VALUES (1, ?1, ?2)",
                           {product, offer}, Caching::Cached);
        (void)conn.execute("INSERT INTO warehouse_product_offers (owner_id, product_id, offer_id) VALUES (1, ?1, ?2)",
                           {product + 1, offer}, Caching::Cached);
      }
    }
    // The stock history: 5,000 events of one to three products each, their
    // offers' pushes done, failed or under way.
    for (int i = 0; i < kEvents; ++i) {
      (void)conn.execute("INSERT INTO warehouse_events (owner_id, type, at, offers_pending, offers_success,"
                         " offers_error) VALUES (1, ?1, strftime('%Y-%m-%dT%H:%M:%fZ', '2026-01-01', '+' || ?2"
                         " || ' minutes'), 0, ?3, ?4)",
                         {std::string(i % 3 == 0 ? "delivery" : "stockSync"), std::int64_t{i * 97},
                          std::int64_t{i % 5 != 0}, std::int64_t{i % 5 == 0}},
                         Caching::Cached);
      const auto event = conn.last_insert_rowid();
      for (std::int64_t k = 0, n = 1 + i % 3; k < n; ++k) {
        const std::int64_t product = 1 + (i * 13 + k * 7) % kProducts;
        (void)conn.execute("INSERT INTO warehouse_event_products (owner_id, event_id, product_id, name, sku,"
                           " stock_before, stock_after) SELECT 1, ?1, id, name, sku, 1, 0 FROM warehouse_products"
                           " WHERE id = ?2",
                           {event, product}, Caching::Cached);
      }
    }
    (void)conn.execute_batch("COMMIT");
    (void)warehouse::save_warehouse_sync_mode(conn, 1, records::StockSyncMode::OnOrders);
    (void)conn.execute("ANALYZE");
  }
  ~WarehouseDb() {
    db = Db();
    std::filesystem::remove_all(dir);
  }

  // Inserts `count` new orders of one to three lines on the linked offers.
  void add_orders(int count, std::mt19937& rng) {
    auto c = get_pooled_connection(db);
    Connection& conn = **c;
    (void)conn.execute_batch("BEGIN");
    for (int i = 0; i < count; ++i) {
      (void)conn.execute("INSERT INTO orders (owner_id, account_id, external_id, ordered_at, status, courier_name,"
                         " customer_name, customer_city, amount_minor) VALUES (1, ?1, ?2,"
                         " '2026-12-01T10:00:00.000Z', 'to-ship', 'InPost', 'Anna', 'Kraków', 100)",
                         {account, fmt::format("Z-{}", ++orders)}, Caching::Cached);
      const auto id = conn.last_insert_rowid();
      for (int line = 0, lines = 1 + static_cast<int>(rng() % 3); line < lines; ++line)
        (void)conn.execute("INSERT INTO order_items (order_id, offer_id, offer_name, quantity) VALUES (?1, ?2, 'x', ?3)",
                           {id, offer_externals[rng() % offer_externals.size()], static_cast<std::int64_t>(1 + rng() % 2)},
                           Caching::Cached);
    }
    (void)conn.execute_batch("COMMIT");
  }
};

WarehouseDb& shared_db() {
  static WarehouseDb db;
  return db;
}

void BM_CataloguePage(benchmark::State& state) {
  auto& w = shared_db();
  auto c = get_pooled_connection(w.db);
  records::GetWarehouseProductsParams params{"", records::StockFilter::All, 0, 50};
  std::uint32_t page = 0;
  for (auto _ : state) {
    params.pageIndex = page++ % 200;
    auto rows = warehouse::query_warehouse_products_page(**c, 1, params);
    if (!rows || rows->rows.size() != 50) state.SkipWithError("page");
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_CataloguePage)->Unit(benchmark::kMillisecond)->ComputeStatistics("p50", [](const std::vector<double>& v) {
  auto copy = v;
  std::nth_element(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(copy.size() / 2), copy.end());
  return copy[copy.size() / 2];
})->Repetitions(5);

void BM_CataloguePageSearch(benchmark::State& state) {
  auto& w = shared_db();
  auto c = get_pooled_connection(w.db);
  // Two-word searches over the name vocabulary and SKU prefixes: hundreds of distinct texts.
  std::vector<std::string> searches;
  for (const char* noun : kNouns)
    for (const char* trait : kTraits) searches.push_back(fmt::format("{} {}", noun, trait));
  for (int i = 0; i < 100; ++i) searches.push_back(fmt::format("SKU-0{:02}", i));
  std::size_t next = 0;
  records::GetWarehouseProductsParams params{"", records::StockFilter::All, 0, 50};
  for (auto _ : state) {
    params.search = searches[next++ % searches.size()];
    auto rows = warehouse::query_warehouse_products_page(**c, 1, params);
    if (!rows) state.SkipWithError("search");
    benchmark::DoNotOptimize(rows);
  }
  state.counters["texts"] = static_cast<double>(searches.size());
}
BENCHMARK(BM_CataloguePageSearch)->Unit(benchmark::kMillisecond)->Repetitions(5)->ComputeStatistics(
    "p50", [](const std::vector<double>& v) {
      auto copy = v;
      std::nth_element(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(copy.size() / 2), copy.end());
      return copy[copy.size() / 2];
    });

// Times each call of `read` (run number) on its own, after the write
// `change` (run number) of another connection, untimed; p50 and p95 per call.
template <class Change, class Read>
void time_each_call(benchmark::State& state, Change change, Read read) {
  auto& w = shared_db();
  auto c = get_pooled_connection(w.db);
  auto writer = get_pooled_connection(w.db);
  std::vector<double> times;
  std::int64_t run = 0;
  for (auto _ : state) {
    ++run;
    state.PauseTiming();
    if (auto wrote = change(**writer, run); !wrote) {
      state.SkipWithError(wrote.error().full_text().c_str());
      break;
    }
    state.ResumeTiming();
    const auto started = std::chrono::steady_clock::now();
    auto rows = read(**c, run);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    if (!rows) {
      state.SkipWithError(rows.error().full_text().c_str());
      break;
    }
    benchmark::DoNotOptimize(rows);
  }
  state.counters["p50_ms"] = bench::returns_percentile(times, 0.5);
  state.counters["p95_ms"] = bench::returns_percentile(times, 0.95);
  state.counters["load"] = bench::load_average();
}

constexpr std::string_view kStockChange = "UPDATE warehouse_products SET quantity = quantity + 1 WHERE id = ?1";

// Another connection's change of one product (run number) before a timed
// search: of its SKU, which the catalogue's search reads, or of its stock.
auto change_a_product(Connection& writer, std::int64_t run, bool sku) {
  const std::int64_t product = 1 + (run * 7919) % kProducts;
  if (!sku) return writer.execute(kStockChange, {product});
  return writer.execute("UPDATE warehouse_products SET sku = 'SKU-' || printf('%06d', id) || ?2 WHERE id = ?1",
                        {product, std::string(run % 2 ? "x" : "")});
}

// Broad catalogue searches, as a seller pages them: the first characters
// every product's SKU or EAN shares ("SKU-", "sku-0", "590") and a name's
// first letters ("Ku"), the first page and the sixth, each call timed on its
// own (p50 and p95 per call). Argument 0: the page; argument 1: 1 for another
// connection's change of a product's SKU before each call (untimed), which a
// broad search reads, 0 for a change of its stock.
void BM_CatalogueBroadSearch(benchmark::State& state) {
  const char* const searches[] = {"SKU-", "sku-0", "590", "Ku"};
  const records::StockFilter stocks[] = {records::StockFilter::All, records::StockFilter::Available,
                                         records::StockFilter::Out};
  time_each_call(
      state,
      [&](Connection& writer, std::int64_t run) { return change_a_product(writer, run, state.range(1) == 1); },
      [&](Connection& conn, std::int64_t run) {
        return warehouse::query_warehouse_products_page(
            conn, 1, {searches[run % 4], stocks[run % 3], static_cast<std::uint32_t>(state.range(0)), 50});
      });
}
BENCHMARK(BM_CatalogueBroadSearch)->ArgsProduct({{0, 5}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(80);

// The broad catalogue searches a seller types most, each on its own: "sku"
// (the first word of every product's SKU) and "sku 590" (and the first
// digits of every EAN), under each stock filter in turn, the first page and
// the sixth. Argument 0: the search; 1: the page; 2: as BM_CatalogueBroadSearch's
// argument 1 (1: another connection changed a product's SKU, 0: its stock).
void BM_CatalogueBroadSearchOf(benchmark::State& state) {
  const char* const searches[] = {"sku", "sku 590"};
  const records::StockFilter stocks[] = {records::StockFilter::All, records::StockFilter::Available,
                                         records::StockFilter::Out};
  const char* const search = searches[state.range(0)];
  state.SetLabel(search);
  time_each_call(
      state,
      [&](Connection& writer, std::int64_t run) { return change_a_product(writer, run, state.range(2) == 1); },
      [&](Connection& conn, std::int64_t run) {
        return warehouse::query_warehouse_products_page(
            conn, 1, {search, stocks[run % 3], static_cast<std::uint32_t>(state.range(1)), 50});
      });
}
BENCHMARK(BM_CatalogueBroadSearchOf)
    ->ArgsProduct({{0, 1}, {0, 5}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(80);

// "sku 590" (every product's SKU and EAN) on the 50,000 products right after
// another connection changed one (untimed before each call): the first call
// after the write (which finds and counts the search again) and the same
// page asked again at once (from what that call kept), timed apart, under
// each stock filter in turn. Argument 0: the page (of 50 rows); 1: as
// BM_CatalogueBroadSearch's argument 1 (1: a product's SKU, 0: its stock).
void BM_CatalogueSku590AfterWrite(benchmark::State& state) {
  const records::StockFilter stocks[] = {records::StockFilter::All, records::StockFilter::Available,
                                         records::StockFilter::Out};
  auto& w = shared_db();
  auto c = get_pooled_connection(w.db);
  auto writer = get_pooled_connection(w.db);
  std::vector<double> first, again;
  std::int64_t run = 0;
  for (auto _ : state) {
    ++run;
    state.PauseTiming();
    if (auto wrote = change_a_product(**writer, run, state.range(1) == 1); !wrote) {
      state.SkipWithError(wrote.error().full_text().c_str());
      break;
    }
    state.ResumeTiming();
    for (auto* times : {&first, &again}) {
      const auto started = std::chrono::steady_clock::now();
      auto rows = warehouse::query_warehouse_products_page(
          **c, 1, {"sku 590", stocks[run % 3], static_cast<std::uint32_t>(state.range(0)), 50});
      times->push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
      if (!rows) {
        state.SkipWithError(rows.error().full_text().c_str());
        return;
      }
      benchmark::DoNotOptimize(rows);
    }
  }
  state.counters["first_p50_ms"] = bench::returns_percentile(first, 0.5);
  state.counters["first_p95_ms"] = bench::returns_percentile(first, 0.95);
  state.counters["again_p50_ms"] = bench::returns_percentile(again, 0.5);
  state.counters["again_p95_ms"] = bench::returns_percentile(again, 0.95);
  state.counters["load"] = bench::load_average();
}
BENCHMARK(BM_CatalogueSku590AfterWrite)->ArgsProduct({{0, 5}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(120);

// Broad stock history searches: the SKU prefix every event's products share
// ("SKU-", "sku-00") and a name's first letters ("Ku"), under each status tab
// and order, the first page and the sixth, each call timed on its own.
// Argument 0: the page; argument 1: 1 for another connection's product
// added to an existing event before each call (untimed), which the search
// reads, 0 for a stock change of a product, which it does not.
void BM_EventsBroadSearch(benchmark::State& state) {
  const char* const searches[] = {"SKU-", "sku-00", "Ku"};
  const records::EventStatusFilter statuses[] = {records::EventStatusFilter::All, records::EventStatusFilter::Success,
                                                 records::EventStatusFilter::Error};
  time_each_call(
      state,
      [&](Connection& writer, std::int64_t run) {
        if (state.range(1) == 0) return writer.execute(kStockChange, {std::int64_t{1 + (run * 7919) % kProducts}});
        return writer.execute(
            "INSERT OR IGNORE INTO warehouse_event_products (owner_id, event_id, product_id, name, sku, stock_before,"
            " stock_after) SELECT 1, ?1, id, name, sku, 1, 0 FROM warehouse_products WHERE id = ?2",
            {std::int64_t{1 + (run * 131) % kEvents}, std::int64_t{20000 + run}});
      },
      [&](Connection& conn, std::int64_t run) {
        return warehouse::query_warehouse_events_page(
            conn, 1,
            {searches[run % 3], statuses[run % 3], run % 2 ? records::EventSort::Newest : records::EventSort::Oldest, 50,
             static_cast<std::uint32_t>(state.range(0)), {}});
      });
}
BENCHMARK(BM_EventsBroadSearch)->ArgsProduct({{0, 5}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(80);

void BM_LedgerRunOf10000Orders(benchmark::State& state) {
  auto& w = shared_db();
  std::mt19937 rng(7);
  std::size_t events = 0;
  int runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.add_orders(kOrdersPerRun, rng);
    auto c = get_pooled_connection(w.db);
    state.ResumeTiming();
    auto run = warehouse::apply_order_stock_sync(**c, 1);
    if (!run) state.SkipWithError(run.error().full_text().c_str());
    else events += run->size();
    // Each timed run must have applied its whole batch.
    state.PauseTiming();
    auto ledger = query_one_row(**c, "SELECT count(*) FROM warehouse_order_stock_ledger", {},
                                [](const Row& row) { return row.column_i64(0); });
    if (!ledger || *ledger != static_cast<std::int64_t>(++runs) * kOrdersPerRun)
      state.SkipWithError("the run did not apply every new order");
    state.ResumeTiming();
  }
  state.counters["orders"] = kOrdersPerRun;
  state.counters["events"] = static_cast<double>(events);
}
BENCHMARK(BM_LedgerRunOf10000Orders)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
