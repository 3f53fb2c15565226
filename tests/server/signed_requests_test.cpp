// Signed vendor requests, the check of every signed reply, the error codes of
// the server and the single-flight session refresh.
#include <gtest/gtest.h>

#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include "core/json/json.hpp"
#include "core/error_codes.hpp"
#include "fakes/test_keys.hpp"
#include "server/error_mapping.hpp"
#include "server/jws.hpp"
#include "server/vendor_fixture.hpp"
#include "nested_json.hpp"

namespace vestrano::testing {
namespace {
using fakes::FakeVendorServer;
using Json = nlohmann::json;
using server::ServerRequest;

using SignedRequests = VendorFixture;

// Covers the plain success path: the caller gets the status and the claims' payload as the body,
// so `id` is read straight from `reply->body` with no envelope around it.
TEST_F(SignedRequests, VerifiedPayloadReplacesTheEnvelope) {
  sign_in();
  // The target has no leading slash here, unlike in the other tests, and must still reach the same
  // route and pass the target check of the reply.
  auto reply = run(server::send_authorized_server_request(*ctx, {"GET", "auth/me", std::nullopt}));
  ASSERT_TRUE(reply) << reply.error().full_text();
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body["id"], 7);
  // The request carried a fresh nonce and the bearer token.
  auto requests = server.requests();
  // This is an ASSERT because `back()` on an empty vector is undefined.
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().header("X-Vestrano-Nonce").size(), 43u);
  EXPECT_TRUE(requests.back().header("Authorization").starts_with("Bearer "));
}

// Each way of spoiling a reply ends in the same error code, so a caller can't tell a bad signature
// from a server that is down.
TEST_F(SignedRequests, SpoiledRepliesAreRefusedAsUnavailable) {
  sign_in();
  for (auto tamper : {FakeVendorServer::Tamper::Nonce, FakeVendorServer::Tamper::Target, FakeVendorServer::Tamper::Status,
                      FakeVendorServer::Tamper::Signature, FakeVendorServer::Tamper::Owner,
                      FakeVendorServer::Tamper::Unsigned}) {
    // The spoiling lasts for one reply, so it is set anew on each round. The sign-in is not
    // repeated: a refused reply must leave the session usable, as the last request of the test
    // shows.
    server.tamper_next(tamper);
    auto reply = run(server::send_authorized_server_request(*ctx, {"GET", "/auth/me", std::nullopt}));
    // The enum's number in the message tells which round failed.
    ASSERT_FALSE(reply) << static_cast<int>(tamper);
    EXPECT_EQ(code_of(reply.error()), err::server_unavailable) << static_cast<int>(tamper);
  }
  // An untampered reply passes again.
  EXPECT_TRUE(run(server::send_authorized_server_request(*ctx, {"GET", "/auth/me", std::nullopt})));
}

// A 404 that passes the reply check is a result and not an error here:
// `send_authorized_server_request` hands over status and body, and the caller decides.
// `send_server_request_expect_success`, used further down, turns a refusal into an error instead.
TEST_F(SignedRequests, SignedErrorRepliesReachTheCaller) {
  sign_in();
  server.script("GET /auth/me", {404});
  auto reply = run(server::send_authorized_server_request(*ctx, {"GET", "/auth/me", std::nullopt}));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 404);
  EXPECT_EQ(reply->body["message"], "scripted 404");
}

TEST_F(SignedRequests, TransportFailureIsUnavailable) {
  sign_in();
  // Nothing is expected to listen on this loopback port, so the connection fails without a reply
  // to check. The sign-in comes first, as without a session the call would end in
  // `server_no_session` before it tried to connect.
  ctx->settings.api_base_url = "http://127.0.0.1:1";
  auto reply = run(server::send_authorized_server_request(*ctx, {"GET", "/auth/me", std::nullopt}));
  ASSERT_FALSE(reply);
  EXPECT_EQ(code_of(reply.error()), err::server_unavailable);
}

// There is no `sign_in()` on purpose. The missing session is found before anything is sent, which
// the empty request list proves, and it has its own code, apart from an unreachable server.
TEST_F(SignedRequests, NobodySignedInSendsNothing) {
  auto reply = run(server::send_authorized_server_request(*ctx, {"GET", "/auth/me", std::nullopt}));
  ASSERT_FALSE(reply);
  EXPECT_EQ(code_of(reply.error()), err::server_no_session);
  EXPECT_TRUE(server.requests().empty());
}

