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

#include <fmt/format.h>

#include "env_override.hpp"
#include "fakes/ksef_server.hpp"
#include "integration/answer_after_sign_in.hpp"
#include "integration/harness.hpp"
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
class KsefCommands : public ::testing::Test {
 protected:
  KsefCommands() {
    env_.set("VESTRANO_KSEF_API_URL", ksef_.api_base_url());
    env_.set("VESTRANO_KSEF_QR_URL", ksef_.origin() + "/qr");
    app_ = std::make_unique<TestApp>(without_window());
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

  // The first page of the account's accepted sales invoices.
  Json accepted_sales(std::int64_t account) {
    const Json params = {{"accountId", account},  {"subject", "sales"}, {"invoiceTypes", {"Vat"}},
                         {"status", "accepted"}, {"search", ""},       {"pageSize", 20},
                         {"pageIndex", 0}};
    return call("get_invoices_page", {{"params", params}});
  }

  fakes::FakeKsefServer ksef_;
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
// is not shown to that seller's page: the details, and the source of a
// correction (which fetches the XML when none is stored yet).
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
      {"get_invoice_correction_source", {{"invoiceId", id}}},
      {"get_invoice_details", {{"invoiceId", id}, {"refresh", true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    app_->sign_in_owner("1");
    auto hold = ksef_.hold_reply("GET /invoices/ksef/{ksefNumber}");
    auto answer = answer_after_sign_in(*app_, hold, "2", [&] { return client_->invoke(c.command, c.args); });
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "err_server_unauthorized");
  }
}

}  // namespace
}  // namespace vestrano::testing
