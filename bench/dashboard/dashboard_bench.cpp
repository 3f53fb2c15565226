// The dashboard's figure queries on a generated history of 100,000 orders
// over three years (150,000 lines, 10,000 offers, 5 accounts, 5 currencies):
// each command's job in-process (p95 of 30 runs), the six figure commands at
// once on the pool, and the longest sales summary (732 days).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <thread>

#include <fmt/format.h>

#include "core/error_report.hpp"
#include "core/json/json.hpp"
#include "dashboard/generator.hpp"
#include "db/jobs.hpp"
#include "db/helpers/dashboard_settings.hpp"
#include "db/pool.hpp"
#include "db/repository/dashboard/queries.hpp"

namespace {

using namespace vestrano;
using namespace vestrano::db;
namespace dash = vestrano::db::dashboard;

// Owns the database folder for the whole run. The destructor's body runs before the pool member is
// destroyed, so the files are unlinked while still open, which POSIX allows.
struct History {
  std::filesystem::path dir;
  Db db;
  dash::Days today;
  History() {
    // The process id keeps two runs at the same time apart. Ids come round again and std::abort
    // runs no destructor, so a folder left under this name is cleared first.
    dir = std::filesystem::temp_directory_path() / fmt::format("vestrano-dashboard-bench-{}", ::getpid());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    db = *open_database_pool((dir / "vestrano.sqlite3").string());
    auto c = get_pooled_connection(db);
    bench::HistorySpec spec;
    if (auto ok = bench::generate_history(**c, spec); !ok) {
      vestrano::print_error_line("generator: " + ok.error().full_text());
      std::abort();
    }
    // ANALYZE comes after the rows are in, because SQLite's planner picks indexes by the
    // statistics it gathers; run on empty tables it would tell the planner nothing about this
    // history.
    if (!(*c)->execute("INSERT INTO app_settings (key, value) VALUES ('srv_owner_id', '1')") ||
        !(*c)->execute("ANALYZE")) {
      vestrano::print_error_line("benchmark database set-up failed");
      std::abort();
    }
    // Taken once, so the ranges built by day() stay the same for a run that passes midnight.
    today = dash::local_now().date;
  }
  ~History() { std::filesystem::remove_all(dir); }
  // Negative offsets go back in time: with today at 2026-05-30, day(-29) is 2026-05-01.
  std::string day(int offset) const { return dash::format_date(today + std::chrono::days(offset)); }
};

// main makes the first call, so the jobs find the history ready, also when six threads ask for it
// at once. As a function-local static it is destroyed at normal exit, which removes the folder.
History& history() {
  static History h;
  return h;
}

// For 30 runs the index is 0.95 * 30 = 28.5, cut to 28: the second slowest run. The list must hold
// at least one value, since size() - 1 would wrap on an empty one.
double p95(const std::vector<double>& v) {
  auto sorted = v;
  std::sort(sorted.begin(), sorted.end());
  return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(0.95 * static_cast<double>(sorted.size())))];
}

// One command's job body: connection, owner, query, JSON text.
template <class F>
std::size_t run_job(const char* tag, F&& query) {
  // Writing the JSON happens inside the job, so it counts towards the time along with the query.
  auto text = run_owner_scoped_job(history().db, tag, [&](Connection& c, std::int32_t owner) -> Result<std::string> {
    auto r = query(c, static_cast<std::int64_t>(owner));
    if (!r) return fail(std::move(r.error()));
    return json::write_text(*r);
  });
  // A failed job ends the whole program, so an early error can't show up as a very fast run. The
  // length is returned to give callers a value to hand to DoNotOptimize.
  if (!text) std::abort();
  return text->size();
}

