// The orders commands over the real transport: the list page, the details,
// the status change, the sync interval and status, argument refusals, and a
// synchronisation run whose events reach only the owner who started it.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "core/runtime.hpp"
#include "db/jobs.hpp"
#include "db/pool.hpp"
#include "db/repository/orders/orders_sync.hpp"
#include "db/sqlite.hpp"
#include "env_override.hpp"
#include "fakes/demo_orders.hpp"
#include "integration/harness.hpp"
#include "orchestrators/orders/orders_sync.hpp"
#include "orchestrators/warehouse/stock_sync.hpp"

namespace vestrano::testing {
namespace {

using Json = nlohmann::json;

// Serves four new demo orders for every Allegro account. When held, a fetch
// waits until the test lets it go.
class DemoSource : public orders::PlatformOrderSource {
 public:
  // The account and the context are ignored, so the same arguments give the same four orders and
  // the same cursor to whichever account asks. Without a hold the method goes straight to the
  // batch and does not suspend.
  Task<Result<orders::OrdersSyncBatch>> fetch(const orders::OrdersSyncAccount&, const orders::AccountContext&) override {
    if (held_) {
      // A promise takes its value once and a second set_value throws, so a held source is good for
      // a single fetch. The fixture keeps to that with one Allegro account.
      entered_.set_value();
      auto park = [this](Resume resume) {
        // The fetch and the release run on different threads and may come in either order. If the
        // release came first, released_ is already set and the fetch resumes at once; without that
        // flag the release would find no waiter and the fetch would stay parked for good.
        std::lock_guard lock(mutex_);
        if (released_) resume();
        else waiter_ = std::move(resume);
      };
      co_await suspend(park);
    }
    orders::OrdersSyncBatch batch;
    batch.orders = fakes::generate_demo_orders(5, 4, 1000);
    batch.next_cursor = "evt-4";
    co_return batch;
  }
  // The next fetch waits; the future is ready once it does.
  std::future<void> hold() {
    // Must be set before the run starts, since fetch reads the flag once on entry. The future can
    // be taken once per source, so a source is held once.
    held_ = true;
    return entered_.get_future();
  }
  void release() {
    // The waiter is moved out under the lock and called after it, so that whatever the resumed
    // fetch runs does not run while mutex_ is held. It is empty when no fetch has parked yet;
    // released_ then lets the later one through.
    Resume resume;
    {
      std::lock_guard lock(mutex_);
      released_ = true;
      resume = std::move(waiter_);
    }
    if (resume) resume();
  }

 private:
  // Atomic because fetch reads it without mutex_; released_ and waiter_ change together and are
  // touched under the mutex.
  std::atomic<bool> held_{false};
  std::promise<void> entered_;
  std::mutex mutex_;
  bool released_ = false;
  Resume waiter_;
};

// The stock sessions that follow the runs, as the program starts them, each
// with what it found when it began: the checkpoint and the orders as the run
// left them. Read once a session has ended, whatever the machine's speed.
class StockSessions {
 public:
  struct Seen {
    std::optional<std::int64_t> checkpoint;  // its lastOrderId, none when there is none
    std::int64_t orders_after = 0;           // orders above `after`
  };
  // The orders counted in `Seen::orders_after` are those above this id.
  void count_orders_after(std::int64_t id) { after_.store(id); }
  // Runs blocking queries, so it belongs on a blocking thread. When no connection can be had, an
  // entry is still stored, with no checkpoint and zero orders, and the test then fails on those
  // values and not on a timeout.
  void began(const db::Db& db) {
    auto conn = db::get_pooled_connection(db);
    Seen seen;
    if (conn) {
      // Two layers are opened here: the outer one says whether the query worked, the inner one
      // whether there was a row. A failed query and a missing checkpoint both leave the field
      // empty.
      auto checkpoint = db::query_optional_row(
          **conn,
          "SELECT json_extract(value, '$.lastOrderId') FROM owner_settings WHERE owner_id = 1"
          " AND key = 'warehouse_order_stock_sync_checkpoint'",
          {}, [](const db::Row& r) { return r.column_i64(0); });
      if (checkpoint && *checkpoint) seen.checkpoint = **checkpoint;
      // The bound is strict: if the highest id before the run is 30 and the run saves 31 to 34,
      // the count is 4.
      auto orders = db::query_one_row(**conn, "SELECT count(*) FROM orders WHERE id > ?1", {after_.load()},
                                      [](const db::Row& r) { return r.column_i64(0); });
      if (orders) seen.orders_after = *orders;
    }
    // The lock covers the push alone, so a waiting test is not held up by the queries above.
    std::lock_guard lock(mutex_);
    seen_.push_back(seen);
  }
  void ended() {
    std::lock_guard lock(mutex_);
    ++ended_;
    changed_.notify_all();
  }
  // What the first session found, once it has ended; none when none ended in time.
  std::optional<Seen> first_ended(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The predicate is checked before waiting, so a session that ended before this call is found
    // at once. seen_ is empty when ended() was called without began(), as happens when no stock
    // context could be built; that also gives none.
    if (!changed_.wait_for(lock, timeout, [this] { return ended_ > 0; }) || seen_.empty()) return std::nullopt;
    return seen_.front();
  }

