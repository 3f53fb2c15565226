#pragma once
// The building blocks of the PEF preview shared by its source files: parties, lines,
// taxes and payment, the attached-document, delivery and signature fields,
// and the blocks taken from the Polish extension. Each is a pure conversion
// of the UBL records; values are copied as written and never checked.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "invoice_xml/preview/preview_model.hpp"
#include "invoice_xml/ubl/ubl_extension.hpp"

namespace vestrano::invoice_xml::pef_preview {

// ---------------------------------------------------------------- values

// The text of an optional UBL value.
template <class Value>
std::optional<std::string> value_text(const UblOptional<Value>& value) {
  if (!value) return std::nullopt;
  return value->value;
}

inline InvoicePreviewAmount money(const UblAmount& amount) {
  return InvoicePreviewAmount{amount.value.value, amount.currency_id};
}

inline std::optional<InvoicePreviewAmount> money(const UblOptional<UblAmount>& amount) {
  if (!amount) return std::nullopt;
  return money(*amount);
}

inline std::optional<Decimal> numeric(const UblOptional<UblNumeric>& value) {
  if (!value) return std::nullopt;
  return value->value.value;
}

inline InvoicePreviewQuantity quantity(const UblQuantity& value) {
  return InvoicePreviewQuantity{value.value.value, value.unit_code};
}

// "{schemeID}:{id}", or the identifier alone without a schemeID attribute.
std::string scheme_form(const UblIdentifier& id);

// ---------------------------------------------------------------- parties

InvoicePreviewTaxId classify_preview_tax_id(std::string_view text);
std::vector<std::string> format_ubl_address_lines(const UblAddress& address);
std::vector<std::string> format_pl_ext_address_lines(const PlPostalAddress& address);
// No party gives a party without name, identifier or any list entry.
InvoicePreviewParty build_preview_party(const UblParty* party);
InvoicePreviewParty build_supplier_party_preview(const UblSupplierParty& supplier);
InvoicePreviewParty build_customer_party_preview(const UblCustomerParty& customer);
InvoicePreviewParty build_pl_ext_party_preview(const PlParty& party);

// ---------------------------------------------------------------- lines

// Appends the line and then, depth first, its sub-lines ("2", "2.1", "2.1.1")
// to both lists, which stay parallel.
void build_pef_preview_lines(const UblInvoiceLine& line, const std::string* parent_no,
                             std::vector<InvoicePreviewLine>& lines, std::vector<PefPreviewLineTax>& line_tax);
void build_pef_preview_lines(const UblCreditNoteLine& line, const std::string* parent_no,
                             std::vector<InvoicePreviewLine>& lines, std::vector<PefPreviewLineTax>& line_tax);
InvoicePreviewLine build_pef_gross_line(const PlInvoiceLine& line);
PefPreviewTaxCategory build_pef_tax_category(const UblTaxCategory& category);
PefPreviewAllowanceCharge build_pef_allowance_charge(const UblAllowanceCharge& charge);

// ---------------------------------------------------------------- taxes, periods and payment

PefPreviewTaxTotal build_pef_tax_total(const UblTaxTotal& total);
PefPreviewMonetaryTotal build_pef_monetary_total(const UblMonetaryTotal* total);
PefPreviewPeriod format_pef_period(const UblPeriod& period);
// Nothing when there are no payment means, no payment terms and no due date.
std::optional<InvoicePreviewPayment> build_pef_payment(const UblList<UblPaymentMeans>& means,
                                                       const std::vector<const UblPaymentTerms*>& terms,
                                                       const std::optional<XmlDate>& due_date);
// Nothing for an account without ID.
std::optional<InvoicePreviewBankAccount> build_pef_bank_account(const UblFinancialAccount& account);

// ---------------------------------------------------------------- information fields

// The document reference lists in the order the groups visit them.
using DocumentReferenceLists = std::vector<const UblList<UblDocumentReference>*>;

std::string format_document_reference(const UblDocumentReference& reference);
std::vector<InvoicePreviewField> build_pef_document_fields(const DocumentReferenceLists& lists);
std::vector<InvoicePreviewField> build_pef_delivery_fields(const UblList<UblDelivery>& deliveries);
std::vector<InvoicePreviewField> build_pef_delivery_terms_fields(const std::vector<const UblDeliveryTerms*>& terms);
std::vector<InvoicePreviewField> build_pef_signature_fields(const UblList<UblSignature>& signatures);
// The decoded size of base64 text, "{n} B", counted without decoding.
std::string embedded_object_size(std::string_view base64);

// ---------------------------------------------------------------- Polish extension

// What one pass over the document's extensions found.
struct PefExtensionFindings {
  std::vector<std::pair<InvoicePreviewPartyRole, const PlParty*>> parties;
  const PlAdditionalInvoiceGrossData* gross_data = nullptr;
  const PlDocumentData* corrected_document_data = nullptr;
  const PlInvoiceCorrection* invoice_correction = nullptr;
  const PlDocumentData* original_document_data = nullptr;
  const PlOriginalInvoiceData* original_invoice_data = nullptr;
  std::vector<const PlUtilityConsumptionPoints*> consumption_points;
};

PefExtensionFindings scan_pef_extensions(const UblExtensions* extensions);
std::optional<PefPreviewCorrection> build_pef_correction(const PefExtensionFindings& findings,
                                                         const UblList<UblBillingReference>& billing,
                                                         bool credit_note);
std::optional<PefPreviewGrossView> build_pef_gross_view(const PlAdditionalInvoiceGrossData* gross_data);
std::vector<PefPreviewUtility> build_pef_utilities(const PefExtensionFindings& findings);

}  // namespace vestrano::invoice_xml::pef_preview
