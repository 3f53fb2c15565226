// The invoices page against a plain reading of the same page: every side,
// status, set of types, page and search of a table of cases gives the rows,
// the total and the number waiting to be sent that one COUNT over the
// invoices and one ordered SELECT with LIMIT and OFFSET give, also after
// invoices were added, changed in every counted column, moved to another
// account and deleted, and after an account went with its invoices. The
// page's own statements may take any faster road, but never to another
// result.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>

#include <fmt/format.h>

#include "core/json/json.hpp"
#include "core/unicode_text.hpp"
#include "db/repository/invoices/invoices_page.hpp"
#include "db/sqlite.hpp"
#include "support.hpp"

namespace vestrano::db::invoices {
namespace page_reference {
namespace {

using records::GetInvoicesParams;
using records::InvoiceStatusFilter;

constexpr std::int64_t kOwner = 1;

// The page as the plain statements over the invoices read it.
records::InvoicePage reference_page(Connection& conn, const GetInvoicesParams& p) {
  std::string where = "owner_id = ? AND credential_id = ? AND subject = ? AND invoice_type IN (";
  Params values{kOwner, p.accountId, json::enum_text(p.subject)};
  for (std::size_t i = 0; i < p.invoiceTypes.size(); ++i) {
    where += i ? ", ?" : "?";
    values.emplace_back(json::enum_text(p.invoiceTypes[i]));
  }
  where += ")";
  switch (p.status) {
    case InvoiceStatusFilter::All: break;
    case InvoiceStatusFilter::Offline: where += " AND invoicing_mode = 'offline'"; break;
    default: where += fmt::format(" AND status = '{}'", json::enum_text(p.status)); break;
  }
  const std::string search = platforms::trim_unicode(p.search);
  if (!search.empty()) {
    // A number that starts with the text (any case), or exactly the KSeF
    // number or the other side's tax id.
    where += " AND (lower(substr(invoice_number, 1, length(?))) = lower(?) OR ksef_number = ?";
    for (int i = 0; i < 3; ++i) values.emplace_back(search);
    if (p.subject != InvoiceSubject::Purchases) {
      where += " OR buyer_identifier = ?";
      values.emplace_back(search);
    }
    if (p.subject != InvoiceSubject::Sales) {
      where += " OR seller_identifier = ?";
      values.emplace_back(search);
    }
    where += ")";
  }
  records::InvoicePage page;
  page.total = query_one_row(conn, "SELECT count(*) FROM ksef_invoice WHERE " + where, values,
                             [](const Row& r) { return r.column_i64(0); })
                   .value();
  page.pendingCount =
      query_one_row(conn, "SELECT count(*) FROM ksef_invoice WHERE owner_id = ?1 AND credential_id = ?2 AND status = 'pending'",
                    {kOwner, p.accountId}, [](const Row& r) { return r.column_i64(0); })
          .value();
  const std::int64_t limit = p.pageSize == 0 ? 1 : std::min<std::int64_t>(static_cast<std::int64_t>(p.pageSize), 100);
  values.emplace_back(limit);
  values.emplace_back(limit * static_cast<std::int64_t>(p.pageIndex));
  const auto subject = p.subject;
  page.rows = query_row_list(
                  conn,
                  "SELECT id, ksef_number, invoice_number, issue_date, permanent_storage_date, seller_identifier, "
                  "seller_name, buyer_identifier, buyer_name, gross_minor, currency, vat_minor, invoicing_mode, status "
                  "FROM ksef_invoice WHERE " + where + " ORDER BY issue_date DESC, id DESC LIMIT ? OFFSET ?",
                  values,
                  [subject](const Row& r) -> Result<records::InvoicePageRow> {
                    auto text = [&](int i) { return r.column_text(i).value(); };
                    auto maybe = [&](int i) { return r.column_optional_text(i).value(); };
                    records::InvoicePageRow row;
                    row.id = std::to_string(r.column_i64(0).value());
                    row.ksefNumber = maybe(1);
                    row.invoiceNumber = text(2);
                    row.issueDate = text(3);
                    row.permanentStorageDate = maybe(4);
                    records::InvoicePageParty seller{maybe(5), maybe(6)}, buyer{maybe(7), maybe(8)};
                    if (subject == InvoiceSubject::Sales) row.counterparty = buyer;
                    if (subject == InvoiceSubject::Purchases) row.counterparty = seller;
                    if (subject == InvoiceSubject::Other) {
                      row.seller = seller;
                      row.buyer = buyer;
                    }
                    row.gross = Money{r.column_i64(9).value(), text(10)};
                    row.vat = Money{r.column_i64(11).value(), "PLN"};
                    row.invoicingMode = json::enum_from_text<InvoicingMode>(text(12)).value();
                    row.status = json::enum_from_text<InvoiceStatus>(text(13)).value();
                    return row;
                  })
                  .value();
  return page;
}

// Whether a page walked the sort's index checking its search on each row.
bool walked(const std::vector<std::string>& statements) {
  return std::ranges::any_of(statements,
                             [](const std::string& sql) { return sql.find("vestrano_found_walk") != std::string::npos; });
}

class InvoicesPageReference : public ::testing::Test {
 protected:
  void SetUp() override {
    auto pool = open_database_pool(dir_.file("vestrano.sqlite3"));
    ASSERT_TRUE(pool.has_value()) << pool.error().full_text();
    db_ = *pool;
    conn_.emplace(std::move(get_pooled_connection(db_).value()));
    testing::sign_in(conn(), kOwner);
    testing::sign_in(conn(), 2);
    for (auto [owner, nip] : {std::pair{kOwner, "5252248481"}, {kOwner, "1132853869"}, {std::int64_t{2}, "5252248481"}}) {
      testing::exec(conn(), fmt::format("INSERT INTO ksef_credentials (owner_id, nip, certificate_der, "
                                        "certificate_expires_at, private_key_encrypted, private_key_key_id) "
                                        "VALUES ({}, '{}', x'01', '2030', x'02', 'k')",
                                        owner, nip));
      accounts_.push_back(conn().last_insert_rowid());
    }
    std::mt19937 rng(11);
    for (int i = 0; i < 600; ++i) add_invoice(rng, i);
  }
  Connection& conn() { return **conn_; }

