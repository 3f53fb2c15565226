// Sending invoices to the KSeF fake: the online issue (stored first, the send
// recorded, the outcome through the transitions), the status reads, refusals,
// duplicates (440) with and without the original number, the sending of
// pending and chosen invoices, the transitions themselves, and a send killed
// at each named point and settled after the restart: one row per number, at
// most one acceptance in KSeF, and every accepted invoice accepted locally
// with its KSeF number and its UPO.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <future>

#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "core/runtime.hpp"
#include "db/repository/invoices/invoice_header.hpp"
#include "db/repository/invoices/invoice_store.hpp"
#include "db/repository/invoices/invoices_sessions.hpp"
#include "db/sqlite.hpp"
#include "error_journal_lines.hpp"
#include "fakes/ksef_server.hpp"
#include "ksef_send_support.hpp"
#include "net/http_client.hpp"
#include "orchestrators/invoices/integration.hpp"
#include "platforms/ksef/ksef_test_support.hpp"
#include "support.hpp"

extern char** environ;

namespace vestrano::invoices::testing {
namespace {

using namespace std::chrono_literals;
using db::testing::exec;

class KsefSend : public KsefAccountFixture {
 protected:
  Expected<std::int64_t, std::string> issue(std::string number) {
    auto s = services();
    return block_on(rt_.io(), issue_fa3_invoice_online(s, account_, send_draft(std::move(number)), now_));
  }
  // An issue whose upload left without an answer that says what KSeF did:
  // "err_invoice_send_unconfirmed", and the invoice waits as pending with the
  // reason, its upload recorded, no longer under way.
  void expect_unconfirmed_issue(const std::string& number) {
    auto issued = issue(number);
    ASSERT_FALSE(issued.has_value());
    EXPECT_EQ(issued.error(), err::invoice_send_unconfirmed);
    EXPECT_EQ(text("SELECT status || '|' || (status_message IS NOT NULL) || '|' || (send_generation IS NULL) || '|' "
                   "|| (upload_session_reference IS NOT NULL) FROM ksef_invoice WHERE invoice_number = '" +
                   number + "'"),
              "pending|1|1|1");
  }
  // An invoice stored for sending and made pending, as an issue whose send
  // failed leaves it.
  std::int64_t add_pending(std::string number) {
    auto c = conn();
    auto stored =
        store_fa3_invoice_for_sending(*c, 1, account_, send_draft(std::move(number)), now_, process_send_generation());
    EXPECT_TRUE(stored.has_value()) << stored.error().full_text();
    auto back = db::invoices::mark_invoice_interrupted(*c, 1, stored->id, {}, "err_server_unavailable",
                                                       "2026-01-01T00:00:00Z");
    EXPECT_TRUE(back.has_value() && *back);
    return stored->id;
  }
  // The same document as the invoice `number` again, as a second pending row
  // (a restored copy; its number differs by a trailing blank): sent, KSeF
  // answers 440. Gives its id.
  std::int64_t add_copy(const std::string& number) {
    exec(*conn(), "INSERT INTO ksef_invoice (owner_id, credential_id, subject, invoice_type, invoice_number, "
                  "issue_date, seller_identifier, net_minor, gross_minor, currency, vat_minor, invoicing_mode, status, "
                  "created_at) SELECT owner_id, credential_id, subject, invoice_type, invoice_number || ' ', issue_date, "
                  "seller_identifier, net_minor, gross_minor, currency, vat_minor, 'online', 'pending', created_at "
                  "FROM ksef_invoice WHERE invoice_number = '" + number + "'");
    const auto copy = count("SELECT max(id) FROM ksef_invoice");
    exec(*conn(), "INSERT INTO ksef_invoice_details (invoice_id, owner_id, xml) SELECT " + std::to_string(copy) +
                      ", 1, d.xml FROM ksef_invoice_details d JOIN ksef_invoice i ON i.id = d.invoice_id "
                      "WHERE i.invoice_number = '" + number + "'");
    return copy;
  }
  // The crash child on this database; its pid, 0 when it could not start.
  pid_t start_child(const std::string& mode, const std::string& point) {
    const std::string program = VESTRANO_KSEF_SEND_CRASH_CHILD;
    std::vector<std::string> args{program, dir_.file("vestrano.sqlite3"), fake_.api_base_url(),
                                  std::to_string(account_), mode, point,
                                  std::to_string(now_.time_since_epoch().count())};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return 0;
    return pid;
  }
  static int wait_child(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
  }

