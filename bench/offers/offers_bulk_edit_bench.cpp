// A bulk price edit of 1,000 Allegro offers against the Allegro fake (with
// the fake vendor server's tokens), through the real run: the new price
// computed from each stored row, the change sent and checked, the row
// written, one progress report per offer. A second case asks for a stop once
// half of the offers are handled and counts how many more offers the run
// changed before it ended (at most one may be under way).
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>

#include <fmt/format.h>
#include <unistd.h>

#include "core/runtime.hpp"
#include "db/pool.hpp"
#include "db/sqlite.hpp"
#include "fakes/allegro_server.hpp"
#include "fakes/vendor_server.hpp"
#include "net/http_client.hpp"
#include "orchestrators/offers/offer_bulk_edit.hpp"
#include "server/memory_store.hpp"
#include "server/vendor_client.hpp"

namespace {

using namespace vestrano;
constexpr int kOffers = 1000;

struct Bench {
  Runtime rt{2, 2};
  fakes::FakeVendorServer vendor;
  std::shared_ptr<testing::MemoryStore> store = std::make_shared<testing::MemoryStore>();
  server::VendorContext ctx;
  fakes::FakeAllegroServer allegro;
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              fmt::format("vestrano-bulk-edit-bench-{}", ::getpid());
  db::Db db;
  std::int64_t account = 0;
  std::shared_ptr<http::HttpClient> http = http::make_curl_client({});

  Bench() {
    rt.start();
    fakes::FakeVendorServer::User user;
    user.owner_id = 1;
    user.email = "demo@example.test";
    vendor.add_user(user);
    ctx.settings = vendor.settings();
    ctx.client = http::make_curl_client(server::vendor_http_client_options());
    ctx.store = store;
    auto [access, refresh] = vendor.issue_session(1);
    (void)block_on(rt.io(), store->save_stored_session(std::nullopt, access, refresh, false));
    account = store->add_account(1, vendor.add_integration(1, "allegro", "sklep"), "allegro");
    allegro.set_token_check([this](std::string_view token) { return vendor.issued_integration_token(token); });
    for (int i = 0; i < kOffers; ++i)
      allegro.add_product_offer({{"id", fmt::format("B{}", i)},
                                 {"name", "Kubek"},
                                 {"sellingMode", {{"price", {{"amount", "10.00"}, {"currency", "PLN"}}}}},
                                 {"stock", {{"available", 1}}}});
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    db = *db::open_database_pool((dir / "vestrano.sqlite3").string());
    auto c = db::get_pooled_connection(db);
    db::Connection& conn = **c;
    (void)conn.execute_batch(
        "INSERT INTO vestrano_accounts (id) VALUES (1);"
        "INSERT INTO app_settings (key, value) VALUES ('srv_owner_id', '1');"
        "INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES (1, 1, 'allegro', 'sklep');");
    (void)conn.execute_batch("BEGIN");
    for (int i = 0; i < kOffers; ++i)
      (void)conn.execute("INSERT INTO offers (owner_id, account_id, external_id, title, sku, status, price_minor,"
                         " quantity) VALUES (1, 1, ?1, 'Kubek', '', 'active', 1000, 1)",
                         {fmt::format("B{}", i)}, db::Caching::Cached);
    (void)conn.execute_batch("COMMIT");
  }
  ~Bench() {
    ctx.client.reset();
    rt.stop();
    std::filesystem::remove_all(dir);
  }

  offers::BulkEditJob job(std::int64_t new_price) {
    offers::BulkEditJob j;
    j.db = db;
    j.runtime = &rt;
    j.owner = 1;
    j.scope = records::BulkEditByFilters{records::BulkEditFilters{}};
    j.edit = records::BulkPriceField{records::BulkPriceEdit{records::BulkPriceSet{new_price}}};
    // The offers' local account is 1; the token road knows it under the store's id.
    j.clients.allegro = [this](std::int64_t) -> Result<platforms::AllegroApiClient> {
      return platforms::new_allegro_api_client(http, ctx, account, allegro.origin(), allegro.origin(),
                                               "https://docs.example.test/allegro");
    };
    return j;
  }
  std::int64_t offers_at(std::int64_t price) {
    auto c = db::get_pooled_connection(db);
    return db::query_one_row(**c, "SELECT count(*) FROM offers WHERE price_minor = ?1", {price},
                             [](const db::Row& r) { return r.column_i64(0); })
        .value();
  }
};

void BM_BulkPriceEditOf1000Offers(benchmark::State& state) {
  Bench b;
  std::int64_t price = 1000;
  for (auto _ : state) {
    ++price;  // every round changes every offer
    std::atomic<std::int64_t> reports{0};
    auto job = b.job(price);
    job.progress = [&](const records::BulkEditProgress&) { ++reports; };
    auto ran = block_on(b.rt.io(), offers::run_offers_bulk_edit(std::move(job)));
    if (!ran) state.SkipWithError(ran.error().full_text().c_str());
    state.PauseTiming();
    if (b.offers_at(price) != kOffers) state.SkipWithError("not every offer took the new price");
    if (reports != kOffers + 1) state.SkipWithError("not one progress report per offer");
    state.ResumeTiming();
  }
  state.counters["offers_per_s"] = benchmark::Counter(static_cast<double>(kOffers) * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BulkPriceEditOf1000Offers)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_BulkPriceEditCancelledHalfway(benchmark::State& state) {
  Bench b;
  std::int64_t price = 5000;
  double overrun_max = 0;
  for (auto _ : state) {
    ++price;
    std::atomic<std::uint64_t> handled{0};
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> handled_at_stop{0};
    auto job = b.job(price);
    job.progress = [&](const records::BulkEditProgress& p) {
      handled = p.current;
      if (p.current == kOffers / 2 && !stop.exchange(true)) handled_at_stop = p.current;
    };
    job.stop_requested = [&] { return stop.load(); };
    auto ran = block_on(b.rt.io(), offers::run_offers_bulk_edit(std::move(job)));
    if (!ran) state.SkipWithError(ran.error().full_text().c_str());
    state.PauseTiming();
    const auto changed = b.offers_at(price);
    const double overrun = static_cast<double>(changed) - static_cast<double>(handled_at_stop.load());
    overrun_max = std::max(overrun_max, overrun);
    if (overrun > 1) state.SkipWithError("the run went on for more than one offer after the stop");
    state.ResumeTiming();
  }
  state.counters["offers_after_stop"] = overrun_max;
}
BENCHMARK(BM_BulkPriceEditCancelledHalfway)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
