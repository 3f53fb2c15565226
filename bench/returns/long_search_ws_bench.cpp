// Long search texts over the program's WebSocket, as a seller can paste them:
// four returns searches of 200 kB at once while the orders page is asked for
// (each timed), a search of nearly the message's 4 MiB on every list, 46 of
// them in turn, with the process's resident memory before and after, and the
// longest searches the lists take.
// The program started in this process holds 50,000 returns and 50,000
// orders; the client is the test harness.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <future>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/bench_program.hpp"
#include "core/search_text.hpp"
#include "db/repository/orders/orders_sync.hpp"
#include "fakes/demo_orders.hpp"
#include "integration/search_lists.hpp"
#include "orders/orders_bench_common.hpp"
#include "returns_bench_common.hpp"
#include "shell/messages.hpp"

namespace {

using namespace vestrano;
using Json = nlohmann::json;

struct Program : bench::BenchProgram {
  Program() : BenchProgram("vestrano-long-search-bench") {
    {
      auto conn = connection();
      bench::seed_returns(*conn, accounts[0], {"allegro", "sklep-glowny"}, 50'000);
      auto all = fakes::generate_demo_orders(42, 50'000);
      std::vector<std::pair<std::int64_t, db::orders::SyncedOrder>> batch;
      for (std::size_t i = 0; i < all.size(); ++i) batch.emplace_back(accounts[i % accounts.size()], std::move(all[i]));
      if (!db::orders::upsert_synced_orders(*conn, 1, batch, {})) throw std::runtime_error("save failed");
    }
    connect();
  }
};

Program& program() {
  static Program instance;
  return instance;
}

double resident_mb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double since_ms(std::chrono::steady_clock::time_point started) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

const testing::ListCase& list_named(const std::vector<testing::ListCase>& lists, std::string_view name) {
  for (const auto& list : lists)
    if (list.name == name) return list;
  throw std::runtime_error("no such list");
}

// Four returns searches of 200 kB sent at once on connections of their own,
// then the orders page: the page's time and the slowest search's.
void BM_FourLongReturnsSearchesBesideTheOrdersPage(benchmark::State& state) {
  auto& p = program();
  const auto lists = testing::search_lists();
  const auto& returns = list_named(lists, "returns");
  const auto& orders = list_named(lists, "orders");
  std::vector<std::unique_ptr<testing::Client>> clients;
  for (int i = 0; i < 4; ++i) clients.push_back(p.app->client());
  const std::string search = testing::repeated_to("Anna Nowak Kraków 000000602000000009000002 ", 200'000);
  double worst_orders = 0, worst_search = 0;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::future<double>> searches;
    for (auto& client : clients)
      searches.push_back(std::async(std::launch::async, [&, c = client.get()] {
        const auto sent = std::chrono::steady_clock::now();
        auto answer = c->invoke(returns.command, returns.args(search), std::chrono::minutes(5));
        if (answer.ok) throw std::runtime_error("a long search was taken");
        return since_ms(sent);
      }));
    const auto asked = std::chrono::steady_clock::now();
    auto page = p.client->invoke(orders.command, orders.args(""), std::chrono::minutes(5));
    const double page_ms = since_ms(asked);
    if (!page.ok) {
      state.SkipWithError(page.value.dump().c_str());
      return;
    }
    double slowest = 0;
    for (auto& s : searches) slowest = std::max(slowest, s.get());
    state.SetIterationTime(since_ms(started) / 1000.0);
    worst_orders = std::max(worst_orders, page_ms);
    worst_search = std::max(worst_search, slowest);
  }
  state.counters["orders_page_max_ms"] = worst_orders;
  state.counters["search_max_ms"] = worst_search;
  state.counters["load"] = bench::load_average();
}
BENCHMARK(BM_FourLongReturnsSearchesBesideTheOrdersPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// A search of nearly the whole message on every list, 46 in turn in each
// iteration: the slowest answer, and the resident memory after the last of
// them against before the first.
void BM_FourMebibyteSearchOnEveryList(benchmark::State& state) {
  auto& p = program();
  const auto lists = testing::search_lists();
  const std::string search(shell::max_client_message_bytes - 4096, 'a');
  const double before = resident_mb();  // before the first of them
  double after = 0, worst = 0;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 46; ++i) {
      const auto& list = lists[static_cast<std::size_t>(i) % lists.size()];
      const auto sent = std::chrono::steady_clock::now();
      auto answer = p.client->invoke(list.command, list.args(search), std::chrono::minutes(5));
      worst = std::max(worst, since_ms(sent));
      if (answer.ok) {
        state.SkipWithError(("a 4 MiB search was taken by " + list.name).c_str());
        return;
      }
    }
    state.SetIterationTime(since_ms(started) / 1000.0);
    after = resident_mb();
  }
  state.counters["answer_max_ms"] = worst;
  state.counters["rss_before_mb"] = before;
  state.counters["rss_after_mb"] = after;
  state.counters["rss_growth_mb"] = after - before;
}
BENCHMARK(BM_FourMebibyteSearchOnEveryList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The longest searches the lists take, on every list: 128 one-letter words
// (as many prefix terms as a search can hold), a 256-character Polish text
// and a 256-character parcel number: the slowest answer of each kind.
void BM_SearchesAtTheBoundOnEveryList(benchmark::State& state) {
  auto& p = program();
  const auto lists = testing::search_lists();
  const std::vector<std::pair<std::string, std::string>> searches = {
      {"letters", testing::repeated_to("a b c d e f g h i j k l m n o p r s t u w y z ", kSearchMaxLength)},
      {"polish", testing::repeated_to("Zażółć gęślą jaźń ", kSearchMaxLength)},
      {"digits", testing::repeated_to("000000602000000009000002", kSearchMaxLength)},
  };
  std::map<std::string, double> worst;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    for (const auto& [kind, search] : searches)
      for (const auto& list : lists) {
        const auto sent = std::chrono::steady_clock::now();
        auto answer = p.client->invoke(list.command, list.args(search), std::chrono::minutes(5));
        if (!answer.ok) {
          state.SkipWithError((list.name + ": " + answer.value.dump()).c_str());
          return;
        }
        worst[kind] = std::max(worst[kind], since_ms(sent));
      }
    state.SetIterationTime(since_ms(started) / 1000.0);
  }
  for (const auto& [kind, ms] : worst) state.counters[kind + "_max_ms"] = ms;
}
BENCHMARK(BM_SearchesAtTheBoundOnEveryList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
BENCHMARK_MAIN();
