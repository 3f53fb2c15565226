#include <gtest/gtest.h>

#include <sqlite3.h>

#include "db/repository/integrations/integration_mirror.hpp"
#include "db/repository/session/session_store.hpp"
#include "db/repository/shipping/senders.hpp"
#include "support.hpp"

namespace vestrano::db {
namespace {

using namespace std::chrono_literals;
using testing::exec;
using testing::scalar;
using testing::text_scalar;

struct Store : ::testing::Test {
  testing::TempDir dir;
  testing::CapturedLines captured;
  Db db;
  void SetUp() override {
    auto opened = open_database_pool(dir.file("vestrano.sqlite3"));
    ASSERT_TRUE(opened.has_value());
    db = *opened;
  }
  PooledConnection conn() { return std::move(*get_pooled_connection(db)); }
  std::string setting(std::string_view key) {
    auto c = conn();
    return text_scalar(*c, "SELECT coalesce((SELECT value FROM app_settings WHERE key = '" + std::string(key) + "'), '<none>')");
  }
  void put(std::string_view key, std::string_view value) {
    auto c = conn();
    ASSERT_TRUE(write_app_setting(*c, key, value).has_value());
  }
  // Makes every write of `key` fail inside SQLite.
  void block_writes_of(std::string_view key) {
    auto c = conn();
    std::string k(key);
    exec(*c, "CREATE TRIGGER block_ins BEFORE INSERT ON app_settings WHEN new.key = '" + k +
                 "' BEGIN SELECT RAISE(ABORT, 'zapis zablokowany'); END;"
                 "CREATE TRIGGER block_upd BEFORE UPDATE ON app_settings WHEN new.key = '" + k +
                 "' BEGIN SELECT RAISE(ABORT, 'zapis zablokowany'); END;");
  }
};

TEST_F(Store, SessionKeysAreDecodedAndEmptyMeansMissing) {
  put("srv_access_token", "dpapi:v1:cba");
  put("srv_refresh_token", "plain-refresh");  // stored without the prefix: taken as stored
  EXPECT_EQ(session::load_session_access_token(db).value(), "abc");
  EXPECT_EQ(session::load_session_refresh_token(db).value(), "plain-refresh");
  put("srv_refresh_token", "");
  EXPECT_FALSE(session::load_session_refresh_token(db).value().has_value());
  EXPECT_EQ(session::require_session_owner_id(db).error(), "err_server_unauthorized");
  put("srv_owner_id", "+12");
  EXPECT_EQ(session::require_session_owner_id(db).value(), 12);
  put("srv_owner_id", "12a");
  EXPECT_FALSE(session::read_session_owner_id(db).value().has_value());
}

TEST_F(Store, RefreshedTokensAreWrittenTogether) {
  put("srv_refresh_token", "dpapi:v1:dlo");
  ASSERT_TRUE(session::save_refreshed_session_tokens(db, "new-access", std::nullopt).has_value());
  EXPECT_EQ(session::load_session_access_token(db).value(), "new-access");
  EXPECT_EQ(setting("srv_refresh_token"), "dpapi:v1:dlo");  // untouched without a new one
  ASSERT_TRUE(session::save_refreshed_session_tokens(db, "a2", std::string_view("r2")).has_value());
  EXPECT_EQ(session::load_session_refresh_token(db).value(), "r2");
}

TEST_F(Store, FailedTokenWriteRollsBackBothAndIsReported) {
  put("srv_refresh_token", "dpapi:v1:dlo");
  put("srv_access_token", "dpapi:v1:dlo-a");
  block_writes_of("srv_access_token");
  auto r = session::save_refreshed_session_tokens(db, "new-access", std::string_view("rotated-refresh"));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "err_local_database");
  // The rotated refresh token is not half-stored next to the old access token.
  EXPECT_EQ(setting("srv_refresh_token"), "dpapi:v1:dlo");
  EXPECT_EQ(captured.take(),
            std::vector<std::string>{"[auth] zapis odświeżonych tokenów: zapis zablokowany"});
  EXPECT_EQ(captured.records, 1);  // a journal record and an error report
}

TEST_F(Store, TokensAreNotWrittenWhenTheTransactionCannotBegin) {
  // Another writer holds the database; the pool's connections give up quickly.
  {
    std::vector<PooledConnection> all;
    for (int i = 0; i < 4; ++i) all.push_back(conn());
    for (auto& c : all) sqlite3_busy_timeout(c->handle(), 50);
  }
  auto other = Connection::open(dir.file("vestrano.sqlite3"), 0x46);
  ASSERT_TRUE(other.has_value());
  exec(**other, "BEGIN IMMEDIATE");
  auto r = session::save_refreshed_session_tokens(db, "new-access", std::string_view("r"));
  EXPECT_EQ(r.error(), "err_local_database");
  exec(**other, "ROLLBACK");
  EXPECT_EQ(setting("srv_access_token"), "<none>");
  EXPECT_EQ(setting("srv_refresh_token"), "<none>");
  auto lines = captured.take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("[auth] zapis odświeżonych tokenów: ")) << lines[0];
}

