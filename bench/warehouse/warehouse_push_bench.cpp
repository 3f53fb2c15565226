// The stock push of 1,000 changed offers against the Allegro fake (with the
// fake vendor server's tokens): one manual stock change of a product linked
// to 1,000 offers, pushed by the engine through the real Allegro step.
// Reports the rate and the smallest gap between two progress events of the
// event, which must not fall below 500 ms.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <mutex>

#include <fmt/format.h>
#include <unistd.h>

#include "core/runtime.hpp"
#include "db/pool.hpp"
#include "db/repository/warehouse/warehouse_stock_events.hpp"
#include "db/sqlite.hpp"
#include "fakes/allegro_server.hpp"
#include "fakes/vendor_server.hpp"
#include "net/http_client.hpp"
#include "orchestrators/warehouse/marketplace_stock.hpp"
#include "records/event_names.hpp"
#include "server/memory_store.hpp"
#include "server/vendor_client.hpp"

namespace {

using namespace vestrano;
// Used for the fake's offers, for the database rows and for the reported rate, so the three stay
// equal.
constexpr int kOffers = 1000;

void BM_PushOf1000ChangedOffers(benchmark::State& state) {
  Runtime rt(2, 2);
  // Started before the first `block_on`, which needs the runtime's io side to carry its task.
  rt.start();
  fakes::FakeVendorServer vendor;
  fakes::FakeVendorServer::User user;
  user.owner_id = 1;
  user.email = "demo@example.test";
  vendor.add_user(user);
  auto store = std::make_shared<testing::MemoryStore>();
  server::VendorContext ctx;
  ctx.settings = vendor.settings();
  ctx.client = http::make_curl_client(server::vendor_http_client_options());
  ctx.store = store;
  // The session is stored before any push, so that the client built from `ctx` later finds the
  // tokens in the store.
  auto [access, refresh] = vendor.issue_session(1);
  (void)block_on(rt.io(), store->save_stored_session(std::nullopt, access, refresh, false));
  const auto account = store->add_account(1, vendor.add_integration(1, "allegro", "sklep"), "allegro");
  fakes::FakeAllegroServer allegro;
  // The fake asks the vendor fake whether it issued the token, so a push gets through only with a
  // token that came by that road. The lambda refers to `vendor`, which is declared earlier and
  // therefore outlives `allegro`.
  allegro.set_token_check([&](std::string_view token) { return vendor.issued_integration_token(token); });
  for (int i = 0; i < kOffers; ++i)
    allegro.add_product_offer({{"id", fmt::format("B{}", i)}, {"name", "Kubek"}, {"stock", {{"available", 1}}}});

  const auto dir = std::filesystem::temp_directory_path() / fmt::format("vestrano-push-bench-{}", ::getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  auto db = *db::open_database_pool((dir / "vestrano.sqlite3").string());
  {
    auto c = db::get_pooled_connection(db);
    db::Connection& conn = **c;
    (void)conn.execute_batch(
        "INSERT INTO vestrano_accounts (id) VALUES (1);"
        "INSERT INTO app_settings (key, value) VALUES ('srv_owner_id', '1');"
        "INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES (1, 1, 'allegro', 'sklep');"
        "INSERT INTO warehouse_products (owner_id, name, sku, quantity) VALUES (1, 'Kubek', 'K-1', 500);");
    (void)conn.execute_batch("BEGIN");
    // Uses the same ids, B0 to B999, as the offers given to the fake, which is how a pushed row
    // finds its counterpart. The link insert takes the row id of the offer inserted just before
    // it, so the two statements must stay next to each other.
    for (int i = 0; i < kOffers; ++i) {
      (void)conn.execute("INSERT INTO offers (owner_id, account_id, external_id, title, sku, status, price_minor,"
                         " quantity) VALUES (1, 1, ?1, 'Kubek', '', 'active', 1000, 1)",
                         {fmt::format("B{}", i)}, db::Caching::Cached);
      (void)conn.execute("INSERT INTO warehouse_product_offers (owner_id, product_id, offer_id) VALUES (1, 1, ?1)",
                         {conn.last_insert_rowid()}, db::Caching::Cached);
    }
    (void)conn.execute_batch("COMMIT");
  }

  auto http = http::make_curl_client({});
  stock_sync::MarketplaceStockClients clients;
  // The offers' local account is 1; the token road knows it under the store's id.
  clients.allegro = [&](std::int64_t) -> Result<platforms::AllegroApiClient> {
    // Both address arguments are the fake's origin, so the real client's calls all stay on this
    // machine. `ctx`, `account` and `allegro` are captured by reference and must live as long as
    // `env`.
    return platforms::new_allegro_api_client(http, ctx, account, allegro.origin(), allegro.origin(),
                                             "https://docs.example.test/allegro");
  };
  stock_sync::StockPushEnv env;
  env.db = db;
  env.runtime = &rt;
  env.platforms = std::make_shared<stock_sync::MarketplaceStockPlatforms>(std::move(clients));

  using Clock = std::chrono::steady_clock;
  // Starts far above any real gap, so the first measured one replaces it. With fewer than two
  // events it keeps this value, and the report shows 0 instead.
  double min_gap_ms = 1e9;
  std::int64_t progress_events = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::int64_t event = 0;
    {
      // The event is committed and the connection handed back before the push starts, because the
      // push works through the pool and another connection cannot see an uncommitted event.
      auto c = db::get_pooled_connection(db);
      auto tx = db::ImmediateTransaction::begin(**c);
      event = *db::warehouse::record_stock_event(**c, 1, records::EventType::Delivery, {{1, 1}}, true);
      (void)tx->commit();
    }
    // The lock guards the gap figures should the sink be called from more than one runtime thread.
    // `last` is new in each iteration, so the pause between two pushes is never taken for a gap.
    std::mutex m;
    std::optional<Clock::time_point> last;
    stock_sync::ProgressSink sink = [&](std::string_view name, records::WarehouseEventProgress) -> Task<void> {
      std::lock_guard lock(m);
      if (name == records::event_names::kWarehouseEventProgress) {
        const auto now = Clock::now();
        // Keeps the smallest gap: events at 0, 510 and 1,130 ms give gaps of 510 and 620, and 510
        // stays.
        if (last) min_gap_ms = std::min(min_gap_ms, std::chrono::duration<double, std::milli>(now - *last).count());
        last = now;
        ++progress_events;
      }
      co_return;
    };
    state.ResumeTiming();
    // Blocks until the push has finished, which keeps the sink and the locals it refers to alive
    // while the push uses them.
    auto pushed = block_on(rt.io(), stock_sync::push_offer_stocks(env, 1, event, {event}, false, sink));
    if (!pushed) state.SkipWithError(pushed.error().full_text().c_str());
  }
  // Offer B0 stands for the whole push here: without a single PATCH for it the run is reported as
  // failed, even if the push itself returned success.
  const auto sent = allegro.count("PATCH /sale/product-offers/B0");
  if (sent < 1) state.SkipWithError("nothing reached the fake");
  if (progress_events > 1 && min_gap_ms < 500.0) state.SkipWithError("progress events closer than 500 ms");
  // The rate is worked out from the number of offers set up, 1,000 per iteration, and not from
  // requests counted at the fake.
  state.counters["offers_per_s"] = benchmark::Counter(static_cast<double>(kOffers) * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
  state.counters["progress_events"] = static_cast<double>(progress_events);
  state.counters["min_progress_gap_ms"] = progress_events > 1 ? min_gap_ms : 0;
  ctx.client.reset();
  rt.stop();
  std::filesystem::remove_all(dir);
}
// Wall time is needed because the benchmark thread mostly waits in `block_on` while the runtime's
// threads work; its own CPU time would make the rate look far too high.
BENCHMARK(BM_PushOf1000ChangedOffers)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
