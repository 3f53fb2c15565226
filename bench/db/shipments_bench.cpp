// The shipments tab's two views on generated data: 200,000 shipments of one
// seller (3,000 without an order, the others of 20,000 orders), a fifth with
// two parcels, recipients named in six scripts (Latin, Cyrillic, Greek,
// Arabic, Hebrew, Han); searches broad and narrow, the first page and the
// sixth, each call after another connection's write, timed on its own (p50
// and p95 per call): an unrelated write (which leaves what the shipments
// list keeps), a change of one shipment's status (after which a broad
// search's kept counters and page starts are brought on by that shipment),
// or, for the separate view, a change of one of its own shipments (after
// which its found shipments are read again: the worst case).
// The tab's rows (BM_ShipmentsTab) are timed after a change of one
// shipment's status each, with the first call (on a connection that kept
// nothing, when the pool kept nothing either), another connection's first
// call then (which takes what the first counted from the pool) and a
// recount (after a gap in the log of moves) reported apart;
// the separate view's rows take their parcels' labels from a label folder
// as the command does. Long searches of one repeated character run ten at
// once beside the orders page (BM_OrdersPageBesideLongSearches).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <unistd.h>

#include "common/deep_pages.hpp"
#include "common/shipments_seed.hpp"
#include "core/json/json.hpp"
#include "db/pool.hpp"
#include "db/repository/orders/orders_list.hpp"
#include "db/repository/shipping/separate_shipments.hpp"
#include "db/sqlite.hpp"
#include "labels/label_files.hpp"
#include "orders/orders_bench_common.hpp"
#include "returns/returns_bench_common.hpp"

namespace {

using namespace vestrano;
using namespace vestrano::db;

void check(const Status& done, const char* what) {
  if (!done) throw std::runtime_error(fmt::format("{}: {}", what, done.error().full_text()));
}

struct ShipmentsDb {
  std::filesystem::path dir;
  Db db;

  ShipmentsDb() {
    dir = std::filesystem::temp_directory_path() / fmt::format("vestrano-shipments-bench-{}", ::getpid());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    db = *open_database_pool((dir / "vestrano.sqlite3").string());
    auto c = get_pooled_connection(db);
    Connection& conn = **c;
    check(conn.execute_batch(
              "INSERT INTO vestrano_accounts (id) VALUES (1);"
              "INSERT INTO app_settings (key, value) VALUES ('srv_owner_id', '1');"
              "INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES (1, 1, 'erli', 'sklep');"),
          "account");
    const auto account = conn.last_insert_rowid();
    check(conn.execute_batch(bench::shipments_seed_sql(account, 20000, 1.3, true)), "shipments");
  }
  ~ShipmentsDb() {
    db = Db();
    std::filesystem::remove_all(dir);
  }
  // The label files of every third parcel of the shipments without an
  // order, as the command finds them.
  std::filesystem::path labels() {
    const auto folder = dir / "shipment_labels";
    if (std::filesystem::exists(folder)) return folder;
    std::filesystem::create_directories(folder);
    auto c = get_pooled_connection(db);
    auto ids = query_row_list(**c,
                              "SELECT p.id FROM shipment_parcels p JOIN shipments s ON s.id = p.shipment_id "
                              "WHERE s.owner_id = 1 AND s.order_id IS NULL AND p.id % 3 = 0",
                              {}, [](const Row& row) { return row.column_i64(0); });
    if (!ids) throw std::runtime_error(ids.error().full_text());
    for (const auto id : *ids) std::ofstream(folder / fmt::format("{}.pdf", id)) << "%PDF-1.4\n";
    return folder;
  }
};

ShipmentsDb& shared_db() {
  static ShipmentsDb db;
  return db;
}

// Searches: a word every recipient of the order view shares ("Odbiorca"), in
// small letters, its first letters ("Od"), a name in another script in
// capitals ("MÜLLER", "КОВАЛЬ"), a city every shipment has ("Kraków"), and
// a parcel number's start ("6000"). Argument 0 picks one, argument 1 the
// view (0 the order view, page 1; 1 the order view, page 6; 2 the separate
// view).
const std::string kSearches[] = {"Odbiorca", "odbiorca 12", "Od", "MÜLLER", "КОВАЛЬ", "Kraków", "6000",
                                 std::string(256, '0'), std::string(256, 'a')};
using bench::kSeparateShipmentChange;
using bench::kShipmentChange;
void time_searches(benchmark::State& state, std::string_view write) {
  auto& s = shared_db();
  auto c = get_pooled_connection(s.db);
  auto writer = get_pooled_connection(s.db);
  std::vector<double> times;
  std::int64_t run = 0;
  records::SeparateShipmentsFilters filters;
  filters.search = kSearches[state.range(0)];
  for (auto _ : state) {
    ++run;
    state.PauseTiming();
    if (auto wrote = (*writer)->execute(write, {run}); !wrote) {
      state.SkipWithError(wrote.error().full_text().c_str());
      break;
    }
    state.ResumeTiming();
    const auto started = std::chrono::steady_clock::now();
    auto page = state.range(1) == 2
                    ? shipping::load_separate_shipments_page(**c, 1, filters)
                    : shipping::load_order_shipments_page(**c, 1, filters,
                                                          {static_cast<std::uint32_t>(state.range(1) == 1 ? 5 : 0), 20});
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    if (!page) {
      state.SkipWithError(page.error().full_text().c_str());
      break;
    }
    benchmark::DoNotOptimize(page);
  }
  state.counters["p50_ms"] = bench::returns_percentile(times, 0.5);
  state.counters["p95_ms"] = bench::returns_percentile(times, 0.95);
  state.counters["max_ms"] = bench::returns_percentile(times, 1.0);
  state.counters["load"] = bench::load_average();
}
void BM_ShipmentsSearch(benchmark::State& state) { time_searches(state, bench::kWriteOfOtherData); }
void BM_ShipmentsSearchAfterShipmentChange(benchmark::State& state) { time_searches(state, kShipmentChange); }
void BM_ShipmentsSearchAfterSeparateChange(benchmark::State& state) { time_searches(state, kSeparateShipmentChange); }
BENCHMARK(BM_ShipmentsSearch)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);
BENCHMARK(BM_ShipmentsSearchAfterShipmentChange)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);
BENCHMARK(BM_ShipmentsSearchAfterSeparateChange)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

