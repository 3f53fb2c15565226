// The round trip of one command over the loopback WebSocket of the program
// started in this process, from the client's send to its parsed answer:
//   - a plain command: a small answer from a database job, and an inline one
//     without any state;
//   - a page of 50 offers (some 19 KB): a stand-in command whose job hands back
//     one of 64 offers pages kept in memory, written by the record codec as
//     the offers page is, so that only the transport, the dispatch, the hops
//     between threads and the writer are timed;
//   - the first page of the returns screen on 50,000 generated returns, under
//     every filter of the screen in turn (never the same query twice in a
//     row), and with searches that rotate over more texts than any cache holds.
// Each call is timed on its own: p50 and p95 per call, and the machine's load.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "commands/args.hpp"
#include "commands/owner_job.hpp"
#include "db/pool.hpp"
#include "db/sqlite.hpp"
#include "integration/harness.hpp"
#include "core/json/json.hpp"
#include "db/repository/returns/returns_sync.hpp"
#include "records/offer_list.hpp"
#include "records/returns.hpp"

namespace {

using namespace vestrano;
using Json = nlohmann::json;

constexpr int kReturns = 50000;
constexpr std::size_t kPages = 64;
// The stand-in of the 17 KB page takes the place of a command the benchmark
// never calls otherwise.
constexpr const char* kPageCommand = "get_profile";

// ---------------------------------------------------------------------------
// The pages kept in memory: 50 offers each, every text different.

std::vector<records::OffersPageData> make_pages() {
  std::vector<records::OffersPageData> pages(kPages);
  std::mt19937 rng(20261227);
  const char* const words[] = {"Kubek", "ceramiczny", "Łyżka", "drewniana", "Zestaw", "garnków", "stal", "nierdzewna",
                               "Patelnia", "żeliwna", "Ręcznik", "bawełniany", "Lampa", "stołowa", "Świeca", "sojowa"};
  const records::OfferStatus statuses[] = {records::OfferStatus::Active, records::OfferStatus::OnHold,
                                           records::OfferStatus::SoldOut, records::OfferStatus::Ended};
  std::int64_t id = 1;
  for (auto& page : pages) {
    for (int row = 0; row < 50; ++row, ++id) {
      records::OfferRow r;
      r.id = id;
      for (int w = 0; w < 3; ++w) r.title += std::string(w ? " " : "") + words[rng() % std::size(words)];
      r.title += fmt::format(" {}", id);
      r.sku = fmt::format("SKU-{:06}", id);
      r.thumbnailUrl = fmt::format("https://a.allegroimg.com/{:08x}.jpg", rng());
      if (id % 3 == 0) r.url = fmt::format("https://allegro.pl/oferta/{}", 17000000000LL + id);
      r.status = statuses[id % std::size(statuses)];
      r.price = Money{static_cast<std::int64_t>(999 + rng() % 50000), "PLN"};
      r.quantity = static_cast<std::int64_t>(rng() % 400);
      r.vatRate = 23;
      r.updatedAt = fmt::format("2026-12-{:02}T{:02}:{:02}:00.000Z", 1 + id % 27, id % 24, id % 60);
      r.channel = {"allegro", id % 2 ? "sklep-glowny" : "outlet"};
      page.rows.push_back(std::move(r));
    }
    page.total = 100000;
    page.counts.byStatus = {{"active", 61234}, {"all", 100000}, {"ended", 20111}, {"on-hold", 9000},
                            {"sold-out", 9655}};
  }
  return pages;
}

const std::vector<records::OffersPageData>& pages() {
  static const auto kept = make_pages();
  return kept;
}

// Answers the page {"index": n} from a database job, as the offers page does.
void register_page_stand_in(commands::CommandRegistry& registry) {
  registry.put_task(kPageCommand, [](commands::CommandContext ctx) -> Task<commands::CommandOutcome> {
    auto index = commands::read_arg<std::uint64_t>(ctx, "index");
    if (!index) co_return commands::failure(index.error());
    auto work = [n = *index % kPages](db::Connection&, std::int32_t) -> Result<records::OffersPageData> {
      return pages()[n];
    };
    auto page = co_await commands::run_owner_job(ctx, "bench/page", std::move(work));
    if (!page) co_return commands::failure(page.error());
    if (!*page) co_return commands::failure(page->error());
    co_return commands::ok_text(json::write_text(**page));
  });
}

// ---------------------------------------------------------------------------
// The returns, stored through the sync's own save.

const char* const kFirstNames[] = {"Anna", "Jan", "Ewa", "Piotr", "Łucja", "Marek", "Zofia", "Tomasz", "Oliwia", "Paweł"};
const char* const kSurnames[] = {"Nowak", "Kowalski", "Wiśniewska", "Wójcik", "Kamińska", "Lewandowski", "Zieliński",
                                 "Szymańska", "Woźniak", "Dąbrowski", "Kozłowska", "Jankowski", "Mazur", "Krawczyk"};
const char* const kCities[] = {"Kraków", "Łódź", "Gdańsk", "Poznań", "Wrocław", "Lublin", "Białystok", "Toruń"};
const char* const kProducts[] = {"Kubek", "Talerz", "Miska", "Czajnik", "Garnek", "Patelnia", "Ręcznik", "Lampa",
                                 "Świeca", "Wazon", "Zegar", "Koszyk", "Półka", "Dzbanek", "Słoik", "Koc"};
const records::ReturnStatus kStatuses[] = {records::ReturnStatus::Reported, records::ReturnStatus::Received,
                                           records::ReturnStatus::Approved, records::ReturnStatus::Completed};
const records::ReturnKind kKinds[] = {records::ReturnKind::Withdrawal, records::ReturnKind::Complaint,
                                      records::ReturnKind::Undelivered, records::ReturnKind::Exchange};

template <typename List>
auto pick(std::mt19937& rng, const List& list) {
  return list[rng() % std::size(list)];
}

db::returns::SyncedReturn generated_return(int i, std::int64_t account, std::mt19937& rng) {
  records::ReturnDetails d;
  d.parcels = {{fmt::format("6{:023}", 1000000 + i), "INPOST"}};
  d.type = kKinds[i % std::size(kKinds)];
  d.customerName = fmt::format("{} {}", pick(rng, kFirstNames), pick(rng, kSurnames));
  d.channel = {"allegro", "sklep-glowny"};
  const int lines = 1 + static_cast<int>(rng() % 3);
  for (int n = 0; n < lines; ++n)
    d.items.push_back({fmt::format("i{}", n), fmt::format("{} {}", pick(rng, kProducts), rng() % 900 + 100),
                       fmt::format("SKU-{:05}", rng() % 20000), std::nullopt,
                       Money{static_cast<std::int64_t>(2500 + rng() % 10000), "PLN"},
                       static_cast<std::int64_t>(1 + rng() % 2), std::nullopt, {}, std::nullopt});
  d.delivery = Money{1299, "PLN"};
  d.status = kStatuses[i % std::size(kStatuses)];
  std::vector<std::pair<std::string, std::string>> sources;
  for (const auto& item : d.items) sources.emplace_back(item.id, fmt::format("{}", 17000000000LL + rng() % 5000));
  return {fmt::format("R-{:06}", i), fmt::format("2026-11-{:02}T10:00:00Z", 1 + i % 28), pick(rng, kCities), d,
          std::move(sources), {}, fmt::format("Z-{}", i), fmt::format("fp-{}", i), account};
}

void seed_returns(db::Connection& conn, std::int64_t account) {
  auto check = [](const Status& done, const char* step) {
    if (!done) throw std::runtime_error(fmt::format("seeding the returns ({}): {}", step, done.error().full_text()));
  };
  check(conn.execute_batch("BEGIN"), "begin");
  for (int i = 0; i < kReturns; ++i) {
    auto added = conn.execute(
        "INSERT INTO orders (owner_id, account_id, external_id, ordered_at, status, courier_name,"
        " customer_name, customer_city, amount_minor) VALUES (1, ?1, ?2,"
        " '2026-11-01T10:00:00.000Z', 'shipped', 'InPost', 'Anna', 'Kraków', 100)",
        {account, fmt::format("Z-{}", i)}, db::Caching::Cached);
    if (!added) throw std::runtime_error("seeding the orders: " + added.error().full_text());
  }
  check(conn.execute_batch("COMMIT"), "commit");
  std::mt19937 rng(20261218);
  for (int start = 0; start < kReturns; start += 500) {
    std::vector<db::returns::SyncedReturn> batch;
    for (int i = start; i < std::min(kReturns, start + 500); ++i) batch.push_back(generated_return(i, account, rng));
    auto saved = db::returns::upsert_synced_return(conn, 1, batch, {}, {});
    if (!saved || saved->added != batch.size())
      throw std::runtime_error(saved ? "seeding the returns saved fewer returns than given"
                                     : "seeding the returns failed: " + saved.error().full_text());
  }
  check(conn.execute_batch("ANALYZE"), "analyze");
}

// ---------------------------------------------------------------------------
// The program.

// The program with the threads it runs for a seller, signed in as owner 1
// with one Allegro account and the stand-in registered.
struct Program {
  std::filesystem::path dir = testing::make_temp_dir("vestrano-ws-round-trip-bench");
  std::unique_ptr<testing::TestApp> app;
  std::unique_ptr<testing::Client> client;

