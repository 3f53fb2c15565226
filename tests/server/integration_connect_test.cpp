// Connects of an account, one at a time and recorded before they leave:
// two presses at once, presses that name what cannot be repaired, accounts
// the vendor gives no identity, a browser sign-in left unfinished and one of
// another account, two accounts of one name, and a program killed between
// the create and its answer. What the vendor received is counted at the fake.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <filesystem>
#include <fstream>
#include <future>

#include "db/hooks.hpp"
#include "fakes/fake_clock.hpp"
#include "fakes/test_keys.hpp"
#include "orchestrators/crash_child.hpp"
#include "server/integration_repair_fixture.hpp"

namespace vestrano::testing {
namespace {

constexpr const char* kCreate = "POST /integrations/dhl-ecommerce/connect";
constexpr const char* kAllegroStart = "GET /integrations/allegro/start";
using Answer = Result<server::ServerIntegration>;

// The error-output lines and journal records of the database layer that
// tell a repeated account, collected while alive.
class RepeatLines {
 public:
  RepeatLines() : saved_(db::db_hooks()) {
    db::DbHooks hooks = saved_;
    hooks.print_error_line = [this, next = saved_.print_error_line](std::string_view line) {
      note(line);
      if (next) next(line);
    };
    hooks.journal_error = [this, next = saved_.journal_error](std::string_view context, std::string_view detail) {
      note(detail);
      if (next) next(context, detail);
    };
    db::install_db_hooks(std::move(hooks));
  }
  ~RepeatLines() { db::install_db_hooks(saved_); }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  void note(std::string_view line) {
    std::lock_guard lock(mutex_);
    if (line.find("powtarza konto") != std::string_view::npos) lines_.emplace_back(line);
  }
  db::DbHooks saved_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

class IntegrationConnect : public IntegrationRepair {
 protected:
  IntegrationConnect() : IntegrationRepair("vestrano-connect-") {}

