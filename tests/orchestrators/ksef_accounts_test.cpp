// KSeF accounts: the credential files, the checks before KSeF is asked, the
// connection against the KSeF fake (stored only once KSeF handed out tokens,
// secrets never in the clear), the shown status, and the disconnection.
#include <gtest/gtest.h>

#include <fstream>

#include "core/error_codes.hpp"
#include "core/runtime.hpp"
#include "db/repository/invoices/ksef_accounts.hpp"
#include "db/sqlite.hpp"
#include "fakes/ksef_server.hpp"
#include "net/http_client.hpp"
#include "orchestrators/invoices/integration.hpp"
#include "platforms/ksef/ksef_test_support.hpp"
#include "support.hpp"

namespace vestrano::invoices {
namespace {

using namespace std::chrono_literals;
using db::invoices::KsefAccountRow;
using db::testing::exec;
using db::testing::scalar;
using db::testing::text_scalar;
using ksef::testing::KeyKind;
using ksef::testing::make_seller_credentials;
using ksef::testing::run_command;

// These tests follow a seller's credentials from files on disk to a stored account row and out
// again. The first fixture works on the repository directly, with made-up credentials, to check
// what reconnecting, disconnecting and failing do to the row. The second builds on it with real
// key pairs and a fake KSeF server: the files are checked by prepare_ksef_connect(), and only
// input that passes goes on to authentication and storage. Both look at the database with plain
// SQL, so a result is judged by what was stored as well as by what was returned.
constexpr std::string_view kOnlineUsage = "-addext keyUsage=critical,digitalSignature";
// Key usage is what tells the two kinds of certificate apart. Swapping them is refused with a
// usage error in either direction.
constexpr std::string_view kOfflineUsage = "-addext keyUsage=critical,nonRepudiation";

// Owner 1 is signed in and owner 2 merely exists, which is enough to show that one owner's calls
// do not reach the other's rows.
class KsefAccounts : public ::testing::Test {
 protected:
  // The setup sits here and not in a constructor because ASSERT macros return from the function,
  // which a constructor does not allow.
  void SetUp() override {
    rt_.start();
    auto pool = db::open_database_pool(dir_.file("vestrano.sqlite3"));
    ASSERT_TRUE(pool.has_value());
    db_ = *pool;
    db::testing::sign_in(*conn(), 1);
    exec(*conn(), "INSERT INTO vestrano_accounts (id) VALUES (2)");
  }
  // Hands the pooled connection over to the caller. Written as *conn(), it lives until the end of
  // that statement, so one-line queries give it back at once.
  db::PooledConnection conn() {
    auto c = db::get_pooled_connection(db_);
    EXPECT_TRUE(c.has_value());
    return std::move(*c);
  }
  std::int64_t count(std::string_view sql) { return scalar(*conn(), sql); }
  std::string text(std::string_view sql) { return text_scalar(*conn(), sql); }

  // Derives the certificate, serial and secrets from one suffix: "b" gives SERb, key-b, refresh-b
  // and access-b. Two accounts with one NIP can then be told apart, and the fixed prefixes are
  // what the search for readable secrets looks for.
  db::invoices::NewKsefAccount account(std::string nip, std::string suffix) {
    return {std::move(nip), "der-" + suffix, "SER" + suffix, "2030-01-01T00:00:00Z", "key-" + suffix,
            "refresh-" + suffix, "2030-01-01T00:00:00Z", "access-" + suffix, "2029-01-01T00:00:00Z"};
  }
  // Returns -1 when storing fails, so the test goes on with an id that matches no row. The error
  // text is built only if the expectation fails.
  std::int64_t upsert(std::int64_t owner, const db::invoices::NewKsefAccount& a) {
    auto c = conn();
    auto id = db::invoices::upsert_ksef_account(*c, owner, a);
    EXPECT_TRUE(id.has_value()) << id.error().full_text();
    return id.value_or(-1);
  }
  // Adds a sales invoice for owner 1. Only an accepted one gets a KSeF number and a storage date:
  // FV/3 becomes K-FV/3, while for other statuses the CASE has no ELSE and yields NULL.
  void add_invoice(std::int64_t account, std::string_view status, std::string_view number) {
    auto c = conn();
    auto r = c->execute(
        "INSERT INTO ksef_invoice (owner_id, credential_id, subject, invoice_type, invoice_number, issue_date, "
        "net_minor, gross_minor, currency, vat_minor, invoicing_mode, status, created_at, ksef_number, "
        "permanent_storage_date) VALUES (1, ?1, 'sales', 'Vat', ?2, '2026-01-02', 100, 123, 'PLN', 23, 'online', ?3, "
        "'2026-01-02T00:00:00Z', CASE WHEN ?3 = 'accepted' THEN 'K-' || ?2 END, "
        "CASE WHEN ?3 = 'accepted' THEN '2026-01-02T00:00:00Z' END)",
        {account, number, status});
    ASSERT_TRUE(r.has_value()) << r.error().full_text();
  }

