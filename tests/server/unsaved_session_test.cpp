// Refreshed session tokens that cannot be written to the database: the server
// has already rotated them, so they are kept in memory and the seller stays
// signed in.
#include <gtest/gtest.h>

#include "core/error_codes.hpp"
#include "server/unsaved_session.hpp"
#include "server/vendor_fixture.hpp"

namespace vestrano::testing {
namespace {

class UnsavedSession : public VendorFixture {
 protected:
  UnsavedSession() { ctx->store = held = server::keep_unsaved_session_tokens(store); }

  std::optional<std::string> access() { return run(held->load_session_access_token()).value(); }
  std::optional<std::string> refresh() { return run(held->load_session_refresh_token()).value(); }
  std::string stored(const char* key) { return test_decode_secret(store->conn.settings[key]); }
  void writes_fail(bool fail) {
    if (fail) store->conn.failing_writes = {"srv_access_token", "srv_refresh_token"};
    else store->conn.failing_writes.clear();
  }

  std::shared_ptr<server::VendorStore> held;
};

TEST_F(UnsavedSession, AFailedWriteKeepsTheNewPairUntilAWriteSucceeds) {
  store->conn.settings["srv_access_token"] = test_encode_secret("a1");
  store->conn.settings["srv_refresh_token"] = test_encode_secret("r1");

  writes_fail(true);
  ASSERT_TRUE(run(held->save_refreshed_session_tokens("a2", "r2")));
  EXPECT_EQ(access(), "a2");
  EXPECT_EQ(refresh(), "r2");
  EXPECT_EQ(stored("srv_access_token"), "a1");  // the database kept the old pair whole
  EXPECT_EQ(stored("srv_refresh_token"), "r1");

  // A refresh that does not rotate the refresh token keeps the held one.
  ASSERT_TRUE(run(held->save_refreshed_session_tokens("a3", std::nullopt)));
  EXPECT_EQ(access(), "a3");
  EXPECT_EQ(refresh(), "r2");

  // The next successful write stores the whole pair and memory lets go.
  writes_fail(false);
  ASSERT_TRUE(run(held->save_refreshed_session_tokens("a4", std::nullopt)));
  EXPECT_EQ(stored("srv_access_token"), "a4");
  EXPECT_EQ(stored("srv_refresh_token"), "r2");
  store->conn.settings["srv_access_token"] = test_encode_secret("changed-in-db");
  EXPECT_EQ(access(), "changed-in-db");
}

TEST_F(UnsavedSession, TheHeldPairEndsWithTheSession) {
  struct Ending {
    const char* name;
    std::function<void()> end;
    std::optional<std::string> taken_refresh;  // what sign-out sends to the server
  };
  std::optional<std::string> taken;
  const std::vector<Ending> endings = {
      {"sign-out", [&] { taken = run(held->take_session_refresh_token()).value().refresh_token; }, "r2"},
      {"refused refresh", [&] { ASSERT_TRUE(run(held->clear_stored_session())); }, std::nullopt},
      {"new sign-in",
       [&] {
         auto [access, refresh] = server.issue_session(7);
         ASSERT_TRUE(run(held->save_stored_session(std::nullopt, access, refresh, false)));
       },
       std::nullopt},
  };
  for (const auto& ending : endings) {
    SCOPED_TRACE(ending.name);
    taken.reset();
    writes_fail(false);
    sign_in();
    writes_fail(true);
    ASSERT_TRUE(run(held->save_refreshed_session_tokens("a2", "r2")));
    writes_fail(false);
    ending.end();
    EXPECT_EQ(taken, ending.taken_refresh);
    EXPECT_NE(access(), "a2");
    EXPECT_NE(refresh(), "r2");
  }
}

TEST_F(UnsavedSession, TheSellerStaysSignedInWhenTheRotatedTokensCannotBeStored) {
  sign_in();
  writes_fail(true);
  server.expire_access_tokens();
  auto first = run(server::send_server_request_expect_success(*ctx, {"GET", "/auth/me", std::nullopt}));
  ASSERT_TRUE(first) << first.error().full_text();
  EXPECT_EQ(server.count("POST /auth/refresh"), 1);

  // The held access token serves the next request without another refresh.
  ASSERT_TRUE(run(server::send_server_request_expect_success(*ctx, {"GET", "/auth/me", std::nullopt})));
  EXPECT_EQ(server.count("POST /auth/refresh"), 1);

  // The next refresh sends the held (rotated) refresh token, which the server
  // still accepts; the stored one it has already retired.
  server.expire_access_tokens();
  auto again = run(server::send_server_request_expect_success(*ctx, {"GET", "/auth/me", std::nullopt}));
  ASSERT_TRUE(again) << again.error().full_text();
  EXPECT_EQ(server.count("POST /auth/refresh"), 2);
  EXPECT_EQ(run(store->read_session_owner_id()).value(), 7);

  // Once the database takes writes again, the refreshed pair is stored.
  writes_fail(false);
  server.expire_access_tokens();
  ASSERT_TRUE(run(server::send_server_request_expect_success(*ctx, {"GET", "/auth/me", std::nullopt})));
  EXPECT_EQ(server.count("POST /auth/refresh"), 3);
  EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer " + stored("srv_access_token"));
}

}  // namespace
}  // namespace vestrano::testing
