// The reads a start makes of the invoices on their way to KSeF: the unsettled
// sends, the issues cut off before their upload and the waiting invoices.
// Each finds exactly its rows among invoices of every status, of another
// run, of another account and of another owner, and reads them through the
// index of unsettled invoices rather than through all invoices of the
// account.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "db/repository/invoices/invoices_sessions.hpp"
#include "db/sqlite.hpp"
#include "support.hpp"

namespace vestrano::db::invoices {
namespace {

using testing::exec;

constexpr std::int64_t kRun = 7;  // the generation of the run that reads

class KsefUnsettledReads : public ::testing::Test {
 protected:
  void SetUp() override {
    auto pool = open_database_pool(dir_.file("vestrano.sqlite3"));
    ASSERT_TRUE(pool.has_value());
    db_ = *pool;
    auto c = conn();
    testing::sign_in(*c, 2);
    testing::sign_in(*c, 1);
    account_ = add_credential(*c, 1, "5252248481");
    other_account_ = add_credential(*c, 1, "1234563218");
    foreign_ = add_credential(*c, 2, "5252248481");
  }
  static std::int64_t add_credential(Connection& c, int owner, std::string_view nip) {
    exec(c, "INSERT INTO ksef_credentials (owner_id, nip, certificate_der, certificate_expires_at, "
            "private_key_encrypted, private_key_key_id) VALUES (" +
                std::to_string(owner) + ", '" + std::string(nip) + "', x'01', '2030-01-01T00:00:00Z', x'02', 'k')");
    return c.last_insert_rowid();
  }
  PooledConnection conn() {
    auto c = get_pooled_connection(db_);
    EXPECT_TRUE(c.has_value());
    return std::move(*c);
  }

  // One invoice row; `refs` sets the send references (session and invoice).
  struct Invoice {
    std::string number;
    std::string status;
    std::int64_t owner = 1;
    std::int64_t account = 0;  // 0: the account under test
    std::optional<std::int64_t> generation;
    std::optional<std::string> upload;
    std::optional<std::string> session;  // with an invoice reference "IR-" + number
    std::optional<std::string> ksef_number;
  };
  void add(Connection& c, const Invoice& i) {
    const bool accepted = i.status == "accepted";
    auto added = c.execute(
        "INSERT INTO ksef_invoice (owner_id, credential_id, subject, invoice_type, ksef_number, invoice_number, "
        "issue_date, permanent_storage_date, net_minor, gross_minor, currency, vat_minor, invoicing_mode, status, "
        "session_reference_number, invoice_reference_number, invoice_hash, upload_session_reference, "
        "send_generation) VALUES (?1, ?2, 'sales', 'Vat', ?3, ?4, '2026-06-02', ?5, 100, 123, 'PLN', 23, 'online', "
        "?6, ?7, ?8, ?9, ?10, ?11)",
        {i.owner, i.account ? i.account : account_, i.ksef_number, i.number,
         accepted ? std::optional<std::string>("2026-06-03") : std::nullopt, i.status, i.session,
         i.session ? std::optional<std::string>("IR-" + i.number) : std::nullopt, "hash-" + i.number, i.upload,
         i.generation});
    ASSERT_TRUE(added.has_value()) << i.number << ": " << added.error().full_text();
  }
  // Every kind of row, so that each read has rows to leave out.
  void add_mix(Connection& c) {
    const std::vector<Invoice> rows = {
        {"upload-b", "pending", 1, 0, 3, "US-B"},
        {"upload-a", "pending", 1, 0, std::nullopt, "US-A"},
        {"upload-own-run", "pending", 1, 0, kRun, "US-C"},
        {"taken", "processing", 1, 0, 3, std::nullopt, "SR-1"},
        {"taken-upload", "processing", 1, 0, 3, "US-A", "SR-2"},
        {"cut-off", "processing", 1, 0, 3},
        {"cut-off-own-run", "processing", 1, 0, kRun},
        {"waiting", "pending"},
        {"draft", "draft"},
        {"accepted", "accepted", 1, 0, std::nullopt, std::nullopt, "SR-3", "5252248481-20260603-0000000000AA-01"},
        {"rejected", "rejected", 1, 0, std::nullopt, std::nullopt, "SR-4"},
        {"other-account", "pending", 1, other_account_, 3, "US-D"},
        {"other-account-cut-off", "processing", 1, other_account_, 3},
        {"foreign", "pending", 2, foreign_, 3, "US-E"},
    };
    for (const auto& row : rows) add(c, row);
  }

  // The plan of `sql` (its rows' detail column, joined).
  static std::string plan(Connection& c, const std::string& sql) {
    auto rows = query_row_list(c, "EXPLAIN QUERY PLAN " + sql, {1, 1, kRun}, [](const Row& r) { return r.column_text(3); });
    EXPECT_TRUE(rows.has_value());
    std::string out;
    for (const auto& row : rows.value_or(std::vector<std::string>{})) out += row + "\n";
    return out;
  }

