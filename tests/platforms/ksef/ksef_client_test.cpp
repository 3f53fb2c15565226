// The KSeF client against the loopback fake: certificate authentication,
// tokens kept encrypted on the account's row, renewal, online sessions with
// encrypted invoices, status, UPO and invoice download.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <future>

#include "core/base64.hpp"
#include "core/runtime.hpp"
#include "db/sqlite.hpp"
#include "db/hooks.hpp"
#include "db/jobs.hpp"
#include "db/pool.hpp"
#include "fakes/ksef_server.hpp"
#include "platforms/ksef/api/auth.hpp"
#include "platforms/ksef/api/metadata.hpp"
#include "platforms/ksef/api/sessions.hpp"
#include "platforms/ksef/crypto/primitives.hpp"
#include "platforms/ksef/ksef_test_support.hpp"
#include "telemetry/secret_store.hpp"

namespace vestrano::ksef {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kNip = "5265877635";

struct KsefAccount : ::testing::Test {
  testing::TempFolder dir;
  // The one clock of the client and the fake: a token's lifetime is then
  // measured between the moments the test sets, never across a slow request.
  UtcTime now = now_utc();
  fakes::FakeKsefServer fake;
  asio::io_context io;
  asio::thread_pool blocking{2};
  db::Db db;
  secrets::SecretStore store;
  KsefApiClient client;

  void SetUp() override {
    auto opened_store = secrets::SecretStore::open(dir.path() / "keys");
    ASSERT_TRUE(opened_store.has_value());
    store = *opened_store;
    db::DbHooks hooks;
    hooks.protect_blob = [this](std::string_view plain) -> Result<std::vector<std::uint8_t>> {
      auto blob = store.protect(plain);
      if (!blob) return fail(blob.error());
      return std::vector<std::uint8_t>(blob->begin(), blob->end());
    };
    hooks.unprotect_blob = [this](const std::vector<std::uint8_t>& blob) -> Result<std::vector<std::uint8_t>> {
      auto plain = store.unprotect(std::string(blob.begin(), blob.end()));
      if (!plain) return fail(plain.error());
      return std::vector<std::uint8_t>(plain->begin(), plain->end());
    };
    db::install_db_hooks(std::move(hooks));
    auto opened = db::open_database_pool(dir.file("vestrano.sqlite3"));
    ASSERT_TRUE(opened.has_value());
    db = *opened;

    auto creds = testing::make_seller_credentials(dir, "seller", testing::KeyKind::Ec);
    auto cert = load_ksef_certificate(creds.certificate_pem, kOnlineProfile);
    auto key = load_ksef_private_key(creds.key_pem, std::nullopt, *cert);
    ASSERT_TRUE(key.has_value());
    auto protected_key = store.protect(key->pkcs8_der);
    ASSERT_TRUE(protected_key.has_value());
    {
      auto c = db::get_pooled_connection(db);
      ASSERT_TRUE(c.has_value());
      auto& conn = **c;
      ASSERT_TRUE(conn.execute("INSERT INTO vestrano_accounts (id) VALUES (7)", {}).has_value());
      ASSERT_TRUE(db::write_app_setting(conn, "srv_owner_id", "7").has_value());
      auto inserted = conn.execute(
          "INSERT INTO ksef_credentials (id, owner_id, nip, certificate_der, certificate_expires_at, "
          "private_key_encrypted, private_key_key_id) VALUES (1, 7, ?1, ?2, '2030-01-01T00:00:00Z', ?3, 'dpapi:v1')",
          {std::string(kNip), std::vector<std::uint8_t>(cert->der.begin(), cert->der.end()),
           std::vector<std::uint8_t>(protected_key->begin(), protected_key->end())});
      ASSERT_TRUE(inserted.has_value()) << inserted.error().full_text();
    }
    auto made = new_ksef_api_client(http::make_curl_client({}), fake.api_base_url(),
                                     KsefAccountContext{.db = db, .blocking = &blocking, .owner = 7, .credential_id = 1});
    ASSERT_TRUE(made.has_value());
    client = std::move(*made);
    client.poll_interval = 1ms;
    client.now = [this] { return now; };
    fake.set_clock([this] { return std::chrono::system_clock::time_point(now); });
  }

