// The offers list page as the front end asks for it: the command over the
// loopback WebSocket of the program started in this process, on 100,000
// generated offers on four accounts, under each status tab and sort of the
// screen, with a channel filter, and with searches that rotate over more
// texts than any cache holds (each call timed: p50 and p95 per call, on
// 100,000 and on 400,000 offers, also as the first call after a change).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/bench_program.hpp"
#include "db/pool.hpp"
#include "core/json/json.hpp"
#include "db/sqlite.hpp"
#include "offers_bench_common.hpp"
#include "orders/orders_bench_common.hpp"

namespace {

using namespace vestrano;
using Json = nlohmann::json;

constexpr std::size_t kOffers = 100000;

// The program with its offers, seeded once.
struct Program : bench::BenchProgram {
  explicit Program(std::size_t offers) : BenchProgram("vestrano-offers-ws-bench") {
    bench::seed_offers(*connection(), accounts, offers);
    connect();
  }
};

Program& program() {
  static Program instance(kOffers);
  return instance;
}

// The same on 400,000 offers, started when a case first needs it.
Program& large_program() {
  static Program instance(4 * kOffers);
  return instance;
}

Json base() {
  return {{"status", "all"},
          {"channel", Json::array()},
          {"search", ""},
          {"pageSize", 50},
          {"pageIndex", 0},
          {"tableFilters", {{"price", "None"}, {"quantity", "None"}, {"updatedAt", "None"}}}};
}

double p50(const std::vector<double>& v) {
  auto s = v;
  std::sort(s.begin(), s.end());
  return s[s.size() / 2];
}

void run_rotation(benchmark::State& state, const std::vector<Json>& rotation) {
  auto& p = program();
  std::size_t i = 0;
  for (auto _ : state) {
    auto answer = p.client->invoke("fetch_offers_page_data_by_filters", {{"params", rotation[i++ % rotation.size()]}});
    if (!answer.ok) {
      state.SkipWithError(answer.value.dump().c_str());
      return;
    }
    benchmark::DoNotOptimize(answer);
  }
}

// Every status tab, each sort column in both directions, later pages.
void BM_OffersCommand_Filters(benchmark::State& state) {
  std::vector<Json> rotation;
  for (const char* status : {"all", "active", "on-hold", "sold-out", "draft", "rejected", "sync-error", "ended"})
    for (int sort = 0; sort < 7; ++sort) {
      auto p = base();
      p["status"] = status;
      const char* dir = sort % 2 ? "Up" : "Down";
      if (sort == 1 || sort == 2) p["tableFilters"]["price"] = dir;
      if (sort == 3 || sort == 4) p["tableFilters"]["quantity"] = dir;
      if (sort == 5 || sort == 6) p["tableFilters"]["updatedAt"] = dir;
      p["pageIndex"] = sort * 3;
      rotation.push_back(p);
    }
  run_rotation(state, rotation);
}

void BM_OffersCommand_Channel(benchmark::State& state) {
  auto p = base();
  p["channel"] = Json::array({{{"platform", "allegro"}, {"account", "outlet"}}, {{"platform", "erli"}, {"account", "sklep"}}});
  run_rotation(state, {p});
}

// The searches of bench::search_rotation over the WebSocket, each call
// timed on its own: p50 and p95 per call, on 100,000 offers and on 400,000.
// With the argument's second value 1, another connection of the program
// changes one offer before each call (untimed), so that each is the first
// search after a change.
void BM_OffersCommand_Search(benchmark::State& state) {
  auto& p = state.range(0) == 1 ? large_program() : program();
  const bool after_change = state.range(1) == 1;
  std::vector<Json> rotation;
  for (const auto& params : bench::search_rotation()) rotation.push_back(Json::parse(json::write_text(params)));
  std::vector<double> times;
  std::size_t i = 0;
  for (auto _ : state) {
    if (after_change) {
      state.PauseTiming();
      auto changed = p.connection()->execute("UPDATE offers SET quantity = quantity + 1 WHERE id = ?1",
                                             {static_cast<std::int64_t>(i * 7919 % kOffers + 1)});
      if (!changed) {
        state.SkipWithError(changed.error().full_text().c_str());
        return;
      }
      state.ResumeTiming();
    }
    const auto started = std::chrono::steady_clock::now();
    auto answer = p.client->invoke("fetch_offers_page_data_by_filters", {{"params", rotation[i++ % rotation.size()]}});
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    if (!answer.ok) {
      state.SkipWithError(answer.value.dump().c_str());
      return;
    }
    benchmark::DoNotOptimize(answer);
  }
  state.counters["p50_ms"] = bench::call_percentile(times, 0.5);
  state.counters["p95_ms"] = bench::call_percentile(times, 0.95);
  state.counters["max_ms"] = bench::call_percentile(times, 1.0);
  state.counters["load"] = bench::load_average();
}
BENCHMARK(BM_OffersCommand_Search)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(600);

#define WS_BENCH(name)                                                                                      \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true) \
      ->ComputeStatistics("p50", p50)
WS_BENCH(BM_OffersCommand_Filters);
WS_BENCH(BM_OffersCommand_Channel);

}  // namespace
BENCHMARK_MAIN();