// Reads the clock on every run, unlike the jobs that work from the stored date.
std::size_t today_job() {
  return run_job("dashboard/today", [](Connection& c, std::int64_t o) {
    return dash::query_dashboard_today(c, o, "PLN", dash::local_now());
  });
}
// Both end days count, hence the minus one: 30 days run from day(-29) to day(0), and 732 from
// day(-731).
std::size_t sales_job(int days) {
  return run_job("dashboard/sales", [days](Connection& c, std::int64_t o) {
    return dash::query_dashboard_sales(c, o, {history().day(-(days - 1)), history().day(0), "PLN"});
  });
}
std::size_t monthly_job() {
  return run_job("dashboard/monthly", [](Connection& c, std::int64_t o) {
    return dash::query_dashboard_monthly(c, o, {24, "PLN"}, history().today);
  });
}
std::size_t regions_job() {
  return run_job("dashboard/regions", [](Connection& c, std::int64_t o) {
    return dash::query_dashboard_regions(c, o, {history().day(-29), history().day(0), "PLN"});
  });
}
std::size_t top_offers_job() {
  return run_job("dashboard/top-offers", [](Connection& c, std::int64_t o) {
    return dash::query_dashboard_top_offers(
        c, o, {8, records::DashboardRangeParams{history().day(-29), history().day(0), "PLN"}});
  });
}
std::size_t hours_job() {
  return run_job("dashboard/order-hours", [](Connection& c, std::int64_t o) {
    return dash::query_dashboard_order_hours(c, o, {history().day(-29), history().day(0)});
  });
}
std::size_t settings_job() {
  return run_job("dashboard/settings/load",
                 [](Connection& c, std::int64_t o) { return load_dashboard_settings(c, o); });
}

// One iteration per repetition makes each of the 30 samples a single job. With more iterations a
// sample would be a mean, and the p95 of means hides the slow runs. The first run counts too, as
// no warm-up is asked for.
void configure(benchmark::internal::Benchmark* b) {
  b->Iterations(1)->Repetitions(30)->ComputeStatistics("p95", p95)->ReportAggregatesOnly(true)->Unit(
      benchmark::kMillisecond);
}

void BM_Today(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(today_job());
}
BENCHMARK(BM_Today)->Apply(configure);

void BM_Sales30Days(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(sales_job(30));
}
BENCHMARK(BM_Sales30Days)->Apply(configure);

void BM_Sales732Days(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(sales_job(732));
}
BENCHMARK(BM_Sales732Days)->Apply(configure);

void BM_Monthly24(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(monthly_job());
}
BENCHMARK(BM_Monthly24)->Apply(configure);

void BM_Regions30Days(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(regions_job());
}
BENCHMARK(BM_Regions30Days)->Apply(configure);

void BM_TopOffers30Days(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(top_offers_job());
}
BENCHMARK(BM_TopOffers30Days)->Apply(configure);

void BM_OrderHours30Days(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(hours_job());
}
BENCHMARK(BM_OrderHours30Days)->Apply(configure);

void BM_Settings(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(settings_job());
}
BENCHMARK(BM_Settings)->Apply(configure);

// The screen's six figure commands fired together, each on its own thread
// and pooled connection (four connections: two of them wait).
void BM_SixTogether(benchmark::State& state) {
  // The async policy forces a thread for each job; the default one could defer them all and run
  // them one after another in get(). An iteration ends when the slowest job has finished.
  for (auto _ : state) {
    std::vector<std::future<std::size_t>> jobs;
    jobs.push_back(std::async(std::launch::async, today_job));
    jobs.push_back(std::async(std::launch::async, [] { return sales_job(30); }));
    jobs.push_back(std::async(std::launch::async, monthly_job));
    jobs.push_back(std::async(std::launch::async, regions_job));
    jobs.push_back(std::async(std::launch::async, top_offers_job));
    jobs.push_back(std::async(std::launch::async, hours_job));
    for (auto& j : jobs) benchmark::DoNotOptimize(j.get());
  }
}
// The work is done on other threads while this one waits, so its own CPU time would say next to
// nothing. Wall time is what the screen's user sees.
BENCHMARK(BM_SixTogether)->Apply(configure)->UseRealTime();

}  // namespace

// Written out instead of BENCHMARK_MAIN to leave room for building the history between reading the
// flags and running the first benchmark.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  history();  // generated once, before the first measurement
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
