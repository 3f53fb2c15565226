// Every credential the program holds, quoted back by the peer it travelled
// to: each fake answers with an error that echoes what the request carried
// (a bearer, a refresh token in the body) in prose, inside a JSON string,
// XML-escaped, percent-encoded, in a Basic pair, and once more at the very
// end of a message the bound cuts inside the credential. Driven over the
// real transport, nothing of any of them reaches the journal, the error
// output, the command answers or the runs' answers in their JSON form.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>

#include <fmt/format.h>

#include "core/held_secrets.hpp"
#include "core/secret_mask.hpp"
#include "core/time.hpp"
#include "event_wait.hpp"
#include "db/pool.hpp"
#include "db/sqlite.hpp"
#include "diagnostics/journal.hpp"
#include "fakes/allegro_server.hpp"
#include "fakes/credential_echo.hpp"
#include "fakes/erli_errors.hpp"
#include "fakes/erli_server.hpp"
#include "fakes/fake_browser.hpp"
#include "fakes/inpost_merchant_server.hpp"
#include "fakes/ksef_server.hpp"
#include "fakes/report_service.hpp"
#include "held_value_forms.hpp"
#include "integration/fake_vendor_session.hpp"
#include "integration/harness.hpp"
#include "integration/marketplaces_fixture.hpp"
#include "shell/plugins.hpp"
#include "telemetry/report_transport.hpp"
#include "telemetry/reports.hpp"

namespace vestrano::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using fakes::FakeRequest;
using Echo = std::function<std::string(const FakeRequest&)>;

// The two answers every peer gives in turn: each credential in every form,
// then the first one at the cut of the bound.
const Echo kEveryForm = [](const FakeRequest& request) { return fakes::echo_of_request(request); };
const Echo kAtTheCut = [](const FakeRequest& request) {
  const auto carried = fakes::carried_credentials(request);
  return carried.empty() ? std::string("brak") : fakes::echoed_at_cut(carried.front(), kJournalTextLimit);
};
// And a third: the cut of the bound in capitals, as a peer that upper-cases
// what it quotes.
const Echo kAtTheCutInCapitals = [](const FakeRequest& request) {
  const auto carried = fakes::carried_credentials(request);
  return carried.empty() ? std::string("BRAK")
                         : fakes::echoed_at_cut(upper_ascii(carried.front()), kJournalTextLimit);
};

fs::path journal_folder() { return diagnostics::process_journal().day_file(now_utc()).parent_path(); }

// Every record of the journal's folder, as the files hold them.
std::string journal() {
  std::string all;
  for (const auto& entry : fs::directory_iterator(journal_folder())) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    all += text.str();
  }
  return all;
}

// One exchange of a credential family: `arrange` makes the peer's next
// answer the echo, `act` runs the program and gives what the seller got
// back, `requests` what the peer received so far.
struct Step {
  std::string what;
  std::function<void(const Echo&)> arrange;
  std::function<std::vector<std::string>()> act;
  std::function<std::vector<FakeRequest>()> requests;
};