  // Every accepted invoice of KSeF is accepted locally, once, with its number
  // and a UPO that KSeF serves; no number has two rows or two acceptances.
  void expect_settled(const std::vector<std::string>& numbers) {
    auto s = services();
    auto client = s.client_for(1, account_);  // the signed-in owner of the fixture
    ASSERT_TRUE(client.has_value());
    for (const auto& number : numbers) {
      SCOPED_TRACE(number);
      const std::string where = " FROM ksef_invoice WHERE invoice_number = '" + number + "'";
      EXPECT_EQ(count("SELECT count(*)" + where), 1);
      const int accepted = fake_.accepted_count(std::string(kSendNip), number);
      EXPECT_LE(accepted, 1);
      if (accepted == 0) continue;
      std::string ksef_number;
      for (const auto& inv : fake_.invoices())
        if (inv.invoice_number == number && inv.status_code == 200) ksef_number = inv.ksef_number;
      EXPECT_EQ(text("SELECT status || '|' || coalesce(ksef_number, '')" + where), "accepted|" + ksef_number);
      const std::string session = text("SELECT session_reference_number" + where);
      auto upo = block_on(rt_.io(), ksef::download_ksef_invoice_upo(*client, session, ksef_number));
      EXPECT_TRUE(upo.has_value() && upo->find(ksef_number) != std::string::npos);
    }
  }

};

TEST_F(KsefSend, OnlineIssueEndsAcceptedWithTheNumberKsefGave) {
  auto id = issue("FV/1/2026");
  ASSERT_TRUE(id.has_value()) << id.error();
  expect_settled({"FV/1/2026"});
  EXPECT_EQ(count("SELECT count(*) FROM ksef_invoice WHERE invoicing_mode = 'online' AND created_at IS NOT NULL AND "
                  "sent_at IS NOT NULL AND settled_at IS NOT NULL AND invoice_reference_number IS NOT NULL"),
            1);
  EXPECT_EQ(fake_.count("GET /sessions/{referenceNumber}/invoices/{invoiceReferenceNumber}"), 1);
  for (const auto& r : fake_.requests()) {
    if (r.target.ends_with("/invoices") && r.method == "POST") {
      EXPECT_NE(r.body.find("\"offlineMode\":false"), std::string::npos);
    }
  }
}

TEST_F(KsefSend, StillProcessingAfterSixteenReadsKeepsTheSendAndTheCheckSettlesIt) {
  fake_.set_invoice_processing_polls(16);
  auto id = issue("FV/1/2026");
  ASSERT_TRUE(id.has_value()) << id.error();
  EXPECT_EQ(fake_.count("GET /sessions/{referenceNumber}/invoices/{invoiceReferenceNumber}"), 16);
  EXPECT_EQ(text("SELECT status || '|' || (settled_at IS NULL) || '|' || (invoice_reference_number IS NOT NULL) "
                 "FROM ksef_invoice"),
            "processing|1|1");
  auto s = services();
  ASSERT_TRUE(block_on(rt_.io(), check_invoice_status(s, *id, "invoices/check")).has_value());
  expect_settled({"FV/1/2026"});
}

TEST_F(KsefSend, RefusedOrInterruptedIssueKeepsNoRowAndFreesTheNumber) {
  for (int code : {450, 405, 500, 550}) {
    SCOPED_TRACE(code);
    fake_.script_invoice_statuses({code});
    auto id = issue("FV/1/2026");
    ASSERT_FALSE(id.has_value());
    EXPECT_EQ(id.error(), fmt::format("KSeF: Odpowiedź skryptu {}: Scripted status.", code));
    EXPECT_EQ(count("SELECT count(*) FROM ksef_invoice"), 0);
  }
  ASSERT_TRUE(issue("FV/1/2026").has_value());
  expect_settled({"FV/1/2026"});
}

// A status code KSeF's list does not hold (a 2xx other than 200, a 3xx, a
// code past the refusals) says nothing of what became of the invoice: the
// issue keeps it under way with its number, never refused and freed, and the
// check that finds it judged settles it. KSeF gets each invoice once.
TEST_F(KsefSend, AnUnknownStatusCodeKeepsTheInvoiceUnderWayUntilACheckSettlesIt) {
  const std::vector<int> codes{210, 300, 999, -1};
  std::vector<std::string> numbers;
  std::vector<std::int64_t> ids;
  for (int code : codes) {
    SCOPED_TRACE(code);
    const std::string number = fmt::format("FV/{}/2026", numbers.size() + 1);
    fake_.script_invoice_statuses({code});
    auto id = issue(number);
    ASSERT_TRUE(id.has_value()) << id.error();
    EXPECT_EQ(text(fmt::format("SELECT status || '|' || (invoice_reference_number IS NOT NULL) FROM ksef_invoice "
                               "WHERE id = {}",
                               *id)),
              "processing|1");
    EXPECT_EQ(ksef::testing::error_of(issue(number)), err::invoice_number_taken);
    numbers.push_back(number);
    ids.push_back(*id);
  }
  fake_.accept_scripted_invoices();
  auto s = services();
  for (const auto id : ids) ASSERT_TRUE(block_on(rt_.io(), check_invoice_status(s, id, "invoices/check")).has_value());
  expect_settled(numbers);
  EXPECT_EQ(fake_.count("POST /sessions/online/{referenceNumber}/invoices"), static_cast<int>(codes.size()));
}

// A failed issue keeps its row only when the upload may have reached KSeF.
// Before it left (the session did not open) no row stays and the number is
// free; once it left without an answer that says what KSeF did, the invoice
// waits as pending, the seller is told so, and the next sending settles it
// with one acceptance.
TEST_F(KsefSend, FailedIssueKeepsItsRowOnlyWhenTheUploadMayHaveReachedKsef) {
  fake_.script("POST /sessions/online", {503});
  auto before_upload = issue("FV/1/2026");
  ASSERT_FALSE(before_upload.has_value());
  EXPECT_NE(before_upload.error(), err::invoice_send_unconfirmed);
  EXPECT_EQ(count("SELECT count(*) FROM ksef_invoice"), 0);
  EXPECT_EQ(fake_.count("POST /sessions/online/{referenceNumber}/invoices"), 0);
  ASSERT_TRUE(issue("FV/1/2026").has_value());

  fake_.script("POST /sessions/online/{referenceNumber}/invoices", {503});
  expect_unconfirmed_issue("FV/2/2026");
  EXPECT_EQ(ksef::testing::error_of(issue("FV/2/2026")), err::invoice_number_taken);
  auto s = services();
  auto summary = block_on(rt_.io(), send_pending_ksef_invoices(s, 1, account_, {}));
  ASSERT_TRUE(summary.has_value()) << summary.error();
  EXPECT_EQ(summary->sent, 1u);
  expect_settled({"FV/1/2026", "FV/2/2026"});
}

// A session or an upload answered without its reference number: KSeF did
// the work, but the answer names nothing a later question could ask about.
// It is an answer the program cannot read, never a success. A session so
// opened takes no upload (no row stays, the number is free); an upload so
// answered is one whose outcome is unknown: the issue says the send is not
// confirmed, the invoice waits with its recorded upload, and the next sending
// finds it in its session by the hash. KSeF gets each invoice once.
TEST_F(KsefSend, AnAnswerWithoutItsReferenceNumberIsAnUnknownNeverASuccess) {
  const std::string opens = "POST /sessions/online";
  const std::string uploads = "POST /sessions/online/{referenceNumber}/invoices";
  auto s = services();

  fake_.answer_next_without_reference(opens);
  auto unopened = issue("FV/1/2026");
  ASSERT_FALSE(unopened.has_value());
  EXPECT_EQ(unopened.error(), err::server_generic);
  EXPECT_EQ(fake_.count(uploads), 0);
  EXPECT_EQ(count("SELECT count(*) FROM ksef_invoice"), 0);
  ASSERT_TRUE(issue("FV/1/2026").has_value());

  fake_.answer_next_without_reference(uploads);
  expect_unconfirmed_issue("FV/2/2026");
  auto summary = block_on(rt_.io(), send_pending_ksef_invoices(s, 1, account_, {}));
  ASSERT_TRUE(summary.has_value()) << summary.error();
  EXPECT_EQ(summary->sent, 1u);
  EXPECT_EQ(fake_.count(uploads), 2);

  // The same answer to an upload of a pending run leaves it to the next run.
  add_pending("FV/3/2026");
  fake_.answer_next_without_reference(uploads);
  auto first = block_on(rt_.io(), send_pending_ksef_invoices(s, 1, account_, {}));
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(first->sent, 0u);
  EXPECT_EQ(first->failed.size(), 1u);
  settle_after_restart(s, account_);
  EXPECT_EQ(fake_.count(uploads), 3);
  expect_settled({"FV/1/2026", "FV/2/2026", "FV/3/2026"});
}

// The journal lines, of those written while `journal` lived, that hold `part`.
std::size_t lines_with(::vestrano::testing::JournalLines& journal, std::string_view part) {
  const auto lines = journal.lines();
  return static_cast<std::size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

// KSeF answers an invoice accepted (code 200, with its storage date) without
// its KSeF number: left out, or empty. Without the number the program could
// neither show the acceptance nor correct the invoice later, so it is none:
// the invoice stays processing, with one journal line, whether an online
// issue or a sending of pending invoices read that answer; a check while the
// number is still missing leaves it so, and the check once KSeF names it
// settles the invoice with that number. KSeF gets each invoice once.
TEST_F(KsefSend, AnAcceptanceWithoutItsKsefNumberStaysProcessingUntilAStatusNamesIt) {
  using Answer = fakes::FakeKsefServer::KsefNumberAnswer;
  const std::string uploads = "POST /sessions/online/{referenceNumber}/invoices";
  constexpr std::string_view kLine = "przyjęta bez numeru KSeF, czeka na wynik";
  struct Case {
    const char* name;
    Answer answer;
    bool issued;  // an online issue; else a sending of pending invoices
  };
  const Case cases[] = {{"number left out, online issue", Answer::Missing, true},
                        {"number empty, online issue", Answer::Empty, true},
                        {"number left out, pending invoices", Answer::Missing, false},
                        {"number empty, pending invoices", Answer::Empty, false}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string number = fmt::format("FV/{}/2026", ++n);
    const std::string state = "SELECT status || '|' || coalesce(ksef_number, '-') || '|' || "
                              "(invoice_reference_number IS NOT NULL) FROM ksef_invoice WHERE invoice_number = '" +
                              number + "'";
    const int before = fake_.count(uploads);
    auto s = services();
    fake_.answer_ksef_numbers(c.answer);
    ::vestrano::testing::JournalLines journal;
    if (c.issued) {
      auto id = issue(number);
      ASSERT_TRUE(id.has_value()) << id.error();
    } else {
      add_pending(number);
      auto summary = block_on(rt_.io(), send_pending_ksef_invoices(s, 1, account_, {}));
      ASSERT_TRUE(summary.has_value()) << summary.error();
      EXPECT_TRUE(summary->failed.empty());
    }
    EXPECT_EQ(text(state), "processing|-|1");
    EXPECT_EQ(lines_with(journal, kLine), 1u);

    const auto id = count("SELECT id FROM ksef_invoice WHERE invoice_number = '" + number + "'");
    ASSERT_TRUE(block_on(rt_.io(), check_invoice_status(s, id, "invoices/check")).has_value());
    EXPECT_EQ(text(state), "processing|-|1");
    fake_.answer_ksef_numbers(Answer::Given);
    ASSERT_TRUE(block_on(rt_.io(), check_invoice_status(s, id, "invoices/check")).has_value());
    expect_settled({number});
    EXPECT_EQ(fake_.count(uploads) - before, 1);
  }
}

// KSeF lists a session's invoices without their reference numbers. Such an
// entry is never used as a reference nor matched to an invoice: an upload
// whose answer was lost is neither found in it nor taken as never sent, so
// the invoice waits with its upload recorded, the seller is told the send is
// not confirmed, and nothing is sent again; a repeat of an accepted invoice
// whose original sits in such a list stays under way. Once the list names
// its entries, the next sending and check settle both; KSeF gets the
// document twice, the repeat refused as a duplicate.
TEST_F(KsefSend, ASessionListEntryWithoutItsReferenceIsNeverTakenForAnInvoice) {
  const std::string uploads = "POST /sessions/online/{referenceNumber}/invoices";
  constexpr std::string_view kSkipped = "bez numeru referencyjnego — pominięta";
  auto s = services();
  fake_.drop_next_upload_reply();
  expect_unconfirmed_issue("FV/1/2026");
  const auto id = count("SELECT id FROM ksef_invoice WHERE invoice_number = 'FV/1/2026'");
  const std::string recorded =
      "SELECT status || '|' || (upload_session_reference IS NOT NULL) FROM ksef_invoice WHERE id = " +
      std::to_string(id);

  fake_.list_without_references(true);
  {
    ::vestrano::testing::JournalLines journal;
    auto summary = block_on(rt_.io(), send_pending_ksef_invoices(s, 1, account_, {}));
    ASSERT_TRUE(summary.has_value()) << summary.error();
    EXPECT_EQ(summary->sent, 0u);
    EXPECT_EQ(summary->failed,
              (std::vector<records::SendPendingFailure>{{"FV/1/2026", std::string(err::invoice_send_unconfirmed)}}));
    EXPECT_EQ(lines_with(journal, kSkipped), 1u);
  }
  EXPECT_EQ(text(recorded), "pending|1");
  auto again = block_on(rt_.io(), send_stored_invoice(s, 1, id, "invoices/send"));
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), err::invoice_send_unconfirmed);
  EXPECT_EQ(text(recorded), "pending|1");
  EXPECT_EQ(fake_.count(uploads), 1);

