// The orders hot paths over 200,000 generated orders on four accounts: the
// list page of 50 rows with and without a search and under each filter of
// the screen (the first page of a search never seen, also after a start and
// after a data change), deep pages of every sort, the first page of the
// courier sort under each courier filter, the order details, and the save of synchronised
// batches of new and of changed orders: changed a moment after they were
// stored, back to back beside the previous batch's checkpoint, and spread
// over the whole 200,000 (with every field changed, and with the change a
// sync usually brings) beside a plain UPDATE of the same rows, on the
// program's database and on a copy of it without triggers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include <fmt/format.h>
#include <sqlite3.h>
#include <unistd.h>

#include "db/jobs.hpp"
#include "db/pool.hpp"
#include "db/repository/integrations/integration_mirror.hpp"
#include "db/repository/orders/order_details.hpp"
#include "db/repository/orders/orders_list.hpp"
#include "db/repository/orders/orders_list_memory.hpp"
#include "db/repository/orders/orders_sync.hpp"
#include "db/sqlite.hpp"
#include "db/wal_checkpoint.hpp"
#include "fakes/demo_orders.hpp"
#include "orders_bench_common.hpp"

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
    // The seed's log is copied back before anything is timed.
    if (auto checkpointer = wal_checkpointer_of(**c)) checkpointer->wait_idle();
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
    state.counters["load1"] = bench::load_average();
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
// Deep pages: the first, the twentieth, a middle and the last page of each
// sort, under the status tabs and other filters in turn, and of searches in
// turn (broad and typical ones, each in a few tabs): each call another
// filter, and another page of it than the call before with that filter (the
// middle page moves on by one each round, the last alternates with the one
// before it). Paged in a running program, the connection keeps what earlier
// pages learnt; the `AfterChange` cases change one order (untimed) before
// each call, as a synchronisation does, so that nothing kept holds.
enum class Depth { First, Twentieth, Middle, Last };
enum class ListSort { Date, PriceUp, PriceDown, StatusUp, CourierDown };

records::GetOrdersParams sorted_by(records::GetOrdersParams p, ListSort sort) {
  switch (sort) {
    case ListSort::Date: break;
    case ListSort::PriceUp: p.tableFilters.price = SortFilterStatus::Up; break;
    case ListSort::PriceDown: p.tableFilters.price = SortFilterStatus::Down; break;
    case ListSort::StatusUp: p.tableFilters.status = SortFilterStatus::Up; break;
    case ListSort::CourierDown: p.tableFilters.courier = SortFilterStatus::Down; break;
  }
  return p;
}

// The filters taken in turn: the tabs, a channel, a courier, the invoice
// switch; or searches in three tabs.
std::vector<records::GetOrdersParams> deep_filters(bool searched) {
  using records::OrderStatusFilter;
  std::vector<records::GetOrdersParams> out;
  auto add = [&](auto&& change) {
    auto p = base();
    change(p);
    out.push_back(p);
  };
  if (!searched) {
    add([](auto& p) { p.status = OrderStatusFilter::All; });
    add([](auto& p) { p.status = OrderStatusFilter::ToShip; });
    add([](auto& p) { p.status = OrderStatusFilter::Shipped; });
    add([](auto& p) { p.status = OrderStatusFilter::All; p.channel = {{"erli", "sklep"}}; });
    add([](auto& p) { p.status = OrderStatusFilter::Unpaid; });
    add([](auto& p) { p.status = OrderStatusFilter::All; p.courier = "dpd"; });
    add([](auto& p) { p.status = OrderStatusFilter::Cancelled; });
    add([](auto& p) { p.status = OrderStatusFilter::All; p.tableFilters.invoiceOnly = true; });
    return out;
  }
  for (const char* text : {"gmail", "anna", "nowak", "k"})
    for (auto status : {OrderStatusFilter::All, OrderStatusFilter::ToShip, OrderStatusFilter::Shipped})
      add([&](auto& p) {
        p.status = status;
        p.search = text;
      });
  return out;
}

// Pages on `conn` timed one by one, `page_of(call)` giving each call's page;
// another connection changes one order before the first call and, with
// `after_change`, before each call (untimed), so that nothing kept holds.
void time_pages(benchmark::State& state, Connection& conn, bool after_change, std::int64_t changed,
                const std::function<records::GetOrdersParams(std::size_t)>& page_of) {
  auto writer = get_pooled_connection(big().db);
  auto change = [&]() -> bool {
    changed = (changed + 7919) % static_cast<std::int64_t>(kOrders) + 1;
    auto written = (*writer)->execute(bench::kChangeOneOrder, {changed});
    if (!written) state.SkipWithError(written.error().full_text().c_str());
    return written.has_value();
  };
  if (!change()) return;
  CallTimes times;
  std::size_t call = 0;
  std::size_t rows = 0;
  for (auto _ : state) {
    const auto p = page_of(call++);
    if (after_change) {
      state.PauseTiming();
      const bool ok = change();
      state.ResumeTiming();
      if (!ok) return;
    }
    Result<records::OrdersPage> page = fail_message("not run");
    times.time([&] { page = orders::query_orders_page(conn, 1, p); });
    if (!page) {
      state.SkipWithError(page.error().full_text().c_str());
      return;
    }
    rows = page->rows.size();
    benchmark::DoNotOptimize(page);
  }
  state.counters["rows"] = static_cast<double>(rows);
  times.report(state);
}

// The deep pages' filters in one sort, each with its number of pages (read
// untimed once); none when a read fails (the benchmark is then skipped).
struct DeepFilters {
  std::vector<records::GetOrdersParams> filters;
  std::vector<std::uint32_t> pages;

  // Call `call`'s filter at `depth`: each call another filter, and each
  // round of them another page around the depth.
  records::GetOrdersParams page_at(std::size_t call, Depth depth) const {
    const auto at = call % filters.size();
    const auto round = static_cast<std::uint32_t>(call / filters.size());
    auto p = filters[at];
    const auto n = pages[at];
    switch (depth) {
      case Depth::First: p.pageIndex = 0; break;
      case Depth::Twentieth: p.pageIndex = std::min<std::uint32_t>(20, n - 1); break;
      case Depth::Middle: p.pageIndex = std::min<std::uint32_t>(n / 2 + round, n - 1); break;
      case Depth::Last: p.pageIndex = n - 1 - (n > 1 ? round % 2 : 0); break;
    }
    return p;
  }
};

