// The orders hot paths over 200,000 generated orders on four accounts: the
// list page of 50 rows with and without a search and under each filter of
// the screen, the order details, and the save of a synchronised batch.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>
#include <unistd.h>

#include "db/jobs.hpp"
#include "db/pool.hpp"
#include "db/repository/integrations/integration_mirror.hpp"
#include "db/repository/orders/order_details.hpp"
#include "db/repository/orders/orders_list.hpp"
#include "db/repository/orders/orders_list_memory.hpp"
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

// Each call is timed on its own, so that the percentiles are those of single
// pages: wall time and the thread's CPU time (the machine may be shared).
struct CallTimes {
  std::vector<double> wall_ms, cpu_ms;
  static double cpu_now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
  }
  template <class F>
  void time(F&& call) {
    const auto wall = std::chrono::steady_clock::now();
    const double cpu = cpu_now_ms();
    call();
    cpu_ms.push_back(cpu_now_ms() - cpu);
    wall_ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count());
  }
  static double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
  }
  void report(benchmark::State& state) const {
    state.counters["p50_ms"] = percentile(wall_ms, 0.50);
    state.counters["p95_ms"] = percentile(wall_ms, 0.95);
    state.counters["cpu_p50_ms"] = percentile(cpu_ms, 0.50);
    state.counters["cpu_p95_ms"] = percentile(cpu_ms, 0.95);
  }
};

