// The invoice storage: drafts and their numbers, references and related
// invoices, issued invoices (online and offline, the offline one with its
// number check and its order's link in one transaction), the order's invoice
// with its history and numbering reads, and the sellers.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <set>
#include <thread>

#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "db/repository/invoices/invoice_sellers.hpp"
#include "db/repository/invoices/invoice_store.hpp"
#include "db/repository/invoices/invoices_page.hpp"
#include "db/repository/invoices/issued_invoices.hpp"
#include "db/repository/invoices/order_invoices.hpp"
#include "db/sqlite.hpp"
#include "invoice_xml/drafts/nip.hpp"
#include "support.hpp"

namespace vestrano::db::invoices {
namespace {

using testing::exec;
using testing::scalar;
using testing::text_scalar;

// Runs the invoice repository functions against a new SQLite file for each test and then reads the
// tables back with raw SQL, so that a result is checked both as returned and as stored. The base
// fixture seeds two owners, three KSeF credentials and three orders, and a derived fixture adds a
// fixed set of invoices for the paged query. Results come in layers: an outer failure carries an
// error, while a successful but empty or false result stands for something not found or refused,
// which is why many tests dereference twice. The number below is the seller the builders use by
// default, and it matches the credential behind account_.
constexpr std::string_view kSellerNip = "5252248481";

class InvoicesRepository : public ::testing::Test {
 protected:
  // The order of inserts matters. In the new database the three credentials get the ids 1, 2 and
  // 3, and the page tests write 1 and 3 as literals in their JSON and SQL. A credential added
  // ahead of these would point those tests at the wrong account.
  void SetUp() override {
    auto pool = open_database_pool(dir_.file("vestrano.sqlite3"));
    ASSERT_TRUE(pool.has_value());
    db_ = *pool;
    auto c = conn();
    testing::sign_in(*c, 2);
    testing::sign_in(*c, 1);
    account_ = add_credential(*c, 1, "5252248481");
    other_account_ = add_credential(*c, 1, "1234563218");
    // Owner 2 holds a credential with the same NIP as account_. A function that looked up by NIP
    // or by id without also checking the owner would therefore find this row and be caught.
    foreign_ = add_credential(*c, 2, "5252248481");
    const auto shop = testing::add_account(*c, 1, 1, "allegro", "sklep");
    const auto foreign_shop = testing::add_account(*c, 2, 2, "allegro", "obcy");
    add_order(*c, 42, 1, shop, "PLN");
    add_order(*c, 43, 1, shop, "EUR");
    add_order(*c, 99, 2, foreign_shop, "PLN");
  }
  // Returns the rowid SQLite gave the credential, so it must be read on the same connection before
  // another insert takes place. disconnected_at is left unset, which makes the account usable
  // until a test sets it.
  static std::int64_t add_credential(Connection& c, int owner, std::string_view nip) {
    exec(c, "INSERT INTO ksef_credentials (owner_id, nip, certificate_der, certificate_expires_at, "
            "private_key_encrypted, private_key_key_id) VALUES (" +
                std::to_string(owner) + ", '" + std::string(nip) + "', x'01', '2030-01-01T00:00:00Z', x'02', 'k')");
    return c.last_insert_rowid();
  }
  // Builds an order in three tables: the order, its delivery and payment details, and two lines.
  // The details row matters on its own, because an order without it is not offered for invoicing.
  static void add_order(Connection& c, int id, int owner, std::int64_t account, std::string_view currency) {
    exec(c, "INSERT INTO orders (id, owner_id, account_id, external_id, ordered_at, status, courier_name, "
            "customer_name, customer_city, amount_minor, currency) VALUES (" +
                std::to_string(id) + ", " + std::to_string(owner) + ", " + std::to_string(account) + ", 'E-" +
                std::to_string(id) + "', '2026-06-01T10:00:00.000Z', 'to-ship', 'InPost', 'Jan', 'Łódź', 12300, '" +
                std::string(currency) + "')");
    exec(c, "INSERT INTO order_details (order_id, owner_id, external_order_id, delivery_method, delivery_cost_minor, "
            "delivery_name, delivery_street, delivery_postal_code, delivery_city, delivery_country, payment_status, "
            "payment_method, paid_at) VALUES (" +
                std::to_string(id) + ", " + std::to_string(owner) +
                ", 'ext-1', 'Paczkomat', 1299, 'Jan', 'Polna 1', '00-001', 'Łódź', 'PL', 'paid', 'ONLINE', "
                "'2026-06-01T10:05:00.000Z')");
    // The line "of-2" goes in before "of-1" on purpose: reading the lines back sorted by offer
    // would swap them, so the test of stored order can tell the two apart.
    exec(c, "INSERT INTO order_items (order_id, offer_id, offer_name, quantity, unit_price_minor) VALUES (" +
                std::to_string(id) + ", 'of-2', 'Kubek', 2, 2500), (" + std::to_string(id) +
                ", 'of-1', 'Talerz', 1, 4999)");
  }
  // Uses EXPECT because gtest's ASSERT macros return without a value and cannot stand in a
  // function that returns one. The connection is held for as long as the caller keeps the result.
  PooledConnection conn() {
    auto c = get_pooled_connection(db_);
    EXPECT_TRUE(c.has_value());
    return std::move(*c);
  }
  // A valid draft whose amounts agree: 10000 net plus 2300 VAT gives 12300 gross, in minor units.
  // Passing std::nullopt as the seller gives a draft without a seller, which the number check
  // treats differently.
  static InvoiceDraftRow draft(std::string number, std::optional<std::string> seller = std::string(kSellerNip)) {
    InvoiceDraftRow row;
    row.invoice_number = std::move(number);
    row.issue_date = "2026-06-02";
    row.seller_identifier = std::move(seller);
    row.seller_name = "Sklep";
    row.net_minor = 10000;
    row.gross_minor = 12300;
    row.currency = "PLN";
    row.vat_minor = 2300;
    row.created_at = "2026-06-02T10:00:00.000Z";
    row.xml = "<Faktura/>";
    return row;
  }
  // The offline counterpart of draft(), with the same date and amounts but different XML, so a
  // test can tell which document was stored. Its fields part is also reused to build online
  // invoices.
  static OfflineInvoiceRow offline(std::string number) {
    OfflineInvoiceRow row;
    row.fields.invoice_number = std::move(number);
    row.fields.issue_date = "2026-06-02";
    row.fields.currency = "PLN";
    row.fields.gross_minor = 12300;
    row.fields.net_minor = 10000;
    row.fields.vat_minor = 2300;
    row.fields.xml = "<Faktura offline/>";
    row.fields.created_at = "2026-06-02T10:00:00.000Z";
    row.fields.seller_identifier = std::string(kSellerNip);
    row.qr_offline_url = "https://qr.ksef/invoice/1";
    row.qr_certificate_url = "https://qr.ksef/certificate/1";
    return row;
  }
  // Takes a connection of its own for one query, for tests whose body holds none.
  std::int64_t count(std::string_view sql) {
    auto c = conn();
    return scalar(*c, sql);
  }