std::optional<DeepFilters> deep_filters_in(benchmark::State& state, Connection& conn, ListSort sort,
                                           bool searched) {
  DeepFilters out;
  for (auto& p : deep_filters(searched)) {
    p = sorted_by(p, sort);
    auto first = orders::query_orders_page(conn, 1, p);
    if (!first) {
      state.SkipWithError(first.error().full_text().c_str());
      return std::nullopt;
    }
    out.pages.push_back(
        static_cast<std::uint32_t>(std::max<std::uint64_t>(1, (first->total + p.pageSize - 1) / p.pageSize)));
    out.filters.push_back(std::move(p));
  }
  return out;
}

void run_deep_pages(benchmark::State& state, ListSort sort, bool searched, Depth depth, bool after_change) {
  auto& data = big();
  auto c = get_pooled_connection(data.db);
  const auto deep = deep_filters_in(state, **c, sort, searched);
  if (!deep) return;
  // What the reads above kept is dropped by the first change: the first
  // round starts cold.
  time_pages(state, **c, after_change, 3, [&](std::size_t call) { return deep->page_at(call, depth); });
}

#define DEEP_CASE(sort, scope, searched, depth, after_change, suffix)                          \
  void BM_OrdersDeepPage_##sort##_##scope##_##depth##suffix(benchmark::State& state) {         \
    run_deep_pages(state, ListSort::sort, searched, Depth::depth, after_change);               \
  }                                                                                            \
  BENCHMARK(BM_OrdersDeepPage_##sort##_##scope##_##depth##suffix)->Unit(benchmark::kMillisecond)->Iterations(48)

#define DEEP_SORT(sort, scope, searched)                         \
  DEEP_CASE(sort, scope, searched, First, false, );              \
  DEEP_CASE(sort, scope, searched, Twentieth, false, );          \
  DEEP_CASE(sort, scope, searched, Middle, false, );             \
  DEEP_CASE(sort, scope, searched, Last, false, );               \
  DEEP_CASE(sort, scope, searched, Middle, true, _AfterChange);  \
  DEEP_CASE(sort, scope, searched, Last, true, _AfterChange)

DEEP_SORT(Date, Filters, false);
DEEP_SORT(PriceUp, Filters, false);
DEEP_SORT(PriceDown, Filters, false);
DEEP_SORT(StatusUp, Filters, false);
DEEP_SORT(CourierDown, Filters, false);
DEEP_SORT(Date, Search, true);
DEEP_SORT(PriceDown, Search, true);
DEEP_SORT(StatusUp, Search, true);
DEEP_SORT(CourierDown, Search, true);

// The deep filters in `sort` with each one's middle page, read once on the
// big data's pool (none after a failure, given to `state`).
struct MiddlePages {
  std::vector<records::GetOrdersParams> filters;
  std::vector<std::uint32_t> middles;
};
std::optional<MiddlePages> middle_pages(benchmark::State& state, ListSort sort, bool searched) {
  auto c = get_pooled_connection(big().db);
  const auto deep = deep_filters_in(state, **c, sort, searched);
  if (!deep) return std::nullopt;
  MiddlePages out{deep->filters, {}};
  for (std::size_t at = 0; at < deep->filters.size(); ++at)
    out.middles.push_back(deep->page_at(at, Depth::Middle).pageIndex);
  return out;
}

// A deep page on a connection opened just before it (untimed): what the
// connection keeps across changes is read the first time, in the timed
// call (the searches take turns, the middle page of each).
void run_fresh_connection_pages(benchmark::State& state, ListSort sort, bool searched) {
  auto& data = big();
  auto pages = middle_pages(state, sort, searched);
  if (!pages) return;
  const auto& filters = pages->filters;
  const auto& middles = pages->middles;
  const auto path = (data.dir / "vestrano.sqlite3").string();
  CallTimes times;
  std::size_t call = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto conn = open_database_connection(path);
    state.ResumeTiming();
    if (!conn) {
      state.SkipWithError(conn.error().full_text().c_str());
      return;
    }
    const auto at = call++ % filters.size();
    auto p = filters[at];
    p.pageIndex = middles[at];
    Result<records::OrdersPage> page = fail_message("not run");
    times.time([&] { page = orders::query_orders_page(**conn, 1, p); });
    if (!page) {
      state.SkipWithError(page.error().full_text().c_str());
      return;
    }
    benchmark::DoNotOptimize(page);
  }
  times.report(state);
}

void BM_OrdersDeepPage_FreshConnection_Date_Search_Middle(benchmark::State& state) {
  run_fresh_connection_pages(state, ListSort::Date, true);
}
BENCHMARK(BM_OrdersDeepPage_FreshConnection_Date_Search_Middle)->Unit(benchmark::kMillisecond)->Iterations(24);
void BM_OrdersDeepPage_FreshConnection_PriceDown_Filters_Middle(benchmark::State& state) {
  run_fresh_connection_pages(state, ListSort::PriceDown, false);
}
BENCHMARK(BM_OrdersDeepPage_FreshConnection_PriceDown_Filters_Middle)->Unit(benchmark::kMillisecond)->Iterations(24);

// The first page of the courier sort under a courier filter: each courier
// in turn, in all statuses and in a tab, both directions (so that the
// courier's names come first, last or between the others'), each call
// another filter; the `AfterChange` case changes one order (untimed) before
// each call, so that nothing kept of an earlier page holds.
void run_courier_first_pages(benchmark::State& state, bool after_change) {
  auto c = get_pooled_connection(big().db);
  std::vector<records::GetOrdersParams> filters;
  for (const char* courier : {"dhl", "dpd", "inpost", "orlen", "poczta-polska"})
    for (auto status : {records::OrderStatusFilter::All, records::OrderStatusFilter::ToShip})
      for (auto direction : {SortFilterStatus::Up, SortFilterStatus::Down}) {
        auto p = base();
        p.status = status;
        p.courier = courier;
        p.tableFilters.courier = direction;
        filters.push_back(p);
      }
  time_pages(state, **c, after_change, 5, [&](std::size_t call) { return filters[call % filters.size()]; });
}