  // Moves the list's mark by a change of the other owner's invoice: what a
  // connection kept of the list (counts, known rows) goes, the owner's pages
  // stay as they were.
  // A change of another seller's invoice with the log of moves emptied, as
  // after more changes than it keeps: nothing the connection kept of the
  // list can be carried to the new mark.
  void forget_what_is_kept() {
    testing::exec(conn(), "UPDATE ksef_invoice SET issue_date = date(issue_date, '-1 day') "
                          "WHERE id = (SELECT min(id) FROM ksef_invoice WHERE owner_id = 2); "
                          "DELETE FROM ksef_invoice_moves;");
  }

  // Searches broad from `found` invoices on, their walks giving up after
  // `budget` rows (2000 and 4000 in the program).
  void set_broad_search(std::int64_t found, std::uint64_t budget = ListTunings{}.invoices_walk_budget) {
    auto tunings = conn().list_tunings();
    tunings.invoices_broad_found = found;
    tunings.invoices_walk_budget = budget;
    conn().set_list_tunings(tunings);
  }

  // One invoice with every counted column drawn; dates repeat on purpose.
  void add_invoice(std::mt19937& rng, int i) {
    static const char* kTypes[] = {"Vat", "Vat", "Vat", "Kor", "Zal", "Roz", "KorZal", "VatRr"};
    static const char* kStatuses[] = {"draft", "pending", "processing", "accepted", "accepted", "rejected"};
    static const char* kSubjects[] = {"sales", "sales", "purchases", "other"};
    const auto account = accounts_[rng() % accounts_.size()];
    const std::string status = kStatuses[rng() % std::size(kStatuses)];
    const bool accepted = status == "accepted";
    testing::exec(
        conn(),
        fmt::format("INSERT INTO ksef_invoice (owner_id, credential_id, subject, invoice_type, invoice_number, "
                    "issue_date, seller_identifier, seller_name, buyer_identifier, buyer_name, net_minor, gross_minor, "
                    "currency, vat_minor, invoicing_mode, status, ksef_number, permanent_storage_date) VALUES ({}, {}, "
                    "'{}', '{}', '{}', '2026-0{}-1{}', '{}', 'Sprzedawca', '{}', 'Nabywca', 100, 123, 'PLN', 23, "
                    "'{}', '{}', {}, {})",
                    account == accounts_[2] ? 2 : kOwner, account, kSubjects[rng() % std::size(kSubjects)],
                    kTypes[rng() % std::size(kTypes)], fmt::format("{}/{}/2026", rng() % 3 ? "FV" : "fk", i),
                    1 + rng() % 3, rng() % 4, 1000000000 + rng() % 5, 2000000000 + rng() % 5,
                    rng() % 4 ? "online" : "offline", status, accepted ? fmt::format("'K-{}'", i) : "NULL",
                    accepted ? "'2036-01-01'" : "NULL"));
  }

  void expect_same_as_reference(const std::vector<std::string>& searches = {"", "", "FV/1", "fv/2", " 1000000002 ",
                                                                          "K-7", "2000000001", "zzz"}) {
    std::vector<GetInvoicesParams> cases;
    const std::vector<std::vector<InvoiceType>> type_sets = {
        {InvoiceType::Vat, InvoiceType::Kor},
        [] {
          const auto all = json::enum_values<InvoiceType>();
          return std::vector<InvoiceType>(all.begin(), all.end());
        }(),
        {InvoiceType::Zal},
        {InvoiceType::Upr},
        {}};
    int n = 0;
    for (auto account : accounts_)
      for (auto subject : json::enum_values<InvoiceSubject>())
        for (auto status : json::enum_values<InvoiceStatusFilter>())
          for (std::size_t t = 0; t < type_sets.size(); ++t, ++n) {
            GetInvoicesParams p;
            p.accountId = account;
            p.subject = subject;
            p.status = status;
            p.invoiceTypes = type_sets[t];
            p.search = searches[static_cast<std::size_t>(n) % searches.size()];
            p.pageSize = n % 5 == 0 ? 7 : n % 7 == 0 ? 0 : 10;
            p.pageIndex = static_cast<std::uint64_t>(n % 4 == 3 ? 40 : n % 4);
            cases.push_back(p);
          }
    for (const auto& p : cases) {
      SCOPED_TRACE(json::write_text(p));
      auto fast = query_invoices_page(conn(), kOwner, p);
      ASSERT_TRUE(fast.has_value()) << fast.error().full_text();
      auto plain = reference_page(conn(), p);
      EXPECT_EQ(fast->total, plain.total);
      EXPECT_EQ(fast->pendingCount, plain.pendingCount);
      ASSERT_EQ(fast->rows.size(), plain.rows.size());
      for (std::size_t i = 0; i < plain.rows.size(); ++i)
        EXPECT_EQ(json::write_text(fast->rows[i]), json::write_text(plain.rows[i]));
    }
  }