 private:
  std::atomic<std::int64_t> after_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Seen> seen_;
  int ended_ = 0;
};

// SetUp gives each test a new application with owner 1 signed in, an Allegro and an Erli account,
// and 30 orders on the Allegro one. The totals the tests expect, such as 30 and later 34, rest on
// this.
class OrdersCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApp::Options options;
    // The hooks hold their own shared pointers to the source and the recorder, not the fixture
    // itself, so both objects live as long as a hook or a spawned session still uses them.
    options.after_setup = [source = source_, sessions = sessions_](shell::AppHandle& app) {
      app.state().try_get<orders::OrderSources>()->add("allegro", source);
      // The run hands its orders to the stock session as the program does.
      auto follow = app.state().try_get<orders::OrdersSyncFollowUp>();
      if (!follow) return;
      follow->after_success = [sessions](const shell::AppHandlePtr& handle, std::int64_t owner) {
        auto ctx = stock_sync::stock_sync_context(handle);
        // Counted as ended although nothing began, so that first_ended stops waiting and reports
        // none without sitting out its timeout.
        if (!ctx) return sessions->ended();
        // The context and the recorder live in the closure, and the coroutine body reads them from
        // there after it has suspended. So the closure itself must outlive the whole session.
        auto run = [ctx = std::move(*ctx), owner, sessions]() -> Task<void> {
          // The look at the database goes to the blocking pool and is awaited before the session
          // starts. Were the two swapped or run side by side, the session could already have moved
          // the checkpoint on when it is read.
          auto look = [db = ctx.push.db, sessions] { sessions->began(db); };
          co_await run_blocking(ctx.push.runtime->blocking(), std::move(look));
          co_await stock_sync::run_warehouse_stock_sync_session(ctx, static_cast<std::int32_t>(owner));
          sessions->ended();
        };
        // The callable is handed over, not the result of calling it: co_spawn then keeps the
        // closure alive until the coroutine ends. Being detached, the session may outlast the
        // answer to the command, which is why tests wait on first_ended.
        boost::asio::co_spawn(handle->executor(), std::move(run), boost::asio::detached);
      };
    };
    app_ = std::make_unique<TestApp>(std::move(options));
    app_->sign_in_owner("1");
    auto db = app_->shell().state().try_get<db::PoolState>();
    auto conn = db::get_pooled_connection(db);
    ASSERT_TRUE(conn.has_value());
    ASSERT_TRUE((*conn)->execute("INSERT INTO accounts (owner_id, integration_id, platform, account) "
                                 "VALUES (1, 1, 'allegro', 'sklep'), (1, 2, 'erli', 'butik')")
                    .has_value());
    // The id is read back and not assumed, because the orders below must point to the Allegro
    // account whatever number the database gave it.
    const auto allegro = scalar("SELECT id FROM accounts WHERE platform = 'allegro'", **conn);
    std::vector<std::pair<std::int64_t, db::orders::SyncedOrder>> batch;
    auto generated = fakes::generate_demo_orders(9, 30);
    // Every stage is present whatever the generator draws.
    const db::orders::ShipmentStatus stages[] = {db::orders::ShipmentStatus::Unpaid, db::orders::ShipmentStatus::ToShip,
                                                 db::orders::ShipmentStatus::Shipped,
                                                 db::orders::ShipmentStatus::Cancelled};
    // The first four orders are given one stage each and the other 26 keep what was generated.
    // Tests that look up a to-ship or a cancelled order depend on this.
    for (std::size_t i = 0; i < std::size(stages); ++i) generated[i].status = stages[i];
    for (auto& o : generated) batch.emplace_back(allegro, std::move(o));
    auto saved = db::orders::upsert_synced_orders(**conn, 1, batch, {});
    ASSERT_TRUE(saved.has_value());
    client_ = app_->client();
  }
  static std::int64_t scalar(std::string_view sql, db::Connection& conn) {
    // value() throws when the query failed, which ends the test with an error and so needs no
    // check at the call.
    return db::query_one_row(conn, sql, {}, [](const db::Row& r) { return r.column_i64(0); }).value();
  }
  // Starts from a complete set of filters that lets every order through. The update is shallow: a
  // changed top-level key replaces its whole value, so a caller that changes tableFilters must
  // pass all four of its entries.
  static Json params(Json changes = Json::object()) {
    Json p = {{"status", "all"},   {"courier", "all"}, {"channel", Json::array()}, {"search", ""},
              {"pageSize", 20},    {"pageIndex", 0},
              {"tableFilters", {{"price", "None"}, {"status", "None"}, {"courier", "None"}, {"invoiceOnly", false}}}};
    p.update(changes);
    return p;
  }