void BM_OrdersPage_CourierSortByCourierFirst(benchmark::State& state) { run_courier_first_pages(state, false); }
BENCHMARK(BM_OrdersPage_CourierSortByCourierFirst)->Unit(benchmark::kMillisecond)->Iterations(60);
void BM_OrdersPage_CourierSortByCourierFirst_AfterChange(benchmark::State& state) {
  run_courier_first_pages(state, true);
}
BENCHMARK(BM_OrdersPage_CourierSortByCourierFirst_AfterChange)->Unit(benchmark::kMillisecond)->Iterations(60);

// A search paged or sorted again: the same text on the same connection, so
// these measure what the list keeps of a search between its pages (the
// found ids, counters and sorted ids); the first page of a search is
// measured below. Typical searches: a common surname, a first name with a
// town, a product, an order number.
LIST_CASE(RepeatedSearchSurname, p.status = records::OrderStatusFilter::All; p.search = "nowak");
LIST_CASE(RepeatedSearchSurnameInTab, p.search = "kowalska");
LIST_CASE(RepeatedSearchFirstName, p.status = records::OrderStatusFilter::All; p.search = "anna");
LIST_CASE(RepeatedSearchNameCity, p.status = records::OrderStatusFilter::All; p.search = "anna łódź");
LIST_CASE(RepeatedSearchProduct, p.search = "świeca");
LIST_CASE(RepeatedSearchProductWithFilters, p.status = records::OrderStatusFilter::All; p.search = "kubek";
          p.courier = "inpost"; p.channel = {{"allegro", "sklep-glowny"}}; p.tableFilters.invoiceOnly = true);
LIST_CASE(RepeatedSearchOrderNumber, p.status = records::OrderStatusFilter::All; p.search = "5a00beef");
// The broadest: a word of most orders (the buyers' mail provider of one
// marketplace) and a single letter, as typed first.
LIST_CASE(RepeatedSearchBroadWord, p.status = records::OrderStatusFilter::All; p.search = "gmail");
LIST_CASE(RepeatedSearchBroadWordPriceSort, p.status = records::OrderStatusFilter::All; p.search = "gmail";
          p.tableFilters.price = SortFilterStatus::Down);
LIST_CASE(RepeatedSearchOneLetter, p.status = records::OrderStatusFilter::All; p.search = "k");

// Texts of first searches: typical ones (surnames, a first name with a town,
// products, an order number) and broad ones (first names, mail providers,
// cities, single letters as typed first). More of them than the list keeps
// of earlier searches (found ids, counters and sorted ids of at most 16), so
// that, taken in turn, each is a search the connection has not kept.
const std::vector<std::string>& typical_searches() {
  static const std::vector<std::string> texts{
      "nowak", "kowalska", "wiśniewski", "anna łódź", "świeca", "kubek", "lewandowska", "zieliński", "wójcik",
      "kamińska", "szymański", "herbata", "piotr gdańsk", "koc", "lampka", "plakat", "notes", "mydło", "5a00beef",
      "katarzyna poznań"};
  return texts;
}
const std::vector<std::string>& broad_searches() {
  static const std::vector<std::string> texts{"anna", "gmail", "k", "wp", "onet", "m", "warszawa", "p", "o2",
                                              "kraków", "a", "s", "ceramiczny", "w", "z", "d", "b", "t", "l", "j"};
  return texts;
}
// Both, interleaved: what a seller types in turn.
const std::vector<std::string>& any_searches() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> out;
    const auto& a = typical_searches();
    const auto& b = broad_searches();
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
      if (i < a.size()) out.push_back(a[i]);
      if (i < b.size()) out.push_back(b[i]);
    }
    return out;
  }();
  return texts;
}

// The first page of a search for `text` over all statuses, timed; false
// (and the benchmark stopped) when it fails.
bool timed_search(benchmark::State& state, CallTimes& times, Connection& conn, const std::string& text) {
  auto p = base();
  p.status = records::OrderStatusFilter::All;
  p.search = text;
  Result<records::OrdersPage> page = fail_message("not run");
  times.time([&] { page = orders::query_orders_page(conn, 1, p); });
  if (!page) {
    state.SkipWithError(page.error().full_text().c_str());
    return false;
  }
  benchmark::DoNotOptimize(page);
  return true;
}

// The first page of a search the connection has not seen: each call searches
// for another text than the calls before it, so that nothing found, counted
// or sorted for a text earlier is reused. (What the connection keeps of the
// data as a whole, the counter keys, stays: its first read is measured by
// the cases after a start and after a data change.)
void run_first_pages(benchmark::State& state, const std::vector<std::string>& searches) {
  auto& data = big();
  auto c = get_pooled_connection(data.db);
  std::size_t next = 0;
  CallTimes times;
  for (auto _ : state) {
    if (!timed_search(state, times, **c, searches[next++ % searches.size()])) return;
  }
  times.report(state);
}

void BM_OrdersPage_FirstPageTypicalSearch(benchmark::State& state) { run_first_pages(state, typical_searches()); }
BENCHMARK(BM_OrdersPage_FirstPageTypicalSearch)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_OrdersPage_FirstPageBroadSearch(benchmark::State& state) { run_first_pages(state, broad_searches()); }
BENCHMARK(BM_OrdersPage_FirstPageBroadSearch)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_OrdersPage_FirstPageAnySearch(benchmark::State& state) { run_first_pages(state, any_searches()); }
BENCHMARK(BM_OrdersPage_FirstPageAnySearch)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The first search after a start: each call on a connection opened just
// before it (untimed), so that nothing of the list is kept yet, neither of
// the search nor of the data (the counter keys); its statements are
// compiled too. The texts rotate as above, one-letter ones included.
void BM_OrdersPage_FirstSearchAfterStart(benchmark::State& state) {
  auto& data = big();
  const auto path = (data.dir / "vestrano.sqlite3").string();
  const auto& searches = any_searches();
  std::size_t next = 0;
  CallTimes times;
  for (auto _ : state) {
    state.PauseTiming();
    auto c = open_database_connection(path);
    if (!c) {
      state.SkipWithError(c.error().full_text().c_str());
      return;
    }
    state.ResumeTiming();
    if (!timed_search(state, times, **c, searches[next++ % searches.size()])) return;
    state.PauseTiming();
    c->reset();
    state.ResumeTiming();
  }
  times.report(state);
}
BENCHMARK(BM_OrdersPage_FirstSearchAfterStart)->Unit(benchmark::kMillisecond)->Iterations(40);

