// The returns page on generated data: 50,000 returns of one seller, stored
// through the sync's own save, and a page of 50 of them, plain and with a
// search whose text rotates through more customers, products and parcel
// numbers than any cache holds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <stdexcept>

#include <fmt/format.h>
#include <unistd.h>

#include "common/deep_pages.hpp"
#include "core/json/json.hpp"
#include "db/pool.hpp"
#include "db/repository/returns/returns_page.hpp"
#include "db/repository/returns/returns_sync.hpp"
#include "db/sqlite.hpp"
#include "orders/orders_bench_common.hpp"
#include "returns_bench_common.hpp"

namespace {

using namespace vestrano;
using namespace vestrano::db;

constexpr int kReturns = 50000;

struct ReturnsDb {
  std::filesystem::path dir;
  Db db;
  std::int64_t account = 0;

  ReturnsDb() {
    dir = std::filesystem::temp_directory_path() / fmt::format("vestrano-returns-bench-{}", ::getpid());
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
    bench::seed_returns(conn, account, {"allegro", "sklep"}, kReturns);
  }
  ~ReturnsDb() {
    db = Db();
    std::filesystem::remove_all(dir);
  }
};

ReturnsDb& shared_db() {
  static ReturnsDb db;
  return db;
}

double median(const std::vector<double>& v) {
  auto copy = v;
  std::nth_element(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(copy.size() / 2), copy.end());
  return copy[copy.size() / 2];
}

void BM_ReturnsPage(benchmark::State& state) {
  auto& r = shared_db();
  auto c = get_pooled_connection(r.db);
  records::GetReturnsParams params{"all", "all", records::ReturnStatus::Reported, {}, "", 50, 0};
  std::uint64_t page = 0;
  for (auto _ : state) {
    params.pageIndex = page++ % 200;
    auto rows = returns::fetch_returns_page(**c, 1, params);
    if (!rows || rows->rows.size() != 50) state.SkipWithError("page");
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_ReturnsPage)->Unit(benchmark::kMillisecond)->ComputeStatistics("p50", median)->Repetitions(5);

void BM_ReturnsPageSearch(benchmark::State& state) {
  auto& r = shared_db();
  auto c = get_pooled_connection(r.db);
  // Surnames, cities, product names and parcel numbers: hundreds of distinct texts.
  std::vector<std::string> searches;
  for (const char* s : bench::kReturnSurnames) searches.emplace_back(s);
  for (const char* city : bench::kReturnCities) searches.emplace_back(city);
  for (const char* product : bench::kReturnProducts)
    for (int n = 1; n < 10; ++n) searches.push_back(fmt::format("{} {}", product, n));
  for (int i = 0; i < 200; ++i) searches.push_back(fmt::format("6{:023}", 1000000 + i * 211));
  std::size_t next = 0;
  records::GetReturnsParams params{"all", "all", records::ReturnStatus::Reported, {}, "", 50, 0};
  for (auto _ : state) {
    params.search = searches[next++ % searches.size()];
    auto rows = returns::fetch_returns_page(**c, 1, params);
    if (!rows) state.SkipWithError("search");
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_ReturnsPageSearch)->Unit(benchmark::kMillisecond)->ComputeStatistics("p50", median)->Repetitions(5);

// Pages deep in the list: the first pages, the middle and the last of each
// status tab, alone and with a kind, a refund kind or the channel, each call
// another page (the page numbers step around the chosen depth), timed on its
// own (p50 and p95 per call). Argument 0: the depth (0 first, 1 middle, 2
// last); argument 1: 1 when another connection commits an unrelated write
// before each call (untimed), so that nothing the connection kept of the
// data holds.
void BM_ReturnsPageDeep(benchmark::State& state) {
  auto& r = shared_db();
  auto c = get_pooled_connection(r.db);
  auto writer = get_pooled_connection(r.db);
  struct Case {
    records::GetReturnsParams params;
    std::uint64_t pages = 0;
  };
  std::vector<Case> cases;
  for (auto status : bench::kReturnStatuses)
    for (int filter = 0; filter < 4; ++filter) {
      records::GetReturnsParams p{"all", "all", status, {}, "", 50, 0};
      if (filter == 1) p.type = json::enum_text(bench::kReturnKinds[cases.size() / 4 % 4]);
      if (filter == 2) p.refund = status == records::ReturnStatus::Completed ? "none" : "all";
      if (filter == 3) p.channel = {{"allegro", "sklep"}};
      auto first = returns::fetch_returns_page(**c, 1, p);
      if (!first) {
        state.SkipWithError(first.error().full_text().c_str());
        return;
      }
      const auto pages = static_cast<std::uint64_t>((first->total + 49) / 50);
      if (pages > 6) cases.push_back({p, pages});
    }
  const auto times = bench::time_deep_pages(state, cases, state.range(0), state.range(1) == 1, **writer,
                                            [&](const auto& params) { return returns::fetch_returns_page(**c, 1, params); });
  state.counters["p50_ms"] = bench::returns_percentile(times, 0.5);
  state.counters["p95_ms"] = bench::returns_percentile(times, 0.95);
  state.counters["max_ms"] = bench::returns_percentile(times, 1.0);
  state.counters["load"] = bench::load_average();
}
BENCHMARK(BM_ReturnsPageDeep)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(300);

// Broad searches: the first characters every return's reference ("R-", in
// either case) or parcel number ("600") shares, and a name's first letters
// ("Ko", "K"); argument 0 picks one, argument 1 the page (of 50). Each call
// under another status tab, after another connection committed an unrelated
// write (untimed), so that nothing the connection kept of the data holds;
// each call timed on its own (p50 and p95 per call).
constexpr const char* kBroadReturnSearches[] = {"R-", "r-0", "600", "Ko", "K"};
void BM_ReturnsPageBroadSearch(benchmark::State& state) {
  auto& r = shared_db();
  auto c = get_pooled_connection(r.db);
  auto writer = get_pooled_connection(r.db);
  std::vector<double> times;
  std::int64_t run = 0;
  for (auto _ : state) {
    records::GetReturnsParams p{"all", "all", bench::kReturnStatuses[static_cast<std::size_t>(run) % std::size(bench::kReturnStatuses)],
                                {}, kBroadReturnSearches[state.range(0)], 50, static_cast<std::uint64_t>(state.range(1))};
    ++run;
    state.PauseTiming();
    if (auto wrote = (*writer)->execute(bench::kWriteOfOtherData, {run}); !wrote) {
      state.SkipWithError(wrote.error().full_text().c_str());
      break;
    }
    state.ResumeTiming();
    const auto started = std::chrono::steady_clock::now();
    auto page = returns::fetch_returns_page(**c, 1, p);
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
BENCHMARK(BM_ReturnsPageBroadSearch)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 5}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

}  // namespace

BENCHMARK_MAIN();