void run_page(benchmark::State& state, records::GetOrdersParams params) {
  auto& data = big();
  auto c = get_pooled_connection(data.db);
  std::size_t rows = 0;
  std::uint64_t total = 0;
  CallTimes times;
  for (auto _ : state) {
    Result<records::OrdersPage> page = fail_message("not run");
    times.time([&] { page = orders::query_orders_page(**c, 1, params); });
    if (!page) {
      state.SkipWithError(page.error().full_text().c_str());
      return;
    }
    rows = page->rows.size();
    total = page->total;
    benchmark::DoNotOptimize(page);
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["found"] = static_cast<double>(total);
  times.report(state);
}

#define LIST_CASE(name, ...)                                  \
  void BM_OrdersPage_##name(benchmark::State& state) {        \
    auto p = base();                                          \
    __VA_ARGS__;                                              \
    run_page(state, p);                                       \
  }                                                           \
  BENCHMARK(BM_OrdersPage_##name)->Unit(benchmark::kMillisecond)->MinTime(1.0)

LIST_CASE(ToShipTab, (void)0);
LIST_CASE(AllStatuses, p.status = records::OrderStatusFilter::All);
LIST_CASE(ShippedTabPage100, p.status = records::OrderStatusFilter::Shipped; p.pageIndex = 100);
LIST_CASE(UnpaidTab, p.status = records::OrderStatusFilter::Unpaid);
LIST_CASE(CancelledTab, p.status = records::OrderStatusFilter::Cancelled);
LIST_CASE(Courier, p.courier = "dpd");
LIST_CASE(CancelledCourierPage20, p.status = records::OrderStatusFilter::Cancelled; p.courier = "dhl"; p.pageIndex = 20);
LIST_CASE(Channel, p.channel = {{"erli", "sklep"}});
LIST_CASE(TwoChannelsAllStatuses, p.status = records::OrderStatusFilter::All;
          p.channel = {{"erli", "sklep"}, {"allegro", "outlet"}});
LIST_CASE(InvoiceOnly, p.tableFilters.invoiceOnly = true);
LIST_CASE(PriceSortDown, p.tableFilters.price = SortFilterStatus::Down);
LIST_CASE(PriceSortAllStatuses, p.status = records::OrderStatusFilter::All; p.tableFilters.price = SortFilterStatus::Up);
LIST_CASE(StatusSortAllStatuses, p.status = records::OrderStatusFilter::All; p.tableFilters.status = SortFilterStatus::Up);
LIST_CASE(CourierSortAllStatuses, p.status = records::OrderStatusFilter::All;
          p.tableFilters.courier = SortFilterStatus::Down);
// Typical searches: a common surname, a first name with a town, a product,
// an order number.
LIST_CASE(SearchSurname, p.status = records::OrderStatusFilter::All; p.search = "nowak");
LIST_CASE(SearchSurnameInTab, p.search = "kowalska");
LIST_CASE(SearchFirstName, p.status = records::OrderStatusFilter::All; p.search = "anna");
LIST_CASE(SearchNameCity, p.status = records::OrderStatusFilter::All; p.search = "anna łódź");
LIST_CASE(SearchProduct, p.search = "świeca");
LIST_CASE(SearchProductWithFilters, p.status = records::OrderStatusFilter::All; p.search = "kubek";
          p.courier = "inpost"; p.channel = {{"allegro", "sklep-glowny"}}; p.tableFilters.invoiceOnly = true);
LIST_CASE(SearchOrderNumber, p.status = records::OrderStatusFilter::All; p.search = "5a00beef");
// The broadest: a word of most orders (the buyers' mail provider of one
// marketplace) and a single letter, as typed first.
LIST_CASE(SearchBroadWord, p.status = records::OrderStatusFilter::All; p.search = "gmail");
LIST_CASE(SearchBroadWordPriceSort, p.status = records::OrderStatusFilter::All; p.search = "gmail";
          p.tableFilters.price = SortFilterStatus::Down);
LIST_CASE(SearchOneLetter, p.status = records::OrderStatusFilter::All; p.search = "k");

// The first page of a search the connection has not seen: each call searches
// for another text than the calls before it (more texts than the list keeps
// between pages), so that nothing found or counted earlier is reused.
void run_first_pages(benchmark::State& state, std::vector<std::string> searches) {
  auto& data = big();
  auto c = get_pooled_connection(data.db);
  std::size_t next = 0;
  CallTimes times;
  for (auto _ : state) {
    auto p = base();
    p.status = records::OrderStatusFilter::All;
    p.search = searches[next++ % searches.size()];
    Result<records::OrdersPage> page = fail_message("not run");
    times.time([&] { page = orders::query_orders_page(**c, 1, p); });
    if (!page) {
      state.SkipWithError(page.error().full_text().c_str());
      return;
    }
    benchmark::DoNotOptimize(page);
  }
  times.report(state);
}

void BM_OrdersPage_FirstPageTypicalSearch(benchmark::State& state) {
  run_first_pages(state, {"nowak", "kowalska", "wiśniewski", "anna łódź", "świeca", "kubek", "lewandowska",
                          "zieliński", "wójcik", "kamińska", "szymański", "herbata", "piotr gdańsk", "koc",
                          "lampka", "plakat", "notes", "mydło", "5a00beef", "katarzyna poznań"});
}
BENCHMARK(BM_OrdersPage_FirstPageTypicalSearch)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_OrdersPage_FirstPageBroadSearch(benchmark::State& state) {
  run_first_pages(state, {"anna", "gmail", "k", "wp", "onet", "m", "warszawa", "p", "o2", "kraków", "a", "s",
                          "ceramiczny", "w", "z", "d", "b", "t", "l", "j"});
}
BENCHMARK(BM_OrdersPage_FirstPageBroadSearch)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// What a search's first page pays once after every data change: reading the
// owner's counter keys (status, courier, account, invoice of every order).
void BM_OrdersPage_CounterKeysLoad(benchmark::State& state) {
  auto& data = big();
  auto c = get_pooled_connection(data.db);
  CallTimes times;
  for (auto _ : state) {
    Result<orders::CounterKeys> keys = fail_message("not run");
    times.time([&] { keys = orders::load_counter_keys(**c, 1); });
    if (!keys) {
      state.SkipWithError(keys.error().full_text().c_str());
      return;
    }
    benchmark::DoNotOptimize(keys);
  }
  times.report(state);
}
BENCHMARK(BM_OrdersPage_CounterKeysLoad)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_OrderDetails(benchmark::State& state) {
  auto& data = big();
  auto c = get_pooled_connection(data.db);
  std::int64_t id = 1;
  CallTimes times;
  for (auto _ : state) {
    Result<records::OrderDetails> d = fail_message("not run");
    times.time([&] { d = orders::load_order_details(**c, 1, id); });
    if (!d) {
      state.SkipWithError(d.error().full_text().c_str());
      return;
    }
    benchmark::DoNotOptimize(d);
    id = (id + 7919) % static_cast<std::int64_t>(kOrders) + 1;
  }
  times.report(state);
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