// Six callers hold the same expired token. Each is refused once, waits for the one refresh and
// repeats its request, which makes 2 * 6 = 12 calls of `/auth/me` but a single refresh.
TEST_F(SignedRequests, ConcurrentRefusalsShareOneRefresh) {
  sign_in();
  server.expire_access_tokens();
  // The delay keeps the refresh open while the other callers get their refusals. With a fast
  // refresh a late caller could start with the new token already, and the count of 12 would not
  // hold.
  server.set_delay("POST /auth/refresh", std::chrono::milliseconds(300));
  constexpr int kCallers = 6;
  // The futures are collected before the first one is waited for, since a `get()` in the starting
  // loop would run the calls one after another. `get()` blocks this thread, so the io context has
  // to be run by another one.
  std::vector<std::future<Result<server::StatusAndBody>>> results;
  for (int i = 0; i < kCallers; ++i)
    results.push_back(asio::co_spawn(rt.io(), server::send_authorized_server_request(*ctx, {"GET", "/auth/me", std::nullopt}),
                                     asio::use_future));
  for (auto& f : results) {
    auto reply = f.get();
    ASSERT_TRUE(reply) << reply.error().full_text();
    EXPECT_EQ(reply->status, 200);
  }
  EXPECT_EQ(server.count("POST /auth/refresh"), 1);
  EXPECT_EQ(server.count("GET /auth/me"), 2 * kCallers);
}

TEST_F(SignedRequests, RefusedRetryIsRejectedWithoutSecondRefresh) {
  sign_in();
  // The first 401 triggers the refresh and the second meets the repeated request. The call has to
  // stop there with `request_rejected`, as a further refresh for each refusal could go on without
  // end.
  server.script("GET /auth/me", {401, 401});
  auto reply = run(server::send_server_request_expect_success(*ctx, {"GET", "/auth/me", std::nullopt}));
  ASSERT_FALSE(reply);
  EXPECT_EQ(code_of(reply.error()), err::request_rejected);
  EXPECT_EQ(server.count("POST /auth/refresh"), 1);
}

TEST_F(SignedRequests, RevokedRefreshTokenEmptiesTheSession) {
  sign_in();
  server.expire_access_tokens();
  // With both kinds of token refused, the request gets its 401 and the refresh fails too. That
  // ends the session, so the stored keys are emptied along with the `server_unauthorized` error.
  server.revoke_refresh_tokens();
  auto reply = run(server::send_authorized_server_request(*ctx, {"GET", "/auth/me", std::nullopt}));
  ASSERT_FALSE(reply);
  EXPECT_EQ(code_of(reply.error()), err::server_unauthorized);
  for (auto key : {"srv_access_token", "srv_refresh_token", "srv_owner_id", "srv_phone_pending"})
    EXPECT_EQ(store->conn.settings[key], "") << key;
}

// Method and path are matched together: `/health` is exempt for GET but not for POST or HEAD. The
// exempt integration paths don't open the rest of `/integrations/` either.
TEST(SignatureExemption, TableRows) {
  EXPECT_TRUE(server::is_signature_exempt("GET", "/health"));
  EXPECT_TRUE(server::is_signature_exempt("GET", "/integrations/inpost-merchant/callback"));
  EXPECT_TRUE(server::is_signature_exempt("POST", "/integrations/inpost-merchant/select-organization"));
  EXPECT_FALSE(server::is_signature_exempt("POST", "/health"));
  EXPECT_FALSE(server::is_signature_exempt("HEAD", "/health"));
  EXPECT_FALSE(server::is_signature_exempt("GET", "/integrations/erli/start"));
  EXPECT_FALSE(server::is_signature_exempt("GET", "/update"));
}

// The target is cut from the URL without being rewritten: `%20` and `%2F` stay escaped and a bare
// `?` is kept. Host, port and the fragment, which HTTP doesn't send, are left out.
TEST(RequestTarget, PathAndQueryAsSent) {
  EXPECT_EQ(server::request_target("https://api.test/auth/me"), "/auth/me");
  EXPECT_EQ(server::request_target("https://api.test/auth/me?"), "/auth/me?");
  EXPECT_EQ(server::request_target("https://api.test:8443/a%20b?x=1&y=%2F#frag"), "/a%20b?x=1&y=%2F");
}

