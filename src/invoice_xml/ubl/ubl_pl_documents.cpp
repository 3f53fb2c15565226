// Readers of the UBL aggregates: Polish extension: document data, corrections, totals and additional invoice data.
// Written by tools/ubl_records.py from tools/ubl_records.txt.
#include "invoice_xml/ubl/ubl_reader_engine.hpp"

namespace vestrano::invoice_xml {
using namespace ubl_engine;

// Reads the document-level parts of the Polish invoice extension: the document data, two sets of
// correction totals, monetary totals and extra invoice data. Tables of children are applied by
// read_fields, and named readers return whole records through read_record. Unlike plain UBL tables
// that pass {}, the rows here name a namespace, because the extension reuses UBL element names in
// namespaces of its own. Several reader names do not match the record they return, so the return
// type is the reliable guide.
CodecResult<void> read_into(const XmlElement& element, PlDocumentData& record) {
  // This table mixes three namespaces. Plain values such as IssueDate use kUblBasicNamespace, and
  // InvoicePeriod, Delivery, PaymentMeans and PaymentTerms use kUblAggregateNamespace, but the two
  // parties and InvoiceLine use kPlAggregateNamespace. The namespace therefore has to be checked
  // row by row. InvoicePeriod shows why: here it belongs to UBL, while PlInvoiceLine takes the
  // element of the same name from the Polish namespace.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(PlDocumentData, id, "ID", 0, false, kUblBasicNamespace),
      UBL_CHILD(PlDocumentData, issue_date, "IssueDate", 0, false, kUblBasicNamespace),
      UBL_CHILD(PlDocumentData, due_date, "DueDate", 0, false, kUblBasicNamespace),
      UBL_CHILD(PlDocumentData, note, "Note", 0, false, kUblBasicNamespace),
      UBL_CHILD(PlDocumentData, tax_point_date, "TaxPointDate", 0, false, kUblBasicNamespace),
      UBL_CHILD(PlDocumentData, invoice_period, "InvoicePeriod", 0, false, kUblAggregateNamespace),
      UBL_CHILD(PlDocumentData, accounting_supplier_party, "AccountingSupplierParty", 0, false, kPlAggregateNamespace),
      UBL_CHILD(PlDocumentData, accounting_customer_party, "AccountingCustomerParty", 0, false, kPlAggregateNamespace),
      UBL_CHILD(PlDocumentData, delivery, "Delivery", 0, false, kUblAggregateNamespace),
      UBL_CHILD(PlDocumentData, payment_means, "PaymentMeans", 0, false, kUblAggregateNamespace),
      UBL_CHILD(PlDocumentData, payment_terms, "PaymentTerms", 0, false, kUblAggregateNamespace),
      UBL_CHILD(PlDocumentData, invoice_line, "InvoiceLine", 0, false, kPlAggregateNamespace)};
  return read_fields(element, &record, kFields);
}

CodecResult<PlDocumentData> read_pl_ext_document_data(const XmlElement& element) {
  return read_record<PlDocumentData>(element);
}

CodecResult<void> read_into(const XmlElement& element, PlInvoiceCorrection& record) {
  // TaxTotal passes 1 where its neighbours pass 0, and LegalMonetaryTotal passes true where they
  // pass false. These differences reach read_fields through the table, so they must survive when
  // rows are reordered or copied.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(PlInvoiceCorrection, additional_invoice_gross_data, "AdditionalInvoiceGrossData", 0, false, kPlAggregateNamespace),
      UBL_CHILD(PlInvoiceCorrection, allowance_charge, "AllowanceCharge", 0, false, kPlAggregateNamespace),
      UBL_CHILD(PlInvoiceCorrection, tax_total, "TaxTotal", 1, false, kPlAggregateNamespace),
      UBL_CHILD(PlInvoiceCorrection, legal_monetary_total, "LegalMonetaryTotal", 0, true, kPlAggregateNamespace)};
  return read_fields(element, &record, kFields);
}

// Despite its name, this reader returns a PlInvoiceCorrection. Its counterpart that also covers
// invoice lines returns PlOriginalInvoiceData.
CodecResult<PlInvoiceCorrection> read_pl_ext_additional_totals(const XmlElement& element) {
  return read_record<PlInvoiceCorrection>(element);
}