// Runs each step with both echoes, then checks that no credential any of the
// step's requests carried is seen on any road. A step whose requests carried
// none fails: the echo would prove nothing.
void expect_every_echo_masked(const std::vector<Step>& steps) {
  ::testing::internal::CaptureStderr();
  std::vector<std::pair<std::string, std::vector<std::string>>> carried;  // step, credentials
  std::vector<std::pair<std::string, std::string>> answers;               // step, answer text
  for (const Step& step : steps) {
    const std::size_t before = step.requests().size();
    for (const Echo* echo : {&kEveryForm, &kAtTheCut, &kAtTheCutInCapitals}) {
      step.arrange(*echo);
      for (auto& answer : step.act()) answers.emplace_back(step.what, std::move(answer));
    }
    std::vector<std::string> credentials;
    const auto requests = step.requests();
    for (std::size_t i = before; i < requests.size(); ++i)
      for (auto& credential : fakes::carried_credentials(requests[i])) credentials.push_back(std::move(credential));
    EXPECT_FALSE(credentials.empty()) << step.what << ": the requests carried no credential";
    carried.emplace_back(step.what, std::move(credentials));
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string records = journal();
  for (const auto& [what, credentials] : carried) {
    for (const auto& credential : credentials) {
      for (const auto& trace : fakes::credential_traces(credential)) {
        EXPECT_EQ(records.find(trace), std::string::npos) << what << ": the journal holds " << trace;
        EXPECT_EQ(err.find(trace), std::string::npos) << what << ": the error output holds " << trace;
        for (const auto& [answered, text] : answers)
          EXPECT_EQ(text.find(trace), std::string::npos) << what << ": an answer to " << answered << " holds " << trace;
      }
    }
  }
  // What each peer wrote around the credential still reads: the echoes went
  // somewhere, masked.
  std::string roads = records + err;
  for (const auto& answer : answers) roads += answer.second;
  EXPECT_NE(roads.find("Nie przyj"), std::string::npos);
  EXPECT_NE(roads.find("[sekret]"), std::string::npos);
}

// The program against the fake vendor and the marketplaces, signed in as
// the demo seller with an account on each marketplace.
class HeldCredentialEchoes : public MarketplacesFixture {
 protected:
  // The journal is the process's: its folder is the first program's of this
  // test binary, which may be gone with that program's data by now.
  void after_start() override { fs::create_directories(journal_folder()); }

  // A sync's answer: its end event and the command's own answer.
  std::vector<std::string> run_sync(const std::string& command, const std::string& end_event) {
    client_->listen(end_event);
    auto ran = client_->invoke(command);
    auto end = client_->next_event(end_event);
    client_->unlisten(end_event);
    EXPECT_TRUE(end) << command;
    return {ran.value.dump(), end.value_or(Json()).dump()};
  }

  // A command's answer, ok or not.
  std::vector<std::string> answer_of(const std::string& command, Json args = Json::object()) {
    return {client_->invoke(command, std::move(args)).value.dump()};
  }
};

TEST_F(HeldCredentialEchoes, EachAccountsPlatformTokenEchoedByItsPlatformIsMaskedOnEveryRoad) {
  add_accounts();
  const auto echo_answer = [](int status, Echo echo, std::function<std::string(const std::string&)> body) {
    return fakes::answer_from_request(status, [echo, body](const FakeRequest& r) { return body(echo(r)); });
  };
  const auto allegro_body = [](const std::string& m) {
    return Json{{"errors", Json::array({Json{{"code", "VALIDATION"}, {"message", m}, {"userMessage", m}}})}}.dump();
  };
  const auto merchant_body = [](const std::string& m) {
    return Json{{"errorCode", "VALIDATION_ERROR"}, {"errorMessage", m}}.dump();
  };
  const auto requests = [&] {
    std::vector<FakeRequest> all;
    for (auto received : {allegro_.requests(), erli_.requests(), merchant_.requests()})
      all.insert(all.end(), received.begin(), received.end());
    return all;
  };
  // One sync runs every account: each platform answers its first request
  // with the echo of the token it carried.
  const std::vector<Step> steps = {
      {"the orders sync",
       [&](const Echo& echo) {
         allegro_.script("GET *", {echo_answer(400, echo, allegro_body)});
         erli_.script("POST /svc/shop-api/orders/_search", {echo_answer(400, echo, fakes::erli_error_body)});
         merchant_.script("GET *", {echo_answer(400, echo, merchant_body)});
       },
       [&] {
         auto answers = run_sync("orders_sync", "orders-sync-end");
         // Each platform was asked with its own token, held while the account is.
         for (const auto& received : {allegro_.requests(), erli_.requests(), merchant_.requests()}) {
           EXPECT_FALSE(received.empty());
           if (received.empty()) continue;
           const auto carried = fakes::carried_credentials(received.front());
           EXPECT_EQ(carried.size(), 1u) << received.front().target;
           for (const auto& token : carried) EXPECT_TRUE(is_held_secret(token)) << received.front().target;
         }
         return answers;
       },
       requests},
      {"the returns sync",
       [&](const Echo& echo) {
         allegro_.script("GET *", {echo_answer(400, echo, allegro_body)});
         merchant_.script("GET *", {echo_answer(400, echo, merchant_body)});
       },
       [&] { return run_sync("returns_sync", "returns-sync-end"); }, requests},
      // A refused token is dropped; the refusal that quotes it is masked all
      // the same.
      {"the orders sync with each token refused",
       [&](const Echo& echo) {
         allegro_.script("GET *", {echo_answer(401, echo, allegro_body)});
         erli_.script("POST /svc/shop-api/orders/_search", {echo_answer(401, echo, fakes::erli_error_body)});
         merchant_.script("GET *", {echo_answer(401, echo, merchant_body)});
       },
       [&] { return run_sync("orders_sync", "orders-sync-end"); }, requests},
  };
  expect_every_echo_masked(steps);
}

TEST_F(HeldCredentialEchoes, TheVendorsSessionAndRefreshTokensEchoedByTheVendorAreMaskedOnEveryRoad) {
  const auto requests = [&] { return vendor_.requests(); };
  const std::vector<Step> steps = {
      {"a list with the session token",
       [&](const Echo& echo) { vendor_.echo_next("GET /integrations", 400, echo); },
       [&] { return answer_of("list_integrations"); }, requests},
      {"a refresh with the refresh token",
       [&](const Echo& echo) {
         // A session of its own each time: a refused refresh ends the one it had.
         save_vendor_session(*app_, vendor_, kOwner);
         vendor_.expire_access_tokens();
         vendor_.echo_next("POST /auth/refresh", 400, echo);
       },
       [&] { return answer_of("list_integrations"); }, requests},
  };
  expect_every_echo_masked(steps);
}

TEST_F(HeldCredentialEchoes, EveryKeyTheSellerTypesForAConnectEchoedByTheVendorsRefusalIsMaskedOnEveryRoad) {
  // Keys with characters each escaping changes, as a pasted key may hold.
  // (Shoper and Skyshop are not connected by key yet: nothing is sent.)
  struct Connect {
    const char* command;
    Json args;
  };
  const Connect connects[] = {
      {"connect_apaczka", {{"appId", "aplikacja-1"}, {"appSecret", "Ap/Sekret+\"1&<a>="}}},
      {"connect_dhl_ecommerce", {{"login", "sklep"}, {"password", "Dh/Haslo+\"2&<b>="}}},
      {"connect_dpd", {{"login", "sklep"}, {"password", "Dp/Haslo+\"3&<c>="}, {"masterFid", "1495"}}},
      {"connect_empikplace", {{"apiKey", "Em/Klucz+\"4&<d>="}}},
      {"connect_eurohermes", {{"login", "sklep"}, {"password", "Eh/Haslo+\"5&<e>="}}},
      {"connect_gls", {{"login", "sklep"}, {"password", "Gl/Haslo+\"6&<f>="}}},
      {"connect_idosell", {{"storeUrl", "https://sklep.example.pl"}, {"apiKey", "Id/Klucz+\"7&<g>="}}},
      {"connect_inpost", {{"apiKey", "In/Klucz+\"8&<h>="}}},
      {"connect_kaufland", {{"clientKey", "Ka/Klient+\"9&<i>="}, {"secretKey", "Ka/Sekret+\"0&<j>="}}},
      {"connect_orlen_paczka", {{"partnerId", "partner-1"}, {"partnerKey", "Or/Klucz+\"1&<k>="}}},
      {"connect_prestashop", {{"storeUrl", "https://sklep.example.pl"}, {"apiKey", "Pr/Klucz+\"2&<l>="}}},
      {"connect_woocommerce",
       {{"storeUrl", "https://sklep.example.pl"}, {"consumerKey", "ck_Wo/Klucz+\"5&<o>="},
        {"consumerSecret", "cs_Wo/Sekret+\"6&<p>="}}},
  };
  std::vector<Step> steps;
  for (const Connect& connect : connects) {
    steps.push_back(Step{connect.command,
                         [&](const Echo& echo) {
                           // The vendor relays the platform's refusal, which quotes the keys it was sent.
                           vendor_.set_connect_refusal([echo](const std::string&, const Json& body) {
                             FakeRequest sent;
                             sent.body = body.dump();
                             return std::optional<std::pair<int, std::string>>(std::pair{400, echo(sent)});
                           });
                         },
                         [&] { return answer_of(connect.command, connect.args); },
                         [&] { return vendor_.requests(); }});
  }
  expect_every_echo_masked(steps);
}

TEST_F(HeldCredentialEchoes, TheSignInCodeAndVerifierEchoedByTheVendorAreMaskedOnEveryRoad) {
  vendor_.set_login_user(kOwner);
  // The seller presses "Zaloguj"; the system browser (here the fake one)
  // opens the vendor's page, which sends it back with the code.
  const auto sign_in = [&] {
    const std::size_t opened = app_->launched().size();
    auto pressed = std::async(std::launch::async, [&] { return client_->invoke("browser_login", {{"screen", "login"}, {"language", "pl"}}); });
    EXPECT_TRUE(wait_until_true([&] { return app_->launched().size() > opened; }));
    const auto launched = app_->launched();
    if (launched.size() > opened) fakes::browse(launched.back().back());
    return std::vector<std::string>{pressed.get().value.dump()};
  };
  const auto requests = [&] { return vendor_.requests(); };
  const std::vector<Step> steps = {
      {"a refused exchange", [&](const Echo& echo) { vendor_.echo_next("POST /auth/desktop/token", 400, echo); },
       sign_in, requests},
      {"a failed exchange", [&](const Echo& echo) { vendor_.echo_next("POST /auth/desktop/token", 500, echo); },
       sign_in, requests},
  };
  expect_every_echo_masked(steps);
}

// The program against the fake KSeF, with a connected account of the seller.
class HeldKsefCredentialEchoes : public ::testing::Test {
 protected:
  static constexpr const char* kNip = "5252248481";

  HeldKsefCredentialEchoes() {
    env_.set("VESTRANO_KSEF_API_URL", ksef_.api_base_url());
    env_.set("VESTRANO_KSEF_QR_URL", ksef_.origin() + "/qr");
    TestApp::Options options;
    options.adjust = [](app::AppOptions& app) { app.dialogs = std::make_shared<shell::NoDisplayDialogs>(); };
    app_ = std::make_unique<TestApp>(std::move(options));
    app_->sign_in_owner("1");
    client_ = app_->client();
    fs::create_directories(journal_folder());
    fs::create_directories(files_);
    EXPECT_TRUE(fakes::FakeKsefServer::write_seller_credentials(files_.string(), "seller", kNip));
  }
  ~HeldKsefCredentialEchoes() override {
    std::error_code ec;
    fs::remove_all(files_, ec);
  }

  static std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
  }
  Client::Answer connect() {
    const auto upload = [&](const char* name) { return upload_through_page(*app_, *client_, read_file(files_ / name)); };
    return client_->invoke("connect_ksef", Json{{"nip", kNip},
                                                {"certificatePath", upload("seller.crt")},
                                                {"privateKeyPath", upload("seller.key")},
                                                {"keyPassword", ""},
                                                {"offlineCertificatePath", ""},
                                                {"offlinePrivateKeyPath", ""},
                                                {"offlineKeyPassword", ""}});
  }
  // The sync's answers: the command's, its end event and the status after it.
  // A run ends with one of two events, whichever its outcome.
  std::vector<std::string> invoices_sync(std::int64_t account) {
    client_->listen("invoices-sync-end");
    client_->listen("invoices-sync-error");
    auto ran = client_->invoke("invoices_sync", {{"accountId", account}});
    std::optional<Json> ended;
    EXPECT_TRUE(wait_until_true([&] {
      for (const char* event : {"invoices-sync-end", "invoices-sync-error"})
        if (!ended) ended = client_->next_event(event, std::chrono::milliseconds(20));
      return ended.has_value();
    }));
    client_->unlisten("invoices-sync-end");
    client_->unlisten("invoices-sync-error");
    return {ran.value.dump(), ended.value_or(Json()).dump(), client_->invoke("invoices_sync_status").value.dump()};
  }

  fakes::FakeKsefServer ksef_;
  EnvOverride env_;
  fs::path files_ = fs::temp_directory_path() /
                    fmt::format("vestrano-held-ksef-{}", ::testing::UnitTest::GetInstance()->random_seed());
  std::unique_ptr<TestApp> app_;
  std::unique_ptr<Client> client_;
};

