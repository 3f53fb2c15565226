// The invoice of an order, end to end on a real database with a KSeF Offline
// certificate and the NBP fake: the offline issue with its two links, the
// schema-valid document, the numbers of a month per seller, the NBP rate days,
// two issues at once, and an issue killed at each of its named points and
// repeated after the restart.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <csignal>
#include <future>
#include <set>

#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "core/runtime.hpp"
#include "core/time.hpp"
#include "dashboard/zone.hpp"
#include "db/repository/invoices/invoice_header.hpp"
#include "db/repository/invoices/invoices_sessions.hpp"
#include "db/sqlite.hpp"
#include "fa3/fa3_test_support.hpp"
#include "fakes/nbp_server.hpp"
#include "invoice_issue_support.hpp"
#include "orchestrators/invoices/fa3_issue.hpp"
#include "invoice_xml/drafts/invoice_draft.hpp"
#include "orchestrators/invoices/invoice_details.hpp"
#include "orchestrators/invoices/order_invoice.hpp"
#include "net/http_client.hpp"
#include "support.hpp"

// POSIX leaves the declaration of environ to the program. It is handed to posix_spawn so that the
// crash child runs with the same environment as the test.
extern char** environ;

namespace vestrano::invoices::testing {
namespace {

namespace drafts = invoice_xml::drafts;
using db::testing::exec;
using db::testing::scalar;
using db::testing::text_scalar;

constexpr std::string_view kQrBase = "https://qr-test.ksef.example";

// Each test gets its own directory, database, runtime and NBP fake. Members are destroyed in
// reverse order, so dir_ stands before db_ and rt_ to outlive the pool handle and the runtime that
// work on the file inside it.
class OrderInvoiceIssue : public ::testing::Test {
 protected:
  void SetUp() override {
    rt_.start();
    certificate_ = make_offline_certificate(dir_.path().string());
    auto pool = db::open_database_pool(dir_.file("vestrano.sqlite3"));
    ASSERT_TRUE(pool.has_value());
    db_ = *pool;
    seed_invoice_database(*conn(), certificate_);
  }
  db::PooledConnection conn() {
    auto c = db::get_pooled_connection(db_);
    EXPECT_TRUE(c.has_value());
    return std::move(*c);
  }
  // Returns whatever integer the query yields, not just a row count: the tests also use it for
  // sums of counts and for an amount such as vat_minor.
  std::int64_t count(std::string_view sql) { return scalar(*conn(), sql); }
  std::string text(std::string_view sql) { return text_scalar(*conn(), sql); }
  // Built anew for each issue, yet every copy holds the same lock_, so issues started from two
  // threads meet at one mutex. The fixed kToday is what makes expected values such as 06/2025 and
  // 11-06-2025 independent of the day the tests run.
  OrderInvoiceServices services() {
    return OrderInvoiceServices{rt_, db_, nbp::NbpClient{*http_, nbp_.origin()}, std::string(kQrBase), lock_, {},
                                kToday};
  }
  // Starts the coroutine on the runtime and blocks the calling thread until it ends. The order id
  // is text, which lets the tests pass ids that are not numbers at all.
  Expected<records::OrderInvoiceReference, std::string> issue(std::string order, std::int64_t seller = 1,
                                                              drafts::OrderInvoiceMode mode =
                                                                  drafts::OrderInvoiceMode::Offline) {
    return block_on(rt_.io(), issue_order_invoice(services(), std::move(order), seller, order_buyer(), order_vat(),
                                                  mode));
  }

