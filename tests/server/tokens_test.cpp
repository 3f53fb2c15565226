// Marketplace access tokens: signed packages, the cache, the waits after 503.
#include <gtest/gtest.h>

#include "core/error_codes.hpp"
#include "core/time.hpp"
#include "fakes/fake_clock.hpp"
#include "fakes/test_keys.hpp"
#include "server/integrations/tokens.hpp"
#include "server/vendor_fixture.hpp"

namespace vestrano::testing {
namespace {
using namespace std::chrono_literals;
using Json = nlohmann::json;

// One allegro integration known to both sides: `integration` is its id at the fake server,
// `account` the id of its row in the store. Callers ask for a token by account, while the server
// is asked by integration.
class Tokens : public VendorFixture {
 protected:
  Tokens() {
    sign_in();
    integration = server.add_integration(7, "allegro", "sklep");
    account = store->add_account(7, integration, "allegro");
    // Waits are recorded in `clock.sleeps`, so the tests can check their lengths.
    ctx->clock = &clock;
  }
  // The key under which the fake scripts and counts token requests. It leaves out the query, so
  // attempts with different nonces count together.
  std::string path() const { return "GET /integrations/" + std::to_string(integration) + "/access-token"; }

  fakes::FakeClock clock;
  std::int64_t integration = 0;
  std::int64_t account = 0;
};

TEST_F(Tokens, FetchedCachedAndFetchedAgainAfterExpiry) {
  auto first = run(server::get_integration_access_token(*ctx, account));
  ASSERT_TRUE(first) << first.error().full_text();
  // The fake numbers its tokens, so the ending `-1` or `-2` tells which fetch a token came from.
  EXPECT_EQ(*first, "tok-" + std::to_string(integration) + "-1");
  // The cached copy is stored encrypted, yet the next call must give the clear token back without
  // another request.
  EXPECT_TRUE(store->accounts[account].access_token->starts_with("dpapi:v1:"));
  EXPECT_EQ(run(server::get_integration_access_token(*ctx, account)).value(), *first);
  EXPECT_EQ(server.count(path()), 1);

  // Within 60 s of its expiry the cached token is not used any more.
  store->accounts[account].token_expires_at = format_rfc3339(now_utc() + 60s);
  auto second = run(server::get_integration_access_token(*ctx, account));
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, "tok-" + std::to_string(integration) + "-2");
  EXPECT_EQ(server.count(path()), 2);
}

// A package without a lifetime leaves the stored expiry empty. Empty means no check, not expired:
// the second call takes the cached token and the count stays at 1.
TEST_F(Tokens, PackageWithoutExpiryIsUsedWithoutCheck) {
  server.set_token_lifetime(std::nullopt);
  ASSERT_TRUE(run(server::get_integration_access_token(*ctx, account)));
  EXPECT_FALSE(store->accounts[account].token_expires_at);
  ASSERT_TRUE(run(server::get_integration_access_token(*ctx, account)));
  EXPECT_EQ(server.count(path()), 1);
}

TEST_F(Tokens, TokenNearItsExpiryFromTheServerFails) {
  // 30 s is inside the 60 s margin, so even a token fresh from the server is refused, with an
  // error of its own instead of another fetch.
  server.set_token_lifetime(30s);
  auto token = run(server::get_integration_access_token(*ctx, account));
  ASSERT_FALSE(token);
  EXPECT_EQ(code_of(token.error()), err::integration_token);
}

TEST_F(Tokens, WaitsAfter503ThenSucceeds) {
  // Three refusals and the success make four requests, with a wait after each refusal that doubles
  // from 250 ms.
  server.script(path(), {503, 503, 503});
  auto token = run(server::get_integration_access_token(*ctx, account));
  ASSERT_TRUE(token) << token.error().full_text();
  EXPECT_EQ(server.count(path()), 4);
  // This is an ASSERT because the lines below index into the list.
  ASSERT_EQ(clock.sleeps.size(), 3u);
  EXPECT_EQ(clock.sleeps[0], 250ms);
  EXPECT_EQ(clock.sleeps[1], 500ms);
  EXPECT_EQ(clock.sleeps[2], 1000ms);
  // Every attempt had its own nonce.
  std::set<std::string> nonces;
  for (const auto& r : server.requests())
    if (r.path().ends_with("/access-token")) nonces.insert(r.query_param("nonce"));
  // The set drops duplicates, so four entries for four requests mean that no nonce was used twice.
  EXPECT_EQ(nonces.size(), 4u);
}

TEST_F(Tokens, SeventhServiceUnavailableIsMapped) {
  // Seven attempts are the limit. There are only six waits, as none follows the last refusal, and
  // no token is stored.
  server.script(path(), {503, 503, 503, 503, 503, 503, 503});
  auto token = run(server::get_integration_access_token(*ctx, account));
  ASSERT_FALSE(token);
  EXPECT_EQ(code_of(token.error()), err::server_unavailable);
  EXPECT_EQ(server.count(path()), 7);
  EXPECT_EQ(clock.sleeps.size(), 6u);
  EXPECT_FALSE(store->accounts[account].access_token);
}

// Only 503 is waited out. A 500 is mapped to `server_unavailable` at once, while a 404 hands on
// the server's message. Two calls with one request each give the count of 2.
TEST_F(Tokens, OtherErrorsAreNotRepeated) {
  server.script(path(), {500});
  EXPECT_EQ(code_of(run(server::get_integration_access_token(*ctx, account)).error()), err::server_unavailable);
  server.script(path(), {404});
  EXPECT_EQ(code_of(run(server::get_integration_access_token(*ctx, account)).error()), "scripted 404");
  EXPECT_EQ(server.count(path()), 2);
  EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(Tokens, UnknownOrDisconnectedAccount) {
  EXPECT_EQ(code_of(run(server::get_integration_access_token(*ctx, 999)).error()), err::integration_unknown_account);
  // A disconnected account is still in the store but is answered like an unknown one.
  store->accounts[account].disconnected_at = "2026-01-01T00:00:00+00:00";
  EXPECT_EQ(code_of(run(server::get_integration_access_token(*ctx, account)).error()), err::integration_unknown_account);
}

TEST_F(Tokens, RefusedTokenIsReported) {
  run(server::report_integration_token_invalid(*ctx, account, "ERLI odrzucilo statyczny klucz przy GET /orders"));
  EXPECT_EQ(server.token_reports(), 1);
  auto requests = server.requests();
  auto body = Json::parse(requests.back().body);
  EXPECT_EQ(body["reason"], "TOKEN_INVALID");
  // Position 1 is right after the opening brace, so `message` is the first member. The raw body is
  // searched because parsing sorts the keys and would hide the order sent.
  EXPECT_EQ(requests.back().body.find("\"message\""), 1u);  // members in key order
}

// Package claims, signed with the fake's token key.
class TokenPackage : public ::testing::Test {
 protected:
  // Signed with the token key, which the settings hold apart from the response key. A changed
  // header is signed as well, so it is refused for its content.
  std::string package(Json claims, Json header = {{"alg", "RS256"}, {"kid", "vestrano-tok-1"}}) {
    return fakes::sign_jws(fakes::fake_vendor_keys().token.private_pem, header.dump(), claims.dump());
  }
  // `exp` equals the time given to the check, and `aud` is absent, which is allowed. The blank
  // `accessToken` passes as well at this stage.
  Json good() {
    return {{"exp", now_s}, {"type", "integration_access_token"}, {"schemaVersion", 1}, {"nonce", "N"},
            {"sub", "7"},   {"integrationId", 5},                 {"accessToken", " "}};
  }
  // The time is handed in, so the limits around `exp` can be tested to the second.
  Result<Json> verify(const std::string& p) {
    auto settings = server::default_vendor_settings();
    settings.token_key_pem = fakes::fake_vendor_keys().token.public_pem;
    return server::verify_integration_token_package(settings, p, "N", 7, "integration_access_token",
                                                    std::chrono::system_clock::from_time_t(now_s));
  }
  std::int64_t now_s = 1'800'000'000;
};

// An expiry 59 s past is tolerated and one 61 s past gives `integration_clock`. `sub` may be text
// or a whole number, but not 7.0. `aud` may be missing, but if present it has to name this
// program, alone or in a list.
TEST_F(TokenPackage, ClaimRules) {
  EXPECT_TRUE(verify(package(good())));
  auto with = [&](std::function<void(Json&)> change) {
    auto c = good();
    change(c);
    return verify(package(c));
  };
  EXPECT_TRUE(with([&](Json& c) { c["exp"] = now_s - 59; }));
  EXPECT_EQ(with([&](Json& c) { c["exp"] = now_s - 61; }).error().text(), err::integration_clock);
  EXPECT_TRUE(with([](Json& c) { c["sub"] = 7; }));
  EXPECT_FALSE(with([](Json& c) { c["sub"] = 7.0; }));
  EXPECT_FALSE(with([](Json& c) { c["schemaVersion"] = 1.0; }));
  EXPECT_FALSE(with([](Json& c) { c["schemaVersion"] = "1"; }));
  EXPECT_FALSE(with([](Json& c) { c["nonce"] = "M"; }));
  EXPECT_FALSE(with([](Json& c) { c["aud"] = "someone"; }));
  EXPECT_TRUE(with([](Json& c) { c["aud"] = Json::array({"x", "vestrano-desktop"}); }));
  EXPECT_FALSE(with([](Json& c) { c.erase("exp"); }));
  EXPECT_FALSE(verify(package(good(), {{"alg", "RS256"}, {"kid", "other"}})));
  EXPECT_FALSE(verify(package(good(), {{"alg", "HS256"}, {"kid", "vestrano-tok-1"}})));
  EXPECT_FALSE(verify("not-a-token"));
}

// Both rules hold for eurohermes only: the allegro token passes with spaces around it and without
// `expiresAt`.
TEST(EurohermesPackage, NeedsExpiryAndATrimmedToken) {
  EXPECT_TRUE(server::check_eurohermes_token_package("allegro", " x ", Json::object()));
  EXPECT_TRUE(server::check_eurohermes_token_package("eurohermes", "x", {{"expiresAt", "2030-01-01T00:00:00Z"}}));
  EXPECT_FALSE(server::check_eurohermes_token_package("eurohermes", " x", {{"expiresAt", "2030-01-01T00:00:00Z"}}));
  EXPECT_FALSE(server::check_eurohermes_token_package("eurohermes", "x", Json::object()));
}

}  // namespace
}  // namespace vestrano::testing
