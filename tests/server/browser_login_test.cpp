// Sign-in through the (fake) system browser, and the stored session.
#include <gtest/gtest.h>

#include <thread>

#include <boost/asio/thread_pool.hpp>

#include "core/base64.hpp"
#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "env_override.hpp"
#include "event_wait.hpp"
#include "fakes/report_service.hpp"
#include "fakes/fake_browser.hpp"
#include "server/auth/browser_login.hpp"
#include "server/jws.hpp"
#include "server/vendor_fixture.hpp"
#include "telemetry/report_transport.hpp"
#include "telemetry/reports.hpp"

namespace vestrano::testing {
namespace {

// Runs the login on the test's side while a fake browser, on a thread of its own, opens the
// address and comes back to the login's loopback port. A test passes the browser's behaviour to
// deps() and may then replace single dependencies, such as the opener or the wait limit.
class BrowserLogin : public VendorFixture {
 protected:
  // Destroying a thread that is still joinable ends the process, so whatever a failed assertion
  // left running is joined here. Tests that join earlier clear the vector, because a thread cannot
  // be joined twice.
  ~BrowserLogin() override {
    for (auto& t : browsers) t.join();
  }

  server::BrowserLoginDeps deps(std::function<void(const std::string&)> browser) {
    server::BrowserLoginDeps d;
    d.machine_id = [] { return Result<std::string>("  4C4C4544-0042-3510-8050-B4C04F564433 \n"); };
    // Returns at once and leaves the browsing to a thread: the login still has to serve the
    // callback that this browser will request. The address is copied, as the reference may not
    // outlive the call.
    d.open_url = [this, browser](const std::string& url) -> Status {
      opened_url = url;
      browsers.emplace_back([browser, url] { browser(url); });
      return {};
    };
    // Short, so that the silent client below is dropped soon, yet long enough for the fake browser's
    // request to come in on a busy machine with sanitizers.
    d.connection_limit = std::chrono::seconds(2);
    return d;
  }

  static unsigned short callback_port(const std::string& login_url) {
    auto redirect = server::query_param(login_url, "redirect_uri").value_or("");
    return static_cast<unsigned short>(std::stoi(redirect.substr(std::string("http://127.0.0.1:").size())));
  }

