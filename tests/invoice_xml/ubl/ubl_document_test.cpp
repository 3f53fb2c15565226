// PEF documents end to end: the schema-valid fixtures read with their values,
// and the single pass of the Invoice and CreditNote roots.
#include "invoice_xml/ubl/ubl_document.hpp"

#include <gtest/gtest.h>

#include <string>

#include "invoice_xml/fixture_files.hpp"

namespace vestrano::invoice_xml {
namespace {

using testing::read_fixture;
using testing::replace_once;

// Follows one invoice from the root down to both of its Polish extensions. The expected values are
// those of the fixture, so a change there has to be repeated here.
TEST(PefDocument, InvoiceWithUtilityMetersAndGrossDataKeepsItsValues) {
  auto document = detect_ubl_document_root(read_fixture("ubl/pef_invoice.xml"));
  ASSERT_TRUE(document.has_value()) << document.error().to_string();
  // The result is a variant over the root kinds. std::get throws when the other alternative is
  // held, so a wrongly detected root fails the test here. The reference points into document,
  // which must stay alive for the checks below.
  const auto& invoice = std::get<UblInvoice>(*document);
  EXPECT_EQ(invoice.id.value, "FV/2025/09/117");
  EXPECT_EQ(invoice.issue_date, XmlDate(std::chrono::year{2025} / 10 / 2));
  EXPECT_EQ(invoice.issue_time, "10:00:00");
  EXPECT_EQ(invoice.invoice_type_code->value, "380");
  EXPECT_EQ(invoice.document_currency_code->value, "PLN");
  EXPECT_EQ(invoice.accounting_supplier_party->Party->PartyLegalEntity.at(0).RegistrationName->value,
            "Energa Bałtyk sp. z o.o.");
  EXPECT_EQ(invoice.accounting_supplier_party->Party->EndpointID->scheme_id, "9945");
  EXPECT_EQ(invoice.payment_means.at(0).PayeeFinancialAccount->ID->value, "PL61109010140000071219812874");
  // Amounts are compared as text, so the trailing zero of 479.70 has to survive the read; a
  // numeric comparison would not notice its loss.
  EXPECT_EQ(invoice.legal_monetary_total->PayableAmount.value.text, "479.70");
  EXPECT_EQ(invoice.tax_total.at(0).TaxSubtotal.at(0).TaxCategory->Percent->value.text, "23");
  ASSERT_EQ(invoice.invoice_line.size(), 1u);
  EXPECT_EQ(invoice.invoice_line[0].InvoicedQuantity->unit_code, "KWH");

  const auto& extensions = invoice.ubl_extensions->UBLExtension;
  // Stops the test before the unchecked [0] and [1] below could reach past the end of a shorter
  // list.
  ASSERT_EQ(extensions.size(), 2u);
  const auto& points = extensions[0].ExtensionContent;
  // The kind and the type held by the record are separate facts: this line checks the first and
  // the std::get after it the second.
  EXPECT_EQ(points->kind, PlExtensionKind::UtilityConsumptionPoints);
  const auto& point = std::get<PlUtilityConsumptionPoints>(points->record).utility_consumption_point.at(0);
  EXPECT_EQ(point.id.value, "PPE-590310600000123456");
  EXPECT_EQ(point.postal_address->city_name->value, "Gdańsk");
  const auto& reading = point.utility_meter.at(0).meter_reading.at(0);
  EXPECT_EQ(point.utility_meter.at(0).meter_number.value, "L-00917");
  EXPECT_EQ(reading.previous_meter_reading_date, XmlDate(std::chrono::year{2025} / 9 / 1));
  EXPECT_EQ(reading.latest_meter_quantity.value.text, "10812.5");
  // Guards the [1] accesses that follow; the second fuel type shows that repeated children keep
  // their document order.
  ASSERT_EQ(reading.fuel_mix->fuel_type.size(), 2u);
  EXPECT_EQ(reading.fuel_mix->fuel_type[1].fuel_type_code.value, "WEGIEL");
  EXPECT_EQ(reading.fuel_mix->fuel_type[1].percentage->value.text, "58.8");

  // The second extension holds another alternative of the same variant, which shows that the
  // reader is chosen for each extension on its own.
  const auto& gross = std::get<PlAdditionalInvoiceGrossData>(extensions[1].ExtensionContent->record);
  EXPECT_EQ(gross.calculation_method->value, "brutto");
  EXPECT_EQ(gross.allowance_charge.at(0).amount->value.text, "12.30");
  EXPECT_EQ(gross.tax_total->tax_subtotal.at(0).tax_category->tax_scheme->id.value, "VAT");
  EXPECT_EQ(gross.invoice_line.at(0).line_extension_gross_amount->value.text, "492.00");
  EXPECT_EQ(gross.invoice_line.at(0).price->gross_price_amount->value.text, "1.23");
}

// Mirrors the invoice test for the other root, with the children whose order or number differs
// between the two.
TEST(PefDocument, CreditNoteWithCorrectionDataKeepsItsValues) {
  auto document = detect_ubl_document_root(read_fixture("ubl/pef_credit_note.xml"));
  ASSERT_TRUE(document.has_value()) << document.error().to_string();
  const auto& note = std::get<UblCreditNote>(*document);
  EXPECT_EQ(note.id.value, "KOR/2025/10/003");
  EXPECT_EQ(note.credit_note_type_code->value, "381");
  EXPECT_EQ(note.discrepancy_response.at(0).Description.at(0).value, "Zwrot towaru");
  EXPECT_EQ(note.billing_reference.at(0).InvoiceDocumentReference->ID.value, "FV/2025/08/044");
  // Contract before Statement is the credit note's order; both are read.
  EXPECT_EQ(note.contract_document_reference.at(0).ID.value, "UM/7");
  EXPECT_EQ(note.statement_document_reference.at(0).ID.value, "WYC/9");
  // Two delivery terms are accepted here, while the error case two_delivery_terms_in_an_invoice
  // expects the same repetition to be refused under an Invoice root.
  EXPECT_EQ(note.delivery_terms.size(), 2u);
  // The sign is part of the kept text: a corrected quantity may be negative.
  EXPECT_EQ(note.credit_note_line.at(0).CreditedQuantity->value.text, "-1");

  const auto& extensions = note.ubl_extensions->UBLExtension;
  const auto& original = std::get<PlOriginalInvoiceData>(extensions.at(0).ExtensionContent->record);
  EXPECT_EQ(extensions[0].ExtensionContent->kind, PlExtensionKind::OriginalInvoiceData);
  EXPECT_EQ(original.allowance_charge.at(0).charge_indicator, true);
  // Needed before the [1] below, which picks the second tax total, the one at 8 percent.
  ASSERT_EQ(original.tax_total.size(), 2u);
  EXPECT_EQ(original.tax_total[1].tax_subtotal.at(0).tax_category->percent->value.text, "8");
  EXPECT_EQ(original.legal_monetary_total->payable_amount.value.text, "315.00");
  EXPECT_EQ(original.invoice_line.at(0).item->name->value, "Czajnik elektryczny");
  // PlDocumentData also serves OriginalDocumentData, so getting this type does not prove which
  // element was read. The kind checked next does.
  const auto& corrected = std::get<PlDocumentData>(extensions.at(1).ExtensionContent->record);
  EXPECT_EQ(extensions[1].ExtensionContent->kind, PlExtensionKind::CorrectedDocumentData);
  EXPECT_EQ(corrected.issue_date, XmlDate(std::chrono::year{2025} / 8 / 20));
  EXPECT_EQ(corrected.invoice_line.at(0).invoiced_quantity->value.text, "1");
}

// One edit to a valid fixture and the complete error it must cause. The name becomes part of the
// test name, so it has to be unique and made of letters, digits and underscores.
struct BrokenCase {
  const char* name;
  const char* fixture;
  // Must occur in the fixture exactly as written, attribute quotes included.
  std::string from;
  std::string to;
  // Compared in full: path, line number and message. Errors found before there is an element path,
  // such as malformed XML or a wrong root, start with the line instead.
  std::string error;
};

class PefDocumentError : public ::testing::TestWithParam<BrokenCase> {};

// Applies the edit, reads the whole document and expects the exact error text.
TEST_P(PefDocumentError, NamesPathLineAndMessage) {
  const auto& c = GetParam();
  const std::string text = replace_once(read_fixture(c.fixture), c.from, c.to);
  // An edit whose search text is no longer in the fixture shows up here as an empty text, so the
  // case is reported as stale rather than as a wrong error message.
  ASSERT_FALSE(text.empty()) << "stale case: " << c.from;
  auto document = detect_ubl_document_root(text);
  ASSERT_FALSE(document.has_value());
  EXPECT_EQ(document.error().to_string(), c.error);
}

// The edits add no line breaks, so the expected line numbers are those of the unedited fixtures
// and move when lines are added above the edited place. An unexpected element is reported at its
// own line, stray text at the line of the element around it: after the same closing tag, Item
// gives 52 but text gives 43. "Expected" names the next required child, not the optional ones
// between: a second DeliveryTerms in an invoice is told that LegalMonetaryTotal was expected,
// although PaymentMeans could also follow.
INSTANTIATE_TEST_SUITE_P(
    Roots, PefDocumentError,
    ::testing::Values(
        BrokenCase{"no_id", "ubl/pef_invoice.xml", "<cbc:ID>FV/2025/09/117</cbc:ID>", "",
                   "Invoice (linia 74): oczekiwano elementu ID, a jest IssueDate"},
        BrokenCase{"missing_currency_in_the_total", "ubl/pef_invoice.xml",
                   "<cbc:PayableAmount currencyID=\"PLN\">", "<cbc:PayableAmount>",
                   "Invoice/LegalMonetaryTotal/PayableAmount (linia 135): brak atrybutu currencyID"},
        BrokenCase{"two_delivery_terms_in_an_invoice", "ubl/pef_invoice.xml", "<cac:PaymentMeans>",
                   "<cac:DeliveryTerms/><cac:DeliveryTerms/><cac:PaymentMeans>",
                   "Invoice (linia 112): oczekiwano elementu LegalMonetaryTotal, a jest DeliveryTerms"},
        BrokenCase{"stray_child_before_the_lines", "ubl/pef_invoice.xml", "</cac:LegalMonetaryTotal>",
                   "</cac:LegalMonetaryTotal><cac:X/>", "Invoice (linia 136): oczekiwano elementu InvoiceLine, a jest X"},
        BrokenCase{"due_date_in_a_credit_note", "ubl/pef_credit_note.xml", "<cbc:CreditNoteTypeCode>",
                   "<cbc:DueDate>2025-10-19</cbc:DueDate><cbc:CreditNoteTypeCode>",
                   "CreditNote (linia 58): oczekiwano elementu AccountingSupplierParty, a jest DueDate"},
        BrokenCase{"note_in_a_foreign_namespace", "ubl/pef_credit_note.xml", "<cbc:Note>Zwrot",
                   "<x:Note xmlns:x=\"urn:x\">Zwrot</x:Note><cbc:Note>Zwrot",
                   "CreditNote (linia 59): oczekiwano elementu AccountingSupplierParty, a jest Note"},
        BrokenCase{"invoice_line_in_a_credit_note", "ubl/pef_credit_note.xml", "</cac:LegalMonetaryTotal>",
                   "</cac:LegalMonetaryTotal><cac:InvoiceLine/>",
                   "CreditNote (linia 86): oczekiwano elementu CreditNoteLine, a jest InvoiceLine"},
        BrokenCase{"second_extension_element", "ubl/pef_credit_note.xml", "</pl-cac:CorrectedDocumentData>",
                   "</pl-cac:CorrectedDocumentData><pl-cac:Item/>",
                   "CreditNote/UBLExtensions/UBLExtension[2]/ExtensionContent (linia 52): nieoczekiwany element Item"},
        BrokenCase{"undeclared_prefix_in_extension_content", "ubl/pef_credit_note.xml",
                   "</pl-cac:CorrectedDocumentData>", "</pl-cac:CorrectedDocumentData><abc:Item/>",
                   "linia 52: niepoprawny XML: niezadeklarowany przedrostek przestrzeni nazw abc w elemencie abc:Item"},
        BrokenCase{"text_in_element_only_content", "ubl/pef_invoice.xml", "<cac:LegalMonetaryTotal>",
                   "<cac:LegalMonetaryTotal>tekst",
                   "Invoice/LegalMonetaryTotal (linia 130): nieoczekiwany tekst w elemencie LegalMonetaryTotal"},
        BrokenCase{"text_in_extension_content", "ubl/pef_credit_note.xml", "</pl-cac:CorrectedDocumentData>",
                   "</pl-cac:CorrectedDocumentData>tekst",
                   "CreditNote/UBLExtensions/UBLExtension[2]/ExtensionContent (linia 43): nieoczekiwany tekst w elemencie "
                   "ExtensionContent"},
        BrokenCase{"white_space_before_the_declaration", "ubl/pef_invoice.xml", "<?xml", " <?xml",
                   "linia 1: niepoprawny XML: deklaracja XML nie na początku dokumentu"},
        BrokenCase{"root_without_namespace", "ubl/pef_invoice.xml",
                   "xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\"", "",
                   "linia 2: element główny Invoice zamiast Invoice albo CreditNote (UBL)"}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vestrano::invoice_xml
