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

#include "db/pool.hpp"
#include "db/sqlite.hpp"
#include "integration/harness.hpp"
#include "offers_bench_common.hpp"

namespace {

using namespace vestrano;
using Json = nlohmann::json;

constexpr std::size_t kOffers = 100000;

struct Program {
  std::filesystem::path dir = testing::make_temp_dir("vestrano-offers-ws-bench");
  std::unique_ptr<testing::TestApp> app;
  std::unique_ptr<testing::Client> client;
  Program() {
    testing::TestApp::Options options;
    options.data_dir = dir;
    app = std::make_unique<testing::TestApp>(std::move(options));
    app->sign_in_owner("1");
    auto conn = db::get_pooled_connection(app->shell().state().try_get<db::PoolState>());
    if (!conn) throw std::runtime_error("no connection");
    auto& c = **conn;
    (void)c.execute_batch(
        "INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES "
        "(1, 1, 'allegro', 'sklep-glowny'), (1, 2, 'allegro', 'outlet'), (1, 3, 'erli', 'sklep'), "
        "(1, 4, 'inpost_merchant', 'magazyn')");
    std::vector<std::int64_t> accounts;
    (void)db::query_row_list(c, "SELECT id FROM accounts WHERE owner_id = 1 ORDER BY id", {},
                             [&](const db::Row& row) -> Result<int> {
                               accounts.push_back(row.column_i64(0).value());
                               return 0;
                             });
    bench::seed_offers(c, accounts, kOffers);
    client = app->client();
  }
  ~Program() {
    client.reset();
    app.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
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
