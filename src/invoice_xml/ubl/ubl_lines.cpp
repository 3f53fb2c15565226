// Readers of the UBL aggregates: invoice and credit note lines.
// Written by tools/ubl_records.py from tools/ubl_records.txt.
#include "invoice_xml/ubl/ubl_reader_engine.hpp"

namespace vestrano::invoice_xml {
using namespace ubl_engine;

CodecResult<UblInvoiceLine> read_ubl_invoice_line(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblInvoiceLine, ID),
      UBL_FIELD(UblInvoiceLine, UUID),
      UBL_FIELD(UblInvoiceLine, Note),
      UBL_FIELD(UblInvoiceLine, InvoicedQuantity),
      UBL_FIELD(UblInvoiceLine, LineExtensionAmount),
      UBL_FIELD(UblInvoiceLine, TaxPointDate),
      UBL_FIELD(UblInvoiceLine, AccountingCostCode),
      UBL_FIELD(UblInvoiceLine, AccountingCost),
      UBL_FIELD(UblInvoiceLine, PaymentPurposeCode),
      UBL_FIELD(UblInvoiceLine, FreeOfChargeIndicator),
      UBL_FIELD(UblInvoiceLine, InvoicePeriod),
      UBL_FIELD(UblInvoiceLine, OrderLineReference),
      UBL_FIELD(UblInvoiceLine, DespatchLineReference),
      UBL_FIELD(UblInvoiceLine, ReceiptLineReference),
      UBL_FIELD(UblInvoiceLine, BillingReference),
      UBL_FIELD(UblInvoiceLine, DocumentReference),
      UBL_FIELD(UblInvoiceLine, PricingReference),
      UBL_FIELD(UblInvoiceLine, OriginatorParty),
      UBL_FIELD(UblInvoiceLine, Delivery),
      UBL_FIELD(UblInvoiceLine, PaymentTerms),
      UBL_FIELD(UblInvoiceLine, AllowanceCharge),
      UBL_FIELD(UblInvoiceLine, TaxTotal),
      UBL_FIELD(UblInvoiceLine, WithholdingTaxTotal),
      UBL_REQUIRED(UblInvoiceLine, Item),
      UBL_FIELD(UblInvoiceLine, Price),
      UBL_FIELD(UblInvoiceLine, DeliveryTerms),
      UBL_FIELD(UblInvoiceLine, SubInvoiceLine),
      UBL_FIELD(UblInvoiceLine, ItemPriceExtension)};
  return read_record<UblInvoiceLine>(element, kFields);
}

CodecResult<UblCreditNoteLine> read_ubl_credit_note_line(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblCreditNoteLine, ID),
      UBL_FIELD(UblCreditNoteLine, UUID),
      UBL_FIELD(UblCreditNoteLine, Note),
      UBL_FIELD(UblCreditNoteLine, CreditedQuantity),
      UBL_FIELD(UblCreditNoteLine, LineExtensionAmount),
      UBL_FIELD(UblCreditNoteLine, TaxPointDate),
      UBL_FIELD(UblCreditNoteLine, AccountingCostCode),
      UBL_FIELD(UblCreditNoteLine, AccountingCost),
      UBL_FIELD(UblCreditNoteLine, PaymentPurposeCode),
      UBL_FIELD(UblCreditNoteLine, FreeOfChargeIndicator),
      UBL_FIELD(UblCreditNoteLine, InvoicePeriod),
      UBL_FIELD(UblCreditNoteLine, OrderLineReference),
      UBL_FIELD(UblCreditNoteLine, DiscrepancyResponse),
      UBL_FIELD(UblCreditNoteLine, DespatchLineReference),
      UBL_FIELD(UblCreditNoteLine, ReceiptLineReference),
      UBL_FIELD(UblCreditNoteLine, BillingReference),
      UBL_FIELD(UblCreditNoteLine, DocumentReference),
      UBL_FIELD(UblCreditNoteLine, PricingReference),
      UBL_FIELD(UblCreditNoteLine, OriginatorParty),
      UBL_FIELD(UblCreditNoteLine, Delivery),
      UBL_FIELD(UblCreditNoteLine, PaymentTerms),
      UBL_FIELD(UblCreditNoteLine, TaxTotal),
      UBL_FIELD(UblCreditNoteLine, AllowanceCharge),
      UBL_FIELD(UblCreditNoteLine, Item),
      UBL_FIELD(UblCreditNoteLine, Price),
      UBL_FIELD(UblCreditNoteLine, DeliveryTerms),
      UBL_FIELD(UblCreditNoteLine, SubCreditNoteLine),
      UBL_FIELD(UblCreditNoteLine, ItemPriceExtension)};
  return read_record<UblCreditNoteLine>(element, kFields);
}

}  // namespace vestrano::invoice_xml
