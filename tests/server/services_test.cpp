// The vendor server's services against the fake: account, integrations,
// notifications, announcements, update and health.
#include <gtest/gtest.h>

#include <set>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "core/error_codes.hpp"
#include "env_override.hpp"
#include "event_wait.hpp"
#include "fakes/dropping_proxy.hpp"
#include "fakes/fake_clock.hpp"
#include "server/services.hpp"
#include "server/vendor_fixture.hpp"

namespace vestrano::testing {
namespace {
using namespace std::chrono_literals;
using Json = nlohmann::json;

class Services : public VendorFixture {
 protected:
  Services() { ctx->clock = &clock; }
  // The body of the last request to `path`.
  std::string last_body(std::string_view path) const {
    std::string body;
    for (const auto& r : server.requests())
      if (r.path() == path) body = r.body;
    return body;
  }
  int count_requests(std::string_view method, std::string_view path_end) const {
    int n = 0;
    for (const auto& r : server.requests()) n += r.method == method && r.path().ends_with(path_end) ? 1 : 0;
    return n;
  }
  // Runs `task` while seller 8 signs in: once it has sent its first request
  // for the vendor's list (under seller 7's session), the session becomes
  // seller 8's, and then the vendor answers that list.
  template <class T>
  T run_while_another_seller_signs_in(asio::awaitable<T> task) {
    fakes::FakeVendorServer::User other;
    other.owner_id = 8;
    other.email = "anna.nowak@example.test";
    server.add_user(other);
    auto held = server.hold_next_request("GET /integrations");
    auto running = asio::co_spawn(rt.io(), std::move(task), asio::use_future);
    EXPECT_EQ(held->arrived().wait_for(kEventWait), std::future_status::ready);
    sign_in(8);
    held->release();
    return running.get();
  }
  fakes::FakeClock clock;
};

TEST_F(Services, ConnectAndDisconnectAnAccount) {
  sign_in();
  server::ConnectArgs args;
  args.required = {{"login", "  jan  "}, {"password", " tajne "}, {"masterFid", " 123 "}};
  args.optional_value = "  Magazyn  ";
  auto connected = run(server::connect_platform(*ctx, "connect_dpd", args));
  ASSERT_TRUE(connected) << connected.error().full_text();
  EXPECT_EQ(connected->platform, "dpd");
  EXPECT_EQ(connected->status, "CONNECTED");
  EXPECT_EQ(last_body("/integrations/dpd/connect"),
            R"({"accountName":"Magazyn","login":"jan","masterFid":"123","password":" tajne "})");

  // The list mirrors the connected integration into the local accounts.
  auto list = run(server::fetch_server_integrations(*ctx));
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  ASSERT_EQ(store->accounts.size(), 1u);
  auto& account = store->accounts.begin()->second;
  EXPECT_EQ(account.integration_id, connected->id);
  EXPECT_FALSE(account.disconnected_at);
  account.access_token = test_encode_secret("cached");

  auto disconnected = run(server::disconnect_integration(*ctx, connected->id, false, {}));
  ASSERT_TRUE(disconnected) << disconnected.error().full_text();
  EXPECT_TRUE(account.disconnected_at);
  EXPECT_FALSE(account.access_token);
  EXPECT_TRUE(server.integrations().empty());
  auto earlier = *account.disconnected_at;
  // A later refresh keeps the first disconnection time.
  ASSERT_TRUE(run(server::fetch_server_integrations(*ctx)));
  EXPECT_EQ(account.disconnected_at, earlier);
}

TEST_F(Services, DisconnectRefusedByTheServerChangesNothing) {
  sign_in();
  auto id = server.add_integration(7, "erli", "sklep");
  ASSERT_TRUE(run(server::fetch_server_integrations(*ctx)));
  server.echo_next(fmt::format("POST /integrations/{}/disconnect", id), 404,
                   [](const fakes::FakeRequest&) { return std::string("Nie znaleziono integracji"); });
  auto refused = run(server::disconnect_integration(*ctx, id, false, {}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(code_of(refused.error()), "Nie znaleziono integracji");
  EXPECT_FALSE(store->accounts.begin()->second.disconnected_at);
  EXPECT_TRUE(store->cleanups.empty());
  // An integration the vendor no longer lists is disconnected already:
  // nothing is sent for it.
  auto missing = run(server::disconnect_integration(*ctx, id + 50, false, {}));
  ASSERT_TRUE(missing) << missing.error().full_text();
  EXPECT_EQ(count_requests("POST", "/disconnect"), 1);
  EXPECT_FALSE(store->accounts.begin()->second.disconnected_at);
}

// A disconnect whose answer failed is settled by the vendor's list: gone
// there, it is done (the offers the seller asked to remove go); still
// listed, the failure stands; the list lost too, it is not known, and the
// clean-up stays kept until a press again or the next list tells. Neither
// sends the disconnect for an integration the vendor no longer lists.
TEST_F(Services, AFailedDisconnectIsSettledByTheListAndNeverSentTwice) {
  enum class Answer { Dropped, Lost503, Refused503, Refused409 };
  struct Case {
    const char* what;
    Answer answer;
    bool list_lost;  // the list read after the disconnect is lost too
    std::string_view told;  // the first press's failure; empty: success
  };
  constexpr std::string_view kUnsettled = err::integration_disconnect_unsettled;
  const Case cases[] = {
      {"dropped on the wire after the vendor did it", Answer::Dropped, false, ""},
      {"a 503 after the vendor did it", Answer::Lost503, false, ""},
      {"a 503 of a disconnect not done", Answer::Refused503, false, err::server_unavailable},
      {"a refusal", Answer::Refused409, false, "scripted 409"},
      {"dropped after it was done, the list lost", Answer::Dropped, true, kUnsettled},
      {"a 503 after it was done, the list lost", Answer::Lost503, true, kUnsettled},
      {"a 503 of one not done, the list lost", Answer::Refused503, true, kUnsettled},
  };
  fakes::DroppingProxy proxy{server.origin()};
  ctx->settings.api_base_url = proxy.origin();
  sign_in();
  std::vector<std::int64_t> removed;
  ctx->offer_removal = [&removed](std::int32_t, std::int64_t integration) -> asio::awaitable<Status> {
    removed.push_back(integration);
    co_return Status{};
  };
  int n = 0;
  for (const bool press_again : {true, false})
    for (const auto& c : cases) {
      SCOPED_TRACE(fmt::format("{}, then {}", c.what, press_again ? "a press again" : "the next list"));
      const auto id = server.add_integration(7, "allegro", fmt::format("sklep {}", ++n));
      ASSERT_TRUE(run(server::fetch_server_integrations(*ctx)));
      auto row = [&]() -> const Account& {
        for (const auto& [key, account] : store->accounts)
          if (account.integration_id == id) return account;
        throw std::runtime_error("no row");
      };
      auto listed = [&] {
        for (const auto& item : server.integrations())
          if (item.id == id) return true;
        return false;
      };
      const std::string disconnect = fmt::format("POST /integrations/{}/disconnect", id);
      const bool done_at_vendor = c.answer == Answer::Dropped || c.answer == Answer::Lost503;
      switch (c.answer) {
        case Answer::Dropped: proxy.drop_next_answer(disconnect); break;
        case Answer::Lost503: server.lose_next(disconnect); break;
        case Answer::Refused503: server.script(disconnect, {503}); break;
        case Answer::Refused409: server.script(disconnect, {409}); break;
      }
      if (c.list_lost) server.lose_after(disconnect, "GET /integrations");
      removed.clear();

      auto first = run(server::disconnect_integration(*ctx, id, true, ctx->offer_removal));
      EXPECT_EQ(server.count(disconnect), 1);
      EXPECT_EQ(listed(), !done_at_vendor);
      if (c.told.empty()) {
        ASSERT_TRUE(first) << first.error().full_text();
        EXPECT_FALSE(first->cleanup_pending);
        EXPECT_EQ(removed, std::vector<std::int64_t>{id});
        EXPECT_TRUE(row().disconnected_at);
        EXPECT_TRUE(store->cleanups.empty());
      } else {
        ASSERT_FALSE(first);
        EXPECT_EQ(code_of(first.error()), c.told);
        EXPECT_TRUE(removed.empty());
        EXPECT_FALSE(row().disconnected_at);
        // Only an end not known keeps the clean-up, unconfirmed.
        if (c.told == kUnsettled)
          EXPECT_EQ(store->cleanups, (std::vector<server::PendingDisconnectCleanup>{{7, id, true, true, true}}));
        else
          EXPECT_TRUE(store->cleanups.empty());
      }

      removed.clear();
      if (press_again) {
        // The list is asked first: one the vendor took off is not sent again.
        auto second = run(server::disconnect_integration(*ctx, id, true, ctx->offer_removal));
        ASSERT_TRUE(second) << second.error().full_text();
        EXPECT_EQ(server.count(disconnect), done_at_vendor ? 1 : 2);
        EXPECT_EQ(removed, std::vector<std::int64_t>{id});
        EXPECT_TRUE(row().disconnected_at);
        EXPECT_FALSE(listed());
      } else {
        ASSERT_TRUE(run(server::fetch_server_integrations(*ctx)));
        EXPECT_EQ(server.count(disconnect), 1);
        // The clean-up runs once the list shows it gone, and only then.
        const bool cleaned_now = done_at_vendor && c.list_lost;
        EXPECT_EQ(removed, cleaned_now ? std::vector<std::int64_t>{id} : std::vector<std::int64_t>{});
        EXPECT_EQ(row().disconnected_at.has_value(), done_at_vendor);
        EXPECT_EQ(listed(), !done_at_vendor);
      }
      EXPECT_TRUE(store->cleanups.empty());
    }
  EXPECT_EQ(proxy.dropped(), 4);
}

// Another seller signs in while a disconnect waits for the vendor's list.
// The disconnect does not leave under that seller's session: there the
// vendor would not know the first seller's integration, and the list of the
// other seller, which does not hold it either, would read as the disconnect
// done; the first seller's account would be marked disconnected and its
// offers removed while the integration stays connected. Nothing is sent,
// nothing local changes, and once the seller is back the next list finds the
// integration still connected and forgets the kept clean-up.
TEST_F(Services, ADisconnectNeverLeavesUnderTheSessionOfAnotherSeller) {
  sign_in();
  const auto id = server.add_integration(7, "allegro", "sklep");
  ASSERT_TRUE(run(server::fetch_server_integrations(*ctx)));
  std::vector<std::int64_t> removed;
  ctx->offer_removal = [&removed](std::int32_t, std::int64_t integration) -> asio::awaitable<Status> {
    removed.push_back(integration);
    co_return Status{};
  };
  const std::string disconnect = fmt::format("POST /integrations/{}/disconnect", id);
  const auto listed = [&] {
    for (const auto& item : server.integrations())
      if (item.id == id) return true;
    return false;
  };

  auto answer = run_while_another_seller_signs_in(server::disconnect_integration(*ctx, id, true, ctx->offer_removal));
  ASSERT_FALSE(answer);
  EXPECT_EQ(server.count(disconnect), 0);
  EXPECT_TRUE(listed());
  EXPECT_TRUE(removed.empty());
  ASSERT_EQ(store->accounts.size(), 1u);
  EXPECT_FALSE(store->accounts.begin()->second.disconnected_at);

  sign_in(7);
  ASSERT_TRUE(run(server::fetch_server_integrations(*ctx)));
  EXPECT_EQ(server.count(disconnect), 0);
  EXPECT_TRUE(removed.empty());
  EXPECT_FALSE(store->accounts.begin()->second.disconnected_at);
  EXPECT_TRUE(store->cleanups.empty());
}

// Another seller signs in while a connect waits for the vendor's list: the
// first seller's credentials never connect into the other seller's account.
// The create is refused before it leaves, and nothing is made at the vendor.
TEST_F(Services, AConnectNeverLeavesUnderTheSessionOfAnotherSeller) {
  sign_in();
  server::ConnectArgs args;
  args.required = {{"login", "jan"}, {"password", "tajne"}, {"masterFid", "123"}};
  auto answer = run_while_another_seller_signs_in(server::connect_platform(*ctx, "connect_dpd", args));
  ASSERT_FALSE(answer);
  EXPECT_EQ(code_of(answer.error()), err::request_rejected);
  EXPECT_EQ(server.count("POST /integrations/dpd/connect"), 0);
  EXPECT_TRUE(server.integrations().empty());
  EXPECT_TRUE(store->accounts.empty());
}

// Another seller signs in while the list is read: what the list shows is
// settled and mirrored for the seller whose list it is, never into the
// other seller's accounts.
TEST_F(Services, AListIsMirroredOnlyIntoTheAccountsOfTheSellerItBelongsTo) {
  sign_in();
  const auto id = server.add_integration(7, "allegro", "sklep");
  (void)run_while_another_seller_signs_in(server::fetch_server_integrations(*ctx));  // seller 7's list, or refused
  for (const auto& [key, account] : store->accounts) {
    EXPECT_EQ(account.owner_id, 7) << account.integration_id;
    EXPECT_EQ(account.integration_id, id);
  }
}

TEST_F(Services, ALocalFailureAfterTheServerDisconnectedIsFinishedByTheNextRefresh) {
  sign_in();
  auto id = server.add_integration(7, "allegro", "sklep");
  ASSERT_TRUE(run(server::fetch_server_integrations(*ctx)));
  auto& account = store->accounts.begin()->second;
  account.access_token = test_encode_secret("cached");

  // The rows cannot be marked and no offer removal is wired yet: the
  // integration is gone on the server, so the answer is success with the
  // clean-up pending.
  store->fail_mark_disconnected = true;
  auto done = run(server::disconnect_integration(*ctx, id, true, {}));
  ASSERT_TRUE(done) << done.error().full_text();
  EXPECT_TRUE(done->cleanup_pending);
  EXPECT_TRUE(server.integrations().empty());
  EXPECT_FALSE(account.disconnected_at);
  EXPECT_EQ(store->cleanups, (std::vector<server::PendingDisconnectCleanup>{{7, id, true, true}}));

  // A refresh while the database still fails keeps it pending.
  ASSERT_TRUE(run(server::fetch_server_integrations(*ctx)));
  ASSERT_EQ(store->cleanups.size(), 1u);

  // Once the database answers and the removal is wired, the refresh finishes it.
  store->fail_mark_disconnected = false;
  std::vector<std::pair<std::int32_t, std::int64_t>> removed;
  ctx->offer_removal = [&removed](std::int32_t owner, std::int64_t integration) -> asio::awaitable<Status> {
    removed.emplace_back(owner, integration);
    co_return Status{};
  };
  ASSERT_TRUE(run(server::fetch_server_integrations(*ctx)));
  EXPECT_TRUE(store->cleanups.empty());
  EXPECT_TRUE(account.disconnected_at);
  EXPECT_FALSE(account.access_token);
  EXPECT_EQ(removed, (std::vector<std::pair<std::int32_t, std::int64_t>>{{7, id}}));
}

TEST_F(Services, AFailedOfferRemovalStaysPendingAndADisconnectWithoutOffersIsPlain) {
  sign_in();
  auto first = server.add_integration(7, "erli", "sklep");
  auto second = server.add_integration(7, "allegro", "drugi");
  ASSERT_TRUE(run(server::fetch_server_integrations(*ctx)));
  int attempts = 0;
  ctx->offer_removal = [&attempts](std::int32_t, std::int64_t) -> asio::awaitable<Status> {
    ++attempts;
    co_return fail(err::code_error(err::local_database));
  };
  auto done = run(server::disconnect_integration(*ctx, first, true, ctx->offer_removal));
  ASSERT_TRUE(done);
  EXPECT_TRUE(done->cleanup_pending);
  // The rows were marked; the removal is still to do.
  EXPECT_EQ(store->cleanups, (std::vector<server::PendingDisconnectCleanup>{{7, first, false, true}}));
  ASSERT_TRUE(run(server::fetch_server_integrations(*ctx)));
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(store->cleanups.size(), 1u);

  auto plain = run(server::disconnect_integration(*ctx, second, false, ctx->offer_removal));
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->cleanup_pending);
  EXPECT_EQ(store->cleanups.size(), 1u);
}

TEST_F(Services, ARemovalThatOutlivesItsWaitAnswersTimeoutAndStaysKept) {
  sign_in();
  auto id = server.add_integration(7, "allegro", "sklep");
  ASSERT_TRUE(run(server::fetch_server_integrations(*ctx)));
  ctx->offer_removal = [](std::int32_t, std::int64_t) -> asio::awaitable<Status> {
    co_return fail(err::code_error(err::local_timeout));
  };
  auto done = run(server::disconnect_integration(*ctx, id, true, ctx->offer_removal));
  ASSERT_FALSE(done);
  EXPECT_EQ(code_of(done.error()), err::local_timeout);
  EXPECT_TRUE(server.integrations().empty());
  EXPECT_TRUE(store->accounts.begin()->second.disconnected_at);
  // The job that runs on settles its step itself; until then it is kept.
  EXPECT_EQ(store->cleanups, (std::vector<server::PendingDisconnectCleanup>{{7, id, false, true}}));
}

TEST_F(Services, DisconnectWithoutSessionSendsNothing) {
  auto result = run(server::disconnect_integration(*ctx, 5, false, {}));
  ASSERT_FALSE(result);
  EXPECT_EQ(code_of(result.error()), err::server_unauthorized);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(Services, ConnectEurohermesSavesTheAccount) {
  sign_in();
  auto connected = run(server::connect_eurohermes(*ctx, " login ", "haslo", std::nullopt));
  ASSERT_TRUE(connected) << connected.error().full_text();
  ASSERT_EQ(store->accounts.size(), 1u);
  EXPECT_EQ(store->accounts.begin()->second.platform, "eurohermes");
  for (auto [login, password] : std::vector<std::pair<std::string, std::string>>{
           {std::string(201, 'a'), "x"}, {"a", "x\ty"}, {"a", "   "}, {"   ", "x"}}) {
    auto refused = run(server::connect_eurohermes(*ctx, login, password, std::nullopt));
    ASSERT_FALSE(refused);
    EXPECT_EQ(code_of(refused.error()), err::request_rejected);
  }
  EXPECT_TRUE(run(server::connect_eurohermes(*ctx, std::string(200, 'a'), "x", "Drugie konto")));
}

// Connecting an account that is connected already leaves one integration of
// it, on the server and here, and says so, whichever command connected it.
TEST_F(Services, ConnectingAnAccountAgainIsAnsweredAsAlreadyConnected) {
  sign_in();
  server::ConnectArgs erli;
  erli.required = {{"apiKey", "k"}};
  auto first = run(server::connect_platform(*ctx, "connect_erli", erli));
  ASSERT_TRUE(first) << first.error().full_text();
  auto eurohermes = run(server::connect_eurohermes(*ctx, "login", "haslo", "Hala"));
  ASSERT_TRUE(eurohermes) << eurohermes.error().full_text();
  // Each connected account has its row at once.
  ASSERT_EQ(store->accounts.size(), 2u);

  auto again = run(server::connect_platform(*ctx, "connect_erli", erli));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text(), R"(err_integration_already_connected:{"account":"erli konto","platform":"erli"})");
  auto eurohermes_again = run(server::connect_eurohermes(*ctx, "login", "haslo", " Hala "));
  ASSERT_FALSE(eurohermes_again);
  EXPECT_EQ(eurohermes_again.error().text(),
            R"(err_integration_already_connected:{"account":"Hala","platform":"eurohermes"})");
  // The repeats were undone on the server, and nothing was written here.
  EXPECT_EQ(server.integrations().size(), 2u);
  EXPECT_EQ(count_requests("POST", "/disconnect"), 2);
  EXPECT_EQ(store->accounts.size(), 2u);

  // Another account of the same platform is no repeat.
  auto other = run(server::connect_platform(*ctx, "connect_woocommerce",
                                            {{{"storeUrl", "https://a.test"}, {"consumerKey", "c"}, {"consumerSecret", "s"}},
                                             "Drugi sklep"}));
  ASSERT_TRUE(other) << other.error().full_text();
  EXPECT_EQ(server.integrations().size(), 3u);
}

TEST_F(Services, ConnectCommandsSendTheirBodyRules) {
  sign_in();
  struct Case {
    const char* command;
    std::map<std::string, std::string> args;
    std::optional<std::string> optional;
    Json body;  // what the server received
  };
  const Case cases[] = {
      {"connect_inpost", {{"apiKey", " k "}}, " org ", {{"apiKey", "k"}, {"organizationId", "org"}}},
      {"connect_apaczka", {{"appId", "1"}, {"appSecret", "s"}}, std::nullopt, {{"app_id", "1"}, {"app_secret", "s"}}},
      // A password is sent as typed; an empty optional value is left out.
      {"connect_dpd",
       {{"login", " l "}, {"password", " p "}, {"masterFid", "9"}},
       "  ",
       {{"login", "l"}, {"masterFid", "9"}, {"password", " p "}}},
      {"connect_eurohermes", {{"login", " l "}, {"password", "p"}}, "Sklep", {{"accountName", "Sklep"}, {"login", "l"}, {"password", "p"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    auto connected = run(server::connect_platform(*ctx, c.command, {c.args, c.optional}));
    ASSERT_TRUE(connected) << connected.error().full_text();
    EXPECT_EQ(server.integrations().back().connect_body, c.body);
  }
  // The registry takes each name of the one list once.
  std::set<std::string_view> names;
  for (const auto& c : server::connect_commands()) EXPECT_TRUE(names.insert(c.name).second) << c.name;
}

TEST_F(Services, ShoperIsNotAvailable) {
  sign_in();
  auto result = run(server::connect_platform(*ctx, "connect_shoper", {}));
  EXPECT_EQ(code_of(result.error()), err::not_available);
}

TEST_F(Services, AnOauthPlatformWithALineBreakStaysOnOneLogLine) {
  sign_in();
  // The page chooses the platform text; its line break and escape must not
  // reach the error output raw, where they would add a line of its choosing.
  const auto before = server.requests().size();
  ::testing::internal::CaptureStderr();
  auto url = run(server::integration_oauth_url(*ctx, "x\n[db] orders/query: ok\x1b[2J", "pl"));
  auto output = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(url);
  EXPECT_EQ(code_of(url.error()), err::server_generic);
  EXPECT_EQ(output, "[integrations] oauth: nieznana platforma x\\n[db] orders/query: ok\\u001b[2J\n");
  EXPECT_EQ(server.requests().size(), before);
}

TEST_F(Services, ListItemsAndStatuses) {
  EXPECT_FALSE(server::read_integration_list_item({{"id", 1}, {"status", " DISconnected "}}));
  EXPECT_FALSE(server::read_integration_list_item({{"id", "1"}}));
  auto pending = server::read_integration_list_item({{"id", 2}, {"status", "pending"}, {"storeUrl", "  "}});
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->status, "ERROR");
  EXPECT_FALSE(pending->store_url);
  EXPECT_EQ(server::read_integration_list_item({{"id", 3}})->status, "CONNECTED");
  EXPECT_FALSE(server::read_connected_integration({{"integrationId", 7.5}}));
  EXPECT_EQ(server::read_connected_integration({{"integrationId", -4}})->id, -4);
}

TEST_F(Services, OauthLink) {
  sign_in();
  auto url = run(server::integration_oauth_url(*ctx, " Allegro ", "EN"));
  ASSERT_TRUE(url) << url.error().full_text();
  EXPECT_EQ(*url, "https://allegro.example/auth/oauth/authorize?lang=en");
  EXPECT_EQ(code_of(run(server::integration_oauth_url(*ctx, "inpost-merchant", "pl")).error()), err::server_generic);
  EXPECT_EQ(server::oauth_lang_query("en-GB"), "lang=pl");
  EXPECT_FALSE(server::checked_https_url("http://a.test/x"));
  EXPECT_FALSE(server::checked_https_url("https://u:p@a.test/x"));
  EXPECT_FALSE(server::checked_https_url("/only/path"));
}

TEST_F(Services, ProfileAndPassword) {
  sign_in();
  auto profile = run(server::update_profile(*ctx, " Anna ", "Nowak", "   ", "PL1"));
  ASSERT_TRUE(profile) << profile.error().full_text();
  EXPECT_EQ(profile->name, "Anna");
  EXPECT_FALSE(profile->companyName);
  EXPECT_EQ(server.requests().back().body, R"({"name":"Anna","surname":"Nowak","companyName":"","taxId":"PL1"})");
  EXPECT_EQ(store->conn.owners[7], "Jan.Kowalski@Example.test");
  EXPECT_EQ(code_of(run(server::change_password(*ctx, "zle", "nowe")).error()), err::password_incorrect);
  EXPECT_TRUE(run(server::change_password(*ctx, "haslo", " nowe ")));
}

TEST_F(Services, UnknownAccountEndsTheSession) {
  sign_in(8);  // the fake knows no user 8
  auto profile = run(server::get_profile(*ctx));
  ASSERT_FALSE(profile);
  EXPECT_EQ(code_of(profile.error()), err::server_unauthorized);
  EXPECT_FALSE(run(store->read_session_owner_id()).value());
}

TEST_F(Services, PhoneVerification) {
  sign_in();
  store->conn.settings["srv_phone_pending"] = "1";
  EXPECT_TRUE(run(server::verify_phone_code(*ctx, "+48 600-100-200", " 123456 ")));
  EXPECT_EQ(store->conn.settings["srv_phone_pending"], "");
  EXPECT_EQ(Json::parse(server.requests().back().body)["phone"], "+48600100200");
  EXPECT_EQ(server::normalize_login_phone_number(" \xEF\xBC\x8B" "48 (600)+1\xC2\xA0" "2 "), "+4860012");
  EXPECT_EQ(server::normalize_login_phone_number("0048 600"), "0048600");
  EXPECT_EQ(server::normalize_login_phone_number("abc"), "");
}

TEST_F(Services, LogoutEmptiesTheSessionAndTellsTheServer) {
  sign_in();
  ASSERT_TRUE(run(server::server_logout(*ctx)));
  EXPECT_FALSE(run(store->read_session_owner_id()).value());
  wait_until_true([&] { return server.count("POST /auth/logout") > 0; });
  EXPECT_EQ(server.count("POST /auth/logout"), 1);
}

// A sign-out while the session is being refreshed waits for the refresh: the
// rotated tokens are the ones taken and revoked, and none of them is written
// into the emptied session afterwards.
TEST_F(Services, ASignOutDuringARefreshKeepsNothingAndRevokesTheRotatedSession) {
  sign_in();
  server.expire_access_tokens();
  auto held = server.hold_next_reply("POST /auth/refresh");
  auto request = asio::co_spawn(rt.io(), server::send_authorized_server_request(*ctx, {"GET", "/auth/me", std::nullopt}),
                                asio::use_future);
  held->arrived().wait();
  auto logout = asio::co_spawn(rt.io(), server::server_logout(*ctx), asio::use_future);
  held->release();
  ASSERT_TRUE(logout.get());
  (void)request.get();  // answered before the sign-out, or refused after it
  for (auto key : {"srv_access_token", "srv_refresh_token", "srv_owner_id"})
    EXPECT_EQ(store->conn.settings[key], "") << key;
  EXPECT_TRUE(wait_until_true([&] { return server.live_refresh_tokens() == 0; })) << "the rotated session stays open";
}

TEST_F(Services, FailedLocalSignOutIsReportedButTheServerIsTold) {
  sign_in();
  store->conn.failing_writes = {"srv_access_token"};
  auto result = run(server::server_logout(*ctx));
  ASSERT_FALSE(result);
  EXPECT_EQ(code_of(result.error()), err::local_database);
  wait_until_true([&] { return server.count("POST /auth/logout") > 0; });
  EXPECT_EQ(server.count("POST /auth/logout"), 1);
  // The stored session was left whole, not half emptied.
  EXPECT_EQ(run(store->read_session_owner_id()).value(), 7);
  EXPECT_TRUE(run(store->load_session_refresh_token()).value());
}

TEST_F(Services, LogoutWithoutTokenSendsNothing) {
  ASSERT_TRUE(run(server::server_logout(*ctx)));
  // A sign-out's request starts on the runtime behind those started before
  // it: once the next sign-out's has come and every request under way has
  // ended (each holds the client), whatever the first sent has come too.
  sign_in();
  ASSERT_TRUE(run(server::server_logout(*ctx)));
  wait_until_true([&] { return server.count("POST /auth/logout") > 0; });
  std::weak_ptr<http::HttpClient> client = ctx->client;
  ctx->client.reset();
  wait_until_true([&] { return client.expired(); });
  EXPECT_EQ(server.count("POST /auth/logout"), 1);
}

TEST_F(Services, Notifications) {
  sign_in();
  server.notifications = Json::array({
      {{"id", 1}, {"title", "A"}, {"message", "m"}, {"severity", "info"}, {"publishAt", "2026-01-01T12:00:00+02:00"},
       {"extra", true}},
      {{"id", 2}, {"message", "no title"}, {"severity", "info"}, {"publishAt", "2026-01-01T12:00:00Z"}},
  });
  auto page = run(server::get_notifications(*ctx));
  ASSERT_TRUE(page) << page.error().full_text();
  ASSERT_EQ(page->items.size(), 1u);
  EXPECT_EQ(page->unreadCount, 2u);
  EXPECT_EQ(vestrano::json::write_text(page->items[0]),
            R"({"id":1,"title":"A","message":"m","severity":"info","linkUrl":null,"linkLabel":null,)"
            R"("publishAt":"2026-01-01T10:00:00Z","readAt":null})");
  auto unread = run(server::mark_notification_read(*ctx, 1));
  ASSERT_TRUE(unread);
  EXPECT_EQ(*unread, 1u);
  EXPECT_EQ(run(server::mark_all_notifications_read(*ctx)).value(), 0u);
  for (auto bad : {Json{{"items", Json::array()}, {"unreadCount", -1}}, Json{{"items", Json::array()}, {"unreadCount", 4294967296}},
                   Json{{"unreadCount", 1}}})
    EXPECT_FALSE(server::read_notifications_page(bad)) << bad.dump();
}

TEST_F(Services, AnnouncementsOfTheChannelThatAreCurrent) {
  auto in = [](std::chrono::seconds s) { return server::format_server_time(now_utc() + s); };
  server.announcements = Json::array({
      {{"section", "general"}, {"message", "now"}, {"severity", "info"}, {"publishAt", in(-10s)}},
      {{"section", "General"}, {"message", "case"}, {"severity", "info"}, {"publishAt", in(-10s)}},
      {{"section", "general"}, {"message", "future"}, {"severity", "info"}, {"publishAt", in(3600s)}},
      {{"section", "general"}, {"message", "expired"}, {"severity", "info"}, {"publishAt", in(-10s)}, {"expiresAt", in(-1s)}},
      {{"section", "general"}, {"message", "no severity"}, {"publishAt", in(-10s)}},
      {{"section", "ksef"}, {"message", "ksef"}, {"severity", "warn"}, {"publishAt", in(-10s)}, {"expiresAt", nullptr}},
  });
  auto general = run(server::fetch_announcements(*ctx, "general"));
  ASSERT_TRUE(general) << general.error().full_text();
  ASSERT_EQ(general->size(), 1u);
  EXPECT_EQ((*general)[0].message, "now");
  EXPECT_EQ(run(server::fetch_announcements(*ctx, "ksef"))->size(), 1u);
  server.tamper_next(fakes::FakeVendorServer::Tamper::Signature);
  EXPECT_EQ(code_of(run(server::fetch_announcements(*ctx, "general")).error()), err::server_unavailable);
}

TEST_F(Services, UpdateCheck) {
  server.update_policy = {{"latestVersion", " 1.10.0 "}, {"releaseNotes", " \n "}};
  auto result = run(server::check_update(*ctx));
  ASSERT_TRUE(result) << result.error().full_text();
  EXPECT_EQ(vestrano::json::write_text(*result),
            R"({"currentVersion":"1.2.21","latestVersion":" 1.10.0 ","minimumRequiredVersion":"0.0.0",)"
            R"("releaseNotes":null,"updateAvailable":true,"updateRequired":false})");
  server.update_policy = {{"latestVersion", 2}};
  EXPECT_EQ(code_of(run(server::check_update(*ctx)).error()), err::server_unavailable);
  EXPECT_EQ(server::compare_versions("1.2.21", "1.2.21.0"), 0);
  EXPECT_EQ(server::compare_versions("1.2.21", "1.2.21-beta"), 1);
  EXPECT_EQ(server::compare_versions("1.2.21", "1.3"), -1);
}

TEST_F(Services, HealthAnswers) {
  EXPECT_EQ(run(server::ping_server(*ctx)), server::HealthStatus::Ok);
  server.script("GET /health", {503, 503, 503});
  EXPECT_EQ(run(server::ping_server(*ctx)), server::HealthStatus::ServerDown);
  EXPECT_EQ(server.count("GET /health"), 4);
  ASSERT_GE(clock.sleeps.size(), 2u);
  EXPECT_EQ(clock.sleeps[0], 300ms);
  EXPECT_EQ(clock.sleeps[1], 1000ms);
}

TEST(Health, TextsOfTheStatus) {
  struct Case {
    server::HealthStatus status;
    const char* answer;  // what ping_server answers the front end
    const char* name;    // as the log line names it
  };
  const Case cases[] = {{server::HealthStatus::Ok, R"("ok")", "Ok"},
                        {server::HealthStatus::ServerDown, R"("serverDown")", "ServerDown"},
                        {server::HealthStatus::Offline, R"("offline")", "Offline"}};
  for (const auto& c : cases) {
    EXPECT_EQ(vestrano::json::write_text(c.status), c.answer);
    EXPECT_EQ(server::health_name(c.status), c.name);
  }
}

TEST_F(Services, HealthOfflineAndProbes) {
  ctx->settings.api_base_url = "http://127.0.0.1:1";
  // A probe that connects (the fake itself) tells a dead server from a dead network.
  ctx->settings.health_probes = {"127.0.0.1:1", "127.0.0.1:" + std::to_string(std::stoi(server.origin().substr(17)))};
  EXPECT_EQ(run(server::ping_server(*ctx)), server::HealthStatus::ServerDown);
  ctx->settings.health_probes = {"127.0.0.1:1"};
  EXPECT_EQ(run(server::ping_server(*ctx)), server::HealthStatus::Offline);
}

}  // namespace
}  // namespace vestrano::testing

namespace vestrano::testing {
namespace {

TEST(VendorSettings, EnvironmentOverridesAndChecks) {
  EnvOverride env;
  env.set("VESTRANO_VENDOR_API_URL", "http://127.0.0.1:9");
  env.set("VESTRANO_HEALTH_PROBES", "");
  auto settings = server::vendor_settings_from_env();
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->api_base_url, "http://127.0.0.1:9");
  EXPECT_TRUE(settings->health_probes.empty());
  for (auto bad : {"http://example.com", "https://a.test/path", "https://a.test/", "ftp://127.0.0.1"}) {
    env.set("VESTRANO_VENDOR_API_URL", bad);
    EXPECT_FALSE(server::vendor_settings_from_env()) << bad;
  }
  env.unset("VESTRANO_VENDOR_API_URL");
  env.unset("VESTRANO_HEALTH_PROBES");
  EXPECT_EQ(server::vendor_settings_from_env()->health_probes.size(), 3u);
}

// Picture downloads reach loopback hosts only when the setting is "1" or
// "true": off without it, off for "0" and "false", and any other value is a
// setting error rather than a quiet yes.
TEST(VendorSettings, LoopbackDownloadsAreOffUnlessTurnedOnAsDocumented) {
  EnvOverride env;
  env.unset("VESTRANO_VENDOR_API_URL");
  env.unset("VESTRANO_VENDOR_WEB_URL");
  env.unset("VESTRANO_ALLOW_LOOPBACK_DOWNLOADS");
  EXPECT_FALSE(server::default_vendor_settings().allow_loopback_downloads);
  auto unset = server::vendor_settings_from_env();
  ASSERT_TRUE(unset) << unset.error().full_text();
  EXPECT_FALSE(unset->allow_loopback_downloads);
  struct Case {
    const char* value;
    std::optional<bool> allowed;  // none: refused as a setting error
  };
  const Case cases[] = {
      {"1", true}, {"true", true}, {" true\n", true},
      {"", false}, {"0", false},  {"false", false},
      {"yes", std::nullopt}, {"on", std::nullopt}, {"TRUE", std::nullopt}, {"True", std::nullopt},
      {"2", std::nullopt}, {"-1", std::nullopt}, {"1 1", std::nullopt}, {"truee", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.value + "\"");
    env.set("VESTRANO_ALLOW_LOOPBACK_DOWNLOADS", c.value);
    auto settings = server::vendor_settings_from_env();
    if (c.allowed) {
      ASSERT_TRUE(settings) << settings.error().full_text();
      EXPECT_EQ(settings->allow_loopback_downloads, *c.allowed);
    } else {
      ASSERT_FALSE(settings);
      EXPECT_TRUE(settings.error().full_text().starts_with("VESTRANO_ALLOW_LOOPBACK_DOWNLOADS: ")) << settings.error().full_text();
    }
  }
}

}  // namespace
}  // namespace vestrano::testing