// Claims signed with the fake's key, checked one by one.
class ReplyClaims : public ::testing::Test {
 protected:
  // `kid` changes only the token's header. The signature is made over that header with the right
  // key, so a refusal for another `kid` comes from the name and not from a broken signature.
  std::string envelope(Json claims, std::string kid = "vestrano-desktop") {
    Json header = {{"alg", "RS256"}, {"kid", kid}};
    return Json{{"signedResponse", fakes::sign_jws(fakes::fake_vendor_keys().response.private_pem, header.dump(),
                                                   claims.dump())}}
        .dump();
  }
  // These claims agree with what `check()` expects: nonce `n`, method GET, hash `h` and owner 7,
  // written as text in `sub`. The lifetime is 1120 - 1000 = 120 seconds.
  Json good() {
    return {{"iss", "vestrano-api"}, {"aud", "vestrano-desktop"}, {"iat", 1000},  {"exp", 1120},
            {"type", "api_response"}, {"schemaVersion", 1},        {"nonce", "n"}, {"method", "GET"},
            {"requestTargetHash", "h"}, {"statusCode", 200},       {"sub", "7"},   {"data", nullptr}};
  }
  // `status` plays the HTTP status of the reply. It must match the `statusCode` claim, so a test
  // that changes one has to change the other.
  Result<Json> check(const std::string& body, std::uint16_t status = 200) {
    auto settings = server::default_vendor_settings();
    settings.response_key_pem = fakes::fake_vendor_keys().response.public_pem;
    return server::verify_signed_response(settings, {"n", "GET", "h", 7}, body, status);
  }
};

// `exp` is 1120 seconds after the start of 1970, long past, and the reply still passes: the
// distance between `iat` and `exp` counts, not the clock. A null `data` is a valid payload, so
// success must be told from the result and not from the value.
TEST_F(ReplyClaims, OldTokenWithConsistentTimesPasses) {
  auto payload = check(envelope(good()));
  ASSERT_TRUE(payload);
  EXPECT_TRUE(payload->is_null());
}

// Types are as strict as values. nlohmann's `==` holds 1 and 1.0 equal, so the float schema is
// refused only if the type is looked at too. `data` may be null but not absent, and `aud` may not
// be a list, unlike in the token packages.
TEST_F(ReplyClaims, EachMismatchIsRefused) {
  struct Case {
    const char* name;
    std::function<void(Json&)> spoil;
  } cases[] = {
      {"lifetime 119", [](Json& c) { c["exp"] = 1119; }},
      {"fractional iat", [](Json& c) { c["iat"] = 1000.5; }},
      {"schema as text", [](Json& c) { c["schemaVersion"] = "1"; }},
      {"schema as float", [](Json& c) { c["schemaVersion"] = 1.0; }},
      {"aud as list", [](Json& c) { c["aud"] = Json::array({"vestrano-desktop"}); }},
      {"sub as number", [](Json& c) { c["sub"] = 7; }},
      {"no data", [](Json& c) { c.erase("data"); }},
      {"no exp", [](Json& c) { c.erase("exp"); }},
      {"other issuer", [](Json& c) { c["iss"] = "someone"; }},
  };
  for (auto& c : cases) {
    // Each case spoils a fresh copy, so exactly one claim is wrong at a time.
    auto claims = good();
    c.spoil(claims);
    EXPECT_FALSE(check(envelope(claims))) << c.name;
  }
  EXPECT_FALSE(check(envelope(good(), "other-key"))) << "kid";
  EXPECT_FALSE(check("[]")) << "array";
  EXPECT_FALSE(check("")) << "empty";
  EXPECT_FALSE(check(R"({"signedResponse":"a.b.c","x":1})")) << "extra member";
  // For a non-2xx status "sub" is not looked at.
  auto claims = good();
  claims["statusCode"] = 401;
  // The list above refuses this same numeric `sub` at status 200.
  claims["sub"] = 7;
  EXPECT_TRUE(check(envelope(claims), 401));
}