TEST_F(Store, ClearingTheSessionEmptiesAllFourKeys) {
  put("srv_access_token", "dpapi:v1:a");
  put("srv_refresh_token", "dpapi:v1:fer");
  put("srv_owner_id", "5");
  put("srv_phone_pending", "1");
  auto token = session::take_refresh_token_and_clear_session(db);
  EXPECT_EQ(token.value(), "ref");
  for (auto key : {"srv_access_token", "srv_refresh_token", "srv_owner_id", "srv_phone_pending"})
    EXPECT_EQ(setting(key), "") << key;
  EXPECT_EQ(captured.report_user_cleared, 1);
}

TEST_F(Store, FailedSessionClearingIsReportedAndKeepsNothingHalfCleared) {
  put("srv_access_token", "dpapi:v1:a");
  put("srv_refresh_token", "dpapi:v1:fer");
  put("srv_owner_id", "5");
  block_writes_of("srv_refresh_token");
  EXPECT_EQ(session::clear_stored_session(db).error(), "err_local_database");
  EXPECT_EQ(session::take_refresh_token_and_clear_session(db).error(), "err_local_database");
  EXPECT_EQ(setting("srv_refresh_token"), "dpapi:v1:fer");
  EXPECT_EQ(setting("srv_access_token"), "dpapi:v1:a");  // rolled back with it
  auto lines = captured.take();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[auth] czyszczenie sesji: zapis zablokowany");
}

TEST_F(Store, SignOutKeepsTheTokenWhenClearingFails) {
  put("srv_refresh_token", "dpapi:v1:fer");
  put("srv_owner_id", "5");
  block_writes_of("srv_owner_id");
  auto taken = session::take_session_refresh_token(db);
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->refresh_token, "ref");  // still revoked at the server
  EXPECT_EQ(taken->cleared.error(), "err_local_database");
  EXPECT_EQ(setting("srv_owner_id"), "5");
  EXPECT_EQ(captured.report_user_cleared, 1);
}

TEST_F(Store, SignedInSessionIsSavedWhole) {
  ASSERT_TRUE(session::save_signed_in_session(db, 42, "a@b.c", "access", "refresh", true).has_value());
  EXPECT_EQ(session::load_session_access_token(db).value(), "access");
  EXPECT_EQ(setting("srv_refresh_token"), "dpapi:v1:hserfer");
  EXPECT_EQ(session::read_session_owner_id(db).value(), 42);
  EXPECT_EQ(setting("srv_phone_pending"), "1");
  // A later sign-in without an e-mail keeps the stored one.
  ASSERT_TRUE(session::save_signed_in_session(db, 42, std::nullopt, "a2", "r2", false).has_value());
  auto c = conn();
  EXPECT_EQ(text_scalar(*c, "SELECT email FROM vestrano_accounts WHERE id = 42"), "a@b.c");
  EXPECT_EQ(setting("srv_phone_pending"), "");
  EXPECT_TRUE(captured.take().empty());
}

TEST_F(Store, FailedSaveOfASignedInSessionKeepsThePreviousOne) {
  struct Case {
    const char* blocked;  // an app_settings key, or the owner row
    std::optional<std::string> email;
    const char* line;
  };
  const Case cases[] = {
      {"srv_access_token", std::nullopt, "[db] session/save: srv_access_token: zapis zablokowany"},
      {"srv_refresh_token", std::nullopt, "[db] session/save: srv_refresh_token: zapis zablokowany"},
      {"srv_owner_id", std::nullopt, "[db] session/save: srv_owner_id: zapis zablokowany"},
      {"srv_phone_pending", std::nullopt, "[db] session/save: srv_phone_pending: zapis zablokowany"},
      // The e-mail of another owner breaks the owner row's unique e-mail.
      {nullptr, "taken@b.c", "[db] vestrano_accounts: UNIQUE constraint failed: vestrano_accounts.email"},
  };
  {
    auto c = conn();
    exec(*c, "INSERT INTO vestrano_accounts (id, email) VALUES (5, 'taken@b.c')");
  }
  put("srv_access_token", "dpapi:v1:dlo");
  put("srv_refresh_token", "dpapi:v1:fer-dlo");
  put("srv_owner_id", "5");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blocked ? c.blocked : "owner row");
    if (c.blocked) block_writes_of(c.blocked);
    auto saved = session::save_signed_in_session(db, 42, c.email, "access", "refresh", true);
    EXPECT_EQ(saved.error(), "err_local_database");
    EXPECT_EQ(setting("srv_access_token"), "dpapi:v1:dlo");
    EXPECT_EQ(setting("srv_refresh_token"), "dpapi:v1:fer-dlo");
    EXPECT_EQ(setting("srv_owner_id"), "5");
    EXPECT_EQ(setting("srv_phone_pending"), "<none>");
    auto h = conn();
    EXPECT_EQ(scalar(*h, "SELECT count(*) FROM vestrano_accounts WHERE id = 42"), 0);
    EXPECT_FALSE(h->in_transaction());
    if (c.blocked) exec(*h, "DROP TRIGGER block_ins; DROP TRIGGER block_upd;");
    EXPECT_EQ(captured.take(), std::vector<std::string>{c.line});
  }
  EXPECT_EQ(captured.records, 5);
}