  // The page of `p` is the plain reading's page.
  void expect_page(const GetInvoicesParams& p) {
    SCOPED_TRACE(json::write_text(p));
    auto fast = query_invoices_page(conn(), kOwner, p);
    ASSERT_TRUE(fast.has_value()) << fast.error().full_text();
    auto plain = reference_page(conn(), p);
    EXPECT_EQ(fast->total, plain.total);
    ASSERT_EQ(fast->rows.size(), plain.rows.size());
    for (std::size_t i = 0; i < plain.rows.size(); ++i)
      EXPECT_EQ(json::write_text(fast->rows[i]), json::write_text(plain.rows[i]));
  }

  // The kept counts are those of the stored invoices, and none went below 0.
  void expect_counts_kept() {
    EXPECT_EQ(testing::scalar(conn(), "SELECT count(*) FROM ksef_invoice_counts WHERE n < 0"), 0);
    const auto key = [](std::string_view n) {
      return fmt::format("owner_id || ':' || credential_id || ':' || subject || ':' || invoice_type || ':' || status "
                         "|| ':' || invoicing_mode || ':' || {}",
                         n);
    };
    EXPECT_EQ(testing::text_scalar(conn(), fmt::format("SELECT coalesce(group_concat(k, ','), '') FROM (SELECT {} AS k "
                                                       "FROM ksef_invoice_counts WHERE n > 0 ORDER BY k)",
                                                       key("n"))),
              testing::text_scalar(conn(), fmt::format("SELECT coalesce(group_concat(k, ','), '') FROM (SELECT {} AS k "
                                                       "FROM ksef_invoice GROUP BY owner_id, credential_id, subject, "
                                                       "invoice_type, status, invoicing_mode ORDER BY k)",
                                                       key("count(*)"))));
  }