  db::testing::CapturedLines lines_;
  db::testing::TempDir dir_;
  Runtime rt_{2, 2};
  db::Db db_;
  OfflineCertificate certificate_;
  fakes::FakeNbpServer nbp_;
  std::shared_ptr<http::HttpClient> http_ = http::make_curl_client({});
  std::shared_ptr<AsyncMutex> lock_ = std::make_shared<AsyncMutex>();
};

TEST_F(OrderInvoiceIssue, OfflineInvoiceIsStoredPendingLinkedAndSchemaValid) {
  auto ref = issue("42");
  ASSERT_TRUE(ref) << ref.error();
  EXPECT_EQ(ref->number, "FV/1/06/2025");
  EXPECT_EQ(ref->issueDate, "2025-06-11");
  EXPECT_EQ(ref->status, db::InvoiceStatus::Pending);
  EXPECT_FALSE(ref->ksefNumber);
  // The gross of 7287 is the sum of the items and the delivery: 3 * 1999 + 1290.
  EXPECT_EQ(text("SELECT status || ' ' || invoicing_mode || ' ' || subject || ' ' || gross_minor || ' ' || "
                 "buyer_identifier FROM ksef_invoice"),
            "pending offline sales 7287 1234563218");
  EXPECT_EQ(text("SELECT label_key || ' ' || detail FROM order_history WHERE order_id = 42"),
            "orderDetails.history.events.invoiceIssued FV/1/06/2025");
  const auto xml = text("SELECT xml FROM ksef_invoice_details");
  EXPECT_EQ(invoice_xml::fa3::testing::schema_errors(xml), "");
  // The last path segment of this link is the document hash. Further down it is cut out after the
  // final slash and searched for in the second link with a slash on each side, so only a whole
  // segment matches.
  const auto code_one = text("SELECT qr_offline_url FROM ksef_invoice_details");
  const auto code_two = text("SELECT qr_certificate_url FROM ksef_invoice_details");
  EXPECT_TRUE(code_one.starts_with(std::string(kQrBase) + "/invoice/5252248481/11-06-2025/")) << code_one;
  // The NIP stands twice in this path, and the serial stored as 00FF1234 appears without its
  // leading zeros.
  EXPECT_TRUE(code_two.starts_with(std::string(kQrBase) + "/certificate/Nip/5252248481/5252248481/FF1234/"))
      << code_two;
  // Both links carry the hash of the stored document.
  EXPECT_NE(code_two.find("/" + code_one.substr(code_one.rfind('/') + 1) + "/"), std::string::npos);
  // An order in PLN needs no exchange rate, so the fake must not have been asked.
  EXPECT_EQ(nbp_.count(), 0u);

  // A second issue of the same order is refused and leaves the single row as it was.
  auto again = issue("42");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "err_invoice_order_invoiced");
  EXPECT_EQ(count("SELECT count(*) FROM ksef_invoice"), 1);
}

TEST_F(OrderInvoiceIssue, NumbersCountPerSellerWithinTheMonth) {
  add_second_seller(*conn(), certificate_);
  // The first row is a June invoice numbered 7, with year and month in another order than the
  // issued numbers use, and rejected. The second is a May invoice numbered 30. Only the June one
  // may move the sequence.
  exec(*conn(), "INSERT INTO ksef_invoice (owner_id, credential_id, subject, invoice_type, invoice_number, "
                "issue_date, seller_identifier, net_minor, gross_minor, currency, vat_minor, invoicing_mode, status) "
                "VALUES (1, 1, 'sales', 'Vat', 'FV/2025/06/7', '2025-06-01', '5252248481', 0, 0, 'PLN', 0, "
                "'online', 'rejected'), (1, 1, 'sales', 'Vat', 'FV/30/05/2025', '2025-05-30', '5252248481', 0, 0, "
                "'PLN', 0, 'online', 'processing')");
  // The highest June number is 7, so the next is 8 and then 9. A result of 1 would mean that the
  // rejected row was skipped, and 31 that May was counted in.
  EXPECT_EQ(issue("42").value().number, "FV/8/06/2025");
  EXPECT_EQ(issue("44").value().number, "FV/9/06/2025");
  // Order 43 is in EUR, so it needs a rate. With each reply a "not found", the search has to stop
  // with an error after ten requests instead of going back without end.
  nbp_.always(fakes::FakeNbpServer::Reply::NotFound);
  EXPECT_EQ(issue("43", 2).error(), "err_invoice_exchange_rate");  // ten days without a table
  EXPECT_EQ(nbp_.count(), 10u);
}

TEST_F(OrderInvoiceIssue, SecondSellerStartsItsOwnSequence) {
  add_second_seller(*conn(), certificate_);
  EXPECT_EQ(issue("42").value().number, "FV/1/06/2025");
  // The same number for both sellers is correct here, since a number has to be unique only within
  // one credential; the next check proves that the two rows belong to different ones.
  EXPECT_EQ(issue("44", 2).value().number, "FV/1/06/2025");
  EXPECT_EQ(count("SELECT count(DISTINCT credential_id) FROM ksef_invoice"), 2);
}

// Online mode ends with a draft that is kept as JSON in draft_json; other tests here read that
// column back to issue from it.
TEST_F(OrderInvoiceIssue, OnlineModeStoresADraftAndItsHistoryKey) {
  auto ref = issue("42", 1, drafts::OrderInvoiceMode::Online);
  ASSERT_TRUE(ref) << ref.error();
  EXPECT_EQ(ref->status, db::InvoiceStatus::Draft);
  EXPECT_EQ(text("SELECT label_key FROM order_history"), "orderDetails.history.events.invoiceDraftCreated");
  EXPECT_EQ(count("SELECT count(*) FROM ksef_invoice WHERE draft_json IS NOT NULL"), 1);
}

TEST_F(OrderInvoiceIssue, RefusalsBeforeAnythingIsWritten) {
  // The ids are in turn not a number, empty, twenty digits and so too large for 64 bits, and well
  // formed but unknown. All four have to give the same "not found" error.
  EXPECT_EQ(issue("12a").error(), "err_order_not_found");
  EXPECT_EQ(issue("").error(), "err_order_not_found");
  EXPECT_EQ(issue("99999999999999999999").error(), "err_order_not_found");
  EXPECT_EQ(issue("7").error(), "err_order_not_found");
  EXPECT_EQ(issue("42", 9).error(), "err_invoice_seller_not_found");
  // Clears the offline columns of the credential but leaves its other certificate, so that the
  // offline issue fails for exactly this reason.
  exec(*conn(), "UPDATE ksef_credentials SET offline_certificate_der = NULL, offline_certificate_serial = NULL, "
                "offline_certificate_expires_at = NULL, offline_private_key_encrypted = NULL, "
                "offline_private_key_key_id = NULL");
  EXPECT_EQ(issue("42").error(), "err_ksef_offline_certificate_missing");
  exec(*conn(), "UPDATE ksef_credentials SET disconnected_at = '2025-01-01T00:00:00Z'");
  // Online mode is used because the Offline certificate is already gone: an offline issue could be
  // refused for that, while here the disconnected account is the one thing left to refuse.
  EXPECT_EQ(issue("42", 1, drafts::OrderInvoiceMode::Online).error(), "err_invoice_seller_no_ksef");
  // One sum over both tables is enough, as counts cannot be negative: zero means that neither an
  // invoice nor a history entry was left by any refusal above.
  EXPECT_EQ(count("SELECT (SELECT count(*) FROM ksef_invoice) + (SELECT count(*) FROM order_history)"), 0);
}

TEST_F(OrderInvoiceIssue, ForeignOrderTakesTheRateOfTheLastTableBeforeThePayment) {
  // Paid on Monday 2025-06-09; Sunday and Saturday have no table.
  nbp_.set_table("110/A/NBP/2025", "2025-06-06", {{"EUR", "4.2512"}});
  auto ref = issue("43");
  ASSERT_TRUE(ref) << ref.error();
  // The search begins the day before the payment and goes back through 2025-06-08 and 2025-06-07
  // to 2025-06-06, the Friday whose table was set. That makes three requests.
  auto requests = nbp_.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_NE(requests[0].find("/rates/A/EUR/2025-06-08/"), std::string::npos) << requests[0];
  EXPECT_NE(requests[2].find("/rates/A/EUR/2025-06-06/"), std::string::npos) << requests[2];
  const auto xml = text("SELECT xml FROM ksef_invoice_details");
  EXPECT_EQ(invoice_xml::fa3::testing::schema_errors(xml), "");
  EXPECT_NE(xml.find("4.2512"), std::string::npos);
  // 72.87 EUR gross at 23: VAT 13.63 EUR, 57.94 PLN (13.63 * 4.2512 = 57.943...).
  EXPECT_EQ(count("SELECT vat_minor FROM ksef_invoice"), 5794);
}

TEST_F(OrderInvoiceIssue, LowerCasePlnAsksNbpNothing) {
  // The currency is matched without regard to case, and the invoice stores it in capitals. Taken
  // as a foreign currency, "pln" would show up as a request to the fake.
  exec(*conn(), "UPDATE orders SET currency = 'pln' WHERE id = 42");
  auto ref = issue("42");
  ASSERT_TRUE(ref) << ref.error();
  EXPECT_EQ(nbp_.count(), 0u);
  EXPECT_EQ(text("SELECT currency FROM ksef_invoice"), "PLN");
}

TEST_F(OrderInvoiceIssue, TwoIssuesAtOnceGiveTwoNumbersOrOneInvoicePerOrder) {
  // launch::async forces a thread for each issue; a deferred call would run them one after the
  // other inside get(). The lambdas hold a and b by reference, which is sound because both get()
  // calls finish before this function returns.
  auto both = [&](std::string a, std::string b) {
    auto first = std::async(std::launch::async, [&] { return issue(a); });
    auto second = std::async(std::launch::async, [&] { return issue(b); });
    return std::pair{first.get(), second.get()};
  };
  auto [a, b] = both("42", "44");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->number, b->number);
  nbp_.always(fakes::FakeNbpServer::Reply::NotFound);
  auto [c, d] = both("43", "43");  // EUR without a rate: nothing either way
  EXPECT_FALSE(c);
  EXPECT_FALSE(d);
  // With the order in PLN the rate no longer matters, so the next pair competes only for the
  // invoice of order 43.
  exec(*conn(), "UPDATE orders SET currency = 'PLN' WHERE id = 43");
  auto [e, f] = both("43", "43");
  // Exactly one of the two may succeed. The next line picks the one that failed, whichever it was,
  // and checks its reason.
  EXPECT_NE(e.has_value(), f.has_value());
  EXPECT_EQ((e ? f : e).error(), "err_invoice_order_invoiced");
  // Orders 42, 44 and 43 have one invoice each; the failed attempts left none.
  EXPECT_EQ(count("SELECT count(*) FROM ksef_invoice"), 3);
  // Grouping by credential and number must still give three groups; a number used twice by the
  // seller would merge two rows into one.
  EXPECT_EQ(count("SELECT count(*) FROM (SELECT 1 FROM ksef_invoice GROUP BY credential_id, invoice_number)"), 3);
}

