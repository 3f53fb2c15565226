// The KSeF commands over the real transport, with the program pointed at the
// fake KSeF and without a window of its own: the credential files travel as
// uploads, the account is listed in both shapes, its invoices are mirrored by
// a background run with its events, and the account is disconnected.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <vector>

#include <fmt/format.h>

#include "core/json/json.hpp"
#include "db/pool.hpp"
#include "db/sqlite.hpp"
#include "env_override.hpp"
#include "fakes/ksef_server.hpp"
#include "fakes/nbp_server.hpp"
#include "integration/answer_after_sign_in.hpp"
#include "integration/fake_vendor_session.hpp"
#include "integration/harness.hpp"
#include "invoice_xml/drafts/draft_samples.hpp"
#include "invoice_xml/drafts/order_invoice_inputs.hpp"
#include "shell/plugins.hpp"

namespace vestrano::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr const char* kNip = "5252248481";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

TestApp::Options without_window() {
  TestApp::Options options;
  options.adjust = [](app::AppOptions& app) { app.dialogs = std::make_shared<shell::NoDisplayDialogs>(); };
  return options;
}

// The environment is set before the program starts, so members are ordered.
// `with_vendor`: the program talks to the fake vendor server too, signed in
// there as the seller.
class KsefCommands : public ::testing::Test {
 protected:
  explicit KsefCommands(bool with_vendor = false) {
    env_.set("VESTRANO_KSEF_API_URL", ksef_.api_base_url());
    env_.set("VESTRANO_KSEF_QR_URL", ksef_.origin() + "/qr");
    env_.set("VESTRANO_NBP_URL", nbp_.origin());
    if (with_vendor) use_fake_vendor(env_, vendor_, 1);
    app_ = std::make_unique<TestApp>(without_window());
    if (with_vendor) save_vendor_session(*app_, vendor_, 1);
    app_->sign_in_owner("1");
    client_ = app_->client();
    fs::create_directories(files_);
    EXPECT_TRUE(fakes::FakeKsefServer::write_seller_credentials(files_.string(), "seller", kNip));
  }
  ~KsefCommands() override {
    std::error_code ec;
    fs::remove_all(files_, ec);
  }

  std::string upload(const std::string& body) { return upload_through_page(*app_, *client_, body); }

  static Json connect_args(const std::string& certificate, const std::string& key) {
    return Json{{"nip", kNip},
                {"certificatePath", certificate},
                {"privateKeyPath", key},
                {"keyPassword", ""},
                {"offlineCertificatePath", ""},
                {"offlinePrivateKeyPath", ""},
                {"offlineKeyPassword", ""}};
  }

  Json call(const std::string& command, Json args = Json::object()) {
    auto answer = client_->invoke(command, std::move(args));
    EXPECT_TRUE(answer.ok) << command << ": " << answer.value.dump();
    return answer.value;
  }

  // Connects the seller's account from uploaded files; answers its id.
  std::int64_t connect() {
    auto connected = call("connect_ksef", connect_args(upload(read_file(files_ / "seller.crt")),
                                                       upload(read_file(files_ / "seller.key"))));
    return connected.value("id", std::int64_t{0});
  }

  // Seeds `count` accepted invoices of the seller at KSeF and mirrors them
  // with a sync of `account`; gives the sync's end event.
  std::optional<Json> mirror_invoices(std::int64_t account, int count) {
    ksef_.seed_accepted_invoices(kNip, count);
    client_->listen("invoices-sync-end");
    EXPECT_TRUE(call("invoices_sync", {{"accountId", account}}).is_null());
    return client_->next_event("invoices-sync-end");
  }

  void exec(const std::string& sql) {
    auto conn = db::get_pooled_connection(app_->shell().state().try_get<db::PoolState>());
    ASSERT_TRUE(conn);
    auto done = (*conn)->execute_batch(sql);
    ASSERT_TRUE(done) << done.error().full_text() << "\n" << sql;
  }