  testing::TempDir dir_;
  Db db_;
  std::optional<PooledConnection> conn_;
  std::vector<std::int64_t> accounts_;  // two of the owner's, one of owner 2
};

TEST_F(InvoicesPageReference, EverySideStatusTypeSetPageAndSearchGivesThePlainReading) {
  expect_same_as_reference();
  expect_counts_kept();
}

TEST_F(InvoicesPageReference, CountsFollowAddedChangedMovedAndDeletedInvoices) {
  std::mt19937 rng(12);
  for (int i = 600; i < 700; ++i) add_invoice(rng, i);
  // Sent, settled and rejected, corrected in type, switched to offline, moved
  // between the sides and between the owner's accounts.
  testing::exec(conn(), "UPDATE ksef_invoice SET status = 'processing' WHERE status = 'pending' AND id % 3 = 0");
  testing::exec(conn(), "UPDATE ksef_invoice SET status = 'rejected' WHERE status = 'processing' AND id % 5 = 0");
  testing::exec(conn(), "UPDATE ksef_invoice SET invoice_type = 'Kor' WHERE invoice_type = 'Vat' AND id % 4 = 0");
  testing::exec(conn(), "UPDATE ksef_invoice SET invoicing_mode = 'offline' WHERE id % 7 = 0");
  testing::exec(conn(), "UPDATE ksef_invoice SET subject = 'purchases' WHERE subject = 'sales' AND id % 6 = 0");
  testing::exec(conn(), fmt::format("UPDATE ksef_invoice SET credential_id = {} WHERE credential_id = {} AND id % 8 = 0",
                                    accounts_[1], accounts_[0]));
  // A change of another column leaves the counts as they are.
  testing::exec(conn(), "UPDATE ksef_invoice SET buyer_name = 'Inny' WHERE id % 2 = 0");
  testing::exec(conn(), "DELETE FROM ksef_invoice WHERE id % 9 = 0");
  expect_same_as_reference();
  expect_counts_kept();
  // An account that goes takes its invoices along.
  testing::exec(conn(), fmt::format("DELETE FROM ksef_credentials WHERE id = {}", accounts_[1]));
  EXPECT_EQ(testing::scalar(conn(), fmt::format("SELECT count(*) FROM ksef_invoice WHERE credential_id = {}", accounts_[1])), 0);
  expect_same_as_reference();
  expect_counts_kept();
}

// A search that finds more invoices than the list tunings' bound is broad:
// its total is counted from the number index and the kept counts, its page
// walks the sort's index checking the search on each row. Under every bound
// (from the first invoice found, a few, twenty), with walks that give up at
// once or after a few rows, every side, status tab, set of types, page and
// search gives the plain reading: a number's first characters that every
// invoice, most or some share, in either case, a tax id many invoices carry,
// a KSeF number, and nothing.
TEST_F(InvoicesPageReference, BroadSearchesUnderEveryBoundGiveThePlainReading) {
  const std::vector<std::string> searches = {"FV/", "fv/", "F", " FV/1", "fk/", " 1000000002 ", "2000000001",
                                             "K-7", "zzz"};
  struct Bound {
    std::int64_t found;
    std::uint64_t budget;
  };
  for (auto [found, budget] : {Bound{0, 4000}, {3, 4000}, {20, 4000}, {0, 0}, {0, 6}}) {
    SCOPED_TRACE(fmt::format("broad from {} found, walks of {} rows", found + 1, budget));
    set_broad_search(found, budget);
    forget_what_is_kept();
    const auto statements = testing::traced(conn(), [&] { expect_same_as_reference(searches); });
    EXPECT_TRUE(walked(statements));
    // A broad search's page read from every invoice it finds (not only up
    // to one past the bound): after a walk gave up, or instead of one that
    // would pass too many rows.
    const bool read_as_narrow = std::ranges::any_of(statements, [](const std::string& sql) {
      return sql.starts_with("SELECT id, issue_date FROM ksef_invoice INDEXED BY") && sql.ends_with("LIMIT -1");
    });
    if (found == 0) {
      EXPECT_EQ(read_as_narrow, budget < 4000);
    }
    if (HasFatalFailure()) return;
  }
}

// A search is broad past its bound, not at it: at it the page reads the
// ids it found (no walk), one below it walks; both give the plain reading,
// and so do pages at the bound of the rows outside the number's range
// counted as such and one past it, where the range is counted instead.
TEST_F(InvoicesPageReference, ASearchIsBroadOnlyPastItsBound) {
  GetInvoicesParams p;
  p.accountId = accounts_[0];
  p.subject = InvoiceSubject::Sales;
  p.status = InvoiceStatusFilter::All;
  p.invoiceTypes = {InvoiceType::Vat, InvoiceType::Kor, InvoiceType::Zal, InvoiceType::Roz, InvoiceType::KorZal,
                    InvoiceType::VatRr};
  p.search = "FV/";
  p.pageSize = 5;
  p.pageIndex = 1;
  const auto found = reference_page(conn(), p).total;
  const auto listed = [&] {
    auto all = p;
    all.search.clear();
    return reference_page(conn(), all).total;
  }();
  ASSERT_GT(listed - found, 1);  // the "fk/" numbers
  ASSERT_GT(found, listed - found + 1);
  struct Case {
    std::int64_t bound;
    bool walks;
  };
  for (auto [bound, walks] : {Case{found, false}, {found - 1, true}, {listed - found, true}, {listed - found - 1, true}}) {
    SCOPED_TRACE(fmt::format("bound {} of {} found, {} outside", bound, found, listed - found));
    set_broad_search(bound);
    forget_what_is_kept();
    Result<records::InvoicePage> page = records::InvoicePage{};
    const auto statements = testing::traced(conn(), [&] { page = query_invoices_page(conn(), kOwner, p); });
    ASSERT_TRUE(page.has_value()) << page.error().full_text();
    EXPECT_EQ(walked(statements), walks);
    EXPECT_EQ(json::write_text(*page), json::write_text(reference_page(conn(), p)));
  }
}

// A broad search reads its indexes alone and in their order: its counts
// from the number index (no row of the table), its walk from the sort's
// index of the tab without sorting what it walked, with the planner's
// statistics or without them.
TEST_F(InvoicesPageReference, ABroadSearchCountsFromTheNumberIndexAndWalksTheSortsIndexWithoutSorting) {
  set_broad_search(0);
  for (const bool analyzed : {false, true}) {
    if (analyzed) testing::exec(conn(), "ANALYZE");
    for (auto [status, index] : {std::pair{InvoiceStatusFilter::All, "ksef_invoice_page_idx"},
                                 {InvoiceStatusFilter::Accepted, "ksef_invoice_status_idx"},
                                 {InvoiceStatusFilter::Offline, "ksef_invoice_offline_idx"}})
      for (const char* search : {"FV/", "f"}) {
        SCOPED_TRACE(fmt::format("{} {} {}", analyzed ? "analysed" : "not analysed", index, search));
        GetInvoicesParams p;
        p.accountId = accounts_[0];
        p.subject = InvoiceSubject::Sales;
        p.status = status;
        p.invoiceTypes = {InvoiceType::Vat, InvoiceType::Kor, InvoiceType::Zal};
        p.search = search;
        p.pageSize = 4;
        p.pageIndex = 1;
        forget_what_is_kept();
        const auto statements = testing::traced(conn(), [&] { ASSERT_TRUE(query_invoices_page(conn(), kOwner, p)); });
        ASSERT_TRUE(walked(statements));
        int counted = 0, walks = 0;
        for (const auto& sql : statements) {
          const bool counts = sql.starts_with("SELECT count(*) FROM (SELECT 1 FROM ksef_invoice INDEXED BY") ||
                              sql.starts_with("SELECT count(*) FROM ksef_invoice INDEXED BY");
          const bool walk = sql.find("vestrano_found_walk") != std::string::npos;
          if (!counts && !walk) continue;
          auto rows = query_row_list(conn(), "EXPLAIN QUERY PLAN " + sql, {}, [](const Row& r) { return r.column_text(3); });
          ASSERT_TRUE(rows.has_value()) << rows.error().full_text();
          std::string plan;
          for (const auto& row : *rows) plan += row + "\n";
          EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << sql << "\n" << plan;
          EXPECT_NE(plan.find(counts ? std::string("COVERING INDEX ksef_invoice_number_page_idx") : std::string(index)),
                    std::string::npos)
              << sql << "\n" << plan;
          ++(counts ? counted : walks);
        }
        EXPECT_GE(counted, 1);
        EXPECT_GE(walks, 1);
      }
  }
}

// A broad search's total, counted once, is carried across later changes by
// the log of moves (the images the filter and the search find), on this
// connection or another: the pages after each change count no range of the
// number index again and give the plain reading, also where a change moves
// an invoice into or out of the search by its number, its KSeF number or
// its buyer's tax id, adds or removes one, or moves one into another tab.
// After a gap in the log the total is counted again.
TEST_F(InvoicesPageReference, ABroadSearchsTotalIsCarriedAcrossChangesByTheLog) {
  set_broad_search(0);
  auto other = get_pooled_connection(db_);
  ASSERT_TRUE(other.has_value());
  const auto counts_a_range = [](const std::vector<std::string>& statements) {
    return std::ranges::any_of(statements, [](const std::string& sql) {
      return sql.starts_with("SELECT count(*) FROM (SELECT 1 FROM ksef_invoice INDEXED BY") ||
             sql.starts_with("SELECT count(*) FROM ksef_invoice INDEXED BY");
    });
  };
  std::vector<GetInvoicesParams> cases;
  for (auto status : {InvoiceStatusFilter::All, InvoiceStatusFilter::Accepted})
    for (const char* search : {"FV/", "fv/1"}) {
      cases.push_back({.accountId = accounts_[0],
                       .subject = InvoiceSubject::Sales,
                       .invoiceTypes = {InvoiceType::Vat, InvoiceType::Kor},
                       .status = status,
                       .search = search,
                       .pageSize = 4,
                       .pageIndex = 1});
    }
  const auto read_all = [&](bool counted) {
    for (const auto& p : cases) {
      SCOPED_TRACE(json::write_text(p));
      ASSERT_GT(reference_page(conn(), p).total, 0);
      Result<records::InvoicePage> page = records::InvoicePage{};
      const auto statements = testing::traced(conn(), [&] { page = query_invoices_page(conn(), kOwner, p); });
      ASSERT_TRUE(page.has_value()) << page.error().full_text();
      EXPECT_EQ(counts_a_range(statements), counted);
      EXPECT_EQ(json::write_text(*page), json::write_text(reference_page(conn(), p)));
    }
  };
  read_all(true);
  const auto account = accounts_[0];
  const std::vector<std::string> changes = {
      "UPDATE ksef_invoice SET invoice_number = 'zz/' || id WHERE id = (SELECT min(id) FROM ksef_invoice WHERE "
      "invoice_number LIKE 'FV/1%' AND subject = 'sales')",
      "UPDATE ksef_invoice SET invoice_number = 'FV/1/nowy' WHERE id = (SELECT min(id) FROM ksef_invoice WHERE "
      "invoice_number NOT LIKE 'FV/%' AND subject = 'sales')",
      "UPDATE ksef_invoice SET ksef_number = 'fv/1' WHERE id = (SELECT max(id) FROM ksef_invoice WHERE invoice_number "
      "NOT LIKE 'FV/%')",
      "UPDATE ksef_invoice SET buyer_identifier = 'FV/' WHERE id = (SELECT max(id) FROM ksef_invoice WHERE "
      "invoice_number NOT LIKE 'FV/%' AND ksef_number IS NOT 'fv/1')",
      "UPDATE ksef_invoice SET status = 'rejected', ksef_number = NULL, permanent_storage_date = NULL WHERE id = "
      "(SELECT min(id) FROM ksef_invoice WHERE status = 'accepted' AND invoice_number LIKE 'FV/1%')",
      "UPDATE ksef_invoice SET invoice_type = 'Zal' WHERE id = (SELECT max(id) FROM ksef_invoice WHERE invoice_type = "
      "'Vat' AND invoice_number LIKE 'FV/%')",
      fmt::format("INSERT INTO ksef_invoice (owner_id, credential_id, subject, invoice_type, invoice_number, issue_date, "
                  "net_minor, gross_minor, currency, vat_minor, invoicing_mode, status, ksef_number, permanent_storage_date) "
                  "VALUES (1, {}, 'sales', 'Vat', 'FV/1/dodana', '2026-02-12', 1, 1, 'PLN', 0, 'online', 'accepted', "
                  "'K-dodana', '2036-01-01')",
                  account),
      "DELETE FROM ksef_invoice WHERE id = (SELECT max(id) FROM ksef_invoice WHERE invoice_number LIKE 'FV/1%')",
      "UPDATE ksef_invoice SET issue_date = date(issue_date, '-3 day') WHERE invoice_number LIKE 'FV/1%'",
  };
  bool on_other = true;
  for (const auto& change : changes) {
    SCOPED_TRACE(change);
    auto wrote = (on_other ? **other : conn()).execute(change);
    on_other = !on_other;
    ASSERT_TRUE(wrote.has_value()) << wrote.error().full_text();
    read_all(false);
    if (HasFatalFailure()) return;
  }
  forget_what_is_kept();
  read_all(true);
}

// Every page of each status tab, set of types and search, visited as a
// seller pages through the list (in turn both ways, jumps, the last page,
// past the end), gives the plain reading's rows, also when invoices change
// between two pages, on this connection or another (many share a date: the
// id decides); so also for a broad search, whose pages walk from the rows
// of the pages read before.
TEST_F(InvoicesPageReference, EveryPageReadInAnyOrderGivesThePlainReading) {
  auto other = get_pooled_connection(db_);
  ASSERT_TRUE(other.has_value());
  int changes = 0;
  for (auto status : {InvoiceStatusFilter::All, InvoiceStatusFilter::Accepted, InvoiceStatusFilter::Offline})
    for (const auto& types : std::vector<std::vector<InvoiceType>>{{InvoiceType::Vat, InvoiceType::Kor}, {InvoiceType::Zal}})
      for (auto [search, broad_from] : {std::pair{"", 2000}, {"FV/", 2000}, {"FV/", 0}, {"f", 3}}) {
        set_broad_search(broad_from);
        GetInvoicesParams p;
        p.accountId = accounts_[0];
        p.subject = InvoiceSubject::Sales;
        p.status = status;
        p.invoiceTypes = types;
        p.search = search;
        p.pageSize = 4;
        const auto pages = (static_cast<std::uint64_t>(reference_page(conn(), p).total) + 3) / 4;
        testing::expect_pages_across_a_change(
            pages,
            [&](std::uint64_t index) {
              p.pageIndex = index;
              expect_page(p);
            },
            [&] {
              ++changes;
              auto& writer = changes % 2 ? conn() : **other;
              ASSERT_TRUE(writer
                              .execute(changes % 3 ? "UPDATE ksef_invoice SET issue_date = '2026-02-12' WHERE id IN "
                                                     "(SELECT id FROM ksef_invoice ORDER BY id LIMIT 4 OFFSET ?1)"
                                                   : "UPDATE ksef_invoice SET status = 'rejected', ksef_number = NULL, "
                                                     "permanent_storage_date = NULL WHERE id IN "
                                                     "(SELECT id FROM ksef_invoice ORDER BY id LIMIT 4 OFFSET ?1)",
                                       {changes * 13})
                              .has_value());
            });
        if (HasFatalFailure()) return;
      }
}

// Every combination of the list's filters (account, side, status tab, set of
// types, search), each list paged forward, backward and by jumps, a page of
// each list in turn on one connection, gives the plain reading's pages;
// among them a searched list of one type, whose next page after a page
// read before once repeated that page's last invoice and skipped others.
// The lists below: two accounts, every subject and tab, three sets of types
// and three searches; a part of them a test, so that each stays short.
constexpr std::size_t kCombinedLists = 2 * 3 * 6 * 3 * 3, kCombinedParts = 4;
class InvoicesPageReferenceInGroups : public InvoicesPageReference,
                                      public ::testing::WithParamInterface<std::size_t> {};

TEST_P(InvoicesPageReferenceInGroups, EveryCombinationOfFiltersPagedInTurnGivesThePlainReading) {
  // As many known lists as the lists paged at a time, and a few rows of
  // each (64 and 256 in the program): the next lists start the known ones
  // afresh, and a list's known rows start afresh as it is paged.
  ListTunings tunings = conn().list_tunings();
  tunings.page_position_shapes = 24;
  tunings.page_position_rows = 8;
  conn().set_list_tunings(tunings);
  // An account as a seller's: an invoice or two a day, nine in ten "Vat"
  // and the rest corrections, numbered by month, every status.
  testing::exec(conn(), "INSERT INTO ksef_credentials (owner_id, nip, certificate_der, certificate_expires_at, "
                        "private_key_encrypted, private_key_key_id) VALUES (1, '7010000000', x'01', '2030', x'02', 'k')");
  const auto seller = conn().last_insert_rowid();
  const char* statuses[] = {"accepted", "accepted", "accepted", "pending", "rejected", "draft", "processing"};
  for (int i = 0; i < 240; ++i) {
    const std::string status = statuses[i % 7];
    testing::exec(
        conn(),
        fmt::format("INSERT INTO ksef_invoice (owner_id, credential_id, subject, invoice_type, invoice_number, "
                    "issue_date, seller_identifier, seller_name, buyer_identifier, buyer_name, net_minor, gross_minor, "
                    "currency, vat_minor, invoicing_mode, status, ksef_number, permanent_storage_date) "
                    "SELECT 1, {0}, 'sales', '{1}', printf('FV/%d/', {2}) || strftime('%m/%Y', d), d, '7010000000', "
                    "'Sklep', '{3}', 'Kupiec', 100, 123, 'PLN', 23, '{4}', '{5}', {6}, {7} "
                    "FROM (SELECT date('2025-01-01', '{8} days') AS d)",
                    seller, i % 10 == 0 ? "Kor" : "Vat", i % 90 + 1, 1000000000 + i % 50,
                    i % 9 == 0 ? "offline" : "online", status,
                    status == "accepted" ? fmt::format("'7010000000-{}-00'", i) : "NULL",
                    status == "accepted" ? "'2036-01-01'" : "NULL", i * 2 / 3));
  }
  const std::vector<std::vector<InvoiceType>> type_sets = {
      {InvoiceType::Vat}, {InvoiceType::Vat, InvoiceType::Kor}, [] {
        const auto all = json::enum_values<InvoiceType>();
        return std::vector<InvoiceType>(all.begin(), all.end());
      }()};
  const std::vector<std::string> searches = {"", " FV/1 ", "1000000002"};
  // The searches of more than 20 invoices broad, the others narrow.
  tunings.invoices_broad_found = 20;
  conn().set_list_tunings(tunings);
  const auto groups = testing::paged_groups_part(kCombinedLists, GetParam(), kCombinedParts);
  std::vector<testing::PagedList> lists;
  for (auto account : {seller, accounts_[0]})
    for (auto subject : json::enum_values<InvoiceSubject>())
      for (auto status : json::enum_values<InvoiceStatusFilter>())
        for (const auto& types : type_sets)
          for (const auto& search : searches) {
            if (!groups.holds(lists.size())) {
              lists.emplace_back();
              continue;
            }
            GetInvoicesParams p;
            p.accountId = account;
            p.subject = subject;
            p.status = status;
            p.invoiceTypes = types;
            p.search = search;
            p.pageSize = 3 + lists.size() % 3;
            const auto pages =
                (static_cast<std::uint64_t>(reference_page(conn(), p).total) + p.pageSize - 1) / p.pageSize;
            // Each page's plain reading, read once for both rounds.
            auto plain = std::make_shared<std::map<std::uint64_t, std::string>>();
            lists.push_back({json::write_text(p), pages, [this, p, plain](std::uint64_t index) mutable {
                               p.pageIndex = index;
                               auto& want = (*plain)[index];
                               if (want.empty()) want = json::write_text(reference_page(conn(), p));
                               auto fast = query_invoices_page(conn(), kOwner, p);
                               ASSERT_TRUE(fast.has_value()) << fast.error().full_text();
                               EXPECT_EQ(json::write_text(*fast), want);
                             }});
          }
  ASSERT_EQ(lists.size(), kCombinedLists);
  testing::expect_lists_paged(conn(), lists, groups);
}
INSTANTIATE_TEST_SUITE_P(Parts, InvoicesPageReferenceInGroups, ::testing::Range(std::size_t{0}, kCombinedParts));

// What the connection knows of the list's rows outlives writes of other data
// and of the invoices' other columns, and goes with every change that can
// move an invoice in or out of a list or along its order, made on this
// connection or on another: after each change, pages around the middle
// (read from the positions known before it, carried across the change where
// the list's log of changes holds it, else read afresh) give the plain
// reading. Among the changes: one invoice moved along the order or into a
// date many share, a row at a page's end moved, one added and one deleted,
// and more changes at once than the log keeps.
TEST_F(InvoicesPageReference, KnownPositionsOutliveOtherChangesAndGoWithEveryChangeThatCanMoveAnInvoice) {
  auto other = get_pooled_connection(db_);
  ASSERT_TRUE(other.has_value());
  std::vector<GetInvoicesParams> cases;
  for (auto [status, search] : {std::pair{InvoiceStatusFilter::All, ""}, {InvoiceStatusFilter::Accepted, "FV/"},
                                {InvoiceStatusFilter::Processing, ""}, {InvoiceStatusFilter::All, " 1000000002 "}}) {
    cases.push_back({.accountId = accounts_[0],
                     .subject = InvoiceSubject::Sales,
                     .invoiceTypes = {InvoiceType::Vat, InvoiceType::Kor},
                     .status = status,
                     .search = search,
                     .pageSize = 4});
  }
  auto walk = [&] {
    for (auto p : cases) {
      const auto pages = (static_cast<std::uint64_t>(reference_page(conn(), p).total) + 3) / 4;
      for (auto index : {pages / 2, pages / 2 + 1, pages / 2 == 0 ? 0 : pages / 2 - 1, pages == 0 ? 0 : pages - 1,
                         std::uint64_t{1}, pages}) {
        p.pageIndex = index;
        expect_page(p);
      }
    }
  };
  const std::vector<testing::ListChange> changes = {
      {"INSERT OR REPLACE INTO app_settings (key, value) VALUES ('tick', '1')", false},
      {"UPDATE ksef_invoice SET buyer_name = 'Inny', gross_minor = gross_minor + 1, "
       "permanent_storage_date = '2037-01-01' WHERE id % 3 = 0",
       false},
      {"UPDATE ksef_invoice SET status = status, issue_date = issue_date", false},
      {"UPDATE ksef_invoice SET issue_date = '2026-02-12' WHERE id % 11 = 0", true},
      {"UPDATE ksef_invoice SET status = 'processing' WHERE status = 'pending' AND id % 5 = 0", true},
      {"UPDATE ksef_invoice SET invoice_type = 'Kor' WHERE invoice_type = 'Vat' AND id % 7 = 0", true},
      {"UPDATE ksef_invoice SET invoicing_mode = 'offline' WHERE invoicing_mode = 'online' AND id % 9 = 0", true},
      {"UPDATE ksef_invoice SET subject = 'sales' WHERE subject = 'purchases' AND id % 2 = 0", true},
      {fmt::format("UPDATE ksef_invoice SET credential_id = {} WHERE credential_id = {} AND id % 4 = 0", accounts_[0],
                   accounts_[1]),
       true},
      {"UPDATE ksef_invoice SET invoice_number = 'FV/x' || id WHERE id % 4 = 1", true},
      {"UPDATE ksef_invoice SET ksef_number = 'K-x' || id WHERE id % 6 = 2", true},
      {"UPDATE ksef_invoice SET buyer_identifier = '1000000002' WHERE id % 5 = 1", true},
      {"UPDATE ksef_invoice SET seller_identifier = '1000000002' WHERE id % 5 = 2", true},
      {"DELETE FROM ksef_invoice WHERE id % 17 = 0", true},
      {fmt::format("INSERT INTO ksef_invoice (owner_id, credential_id, subject, invoice_type, invoice_number, "
                   "issue_date, net_minor, gross_minor, currency, vat_minor, invoicing_mode, status) VALUES "
                   "(1, {}, 'sales', 'Vat', 'FV/nowa', '2026-02-12', 1, 1, 'PLN', 0, 'online', 'processing')",
                   accounts_[0]),
       true},
      {"UPDATE ksef_invoice SET issue_date = date(issue_date, '-1 day') WHERE id = 40", true},
      {"UPDATE ksef_invoice SET issue_date = '2026-02-12' WHERE id = 41", true},
      {fmt::format("UPDATE ksef_invoice SET issue_date = date(issue_date, '+5 day') WHERE id = (SELECT id FROM "
                   "ksef_invoice WHERE credential_id = {} AND subject = 'sales' AND invoice_type IN ('Vat', 'Kor') "
                   "ORDER BY issue_date DESC, id DESC LIMIT 1 OFFSET 23)",
                   accounts_[0]),
       true},
      {"UPDATE ksef_invoice SET status = 'processing', issue_date = '2026-01-03' WHERE id = 42", true},
      {fmt::format("INSERT INTO ksef_invoice (owner_id, credential_id, subject, invoice_type, invoice_number, "
                   "issue_date, net_minor, gross_minor, currency, vat_minor, invoicing_mode, status) VALUES "
                   "(1, {}, 'sales', 'Kor', 'FV/druga', '2026-02-12', 1, 1, 'PLN', 0, 'online', 'processing')",
                   accounts_[0]),
       true},
      {"DELETE FROM ksef_invoice WHERE id = 43", true},
      {"UPDATE ksef_invoice SET issue_date = date(issue_date, '-1 day') WHERE id % 2 = 1", true},
      {"UPDATE ksef_invoice SET issue_date = date(issue_date, '+1 day') WHERE id = 45", true},
  };
  testing::expect_positions_follow_changes(conn(), **other, "invoices", changes, walk);
}

// The list's log of changes holds the images of the last 256 changes only,
// each under the number it gave the list: two for an update, one for an
// insert or a delete.
TEST_F(InvoicesPageReference, TheLogOfChangesKeepsTheLastChangesOnly) {
  for (int i = 0; i < 300; ++i)
    testing::exec(conn(), fmt::format("UPDATE ksef_invoice SET issue_date = date(issue_date, '-1 day') WHERE id = {}",
                                      1 + i % 50));
  testing::exec(conn(), "DELETE FROM ksef_invoice WHERE id = 7");
  const auto version = testing::scalar(conn(), "SELECT n FROM list_versions WHERE list = 'invoices'");
  EXPECT_EQ(testing::scalar(conn(), "SELECT max(n) FROM ksef_invoice_moves"), version);
  EXPECT_EQ(testing::scalar(conn(), "SELECT min(n) FROM ksef_invoice_moves"), version - 255);
  EXPECT_EQ(testing::scalar(conn(), "SELECT count(*) FROM ksef_invoice_moves"), 2 * 255 + 1);
  EXPECT_EQ(testing::text_scalar(conn(), fmt::format("SELECT side || ':' || id || ':' || issue_date FROM "
                                                     "ksef_invoice_moves WHERE n = {}",
                                                     version)),
            testing::text_scalar(conn(), fmt::format("SELECT '0:7:' || issue_date FROM ksef_invoice_moves WHERE n = {} "
                                                     "AND side = 1 AND id = 7",
                                                     testing::scalar(conn(), "SELECT max(n) FROM ksef_invoice_moves "
                                                                             "WHERE id = 7 AND side = 1"))));
}

}  // namespace
}  // namespace page_reference
}  // namespace vestrano::db::invoices
