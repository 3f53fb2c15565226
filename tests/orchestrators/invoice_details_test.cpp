// One invoice as its view shows it, and the source of a correction: the
// capability, history and QR rules over stored headers, the JSON form of the
// view records, the document of an issued offline invoice read back from the
// database, and an FA(3) document turned back into the draft the editor edits.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "core/base64.hpp"
#include "core/json/json.hpp"
#include "core/runtime.hpp"
#include "db/repository/invoices/invoice_header.hpp"
#include "db/sqlite.hpp"
#include "invoice_xml/drafts/draft_samples.hpp"
#include "fa3/fa3_test_support.hpp"
#include "fakes/nbp_server.hpp"
#include "invoice_issue_support.hpp"
#include "invoice_xml/drafts/fa3_draft_builder.hpp"
#include "invoice_xml/fa3/fa3_reader.hpp"
#include "net/http_client.hpp"
#include "orchestrators/invoices/correction_source.hpp"
#include "orchestrators/invoices/invoice_details.hpp"
#include "orchestrators/invoices/order_invoice.hpp"
#include "platforms/ksef/crypto/qr_code.hpp"
#include "support.hpp"

namespace vestrano::invoices::testing {
namespace {

namespace drafts = invoice_xml::drafts;
using db::InvoiceStatus;
using db::InvoiceSubject;
using db::invoices::InvoiceHeader;
using db::invoices::StoredInvoiceDocument;
using S = InvoiceActionState;

// Has no slash at the end: the rebuilt link adds "/invoice/..." directly after it.
constexpr std::string_view kViewQrBase = "https://qr-test.ksef.example";

// A plain sales invoice of 100.00 net, 23.00 VAT and 123.00 gross, held in minor units. It has no
// KSeF number, no session references and no sending time; each test adds just the fields its rule
// depends on.
InvoiceHeader header(InvoiceStatus status) {
  InvoiceHeader h;
  h.id = 7;
  h.credential_id = 3;
  h.invoice_number = "FV/1/06/2025";
  h.issue_date = "2025-06-11";
  h.currency = "PLN";
  h.net_minor = 10000;
  h.gross_minor = 12300;
  h.vat_minor = 2300;
  h.status = status;
  h.created_at = "2025-06-11T10:00:00Z";
  return h;
}

// Builds the details without QR codes or related invoices. Whether XML is available and whether a
// document is shown are separate inputs, and without a document the issue Missing takes its place.
InvoiceDetails details_of(const InvoiceHeader& h, bool xml_available, bool document_shown = false) {
  InvoiceDocumentResult document;
  if (document_shown) document.document = invoice_xml::InvoicePreview{};
  else document.issue = InvoiceDocumentIssue{InvoiceDocumentIssueKind::Missing, std::nullopt};
  return build_invoice_details(h, std::move(document), xml_available, {}, {});
}

TEST(InvoiceDetailsRules, CapabilitiesFollowStatusSubjectKsefNumberAndSending) {
  struct Case {
    const char* name;
    InvoiceHeader h;
    bool xml;
    bool shown;
    InvoiceCapabilities expected;  // correct, xml, fetchXml, upo, send, checkStatus
  };
  // An invoice known from KSeF but not sent from here: it has a number and a storage date, yet no
  // session or invoice reference. The next variants are copies that differ in a single respect, so
  // a changed button points at the field behind it.
  auto accepted_synced = header(InvoiceStatus::Accepted);
  accepted_synced.ksef_number = "5252248481-20250611-ABCDEF-01";
  accepted_synced.permanent_storage_date = "2025-06-12T08:00:00Z";
  auto accepted_sent = accepted_synced;
  accepted_sent.session_reference_number = "S-1";
  accepted_sent.invoice_reference_number = "I-1";
  // Has an upload session but not the two references of accepted_sent. The UPO is expected to be
  // enabled all the same, while accepted_synced with neither has it disabled.
  auto accepted_settled_by_list = accepted_synced;
  accepted_settled_by_list.upload_session_reference = "S-2";
  // Copied from the sent invoice, which may be corrected and has a UPO. Both are hidden here, and
  // only the subject has changed.
  auto purchase = accepted_sent;
  purchase.subject = InvoiceSubject::Purchases;
  // With the references the status can be asked for; the bare processing header further down lacks
  // them and gets the button disabled, not hidden.
  auto processing_sent = header(InvoiceStatus::Processing);
  processing_sent.session_reference_number = "S-1";
  processing_sent.invoice_reference_number = "I-1";
  auto rejected = header(InvoiceStatus::Rejected);
  // Differs from accepted_synced in the type alone, which turns the correction from enabled to
  // hidden.
  auto rr = accepted_synced;
  rr.invoice_type = InvoiceType::VatRr;
  // The XML button is disabled only in the first row, where there is neither stored XML nor a KSeF
  // number. In the row with a number but no XML it stays enabled, and that is also the one row
  // where fetching is offered.
  const Case cases[] = {
      {"nothing stored, no KSeF number", header(InvoiceStatus::Pending), false, false,
       {S::Disabled, S::Disabled, S::Hidden, S::Hidden, S::Disabled, S::Hidden}},
      {"offline pending with its XML", header(InvoiceStatus::Pending), true, true,
       {S::Disabled, S::Enabled, S::Hidden, S::Hidden, S::Enabled, S::Hidden}},
      {"draft with its XML", header(InvoiceStatus::Draft), true, true,
       {S::Disabled, S::Enabled, S::Hidden, S::Hidden, S::Enabled, S::Hidden}},
      {"accepted, synchronised, never sent from here", accepted_synced, true, true,
       {S::Enabled, S::Enabled, S::Hidden, S::Disabled, S::Hidden, S::Hidden}},
      {"accepted and sent from here, XML missing", accepted_sent, false, false,
       {S::Enabled, S::Enabled, S::Enabled, S::Enabled, S::Hidden, S::Hidden}},
      {"accepted, its lost upload settled by the list", accepted_settled_by_list, true, true,
       {S::Enabled, S::Enabled, S::Hidden, S::Enabled, S::Hidden, S::Hidden}},
      {"purchase invoice", purchase, true, true,
       {S::Hidden, S::Enabled, S::Hidden, S::Hidden, S::Hidden, S::Hidden}},
      {"processing, sent from here", processing_sent, true, true,
       {S::Disabled, S::Enabled, S::Hidden, S::Hidden, S::Hidden, S::Enabled}},
      {"processing, not sent from here", header(InvoiceStatus::Processing), true, true,
       {S::Disabled, S::Enabled, S::Hidden, S::Hidden, S::Hidden, S::Disabled}},
      {"rejected", rejected, true, true, {S::Hidden, S::Enabled, S::Hidden, S::Hidden, S::Hidden, S::Hidden}},
      {"FA_RR sales invoice", rr, true, true, {S::Hidden, S::Enabled, S::Hidden, S::Disabled, S::Hidden, S::Hidden}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Compared as JSON text, so a mismatch prints the names of the states instead of raw bytes.
    EXPECT_EQ(json::write_text(details_of(c.h, c.xml, c.shown).capabilities), json::write_text(c.expected));
  }
}

TEST(InvoiceDetailsRules, HistoryEntriesByTimesAndStatus) {
  struct Case {
    const char* name;
    InvoiceHeader h;
    std::string expected;
  };
  // Still pending although it has a sending time: the attempt failed. No separate time exists for
  // the failure, so "sent" and "sendFailed" both carry 11:00.
  auto send_failed = header(InvoiceStatus::Pending);
  send_failed.sent_at = "2025-06-11T11:00:00Z";
  send_failed.status_message = "err_ksef_timeout";
  // The same header without the message. The message alone makes the failure entry, so only
  // "created" and "sent" remain.
  auto sent_no_message = send_failed;
  sent_no_message.status_message.reset();
  // Has no settled time, so the "accepted" entry falls back to the permanent storage date.
  auto accepted_storage_only = header(InvoiceStatus::Accepted);
  accepted_storage_only.permanent_storage_date = "2025-06-12T08:00:00Z";
  // Has both times: "sent" takes 11:00 and "rejected" the settled 11:05, together with the status
  // message.
  auto rejected = header(InvoiceStatus::Rejected);
  rejected.sent_at = "2025-06-11T11:00:00Z";
  rejected.settled_at = "2025-06-11T11:05:00Z";
  rejected.status_message = "Błąd schematu";
  // The "processing" entry has no time of its own and repeats the sending time.
  auto processing = header(InvoiceStatus::Processing);
  processing.sent_at = "2025-06-11T11:00:00Z";
  // An entry without a time is left out. With the creation time gone too, even an accepted invoice
  // has an empty history.
  auto accepted_nothing = header(InvoiceStatus::Accepted);
  accepted_nothing.created_at.reset();
  const Case cases[] = {
      {"pending with a message", send_failed,
       R"j([{"at":"2025-06-11T10:00:00Z","kind":"created","message":null},)j"
       R"j({"at":"2025-06-11T11:00:00Z","kind":"sent","message":null},)j"
       R"j({"at":"2025-06-11T11:00:00Z","kind":"sendFailed","message":"err_ksef_timeout"}])j"},
      {"pending without a message", sent_no_message,
       R"j([{"at":"2025-06-11T10:00:00Z","kind":"created","message":null},)j"
       R"j({"at":"2025-06-11T11:00:00Z","kind":"sent","message":null}])j"},
      {"accepted without a settled time", accepted_storage_only,
       R"j([{"at":"2025-06-11T10:00:00Z","kind":"created","message":null},)j"
       R"j({"at":"2025-06-12T08:00:00Z","kind":"accepted","message":null}])j"},
      {"rejected after sending", rejected,
       R"j([{"at":"2025-06-11T10:00:00Z","kind":"created","message":null},)j"
       R"j({"at":"2025-06-11T11:00:00Z","kind":"sent","message":null},)j"
       R"j({"at":"2025-06-11T11:05:00Z","kind":"rejected","message":"Błąd schematu"}])j"},
      {"processing", processing,
       R"j([{"at":"2025-06-11T10:00:00Z","kind":"created","message":null},)j"
       R"j({"at":"2025-06-11T11:00:00Z","kind":"sent","message":null},)j"
       R"j({"at":"2025-06-11T11:00:00Z","kind":"processing","message":null}])j"},
      {"accepted with no times at all", accepted_nothing, "[]"},
  };
  // Comparing the whole text also fixes the order of the entries and the nulls for messages that
  // are not there.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(json::write_text(details_of(c.h, true).history), c.expected);
  }
}

TEST(InvoiceDetailsRules, QrCodesFromStoredLinksOrRebuiltFromTheHeader) {
  // As long as a SHA-256 digest. Its 32 bytes make 44 Base64 characters, the last one a padding
  // sign; the link form has 43.
  const std::string digest(32, '\x11');
  auto h = header(InvoiceStatus::Accepted);
  h.seller_identifier = "5252248481";
  // The header keeps the hash in ordinary Base64, so the link builder has to convert it and cannot
  // paste it in.
  h.invoice_hash = base64::encode(digest);

  // Rebuilt: date written day first, the hash URL-safe without padding.
  auto rebuilt = build_invoice_qr_codes(h, StoredInvoiceDocument{}, kViewQrBase);
  ASSERT_EQ(rebuilt.size(), 1u);
  // 2025-06-11 in the header becomes 11-06-2025 in the link.
  EXPECT_EQ(rebuilt[0].url, std::string(kViewQrBase) + "/invoice/5252248481/11-06-2025/" + base64::encode_url(digest));
  // The label follows the KSeF number: without one it reads OFFLINE, with one, as further down, it
  // is the number itself.
  EXPECT_EQ(rebuilt[0].label, "OFFLINE");
  EXPECT_EQ(rebuilt[0].svg, *ksef::encode_qr_svg(rebuilt[0].url));

  // A stored link is used as it is, even without a hash; code II only when stored.
  auto no_hash = h;
  no_hash.invoice_hash.reset();
  no_hash.ksef_number = "5252248481-20250611-ABCDEF-01";
  StoredInvoiceDocument stored{std::nullopt, std::string("https://stored/invoice/x"), std::string("https://stored/cert")};
  auto both = build_invoice_qr_codes(no_hash, stored, kViewQrBase);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].kind, InvoiceQrKind::Invoice);
  EXPECT_EQ(both[0].url, "https://stored/invoice/x");
  EXPECT_EQ(both[0].label, "5252248481-20250611-ABCDEF-01");
  EXPECT_EQ(both[1].kind, InvoiceQrKind::Certificate);
  EXPECT_EQ(both[1].label, "CERTYFIKAT");