  Program() {
    testing::TestApp::Options options;
    options.data_dir = dir;
    options.extra_commands = register_page_stand_in;
    options.adjust = [](app::AppOptions& program) {
      const app::AppOptions defaults;
      program.io_threads = defaults.io_threads;
      program.blocking_threads = defaults.blocking_threads;
    };
    app = std::make_unique<testing::TestApp>(std::move(options));
    app->sign_in_owner("1");
    auto conn = db::get_pooled_connection(app->shell().state().try_get<db::PoolState>());
    if (!conn) throw std::runtime_error(conn.error().full_text());
    if (auto added = (*conn)->execute_batch(
            "INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES (1, 1, 'allegro', 'sklep-glowny')");
        !added)
      throw std::runtime_error(added.error().full_text());
    account = (*conn)->last_insert_rowid();
    client = app->client();
  }
  // The returns, seeded when a case first needs them.
  void need_returns() {
    if (returns_seeded) return;
    auto conn = db::get_pooled_connection(app->shell().state().try_get<db::PoolState>());
    if (!conn) throw std::runtime_error(conn.error().full_text());
    seed_returns(**conn, account);
    returns_seeded = true;
  }
  std::int64_t account = 0;
  bool returns_seeded = false;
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

double load_average() {
  double load = 0;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = 0;
    std::fclose(f);
  }
  return load;
}

double percentile(std::vector<double> times, double share) {
  if (times.empty()) return 0;
  std::sort(times.begin(), times.end());
  return times[std::min(times.size() - 1, static_cast<std::size_t>(share * static_cast<double>(times.size())))];
}

// Calls `command` with the arguments of the rotation in turn, each call timed.
void run_calls(benchmark::State& state, const char* command, const std::vector<Json>& rotation) {
  auto& p = program();
  std::vector<double> times;
  std::size_t i = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    auto answer = p.client->invoke(command, rotation[i++ % rotation.size()]);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    times.push_back(ms);
    state.SetIterationTime(ms / 1000.0);
    if (!answer.ok) {
      state.SkipWithError(answer.value.dump().c_str());
      return;
    }
    if (i == 1) bytes = answer.value.dump().size();
    benchmark::DoNotOptimize(answer);
  }
  state.counters["p50_ms"] = percentile(times, 0.5);
  state.counters["p95_ms"] = percentile(times, 0.95);
  state.counters["max_ms"] = percentile(times, 1.0);
  state.counters["answer_kb"] = static_cast<double>(bytes) / 1024.0;
  state.counters["load"] = load_average();
}

