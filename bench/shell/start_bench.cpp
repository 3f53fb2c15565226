// Cold start of the native process (without the window) to the first
// answered command, and its idle resident memory: on an empty data folder,
// and on one whose every list holds a seller's years (200,000 orders,
// 100,000 offers and invoices, 50,000 returns and warehouse products), where
// any start-up step that reads a whole table shows; and a search of the
// orders list as the first command of a started process.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "dashboard/generator.hpp"
#include "db/jobs.hpp"
#include "db/pool.hpp"
#include "db/repository/orders/orders_sync.hpp"
#include "fakes/demo_orders.hpp"
#include "integration/harness.hpp"
#include "invoices/invoices_bench_common.hpp"
#include "orders/orders_bench_common.hpp"

extern char** environ;

namespace {

using namespace vestrano::testing;

struct Child {
  pid_t pid = -1;
  FILE* out = nullptr;
  ~Child() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      int status = 0;
      ::waitpid(pid, &status, 0);
    }
    if (out) std::fclose(out);
  }
};

// Starts the program and returns once it printed its start address.
std::string spawn_program(Child& child, const std::filesystem::path& data_dir) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::string data_env = "VESTRANO_DATA_DIR=" + data_dir.string();
  std::vector<std::string> env_strings{data_env, "VESTRANO_PORT=0", "HOME=" + data_dir.string()};
  // A signed-in start reaches no outside service: every address is a closed
  // loopback port, and there are no health probes or error reports.
  for (const char* name : {"VESTRANO_VENDOR_API_URL", "VESTRANO_VENDOR_WEB_URL", "VESTRANO_ALLEGRO_API_URL",
                           "VESTRANO_ALLEGRO_UPLOAD_URL", "VESTRANO_ERLI_API_URL", "VESTRANO_INPOST_MERCHANT_URL",
                           "VESTRANO_SHIPX_API_URL", "VESTRANO_INPOST_POINTS_URL", "VESTRANO_KSEF_API_URL",
                           "VESTRANO_NBP_URL", "VESTRANO_NOMINATIM_URL", "VESTRANO_UPDATE_ENDPOINT"})
    env_strings.push_back(std::string(name) + "=http://127.0.0.1:9");
  env_strings.push_back("VESTRANO_HEALTH_PROBES=");
  env_strings.push_back("VESTRANO_SENTRY_DSN=");
  std::vector<char*> env;
  for (auto& e : env_strings) env.push_back(e.data());
  env.push_back(nullptr);
  // Another build of the program can stand in, for a run before and after a change.
  const char* other = std::getenv("VESTRANO_BENCH_PROGRAM");
  std::string binary = other && *other ? other : VESTRANO_BINARY;
  std::string flag = "--no-browser";
  char* argv[] = {binary.data(), flag.data(), nullptr};
  if (posix_spawn(&child.pid, binary.c_str(), &actions, nullptr, argv, env.data()) != 0) {
    throw std::runtime_error("spawn failed");
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  child.out = ::fdopen(fds[0], "r");
  char line[512];
  while (std::fgets(line, sizeof line, child.out)) {
    std::string text(line);
    auto at = text.find("http://");
    if (at != std::string::npos) {
      text = text.substr(at);
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      return text;
    }
  }
  throw std::runtime_error("the program printed no start address");
}

long resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      long kib = 0;
      status >> kib;
      return kib;
    }
    status.ignore(4096, '\n');
  }
  return -1;
}

// One start of the program on `dir` up to the first answered command; the
// idle memory is read a quiet second later.
double start_once(benchmark::State& state, const std::filesystem::path& dir, long& rss) {
  Child child;
  auto started = std::chrono::steady_clock::now();
  auto url = spawn_program(child, dir);
  auto client = Client::connect(url);
  auto answer = client->invoke("list_connectable_platforms");
  auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (!answer.ok) state.SkipWithError("the command failed");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  rss = resident_kib(child.pid);
  return elapsed;
}