  // Nothing to rebuild from: no code I.
  EXPECT_TRUE(build_invoice_qr_codes(no_hash, StoredInvoiceDocument{}, kViewQrBase).empty());
  // Each of these copies lacks one more part the link needs, a date in year-month-day form and
  // then the seller's number. A missing part gives an empty list, not a broken link or an error.
  auto bad_date = h;
  bad_date.issue_date = "11.06.2025";
  EXPECT_TRUE(build_invoice_qr_codes(bad_date, StoredInvoiceDocument{}, kViewQrBase).empty());
  auto no_seller = h;
  // An empty text counts as missing, the same as no value.
  no_seller.seller_identifier = "";
  EXPECT_TRUE(build_invoice_qr_codes(no_seller, StoredInvoiceDocument{}, kViewQrBase).empty());
}

TEST(InvoiceDetailsRules, WrittenRecordKeepsEveryKeyAndTheCurrencyDigits) {
  auto h = header(InvoiceStatus::Pending);
  // The yen has no decimal places, so 1000 minor units are written as "1000". The VAT is always in
  // PLN, whatever the invoice currency, so 123000 becomes "1230.00".
  h.currency = "JPY";
  h.net_minor = 1000;
  h.gross_minor = 1230;
  h.vat_minor = 123000;
  const auto text = json::write_text(details_of(h, false));
  // Absent values are written as null or an empty list, so a reader finds the same keys in every
  // record. The exact text fixes the order of the keys as well.
  EXPECT_EQ(text,
            R"j({"id":"7","invoiceNumber":"FV/1/06/2025","type":"Vat","status":"pending","invoicingMode":"online",)j"
            R"j("statusMessage":null,"ksef":{"ksefNumber":null,"formCode":"FA (3)","issueDate":"2025-06-11",)j"
            R"j("invoicingDate":null,"acquisitionDate":null,"permanentStorageDate":null,)j"
            R"j("net":{"value":"1000","currency":"JPY"},"vat":{"value":"1230.00","currency":"PLN"},)j"
            R"j("gross":{"value":"1230","currency":"JPY"},"isSelfInvoicing":false,"hasAttachment":false,)j"
            R"j("invoiceHash":null,"correctedInvoiceHash":null},"document":null,)j"
            R"j("documentIssue":{"kind":"missing","message":null},"capabilities":{"correct":"disabled",)j"
            R"j("xml":"disabled","fetchXml":"hidden","upo":"hidden","send":"disabled","checkStatus":"hidden"},)j"
            R"j("history":[{"at":"2025-06-11T10:00:00Z","kind":"created","message":null}],"related":[],"qr":[]})j");
}