TEST_F(Store, FailedCommitOfASignedInSessionWritesNothing) {
  // A deferred foreign key, broken by the last write, fails the COMMIT itself.
  {
    auto c = conn();
    exec(*c,
         "CREATE TABLE commit_breaker (ref INTEGER REFERENCES vestrano_accounts (id) DEFERRABLE INITIALLY DEFERRED);"
         "CREATE TRIGGER break_commit AFTER INSERT ON app_settings WHEN new.key = 'srv_phone_pending' "
         "BEGIN INSERT INTO commit_breaker VALUES (999999); END;");
  }
  auto saved = session::save_signed_in_session(db, 42, std::nullopt, "access", "refresh", false);
  EXPECT_EQ(saved.error(), "err_local_database");
  EXPECT_EQ(setting("srv_owner_id"), "<none>");
  EXPECT_EQ(setting("srv_access_token"), "<none>");
  auto c = conn();
  EXPECT_FALSE(c->in_transaction());
  EXPECT_EQ(scalar(*c, "SELECT count(*) FROM vestrano_accounts"), 0);
  EXPECT_EQ(captured.take(), std::vector<std::string>{"[db] session/save: FOREIGN KEY constraint failed"});
}

TEST_F(Store, SessionIsNotStoredWhenATokenCannotBeProtected) {
  install_db_hooks({});  // the fallback: no secret store, nothing encrypted
  auto saved = session::save_signed_in_session(db, 42, std::nullopt, "access", "refresh", false);
  EXPECT_EQ(saved.error(), "err_local_database");
  EXPECT_EQ(setting("srv_access_token"), "<none>");
  EXPECT_EQ(setting("srv_owner_id"), "<none>");
}

TEST_F(Store, PoolTimeoutIsWrittenUnderTheSessionTag) {
  db->wait_limit = 20ms;
  std::vector<PooledConnection> all;
  for (int i = 0; i < 4; ++i) all.push_back(conn());
  EXPECT_EQ(session::load_account_integration_id(db, 1, 1).error(), "err_local_timeout");
  EXPECT_EQ(captured.take(), std::vector<std::string>{"[db] session: brak wolnego połączenia z bazą po 0.02s"});
}

TEST(CachedToken, UsableOnlyMoreThanSixtySecondsBeforeExpiry) {
  auto now = *parse_rfc3339("2026-05-01T10:00:00Z");
  EXPECT_TRUE(session::cached_token_usable(std::nullopt, now));
  EXPECT_FALSE(session::cached_token_usable("2026-05-01T10:01:00Z", now));
  EXPECT_TRUE(session::cached_token_usable("2026-05-01T10:01:01Z", now));
  EXPECT_FALSE(session::cached_token_usable("jutro", now));
}

struct Integrations : Store {
  std::int64_t account = 0;
  void SetUp() override {
    Store::SetUp();
    auto c = conn();
    testing::sign_in(*c, 7);
    account = testing::add_account(*c, 7, 5, "allegro", "sklep");
  }
};

TEST_F(Integrations, StoredTokenIsEncryptedAndReadBack) {
  EXPECT_FALSE(session::load_integration_token_for_account(db, 7, account).value().has_value());
  session::IntegrationTokenPackage package{"tok", nlohmann::json::object(), std::nullopt};
  ASSERT_TRUE(session::store_integration_access_token(db, 7, account, package).has_value());
  {
    auto c = conn();
    EXPECT_EQ(text_scalar(*c, "SELECT access_token FROM accounts"), "dpapi:v1:kot");
  }
  EXPECT_EQ(session::load_integration_token_for_account(db, 7, account).value(), "tok");
  EXPECT_EQ(session::load_integration_token_for_account(db, 8, account).error(),
            "err_integration_unknown_account");
  EXPECT_EQ(session::load_account_integration_id(db, 7, account).value(), 5);
  ASSERT_TRUE(session::mark_integration_disconnected(db, 7, 5).has_value());
  EXPECT_EQ(session::store_integration_access_token(db, 7, account, package).error(),
            "err_integration_unknown_account");
  EXPECT_FALSE(session::load_cached_integration_token(db, 7, account).value().has_value());
}