// A small answer from a database job of the signed-in owner ("[]").
void BM_WsRoundTrip_Plain(benchmark::State& state) { run_calls(state, "offers_load_pending_jobs", {Json::object()}); }

// An inline command without state: no database, one hop to the blocking pool.
void BM_WsRoundTrip_PlainInline(benchmark::State& state) {
  run_calls(state, "list_connectable_platforms", {Json::object()});
}

void BM_WsRoundTrip_Page17K(benchmark::State& state) {
  std::vector<Json> rotation;
  for (std::size_t i = 0; i < kPages; ++i) rotation.push_back({{"index", i}});
  run_calls(state, kPageCommand, rotation);
}

Json returns_params(const char* type, const char* refund, const char* status, std::string search = "") {
  return {{"params",
           {{"type", type},
            {"refund", refund},
            {"status", status},
            {"channel", Json::array()},
            {"search", std::move(search)},
            {"pageSize", 50},
            {"pageIndex", 0}}}};
}

// The first page under every type, refund and status tab of the screen.
void BM_ReturnsCommand_FirstPage(benchmark::State& state) {
  program().need_returns();
  std::vector<Json> rotation;
  for (const char* status : {"reported", "received", "assessing", "approved", "rejected", "completed"})
    for (const char* type : {"all", "withdrawal", "complaint", "undelivered", "exchange"})
      for (const char* refund : {"all", "full", "partial", "none"}) rotation.push_back(returns_params(type, refund, status));
  run_calls(state, "fetch_returns_page_data_by_filters", rotation);
}

// The first page of a search: surnames, cities, product names, parcel numbers.
void BM_ReturnsCommand_FirstPageSearch(benchmark::State& state) {
  program().need_returns();
  std::vector<Json> rotation;
  for (const char* s : kSurnames) rotation.push_back(returns_params("all", "all", "reported", s));
  for (const char* city : kCities) rotation.push_back(returns_params("all", "all", "received", city));
  for (const char* product : kProducts)
    for (int n = 1; n < 10; ++n) rotation.push_back(returns_params("all", "all", "approved", fmt::format("{} {}", product, n)));
  for (int i = 0; i < 200; ++i) rotation.push_back(returns_params("all", "all", "reported", fmt::format("6{:023}", 1000000 + i * 211)));
  std::shuffle(rotation.begin(), rotation.end(), std::mt19937(7));
  run_calls(state, "fetch_returns_page_data_by_filters", rotation);
}

#define ROUND_TRIP_BENCH(name, calls) \
  BENCHMARK(name)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(calls)
ROUND_TRIP_BENCH(BM_WsRoundTrip_Plain, 3000);
ROUND_TRIP_BENCH(BM_WsRoundTrip_PlainInline, 3000);
ROUND_TRIP_BENCH(BM_WsRoundTrip_Page17K, 2000);
ROUND_TRIP_BENCH(BM_ReturnsCommand_FirstPage, 1200);
ROUND_TRIP_BENCH(BM_ReturnsCommand_FirstPageSearch, 1200);

}  // namespace

BENCHMARK_MAIN();