// The tab's rows, each read as the command reads it: the order view without
// a search (the tab as it opens), page 1 and page 6, and page 1 of its
// "sent" tab; the separate view's every row without a search and those of
// "6000" (2,576), each parcel's label looked up; the order view searched by
// 256 of one character.
struct TabCase {
  const char* name;
  bool separate;
  std::string search;
  std::vector<records::StandaloneShipmentStatus> status;
  std::uint32_t page;
};
const TabCase kTabCases[] = {
    {"orders page 1", false, "", {}, 0},
    {"orders page 6", false, "", {}, 5},
    {"orders sent page 1", false, "", {records::StandaloneShipmentStatus::Sent}, 0},
    {"separate", true, "", {}, 0},
    {"separate 6000", true, "6000", {}, 0},
    {"orders 0x256", false, std::string(256, '0'), {}, 0},
    {"orders ax256", false, std::string(256, 'a'), {}, 0},
};

// One call as the command makes it (the separate view's labels too).
Result<std::size_t> read_tab(Connection& conn, const TabCase& tab, const std::filesystem::path& labels) {
  records::SeparateShipmentsFilters filters;
  filters.search = tab.search;
  filters.status = tab.status;
  auto page = tab.separate ? shipping::load_separate_shipments_page(conn, 1, filters)
                           : shipping::load_order_shipments_page(conn, 1, filters, {tab.page, 20});
  if (!page) return fail(std::move(page.error()));
  const labels::LabelPresence presence(labels);
  std::size_t with_label = 0;
  for (auto& row : page->rows)
    for (auto& parcel : row.parcels) with_label += parcel.hasLabel = presence.has(parcel.parcel_id);
  benchmark::DoNotOptimize(with_label);
  return page->rows.size();
}

// A gap in the log of moves of both views: whatever a connection or the
// pool kept of them is counted or read again.
constexpr std::string_view kShipmentsGap =
    "UPDATE list_versions SET n = n + 1 WHERE list IN ('shipments', 'separate_shipments')";

// A connection on the bench's file that kept nothing yet and shares what
// the pool's connections keep, as each of the pool's at the start.
Result<std::unique_ptr<Connection>> open_pool_connection(ShipmentsDb& s) {
  auto conn = open_database_connection((s.dir / "vestrano.sqlite3").string());
  if (conn) join_shared_kept(**conn, s.db->kept);
  return conn;
}

