// The shipments tab over the program's WebSocket, as the page asks for it:
// 200,000 shipments of one seller (3,000 without an order, the others of
// 20,000 of the seller's 250,000 orders), each read timed from the request
// to its answer's arrival (its frame whole, before the client reads its
// text) right after another connection's write that touches the list (one
// shipment's status), p50 and p95 per case; every case runs
// quiet and beside two busy loops per core (the second argument), in one
// run. Reported apart: the first call after a start (the program started
// again: nothing kept, no statement prepared), a recount after a gap in
// the log of moves (everything kept is counted again), and the client's
// reading of one answer's text with the answer's size.
// - the order view searched by a middling or narrow term ("Odbiorca 1234":
//   most of its pieces are in every "Odbiorca" text, its candidates few);
// - the separate view, its 3,000 rows and "6000";
// - the orders page while ten first calls of "Od" and ten of "0"x256 (on
//   clients of their own, right after a start) run at once.
#include <benchmark/benchmark.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/bench_program.hpp"
#include "common/busy_loops.hpp"
#include "common/shipments_seed.hpp"
#include "integration/search_lists.hpp"
#include "orders/orders_bench_common.hpp"
#include "returns/returns_bench_common.hpp"

namespace {

using namespace vestrano;
using Json = nlohmann::json;

struct Program : bench::BenchProgram {
  Program() : BenchProgram("vestrano-shipments-ws-bench") {
    {
      auto conn = connection();
      const auto account = accounts[2];  // erli
      auto seeded = conn->execute_batch(bench::shipments_seed_sql(account, 250000, 0.1, false));
      if (!seeded) throw std::runtime_error(seeded.error().full_text());
    }
    connect();
  }
};

Program& program() {
  static Program instance;
  return instance;
}

double since_ms(std::chrono::steady_clock::time_point started) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

using bench::kSeparateShipmentChange;
using bench::kShipmentChange;
// A gap in the log of moves of both views: whatever is kept of them is
// counted or read again.
constexpr std::string_view kShipmentsGap =
    "UPDATE list_versions SET n = n + 1 WHERE list IN ('shipments', 'separate_shipments')";

Json shipments_args(const std::string& search, bool orders_view) {
  Json args{{"filters", {{"status", Json::array()}, {"search", search}}}};
  if (orders_view) args["orders"] = {{"pageIndex", 0}, {"pageSize", 20}};
  return args;
}

// One call timed; a failure stops the case.
bool timed_call(benchmark::State& state, testing::Client& client, const std::string& command, const Json& args,
                std::vector<double>& into) {
  const auto started = std::chrono::steady_clock::now();
  auto answer = client.invoke(command, args, std::chrono::minutes(2));
  into.push_back(std::chrono::duration<double, std::milli>(answer.received - started).count());
  if (!answer.ok) state.SkipWithError(answer.value.dump().c_str());
  return answer.ok;
}

void report(benchmark::State& state, const std::vector<double>& times, const bench::BusyLoops& busy) {
  state.counters["p50_ms"] = bench::returns_percentile(times, 0.5);
  state.counters["p95_ms"] = bench::returns_percentile(times, 0.95);
  state.counters["max_ms"] = bench::returns_percentile(times, 1.0);
  state.counters["busy_loops"] = static_cast<double>(busy.loops());
  state.counters["load"] = bench::load_average();
}

// Cases of the shipments tab: a search of the order view or the separate
// view, read after a change of one of the view's shipments.
struct TabCase {
  const char* name;
  std::string search;
  bool orders_view;
};
const TabCase kTabCases[] = {
    {"orders 'Odbiorca 1234'", "Odbiorca 1234", true},
    {"orders 'Odbiorca 123'", "Odbiorca 123", true},
    {"orders 'odbiorca 99'", "odbiorca 99", true},
    {"orders 'Odbiorca'", "Odbiorca", true},
    {"separate", "", false},
    {"separate '6000'", "6000", false},
};

// Argument 0 picks the case, argument 1 the machine (0 quiet, 1 busy).
void BM_ShipmentsTabAfterWrite(benchmark::State& state) {
  auto& p = program();
  const auto& tab = kTabCases[state.range(0)];
  const auto args = shipments_args(tab.search, tab.orders_view);
  const std::string command = "load_separate_shipments_table";
  const bench::BusyLoops busy(state.range(1) == 1);
  std::vector<double> first, recount, times;
  // The first call after a start: the program started again.
  p.restart();
  auto writer = p.connection();
  if (!timed_call(state, *p.client, command, args, first)) return;
  std::int64_t run = 0;
  for (auto _ : state) {
    if (recount.size() < 3) {
      if (auto gap = writer->execute(kShipmentsGap); !gap) {
        state.SkipWithError(gap.error().full_text().c_str());
        break;
      }
      if (!timed_call(state, *p.client, command, args, recount)) break;
    }
    ++run;
    if (auto wrote = writer->execute(tab.orders_view ? kShipmentChange : kSeparateShipmentChange, {run}); !wrote) {
      state.SkipWithError(wrote.error().full_text().c_str());
      break;
    }
    if (!timed_call(state, *p.client, command, args, times)) break;
    state.SetIterationTime(times.back() / 1000.0);
  }
  state.SetLabel(tab.name);
  report(state, times, busy);
  state.counters["first_ms"] = first.empty() ? 0 : first.front();
  state.counters["recount_p50_ms"] = bench::returns_percentile(recount, 0.5);
  // What follows the arrival on the client's side: its reading of the
  // answer's text into a JSON value (the harness's client reads every
  // answer so), timed here on the text of one answer, and the answer's size.
  auto answer = p.client->invoke(command, args, std::chrono::minutes(2));
  const auto text = Json{{"t", "result"}, {"id", 1}, {"ok", answer.ok}, {"data", std::move(answer.value)}}.dump();
  std::vector<double> parses;
  for (int i = 0; i < 5; ++i) {
    const auto started = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(Json::parse(text));
    parses.push_back(since_ms(started));
  }
  state.counters["client_parse_ms"] = bench::returns_percentile(parses, 0.5);
  state.counters["answer_kb"] = static_cast<double>(text.size()) / 1024.0;
}
BENCHMARK(BM_ShipmentsTabAfterWrite)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60);