// The same with the helpers the command gives a search (the pool's idle
// connections read a one-letter search's found ids in parts, each helper on
// a thread of its own here): each call on a pool opened just before it
// (untimed), so that no connection has kept or compiled anything. The
// figures of the one-letter searches are reported apart (letter_).
void BM_OrdersPage_FirstSearchAfterStartWithHelpers(benchmark::State& state) {
  auto& data = big();
  const auto path = (data.dir / "vestrano.sqlite3").string();
  const auto& searches = any_searches();
  std::size_t next = 0;
  CallTimes times, letters;
  for (auto _ : state) {
    state.PauseTiming();
    auto pool = open_database_pool(path);
    if (!pool) {
      state.SkipWithError(pool.error().full_text().c_str());
      return;
    }
    std::optional<PooledConnection> c;
    {
      auto got = get_pooled_connection(*pool);
      if (!got) {
        state.SkipWithError(got.error().full_text().c_str());
        return;
      }
      c.emplace(std::move(*got));
    }
    std::mutex mutex;
    std::vector<std::thread> threads;
    const orders::FoundIdsHelpers helpers{*pool, [&](std::function<void()> part) {
                                            std::lock_guard lock(mutex);
                                            threads.emplace_back(std::move(part));
                                          }};
    const auto& text = searches[next++ % searches.size()];
    auto p = base();
    p.status = records::OrderStatusFilter::All;
    p.search = text;
    state.ResumeTiming();
    Result<records::OrdersPage> page = fail_message("not run");
    const auto before = times.wall_ms.size();
    times.time([&] { page = orders::query_orders_page(**c, 1, p, orders::kSearchScanThreshold, &helpers); });
    state.PauseTiming();
    if (orders::found_ids_read_in_parts(text)) {
      letters.wall_ms.push_back(times.wall_ms[before]);
      letters.cpu_ms.push_back(times.cpu_ms[before]);
    }
    {
      std::lock_guard lock(mutex);
      for (auto& thread : threads) thread.join();
    }
    c.reset();
    state.ResumeTiming();
    if (!page) {
      state.SkipWithError(page.error().full_text().c_str());
      return;
    }
  }
  times.report(state);
  state.counters["letter_p50_ms"] = CallTimes::percentile(letters.wall_ms, 0.50);
  state.counters["letter_p95_ms"] = CallTimes::percentile(letters.wall_ms, 0.95);
}
BENCHMARK(BM_OrdersPage_FirstSearchAfterStartWithHelpers)->Unit(benchmark::kMillisecond)->Iterations(80);

// The first search after the data changed (another connection saved an
// order's payment, status, courier and invoice flag, as a synchronisation
// does): what the connection kept of the data is stale, so the search
// cannot use it.
void BM_OrdersPage_FirstSearchAfterChange(benchmark::State& state) {
  auto& data = big();
  auto c = get_pooled_connection(data.db);
  auto writer = get_pooled_connection(data.db);
  const auto& searches = any_searches();
  std::size_t next = 0;
  std::int64_t changed = 1;
  CallTimes times;
  for (auto _ : state) {
    state.PauseTiming();
    changed = (changed + 7919) % static_cast<std::int64_t>(kOrders) + 1;
    auto written = (*writer)->execute(bench::kChangeOneOrder, {changed});
    if (!written) {
      state.SkipWithError(written.error().full_text().c_str());
      return;
    }
    state.ResumeTiming();
    if (!timed_search(state, times, **c, searches[next++ % searches.size()])) return;
  }
  times.report(state);
}
BENCHMARK(BM_OrdersPage_FirstSearchAfterChange)->Unit(benchmark::kMillisecond)->Iterations(40);

// What a search's first page pays once after every data change: reading the
// owner's counter keys (status, courier, account, invoice of every order)
// from the blocks the triggers keep.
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

// Synchronised batches of 5,000 orders saved into the 200,000-order
// database, one batch timed at a time.
constexpr std::size_t kBatch = 5000;

std::vector<std::pair<std::int64_t, orders::SyncedOrder>> on_accounts(const OrdersDb& data,
                                                                     std::vector<orders::SyncedOrder> orders) {
  std::vector<std::pair<std::int64_t, orders::SyncedOrder>> batch;
  for (std::size_t i = 0; i < orders.size(); ++i) batch.emplace_back(data.accounts[i % 4], std::move(orders[i]));
  return batch;
}

// New orders: every batch numbered after the one before it, the count kept
// across repetitions, so that each timed batch stores 5,000 orders the
// database has never held.
void BM_SaveSyncedBatch_NewOrders(benchmark::State& state) {
  auto& data = big();
  static std::size_t next_number = 1'000'000;
  auto c = get_pooled_connection(data.db);
  CallTimes times;
  for (auto _ : state) {
    state.PauseTiming();
    auto batch = on_accounts(data, fakes::generate_demo_orders(7, kBatch, next_number));
    next_number += kBatch;
    state.ResumeTiming();
    Result<orders::SyncedOrdersSaveResult> saved = fail_message("not run");
    times.time([&] { saved = orders::upsert_synced_orders(**c, 1, batch, {{data.accounts[0], "cursor"}}); });
    if (!saved || !saved->failed.empty() || saved->inserted != kBatch || saved->updated != 0) {
      state.SkipWithError("the batch did not store 5,000 new orders");
      return;
    }
  }
  times.report(state);
  state.counters["orders_per_s"] = 1000.0 * kBatch / CallTimes::percentile(times.wall_ms, 0.5);
  state.counters["cpu_orders_per_s"] = 1000.0 * kBatch / CallTimes::percentile(times.cpu_ms, 0.5);
}
BENCHMARK(BM_SaveSyncedBatch_NewOrders)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