  fake_.list_without_references(false);
  settle_after_restart(s, account_);
  expect_settled({"FV/1/2026"});
  EXPECT_EQ(fake_.count(uploads), 1);

  const std::string accepted_number = text("SELECT ksef_number FROM ksef_invoice WHERE id = " + std::to_string(id));
  const auto copy = add_copy("FV/1/2026");
  const std::string copy_state =
      "SELECT status || '|' || coalesce(ksef_number, '') FROM ksef_invoice WHERE id = " + std::to_string(copy);
  fake_.list_without_references(true);
  ASSERT_TRUE(block_on(rt_.io(), send_stored_invoice(s, 1, copy, "invoices/send")).has_value());
  EXPECT_EQ(text(copy_state), "processing|");
  fake_.list_without_references(false);
  ASSERT_TRUE(block_on(rt_.io(), check_invoice_status(s, copy, "invoices/check")).has_value());
  EXPECT_EQ(text(copy_state), "accepted|" + accepted_number);
  EXPECT_EQ(fake_.count(uploads), 2);
}

TEST_F(KsefSend, TakenNumberIsRefusedBeforeAnythingIsSent) {
  ASSERT_TRUE(issue("FV/1/2026").has_value());
  auto again = issue("fv/1/2026");
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), err::invoice_number_taken);
  EXPECT_EQ(fake_.count("POST /sessions/online/{referenceNumber}/invoices"), 1);
}