  // The vendor server of these tests is a closed loopback port, so that the
  // run's account refresh fails at once and never leaves the machine.
  EnvOverride vendor_{"VESTRANO_VENDOR_API_URL", "http://127.0.0.1:9"};
  std::shared_ptr<DemoSource> source_ = std::make_shared<DemoSource>();
  // Shared with the follow-up hook, which may still call it from a session after the command has
  // answered.
  std::shared_ptr<StockSessions> sessions_ = std::make_shared<StockSessions>();
  // Members are destroyed in reverse order: the client goes before the application, and the
  // application before the vendor address override, so the address stays in force as long as the
  // application lives.
  std::unique_ptr<TestApp> app_;
  std::unique_ptr<Client> client_;
};

TEST_F(OrdersCommands, TheListPageComesInTheObjectAndTheArrayForm) {
  auto page = client_->invoke("fetch_orders_page_data_by_filters", {{"params", params()}});
  ASSERT_TRUE(page.ok) << page.value.dump();
  EXPECT_EQ(page.value["total"], 30);
  // With 30 orders and a page size of 20 the first page is full, while the total and the counts
  // still cover all 30.
  EXPECT_EQ(page.value["rows"].size(), 20u);
  EXPECT_EQ(page.value["counts"]["byStatus"]["all"], 30);
  EXPECT_TRUE(page.value["rows"][0]["id"].is_string());
  auto p = params();
  // The order of the values is the contract of the array form. Since the list starts with plain
  // strings, the braces build a JSON array and not an object.
  Json positional = {p["status"], p["courier"], p["channel"], p["search"], p["pageSize"], p["pageIndex"],
                     p["tableFilters"]};
  auto same = client_->invoke("fetch_orders_page_data_by_filters", {{"params", positional}});
  ASSERT_TRUE(same.ok) << same.value.dump();
  EXPECT_EQ(same.value, page.value);
}