TEST(InvoiceDetailsRules, MinorUnitsAndFormCodes) {
  EXPECT_EQ(minor_units_text(123000, "PLN"), "1230.00");
  // Amounts below one unit are padded to a full "0.05".
  EXPECT_EQ(minor_units_text(5, "PLN"), "0.05");
  // -5 divided by 100 is 0 and has no sign left, so the minus has to be written apart from the
  // whole part.
  EXPECT_EQ(minor_units_text(-5, "EUR"), "-0.05");
  // The Kuwaiti dinar has three decimal places, so 1234 is 1.234.
  EXPECT_EQ(minor_units_text(1234, "KWD"), "1.234");
  // The smallest 64-bit value has no positive counterpart in its type; simply negating it would
  // overflow.
  EXPECT_EQ(minor_units_text(INT64_MIN, "PLN"), "-92233720368547758.08");
  // Corrections share the form of the FA and FA_RR families, while PEF has a form of its own for
  // them.
  EXPECT_EQ(invoice_form_code(InvoiceType::KorZal), "FA (3)");
  EXPECT_EQ(invoice_form_code(InvoiceType::KorVatRr), "FA_RR (1)");
  EXPECT_EQ(invoice_form_code(InvoiceType::VatPefSp), "PEF (3)");
  EXPECT_EQ(invoice_form_code(InvoiceType::KorPef), "PEF_KOR (3)");
}