TEST_F(HeldKsefCredentialEchoes, KsefsAuthenticationSessionAndRefreshTokensEchoedByKsefAreMaskedOnEveryRoad) {
  const auto requests = [&] { return ksef_.requests(); };
  std::int64_t account = 0;
  const std::vector<Step> steps = {
      {"a connect's status poll with the authentication token",
       [&](const Echo& echo) { ksef_.echo_next("GET /auth/{referenceNumber}", 400, echo); },
       [&] { return std::vector<std::string>{connect().value.dump()}; }, requests},
      {"a connect's authentication refused in a status quoting the authentication token",
       [&](const Echo& echo) {
         ksef_.script_auth_statuses({450});
         ksef_.echo_in_next_auth_refusal(echo);
       },
       [&] { return std::vector<std::string>{connect().value.dump()}; }, requests},
      {"a sync's query with the session token",
       [&](const Echo& echo) {
         if (account == 0) {
           auto connected = connect();
           ASSERT_TRUE(connected.ok) << connected.value.dump();
           account = connected.value.value("id", std::int64_t{0});
         }
         ksef_.echo_next("POST /invoices/query/metadata", 400, echo);
       },
       [&] { return invoices_sync(account); }, requests},
      {"a refresh with the refresh token",
       [&](const Echo& echo) {
         ksef_.expire_access_tokens();
         ksef_.echo_next("POST /auth/token/refresh", 400, echo);
       },
       [&] { return invoices_sync(account); }, requests},
  };
  expect_every_echo_masked(steps);
}