  // dir_ is declared before db_ because members are destroyed in reverse order: the database
  // handle is let go first and the directory that holds its file afterwards.
  testing::TempDir dir_;
  Db db_;
  // account_ and other_account_ belong to owner 1 under different NIPs; foreign_ belongs to owner
  // 2 and shares the NIP of account_.
  std::int64_t account_ = 0, other_account_ = 0, foreign_ = 0;
};

// Prefers the message code, such as "err_invoice_not_found", and falls back to the full text when
// an error has none. An unexpected database error then shows its details in the failed comparison
// instead of an empty string.
std::string message_of(const AppError& e) { return e.message_text().value_or(e.full_text()); }

// Drafts ------------------------------------------------------------------

TEST_F(InvoicesRepository, DraftNumbersCollideWithinSellerAndAccountIgnoringCaseButNotRejected) {
  auto c = conn();
  auto first = store_invoice_draft(*c, 1, account_, std::nullopt, draft("FV/1/06/2026"), "{}");
  ASSERT_TRUE(first) << first.error().full_text();
  struct Case {
    const char* name;
    std::int64_t account;
    // An empty id asks for a new draft; a value saves over that existing draft, whose own number
    // must not count as taken.
    std::optional<std::int64_t> id;
    std::string number;
    std::optional<std::string> seller;
    bool taken;
  };
  // The cases vary one part of the key at a time around the stored "FV/1/06/2026". The account,
  // the seller and the number without regard to case must all agree for a collision, and the draft
  // being saved is left out of the search.
  const Case cases[] = {
      {"same number", account_, std::nullopt, "FV/1/06/2026", std::string(kSellerNip), true},
      {"other letter case", account_, std::nullopt, "fv/1/06/2026", std::string(kSellerNip), true},
      {"its own number on resave", account_, *first, "FV/1/06/2026", std::string(kSellerNip), false},
      {"other seller", account_, std::nullopt, "FV/1/06/2026", std::string("1234563218"), false},
      {"no seller never collides", account_, std::nullopt, "FV/1/06/2026", std::nullopt, false},
      {"other account", other_account_, std::nullopt, "FV/1/06/2026", std::string(kSellerNip), false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    auto saved = store_invoice_draft(*c, 1, k.account, k.id, draft(k.number, k.seller), "{}");
    if (k.taken) {
      ASSERT_FALSE(saved);
      EXPECT_EQ(message_of(saved.error()), "err_invoice_number_taken");
    } else {
      EXPECT_TRUE(saved) << saved.error().full_text();
    }
    // Only the first draft stays for the next case.
    exec(*c, "DELETE FROM ksef_invoice WHERE id <> " + std::to_string(*first));
  }
  // A rejected invoice gives its number back: the row is still there with the same account, seller
  // and number, yet a new draft may now use it.
  exec(*c, "UPDATE ksef_invoice SET status = 'rejected'");
  EXPECT_TRUE(store_invoice_draft(*c, 1, account_, std::nullopt, draft("FV/1/06/2026"), "{}"));
}

// The frame here is the id, the creation time, the status and the invoicing mode. They survive a
// second save, while the number, the XML, the JSON and the references take the new values.
TEST_F(InvoicesRepository, ResavingADraftKeepsItsFrameAndReplacesDocumentAndReferences) {
  auto c = conn();
  auto row = draft("FV/1/06/2026");
  row.references = {{InvoiceRelation::Advance, std::nullopt, std::string("FV/Z/1"), std::nullopt},
                    {InvoiceRelation::Corrects, std::nullopt, std::nullopt, std::string("2026-01-01")}};
  auto id = store_invoice_draft(*c, 1, account_, std::nullopt, row, R"({"v":1})");
  ASSERT_TRUE(id) << id.error().full_text();
  // The reference with only a date is not stored.
  EXPECT_EQ(scalar(*c, "SELECT count(*) FROM ksef_invoice_references"), 1);

  row.invoice_number = "FV/2/06/2026";
  row.xml = "<Nowa/>";
  // A later creation time is passed in deliberately. The check below expects the 2026 value of the
  // first save, so a resave that copied this field would fail.
  row.created_at = "2027-01-01T00:00:00.000Z";
  // An empty list means that the draft now has no references, not that the old ones are to be
  // kept; the count falls from 1 to 0.
  row.references = {};
  auto again = store_invoice_draft(*c, 1, account_, *id, row, R"({"v":2})");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *id);
  EXPECT_EQ(text_scalar(*c, "SELECT invoice_number || ' ' || created_at || ' ' || status || ' ' || invoicing_mode "
                            "FROM ksef_invoice"),
            "FV/2/06/2026 2026-06-02T10:00:00.000Z draft online");
  EXPECT_EQ(text_scalar(*c, "SELECT xml FROM ksef_invoice_details"), "<Nowa/>");
  EXPECT_EQ(scalar(*c, "SELECT count(*) FROM ksef_invoice_references"), 0);
  auto json = load_invoice_draft_json(*c, 1, *id);
  ASSERT_TRUE(json);
  EXPECT_EQ(json->value_or(""), R"({"v":2})");
  // Another owner's id, or the id under another account, is no draft here.
  EXPECT_FALSE(load_invoice_draft_json(*c, 2, *id)->has_value());
  // Saving under the owner's other account does not move the draft. The id is looked up together
  // with its account, so the answer is that the invoice was not found, and no new row is made for
  // it.
  auto moved = store_invoice_draft(*c, 1, other_account_, *id, row, "{}");
  ASSERT_FALSE(moved);
  EXPECT_EQ(message_of(moved.error()), "err_invoice_not_found");
}

TEST_F(InvoicesRepository, DeletingDraftsIsAllOrNothing) {
  auto c = conn();
  auto a = store_invoice_draft(*c, 1, account_, std::nullopt, draft("A/1"), "{}");
  auto b = store_invoice_draft(*c, 1, account_, std::nullopt, draft("A/2"), "{}");
  ASSERT_TRUE(a && b);
  auto issued = store_offline_invoice(*c, 1, account_, offline("A/3"));
  ASSERT_TRUE(issued && *issued);
  // Each list pairs the deletable draft *a with a bad id: first one that does not exist, then an
  // invoice already issued. The count staying at 3 shows that *a was not removed before the bad id
  // was met.
  for (auto second : {std::int64_t{9999}, **issued}) {
    auto deleted = delete_invoice_draft(*c, 1, {*a, second});
    ASSERT_FALSE(deleted);
    EXPECT_EQ(message_of(deleted.error()), "err_invoice_not_found");
    EXPECT_EQ(scalar(*c, "SELECT count(*) FROM ksef_invoice"), 3);
  }
  EXPECT_TRUE(delete_invoice_draft(*c, 1, {*a, *b}));
  EXPECT_EQ(scalar(*c, "SELECT count(*) FROM ksef_invoice"), 1);
  // The details go together with their drafts, so the one row left belongs to the offline invoice.
  EXPECT_EQ(scalar(*c, "SELECT count(*) FROM ksef_invoice_details"), 1);
}

// Parsing compares letter case exactly: "VAT" is refused although the stored code is "Vat". The
// error text repeats the value it met, so a bad row can be found from the message.
TEST_F(InvoicesRepository, StoredCodesParseExactlyAndNameTheLabel) {
  auto type = parse_invoice_type_code("VAT");
  ASSERT_FALSE(type);
  EXPECT_EQ(type.error().text(), "nieznany rodzaj faktury w bazie danych: VAT");
  EXPECT_EQ(parse_invoice_type_code("KorVatRr").value(), InvoiceType::KorVatRr);
  EXPECT_EQ(parse_invoice_subject_code("Sales").error().text(), "nieznany podmiot faktury w bazie danych: Sales");
  EXPECT_EQ(parse_invoice_relation_code("korekta").error().text(), "nieznane powiązanie faktur „korekta”");
}

// Builds a chain: KOR/1 corrects FV/1, and ROZ/1 refers to KOR/1 and to itself. Each invoice is
// then asked for its relations, which covers references it makes, references made to it, and the
// self-reference that must drop out.
TEST_F(InvoicesRepository, RelatedInvoicesRunBothWaysAndNeverToItself) {
  auto c = conn();
  auto original = store_offline_invoice(*c, 1, account_, offline("FV/1"));
  ASSERT_TRUE(original && *original);
  // An offline invoice is stored without a KSeF number, so one is set by hand. The correction
  // below refers to that number, and the lookup needs a row that carries it.
  exec(*c, "UPDATE ksef_invoice SET ksef_number = '5252248481-20260602-AAAAAAAAAAAA-01', status = 'accepted', "
           "permanent_storage_date = '2026-06-02T11:00:00Z' WHERE id = " +
               std::to_string(**original));
  auto correction = offline("KOR/1");
  correction.fields.invoice_type = InvoiceType::Kor;
  correction.fields.issue_date = "2026-06-05";
  // This reference gives both the KSeF number and the plain number of the same invoice. A match by
  // either must still list FV/1 once, which the size checks further down confirm.
  correction.fields.references = {
      {InvoiceRelation::Corrects, std::string("5252248481-20260602-AAAAAAAAAAAA-01"), std::string("FV/1"),
       std::string("2026-06-02")}};
  auto kor = store_offline_invoice(*c, 1, account_, correction);
  ASSERT_TRUE(kor && *kor);
  // A reference by number only, to an invoice outside KSeF.
  auto advance = offline("ROZ/1");
  advance.fields.references = {{InvoiceRelation::Advance, std::nullopt, std::string("KOR/1"), std::nullopt},
                               {InvoiceRelation::Advance, std::nullopt, std::string("ROZ/1"), std::nullopt}};
  auto roz = store_offline_invoice(*c, 1, account_, advance);
  ASSERT_TRUE(roz && *roz);

  // Seen from the invoice being corrected, the relation is still Corrects, but the second field,
  // reverse, is true because the reference is stored on the other invoice.
  auto of_original = load_related_invoices(*c, 1, **original);
  ASSERT_TRUE(of_original) << of_original.error().full_text();
  ASSERT_EQ(of_original->size(), 1u);
  EXPECT_EQ((*of_original)[0], (RelatedInvoice{InvoiceRelation::Corrects, true, **kor, "KOR/1", std::nullopt,
                                               "2026-06-05"}));
  // KOR/1 sits in the middle of the chain, so it has one relation of each direction: its own
  // reference to FV/1 comes first, and the one ROZ/1 makes to it second.
  auto of_kor = load_related_invoices(*c, 1, **kor);
  ASSERT_TRUE(of_kor);
  ASSERT_EQ(of_kor->size(), 2u);
  EXPECT_EQ((*of_kor)[0].id, **original);
  EXPECT_FALSE((*of_kor)[0].reverse);
  EXPECT_EQ((*of_kor)[1].id, **roz);
  EXPECT_TRUE((*of_kor)[1].reverse);
  auto of_roz = load_related_invoices(*c, 1, **roz);
  ASSERT_TRUE(of_roz);
  ASSERT_EQ(of_roz->size(), 1u);  // not itself
  EXPECT_EQ((*of_roz)[0].id, **kor);
  // Another owner gets a successful empty list, not an error, so the caller cannot tell a foreign
  // invoice from one without relations.
  EXPECT_TRUE(load_related_invoices(*c, 2, **kor)->empty());

  // A supplier's invoices of the same numbers, one referring to "KOR/1" by
  // number: neither is related to the seller's own.
  for (const char* number : {"KOR/1", "ROZ/9"})
    exec(*c, fmt::format("INSERT INTO ksef_invoice (owner_id, credential_id, subject, invoice_type, invoice_number, "
                         "issue_date, seller_identifier, net_minor, gross_minor, currency, vat_minor, invoicing_mode, "
                         "status, ksef_number, permanent_storage_date, created_at) SELECT owner_id, credential_id, "
                         "'purchases', invoice_type, '{0}', issue_date, '1111111111', net_minor, gross_minor, "
                         "currency, vat_minor, invoicing_mode, 'accepted', '1111111111-20260601-{0}', "
                         "'2026-06-02T11:00:00Z', created_at FROM ksef_invoice WHERE id = {1}",
                         number, **kor));
  exec(*c, "INSERT INTO ksef_invoice_references (invoice_id, owner_id, relation, invoice_number) SELECT id, 1, "
           "'advance', 'KOR/1' FROM ksef_invoice WHERE invoice_number = 'ROZ/9'");
  // ROZ/1 refers to "KOR/1" by number, and two invoices now bear that number. One result with the
  // id of the seller's own correction shows that the number is matched within one seller.
  of_roz = load_related_invoices(*c, 1, **roz);
  ASSERT_TRUE(of_roz);
  ASSERT_EQ(of_roz->size(), 1u);
  EXPECT_EQ((*of_roz)[0].id, **kor);
  of_kor = load_related_invoices(*c, 1, **kor);
  ASSERT_TRUE(of_kor);
  EXPECT_EQ(of_kor->size(), 2u);
}

// Issued invoices ---------------------------------------------------------

TEST_F(InvoicesRepository, OfflineInvoiceIsPendingWithBothLinksAndNoKsefData) {
  auto c = conn();
  auto id = store_offline_invoice(*c, 1, account_, offline("FV/1/06/2026"));
  // gtest evaluates the streamed part on failure. The inner condition is needed since the check
  // also fails when the call succeeded with an empty id, and error() must not be called on a
  // result that holds a value.
  ASSERT_TRUE(id && *id) << (id ? "" : id.error().full_text());
  // SQLite yields 1 for a true condition, so the trailing "1" means that the KSeF number, the
  // sending time and the settling time are all null.
  EXPECT_EQ(text_scalar(*c, "SELECT status || ' ' || invoicing_mode || ' ' || "
                            "(ksef_number IS NULL AND sent_at IS NULL AND settled_at IS NULL) FROM ksef_invoice"),
            "pending offline 1");
  // The argument order differs from the store functions: here the invoice id comes first and the
  // owner last. Both are integers, so swapping them would compile and look up the wrong row.
  auto document = load_invoice_document(*c, **id, 1);
  ASSERT_TRUE(document && *document);
  EXPECT_EQ((*document)->qr_offline_url.value_or(""), "https://qr.ksef/invoice/1");
  EXPECT_EQ((*document)->qr_certificate_url.value_or(""), "https://qr.ksef/certificate/1");
  EXPECT_EQ(load_invoice_xml(*c, **id, 1)->value_or(""), "<Faktura offline/>");
  EXPECT_FALSE(load_invoice_xml(*c, **id, 2)->has_value());
}

// An unusable account is reported as success with an empty id, apart from database errors. Callers
// have to check both layers before they use the id.
TEST_F(InvoicesRepository, IssuedStoresRefuseADisconnectedOrForeignAccountAndWriteNothing) {
  auto c = conn();
  exec(*c, "UPDATE ksef_credentials SET disconnected_at = '2026-01-01T00:00:00Z' WHERE id = " +
               std::to_string(other_account_));
  OnlineInvoiceRow online;
  // Takes just the common fields from the offline builder, so both stores get the same invoice and
  // differ only in what is specific to their mode.
  online.fields = offline("FV/9").fields;
  online.session_reference_number = "S-1";
  online.invoice_reference_number = "I-1";
  online.invoice_hash = "h";
  online.state = OnlineProcessing{};
  for (auto account : {other_account_, foreign_}) {
    auto off = store_offline_invoice(*c, 1, account, offline("FV/9"));
    ASSERT_TRUE(off);
    EXPECT_FALSE(off->has_value());
    auto on = store_online_invoice(*c, 1, account, online);
    ASSERT_TRUE(on);
    EXPECT_FALSE(on->has_value());
  }
  // Adding the two counts checks both tables at once: neither an invoice nor a details row without
  // its invoice may remain after the four refused stores.
  EXPECT_EQ(scalar(*c, "SELECT (SELECT count(*) FROM ksef_invoice) + (SELECT count(*) FROM ksef_invoice_details)"),
            0);
}

// The second store meets a row that already has the KSeF number "KSEF-1". It must return that
// row's id and update the sending data, without touching the amounts or an outcome that is already
// settled.
TEST_F(InvoicesRepository, OnlineInvoiceAlreadyKnownKeepsItsRowAndRecordsTheSending) {
  auto c = conn();
  OnlineInvoiceRow row;
  row.fields = offline("FV/5").fields;
  row.session_reference_number = "S-1";
  row.invoice_reference_number = "I-1";
  row.invoice_hash = "hash-1";
  row.state = OnlineAccepted{"KSEF-1", "2026-06-02T12:00:00Z", std::nullopt, std::nullopt};
  auto first = store_online_invoice(*c, 1, account_, row);
  ASSERT_TRUE(first && *first) << (first ? "" : first.error().full_text());
  // With an accepted state all three times are equal, so the condition yields 1 and is joined to
  // the status as "accepted1".
  EXPECT_EQ(text_scalar(*c, "SELECT status || (created_at = sent_at AND sent_at = settled_at) FROM ksef_invoice"),
            "accepted1");
  // Plants a value the store would never write itself: the second call passes 12300 again, so
  // finding 1 afterwards proves that the amounts were not overwritten.
  exec(*c, "UPDATE ksef_invoice SET gross_minor = 1");
  row.session_reference_number = "S-2";
  row.invoice_reference_number = "I-2";
  row.fields.created_at = "2026-06-03T00:00:00.000Z";
  // The processing state carries the known KSeF number, which is what ties this sending to the
  // existing row. It must not pull the status back from accepted to processing.
  row.state = OnlineProcessing{std::string("KSEF-1")};
  auto second = store_online_invoice(*c, 1, account_, row);
  ASSERT_TRUE(second && *second);
  EXPECT_EQ(**second, **first);
  // The session and the sending time come from the second call, while the settling time remains
  // that of the first.
  EXPECT_EQ(text_scalar(*c, "SELECT status || ' ' || gross_minor || ' ' || session_reference_number || ' ' || "
                            "sent_at || ' ' || settled_at FROM ksef_invoice"),
            "accepted 1 S-2 2026-06-03T00:00:00.000Z 2026-06-02T10:00:00.000Z");
}

TEST_F(InvoicesRepository, OfflineStoreChecksTheNumberUnderItsWriteLock) {
  auto c = conn();
  ASSERT_TRUE(store_offline_invoice(*c, 1, account_, offline("FV/1/06/2026")));
  // The same number in lower case is refused, so the offline store compares numbers without regard
  // to case, as the draft store does.
  auto again = store_offline_invoice(*c, 1, account_, offline("fv/1/06/2026"));
  ASSERT_FALSE(again);
  EXPECT_EQ(message_of(again.error()), "err_invoice_number_taken");
  EXPECT_EQ(scalar(*c, "SELECT count(*) FROM ksef_invoice"), 1);
}

TEST_F(InvoicesRepository, TwoOfflineIssuesAtOnceNeverKeepOneNumberTwice) {
  // Both threads pick the number before either stores; one store wins.
  std::promise<void> go;
  // A shared future lets both threads wait on one signal, so they start storing as close together
  // as possible.
  auto start = go.get_future().share();
  auto issue = [&] {
    // Each thread takes its own connection before it waits. Time spent on opening one then does
    // not separate the two stores, and the race is between the transactions themselves.
    auto c = get_pooled_connection(db_);
    if (!c) return std::string("no connection");
    start.wait();
    auto id = store_offline_invoice(**c, 1, account_, offline("FV/7/06/2026"));
    return id ? std::string("stored") : message_of(id.error());
  };
  // The async policy is required. With the default one the tasks might be deferred until get() and
  // run one after the other, so they would not compete.
  auto a = std::async(std::launch::async, issue);
  auto b = std::async(std::launch::async, issue);
  go.set_value();
  // Which thread wins is not fixed, so the answers are compared as a multiset: one "stored" and
  // one refusal, in either order.
  std::multiset<std::string> answers{a.get(), b.get()};
  EXPECT_EQ(answers, (std::multiset<std::string>{"err_invoice_number_taken", "stored"}));
  EXPECT_EQ(count("SELECT count(*) FROM ksef_invoice"), 1);
}

TEST_F(InvoicesRepository, OfflineInvoiceOfAnOrderIsLinkedInItsOwnTransaction) {
  auto c = conn();
  // The last argument names the order. Storing the invoice, linking it and writing the history
  // entry succeed or fail as one.
  auto id = store_offline_invoice(*c, 1, account_, offline("FV/1/06/2026"), 42);
  ASSERT_TRUE(id && *id);
  EXPECT_EQ(text_scalar(*c, "SELECT label_key || ' ' || detail FROM order_history WHERE order_id = 42"),
            "orderDetails.history.events.invoiceIssued FV/1/06/2026");
  // A repeat for the same order writes nothing at all.
  auto repeat = store_offline_invoice(*c, 1, account_, offline("FV/2/06/2026"), 42);
  ASSERT_FALSE(repeat);
  EXPECT_EQ(message_of(repeat.error()), "err_invoice_order_invoiced");
  // Packs two counts into one number: 1 invoice times 100 plus 1 history entry is 101. An invoice
  // left behind by the refused repeat would make it 201, an extra history entry 102.
  EXPECT_EQ(scalar(*c, "SELECT (SELECT count(*) FROM ksef_invoice) * 100 + (SELECT count(*) FROM order_history)"),
            101);
  // Another owner's order is never linked.
  auto foreign = store_offline_invoice(*c, 1, account_, offline("FV/3/06/2026"), 99);
  ASSERT_FALSE(foreign);
  EXPECT_EQ(scalar(*c, "SELECT count(*) FROM ksef_invoice"), 1);
}

TEST_F(InvoicesRepository, OfflineCredentialsGiveTheNipAloneWithoutACertificate) {
  auto c = conn();
  // The fixture fills certificate_der, yet the offline part is empty: that column alone does not
  // provide what offline issuing needs. The NIP is still returned.
  auto plain = load_ksef_offline_credentials(*c, account_, 1);
  ASSERT_TRUE(plain && *plain);
  EXPECT_EQ((*plain)->nip, kSellerNip);
  EXPECT_FALSE((*plain)->offline);
  EXPECT_FALSE(load_ksef_offline_credentials(*c, foreign_, 1)->has_value());
}

TEST_F(InvoicesRepository, StoringALaterXmlReplacesReferencesOnlyForTheOwnersInvoice) {
  auto c = conn();
  auto id = store_offline_invoice(*c, 1, account_, offline("FV/1"));
  ASSERT_TRUE(id && *id);
  ASSERT_TRUE(store_invoice_xml(*c, 1, **id, "<Inna/>",
                                {{InvoiceRelation::Corrects, std::string("K-1"), std::nullopt, std::nullopt}}));
  EXPECT_EQ(text_scalar(*c, "SELECT xml FROM ksef_invoice_details"), "<Inna/>");
  EXPECT_EQ(scalar(*c, "SELECT count(*) FROM ksef_invoice_references"), 1);
  // For an invoice of another owner the call reports success but changes neither the XML nor the
  // references. Success alone is therefore no proof of a write; an id that no invoice has does
  // fail.
  EXPECT_TRUE(store_invoice_xml(*c, 2, **id, "<Obca/>", {}));
  EXPECT_EQ(text_scalar(*c, "SELECT xml FROM ksef_invoice_details"), "<Inna/>");
  EXPECT_EQ(scalar(*c, "SELECT count(*) FROM ksef_invoice_references"), 1);
  EXPECT_FALSE(store_invoice_xml(*c, 1, 9999, "<Brak/>", {}));
}

// Orders ------------------------------------------------------------------

TEST_F(InvoicesRepository, OrderLinkMovesOnlyFromARejectedInvoice) {
  auto c = conn();
  struct Case {
    const char* status;
    bool relinked;
  };
  for (auto k : {Case{"draft", false}, Case{"pending", false}, Case{"processing", false}, Case{"rejected", true}}) {
    SCOPED_TRACE(k.status);
    // Clearing both tables gives each status a fresh start, which the exact history counts below
    // depend on.
    exec(*c, "DELETE FROM ksef_invoice; DELETE FROM order_history");
    auto first = store_invoice_draft(*c, 1, account_, std::nullopt, draft("A/1"), "{}");
    ASSERT_TRUE(first);
    ASSERT_TRUE(link_order_invoice(*c, 1, 42, *first).value_or(false));
    // There is no WHERE, so this has to run while the first draft is the only invoice. After the
    // second is stored it would change both.
    exec(*c, "UPDATE ksef_invoice SET status = '" + std::string(k.status) + "'");
    auto second = store_invoice_draft(*c, 1, account_, std::nullopt, draft("A/2"), "{}");
    ASSERT_TRUE(second);
    auto linked = link_order_invoice(*c, 1, 42, *second);
    ASSERT_TRUE(linked);
    EXPECT_EQ(*linked, k.relinked);
    EXPECT_EQ(scalar(*c, "SELECT invoice_id FROM order_invoices WHERE order_id = 42"),
              k.relinked ? *second : *first);
    // A refused link leaves no trace: the history keeps its single entry, and a successful relink
    // adds a second one.
    EXPECT_EQ(scalar(*c, "SELECT count(*) FROM order_history"), k.relinked ? 2 : 1);
    EXPECT_EQ(text_scalar(*c, "SELECT label_key FROM order_history ORDER BY id LIMIT 1"),
              "orderDetails.history.events.invoiceDraftCreated");
  }
}

TEST_F(InvoicesRepository, OrderLinkRefusesForeignRowsAndASecondOrder) {
  auto c = conn();
  auto id = store_invoice_draft(*c, 1, account_, std::nullopt, draft("A/1"), "{}");
  ASSERT_TRUE(id);
  // Three refusals surround the one valid link: another owner's order, the wrong owner for both
  // rows, and later an invoice that already belongs to order 42. Each returns false and not an
  // error, and writes no history.
  EXPECT_FALSE(link_order_invoice(*c, 1, 99, *id).value());
  EXPECT_FALSE(link_order_invoice(*c, 2, 42, *id).value());
  EXPECT_TRUE(link_order_invoice(*c, 1, 42, *id).value());
  EXPECT_FALSE(link_order_invoice(*c, 1, 43, *id).value());
  EXPECT_EQ(scalar(*c, "SELECT count(*) FROM order_history"), 1);
  // Takes the database handle, not a connection, and turns the refusal that link_order_invoice
  // reports as false into an error with a readable text.
  auto linked = link_and_load_order_invoice(db_, 1, 43, *id);
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().text(),
            "zamówienie albo faktura nie należą do właściciela, zamówienie ma już inną fakturę");
  auto row = load_order_invoice(*c, 1, 42);
  ASSERT_TRUE(row && *row);
  EXPECT_EQ((*row)->invoice_number, "A/1");
  EXPECT_EQ((*row)->status, InvoiceStatus::Draft);
}

TEST_F(InvoicesRepository, OrderForInvoiceReadsItsLinesInStoredOrder) {
  auto c = conn();
  auto order = load_order_for_invoice(*c, 1, 42);
  ASSERT_TRUE(order && *order) << (order ? "" : order.error().full_text());
  EXPECT_EQ((*order)->payment_status, OrderPaymentStatus::Paid);
  EXPECT_EQ((*order)->delivery_cost_minor, 1299);
  ASSERT_EQ((*order)->items.size(), 2u);
  // Getting "of-2" first confirms that the lines follow the order in which they were inserted, not
  // the offer id.
  EXPECT_EQ((*order)->items[0].offer_id, "of-2");
  EXPECT_EQ((*order)->items[1].unit_price_minor, 4999);
  EXPECT_FALSE(load_order_for_invoice(*c, 2, 42)->has_value());
  // The order row itself stays. Without its details there is no payment or delivery data, and the
  // order is reported as absent.
  exec(*c, "DELETE FROM order_details WHERE order_id = 43");
  EXPECT_FALSE(load_order_for_invoice(*c, 1, 43)->has_value());
}

TEST_F(InvoicesRepository, UsedSalesNumbersMatchBothWritingsOfTheMonth) {
  auto c = conn();
  // Inserts directly, since the store functions would not produce such a mix. The rows are all
  // rejected yet still count as used, so this reading is stricter than the number check on drafts.
  auto add = [&](std::int64_t account, std::string subject, std::string number, std::string seller) {
    exec(*c, "INSERT INTO ksef_invoice (owner_id, credential_id, subject, invoice_type, invoice_number, issue_date, "
             "seller_identifier, net_minor, gross_minor, currency, vat_minor, invoicing_mode, status) VALUES (1, " +
                 std::to_string(account) + ", '" + subject + "', 'Vat', '" + number + "', '2025-06-01', '" + seller +
                 "', 0, 0, 'PLN', 0, 'online', 'rejected')");
  };
  add(account_, "sales", "FV/12/06/2025", "x");
  add(account_, "sales", "fv/3/06/2025", "x");
  add(account_, "sales", "FV/2025/06/7", "x");
  add(account_, "sales", "FV/1/07/2025", "x");
  add(account_, "sales", "FV/2024/06/1", "x");
  add(account_, "purchases", "FV/4/06/2025", "obcy");
  add(account_, "purchases", "FV/5/06/2025", std::string(kSellerNip));
  add(other_account_, "sales", "FV/6/06/2025", "x");
  // The prefix "FV/2025/06/" stands for June 2025 and has to find "FV/2025/06/7" as well as
  // "FV/12/06/2025". Left out are July, the year 2024, the other account and the purchase from
  // another seller; the purchase whose seller is this NIP counts.
  auto used = load_used_sales_invoice_numbers(*c, 1, account_, kSellerNip, "FV/2025/06/");
  ASSERT_TRUE(used) << used.error().full_text();
  // Sorting makes the comparison independent of the order of the query. It goes by bytes, which
  // puts the lower-case "fv/3/06/2025" last.
  std::sort(used->begin(), used->end());
  EXPECT_EQ(*used, (std::vector<std::string>{"FV/12/06/2025", "FV/2025/06/7", "FV/5/06/2025", "fv/3/06/2025"}));
}

// Sellers -----------------------------------------------------------------

TEST_F(InvoicesRepository, NipNormalisationTable) {
  struct Case {
    const char* typed;
    // An empty value means that the input is refused as a whole, not partly cleaned up.
    std::optional<std::string> stored;
  };
  // For 525224848 the weighted sum is 221, and 221 modulo 11 is 1, which matches the last digit;
  // ending in 2 therefore fails. Hyphens, white space and a PL prefix in either case are dropped
  // first. In the last case the literal is split because a hexadecimal escape takes in all hex
  // digits that follow it, and would swallow the number.
  const Case cases[] = {
      {"525-224-84-81", "5252248481"},
      {" pl 525 224 84 81 ", "5252248481"},
      {"PL5252248481", "5252248481"},
      {"5252248482", std::nullopt},   // checksum
      {"1234567890", std::nullopt},   // weighted sum modulo 11 is 10
      {"52522484810", std::nullopt},  // eleven digits
      {"525224848A", std::nullopt},
      {"DE5252248481", std::nullopt},
      // Spaces pasted from documents: no-break, narrow no-break, thin,
      // figure and ideographic spaces, a line separator.
      {"525\u00A0224\u00A084\u00A081", "5252248481"},
      {"PL\u202F5252248481", "5252248481"},
      {"525\u2009224\u200984\u200981", "5252248481"},
      {"\u2007525-224-84-81\u3000", "5252248481"},
      {"5252248481\u2028", "5252248481"},
      // Not white space: a zero-width space, an en dash, a stray byte.
      {"525\u200B2248481", std::nullopt},
      {"525\u20132248481", std::nullopt},
      {"525\xA0" "2248481", std::nullopt},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.typed);
    EXPECT_EQ(invoice_xml::drafts::normalize_nip(k.typed), k.stored);
  }
}

