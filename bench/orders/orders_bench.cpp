// The orders hot paths over 200,000 generated orders on four accounts: the
// list page of 50 rows with and without a search and under each filter of
// the screen, the order details, and the save of a synchronised batch.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>
#include <unistd.h>

#include "db/jobs.hpp"
#include "db/pool.hpp"
#include "db/repository/integrations/integration_mirror.hpp"
#include "db/repository/orders/order_details.hpp"
#include "db/repository/orders/orders_list.hpp"
#include "db/repository/orders/orders_sync.hpp"
#include "db/sqlite.hpp"
#include "fakes/demo_orders.hpp"

namespace {

using namespace vestrano;
using namespace vestrano::db;

constexpr std::size_t kOrders = 200000;

struct OrdersDb {
  std::filesystem::path dir;
  Db db;
  std::vector<std::int64_t> accounts;
  explicit OrdersDb(std::size_t orders) {
    dir = std::filesystem::temp_directory_path() / fmt::format("vestrano-orders-bench-{}-{}", ::getpid(), orders);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    db = *open_database_pool((dir / "vestrano.sqlite3").string());
    auto c = get_pooled_connection(db);
    (void)(*c)->execute_batch(
        "INSERT INTO vestrano_accounts (id) VALUES (1);"
        "INSERT INTO app_settings (key, value) VALUES ('srv_owner_id', '1');");
    const char* names[][2] = {{"allegro", "sklep-glowny"}, {"allegro", "outlet"}, {"erli", "sklep"},
                              {"inpost_merchant", "magazyn"}};
    for (int i = 0; i < 4; ++i) {
      (void)(*c)->execute("INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES (1, ?1, ?2, ?3)",
                          {i + 1, names[i][0], names[i][1]});
      accounts.push_back((*c)->last_insert_rowid());
    }
    auto all = fakes::generate_demo_orders(42, orders);
    std::vector<std::pair<std::int64_t, orders::SyncedOrder>> batch;
    for (std::size_t i = 0; i < all.size(); ++i) batch.emplace_back(accounts[i % 4], std::move(all[i]));
    (void)orders::upsert_synced_orders(**c, 1, batch, {});
    (void)(*c)->execute("ANALYZE");
  }
  // ORDERS_BENCH_KEEP_DB=1 keeps the database for a look at its plans.
  ~OrdersDb() {
    if (!std::getenv("ORDERS_BENCH_KEEP_DB")) std::filesystem::remove_all(dir);
  }
};

OrdersDb& big() {
  static OrdersDb instance(kOrders);
  return instance;
}

records::GetOrdersParams base() {
  records::GetOrdersParams p;
  p.status = records::OrderStatusFilter::ToShip;
  p.courier = "all";
  p.pageSize = 50;
  return p;
}

void run_page(benchmark::State& state, records::GetOrdersParams params) {
  auto& data = big();
  auto c = get_pooled_connection(data.db);
  std::size_t rows = 0;
  for (auto _ : state) {
    auto page = orders::query_orders_page(**c, 1, params);
    if (!page) {
      state.SkipWithError(page.error().full_text().c_str());
      return;
    }
    rows = page->rows.size();
    benchmark::DoNotOptimize(page);
  }
  state.counters["rows"] = static_cast<double>(rows);
}

#define LIST_CASE(name, ...)                                  \
  void BM_OrdersPage_##name(benchmark::State& state) {        \
    auto p = base();                                          \
    __VA_ARGS__;                                              \
    run_page(state, p);                                       \
  }                                                           \
  BENCHMARK(BM_OrdersPage_##name)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->ComputeStatistics("p50", [](const std::vector<double>& v) { auto s = v; std::sort(s.begin(), s.end()); return s[s.size() / 2]; })

LIST_CASE(ToShipTab, (void)0);
LIST_CASE(AllStatuses, p.status = records::OrderStatusFilter::All);
LIST_CASE(ShippedTabPage100, p.status = records::OrderStatusFilter::Shipped; p.pageIndex = 100);
LIST_CASE(UnpaidTab, p.status = records::OrderStatusFilter::Unpaid);
LIST_CASE(CancelledTab, p.status = records::OrderStatusFilter::Cancelled);
LIST_CASE(Courier, p.courier = "dpd");
LIST_CASE(Channel, p.channel = {{"erli", "sklep"}});
LIST_CASE(TwoChannelsAllStatuses, p.status = records::OrderStatusFilter::All;
          p.channel = {{"erli", "sklep"}, {"allegro", "outlet"}});
LIST_CASE(InvoiceOnly, p.tableFilters.invoiceOnly = true);
LIST_CASE(PriceSortDown, p.tableFilters.price = SortFilterStatus::Down);
LIST_CASE(PriceSortAllStatuses, p.status = records::OrderStatusFilter::All; p.tableFilters.price = SortFilterStatus::Up);
LIST_CASE(SearchName, p.status = records::OrderStatusFilter::All; p.search = "nowak");
LIST_CASE(SearchNameCity, p.status = records::OrderStatusFilter::All; p.search = "anna łódź");
LIST_CASE(SearchProduct, p.search = "kubek");
LIST_CASE(SearchOrderNumber, p.status = records::OrderStatusFilter::All; p.search = "5a00beef");

void BM_OrderDetails(benchmark::State& state) {
  auto& data = big();
  auto c = get_pooled_connection(data.db);
  std::int64_t id = 1;
  for (auto _ : state) {
    auto d = orders::load_order_details(**c, 1, id);
    if (!d) {
      state.SkipWithError(d.error().full_text().c_str());
      return;
    }
    benchmark::DoNotOptimize(d);
    id = (id + 7919) % static_cast<std::int64_t>(kOrders) + 1;
  }
}
BENCHMARK(BM_OrderDetails)->Unit(benchmark::kMicrosecond);

// A synchronised batch of 5,000 orders: new ones into a database that already
// holds 20,000, then the same batch again as updates.
void BM_SaveSyncedBatch(benchmark::State& state) {
  static OrdersDb data(20000);
  const bool update = state.range(0) == 1;
  std::size_t round = 0;
  auto c = get_pooled_connection(data.db);
  for (auto _ : state) {
    state.PauseTiming();
    auto generated = fakes::generate_demo_orders(7, 5000, update ? 100000 : 100000 + (++round) * 5000);
    std::vector<std::pair<std::int64_t, orders::SyncedOrder>> batch;
    for (std::size_t i = 0; i < generated.size(); ++i) batch.emplace_back(data.accounts[i % 4], std::move(generated[i]));
    state.ResumeTiming();
    auto saved = orders::upsert_synced_orders(**c, 1, batch, {{data.accounts[0], "cursor"}});
    if (!saved || !saved->failed.empty()) {
      state.SkipWithError("save failed");
      return;
    }
  }
  state.counters["orders_per_s"] = benchmark::Counter(5000.0 * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SaveSyncedBatch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

}  // namespace
BENCHMARK_MAIN();
