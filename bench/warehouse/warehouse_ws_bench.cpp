// The warehouse lists as the front end asks for them: the commands over the
// loopback WebSocket of the program started in this process, on 50,000
// generated products (stock of every class, changes spread over a year),
// 20,000 stock events (each with the product it pushed) and 3,000
// deliveries. Each stock filter of the
// products page (and each status tab and order of the events and deliveries)
// is read at its first, middle and last pages, the inputs rotating; every
// call is timed on its own (p50 and p95 per call). The "after change" cases
// change one product from another connection before each call (untimed), so
// that each call is the first after a change.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/bench_program.hpp"
#include "common/busy_loops.hpp"
#include "db/pool.hpp"
#include "db/sqlite.hpp"
#include "orders/orders_bench_common.hpp"

namespace {

using namespace vestrano;
using Json = nlohmann::json;

constexpr int kProducts = 50000;
constexpr int kLinkedOffers = 2000;
constexpr int kEvents = 20000;
constexpr int kDeliveries = 3000;
constexpr int kPageSize = 50;

const char* const kNouns[] = {"Kubek", "Talerz", "Miska", "Łyżka", "Nóż", "Czajnik", "Garnek", "Patelnia",
                              "Ręcznik", "Poduszka", "Koc", "Lampa", "Świeca", "Wazon", "Ramka", "Zegar",
                              "Koszyk", "Półka", "Dzbanek", "Słoik"};
const char* const kTraits[] = {"ceramiczny", "stalowy", "bambusowy", "szklany", "lniany", "wełniany", "dębowy",
                               "emaliowany", "matowy", "złoty", "biały", "czarny", "zielony", "niebieski"};

// A time of 2026 as the program writes it, `minute` minutes into the year.
std::string time_of(std::uint32_t minute) {
  const std::uint32_t day = minute / 1440 % 365;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int month = 0;
  std::uint32_t left = day;
  while (left >= static_cast<std::uint32_t>(kDays[month])) left -= kDays[month++];
  return fmt::format("2026-{:02}-{:02}T{:02}:{:02}:00.000Z", month + 1, left + 1, minute / 60 % 24, minute % 60);
}

void must(const Status& done) {
  if (!done) throw std::runtime_error(done.error().full_text());
}
template <class T>
void must(const Result<T>& done) {
  if (!done) throw std::runtime_error(done.error().full_text());
}

void seed(db::Connection& conn, std::int64_t account) {
  std::mt19937 rng(20261227);
  auto pick = [&](const auto& list) { return list[rng() % std::size(list)]; };
  must(conn.execute_batch("BEGIN"));
  for (int i = 0; i < kProducts; ++i) {
    // One in ten out of stock, one in twenty at or below the threshold, one
    // in a hundred below zero, the rest in stock.
    const auto roll = rng() % 100;
    const auto spread = static_cast<std::int64_t>(rng() % 400);
    const std::int64_t quantity = roll < 10 ? 0 : roll < 15 ? 1 + spread % 5 : roll < 16 ? -1 - spread % 5 : 6 + spread;
    must(conn.execute("INSERT INTO warehouse_products (owner_id, name, sku, ean, quantity, reserved, changed_at)"
                      " VALUES (1, ?1, ?2, ?3, ?4, 0, ?5)",
                      {fmt::format("{} {} {}", pick(kNouns), pick(kTraits), rng() % 900 + 100),
                       fmt::format("SKU-{:06}", i), fmt::format("590{:010}", i), quantity,
                       time_of(rng() % (365 * 1440))},
                      db::Caching::Cached));
  }
  for (int i = 0; i < kLinkedOffers; ++i) {
    must(conn.execute("INSERT INTO offers (owner_id, account_id, external_id, title, sku, status, price_minor,"
                      " quantity) VALUES (1, ?1, ?2, ?3, '', 'active', 4999, 10)",
                      {account, fmt::format("{}", 17000000000LL + i), fmt::format("Oferta {}", i)},
                      db::Caching::Cached));
    const auto offer = conn.last_insert_rowid();
    must(conn.execute("INSERT INTO warehouse_product_offers (owner_id, product_id, offer_id) VALUES (1, ?1, ?2)",
                      {std::int64_t{1 + (i * 7) % kProducts}, offer}, db::Caching::Cached));
  }
  for (int i = 0; i < kEvents; ++i) {
    const auto roll = rng() % 20;
    must(conn.execute("INSERT INTO warehouse_events (owner_id, type, at, total, offers_pending, offers_success,"
                      " offers_error) VALUES (1, 'stockSync', ?1, 0, ?2, ?3, ?4)",
                      {time_of(static_cast<std::uint32_t>(i) * 26), std::int64_t{roll == 0 ? 1 : 0},
                       std::int64_t{roll == 1 ? 0 : 1}, std::int64_t{roll < 3 ? 1 : 0}},
                      db::Caching::Cached));
    // The product whose stock the event pushed, as the event saw it.
    const auto product = static_cast<std::int64_t>(rng() % kProducts);
    must(conn.execute("INSERT INTO warehouse_event_products (owner_id, event_id, product_id, name, sku, stock_before,"
                      " stock_after) VALUES (1, ?1, ?2, ?3, ?4, 5, 4)",
                      {conn.last_insert_rowid(), product + 1, fmt::format("{} {}", pick(kNouns), pick(kTraits)),
                       fmt::format("SKU-{:06}", product)},
                      db::Caching::Cached));
  }
  const char* const statuses[] = {"received", "received", "received", "draft", "reverted", "corrected"};
  for (int i = 0; i < kDeliveries; ++i)
    must(conn.execute("INSERT INTO warehouse_deliveries (owner_id, delivery_date, supplier, status)"
                      " VALUES (1, ?1, ?2, ?3)",
                      {time_of(rng() % (365 * 1440)).substr(0, 10), fmt::format("Hurtownia {}", rng() % 40),
                       std::string_view(pick(statuses))},
                      db::Caching::Cached));
  must(conn.execute_batch("COMMIT"));
  must(conn.execute("ANALYZE"));
}

struct Program : bench::BenchProgram {
  Program() : BenchProgram("vestrano-warehouse-ws-bench") {
    seed(connection().connection(), accounts[0]);
    connect();
  }
  std::int64_t count(const std::string& sql) {
    auto conn = connection();
    auto n = db::query_one_row(conn.connection(), sql, {}, [](const db::Row& row) { return row.column_i64(0); });
    must(n);
    return *n;
  }
};

Program& program() {
  static Program instance;
  return instance;
}

// The first two, the middle two and the last two pages of a list of `rows`.
std::vector<std::int64_t> page_depths(std::int64_t rows) {
  const std::int64_t last = std::max<std::int64_t>(0, (rows - 1) / kPageSize);
  std::vector<std::int64_t> pages = {0, 1, last / 2, last / 2 + 1, last - 1, last};
  for (auto& p : pages) p = std::clamp<std::int64_t>(p, 0, last);
  return pages;
}

// A stock change: the product's change time moves too.
constexpr std::string_view kStockChange = "UPDATE warehouse_products SET quantity = quantity + 1 WHERE id = ?1";
// A SKU change (a suffix added or taken away by turns): the catalogue's
// full-text index changes.
constexpr std::string_view kSkuChange =
    "UPDATE warehouse_products SET sku = CASE WHEN sku LIKE '%-x' THEN substr(sku, 1, length(sku) - 2) "
    "ELSE sku || '-x' END WHERE id = ?1";

double at_share(std::vector<double> times, double share) {
  std::sort(times.begin(), times.end());
  return times.empty() ? 0.0
                       : times[std::min(times.size() - 1, static_cast<std::size_t>(share * static_cast<double>(times.size())))];
}

// One call timed into `times`; a failure stops the case.
bool timed_call(benchmark::State& state, const std::string& command, const Json& params, std::vector<double>& times) {
  const auto started = std::chrono::steady_clock::now();
  auto answer = program().client->invoke(command, params.empty() ? Json::object() : Json{{"params", params}});
  times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
  if (!answer.ok) state.SkipWithError(answer.value.dump().c_str());
  return answer.ok;
}

// With `recount`, the first three calls are also each timed once more right
// after a gap (the list's mark moved on: its kept counts and page starts
// are counted again), into `recount`.
void run_timed(benchmark::State& state, const std::string& command, const std::vector<Json>& rotation,
               bool after_change, std::string_view change = kStockChange, std::vector<double>* recount = nullptr) {
  auto& p = program();
  std::vector<double> times;
  std::size_t i = 0;
  std::int64_t changed = 0;
  for (auto _ : state) {
    const auto& params = rotation[i++ % rotation.size()];
    if (after_change || (recount && recount->size() < 3)) {
      state.PauseTiming();
      if (recount && recount->size() < 3) {
        must(p.connection()->execute("UPDATE list_versions SET n = n + 1 WHERE list = 'warehouse_products'"));
        if (!timed_call(state, command, params, *recount)) return;
      }
      if (after_change) must(p.connection()->execute(change, {std::int64_t{1 + (++changed * 7919) % kProducts}}));
      state.ResumeTiming();
    }
    if (!timed_call(state, command, params, times)) return;
  }
  state.counters["p50_ms"] = at_share(times, 0.5);
  state.counters["p95_ms"] = at_share(times, 0.95);
  state.counters["max_ms"] = at_share(times, 1.0);
  state.counters["load"] = bench::load_average();
}

const char* const kStocks[] = {"all", "low", "out", "available", "error"};
const char* const kStockConditions[] = {"1", "available > 0 AND available <= low_stock_threshold", "available <= 0",
                                        "available > 0", "quantity < 0"};

// Argument 0: the stock filter (kStocks); argument 1: 1 for a change before each call.
void BM_WarehouseProductsPage(benchmark::State& state) {
  auto& p = program();
  const auto stock = static_cast<std::size_t>(state.range(0));
  const auto rows =
      p.count(fmt::format("SELECT count(*) FROM warehouse_products WHERE owner_id = 1 AND {}", kStockConditions[stock]));
  std::vector<Json> rotation;
  for (auto page : page_depths(rows))
    rotation.push_back({{"search", ""}, {"stock", kStocks[stock]}, {"pageIndex", page}, {"pageSize", kPageSize}});
  state.SetLabel(fmt::format("{} ({} rows)", kStocks[stock], rows));
  run_timed(state, "warehouse_products_page", rotation, state.range(1) == 1);
}
BENCHMARK(BM_WarehouseProductsPage)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(600);

// Every filter and depth in one rotation.
void BM_WarehouseProductsPage_Mixed(benchmark::State& state) {
  auto& p = program();
  std::vector<Json> rotation;
  for (std::size_t stock = 0; stock < std::size(kStocks); ++stock) {
    const auto rows = p.count(
        fmt::format("SELECT count(*) FROM warehouse_products WHERE owner_id = 1 AND {}", kStockConditions[stock]));
    for (auto page : page_depths(rows))
      rotation.push_back({{"search", ""}, {"stock", kStocks[stock]}, {"pageIndex", page}, {"pageSize", kPageSize}});
  }
  std::shuffle(rotation.begin(), rotation.end(), std::mt19937(5));
  run_timed(state, "warehouse_products_page", rotation, state.range(0) == 1);
}
BENCHMARK(BM_WarehouseProductsPage_Mixed)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(900);

// Searches over the name vocabulary and SKU prefixes, with each stock filter.
void BM_WarehouseProductsPage_Search(benchmark::State& state) {
  std::vector<Json> rotation;
  std::size_t n = 0;
  for (const char* noun : kNouns)
    for (const char* trait : kTraits)
      rotation.push_back({{"search", fmt::format("{} {}", noun, trait)},
                          {"stock", kStocks[n++ % std::size(kStocks)]},
                          {"pageIndex", 0},
                          {"pageSize", kPageSize}});
  for (int i = 0; i < 60; ++i)
    rotation.push_back({{"search", fmt::format("SKU-0{:02}", i)},
                        {"stock", kStocks[n++ % std::size(kStocks)]},
                        {"pageIndex", i % 3},
                        {"pageSize", kPageSize}});
  std::shuffle(rotation.begin(), rotation.end(), std::mt19937(9));
  run_timed(state, "warehouse_products_page", rotation, false);
}
BENCHMARK(BM_WarehouseProductsPage_Search)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(600);

// Each status tab in both orders, first / middle / last pages.
void BM_WarehouseEventsPage(benchmark::State& state) {
  auto& p = program();
  std::vector<Json> rotation;
  for (const char* status : {"all", "running", "success", "partial", "error"}) {
    const auto rows = p.count(std::string_view(status) == "all"
                                  ? std::string("SELECT count(*) FROM warehouse_events WHERE owner_id = 1")
                                  : fmt::format("SELECT count(*) FROM warehouse_events WHERE owner_id = 1"
                                                " AND status = '{}'",
                                                status));
    for (const char* sort : {"newest", "oldest"})
      for (auto page : page_depths(rows))
        rotation.push_back({{"search", ""}, {"status", status}, {"sort", sort}, {"pageSize", kPageSize},
                            {"pageIndex", page}, {"searchTypes", Json::array()}});
  }
  std::shuffle(rotation.begin(), rotation.end(), std::mt19937(11));
  run_timed(state, "warehouse_events_page", rotation, state.range(0) == 1);
}
BENCHMARK(BM_WarehouseEventsPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(600);

void BM_WarehouseDeliveriesPage(benchmark::State& state) {
  auto& p = program();
  std::vector<Json> rotation;
  const std::pair<const char*, const char*> tabs[] = {
      {"draft", "'draft'"}, {"canceled", "'reverted'"}, {"received", "'received', 'corrected'"}};
  for (auto [status, stored] : tabs) {
    const auto rows = p.count(
        fmt::format("SELECT count(*) FROM warehouse_deliveries WHERE owner_id = 1 AND status IN ({})", stored));
    for (const char* sort : {"newest", "oldest"})
      for (auto page : page_depths(rows))
        rotation.push_back(
            {{"search", ""}, {"status", status}, {"sort", sort}, {"pageIndex", page}, {"pageSize", kPageSize}});
  }
  std::shuffle(rotation.begin(), rotation.end(), std::mt19937(13));
  run_timed(state, "warehouse_deliveries_page", rotation, state.range(0) == 1);
}
BENCHMARK(BM_WarehouseDeliveriesPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(600);

// Broad searches: the first characters every product's SKU ("SKU-", "sku-0")
// or EAN ("590") shares and a name's first letters ("Ku"), under each stock
// filter; the SKU prefix of the product every stock event pushed and a
// name's first letters, under each status tab and order; a supplier's first
// letters every delivery shares ("H", "Hurt"), under each tab and order. The
// first and the sixth page. Argument 0: the list (0 products, 1 stock events,
// 2 deliveries); argument 1: 1 for a change before each call.
void BM_WarehouseBroadSearch(benchmark::State& state) {
  std::vector<Json> rotation;
  std::size_t n = 0;
  for (std::int64_t page : {0, 5}) {
    if (state.range(0) == 0)
      for (const char* search : {"SKU-", "sku-0", "590", "Ku"})
        rotation.push_back(
            {{"search", search}, {"stock", kStocks[n++ % std::size(kStocks)]}, {"pageIndex", page}, {"pageSize", kPageSize}});
    if (state.range(0) == 1)
      for (const char* search : {"SKU-", "sku-00", "Ku"})
        for (const char* status : {"all", "success", "error"})
          rotation.push_back({{"search", search}, {"status", status}, {"sort", n++ % 2 ? "newest" : "oldest"},
                              {"pageSize", kPageSize}, {"pageIndex", page}, {"searchTypes", Json::array()}});
    if (state.range(0) == 2)
      for (const char* search : {"H", "Hurt"})
        for (const char* status : {"draft", "received"})
          rotation.push_back({{"search", search}, {"status", status}, {"sort", n++ % 2 ? "newest" : "oldest"},
                              {"pageIndex", page}, {"pageSize", kPageSize}});
  }
  std::shuffle(rotation.begin(), rotation.end(), std::mt19937(17));
  const char* commands[] = {"warehouse_products_page", "warehouse_events_page", "warehouse_deliveries_page"};
  run_timed(state, commands[state.range(0)], rotation, state.range(1) == 1);
}
BENCHMARK(BM_WarehouseBroadSearch)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(120);

// "sku 590" (every product's SKU and EAN), under each stock filter, the first
// and the sixth page, each call the first after another connection changed
// a product's stock.
void BM_WarehouseSku590AfterChange(benchmark::State& state) {
  std::vector<Json> rotation;
  for (std::int64_t page : {0, 5})
    for (const char* stock : kStocks)
      rotation.push_back({{"search", "sku 590"}, {"stock", stock}, {"pageIndex", page}, {"pageSize", kPageSize}});
  run_timed(state, "warehouse_products_page", rotation, true);
}
BENCHMARK(BM_WarehouseSku590AfterChange)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

// "sku 590" on the first or the sixth page (argument 0), each call right
// after another connection changed a product's SKU, under each stock filter
// in turn; quiet and beside two busy loops per core (argument 1), with the
// first call after a start and a recount after a gap reported apart.
void BM_WarehouseSku590AfterSkuChange(benchmark::State& state) {
  auto& p = program();
  const bench::BusyLoops busy(state.range(1) == 1);
  std::vector<Json> rotation;
  for (const char* stock : kStocks)
    rotation.push_back(
        {{"search", "sku 590"}, {"stock", stock}, {"pageIndex", state.range(0)}, {"pageSize", kPageSize}});
  p.restart();
  const auto started = std::chrono::steady_clock::now();
  auto first = p.client->invoke("warehouse_products_page", Json{{"params", rotation.front()}});
  const double first_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  if (!first.ok) {
    state.SkipWithError(first.value.dump().c_str());
    return;
  }
  std::vector<double> recount;
  run_timed(state, "warehouse_products_page", rotation, true, kSkuChange, &recount);
  state.counters["first_ms"] = first_ms;
  state.counters["recount_p50_ms"] = at_share(recount, 0.5);
  state.counters["busy_loops"] = static_cast<double>(busy.loops());
}
BENCHMARK(BM_WarehouseSku590AfterSkuChange)
    ->ArgsProduct({{0, 5}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(100);

// The floor under these figures: a command that reads one setting, over the
// same WebSocket and job.
void BM_WarehouseCommandFloor(benchmark::State& state) {
  run_timed(state, "get_warehouse_sync_mode", {Json::object()}, false);
}
BENCHMARK(BM_WarehouseCommandFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(600);

}  // namespace
BENCHMARK_MAIN();
