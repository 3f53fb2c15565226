// The offer candidates list of the warehouse (linking offers and importing
// products from them) on 100,000 generated offers of four accounts (about
// three in seven active, the candidates) with every fifth candidate linked
// to a product: the first, the middle and the last pages without a filter,
// with one and two channels, with excluded offers and with a channel and
// excluded offers, each call another page (the page numbers step around the
// chosen depth), timed on its own (p50 and p95 per call); and a search. With
// argument 1 set, another connection commits an unrelated write before each
// call (untimed), so that nothing the reading connection kept holds. Two in
// three offers carry an EAN in their stored details (as each marketplace
// stores it; about three offers share one), for the searches of digits (an
// EAN's prefix, a whole EAN, the digits of titles, SKUs and offer ids, digits
// with a word) and the list with an EAN put first (EANs present and absent).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include <fmt/format.h>
#include <unistd.h>

#include "common/deep_pages.hpp"
#include "db/pool.hpp"
#include "db/repository/warehouse/warehouse_import.hpp"
#include "db/repository/warehouse/warehouse_offers.hpp"
#include "db/sqlite.hpp"
#include "offers/offers_bench_common.hpp"
#include "orders/orders_bench_common.hpp"

namespace {

using namespace vestrano;
using namespace vestrano::db;

constexpr std::size_t kOffers = 100000;

struct CandidatesDb {
  std::filesystem::path dir;
  Db db;
  CandidatesDb() {
    dir = std::filesystem::temp_directory_path() / fmt::format("vestrano-warehouse-import-bench-{}", ::getpid());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    db = *open_database_pool((dir / "vestrano.sqlite3").string());
    auto c = get_pooled_connection(db);
    Connection& conn = **c;
    (void)conn.execute_batch("INSERT INTO vestrano_accounts (id) VALUES (1);"
                             "INSERT INTO app_settings (key, value) VALUES ('srv_owner_id', '1');");
    const char* names[][2] = {{"allegro", "sklep-glowny"}, {"allegro", "outlet"}, {"erli", "sklep"},
                              {"inpost_merchant", "magazyn"}};
    std::vector<std::int64_t> accounts;
    for (int i = 0; i < 4; ++i) {
      (void)conn.execute("INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES (1, ?1, ?2, ?3)",
                         {i + 1, names[i][0], names[i][1]});
      accounts.push_back(conn.last_insert_rowid());
    }
    bench::seed_offers(conn, accounts, kOffers);
    // Every fifth candidate linked to a product of its own.
    (void)conn.execute_batch("BEGIN");
    auto linked = query_row_list(conn,
                                 "SELECT id FROM offers WHERE owner_id = 1 AND job_id IS NULL AND status = 'active'"
                                 " AND id % 5 = 0",
                                 {}, [](const Row& row) { return row.column_i64(0); });
    for (auto offer : *linked) {
      (void)conn.execute("INSERT INTO warehouse_products (owner_id, name) VALUES (1, ?1)",
                         {fmt::format("Produkt {}", offer)}, Caching::Cached);
      (void)conn.execute("INSERT INTO warehouse_product_offers (owner_id, product_id, offer_id) VALUES (1, ?1, ?2)",
                         {conn.last_insert_rowid(), offer}, Caching::Cached);
    }
    (void)conn.execute_batch("COMMIT");
    // Two offers in three with an EAN: 590, then ten digits of id * 7919 mod
    // 15000.
    (void)conn.execute_batch(R"sql(
      UPDATE offer_details SET data = (
        SELECT CASE lower(a.platform)
                 WHEN 'erli' THEN json_object('ean', e.ean)
                 WHEN 'inpost_merchant' THEN json_object('offer', json_object('product', json_object('ean', e.ean)))
                 ELSE json_object('parameters', json_array(json_object('id', '225693', 'values', json_array(e.ean))))
               END
          FROM offers o JOIN accounts a ON a.id = o.account_id,
               (SELECT printf('590%010d', offer_details.offer_id * 7919 % 15000) AS ean) e
         WHERE o.id = offer_details.offer_id)
      WHERE offer_id % 3 <> 0;
    )sql");
    (void)conn.execute("ANALYZE");
  }
  ~CandidatesDb() {
    db = Db();
    std::filesystem::remove_all(dir);
  }
};

CandidatesDb& shared_db() {
  static CandidatesDb instance;
  return instance;
}

void report_calls(benchmark::State& state, const std::vector<double>& times) {
  state.counters["p50_ms"] = bench::call_percentile(times, 0.5);
  state.counters["p95_ms"] = bench::call_percentile(times, 0.95);
  state.counters["max_ms"] = bench::call_percentile(times, 1.0);
  state.counters["load"] = bench::load_average();
}

// Argument 0: the depth (0 first, 1 middle, 2 last); argument 1: 1 for a
// write of another connection before each call.
void BM_OfferCandidatesPageDeep(benchmark::State& state) {
  auto c = get_pooled_connection(shared_db().db);
  auto writer = get_pooled_connection(shared_db().db);
  struct Case {
    records::GetOfferCandidatesParams params;
    std::uint32_t pages = 0;
  };
  std::vector<std::int64_t> excluded;
  for (std::int64_t id = 7; id < 4000; id += 200) excluded.push_back(id);
  const std::vector<records::GetOfferCandidatesParams> filters = {
      {"", 50, 0, {}, std::nullopt, {}},
      {"", 50, 0, {{"allegro", "outlet"}}, std::nullopt, {}},
      {"", 50, 0, {{"allegro", "sklep-glowny"}, {"erli", "sklep"}}, std::nullopt, {}},
      {"", 50, 0, {}, std::nullopt, excluded},
      {"", 50, 0, {{"inpost_merchant", "magazyn"}}, std::nullopt, excluded}};
  std::vector<Case> cases;
  for (const auto& p : filters) {
    auto first = warehouse::query_warehouse_offer_candidates_page(**c, 1, p);
    if (!first) {
      state.SkipWithError(first.error().full_text().c_str());
      return;
    }
    cases.push_back({p, static_cast<std::uint32_t>((first->total + 49) / 50)});
  }
  const auto times = bench::time_deep_pages(
      state, cases, state.range(0), state.range(1) == 1, **writer,
      [&](const auto& params) { return warehouse::query_warehouse_offer_candidates_page(**c, 1, params); });
  report_calls(state, times);
}
BENCHMARK(BM_OfferCandidatesPageDeep)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(60);

// Searches of one word or a word and a prefix over the title vocabulary, first pages.
void BM_OfferCandidatesPageSearch(benchmark::State& state) {
  auto c = get_pooled_connection(shared_db().db);
  std::vector<records::GetOfferCandidatesParams> rotation;
  for (const char* a : bench::kWords) {
    rotation.push_back({a, 50, 0, {}, std::nullopt, {}});
    for (const char* b : bench::kWords)
      rotation.push_back({fmt::format("{} {}", a, std::string_view(b).substr(0, 3)), 50, 0, {}, std::nullopt, {}});
  }
  std::vector<double> times;
  std::size_t i = 0;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    auto page = warehouse::query_warehouse_offer_candidates_page(**c, 1, rotation[i++ % rotation.size()]);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    if (!page) {
      state.SkipWithError(page.error().full_text().c_str());
      return;
    }
    benchmark::DoNotOptimize(page->rows.data());
  }
  report_calls(state, times);
}
BENCHMARK(BM_OfferCandidatesPageSearch)->Unit(benchmark::kMillisecond)->Iterations(40);