TEST(InvoiceDetailsRules, RelatedInvoicesTakeTheirRelationFromKindAndDirection) {
  using db::invoices::RelatedInvoice;
  using Stored = db::invoices::InvoiceRelation;
  // The second field gives the direction. Each stored kind therefore reads two ways: Corrects as
  // "corrects" or "correctedBy", Advance as "advance" or "settles".
  const std::vector<RelatedInvoice> related{
      {Stored::Corrects, false, 3, "FV/3", std::string("K-3"), "2025-05-01"},
      {Stored::Corrects, true, 9, "FK/9", std::nullopt, "2025-06-20"},
      {Stored::Advance, false, 4, "FZ/4", std::nullopt, "2025-06-21"},
      {Stored::Advance, true, 5, "FR/5", std::nullopt, "2025-06-22"},
  };
  // The document result is left empty because only the list of related invoices is compared.
  auto d = build_invoice_details(header(InvoiceStatus::Accepted), {}, true, {}, related);
  EXPECT_EQ(json::write_text(d.related),
            R"j([{"id":"3","invoiceNumber":"FV/3","ksefNumber":"K-3","issueDate":"2025-05-01","relation":"corrects"},)j"
            R"j({"id":"9","invoiceNumber":"FK/9","ksefNumber":null,"issueDate":"2025-06-20","relation":"correctedBy"},)j"
            R"j({"id":"4","invoiceNumber":"FZ/4","ksefNumber":null,"issueDate":"2025-06-21","relation":"advance"},)j"
            R"j({"id":"5","invoiceNumber":"FR/5","ksefNumber":null,"issueDate":"2025-06-22","relation":"settles"}])j");
}

TEST(InvoiceDetailsRules, UnreadableXmlBecomesADocumentIssueWithTheReadersText) {
  auto h = header(InvoiceStatus::Pending);
  // The root element is never closed, so the reader fails. The failure must end up in the result,
  // where the view can show it, with the reader's text as the message.
  auto broken = build_invoice_document(h, std::string("<Faktura>"));
  EXPECT_FALSE(broken.document);
  ASSERT_TRUE(broken.issue);
  EXPECT_EQ(broken.issue->kind, InvoiceDocumentIssueKind::Unreadable);
  EXPECT_FALSE(broken.issue->message.value_or("").empty());
  // No XML at all is a different issue from XML that cannot be read, and it carries no message.
  auto missing = build_invoice_document(h, std::nullopt);
  EXPECT_EQ(missing.issue, (InvoiceDocumentIssue{InvoiceDocumentIssueKind::Missing, std::nullopt}));
}