  // A "Połącz" (or, with `repair`, "Połącz ponownie") with account `login`'s
  // key, left running.
  std::future<Answer> press(std::string login, std::optional<std::int64_t> repair) {
    auto task = [](server::VendorContext* ctx, server::ConnectArgs args) -> asio::awaitable<Answer> {
      co_return co_await server::connect_platform(*ctx, "connect_dhl_ecommerce", args);
    };
    server::ConnectArgs args{{{"login", login}, {"password", "haslo"}}, std::nullopt, repair};
    return asio::co_spawn(rt.io(), task(ctx.get(), std::move(args)), asio::use_future);
  }
  // Until `count` presses wait for the connect of `platform` running now.
  void wait_for_waiting(const std::string& platform, std::size_t count) {
    ASSERT_TRUE(wait_until_true([&] { return ctx->connects->slot(7, platform)->lock.waiting() == count; }));
  }
  // The sign-in page's address, with Allegro signing in as account `login`.
  Result<std::string> sign_in_address(const std::string& login, std::optional<std::int64_t> repair) {
    allegro.sign_in_as({"konto-" + login, "Magazyn " + login.substr(2)});
    return run(server::integration_oauth_url(*ctx, "allegro", "pl", repair));
  }
  void finish_sign_in(const std::string& url) {
    auto hops = fakes::browse(url);
    EXPECT_EQ(hops.back().status, 200) << hops.back().url;
  }
  std::optional<server::ConnectState> allegro_state() {
    auto state = run(server::browser_connect_state(*ctx, "allegro"));
    EXPECT_TRUE(state) << state.error().full_text();
    return state ? *state : std::nullopt;
  }
  // A broken integration of `login`'s account with its row here, which
  // carries a cursor (as its orders would): answers {integration, row}.
  std::pair<std::int64_t, std::string> broken(const std::string& platform, const std::string& login,
                                              bool identity = true) {
    const auto id = server.add_integration(7, platform, "Magazyn " + login.substr(2), "error",
                                           identity ? std::optional<std::string>("konto-" + login) : std::nullopt);
    (void)listed();
    const std::string row = scalar(fmt::format("SELECT id FROM accounts WHERE integration_id = {}", id));
    exec(fmt::format("UPDATE accounts SET returns_sync_cursor = 'kursor' WHERE id = {}", row));
    return {id, row};
  }
  // A broken Allegro row the vendor lists without an identity, signed in
  // again as its account: {the broken integration, its row, the new one}.
  std::tuple<std::int64_t, std::string, std::int64_t> signed_in_unidentified(const std::string& login) {
    const auto [old, row] = broken("allegro", login, false);
    auto url = sign_in_address(login, old);
    EXPECT_TRUE(url);
    if (url) finish_sign_in(*url);
    const auto made = of_account("konto-" + login);
    EXPECT_EQ(made.size(), 1u);
    return {old, row, made.empty() ? 0 : made[0]};
  }
  std::string row_holds(const std::string& row) {
    return scalar(fmt::format("SELECT integration_id || '/' || coalesce(returns_sync_cursor, '-') FROM accounts "
                              "WHERE id = {}", row));
  }
  std::string recorded() { return scalar("SELECT count(*) FROM integration_connects"); }
  // The program and its fakes on one clock, which the answer sets: at(t)
  // puts it t past its origin.
  std::function<void(std::chrono::milliseconds)> on_fake_clock() {
    ctx->clock = &clock_;
    return [this](std::chrono::milliseconds after) {
      std::lock_guard lock(clock_.mutex);
      clock_.current = clock_.origin + after;
    };
  }
  fakes::FakeClock clock_;
  // The removals the vendor received, of any integration.
  int disconnects() const {
    int n = 0;
    for (const auto& request : server.requests())
      if (request.method == "POST" && request.path().ends_with("/disconnect")) ++n;
    return n;
  }
};

// Two presses while the first create waits for its answer: the second waits
// for it. Of the same key it is answered with the first one's integration,
// and nothing is sent again; another account's key (of the same name) then
// makes its own. Each account ends with one working integration and one row.
TEST_F(IntegrationConnect, ASecondPressWaitsForTheFirstAndTheSameKeyIsAnsweredWithIt) {
  auto hold = server.hold_next_reply(kCreate);
  auto first = press("a-1", std::nullopt);
  ASSERT_EQ(hold->arrived().wait_for(kEventWait), std::future_status::ready);
  auto again = press("a-1", std::nullopt);
  wait_for_waiting("dhl-ecommerce", 1);
  auto other = press("b-1", std::nullopt);
  wait_for_waiting("dhl-ecommerce", 2);
  EXPECT_EQ(server.count(kCreate), 1);
  hold->release();
  auto a = first.get(), a2 = again.get(), b = other.get();
  ASSERT_TRUE(a && a2 && b) << (a ? a2 ? b.error() : a2.error() : a.error()).full_text();
  EXPECT_EQ(a2->id, a->id);
  EXPECT_EQ(server.count(kCreate), 2);
  EXPECT_EQ(of_account("konto-a-1"), (std::vector<std::int64_t>{a->id}));
  EXPECT_EQ(of_account("konto-b-1"), (std::vector<std::int64_t>{b->id}));
  (void)listed();
  // Both accounts are named "Magazyn 1": each has its row.
  EXPECT_EQ(scalar("SELECT group_concat(integration_id || ':' || account, ',') FROM "
                   "(SELECT integration_id, account FROM accounts ORDER BY integration_id)"),
            fmt::format("{}:Magazyn 1,{}:Magazyn 1", a->id, b->id));
  EXPECT_EQ(recorded(), "0");
  // A press after both answered is a repeat of a working account.
  auto repeat = press("a-1", std::nullopt).get();
  ASSERT_FALSE(repeat);
  EXPECT_TRUE(repeat.error().text().starts_with(err::integration_already_connected)) << repeat.error().text();
  EXPECT_EQ(of_account("konto-a-1"), (std::vector<std::int64_t>{a->id}));
}

// A verified 2xx whose body does not tell what the connect made (no
// integrationId, Eurohermes' 200 for its 201 or a status other than
// CONNECTED) is no refusal: the press stays recorded and is settled from the
// list onto the integration the vendor made, as after a lost answer; a
// repair moves its row there and the broken one goes. A refusal ends the
// press with nothing made. The create leaves once, and a press again on the
// row it settled repairs nothing.
TEST_F(IntegrationConnect, AnUnusableTwoHundredIsSettledFromTheListAndARefusalEndsThePress) {
  using Reshape = std::function<void(int&, nlohmann::json&)>;
  struct Case {
    const char* what;
    bool eurohermes;
    bool repair;
    Reshape reshape;  // none: the vendor refuses it with a 400
  };
  const Reshape no_id = [](int&, nlohmann::json& data) { data.erase("integrationId"); };
  const Reshape ok_200 = [](int& status, nlohmann::json&) { status = 200; };
  const Reshape pending = [](int&, nlohmann::json& data) { data["status"] = "PENDING"; };
  const Case cases[] = {
      {"a key's 201 without integrationId", false, false, no_id},
      {"a key repair's 201 without integrationId", false, true, no_id},
      {"Eurohermes' 200", true, false, ok_200},
      {"a Eurohermes repair's 200", true, true, ok_200},
      {"a Eurohermes repair's status PENDING", true, true, pending},
      {"a key's refusal", false, false, {}},
      {"a Eurohermes repair's refusal", true, true, {}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string login = fmt::format("a-u{}", ++n);
    const std::string platform = c.eurohermes ? "eurohermes" : "dhl-ecommerce";
    const std::string create = fmt::format("POST /integrations/{}/connect", platform);
    const auto press_once = [&](std::optional<std::int64_t> repair) {
      return run(server::connect_platform(*ctx, c.eurohermes ? "connect_eurohermes" : "connect_dhl_ecommerce",
                                          {{{"login", login}, {"password", "haslo"}}, std::nullopt, repair}));
    };
    std::optional<std::int64_t> old;
    std::string row;
    if (c.repair) std::tie(old, row) = broken(platform, login);
    if (c.reshape) server.reshape_next_connect(c.reshape);
    else server.script(create, {400});
    const int creates = server.count(create);

    auto pressed = press_once(old);
    EXPECT_EQ(server.count(create), creates + 1);
    EXPECT_EQ(recorded(), "0");
    const auto live = of_account("konto-" + login);
    if (!c.reshape) {
      ASSERT_FALSE(pressed);
      EXPECT_EQ(pressed.error().text(), "scripted 400");
      EXPECT_EQ(live, old ? std::vector<std::int64_t>{*old} : std::vector<std::int64_t>{});
      if (c.repair) EXPECT_EQ(row_holds(row), fmt::format("{}/kursor", *old));
      continue;
    }
    ASSERT_TRUE(pressed) << pressed.error().full_text();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(pressed->id, live[0]);
    EXPECT_NE(std::optional(live[0]), old);
    (void)listed();
    EXPECT_EQ(scalar(fmt::format("SELECT group_concat(integration_id) FROM accounts WHERE account = 'Magazyn u{}'", n)),
              std::to_string(live[0]));
    if (c.repair) {
      EXPECT_EQ(row_holds(row), fmt::format("{}/kursor", live[0]));
      EXPECT_EQ(server.count(fmt::format("POST /integrations/{}/disconnect", *old)), 1);
      // The row is on a working integration: a press again sends nothing.
      auto again = press_once(live[0]);
      ASSERT_FALSE(again);
      EXPECT_TRUE(again.error().text().starts_with(err::integration_repair_working)) << again.error().text();
    } else {
      auto again = press_once(std::nullopt);
      ASSERT_FALSE(again);
      EXPECT_TRUE(again.error().text().starts_with(err::integration_already_connected)) << again.error().text();
    }
    EXPECT_EQ(of_account("konto-" + login), live);
    EXPECT_EQ(recorded(), "0");
  }
}

// "Połącz ponownie" pressed twice on one broken row: one create, one removal
// of the broken one, and the row (its cursor) on the new integration.
TEST_F(IntegrationConnect, TwoRepairsOfOneRowAtOnceLeaveOneWorkingIntegrationInTheRow) {
  const auto [old, row] = broken("dhl-ecommerce", "a-1");
  auto hold = server.hold_next_reply(kCreate);
  auto first = press("a-1", old);
  ASSERT_EQ(hold->arrived().wait_for(kEventWait), std::future_status::ready);
  auto second = press("a-1", old);
  wait_for_waiting("dhl-ecommerce", 1);
  hold->release();
  auto a = first.get(), a2 = second.get();
  ASSERT_TRUE(a && a2) << (a ? a2.error() : a.error()).full_text();
  EXPECT_EQ(a2->id, a->id);
  EXPECT_EQ(server.count(kCreate), 1);
  EXPECT_EQ(server.count(fmt::format("POST /integrations/{}/disconnect", old)), 1);
  EXPECT_EQ(of_account("konto-a-1"), (std::vector<std::int64_t>{a->id}));
  EXPECT_EQ(row_holds(row), fmt::format("{}/kursor", a->id));
  EXPECT_EQ(scalar("SELECT count(*) FROM accounts"), "1");
}

// A browser repair and a plain sign-in of Allegro pressed one after the
// other, both finished as the broken account: the later press takes the
// earlier one's place. The vendor names both new integrations as the broken
// account: the broken one goes and its row goes to one of them. Neither is
// provably the press's own, so neither is taken off the vendor; the other one
// is a repeat, which gets no row.
TEST_F(IntegrationConnect, ARepairSignInAndAPlainSignInAtOnceLeaveTheRowOnOneAndRemoveNeither) {
  for (bool repair_last : {false, true}) {
    SCOPED_TRACE(repair_last ? "repair pressed last" : "repair pressed first");
    const std::string login = repair_last ? "a-2" : "a-1";
    const auto [old, row] = broken("allegro", login);
    auto first = sign_in_address(login, repair_last ? std::nullopt : std::optional(old));
    auto second = sign_in_address(login, repair_last ? std::optional(old) : std::nullopt);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(recorded(), "1");
    finish_sign_in(*first);
    finish_sign_in(*second);
    const int removals = disconnects();
    (void)listed();
    const auto now = of_account("konto-" + login);
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(disconnects(), removals + 1);
    EXPECT_EQ(server.count(fmt::format("POST /integrations/{}/disconnect", old)), 1);
    const std::string holds = scalar(fmt::format("SELECT integration_id FROM accounts WHERE id = {}", row));
    EXPECT_TRUE(holds == std::to_string(now[0]) || holds == std::to_string(now[1])) << holds;
    EXPECT_EQ(row_holds(row), holds + "/kursor");
    EXPECT_EQ(scalar(fmt::format("SELECT count(*) FROM accounts WHERE account = 'Magazyn {}'", login.substr(2))), "1");
    EXPECT_FALSE(allegro_state());
  }
}

// "Połącz ponownie" on a working integration is refused with the reason
// before anything is sent, for a key and for a browser sign-in. Any other id
// (from a stale page, of another seller, of another platform, none that
// exists) names nothing to replace: the press is a plain connect, which the
// account's working integration refuses. The key's duplicate does not stand
// at the vendor; the sign-in's, made at the vendor's end, is not removed.
TEST_F(IntegrationConnect, ARepairOfWhatIsNotListedBrokenLeavesNoDuplicate) {
  const auto stale = server.add_integration(7, "dhl-ecommerce", "Magazyn 1", "error", "konto-a-1");
  const auto stale_oauth = server.add_integration(7, "allegro", "Magazyn 1", "error", "konto-a-1");
  (void)listed();
  server.set_integration_status(stale, "disconnected");  // disconnected in another window
  server.set_integration_status(stale_oauth, "disconnected");
  const auto foreign = server.add_integration(8, "dhl-ecommerce", "Magazyn 1", "error", "konto-obce");
  const auto foreign_oauth = server.add_integration(8, "allegro", "Magazyn 1", "error", "konto-obce");
  const auto other_platform = server.add_integration(7, "erli", "Magazyn 1", "error", "konto-a-1");
  const auto working = server.add_integration(7, "dhl-ecommerce", "Magazyn 1", "connected", "konto-a-1");
  const auto working_oauth = server.add_integration(7, "allegro", "Magazyn 1", "connected", "konto-a-1");
  (void)listed();
  const std::vector<std::int64_t> before = of_account("konto-a-1");
  struct Case {
    const char* what;
    std::int64_t key_id, oauth_id;
  };
  const Case plain[] = {{"stale", stale, stale_oauth},
                        {"another seller's", foreign, foreign_oauth},
                        {"another platform's", other_platform, other_platform},
                        {"unknown", 999999999, 999999999},
                        {"zero", 0, 0},
                        {"negative", -1, -1}};
  int n = 0;
  for (const auto& c : plain) {
    SCOPED_TRACE(c.what);
    ++n;
    auto keyed = press("a-1", c.key_id).get();
    ASSERT_FALSE(keyed);
    EXPECT_EQ(keyed.error().text(), R"(err_integration_already_connected:{"account":"Magazyn 1","platform":"dhl-ecommerce"})");
    auto url = sign_in_address("a-1", c.oauth_id);
    ASSERT_TRUE(url) << url.error().full_text();
    EXPECT_FALSE(allegro_state());  // a plain sign-in
    const int removals = disconnects();
    finish_sign_in(*url);
    (void)listed();
    // The key's duplicate was the press's own and went again; the sign-in's
    // may be anyone's and stays, a repeat of the working one with no row.
    EXPECT_EQ(of_account("konto-a-1").size(), before.size() + static_cast<std::size_t>(n));
    EXPECT_EQ(disconnects(), removals);
    EXPECT_EQ(server.count(kCreate), n);
    EXPECT_EQ(server.count(kAllegroStart), n);
  }
  EXPECT_EQ(scalar("SELECT count(*) FROM accounts WHERE platform = 'allegro' AND disconnected_at IS NULL"), "1");
  EXPECT_EQ(server.count(fmt::format("POST /integrations/{}/disconnect", foreign)), 0);
  EXPECT_EQ(server.count(fmt::format("POST /integrations/{}/disconnect", foreign_oauth)), 0);
  EXPECT_EQ(server.count(fmt::format("POST /integrations/{}/disconnect", other_platform)), 0);

  const auto now = of_account("konto-a-1");
  auto keyed = press("a-1", working).get();
  ASSERT_FALSE(keyed);
  EXPECT_EQ(keyed.error().text(), R"(err_integration_repair_working:{"account":"Magazyn 1","platform":"dhl-ecommerce"})");
  auto signed_in = sign_in_address("a-1", working_oauth);
  ASSERT_FALSE(signed_in);
  EXPECT_EQ(signed_in.error().text(), R"(err_integration_repair_working:{"account":"Magazyn 1","platform":"allegro"})");
  EXPECT_EQ(server.count(kCreate), n);
  EXPECT_EQ(server.count(kAllegroStart), n);
  EXPECT_EQ(of_account("konto-a-1"), now);
}

// The vendor gives no identities: names decide, as for a plain connect. A
// key of another account never takes the row, and a working integration is
// never repaired.
TEST_F(IntegrationConnect, WithoutIdentitiesTheNameDecidesAndAnotherAccountsKeyTakesNoRow) {
  server.set_connect_account([](const std::string&, const nlohmann::json& body) -> std::optional<PlatformAccount> {
    return PlatformAccount{"Magazyn " + body.value("login", "").substr(2), std::nullopt};
  });
  const auto working = server.add_integration(7, "dhl-ecommerce", "Magazyn 1", "connected");
  const auto [old, row] = broken("dhl-ecommerce", "a-2", false);
  const std::string working_row = scalar(fmt::format("SELECT id FROM accounts WHERE integration_id = {}", working));

  auto on_working = press("b-3", working).get();
  ASSERT_FALSE(on_working);
  EXPECT_TRUE(on_working.error().text().starts_with(err::integration_repair_working)) << on_working.error().text();
  EXPECT_EQ(server.count(kCreate), 0);

  auto other = press("b-3", old).get();
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().text(),
            R"(err_integration_other_account:{"account":"Magazyn 2","connected":"Magazyn 3","platform":"dhl-ecommerce"})");
  EXPECT_EQ(row_holds(row), fmt::format("{}/kursor", old));
  EXPECT_EQ(scalar(fmt::format("SELECT integration_id FROM accounts WHERE id = {}", working_row)),
            std::to_string(working));

  auto same = press("x-2", old).get();
  ASSERT_TRUE(same) << same.error().full_text();
  EXPECT_EQ(row_holds(row), fmt::format("{}/kursor", same->id));
  std::vector<std::int64_t> listed_ids;
  for (const auto& item : listed()) listed_ids.push_back(item.id);
  EXPECT_EQ(listed_ids, (std::vector<std::int64_t>{working, same->id}));
}

// "Połącz ponownie" on a broken Allegro row, the sign-in page closed; then
// another account connected in the browser. The later sign-in takes nothing
// of the broken row (whether the vendor names its identity or not), and
// nothing is withdrawn at the vendor.
TEST_F(IntegrationConnect, AnAbandonedRepairSignInTakesNothingOfTheNextAccountsSignIn) {
  for (bool identity : {true, false}) {
    SCOPED_TRACE(identity ? "broken one with its identity" : "broken one without an identity");
    const std::string a = identity ? "a-1" : "a-2", b = identity ? "b-3" : "b-4";
    const auto [old, row] = broken("allegro", a, identity);
    ASSERT_TRUE(sign_in_address(a, old));
    auto next = sign_in_address(b, std::nullopt);
    ASSERT_TRUE(next);
    finish_sign_in(*next);
    (void)listed();
    const auto made = of_account("konto-" + b);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(row_holds(row), fmt::format("{}/kursor", old));
    EXPECT_EQ(scalar(fmt::format("SELECT count(*) FROM accounts WHERE integration_id = {} AND disconnected_at IS NULL",
                                 made[0])),
              "1");
    EXPECT_EQ(server.count(fmt::format("POST /integrations/{}/disconnect", old)), 0);
    EXPECT_EQ(server.count(fmt::format("POST /integrations/{}/disconnect", made[0])), 0);
    EXPECT_FALSE(allegro_state());
  }
}

// A repair signed in as another account (of the same name) repairs
// nothing: that account stays connected at the vendor with its own row, the
// broken row stays as it was, and the sign-in waits on for the pressed
// account, which then repairs.
TEST_F(IntegrationConnect, ARepairSignedInAsAnotherAccountKeepsThatAccountAndWaitsOn) {
  const auto [old, row] = broken("allegro", "a-1");
  auto url = sign_in_address("b-1", old);
  ASSERT_TRUE(url);
  EXPECT_EQ(allegro_state(), (server::ConnectState{old, std::nullopt}));
  finish_sign_in(*url);
  (void)listed();
  EXPECT_EQ(allegro_state(), (server::ConnectState{old, std::nullopt}));
  const auto other = of_account("konto-b-1");
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(scalar(fmt::format("SELECT account || '/' || (disconnected_at IS NULL) FROM accounts WHERE integration_id = {}",
                               other[0])),
            "Magazyn 1/1");
  EXPECT_EQ(row_holds(row), fmt::format("{}/kursor", old));
  EXPECT_EQ(disconnects(), 0);
  // The same sign-in finished as the pressed account repairs.
  auto again = sign_in_address("a-1", old);
  ASSERT_TRUE(again);
  finish_sign_in(*again);
  (void)listed();
  const auto now = of_account("konto-a-1");
  ASSERT_EQ(now.size(), 1u);
  EXPECT_NE(now[0], old);
  EXPECT_EQ(row_holds(row), fmt::format("{}/kursor", now[0]));
  EXPECT_EQ(of_account("konto-b-1"), other);
  EXPECT_FALSE(allegro_state());
}

// "Połącz ponownie" on a broken Allegro row, the sign-in page left
// unsigned; within the sign-in's bound the seller connects another account
// elsewhere (nothing is pressed here). The lists (the screen's, and the
// orders sync's, which reads the same list) take nothing of it for the
// repair and remove nothing at the vendor, whether the vendor names the
// accounts' identities or not: the new account has its own connected row,
// the broken row stays as it was, and the repair is told as unfinished, as
// awaited until the bound and as not finished after it.
TEST_F(IntegrationConnect, AnAccountConnectedElsewhereDuringAnAbandonedRepairSignInKeepsItsOwnRow) {
  auto at = on_fake_clock();
  RepeatLines repeats;
  struct Case {
    const char* what;
    bool broken_identity, other_identity;
  };
  const Case cases[] = {{"both with identities", true, true},
                        {"the broken one without", false, true},
                        {"the other one without", true, false},
                        {"neither with one", false, false}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string login = fmt::format("a-{}", ++n);
    at(std::chrono::milliseconds(0));
    const auto [old, row] = broken("allegro", login, c.broken_identity);
    ASSERT_TRUE(sign_in_address(login, old));  // the page is left unsigned
    at(server::kConnectWait - std::chrono::milliseconds(1));
    const auto other =
        server.add_integration(7, "allegro", fmt::format("Sklep Anny {}", n), "connected",
                               c.other_identity ? std::optional(fmt::format("konto-anna-{}", n)) : std::nullopt);
    for (const char* list : {"the screen's list", "the orders sync's list"}) {
      SCOPED_TRACE(list);
      std::vector<std::int64_t> shown;
      for (const auto& item : listed())
        if (item.id == old || item.id == other) shown.push_back(item.id);
      EXPECT_EQ(shown, (std::vector<std::int64_t>{old, other}));
      EXPECT_EQ(disconnects(), 0);
      EXPECT_EQ(scalar(fmt::format("SELECT account || '/' || (disconnected_at IS NULL) FROM accounts "
                                   "WHERE integration_id = {}",
                                   other)),
                fmt::format("Sklep Anny {}/1", n));
      EXPECT_EQ(row_holds(row), fmt::format("{}/kursor", old));
      EXPECT_EQ(allegro_state(), (server::ConnectState{old, std::nullopt}));
    }
    at(server::kConnectWait);
    (void)listed();
    EXPECT_EQ(allegro_state(), (server::ConnectState{old, std::string(err::integration_sign_in_unfinished)}));
    EXPECT_EQ(disconnects(), 0);
    EXPECT_EQ(server.integrations().size(), static_cast<std::size_t>(2 * n));
    EXPECT_EQ(row_holds(row), fmt::format("{}/kursor", old));
    EXPECT_EQ(scalar(fmt::format("SELECT count(*) FROM accounts WHERE integration_id = {} AND disconnected_at IS NULL",
                                 other)),
              "1");
  }
  EXPECT_EQ(repeats.lines(), std::vector<std::string>{});
}

// "Połącz ponownie" on a broken Allegro row that the vendor lists without an
// identity, the seller signed in as that account: only the seller can tell
// that the new integration of that name is the pressed account. It is put to
// them on the row and waits, with no bound and never told as unfinished; a
// press again meanwhile is refused before anything is sent. Each answer
// ends it: used for the row, the row (its cursor) moves onto it and the
// broken one goes at the vendor; kept as another account, it gets its own
// row, which later lists keep apart, and the broken row stays to be pressed
// again. An answer repeated (another window) changes nothing more.
TEST_F(IntegrationConnect, ARepairSignInThatOnlyTheSellerCanTieIsPutToThemOnTheRow) {
  auto at = on_fake_clock();
  RepeatLines repeats;
  auto live = [&](std::int64_t a, std::int64_t b) {
    std::vector<std::int64_t> ids;
    for (const auto& item : server.integrations())
      if ((item.id == a || item.id == b) && item.status != "disconnected") ids.push_back(item.id);
    return ids;
  };
  auto rows_of = [&](std::int64_t a, std::int64_t b) {
    std::vector<std::string> out;
    for (const auto& item : listed())
      if (item.id == a || item.id == b)
        out.push_back(fmt::format("{}{}", item.id, item.sign_in_offer ? fmt::format(" pyta o {}", *item.sign_in_offer) : ""));
    return out;
  };
  int n = 0;
  for (const bool use : {true, false}) {
    SCOPED_TRACE(use ? "used for the row" : "kept as another account");
    const std::string login = fmt::format("a-{}", ++n);
    at(std::chrono::milliseconds(0));
    const auto [old, row, created] = signed_in_unidentified(login);
    EXPECT_EQ(rows_of(old, created), (std::vector<std::string>{fmt::format("{} pyta o {}", old, created)}));
    EXPECT_EQ(allegro_state(), (server::ConnectState{old, std::nullopt, created}));

    // Past the sign-in's bound the question still waits, and a press again
    // makes nothing more at the vendor.
    at(server::kConnectWait + std::chrono::minutes(1));
    EXPECT_EQ(rows_of(old, created), (std::vector<std::string>{fmt::format("{} pyta o {}", old, created)}));
    EXPECT_EQ(allegro_state(), (server::ConnectState{old, std::nullopt, created}));
    const int starts = server.count(kAllegroStart);
    auto again = sign_in_address(login, old);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().text(),
              fmt::format(R"(err_integration_sign_in_question:{{"account":"Magazyn {}","platform":"allegro"}})", n));
    EXPECT_EQ(server.count(kAllegroStart), starts);
    EXPECT_EQ(live(old, created), (std::vector<std::int64_t>{old, created}));
    EXPECT_EQ(scalar(fmt::format("SELECT count(*) FROM accounts WHERE integration_id = {}", created)), "0");
    EXPECT_EQ(row_holds(row), fmt::format("{}/kursor", old));

    for (int answer = 0; answer < 2; ++answer) {
      SCOPED_TRACE(answer == 0 ? "the answer" : "the answer again");
      auto answered = run(server::answer_sign_in_question(*ctx, old, use));
      ASSERT_TRUE(answered) << answered.error().full_text();
      EXPECT_FALSE(allegro_state());
      for (int list = 0; list < 2; ++list) {
        if (use) {
          EXPECT_EQ(rows_of(old, created), (std::vector<std::string>{std::to_string(created)}));
          EXPECT_EQ(live(old, created), (std::vector<std::int64_t>{created}));
          EXPECT_EQ(row_holds(row), fmt::format("{}/kursor", created));
          EXPECT_EQ(scalar("SELECT count(*) FROM accounts WHERE platform = 'allegro' AND disconnected_at IS NULL"),
                    "1");
        } else {
          EXPECT_EQ(rows_of(old, created), (std::vector<std::string>{std::to_string(old), std::to_string(created)}));
          EXPECT_EQ(live(old, created), (std::vector<std::int64_t>{old, created}));
          EXPECT_EQ(row_holds(row), fmt::format("{}/kursor", old));
          EXPECT_EQ(scalar(fmt::format("SELECT account || '/' || (disconnected_at IS NULL) FROM accounts "
                                       "WHERE integration_id = {}", created)),
                    fmt::format("Magazyn {}/1", n));
        }
      }
      EXPECT_EQ(server.count(fmt::format("POST /integrations/{}/disconnect", old)), use ? 1 : 0);
      EXPECT_EQ(server.count(fmt::format("POST /integrations/{}/disconnect", created)), 0);
    }
    if (!use) {
      // The broken row may be pressed again.
      EXPECT_TRUE(sign_in_address(login, old));
    }
    exec("DELETE FROM integration_connects");
  }
  EXPECT_EQ(repeats.lines(), std::vector<std::string>{});
}

// A list that leaves a sign-in's settling to another one busy with the
// platform (two lists at once) shows nothing of what the sign-in made and
// writes no row nor line of a repeat for it: the list that judges it asks.
TEST_F(IntegrationConnect, ASignInsIntegrationNoListHasJudgedYetGetsNoRowNorRepeatLine) {
  RepeatLines repeats;
  const auto [old, row, created] = signed_in_unidentified("a-j");
  {
    auto busy = ctx->connects->slot(7, "allegro")->lock.try_lock();
    ASSERT_TRUE(busy.owns());
    for (int list = 0; list < 2; ++list) {
      std::vector<std::int64_t> shown;
      for (const auto& item : listed())
        if (item.platform == "allegro") shown.push_back(item.id);
      EXPECT_EQ(shown, (std::vector<std::int64_t>{old}));
    }
    EXPECT_EQ(scalar(fmt::format("SELECT count(*) FROM accounts WHERE integration_id = {}", created)), "0");
  }
  std::vector<std::string> shown;
  for (const auto& item : listed())
    if (item.platform == "allegro")
      shown.push_back(fmt::format("{}{}", item.id, item.sign_in_offer ? fmt::format(" pyta o {}", *item.sign_in_offer) : ""));
  EXPECT_EQ(shown, (std::vector<std::string>{fmt::format("{} pyta o {}", old, created)}));
  EXPECT_EQ(row_holds(row), fmt::format("{}/kursor", old));
  EXPECT_EQ(repeats.lines(), std::vector<std::string>{});
}

// The row's question while the pressed integration works again at the
// vendor (once asked, or before the first list after the sign-in): it still
// waits for the seller, who chooses which of the two stays.
// Used for the row, the row moves onto the new one and the old one goes;
// kept, the working one stays the row's and the new one goes at the vendor.
// Either way one integration of the account stands, with its row, and no
// line of a repeat is written.
TEST_F(IntegrationConnect, AQuestionWhosePressedIntegrationWorksAgainStillWaitsForTheSeller) {
  RepeatLines repeats;
  int n = 0;
  for (const bool asked_first : {true, false})
  for (const bool use : {true, false}) {
    SCOPED_TRACE(fmt::format("{}, {}", asked_first ? "asked, then working again" : "working again before any list",
                             use ? "the new one used" : "the working one kept"));
    const std::string login = fmt::format("a-w{}", ++n);
    const auto [old, row, created] = signed_in_unidentified(login);
    if (asked_first) (void)listed();
    server.set_integration_status(old, "connected");
    for (int list = 0; list < 2; ++list) {
      std::vector<std::string> shown;
      for (const auto& item : listed())
        if (item.id == old || item.id == created)
          shown.push_back(fmt::format("{} {}{}", item.id, item.status,
                                      item.sign_in_offer ? fmt::format(" pyta o {}", *item.sign_in_offer) : ""));
      EXPECT_EQ(shown, (std::vector<std::string>{fmt::format("{} CONNECTED pyta o {}", old, created)}));
    }
    EXPECT_EQ(allegro_state(), (server::ConnectState{old, std::nullopt, created}));
    EXPECT_EQ(scalar(fmt::format("SELECT count(*) FROM accounts WHERE integration_id = {}", created)), "0");

    auto answered = run(server::answer_sign_in_question(*ctx, old, use));
    ASSERT_TRUE(answered) << answered.error().full_text();
    EXPECT_FALSE(allegro_state());
    for (int list = 0; list < 2; ++list) {
      std::vector<std::int64_t> shown;
      for (const auto& item : listed())
        if (item.id == old || item.id == created) shown.push_back(item.id);
      EXPECT_EQ(shown, (std::vector<std::int64_t>{use ? created : old}));
    }
    std::vector<std::int64_t> live;
    for (const auto& item : server.integrations())
      if ((item.id == old || item.id == created) && item.status != "disconnected") live.push_back(item.id);
    EXPECT_EQ(live, (std::vector<std::int64_t>{use ? created : old}));
    EXPECT_EQ(server.count(fmt::format("POST /integrations/{}/disconnect", old)), use ? 1 : 0);
    EXPECT_EQ(server.count(fmt::format("POST /integrations/{}/disconnect", created)), use ? 0 : 1);
    EXPECT_EQ(row_holds(row), fmt::format("{}/kursor", use ? created : old));
    EXPECT_EQ(scalar("SELECT count(*) FROM integration_removals"), "0");
  }
  EXPECT_EQ(repeats.lines(), std::vector<std::string>{});
}

// A list at each moment of a key "Połącz ponownie": the create not yet made
// at the vendor, made while the vendor holds its answer, answered while the
// broken one's removal is done at the vendor and its answer held, and
// settled. Until then each list shows the account once, as the pressed
// integration being repaired, gives the new one no row, writes no line of a
// repeat and leaves the row connected with its token; then the new one, in
// the account's row.
TEST_F(IntegrationConnect, AListAtEachMomentOfAKeyRepairShowsTheAccountOnce) {
  auto options = server::vendor_http_client_options();
  options.default_timeout = kEventWait;  // the holds here outlast the fixture's short wait
  ctx->client = http::make_curl_client(options);
  RepeatLines repeats;
  const auto [old, row] = broken("dhl-ecommerce", "a-1");
  auto shown = [&] {
    std::vector<std::string> out;
    for (const auto& item : listed())
      if (item.platform == "dhl-ecommerce") out.push_back(fmt::format("{}{}", item.id, item.repairing ? " naprawiana" : ""));
    return out;
  };
  const std::vector<std::string> repairing{fmt::format("{} naprawiana", old)};
  exec(fmt::format("UPDATE accounts SET access_token = 'token', disconnected_at = NULL WHERE id = {}", row));
  const auto row_state = [&] {
    return scalar(fmt::format("SELECT coalesce(access_token, '-') || '/' || coalesce(disconnected_at, 'połączone') "
                              "FROM accounts WHERE id = {}", row));
  };

  auto before = server.hold_next_request(kCreate);
  auto pressed = press("a-1", old);
  ASSERT_EQ(before->arrived().wait_for(kEventWait), std::future_status::ready);
  EXPECT_EQ(server.integrations().size(), 1u);
  EXPECT_EQ(shown(), repairing);

  auto held = server.hold_next_reply(kCreate);
  before->release();
  ASSERT_EQ(held->arrived().wait_for(kEventWait), std::future_status::ready);
  ASSERT_EQ(of_account("konto-a-1").size(), 2u);  // made, its answer held
  for (int list = 0; list < 2; ++list) EXPECT_EQ(shown(), repairing);
  EXPECT_EQ(scalar("SELECT count(*) FROM accounts"), "1");
  EXPECT_EQ(row_holds(row), fmt::format("{}/kursor", old));
  EXPECT_EQ(row_state(), "token/połączone");

  const std::string removal = fmt::format("POST /integrations/{}/disconnect", old);
  auto removing = server.hold_next_reply(removal);
  held->release();
  ASSERT_EQ(removing->arrived().wait_for(kEventWait), std::future_status::ready);
  ASSERT_EQ(of_account("konto-a-1").size(), 1u);  // the broken one gone at the vendor, its answer held
  for (int list = 0; list < 3; ++list) EXPECT_EQ(shown(), repairing);
  EXPECT_EQ(scalar("SELECT count(*) FROM accounts"), "1");
  EXPECT_EQ(row_holds(row), fmt::format("{}/kursor", old));
  EXPECT_EQ(row_state(), "token/połączone");

  removing->release();
  auto repaired = pressed.get();
  ASSERT_TRUE(repaired) << repaired.error().full_text();
  EXPECT_EQ(shown(), (std::vector<std::string>{std::to_string(repaired->id)}));
  EXPECT_EQ(of_account("konto-a-1"), (std::vector<std::int64_t>{repaired->id}));
  EXPECT_EQ(row_holds(row), fmt::format("{}/kursor", repaired->id));
  EXPECT_EQ(scalar("SELECT count(*) FROM accounts"), "1");
  EXPECT_EQ(repeats.lines(), std::vector<std::string>{});
  EXPECT_EQ(server.count(removal), 1);
}

// Two and three lists at once (the screen's and the orders sync's read the
// same list, and so does a press), while a withdrawal is kept after the
// vendor answered 503 twice, and while a press's own withdrawal is on its
// way: the vendor receives the removal once more in all, no list waits for
// it, and none shows the withdrawn integration meanwhile.
TEST_F(IntegrationConnect, ListsAtOnceSendARemovalOnce) {
  auto options = server::vendor_http_client_options();
  options.default_timeout = kEventWait;  // the holds here outlast the fixture's short wait
  ctx->client = http::make_curl_client(options);
  const auto working = server.add_integration(7, "dhl-ecommerce", "Magazyn d", "connected", "konto-a-d");
  (void)listed();
  using Listed = Result<std::vector<server::ServerIntegration>>;
  auto list_at_once = [&] {
    auto task = [](server::VendorContext* ctx) -> asio::awaitable<Listed> {
      co_return co_await server::fetch_server_integrations(*ctx);
    };
    return asio::co_spawn(rt.io(), task(ctx.get()), asio::use_future);
  };
  auto shows_only_working = [&](const Listed& list) {
    ASSERT_TRUE(list) << list.error().full_text();
    std::vector<std::int64_t> shown;
    for (const auto& item : *list)
      if (item.platform == "dhl-ecommerce") shown.push_back(item.id);
    EXPECT_EQ(shown, (std::vector<std::int64_t>{working}));
  };
  for (const bool on_its_way : {false, true})
    for (const int lists : {2, 3}) {
      SCOPED_TRACE(fmt::format("{} lists, the removal {}", lists, on_its_way ? "on its way" : "kept"));
      const auto made = server.add_integration(99, "x", "x") + 1;  // the id the create gets
      const std::string withdrawal = fmt::format("POST /integrations/{}/disconnect", made);
      std::vector<std::future<Listed>> others;
      std::future<Listed> first;
      std::future<Answer> pressed;
      std::shared_ptr<fakes::ReplyHold> hold;
      if (on_its_way) {
        hold = server.hold_next_request(withdrawal);
        pressed = press("a-d", std::nullopt);
      } else {
        server.script(withdrawal, {503, 503});
        ASSERT_FALSE(connect(false, "a-d", std::nullopt));
        ASSERT_EQ(scalar("SELECT count(*) FROM integration_removals"), "1");
        hold = server.hold_next_request(withdrawal);
        first = list_at_once();
      }
      const int sent = on_its_way ? 0 : 2;
      ASSERT_EQ(hold->arrived().wait_for(kEventWait), std::future_status::ready);
      for (int i = on_its_way ? 0 : 1; i < lists; ++i) others.push_back(list_at_once());
      for (auto& other : others) shows_only_working(other.get());
      hold->release();
      if (on_its_way) {
        auto answer = pressed.get();
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().text(),
                  R"(err_integration_already_connected:{"account":"Magazyn d","platform":"dhl-ecommerce"})");
      } else {
        shows_only_working(first.get());
      }
      shows_only_working(run(server::fetch_server_integrations(*ctx)));
      EXPECT_EQ(server.count(withdrawal), sent + 1);
      EXPECT_EQ(of_account("konto-a-d"), (std::vector<std::int64_t>{working}));
      EXPECT_EQ(scalar("SELECT count(*) FROM integration_removals"), "0");
    }
  EXPECT_EQ(server.count(fmt::format("POST /integrations/{}/disconnect", working)), 0);
}

// A press's withdrawal of what it made, whose answer is lost while the
// vendor's list cannot be read either: whether it went is not known, so it
// is told as not known (never as still there), is not sent again, stays
// kept and hidden, and the next list, which no longer shows the
// integration, settles it without sending. A withdrawal that cannot be kept
// does not leave at all, and the vendor still has it.
TEST_F(IntegrationConnect, AWithdrawalNotKnownToHaveGoneIsNotSentAgainAndOneNotKeptDoesNotLeave) {
  const auto working = server.add_integration(7, "dhl-ecommerce", "Magazyn d", "connected", "konto-a-d");
  (void)listed();
  const char* const told_both =
      R"(err_integration_already_connected:{"account":"Magazyn d","left":"both","platform":"dhl-ecommerce"})";
  // The withdrawal of what the press made, its answer and the list after it
  // lost: for a repeat of a working account, for another account's key, and
  // for a repair whose broken integration the vendor kept.
  const auto lost_withdrawal = [&](const std::string& login, std::optional<std::int64_t> repair,
                                   const std::string& told, const std::string& identity,
                                   const std::vector<std::int64_t>& stand) {
    const auto made = server.add_integration(99, "x", "x") + 1;  // the id the create gets
    const std::string withdrawal = fmt::format("POST /integrations/{}/disconnect", made);
    auto hold = server.hold_next_request(withdrawal);
    server.lose_next(withdrawal);
    auto pressed = press(login, repair);
    ASSERT_EQ(hold->arrived().wait_for(kEventWait), std::future_status::ready);
    server.script("GET /integrations", {503});
    hold->release();
    auto answer = pressed.get();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().text(), told);
    EXPECT_EQ(server.count(withdrawal), 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM integration_removals"), "1");
    (void)listed();
    EXPECT_EQ(server.count(withdrawal), 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM integration_removals"), "0");
    EXPECT_EQ(of_account(identity), stand);
  };
  {
    SCOPED_TRACE("a repeat of a working account");
    lost_withdrawal("a-d", std::nullopt,
                    R"(err_integration_already_connected:{"account":"Magazyn d","left":"unsettled","platform":"dhl-ecommerce"})",
                    "konto-a-d", {working});
  }
  {
    SCOPED_TRACE("another account's key on a broken one");
    const auto [old, row] = broken("dhl-ecommerce", "a-2");
    lost_withdrawal(
        "b-3", old,
        R"(err_integration_other_account:{"account":"Magazyn 2","connected":"Magazyn 3","left":"unsettled","platform":"dhl-ecommerce"})",
        "konto-b-3", {});
    EXPECT_EQ(of_account("konto-a-2"), (std::vector<std::int64_t>{old}));
  }
  {
    SCOPED_TRACE("a repair whose broken one the vendor kept");
    const auto [old, row] = broken("dhl-ecommerce", "a-k");
    server.script(fmt::format("POST /integrations/{}/disconnect", old), {500});
    lost_withdrawal("a-k", old,
                    R"(err_integration_repair_incomplete:{"account":"Magazyn k","left":"unsettled","platform":"dhl-ecommerce"})",
                    "konto-a-k", {old});
  }
  {
    SCOPED_TRACE("the withdrawal cannot be kept");
    exec("CREATE TRIGGER removals_refused BEFORE INSERT ON integration_removals "
         "BEGIN SELECT RAISE(ABORT, 'dysk pełny'); END");
    const int before = disconnects();
    auto answer = press("a-d", std::nullopt).get();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().text(), told_both);
    EXPECT_EQ(disconnects(), before);
    exec("DROP TRIGGER removals_refused");
  }
  EXPECT_EQ(server.count(fmt::format("POST /integrations/{}/disconnect", working)), 0);
}

// A sign-in waits for its result up to its bound, then ends told as
// unfinished, and what the vendor lists only after that takes nothing of the
// row; the refusal is told up to its own bound. Lists before settle nothing.
TEST_F(IntegrationConnect, ASignInEndsAtItsBoundAndItsRefusalAtItsOwn) {
  auto at = on_fake_clock();
  const auto [old, row] = broken("allegro", "a-1");
  auto url = sign_in_address("a-1", old);
  ASSERT_TRUE(url);
  at(server::kConnectWait - std::chrono::milliseconds(1));
  (void)listed();
  EXPECT_EQ(allegro_state(), (server::ConnectState{old, std::nullopt}));
  finish_sign_in(*url);  // signed in, but listed only once the wait is over
  at(server::kConnectWait);
  (void)listed();
  EXPECT_EQ(allegro_state(), (server::ConnectState{old, std::string(err::integration_sign_in_unfinished)}));
  at(server::kConnectRefusalKept - std::chrono::milliseconds(1));
  (void)listed();
  EXPECT_TRUE(allegro_state());
  at(server::kConnectRefusalKept);
  (void)listed();
  EXPECT_FALSE(allegro_state());
  EXPECT_EQ(recorded(), "0");
  EXPECT_EQ(row_holds(row), fmt::format("{}/kursor", old));
}

// The program is killed while the vendor holds its answer to the create: the
// connect stays recorded, and the next start settles it from the vendor's
// list, without a second press and without sending again.
TEST_F(IntegrationConnect, AKillBetweenTheCreateAndItsAnswerIsSettledByTheNextStart) {
  const auto keys = dir / "keys";
  std::filesystem::create_directories(keys);
  std::ofstream(keys / "response.pem") << fakes::fake_vendor_keys().response.public_pem;
  std::ofstream(keys / "token.pem") << fakes::fake_vendor_keys().token.public_pem;
  for (bool repair : {false, true}) {
    SCOPED_TRACE(repair ? "Połącz ponownie" : "Połącz");
    const std::string login = repair ? "a-2" : "a-1";
    const auto [old, row] = broken("dhl-ecommerce", login);
    const int creates = server.count(kCreate);
    auto hold = server.hold_next_reply(kCreate);
    ASSERT_TRUE(run_killed_child({VESTRANO_CONNECT_CRASH_CHILD, dir.string(), server.origin(),
                                  (keys / "response.pem").string(), (keys / "token.pem").string(), login,
                                  repair ? std::to_string(old) : "-"},
                                 hold));
    EXPECT_EQ(recorded(), "1");
    EXPECT_EQ(of_account("konto-" + login).size(), 2u);  // the broken one and what the create made

    run(server::settle_connects_at_start(*ctx));
    EXPECT_EQ(server.count(kCreate), creates + 1);
    const auto now = of_account("konto-" + login);
    ASSERT_EQ(now.size(), 1u);
    EXPECT_NE(now[0], old);
    EXPECT_EQ(row_holds(row), fmt::format("{}/kursor", now[0]));
    EXPECT_EQ(recorded(), "0");
  }
}

// The program is killed while the vendor holds its answer to a press's
// withdrawal of what it made (the vendor took the integration off): the
// withdrawal was kept before it left, and the next start's list settles it
// from the vendor's list without sending it again.
TEST_F(IntegrationConnect, AKillBetweenAWithdrawalAndItsAnswerIsSettledWithoutASecondSend) {
  const auto keys = dir / "keys";
  std::filesystem::create_directories(keys);
  std::ofstream(keys / "response.pem") << fakes::fake_vendor_keys().response.public_pem;
  std::ofstream(keys / "token.pem") << fakes::fake_vendor_keys().token.public_pem;
  const auto working = server.add_integration(7, "dhl-ecommerce", "Magazyn d", "connected", "konto-a-d");
  (void)listed();
  const auto made = server.add_integration(99, "x", "x") + 1;  // the id the create gets
  const std::string withdrawal = fmt::format("POST /integrations/{}/disconnect", made);
  auto hold = server.hold_next_reply(withdrawal);
  ASSERT_TRUE(run_killed_child({VESTRANO_CONNECT_CRASH_CHILD, dir.string(), server.origin(),
                                (keys / "response.pem").string(), (keys / "token.pem").string(), "a-d", "-"},
                               hold));
  EXPECT_EQ(server.count(withdrawal), 1);
  EXPECT_EQ(scalar("SELECT count(*) FROM integration_removals"), "1");

  run(server::settle_connects_at_start(*ctx));
  (void)listed();
  EXPECT_EQ(server.count(withdrawal), 1);
  EXPECT_EQ(scalar("SELECT count(*) FROM integration_removals"), "0");
  EXPECT_EQ(of_account("konto-a-d"), (std::vector<std::int64_t>{working}));
  EXPECT_EQ(recorded(), "0");
}

}  // namespace
}  // namespace vestrano::testing
