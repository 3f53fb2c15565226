// The orders synchronisation run with scripted order sources: what is saved,
// which cursors move, how failing accounts and unreadable orders are reported,
// and the order of the progress reports; and the run state's rules.
#include <gtest/gtest.h>

#include <boost/asio/use_awaitable.hpp>

#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "core/runtime.hpp"
#include "db/jobs.hpp"
#include "db/sqlite.hpp"
#include "fakes/demo_orders.hpp"
#include "orchestrators/orders/orders_sync.hpp"
#include "orders_db_fixture.hpp"
#include "support.hpp"

namespace vestrano::orders {
namespace {

// Answers each account from a script and records the cursors it was given.
class ScriptedSource : public PlatformOrderSource {
 public:
  using Script = std::function<Result<OrdersSyncBatch>(const OrdersSyncAccount&)>;
  explicit ScriptedSource(Script script) : script_(std::move(script)) {}
  // Keeps the cursor first and then answers from the script, so a fetch that the script fails is
  // still on record.
  Task<Result<OrdersSyncBatch>> fetch(const OrdersSyncAccount& account, const AccountContext&) override {
    {
      // The inner block ends the lock before the script is called. A script that changes captured
      // state therefore gets no protection from this mutex.
      std::lock_guard lock(mutex_);
      // The placeholder keeps an account without a stored cursor apart from one whose stored
      // cursor is an empty string.
      cursors_.push_back(account.orders_sync_cursor.value_or("<none>"));
    }
    co_return script_(account);
  }
  // Returns a copy made under the lock, so the caller can compare it without holding the mutex.
  std::vector<std::string> cursors() {
    std::lock_guard lock(mutex_);
    return cursors_;
  }

 private:
  Script script_;
  std::mutex mutex_;
  std::vector<std::string> cursors_;
};

// Three marketplace accounts and one carrier account for owner 1. A test adds its sources to
// sources_ before calling run(); an account whose platform has no source ends up among the
// summary's failures.
class OrdersSyncRun : public OrdersDbFixture {
 protected:
  void SetUp() override {
    OrdersDbFixture::SetUp();
    auto c = db::get_pooled_connection(db_);
    // The tests expect failures in the order in which these accounts are added: allegro, erli,
    // inpost_merchant.
    allegro_ = db::testing::add_account(**c, 1, 1, "allegro", "sklep");
    erli_ = db::testing::add_account(**c, 1, 2, "erli", "butik");
    merchant_ = db::testing::add_account(**c, 1, 3, "inpost_merchant", "magazyn");
    db::testing::add_account(**c, 1, 4, "inpost_shipx", "nadania");  // a carrier: never fetched
  }

  // Runs one whole synchronisation for owner 1 and blocks until it ends, so the test can read the
  // summary, the database and progress_ straight afterwards. Calling it again continues from the
  // cursors the earlier run stored.
  Result<records::OrdersSyncSummary> run() {
    SyncEnvironment env{db_, &runtime_, sources_};
    // The lambda is a coroutine that reaches progress_ through its captured this, so the closure
    // has to outlive each report. Being a local of run(), it lives until block_on has returned.
    auto report = [this](const records::SyncProgress& p) -> Task<void> {
      // The runtime has several threads, so the append is guarded. Nothing is awaited while the
      // lock is held.
      std::lock_guard lock(mutex_);
      progress_.push_back(p);
      co_return;
    };
    return block_on(runtime_.io(), sync_orders(env, 1, report));
  }

