// The returns page on generated data: 50,000 returns of one seller, stored
// through the sync's own save, and a page of 50 of them, plain and with a
// search whose text rotates through more customers, products and parcel
// numbers than any cache holds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <stdexcept>

#include <fmt/format.h>
#include <unistd.h>

#include "db/pool.hpp"
#include "db/repository/returns/returns_page.hpp"
#include "db/repository/returns/returns_sync.hpp"
#include "db/sqlite.hpp"

namespace {

using namespace vestrano;
using namespace vestrano::db;

constexpr int kReturns = 50000;
constexpr int kBatch = 500;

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

struct ReturnsDb {
  std::filesystem::path dir;
  Db db;
  std::int64_t account = 0;

  ReturnsDb() {
    dir = std::filesystem::temp_directory_path() / fmt::format("vestrano-returns-bench-{}", ::getpid());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    db = *open_database_pool((dir / "vestrano.sqlite3").string());
    auto c = get_pooled_connection(db);
    Connection& conn = **c;
    (void)conn.execute_batch(
        "INSERT INTO vestrano_accounts (id) VALUES (1);"
        "INSERT INTO app_settings (key, value) VALUES ('srv_owner_id', '1');"
        "INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES (1, 1, 'allegro', 'sklep');");
    account = conn.last_insert_rowid();
    std::mt19937 rng(20261218);
    (void)conn.execute_batch("BEGIN");
    for (int i = 0; i < kReturns; ++i)
      (void)conn.execute("INSERT INTO orders (owner_id, account_id, external_id, ordered_at, status, courier_name,"
                         " customer_name, customer_city, amount_minor) VALUES (1, ?1, ?2,"
                         " '2026-11-01T10:00:00.000Z', 'shipped', 'InPost', 'Anna', 'Kraków', 100)",
                         {account, fmt::format("Z-{}", i)}, Caching::Cached);
    (void)conn.execute_batch("COMMIT");
    for (int start = 0; start < kReturns; start += kBatch) {
      std::vector<returns::SyncedReturn> batch;
      for (int i = start; i < std::min(kReturns, start + kBatch); ++i) batch.push_back(generated(i, rng));
      auto saved = returns::upsert_synced_return(conn, 1, batch, {}, {});
      if (!saved || saved->added != batch.size()) {
        throw std::runtime_error(saved ? "seeding the returns saved fewer returns than given"
                                       : "seeding the returns failed: " + saved.error().full_text());
      }
    }
    (void)conn.execute("ANALYZE");
  }
  ~ReturnsDb() {
    db = Db();
    std::filesystem::remove_all(dir);
  }

  returns::SyncedReturn generated(int i, std::mt19937& rng) const {
    records::ReturnDetails d;
    d.parcels = {{fmt::format("6{:023}", 1000000 + i), "INPOST"}};
    d.type = kKinds[i % std::size(kKinds)];
    d.customerName = fmt::format("{} {}", pick(rng, kFirstNames), pick(rng, kSurnames));
    d.channel = {"allegro", "sklep"};
    const int lines = 1 + static_cast<int>(rng() % 3);
    for (int n = 0; n < lines; ++n)
      d.items.push_back({fmt::format("i{}", n), fmt::format("{} {}", pick(rng, kProducts), rng() % 900 + 100),
                         fmt::format("SKU-{:05}", rng() % 20000), std::nullopt, Money{static_cast<std::int64_t>(2500 + rng() % 10000), "PLN"},
                         static_cast<std::int64_t>(1 + rng() % 2), std::nullopt, {}, std::nullopt});
    d.delivery = Money{1299, "PLN"};
    d.status = kStatuses[i % std::size(kStatuses)];
    std::vector<std::pair<std::string, std::string>> sources;
    for (const auto& item : d.items) sources.emplace_back(item.id, fmt::format("{}", 17000000000LL + rng() % 5000));
    return {fmt::format("R-{:06}", i), fmt::format("2026-11-{:02}T10:00:00Z", 1 + i % 28), pick(rng, kCities), d,
            std::move(sources), {}, fmt::format("Z-{}", i), fmt::format("fp-{}", i), account};
  }
};

ReturnsDb& shared_db() {
  static ReturnsDb db;
  return db;
}

double median(const std::vector<double>& v) {
  auto copy = v;
  std::nth_element(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(copy.size() / 2), copy.end());
  return copy[copy.size() / 2];
}

void BM_ReturnsPage(benchmark::State& state) {
  auto& r = shared_db();
  auto c = get_pooled_connection(r.db);
  records::GetReturnsParams params{"all", "all", records::ReturnStatus::Reported, {}, "", 50, 0};
  std::uint64_t page = 0;
  for (auto _ : state) {
    params.pageIndex = page++ % 200;
    auto rows = returns::fetch_returns_page(**c, 1, params);
    if (!rows || rows->rows.size() != 50) state.SkipWithError("page");
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_ReturnsPage)->Unit(benchmark::kMillisecond)->ComputeStatistics("p50", median)->Repetitions(5);

void BM_ReturnsPageSearch(benchmark::State& state) {
  auto& r = shared_db();
  auto c = get_pooled_connection(r.db);
  // Surnames, cities, product names and parcel numbers: hundreds of distinct texts.
  std::vector<std::string> searches;
  for (const char* s : kSurnames) searches.emplace_back(s);
  for (const char* city : kCities) searches.emplace_back(city);
  for (const char* product : kProducts)
    for (int n = 1; n < 10; ++n) searches.push_back(fmt::format("{} {}", product, n));
  for (int i = 0; i < 200; ++i) searches.push_back(fmt::format("6{:023}", 1000000 + i * 211));
  std::size_t next = 0;
  records::GetReturnsParams params{"all", "all", records::ReturnStatus::Reported, {}, "", 50, 0};
  for (auto _ : state) {
    params.search = searches[next++ % searches.size()];
    auto rows = returns::fetch_returns_page(**c, 1, params);
    if (!rows) state.SkipWithError("search");
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_ReturnsPageSearch)->Unit(benchmark::kMillisecond)->ComputeStatistics("p50", median)->Repetitions(5);

}  // namespace

BENCHMARK_MAIN();
