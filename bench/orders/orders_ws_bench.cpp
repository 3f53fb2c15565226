// The orders list page as the front end asks for it: the command over the
// loopback WebSocket of the program started in this process, on 250,000
// generated orders, under each filter of the screen, deep pages of each
// sort, and the first page of searches never seen before: in turn on a
// running program, as the first command after a start and as the first
// after a change of the data, and
// with other lists (orders, offers, invoices) opened between the searches,
// over the WebSocket and beside it in this process.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>

#include <nlohmann/json.hpp>

#include "common/bench_program.hpp"
#include "common/busy_loops.hpp"
#include "core/json/json.hpp"
#include "db/jobs.hpp"
#include "db/pool.hpp"
#include "db/repository/invoices/invoices_page.hpp"
#include "db/repository/offers/offers_table.hpp"
#include "db/repository/orders/orders_list.hpp"
#include "db/repository/orders/orders_sync.hpp"
#include "db/sqlite.hpp"
#include "db/wal_checkpoint.hpp"
#include "fakes/demo_orders.hpp"
#include "invoices/invoices_bench_common.hpp"
#include "offers/offers_bench_common.hpp"
#include "orders_bench_common.hpp"

namespace {

using namespace vestrano;
using Json = nlohmann::json;

constexpr std::size_t kOrders = 250000;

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

// Deep pages as the front end asks for them: the first, the twentieth, a
// middle and the last page of each sort, the filter taken in turn from the
// tabs, a channel, a courier and the invoice switch, each call another page
// of its filter than the call before with it (the middle moves on by one
// each round, the last alternates with the one before it).
enum class Depth { First, Twentieth, Middle, Last };

void BM_OrdersCommand_DeepPage(benchmark::State& state, const char* sort, const char* direction, Depth depth) {
  auto& p = program();
  std::vector<Json> filters;
  auto add = [&](auto&& change) {
    auto q = base();
    q["status"] = "all";
    if (*sort) q["tableFilters"][sort] = direction;
    change(q);
    filters.push_back(q);
  };
  add([](Json&) {});
  add([](Json& q) { q["status"] = "to-ship"; });
  add([](Json& q) { q["status"] = "shipped"; });
  add([](Json& q) { q["channel"] = Json::array({{{"platform", "erli"}, {"account", "sklep"}}}); });
  add([](Json& q) { q["courier"] = "dpd"; });
  add([](Json& q) { q["tableFilters"]["invoiceOnly"] = true; });
  std::vector<std::uint64_t> pages;
  for (const auto& q : filters) {
    auto answer = p.client->invoke("fetch_orders_page_data_by_filters", {{"params", q}});
    if (!answer.ok) {
      state.SkipWithError(answer.value.dump().c_str());
      return;
    }
    pages.push_back(std::max<std::uint64_t>(1, (answer.value.at("total").get<std::uint64_t>() + 49) / 50));
  }
  Times times;
  std::size_t call = 0;
  for (auto _ : state) {
    const auto at = call % filters.size();
    const auto round = call / filters.size();
    ++call;
    auto q = filters[at];
    const auto n = pages[at];
    switch (depth) {
      case Depth::First: q["pageIndex"] = 0; break;
      case Depth::Twentieth: q["pageIndex"] = std::min<std::uint64_t>(20, n - 1); break;
      case Depth::Middle: q["pageIndex"] = std::min<std::uint64_t>(n / 2 + round, n - 1); break;
      case Depth::Last: q["pageIndex"] = n - 1 - (n > 1 ? round % 2 : 0); break;
    }
    if (!timed_command(state, p, q, times)) return;
  }
  report(state, times);
}
BENCHMARK_CAPTURE(BM_OrdersCommand_DeepPage, Date_First, "", "", Depth::First)->Iterations(36)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OrdersCommand_DeepPage, Date_Twentieth, "", "", Depth::Twentieth)->Iterations(36)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OrdersCommand_DeepPage, Date_Middle, "", "", Depth::Middle)->Iterations(36)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OrdersCommand_DeepPage, Date_Last, "", "", Depth::Last)->Iterations(36)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OrdersCommand_DeepPage, PriceDown_Middle, "price", "Down", Depth::Middle)->Iterations(36)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OrdersCommand_DeepPage, PriceDown_Last, "price", "Down", Depth::Last)->Iterations(36)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OrdersCommand_DeepPage, StatusUp_Middle, "status", "Up", Depth::Middle)->Iterations(36)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OrdersCommand_DeepPage, CourierDown_Last, "courier", "Down", Depth::Last)->Iterations(36)->UseRealTime()->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_OrdersCommand_FirstSearchAfterStart)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(120);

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
BENCHMARK(BM_OrdersCommand_FirstSearchAfterChange)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(120);