TEST_F(OrderInvoiceIssue, OfflineIssueOfADraftRefusesANumberTakenInAnyLetterCase) {
  ASSERT_TRUE(issue("42", 1, drafts::OrderInvoiceMode::Online));
  auto draft = drafts::read_invoice_draft(text("SELECT draft_json FROM ksef_invoice"));
  ASSERT_TRUE(draft) << draft.error().message;
  // The stored draft already holds this number in capitals, so only a comparison that ignores case
  // finds the clash.
  draft->number = "fv/1/06/2025";
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  auto c = conn();
  auto taken = issue_fa3_invoice_offline(*c, 1, 1, *draft, now, OfflineIssueOptions{std::string(kQrBase), {}, {}});
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().text(), "err_invoice_number_taken");
  // A rejected invoice gives its number free for this explicit issue, although it still counts
  // when the next number of a month is worked out.
  exec(*c, "UPDATE ksef_invoice SET status = 'rejected'");
  auto issued = issue_fa3_invoice_offline(*c, 1, 1, *draft, now, OfflineIssueOptions{std::string(kQrBase), {}, {}});
  ASSERT_TRUE(issued) << issued.error().full_text();
  EXPECT_EQ(scalar(*c, "SELECT count(*) FROM ksef_invoice WHERE status = 'pending'"), 1);
}

