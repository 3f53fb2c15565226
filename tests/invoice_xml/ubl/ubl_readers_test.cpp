// The UBL value and aggregate readers: one forward pass in schema order,
// required children, leftovers, the path and line of every failure, and the
// whitespace and attribute rules of the basic values.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "invoice_xml/core/xml_tree.hpp"
#include "invoice_xml/ubl/ubl_aggregates.hpp"
#include "invoice_xml/ubl/ubl_reader_engine.hpp"

namespace vestrano::invoice_xml {
namespace {

// A document whose root is the element to read, with the UBL prefixes bound.
std::string doc(std::string_view root, std::string_view body) {
  return std::string("<cac:") + std::string(root) +
         " xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2\""
         " xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\">\n" +
         std::string(body) + "</cac:" + std::string(root) + ">";
}

// Parses the wrapped body and passes its root to the given reader. The reader's result type is
// deduced, so one helper serves both the invoice and the credit note line.
template <class Read>
auto read(std::string_view root, std::string_view body, Read reader) {
  // The tree ends with this call, so whatever the reader returns has to own its values.
  auto tree = read_xml_document(doc(root, body));
  EXPECT_TRUE(tree.has_value()) << (tree ? "" : tree.error().to_string());
  return reader(*tree);
}

constexpr std::string_view kMinimalLine =
    "<cbc:ID>1</cbc:ID>\n"
    "<cbc:LineExtensionAmount currencyID=\"PLN\">100.00</cbc:LineExtensionAmount>\n"
    "<cac:Item><cbc:Name>Kawa</cbc:Name></cac:Item>\n";

// Absence has three forms, all checked here: an optional without a value, an empty list for
// repeatable children, and a null pointer for single nested records such as Price.
TEST(UblInvoiceLine, MinimalLineHasEveryOtherFieldEmpty) {
  auto line = read("InvoiceLine", kMinimalLine, read_ubl_invoice_line);
  ASSERT_TRUE(line.has_value()) << line.error().to_string();
  EXPECT_EQ(line->ID.value, "1");
  EXPECT_EQ(line->LineExtensionAmount.currency_id, "PLN");
  EXPECT_EQ(line->LineExtensionAmount.value.text, "100.00");
  // Item is held through a pointer and has to be checked before it is followed.
  ASSERT_NE(line->Item, nullptr);
  ASSERT_TRUE(line->Item->Name.has_value());
  EXPECT_EQ(line->Item->Name->value, "Kawa");
  EXPECT_FALSE(line->UUID.has_value());
  EXPECT_TRUE(line->Note.empty());
  EXPECT_EQ(line->Price, nullptr);
  EXPECT_TRUE(line->SubInvoiceLine.empty());
}

// One body and the complete error it must cause, for either kind of line.
struct ErrorCase {
  const char* name;
  // Picks the reader as well as the root tag.
  const char* root;  // InvoiceLine or CreditNoteLine
  std::string body;
  std::string error;  // CodecError::to_string()
};

class UblReaderError : public ::testing::TestWithParam<ErrorCase> {};

// Parsing has to succeed first, so the error under test comes from the line reader and not from
// malformed XML.
TEST_P(UblReaderError, GivesPathLineAndMessage) {
  const auto& c = GetParam();
  // Any root other than InvoiceLine goes to the credit note reader.
  const bool invoice = std::string_view(c.root) == "InvoiceLine";
  auto tree = read_xml_document(doc(c.root, c.body));
  ASSERT_TRUE(tree.has_value()) << tree.error().to_string();
  // Held by value, because both results are temporaries that end with this statement.
  const auto error = invoice ? read_ubl_invoice_line(*tree).error() : read_ubl_credit_note_line(*tree).error();
  EXPECT_EQ(error.to_string(), c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, UblReaderError,
    ::testing::Values(
        ErrorCase{"uuid_first", "InvoiceLine", "<cbc:UUID>u</cbc:UUID>\n",
                  "linia 2: oczekiwano elementu ID, a jest UUID"},
        ErrorCase{"no_children", "InvoiceLine", "", "linia 1: brak elementu ID"},
        ErrorCase{"id_in_no_namespace", "InvoiceLine", "<ID>1</ID>\n", "linia 2: oczekiwano elementu ID, a jest ID"},
        ErrorCase{"id_in_aggregate_namespace", "InvoiceLine", "<cac:ID>1</cac:ID>\n",
                  "linia 2: oczekiwano elementu ID, a jest ID"},
        ErrorCase{"second_id", "InvoiceLine", "<cbc:ID>1</cbc:ID>\n<cbc:ID>2</cbc:ID>\n",
                  "linia 3: oczekiwano elementu LineExtensionAmount, a jest ID"},
        ErrorCase{"tax_total_before_allowance", "InvoiceLine",
                  "<cbc:ID>1</cbc:ID>\n<cbc:LineExtensionAmount currencyID=\"PLN\">1</cbc:LineExtensionAmount>\n"
                  "<cac:TaxTotal><cbc:TaxAmount currencyID=\"PLN\">0</cbc:TaxAmount></cac:TaxTotal>\n"
                  "<cac:AllowanceCharge><cbc:ChargeIndicator>true</cbc:ChargeIndicator>"
                  "<cbc:Amount currencyID=\"PLN\">1</cbc:Amount></cac:AllowanceCharge>\n",
                  "linia 5: oczekiwano elementu Item, a jest AllowanceCharge"},
        ErrorCase{"two_delivery_terms", "InvoiceLine",
                  std::string(kMinimalLine) + "<cac:DeliveryTerms/>\n<cac:DeliveryTerms/>\n",
                  "linia 6: nieoczekiwany element DeliveryTerms"},
        ErrorCase{"no_line_amount", "InvoiceLine", "<cbc:ID>1</cbc:ID>\n<cbc:TaxPointDate>2025-01-01</cbc:TaxPointDate>\n",
                  "linia 3: oczekiwano elementu LineExtensionAmount, a jest TaxPointDate"},
        ErrorCase{"amount_without_currency", "InvoiceLine",
                  "<cbc:ID>1</cbc:ID>\n<cbc:LineExtensionAmount>100.00</cbc:LineExtensionAmount>\n",
                  "LineExtensionAmount (linia 3): brak atrybutu currencyID"},
        ErrorCase{"amount_not_a_number", "InvoiceLine",
                  "<cbc:ID>1</cbc:ID>\n<cbc:LineExtensionAmount currencyID=\"PLN\">12,50</cbc:LineExtensionAmount>\n",
                  "LineExtensionAmount (linia 3): „12,50” nie jest liczbą dziesiętną"},
        ErrorCase{"exponent_is_not_decimal", "InvoiceLine",
                  "<cbc:ID>1</cbc:ID>\n<cbc:LineExtensionAmount currencyID=\"PLN\">1e3</cbc:LineExtensionAmount>\n",
                  "LineExtensionAmount (linia 3): „1e3” nie jest liczbą dziesiętną"},
        ErrorCase{"element_inside_a_value", "InvoiceLine", "<cbc:ID>1<b/></cbc:ID>\n",
                  "ID (linia 2): niedozwolony element b w wartości prostej"},
        ErrorCase{"bad_date", "CreditNoteLine", "<cbc:ID>1</cbc:ID>\n<cbc:TaxPointDate>2025-02-30</cbc:TaxPointDate>\n",
                  "TaxPointDate (linia 3): „2025-02-30” nie jest datą RRRR-MM-DD"},
        ErrorCase{"bad_indicator", "CreditNoteLine",
                  "<cbc:ID>1</cbc:ID>\n<cbc:FreeOfChargeIndicator>yes</cbc:FreeOfChargeIndicator>\n",
                  "FreeOfChargeIndicator (linia 3): „yes” nie jest wartością logiczną"},
        ErrorCase{"measure_without_unit", "InvoiceLine",
                  "<cbc:ID>1</cbc:ID>\n<cbc:LineExtensionAmount currencyID=\"PLN\">1</cbc:LineExtensionAmount>\n"
                  "<cac:Item>\n<cac:Dimension><cbc:AttributeID>w</cbc:AttributeID>\n"
                  "<cbc:Measure>2</cbc:Measure></cac:Dimension></cac:Item>\n",
                  "Item/Dimension[1]/Measure (linia 6): brak atrybutu unitCode"},
        ErrorCase{"missing_required_record", "InvoiceLine",
                  "<cbc:ID>1</cbc:ID>\n<cbc:LineExtensionAmount currencyID=\"PLN\">1</cbc:LineExtensionAmount>\n",
                  "linia 1: brak elementu Item"},
        // The path names every level down to the fault: the third sub-line's second
        // sub-line's item.
        ErrorCase{"deep_path", "InvoiceLine",
                  std::string(kMinimalLine) + "<cac:SubInvoiceLine>" + std::string(kMinimalLine) +
                      "</cac:SubInvoiceLine>\n<cac:SubInvoiceLine>" + std::string(kMinimalLine) +
                      "<cac:SubInvoiceLine>" + std::string(kMinimalLine) + "</cac:SubInvoiceLine>\n" +
                      "<cac:SubInvoiceLine><cbc:ID>x</cbc:ID>\n<cbc:LineExtensionAmount currencyID=\"PLN\">1"
                      "</cbc:LineExtensionAmount>\n<cac:Item><cbc:Name>a</cbc:Name><cbc:Name>b</cbc:Name></cac:Item>"
                      "</cac:SubInvoiceLine>\n</cac:SubInvoiceLine>\n",
                  "SubInvoiceLine[2]/SubInvoiceLine[2]/Item (linia 18): nieoczekiwany element Name"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// Reads a fuller line from a fixture, to check values that lie several records deep.
TEST(UblInvoiceLine, RealisticLineKeepsEveryValue) {
  // The macro gives the fixture directory. A file that does not open leaves the text empty, and
  // the parsed tree is checked before it is used.
  std::ifstream in(std::string(VESTRANO_INVOICE_XML_FIXTURES) + "/ubl/invoice_line.xml");
  std::stringstream text;
  text << in.rdbuf();
  auto tree = read_xml_document(text.str());
  ASSERT_TRUE(tree.has_value());
  auto line = read_ubl_invoice_line(*tree);
  ASSERT_TRUE(line.has_value()) << line.error().to_string();
  EXPECT_EQ(line->InvoicedQuantity->unit_code, "H87");
  EXPECT_EQ(line->InvoicedQuantity->value.text, "2");
  ASSERT_EQ(line->InvoicePeriod.size(), 1u);
  EXPECT_EQ(line->InvoicePeriod[0].EndDate, XmlDate(std::chrono::year{2025} / 10 / 31));
  EXPECT_EQ(line->AllowanceCharge.at(0).Amount.value.text, "10.00");
  // A reference into line, valid as long as line is neither changed nor destroyed.
  const UblItem& item = *line->Item;
  EXPECT_EQ(item.SellersItemIdentification->ID.value, "KAWA-1");
  const UblTaxCategory& tax = item.ClassifiedTaxCategory.at(0);
  EXPECT_EQ(tax.Percent->value.text, "23");
  EXPECT_EQ(tax.TaxScheme->ID->value, "VAT");
  EXPECT_EQ(line->Price->BaseQuantity->unit_code, "H87");
  // Checked before the [0] below. Sub-lines have the same type as the line, so their items are
  // reached in the same way.
  ASSERT_EQ(line->SubInvoiceLine.size(), 1u);
  EXPECT_EQ(line->SubInvoiceLine[0].Item->Name->value, "Opakowanie");
}

// The same children that an invoice line refuses are valid here. There, an allowance after a tax
// total and a second DeliveryTerms are both errors, and so is a missing amount or Item.
TEST(UblCreditNoteLine, OrderAndOccurrencesDifferFromTheInvoiceLine) {
  // Tax totals before allowances, two delivery terms, and no amount or item.
  auto line = read("CreditNoteLine",
                   "<cbc:ID>1</cbc:ID>\n"
                   "<cac:TaxTotal><cbc:TaxAmount currencyID=\"PLN\">0</cbc:TaxAmount></cac:TaxTotal>\n"
                   "<cac:AllowanceCharge><cbc:ChargeIndicator>false</cbc:ChargeIndicator>"
                   "<cbc:Amount currencyID=\"PLN\">1</cbc:Amount></cac:AllowanceCharge>\n"
                   "<cac:DeliveryTerms/>\n<cac:DeliveryTerms/>\n",
                   read_ubl_credit_note_line);
  ASSERT_TRUE(line.has_value()) << line.error().to_string();
  EXPECT_EQ(line->TaxTotal.size(), 1u);
  EXPECT_EQ(line->AllowanceCharge.size(), 1u);
  // The text "false" has to become the value false; the allowance being in the list shows that the
  // element was read.
  EXPECT_FALSE(line->AllowanceCharge[0].ChargeIndicator);
  EXPECT_EQ(line->DeliveryTerms.size(), 2u);
  // Optional in this record, while the invoice line holds its amount directly because it is
  // required there.
  EXPECT_FALSE(line->LineExtensionAmount.has_value());
  EXPECT_EQ(line->Item, nullptr);
}

// Which whitespace rule applies depends on the type of the value, not on the document. Replace
// turns tabs and line breaks into spaces, collapse also trims the ends, and preserve keeps the
// text as it is. The prefixed p:foo on the amount is unknown and must be ignored without an error.
TEST(UblValues, WhitespaceModesAndAttributes) {
  auto line = read("InvoiceLine",
                   "<cbc:ID schemeURI=\"  urn:x  \" schemeID=\" A\tB \"> FV/1\n</cbc:ID>\n"
                   "<cbc:Note>  Uwaga\nna linie </cbc:Note>\n"
                   "<cbc:InvoicedQuantity>3</cbc:InvoicedQuantity>\n"
                   "<cbc:LineExtensionAmount currencyID=\" PLN \" xmlns:p=\"urn:p\" p:foo=\"1\">-0.50</cbc:LineExtensionAmount>\n"
                   "<cac:Item><cac:ItemSpecificationDocumentReference><cbc:ID>d</cbc:ID>"
                   "<cac:Attachment><cbc:EmbeddedDocumentBinaryObject mimeCode=\"application/pdf\">QUJD\nREVG"
                   "</cbc:EmbeddedDocumentBinaryObject></cac:Attachment></cac:ItemSpecificationDocumentReference>"
                   "</cac:Item>\n",
                   read_ubl_invoice_line);
  ASSERT_TRUE(line.has_value()) << line.error().to_string();
  EXPECT_EQ(line->ID.value, " FV/1 ");                // replace: the line feed becomes a space, nothing trimmed
  // The tab becomes a space and the outer spaces stay, unlike schemeURI on the same element, which
  // is trimmed.
  EXPECT_EQ(line->ID.scheme_id, " A B ");
  // Present because schemeURI was given. It has to be checked before the two lines below look
  // inside.
  ASSERT_TRUE(line->ID.other.has_value());            // the rarer attributes, held apart
  EXPECT_EQ(line->ID.other->scheme_uri, "urn:x");    // collapse
  EXPECT_FALSE(line->ID.other->scheme_name.has_value());
  ASSERT_EQ(line->Note.size(), 1u);
  EXPECT_EQ(line->Note[0].value, "  Uwaga\nna linie ");  // preserve
  ASSERT_TRUE(line->InvoicedQuantity.has_value());
  // A quantity may lack its unit, whereas the error case measure_without_unit shows that a Measure
  // may not.
  EXPECT_FALSE(line->InvoicedQuantity->unit_code.has_value());
  // With none of the rarer attributes given, their holder is not created at all.
  EXPECT_FALSE(line->InvoicedQuantity->other.has_value());
  // The attribute is required, but its value keeps the spaces around it.
  EXPECT_EQ(line->LineExtensionAmount.currency_id, " PLN ");
  EXPECT_EQ(line->LineExtensionAmount.value.text, "-0.50");
  const auto& reference = line->Item->ItemSpecificationDocumentReference.at(0);
  ASSERT_NE(reference.Attachment, nullptr);
  ASSERT_TRUE(reference.Attachment->EmbeddedDocumentBinaryObject.has_value());
  // The encoded content stays text: its line break becomes a space and nothing is decoded.
  EXPECT_EQ(reference.Attachment->EmbeddedDocumentBinaryObject->value, "QUJD REVG");
  EXPECT_EQ(reference.Attachment->EmbeddedDocumentBinaryObject->mime_code, "application/pdf");
}

// Optional values and attributes are held compactly (through a pointer, or
// in place for small values); a copy is still a value of its own.
TEST(UblValues, CopiesAreIndependentValues) {
  // The UUID has both a common attribute, schemeID, and a rarer one, schemeAgencyID, so the copy
  // is tested at two levels: the value itself and its separately held attributes.
  auto line = read("InvoiceLine",
                   "<cbc:ID>1</cbc:ID><cbc:UUID schemeID=\"UUID\" schemeAgencyID=\"9\">u-1</cbc:UUID>"
                   "<cbc:InvoicedQuantity unitCode=\"H87\">2</cbc:InvoicedQuantity>"
                   "<cbc:LineExtensionAmount currencyID=\"PLN\">100.00</cbc:LineExtensionAmount>"
                   "<cac:Item><cbc:Name>Kawa</cbc:Name></cac:Item>",
                   read_ubl_invoice_line);
  ASSERT_TRUE(line.has_value()) << line.error().to_string();
  // Fixes which types are held through a pointer and which in place. If a type changes its form,
  // this stops compiling, since the checks below would no longer cover both.
  static_assert(UblOptional<UblQuantity>::kBoxed && !UblOptional<UblText>::kBoxed &&
                decltype(UblIdentifier::other)::kBoxed);
  ASSERT_TRUE(line->UUID.has_value() && line->UUID->other.has_value());

  UblOptional<UblQuantity> quantity = line->InvoicedQuantity;  // held through a pointer
  UblOptional<UblIdentifier> uuid = line->UUID;                // so are its rarer attributes
  // Equality has to look at the values: the copy lives at another address, so comparing pointers
  // would fail here.
  EXPECT_EQ(quantity, line->InvoicedQuantity);
  EXPECT_EQ(uuid, line->UUID);
  // Changes go to the copies alone. If a copy shared its pointer with the original, the H87, UUID
  // and 9 checked below would have changed too.
  quantity->unit_code = std::optional<std::string>("KGM");
  uuid->scheme_id = std::nullopt;
  uuid->other->scheme_agency_id = std::nullopt;
  EXPECT_EQ(line->InvoicedQuantity->unit_code, "H87");
  EXPECT_EQ(line->UUID->scheme_id, "UUID");
  EXPECT_EQ(line->UUID->other->scheme_agency_id, "9");
  EXPECT_FALSE(quantity == line->InvoicedQuantity);
  EXPECT_FALSE(uuid == line->UUID);
  // The same check for the in-place form, where the copy has its own storage from the start.
  UblOptional<UblText> name = line->Item->Name;  // held in place
  name->value = "Herbata";
  EXPECT_EQ(line->Item->Name->value, "Kawa");
  // Emptying the copy must leave the original quantity in place, and an empty optional compares
  // equal to nullopt.
  quantity.reset();
  EXPECT_EQ(quantity, std::nullopt);
  EXPECT_TRUE(line->InvoicedQuantity.has_value());
}

// p:currencyID has the right local name but belongs to the namespace urn:p, so the required
// attribute still counts as missing. Matching by local name alone would accept this amount.
TEST(UblValues, PrefixedAttributeIsNotTheRequiredOne) {
  auto line = read("InvoiceLine",
                   "<cbc:ID>1</cbc:ID>\n<cbc:LineExtensionAmount xmlns:p=\"urn:p\" p:currencyID=\"PLN\">1"
                   "</cbc:LineExtensionAmount>\n",
                   read_ubl_invoice_line);
  ASSERT_FALSE(line.has_value());
  EXPECT_EQ(line.error().to_string(), "LineExtensionAmount (linia 3): brak atrybutu currencyID");
}

TEST(UblAggregates, RequiredChildrenAcrossRecords) {
  struct Case {
    const char* body;
    const char* error;
  };
  // A certificate without ID names ID; with the three basics but no issuer names IssuerParty.
  for (const Case& c : {
           // A required child is checked when its turn comes: the first certificate fails on its
           // first element, the second passes all three basics and fails at its end. The item
           // property is allowed to have an ID, but that does not replace its Name.
           Case{"<cac:Certificate><cbc:CertificateTypeCode>x</cbc:CertificateTypeCode></cac:Certificate>",
                "Item/Certificate[1] (linia 3): oczekiwano elementu ID, a jest CertificateTypeCode"},
           Case{"<cac:Certificate><cbc:ID>1</cbc:ID><cbc:CertificateTypeCode>x</cbc:CertificateTypeCode>"
                "<cbc:CertificateType>t</cbc:CertificateType></cac:Certificate>",
                "Item/Certificate[1] (linia 3): brak elementu IssuerParty"},
           Case{"<cac:AdditionalItemProperty><cbc:ID>1</cbc:ID></cac:AdditionalItemProperty>",
                "Item/AdditionalItemProperty[1] (linia 3): brak elementu Name"},
       }) {
    SCOPED_TRACE(c.body);
    auto line = read("InvoiceLine",
                     std::string("<cbc:ID>1</cbc:ID><cbc:LineExtensionAmount currencyID=\"PLN\">1"
                                 "</cbc:LineExtensionAmount>\n<cac:Item>") + c.body + "</cac:Item>",
                     read_ubl_invoice_line);
    ASSERT_FALSE(line.has_value());
    EXPECT_EQ(line.error().to_string(), c.error);
  }
}

// The bound itself: a line whose sub-lines nest its aggregates (the line, each
// sub-line, the deepest one's item) to kMaxAggregateDepth levels reads whole;
// one sub-line more is refused with the message of a hostile nesting.
TEST(UblAggregates, NestingReadsUpToTheAggregateBoundAndIsRefusedPastIt) {
  // Builds a chain, not a row: all opening parts come first and all closing tags last, so each
  // sub-line lies inside the one before it. Each carries the minimal children, since it would
  // otherwise fail for a missing one.
  const auto nested = [](int sub_lines) {
    std::string open, close;
    for (int i = 0; i < sub_lines; ++i) {
      open += "<cac:SubInvoiceLine>" + std::string(kMinimalLine);
      close += "</cac:SubInvoiceLine>";
    }
    return std::string(kMinimalLine) + open + close;
  };
  // The line is one level and the deepest item another.
  const int at_bound = ubl_engine::kMaxAggregateDepth - 2;
  // With a bound of 128 this makes 126 sub-lines: 1 for the line, 126 for the sub-lines and 1 for
  // the deepest item give exactly 128 levels.
  auto line = read("InvoiceLine", nested(at_bound), read_ubl_invoice_line);
  ASSERT_TRUE(line.has_value()) << line.error().to_string();
  int depth = 0;
  // Follows the first sub-line of each level by pointer and counts the steps, which proves that no
  // level was dropped on the way.
  for (const auto* at = &*line; !at->SubInvoiceLine.empty(); at = &at->SubInvoiceLine[0]) ++depth;
  EXPECT_EQ(depth, at_bound);
  // One more sub-line makes 127, so the deepest item would be level 129.
  auto past = read("InvoiceLine", nested(at_bound + 1), read_ubl_invoice_line);
  ASSERT_FALSE(past.has_value());
  EXPECT_EQ(past.error().message, "zagnieżdżenie elementów głębsze niż 128 poziomów");
}

// Far past the bound, the reader has to stop with an ordinary error instead of going down all 5000
// levels.
TEST(UblAggregates, HostileNestingIsRefusedNotOverflowed) {
  std::string body = std::string(kMinimalLine);
  std::string open, close;
  for (int i = 0; i < 5000; ++i) {
    open += "<cac:SubInvoiceLine>" + std::string(kMinimalLine);
    close += "</cac:SubInvoiceLine>";
  }
  // The helper expects the text itself to parse, so the refusal comes from the aggregate reader
  // and not from the XML parser.
  auto line = read("InvoiceLine", body + open + close, read_ubl_invoice_line);
  ASSERT_FALSE(line.has_value());
  EXPECT_EQ(line.error().message, "zagnieżdżenie elementów głębsze niż 128 poziomów");
  // The outer line is level 1 and not in the path. The 127th sub-line is level 128, and its item,
  // read before any deeper sub-line, would be level 129: 127 sub-lines and one Item make 128
  // names.
  EXPECT_EQ(line.error().path.size(), 128u);
  // The limit is per read: the next document reads normally.
  EXPECT_TRUE(read("InvoiceLine", kMinimalLine, read_ubl_invoice_line).has_value());
}

}  // namespace
}  // namespace vestrano::invoice_xml