  void TearDown() override {
    blocking.join();
    db::install_db_hooks({});
  }

  template <class T>
  T run(Task<T> task) {
    return block_on(io, std::move(task));
  }

  std::string row_text(const char* column) {
    auto c = db::get_pooled_connection(db);
    std::string out;
    const std::string sql = std::string("SELECT coalesce(CAST(") + column +
                            " AS TEXT), '<null>') FROM ksef_credentials WHERE id = 1";
    auto read = db::query_optional_row(**c, sql, {}, [](const db::Row& r) { return r.column_text(0); });
    if (read && *read) out = **read;
    return out;
  }
};

TEST_F(KsefAccount, AuthenticatesAndKeepsTheTokensEncrypted) {
  fake.script_auth_statuses({100, 100, 200});
  auto token = run(ensure_ksef_access_token(client));
  ASSERT_TRUE(token.has_value()) << token.error().display();
  EXPECT_EQ(fake.authenticated_nips(), std::vector<std::string>{std::string(kNip)});
  EXPECT_EQ(fake.count("GET /auth/{referenceNumber}"), 3);
  EXPECT_EQ(fake.count("POST /auth/token/redeem"), 1);
  EXPECT_EQ(fake.last_refusal(), "");
  // The stored token is a protected blob, never the token itself.
  EXPECT_EQ(row_text("access_token_encrypted").find(*token), std::string::npos);
  EXPECT_TRUE(row_text("access_token_expires_at").ends_with("Z"));
  for (const auto& r : fake.requests()) EXPECT_EQ(r.target.find("verifyCertificateChain"), std::string::npos);
  // A fresh token is handed out again without traffic.
  const auto before = fake.requests().size();
  EXPECT_EQ(run(ensure_ksef_access_token(client)).value_or(""), *token);
  EXPECT_EQ(fake.requests().size(), before);
}

TEST_F(KsefAccount, FinalAuthenticationStatusDecidesTheAccountState) {
  struct Case {
    std::vector<int> statuses;
    std::string error;
    std::string row_status;
    int polls;
  };
  const Case cases[] = {
      {{100, 500}, "err_server_unavailable", "connected", 2},
      {std::vector<int>(kAuthStatusPolls, 100), "err_ksef_auth_timeout", "connected", kAuthStatusPolls},
      {{450}, "err_ksef_session_rejected", "error", 1},  // last: the account stays rejected
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const int polls_before = fake.count("GET /auth/{referenceNumber}");
    fake.script_auth_statuses(c.statuses);
    auto token = run(ensure_ksef_access_token(client));
    ASSERT_FALSE(token.has_value());
    EXPECT_EQ(token.error().display(), c.error);
    EXPECT_EQ(row_text("status"), c.row_status);
    EXPECT_EQ(fake.count("GET /auth/{referenceNumber}") - polls_before, c.polls);
    EXPECT_EQ(fake.count("POST /auth/token/redeem"), 0);
  }
  // A rejected account makes no more traffic.
  const auto before = fake.requests().size();
  EXPECT_EQ(run(ensure_ksef_access_token(client)).error().display(), "err_ksef_session_rejected");
  EXPECT_EQ(fake.requests().size(), before);
}

TEST_F(KsefAccount, ExpiredCertificateIsRejectedWithoutTraffic) {
  now = now_utc() + std::chrono::hours(24 * 400);
  EXPECT_EQ(run(ensure_ksef_access_token(client)).error().display(), "err_ksef_session_rejected");
  EXPECT_EQ(row_text("status"), "error");
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(KsefAccount, StaleAccessTokenIsRenewedWithTheRefreshToken) {
  fake.set_token_lifetimes(30s, 3600s);  // 30 s is inside the 60-second margin
  auto first = run(ensure_ksef_access_token(client));
  ASSERT_TRUE(first.has_value());
  const auto refresh_blob = row_text("refresh_token_encrypted");
  auto second = run(ensure_ksef_access_token(client));
  ASSERT_TRUE(second.has_value()) << second.error().display();
  EXPECT_NE(*second, *first);
  EXPECT_EQ(fake.count("POST /auth/token/refresh"), 1);
  EXPECT_EQ(fake.count("POST /auth/challenge"), 1);
  EXPECT_EQ(row_text("refresh_token_encrypted"), refresh_blob);
}

TEST_F(KsefAccount, ConcurrentRenewalsOfOneAccountRefreshOnce) {
  fake.set_token_lifetimes(30s, 3600s);
  ASSERT_TRUE(run(ensure_ksef_access_token(client)).has_value());
  fake.set_token_lifetimes(3600s, 3600s);
  // Both tasks start before either runs, so both see the stale token.
  using R = KsefClientResult<std::string>;
  std::promise<R> first, second;
  asio::co_spawn(io, ensure_ksef_access_token(client), [&](std::exception_ptr, R r) { first.set_value(std::move(r)); });
  asio::co_spawn(io, ensure_ksef_access_token(client), [&](std::exception_ptr, R r) { second.set_value(std::move(r)); });
  auto a = first.get_future(), b = second.get_future();
  while (a.wait_for(0s) != std::future_status::ready || b.wait_for(0s) != std::future_status::ready) {
    if (io.stopped()) io.restart();
    io.run_one_for(10ms);
  }
  const std::pair tokens{a.get().value_or("a"), b.get().value_or("b")};
  EXPECT_EQ(tokens.first, tokens.second);
  EXPECT_EQ(fake.count("POST /auth/token/refresh"), 1);
}

TEST_F(KsefAccount, RefusedRefreshFallsBackToCertificateAuthenticationOnlyFor400To403) {
  fake.set_token_lifetimes(30s, 3600s);
  ASSERT_TRUE(run(ensure_ksef_access_token(client)).has_value());
  fake.script("POST /auth/token/refresh", {401});
  auto renewed = run(ensure_ksef_access_token(client));
  ASSERT_TRUE(renewed.has_value()) << renewed.error().display();
  EXPECT_EQ(fake.count("POST /auth/challenge"), 2);

  fake.script("POST /auth/token/refresh", {404});
  auto refused = run(ensure_ksef_access_token(client));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().display(), "KSeF HTTP 404");
  EXPECT_EQ(fake.count("POST /auth/challenge"), 2);
}

TEST_F(KsefAccount, UnauthorizedReplyRenewsTheTokenOnceThenRejects) {
  auto session_request = [] {
    KsefRequest r;
    r.path = "/security/public-key-certificates";
    return r;
  };
  ASSERT_TRUE(run(ensure_ksef_access_token(client)).has_value());
  fake.script("GET /security/public-key-certificates", {401});
  auto sent = run(send_ksef_authorized_request(client, session_request()));
  ASSERT_TRUE(sent.has_value());
  EXPECT_EQ(sent->status, 200);
  EXPECT_EQ(fake.count("POST /auth/token/refresh"), 1);

  fake.script("GET /security/public-key-certificates", {403});
  EXPECT_EQ(run(send_ksef_authorized_request(client, session_request()))->status, 403);
  EXPECT_EQ(fake.count("POST /auth/token/refresh"), 1);

  fake.script("GET /security/public-key-certificates", {401, 401});
  EXPECT_EQ(run(send_ksef_authorized_request(client, session_request())).error().display(),
            "err_ksef_session_rejected");
  EXPECT_EQ(row_text("status"), "error");
  EXPECT_EQ(row_text("access_token_encrypted"), "<null>");
}

TEST_F(KsefAccount, OnlineSessionSendsAnEncryptedInvoiceAndGetsItsNumberAndUpo) {
  fake.set_invoice_processing_polls(2);
  const std::string xml = testing::read_file(VESTRANO_KSEF_TEST_INVOICE);
  ASSERT_FALSE(xml.empty());
  auto certificates = run(get_ksef_public_key_certificates(client));
  ASSERT_TRUE(certificates.has_value()) << certificates.error().display();
  std::vector<KsefPendingInvoice> pending{{xml, InvoiceType::Vat, false}};
  auto groups = group_invoices_by_form_code(pending);
  ASSERT_EQ(groups.size(), 1u);
  auto prepared = prepare_ksef_online_session(*certificates, groups[0].form_code, groups[0].positions, pending, now);
  ASSERT_TRUE(prepared.has_value()) << prepared.error().display();
  auto opened = run(open_ksef_online_session(client, prepared->open));
  ASSERT_TRUE(opened.has_value()) << opened.error().display() << fake.last_refusal();
  auto sent = run(send_ksef_invoice(client, opened->referenceNumber, prepared->invoices[0].request));
  ASSERT_TRUE(sent.has_value()) << sent.error().display() << fake.last_refusal();
  ASSERT_TRUE(run(close_ksef_online_session(client, opened->referenceNumber)).has_value());

  KsefInvoiceOutcome outcome = KsefInvoiceProcessing{};
  int polls = 0;
  while (std::holds_alternative<KsefInvoiceProcessing>(outcome) && polls++ < 5) {
    auto status = run(get_ksef_session_invoice_status(client, opened->referenceNumber, sent->referenceNumber));
    ASSERT_TRUE(status.has_value()) << status.error().display();
    outcome = classify_ksef_invoice_status(*status);
  }
  EXPECT_EQ(polls, 3);
  ASSERT_TRUE(std::holds_alternative<KsefInvoiceAccepted>(outcome)) << fake.last_refusal();
  const auto& accepted = std::get<KsefInvoiceAccepted>(outcome);
  EXPECT_TRUE(accepted.ksefNumber.starts_with("5252248481-20260210-"));

  auto session = run(get_ksef_session_status(client, opened->referenceNumber));
  ASSERT_TRUE(session.has_value());
  ASSERT_TRUE(session->upo.has_value());
  EXPECT_EQ(session->successfulInvoiceCount, 1);
  auto upo = run(download_ksef_invoice_upo(client, opened->referenceNumber, accepted.ksefNumber));
  ASSERT_TRUE(upo.has_value()) << upo.error().display();
  EXPECT_EQ(fakes::FakeKsefServer::validate("faktury/upo/schemy/upo-v4-3.xsd", *upo), "");
  EXPECT_NE(upo->find(accepted.ksefNumber), std::string::npos);
  auto downloaded = run(download_ksef_invoice_xml(client, accepted.ksefNumber));
  ASSERT_TRUE(downloaded.has_value());
  EXPECT_EQ(*downloaded, xml);
  auto listed = run(list_ksef_session_invoices(client, opened->referenceNumber, 1000));
  ASSERT_TRUE(listed.has_value());
  EXPECT_EQ(listed->invoices.size(), 1u);
  EXPECT_NE(fake.requests().back().target.find("pageSize=1000"), std::string::npos);

  KsefQueryFilters filters;
  filters.subjectType = KsefSubjectType::Subject1;
  filters.dateRange = {KsefDateType::PermanentStorage, ksef_date_time(now - std::chrono::hours(1)), {}, true};
  auto page = run(query_ksef_invoice_metadata(client, filters, KsefMetadataPage{std::nullopt, 0, 250}));
  ASSERT_TRUE(page.has_value()) << page.error().display();
  ASSERT_EQ(page->invoices.size(), 1u);
  EXPECT_EQ(page->invoices[0].ksefNumber, accepted.ksefNumber);
  EXPECT_EQ(to_invoice_type(page->invoices[0].invoiceType), InvoiceType::Vat);
  EXPECT_FALSE(page->hasMore);
}

// A session's invoice list is read page after page by its continuation
// token, at most the client's page bound; past it, on a token that comes
// back, or on a page that fails, the list fails: an entry it did not read is
// unknown, never absent.
TEST_F(KsefAccount, SessionInvoiceListIsReadToItsLastPageWithinItsBound) {
  const std::string listing = "GET /sessions/{referenceNumber}/invoices";
  struct Case {
    const char* name;
    int seeded;          // invoices of the session, one a page
    int page_bound;      // the client's session_invoice_pages
    bool repeat_token;   // every page carries the same token
    int failing_page;    // this page answers 400 (0: none)
    int listed;          // entries read, -1: the list fails
    int pages_asked;     // requests of the list
  };
  const Case cases[] = {
      {"one page, no token", 1, 3, false, 0, 1, 1},
      {"the last page at the bound", 3, 3, false, 0, 3, 3},
      {"a page past the bound", 4, 3, false, 0, -1, 3},
      {"a token that comes back", 3, 100, true, 0, -1, 2},
      {"the second page fails", 3, 3, false, 2, -1, 2},
  };
  fake.set_session_list_page_size(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string session = fake.seed_accepted_invoices(std::string(kNip), c.seeded);
    client.session_invoice_pages = c.page_bound;
    fake.repeat_session_list_token(c.repeat_token);
    if (c.failing_page > 0) {
      std::vector<int> statuses(static_cast<std::size_t>(c.failing_page - 1), 0);
      statuses.push_back(400);
      fake.script(listing, statuses);
    }
    const int before = fake.count(listing);
    const auto first_request = fake.requests().size();
    auto listed = run(list_all_ksef_session_invoices(client, session));
    EXPECT_EQ(fake.count(listing) - before, c.pages_asked);
    if (c.listed < 0) {
      ASSERT_FALSE(listed.has_value());
      continue;
    }
    ASSERT_TRUE(listed.has_value()) << listed.error().display();
    EXPECT_EQ(listed->unreadable, 0u);
    ASSERT_EQ(listed->invoices.size(), static_cast<std::size_t>(c.listed));
    for (int i = 0; i < c.listed; ++i) EXPECT_EQ(listed->invoices[i].ordinalNumber, i + 1);
    const auto requests = fake.requests();
    int with_token = 0;
    for (auto r = first_request; r < requests.size(); ++r) {
      if (requests[r].path().ends_with("/invoices")) {
        EXPECT_NE(requests[r].target.find("pageSize=1000"), std::string::npos);
        with_token += requests[r].header("x-continuation-token").empty() ? 0 : 1;
      }
    }
    EXPECT_EQ(with_token, c.listed - 1);
  }
}

TEST(KsefRequests, AHeaderValueThatCouldEndTheHeaderIsRefusedBeforeItLeaves) {
  KsefApiClient client;
  client.base_url = "http://127.0.0.1:1/v2/";
  KsefRequest request;
  request.path = "/sessions/S/invoices";
  request.headers.emplace_back("x-continuation-token", "abc\r\nX-Other: 1");
  EXPECT_FALSE(build_ksef_request(client, request, std::nullopt).has_value());
  request.headers.back().second = "W34idG9rZW4iOiIrUklE";
  auto built = build_ksef_request(client, request, std::nullopt);
  ASSERT_TRUE(built.has_value());
  EXPECT_EQ(http::find_header(built->headers, "x-continuation-token").value_or(""), "W34idG9rZW4iOiIrUklE");
}

TEST_F(KsefAccount, InvoiceFailingTheSchemaIsRejectedWithTheReason) {
  auto certificates = run(get_ksef_public_key_certificates(client));
  ASSERT_TRUE(certificates.has_value());
  std::vector<KsefPendingInvoice> pending{{"<Faktura xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\"/>",
                                           InvoiceType::Vat, false}};
  auto prepared = prepare_ksef_online_session(*certificates, ksef_form_code_for(InvoiceType::Vat), {0}, pending, now);
  ASSERT_TRUE(prepared.has_value());
  auto opened = run(open_ksef_online_session(client, prepared->open));
  ASSERT_TRUE(opened.has_value());
  auto sent = run(send_ksef_invoice(client, opened->referenceNumber, prepared->invoices[0].request));
  ASSERT_TRUE(sent.has_value());
  auto status = run(get_ksef_session_invoice_status(client, opened->referenceNumber, sent->referenceNumber));
  ASSERT_TRUE(status.has_value());
  auto outcome = classify_ksef_invoice_status(*status);
  ASSERT_TRUE(std::holds_alternative<KsefInvoiceRejected>(outcome));
  EXPECT_TRUE(std::get<KsefInvoiceRejected>(outcome).refusal.message.starts_with("KSeF: "));
}

TEST_F(KsefAccount, PathsStayInsideTheApi) {
  struct Case {
    std::string path;
    bool resolves;
  };
  const Case cases[] = {{"//sessions/x", true}, {"/sessions/" + encode_ksef_path_segment("a/b?c"), true},
                        {"/../v1/sessions", false}, {"/sessions/../../x", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto url = resolve_ksef_url(client, c.path);
    EXPECT_EQ(url.has_value(), c.resolves);
    if (url) {
      EXPECT_TRUE(url->starts_with(fake.api_base_url() + "/sessions/"));
    }
  }
  EXPECT_EQ(encode_ksef_path_segment("a/b?c#d e%"), "a%2Fb%3Fc%23d%20e%25");
  KsefRequest r;
  r.path = "/sessions/x";
  auto built = build_ksef_request(client, r, "tok\r\nX: y");
  ASSERT_FALSE(built.has_value());
  EXPECT_EQ(built.error().display(), "err_server_generic");
  auto ok = build_ksef_request(client, r, "tok");
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(http::find_header(ok->headers, "x-error-format"), "problem-details");
  EXPECT_EQ(http::find_header(ok->headers, "Accept"), "application/json");
}

TEST(KsefContentHash, HeaderIsOptionalAndTrimmed) {
  KsefResponse r{200, {}, "<UPO/>"};
  EXPECT_TRUE(verify_ksef_content_hash(r).has_value());
  const std::string digest = base64::encode(sha256(r.body));
  r.headers = {{"x-ms-meta-hash", digest + " "}};
  EXPECT_TRUE(verify_ksef_content_hash(r).has_value());
  std::string wrong = digest;
  wrong[0] = wrong[0] == 'A' ? 'B' : 'A';
  r.headers = {{"x-ms-meta-hash", wrong}};
  EXPECT_EQ(verify_ksef_content_hash(r).error().display(), "err_invoice_xml_hash");
}

TEST(KsefStatusChecks, TokenFreshnessAndHttpStatuses) {
  const auto now = UtcTime(std::chrono::sys_days(std::chrono::year(2026) / 1 / 31) + std::chrono::hours(12));
  EXPECT_FALSE(is_ksef_token_fresh("2026-01-31T12:01:00Z", now));
  EXPECT_TRUE(is_ksef_token_fresh("2026-01-31T12:01:01Z", now));
  EXPECT_FALSE(is_ksef_token_fresh("jutro", now));
  EXPECT_EQ(map_ksef_http_error("/x", {503, {}, ""}).error().display(), "err_server_unavailable");
  EXPECT_EQ(map_ksef_http_error("/x", {404, {}, ""}).error().display(), "KSeF HTTP 404");
  EXPECT_TRUE(map_ksef_http_error("/x", {204, {}, ""}).has_value());
}

TEST(KsefSessions, GroupingAndClassification) {
  std::vector<KsefPendingInvoice> pending{{"", InvoiceType::Vat}, {"", InvoiceType::VatRr}, {"", InvoiceType::Kor},
                                          {"", InvoiceType::VatPef}, {"", InvoiceType::KorPef}};
  auto groups = group_invoices_by_form_code(pending);
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(groups[0].form_code.systemCode, "FA (3)");
  EXPECT_EQ(groups[0].positions, (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(groups[1].form_code.systemCode, "FA_RR (1)");
  EXPECT_EQ(groups[2].form_code.systemCode, "PEF (3)");
  EXPECT_EQ(groups[3].form_code, (KsefFormCode{"PEF_KOR (3)", "2-1", "PEF"}));

  struct Case {
    int code;
    bool number, storage;
    std::size_t outcome;  // index in KsefInvoiceOutcome
  };
  const Case cases[] = {{200, true, true, 0},  {200, true, false, 1}, {150, false, false, 1}, {405, false, false, 2},
                        {500, false, false, 2}, {550, false, false, 2}, {400, false, false, 3}, {440, false, false, 3},
                        {450, false, false, 3}, {499, false, false, 3}, {401, false, false, 3},
                        // codes KSeF's list does not hold say nothing of the outcome
                        {999, false, false, 1}, {210, true, true, 1}, {399, false, false, 1}, {501, false, false, 1},
                        {99, false, false, 1},  {-1, false, false, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    KsefSessionInvoiceStatusResponse s;
    s.status.code = c.code;
    s.status.description = "opis";
    s.invoicingDate = {UtcTime{}, "1970-01-01T00:00:00Z"};
    if (c.number) s.ksefNumber = "K";
    if (c.storage) s.permanentStorageDate = KsefDateTime{UtcTime{}, "1970-01-01T00:00:00.5+01:00"};
    EXPECT_EQ(classify_ksef_invoice_status(s).index(), c.outcome);
  }
}

}  // namespace
}  // namespace vestrano::ksef