TEST_F(Integrations, EurohermesPackageIsChecked) {
  std::int64_t eh;
  {
    auto c = conn();
    eh = testing::add_account(*c, 7, 6, "eurohermes", "eh");
  }
  session::IntegrationTokenPackage bad{" tok", nlohmann::json{{"expiresAt", "2030-01-01T00:00:00Z"}}, "2030-01-01T00:00:00Z"};
  EXPECT_EQ(session::store_integration_access_token(db, 7, eh, bad).error(), "err_integration_token");
  EXPECT_EQ(captured.take(),
            std::vector<std::string>{"[integrations] eurohermes credentials: niepoprawna paczka tokenu"});
  session::IntegrationTokenPackage good{"tok", nlohmann::json{{"expiresAt", "2030-01-01T00:00:00Z"}}, "2030-01-01T00:00:00Z"};
  EXPECT_TRUE(session::store_integration_access_token(db, 7, eh, good).has_value());
}

TEST_F(Integrations, MirrorMarksMissingAccountsAndRevivesListedOnes) {
  {
    auto c = conn();
    exec(*c, "UPDATE accounts SET access_token = 'dpapi:v1:x'");
    testing::add_account(*c, 7, 6, "shoper", "s");
    exec(*c, "UPDATE accounts SET access_token = 'dpapi:v1:y' WHERE integration_id = 6");
  }
  ASSERT_TRUE(integrations::mirror_integrations(db, 7, {}).has_value());
  {
    auto c = conn();
    EXPECT_EQ(scalar(*c, "SELECT count(*) FROM accounts WHERE disconnected_at IS NOT NULL AND access_token IS NULL"), 2);
    auto at = text_scalar(*c, "SELECT disconnected_at FROM accounts WHERE integration_id = 5");
    EXPECT_TRUE(at.ends_with("+00:00")) << at;
  }
  std::vector<integrations::MirroredIntegration> list{{5, "allegro", "sklep-nowa-nazwa", "ERROR"},
                                                      {6, "shoper", "s", "ERROR"}};
  ASSERT_TRUE(integrations::mirror_integrations(db, 7, list).has_value());
  auto c = conn();
  EXPECT_EQ(scalar(*c, "SELECT count(*) FROM accounts WHERE disconnected_at IS NULL"), 2);
  EXPECT_EQ(text_scalar(*c, "SELECT account FROM accounts WHERE id = " + std::to_string(account)), "sklep-nowa-nazwa");
}

TEST_F(Integrations, AccountReconnectedUnderANewIntegrationIdKeepsItsRow) {
  {
    auto c = conn();
    exec(*c, "INSERT INTO orders (owner_id, account_id, ordered_at, status, courier_name, customer_name, "
             "customer_city, amount_minor) VALUES (7, " + std::to_string(account) +
             ", '2026-01-01', 'shipped', 'x', 'y', 'z', 1)");
  }
  ASSERT_TRUE(integrations::mirror_integrations(db, 7, {}).has_value());  // disconnected on the server
  ASSERT_TRUE(integrations::mirror_integrations(db, 7, {{9, "allegro", "sklep", "CONNECTED"}}).has_value());
  auto c = conn();
  EXPECT_EQ(scalar(*c, "SELECT count(*) FROM accounts"), 1);
  EXPECT_EQ(scalar(*c, "SELECT integration_id FROM accounts WHERE id = " + std::to_string(account)), 9);
  EXPECT_EQ(scalar(*c, "SELECT count(*) FROM accounts WHERE disconnected_at IS NULL AND access_token IS NULL"), 1);
  EXPECT_EQ(scalar(*c, "SELECT count(*) FROM orders WHERE account_id = " + std::to_string(account)), 1);
  EXPECT_TRUE(captured.take().empty());
}