TEST_F(KsefSend, UploadWhoseReplyIsLostEndsWithOneAcceptedInvoice) {
  fake_.drop_next_upload_reply();
  auto id = issue("FV/1/2026");  // fails or succeeds depending on the retry; either way nothing is lost
  auto s = services();
  settle_after_restart(s, account_);
  expect_settled({"FV/1/2026"});
  EXPECT_EQ(fake_.accepted_count(std::string(kSendNip), "FV/1/2026"), 1);
}

TEST_F(KsefSend, RepeatedInvoiceTakesTheOriginalAcceptanceOnlyWhenKsefNamesIt) {
  for (bool original : {true, false}) {
    SCOPED_TRACE(original);
    fake_.set_duplicate_original(original);
    const std::string number = original ? "FV/1/2026" : "FV/2/2026";
    ASSERT_TRUE(issue(number).has_value());
    const std::string accepted_number = text("SELECT ksef_number FROM ksef_invoice WHERE invoice_number = '" + number + "'");
    // The same document again, as a second row (a restored copy): KSeF
    // answers 440.
    const auto copy = add_copy(number);
    auto s = services();
    ASSERT_TRUE(block_on(rt_.io(), send_stored_invoice(s, 1, copy, "invoices/send")).has_value());
    const std::string copy_state =
        text("SELECT status || '|' || coalesce(ksef_number, '') FROM ksef_invoice WHERE id = " + std::to_string(copy));
    if (original) {
      EXPECT_EQ(copy_state, "accepted|" + accepted_number);
      // The number has one row: the other holder was removed with it.
      EXPECT_EQ(count("SELECT count(*) FROM ksef_invoice WHERE ksef_number = '" + accepted_number + "'"), 1);
    } else {
      EXPECT_EQ(copy_state, "rejected|");
      EXPECT_EQ(text("SELECT status_message FROM ksef_invoice WHERE id = " + std::to_string(copy)),
                "KSeF: Duplikat faktury: Faktura o tym numerze została już przyjęta.");
    }
  }
}

// "Send" on an invoice whose upload's answer was lost looks for that upload
// in its session before anything leaves: KSeF may hold the invoice already.
TEST_F(KsefSend, SendingAnInvoiceAgainLooksForItsLostUploadFirst) {
  const std::string uploads = "POST /sessions/online/{referenceNumber}/invoices";
  const std::string listing = "GET /sessions/{referenceNumber}/invoices";
  struct Case {
    const char* name;
    bool reached;          // the lost upload reached KSeF
    bool list_refused;     // the first reading of its session is refused
    int uploads_at_end;    // uploads KSeF got in all
  };
  const Case cases[] = {
      {"taken by KSeF, its answer lost", true, false, 1},
      {"never taken", false, false, 2},
      {"taken, and its session not readable at first", true, true, 1},
  };
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string invoice = fmt::format("FV/{}/2026", ++number);
    const int before = fake_.count(uploads);
    if (c.reached) fake_.drop_next_upload_reply();
    else fake_.script(uploads, {503});
    auto issued = issue(invoice);
    ASSERT_FALSE(issued.has_value());
    ASSERT_EQ(issued.error(), err::invoice_send_unconfirmed);
    const std::string where = " FROM ksef_invoice WHERE invoice_number = '" + invoice + "'";
    ASSERT_EQ(text("SELECT status || '|' || (upload_session_reference IS NOT NULL)" + where), "pending|1");
    const auto id = count("SELECT id" + where);
    auto s = services();
    if (c.list_refused) {
      fake_.script(listing, {400});
      auto unknown = block_on(rt_.io(), send_stored_invoice(s, 1, id, "invoices/send"));
      ASSERT_FALSE(unknown.has_value());
      EXPECT_EQ(unknown.error(), err::invoice_send_unconfirmed);
      EXPECT_EQ(fake_.count(uploads) - before, 1);
      EXPECT_EQ(text("SELECT status || '|' || (upload_session_reference IS NOT NULL)" + where), "pending|1");
    }
    auto sent = block_on(rt_.io(), send_stored_invoice(s, 1, id, "invoices/send"));
    ASSERT_TRUE(sent.has_value()) << sent.error();
    EXPECT_EQ(fake_.count(uploads) - before, c.uploads_at_end);
    expect_settled({invoice});
    EXPECT_EQ(fake_.accepted_count(std::string(kSendNip), invoice), 1);
  }
}

// "Send" on a draft whose upload's answer is lost: KSeF may hold the draft
// from then on, so it waits as a pending invoice does (not to be edited or
// deleted under the upload) and the answer says the send is not confirmed;
// the next "Send" looks for the upload first and KSeF gets it once.
TEST_F(KsefSend, ADraftWhoseUploadAnswerWasLostWaitsForKsef) {
  const std::string uploads = "POST /sessions/online/{referenceNumber}/invoices";
  struct Case {
    const char* name;
    bool reached;        // the lost upload reached KSeF
    int uploads_at_end;  // uploads KSeF got in all
  };
  const Case cases[] = {
      {"taken by KSeF, its answer lost", true, 1},
      {"never taken", false, 2},
  };
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string invoice = fmt::format("FV/{}/2026", ++number);
    const auto id = add_pending(invoice);
    exec(*conn(), fmt::format("UPDATE ksef_invoice SET status = 'draft', status_message = NULL, sent_at = NULL "
                              "WHERE id = {}", id));
    const int before = fake_.count(uploads);
    if (c.reached) fake_.drop_next_upload_reply();
    else fake_.script(uploads, {503});
    auto s = services();
    auto lost = block_on(rt_.io(), send_stored_invoice(s, 1, id, "invoices/send"));
    ASSERT_FALSE(lost.has_value());
    EXPECT_EQ(lost.error(), err::invoice_send_unconfirmed);
    const std::string where = fmt::format(" FROM ksef_invoice WHERE id = {}", id);
    EXPECT_EQ(text("SELECT status || '|' || (upload_session_reference IS NOT NULL)" + where), "pending|1");
    {
      auto c2 = conn();
      auto deleted = db::invoices::delete_invoice_draft(*c2, 1, {id});
      ASSERT_FALSE(deleted.has_value());
      EXPECT_EQ(deleted.error().message_text().value_or(deleted.error().full_text()), err::invoice_not_found);
    }
    auto sent = block_on(rt_.io(), send_stored_invoice(s, 1, id, "invoices/send"));
    ASSERT_TRUE(sent.has_value()) << sent.error();
    EXPECT_EQ(fake_.count(uploads) - before, c.uploads_at_end);
    expect_settled({invoice});
  }
}