// Each of `lists` at its first, middle or last pages (argument 0: 0, 1, 2;
// past the first pages only the lists of three pages at least), in the
// order given or shuffled, timed by time_deep_pages (argument 1 as above).
void time_candidate_pages(benchmark::State& state, const std::vector<records::GetOfferCandidatesParams>& lists,
                          bool shuffled) {
  auto c = get_pooled_connection(shared_db().db);
  auto writer = get_pooled_connection(shared_db().db);
  struct Case {
    records::GetOfferCandidatesParams params;
    std::uint32_t pages = 0;
  };
  std::vector<Case> cases;
  for (const auto& p : lists) {
    auto first = warehouse::query_warehouse_offer_candidates_page(**c, 1, p);
    if (!first) {
      state.SkipWithError(first.error().full_text().c_str());
      return;
    }
    const auto pages = static_cast<std::uint32_t>((first->total + 49) / 50);
    if (pages >= (state.range(0) == 0 ? 1u : 3u)) cases.push_back({p, pages});
  }
  if (shuffled) std::shuffle(cases.begin(), cases.end(), std::mt19937(5));
  const auto times = bench::time_deep_pages(
      state, cases, state.range(0), state.range(1) == 1, **writer,
      [&](const auto& params) { return warehouse::query_warehouse_offer_candidates_page(**c, 1, params); });
  report_calls(state, times);
}

// An EAN of the seed: 590 and ten digits of `n` (below 15000 for one that is there).
std::string seeded_ean(std::int64_t n) { return fmt::format("590{:010}", n); }