// KSeF's references, dates and counts quoted in its refusal read as written
// in the journal and the error output, beside the token the poll carried,
// which is masked.
TEST_F(HeldKsefCredentialEchoes, KsefsReferencesDatesAndCountsReadAsWrittenBesideTheMaskedToken) {
  const std::string described =
      "originalSessionReferenceNumber: 20250626-SO-2C3E6C7000-B3ED394F1D-1F; tokenReferenceNumber: "
      "20250626-EC-1A2B3C4D5E-6F7A8B9C0D-EF; tokenExpiresAt: 2026-12-30T10:00:00+01:00; sessionInvoiceCount: 17; "
      "tokenCounter: 3";
  std::vector<std::string> carried;
  ksef_.echo_next("GET /auth/{referenceNumber}", 400, [&](const FakeRequest& request) {
    carried = fakes::carried_credentials(request);
    return described + "; Nie przyjęto tokenu " + (carried.empty() ? std::string() : carried.front());
  });
  ::testing::internal::CaptureStderr();
  const auto answer = connect();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(answer.ok);
  ASSERT_FALSE(carried.empty());
  const std::string records = journal();
  EXPECT_NE(records.find(described), std::string::npos) << records.substr(0, 2000);
  for (const auto& credential : carried)
    for (const auto& trace : fakes::credential_traces(credential)) {
      EXPECT_EQ(records.find(trace), std::string::npos) << trace;
      EXPECT_EQ(err.find(trace), std::string::npos) << trace;
      EXPECT_EQ(answer.value.dump().find(trace), std::string::npos) << trace;
    }
}