// A repeat of an accepted invoice whose earlier session cannot be read is
// not known to be the same document: it stays under way, never rejected,
// and the check of its status settles it once that session reads.
TEST_F(KsefSend, ARepeatWhoseEarlierSessionCannotBeReadStaysUnderWay) {
  ASSERT_TRUE(issue("FV/1/2026").has_value());
  const std::string accepted_number = text("SELECT ksef_number FROM ksef_invoice WHERE invoice_number = 'FV/1/2026'");
  const auto copy = add_copy("FV/1/2026");
  fake_.script("GET /sessions/{referenceNumber}/invoices", {400});
  auto s = services();
  ASSERT_TRUE(block_on(rt_.io(), send_stored_invoice(s, 1, copy, "invoices/send")).has_value());
  const std::string state = "SELECT status || '|' || coalesce(ksef_number, '') FROM ksef_invoice WHERE id = ";
  EXPECT_EQ(text(state + std::to_string(copy)), "processing|");
  ASSERT_TRUE(block_on(rt_.io(), check_invoice_status(s, copy, "invoices/check")).has_value());
  EXPECT_EQ(text(state + std::to_string(copy)), "accepted|" + accepted_number);
}

// A session of more pages than one: the invoice looked for sits on its last
// page (the fake serves one entry a page), and is found there. A repeat of
// an accepted invoice takes the original acceptance; an upload whose answer
// was lost is settled from the list, never sent again.
TEST_F(KsefSend, AnInvoiceOnTheLastPageOfItsSessionIsFound) {
  const std::string uploads = "POST /sessions/online/{referenceNumber}/invoices";
  fake_.set_session_list_page_size(1);
  for (bool lost_answer : {false, true}) {
    SCOPED_TRACE(lost_answer ? "the third upload's answer lost" : "a repeat of the third invoice");
    const std::string prefix = lost_answer ? "L" : "R";
    std::vector<std::string> numbers;
    for (int n = 1; n <= 3; ++n) numbers.push_back(fmt::format("{}/{}/2026", prefix, n));
    for (const auto& number : numbers) add_pending(number);
    if (lost_answer) fake_.drop_upload_reply(3);
    const int before = fake_.count(uploads);
    auto s = services();
    auto first = block_on(rt_.io(), send_pending_ksef_invoices(s, 1, account_, {}));
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_EQ(fake_.count(uploads) - before, 3);
    if (lost_answer) {
      EXPECT_EQ(text("SELECT status || '|' || (upload_session_reference IS NOT NULL) FROM ksef_invoice "
                     "WHERE invoice_number = '" + numbers[2] + "'"),
                "pending|1");
      settle_after_restart(s, account_);
      EXPECT_EQ(fake_.count(uploads) - before, 3);
      expect_settled(numbers);
    } else {
      expect_settled(numbers);
      const std::string accepted_number =
          text("SELECT ksef_number FROM ksef_invoice WHERE invoice_number = '" + numbers[2] + "'");
      const auto copy = add_copy(numbers[2]);
      ASSERT_TRUE(block_on(rt_.io(), send_stored_invoice(s, 1, copy, "invoices/send")).has_value());
      EXPECT_EQ(text("SELECT status || '|' || coalesce(ksef_number, '') FROM ksef_invoice WHERE id = " +
                     std::to_string(copy)),
                "accepted|" + accepted_number);
    }
  }
}

TEST_F(KsefSend, PendingInvoicesAreSentRecordedAtOnceAndOneRefusalDoesNotStopTheRun) {
  add_pending("FV/1/2026");
  add_pending("FV/2/2026");
  add_pending("FV/3/2026");
  fake_.script_invoice_statuses({200, 450, 200});
  std::vector<std::int64_t> recorded_before_next_upload;
  auto s = services([&](std::string_view point) {
    if (point != "sent") return;
    recorded_before_next_upload.push_back(
        count("SELECT count(*) FROM ksef_invoice WHERE status = 'processing' AND invoice_reference_number IS NOT NULL"));
  });
  std::vector<std::pair<std::uint32_t, std::uint32_t>> progress;
  auto summary = block_on(rt_.io(), send_pending_ksef_invoices(s, 1, account_,
                                                               [&](std::uint32_t c, std::uint32_t t) {
                                                                 progress.emplace_back(c, t);
                                                               }));
  ASSERT_TRUE(summary.has_value()) << summary.error();
  EXPECT_EQ(summary->sent, 2u);
  ASSERT_EQ(summary->failed.size(), 1u);
  EXPECT_EQ(summary->failed[0].invoiceNumber, "FV/2/2026");
  EXPECT_EQ(summary->failed[0].message, "KSeF: Odpowiedź skryptu 450: Scripted status.");
  // Each upload was recorded before the next one left.
  EXPECT_EQ(recorded_before_next_upload, (std::vector<std::int64_t>{0, 1, 2}));
  EXPECT_EQ(progress.front(), std::make_pair(0u, 3u));
  EXPECT_EQ(progress.back(), std::make_pair(3u, 3u));
  EXPECT_EQ(fake_.count("POST /sessions/online"), 1);
  EXPECT_EQ(text("SELECT group_concat(status, ',') FROM (SELECT status FROM ksef_invoice ORDER BY id)"),
            "accepted,rejected,accepted");
  expect_settled({"FV/1/2026", "FV/3/2026"});
  // Nothing is left to send.
  auto again = block_on(rt_.io(), send_pending_ksef_invoices(s, 1, account_, {}));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->sent, 0u);
}