void BM_ShipmentsTab(benchmark::State& state) {
  auto& s = shared_db();
  const auto& tab = kTabCases[state.range(0)];
  const auto labels = s.labels();
  auto writer = get_pooled_connection(s.db);
  // A connection of the pool that kept nothing, after a gap in the log of
  // moves: nothing kept by the pool stands either, and its first call counts
  // (or reads) the view whole. Another one's first call then takes what it
  // counted from the pool.
  auto fresh = open_pool_connection(s);
  auto second = open_pool_connection(s);
  if (!fresh || !second) {
    state.SkipWithError((fresh ? second : fresh).error().full_text().c_str());
    return;
  }
  if (auto gap = (*writer)->execute(kShipmentsGap); !gap) {
    state.SkipWithError(gap.error().full_text().c_str());
    return;
  }
  Connection& c = **fresh;
  auto timed = [&](std::vector<double>& into) -> bool {
    const auto started = std::chrono::steady_clock::now();
    auto rows = read_tab(c, tab, labels);
    into.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    if (!rows) state.SkipWithError(rows.error().full_text().c_str());
    return rows.has_value();
  };
  std::vector<double> first, first_shared, recounts, times;
  std::int64_t run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (first.empty()) {
      if (!timed(first)) break;
      const auto started = std::chrono::steady_clock::now();
      auto rows = read_tab(**second, tab, labels);
      first_shared.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
      if (!rows) {
        state.SkipWithError(rows.error().full_text().c_str());
        break;
      }
    }
    // A gap in the log of moves: everything kept is counted or read again.
    if (recounts.size() < 5) {
      if (auto gap = (*writer)->execute(kShipmentsGap); !gap || !timed(recounts)) {
        if (!gap) state.SkipWithError(gap.error().full_text().c_str());
        break;
      }
    }
    ++run;
    if (auto wrote = (*writer)->execute(tab.separate ? kSeparateShipmentChange : kShipmentChange, {run}); !wrote) {
      state.SkipWithError(wrote.error().full_text().c_str());
      break;
    }
    state.ResumeTiming();
    if (!timed(times)) break;
  }
  state.SetLabel(tab.name);
  state.counters["first_ms"] = first.empty() ? 0 : first.front();
  state.counters["first_shared_ms"] = first_shared.empty() ? 0 : first_shared.front();
  state.counters["recount_p50_ms"] = bench::returns_percentile(recounts, 0.5);
  state.counters["p50_ms"] = bench::returns_percentile(times, 0.5);
  state.counters["p95_ms"] = bench::returns_percentile(times, 0.95);
  state.counters["max_ms"] = bench::returns_percentile(times, 1.0);
  state.counters["load"] = bench::load_average();
}
BENCHMARK(BM_ShipmentsTab)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->Iterations(60);

// The orders page (its first page of every order, after a change of one
// order) alone (argument 0) and while ten threads search the shipments'
// order view by 256 of one character each, in turn "0" (a piece every
// shipment holds) and "a", each call on a connection of its own that kept
// nothing but shares what the pool keeps (each search a first call on its
// connection), the first ten at once after a gap in the log of moves (the
// pool's first calls, which count); the searchers' own times are reported
// too, their first calls apart.
void BM_OrdersPageBesideLongSearches(benchmark::State& state) {
  auto& s = shared_db();
  const bool beside = state.range(0) == 1;
  if (auto gap = (*get_pooled_connection(s.db))->execute(kShipmentsGap); !gap) {
    state.SkipWithError(gap.error().full_text().c_str());
    return;
  }
  std::atomic<bool> stop = false;
  std::vector<std::thread> searchers;
  std::vector<std::vector<double>> searched(beside ? 10 : 0);
  // The orders page is timed once every searcher has its first connection
  // open, so that it runs beside the ten first calls too.
  std::atomic<std::size_t> ready = 0;
  for (std::size_t t = 0; t < searched.size(); ++t)
    searchers.emplace_back([&, t] {
      for (std::size_t n = 0; !stop.load(); ++n) {
        auto conn = open_pool_connection(s);
        if (n == 0) ready.fetch_add(1);
        if (!conn) return;
        records::SeparateShipmentsFilters filters;
        filters.search = std::string(256, (t + n) % 2 ? 'a' : '0');
        const auto started = std::chrono::steady_clock::now();
        auto page = shipping::load_order_shipments_page(**conn, 1, filters, {0, 20});
        searched[t].push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        if (!page) return;
      }
    });
  while (ready.load() < searched.size()) std::this_thread::yield();
  auto c = get_pooled_connection(s.db);
  auto writer = get_pooled_connection(s.db);
  records::GetOrdersParams params;
  params.courier = "all";
  std::vector<double> times;
  std::int64_t run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++run;
    if (auto wrote = (*writer)->execute(bench::kChangeOneOrder, {std::int64_t{(run * 7919) % 20000 + 1}}); !wrote) {
      state.SkipWithError(wrote.error().full_text().c_str());
      break;
    }
    state.ResumeTiming();
    const auto started = std::chrono::steady_clock::now();
    auto page = orders::query_orders_page(**c, 1, params);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    if (!page) {
      state.SkipWithError(page.error().full_text().c_str());
      break;
    }
    benchmark::DoNotOptimize(page);
  }
  stop = true;
  for (auto& t : searchers) t.join();
  std::vector<double> later, firsts, all;
  for (const auto& one : searched)
    if (!one.empty()) {
      firsts.push_back(one.front());
      later.insert(later.end(), one.begin() + 1, one.end());
      all.insert(all.end(), one.begin(), one.end());
    }
  state.counters["p50_ms"] = bench::returns_percentile(times, 0.5);
  state.counters["p95_ms"] = bench::returns_percentile(times, 0.95);
  state.counters["searches"] = static_cast<double>(all.size());
  state.counters["search_p50_ms"] = bench::returns_percentile(all, 0.5);
  state.counters["search_p95_ms"] = bench::returns_percentile(all, 0.95);
  state.counters["search_later_p95_ms"] = bench::returns_percentile(later, 0.95);
  state.counters["search_first_p50_ms"] = bench::returns_percentile(firsts, 0.5);
  state.counters["search_first_max_ms"] = bench::returns_percentile(firsts, 1.0);
  state.counters["load"] = bench::load_average();
}
BENCHMARK(BM_OrdersPageBesideLongSearches)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(400);

}  // namespace

BENCHMARK_MAIN();