// The orders page (after a change of one order each time) while ten first
// calls of "Od" and ten of "0"x256 run at once on clients of their own,
// right after a start (the pool kept nothing): every orders page asked
// while any of them runs is timed. The searches' own times are reported
// too. Argument 0: the machine (0 quiet, 1 busy).
void BM_OrdersPageBesideFirstSearches(benchmark::State& state) {
  auto& p = program();
  const auto lists = testing::search_lists();
  const auto& orders = lists.front();
  const bench::BusyLoops busy(state.range(0) == 1);
  std::vector<double> times, searched;
  std::int64_t run = 0;
  for (auto _ : state) {
    p.restart();
    auto writer = p.connection();
    std::vector<std::unique_ptr<testing::Client>> clients;
    for (int i = 0; i < 20; ++i) clients.push_back(p.app->client());
    std::vector<std::future<double>> searches;
    const auto asked = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < clients.size(); ++i)
      searches.push_back(std::async(std::launch::async, [&, i, c = clients[i].get()] {
        const auto sent = std::chrono::steady_clock::now();
        auto answer = c->invoke("load_separate_shipments_table",
                                shipments_args(i % 2 ? "Od" : std::string(256, '0'), true), std::chrono::minutes(2));
        if (!answer.ok) throw std::runtime_error(answer.value.dump());
        return since_ms(sent);
      }));
    auto running = [&] {
      for (auto& s : searches)
        if (s.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return true;
      return false;
    };
    do {
      ++run;
      if (auto wrote = writer->execute(bench::kChangeOneOrder, {std::int64_t{(run * 7919) % 250000 + 1}}); !wrote) {
        state.SkipWithError(wrote.error().full_text().c_str());
        break;
      }
      if (!timed_call(state, *p.client, orders.command, orders.args(""), times)) break;
    } while (running());
    for (auto& s : searches) searched.push_back(s.get());
    state.SetIterationTime(since_ms(asked) / 1000.0);
  }
  report(state, times, busy);
  state.counters["pages"] = static_cast<double>(times.size());
  state.counters["search_p50_ms"] = bench::returns_percentile(searched, 0.5);
  state.counters["search_max_ms"] = bench::returns_percentile(searched, 1.0);
}
BENCHMARK(BM_OrdersPageBesideFirstSearches)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);

}  // namespace

BENCHMARK_MAIN();
