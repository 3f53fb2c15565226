// Readers of the UBL aggregates: invoice and credit note lines.
// Written by tools/ubl_records.py from tools/ubl_records.txt.
#include "invoice_xml/ubl/ubl_reader_engine.hpp"

namespace vestrano::invoice_xml {
using namespace ubl_engine;

// Turns the XML of an invoice line or a credit note line into a typed record. Each kind has a
// table that pairs record members with UBL child element names, and the shared engine walks that
// table. read_into fills a record the caller already holds, while the read_ubl functions take only
// the element and return the record by value inside a CodecResult. The two kinds share nothing but
// the engine, so a child added to one table does not appear in the other. Sums, quantities and
// totals are not checked against each other here.
CodecResult<void> read_into(const XmlElement& element, UblInvoiceLine& record) {
  // The table is a compile-time constant, built once and shared read-only by all calls and
  // threads. The member and the quoted element name are separate arguments, so a wrong string
  // still compiles. Item is the only one of the 28 rows that passes true as the fifth argument. In
  // UBL a SubInvoiceLine has the type of an invoice line, so lines can nest as deep as the
  // document does.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblInvoiceLine, ID, "ID", 0, false, {}),
      UBL_CHILD(UblInvoiceLine, UUID, "UUID", 0, false, {}),
      UBL_CHILD(UblInvoiceLine, Note, "Note", 0, false, {}),
      UBL_CHILD(UblInvoiceLine, InvoicedQuantity, "InvoicedQuantity", 0, false, {}),
      UBL_CHILD(UblInvoiceLine, LineExtensionAmount, "LineExtensionAmount", 0, false, {}),
      UBL_CHILD(UblInvoiceLine, TaxPointDate, "TaxPointDate", 0, false, {}),
      UBL_CHILD(UblInvoiceLine, AccountingCostCode, "AccountingCostCode", 0, false, {}),
      UBL_CHILD(UblInvoiceLine, AccountingCost, "AccountingCost", 0, false, {}),
      UBL_CHILD(UblInvoiceLine, PaymentPurposeCode, "PaymentPurposeCode", 0, false, {}),
      UBL_CHILD(UblInvoiceLine, FreeOfChargeIndicator, "FreeOfChargeIndicator", 0, false, {}),
      UBL_CHILD(UblInvoiceLine, InvoicePeriod, "InvoicePeriod", 0, false, {}),
      UBL_CHILD(UblInvoiceLine, OrderLineReference, "OrderLineReference", 0, false, {}),
      UBL_CHILD(UblInvoiceLine, DespatchLineReference, "DespatchLineReference", 0, false, {}),
      UBL_CHILD(UblInvoiceLine, ReceiptLineReference, "ReceiptLineReference", 0, false, {}),
      UBL_CHILD(UblInvoiceLine, BillingReference, "BillingReference", 0, false, {}),
      UBL_CHILD(UblInvoiceLine, DocumentReference, "DocumentReference", 0, false, {}),
      UBL_CHILD(UblInvoiceLine, PricingReference, "PricingReference", 0, false, {}),
      UBL_CHILD(UblInvoiceLine, OriginatorParty, "OriginatorParty", 0, false, {}),
      UBL_CHILD(UblInvoiceLine, Delivery, "Delivery", 0, false, {}),
      UBL_CHILD(UblInvoiceLine, PaymentTerms, "PaymentTerms", 0, false, {}),
      UBL_CHILD(UblInvoiceLine, AllowanceCharge, "AllowanceCharge", 0, false, {}),
      UBL_CHILD(UblInvoiceLine, TaxTotal, "TaxTotal", 0, false, {}),
      UBL_CHILD(UblInvoiceLine, WithholdingTaxTotal, "WithholdingTaxTotal", 0, false, {}),
      UBL_CHILD(UblInvoiceLine, Item, "Item", 0, true, {}),
      UBL_CHILD(UblInvoiceLine, Price, "Price", 0, false, {}),
      UBL_CHILD(UblInvoiceLine, DeliveryTerms, "DeliveryTerms", 0, false, {}),
      UBL_CHILD(UblInvoiceLine, SubInvoiceLine, "SubInvoiceLine", 0, false, {}),
      UBL_CHILD(UblInvoiceLine, ItemPriceExtension, "ItemPriceExtension", 0, false, {})};
  // FieldSpec is one type for all records, so the table itself does not show which record it
  // belongs to. The first argument of each UBL_CHILD row keeps the two together and must name the
  // type of `record`. The result is returned unchanged, and members already written before a
  // failure are not reset here.
  return read_fields(element, &record, kFields);
}