TEST_F(InvoicesRepository, SellersSaveTrimmedWithOneSellerPerNip) {
  auto c = conn();
  invoice_xml::drafts::InvoiceSellerInput input;
  input.nip = "pl 525-224-84-81";
  input.name = "  Sklep Ania  ";
  input.street = "Polna 1";
  input.postalCode = "00-001";
  input.city = "Łódź";
  auto saved = store_invoice_seller(*c, 1, input);
  ASSERT_TRUE(saved) << saved.error().full_text();
  EXPECT_EQ(saved->nip, "5252248481");
  EXPECT_EQ(saved->name, "Sklep Ania");
  // Nothing links the seller to an account explicitly: the flag is true because owner 1 has a
  // working credential with the same NIP.
  EXPECT_TRUE(saved->ksefConnected);
  EXPECT_FALSE(saved->ksefOffline);

  // The first input was typed with a prefix and hyphens, this one as bare digits. The collision
  // shows that NIPs are compared after they are normalised.
  auto dup = input;
  dup.nip = "5252248481";
  EXPECT_EQ(message_of(store_invoice_seller(*c, 1, dup).error()), "err_invoice_seller_nip_taken");
  EXPECT_TRUE(store_invoice_seller(*c, 2, dup));  // another owner
  auto blank = input;
  // The name is trimmed before it is checked, so three spaces count as empty.
  blank.name = "   ";
  EXPECT_EQ(message_of(store_invoice_seller(*c, 1, blank).error()), "err_invoice_seller_invalid");

  auto second = input;
  second.nip = "1234563218";
  second.name = "Zofia";
  auto other = store_invoice_seller(*c, 1, second);
  ASSERT_TRUE(other);
  // With an id set the call updates that seller. Changing its NIP to the one the first seller has
  // must fail just as an insert would.
  auto clash = second;
  clash.id = other->id;
  clash.nip = "5252248481";
  EXPECT_EQ(message_of(store_invoice_seller(*c, 1, clash).error()), "err_invoice_seller_nip_taken");
  // Saving a seller again under its own NIP is no collision, and the result equals the first one
  // field by field, including the trimmed name.
  auto unchanged = input;
  unchanged.id = saved->id;
  EXPECT_EQ(store_invoice_seller(*c, 1, unchanged).value(), *saved);
  // This NIP is already taken as well, yet the answer is that the seller was not found: an unknown
  // id takes precedence over a duplicate NIP.
  auto missing = input;
  missing.id = 9999;
  EXPECT_EQ(message_of(store_invoice_seller(*c, 1, missing).error()), "err_invoice_seller_not_found");

  // A credential in error makes the seller show as not connected, but its account is still found.
  // Disconnecting it is what makes the account lookup come back empty.
  exec(*c, "UPDATE ksef_credentials SET status = 'error' WHERE id = " + std::to_string(account_));
  EXPECT_FALSE(load_invoice_seller(*c, 1, saved->id).value()->ksefConnected);
  EXPECT_EQ(load_invoice_seller_ksef_account(*c, 1, saved->id).value(), account_);
  exec(*c, "UPDATE ksef_credentials SET disconnected_at = '2026-01-01T00:00:00Z' WHERE id = " +
               std::to_string(account_));
  EXPECT_FALSE(load_invoice_seller_ksef_account(*c, 1, saved->id).value().has_value());
  // Removing as another owner returns false and deletes nothing, so the removal by the right owner
  // still succeeds afterwards.
  EXPECT_FALSE(remove_invoice_seller(*c, 2, saved->id).value());
  EXPECT_TRUE(remove_invoice_seller(*c, 1, saved->id).value());
}