// "ko" (the first letters of a word many customers' names share) on the
// first and the sixth page, each call right after another connection
// renamed one order's customer (" Anna" added or taken away by turns,
// untimed: the order's searched text changes); quiet and beside two busy
// loops per core (argument 1). Reported apart: the first call after a start
// and a recount after a gap (every block of the search's stamps moved, as
// after a sync of many orders: the kept found orders are read whole again).
void BM_OrdersCommand_KoAfterRename(benchmark::State& state) {
  auto& p = program();
  const bench::BusyLoops busy(state.range(1) == 1);
  auto params = search_params("ko");
  params["pageIndex"] = state.range(0);
  Times first, recount, times;
  p.restart();
  if (!timed_command(state, p, params, first)) return;
  std::int64_t renamed = 11;
  for (auto _ : state) {
    state.PauseTiming();
    if (recount.wall_ms.size() < 3) {
      auto gap = p.connection()->execute(
          "UPDATE orders_search_blocks SET stamp = (SELECT max(stamp) FROM orders_search_blocks) + 1");
      if (!gap) {
        state.SkipWithError(gap.error().full_text().c_str());
        return;
      }
      if (!timed_command(state, p, params, recount)) return;
    }
    renamed = (renamed + 7919) % static_cast<std::int64_t>(kOrders) + 1;
    {
      auto written = p.connection()->execute(
          "UPDATE orders SET customer_name = CASE WHEN customer_name LIKE '% Anna' "
          "THEN substr(customer_name, 1, length(customer_name) - 5) ELSE customer_name || ' Anna' END "
          "WHERE id = ?1 AND owner_id = 1",
          {renamed});
      if (!written) {
        state.SkipWithError(written.error().full_text().c_str());
        return;
      }
    }
    state.ResumeTiming();
    if (!timed_command(state, p, params, times)) return;
  }
  report(state, times);
  state.counters["first_ms"] = first.wall_ms.front();
  state.counters["recount_p50_ms"] = percentile(recount.wall_ms, 0.5);
  state.counters["busy_loops"] = static_cast<double>(busy.loops());
}
BENCHMARK(BM_OrdersCommand_KoAfterRename)
    ->ArgsProduct({{0, 5}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(60);

// The other lists a seller opens between two searches: the orders list under
// other tabs, filters and sorts and on later pages, the offers page (tabs,
// sorts, a search) and the invoices page. Their data (100,000 offers and
// 100,000 invoices) is added to the program's orders once, before the first
// case that needs it.
struct OtherList {
  std::string command;
  Json params;
};

const std::vector<OtherList>& other_lists() {
  static const std::vector<OtherList> lists = [] {
    auto& p = program();
    std::int64_t invoices_account = 0;
    {
      auto conn = p.connection();
      bench::seed_offers(*conn, p.accounts, 100'000);
      invoices_account = bench::seed_invoices(*conn, 100'000);
      if (auto checkpointer = db::wal_checkpointer_of(*conn)) checkpointer->wait_idle();
    }
    std::vector<OtherList> out;
    auto orders = [&](auto&& change) {
      auto params = base();
      change(params);
      out.push_back({"fetch_orders_page_data_by_filters", params});
    };
    auto offers = [&](const char* status, const char* sort, const char* direction, int page, const char* search) {
      Json params = {{"status", status}, {"channel", Json::array()}, {"search", search}, {"pageSize", 50},
                     {"pageIndex", page},
                     {"tableFilters", {{"price", "None"}, {"quantity", "None"}, {"updatedAt", "None"}}}};
      if (*sort) params["tableFilters"][sort] = direction;
      out.push_back({"fetch_offers_page_data_by_filters", params});
    };
    auto invoices = [&](const char* status, int page) {
      out.push_back({"get_invoices_page",
                     {{"params",
                       {{"accountId", invoices_account}, {"subject", "sales"}, {"invoiceTypes", Json::array({"Vat", "Kor"})},
                        {"status", status}, {"search", ""}, {"pageSize", 50}, {"pageIndex", page}}}}});
    };
    orders([](Json& q) { q["status"] = "shipped"; q["pageIndex"] = 3; });
    offers("all", "", "", 0, "");
    orders([](Json& q) { q["courier"] = "dpd"; });
    invoices("all", 0);
    orders([](Json& q) { q["status"] = "all"; q["tableFilters"]["price"] = "Down"; });
    offers("active", "price", "Up", 2, "");
    orders([](Json& q) { q["channel"] = Json::array({{{"platform", "erli"}, {"account", "sklep"}}}); });
    offers("all", "", "", 0, "kub");
    orders([](Json& q) { q["status"] = "all"; q["tableFilters"]["status"] = "Up"; q["pageIndex"] = 20; });
    invoices("accepted", 5);
    orders([](Json& q) { q["tableFilters"]["invoiceOnly"] = true; });
    offers("sold-out", "updatedAt", "Down", 0, "");
    for (auto& list : out)
      if (list.command != "get_invoices_page") list.params = Json{{"params", list.params}};
    return out;
  }();
  return lists;
}

// Between two new searches, this many other lists.
constexpr std::size_t kListsBetween = 3;

void report_searches_between(benchmark::State& state, const Times& searched, const Times& others) {
  report(state, searched);
  state.counters["others_p50_ms"] = percentile(others.wall_ms, 0.50);
  state.counters["others_p95_ms"] = percentile(others.wall_ms, 0.95);
}

// New searches with other lists between them, over the WebSocket: each
// search's first page is timed (the figures), then three other lists are
// opened (timed apart, the others_ figures).
void BM_OrdersCommand_NewSearchBetweenOtherLists(benchmark::State& state) {
  auto& p = program();
  const auto& lists = other_lists();
  std::size_t next = 0, other = 0;
  Times searched, others;
  for (auto _ : state) {
    if (!timed_command(state, p, search_params(searches()[next++ % searches().size()]), searched)) return;
    for (std::size_t i = 0; i < kListsBetween; ++i) {
      const auto& list = lists[other++ % lists.size()];
      const auto start = std::chrono::steady_clock::now();
      auto answer = p.client->invoke(list.command, list.params);
      others.wall_ms.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      if (!answer.ok) {
        state.SkipWithError(answer.value.dump().c_str());
        return;
      }
    }
  }
  report_searches_between(state, searched, others);
}
BENCHMARK(BM_OrdersCommand_NewSearchBetweenOtherLists)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

// The same lists read in this process, beside the WebSocket: each call
// checks a connection out of the program's pool, as a command's job does,
// and reads its page on this thread. The difference to the case above is
// the command's way there and back.
bool read_in_process(benchmark::State& state, Program& p, const OtherList& list) {
  auto conn = p.connection();
  const Json& args = list.params.at("params");
  auto failed = [&](const AppError& error) {
    state.SkipWithError(error.full_text().c_str());
    return false;
  };
  if (list.command == "fetch_orders_page_data_by_filters") {
    auto params = json::read<records::GetOrdersParams>(args);
    if (!params) return failed(AppError::message("params"));
    auto page = db::orders::query_orders_page(*conn, 1, *params);
    if (!page) return failed(page.error());
    benchmark::DoNotOptimize(json::write_text(*page));
  } else if (list.command == "fetch_offers_page_data_by_filters") {
    auto params = json::read<records::GetOffersParams>(args);
    if (!params) return failed(AppError::message("params"));
    auto page = db::offers::fetch_offers_page(*conn, 1, *params);
    if (!page) return failed(page.error());
    benchmark::DoNotOptimize(json::write_text(*page));
  } else {
    auto params = json::read<records::GetInvoicesParams>(args);
    if (!params) return failed(AppError::message("params"));
    auto page = db::invoices::query_invoices_page(*conn, 1, *params);
    if (!page) return failed(page.error());
    benchmark::DoNotOptimize(json::write_text(*page));
  }
  return true;
}

void BM_OrdersPage_NewSearchBetweenOtherLists(benchmark::State& state) {
  auto& p = program();
  const auto& lists = other_lists();
  std::size_t next = 0, other = 0;
  Times searched, others;
  auto timed = [&](Times& times, const OtherList& list) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu = process_cpu_ms();
    const bool ok = read_in_process(state, p, list);
    times.cpu_ms.push_back(process_cpu_ms() - cpu);
    times.wall_ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    return ok;
  };
  for (auto _ : state) {
    const OtherList search{"fetch_orders_page_data_by_filters",
                           Json{{"params", search_params(searches()[next++ % searches().size()])}}};
    if (!timed(searched, search)) return;
    for (std::size_t i = 0; i < kListsBetween; ++i)
      if (!timed(others, lists[other++ % lists.size()])) return;
  }
  report_searches_between(state, searched, others);
}
BENCHMARK(BM_OrdersPage_NewSearchBetweenOtherLists)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

}  // namespace
BENCHMARK_MAIN();