// The vendor's envelope, its token's header and its claims are outside text
// like any peer's: nested up to the readers' bound they read, one level past
// it or far past it they are refused, on the program's kind of thread too.
TEST_F(ReplyClaims, NestingPastTheBoundIsRefusedInEveryPartOfTheAnswer) {
  // The closing brace is taken off and a member is added as text, so no deep `Json` value has to
  // be built. The unknown `data2` is itself no reason for refusal, or the first check below would
  // fail.
  auto claims_with_data = [&](std::size_t depth) {
    std::string text = good().dump();
    text.pop_back();
    return text + ",\"data2\":" + nested_json(depth) + "}";
  };
  // Takes header and claims as finished text, where `envelope()` builds them from `Json`.
  auto signed_with = [](const std::string& header, const std::string& claims) {
    return Json{{"signedResponse", fakes::sign_jws(fakes::fake_vendor_keys().response.private_pem, header, claims)}}
        .dump();
  };
  const std::string header = Json{{"alg", "RS256"}, {"kid", "vestrano-desktop"}}.dump();
  auto check_all = [&] {
    // The claims' object is the first level, so its member may hold one
    // level less than the bound.
    EXPECT_TRUE(check(signed_with(header, claims_with_data(json::kMaxNesting - 1))));
    EXPECT_FALSE(check(signed_with(header, claims_with_data(json::kMaxNesting))));
    EXPECT_FALSE(check(signed_with(header, claims_with_data(100'000))));
    std::string deep_header = header;
    deep_header.pop_back();
    // Only the header is too deep here: the claims are good and the signature covers the header as
    // it stands.
    EXPECT_FALSE(check(signed_with(deep_header + ",\"x\":" + nested_json(100'000) + "}", good().dump())));
    EXPECT_FALSE(check(std::string(100'000, '[')));
    EXPECT_FALSE(check("{\"signedResponse\":" + nested_json(100'000) + "}"));
  };
  check_all();
  // The second run is on a thread whose stack may have another size than the main one. `check_all`
  // holds references to locals, so the thread is joined before the test returns.
  std::thread other(check_all);
  other.join();
}

// An `err_` code in the message is trimmed and wins over the status, while other text comes back
// with its spaces. A list keeps only its strings, and an empty one falls back to the status, so
// 429 gives `err_rate_try_later`. Organisation ids become text and a missing name an empty string.
TEST(ServerErrorMapping, Rules) {
  struct Case {
    Json body;
    std::uint16_t status;
    std::string expected;
  } cases[] = {
      {{{"code", "backup_not_found"}}, 503, "err_server_unavailable"},
      {{{"message", "  err_integration_provider_unavailable "}}, 503, "err_integration_provider_unavailable"},
      {{{"code", "ORGANIZATION_SELECTION_REQUIRED"},
        {"organizations", Json::array({{{"id", 12}, {"name", "A"}}, {{"id", "x-1"}}})}},
       409,
       R"(err_organization_selection_required:[{"id":"12","name":"A"},{"id":"x-1","name":""}])"},
      {{{"code", "ORGANIZATION_SELECTION_REQUIRED"}, {"organizations", Json::array()}}, 409, "err_server_generic"},
      {{{"code", "Backup_Invalid"}}, 400, "err_server_generic"},
      {{{"message", " Zły NIP "}}, 400, " Zły NIP "},
      {{{"message", ""}}, 401, ""},
      {{{"message", Json::array({"a", 1, "b"})}}, 400, "a, b"},
      {{{"message", Json::array()}}, 429, "err_rate_try_later"},
      {{{"message", "err_rate_x"}}, 400, "err_rate_try_later"},
      {{{"message", "err_rate"}}, 400, "err_rate"},
      {Json::object(), 401, "err_server_unauthorized"},
      {Json::object(), 404, "err_server_generic"},
  };
  for (const auto& c : cases) EXPECT_EQ(server::map_server_error_response(c.body, c.status), c.expected) << c.body.dump();
  // The backup mapper has its own answer for 401, and the message `x` does not come through.
  EXPECT_EQ(server::map_backup_server_error({{"message", "x"}}, 401), "err_request_rejected");
}

}  // namespace
}  // namespace vestrano::testing