TEST(InvoiceDetailsRules, InvoiceIdsAndFileStems) {
  struct IdCase {
    std::string_view text;
    std::optional<std::int64_t> id;
  };
  // The whole text has to be a number with an optional sign: a trailing letter, a leading space or
  // a lone minus is refused. Both ends of the 64-bit range pass, and one past the upper end,
  // 9223372036854775808, does not wrap around but fails.
  for (const auto& c : std::initializer_list<IdCase>{{"+42", 42},
                                                     {"-7", -7},
                                                     {"9223372036854775807", INT64_MAX},
                                                     {"-9223372036854775808", INT64_MIN},
                                                     {"9223372036854775808", std::nullopt},
                                                     {"-", std::nullopt},
                                                     {"", std::nullopt},
                                                     {"42a", std::nullopt},
                                                     {" 42", std::nullopt}}) {
    SCOPED_TRACE(std::string(c.text));
    auto id = parse_invoice_id(c.text);
    if (c.id) {
      ASSERT_TRUE(id);
      EXPECT_EQ(*id, *c.id);
    } else {
      ASSERT_FALSE(id);
      // Text that is no id gets the same error as an invoice that does not exist, so callers have
      // one case to handle.
      EXPECT_EQ(id.error(), "err_invoice_not_found");
    }
  }
  EXPECT_EQ(invoice_file_stem("FV/1/02/2025"), "FV_1_02_2025");
  // Nothing is left once the outer dots and spaces are gone, and a file needs a name, so a fixed
  // one steps in.
  EXPECT_EQ(invoice_file_stem(" . . "), "faktura");
  // The colon is replaced, while the dot at the end is dropped and leaves no underscore.
  EXPECT_EQ(invoice_file_stem("A:B."), "A_B");
  // The literal is split because c and d are hex digits and would otherwise join the escapes
  // before them. The two bytes c2 85 are one control character, U+0085, and give one underscore.
  EXPECT_EQ(invoice_file_stem("a\tb\x7f" "c\xc2\x85" "d"), "a_b_c_d");
  // Only unsuitable characters are replaced; the Polish quotation marks and the inner space stay.
  EXPECT_EQ(invoice_file_stem("Faktura „zielona”"), "Faktura „zielona”");
}

// ---- the details of an invoice issued offline, read back from the database ----------

TEST(InvoiceDetailsStored, OfflineInvoiceShowsItsDocumentAndBothCodes) {
  db::testing::CapturedLines lines;
  // Declared before the pool, so it is destroyed after it and the folder outlives the open
  // database.
  db::testing::TempDir dir;
  Runtime rt{2, 2};
  rt.start();
  auto certificate = make_offline_certificate(dir.path().string());
  auto pool = db::open_database_pool(dir.file("vestrano.sqlite3"));
  ASSERT_TRUE(pool);
  {
    // The inner block gives this connection back before the issue starts and takes its own.
    auto c = db::get_pooled_connection(*pool);
    ASSERT_TRUE(c);
    seed_invoice_database(**c, certificate);
  }
  fakes::FakeNbpServer nbp;
  // The empty braces are the step observer, which this test does not need. The fixed day makes the
  // expected number FV/1/06/2025 independent of the clock.
  OrderInvoiceServices services{rt, *pool, nbp::NbpClient{*http::make_curl_client({}), nbp.origin()},
                                std::string(kViewQrBase), std::make_shared<AsyncMutex>(), {}, kToday};
  auto issued = block_on(rt.io(), issue_order_invoice(services, "42", 1, order_buyer(), order_vat(),
                                                      drafts::OrderInvoiceMode::Offline));
  ASSERT_TRUE(issued) << issued.error();
  // The issue answers the id as text, while the repository calls below want the number.
  const auto id = *parse_invoice_id(issued->invoiceId);

  auto c = db::get_pooled_connection(*pool);
  ASSERT_TRUE(c);
  auto h = db::invoices::load_invoice_header(**c, 1, id);
  ASSERT_TRUE(h && *h);
  // Dereferencing the result first shows that the query itself works for owner 2; it is the
  // optional inside that is empty.
  EXPECT_FALSE(*db::invoices::load_invoice_header(**c, 2, id)) << "another owner sees nothing";
  // Takes the invoice id before the owner, the other way round from the two calls around it. Both
  // are integers, so the compiler would not notice a swap.
  auto stored = db::invoices::load_invoice_document(**c, id, 1);
  ASSERT_TRUE(stored && *stored);
  auto related = db::invoices::load_related_invoices(**c, 1, id);
  ASSERT_TRUE(related);

  // Parses the XML as stored, so the number checked below has gone through the writer, the
  // database and the reader.
  auto document = build_invoice_document(**h, (*stored)->xml);
  ASSERT_TRUE(document.document) << document.issue->message.value_or("");
  auto qr = build_invoice_qr_codes(**h, **stored, kViewQrBase);
  auto d = build_invoice_details(**h, std::move(document), true, std::move(qr), *related);
  EXPECT_EQ(d.invoiceNumber, "FV/1/06/2025");
  EXPECT_EQ(d.status, InvoiceStatus::Pending);
  EXPECT_EQ(d.invoicingMode, db::InvoicingMode::Offline);
  ASSERT_TRUE(d.document);
  EXPECT_EQ(d.document->number, "FV/1/06/2025");
  EXPECT_EQ(d.ksef.gross.value.to_string(), "72.87");
  // A pending offline invoice with its XML can still be sent, but it cannot be corrected before it
  // is accepted.
  EXPECT_EQ(d.capabilities.send, S::Enabled);
  EXPECT_EQ(d.capabilities.correct, S::Disabled);
  ASSERT_EQ(d.qr.size(), 2u);
  EXPECT_EQ(d.qr[0].label, "OFFLINE");
  // The stored link must come through unchanged and not be rebuilt from the header.
  EXPECT_EQ(d.qr[0].url, (*stored)->qr_offline_url.value());
  EXPECT_EQ(d.qr[1].label, "CERTYFIKAT");
  // Only "created": the invoice was issued but not sent.
  EXPECT_EQ(d.history.size(), 1u);
}

