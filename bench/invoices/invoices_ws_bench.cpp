// The invoices page as the front end asks for it: the command over the
// loopback WebSocket of the program started in this process, on 100,000
// generated invoices, without a search (every status tab, three sets of
// types, pages from the first to the fortieth, never the same page twice in
// a row), with a broad search (the first characters of an invoice number that
// most invoices share), and the first page after a start. Each case gives
// the p50 and p95 of its calls and the machine's load.
#include <benchmark/benchmark.h>

#include <chrono>

#include <nlohmann/json.hpp>

#include "common/bench_program.hpp"
#include "invoices/invoices_bench_common.hpp"
#include "orders/orders_bench_common.hpp"

namespace {

using namespace vestrano;
using Json = nlohmann::json;

struct Program : bench::BenchProgram {
  std::int64_t account = 0;
  Program() : BenchProgram("vestrano-invoices-ws-bench") {
    account = bench::seed_invoices(*connection(), 100'000);
    connect();
  }
};

Program& program() {
  static Program instance;
  return instance;
}

std::vector<Json> plain_pages(std::int64_t account) {
  const std::vector<Json> type_sets = {
      Json::array({"Vat", "Kor"}),
      Json::array({"Vat", "Zal", "Kor", "Roz", "Upr", "KorZal", "KorRoz", "VatRr", "KorVatRr", "VatPef", "VatPefSp",
                   "KorPef"}),
      Json::array({"Kor"})};
  std::vector<Json> out;
  for (int page : {0, 1, 2, 5, 40})
    for (const auto& types : type_sets)
      for (const char* status : {"all", "draft", "accepted", "rejected", "processing", "offline"})
        out.push_back({{"accountId", account},
                       {"subject", "sales"},
                       {"invoiceTypes", types},
                       {"status", status},
                       {"search", ""},
                       {"pageSize", 50},
                       {"pageIndex", page}});
  return out;
}

double timed_call(benchmark::State& state, const Json& params) {
  const auto started = std::chrono::steady_clock::now();
  auto answer = program().client->invoke("get_invoices_page", {{"params", params}});
  const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  if (!answer.ok) state.SkipWithError(answer.value.dump().c_str());
  benchmark::DoNotOptimize(answer);
  return ms;
}

void report(benchmark::State& state, const std::vector<double>& times) {
  state.counters["p50_ms"] = bench::percentile_ms(times, 0.5);
  state.counters["p95_ms"] = bench::percentile_ms(times, 0.95);
  state.counters["max_ms"] = bench::percentile_ms(times, 1.0);
  state.counters["load"] = bench::load_average();
}

void BM_InvoicesCommand_Plain(benchmark::State& state) {
  const auto rotation = plain_pages(program().account);
  std::vector<double> times;
  std::size_t i = 0;
  for (auto _ : state) {
    times.push_back(timed_call(state, rotation[i++ % rotation.size()]));
    state.SetIterationTime(times.back() / 1000.0);
  }
  report(state, times);
}
BENCHMARK(BM_InvoicesCommand_Plain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(900);

// A broad search (kBroadInvoiceSearches[argument 0]) on page argument 1 (of
// 50 rows), each call under another status tab and set of types. Argument
// 2: 1 when an invoice is moved before each call (untimed), so that nothing
// the program kept of the list holds; 0 as a seller types, the data as it
// was.
void BM_InvoicesCommand_BroadSearch(benchmark::State& state) {
  auto& p = program();
  const auto& type_sets = bench::broad_search_types();
  std::vector<double> times;
  std::int64_t run = 0;
  for (auto _ : state) {
    const auto shape = static_cast<std::size_t>(run++);
    const Json params = {{"accountId", p.account},
                         {"subject", "sales"},
                         {"invoiceTypes", type_sets[shape / std::size(bench::kBroadSearchStatuses) % type_sets.size()]},
                         {"status", bench::kBroadSearchStatuses[shape % std::size(bench::kBroadSearchStatuses)]},
                         {"search", bench::kBroadInvoiceSearches[state.range(0)]},
                         {"pageSize", 50},
                         {"pageIndex", state.range(1)}};
    if (state.range(2) != 0) {
      auto moved = p.connection()->execute(bench::kMoveOneInvoice, {run});
      if (!moved) {
        state.SkipWithError(moved.error().full_text().c_str());
        break;
      }
    }
    times.push_back(timed_call(state, params));
    state.SetIterationTime(times.back() / 1000.0);
  }
  report(state, times);
}
BENCHMARK(BM_InvoicesCommand_BroadSearch)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 5}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

// The first page after the program started again: new connections with
// empty caches, each start asking for another page.
void BM_InvoicesCommand_FirstAfterStart(benchmark::State& state) {
  auto& p = program();
  const auto rotation = plain_pages(p.account);
  std::vector<double> times;
  std::size_t i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    p.restart();
    state.ResumeTiming();
    times.push_back(timed_call(state, rotation[(i++ * 7) % rotation.size()]));
    state.SetIterationTime(times.back() / 1000.0);
  }
  report(state, times);
}
BENCHMARK(BM_InvoicesCommand_FirstAfterStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
BENCHMARK_MAIN();