// The same order as a marketplace reports it later: every field it may
// change changed (status one stage on, courier, buyer and address, lines,
// amounts, payment, invoice data, message, details and a new history entry);
// the platform id and the order's date stay. `fresh` gives the new texts.
orders::SyncedOrder changed_order(const orders::SyncedOrder& before, orders::SyncedOrder fresh, std::size_t round) {
  using orders::ShipmentStatus;
  fresh.external_id = before.external_id;
  fresh.ordered_at = before.ordered_at;
  switch (before.status) {
    case ShipmentStatus::Unpaid: fresh.status = ShipmentStatus::ToShip; break;
    case ShipmentStatus::ToShip: fresh.status = ShipmentStatus::Shipped; break;
    default: fresh.status = ShipmentStatus::Cancelled; break;
  }
  if (fresh.courier_code == before.courier_code) {
    fresh.courier_code = before.courier_code == "dpd" ? "dhl" : "dpd";
    fresh.courier_name = before.courier_code == "dpd" ? "DHL Parcel" : "DPD Kurier";
  }
  if (fresh.customer_name == before.customer_name) fresh.customer_name += " Nowak";
  if (fresh.customer_city == before.customer_city) fresh.customer_city += " Wielka";
  fresh.customer_email = fmt::format("{}.{}", round, fresh.customer_email.value_or("kupujacy@wp.test"));
  fresh.customer_phone = fmt::format("+48 5{:08}", round);
  fresh.delivery_street += fmt::format(" m. {}", round % 90 + 1);
  for (auto& item : fresh.items) item.quantity += 1;
  std::int64_t total = 0;
  for (const auto& item : fresh.items) total += item.quantity * item.unit_price_minor;
  fresh.delivery_cost_minor = before.delivery_cost_minor + 100;
  fresh.amount_minor = total + fresh.delivery_cost_minor;
  fresh.has_payment = !before.has_payment;
  fresh.payment_status = fresh.has_payment ? "paid" : "refunded";
  fresh.paid_at = before.ordered_at;
  fresh.paid_amount_minor = fresh.amount_minor;
  fresh.transaction_id = fmt::format("TX{}-{}", round, before.external_id.substr(0, 8));
  fresh.has_invoice = !before.has_invoice;
  fresh.invoice_company = fmt::format("{} sp. z o.o.", fresh.customer_name);
  fresh.invoice_tax_id = "5252248481";
  fresh.invoice_name = fresh.customer_name;
  fresh.invoice_street = fresh.delivery_street;
  fresh.invoice_postal_code = fresh.delivery_postal_code;
  fresh.invoice_city = fresh.delivery_city;
  fresh.invoice_country = "PL";
  fresh.buyer_message = fmt::format("Zmiana {}: proszę o wysyłkę do paczkomatu.", round);
  fresh.extra["revision"] = std::to_string(round);
  fresh.history = before.history;
  fresh.history.push_back({before.ordered_at.substr(0, 19) + fmt::format(".{:03}Z", round % 1000),
                           "orderDetails.history.events.paid", std::string("Płatność online")});
  return fresh;
}

// The same order as a sync usually brings it back: paid and one stage on,
// a line's quantity raised (and the amounts with it), a new history entry;
// the buyer, the address and the lines' offers, names and SKUs stay.
orders::SyncedOrder settled_order(const orders::SyncedOrder& before, std::size_t round) {
  using orders::ShipmentStatus;
  orders::SyncedOrder after = before;
  switch (before.status) {
    case ShipmentStatus::Unpaid: after.status = ShipmentStatus::ToShip; break;
    case ShipmentStatus::ToShip: after.status = ShipmentStatus::Shipped; break;
    default: after.status = ShipmentStatus::Cancelled; break;
  }
  if (!after.items.empty()) after.items.front().quantity += 1;
  std::int64_t total = 0;
  for (const auto& item : after.items) total += item.quantity * item.unit_price_minor;
  after.amount_minor = total + after.delivery_cost_minor;
  after.has_payment = true;
  after.payment_status = "paid";
  after.paid_at = before.ordered_at;
  after.paid_amount_minor = after.amount_minor;
  after.transaction_id = fmt::format("TX{}-{}", round, before.external_id.substr(0, 8));
  after.history.push_back({before.ordered_at.substr(0, 19) + fmt::format(".{:03}Z", round % 1000),
                           "orderDetails.history.events.paid", std::string("Płatność online")});
  return after;
}

// Changed orders: batches of 5,000 orders stored before (untimed), each
// timed batch reporting every one of them with every changeable field
// changed from what the database holds. The store's log is copied back
// before the batch is timed, as it is long before the next run of a
// synchronisation; a batch beside the checkpoint of the write before it is
// the back-to-back case below.
void BM_SaveSyncedBatch_ChangedOrders(benchmark::State& state) {
  auto& data = big();
  static std::size_t next_number = 5'000'000;
  static std::uint32_t round = 0;
  auto c = get_pooled_connection(data.db);
  CallTimes times;
  for (auto _ : state) {
    state.PauseTiming();
    auto before = fakes::generate_demo_orders(11, kBatch, next_number);
    auto stored = orders::upsert_synced_orders(**c, 1, on_accounts(data, before), {});
    if (!stored || stored->inserted != kBatch) {
      state.SkipWithError("the orders to change were not stored");
      return;
    }
    auto fresh = fakes::generate_demo_orders(1000 + ++round, kBatch, next_number);
    next_number += kBatch;
    std::vector<orders::SyncedOrder> after;
    for (std::size_t i = 0; i < kBatch; ++i) after.push_back(changed_order(before[i], std::move(fresh[i]), round));
    auto batch = on_accounts(data, std::move(after));
    if (auto checkpointer = wal_checkpointer_of(**c)) checkpointer->wait_idle();
    state.ResumeTiming();
    Result<orders::SyncedOrdersSaveResult> saved = fail_message("not run");
    times.time([&] { saved = orders::upsert_synced_orders(**c, 1, batch, {{data.accounts[0], "cursor"}}); });
    if (!saved || !saved->failed.empty() || saved->updated != kBatch || saved->inserted != 0) {
      state.SkipWithError("the batch did not change 5,000 stored orders");
      return;
    }
  }
  times.report(state);
  state.counters["orders_per_s"] = 1000.0 * kBatch / CallTimes::percentile(times.wall_ms, 0.5);
  state.counters["cpu_orders_per_s"] = 1000.0 * kBatch / CallTimes::percentile(times.cpu_ms, 0.5);
}
BENCHMARK(BM_SaveSyncedBatch_ChangedOrders)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

// The pages a connection has written since the last call (to the log, at
// its commits): what a batch costs the disk and the checkpointer.
int pages_written(Connection& c) {
  int now = 0, highest = 0;
  sqlite3_db_status(c.handle(), SQLITE_DBSTATUS_CACHE_WRITE, &now, &highest, 1);
  return now;
}

