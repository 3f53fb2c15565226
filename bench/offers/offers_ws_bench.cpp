// The offers list page as the front end asks for it: the command over the
// loopback WebSocket of the program started in this process, on 100,000
// generated offers on four accounts, under each status tab and sort of the
// screen, with a channel filter, and with searches that rotate over more
// texts than any cache holds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/bench_program.hpp"
#include "db/pool.hpp"
#include "db/sqlite.hpp"
#include "offers_bench_common.hpp"

namespace {

using namespace vestrano;
using Json = nlohmann::json;

constexpr std::size_t kOffers = 100000;

// The program with its offers, seeded once.
struct Program : bench::BenchProgram {
  Program() : BenchProgram("vestrano-offers-ws-bench") {
    bench::seed_offers(*connection(), accounts, kOffers);
    connect();
  }
};

Program& program() {
  static Program instance;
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

// Search words and prefixes rotate over more texts than any cache holds.
void BM_OffersCommand_Search(benchmark::State& state) {
  std::vector<Json> rotation;
  for (const char* a : bench::kWords)
    for (const char* b : bench::kWords) {
      auto p = base();
      p["search"] = fmt::format("{} {}", std::string_view(a).substr(0, 3), b);
      rotation.push_back(p);
    }
  run_rotation(state, rotation);
}

#define WS_BENCH(name)                                                                                      \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true) \
      ->ComputeStatistics("p50", p50)
WS_BENCH(BM_OffersCommand_Filters);
WS_BENCH(BM_OffersCommand_Channel);
WS_BENCH(BM_OffersCommand_Search);

}  // namespace
BENCHMARK_MAIN();