TEST_F(InvoicesRepository, SellerListFoldsOnlyAsciiLetterCase) {
  auto c = conn();
  int n = 0;
  for (const char* name : {"zeta", "Ćma", "Alfa", "alfa"}) {
    invoice_xml::drafts::InvoiceSellerInput input;
    // One seller is allowed for each NIP, so the four names need four different numbers that pass
    // the checksum.
    const char* nips[] = {"5252248481", "1234563218", "7740001454", "5261040828"};
    input.nip = nips[n++];
    input.name = name;
    input.street = "s";
    input.postalCode = "p";
    input.city = "c";
    ASSERT_TRUE(store_invoice_seller(*c, 1, input)) << input.nip;
  }
  auto list = load_invoice_sellers(*c, 1);
  ASSERT_TRUE(list);
  std::vector<std::string> names;
  for (const auto& s : *list) names.push_back(s.name);
  // "Alfa" and "alfa" stay together ahead of "zeta", so ASCII case is folded. "Ćma" comes last
  // because its first UTF-8 byte is above the ASCII letters; Polish sorting would put it before
  // "zeta".
  EXPECT_EQ(names, (std::vector<std::string>{"Alfa", "alfa", "zeta", "Ćma"}));
}

// The invoices page -------------------------------------------------------

class InvoicesPage : public InvoicesRepository {
 protected:
  void SetUp() override {
    InvoicesRepository::SetUp();
    auto c = conn();
    // 25 sales invoices of the account, two purchases, one "other".
    for (int i = 1; i <= 25; ++i) {
      // Multiples of 5 are pending, which gives 5 invoices; 7, 14 and 21 are rejected; the rest
      // are drafts. The totals in the page tests are counted from these rules, so changing one
      // means working them out again.
      const std::string status = i % 5 == 0 ? "pending" : (i % 7 == 0 ? "rejected" : "draft");
      // The five pending invoices and number 3 are offline, six in all. Number 3 is accepted
      // afterwards, so the offline filter can be seen to work whatever the status.
      const std::string mode = i % 5 == 0 || i == 3 ? "offline" : "online";
      add(*c, "sales", i % 4 == 0 ? "Kor" : "Vat", "FV/" + std::to_string(i) + "/06/2026",
          fmt_date(i), status, mode, "5252248481", "B" + std::to_string(i % 3), i == 3 ? "EUR" : "PLN");
    }
    add(*c, "purchases", "Vat", "ZAK/1", "2026-06-01", "draft", "online", "1234563218", "5252248481", "PLN");
    add(*c, "other", "Vat", "INNE/1", "2026-06-01", "draft", "online", "1234563218", "7740001454", "PLN");
    exec(*c, "UPDATE ksef_invoice SET status = 'accepted', ksef_number = 'K-3', "
             "permanent_storage_date = '2026-06-03T00:00:00Z' WHERE invoice_number = 'FV/3/06/2026'");
  }
  // Days run from 1 to 20 and then repeat: invoices 1 and 21 both fall on 2 June. Such equal dates
  // are what puts the second sort key to the test.
  static std::string fmt_date(int i) {
    const int day = i % 20 + 1;
    return "2026-06-" + std::string(day < 10 ? "0" : "") + std::to_string(day);
  }
  // Writes owner 1 and credential 1 as literals, relying on account_ being the first credential
  // inserted. The fixed amounts agree: 100 net and 23 VAT make 123 gross.
  static void add(Connection& c, std::string subject, std::string type, std::string number, std::string date,
                  std::string status, std::string mode, std::string seller, std::string buyer, std::string currency) {
    exec(c, "INSERT INTO ksef_invoice (owner_id, credential_id, subject, invoice_type, invoice_number, issue_date, "
            "seller_identifier, seller_name, buyer_identifier, buyer_name, net_minor, gross_minor, currency, "
            "vat_minor, invoicing_mode, status) VALUES (1, 1, '" + subject + "', '" + type + "', '" + number +
                "', '" + date + "', '" + seller + "', 'S', '" + buyer + "', 'K', 100, 123, '" + currency +
                "', 23, '" + mode + "', '" + status + "')");
  }
  // Parameters go through the JSON reader, so the tests also cover how a request is decoded. A
  // failed query is recorded and gives an empty page, which lets the caller's checks go on.
  records::InvoicePage page(std::string_view params_json) {
    auto params = json::read<records::GetInvoicesParams>(params_json);
    EXPECT_TRUE(params) << params.error().message;
    auto c = conn();
    auto p = query_invoices_page(*c, 1, *params);
    EXPECT_TRUE(p) << p.error().full_text();
    // The query must close any transaction it opens, otherwise the connection would go back to the
    // pool with one still running.
    EXPECT_FALSE(c->in_transaction());
    return p.value_or(records::InvoicePage{});
  }
  // The types argument is a ready JSON array, while the other texts are put in quotes without
  // escaping, so they must not contain quotes or backslashes.
  static std::string params(std::string subject, std::string types, std::string status, std::string search,
                            int size, int index) {
    return R"({"accountId":1,"subject":")" + subject + R"(","invoiceTypes":)" + types + R"(,"status":")" + status +
           R"(","search":")" + search + R"(","pageSize":)" + std::to_string(size) +
           R"(,"pageIndex":)" + std::to_string(index) + "}";
  }
  static std::vector<std::string> numbers(const records::InvoicePage& p) {
    std::vector<std::string> out;
    for (const auto& r : p.rows) out.push_back(r.invoiceNumber);
    return out;
  }
};