// Saves the changed batches one after another, each timed, and reports them.
void save_changed_batches(benchmark::State& state, PooledConnection& c,
                          std::vector<std::vector<std::pair<std::int64_t, orders::SyncedOrder>>>& batches) {
  CallTimes times;
  std::vector<double> pages;
  std::size_t next = 0;
  for (auto _ : state) {
    if (next == batches.size()) {
      state.SkipWithError("more repetitions than prepared batches");
      return;
    }
    const auto& batch = batches[next++];
    Result<orders::SyncedOrdersSaveResult> saved = fail_message("not run");
    (void)pages_written(*c);
    times.time([&] { saved = orders::upsert_synced_orders(*c, 1, batch, {{big().accounts[0], "cursor"}}); });
    pages.push_back(pages_written(*c));
    if (!saved || !saved->failed.empty() || saved->updated != batch.size() || saved->inserted != 0) {
      state.SkipWithError("the batch did not change every stored order it reported");
      return;
    }
  }
  times.report(state);
  state.counters["pages_p50"] = CallTimes::percentile(pages, 0.5);
  state.counters["orders_per_s"] = 1000.0 * kBatch / CallTimes::percentile(times.wall_ms, 0.5);
  state.counters["cpu_orders_per_s"] = 1000.0 * kBatch / CallTimes::percentile(times.cpu_ms, 0.5);
}

constexpr std::size_t kBackToBackBatches = 8;

// Changed orders saved back to back: batches of orders stored a moment
// before, saved one right after the other, so that each runs beside the
// checkpoint that the one before it started.
void BM_SaveSyncedBatch_ChangedOrdersBackToBack(benchmark::State& state) {
  auto& data = big();
  static std::size_t next_number = 8'000'000;
  auto c = get_pooled_connection(data.db);
  std::vector<std::vector<std::pair<std::int64_t, orders::SyncedOrder>>> batches;
  for (std::size_t b = 0; b < kBackToBackBatches; ++b) {
    auto before = fakes::generate_demo_orders(13, kBatch, next_number);
    auto stored = orders::upsert_synced_orders(**c, 1, on_accounts(data, before), {});
    if (!stored || stored->inserted != kBatch) {
      state.SkipWithError("the orders to change were not stored");
      return;
    }
    auto fresh = fakes::generate_demo_orders(3000 + static_cast<std::uint32_t>(b), kBatch, next_number);
    next_number += kBatch;
    std::vector<orders::SyncedOrder> after;
    for (std::size_t i = 0; i < kBatch; ++i) after.push_back(changed_order(before[i], std::move(fresh[i]), 900 + b));
    batches.push_back(on_accounts(data, std::move(after)));
  }
  save_changed_batches(state, *c, batches);
}
BENCHMARK(BM_SaveSyncedBatch_ChangedOrdersBackToBack)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kBackToBackBatches);

// Batches of orders spread over the whole 200,000 (as a sync of older
// orders reports them), each as it was seeded with every changeable field
// changed; every batch and every case takes orders no batch changed before.
// The settled batches take theirs from the other end.
struct SpreadOrders {
  std::vector<orders::SyncedOrder> seeded = fakes::generate_demo_orders(42, kOrders);
  std::vector<std::size_t> order;  // the seeded positions in a random order
  std::size_t next = 0;
  std::size_t back = 0;  // the settled batches take orders from here down
  SpreadOrders() {
    order.resize(seeded.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(77));
    back = order.size();
  }
  // The next `kBatch` seeded orders, changed, on their accounts.
  std::vector<std::pair<std::int64_t, orders::SyncedOrder>> next_batch(const OrdersDb& data, std::uint32_t round) {
    auto fresh = fakes::generate_demo_orders(5000 + round, kBatch, 9'000'000);
    std::vector<std::pair<std::int64_t, orders::SyncedOrder>> batch;
    for (std::size_t i = 0; i < kBatch && next < order.size(); ++i) {
      const auto at = order[next++];
      batch.emplace_back(data.accounts[at % 4], changed_order(seeded[at], std::move(fresh[i]), round));
      seeded[at] = batch.back().second;
    }
    return batch;
  }
  // The next `kBatch` orders from the other end of the random order,
  // settled (see settled_order). Once the two ends meet, an order changed
  // before is settled from what it became (`seeded` follows each batch).
  std::vector<std::pair<std::int64_t, orders::SyncedOrder>> next_settled_batch(const OrdersDb& data,
                                                                               std::uint32_t round) {
    std::vector<std::pair<std::int64_t, orders::SyncedOrder>> batch;
    for (std::size_t i = 0; i < kBatch && back > 0; ++i) {
      const auto at = order[--back];
      batch.emplace_back(data.accounts[at % 4], settled_order(seeded[at], round));
      seeded[at] = batch.back().second;
    }
    return batch;
  }
};

SpreadOrders& spread() {
  static SpreadOrders instance;
  return instance;
}

// The timed batches of one spread case, their rounds from `first_round` on:
// changed orders, or settled ones.
std::vector<std::vector<std::pair<std::int64_t, orders::SyncedOrder>>> spread_batches(std::uint32_t first_round,
                                                                                      bool settled) {
  std::vector<std::vector<std::pair<std::int64_t, orders::SyncedOrder>>> batches;
  for (std::uint32_t b = 0; b < kBackToBackBatches; ++b)
    batches.push_back(settled ? spread().next_settled_batch(big(), first_round + b)
                              : spread().next_batch(big(), first_round + b));
  return batches;
}

void BM_SaveSyncedBatch_ChangedOrdersSpread(benchmark::State& state) {
  auto c = get_pooled_connection(big().db);
  auto batches = spread_batches(100, false);
  save_changed_batches(state, *c, batches);
}
BENCHMARK(BM_SaveSyncedBatch_ChangedOrdersSpread)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kBackToBackBatches);

// The same spread with the change a sync usually brings (settled_order):
// nothing searched changes.
void BM_SaveSyncedBatch_SettledOrdersSpread(benchmark::State& state) {
  auto c = get_pooled_connection(big().db);
  auto batches = spread_batches(400, true);
  save_changed_batches(state, *c, batches);
}
BENCHMARK(BM_SaveSyncedBatch_SettledOrdersSpread)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kBackToBackBatches);

