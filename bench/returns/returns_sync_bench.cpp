// The returns synchronisation as the front end starts it: the command over the
// loopback WebSocket of the program started in this process, pointed at the
// fake vendor server and the Allegro fake, which holds 5,000 customer returns
// with their orders (the orders are stored locally, as the orders sync would
// leave them). Each run starts from no stored returns and ends with the
// sync's end event; the rate is returns saved per second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/time.hpp"
#include "db/pool.hpp"
#include "db/sqlite.hpp"
#include "fakes/allegro_server.hpp"
#include "integration/fake_vendor_session.hpp"
#include "integration/harness.hpp"

namespace {

using namespace vestrano;
using Json = nlohmann::json;
using namespace std::chrono_literals;

// The vendor session, the integration and the stored account and orders all use this owner, and
// must agree on it.
constexpr std::int32_t kOwner = 7;
constexpr int kReturns = 5000;

// Holds both fake servers, the program under test and its client for the whole run. Members are
// destroyed in reverse order, so the client and the program go before the environment and the
// servers they use; keep the declarations in this order.
struct Program {
  fakes::FakeVendorServer vendor;
  fakes::FakeAllegroServer allegro;
  vestrano::testing::EnvOverride env;
  std::unique_ptr<vestrano::testing::TestApp> app;
  std::unique_ptr<vestrano::testing::Client> client;

  Program() {
    vestrano::testing::use_fake_vendor(env, vendor, kOwner);
    env.set("VESTRANO_ALLEGRO_API_URL", allegro.origin());
    env.set("VESTRANO_ALLEGRO_UPLOAD_URL", allegro.origin());
    // The fake has to be filled before the loop below asks it for its customer returns, and the
    // addresses above are set before the program is created.
    seed_allegro();
    app = std::make_unique<vestrano::testing::TestApp>();
    client = app->client();
    vestrano::testing::save_vendor_session(*app, vendor, kOwner);
    const auto integration = vendor.add_integration(kOwner, "allegro", "sklep");
    auto conn = db::get_pooled_connection(app->shell().state().try_get<db::PoolState>());
    if (!conn) throw std::runtime_error("no connection");
    auto& c = **conn;
    auto run = [&c](const std::string& sql) {
      if (auto done = c.execute_batch(sql); !done) throw std::runtime_error(done.error().full_text());
    };
    run(fmt::format("INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES ({}, {}, 'allegro',"
                    " 'sklep')",
                    kOwner, integration));
    // Read straight after the account's insert and on the same connection, since the order inserts
    // below change the last row id.
    const auto account = c.last_insert_rowid();
    run("BEGIN");
    for (const auto& id : allegro.customer_return_ids()) {
      // The external id is the order id named by the customer return, so each return has a stored
      // order to belong to.
      auto inserted = c.execute(
          "INSERT INTO orders (owner_id, account_id, external_id, ordered_at, status, courier_name, customer_name,"
          " customer_city, amount_minor) VALUES (?1, ?2, ?3, '2026-12-01T10:00:00.000Z', 'shipped', 'InPost', 'Ewa',"
          " 'Kraków', 4999)",
          {kOwner, account, allegro.customer_return(id)["orderId"].get<std::string>()}, db::Caching::Cached);
      if (!inserted) throw std::runtime_error(inserted.error().full_text());
    }
    run("COMMIT");
    // Listening begins before any sync is started, so that the end event of a quick one is not
    // missed.
    client->listen("returns-sync-end");
  }