TEST_F(InvoicesPage, FiltersSearchAndPagingTable) {
  struct Case {
    const char* name;
    std::string params;
    // The total counts all the matches before paging and the second number the rows on the page:
    // the third page of ten from 25 has 5 rows.
    std::int64_t total;
    std::size_t rows;
  };
  const std::string all_types = R"(["Vat","Kor"])";
  // Traced from the seed: the prefix "fv/2" matches FV/2 and FV/20 to FV/25, so 7; buyer B1
  // belongs to the numbers that leave 1 when divided by 3, from 1 to 25, so 9; type Kor to the
  // multiples of 4, so 6.
  const Case cases[] = {
      {"page size 0 is one row", params("sales", all_types, "all", "", 0, 0), 25, 1},
      {"page size above 100 is 100", params("sales", all_types, "all", "", 500, 0), 25, 25},
      {"third page of ten", params("sales", all_types, "all", "", 10, 2), 25, 5},
      {"no types match nothing", params("sales", "[]", "all", "", 50, 0), 0, 0},
      {"types", params("sales", R"(["Kor"])", "all", "", 50, 0), 6, 6},
      {"offline whatever the status", params("sales", all_types, "offline", "", 50, 0), 6, 6},
      {"accepted", params("sales", all_types, "accepted", "", 50, 0), 1, 1},
      {"number prefix in any case, trimmed", params("sales", all_types, "all", "  fv/2 ", 50, 0), 7, 7},
      {"a number only contained is no match", params("sales", all_types, "all", "06/2026", 50, 0), 0, 0},
      {"ksef number exactly", params("sales", all_types, "all", "K-3", 50, 0), 1, 1},
      {"sales search the buyer", params("sales", all_types, "all", "B1", 50, 0), 9, 9},
      {"purchases search the seller", params("purchases", all_types, "all", "1234563218", 50, 0), 1, 1},
      {"purchases do not search the buyer", params("purchases", all_types, "all", "5252248481", 50, 0), 0, 0},
      {"other search both", params("other", all_types, "all", "7740001454", 50, 0), 1, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    auto p = page(k.params);
    EXPECT_EQ(p.total, k.total);
    EXPECT_EQ(p.rows.size(), k.rows);
    // The pending count covers the whole account and ignores the filters, so it is 5 even for
    // purchases or for a search without a match.
    EXPECT_EQ(p.pendingCount, 5);
  }
}

TEST_F(InvoicesPage, RowsComeNewestFirstWithTheSidesParties) {
  auto p = page(params("sales", R"(["Vat","Kor"])", "all", "", 100, 0));
  ASSERT_EQ(p.rows.size(), 25u);
  for (std::size_t i = 1; i < p.rows.size(); ++i) {
    const auto& a = p.rows[i - 1];
    const auto& b = p.rows[i];
    // On equal dates the higher id comes first. Ids are text in the record and must be compared as
    // numbers, because as text "9" would sort above "10".
    EXPECT_TRUE(a.issueDate > b.issueDate || (a.issueDate == b.issueDate && std::stoll(a.id) > std::stoll(b.id)));
  }
  auto eur = std::find_if(p.rows.begin(), p.rows.end(), [](const auto& r) { return r.invoiceNumber == "FV/3/06/2026"; });
  ASSERT_NE(eur, p.rows.end());
  // The exact text fixes the names, the order and the absence of empty members: a sales row has a
  // counterparty, here the buyer B0, and no seller or buyer. VAT stays in PLN although the gross
  // amount is in EUR.
  EXPECT_EQ(json::write_text(*eur),
            R"({"id":"3","ksefNumber":"K-3","invoiceNumber":"FV/3/06/2026","issueDate":"2026-06-04",)"
            R"("permanentStorageDate":"2026-06-03T00:00:00Z","counterparty":{"identifier":"B0","name":"K"},)"
            R"("gross":{"amountMinor":123,"currency":"EUR"},"vat":{"amountMinor":23,"currency":"PLN"},)"
            R"("invoicingMode":"offline","status":"accepted"})");
  // With the subject "other" the account is on neither side, so no single counterparty can be
  // named and both parties are given.
  auto other = page(params("other", R"(["Vat"])", "all", "", 10, 0));
  ASSERT_EQ(other.rows.size(), 1u);
  EXPECT_FALSE(other.rows[0].counterparty.has_value());
  EXPECT_TRUE(other.rows[0].seller.has_value() && other.rows[0].buyer.has_value());
}

TEST_F(InvoicesPage, ForeignAccountGivesAnEmptyPageAndHugeIndexFails) {
  // Credential 3 belongs to owner 2, while page() asks as owner 1. The result is an empty page
  // without an error.
  auto p = page(R"({"accountId":3,"subject":"sales","invoiceTypes":["Vat"],"status":"all","search":"",)"
                R"("pageSize":10,"pageIndex":0})");
  EXPECT_EQ(p.total, 0);
  EXPECT_EQ(p.pendingCount, 0);
  // The index is the largest unsigned 64-bit value, which still parses. Multiplied by a page size
  // of 100 it leaves the 64-bit range, and a wrapped offset would quietly return some other page.
  auto params = json::read<records::GetInvoicesParams>(
      R"({"accountId":1,"subject":"sales","invoiceTypes":["Vat"],"status":"all","search":"","pageSize":100,)"
      R"("pageIndex":18446744073709551615})");
  ASSERT_TRUE(params);
  auto c = conn();
  // Calls the query directly because page() treats a failure as a test failure, and here the
  // failure is the expected result.
  auto failed = query_invoices_page(*c, 1, *params);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(), "indeks strony poza zakresem");
}

}  // namespace
}  // namespace vestrano::db::invoices