  std::vector<std::thread> browsers;
  std::string opened_url;
  // Written by the browser's thread, so it may be read only after that thread is joined.
  std::vector<fakes::BrowserHop> hops;
};

TEST_F(BrowserLogin, FullSignInStoresAnEncryptedSession) {
  // The language holds a space and an ampersand so that missing escaping would show:
  // lang=pl+PL%26x is expected in the address below.
  auto user = run(server::browser_login(*ctx, deps([this](const std::string& url) { hops = fakes::browse(url); }),
                                        server::Screen::Login, "pl PL&x"));
  ASSERT_TRUE(user) << user.error().full_text();
  EXPECT_EQ(user->owner_id, 7);
  EXPECT_EQ(user->email, "jan.kowalski@example.test");
  EXPECT_FALSE(user->requires_phone_verification);
  for (auto& t : browsers) t.join();
  browsers.clear();
  ASSERT_FALSE(hops.empty());
  EXPECT_TRUE(hops.back().url.ends_with("/login/desktop/done?status=ok")) << hops.back().url;
  EXPECT_NE(opened_url.find("lang=pl+PL%26x"), std::string::npos) << opened_url;
  EXPECT_NE(opened_url.find("code_challenge_method=S256"), std::string::npos);

  // The tokens are stored protected, never in the clear.
  auto& settings = store->conn.settings;
  EXPECT_TRUE(settings["srv_access_token"].starts_with("dpapi:v1:"));
  EXPECT_TRUE(settings["srv_refresh_token"].starts_with("dpapi:v1:"));
  EXPECT_EQ(settings["srv_owner_id"], "7");
  auto access = run(store->load_session_access_token());
  ASSERT_TRUE(access && *access);
  EXPECT_EQ(settings["srv_access_token"].find(**access), std::string::npos);
  // The stored session works for authorised requests.
  EXPECT_TRUE(run(server::send_server_request_expect_success(*ctx, {"GET", "/auth/me", std::nullopt})));
}

TEST_F(BrowserLogin, RefusedConsentEndsAsCancelled) {
  server.refuse_next_login(true);
  auto user = run(server::browser_login(*ctx, deps([this](const std::string& url) { hops = fakes::browse(url); }),
                                        server::Screen::Register, "en"));
  ASSERT_FALSE(user);
  EXPECT_EQ(code_of(user.error()), err::browser_login_cancelled);
  for (auto& t : browsers) t.join();
  browsers.clear();
  EXPECT_TRUE(hops.back().url.ends_with("status=cancelled")) << hops.back().url;
  EXPECT_FALSE(run(store->read_session_owner_id()).value());
}

TEST_F(BrowserLogin, CancelStopsTheWait) {
  auto user = run(server::browser_login(*ctx, deps([](const std::string&) {
                                          // The pause lets the login reach its wait, so that the
                                          // cancel meets a login under way.
                                          std::this_thread::sleep_for(std::chrono::milliseconds(200));
                                          server::cancel_browser_login();
                                        }),
                                        server::Screen::Login, "pl"));
  ASSERT_FALSE(user);
  EXPECT_EQ(code_of(user.error()), err::browser_login_cancelled);
}

// No hand_to_page is given here, and the login ends at once with its own error code. The next test
// gives one, and there the same opener failure leaves the login waiting for the callback.
TEST_F(BrowserLogin, AFailingOpenerAnswersNoBrowserAtOnce) {
  boost::asio::thread_pool pool(1);
  auto d = deps([](const std::string&) {});
  d.open_url = [](const std::string&) -> Status { return fail_message("xdg-open exited with status 3"); };
  d.opener_pool = &pool;
  d.browser_wait = std::chrono::seconds(30);  // a wait would end as a time-out
  auto user = run(server::browser_login(*ctx, d, server::Screen::Register, "pl"));
  ASSERT_FALSE(user);
  EXPECT_EQ(code_of(user.error()), err::browser_no_browser);
  pool.join();
}

TEST_F(BrowserLogin, AFailingOpenerHandsTheAddressToThePageAndKeepsWaiting) {
  boost::asio::thread_pool pool(1);
  auto d = deps([](const std::string&) {});
  d.open_url = [](const std::string&) -> Status { return fail_message("xdg-open exited with status 3"); };
  d.opener_pool = &pool;
  std::string handed;
  // The page's own tab follows the address, as a browser would.
  d.hand_to_page = [this, &handed](const std::string& url) {
    handed = url;
    // Browses on a thread for the same reason as open_url does: the login must be free to answer
    // the callback.
    browsers.emplace_back([this, url] { hops = fakes::browse(url); });
  };
  auto user = run(server::browser_login(*ctx, d, server::Screen::Login, "pl"));
  ASSERT_TRUE(user) << user.error().full_text();
  EXPECT_EQ(user->owner_id, 7);
  // The search ends right after the encoded colon, because the port that follows differs from run
  // to run.
  EXPECT_NE(handed.find("/login?client=desktop&redirect_uri=http%3A%2F%2F127.0.0.1%3A"), std::string::npos) << handed;
  for (auto& t : browsers) t.join();
  browsers.clear();
  ASSERT_FALSE(hops.empty());
  EXPECT_TRUE(hops.back().url.ends_with("/login/desktop/done?status=ok")) << hops.back().url;
  pool.join();
}

TEST_F(BrowserLogin, WaitLimitGivesTimeout) {
  auto d = deps([](const std::string&) {});
  d.browser_wait = std::chrono::seconds(1);
  auto user = run(server::browser_login(*ctx, d, server::Screen::Login, "pl"));
  ASSERT_FALSE(user);
  EXPECT_EQ(code_of(user.error()), err::browser_login_timeout);
}

TEST_F(BrowserLogin, BrokenAndForeignRequestsDoNotEndTheWait) {
  std::string overlong_answer, favicon_answer, silent_answer, wrong_state_answer;
  auto user = run(server::browser_login(
      *ctx, deps([&](const std::string& url) {
        auto port = callback_port(url);
        // A request line over the 8 KiB bound is dropped without an answer.
        overlong_answer = fakes::send_raw(port, "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n");
        // A client that sends nothing is dropped after the connection limit.
        silent_answer = fakes::send_raw(port, "");
        favicon_answer = fakes::send_raw(port, "GET /favicon.ico HTTP/1.1\r\nHost: x\r\n\r\n");
        wrong_state_answer = fakes::send_raw(port, "GET /callback?state=WRONG&code=abc HTTP/1.1\r\n\r\n");
        // The real sign-in must come last, as it ends the login. The four answers are set before
        // it, so they can be compared as soon as run() returns; after that the thread touches only
        // hops, which the fixture's destructor waits for.
        hops = fakes::browse(url);
      }),
      server::Screen::Login, "pl"));
  ASSERT_TRUE(user) << user.error().full_text();
  EXPECT_EQ(overlong_answer, "");
  EXPECT_EQ(silent_answer, "");
  EXPECT_EQ(favicon_answer, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  // 24 bytes of status line, 19 for each of the two headers and 2 for the blank line make 64.
  EXPECT_EQ(favicon_answer.size(), 64u);
  // A callback with a foreign state is answered exactly like an unknown path, so the sender cannot
  // tell the two apart.
  EXPECT_EQ(wrong_state_answer, favicon_answer);
}

TEST_F(BrowserLogin, MissingMachineIdFailsBeforeTheBrowser) {
  // The device hash is cached per process once computed; an earlier test may
  // have filled the cache, so it is emptied first.
  server::forget_device_hash();
  server::BrowserLoginDeps d;
  d.machine_id = [] { return Result<std::string>(fail_message("none")); };
  // It is reported to the developers, and the journal gets no record.
  fakes::FakeReportService service;
  EnvOverride env;
  env.set(telemetry::kReportDsnVariable, service.dsn());
  std::vector<std::string> journaled;
  // The hook refers to a local vector, so it has to be taken out again before the test ends.
  install_error_journal([&](std::string_view context, std::string_view) { journaled.emplace_back(context); });
  {
    telemetry::TelemetryOptions options;
    options.release = "Vestrano@1.2.21";
    options.crash_watcher = false;
    telemetry::TelemetryGuard guard = telemetry::init_telemetry(options);
    auto hash = server::compute_device_hash(ctx->settings, d);
    ASSERT_FALSE(hash);
    EXPECT_EQ(code_of(hash.error()), err::server_generic);
    // Waits for the report to be delivered while the guard still lives; the events are counted
    // only after this.
    ASSERT_TRUE(telemetry::report_client().flush(vestrano::testing::kEventWait));
  }
  install_error_journal({});
  EXPECT_TRUE(journaled.empty());
  auto events = service.items("event");
  ASSERT_EQ(events.size(), 1u);
  // Two plain strings in the braces make a JSON array; nlohmann builds an object only when every
  // element is itself a pair that starts with a string.
  EXPECT_EQ(events[0]["fingerprint"], nlohmann::json({"fingerprint", "brak identyfikatora maszyny"}));
}

TEST(BrowserCallback, Outcomes) {
  using server::parse_browser_callback;
  EXPECT_TRUE(std::holds_alternative<server::CallbackCode>(parse_browser_callback("/callback?state=S&code=c1", "S")));
  // An error parameter refuses the login even when it is empty and a code stands beside it.
  EXPECT_TRUE(std::holds_alternative<server::Refused>(parse_browser_callback("/callback?code=c&state=S&error=", "S")));
  // State and path are compared exactly: another letter case or a trailing slash makes the request
  // NotCallback, and so does an empty code or a missing state.
  EXPECT_TRUE(std::holds_alternative<server::NotCallback>(parse_browser_callback("/callback?state=s&code=c", "S")));
  EXPECT_TRUE(std::holds_alternative<server::NotCallback>(parse_browser_callback("/callback/?state=S&code=c", "S")));
  EXPECT_TRUE(std::holds_alternative<server::NotCallback>(parse_browser_callback("/Callback?state=S&code=c", "S")));
  EXPECT_TRUE(std::holds_alternative<server::NotCallback>(parse_browser_callback("/callback?state=S&code=", "S")));
  EXPECT_TRUE(std::holds_alternative<server::NotCallback>(parse_browser_callback("/callback?code=c", "S")));
}

TEST(Pkce, ChallengeIsTheDigestOfTheVerifier) {
  auto pair = server::generate_pkce_pair();
  ASSERT_TRUE(pair);
  // Base64url without padding turns 32 bytes into 43 characters, which is also the length of an
  // encoded SHA-256 digest. In the same way 16 bytes give 22 characters below, and 0 bytes give an
  // empty text, not an error.
  EXPECT_EQ(pair->verifier.size(), 43u);
  EXPECT_EQ(pair->challenge.size(), 43u);
  EXPECT_EQ(server::generate_random_token(16)->size(), 22u);
  EXPECT_EQ(server::generate_random_token(0).value(), "");
}

// Builds a token whose middle part carries the given claims. The last part is no real signature,
// so this serves only code that reads claims without verifying them.
std::string token_for(std::string_view claims) {
  return "eyJhbGciOiJub25lIn0." + base64::encode_url(claims) + ".sig";
}

TEST(AccessToken, OwnerFromItsClaims) {
  // The owner must be a whole number from 1 to the largest int, given as a number or as text.
  // 2147483648 is one above 2147483647 and is refused instead of wrapping round to a negative
  // owner.
  for (auto [claims, owner] : std::vector<std::pair<std::string, std::optional<int>>>{
           {R"({"sub":42})", 42}, {R"({"sub":"42"})", 42}, {R"({"sub":0})", std::nullopt},
           {R"({"sub":-1})", std::nullopt}, {R"({"sub":2147483648})", std::nullopt}, {R"({"sub":42.5})", std::nullopt},
           {R"({})", std::nullopt}}) {
    auto got = server::owner_id_from_access_token(token_for(claims));
    EXPECT_EQ(got ? std::optional<int>(*got) : std::nullopt, owner) << claims;
  }
  EXPECT_FALSE(server::owner_id_from_access_token("no-dots"));
}

}  // namespace
}  // namespace vestrano::testing