  // The first page of the account's accepted sales invoices.
  Json accepted_sales(std::int64_t account) {
    const Json params = {{"accountId", account},  {"subject", "sales"}, {"invoiceTypes", {"Vat"}},
                         {"status", "accepted"}, {"search", ""},       {"pageSize", 20},
                         {"pageIndex", 0}};
    return call("get_invoices_page", {{"params", params}});
  }

  fakes::FakeKsefServer ksef_;
  fakes::FakeNbpServer nbp_;
  fakes::FakeVendorServer vendor_;
  EnvOverride env_;
  fs::path files_ = fs::temp_directory_path() / fmt::format("vestrano-ksef-commands-{}", ::testing::UnitTest::GetInstance()->random_seed());
  std::unique_ptr<TestApp> app_;
  std::unique_ptr<Client> client_;
};

TEST_F(KsefCommands, WithoutAWindowTheCredentialFilesTravelAsUploads) {
  // Every try uploads the files again: a connect removes the uploads it was given.
  auto certificate = [&] { return upload(read_file(files_ / "seller.crt")); };
  auto key = [&] { return upload(read_file(files_ / "seller.key")); };
  const std::string gone = "upload:" + std::string(64, 'd');

  // An upload that is gone reads as the file that cannot be read, before KSeF is asked.
  struct Case {
    const char* what;
    std::function<Json()> args;
    const char* code;
  };
  const Case refused[] = {
      {"certificate gone", [&] { return connect_args(gone, key()); }, "err_ksef_certificate_file"},
      {"key gone", [&] { return connect_args(certificate(), gone); }, "err_ksef_key_file"},
      {"offline certificate gone",
       [&] {
         auto args = connect_args(certificate(), key());
         args["offlineCertificatePath"] = gone;
         args["offlinePrivateKeyPath"] = key();
         return args;
       },
       "err_ksef_offline_certificate_file"},
  };
  for (const auto& c : refused) {
    auto answer = client_->invoke("connect_ksef", c.args());
    EXPECT_FALSE(answer.ok) << c.what;
    EXPECT_EQ(answer.value, c.code) << c.what;
  }
  EXPECT_TRUE(ksef_.authenticated_nips().empty());
  // What those tries were given is gone from the upload folder.
  std::size_t left = 0;
  std::error_code ec;
  for (fs::directory_iterator it(app_->data_dir() / "local" / "transfers", ec), end; !ec && it != end; it.increment(ec))
    ++left;
  EXPECT_EQ(left, 0u);

  auto connected = call("connect_ksef", connect_args(certificate(), key()));
  EXPECT_EQ(connected["platform"], "ksef");
  EXPECT_EQ(connected["accountName"], kNip);
  EXPECT_EQ(connected["status"], "CONNECTED");
  EXPECT_EQ(ksef_.authenticated_nips(), std::vector<std::string>{kNip});

  auto integrations = call("list_ksef_integrations");
  ASSERT_EQ(integrations.size(), 1u);
  EXPECT_EQ(integrations[0]["id"], connected["id"]);
  auto accounts = call("list_ksef_accounts");
  ASSERT_EQ(accounts.size(), 1u);
  EXPECT_EQ(accounts[0]["nip"], kNip);
  EXPECT_EQ(accounts[0]["status"], "CONNECTED");
}

TEST_F(KsefCommands, SyncMirrorsTheAccountsInvoicesWithItsEventsThenTheAccountIsDisconnected) {
  const auto account = connect();
  ASSERT_GT(account, 0);
  auto end = mirror_invoices(account, 25);
  ASSERT_TRUE(end.has_value()) << "no end event";
  EXPECT_EQ((*end)["data"]["added"], 25) << end->dump();
  auto status = call("invoices_sync_status");
  EXPECT_EQ(status["running"], false);
  EXPECT_EQ(status["summary"]["added"], 25) << status.dump();

  auto page = accepted_sales(account);
  EXPECT_EQ(page["total"], 25) << page.dump();
  EXPECT_EQ(page["rows"].size(), 20u);
  EXPECT_EQ(page["pendingCount"], 0);

  // An invoice read from KSeF was never sent from here: it has no UPO here.
  const std::string mirrored = page["rows"][0]["id"];
  auto upo = client_->invoke("download_invoice_upo", {{"invoiceId", mirrored}});
  EXPECT_FALSE(upo.ok) << upo.value.dump();

  EXPECT_TRUE(call("disconnect_ksef", {{"id", account}}).is_null());
  EXPECT_EQ(call("list_ksef_accounts"), Json::array());
}

