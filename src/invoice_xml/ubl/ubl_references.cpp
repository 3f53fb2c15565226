// Readers of the UBL aggregates: line, order and billing references.
// Written by tools/ubl_records.py from tools/ubl_records.txt.
#include "invoice_xml/ubl/ubl_reader_engine.hpp"

namespace vestrano::invoice_xml {
using namespace ubl_engine;

CodecResult<UblResponse> read_ubl_response(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblResponse, ReferenceID),
      UBL_FIELD(UblResponse, ResponseCode),
      UBL_FIELD(UblResponse, Description),
      UBL_FIELD(UblResponse, EffectiveDate),
      UBL_FIELD(UblResponse, EffectiveTime),
      UBL_FIELD(UblResponse, Status)};
  return read_record<UblResponse>(element, kFields);
}

CodecResult<UblOrderLineReference> read_ubl_order_line_reference(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblOrderLineReference, LineID),
      UBL_FIELD(UblOrderLineReference, SalesOrderLineID),
      UBL_FIELD(UblOrderLineReference, UUID),
      UBL_FIELD(UblOrderLineReference, LineStatusCode),
      UBL_FIELD(UblOrderLineReference, OrderReference)};
  return read_record<UblOrderLineReference>(element, kFields);
}

CodecResult<UblLineReference> read_ubl_line_reference(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblLineReference, LineID),
      UBL_FIELD(UblLineReference, UUID),
      UBL_FIELD(UblLineReference, LineStatusCode),
      UBL_FIELD(UblLineReference, DocumentReference)};
  return read_record<UblLineReference>(element, kFields);
}

CodecResult<UblOrderReference> read_ubl_order_reference(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblOrderReference, ID),
      UBL_FIELD(UblOrderReference, SalesOrderID),
      UBL_FIELD(UblOrderReference, CopyIndicator),
      UBL_FIELD(UblOrderReference, UUID),
      UBL_FIELD(UblOrderReference, IssueDate),
      UBL_FIELD(UblOrderReference, IssueTime),
      UBL_FIELD(UblOrderReference, CustomerReference),
      UBL_FIELD(UblOrderReference, OrderTypeCode),
      UBL_FIELD(UblOrderReference, DocumentReference)};
  return read_record<UblOrderReference>(element, kFields);
}

CodecResult<UblBillingReference> read_ubl_billing_reference(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblBillingReference, InvoiceDocumentReference),
      UBL_FIELD(UblBillingReference, SelfBilledInvoiceDocumentReference),
      UBL_FIELD(UblBillingReference, CreditNoteDocumentReference),
      UBL_FIELD(UblBillingReference, SelfBilledCreditNoteDocumentReference),
      UBL_FIELD(UblBillingReference, DebitNoteDocumentReference),
      UBL_FIELD(UblBillingReference, ReminderDocumentReference),
      UBL_FIELD(UblBillingReference, AdditionalDocumentReference),
      UBL_FIELD(UblBillingReference, BillingReferenceLine)};
  return read_record<UblBillingReference>(element, kFields);
}

CodecResult<UblBillingReferenceLine> read_ubl_billing_reference_line(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblBillingReferenceLine, ID),
      UBL_FIELD(UblBillingReferenceLine, Amount),
      UBL_FIELD(UblBillingReferenceLine, AllowanceCharge)};
  return read_record<UblBillingReferenceLine>(element, kFields);
}

CodecResult<UblDespatchLine> read_ubl_despatch_line(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblDespatchLine, ID),
      UBL_FIELD(UblDespatchLine, UUID),
      UBL_FIELD(UblDespatchLine, Note),
      UBL_FIELD(UblDespatchLine, LineStatusCode),
      UBL_FIELD(UblDespatchLine, DeliveredQuantity),
      UBL_FIELD(UblDespatchLine, BackorderQuantity),
      UBL_FIELD(UblDespatchLine, BackorderReason),
      UBL_FIELD(UblDespatchLine, OutstandingQuantity),
      UBL_FIELD(UblDespatchLine, OutstandingReason),
      UBL_FIELD(UblDespatchLine, OversupplyQuantity),
      UBL_AT_LEAST(1, UblDespatchLine, OrderLineReference),
      UBL_FIELD(UblDespatchLine, DocumentReference),
      UBL_REQUIRED(UblDespatchLine, Item),
      UBL_FIELD(UblDespatchLine, Shipment)};
  return read_record<UblDespatchLine>(element, kFields);
}

CodecResult<UblReceiptLine> read_ubl_receipt_line(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblReceiptLine, ID),
      UBL_FIELD(UblReceiptLine, UUID),
      UBL_FIELD(UblReceiptLine, Note),
      UBL_FIELD(UblReceiptLine, ReceivedQuantity),
      UBL_FIELD(UblReceiptLine, ShortQuantity),
      UBL_FIELD(UblReceiptLine, ShortageActionCode),
      UBL_FIELD(UblReceiptLine, RejectedQuantity),
      UBL_FIELD(UblReceiptLine, RejectReasonCode),
      UBL_FIELD(UblReceiptLine, RejectReason),
      UBL_FIELD(UblReceiptLine, RejectActionCode),
      UBL_FIELD(UblReceiptLine, QuantityDiscrepancyCode),
      UBL_FIELD(UblReceiptLine, OversupplyQuantity),
      UBL_FIELD(UblReceiptLine, ReceivedDate),
      UBL_FIELD(UblReceiptLine, TimingComplaintCode),
      UBL_FIELD(UblReceiptLine, TimingComplaint),
      UBL_FIELD(UblReceiptLine, OrderLineReference),
      UBL_FIELD(UblReceiptLine, DespatchLineReference),
      UBL_FIELD(UblReceiptLine, DocumentReference),
      UBL_FIELD(UblReceiptLine, Item),
      UBL_FIELD(UblReceiptLine, Shipment)};
  return read_record<UblReceiptLine>(element, kFields);
}

}  // namespace vestrano::invoice_xml
