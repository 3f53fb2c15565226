/*
 * Reads invoice texts through read_invoice_references_from_xml and compares the whole returned
 * list, so the count and order of the references matter. FA(3) texts are built by fa3_with, which
 * puts correction and advance blocks into a small fixture. FA_RR and PEF texts come straight from
 * fixtures, apart from one edit to the PEF credit note. A readable document without references
 * must give a successful empty list, while text that does not read, or does not fit the given
 * invoice type, must give an error.
 */
#include "invoice_xml/references/invoice_references.hpp"

#include <gtest/gtest.h>

#include "invoice_xml/fixture_files.hpp"

namespace vestrano::invoice_xml {
namespace {

using testing::read_fixture;
using testing::replace_once;
using Relation = InvoiceReferenceRelation;

// Two corrected invoices, one for each way to identify them: the first carries a KSeF number after
// its NrKSeF marker, the second has NrKSeFN instead and must come out with no KSeF number.
constexpr std::string_view kCorrected =
    "<DaneFaKorygowanej><DataWystFaKorygowanej>2026-01-05</DataWystFaKorygowanej>"
    "<NrFaKorygowanej>FV/9/01/2026</NrFaKorygowanej><NrKSeF>1</NrKSeF>"
    "<NrKSeFFaKorygowanej>5261040828-20260105-0A1B2C-3D4E5F-A7</NrKSeFFaKorygowanej></DaneFaKorygowanej>"
    "<DaneFaKorygowanej><DataWystFaKorygowanej>2025-12-31</DataWystFaKorygowanej>"
    "<NrFaKorygowanej>FV/3/12/2025</NrFaKorygowanej><NrKSeFN>1</NrKSeFN></DaneFaKorygowanej>";
// One advance is known by its KSeF number alone, the other by its own number alone, and neither
// has a date. The closing <FaWiersz> puts back the tag that fa3_with replaces; without it the
// first invoice line would lose its opening tag.
constexpr std::string_view kAdvances =
    "<FakturaZaliczkowa><NrKSeFFaZaliczkowej>5261040828-20260110-0A1B2C-3D4E5F-B8</NrKSeFFaZaliczkowej>"
    "</FakturaZaliczkowa><FakturaZaliczkowa><NrKSeFZN>1</NrKSeFZN><NrFaZaliczkowej>ZAL/2/2026</NrFaZaliczkowej>"
    "</FakturaZaliczkowa><FaWiersz>";

// The correction block goes directly after RodzajFaktury and the advance block directly before the
// first FaWiersz, so corrections precede advances in the text.
std::string fa3_with(std::string_view kind, bool corrected, bool advances) {
  std::string text = replace_once(read_fixture("fa3_small.xml"), "<RodzajFaktury>VAT</RodzajFaktury>",
                                  "<RodzajFaktury>" + std::string(kind) + "</RodzajFaktury>" +
                                      (corrected ? std::string(kCorrected) : std::string()));
  if (advances) text = replace_once(text, "<FaWiersz>", kAdvances);
  return text;
}

TEST(InvoiceReferences, Fa3CorrectedThenAdvances) {
  const auto refs = read_invoice_references_from_xml(InvoiceType::Roz, fa3_with("ROZ", true, true));
  ASSERT_TRUE(refs.has_value()) << refs.error().to_string();
  // Fields run KSeF number, invoice number, date, relation, which is not the order of the elements
  // in the XML.
  const std::vector<InvoiceXmlReference> expected{
      {"5261040828-20260105-0A1B2C-3D4E5F-A7", "FV/9/01/2026", "2026-01-05", Relation::Corrects},
      {std::nullopt, "FV/3/12/2025", "2025-12-31", Relation::Corrects},
      {"5261040828-20260110-0A1B2C-3D4E5F-B8", std::nullopt, std::nullopt, Relation::Advance},
      {std::nullopt, "ZAL/2/2026", std::nullopt, Relation::Advance},
  };
  EXPECT_EQ(*refs, expected);
  // The type only chooses the form: a Vat invoice that lists corrections gives them.
  const auto vat = read_invoice_references_from_xml(InvoiceType::Vat, fa3_with("VAT", true, false));
  ASSERT_TRUE(vat.has_value());
  EXPECT_EQ(vat->size(), 2U);
  // The unedited fixture has neither block, and that is a success with nothing in it, not an
  // error.
  const auto none = read_invoice_references_from_xml(InvoiceType::Vat, read_fixture("fa3_small.xml"));
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

TEST(InvoiceReferences, FaRrCorrections) {
  const auto refs = read_invoice_references_from_xml(InvoiceType::KorVatRr, read_fixture("fa_rr_full.xml"));
  ASSERT_TRUE(refs.has_value()) << refs.error().to_string();
  const std::vector<InvoiceXmlReference> expected{
      {"5261040828-20260315-0A1B2C-3D4E5F-A7", "RR/2026/03/7", "2026-03-15", Relation::Corrects},
      {std::nullopt, "RR/2026/03/8", "2026-03-16", Relation::Corrects},
  };
  EXPECT_EQ(*refs, expected);
}

// PEF: one reference per billing reference, from its invoice, else credit
// note, else self-billed invoice reference.
TEST(InvoiceReferences, PefBillingReferences) {
  // The third reference is left open after its ID: the rest of the fixture supplies the date and
  // the closing tags.
  const std::string billing =
      "<cac:BillingReference><cac:CreditNoteDocumentReference><cbc:ID>KOR/1</cbc:ID></cac:CreditNoteDocumentReference>"
      "</cac:BillingReference>"
      "<cac:BillingReference><cac:DebitNoteDocumentReference><cbc:ID>N/1</cbc:ID></cac:DebitNoteDocumentReference>"
      "</cac:BillingReference>"
      "<cac:BillingReference><cac:InvoiceDocumentReference><cbc:ID>FV/2025/08/044</cbc:ID>";
  // The searched text includes the fixture's line breaks and indentation, so reformatting that
  // file breaks the match.
  const std::string xml = replace_once(read_fixture("ubl/pef_credit_note.xml"),
                                       "<cac:BillingReference>\n    <cac:InvoiceDocumentReference>\n      "
                                       "<cbc:ID>FV/2025/08/044</cbc:ID>",
                                       billing);
  ASSERT_FALSE(xml.empty());
  const auto refs = read_invoice_references_from_xml(InvoiceType::KorPef, xml);
  ASSERT_TRUE(refs.has_value()) << refs.error().to_string();
  // Three billing references give two results, because the one holding just a debit note, N/1,
  // yields none. KOR/1 was written without a date; 2025-08-20 comes from the fixture.
  const std::vector<InvoiceXmlReference> expected{
      {std::nullopt, "KOR/1", std::nullopt, InvoiceReferenceRelation::Corrects},
      {std::nullopt, "FV/2025/08/044", "2025-08-20", InvoiceReferenceRelation::Corrects},
  };
  EXPECT_EQ(*refs, expected);
  const auto none = read_invoice_references_from_xml(InvoiceType::VatPef, read_fixture("ubl/pef_invoice.xml"));
  ASSERT_TRUE(none.has_value()) << none.error().to_string();
  EXPECT_TRUE(none->empty());
}

// A document that does not read is told apart from one without references,
// so that the stored references are not replaced by an empty list.
TEST(InvoiceReferences, UnreadableIsNotEmpty) {
  // The corrections stay intact here and just the total is not a number, yet the whole read must
  // fail.
  const std::string broken_amount = replace_once(fa3_with("KOR", true, false), "<P_15>123.00</P_15>",
                                                 "<P_15>sto</P_15>");
  const struct {
    InvoiceType type;
    std::string xml;
  } cases[] = {
      {InvoiceType::Kor, broken_amount},
      {InvoiceType::Kor, read_fixture("fa_rr_full.xml")},   // FA_RR stored under an FA(3) type
      {InvoiceType::VatRr, read_fixture("fa3_small.xml")},  // and the other way round
      {InvoiceType::Vat, ""},
      {InvoiceType::KorVatRr, "not xml"},
      {InvoiceType::KorPef, "<Invoice/>"},
  };
  for (const auto& c : cases) {
    const auto refs = read_invoice_references_from_xml(c.type, c.xml);
    // The first 40 characters identify the failing case; substr from 0 is valid for the empty text
    // too.
    EXPECT_FALSE(refs.has_value()) << c.xml.substr(0, 40);
  }
}

}  // namespace
}  // namespace vestrano::invoice_xml