// A second integration of an account already connected gets no row, and the
// repeat is told once, not at every mirror.
TEST_F(Integrations, ARepeatOfAStillListedIntegrationGetsNoRowAndIsToldOnce) {
  std::vector<integrations::MirroredIntegration> list{{5, "allegro", "sklep", "CONNECTED"},
                                                      {9, "allegro", "sklep", "CONNECTED"},
                                                      {10, "erli", "butik", "CONNECTED"}};
  for (int sync = 0; sync < 3; ++sync) ASSERT_TRUE(integrations::mirror_integrations(db, 7, list).has_value());
  auto lines = captured.take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "[db] integrations/upsert: integracja 9 powtarza konto allegro/sklep integracji 5 i jest pominięta");
  auto c = conn();
  EXPECT_EQ(scalar(*c, "SELECT count(*) FROM accounts WHERE integration_id = 5 AND disconnected_at IS NULL"), 1);
  EXPECT_EQ(scalar(*c, "SELECT count(*) FROM accounts WHERE integration_id = 9"), 0);
  // The rest of the list is mirrored as ever.
  EXPECT_EQ(scalar(*c, "SELECT count(*) FROM accounts WHERE integration_id = 10 AND disconnected_at IS NULL"), 1);

  // Of two that arrive together, the first listed takes the account.
  ASSERT_TRUE(integrations::mirror_integrations(
                  db, 7, {{5, "allegro", "sklep", "CONNECTED"}, {21, "kaufland", "k", "CONNECTED"}, {20, "kaufland", "k", "CONNECTED"}})
                  .has_value());
  EXPECT_EQ(scalar(*c, "SELECT integration_id FROM accounts WHERE account = 'k'"), 21);
  EXPECT_EQ(captured.take().size(), 1u);
}

// Two accounts the vendor names alike, told apart by its identity, each
// have their row, whether both are listed or one of them is gone; no mirror
// writes an error, and a list that names one again revives its own row.
TEST_F(Integrations, TwoAccountsOfOneNameEachKeepTheirRowAndNoMirrorWritesAnError) {
  const std::vector<integrations::MirroredIntegration> both{{5, "allegro", "sklep", "CONNECTED", "konto-1"},
                                                            {9, "allegro", "sklep", "CONNECTED", "konto-2"}};
  for (int sync = 0; sync < 2; ++sync) ASSERT_TRUE(integrations::mirror_integrations(db, 7, both).has_value());
  auto c = conn();
  EXPECT_EQ(text_scalar(*c, "SELECT group_concat(integration_id || ':' || external_account_id, ',') "
                            "FROM (SELECT * FROM accounts ORDER BY integration_id)"),
            "5:konto-1,9:konto-2");
  EXPECT_EQ(scalar(*c, "SELECT integration_id FROM accounts WHERE id = " + std::to_string(account)), 5);
  // Named by the seller's channel alone, neither is taken for the other.
  const ShipmentChannel sklep{"allegro", "sklep"};
  const auto by_name = [&] {
    auto found = shipping::find_platform_account_id(*c, 7, sklep);
    return found ? std::to_string(*found) : found.error().text();
  };
  EXPECT_EQ(by_name(), "err_integration_account_ambiguous");
  // Named with the integration the seller's list gave it, each is its own.
  for (const std::int64_t integration : {5, 9}) {
    ShipmentChannel picked = sklep;
    picked.integrationId = integration;
    auto found = shipping::find_platform_account_id(*c, 7, picked);
    ASSERT_TRUE(found.has_value()) << found.error().full_text();
    EXPECT_EQ(*found, scalar(*c, "SELECT id FROM accounts WHERE integration_id = " + std::to_string(integration)));
  }
  for (int sync = 0; sync < 2; ++sync)
    ASSERT_TRUE(integrations::mirror_integrations(db, 7, {both[1]}).has_value());  // the first one is gone
  EXPECT_EQ(by_name(), std::to_string(scalar(*c, "SELECT id FROM accounts WHERE integration_id = 9")));
  EXPECT_EQ(text_scalar(*c, "SELECT group_concat(integration_id || ':' || (disconnected_at IS NULL), ',') "
                            "FROM (SELECT * FROM accounts ORDER BY integration_id)"),
            "5:0,9:1");
  // The first one connected again under a new integration takes its own row back.
  ASSERT_TRUE(integrations::mirror_integrations(db, 7, {both[1], {12, "allegro", "sklep", "CONNECTED", "konto-1"}})
                  .has_value());
  EXPECT_EQ(scalar(*c, "SELECT integration_id FROM accounts WHERE id = " + std::to_string(account)), 12);
  EXPECT_EQ(scalar(*c, "SELECT count(*) FROM accounts WHERE disconnected_at IS NULL"), 2);
  EXPECT_TRUE(captured.take().empty());
}

