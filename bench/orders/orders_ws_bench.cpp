// The orders list page as the front end asks for it: the command over the
// loopback WebSocket of the program started in this process, on 200,000
// generated orders, under each filter of the screen and with searches.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include <nlohmann/json.hpp>

#include "db/jobs.hpp"
#include "db/pool.hpp"
#include "db/repository/orders/orders_sync.hpp"
#include "db/sqlite.hpp"
#include "fakes/demo_orders.hpp"
#include "integration/harness.hpp"

namespace {

using namespace vestrano;
using Json = nlohmann::json;

constexpr std::size_t kOrders = 200000;

struct Program {
  std::unique_ptr<testing::TestApp> app;
  std::unique_ptr<testing::Client> client;
  Program() {
    app = std::make_unique<testing::TestApp>();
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
    auto all = fakes::generate_demo_orders(42, kOrders);
    std::vector<std::pair<std::int64_t, db::orders::SyncedOrder>> batch;
    for (std::size_t i = 0; i < all.size(); ++i) batch.emplace_back(accounts[i % accounts.size()], std::move(all[i]));
    if (!db::orders::upsert_synced_orders(c, 1, batch, {})) throw std::runtime_error("save failed");
    (void)c.execute("ANALYZE");
    client = app->client();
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
WS_CASE(SearchName, p["status"] = "all"; p["search"] = "nowak");
WS_CASE(SearchProduct, p["search"] = "kubek");
WS_CASE(SearchOrderNumber, p["status"] = "all"; p["search"] = "5a00beef");
WS_CASE(SearchFirstName, p["status"] = "all"; p["search"] = "anna");
WS_CASE(SearchBroadWord, p["status"] = "all"; p["search"] = "gmail");
WS_CASE(SearchOneLetter, p["status"] = "all"; p["search"] = "k");

}  // namespace
BENCHMARK_MAIN();