TEST_F(OrdersCommands, MalformedArgumentsAreRefusedBeforeAnyWork) {
  struct Case {
    const char* command;
    Json args;
    const char* starts;
  };
  // Two kinds of refusal are told apart. A value of the wrong type or outside the accepted set
  // names the argument and the command, as with the number 12 for an order id. A string that is no
  // number, such as "12a" or "12 " with its trailing space, is answered like an order that does
  // not exist.
  const Case cases[] = {
      {"fetch_orders_page_data_by_filters", {{"params", params({{"pageSize", -1}})}},
       "invalid args `params` for command `fetch_orders_page_data_by_filters`: "},
      {"fetch_orders_page_data_by_filters", {{"params", params({{"status", "To-ship"}})}},
       "invalid args `params` for command `fetch_orders_page_data_by_filters`: "},
      {"fetch_orders_page_data_by_filters", {{"params", params({{"channel", nullptr}})}},
       "invalid args `params` for command `fetch_orders_page_data_by_filters`: "},
      {"set_order_status", {{"orderId", "1"}, {"status", "Shipped"}}, "invalid args `status` for command `set_order_status`: "},
      {"set_orders_sync_interval", {{"interval", 7}},
       "invalid args `interval` for command `set_orders_sync_interval`: Nieobsługiwany interwał synchronizacji zamówień: 7"},
      {"set_orders_sync_interval", {{"interval", "10"}}, "invalid args `interval` for command `set_orders_sync_interval`: "},
      {"set_orders_sync_interval", {{"interval", 10.5}}, "invalid args `interval` for command `set_orders_sync_interval`: "},
      {"get_single_order_details", {{"orderId", "12 "}}, "err_order_not_found"},
      {"set_order_status", {{"orderId", "12a"}, {"status", "shipped"}}, "err_order_not_found"},
      {"mark_as_sent", {{"orderId", 12}}, "invalid args `orderId` for command `mark_as_sent`: "},
      {"mark_as_sent", {{"orderId", "-"}}, "err_order_not_found"},
      {"get_order_shipment_options", {{"orderId", "12a"}}, "err_order_not_found"},
      {"get_order_shipment_option_details", {{"orderId", "1"}, {"methodId", "1"}},
       "invalid args `methodId` for command `get_order_shipment_option_details`: "},
      {"get_order_shipment_option_details", {{"orderId", "999999"}, {"methodId", 1}}, "err_order_not_found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    auto answer = client_->invoke(c.command, c.args);
    ASSERT_FALSE(answer.ok);
    ASSERT_TRUE(answer.value.is_string()) << answer.value.dump();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The rest of the message is left open.
    EXPECT_EQ(answer.value.get<std::string>().rfind(c.starts, 0), 0u) << answer.value.dump();
  }
}

TEST_F(OrdersCommands, DetailsAndTheStatusChangeOfOneOrder) {
  auto page = client_->invoke("fetch_orders_page_data_by_filters", {{"params", params({{"pageSize", 1}})}});
  ASSERT_TRUE(page.ok);
  const std::string id = page.value["rows"][0]["id"];
  // An id with a leading plus sign is accepted as the same number, and the answer carries the
  // plain form.
  auto details = client_->invoke("get_single_order_details", {{"orderId", "+" + id}});
  ASSERT_TRUE(details.ok) << details.value.dump();
  EXPECT_EQ(details.value["id"], id);
  EXPECT_EQ(details.value["customer"]["emailLocked"], false);
  EXPECT_EQ(details.value["parcels"], Json::array());
  const std::string before = details.value["status"];
  // The target must differ from the present status for the test to show a change: a shipped order
  // becomes cancelled, a cancelled one becomes unpaid.
  const std::string target = before == "cancelled" ? "unpaid" : "cancelled";
  auto changed = client_->invoke("set_order_status", {{"orderId", id}, {"status", target}});
  ASSERT_TRUE(changed.ok) << changed.value.dump();
  EXPECT_TRUE(changed.value.is_null());
  details = client_->invoke("get_single_order_details", {{"orderId", id}, {"syncShipments", false}});
  ASSERT_TRUE(details.ok);
  EXPECT_EQ(details.value["status"], target);
  EXPECT_NE(details.value["history"].back()["labelKey"].get<std::string>().find("marked"), std::string::npos);

  // Another owner gets the same answer as for an unknown id, so the reply does not tell that the
  // order exists. With nobody signed in the refusal is a different one.
  app_->sign_in_owner("2");
  auto foreign = client_->invoke("get_single_order_details", {{"orderId", id}});
  ASSERT_FALSE(foreign.ok);
  EXPECT_EQ(foreign.value, "err_order_not_found");
  app_->sign_in_owner("");
  auto nobody = client_->invoke("fetch_orders_page_data_by_filters", {{"params", params()}});
  EXPECT_EQ(nobody.value, "err_server_unauthorized");
}

TEST_F(OrdersCommands, MarkAsSentShipsTheOrderLocallyWhateverTheMarketplaceSays) {
  auto db = app_->shell().state().try_get<db::PoolState>();
  // The optional is there so that the connection can be given back in the middle of the test by
  // reset(). It adds a layer, hence the three dereferences in the lambda below.
  auto conn = std::make_optional(db::get_pooled_connection(db));
  ASSERT_TRUE(conn->has_value());
  auto id_of = [&](const char* status) {
    return std::to_string(db::query_one_row(***conn, "SELECT min(id) FROM orders WHERE status = ?1", {std::string(status)},
                                            [](const db::Row& r) { return r.column_i64(0); })
                              .value());
  };
  const std::string to_ship = id_of("to-ship");
  const std::string cancelled = id_of("cancelled");
  // Both refusals are asked for before the shipment is inserted: the first order is in the right
  // stage but has no parcel, the second is stopped by its stage.
  EXPECT_EQ(client_->invoke("mark_as_sent", {{"orderId", to_ship}}).value, "err_order_no_parcels");
  EXPECT_EQ(client_->invoke("mark_as_sent", {{"orderId", cancelled}}).value, "err_order_cancelled");
  ASSERT_TRUE((**conn)->execute("INSERT INTO shipments (owner_id, order_id, mode, carrier) VALUES (1, ?1, 'manual', 'dpd')",
                               {std::stoll(to_ship)})
                  .has_value());
  // last_insert_rowid() belongs to the connection, so this insert must use the same one as the
  // shipment above, with no other insert between them.
  ASSERT_TRUE((**conn)->execute("INSERT INTO shipment_parcels (shipment_id, position, tracking_number) "
                               "VALUES (last_insert_rowid(), 0, '0000111122223333')")
                  .has_value());
  conn.reset();  // back to the pool
  // The Allegro account cannot reach the vendor server here; the order is
  // shipped all the same.
  auto marked = client_->invoke("mark_as_sent", {{"orderId", to_ship}});
  ASSERT_TRUE(marked.ok) << marked.value.dump();
  EXPECT_TRUE(marked.value.is_null());
  auto details = client_->invoke("get_single_order_details", {{"orderId", to_ship}, {"syncShipments", false}});
  ASSERT_TRUE(details.ok);
  EXPECT_EQ(details.value["status"], "shipped");
  EXPECT_EQ(details.value["history"].back()["labelKey"], "orderDetails.history.events.markedShipped");
}

TEST_F(OrdersCommands, SendFormOptionsListOnlyShipxAccountsAndRefuseTheRest) {
  {
    auto db = app_->shell().state().try_get<db::PoolState>();
    auto conn = db::get_pooled_connection(db);
    ASSERT_TRUE(conn.has_value());
    // Two of the four rows should be listed: the connected ones on inpost_shipx and InPost. The
    // third has a disconnection date and the fourth is another carrier.
    ASSERT_TRUE((*conn)->execute("INSERT INTO accounts (owner_id, integration_id, platform, account, disconnected_at) "
                                 "VALUES (1, 3, 'inpost_shipx', 'nadania', NULL), (1, 4, 'InPost', 'drugie', NULL), "
                                 "(1, 5, 'inpost_shipx', 'stare', '2026-12-01T00:00:00.000Z'), (1, 6, 'dpd', 'd', NULL)")
                    .has_value());
  }
  auto list = client_->invoke("get_send_parcel_service_account_list");
  ASSERT_TRUE(list.ok) << list.value.dump();
  // The whole array is compared, so the order counts too: integration 4 comes before integration
  // 3, although it was inserted later.
  EXPECT_EQ(list.value, Json::parse(R"([{"platform":"InPost","account":"drugie","integrationId":4},)"
                                    R"({"platform":"inpost_shipx","account":"nadania","integrationId":3}])"));

  const Json service = {{"id", 1}, {"name", "Paczkomat"}, {"price", nullptr}};
  // The form is filled in completely so that the command gets past reading its arguments, and the
  // answer is a refusal code and not an invalid args message.
  const Json pickup = {{"channel", {{"platform", "inpost_shipx"}, {"account", "nadania"}}},
                       {"serviceId", 2},
                       {"route", {{"from", "door"}, {"to", "door"}}},
                       {"origin", {{"kind", "point"}, {"pointId", "KRA02M"}}},
                       {"destination", {{"kind", "point"}, {"pointId", "WAW01M"}}},
                       {"parcelCount", 1},
                       {"notes", {{"contents", ""}, {"labelText", ""}, {"courierInstruction", ""}}},
                       {"sender", {{"id", "1"}, {"label", "Magazyn"}, {"name", "Anna"}, {"company", ""},
                                   {"phone", "600100200"}, {"email", "a@example.test"}, {"street", "Polna 1"},
                                   {"postalCode", "80-001"}, {"city", "Gdańsk"}, {"country", "PL"}}}};
  Json unknown_pickup = pickup;
  unknown_pickup["channel"]["account"] = "brak";
  struct Case {
    const char* command;
    Json args;
    const char* answer;
  };
  // The platform decides first: allegro, dpd and erli have the named account and poczta does not,
  // yet all get err_not_available. On inpost_shipx a disconnected or unknown account name gives
  // err_integration_unknown_account.
  const Case cases[] = {
      {"get_send_parcel_service_account_options", {{"channel", {{"platform", "allegro"}, {"account", "sklep"}}}},
       "err_not_available"},
      {"get_send_parcel_service_account_options", {{"channel", {{"platform", "dpd"}, {"account", "d"}}}},
       "err_not_available"},
      {"get_send_parcel_service_account_options", {{"channel", {{"platform", "inpost_shipx"}, {"account", "stare"}}}},
       "err_integration_unknown_account"},
      {"get_send_parcel_service_account_options", {{"channel", {{"platform", "poczta"}, {"account", "x"}}}},
       "err_not_available"},
      {"get_send_parcel_service_account_detail_options",
       {{"channel", {{"platform", "erli"}, {"account", "butik"}}}, {"service", service}}, "err_not_available"},
      {"get_send_parcel_service_courier_pickup_dates", {{"params", pickup}}, "err_not_available"},
      {"get_send_parcel_service_courier_pickup_dates", {{"params", unknown_pickup}}, "err_integration_unknown_account"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    auto answer = client_->invoke(c.command, c.args);
    ASSERT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, c.answer);
  }
  // The channel names a connected account, so the refusal can only come from `service`, whose id
  // is not a whole number.
  auto malformed = client_->invoke("get_send_parcel_service_account_detail_options",
                                   {{"channel", {{"platform", "inpost_shipx"}, {"account", "nadania"}}},
                                    {"service", {{"id", 1.5}, {"name", "x"}}}});
  ASSERT_FALSE(malformed.ok);
  EXPECT_EQ(malformed.value.get<std::string>().rfind(
                "invalid args `service` for command `get_send_parcel_service_account_detail_options`: ", 0),
            0u);
}

TEST_F(OrdersCommands, TheIntervalIsStoredAndReadBack) {
  // Nothing has been stored yet, so 10 is the default; reading 5 afterwards shows that the stored
  // value takes its place.
  EXPECT_EQ(client_->invoke("get_orders_sync_interval").value, 10);
  ASSERT_TRUE(client_->invoke("set_orders_sync_interval", {{"interval", 5}}).ok);
  EXPECT_EQ(client_->invoke("get_orders_sync_interval").value, 5);
  auto status = client_->invoke("orders_sync_status");
  ASSERT_TRUE(status.ok);
  EXPECT_EQ(status.value, (Json{{"running", false}, {"progress", nullptr}, {"lastSyncAt", nullptr}}));
}

TEST_F(OrdersCommands, ASyncRunSendsItsEventsInOrderToItsOwner) {
  for (const char* e : {"orders-sync-progress", "orders-sync-end", "orders-sync-error"}) client_->listen(e);
  auto ran = client_->invoke("orders_sync");
  ASSERT_TRUE(ran.ok) << ran.value.dump();
  // The loop below ends after half a second without an event. It does not stop at the fourth, so a
  // surplus event would show up in the size check.
  std::vector<Json> progress;
  while (auto p = client_->next_event("orders-sync-progress", std::chrono::milliseconds(500))) progress.push_back(*p);
  ASSERT_EQ(progress.size(), 4u);  // fetching 0/2, after each of the two accounts, saving
  EXPECT_EQ(progress.front()["data"], (Json{{"current", 0}, {"total", 2}, {"statusKey", "orders.syncProgress.status.fetching"}}));
  EXPECT_EQ(progress.back()["data"]["statusKey"], "orders.syncProgress.status.saving");
  const auto operation = progress.front()["operationId"];
  for (const auto& p : progress) {
    EXPECT_EQ(p["ownerId"], 1);
    EXPECT_EQ(p["operationId"], operation);
  }
  auto end = client_->next_event("orders-sync-end");
  ASSERT_TRUE(end.has_value());
  // The one account that has a source brings its four orders. The failure of the other is listed
  // in the end event and does not turn the run into an error: the command itself answered ok.
  EXPECT_EQ(end->at("data")["added"], 4);
  EXPECT_EQ(end->at("data")["syncedAccounts"], 1);
  // The Erli account asks the vendor server for its key, which is out of reach here.
  EXPECT_EQ(end->at("data")["failures"],
            (Json::array({{{"account", "erli / butik"}, {"kind", "error"}, {"message", "err_server_unavailable"}}})));
  auto status = client_->invoke("orders_sync_status");
  ASSERT_TRUE(status.ok);
  EXPECT_TRUE(status.value["lastSyncAt"].is_string());

}

// The stock sync switched on before a checkpoint existed (the mode stored by
// an older version): the run makes the checkpoint before it saves, so the
// stock session that follows the run takes the new orders into the ledger
// instead of counting them as older than the switch-on. The session runs on
// its own task after the run's answer and moves the checkpoint on: the order
// of the steps is read from what the session found when it began.
TEST_F(OrdersCommands, WithTheStockSyncOnTheRunMakesTheCheckpointFirstAndItsSessionTakesTheNewOrders) {
  ASSERT_TRUE(client_->invoke("set_warehouse_sync_mode", {{"mode", "onOrders"}}).ok);
  auto db = app_->shell().state().try_get<db::PoolState>();
  auto conn = db::get_pooled_connection(db);
  ASSERT_TRUE(conn.has_value());
  // Switching the mode on may have left a checkpoint; removing it gives the state in which the run
  // has to make its own.
  ASSERT_TRUE((*conn)->execute("DELETE FROM owner_settings WHERE key = 'warehouse_order_stock_sync_checkpoint'").has_value());
  // The highest id and the counting bound must be in place before the run starts, because the
  // session reads the bound on another thread as soon as the run has succeeded.
  const auto before = scalar("SELECT max(id) FROM orders", **conn);
  sessions_->count_orders_after(before);

  auto ran = client_->invoke("orders_sync");
  ASSERT_TRUE(ran.ok) << ran.value.dump();
  const auto seen = sessions_->first_ended(kEventWait);
  ASSERT_TRUE(seen.has_value()) << "no stock session ended after the run";
  // The checkpoint came before the save, the save before the session.
  ASSERT_TRUE(seen->checkpoint.has_value());
  // This tells the order of the steps. If the highest id was 30, a checkpoint made before the save
  // is at most 30, while one taken after it could be as high as 34 and would leave the new orders
  // out.
  EXPECT_LE(*seen->checkpoint, before);
  EXPECT_EQ(seen->orders_after, 4);
  // An order counts whether it is still pending or already in the ledger, and EXISTS counts it
  // once even if it is in both. The id is written into the text because scalar() takes no
  // parameters.
  const std::string taken =
      "SELECT count(*) FROM orders o WHERE o.owner_id = 1 AND o.id > " + std::to_string(before) +
      " AND (EXISTS (SELECT 1 FROM warehouse_order_stock_pending q WHERE q.order_id = o.id)"
      "  OR EXISTS (SELECT 1 FROM warehouse_order_stock_ledger l WHERE l.order_id = o.id))";
  EXPECT_EQ(scalar(taken, **conn), 4);
}

// A failing warehouse preparation ends the run before any account is fetched.
TEST_F(OrdersCommands, AFailingStockSyncPreparationEndsTheRunBeforeAnyFetch) {
  ASSERT_TRUE(client_->invoke("set_warehouse_sync_mode", {{"mode", "onOrders"}}).ok);
  auto db = app_->shell().state().try_get<db::PoolState>();
  auto conn = db::get_pooled_connection(db);
  ASSERT_TRUE(conn.has_value());
  // The row stays but its value no longer parses as JSON, which makes the preparation fail with a
  // database error and not look like a missing checkpoint.
  ASSERT_TRUE((*conn)->execute("UPDATE owner_settings SET value = 'not json'"
                               " WHERE key = 'warehouse_order_stock_sync_checkpoint'").has_value());
  const auto orders = scalar("SELECT count(*) FROM orders", **conn);
  client_->listen("orders-sync-error");
  auto ran = client_->invoke("orders_sync");
  EXPECT_FALSE(ran.ok);
  auto error = client_->next_event("orders-sync-error");
  ASSERT_TRUE(error.has_value());
  // The event and the answer must carry the same message, so a listener and the caller learn of
  // the same failure.
  EXPECT_EQ(error->at("data")["message"], ran.value);
  EXPECT_EQ(ran.value, "err_local_database");
  EXPECT_EQ(scalar("SELECT count(*) FROM orders", **conn), orders);
  // A failed run must also clear the running state, or later starts would be refused as busy.
  EXPECT_EQ(client_->invoke("orders_sync_status").value["running"], false);
}

TEST_F(OrdersCommands, ARunGoesOnForItsOwnerAfterASignOutWithoutEvents) {
  for (const char* e : {"orders-sync-progress", "orders-sync-end", "orders-sync-error"}) client_->listen(e);
  auto entered = source_->hold();
  // The invoke blocks its thread until the run ends, so the run gets a client and a thread of its
  // own, and client_ stays free for the calls made meanwhile. The answer is read after join(),
  // which makes the access from two threads orderly.
  auto runner = app_->client();
  std::optional<Client::Answer> ran;
  std::thread run([&] { ran = runner->invoke("orders_sync"); });
  // From here until release() the run is parked inside fetch, so the second start and the change
  // of owner are certain to fall in the middle of it.
  ASSERT_EQ(entered.wait_for(kEventWait), std::future_status::ready);
  // A second start while the run is going.
  auto busy = client_->invoke("orders_sync");
  EXPECT_EQ(busy.value, "err_local_busy");
  app_->sign_in_owner("2");
  source_->release();
  run.join();
  ASSERT_TRUE(ran && ran->ok) << (ran ? ran->value.dump() : "no answer");
  // The first progress left before the owner changed; nothing after it.
  EXPECT_LE(events_sent_so_far(*app_, *client_, "orders-sync-progress").size(), 2u);
  EXPECT_EQ(events_sent_so_far(*app_, *client_, "orders-sync-end"), std::vector<Json>{});
  // The orders were saved for the owner who started the run.
  app_->sign_in_owner("1");
  auto page = client_->invoke("fetch_orders_page_data_by_filters", {{"params", params()}});
  ASSERT_TRUE(page.ok);
  // The 30 orders from SetUp and the four fetched ones: the run kept the owner it was started
  // with, although owner 2 was signed in when it saved.
  EXPECT_EQ(page.value["total"], 34);
}

}  // namespace
}  // namespace vestrano::testing