// The window's own credentials: a live launch code and the session cookie,
// quoted by the page in an error report it hands over (its address, its
// request's cookie, the error's text), reach neither the report service nor
// the journal nor the error output.
TEST(HeldWindowCredentials, ALiveLaunchCodeAndTheSessionCookieQuotedInAPageReportAreMaskedOnEveryRoad) {
  fakes::FakeReportService service;
  telemetry::TelemetryOptions options;
  options.dsn = service.dsn();
  options.release = "Vestrano@1.0.0";
  options.crash_watcher = false;
  telemetry::TelemetryGuard guard = telemetry::init_telemetry(options);
  TestApp app;
  fs::create_directories(journal_folder());
  auto client = app.client();
  const std::string launch = app.launch_url();
  const std::string code = parse_start_address(launch).code;
  const std::string cookie = client->cookie();
  const std::string session = cookie.substr(cookie.find('=') + 1);
  ASSERT_TRUE(is_held_secret(code));
  ASSERT_TRUE(is_held_secret(session));

  ::testing::internal::CaptureStderr();
  const Json event = {
      {"event_id", "cccccccccccccccccccccccccccccccc"},
      {"level", "error"},
      {"platform", "javascript"},
      {"request", {{"url", launch}, {"headers", {{"Cookie", cookie}}}}},
      {"exception",
       {{"values",
         {{{"type", "Error"},
           {"value", fakes::echoed_in_every_form(code) + " | " + fakes::echoed_in_every_form(session)}}}}}}};
  const std::string payload = event.dump();
  const std::string envelope = R"({"event_id":"cccccccccccccccccccccccccccccccc","sent_at":"2026-01-01T00:00:00.000Z"})"
                               "\n"
                               R"({"type":"event","length":)" +
                               std::to_string(payload.size()) + "}\n" + payload + "\n";
  auto sent = client->invoke("plugin:error-report|envelope", Json{{"envelope", envelope}});
  ASSERT_TRUE(sent.ok) << sent.value.dump();
  ASSERT_TRUE(telemetry::report_client().flush(kEventWait));
  ASSERT_TRUE(service.wait_for_items("event", 1));
  const std::string err = ::testing::internal::GetCapturedStderr();

  std::string reports;
  for (const auto& received : service.envelopes()) reports += received.raw;
  EXPECT_NE(reports.find("Nie przyjęto [redacted]"), std::string::npos) << reports;
  const std::string records = journal();
  for (const std::string& credential : {code, session}) {
    for (const auto& trace : fakes::credential_traces(credential)) {
      EXPECT_EQ(reports.find(trace), std::string::npos) << "a report holds " << trace;
      EXPECT_EQ(records.find(trace), std::string::npos) << "the journal holds " << trace;
      EXPECT_EQ(err.find(trace), std::string::npos) << "the error output holds " << trace;
    }
  }
}

}  // namespace
}  // namespace vestrano::testing
