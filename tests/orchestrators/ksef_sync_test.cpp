// The KSeF metadata synchronisation: the window plan, the conversion of one
// metadata item, the batch store with its hash link step, and a run against
// the KSeF fake.
#include <gtest/gtest.h>

#include "core/error_codes.hpp"
#include "core/runtime.hpp"
#include "db/repository/invoices/invoices_sync.hpp"
#include "db/sqlite.hpp"
#include "fakes/ksef_server.hpp"
#include "ksef_send_support.hpp"
#include "net/http_client.hpp"
#include "orchestrators/invoices/integration.hpp"
#include "orchestrators/invoices/invoices_sync.hpp"
#include "platforms/ksef/ksef_test_support.hpp"
#include "support.hpp"

namespace vestrano::invoices::testing {
namespace {

using namespace std::chrono_literals;
using db::testing::exec;

UtcTime at(std::string_view text) {
  auto t = parse_rfc3339(text);
  EXPECT_TRUE(t.has_value()) << text;
  return t.value_or(UtcTime{});
}

std::string show(const std::optional<UtcTime>& t) { return t ? whole_seconds_text(*t) : "open"; }

TEST(InvoiceSyncPlan, WindowsFollowTheCursorsUpToNowAndBackToTheFloor) {
  struct Case {
    std::string name;
    std::optional<std::string> sync, history;
    std::string now;
    std::vector<std::string> windows;  // "from..to"
    std::string history_window;        // "" when none
  } cases[] = {
      {"first run", std::nullopt, std::nullopt, "2025-06-15T12:00:00.7Z", {"2025-03-17T12:00:00Z..open"},
       "2024-12-17T12:00:00Z..2025-03-17T12:00:00Z"},
      {"far behind",
       "2024-01-01T00:00:00Z",
       std::nullopt,
       "2025-06-15T12:00:00Z",
       {"2024-01-01T00:00:00Z..2024-03-31T00:00:00Z", "2024-03-31T00:00:00Z..2024-06-29T00:00:00Z",
        "2024-06-29T00:00:00Z..2024-09-27T00:00:00Z", "2024-09-27T00:00:00Z..2024-12-26T00:00:00Z"},
       "2023-10-03T00:00:00Z..2024-01-01T00:00:00Z"},
      {"offset cursor", "2025-05-01T02:00:00+02:00", "2022-02-15T00:00:00Z", "2025-06-15T12:00:00Z",
       {"2025-05-01T00:00:00Z..open"}, "2022-01-01T00:00:00Z..2022-02-15T00:00:00Z"},
      {"cursor at now", "2025-06-15T12:00:00Z", "2022-01-01T00:00:00Z", "2025-06-15T12:00:00.5Z", {}, ""},
      {"plain date is no cursor", "2025-05-01", "2022-06-01T00:00:00Z", "2025-06-15T12:00:00Z",
       {"2025-03-17T12:00:00Z..open"}, "2022-03-03T00:00:00Z..2022-06-01T00:00:00Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto plan = plan_invoice_sync_windows({c.sync, c.history}, at(c.now));
    std::vector<std::string> windows;
    for (const auto& w : plan.windows) windows.push_back(whole_seconds_text(w.from) + ".." + show(w.to));
    EXPECT_EQ(windows, c.windows);
    EXPECT_EQ(plan.history ? whole_seconds_text(plan.history->from) + ".." + show(plan.history->to) : "",
              c.history_window);
  }
}

TEST(KsefMetadataRow, AmountsDatesHashesAndBuyerAreConverted) {
  auto item = json::read<ksef::KsefInvoiceMetadata>(std::string_view(R"json({
    "ksefNumber": "5252248481-20260210-ABCDEF-01", "invoiceNumber": "FV/1", "issueDate": "2026-02-10",
    "invoicingDate": "2026-02-10T10:00:00.9+01:00", "acquisitionDate": "2026-02-10T09:00:01Z",
    "permanentStorageDate": "2026-02-10T09:00:02.5Z",
    "seller": {"nip": "5252248481", "name": "Sklep"},
    "buyer": {"identifier": {"type": "None", "value": "123"}, "name": "Klient"},
    "netAmount": 100.005, "grossAmount": 1e17, "vatAmount": 23.0, "currency": "JPY",
    "invoicingMode": "Offline", "invoiceType": "VatRr",
    "formCode": {"systemCode": "FA_RR (1)", "schemaVersion": "1-1E", "value": "FA_RR"},
    "isSelfInvoicing": false, "hasAttachment": false, "invoiceHash": "AAEC"})json"));
  ASSERT_TRUE(item.has_value()) << item.error().message;
  auto row = ksef_metadata_to_invoice_row(*item, db::InvoiceSubject::Purchases);
  EXPECT_EQ(row.net_minor, 100);                 // yen have no minor digits
  EXPECT_EQ(row.gross_minor, 9007199254740991);  // clamped, with a line
  EXPECT_EQ(row.vat_minor, 2300);                // PLN grosze
  EXPECT_EQ(row.issue_date, "2026-02-10");
  EXPECT_EQ(row.invoicing_date, "2026-02-10T09:00:00Z");
  EXPECT_EQ(row.permanent_storage_date, "2026-02-10T09:00:02Z");
  EXPECT_EQ(row.invoice_hash, "AAEC");
  EXPECT_FALSE(row.buyer_identifier.has_value());
  EXPECT_EQ(row.invoice_type, InvoiceType::VatRr);
  EXPECT_EQ(row.invoicing_mode, db::InvoicingMode::Offline);
}

class KsefSync : public KsefAccountFixture {
 protected:
  Expected<InvoicesSyncSummary, std::string> sync(std::int64_t account) {
    auto s = services();
    return block_on(rt_.io(), run_ksef_invoices_sync(s, 1, account, {}));
  }

};

// An upload whose answer was lost, settled by the sync finding its document:
// accepted with its KSeF number, and its UPO fetched from the session it went in.
TEST_F(KsefSync, AnUploadWhoseAnswerWasLostKeepsItsUpoOnceTheSyncFindsIt) {
  auto s = services();
  fake_.drop_next_upload_reply();
  auto issued = block_on(rt_.io(), issue_fa3_invoice_online(s, account_, send_draft("FV/1/2026"), now_));
  ASSERT_FALSE(issued.has_value());
  ASSERT_EQ(issued.error(), err::invoice_send_unconfirmed);
  auto summary = sync(account_);
  ASSERT_TRUE(summary.has_value()) << summary.error();
  const auto id = count("SELECT id FROM ksef_invoice WHERE invoice_number = 'FV/1/2026'");
  EXPECT_EQ(text("SELECT status || '|' || (ksef_number IS NOT NULL) || '|' || (upload_session_reference IS NOT NULL) "
                 "FROM ksef_invoice WHERE id = " + std::to_string(id)),
            "accepted|1|1");
  auto upo = block_on(rt_.io(), fetch_invoice_upo(s, id, "invoices/upo"));
  ASSERT_TRUE(upo.has_value()) << upo.error();
  EXPECT_NE(upo->second.find(text("SELECT ksef_number FROM ksef_invoice WHERE id = " + std::to_string(id))),
            std::string::npos);
}

TEST_F(KsefSync, MirrorsKsefInvoicesAndLinksTheOnesSentHereByHash) {
  auto s = services();
  // Issued here and accepted: known by number.
  ASSERT_TRUE(block_on(rt_.io(), issue_fa3_invoice_online(s, account_, send_draft("FV/1/2026"), now_)).has_value());
  // Sent here, but the local row never got its number: known by hash.
  fake_.set_invoice_processing_polls(1000);
  ASSERT_TRUE(block_on(rt_.io(), issue_fa3_invoice_online(s, account_, send_draft("FV/2/2026"), now_)).has_value());
  fake_.set_invoice_processing_polls(0);
  // Only in KSeF (issued elsewhere).
  auto client = s.client_for(1, account_);  // the signed-in owner of the fixture
  ASSERT_TRUE(client.has_value());
  const RecordUpload nothing_to_record = [](const SendReferences&) -> Task<Expected<bool, std::string>> {
    co_return true;
  };
  auto elsewhere = block_on(rt_.io(), send_in_online_session(*client,
                                                             ksef::KsefPendingInvoice{send_xml("FV/3/2026"),
                                                                                      InvoiceType::Vat, false},
                                                             nothing_to_record));
  ASSERT_TRUE(elsewhere.sent.has_value());
  EXPECT_EQ(text("SELECT status || coalesce(ksef_number, '-') FROM ksef_invoice WHERE invoice_number = 'FV/2/2026'"),
            "processing-");

  auto summary = sync(account_);
  ASSERT_TRUE(summary.has_value()) << summary.error();
  EXPECT_EQ(summary->added, 1u);
  EXPECT_EQ(summary->updated, 2u);
  EXPECT_EQ(count("SELECT count(*) FROM ksef_invoice"), 3);
  EXPECT_EQ(count("SELECT count(*) FROM ksef_invoice WHERE status = 'accepted' AND ksef_number IS NOT NULL AND "
                  "subject = 'sales'"),
            3);
  // The row sent here keeps what only this program knows.
  EXPECT_EQ(count("SELECT count(*) FROM ksef_invoice WHERE invoice_number = 'FV/2/2026' AND "
                  "invoice_reference_number IS NOT NULL AND sent_at IS NOT NULL"),
            1);
  EXPECT_NE(text("SELECT coalesce(invoices_sync_cursor, '') FROM ksef_credentials"), "");
  EXPECT_NE(text("SELECT coalesce(invoices_history_cursor, '') FROM ksef_credentials"), "");
  // A second run finds the same invoices again and adds nothing.
  auto again = sync(account_);
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_EQ(again->added, 0u);
  EXPECT_EQ(count("SELECT count(*) FROM ksef_invoice"), 3);
}

TEST_F(KsefSync, ARunAsksForAtMostSixteenPagesAndLaterRunsCatchUp) {
  // A cursor a year back plans four forward windows of four subjects each; the
  // invoices all sit in the newest window, more than its share of pages holds.
  const auto year_ago = now_ - 360 * 24h;
  exec(*conn(), "UPDATE ksef_credentials SET invoices_sync_cursor = '" + whole_seconds_text(year_ago) + "'");
  constexpr int kSeeded = 6 * kSyncPageSize;
  fake_.seed_accepted_invoices(std::string(kSendNip), kSeeded);

  std::vector<int> pages;
  std::int64_t added = 0;
  for (int run = 0; run < 6 && added < kSeeded; ++run) {
    const int before = fake_.count("POST /invoices/query/metadata");
    auto summary = sync(account_);
    ASSERT_TRUE(summary.has_value()) << summary.error();
    pages.push_back(fake_.count("POST /invoices/query/metadata") - before);
    added += static_cast<std::int64_t>(summary->added);
  }
  ASSERT_FALSE(pages.empty());
  // The first run spends the whole budget: three empty windows and one page of each subject in the fourth.
  EXPECT_EQ(pages.front(), kSyncPageBudget);
  for (int p : pages) EXPECT_LE(p, kSyncPageBudget);
  EXPECT_GT(pages.size(), 1u) << "the backlog needs more than one run";
  EXPECT_EQ(added, kSeeded);
  EXPECT_EQ(count("SELECT count(*) FROM ksef_invoice"), kSeeded);
}

TEST_F(KsefSync, UnknownAccountFailsBeforeAnyRequest) {
  auto summary = sync(account_ + 5);
  ASSERT_FALSE(summary.has_value());
  EXPECT_EQ(summary.error(), err::integration_unknown_account);
  EXPECT_EQ(fake_.count("POST /invoices/query/metadata"), 0);
}

TEST_F(KsefSync, BatchStoreIsAllOrNothingAndLinksOneRowPerHash) {
  auto c = conn();
  for (int i = 0; i < 2; ++i)
    exec(*c, "INSERT INTO ksef_invoice (owner_id, credential_id, subject, invoice_type, invoice_number, issue_date, "
             "net_minor, gross_minor, currency, vat_minor, invoicing_mode, status, invoice_hash) VALUES (1, " +
                 std::to_string(account_) +
                 ", 'sales', 'Vat', 'FV/9', '2026-01-01', 1, 1, 'PLN', 0, 'online', 'processing', 'H')");
  db::invoices::KsefSyncedInvoice inv;
  inv.ksef_number = "K-1";
  inv.invoice_number = "FV/9";
  inv.issue_date = "2026-01-01";
  inv.permanent_storage_date = "2026-01-02T00:00:00Z";
  inv.invoicing_date = inv.acquisition_date = inv.permanent_storage_date;
  inv.currency = "PLN";
  inv.invoice_hash = "H";
  auto stored = db::invoices::store_ksef_sync_invoices(*c, 1, account_, {inv, inv});
  ASSERT_TRUE(stored.has_value()) << stored.error().full_text();
  EXPECT_EQ(*stored, (db::invoices::SyncStoreCounts{0, 2}));
  EXPECT_EQ(count("SELECT count(*) FROM ksef_invoice WHERE ksef_number = 'K-1' AND status = 'accepted'"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM ksef_invoice WHERE ksef_number IS NULL"), 1);
  // A failing item rolls the whole batch back.
  auto bad = inv;
  bad.ksef_number = "K-2";
  bad.currency = "TOOLONG";
  auto good = inv;
  good.ksef_number = "K-3";
  auto failed = db::invoices::store_ksef_sync_invoices(*c, 1, account_, {good, bad});
  ASSERT_FALSE(failed.has_value());
  EXPECT_NE(failed.error().full_text().find("zapis faktury KSeF K-2"), std::string::npos);
  EXPECT_EQ(count("SELECT count(*) FROM ksef_invoice WHERE ksef_number = 'K-3'"), 0);
}

}  // namespace
}  // namespace vestrano::invoices::testing
