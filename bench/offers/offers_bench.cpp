// The offers hot paths over 100,000 generated offers on four accounts: the
// Offers page of 50 rows under each filter and sort of the screen and with a
// search (the search words rotate over more texts than any cache holds; also
// as the first call after a change), and the save of a synchronised batch of
// 10,000 offers (new, then changed); the search also on 400,000 offers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>

#include <fmt/format.h>
#include <unistd.h>

#include "common/deep_pages.hpp"
#include "db/pool.hpp"
#include "db/repository/offers/offers_sync.hpp"
#include "db/repository/offers/offers_table.hpp"
#include "db/sqlite.hpp"
#include "offers_bench_common.hpp"
#include "orders/orders_bench_common.hpp"

namespace {

using namespace vestrano;
using namespace vestrano::db;

constexpr std::size_t kOffers = 100000;
using bench::generate;
using bench::kWords;

struct OffersDb {
  std::filesystem::path dir;
  Db db;
  std::vector<std::int64_t> accounts;
  explicit OffersDb(std::size_t offers) {
    dir = std::filesystem::temp_directory_path() / fmt::format("vestrano-offers-bench-{}-{}", ::getpid(), offers);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    db = *open_database_pool((dir / "vestrano.sqlite3").string());
    auto c = get_pooled_connection(db);
    (void)(*c)->execute_batch("INSERT INTO vestrano_accounts (id) VALUES (1);");
    const char* names[][2] = {{"allegro", "sklep-glowny"}, {"allegro", "outlet"}, {"erli", "sklep"},
                              {"inpost_merchant", "magazyn"}};
    for (int i = 0; i < 4; ++i) {
      (void)(*c)->execute("INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES (1, ?1, ?2, ?3)",
                          {i + 1, names[i][0], names[i][1]});
      accounts.push_back((*c)->last_insert_rowid());
    }
    bench::seed_offers(**c, accounts, offers);
  }
  ~OffersDb() { std::filesystem::remove_all(dir); }
};

OffersDb& shared_db() {
  static OffersDb instance(kOffers);
  return instance;
}

OffersDb& large_db() {
  static OffersDb instance(4 * kOffers);
  return instance;
}

records::GetOffersParams base_params() {
  records::GetOffersParams p;
  p.pageSize = 50;
  return p;
}

void run_page(benchmark::State& state, const std::vector<records::GetOffersParams>& rotation) {
  auto c = get_pooled_connection(shared_db().db);
  std::size_t i = 0;
  for (auto _ : state) {
    auto page = offers::fetch_offers_page(**c, 1, rotation[i++ % rotation.size()]);
    if (!page) state.SkipWithError(page.error().full_text().c_str());
    benchmark::DoNotOptimize(page);
  }
}

// Every status tab, each sort column in both directions, later pages.
void BM_OffersPageFilters(benchmark::State& state) {
  std::vector<records::GetOffersParams> rotation;
  for (auto status : json::enum_values<records::OfferStatusFilter>())
    for (int sort = 0; sort < 7; ++sort) {
      auto p = base_params();
      p.status = status;
      auto dir = sort % 2 ? SortFilterStatus::Up : SortFilterStatus::Down;
      if (sort == 1 || sort == 2) p.tableFilters.price = dir;
      if (sort == 3 || sort == 4) p.tableFilters.quantity = dir;
      if (sort == 5 || sort == 6) p.tableFilters.updatedAt = dir;
      p.pageIndex = static_cast<std::uint32_t>(sort * 3);
      rotation.push_back(p);
    }
  run_page(state, rotation);
}
BENCHMARK(BM_OffersPageFilters)->Unit(benchmark::kMillisecond);

void BM_OffersPageChannel(benchmark::State& state) {
  auto p = base_params();
  p.channel = {{"allegro", "outlet"}, {"erli", "sklep"}};
  run_page(state, {p});
}
BENCHMARK(BM_OffersPageChannel)->Unit(benchmark::kMillisecond);

// The searches of bench::search_rotation, each call timed on its own: p50 and
// p95 per call, on 100,000 offers and on 400,000. What the page keeps of the
// data as a whole (the ids of each status) stays between the calls; its read
// is in the case after a change below.
void report_calls(benchmark::State& state, const std::vector<double>& times) {
  state.counters["p50_ms"] = bench::call_percentile(times, 0.5);
  state.counters["p95_ms"] = bench::call_percentile(times, 0.95);
  state.counters["max_ms"] = bench::call_percentile(times, 1.0);
  state.counters["load"] = bench::load_average();
}

double timed_page(benchmark::State& state, Connection& conn, const records::GetOffersParams& params) {
  const auto started = std::chrono::steady_clock::now();
  auto page = offers::fetch_offers_page(conn, 1, params);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  if (!page) state.SkipWithError(page.error().full_text().c_str());
  benchmark::DoNotOptimize(page);
  return ms;
}

void BM_OffersPageSearch(benchmark::State& state) {
  auto& data = state.range(0) == 1 ? large_db() : shared_db();
  const auto rotation = bench::search_rotation();
  auto c = get_pooled_connection(data.db);
  std::vector<double> times;
  std::size_t i = 0;
  for (auto _ : state) times.push_back(timed_page(state, **c, rotation[i++ % rotation.size()]));
  report_calls(state, times);
}
BENCHMARK(BM_OffersPageSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(600);

// The first search after the data changed: before each call (untimed) another
// connection changes one offer's quantity, so that nothing the page kept of
// the data holds.
void BM_OffersPageSearchAfterChange(benchmark::State& state) {
  auto& data = state.range(0) == 1 ? large_db() : shared_db();
  const auto rotation = bench::search_rotation();
  auto c = get_pooled_connection(data.db);
  auto writer = get_pooled_connection(data.db);
  std::vector<double> times;
  std::size_t i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (auto changed = (*writer)->execute("UPDATE offers SET quantity = quantity + 1 WHERE id = ?1",
                                          {static_cast<std::int64_t>(i * 7919 % kOffers + 1)});
        !changed) {
      state.SkipWithError(changed.error().full_text().c_str());
      return;
    }
    state.ResumeTiming();
    times.push_back(timed_page(state, **c, rotation[i++ % rotation.size()]));
  }
  report_calls(state, times);
}
BENCHMARK(BM_OffersPageSearchAfterChange)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(100);

// A list of a deep-pages case and its number of pages of 50.
struct DeepCase {
  records::GetOffersParams params;
  std::uint32_t pages = 0;
};

// The lists of more than `min_pages` pages, with their numbers of pages;
// none when a first page fails (the benchmark is stopped with the error).
std::optional<std::vector<DeepCase>> deep_cases(benchmark::State& state, Connection& c,
                                                const std::vector<records::GetOffersParams>& lists,
                                                std::uint32_t min_pages) {
  std::vector<DeepCase> cases;
  for (const auto& p : lists) {
    auto first = offers::fetch_offers_page(c, 1, p);
    if (!first) {
      state.SkipWithError(first.error().full_text().c_str());
      return std::nullopt;
    }
    const auto pages = static_cast<std::uint32_t>((first->total + 49) / 50);
    if (pages > min_pages) cases.push_back({p, pages});
  }
  return cases;
}

// Pages deep in the list: the first pages, the middle and the last of every
// status tab, without and with a channel filter, in both directions of one
// sort column (argument 1: 0 the default order, 1 price, 2 stock, 3 update
// time), each call another page (the page numbers step around the chosen
// depth), timed on its own (p50 and p95 per call). Argument 0: the depth (0
// first, 1 middle, 2 last); argument 2: 1 when another connection commits an
// unrelated write before each call (untimed), so that nothing the connection
// kept of the data holds.
void BM_OffersPageDeep(benchmark::State& state) {
  auto c = get_pooled_connection(shared_db().db);
  auto writer = get_pooled_connection(shared_db().db);
  std::vector<records::GetOffersParams> lists;
  const auto sort = state.range(1);
  for (auto status : json::enum_values<records::OfferStatusFilter>())
    for (int variant = 0; variant < 4; ++variant) {
      auto p = base_params();
      p.status = status;
      auto dir = variant % 2 ? SortFilterStatus::Up : SortFilterStatus::Down;
      if (sort == 0 && variant % 2) continue;
      if (sort == 1) p.tableFilters.price = dir;
      if (sort == 2) p.tableFilters.quantity = dir;
      if (sort == 3) p.tableFilters.updatedAt = dir;
      if (variant >= 2) p.channel = {{"allegro", "outlet"}, {"erli", "sklep"}};
      lists.push_back(p);
    }
  auto cases = deep_cases(state, **c, lists, 6);
  if (!cases) return;
  // Argument 2: 0 no write, 1 a write of other data, 2 an offer's price changed.
  const auto times = bench::time_deep_pages(
      state, *cases, state.range(0), state.range(2) != 0, **writer,
      [&](const auto& params) { return offers::fetch_offers_page(**c, 1, params); },
      state.range(2) == 2 ? "UPDATE offers SET price_minor = price_minor + 1 WHERE id = 1 + ?1 % 1000"
                          : bench::kWriteOfOtherData);
  report_calls(state, times);
}
BENCHMARK(BM_OffersPageDeep)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(120);

// Pages deep in a broad search (a word or a prefix found in one offer of
// seven to one of four): the pages around the middle (argument 0: 1) or the
// last ones (2) of six searches under the all tab in the default order and
// the active tab by price, each call another page (stepping around the
// chosen depth), timed on its own (p50 and p95 per call).
void BM_OffersPageSearchDeep(benchmark::State& state) {
  auto c = get_pooled_connection(shared_db().db);
  auto writer = get_pooled_connection(shared_db().db);
  std::vector<records::GetOffersParams> lists;
  for (const char* search : {"kubek", "ta", "miska"})
    for (int variant = 0; variant < 2; ++variant) {
      auto p = base_params();
      p.search = search;
      if (variant == 1) {
        p.status = records::OfferStatusFilter::Active;
        p.tableFilters.price = SortFilterStatus::Up;
      }
      lists.push_back(p);
    }
  auto cases = deep_cases(state, **c, lists, 0);
  if (!cases) return;
  const auto times = bench::time_deep_pages(state, *cases, state.range(0), false, **writer,
                                            [&](const auto& params) { return offers::fetch_offers_page(**c, 1, params); });
  report_calls(state, times);
}
BENCHMARK(BM_OffersPageSearchDeep)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(120);

// A batch of 10,000 offers of one account: new on the first pass, changed on
// every later one (other prices and titles).
void BM_SaveSyncedBatch(benchmark::State& state) {
  OffersDb target(0);
  auto c = get_pooled_connection(target.db);
  std::mt19937 rng(7);
  for (auto _ : state) {
    state.PauseTiming();
    auto batch = generate(rng, 10000, 0);
    state.ResumeTiming();
    auto saved = offers::save_synced_offers(**c, 1, target.accounts[0], batch);
    if (!saved) state.SkipWithError(saved.error().full_text().c_str());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 10000);
}
BENCHMARK(BM_SaveSyncedBatch)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