// A start on an existing data directory (the everyday case).
void BM_ColdStartToFirstCommand(benchmark::State& state) {
  auto dir = make_temp_dir("vestrano-bench");
  long rss = 0;
  start_once(state, dir, rss);  // creates and migrates the database
  for (auto _ : state) state.SetIterationTime(start_once(state, dir, rss));
  state.counters["idle_rss_MiB"] = static_cast<double>(rss) / 1024.0;
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ColdStartToFirstCommand)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The very first start: the data directory and the database are created.
void BM_FirstStartToFirstCommand(benchmark::State& state) {
  long rss = 0;
  for (auto _ : state) {
    auto dir = make_temp_dir("vestrano-bench");
    state.SetIterationTime(start_once(state, dir, rss));
    std::filesystem::remove_all(dir);
  }
  state.counters["idle_rss_MiB"] = static_cast<double>(rss) / 1024.0;
}
BENCHMARK(BM_FirstStartToFirstCommand)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Fills every list of the migrated database in `dir` (the program stopped).
void seed_every_list(const std::filesystem::path& dir) {
  auto pool = vestrano::db::open_database_pool((dir / "vestrano.sqlite3").string());
  if (!pool) throw std::runtime_error(pool.error().full_text());
  auto conn = vestrano::db::get_pooled_connection(*pool);
  if (!conn) throw std::runtime_error(conn.error().full_text());
  vestrano::bench::HistorySpec spec;
  spec.orders = 200'000;
  spec.lines = 300'000;
  spec.offers = 100'000;
  if (auto made = vestrano::bench::generate_history(**conn, spec); !made) throw std::runtime_error(made.error().full_text());
  vestrano::bench::seed_invoices(**conn, 100'000);
  const std::string local = (dir / "local").string();
  const std::string script = R"sql(
BEGIN;
UPDATE offers SET thumbnail_url = ')sql" + local + R"sql(/offer-images/' || id || '.jpg' WHERE id % 3 = 0;
INSERT INTO customer_returns (owner_id, account_id, reported_at, value_minor, currency, details_json)
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 49999)
SELECT 1, (SELECT min(id) FROM accounts WHERE owner_id = 1),
  strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-' || i || ' hours'), 4999, 'PLN',
  '{"returnId":"","parcels":[],"type":"withdrawal","customerName":"Klient ' || i || '","channel":{"platform":'
  || '"allegro","account":""},"items":[],"handledByPlatform":false,"capabilities":{"refundViaApi":false,'
  || '"rejectViaApi":false,"rejectionReasons":[]},"status":"' || CASE WHEN i % 4 = 0 THEN 'reported' ELSE 'completed' END
  || '"}'
FROM n;
INSERT INTO warehouse_products (owner_id, name, sku, photo_path, quantity)
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 49999)
SELECT 1, 'Produkt ' || i, 'SKU-P' || i,
  CASE WHEN i % 2 = 0 THEN ')sql" + local + R"sql(/warehouse-images/' || i || '.jpg' END, i % 40
FROM n;
COMMIT;
ANALYZE;
)sql";
  if (auto seeded = (*conn)->execute_batch(script); !seeded) throw std::runtime_error(seeded.error().full_text());
  if (auto folded = (*conn)->execute_batch("PRAGMA wal_checkpoint(TRUNCATE)"); !folded)
    throw std::runtime_error(folded.error().full_text());
}

// Forgets that the stored paths were brought over to the local-data
// folders, so that the next start rewrites them again (as every start did
// before it remembered).
void forget_moved_paths(const std::filesystem::path& dir) {
  auto pool = vestrano::db::open_database_pool((dir / "vestrano.sqlite3").string());
  if (!pool) throw std::runtime_error(pool.error().full_text());
  auto conn = vestrano::db::get_pooled_connection(*pool);
  if (!conn) throw std::runtime_error(conn.error().full_text());
  if (auto done = (*conn)->execute_batch("DELETE FROM app_settings WHERE key = 'local_paths_updated_for'"); !done)
    throw std::runtime_error(done.error().full_text());
}