CodecResult<void> read_into(const XmlElement& element, PlOriginalInvoiceData& record) {
  // The first four rows match those of PlInvoiceCorrection, and InvoiceLine is added at the end.
  // The tables are separate, so a change to the shared totals has to be made in both for the two
  // records to stay alike.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(PlOriginalInvoiceData, additional_invoice_gross_data, "AdditionalInvoiceGrossData", 0, false, kPlAggregateNamespace),
      UBL_CHILD(PlOriginalInvoiceData, allowance_charge, "AllowanceCharge", 0, false, kPlAggregateNamespace),
      UBL_CHILD(PlOriginalInvoiceData, tax_total, "TaxTotal", 1, false, kPlAggregateNamespace),
      UBL_CHILD(PlOriginalInvoiceData, legal_monetary_total, "LegalMonetaryTotal", 0, true, kPlAggregateNamespace),
      UBL_CHILD(PlOriginalInvoiceData, invoice_line, "InvoiceLine", 1, false, kPlAggregateNamespace)};
  return read_fields(element, &record, kFields);
}

CodecResult<PlOriginalInvoiceData> read_pl_ext_additional_totals_with_lines(const XmlElement& element) {
  return read_record<PlOriginalInvoiceData>(element);
}

// All eight amounts come from kPlBasicNamespace, so a UBL amount with the same local name is a
// different element. The amounts are read one by one; no sum is worked out or compared here, for
// example PayableAmount against TaxInclusiveAmount and PrepaidAmount.
CodecResult<void> read_into(const XmlElement& element, PlMonetaryTotal& record) {
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(PlMonetaryTotal, line_extension_amount, "LineExtensionAmount", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlMonetaryTotal, tax_exclusive_amount, "TaxExclusiveAmount", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlMonetaryTotal, tax_inclusive_amount, "TaxInclusiveAmount", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlMonetaryTotal, allowance_total_amount, "AllowanceTotalAmount", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlMonetaryTotal, charge_total_amount, "ChargeTotalAmount", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlMonetaryTotal, prepaid_amount, "PrepaidAmount", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlMonetaryTotal, payable_rounding_amount, "PayableRoundingAmount", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlMonetaryTotal, payable_amount, "PayableAmount", 0, false, kPlBasicNamespace)};
  return read_fields(element, &record, kFields);
}

CodecResult<PlMonetaryTotal> read_pl_ext_monetary_total(const XmlElement& element) {
  return read_record<PlMonetaryTotal>(element);
}

CodecResult<void> read_into(const XmlElement& element, PlAdditionalInvoiceGrossData& record) {
  // CalculationMethod is the only simple value, hence the only row with kPlBasicNamespace.
  // TaxTotal passes 0 here but 1 in the two correction tables, so rows for the same element are
  // not interchangeable between records.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(PlAdditionalInvoiceGrossData, calculation_method, "CalculationMethod", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlAdditionalInvoiceGrossData, allowance_charge, "AllowanceCharge", 0, false, kPlAggregateNamespace),
      UBL_CHILD(PlAdditionalInvoiceGrossData, tax_total, "TaxTotal", 0, false, kPlAggregateNamespace),
      UBL_CHILD(PlAdditionalInvoiceGrossData, invoice_line, "InvoiceLine", 1, false, kPlAggregateNamespace)};
  return read_fields(element, &record, kFields);
}

CodecResult<PlAdditionalInvoiceGrossData> read_pl_ext_invoice_gross_data(const XmlElement& element) {
  return read_record<PlAdditionalInvoiceGrossData>(element);
}

// The record holds nothing but invoice lines. Its row passes 1, as in PlOriginalInvoiceData and
// PlAdditionalInvoiceGrossData, whereas InvoiceLine in PlDocumentData passes 0.
CodecResult<void> read_into(const XmlElement& element, PlAdditionalInvoiceDataNetto& record) {
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(PlAdditionalInvoiceDataNetto, invoice_line, "InvoiceLine", 1, false, kPlAggregateNamespace)};
  return read_fields(element, &record, kFields);
}

CodecResult<PlAdditionalInvoiceDataNetto> read_pl_ext_invoice_line_list(const XmlElement& element) {
  return read_record<PlAdditionalInvoiceDataNetto>(element);
}

}  // namespace vestrano::invoice_xml
