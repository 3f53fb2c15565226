// Readers of the UBL aggregates: line, order and billing references.
// Written by tools/ubl_records.py from tools/ubl_records.txt.
#include "invoice_xml/ubl/ubl_reader_engine.hpp"

namespace vestrano::invoice_xml {
using namespace ubl_engine;

// Maps UBL line, order and billing reference elements onto typed records, with one field table per
// record and no parsing logic of its own. A read_into overload holds the table, pairing record
// members with XML child names, and passes it with the element and the record's address to
// read_fields. The matching read_ubl_ function goes through read_record for the same type and
// returns the record by value inside a CodecResult. No state is kept between calls, so the readers
// can be called in any order.
CodecResult<void> read_into(const XmlElement& element, UblResponse& record) {
  // Being static constexpr, the table is a compile-time constant shared by all calls, so no call
  // rebuilds it. Each row repeats the record type, which must match the record parameter because
  // read_fields is handed that object's address. The last argument is empty in this row and in the
  // rows of the other line and reference records, while the invoice and credit note tables name a
  // namespace constant there.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblResponse, ReferenceID, "ReferenceID", 0, false, {}),
      UBL_CHILD(UblResponse, ResponseCode, "ResponseCode", 0, false, {}),
      UBL_CHILD(UblResponse, Description, "Description", 0, false, {}),
      UBL_CHILD(UblResponse, EffectiveDate, "EffectiveDate", 0, false, {}),
      UBL_CHILD(UblResponse, EffectiveTime, "EffectiveTime", 0, false, {}),
      UBL_CHILD(UblResponse, Status, "Status", 0, false, {})};
  // The result goes back untouched, so a failure reported by read_fields reaches the caller as it
  // is, with nothing added about which record was being read.
  return read_fields(element, &record, kFields);
}

CodecResult<UblResponse> read_ubl_response(const XmlElement& element) {
  return read_record<UblResponse>(element);
}

// Overload resolution on the second parameter picks this table, so a new record type needs its own
// read_into overload rather than a branch in an existing one.
CodecResult<void> read_into(const XmlElement& element, UblOrderLineReference& record) {
  // LineID and SalesOrderLineID are separate rows feeding separate members, so the two line
  // numbers are not merged or substituted for one another here. OrderReference is itself an
  // aggregate with its own table further down.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblOrderLineReference, LineID, "LineID", 0, false, {}),
      UBL_CHILD(UblOrderLineReference, SalesOrderLineID, "SalesOrderLineID", 0, false, {}),
      UBL_CHILD(UblOrderLineReference, UUID, "UUID", 0, false, {}),
      UBL_CHILD(UblOrderLineReference, LineStatusCode, "LineStatusCode", 0, false, {}),
      UBL_CHILD(UblOrderLineReference, OrderReference, "OrderReference", 0, false, {})};
  return read_fields(element, &record, kFields);
}