// ---- the correction source -----------------------------------------------------------

invoice_xml::fa3::Faktura read_back(const drafts::InvoiceDraft& draft) {
  // Writes a draft as FA(3) and reads it again, so the tests start from a document the real reader
  // produced. The creation time is fixed at midnight UTC on 1 January 2026 to keep the output the
  // same on every run.
  auto xml = drafts::build_fa3_xml_from_draft(draft, std::chrono::sys_seconds{std::chrono::seconds{1767225600}});
  // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
  // function that has a result. After a failure the caller goes on with an empty document.
  EXPECT_TRUE(xml) << (xml ? "" : xml.error().full_text());
  auto doc = invoice_xml::fa3::read_fa3_document(xml ? *xml : "");
  EXPECT_TRUE(doc) << (doc ? "" : doc.error().to_string());
  return doc ? *doc : invoice_xml::fa3::Faktura{};
}

TEST(CorrectionSource, ADraftWrittenAndReadBackComesBackAsTheSameDraft) {
  auto draft = drafts::testing::full_draft();
  auto back = fa3_document_to_draft(read_back(draft));

  // What the document cannot carry the way the draft held it.
  auto expected = draft;
  // The writer joins the street and the additional line with a comma into one address line. The
  // reader cannot tell where the join was, so all of it comes back as the street.
  expected.seller.address->street = "ul. Prosta 1, lok. 2";
  expected.seller.address->additional.reset();
  expected.seller.endpoint.reset();
  expected.payment->partial[0].methodText.reset();
  // Compares the written form of both drafts, so a field lost on the way shows up without being
  // listed here.
  EXPECT_EQ(drafts::write_invoice_draft(back), drafts::write_invoice_draft(expected));
}

TEST(CorrectionSource, CorrectionPartsOnlyForCorrectionKinds) {
  auto draft = drafts::testing::plain_draft();
  auto& fa3 = drafts::testing::fa3_of(draft);
  // The correction part counts only together with a correction kind, so both are set.
  fa3.kind = drafts::Fa3DraftKind::Kor;
  drafts::Fa3DraftCorrection correction;
  correction.reason = "zwrot towaru";
  correction.effect = 2;
  correction.corrected.push_back({"FV/1/2026", drafts::testing::day(2026, 1, 10), std::string("5252248481-20260110-0A1B2C-3D4E5F-01")});
  fa3.correction = correction;
  auto doc = read_back(draft);
  auto back = fa3_document_to_draft(doc);
  ASSERT_TRUE(back.fa3() && back.fa3()->correction);
  EXPECT_EQ(back.fa3()->kind, drafts::Fa3DraftKind::Kor);
  EXPECT_EQ(back.fa3()->correction->effect, 2);
  // The draft named no former seller or buyers, and the reader must not fill them in from the
  // present parties.
  EXPECT_FALSE(back.fa3()->correction->sellerBefore) << "no Podmiot1K";
  EXPECT_TRUE(back.fa3()->correction->buyersBefore.empty());
  EXPECT_EQ(back.fa3()->correction->corrected, correction.corrected);

  // The same elements under a VAT kind are not read as a correction.
  doc.Fa.RodzajFaktury = invoice_xml::fa3::InvoiceKindCode::VAT;
  // Only the kind was changed, the correction elements are still in the document, so the kind
  // alone decides.
  EXPECT_FALSE(fa3_document_to_draft(doc).fa3()->correction);
}