// What a running connect holds stands as it is: a held integration's row is
// neither marked nor taken over by another entry of its name, and a held
// platform's rows are never marked disconnected. Released, they are marked.
TEST_F(Integrations, HeldRowsStandUntilTheConnectIsOver) {
  {
    auto c = conn();
    exec(*c, "UPDATE accounts SET access_token = 'dpapi:v1:x'");
    testing::add_account(*c, 7, 6, "erli", "e");
    exec(*c, "UPDATE accounts SET access_token = 'dpapi:v1:y' WHERE integration_id = 6");
  }
  auto state = [&] {
    auto c = conn();
    return text_scalar(*c, "SELECT group_concat(integration_id || ':' || (access_token IS NOT NULL) || "
                           "(disconnected_at IS NULL), ',') FROM (SELECT * FROM accounts ORDER BY id)");
  };
  // A new integration of the same name, which would take the unlisted row over.
  const std::vector<integrations::MirroredIntegration> repeat{{12, "allegro", "sklep", "CONNECTED"}};
  struct Case {
    const char* what;
    integrations::MirrorHeld held;
    std::string after;
  };
  const Case cases[] = {
      {"the integration held", {{5}, {}}, "5:11,6:00"},
      {"its platform held", {{}, {"Allegro"}}, "5:11,6:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(integrations::mirror_integrations(db, 7, {}, c.held).has_value());
    EXPECT_EQ(state(), c.after);
  }
  ASSERT_TRUE(integrations::mirror_integrations(db, 7, repeat, {{5}, {}}).has_value());
  EXPECT_EQ(state(), "5:11,6:00");  // a repeat of the held row, which keeps its integration
  EXPECT_FALSE(captured.take().empty());
  ASSERT_TRUE(integrations::mirror_integrations(db, 7, {}).has_value());
  EXPECT_EQ(state(), "5:00,6:00");
}

// The seller told an account apart from another of its name: each keeps its
// row at every later mirror, whichever of them the vendor names with an
// identity, and neither is told as a repeat.
TEST_F(Integrations, AnAccountToldApartKeepsItsRowBesideOneOfItsName) {
  const integrations::MirroredIntegration apart{9, "allegro", "sklep", "CONNECTED", "konto-9"};
  ASSERT_TRUE(integrations::keep_integration_account_apart(db, 7, apart).has_value());
  const std::vector<integrations::MirroredIntegration> both{{5, "allegro", "sklep", "ERROR"}, apart};
  for (int sync = 0; sync < 2; ++sync) ASSERT_TRUE(integrations::mirror_integrations(db, 7, both).has_value());
  auto c = conn();
  EXPECT_EQ(text_scalar(*c, "SELECT group_concat(integration_id || ':' || named_apart || (disconnected_at IS NULL), ',') "
                            "FROM (SELECT * FROM accounts ORDER BY integration_id)"),
            "5:01,9:11");
  EXPECT_EQ(scalar(*c, "SELECT integration_id FROM accounts WHERE id = " + std::to_string(account)), 5);
  EXPECT_TRUE(captured.take().empty());
}

// The vendor's identity, not the name, follows an account: renamed, it keeps
// its row; another account of the name left behind takes none of it.
TEST_F(Integrations, AReconnectedAccountIsFoundByItsIdentityNotItsName) {
  ASSERT_TRUE(integrations::mirror_integrations(db, 7, {{5, "allegro", "sklep", "CONNECTED", "konto-1"}}).has_value());
  ASSERT_TRUE(integrations::mirror_integrations(db, 7, {}).has_value());
  ASSERT_TRUE(integrations::mirror_integrations(db, 7, {{9, "allegro", "sklep", "CONNECTED", "konto-2"},
                                                         {10, "allegro", "sklep-nowy", "CONNECTED", "konto-1"}})
                  .has_value());
  auto c = conn();
  EXPECT_EQ(text_scalar(*c, "SELECT integration_id || ':' || account FROM accounts WHERE id = " + std::to_string(account)),
            "10:sklep-nowy");
  EXPECT_EQ(scalar(*c, "SELECT count(*) FROM accounts WHERE integration_id = 9 AND disconnected_at IS NULL"), 1);
  EXPECT_TRUE(captured.take().empty());
}

TEST_F(Integrations, ConnectingAnAccountConnectedUnderAnotherIntegrationIsRefusedAsAlreadyConnected) {
  auto again = integrations::record_connected_integration(db, 7, 12, "ALLEGRO", "sklep");
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), R"(err_integration_already_connected:{"account":"sklep","platform":"allegro"})");
  EXPECT_TRUE(captured.take().empty());
  auto c = conn();
  EXPECT_EQ(scalar(*c, "SELECT count(*) FROM accounts WHERE integration_id = 12"), 0);
  EXPECT_EQ(scalar(*c, "SELECT integration_id FROM accounts WHERE id = " + std::to_string(account)), 5);
}