  std::shared_ptr<OrderSources> sources_ = std::make_shared<OrderSources>();
  std::mutex mutex_;
  std::vector<records::SyncProgress> progress_;
  std::int64_t allegro_ = 0, erli_ = 0, merchant_ = 0;
};

// Builds a batch of count orders numbered from first, with nothing skipped. Batches with the same
// seed and overlapping ranges share orders: (1, 5, 1) gives orders 1 to 5 and (1, 2, 5) gives 5
// and 6, so order 5 comes back as an update.
OrdersSyncBatch batch(std::uint32_t seed, std::size_t count, std::size_t first, std::string cursor) {
  OrdersSyncBatch b;
  b.orders = fakes::generate_demo_orders(seed, count, first);
  b.next_cursor = std::move(cursor);
  return b;
}

TEST_F(OrdersSyncRun, FirstRunStoresEveryAccountsOrdersAndTheSecondFetchesAfterTheCursor) {
  // A plain int is enough: there is one allegro account, and the two runs follow each other.
  int allegro_calls = 0;
  auto allegro = std::make_shared<ScriptedSource>([&](const auto&) -> Result<OrdersSyncBatch> {
    // The second run reports one changed order and one new one.
    return ++allegro_calls == 1 ? batch(1, 5, 1, "evt-5") : batch(1, 2, 5, "evt-7");
  });
  auto erli = std::make_shared<ScriptedSource>([](const auto&) -> Result<OrdersSyncBatch> { return batch(2, 3, 100, "e-3"); });
  sources_->add("allegro", allegro);
  sources_->add("erli", erli);
  sources_->add("inpost_merchant", std::make_shared<ScriptedSource>([](const auto&) -> Result<OrdersSyncBatch> {
    return batch(3, 2, 200, "2026-12-16T10:00:00.000Z");
  }));

  auto first = run();
  ASSERT_TRUE(first.has_value()) << first.error().full_text();
  // The 10 added orders are 5 from allegro, 3 from erli and 2 from inpost_merchant.
  EXPECT_EQ(json::write_text(*first), R"({"added":10,"updated":0,"syncedAccounts":3,"failures":[]})");
  EXPECT_EQ(count("SELECT count(*) FROM orders"), 10);
  EXPECT_EQ(count("SELECT count(*) FROM order_details"), 10);
  // Looks for orders saved without a single item; the count of orders alone would not show them.
  EXPECT_EQ(count("SELECT count(*) FROM orders o WHERE NOT EXISTS (SELECT 1 FROM order_items i WHERE i.order_id = o.id)"), 0);
  EXPECT_EQ(text("SELECT orders_sync_cursor FROM accounts WHERE platform = 'allegro'"), "evt-5");

  auto second = run();
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->added, 1u + 0u + 0u);  // allegro's order 6 is new
  // Allegro's order 5 comes again, and the other two sources repeat their first batches of 3 and
  // 2. An order already stored counts as updated even when the source sends it again from the same
  // seed.
  EXPECT_EQ(second->updated, 1u + 3u + 2u);
  // The second fetch must receive the cursor that the first run saved.
  EXPECT_EQ(allegro->cursors(), (std::vector<std::string>{"<none>", "evt-5"}));
  EXPECT_EQ(text("SELECT orders_sync_cursor FROM accounts WHERE platform = 'allegro'"), "evt-7");
  EXPECT_EQ(count("SELECT count(*) FROM orders"), 11);
}

TEST_F(OrdersSyncRun, FailingAccountsAndUnreadableOrdersLeaveTheOthersSynced) {
  sources_->add("allegro", std::make_shared<ScriptedSource>([](const auto&) -> Result<OrdersSyncBatch> {
    auto b = batch(1, 3, 1, "evt-3");
    // The id given here is what the summary lists under orders; the reason text does not appear
    // there.
    b.skipped.push_back({"bad-form", "brak pola buyer"});  // one checkout form that did not map
    return b;
  }));
  sources_->add("erli", std::make_shared<ScriptedSource>([](const auto&) -> Result<OrdersSyncBatch> {
    // A 401 the vendor server could not cure: the token road reports the code.
    return fail(err::code_error(err::integration_token).context("pobranie zamówień Erli", TextOrigin::Fixed));
  }));
  sources_->add("inpost_merchant", std::make_shared<ScriptedSource>([](const auto&) -> Result<OrdersSyncBatch> {
    // The status and the text stay out of the summary, which carries a general message code
    // instead.
    return fail(AppError::failure(ErrorKind::Http, "HTTP 429 po ponowieniach", 429));
  }));

  // Failing accounts do not fail the run: the result still holds a summary, and the failures are
  // listed inside it.
  auto summary = run();
  ASSERT_TRUE(summary.has_value()) << summary.error().full_text();
  // Allegro appears twice, as the one synced account and as a failure, because its three readable
  // orders were saved while one form was not. The integration token code turns erli's kind into
  // disconnected; the HTTP failure stays a plain error.
  EXPECT_EQ(json::write_text(*summary),
            R"({"added":3,"updated":0,"syncedAccounts":1,"failures":[)"
            R"({"account":"allegro / sklep","kind":"error","message":"err_orders_not_saved","orders":["bad-form"]},)"
            R"({"account":"erli / butik","kind":"disconnected","message":"err_integration_token"},)"
            R"({"account":"inpost_merchant / magazyn","kind":"error","message":"err_server_generic"}]})");
  // The skipped form keeps the account's cursor, so the next run fetches it again.
  EXPECT_EQ(count("SELECT count(*) FROM accounts WHERE orders_sync_cursor IS NOT NULL OR orders_synced_at IS NOT NULL"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM orders"), 3);
}

TEST_F(OrdersSyncRun, AMarketplaceWithoutAnOrderSourceFailsClearlyAndAnOrderTheSaveRefusesIsListed) {
  sources_->add("allegro", std::make_shared<ScriptedSource>([](const auto&) -> Result<OrdersSyncBatch> {
    auto b = batch(1, 2, 1, "evt-2");
    // Spoils the second of two orders, so one is added and one is refused within the same batch.
    b.orders[1].amount_minor = -5;  // refused by the database
    return b;
  }));
  auto summary = run();
  ASSERT_TRUE(summary.has_value());
  EXPECT_EQ(summary->added, 1u);
  // Allegro counts as synced despite the refused order; erli and inpost_merchant have no source
  // and do not.
  EXPECT_EQ(summary->syncedAccounts, 1u);
  ASSERT_EQ(summary->failures.size(), 3u);
  EXPECT_EQ(summary->failures[0].message, "err_orders_not_saved");
  EXPECT_EQ(summary->failures[1].account, "erli / butik");
  EXPECT_EQ(summary->failures[1].message, "err_not_available");
  EXPECT_EQ(summary->failures[2].message, "err_not_available");
  // Storing evt-2 would make the next fetch start after the refused order, so the cursor stays
  // empty.
  EXPECT_EQ(count("SELECT count(*) FROM accounts WHERE orders_sync_cursor IS NOT NULL"), 0);
}

TEST_F(OrdersSyncRun, ProgressGoesFromFetchingThroughEveryAccountToSaving) {
  auto summary = run();  // no sources: every marketplace account fails, the carrier is left out
  ASSERT_TRUE(summary.has_value());
  // One report for fetching, one for each of the three marketplace accounts, and one for saving.
  ASSERT_EQ(progress_.size(), 5u);
  EXPECT_EQ(json::write_text(progress_.front()), R"({"current":0,"total":3,"statusKey":"orders.syncProgress.status.fetching"})");
  for (std::uint64_t i = 1; i <= 3; ++i) {
    // The position in the list equals the reported count, so the account reports must arrive as 1,
    // 2, 3 without gaps or repeats.
    EXPECT_EQ(progress_[i].current, i);
    EXPECT_TRUE(progress_[i].account.has_value());
  }
  // Failed accounts count towards current as well: it reaches 3 of 3 although no account was
  // fetched.
  EXPECT_EQ(json::write_text(progress_.back()), R"({"current":3,"total":3,"statusKey":"orders.syncProgress.status.saving"})");
}

TEST(OrdersSyncStateRules, OneRunAtATimeAndItsProgressOnlyForItsOwner) {
  auto state = std::make_shared<OrdersSyncState>();
  auto guard = try_mark_orders_sync_running(state, 7);
  ASSERT_TRUE(guard.has_value());
  // The running mark is shared by all owners: while owner 7's run holds it, owner 8 cannot start
  // one.
  EXPECT_FALSE(try_mark_orders_sync_running(state, 8).has_value());
  store_orders_sync_progress(*state, 8, {1, 2, {}, "x"});  // not the run's owner: dropped
  EXPECT_FALSE(read_orders_sync_progress(*state, 7).progress.has_value());
  store_orders_sync_progress(*state, 7, {1, 2, {}, "orders.syncProgress.status.fetching"});
  EXPECT_TRUE(read_orders_sync_progress(*state, 7).running);
  EXPECT_EQ(read_orders_sync_progress(*state, 7).progress->current, 1u);
  // Another owner's run is reported as not running, even though it blocks a new one.
  EXPECT_FALSE(read_orders_sync_progress(*state, 8).running);
  guard->release();
  EXPECT_FALSE(read_orders_sync_progress(*state, 7).running);
  // The returned guard is a temporary that dies at the end of this statement. The next line can
  // succeed only because its destruction released the mark.
  EXPECT_TRUE(try_mark_orders_sync_running(state, 8).has_value());  // released on drop as well
  EXPECT_TRUE(try_mark_orders_sync_running(state, 8).has_value());
}

TEST(OrdersSyncStateRules, TheBaselineRestartsForANewOwnerAndAfterEveryRun) {
  OrdersSyncState state;
  const auto t0 = std::chrono::steady_clock::now();
  using std::chrono::seconds;
  // The first look for an owner sets the baseline to the given time, so nothing has elapsed yet.
  EXPECT_EQ(check_orders_sync_baseline(state, 7, t0).elapsed, seconds(0));
  // Looking does not move the baseline: the 301 seconds are still counted from t0.
  EXPECT_EQ(check_orders_sync_baseline(state, 7, t0 + seconds(301)).elapsed, seconds(301));
  EXPECT_EQ(check_orders_sync_baseline(state, 8, t0 + seconds(400)).elapsed, seconds(0));  // another owner
  // The baseline for owner 8 is t0 + 400, so this look lies 100 seconds before it and is clamped
  // to zero.
  EXPECT_EQ(check_orders_sync_baseline(state, 8, t0 + seconds(300)).elapsed, seconds(0));  // never negative
  // The run's end restarts the baseline at that moment: what has passed
  // since is no more than what passed around the run.
  auto shared = std::make_shared<OrdersSyncState>();
  const auto before = std::chrono::steady_clock::now();
  { auto guard = try_mark_orders_sync_running(shared, 8); }
  const auto after = std::chrono::steady_clock::now();
  // The guard is dropped between before and after, so the time since that moment cannot exceed the
  // distance between the two. The bound holds however slow the machine is, without any sleeping.
  EXPECT_LE(check_orders_sync_baseline(*shared, 8, after).elapsed, after - before);
}

}  // namespace
}  // namespace vestrano::orders