CodecResult<UblInvoiceLine> read_ubl_invoice_line(const XmlElement& element) {
  // The record type has to be spelled out, because the element alone gives the compiler nothing to
  // deduce it from.
  return read_record<UblInvoiceLine>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblCreditNoteLine& record) {
  // Close to the invoice line table but not a copy of it: CreditedQuantity and SubCreditNoteLine
  // take the place of the invoice names, DiscrepancyResponse is added and WithholdingTaxTotal is
  // absent. TaxTotal comes before AllowanceCharge here, the reverse of the invoice line, and Item
  // passes false where the invoice line passes true.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblCreditNoteLine, ID, "ID", 0, false, {}),
      UBL_CHILD(UblCreditNoteLine, UUID, "UUID", 0, false, {}),
      UBL_CHILD(UblCreditNoteLine, Note, "Note", 0, false, {}),
      UBL_CHILD(UblCreditNoteLine, CreditedQuantity, "CreditedQuantity", 0, false, {}),
      UBL_CHILD(UblCreditNoteLine, LineExtensionAmount, "LineExtensionAmount", 0, false, {}),
      UBL_CHILD(UblCreditNoteLine, TaxPointDate, "TaxPointDate", 0, false, {}),
      UBL_CHILD(UblCreditNoteLine, AccountingCostCode, "AccountingCostCode", 0, false, {}),
      UBL_CHILD(UblCreditNoteLine, AccountingCost, "AccountingCost", 0, false, {}),
      UBL_CHILD(UblCreditNoteLine, PaymentPurposeCode, "PaymentPurposeCode", 0, false, {}),
      UBL_CHILD(UblCreditNoteLine, FreeOfChargeIndicator, "FreeOfChargeIndicator", 0, false, {}),
      UBL_CHILD(UblCreditNoteLine, InvoicePeriod, "InvoicePeriod", 0, false, {}),
      UBL_CHILD(UblCreditNoteLine, OrderLineReference, "OrderLineReference", 0, false, {}),
      UBL_CHILD(UblCreditNoteLine, DiscrepancyResponse, "DiscrepancyResponse", 0, false, {}),
      UBL_CHILD(UblCreditNoteLine, DespatchLineReference, "DespatchLineReference", 0, false, {}),
      UBL_CHILD(UblCreditNoteLine, ReceiptLineReference, "ReceiptLineReference", 0, false, {}),
      UBL_CHILD(UblCreditNoteLine, BillingReference, "BillingReference", 0, false, {}),
      UBL_CHILD(UblCreditNoteLine, DocumentReference, "DocumentReference", 0, false, {}),
      UBL_CHILD(UblCreditNoteLine, PricingReference, "PricingReference", 0, false, {}),
      UBL_CHILD(UblCreditNoteLine, OriginatorParty, "OriginatorParty", 0, false, {}),
      UBL_CHILD(UblCreditNoteLine, Delivery, "Delivery", 0, false, {}),
      UBL_CHILD(UblCreditNoteLine, PaymentTerms, "PaymentTerms", 0, false, {}),
      UBL_CHILD(UblCreditNoteLine, TaxTotal, "TaxTotal", 0, false, {}),
      UBL_CHILD(UblCreditNoteLine, AllowanceCharge, "AllowanceCharge", 0, false, {}),
      UBL_CHILD(UblCreditNoteLine, Item, "Item", 0, false, {}),
      UBL_CHILD(UblCreditNoteLine, Price, "Price", 0, false, {}),
      UBL_CHILD(UblCreditNoteLine, DeliveryTerms, "DeliveryTerms", 0, false, {}),
      UBL_CHILD(UblCreditNoteLine, SubCreditNoteLine, "SubCreditNoteLine", 0, false, {}),
      UBL_CHILD(UblCreditNoteLine, ItemPriceExtension, "ItemPriceExtension", 0, false, {})};
  // No row count is passed beside the table, so a new row needs no second edit in this call.
  return read_fields(element, &record, kFields);
}

CodecResult<UblCreditNoteLine> read_ubl_credit_note_line(const XmlElement& element) {
  return read_record<UblCreditNoteLine>(element);
}

}  // namespace vestrano::invoice_xml