TEST(CorrectionSource, AddressLineTwoSplitsAtAPostalCode) {
  struct Case {
    std::optional<std::string> line;
    std::optional<std::string> postal;
    std::string city;
  };
  // A postal code is split off only when a city follows it. "00-950" alone, with or without spaces
  // after it, stays whole as the city, so the text is not lost. Spaces at the ends are trimmed,
  // and a missing line gives an empty city without a postal code.
  const Case cases[] = {
      {"  00-950 Warszawa ", "00-950", "Warszawa"},
      {"Nowa Wieś", std::nullopt, "Nowa Wieś"},
      {"00-950", std::nullopt, "00-950"},
      {"00-950   ", std::nullopt, "00-950"},
      {std::nullopt, std::nullopt, ""},
  };
  // Read once; each case then replaces just the second address line.
  auto doc = read_back(drafts::testing::plain_draft());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line.value_or("(none)"));
    doc.Podmiot1.Adres.AdresL2 = c.line;
    auto back = fa3_document_to_draft(doc);
    ASSERT_TRUE(back.seller.address);
    EXPECT_EQ(back.seller.address->postalCode, c.postal);
    EXPECT_EQ(back.seller.address->city, c.city);
  }
}

// FA(3) lets an address go without its second line, and invoices of other
// programs downloaded from KSeF come so: their correction is still built,
// schema-valid, with the line left out, whichever party has such an address.
TEST(CorrectionSource, AddressWithoutSecondLineGivesASchemaValidCorrection) {
  namespace fa3 = invoice_xml::fa3;
  // The accessor returns a reference so that one function can clear the line in the source
  // document and later find the same address in the written one.
  struct Case {
    std::string party;
    std::function<fa3::Address&(fa3::Faktura&)> address;
  };
  const Case cases[] = {
      {"seller", [](fa3::Faktura& f) -> fa3::Address& { return f.Podmiot1.Adres; }},
      {"buyer", [](fa3::Faktura& f) -> fa3::Address& { return *f.Podmiot2.Adres; }},
      {"third party", [](fa3::Faktura& f) -> fa3::Address& { return *f.Podmiot3.front().Adres; }},
  };
  // The third-party case takes the front of Podmiot3 and dereferences its address, so the source
  // needs another party that has one.
  auto source = drafts::testing::plain_draft();
  drafts::DraftRoledParty recipient;
  recipient.role = drafts::DraftPartyRole::Recipient;
  recipient.party.name = "Odbiorca";
  recipient.party.taxId = drafts::DraftTaxIdNip{"7740001454"};
  recipient.party.address = drafts::testing::address("ul. Krótka 3", "Gdańsk");
  source.otherParties.push_back(recipient);
  const auto downloaded = read_back(source);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.party);
    // A fresh copy for each party, so just one address at a time lacks its second line.
    auto doc = downloaded;
    c.address(doc).AdresL2.reset();
    auto draft = fa3_document_to_draft(doc);
    // The correction as the editor makes it: the parties before, one line
    // before and after.
    auto& part = drafts::testing::fa3_of(draft);
    // An ordinary VAT invoice gives the kind Kor, without which the correction part would not
    // count.
    part.kind = *correction_kind_for(InvoiceType::Vat);
    drafts::Fa3DraftCorrection correction;
    correction.reason = "Zwrot towaru";
    correction.effect = 2;
    correction.corrected.push_back({"FV/1/2026", drafts::testing::day(2026, 2, 10), std::nullopt});
    // The former parties are copies of the present ones, so the address without its second line is
    // written a second time, in the blocks for the parties before the correction.
    correction.sellerBefore = draft.seller;
    correction.buyersBefore = {draft.buyer};
    part.correction = correction;
    // A copy and not a reference: inserting at the front of the same vector moves its elements.
    auto before = part.lines.front();
    before.before = true;
    part.lines.insert(part.lines.begin(), before);
    // A fixed time on 11 February 2026, the day after the corrected invoice's date.
    auto xml = drafts::build_fa3_xml_from_draft(draft, std::chrono::sys_seconds{std::chrono::seconds{1770800000}});
    ASSERT_TRUE(xml) << xml.error().full_text();
    // The helper returns the validation errors as text, so a failure prints what the schema
    // objects to.
    EXPECT_EQ(fa3::testing::schema_errors(*xml), "");
    auto written = fa3::read_fa3_document(*xml);
    ASSERT_TRUE(written) << written.error().to_string();
    // The line has to be absent in the output, not present and empty.
    EXPECT_FALSE(c.address(*written).AdresL2);
    EXPECT_EQ(c.address(*written).AdresL1, c.address(doc).AdresL1);
  }
}