TEST_F(KsefSend, OneOutcomeThatCannotBeWrittenDoesNotEndTheRun) {
  add_pending("FV/1/2026");
  add_pending("FV/2/2026");
  add_pending("FV/3/2026");
  exec(*conn(), "CREATE TRIGGER refuse_second BEFORE UPDATE OF status ON ksef_invoice "
                "WHEN NEW.status = 'accepted' AND NEW.invoice_number = 'FV/2/2026' "
                "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  auto s = services();
  auto summary = block_on(rt_.io(), send_pending_ksef_invoices(s, 1, account_, {}));
  ASSERT_TRUE(summary.has_value()) << summary.error();
  EXPECT_EQ(summary->sent, 2u);
  ASSERT_EQ(summary->failed.size(), 1u);
  EXPECT_EQ(summary->failed[0].invoiceNumber, "FV/2/2026");
  EXPECT_EQ(summary->failed[0].message, err::local_database);
  // The invoice keeps the send recorded right after its upload: the status
  // check settles it once the database takes writes again.
  EXPECT_EQ(text("SELECT group_concat(status || ':' || (invoice_reference_number IS NOT NULL), ',') FROM "
                 "(SELECT status, invoice_reference_number FROM ksef_invoice ORDER BY id)"),
            "accepted:1,processing:1,accepted:1");
  exec(*conn(), "DROP TRIGGER refuse_second");
  settle_after_restart(s, account_);
  expect_settled({"FV/1/2026", "FV/2/2026", "FV/3/2026"});
}

TEST_F(KsefSend, PendingRunRefusesAnUnknownAccountBeforeCounting) {
  auto s = services();
  auto run = block_on(rt_.io(), send_pending_ksef_invoices(s, 1, account_ + 1, {}));
  ASSERT_FALSE(run.has_value());
  EXPECT_EQ(run.error(), err::integration_unknown_account);
}

TEST_F(KsefSend, TransitionsMoveOnlyOpenRowsAndTheNumberLeavesTheSyncedCopy) {
  const auto pending = add_pending("FV/1/2026");
  // The synchronisation's copy of the same invoice, holding its KSeF number.
  exec(*conn(), "INSERT INTO ksef_invoice (owner_id, credential_id, subject, invoice_type, invoice_number, issue_date, "
                "net_minor, gross_minor, currency, vat_minor, invoicing_mode, status, ksef_number, "
                "permanent_storage_date) VALUES (1, " + std::to_string(account_) +
                    ", 'sales', 'Vat', 'FV/1/2026', '2026-02-10', 100, 123, 'PLN', 23, 'online', 'accepted', 'K-1', "
                    "'2026-02-10T00:00:00Z')");
  auto c = conn();
  const db::invoices::SendReferences refs{"S-1", "I-1", "hash"};
  ASSERT_TRUE(db::invoices::mark_invoice_processing(*c, 1, pending, refs, std::nullopt, "2026-02-11T00:00:00Z").value());
  auto accepted = db::invoices::mark_invoice_accepted(*c, 1, pending, refs,
                                                      {"K-1", "2026-02-12T00:00:00Z", std::nullopt, std::nullopt},
                                                      "2026-02-12T00:00:00Z");
  ASSERT_TRUE(accepted.has_value()) << accepted.error().full_text();
  EXPECT_TRUE(*accepted);
  EXPECT_EQ(text("SELECT group_concat(id || ':' || status || ':' || ksef_number || ':' || sent_at || ':' || settled_at) "
                 "FROM ksef_invoice"),
            std::to_string(pending) + ":accepted:K-1:2026-01-01T00:00:00Z:2026-02-12T00:00:00Z");
  // Final rows never move again.
  EXPECT_FALSE(db::invoices::mark_invoice_rejected(*c, 1, pending, refs, "late", "2026-02-13T00:00:00Z").value());
  EXPECT_FALSE(db::invoices::mark_invoice_interrupted(*c, 1, pending, refs, "late", "2026-02-13T00:00:00Z").value());
  EXPECT_FALSE(db::invoices::mark_invoice_processing(*c, 2, pending, refs, std::nullopt, "x").value());
}

TEST(InvoiceFileName, UnsafeCharactersBecomeUnderscoresAndNothingLeftIsFaktura) {
  struct Case {
    std::string number, name;
  } cases[] = {
      {"FV/1/2025", "FV_1_2025"},
      {" a:b*c?\"<>|\\d. ", "a_b_c______d"},
      {" . . ", "faktura"},
      {"", "faktura"},
      {"x\x01y\xC2\x85z", "x_y_z"},
      {"Faktura końcowa.", "Faktura końcowa"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(sanitize_invoice_file_name(c.number), c.name);
  }
}

// Crash points ---------------------------------------------------------------------

struct CrashCase {
  std::string mode;
  std::string point;
};

class KsefSendCrash : public KsefSend, public ::testing::WithParamInterface<CrashCase> {
 protected:
  int run_child(const CrashCase& c) {
    const pid_t pid = start_child(c.mode, c.point);
    return pid == 0 ? -1 : wait_child(pid);
  }
};

TEST_P(KsefSendCrash, TheRestartEndsEveryAcceptedInvoiceAcceptedOnce) {
  const auto& c = GetParam();
  std::vector<std::string> numbers{"FV/1/2026"};
  if (c.mode == "pending") {
    numbers = {"FV/1/2026", "FV/2/2026", "FV/3/2026"};
    for (const auto& n : numbers) add_pending(n);
  }
  const int status = run_child(c);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
  auto s = services();
  settle_after_restart(s, account_);
  expect_settled(numbers);
  for (const auto& n : numbers) EXPECT_EQ(fake_.accepted_count(std::string(kSendNip), n), 1) << n;
  // A second restart changes nothing.
  const std::string before = text("SELECT group_concat(id || status || ksef_number) FROM ksef_invoice");
  settle_after_restart(s, account_);
  EXPECT_EQ(text("SELECT group_concat(id || status || ksef_number) FROM ksef_invoice"), before);
}

// Killed with a send cut off after KSeF took an upload -------------------------

// Where the child dies: at a named point of its own, or (`held`) while the
// fake holds its reply to the `nth` request of `request`, the request's work
// done at KSeF.
struct KillCase {
  std::string mode;  // "issue", "pending" or "draft"
  std::string name;
  std::string point = "none";
  std::string held;
  int nth = 1;
};

class KsefKilledSend : public KsefSend, public ::testing::WithParamInterface<KillCase> {
 protected:
  // Runs the child until it dies; false when it was not killed. A draft's
  // case sends the draft `draft`.
  bool killed(const KillCase& c, std::int64_t draft = 0) {
    std::shared_ptr<fakes::ReplyHold> hold;
    if (!c.held.empty()) hold = fake_.hold_reply(c.held, c.nth);
    const pid_t pid = start_child(c.mode == "draft" ? fmt::format("draft:{}", draft) : c.mode, c.point);
    if (pid == 0) {
      if (hold) hold->release();
      return false;
    }
    if (hold) {
      // The request reached KSeF and did its work; the program dies waiting
      // for the answer.
      const bool arrived = hold->arrived().wait_for(60s) == std::future_status::ready;
      ::kill(pid, SIGKILL);
      hold->release();
      if (!arrived) ADD_FAILURE() << "the held request never came";
    }
    const int status = wait_child(pid);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }
};

// The program is killed at each moment of a send; started again, the seller
// sends the pending invoices: KSeF took each invoice exactly once (never a
// second upload of a document it holds), and every local invoice ends
// accepted with its own KSeF number, none left "processing".
TEST_P(KsefKilledSend, TheNextSendingSettlesEveryInvoiceWithOneUploadEach) {
  const auto& c = GetParam();
  std::vector<std::string> numbers{"FV/1/2026"};
  std::int64_t draft = 0;
  if (c.mode == "pending") {
    numbers = {"FV/1/2026", "FV/2/2026", "FV/3/2026"};
    for (const auto& n : numbers) add_pending(n);
  }
  if (c.mode == "draft") {
    draft = add_pending(numbers[0]);
    exec(*conn(), fmt::format("UPDATE ksef_invoice SET status = 'draft', status_message = NULL, sent_at = NULL "
                              "WHERE id = {}", draft));
  }
  ASSERT_TRUE(killed(c, draft));
  const int uploads_before = fake_.count("POST /sessions/online/{referenceNumber}/invoices");

  // Started again (another run), the seller sends the pending invoices, and
  // presses "Send" on the draft again if it is one still.
  auto s = restarted(services());
  auto summary = block_on(rt_.io(), send_pending_ksef_invoices(s, 1, account_, {}));
  ASSERT_TRUE(summary.has_value()) << summary.error();
  EXPECT_TRUE(summary->failed.empty());
  if (c.mode == "draft") {
    if (text(fmt::format("SELECT status FROM ksef_invoice WHERE id = {}", draft)) == "draft") {
      auto sent = block_on(rt_.io(), send_stored_invoice(s, 1, draft, "invoices/send"));
      ASSERT_TRUE(sent.has_value()) << sent.error();
    }
  } else {
    EXPECT_EQ(summary->sent, numbers.size());
  }

  EXPECT_EQ(fake_.count("POST /sessions/online/{referenceNumber}/invoices"), static_cast<int>(numbers.size()))
      << "uploads before the restart: " << uploads_before;
  for (const auto& n : numbers) EXPECT_EQ(fake_.accepted_count(std::string(kSendNip), n), 1) << n;
  EXPECT_EQ(count("SELECT count(*) FROM ksef_invoice WHERE status <> 'accepted' OR send_generation IS NOT NULL"), 0);
  EXPECT_EQ(count("SELECT count(DISTINCT ksef_number) FROM ksef_invoice"), static_cast<std::int64_t>(numbers.size()));
  expect_settled(numbers);

  // Another sending finds nothing to do.
  auto again = block_on(rt_.io(), send_pending_ksef_invoices(s, 1, account_, {}));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->sent, 0u);
  EXPECT_EQ(fake_.count("POST /sessions/online/{referenceNumber}/invoices"), static_cast<int>(numbers.size()));
}

std::vector<KillCase> kill_cases() {
  std::vector<KillCase> cases;
  for (std::string mode : {"issue", "pending", "draft"}) {
    cases.push_back({mode, "session_opened", "none", "POST /sessions/online"});
    cases.push_back({mode, "upload_recorded", "upload recorded"});
    // For the pending invoices the second upload: the first is recorded
    // with its references, the third never left.
    cases.push_back({mode, "upload_held", "none", "POST /sessions/online/{referenceNumber}/invoices",
                     mode == "pending" ? 2 : 1});
    cases.push_back({mode, "upload_answered_not_stored", "sent"});
    cases.push_back({mode, "session_closing", "none", "POST /sessions/online/{referenceNumber}/close"});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EachMoment, KsefKilledSend, ::testing::ValuesIn(kill_cases()),
                         [](const ::testing::TestParamInfo<KillCase>& info) {
                           return info.param.mode + "_" + info.param.name;
                         });

// The program's start settles what a killed run left after KSeF took the
// uploads, without uploading anything: the invoices left "processing" and
// the upload whose answer was lost end accepted, the one never sent waits.
TEST_F(KsefKilledSend, TheStartSettlesTheUploadsOfAKilledRunAndSendsNothing) {
  for (const auto& n : {"FV/1/2026", "FV/2/2026", "FV/3/2026"}) add_pending(n);
  ASSERT_TRUE(killed({"pending", "upload_held", "none", "POST /sessions/online/{referenceNumber}/invoices", 2}));
  auto s = restarted(services());
  std::vector<std::pair<std::uint32_t, std::uint32_t>> progress;
  auto settled = block_on(rt_.io(), settle_unsettled_ksef_invoices(s, 1, account_, [&](std::uint32_t c, std::uint32_t t) {
                            progress.emplace_back(c, t);
                          }));
  ASSERT_TRUE(settled.has_value()) << settled.error();
  EXPECT_EQ(settled->sent, 2u);
  EXPECT_EQ(progress.front(), std::make_pair(0u, 2u));
  EXPECT_EQ(progress.back(), std::make_pair(2u, 2u));
  EXPECT_EQ(fake_.count("POST /sessions/online/{referenceNumber}/invoices"), 2);
  EXPECT_EQ(text("SELECT group_concat(status, ',') FROM (SELECT status FROM ksef_invoice ORDER BY id)"),
            "accepted,accepted,pending");
  expect_settled({"FV/1/2026", "FV/2/2026"});
}

// The program killed during an online issue before the upload left: the
// start's settling returns the invoice to pending with the reason, uploading
// nothing and leaving this run's own issue on its way alone; the seller's
// next sending sends it once.
class KsefIssueCutOff : public KsefKilledSend {};

TEST_P(KsefIssueCutOff, TheStartReturnsItToPendingWithItsReasonAndUploadsNothing) {
  ASSERT_TRUE(killed(GetParam()));
  EXPECT_EQ(text("SELECT status FROM ksef_invoice"), "processing");
  auto s = restarted(services());
  {
    auto c = conn();
    ASSERT_TRUE(store_fa3_invoice_for_sending(*c, 1, account_, send_draft("FV/9/2026"), now_, s.generation).has_value());
  }
  const std::string states = "SELECT group_concat(invoice_number || '|' || status || '|' || coalesce(status_message, "
                             "'') || '|' || (send_generation IS NULL), ',') FROM (SELECT * FROM ksef_invoice ORDER BY id)";
  const std::string want = "FV/1/2026|pending|err_invoice_issue_cut_off|1,FV/9/2026|processing||0";
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start);
    auto settled = block_on(rt_.io(), settle_unsettled_ksef_invoices(s, 1, account_, {}));
    ASSERT_TRUE(settled.has_value()) << settled.error();
    EXPECT_EQ(text(states), want);
  }
  EXPECT_EQ(fake_.count("POST /sessions/online/{referenceNumber}/invoices"), 0);

  auto summary = block_on(rt_.io(), send_pending_ksef_invoices(s, 1, account_, {}));
  ASSERT_TRUE(summary.has_value()) << summary.error();
  EXPECT_EQ(summary->sent, 1u);
  EXPECT_EQ(fake_.count("POST /sessions/online/{referenceNumber}/invoices"), 1);
  expect_settled({"FV/1/2026"});
}