  // Orders of one line each, every one with its customer return delivered
  // back, made from a demo order of a separate fake.
  void seed_allegro() {
    fakes::FakeAllegroServer source;
    source.seed_demo_account(5, 1);
    const Json base = source.checkout_form(source.checkout_form_ids().front());
    // Taken once, so all returns and their parcels share one time, a day before the seeding.
    const auto created = format_db_time(now_utc() - std::chrono::hours(24));
    for (int i = 0; i < kReturns; ++i) {
      Json form = base;
      // The index fills the last twelve digits, which keeps the UUID shape and makes the id
      // unique: 42 ends in 000000000042. The payment and line ids do the same behind other
      // prefixes.
      form["id"] = fmt::format("5d4e3f2a-1b0c-4d9e-8f7a-{:012}", i);
      form["payment"] = {{"id", fmt::format("0f1e2d3c-4b5a-4968-8776-{:012}", i)}, {"type", "ONLINE"},
                         {"provider", "PAYU"}};
      Json line = form["lineItems"][0];
      line["id"] = fmt::format("11111111-aaaa-4bbb-8ccc-{:012}", i);
      // 800 offers are spread over 5,000 orders, so each appears in six or seven of them, and its
      // name follows its number, so that one offer never has two names.
      line["offer"] = {{"id", fmt::format("{}", 17000000000LL + i % 800)}, {"name", fmt::format("Kubek {}", i % 800)}};
      line["quantity"] = 1 + i % 2;
      // The two remainders run at different lengths to vary the price, and the fraction is padded
      // to two digits: 5 gives 25.05 and 185 gives 45.85.
      line["price"] = {{"amount", fmt::format("{}.{:02}", 20 + i % 80, i % 100)}, {"currency", "PLN"}};
      line["originalPrice"] = line["price"];
      // Replaces the whole array, so that further lines of the demo order do not come along.
      form["lineItems"] = Json::array({line});
      allegro.add_checkout_form(form);
      // Order id, offer, quantity and price are taken from the form just added, so the return
      // covers the full quantity of its order's only line.
      allegro.add_customer_return(
          {{"id", fmt::format("aaaaaaaa-bbbb-4ccc-8ddd-{:012}", i)},
           {"createdAt", created},
           {"referenceNumber", fmt::format("RET-{:06}", i)},
           {"orderId", form["id"]},
           {"buyer", {{"email", "ewa@example.test"}, {"login", fmt::format("kupujacy{}", i)}}},
           {"items", Json::array({{{"offerId", line["offer"]["id"]},
                                   {"quantity", line["quantity"]},
                                   {"name", line["offer"]["name"]},
                                   {"price", line["price"]}}})},
           {"parcels", Json::array({{{"createdAt", created},
                                     {"waybill", fmt::format("6{:023}", 1000000 + i)},
                                     {"carrierId", "INPOST"}}})},
           {"status", "DELIVERED"}});
    }
  }

  // Back to no stored returns and no cursor: the next sync saves them all.
  void forget_returns() {
    auto conn = db::get_pooled_connection(app->shell().state().try_get<db::PoolState>());
    if (!conn) throw std::runtime_error("no connection");
    // The skip list is emptied and the order statuses return to their seeded value too, so a run
    // does not depend on what the one before it left behind.
    auto done = (*conn)->execute_batch(
        "DELETE FROM customer_returns; DELETE FROM return_sync_skips;"
        " UPDATE accounts SET returns_sync_cursor = NULL, returns_synced_at = NULL;"
        " UPDATE orders SET status = 'shipped'");
    if (!done) throw std::runtime_error(done.error().full_text());
  }

  std::int64_t stored() {
    // Failures give -1 rather than 0, which is a real count; either way the comparison with
    // kReturns fails.
    auto conn = db::get_pooled_connection(app->shell().state().try_get<db::PoolState>());
    if (!conn) return -1;
    auto n = db::query_one_row(**conn, "SELECT count(*) FROM customer_returns", {},
                               [](const db::Row& row) { return row.column_i64(0); });
    return n ? *n : -1;
  }
};

Program& program() {
  // Built on the first call and shared by all repetitions, so the 5,000 orders are seeded once. If
  // the constructor throws, the next call tries again.
  static Program instance;
  return instance;
}

void BM_ReturnsSync5000(benchmark::State& state) {
  auto& p = program();
  for (auto _ : state) {
    state.PauseTiming();
    p.forget_returns();
    state.ResumeTiming();
    auto started = p.client->invoke("returns_sync");
    if (!started.ok) {
      state.SkipWithError(started.value.dump().c_str());
      return;
    }
    // The measured time ends with this event, not with the command's answer above. After ten
    // minutes without it the run is reported as failed.
    auto end = p.client->next_event("returns-sync-end", 600s);
    if (!end) {
      state.SkipWithError("no returns-sync-end");
      return;
    }
    state.PauseTiming();
    // The end event alone does not show that everything was saved, so the rows are counted,
    // outside the measured time.
    if (p.stored() != kReturns) {
      state.SkipWithError(fmt::format("stored {} of {}: {}", p.stored(), kReturns, end->dump()).c_str());
      return;
    }
    // The timer must be running again when the loop comes round, because both the next pause and
    // the library's own stop at the end expect it.
    state.ResumeTiming();
  }
  // The count applies to each iteration and is divided by the measured time: a sync of 2.5 seconds
  // shows 2,000 returns per second.
  state.counters["returns_per_s"] = benchmark::Counter(kReturns, benchmark::Counter::kIsIterationInvariantRate);
}
// Wall-clock time is used because this thread mostly waits for the program, and its own CPU time
// would leave out that work. One iteration in three repetitions gives three separately reported
// syncs.
BENCHMARK(BM_ReturnsSync5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