  // Declared before db_, so the folder is removed after the pool has been destroyed.
  db::testing::TempDir dir_;
  db::testing::CapturedLines lines_;
  Runtime rt_{1, 2};
  db::Db db_;
};

TEST_F(KsefAccounts, ConnectingAgainRefreshesTheSameRowAndKeepsOfflineAndCursors) {
  const auto id = upsert(1, account("5265877635", "a"));
  {
    auto c = conn();
    auto stored = db::invoices::store_ksef_offline_certificate(
        *c, id, 1, {"offline-der", "OFF1", "2031-01-01T00:00:00Z", "offline-key"});
    // Two things must hold: the call did not fail, and it reported true.
    ASSERT_TRUE(stored.has_value() && *stored);
  }
  // Sets a cursor and an error status by hand, so that reconnecting can be seen to keep the first
  // and clear the second.
  exec(*conn(), "UPDATE ksef_credentials SET invoices_sync_cursor = 'c1', status = 'error'");
  EXPECT_EQ(upsert(1, account("5265877635", "b")), id);
  // The four columns are joined without a separator: connected, SERb from the new certificate, the
  // kept cursor c1 and the kept offline serial OFF1.
  EXPECT_EQ(text("SELECT status || certificate_serial || invoices_sync_cursor || offline_certificate_serial "
                 "FROM ksef_credentials"),
            "connectedSERbc1OFF1");
  // Secrets are protected blobs, never the plain bytes.
  for (const char* column : {"private_key_encrypted", "refresh_token_encrypted", "access_token_encrypted",
                             "offline_private_key_encrypted"}) {
    SCOPED_TRACE(column);
    // instr gives a position from 1, or 0 when the text is absent, so the count is of rows where a
    // secret's prefix can be read.
    const std::string sql = std::string("SELECT count(*) FROM ksef_credentials WHERE instr(CAST(") + column +
                            " AS TEXT), 'key-') > 0 OR instr(CAST(" + column + " AS TEXT), 'refresh-') > 0 " +
                            "OR instr(CAST(" + column + " AS TEXT), 'access-') > 0";
    EXPECT_EQ(count(sql), 0);
  }
  // Two equal key ids stand side by side here, one for the online private key and one for the
  // offline one.
  EXPECT_EQ(text("SELECT private_key_key_id || offline_private_key_key_id FROM ksef_credentials"), "dpapi:v1dpapi:v1");
  // Another owner's NIP is another row; the list shows the owner's own only.
  EXPECT_NE(upsert(2, account("5265877635", "c")), id);
  auto c = conn();
  auto listed = db::invoices::load_ksef_accounts(*c, 1);
  ASSERT_TRUE(listed.has_value());
  // Owner 2 now has a row for the same NIP, so a list without the owner filter would hold two
  // entries.
  EXPECT_EQ(*listed, (std::vector<KsefAccountRow>{{id, "5265877635", db::invoices::KsefAccountStatus::Connected,
                                                   "2030-01-01T00:00:00Z"}}));
}

// One invoice in each of three states shows the rule: processing blocks the disconnection, a draft
// is deleted with it, and an accepted one is kept.
TEST_F(KsefAccounts, DisconnectionRefusesUnsentInvoicesThenBlanksTheRowAndDropsDrafts) {
  const auto id = upsert(1, account("5265877635", "a"));
  add_invoice(id, "processing", "FV/1");
  add_invoice(id, "draft", "FV/2");
  add_invoice(id, "accepted", "FV/3");
  // Turns the result into text, with an empty string for success, so each attempt can be compared
  // in one line.
  auto disconnect = [&](std::int64_t owner, std::int64_t account_id) {
    auto c = conn();
    auto done = db::invoices::disconnect_ksef_account(*c, owner, account_id, "2026-02-01T10:00:00Z");
    return done ? std::string() : done.error().full_text();
  };
  EXPECT_EQ(disconnect(1, id), err::ksef_account_has_unsent);
  // The refusal leaves everything as it was: the row is still connected with its certificate, and
  // even the draft is among the 3 invoices.
  EXPECT_EQ(count("SELECT count(*) FROM ksef_credentials WHERE disconnected_at IS NULL AND length(certificate_der) > 0"),
            1);
  EXPECT_EQ(count("SELECT count(*) FROM ksef_invoice"), 3);

  // A rejected invoice is no longer waiting for an answer, so it stops blocking and is kept
  // afterwards.
  exec(*conn(), "UPDATE ksef_invoice SET status = 'rejected' WHERE invoice_number = 'FV/1'");
  EXPECT_EQ(disconnect(2, id), err::integration_unknown_account);  // another owner's id
  EXPECT_EQ(disconnect(1, id), "");
  // An account already disconnected answers like an unknown one, so a repeated call does not
  // overwrite the first disconnection time.
  EXPECT_EQ(disconnect(1, id), err::integration_unknown_account);
  // The inner query sorts first, so the joined list has a fixed order. FV/2, the draft, is gone.
  EXPECT_EQ(text("SELECT group_concat(invoice_number, ',') FROM (SELECT invoice_number FROM ksef_invoice "
                 "ORDER BY invoice_number)"),
            "FV/1,FV/3");
  // coalesce returns the first value that is not NULL, so "none" proves that both tokens and the
  // serial were cleared. The certificate becomes an empty blob, not NULL, as a NULL length would
  // turn the whole text into NULL. The NIP stays, which lets the row be found on reconnecting.
  EXPECT_EQ(text("SELECT disconnected_at || '|' || length(certificate_der) || '|' || private_key_key_id || '|' || "
                 "coalesce(refresh_token_encrypted, access_token_encrypted, certificate_serial, 'none') || '|' || nip "
                 "FROM ksef_credentials"),
            "2026-02-01T10:00:00Z|0||none|5265877635");
  auto c = conn();
  EXPECT_TRUE(db::invoices::load_ksef_accounts(*c, 1).value().empty());
  // Connecting the NIP again brings the same row (and its invoices) back.
  EXPECT_EQ(upsert(1, account("5265877635", "b")), id);
  EXPECT_EQ(count("SELECT count(*) FROM ksef_credentials WHERE disconnected_at IS NULL"), 1);
}

TEST_F(KsefAccounts, FailedProtectionWritesNothingAndIsADatabaseFailure) {
  db::DbHooks hooks = db::db_hooks();
  // Makes each attempt to protect a secret fail, while the other hooks keep their current
  // behaviour.
  hooks.protect_blob = [](std::string_view) -> Result<std::vector<std::uint8_t>> {
    return fail(AppError::message("os said no"));
  };
  db::install_db_hooks(hooks);
  auto c = conn();
  auto id = db::invoices::upsert_ksef_account(*c, 1, account("5265877635", "a"));
  ASSERT_FALSE(id.has_value());
  // The error names the step that failed, protecting the private key, and not the hook's own
  // message.
  EXPECT_EQ(id.error().full_text(), "szyfrowanie klucza prywatnego KSeF");
  // Callers are given the general database code in place of the detailed text.
  EXPECT_EQ(db::map_db_task_error("invoices/ksef/connect", id.error()), err::local_database);
  EXPECT_EQ(count("SELECT count(*) FROM ksef_credentials"), 0);
}

TEST_F(KsefAccounts, UnknownStoredStatusFailsTheList) {
  upsert(1, account("5265877635", "a"));
  // Switches off CHECK constraints for the connection it runs on, so that a status the program
  // does not know can be written.
  exec(*conn(), "PRAGMA ignore_check_constraints = ON");
  exec(*conn(), "UPDATE ksef_credentials SET status = 'paused'");
  auto c = conn();
  auto listed = db::invoices::load_ksef_accounts(*c, 1);
  // One unreadable row fails the whole list; it is neither skipped nor shown under some other
  // status.
  ASSERT_FALSE(listed.has_value());
  EXPECT_NE(listed.error().full_text().find("nieznany status konta KSeF w bazie danych: paused"), std::string::npos);
  EXPECT_EQ(db::map_db_task_error("invoices/ksef/accounts", listed.error()), err::local_database);
}

// The shown status is worked out from the stored one, the certificate's expiry and the current
// time, with the time passed in so that the boundary can be tested to the second.
TEST(KsefAccountStatusShown, ErrorWhenStoredSoOrCertificateNotValidAfterNow) {
  const UtcTime now = *parse_rfc3339("2026-03-01T12:00:00Z");
  struct Case {
    db::invoices::KsefAccountStatus stored;
    std::string expires;
    db::invoices::KsefAccountStatus shown;
  } cases[] = {
      {db::invoices::KsefAccountStatus::Connected, "2026-03-01T12:00:01Z", db::invoices::KsefAccountStatus::Connected},
      {db::invoices::KsefAccountStatus::Connected, "2026-03-01T12:00:00Z", db::invoices::KsefAccountStatus::Error},
      {db::invoices::KsefAccountStatus::Connected, "not a time", db::invoices::KsefAccountStatus::Error},
      {db::invoices::KsefAccountStatus::Error, "2030-01-01T00:00:00Z", db::invoices::KsefAccountStatus::Error},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expires);
    EXPECT_EQ(shown_ksef_account_status(c.stored, c.expires, now), c.shown);
  }
  // The NIP becomes the account name in the general list of integrations, and the status is
  // written in capitals.
  KsefIntegration integration = ksef_integration({5, "1234563218", cases[0].stored, "2026-03-01T12:00:01Z"}, now);
  EXPECT_EQ(json::write_text(integration),
            R"({"id":5,"platform":"ksef","accountName":"1234563218","externalAccountId":null,"status":"CONNECTED"})");
  // A certificate that expired in 2020 turns a stored Connected into ERROR, while the date itself
  // is passed on as stored.
  EXPECT_EQ(json::write_text(ksef_account_info({5, "1234563218", cases[0].stored, "2020-01-01T00:00:00Z"}, now)),
            R"({"id":5,"nip":"1234563218","status":"ERROR","certificateExpiresAt":"2020-01-01T00:00:00Z"})");
}

TEST(KsefCredentialFiles, RegularFilesOfOneByteTo64KiB) {
  db::testing::TempDir dir;
  auto write = [&](const std::string& name, std::size_t size) {
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before its path is used.
    std::ofstream(dir.file(name), std::ios::binary) << std::string(size, 'x');
    return dir.file(name);
  };
  // Both limits are tested from each side: 0 bytes fails and 1 passes, 65536 passes and 65537
  // fails. A directory and a missing path fail as well.
  struct Case {
    std::string path;
    bool read;
  } cases[] = {{write("empty", 0), false},        {write("one", 1), true},
               {write("limit", 65536), true},     {write("over", 65537), false},
               {dir.path().string(), false},       {dir.file("missing"), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The caller supplies the error code, which lets one reader serve certificate and key files
    // with different errors.
    auto bytes = read_credential_file(c.path, "err_code");
    EXPECT_EQ(bytes.has_value(), c.read);
    if (!bytes) {
      EXPECT_EQ(bytes.error(), "err_code");
    }
  }
}

// Adds real certificates and a KSeF fake to the account database, so the whole connection can run
// from files to stored row.
class KsefConnect : public KsefAccounts {
 protected:
  void SetUp() override {
    KsefAccounts::SetUp();
    online_ = make_seller_credentials(files_, "online", KeyKind::Ec, kOnlineUsage);
    offline_ = make_seller_credentials(files_, "offline", KeyKind::Ec, kOfflineUsage);
    auto made = ksef::new_ksef_api_client(http::make_curl_client({}), fake_.api_base_url(), std::nullopt);
    ASSERT_TRUE(made.has_value());
    client_ = std::move(*made);
    // Waiting between status checks is cut to a millisecond, which keeps the timeout case short.
    client_.poll_interval = 1ms;
  }
  // The default NIP is deliberately untidy: prefix, space and dashes have to be removed to give
  // 5265877635. The optional fields left empty are the key password and everything about the
  // offline certificate.
  KsefConnectFiles files(std::string nip = "pl 526-587-76-35") {
    return {std::move(nip), online_.certificate_path, online_.key_path, std::nullopt, std::nullopt, std::nullopt,
            std::nullopt};
  }
  // Runs the checks alone, without KSeF or the database, and gives an empty string when they pass.
  // The time can be set to test expiry.
  std::string prepare_error(const KsefConnectFiles& f, UtcTime now = now_utc()) {
    auto prepared = prepare_ksef_connect(f, now);
    return prepared ? std::string() : prepared.error();
  }
  // Input that fails the checks returns here, before any request is made. The prepared credentials
  // are moved into the connection, which stores them for owner 1.
  Expected<KsefIntegration, std::string> connect(const KsefConnectFiles& f) {
    auto input = prepare_ksef_connect(f, now_utc());
    if (!input) return std::unexpected(input.error());
    return block_on(
        rt_.io(), connect_ksef_integration(client_, db_, rt_.blocking(), 1, std::move(*input), "invoices/ksef/connect"));
  }

  ksef::testing::TempFolder files_;
  ksef::testing::SellerCredentials online_, offline_;
  // Declared before client_, so the server outlives the client that talks to it.
  fakes::FakeKsefServer fake_;
  ksef::KsefApiClient client_;
};

TEST_F(KsefConnect, ChecksRunInOrderAndTheFirstFailureIsAnswered) {
  // Starts from valid files each time, so a case differs from a working connection only by its own
  // change.
  auto with = [&](auto change) {
    auto f = files();
    change(f);
    return f;
  };
  const std::string encrypted = files_.file("encrypted.key");
  // Encrypts the online key itself, so the two password cases still match the online certificate
  // and differ only in whether the password is given.
  ASSERT_EQ(run_command("openssl pkcs8 -topk8 -in " + online_.key_path + " -out " + encrypted +
                        " -passout pass:sekret -v2 aes-256-cbc")
                .exit_code,
            0);
  const std::string empty = files_.file("empty");
  std::ofstream(empty).flush();
  // A case with two defects shows the order: with an empty certificate and a missing key, the
  // certificate error is the answer. An offline certificate and key must come together; either one
  // alone is refused with the error of the absent half.
  struct Case {
    std::string name;
    KsefConnectFiles files;
    std::string error;
  } cases[] = {
      {"nip with wrong check digit", files("5265877636"), "err_ksef_nip_invalid"},
      {"empty certificate before the key is read",
       with([&](auto& f) { f.certificate_path = empty, f.key_path = files_.file("none"); }), "err_ksef_certificate_file"},
      {"missing key", with([&](auto& f) { f.key_path = files_.file("none"); }), "err_ksef_key_file"},
      {"offline certificate used as the online one", with([&](auto& f) { f.certificate_path = offline_.certificate_path; }),
       "err_ksef_certificate_usage"},
      {"key of another certificate", with([&](auto& f) { f.key_path = offline_.key_path; }), "err_ksef_key_mismatch"},
      {"encrypted key without its password", with([&](auto& f) { f.key_path = encrypted; }), "err_ksef_key_password"},
      {"encrypted key with its password",
       with([&](auto& f) { f.key_path = encrypted, f.key_password = "sekret"; }), ""},
      {"offline certificate without its key",
       with([&](auto& f) { f.offline_certificate_path = offline_.certificate_path; }), "err_ksef_offline_key_file"},
      {"offline key without its certificate", with([&](auto& f) { f.offline_key_path = offline_.key_path; }),
       "err_ksef_offline_certificate_file"},
      {"online certificate as the offline one",
       with([&](auto& f) { f.offline_certificate_path = online_.certificate_path, f.offline_key_path = online_.key_path; }),
       "err_ksef_offline_certificate_usage"},
      {"offline key of another certificate",
       with([&](auto& f) { f.offline_certificate_path = offline_.certificate_path, f.offline_key_path = online_.key_path; }),
       "err_ksef_offline_key_mismatch"},
      {"offline pair",
       with([&](auto& f) {
         f.offline_certificate_path = offline_.certificate_path, f.offline_key_path = offline_.key_path;
       }),
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(prepare_error(c.files), c.error);
  }
  // An Offline certificate whose end of validity is now counts as expired.
  auto both = with([&](auto& f) {
    f.offline_certificate_path = offline_.certificate_path, f.offline_key_path = offline_.key_path;
  });
  auto prepared = prepare_ksef_connect(both, now_utc());
  ASSERT_TRUE(prepared.has_value());
  // The expiry is read back from the generated certificate, so the boundary does not depend on
  // when the test runs.
  const UtcTime end = *parse_rfc3339(prepared->offline->expires_at);
  EXPECT_EQ(prepare_error(both, end), "err_ksef_offline_certificate_expired");
  // One second earlier the same files pass, so validity ends exactly at the stated time.
  EXPECT_EQ(prepare_error(both, end - 1s), "");
  EXPECT_EQ(prepared->nip, "5265877635");
}

TEST_F(KsefConnect, StoresTheAccountOnlyAfterKsefHandedOutTokens) {
  // The first answer, 100, makes the client ask again; 200 then ends the authentication, so the
  // repeated check is covered too.
  fake_.script_auth_statuses({100, 200});
  auto f = files();
  f.offline_certificate_path = offline_.certificate_path;
  f.offline_key_path = offline_.key_path;
  auto connected = connect(f);
  ASSERT_TRUE(connected.has_value()) << connected.error();
  EXPECT_EQ(connected->accountName, "5265877635");
  EXPECT_EQ(connected->status, db::invoices::KsefAccountStatus::Connected);
  EXPECT_EQ(fake_.authenticated_nips(), std::vector<std::string>{"5265877635"});
  // One row must meet all the conditions at once: right owner and cleaned NIP, both tokens, the
  // offline certificate, and an expiry time ending in Z.
  EXPECT_EQ(count("SELECT count(*) FROM ksef_credentials WHERE owner_id = 1 AND nip = '5265877635' AND "
                  "refresh_token_encrypted IS NOT NULL AND access_token_encrypted IS NOT NULL AND "
                  "offline_certificate_der IS NOT NULL AND access_token_expires_at LIKE '%Z'"),
            1);
  EXPECT_EQ(count("SELECT count(*) FROM ksef_credentials WHERE instr(CAST(access_token_encrypted AS TEXT), "
                  "'access-') > 0 OR instr(CAST(refresh_token_encrypted AS TEXT), 'refresh-') > 0"),
            0);
}

TEST_F(KsefConnect, DemoSellerCredentialsOfTheFakesConnect) {
  // The fake writes its own demo files, and they have to pass the same usage and key checks as a
  // seller's files.
  ASSERT_TRUE(fakes::FakeKsefServer::write_seller_credentials(files_.path().string(), "demo", "5252248481"));
  KsefConnectFiles demo{"5252248481",          files_.file("demo.crt"),         files_.file("demo.key"), std::nullopt,
                        files_.file("demo-offline.crt"), files_.file("demo-offline.key"), std::nullopt};
  auto connected = connect(demo);
  ASSERT_TRUE(connected.has_value()) << connected.error();
  EXPECT_EQ(connected->status, db::invoices::KsefAccountStatus::Connected);
  EXPECT_EQ(count("SELECT count(*) FROM ksef_credentials WHERE offline_certificate_der IS NOT NULL"), 1);
}

// The account must not be stored before authentication has succeeded, whether KSeF refuses or
// never finishes.
TEST_F(KsefConnect, RefusedOrUnfinishedAuthenticationStoresNothing) {
  struct Case {
    std::vector<int> statuses;
    std::string error;
  } cases[] = {
      {{100, 415}, "KSeF: Uwierzytelnianie zakończone niepowodzeniem: Scripted refusal."},
      {std::vector<int>(31, 100), "err_ksef_auth_timeout"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    fake_.script_auth_statuses(c.statuses);
    auto connected = connect(files());
    ASSERT_FALSE(connected.has_value());
    EXPECT_EQ(connected.error(), c.error);
    // Both cases share one database, so a row left by the first would also show up in the second.
    EXPECT_EQ(count("SELECT count(*) FROM ksef_credentials"), 0);
  }
}

}  // namespace
}  // namespace vestrano::invoices