  testing::TempDir dir_;
  Db db_;
  std::int64_t account_ = 0, other_account_ = 0, foreign_ = 0;
};

TEST_F(KsefUnsettledReads, EachReadFindsExactlyItsRows) {
  auto c = conn();
  add_mix(*c);

  auto unsettled = load_unsettled_invoices(*c, 1, account_, kRun);
  ASSERT_TRUE(unsettled.has_value()) << unsettled.error().full_text();
  std::vector<std::string> found;
  for (const auto& row : *unsettled)
    found.push_back(row.invoice_number + " " + row.refs.session_reference_number + " " +
                    row.refs.invoice_reference_number + " " + row.refs.invoice_hash);
  // By session, then by id: an upload carries no invoice reference.
  EXPECT_EQ(found, (std::vector<std::string>{"taken SR-1 IR-taken hash-taken", "upload-a US-A  hash-upload-a",
                                             "taken-upload US-A  hash-taken-upload", "upload-b US-B  hash-upload-b"}));

  auto cut_off = has_cut_off_issues(*c, 1, account_, kRun);
  ASSERT_TRUE(cut_off.has_value());
  EXPECT_TRUE(*cut_off);
  auto waiting = count_pending_invoices(*c, 1, account_, kRun);
  ASSERT_TRUE(waiting.has_value());
  EXPECT_EQ(*waiting, 2u);  // "waiting" and "cut-off"

  // Without the cut-off issue of another run, only this run's own is left.
  exec(*c, "DELETE FROM ksef_invoice WHERE invoice_number = 'cut-off'");
  cut_off = has_cut_off_issues(*c, 1, account_, kRun);
  ASSERT_TRUE(cut_off.has_value());
  EXPECT_FALSE(*cut_off);
  EXPECT_EQ(count_pending_invoices(*c, 1, account_, kRun).value_or(99), 1u);
}

TEST_F(KsefUnsettledReads, AnInvoiceLeavesTheReadsWhenSettledAndComesBackWhenSentAgain) {
  auto c = conn();
  add_mix(*c);
  exec(*c, "UPDATE ksef_invoice SET status = 'accepted', ksef_number = '5252248481-20260603-0000000000BB-01', "
           "permanent_storage_date = '2026-06-03', send_generation = NULL WHERE invoice_number = 'upload-b'");
  auto unsettled = load_unsettled_invoices(*c, 1, account_, kRun);
  ASSERT_TRUE(unsettled.has_value());
  EXPECT_EQ(unsettled->size(), 3u);

  exec(*c, "UPDATE ksef_invoice SET status = 'pending', upload_session_reference = 'US-F', send_generation = 3 "
           "WHERE invoice_number = 'rejected'");
  unsettled = load_unsettled_invoices(*c, 1, account_, kRun);
  ASSERT_TRUE(unsettled.has_value());
  ASSERT_EQ(unsettled->size(), 4u);
  EXPECT_EQ(unsettled->back().invoice_number, "rejected");
}

TEST_F(KsefUnsettledReads, TheStartsReadsUseTheIndexOfUnsettledInvoices) {
  auto c = conn();
  add_mix(*c);
  // Many settled invoices, so that a walk of the account's invoices would be
  // a real cost and the planner knows it.
  exec(*c, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
           "INSERT INTO ksef_invoice (owner_id, credential_id, subject, invoice_type, ksef_number, invoice_number, "
           "issue_date, permanent_storage_date, net_minor, gross_minor, currency, vat_minor, invoicing_mode, status) "
           "SELECT 1, " + std::to_string(account_) + ", 'sales', 'Vat', 'K-' || i, 'FV/' || i, '2026-06-02', "
           "'2026-06-03', 100, 123, 'PLN', 23, 'online', 'accepted' FROM n");
  for (bool analyzed : {false, true}) {
    SCOPED_TRACE(analyzed ? "with statistics" : "without statistics");
    if (analyzed) exec(*c, "ANALYZE");
    // The statements the three reads run, as SQLite is given them.
    std::vector<std::string> statements;
    sqlite3_trace_v2(
        c->handle(), SQLITE_TRACE_STMT,
        [](unsigned, void* seen, void* stmt, void*) {
          static_cast<std::vector<std::string>*>(seen)->push_back(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)));
          return 0;
        },
        &statements);
    auto rows = load_unsettled_invoices(*c, 1, account_, kRun);
    auto cut_off = has_cut_off_issues(*c, 1, account_, kRun);
    auto waiting = count_pending_invoices(*c, 1, account_, kRun);
    sqlite3_trace_v2(c->handle(), 0, nullptr, nullptr);
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(rows->size(), 4u);
    EXPECT_TRUE(cut_off.value_or(false));
    EXPECT_EQ(waiting.value_or(0), 2u);
    ASSERT_EQ(statements.size(), 3u);
    for (const auto& sql : statements) {
      const auto p = plan(*c, sql);
      EXPECT_NE(p.find("ksef_invoice_unsettled_idx"), std::string::npos) << sql << "\n" << p;
    }
  }
}

}  // namespace
}  // namespace vestrano::db::invoices