// The yardsticks for the two cases above (`settled`: the second): the same
// kind of batch written as plain statements, one UPDATE of the order's row by its platform id for
// each order (every column the save writes on the row, the searched texts
// included), in one transaction, with nothing read first and the lines,
// details and history left alone. The connection is set as the save sets
// it for a batch: the same durability (the commit does not wait for the
// disk), the batch's page cache and statement journals in memory, and the
// log's copy into the database file left to the checkpointer; so the two
// differ only in what they write. Each timed batch takes orders no batch
// changed before.
void bare_updates(benchmark::State& state, PooledConnection& c, std::uint32_t first_round, bool settled = false) {
  const auto batches = spread_batches(first_round, settled);
  CallTimes times;
  std::vector<double> pages;
  std::size_t next = 0;
  for (auto _ : state) {
    if (next == batches.size()) {
      state.SkipWithError("more repetitions than prepared batches");
      return;
    }
    const auto& batch = batches[next++];
    Status done;
    std::int64_t changed = 0;
    (void)pages_written(*c);
    times.time([&] {
      done = [&]() -> Status {
        if (auto s = c->execute_batch("PRAGMA temp_store = MEMORY; PRAGMA cache_size = -262144"); !s) return s;
        DeferredCheckpoint checkpoint_later(*c);
        if (auto s = c->execute_batch("PRAGMA synchronous = NORMAL; BEGIN IMMEDIATE"); !s) return s;
        auto update = c->prepare(
            "UPDATE orders SET status = ?3, courier_code = ?4, courier_name = ?5, customer_name = ?6, "
            "customer_city = ?7, customer_email = ?8, amount_minor = ?9, currency = ?10, has_payment = ?11, "
            "has_invoice = ?12 WHERE owner_id = 1 AND account_id = ?1 AND external_id = ?2");
        if (!update) return fail(std::move(update.error()));
        for (const auto& [account, o] : batch) {
          const db::Param values[] = {account,         o.external_id,    code(o.status), o.courier_code,
                                      o.courier_name,  o.customer_name,  o.customer_city, o.customer_email,
                                      o.amount_minor,  o.currency,       o.has_payment,   o.has_invoice};
          if (auto b = update->bind(values); !b) return b;
          if (auto s = update->step(); !s) return fail(std::move(s.error()));
          changed += sqlite3_changes(c->handle());
          update->reset();
        }
        if (auto s = c->execute_batch("COMMIT; PRAGMA synchronous = FULL; PRAGMA temp_store = DEFAULT"); !s) return s;
        return c->execute_batch(kPoolCacheSize);
      }();
    });
    pages.push_back(pages_written(*c));
    if (!done) {
      state.SkipWithError(done.error().full_text().c_str());
      return;
    }
    if (changed != static_cast<std::int64_t>(batch.size())) {
      state.SkipWithError("the update did not change every order of the batch");
      return;
    }
  }
  times.report(state);
  state.counters["pages_p50"] = CallTimes::percentile(pages, 0.5);
  state.counters["orders_per_s"] = 1000.0 * kBatch / CallTimes::percentile(times.wall_ms, 0.5);
  state.counters["cpu_orders_per_s"] = 1000.0 * kBatch / CallTimes::percentile(times.cpu_ms, 0.5);
}

// On the program's own database: the triggers on orders fire as for any
// writer outside a synchronisation batch.
void BM_BareSqliteUpdate_ChangedOrdersSpread(benchmark::State& state) {
  auto c = get_pooled_connection(big().db);
  bare_updates(state, *c, 200);
}
BENCHMARK(BM_BareSqliteUpdate_ChangedOrdersSpread)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kBackToBackBatches);

void BM_BareSqliteUpdate_SettledOrdersSpread(benchmark::State& state) {
  auto c = get_pooled_connection(big().db);
  bare_updates(state, *c, 500, true);
}
BENCHMARK(BM_BareSqliteUpdate_SettledOrdersSpread)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kBackToBackBatches);

// A byte copy of the program's database (the same rows, indexes and pages)
// with every trigger on orders dropped: what the same statement costs SQLite
// when nothing but the table and its indexes is written.
struct TriggerFreeCopy {
  std::filesystem::path dir;
  Db db;
  TriggerFreeCopy() {
    auto& data = big();
    dir = data.dir / "trigger-free";
    std::filesystem::create_directories(dir);
    {
      auto c = get_pooled_connection(data.db);
      if (auto checkpointer = wal_checkpointer_of(**c)) checkpointer->wait_idle();
      // The whole log copied back, so that the database file alone holds everything.
      auto busy = query_one_row(**c, "PRAGMA wal_checkpoint(TRUNCATE)", {},
                                [](const Row& row) { return row.column_i64(0); });
      if (!busy || *busy != 0) std::abort();
    }
    std::filesystem::copy_file(data.dir / "vestrano.sqlite3", dir / "vestrano.sqlite3",
                               std::filesystem::copy_options::overwrite_existing);
    db = *open_database_pool((dir / "vestrano.sqlite3").string());
    auto c = get_pooled_connection(db);
    auto names = query_row_list(**c, "SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'orders'",
                                {}, [](const Row& row) { return row.column_text(0); });
    for (const auto& name : names.value_or(std::vector<std::string>{})) {
      std::string quoted = "\"";
      for (char ch : name) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
      (void)(*c)->execute_batch("DROP TRIGGER " + quoted + "\"");
    }
  }
};

TriggerFreeCopy& trigger_free() {
  static TriggerFreeCopy copy;
  return copy;
}

void bare_updates_without_triggers(benchmark::State& state, std::uint32_t first_round, bool settled) {
  auto c = get_pooled_connection(trigger_free().db);
  auto left = query_one_row(**c, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'orders'",
                            {}, [](const Row& row) { return row.column_i64(0); });
  if (!left || *left != 0) {
    state.SkipWithError("the copy still has triggers on orders");
    return;
  }
  bare_updates(state, *c, first_round, settled);
}

void BM_BareSqliteUpdate_ChangedOrdersSpreadNoTriggers(benchmark::State& state) {
  bare_updates_without_triggers(state, 300, false);
}
BENCHMARK(BM_BareSqliteUpdate_ChangedOrdersSpreadNoTriggers)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kBackToBackBatches);