// A start on a data folder with every list full, after a first start that
// migrated it and the seeding. With the argument 1 every start rewrites the
// stored paths of the earlier layout's folders, as it did before the rewrite
// was remembered (the figure to compare with).
void BM_ColdStartWithEveryList(benchmark::State& state) {
  auto dir = make_temp_dir("vestrano-bench");
  long rss = 0;
  start_once(state, dir, rss);
  seed_every_list(dir);
  start_once(state, dir, rss);  // the start after the seeding, as after an update of the program
  std::vector<double> times;
  for (auto _ : state) {
    if (state.range(0) == 1) {
      state.PauseTiming();
      forget_moved_paths(dir);
      state.ResumeTiming();
    }
    times.push_back(start_once(state, dir, rss));
    state.SetIterationTime(times.back());
  }
  std::sort(times.begin(), times.end());
  state.counters["p50_ms"] = times[times.size() / 2] * 1000.0;
  state.counters["max_ms"] = times.back() * 1000.0;
  state.counters["idle_rss_MiB"] = static_cast<double>(rss) / 1024.0;
  state.counters["load"] = vestrano::bench::load_average();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ColdStartWithEveryList)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Signs owner 1 in and gives it 200,000 generated orders (buyers, towns and
// products as in the orders benchmarks) on four accounts, in the migrated
// database in `dir` (the program stopped).
void seed_orders_to_search(const std::filesystem::path& dir) {
  auto pool = vestrano::db::open_database_pool((dir / "vestrano.sqlite3").string());
  if (!pool) throw std::runtime_error(pool.error().full_text());
  auto conn = vestrano::db::get_pooled_connection(*pool);
  if (!conn) throw std::runtime_error(conn.error().full_text());
  auto& c = **conn;
  if (auto added = c.execute_batch(
          "INSERT INTO vestrano_accounts (id, email) VALUES (1, NULL);"
          "INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES "
          "(1, 1, 'allegro', 'sklep-glowny'), (1, 2, 'allegro', 'outlet'), (1, 3, 'erli', 'sklep'), "
          "(1, 4, 'inpost_merchant', 'magazyn')");
      !added)
    throw std::runtime_error(added.error().full_text());
  if (auto signed_in = vestrano::db::write_app_setting(c, "srv_owner_id", "1"); !signed_in)
    throw std::runtime_error(signed_in.error().full_text());
  auto accounts = vestrano::db::query_row_list(c, "SELECT id FROM accounts WHERE owner_id = 1 ORDER BY id", {},
                                               [](const vestrano::db::Row& row) { return row.column_i64(0); });
  if (!accounts) throw std::runtime_error(accounts.error().full_text());
  auto all = vestrano::fakes::generate_demo_orders(42, 200'000);
  std::vector<std::pair<std::int64_t, vestrano::db::orders::SyncedOrder>> batch;
  for (std::size_t i = 0; i < all.size(); ++i) batch.emplace_back((*accounts)[i % accounts->size()], std::move(all[i]));
  if (auto saved = vestrano::db::orders::upsert_synced_orders(c, 1, batch, {}); !saved)
    throw std::runtime_error(saved.error().full_text());
  if (auto folded = c.execute_batch("ANALYZE; PRAGMA wal_checkpoint(TRUNCATE)"); !folded)
    throw std::runtime_error(folded.error().full_text());
}

// The first command of a started process is a search of the orders list
// (all statuses, the first page of 50), each start searching for another
// text: the slowest ones first, typical and broad ones after them. The
// program is started anew for every call (untimed up to its address and the
// page's WebSocket); `search_ms` is the search alone, the iteration time
// the start up to its answer.
void BM_FirstSearchAfterProcessStart(benchmark::State& state) {
  static const std::vector<std::string> texts{"kowalska", "gmail", "anna łódź", "nowak", "k", "świeca", "warszawa",
                                              "wiśniewski", "wp", "kubek", "piotr gdańsk", "a", "lewandowska",
                                              "onet", "5a00beef", "kraków", "herbata", "m", "katarzyna poznań", "o2"};
  auto dir = make_temp_dir("vestrano-bench");
  long rss = 0;
  start_once(state, dir, rss);  // creates and migrates the database
  seed_orders_to_search(dir);
  start_once(state, dir, rss);  // the start after the seeding, as after an update of the program
  std::vector<double> search_ms, start_ms;
  std::size_t next = 0;
  for (auto _ : state) {
    Child child;
    const auto started = std::chrono::steady_clock::now();
    auto client = Client::connect(spawn_program(child, dir));
    const auto connected = std::chrono::steady_clock::now();
    nlohmann::json params = {{"status", "all"}, {"courier", "all"}, {"channel", nlohmann::json::array()},
                             {"search", texts[next++ % texts.size()]}, {"pageSize", 50}, {"pageIndex", 0},
                             {"tableFilters", {{"price", "None"}, {"status", "None"}, {"courier", "None"},
                                               {"invoiceOnly", false}}}};
    auto answer = client->invoke("fetch_orders_page_data_by_filters", {{"params", params}});
    const auto answered = std::chrono::steady_clock::now();
    if (!answer.ok) {
      state.SkipWithError(answer.value.dump().c_str());
      break;
    }
    search_ms.push_back(std::chrono::duration<double, std::milli>(answered - connected).count());
    start_ms.push_back(std::chrono::duration<double, std::milli>(answered - started).count());
    state.SetIterationTime(start_ms.back() / 1000.0);
  }
  if (!search_ms.empty()) {
    state.counters["search_p50_ms"] = vestrano::bench::percentile_ms(search_ms, 0.5);
    state.counters["search_p95_ms"] = vestrano::bench::percentile_ms(search_ms, 0.95);
    state.counters["search_max_ms"] = vestrano::bench::percentile_ms(search_ms, 1.0);
    state.counters["search_over_20ms"] = static_cast<double>(
        std::count_if(search_ms.begin(), search_ms.end(), [](double ms) { return ms > 20.0; }));
    state.counters["start_p50_ms"] = vestrano::bench::percentile_ms(start_ms, 0.5);
  }
  state.counters["load"] = vestrano::bench::load_average();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FirstSearchAfterProcessStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace

BENCHMARK_MAIN();