// Searches with a word of digits: EAN prefixes (short and long), whole EANs
// (there and not), the numbers of titles, SKUs and offer ids, and digits
// with a word; each case at its first, middle or last pages (argument 0:
// 0, 1, 2; a deep case has three pages at least), another search each call.
// Argument 1 as above.
void BM_OfferCandidatesDigitSearch(benchmark::State& state) {
  std::vector<std::string> searches;
  for (int i = 0; i < 6; ++i) {
    searches.push_back(seeded_ean(1000 + 1700 * i).substr(0, 10));  // ~1,000 EANs
    searches.push_back(seeded_ean(100 + 2300 * i).substr(0, 11));   // ~100 EANs
    searches.push_back(seeded_ean(37 + 2011 * i).substr(0, 12));    // ~10 EANs
    searches.push_back(seeded_ean(53 + 2503 * i));                  // one EAN
    searches.push_back(seeded_ean(20000 + i));                      // none
    searches.push_back(std::to_string(101 + 131 * i));              // title numbers, SKUs, offer ids
    searches.push_back(std::to_string(41 + 157 * i));
    searches.push_back(std::to_string(12000 + 9371 * i));           // SKUs
    searches.push_back(std::to_string(1000500 + 13 * i));           // external ids
    searches.push_back(fmt::format("{} {}", bench::kWords[i], 100 + 97 * i));
    searches.push_back(fmt::format("{} {}", std::string_view(bench::kWords[i + 6]).substr(0, 3),
                                   seeded_ean(3000 * i).substr(0, 9)));
    searches.push_back(fmt::format("{} {}", 7 + i, bench::kWords[i + 3]));
  }
  std::vector<records::GetOfferCandidatesParams> lists;
  for (std::size_t i = 0; i < searches.size(); ++i) {
    lists.push_back({searches[i], 50, 0, {}, std::nullopt, {}});
    if (i % 3 == 1) lists.back().channels = {{"allegro", "sklep-glowny"}, {"erli", "sklep"}};
  }
  time_candidate_pages(state, lists, true);
}
BENCHMARK(BM_OfferCandidatesDigitSearch)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60);

// Searches of digits that start most EANs (the seller's country prefix and
// longer), alone, with a channel and with a word: first, middle and last
// pages (argument 0). Argument 1 as above.
void BM_OfferCandidatesBroadDigitSearch(benchmark::State& state) {
  std::vector<records::GetOfferCandidatesParams> lists;
  for (const char* digits : {"590", "5900", "59000", "5900000000"}) {
    for (int kind = 0; kind < 3; ++kind) {
      records::GetOfferCandidatesParams p{digits, 50, 0, {}, std::nullopt, {}};
      if (kind == 1) p.channels = {{"erli", "sklep"}};
      if (kind == 2) p.search = fmt::format("{} {}", bench::kWords[lists.size() % std::size(bench::kWords)], digits);
      lists.push_back(std::move(p));
    }
  }
  time_candidate_pages(state, lists, false);
}
BENCHMARK(BM_OfferCandidatesBroadDigitSearch)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(36);

// The list with an EAN put first: EANs there (one to a few offers each) and
// not there, without a filter, with a channel, with excluded offers and
// with a search; first, middle and last pages (argument 0), another EAN
// each call. Argument 1 as above.
void BM_OfferCandidatesEanFirst(benchmark::State& state) {
  std::vector<std::int64_t> excluded;
  for (std::int64_t id = 7; id < 4000; id += 200) excluded.push_back(id);
  std::vector<records::GetOfferCandidatesParams> lists;
  for (int i = 0; i < 40; ++i) {
    records::GetOfferCandidatesParams p{"", 50, 0, {}, seeded_ean(i % 4 == 3 ? 30000 + i : 11 + 373 * i), {}};
    if (i % 5 == 1) p.channels = {{"allegro", "outlet"}};
    if (i % 5 == 2) p.excludeOfferIds = excluded;
    if (i % 5 == 3) p.search = bench::kWords[i % std::size(bench::kWords)];
    lists.push_back(std::move(p));
  }
  time_candidate_pages(state, lists, false);
}
BENCHMARK(BM_OfferCandidatesEanFirst)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(60);

// What the candidates' upkeep costs a link: a product linked to a free
// candidate and unlinked again, each its own saved composition (one
// transaction), another offer and product each call; p50 and p95 per save.
void BM_OfferProductLinkAndUnlink(benchmark::State& state) {
  auto c = get_pooled_connection(shared_db().db);
  auto offers = query_row_list(**c,
                               "SELECT id FROM offers WHERE owner_id = 1 AND job_id IS NULL AND status = 'active'"
                               " AND id % 5 <> 0 ORDER BY id LIMIT 500",
                               {}, [](const Row& row) { return row.column_i64(0); });
  auto products = query_row_list(**c, "SELECT id FROM warehouse_products WHERE owner_id = 1 ORDER BY id LIMIT 300",
                                 {}, [](const Row& row) { return row.column_i64(0); });
  if (!offers || !products || offers->empty() || products->empty()) {
    state.SkipWithError("no offers or products");
    return;
  }
  std::vector<double> times;
  std::size_t i = 0;
  for (auto _ : state) {
    const auto offer = (*offers)[i % offers->size()];
    const auto product = (*products)[i * 7 % products->size()];
    ++i;
    for (bool link : {true, false}) {
      records::OfferBundle bundle{offer, {}};
      if (link) bundle.productIds = {product};
      const auto started = std::chrono::steady_clock::now();
      auto saved = warehouse::save_warehouse_offer_products(**c, 1, bundle);
      times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
      if (!saved) {
        state.SkipWithError(saved.error().full_text().c_str());
        return;
      }
    }
  }
  report_calls(state, times);
}
BENCHMARK(BM_OfferProductLinkAndUnlink)->Unit(benchmark::kMillisecond)->Iterations(400);

}  // namespace

BENCHMARK_MAIN();
