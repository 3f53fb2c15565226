// The offer stock push engine on a real migrated database with a stand-in
// marketplace: the order of the queue, the quantity computed at the moment
// of sending, the stored results and texts, the mode rule, the progress
// spacing and a sign-out in the middle of a run.
#include "warehouse_stock_fixture.hpp"

#include <utility>

#include "core/error_codes.hpp"
#include "db/repository/warehouse/warehouse_backup.hpp"
#include "fakes/demo_warehouse.hpp"
#include "orchestrators/warehouse/stock_gate.hpp"
#include "orchestrators/warehouse/stock_sync.hpp"

namespace vestrano::stock_sync {
namespace {

using testing::StockDb;

class StockPush : public StockDb {};

TEST_F(StockPush, OlderEventsGoFirstWithTheCapacityOfTheMomentOfSending) {
  auto a = product("A", 10);
  auto b = product("B", 5);
  auto o1 = offer("O1");
  auto o2 = offer("O2");
  link(o1, {a, a, a});  // three pieces of A
  link(o2, {a, b});
  auto first = event({{a, 2}}, true);   // A 12
  auto second = event({{b, 1}}, true);  // B 6
  // Reserved stock raised after the events were written counts at sending.
  db::testing::exec(conn(), fmt::format("UPDATE warehouse_products SET reserved = 9 WHERE id = {}", a));

  ASSERT_TRUE(push().has_value());
  ASSERT_EQ(market_->calls.size(), 3u);
  EXPECT_EQ(market_->calls[0].external_id, "O1");
  EXPECT_EQ(market_->calls[0].quantity, 1);  // (12 - 9) / 3
  EXPECT_EQ(market_->calls[1].external_id, "O2");
  EXPECT_EQ(market_->calls[1].quantity, 3);  // min(3, 6)
  EXPECT_EQ(market_->calls[2].external_id, "O2");
  EXPECT_EQ(market_->calls[2].account_id, allegro_);
  EXPECT_EQ(pushes(first), fmt::format("{}:1:success {}:3:success", o1, o2));
  EXPECT_EQ(pushes(second), fmt::format("{}:3:success", o2));
  EXPECT_EQ(scalar(fmt::format("SELECT quantity FROM offers WHERE id = {}", o2)), 3);
  // Each event announced once and ended once; nothing is left to push.
  EXPECT_EQ(sent(), (std::vector<std::string>{
                        fmt::format("warehouse-event-progress {} running 0/1", first),
                        fmt::format("warehouse-event-end {} success 1/1", first),
                        fmt::format("warehouse-event-progress {} running 0/1", second),
                        fmt::format("warehouse-event-end {} success 1/1", second)}));
  market_->calls.clear();
  ASSERT_TRUE(push().has_value());
  EXPECT_TRUE(market_->calls.empty());
}

TEST_F(StockPush, EachFailureIsStoredWithItsTextAndTheRunGoesOn) {
  db::testing::CapturedLines lines;
  const auto ebay = db::testing::add_account(conn(), 1, 13, "ebay", "aukcje");
  auto a = product("A", 4);
  auto gone = offer("GONE");
  auto unlinked = offer("FREE");
  auto foreign = offer("E1", ebay);
  auto failing = offer("F1");
  auto plain = offer("P1");
  auto broken = offer("B1");
  for (auto o : {gone, unlinked, foreign, failing, plain, broken}) link(o, {a});
  auto id = event({{a, 1}}, true);
  db::testing::exec(conn(), fmt::format("DELETE FROM offers WHERE id = {}", gone));
  db::testing::exec(conn(), fmt::format("DELETE FROM warehouse_product_offers WHERE offer_id = {}", unlinked));
  market_->failures["F1"] = "Allegro: oferta zablokowana";
  // A failure that is not a plain message is stored as a database failure.
  market_->before_send = [](const testing::SetMarketplace::Call& call) {
    if (call.external_id == "B1") throw std::runtime_error("nieoczekiwany stan");
  };
  // The exception ends the run at B1: the rows before it are settled, B1 stays pending.
  EXPECT_THROW((void)push(), std::runtime_error);
  EXPECT_EQ(text(fmt::format("SELECT status FROM warehouse_event_offers WHERE event_id = {} AND offer_id = {}", id,
                             broken)),
            "pending");
  market_->before_send = nullptr;
  ASSERT_TRUE(push().has_value());

  auto error_of = [&](std::int64_t offer_id) {
    return text(fmt::format("SELECT status || ':' || coalesce(error, '') FROM warehouse_event_offers"
                            " WHERE event_id = {} AND offer_id = {}", id, offer_id));
  };
  const struct {
    std::int64_t offer;
    const char* expected;
  } cases[] = {
      {gone, "error:err_warehouse_offer_missing"},
      {unlinked, "error:err_warehouse_sync_disabled"},
      {foreign, "error:err_not_available"},
      {failing, "error:Allegro: oferta zablokowana"},
      {plain, "success:"},
      {broken, "success:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offer);
    EXPECT_EQ(error_of(c.offer), c.expected);
  }
  EXPECT_EQ(scalar(fmt::format("SELECT count(*) FROM v_warehouse_events WHERE id = {} AND status = 'partial'", id)), 1);
}

TEST_F(StockPush, AFailureWithoutAPlainTextIsStoredAsADatabaseFailure) {
  db::testing::CapturedLines lines;
  EXPECT_EQ(offer_push_error_text(7, AppError::message("err_server_generic")), "err_server_generic");
  auto wrapped = AppError::sqlite(1, "disk I/O error").context("odczyt");
  EXPECT_EQ(offer_push_error_text(7, wrapped), "err_local_database");
  ASSERT_EQ(lines.lines.size(), 1u);
  EXPECT_EQ(lines.lines[0], "[warehouse/stock-sync] oferta 7: odczyt: disk I/O error");
}

TEST_F(StockPush, AutomaticEventsWaitWhileTheModeIsOffUnlessBypassed) {
  auto a = product("A", 4);
  auto o = offer("O1");
  link(o, {a});
  auto automatic = event({{a, -1}}, false);
  auto manual = event({{a, 2}}, true);
  ASSERT_TRUE(push().has_value());
  EXPECT_EQ(pushes(automatic), fmt::format("{}:3:pending", o));
  EXPECT_EQ(pushes(manual), fmt::format("{}:5:success", o));
  // A product with its sync off refuses the automatic push even when it is taken.
  db::testing::exec(conn(), fmt::format("UPDATE warehouse_products SET sync_stock = 0 WHERE id = {}", a));
  ASSERT_TRUE(push(automatic, {automatic}, true).has_value());
  EXPECT_EQ(text(fmt::format("SELECT error FROM warehouse_event_offers WHERE event_id = {}", automatic)),
            "err_warehouse_sync_disabled");
}

TEST_F(StockPush, ProgressOfARunningEventIsSpacedAndItsEndAlwaysSent) {
  auto a = product("A", 4);
  std::vector<std::int64_t> offers;
  for (const char* name : {"O1", "O2", "O3"}) {
    offers.push_back(offer(name));
    link(offers.back(), {a});
  }
  auto id = event({{a, 1}}, true);
  // A clock that stands still: the pushes answer within the spacing.
  const auto start = std::chrono::steady_clock::now();
  env_.now = [&] { return start; };
  ASSERT_TRUE(push(id, {id}).has_value());
  EXPECT_EQ(sent(), (std::vector<std::string>{fmt::format("warehouse-event-end {} success 1/1", id)}));

  // A clock that moves 600 ms at every look sends each running step.
  sent_.clear();
  auto again = event({{a, 1}}, true);
  auto tick = start;
  env_.now = [&] { return tick += std::chrono::milliseconds(600); };
  ASSERT_TRUE(push(again, {again}).has_value());
  EXPECT_EQ(sent(), (std::vector<std::string>{fmt::format("warehouse-event-progress {} running 0/1", again),
                                              fmt::format("warehouse-event-progress {} running 0/1", again),
                                              fmt::format("warehouse-event-end {} success 1/1", again)}));
}

TEST_F(StockPush, ASignOutEndsTheRunAfterThePushInProgressIsStored) {
  auto a = product("A", 4);
  auto o1 = offer("O1");
  auto o2 = offer("O2");
  link(o1, {a});
  link(o2, {a});
  auto id = event({{a, 1}}, true);
  market_->after_send = [this](const testing::SetMarketplace::Call&) {
    db::testing::exec(conn(), "DELETE FROM app_settings WHERE key = 'srv_owner_id'");
  };
  ASSERT_TRUE(push().has_value());
  EXPECT_EQ(pushes(id), fmt::format("{}:5:success {}:5:pending", o1, o2));
}

// The marketplace's token is read for whoever is signed in: a push that
// failed once another seller signed in (or the seller signed out) says
// nothing of the offer. It stays queued, no error is stored on it, and the
// seller's next run sends it.
TEST_F(StockPush, APushThatFailedAfterAnotherSellerSignedInStaysQueuedForTheSeller) {
  struct Case {
    const char* name;
    const char* session;
  };
  for (const auto& c : {Case{"another seller signed in", "UPDATE app_settings SET value = '2' WHERE key = 'srv_owner_id'"},
                        Case{"signed out", "DELETE FROM app_settings WHERE key = 'srv_owner_id'"}}) {
    SCOPED_TRACE(c.name);
    const std::string first = fmt::format("{}-1", c.name);
    const std::string second = fmt::format("{}-2", c.name);
    auto a = product(c.name, 4);
    auto o1 = offer(first);
    auto o2 = offer(second);
    link(o1, {a});
    link(o2, {a});
    auto id = event({{a, 1}}, true);
    auto statuses = [&] {
      return text(fmt::format("SELECT group_concat(status || ':' || coalesce(error, ''), ' ') FROM (SELECT * FROM"
                              " warehouse_event_offers WHERE event_id = {} ORDER BY id)",
                              id));
    };
    market_->failures[first] = "err_integration_unknown_account";
    market_->before_send = [this, session = std::string(c.session)](const testing::SetMarketplace::Call&) {
      db::testing::exec(conn(), session);
    };
    ASSERT_TRUE(push().has_value());
    EXPECT_EQ(statuses(), "pending: pending:");

    market_->failures.clear();
    market_->before_send = nullptr;
    db::testing::sign_in(conn(), 1);
    ASSERT_TRUE(push().has_value());
    EXPECT_EQ(statuses(), "success: success:");
    EXPECT_EQ(market_->shown[first], 5);
    EXPECT_EQ(market_->shown[second], 5);
  }
}

TEST_F(StockPush, TheDemoWarehouseFileIsAcceptedAndImported) {
  const auto text = fakes::demo_warehouse_backup();
  ASSERT_TRUE(db::warehouse::parse_warehouse_backup(text).has_value());
  // The demo file has no photos: no images folder is written to.
  auto imported = db::warehouse::import_warehouse_backup(conn(), 1, "/nonexistent/warehouse-images",
                                                         db::warehouse::BackupSource{-1, text}, text.size());
  ASSERT_TRUE(imported.has_value()) << imported.error().full_text();
  // The products of the InPost and Erli offers, those of the Allegro shop and three of its own.
  EXPECT_EQ(scalar("SELECT count(*) FROM warehouse_products WHERE owner_id = 1"), 33);
  EXPECT_EQ(scalar("SELECT count(*) FROM warehouse_placements WHERE owner_id = 1"), 10);
  EXPECT_EQ(scalar("SELECT count(*) FROM warehouse_map_objects WHERE owner_id = 1"), 7);
}

// The runs with their events captured: "name data" lines.
class StockRuns : public StockDb {
 protected:
  StockSyncContext context() {
    StockSyncContext ctx;
    ctx.push = env_;
    ctx.emit = [this](std::int64_t owner, std::uint64_t, std::string_view name, std::string data) {
      std::lock_guard lock(events_mutex_);
      events_.push_back(fmt::format("{} {} {}", owner, name, data));
    };
    ctx.orders_sync_running = [this](std::int64_t) { return orders_running_; };
    return ctx;
  }
  void session() { block_on(rt_.io(), run_warehouse_stock_sync_session(context(), 1)); }
  std::vector<std::string> take_events() {
    std::lock_guard lock(events_mutex_);
    return std::exchange(events_, {});
  }

  std::mutex events_mutex_;
  std::vector<std::string> events_;
  bool orders_running_ = false;
};

TEST_F(StockRuns, ASessionStreakReportsOneErrorAndOneRecovery) {
  db::testing::CapturedLines lines;
  clear_warehouse_sync_failures(1);
  auto a = product("A", 4);
  auto o = offer("O1");
  link(o, {a});
  auto id = event({{a, 1}}, true);
  // With the mode "off" the session still pushes the manual event.
  session();
  EXPECT_EQ(take_events(), (std::vector<std::string>{
                               fmt::format(R"(1 warehouse-event-progress {{"eventId":{},"status":"running","total":1,"done":0}})", id),
                               fmt::format(R"(1 warehouse-event-end {{"eventId":{},"status":"success","total":1,"done":1}})", id)}));
  // An unreadable mode fails the session: one error for the streak.
  db::testing::exec(conn(), "INSERT OR REPLACE INTO owner_settings (owner_id, key, value) VALUES (1, 'warehouse_sync_mode', 'zly')");
  session();
  session();
  EXPECT_EQ(take_events(), (std::vector<std::string>{R"(1 warehouse-event-error {"eventId":null,"message":"err_local_database"})"}));
  // Skipped sessions neither report nor clear.
  db::testing::exec(conn(), "DELETE FROM owner_settings WHERE key = 'warehouse_sync_mode'");
  orders_running_ = true;
  session();
  auto held = warehouse_stock_sync_gate().try_acquire();
  orders_running_ = false;
  session();
  held.reset();
  EXPECT_TRUE(take_events().empty());
  session();
  EXPECT_EQ(take_events(), (std::vector<std::string>{"1 warehouse-event-recovered null"}));
  session();
  EXPECT_TRUE(take_events().empty());
}

TEST_F(StockRuns, AnEventRunReportsEachFailureWithItsEvent) {
  db::testing::CapturedLines lines;
  clear_warehouse_sync_failures(1);
  for (int i = 0; i < 2; ++i)
    block_on(rt_.io(), run_warehouse_event_stock_sync(context(), 1, 5, 999));
  auto events = take_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], R"(1 warehouse-event-error {"eventId":999,"message":"err_local_database"})");
  EXPECT_EQ(events[1], events[0]);
  // A successful session afterwards recovers the owner.
  session();
  EXPECT_EQ(take_events(), (std::vector<std::string>{"1 warehouse-event-recovered null"}));
}

TEST(StockGate, MarksMakeOneErrorPerStreakAndOneRecovery) {
  EXPECT_TRUE(mark_warehouse_sync_failure(41, std::nullopt));
  EXPECT_FALSE(mark_warehouse_sync_failure(41, std::nullopt));
  EXPECT_TRUE(mark_warehouse_sync_failure(41, 7));
  EXPECT_TRUE(mark_warehouse_sync_failure(42, std::nullopt));
  EXPECT_TRUE(clear_warehouse_sync_failures(41));
  EXPECT_FALSE(clear_warehouse_sync_failures(41));
  // Another owner's marks stay.
  EXPECT_TRUE(clear_warehouse_sync_failures(42));
}

}  // namespace
}  // namespace vestrano::stock_sync