TEST_F(Integrations, ConnectRecordsTheRowAndTakesOverADisconnectedOne) {
  ASSERT_TRUE(integrations::record_connected_integration(db, 7, 11, "erli", "e").has_value());
  ASSERT_TRUE(session::mark_integration_disconnected(db, 7, 5).has_value());
  ASSERT_TRUE(integrations::record_connected_integration(db, 7, 12, "allegro", "sklep").has_value());
  auto c = conn();
  EXPECT_EQ(scalar(*c, "SELECT integration_id FROM accounts WHERE id = " + std::to_string(account)), 12);
  EXPECT_EQ(scalar(*c, "SELECT count(*) FROM accounts WHERE disconnected_at IS NULL"), 2);
}

TEST_F(Integrations, PlatformNamesAreStoredInLowerCaseAndMatchedWithoutRegardToCase) {
  ASSERT_TRUE(integrations::record_connected_integration(db, 7, 11, "InPost_Merchant", "e").has_value());
  // A reconnection named in capitals takes over the disconnected "allegro" row.
  ASSERT_TRUE(session::mark_integration_disconnected(db, 7, 5).has_value());
  ASSERT_TRUE(integrations::record_connected_integration(db, 7, 12, "ALLEGRO", "sklep").has_value());
  auto c = conn();
  EXPECT_EQ(scalar(*c, "SELECT integration_id FROM accounts WHERE id = " + std::to_string(account)), 12);
  EXPECT_EQ(text_scalar(*c, "SELECT platform FROM accounts WHERE integration_id = 11"), "inpost_merchant");
  EXPECT_EQ(scalar(*c, "SELECT count(*) FROM accounts"), 2);
  EXPECT_EQ(text_scalar(*c, "SELECT platform FROM accounts WHERE id = " + std::to_string(account)), "allegro");
}

TEST_F(Integrations, KsefSessionOfTheOwnerIsReadAndWritten) {
  {
    auto c = conn();
    exec(*c, "INSERT INTO vestrano_accounts (id) VALUES (8);"
             "INSERT INTO ksef_credentials (id, owner_id, nip, certificate_der, certificate_expires_at, "
             "private_key_encrypted, private_key_key_id) VALUES (1, 7, '123', x'01', '2030', x'6261', 'k'), "
             "(2, 8, '123', x'01', '2030', x'02', 'k');");
  }
  session::KsefTokenPair pair{"acc", "2030-01-01T00:00:00Z", "ref", "2030-02-01T00:00:00Z"};
  ASSERT_EQ(session::save_ksef_session_tokens(db, 7, 1, pair), true);
  auto s = session::load_ksef_session(db, 7, 1).value();
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->status, "connected");
  EXPECT_EQ(s->access_token, "acc");
  EXPECT_EQ(s->refresh_token, "ref");
  auto material = session::load_ksef_credentials(db, 7, 1).value();
  ASSERT_TRUE(material.has_value());
  EXPECT_EQ(material->private_key, (Bytes{'a', 'b'}));
  // Another owner's credential is not visible and not written, either way round.
  EXPECT_FALSE(session::load_ksef_session(db, 7, 2).value().has_value());
  EXPECT_EQ(session::save_ksef_access_token(db, 7, 2, "x", "2030"), false);
  EXPECT_FALSE(session::load_ksef_session(db, 8, 1).value().has_value());
  EXPECT_FALSE(session::load_ksef_credentials(db, 8, 1).value().has_value());
  EXPECT_EQ(session::save_ksef_access_token(db, 8, 1, "x", "2030"), false);
  EXPECT_EQ(session::save_ksef_session_tokens(db, 8, 1, pair), false);
  ASSERT_TRUE(session::mark_ksef_session_rejected(db, 8, 1).has_value());
  EXPECT_EQ(session::load_ksef_session(db, 7, 1).value()->status, "connected");

  // A token KSeF handed out for owner 7's work while owner 8 signed in (or
  // nobody is signed in) is still written to owner 7's row.
  for (const char* signed_in : {"8", ""}) {
    SCOPED_TRACE(signed_in);
    {
      auto c = conn();
      exec(*c, std::string("UPDATE app_settings SET value = '") + signed_in + "' WHERE key = 'srv_owner_id'");
    }
    const std::string access = std::string("acc-") + signed_in;
    ASSERT_EQ(session::save_ksef_access_token(db, 7, 1, access, "2030-01-03T00:00:00Z"), true);
    s = session::load_ksef_session(db, 7, 1).value();
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->access_token, access);
    EXPECT_EQ(s->access_token_expires_at, "2030-01-03T00:00:00Z");
    EXPECT_EQ(s->refresh_token, "ref");
  }

  ASSERT_TRUE(session::mark_ksef_session_rejected(db, 7, 1).has_value());
  s = session::load_ksef_session(db, 7, 1).value();
  EXPECT_EQ(s->status, "error");
  EXPECT_FALSE(s->access_token.has_value());
  auto c = conn();
  EXPECT_EQ(scalar(*c, "SELECT count(*) FROM ksef_credentials WHERE access_token_encrypted IS NOT NULL"), 0);
}

}  // namespace
}  // namespace vestrano::db

