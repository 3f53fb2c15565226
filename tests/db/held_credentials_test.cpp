// The stored credentials are held for the masking from the moment the
// program has them in hand until they are cleared: the vendor's session
// until sign-out, an account's token until it is dropped or its integration
// disconnected (another seller's kept), a KSeF session until it is refused.
#include <gtest/gtest.h>

#include "core/held_secrets.hpp"
#include "db/repository/session/session_store.hpp"
#include "support.hpp"

namespace vestrano::db {
namespace {

using testing::exec;

struct HeldCredentials : ::testing::Test {
  testing::TempDir dir;
  testing::CapturedLines captured;
  Db db;
  std::int64_t account = 0;
  std::int64_t other_account = 0;
  void SetUp() override {
    auto opened = open_database_pool(dir.file("vestrano.sqlite3"));
    ASSERT_TRUE(opened.has_value());
    db = *opened;
    auto c = std::move(*get_pooled_connection(db));
    testing::sign_in(*c, 7);
    account = testing::add_account(*c, 7, 5, "erli", "sklep");
    other_account = testing::add_account(*c, 7, 6, "allegro", "outlet");
  }
};

TEST_F(HeldCredentials, TheSessionIsHeldFromItsSaveToTheSignOut) {
  ASSERT_TRUE(session::save_signed_in_session(db, 7, std::nullopt, "vendor-access-1", "vendor-refresh-1", false));
  EXPECT_TRUE(is_held_secret("vendor-access-1"));
  EXPECT_TRUE(is_held_secret("vendor-refresh-1"));
  // A refresh replaces the held access token; the refresh token stays.
  ASSERT_TRUE(session::save_refreshed_session_tokens(db, "vendor-access-2", std::nullopt));
  EXPECT_FALSE(is_held_secret("vendor-access-1"));
  EXPECT_TRUE(is_held_secret("vendor-access-2"));
  EXPECT_TRUE(is_held_secret("vendor-refresh-1"));
  session::IntegrationTokenPackage package{"erli-static-key-1", nlohmann::json::object(), std::nullopt};
  ASSERT_TRUE(session::store_integration_access_token(db, 7, account, package));
  // Sign-out: nothing of the session or the accounts is held any more.
  auto taken = session::take_session_refresh_token(db);
  ASSERT_TRUE(taken && taken->cleared);
  for (const char* value : {"vendor-access-2", "vendor-refresh-1", "erli-static-key-1"})
    EXPECT_FALSE(is_held_secret(value)) << value;
  // A session read back from the store (as after a restart) is held again.
  ASSERT_TRUE(session::save_signed_in_session(db, 7, std::nullopt, "vendor-access-3", "vendor-refresh-3", false));
  release_secrets_under("session/");
  EXPECT_EQ(session::load_session_access_token(db).value(), "vendor-access-3");
  EXPECT_TRUE(is_held_secret("vendor-access-3"));
  ASSERT_TRUE(session::clear_stored_session(db));
  EXPECT_FALSE(is_held_secret("vendor-access-3"));
}

TEST_F(HeldCredentials, AnAccountsTokenLeavesWhenDroppedOrDisconnectedAndNoOtherDoes) {
  const session::IntegrationTokenPackage erli{"erli-static-key-2", nlohmann::json::object(), std::nullopt};
  const session::IntegrationTokenPackage allegro{"allegro-token-2", nlohmann::json::object(), std::nullopt};
  ASSERT_TRUE(session::store_integration_access_token(db, 7, account, erli));
  ASSERT_TRUE(session::store_integration_access_token(db, 7, other_account, allegro));
  EXPECT_TRUE(is_held_secret("erli-static-key-2"));
  ASSERT_TRUE(session::clear_cached_integration_token(db, 7, account));
  EXPECT_FALSE(is_held_secret("erli-static-key-2"));
  EXPECT_TRUE(is_held_secret("allegro-token-2"));
  // A token read back from the cache is held again; an expired one is not.
  ASSERT_TRUE(session::store_integration_access_token(db, 7, account, erli));
  release_secrets_under("account/");
  EXPECT_EQ(session::load_integration_token_for_account(db, 7, account).value(), "erli-static-key-2");
  EXPECT_TRUE(is_held_secret("erli-static-key-2"));
  {
    auto c = std::move(*get_pooled_connection(db));
    exec(*c, "UPDATE accounts SET token_expires_at = '2000-01-01T00:00:00Z' WHERE id = " + std::to_string(account));
  }
  EXPECT_FALSE(session::load_cached_integration_token(db, 7, account).value().has_value());
  EXPECT_FALSE(is_held_secret("erli-static-key-2"));
  // A disconnect takes the integration's accounts only.
  ASSERT_TRUE(session::store_integration_access_token(db, 7, account, erli));
  ASSERT_TRUE(session::store_integration_access_token(db, 7, other_account, allegro));
  ASSERT_TRUE(session::mark_integration_disconnected(db, 7, 5));
  EXPECT_FALSE(is_held_secret("erli-static-key-2"));
  EXPECT_TRUE(is_held_secret("allegro-token-2"));
  release_secrets_under("account/");
}

TEST_F(HeldCredentials, AKsefSessionIsHeldUntilItIsRefused) {
  {
    auto c = std::move(*get_pooled_connection(db));
    exec(*c, "INSERT INTO ksef_credentials (id, owner_id, nip, certificate_der, certificate_expires_at, "
             "private_key_encrypted, private_key_key_id) VALUES (1, 7, '123', x'01', '2030', x'6261', 'k')");
  }
  session::KsefTokenPair pair{"ksef-access-1", "2030-01-01T00:00:00Z", "ksef-refresh-1", "2030-02-01T00:00:00Z"};
  ASSERT_TRUE(session::save_ksef_session_tokens(db, 7, 1, pair));
  ASSERT_TRUE(session::save_ksef_access_token(db, 7, 1, "ksef-access-2", "2030-01-02T00:00:00Z"));
  EXPECT_FALSE(is_held_secret("ksef-access-1"));
  EXPECT_TRUE(is_held_secret("ksef-access-2"));
  release_secrets_under("ksef/");
  ASSERT_TRUE(session::load_ksef_session(db, 7, 1).value());
  EXPECT_TRUE(is_held_secret("ksef-access-2"));
  EXPECT_TRUE(is_held_secret("ksef-refresh-1"));
  ASSERT_TRUE(session::mark_ksef_session_rejected(db, 7, 1));
  EXPECT_FALSE(is_held_secret("ksef-access-2"));
  EXPECT_FALSE(is_held_secret("ksef-refresh-1"));
}

}  // namespace
}  // namespace vestrano::db