// On a machine in Warsaw the stamp of the issue and the stamp of the send are
// both UTC: an invoice sent in the second it was issued shows one time for
// "created" and "sent", in winter and in summer time and across both changes
// of the clock, and its document carries the same UTC generation time.
TEST_F(OrderInvoiceIssue, IssueAndSendStampsAreTheSameUtcTimeInWarsaw) {
  // Warsaw is one hour ahead of UTC in winter and two in summer, so a stamp taken from local time
  // by mistake would differ from the expected one in every case below.
  db::testing::ScopedZone zone("Europe/Warsaw");
  ASSERT_TRUE(issue("42", 1, drafts::OrderInvoiceMode::Online));
  auto draft = drafts::read_invoice_draft(text("SELECT draft_json FROM ksef_invoice"));
  ASSERT_TRUE(draft) << draft.error().message;
  struct Case {
    const char* name;
    std::chrono::sys_seconds at;
    std::string expected;
  };
  using namespace std::chrono;
  // Both clock changes happen at 01:00 UTC. In March local time jumps from 01:59:59 to 03:00:00;
  // in October it goes from 02:59:59 back to 02:00:00, so the local hour repeats while UTC moves
  // on by a second. In the July case it is already 00:15 on the 15th in Warsaw.
  const Case cases[] = {
      {"winter", sys_days{2026y / January / 15} + 12h + 30min, "2026-01-15T12:30:00Z"},
      {"last second before summer time", sys_days{2026y / March / 29} + 59min + 59s, "2026-03-29T00:59:59Z"},
      {"first second of summer time", sys_days{2026y / March / 29} + 1h, "2026-03-29T01:00:00Z"},
      {"summer, local day ahead of UTC", sys_days{2026y / July / 14} + 22h + 15min, "2026-07-14T22:15:00Z"},
      {"last second of summer time", sys_days{2026y / October / 25} + 59min + 59s, "2026-10-25T00:59:59Z"},
      {"back in winter time", sys_days{2026y / October / 25} + 1h, "2026-10-25T01:00:00Z"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one database and each leaves an invoice behind, so each needs a number of
    // its own.
    draft->number = fmt::format("FV/STAMP/{}", ++n);
    auto c1 = conn();
    auto id = prepare_fa3_invoice_online(*c1, 1, 1, std::nullopt, *draft, c.at, std::nullopt);
    ASSERT_TRUE(id) << id.error().full_text();
    // The same instant is used for preparing and for sending: once as a time point, once already
    // formatted. The two paths to a stamp are thereby compared with each other.
    auto sent = db::invoices::mark_invoice_processing(*c1, 1, *id, {"S-1", "I-1", "hash"}, std::nullopt,
                                                      format_utc_seconds(c.at));
    // Two separate conditions: the call did not fail, and the value it returned is true.
    ASSERT_TRUE(sent && *sent);
    auto header = db::invoices::load_invoice_header(*c1, 1, *id);
    ASSERT_TRUE(header && *header);
    auto details = build_invoice_details(**header, {}, true, {}, {});
    // The vectors are compared as a whole, so the order Created, Sent, Processing counts too, even
    // though all three times are equal.
    const std::vector<InvoiceHistoryEvent> expected{{c.expected, InvoiceHistoryEventKind::Created, std::nullopt},
                                                    {c.expected, InvoiceHistoryEventKind::Sent, std::nullopt},
                                                    {c.expected, InvoiceHistoryEventKind::Processing, std::nullopt}};
    EXPECT_EQ(details.history, expected);
    auto xml = text(fmt::format("SELECT xml FROM ksef_invoice_details WHERE invoice_id = {}", *id));
    EXPECT_NE(xml.find(fmt::format("<DataWytworzeniaFa>{}</DataWytworzeniaFa>", c.expected)), std::string::npos);
  }
}

// Crash points ---------------------------------------------------------------------

struct CrashCase {
  std::string point;
};

// Builds on the issue fixture, so the parent keeps the database and the NBP fake alive while a
// child process works with both.
class OrderInvoiceCrash : public OrderInvoiceIssue, public ::testing::WithParamInterface<CrashCase> {
 protected:
  // Runs the child program on the same database file and waits until it is gone, so nothing else
  // writes there when the checks begin.
  bool killed_at(const std::string& point) {
    const std::string program = VESTRANO_INVOICE_CRASH_CHILD;
    std::vector<std::string> args = {program, dir_.file("vestrano.sqlite3"), nbp_.origin(), point};
    // argv points into the strings of args, so args must not change from here until the child is
    // spawned; the null pointer marks the end of the list.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Only death by SIGKILL counts. A child that finishes normally, reports an error or dies from
    // another signal gives false, so the test cannot pass without a kill. SIGKILL cannot be
    // caught, so the child gets no chance to clean up.
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }
};

TEST_P(OrderInvoiceCrash, TheRepeatAfterARestartIssuesExactlyOneInvoice) {
  ASSERT_TRUE(killed_at(GetParam().point));
  // Nothing half written: the invoice, its document, its link and its
  // history entry are one transaction.
  EXPECT_EQ(count("SELECT (SELECT count(*) FROM ksef_invoice) + (SELECT count(*) FROM ksef_invoice_details) + "
                  "(SELECT count(*) FROM order_invoices) + (SELECT count(*) FROM order_history)"),
            0);
  // After the restart, on the same database.
  auto ref = issue("42");
  ASSERT_TRUE(ref) << ref.error();
  // Still the first number of the month: the killed attempt used none up.
  EXPECT_EQ(ref->number, "FV/1/06/2025");
  EXPECT_EQ(issue("42").error(), "err_invoice_order_invoiced");
  EXPECT_EQ(count("SELECT count(*) FROM ksef_invoice"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM order_invoices"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM order_history"), 1);
}

// The point name is passed to the child and also becomes the suffix of the test name, so it has to
// be unique and made only of characters that GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(EachPoint, OrderInvoiceCrash,
                         ::testing::Values(CrashCase{"numbered"}, CrashCase{"row"}, CrashCase{"linked"}),
                         [](const ::testing::TestParamInfo<CrashCase>& info) { return info.param.point; });

}  // namespace
}  // namespace vestrano::invoices::testing