INSTANTIATE_TEST_SUITE_P(BeforeTheUpload, KsefIssueCutOff,
                         ::testing::Values(KillCase{"issue", "row_stored", "row"},
                                           KillCase{"issue", "session_opened", "none", "POST /sessions/online"}),
                         [](const ::testing::TestParamInfo<KillCase>& info) { return info.param.name; });

// The status check of an online issue killed before KSeF's answer (the row
// "processing" without the references of a send) settles it without sending:
// an upload KSeF took ends accepted (unknown while its session cannot be
// read), an issue that never reached KSeF goes back to pending with its
// reason. The seller's next sending then sends what waits, once.
class KsefCheckAfterKill : public KsefKilledSend {};

TEST_P(KsefCheckAfterKill, TheCheckSettlesTheIssueFromKsefAndSendsNothing) {
  const auto& c = GetParam();
  ASSERT_TRUE(killed(c));
  const std::string uploads = "POST /sessions/online/{referenceNumber}/invoices";
  const std::string state = "SELECT status || '|' || coalesce(status_message, '') FROM ksef_invoice";
  ASSERT_EQ(text(state), "processing|");
  const bool reached = c.name == "upload_answered_not_stored";
  const auto id = count("SELECT id FROM ksef_invoice");
  auto s = restarted(services());
  if (reached) {
    fake_.script("GET /sessions/{referenceNumber}/invoices", {400});
    auto unknown = block_on(rt_.io(), check_invoice_status(s, id, "invoices/check"));
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error(), err::invoice_send_unconfirmed);
    EXPECT_EQ(text(state), "processing|");
  }
  auto checked = block_on(rt_.io(), check_invoice_status(s, id, "invoices/check"));
  if (reached) {
    ASSERT_TRUE(checked.has_value()) << checked.error();
    EXPECT_EQ(text(state), "accepted|");
  } else {
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error(), err::invoice_issue_cut_off);
    EXPECT_EQ(text(state), "pending|err_invoice_issue_cut_off");
  }
  EXPECT_EQ(fake_.count(uploads), reached ? 1 : 0);
  auto summary = block_on(rt_.io(), send_pending_ksef_invoices(s, 1, account_, {}));
  ASSERT_TRUE(summary.has_value()) << summary.error();
  EXPECT_EQ(fake_.count(uploads), 1);
  expect_settled({"FV/1/2026"});
}