void BM_BareSqliteUpdate_SettledOrdersSpreadNoTriggers(benchmark::State& state) {
  bare_updates_without_triggers(state, 600, true);
}
BENCHMARK(BM_BareSqliteUpdate_SettledOrdersSpreadNoTriggers)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kBackToBackBatches);

}  // namespace
// Searched deep pages when each call follows a change of one order's
// searched text (another connection adds " Anna" to a customer's name or
// takes it away, untimed, before the call; the order's write changes
// nothing else), each call another order far from the last.
void run_searched_pages_after_name_change(benchmark::State& state, ListSort sort, Depth depth) {
  auto& data = big();
  auto c = get_pooled_connection(data.db);
  auto writer = get_pooled_connection(data.db);
  const auto deep = deep_filters_in(state, **c, sort, true);
  if (!deep) return;
  std::int64_t renamed = 11;
  time_pages(state, **c, false, 5, [&](std::size_t call) {
    renamed = (renamed + 7919) % static_cast<std::int64_t>(kOrders) + 1;
    auto written = (*writer)->execute(
        "UPDATE orders SET customer_name = CASE WHEN customer_name LIKE '% Anna' "
        "THEN substr(customer_name, 1, length(customer_name) - 5) ELSE customer_name || ' Anna' END "
        "WHERE id = ?1 AND owner_id = 1",
        {renamed});
    if (!written) state.SkipWithError(written.error().full_text().c_str());
    return deep->page_at(call, depth);
  });
}
void BM_OrdersDeepPage_Date_Search_Middle_AfterNameChange(benchmark::State& state) {
  run_searched_pages_after_name_change(state, ListSort::Date, Depth::Middle);
}
BENCHMARK(BM_OrdersDeepPage_Date_Search_Middle_AfterNameChange)->Unit(benchmark::kMillisecond)->Iterations(48);
void BM_OrdersDeepPage_PriceDown_Search_Last_AfterNameChange(benchmark::State& state) {
  run_searched_pages_after_name_change(state, ListSort::PriceDown, Depth::Last);
}
BENCHMARK(BM_OrdersDeepPage_PriceDown_Search_Last_AfterNameChange)->Unit(benchmark::kMillisecond)->Iterations(48);

// A middle page on a pool's connection other than the first, after the
// first one has already read the keys that page needs: the case of a
// program whose next command lands on another connection. Each round opens
// a new pool on the same file (untimed), reads the page on its first
// connection (untimed), then times the same page on its second connection;
// with a change, an order's amount is written between the two.
// `key_bytes_per_order` is the sort keys' memory over the pool's four
// connections after a round, per order.
void run_second_pool_connection_pages(benchmark::State& state, ListSort sort, bool searched, bool changed) {
  auto& data = big();
  auto pages = middle_pages(state, sort, searched);
  if (!pages) return;
  const auto& filters = pages->filters;
  const auto& middles = pages->middles;
  const auto path = (data.dir / "vestrano.sqlite3").string();
  CallTimes times;
  std::size_t call = 0;
  double key_bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto pool = open_database_pool(path);
    if (!pool) {
      state.SkipWithError(pool.error().full_text().c_str());
      return;
    }
    auto first = get_pooled_connection(*pool);
    auto second = get_pooled_connection(*pool);
    if (!first || !second) {
      state.SkipWithError("no pool connection");
      return;
    }
    const auto at = call % filters.size();
    auto p = filters[at];
    p.pageIndex = middles[at];
    if (auto warm = orders::query_orders_page(**first, 1, p); !warm) {
      state.SkipWithError(warm.error().full_text().c_str());
      return;
    }
    if (changed) {
      // Up on even calls, back down on odd ones: the data ends as it began.
      const auto id = static_cast<std::int64_t>((call / 2 * 7919) % kOrders + 1);
      auto written = (*first)->execute("UPDATE orders SET amount_minor = amount_minor + ?1 WHERE id = ?2",
                                       {std::int64_t{call % 2 == 0 ? 1 : -1}, id});
      if (!written) {
        state.SkipWithError(written.error().full_text().c_str());
        return;
      }
    }
    ++call;
    state.ResumeTiming();
    Result<records::OrdersPage> page = fail_message("not run");
    times.time([&] { page = orders::query_orders_page(**second, 1, p); });
    if (!page) {
      state.SkipWithError(page.error().full_text().c_str());
      return;
    }
    benchmark::DoNotOptimize(page);
    state.PauseTiming();
    // The sort keys each of the pool's connections holds now, each copy once.
    std::vector<std::shared_ptr<const orders::SortKeys>> held;
    {
      auto third = get_pooled_connection(*pool);
      auto fourth = get_pooled_connection(*pool);
      for (Connection* conn : {&**first, &**second, &**third, &**fourth}) {
        auto memory = orders::list_memory(*conn);
        if (!memory || !*memory) continue;
        auto keys = orders::sort_keys(*conn, **memory, 1);
        if (keys && std::find(held.begin(), held.end(), *keys) == held.end()) held.push_back(*keys);
      }
    }
    std::size_t bytes = 0;
    for (const auto& keys : held)
      bytes += keys->days.size() * sizeof(std::uint32_t) + keys->values.size() * sizeof(std::int64_t) +
               keys->amounts.size() * sizeof(std::int64_t) + keys->names.size() * sizeof(std::uint32_t);
    key_bytes = static_cast<double>(bytes) / static_cast<double>(kOrders);
    state.ResumeTiming();
  }
  times.report(state);
  state.counters["key_bytes_per_order"] = key_bytes;
}

void BM_OrdersDeepPage_SecondPoolConnection_Date_Search_Middle(benchmark::State& state) {
  run_second_pool_connection_pages(state, ListSort::Date, true, false);
}
BENCHMARK(BM_OrdersDeepPage_SecondPoolConnection_Date_Search_Middle)->Unit(benchmark::kMillisecond)->Iterations(24);
void BM_OrdersDeepPage_SecondPoolConnection_PriceDown_Filters_Middle(benchmark::State& state) {
  run_second_pool_connection_pages(state, ListSort::PriceDown, false, false);
}
BENCHMARK(BM_OrdersDeepPage_SecondPoolConnection_PriceDown_Filters_Middle)->Unit(benchmark::kMillisecond)->Iterations(24);
void BM_OrdersDeepPage_SecondPoolConnection_PriceDown_Filters_Middle_AfterChange(benchmark::State& state) {
  run_second_pool_connection_pages(state, ListSort::PriceDown, false, true);
}
BENCHMARK(BM_OrdersDeepPage_SecondPoolConnection_PriceDown_Filters_Middle_AfterChange)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(24);

BENCHMARK_MAIN();