#include "diagnostics/db_wiring.hpp"
#include "telemetry/secret_store.hpp"

namespace vestrano::db {
namespace {

// With the program's own secret store (the default hooks).
TEST(SessionSecrets, TokensAreStoredEncryptedAndNeverInTheClear) {
  testing::TempDir dir;
  diagnostics::install_diagnostics_db_hooks();
  auto db = *open_database_pool(dir.file("vestrano.sqlite3"));
  if (!secrets::dpapi_protect("x").has_value()) {
    // The store is still closed: nothing may be written.
    EXPECT_EQ(session::save_refreshed_session_tokens(db, "access-1", std::string_view("refresh-1")).error(),
              "err_local_database");
    auto c = get_pooled_connection(db);
    EXPECT_EQ(scalar(**c, "SELECT count(*) FROM app_settings"), 0);
  }
  ASSERT_TRUE(secrets::init_secret_store(dir.path() / "keys").has_value());
  ASSERT_TRUE(session::save_refreshed_session_tokens(db, "access-1", std::string_view("refresh-1")).has_value());
  {
    auto c = get_pooled_connection(db);
    auto stored = text_scalar(**c, "SELECT value FROM app_settings WHERE key = 'srv_access_token'");
    EXPECT_TRUE(stored.starts_with("dpapi:v1:")) << stored;
    EXPECT_EQ(stored.find("access-1"), std::string::npos);
  }
  EXPECT_EQ(session::load_session_access_token(db).value(), "access-1");
  EXPECT_EQ(session::load_session_refresh_token(db).value(), "refresh-1");
  install_db_hooks({});
}

// The failures name the secret as the store names it, and keep neither the
// secret nor the secret store's own text.
TEST_F(Integrations, KsefSecretFailuresNameTheSecretAndKeepNothingOfIt) {
  {
    auto c = conn();
    // Stored reversed (the test store): the access token reads back as "A" and a byte that is not UTF-8.
    exec(*c, "INSERT INTO ksef_credentials (id, owner_id, nip, certificate_der, certificate_expires_at, "
             "private_key_encrypted, private_key_key_id, access_token_encrypted, access_token_expires_at) "
             "VALUES (1, 7, '123', x'01', '2030', x'6261', 'k', x'FF41', '2030-01-01T00:00:00Z')");
  }
  captured.take();
  EXPECT_EQ(session::load_ksef_session(db, 7, 1).error(), "err_local_database");
  auto lines = captured.take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("access tokenu KSeF nie jest tekstem"), std::string::npos) << lines[0];

  // A secret store that refuses: the label only, nothing of its own text.
  std::vector<std::string> printed;
  DbHooks refusing;
  refusing.print_error_line = [&](std::string_view line) { printed.emplace_back(line); };
  refusing.record_error = [](std::string_view, std::string_view, std::string_view) {};
  refusing.unprotect_blob = [](const std::vector<std::uint8_t>&) -> Result<std::vector<std::uint8_t>> {
    return fail(AppError::message("CryptUnprotectData 0x8009000B"));
  };
  refusing.protect_blob = [](std::string_view) -> Result<std::vector<std::uint8_t>> {
    return fail(AppError::message("CryptProtectData 0x8009000B"));
  };
  install_db_hooks(std::move(refusing));
  EXPECT_EQ(session::load_ksef_session(db, 7, 1).error(), "err_local_database");
  EXPECT_EQ(session::load_ksef_credentials(db, 7, 1).error(), "err_local_database");
  EXPECT_EQ(session::save_ksef_access_token(db, 7, 1, "tajny-token", "2030").error(), "err_local_database");
  ASSERT_EQ(printed.size(), 3u);
  const char* labels[] = {"odszyfrowanie access tokenu KSeF", "odszyfrowanie klucza prywatnego KSeF",
                          "szyfrowanie access tokenu KSeF"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(printed[i].ends_with(labels[i])) << printed[i];
    EXPECT_EQ(printed[i].find("0x8009000B"), std::string::npos) << printed[i];
    EXPECT_EQ(printed[i].find("tajny-token"), std::string::npos) << printed[i];
  }
}

}  // namespace
}  // namespace vestrano::db