// Gives callers a plain function to call, with the record type fixed here instead of at the call
// site.
CodecResult<UblOrderLineReference> read_ubl_order_line_reference(const XmlElement& element) {
  return read_record<UblOrderLineReference>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblLineReference& record) {
  // Differs from the order line table in two ways: there is no SalesOrderLineID, and the parent is
  // reached through DocumentReference instead of OrderReference. The two records are therefore not
  // interchangeable, although LineID, UUID and LineStatusCode appear in both.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblLineReference, LineID, "LineID", 0, false, {}),
      UBL_CHILD(UblLineReference, UUID, "UUID", 0, false, {}),
      UBL_CHILD(UblLineReference, LineStatusCode, "LineStatusCode", 0, false, {}),
      UBL_CHILD(UblLineReference, DocumentReference, "DocumentReference", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblLineReference> read_ubl_line_reference(const XmlElement& element) {
  return read_record<UblLineReference>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblOrderReference& record) {
  // Members carry exactly the XML child's name, so the ID member pairs with "ID" and IssueDate
  // with "IssueDate". The string is still written out separately, so renaming a member does not
  // change which element name the row holds.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblOrderReference, ID, "ID", 0, false, {}),
      UBL_CHILD(UblOrderReference, SalesOrderID, "SalesOrderID", 0, false, {}),
      UBL_CHILD(UblOrderReference, CopyIndicator, "CopyIndicator", 0, false, {}),
      UBL_CHILD(UblOrderReference, UUID, "UUID", 0, false, {}),
      UBL_CHILD(UblOrderReference, IssueDate, "IssueDate", 0, false, {}),
      UBL_CHILD(UblOrderReference, IssueTime, "IssueTime", 0, false, {}),
      UBL_CHILD(UblOrderReference, CustomerReference, "CustomerReference", 0, false, {}),
      UBL_CHILD(UblOrderReference, OrderTypeCode, "OrderTypeCode", 0, false, {}),
      UBL_CHILD(UblOrderReference, DocumentReference, "DocumentReference", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblOrderReference> read_ubl_order_reference(const XmlElement& element) {
  return read_record<UblOrderReference>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblBillingReference& record) {
  // Seven of the eight rows are document references told apart only by element name, so a swapped
  // string would put, for example, a credit note reference in the debit note member. The eighth,
  // BillingReferenceLine, has the name of the aggregate whose table comes next.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblBillingReference, InvoiceDocumentReference, "InvoiceDocumentReference", 0, false, {}),
      UBL_CHILD(UblBillingReference, SelfBilledInvoiceDocumentReference, "SelfBilledInvoiceDocumentReference", 0, false, {}),
      UBL_CHILD(UblBillingReference, CreditNoteDocumentReference, "CreditNoteDocumentReference", 0, false, {}),
      UBL_CHILD(UblBillingReference, SelfBilledCreditNoteDocumentReference, "SelfBilledCreditNoteDocumentReference", 0, false, {}),
      UBL_CHILD(UblBillingReference, DebitNoteDocumentReference, "DebitNoteDocumentReference", 0, false, {}),
      UBL_CHILD(UblBillingReference, ReminderDocumentReference, "ReminderDocumentReference", 0, false, {}),
      UBL_CHILD(UblBillingReference, AdditionalDocumentReference, "AdditionalDocumentReference", 0, false, {}),
      UBL_CHILD(UblBillingReference, BillingReferenceLine, "BillingReferenceLine", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblBillingReference> read_ubl_billing_reference(const XmlElement& element) {
  return read_record<UblBillingReference>(element);
}

// Handles the line level of a billing reference: an ID, an Amount and AllowanceCharge, with no
// reference back to the document, which belongs to the enclosing UblBillingReference.
CodecResult<void> read_into(const XmlElement& element, UblBillingReferenceLine& record) {
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblBillingReferenceLine, ID, "ID", 0, false, {}),
      UBL_CHILD(UblBillingReferenceLine, Amount, "Amount", 0, false, {}),
      UBL_CHILD(UblBillingReferenceLine, AllowanceCharge, "AllowanceCharge", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblBillingReferenceLine> read_ubl_billing_reference_line(const XmlElement& element) {
  return read_record<UblBillingReferenceLine>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblDespatchLine& record) {
  // Two rows depart from the 0 and false used elsewhere in this table: OrderLineReference has 1 as
  // its fourth argument and Item has true as its fifth. Keep both when reordering or copying rows,
  // since they are passed to the engine along with the names.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblDespatchLine, ID, "ID", 0, false, {}),
      UBL_CHILD(UblDespatchLine, UUID, "UUID", 0, false, {}),
      UBL_CHILD(UblDespatchLine, Note, "Note", 0, false, {}),
      UBL_CHILD(UblDespatchLine, LineStatusCode, "LineStatusCode", 0, false, {}),
      UBL_CHILD(UblDespatchLine, DeliveredQuantity, "DeliveredQuantity", 0, false, {}),
      UBL_CHILD(UblDespatchLine, BackorderQuantity, "BackorderQuantity", 0, false, {}),
      UBL_CHILD(UblDespatchLine, BackorderReason, "BackorderReason", 0, false, {}),
      UBL_CHILD(UblDespatchLine, OutstandingQuantity, "OutstandingQuantity", 0, false, {}),
      UBL_CHILD(UblDespatchLine, OutstandingReason, "OutstandingReason", 0, false, {}),
      UBL_CHILD(UblDespatchLine, OversupplyQuantity, "OversupplyQuantity", 0, false, {}),
      UBL_CHILD(UblDespatchLine, OrderLineReference, "OrderLineReference", 1, false, {}),
      UBL_CHILD(UblDespatchLine, DocumentReference, "DocumentReference", 0, false, {}),
      UBL_CHILD(UblDespatchLine, Item, "Item", 0, true, {}),
      UBL_CHILD(UblDespatchLine, Shipment, "Shipment", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblDespatchLine> read_ubl_despatch_line(const XmlElement& element) {
  return read_record<UblDespatchLine>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblReceiptLine& record) {
  // Shares names such as OrderLineReference, Item and OversupplyQuantity with the despatch line,
  // but here every row has 0 and false. Copying those rows from UblDespatchLine would bring over
  // its different settings as well as the wrong record type. DespatchLineReference links back to
  // the despatch side, and there is no LineStatusCode row.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblReceiptLine, ID, "ID", 0, false, {}),
      UBL_CHILD(UblReceiptLine, UUID, "UUID", 0, false, {}),
      UBL_CHILD(UblReceiptLine, Note, "Note", 0, false, {}),
      UBL_CHILD(UblReceiptLine, ReceivedQuantity, "ReceivedQuantity", 0, false, {}),
      UBL_CHILD(UblReceiptLine, ShortQuantity, "ShortQuantity", 0, false, {}),
      UBL_CHILD(UblReceiptLine, ShortageActionCode, "ShortageActionCode", 0, false, {}),
      UBL_CHILD(UblReceiptLine, RejectedQuantity, "RejectedQuantity", 0, false, {}),
      UBL_CHILD(UblReceiptLine, RejectReasonCode, "RejectReasonCode", 0, false, {}),
      UBL_CHILD(UblReceiptLine, RejectReason, "RejectReason", 0, false, {}),
      UBL_CHILD(UblReceiptLine, RejectActionCode, "RejectActionCode", 0, false, {}),
      UBL_CHILD(UblReceiptLine, QuantityDiscrepancyCode, "QuantityDiscrepancyCode", 0, false, {}),
      UBL_CHILD(UblReceiptLine, OversupplyQuantity, "OversupplyQuantity", 0, false, {}),
      UBL_CHILD(UblReceiptLine, ReceivedDate, "ReceivedDate", 0, false, {}),
      UBL_CHILD(UblReceiptLine, TimingComplaintCode, "TimingComplaintCode", 0, false, {}),
      UBL_CHILD(UblReceiptLine, TimingComplaint, "TimingComplaint", 0, false, {}),
      UBL_CHILD(UblReceiptLine, OrderLineReference, "OrderLineReference", 0, false, {}),
      UBL_CHILD(UblReceiptLine, DespatchLineReference, "DespatchLineReference", 0, false, {}),
      UBL_CHILD(UblReceiptLine, DocumentReference, "DocumentReference", 0, false, {}),
      UBL_CHILD(UblReceiptLine, Item, "Item", 0, false, {}),
      UBL_CHILD(UblReceiptLine, Shipment, "Shipment", 0, false, {})};
  // No row count is passed along with the table, so adding or removing a row needs no second edit
  // in this function.
  return read_fields(element, &record, kFields);
}

CodecResult<UblReceiptLine> read_ubl_receipt_line(const XmlElement& element) {
  return read_record<UblReceiptLine>(element);
}

}  // namespace vestrano::invoice_xml
