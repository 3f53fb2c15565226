// The orders list page as the front end asks for it: the command over the
// loopback WebSocket of the program started in this process, on 200,000
// generated orders, under each filter of the screen, and the first page of
// searches never seen before: in turn on a running program, as the first
// command after a start and as the first after a change of the data.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>

#include <nlohmann/json.hpp>

#include "common/bench_program.hpp"
#include "db/jobs.hpp"
#include "db/pool.hpp"
#include "db/repository/orders/orders_sync.hpp"
#include "db/sqlite.hpp"
#include "db/wal_checkpoint.hpp"
#include "fakes/demo_orders.hpp"
#include "orders_bench_common.hpp"

namespace {

using namespace vestrano;
using Json = nlohmann::json;

constexpr std::size_t kOrders = 200000;

// The program with its orders, seeded once.
struct Program : bench::BenchProgram {
  Program() : BenchProgram("vestrano-orders-ws-bench") {
    auto conn = connection();
    auto& c = *conn;
    auto all = fakes::generate_demo_orders(42, kOrders);
    std::vector<std::pair<std::int64_t, db::orders::SyncedOrder>> batch;
    for (std::size_t i = 0; i < all.size(); ++i) batch.emplace_back(accounts[i % accounts.size()], std::move(all[i]));
    if (!db::orders::upsert_synced_orders(c, 1, batch, {})) throw std::runtime_error("save failed");
    (void)c.execute("ANALYZE");
    // The seed's log is copied back before anything is timed.
    if (auto checkpointer = db::wal_checkpointer_of(c)) checkpointer->wait_idle();
    connect();
  }
};

Program& program() {
  static Program instance;
  return instance;
}

Json base() {
  return {{"status", "to-ship"}, {"courier", "all"}, {"channel", Json::array()}, {"search", ""}, {"pageSize", 50},
          {"pageIndex", 0},
          {"tableFilters", {{"price", "None"}, {"status", "None"}, {"courier", "None"}, {"invoiceOnly", false}}}};
}

double p50(const std::vector<double>& v) {
  auto s = v;
  std::sort(s.begin(), s.end());
  return s[s.size() / 2];
}

void run_command(benchmark::State& state, const Json& params) {
  auto& p = program();
  for (auto _ : state) {
    auto answer = p.client->invoke("fetch_orders_page_data_by_filters", {{"params", params}});
    if (!answer.ok) {
      state.SkipWithError(answer.value.dump().c_str());
      return;
    }
    benchmark::DoNotOptimize(answer);
  }
}

#define WS_CASE(name, ...)                                                                                   \
  void BM_OrdersCommand_##name(benchmark::State& state) {                                                    \
    auto p = base();                                                                                         \
    __VA_ARGS__;                                                                                             \
    run_command(state, p);                                                                                   \
  }                                                                                                          \
  BENCHMARK(BM_OrdersCommand_##name)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)         \
      ->ReportAggregatesOnly(true)->ComputeStatistics("p50", p50)

WS_CASE(ToShipTab, (void)0);
WS_CASE(AllStatuses, p["status"] = "all");
WS_CASE(ShippedTabPage100, p["status"] = "shipped"; p["pageIndex"] = 100);
WS_CASE(Courier, p["courier"] = "dpd");
WS_CASE(Channel, p["channel"] = Json::array({{{"platform", "erli"}, {"account", "sklep"}}}));
WS_CASE(InvoiceOnly, p["tableFilters"]["invoiceOnly"] = true);
WS_CASE(PriceSortDown, p["tableFilters"]["price"] = "Down");
WS_CASE(StatusSort, p["status"] = "all"; p["tableFilters"]["status"] = "Up");
WS_CASE(RepeatedSearchOrderNumber, p["status"] = "all"; p["search"] = "5a00beef");

// Texts of first searches, typical and broad ones in turn (surnames, a first
// name with a town, products, an order number; first names, mail providers,
// cities, single letters as typed first). More of them than the list keeps
// of earlier searches on a connection (16), so that each call is a search
// none of the program's connections has kept.
const std::vector<std::string>& searches() {
  static const std::vector<std::string> texts{
      "nowak", "anna", "kowalska", "gmail", "wiśniewski", "k", "anna łódź", "wp", "świeca", "onet", "kubek", "m",
      "lewandowska", "warszawa", "zieliński", "p", "wójcik", "o2", "kamińska", "kraków", "szymański", "a",
      "herbata", "s", "piotr gdańsk", "ceramiczny", "koc", "w", "lampka", "z", "plakat", "d", "notes", "b",
      "mydło", "t", "5a00beef", "l", "katarzyna poznań", "j"};
  return texts;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// The CPU time of the whole process (the program's threads and the client),
// beside the wall time: the machine may be shared.
double process_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

struct Times {
  std::vector<double> wall_ms, cpu_ms;
};

void report(benchmark::State& state, const Times& t) {
  state.counters["p50_ms"] = percentile(t.wall_ms, 0.50);
  state.counters["p95_ms"] = percentile(t.wall_ms, 0.95);
  state.counters["max_ms"] = percentile(t.wall_ms, 1.0);
  state.counters["cpu_p50_ms"] = percentile(t.cpu_ms, 0.50);
  state.counters["cpu_p95_ms"] = percentile(t.cpu_ms, 0.95);
  state.counters["load1"] = bench::load_average();
}

Json search_params(const std::string& text) {
  auto p = base();
  p["status"] = "all";
  p["search"] = text;
  return p;
}

// One list command, timed into `ms`; false (and the benchmark stopped) when
// it fails.
bool timed_command(benchmark::State& state, Program& p, const Json& params, Times& times) {
  const auto start = std::chrono::steady_clock::now();
  const double cpu = process_cpu_ms();
  auto answer = p.client->invoke("fetch_orders_page_data_by_filters", {{"params", params}});
  times.cpu_ms.push_back(process_cpu_ms() - cpu);
  times.wall_ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  if (!answer.ok) {
    state.SkipWithError(answer.value.dump().c_str());
    return false;
  }
  benchmark::DoNotOptimize(answer);
  return true;
}

// The first page of each search in turn, on the running program (what it
// keeps of the data as a whole, the counter keys, stays loaded once read).
void BM_OrdersCommand_FirstPageNewSearch(benchmark::State& state) {
  auto& p = program();
  std::size_t next = 0;
  Times times;
  for (auto _ : state) {
    const auto params = search_params(searches()[next++ % searches().size()]);
    if (!timed_command(state, p, params, times)) return;
  }
  report(state, times);
}
BENCHMARK(BM_OrdersCommand_FirstPageNewSearch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

// The first command after a start is a search: the program is started again
// on the same data before each call (untimed), so that its connections have
// kept nothing and compiled nothing.
void BM_OrdersCommand_FirstSearchAfterStart(benchmark::State& state) {
  auto& p = program();
  std::size_t next = 0;
  Times times;
  for (auto _ : state) {
    state.PauseTiming();
    p.restart();
    const auto params = search_params(searches()[next++ % searches().size()]);
    state.ResumeTiming();
    if (!timed_command(state, p, params, times)) return;
  }
  report(state, times);
}
BENCHMARK(BM_OrdersCommand_FirstSearchAfterStart)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);

// The first search after the data changed: before each call (untimed) one
// order is changed (kChangeOneOrder) by a connection of the program's pool,
// so that nothing the program kept of the data before holds.
void BM_OrdersCommand_FirstSearchAfterChange(benchmark::State& state) {
  auto& p = program();
  std::size_t next = 0;
  std::int64_t changed = 1;
  Times times;
  for (auto _ : state) {
    state.PauseTiming();
    changed = (changed + 7919) % static_cast<std::int64_t>(kOrders) + 1;
    {
      auto written = p.connection()->execute(bench::kChangeOneOrder, {changed});
      if (!written) {
        state.SkipWithError(written.error().full_text().c_str());
        return;
      }
    }
    const auto params = search_params(searches()[next++ % searches().size()]);
    state.ResumeTiming();
    if (!timed_command(state, p, params, times)) return;
  }
  report(state, times);
}
BENCHMARK(BM_OrdersCommand_FirstSearchAfterChange)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);

}  // namespace
BENCHMARK_MAIN();