INSTANTIATE_TEST_SUITE_P(OnlineIssue, KsefCheckAfterKill,
                         ::testing::Values(KillCase{"issue", "row_stored", "row"},
                                           KillCase{"issue", "upload_recorded", "upload recorded"},
                                           KillCase{"issue", "upload_answered_not_stored", "sent"}),
                         [](const ::testing::TestParamInfo<KillCase>& info) { return info.param.name; });

// This run's own issue still on its way is left to its send: the check says
// so and changes nothing.
TEST_F(KsefSend, TheCheckOfAnIssueThisRunIsSendingLeavesItToTheSend) {
  auto s = services();
  std::int64_t id = 0;
  {
    auto c = conn();
    auto stored = store_fa3_invoice_for_sending(*c, 1, account_, send_draft("FV/1/2026"), now_, s.generation);
    ASSERT_TRUE(stored.has_value()) << stored.error().full_text();
    id = stored->id;
  }
  const auto requests_before = fake_.requests().size();
  auto checked = block_on(rt_.io(), check_invoice_status(s, id, "invoices/check"));
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error(), err::local_busy);
  EXPECT_EQ(text("SELECT status || '|' || (send_generation IS NOT NULL) FROM ksef_invoice"), "processing|1");
  EXPECT_EQ(fake_.requests().size(), requests_before);
}

// An invoice stored by a run that stopped is taken whatever second it was
// stored in (the same second as this start too); this run's own invoice
// still on its way is left to its send.
TEST_F(KsefSend, TheRowsOfAnotherRunAreTakenAndThoseOfThisRunLeftAlone) {
  struct Case {
    const char* name;
    std::int64_t generation;  // of the run that stored the row
    int sent;
  };
  const std::int64_t this_run = process_send_generation();
  const Case cases[] = {{"a run that stopped", this_run + 7, 1}, {"this run", this_run, 0}};
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      auto c_conn = conn();
        auto stored = store_fa3_invoice_for_sending(*c_conn, 1, account_,
                                                  send_draft(fmt::format("FV/{}/2026", ++number)), now_, c.generation);
      ASSERT_TRUE(stored.has_value()) << stored.error().full_text();
    }
    auto s = services();
    auto summary = block_on(rt_.io(), send_pending_ksef_invoices(s, 1, account_, {}));
    ASSERT_TRUE(summary.has_value()) << summary.error();
    EXPECT_EQ(summary->sent, static_cast<std::uint32_t>(c.sent));
    EXPECT_EQ(count("SELECT count(*) FROM ksef_invoice WHERE invoice_number = '" + fmt::format("FV/{}/2026", number) +
                    "' AND status = 'accepted'"),
              c.sent);
  }
}

INSTANTIATE_TEST_SUITE_P(EachPoint, KsefSendCrash,
                         ::testing::Values(CrashCase{"issue", "row"}, CrashCase{"issue", "sent"},
                                           CrashCase{"issue", "outcome"}, CrashCase{"pending", "sent"},
                                           CrashCase{"pending", "outcome"}),
                         [](const ::testing::TestParamInfo<CrashCase>& info) {
                           return info.param.mode + "_" + info.param.point;
                         });

}  // namespace
}  // namespace vestrano::invoices::testing
