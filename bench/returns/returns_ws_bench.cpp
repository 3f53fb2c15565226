// The returns list's first page as the front end asks for it: the command
// over the loopback WebSocket of the program started in this process, on
// 50,000 generated returns, under every status tab with each kind, a refund
// kind and the channel filter in turn (never the same page twice in a row,
// every page full), each call timed on its own: p50 and p95 per call and the
// machine's load.
#include <benchmark/benchmark.h>

#include <chrono>

#include <nlohmann/json.hpp>

#include "common/bench_program.hpp"
#include "orders/orders_bench_common.hpp"
#include "returns_bench_common.hpp"

namespace {

using namespace vestrano;
using Json = nlohmann::json;

struct Program : bench::BenchProgram {
  Program() : BenchProgram("vestrano-returns-ws-bench") {
    bench::seed_returns(*connection(), accounts[0], {"allegro", "sklep-glowny"}, 50'000);
    connect();
  }
};

Program& program() {
  static Program instance;
  return instance;
}

// Each status tab with every kind, with its own kind (the generated data
// gives each status one kind), with the channel filter, and the completed
// exchanges' refund kind: every page full.
std::vector<Json> first_pages() {
  const std::pair<const char*, const char*> tabs[] = {
      {"reported", "withdrawal"}, {"received", "complaint"}, {"approved", "undelivered"}, {"completed", "exchange"}};
  std::vector<Json> out;
  auto add = [&](const char* status, const char* type, const char* refund, bool channel) {
    out.push_back({{"type", type},
                   {"refund", refund},
                   {"status", status},
                   {"channel", channel ? Json::array({{{"platform", "allegro"}, {"account", "sklep-glowny"}}})
                                       : Json::array()},
                   {"search", ""},
                   {"pageSize", 50},
                   {"pageIndex", 0}});
  };
  for (const auto& [status, type] : tabs) {
    add(status, "all", "all", false);
    add(status, type, "all", false);
    add(status, "all", "all", true);
    add(status, type, "all", true);
  }
  add("completed", "all", "none", false);
  add("completed", "exchange", "none", true);
  return out;
}

void BM_ReturnsCommand_FirstPage(benchmark::State& state) {
  auto& p = program();
  const auto rotation = first_pages();
  std::vector<double> times;
  std::size_t i = 0;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    auto answer = p.client->invoke("fetch_returns_page_data_by_filters", {{"params", rotation[i++ % rotation.size()]}});
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    state.SetIterationTime(times.back() / 1000.0);
    if (!answer.ok || answer.value["rows"].size() != 50) {
      state.SkipWithError(answer.ok ? "a page not full" : answer.value.dump().c_str());
      return;
    }
    benchmark::DoNotOptimize(answer);
  }
  state.counters["p50_ms"] = bench::returns_percentile(times, 0.5);
  state.counters["p95_ms"] = bench::returns_percentile(times, 0.95);
  state.counters["max_ms"] = bench::returns_percentile(times, 1.0);
  state.counters["load"] = bench::load_average();
}
BENCHMARK(BM_ReturnsCommand_FirstPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(900);

}  // namespace
BENCHMARK_MAIN();