TEST(CorrectionSource, SmallRulesOfTheConversion) {
  namespace fa3 = invoice_xml::fa3;
  auto doc = read_back(drafts::testing::plain_draft());
  // The draft's line number is 32 bits wide. 4294967296 is one too many, so the entry keeps its
  // key and value but loses the number; 4294967295 is the largest that fits.
  doc.Fa.DodatkowyOpis = {{std::int64_t{4294967296}, "k", "v"}, {std::int64_t{4294967295}, "k2", "v2"}};
  // An advance invoice known only by its KSeF number comes back with an empty invoice number, not
  // dropped.
  doc.Fa.FakturaZaliczkowa = {fa3::KsefAdvanceInvoice{"5252248481-20260110-0A1B2C-3D4E5F-01"}};
  // Adds an exempt amount beside the basic-rate one. It must become a group of its own, without a
  // VAT amount.
  doc.Fa.P_13_7 = doc.Fa.P_13_1;
  // Takes away the net unit price and net value and sets a gross unit price instead, which must
  // switch the line to the gross basis. The total is used only as a ready amount.
  doc.Fa.FaWiersz[0].P_9A.reset();
  doc.Fa.FaWiersz[0].P_11.reset();
  doc.Fa.FaWiersz[0].P_9B = doc.Fa.P_15;
  auto back = fa3_document_to_draft(doc);
  ASSERT_EQ(back.extraInfo.size(), 2u);
  EXPECT_FALSE(back.extraInfo[0].lineNo);
  EXPECT_EQ(back.extraInfo[0].key, "k");
  EXPECT_EQ(back.extraInfo[1].lineNo, 4294967295u);
  const auto& part = *back.fa3();
  ASSERT_EQ(part.advanceInvoices.size(), 1u);
  EXPECT_EQ(part.advanceInvoices[0].number, "");
  EXPECT_EQ(part.advanceInvoices[0].ksefNumber, "5252248481-20260110-0A1B2C-3D4E5F-01");
  ASSERT_EQ(part.vat.size(), 2u);
  EXPECT_EQ(part.vat[0].group, drafts::Fa3VatGroup::Basic);
  EXPECT_EQ(part.vat[1].group, drafts::Fa3VatGroup::Exempt);
  EXPECT_FALSE(part.vat[1].vat);
  EXPECT_EQ(part.lines[0].basis, drafts::DraftBasis::Gross);
  EXPECT_EQ(part.lines[0].unitPrice->to_string(), doc.Fa.P_15.text);
}

TEST(CorrectionSource, KindOfTheCorrectionByInvoiceType) {
  // A correction keeps the family of what it corrects: VAT and simplified invoices give Kor,
  // advance invoices KorZal. Correcting a correction keeps its kind, as KorRoz shows.
  EXPECT_EQ(correction_kind_for(InvoiceType::Vat), drafts::Fa3DraftKind::Kor);
  EXPECT_EQ(correction_kind_for(InvoiceType::Upr), drafts::Fa3DraftKind::Kor);
  EXPECT_EQ(correction_kind_for(InvoiceType::Zal), drafts::Fa3DraftKind::KorZal);
  EXPECT_EQ(correction_kind_for(InvoiceType::KorRoz), drafts::Fa3DraftKind::KorRoz);
  // RR and PEF invoices have no FA(3) correction, so the answer is empty.
  EXPECT_FALSE(correction_kind_for(InvoiceType::VatRr));
  EXPECT_FALSE(correction_kind_for(InvoiceType::KorPef));
}

TEST(CorrectionSource, FixtureCorrectionKeepsItsFormerPartiesAndBeforeLines) {
  // Opened in binary mode so the reader gets the bytes of the file unchanged on every platform.
  std::ifstream in(std::string(VESTRANO_INVOICE_XML_FIXTURES) + "/fa3/correction_invoice.xml", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  auto doc = invoice_xml::fa3::read_fa3_document(text.str());
  ASSERT_TRUE(doc) << doc.error().to_string();
  auto back = fa3_document_to_draft(*doc);
  ASSERT_TRUE(back.fa3());
  const auto& part = *back.fa3();
  ASSERT_TRUE(part.correction);
  // Measured against the parsed document and not a fixed number, so the check is that no entry
  // gets lost.
  EXPECT_EQ(part.correction->corrected.size(), doc->Fa.DaneFaKorygowanej.size());
  EXPECT_EQ(part.correction->buyersBefore.size(), doc->Fa.Podmiot2K.size());
  std::size_t before = 0;
  // Counts the lines that show the state before the correction. If the flag were lost, they would
  // pass for new lines.
  for (const auto& l : part.lines) before += l.before ? 1 : 0;
  EXPECT_GE(before, 1u);
  ASSERT_EQ(back.otherParties.size(), 1u);
  EXPECT_EQ(back.otherParties[0].role, drafts::DraftPartyRole::Recipient);
  // A buyer without a tax number has an alternative of its own in the variant, not an empty
  // number.
  EXPECT_TRUE(std::holds_alternative<drafts::DraftTaxIdNone>(back.buyer.taxId));
  EXPECT_EQ(back.seller.status, drafts::DraftTaxpayerStatus::Restructuring);
}

}  // namespace
}  // namespace vestrano::invoices::testing