// An invoice shown after KSeF sent its XML, while another seller signed in,
// is not shown to that seller's page: its download, the details, and the
// source of a correction (the download and the correction fetch the XML
// while none is stored yet; the download stores none).
TEST_F(KsefCommands, AnInvoiceAnsweredAfterAnotherSellerSignedInTellsThemNothing) {
  const auto account = connect();
  ASSERT_GT(account, 0);
  ASSERT_TRUE(mirror_invoices(account, 1).has_value()) << "no end event";
  const std::string id = accepted_sales(account)["rows"][0]["id"];

  struct Case {
    const char* command;
    Json args;
  };
  const Case cases[] = {
      {"download_invoice_xml", {{"invoiceId", id}}},
      {"get_invoice_correction_source", {{"invoiceId", id}}},
      {"get_invoice_details", {{"invoiceId", id}, {"refresh", true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    app_->sign_in_owner("1");
    auto hold = ksef_.hold_reply("GET /invoices/ksef/{ksefNumber}");
    expect_nothing_told_after_sign_in(*app_, hold, "2", [&] { return client_->invoke(c.command, c.args); });
  }
}

// The receipt (UPO) of an invoice sent to KSeF, given after another seller
// signed in, is not offered to that seller's page.
TEST_F(KsefCommands, AReceiptAnsweredAfterAnotherSellerSignedInTellsThemNothing) {
  const auto account = connect();
  ASSERT_GT(account, 0);
  const auto draft = Json::parse(json::write_text(invoice_xml::drafts::testing::plain_draft()));
  const auto issued = call("issue_invoice_online", {{"accountId", account}, {"draft", draft}});
  ASSERT_TRUE(issued.is_string()) << issued.dump();
  auto hold = ksef_.hold_reply("GET /sessions/{referenceNumber}/invoices/ksef/{ksefNumber}/upo");
  expect_nothing_told_after_sign_in(
      *app_, hold, "2", [&] { return client_->invoke("download_invoice_upo", {{"invoiceId", issued}}); });
}

// An account KSeF lets in after another seller signed in is kept for the
// seller who connected it, and the answer tells the one signed in now
// nothing of it (its NIP, its id).
TEST_F(KsefCommands, AnAccountConnectedAfterAnotherSellerSignedInIsKeptForTheOneWhoConnectedIt) {
  const auto certificate = upload(read_file(files_ / "seller.crt"));
  const auto key = upload(read_file(files_ / "seller.key"));
  auto hold = ksef_.hold_reply("POST /auth/token/redeem");
  expect_nothing_told_after_sign_in(
      *app_, hold, "2", [&] { return client_->invoke("connect_ksef", connect_args(certificate, key)); });
  EXPECT_EQ(call("list_ksef_accounts"), Json::array());
  app_->sign_in_owner("1");
  auto accounts = call("list_ksef_accounts");
  ASSERT_EQ(accounts.size(), 1u);
  EXPECT_EQ(accounts[0]["nip"], kNip);
}

// An order's invoice issued once NBP gave its rate, after another seller
// signed in, is kept for the seller who issued it (linked to their order),
// and the answer tells the seller signed in now nothing of it (its number,
// its date).
TEST_F(KsefCommands, AnOrderInvoiceIssuedAfterAnotherSellerSignedInIsKeptForTheOneWhoIssuedIt) {
  ASSERT_GT(connect(), 0);
  exec(std::string("INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES (1, 1, 'allegro', "
                   "'sklep'); INSERT INTO invoice_sellers (id, owner_id, nip, name, street, postal_code, city) VALUES "
                   "(1, 1, '") + kNip + "', 'Sklep Ania', 'Polna 1', '00-001', 'Warszawa'); "
       "INSERT INTO orders (id, owner_id, account_id, external_id, ordered_at, status, courier_name, customer_name, "
       "customer_city, amount_minor, currency) SELECT 43, 1, id, 'E-43', '2025-06-09T10:00:00.000Z', 'to-ship', "
       "'InPost', 'Jan', 'Kraków', 7496, 'EUR' FROM accounts WHERE platform = 'allegro'; "
       "INSERT INTO order_details (order_id, owner_id, external_order_id, delivery_method, delivery_cost_minor, "
       "delivery_name, delivery_street, delivery_postal_code, delivery_city, delivery_country, payment_status, "
       "payment_method, paid_at) VALUES (43, 1, 'ALG-43', 'Paczkomat', 1290, 'Jan', 'Leśna 2', '30-001', 'Kraków', "
       "'PL', 'paid', 'ONLINE', '2025-06-09T10:05:00.000Z'); "
       "INSERT INTO order_items (order_id, offer_id, offer_name, sku, quantity, unit_price_minor) VALUES (43, 'of-1', "
       "'Kubek ceramiczny', 'KUB-1', 3, 1999)");
  invoice_xml::drafts::OrderInvoiceBuyer buyer;
  buyer.company = "Firma Kowalski";
  buyer.taxId = "1234563218";
  buyer.address = {"Jan Kowalski", "Leśna 2", "30-001", "Kraków", "PL"};
  invoice_xml::drafts::OrderInvoiceVat vat;
  vat.lines = {{"of-1", "23", std::nullopt}};
  vat.delivery = invoice_xml::drafts::OrderInvoiceRate{"23", std::nullopt};
  const Json args = {{"orderId", "43"},
                     {"sellerId", 1},
                     {"buyer", Json::parse(json::write_text(buyer))},
                     {"vat", Json::parse(json::write_text(vat))},
                     {"mode", "online"}};

  auto hold = nbp_.hold_next_reply();
  expect_nothing_told_after_sign_in(*app_, hold, "2", [&] { return client_->invoke("send_order_invoice", args); });
  EXPECT_EQ(call("get_order_invoice", {{"orderId", "43"}}), nullptr);
  app_->sign_in_owner("1");
  auto issued = call("get_order_invoice", {{"orderId", "43"}});
  ASSERT_TRUE(issued.is_object()) << issued.dump();
  EXPECT_EQ(issued["status"], "draft") << issued.dump();  // an online invoice waits to be sent
}

// A token KSeF hands out for a seller's press while another seller signs in
// is kept for the seller who pressed: back in, their next download needs no
// new refresh or sign-in. Both ways to a new token: the access token
// refreshed, and a whole sign-in once KSeF refused the refresh token.
TEST_F(KsefCommands, ATokenRefreshedAfterAnotherSellerSignedInIsKeptForTheSellerWhoPressed) {
  const auto account = connect();
  ASSERT_GT(account, 0);
  ASSERT_TRUE(mirror_invoices(account, 1).has_value()) << "no end event";
  const std::string id = accepted_sales(account)["rows"][0]["id"];
  const Json args = {{"invoiceId", id}};

  struct Case {
    const char* name;
    bool refresh_refused;
    const char* held;
  };
  const Case cases[] = {
      {"access token refreshed", false, "POST /auth/token/refresh"},
      {"signed in again", true, "POST /auth/token/redeem"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app_->sign_in_owner("1");
    ksef_.expire_access_tokens();
    if (c.refresh_refused) ksef_.script("POST /auth/token/refresh", {401});
    auto hold = ksef_.hold_reply(c.held);
    expect_nothing_told_after_sign_in(*app_, hold, "2", [&] { return client_->invoke("download_invoice_xml", args); });

    app_->sign_in_owner("1");
    const int refreshes = ksef_.count("POST /auth/token/refresh");
    const int sign_ins = ksef_.count("POST /auth/token/redeem");
    auto again = client_->invoke("download_invoice_xml", args);
    EXPECT_TRUE(again.ok) << again.value.dump();
    EXPECT_EQ(ksef_.count("POST /auth/token/refresh"), refreshes);
    EXPECT_EQ(ksef_.count("POST /auth/token/redeem"), sign_ins);
  }
}

// An invoice issued online while another seller signs in is kept for the
// seller who issued it, and the answer (its id) tells the seller signed in
// now nothing of it.
TEST_F(KsefCommands, AnInvoiceIssuedOnlineAfterAnotherSellerSignedInTellsThemNothing) {
  const auto account = connect();
  ASSERT_GT(account, 0);
  const auto draft = Json::parse(json::write_text(invoice_xml::drafts::testing::plain_draft()));
  auto hold = ksef_.hold_reply("POST /sessions/online/{referenceNumber}/invoices");
  expect_nothing_told_after_sign_in(*app_, hold, "2", [&] {
    return client_->invoke("issue_invoice_online", {{"accountId", account}, {"draft", draft}});
  });
  app_->sign_in_owner("1");
  EXPECT_EQ(accepted_sales(account)["rows"].size(), 1u);
}

// Chosen invoices sent while another seller signs in mid-list all go out for
// the seller who pressed, and the answer tells the seller signed in now
// nothing of them.
TEST_F(KsefCommands, ChosenInvoicesGoOutForTheSellerWhoPressedWhenAnotherSignsInMidList) {
  const auto account = connect();
  ASSERT_GT(account, 0);
  std::vector<std::string> ids;
  for (const char* number : {"FV/1/2026", "FV/2/2026", "FV/3/2026"}) {
    auto draft = Json::parse(json::write_text(invoice_xml::drafts::testing::plain_draft()));
    draft["number"] = number;
    auto saved = call("save_invoice_draft", {{"accountId", account}, {"invoiceId", nullptr}, {"draft", draft}});
    ASSERT_TRUE(saved.is_string()) << saved.dump();
    ids.push_back(saved);
  }
  auto hold = ksef_.hold_reply("POST /sessions/online/{referenceNumber}/invoices");
  expect_nothing_told_after_sign_in(*app_, hold, "2",
                                    [&] { return client_->invoke("send_selected_invoices", {{"invoiceIds", ids}}); });
  EXPECT_EQ(ksef_.invoices().size(), 3u);
  app_->sign_in_owner("1");
  EXPECT_EQ(accepted_sales(account)["rows"].size(), 3u);
}

// The KSeF credentials the vendor server keeps for the seller.
class KsefBackupCommands : public KsefCommands {
 protected:
  KsefBackupCommands() : KsefCommands(true) {}
};

// What the vendor server keeps of the seller's KSeF credentials, answered
// after another seller signed in, is not shown to that seller: the list of
// backups (the seller's NIPs), a backup saved, an account restored. What the
// press did stays the seller's own.
TEST_F(KsefBackupCommands, BackupsAnsweredAfterAnotherSellerSignedInTellThemNothing) {
  const auto account = connect();
  ASSERT_GT(account, 0);
  const std::string password = "zażółćgęśląj";
  const std::string backup = std::string("/ksef-backups/") + kNip;
  struct Case {
    const char* command;
    Json args;
    std::string held;
  };
  const Case cases[] = {
      {"list_ksef_backups", Json::object(), "GET /ksef-backups"},
      {"save_ksef_backup", {{"id", account}, {"password", password}}, "PUT " + backup},
      {"restore_ksef_backup", {{"nip", kNip}, {"password", password}}, "POST " + backup + "/download"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    app_->sign_in_owner("1");
    auto hold = vendor_.hold_next_reply(c.held);
    expect_nothing_told_after_sign_in(*app_, hold, "2", [&] { return client_->invoke(c.command, c.args); });
  }
  app_->sign_in_owner("1");
  auto listed = call("list_ksef_backups");
  ASSERT_EQ(listed.size(), 1u) << listed.dump();
  EXPECT_EQ(listed[0]["state"], "CURRENT") << listed.dump();
  EXPECT_EQ(call("list_ksef_accounts").size(), 1u);
}

}  // namespace
}  // namespace vestrano::testing
