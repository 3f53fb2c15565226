// Readers of the UBL aggregates: the Invoice and CreditNote roots of PEF documents.
// Written by tools/ubl_records.py from tools/ubl_records.txt.
#include "invoice_xml/ubl/ubl_reader_engine.hpp"

namespace vestrano::invoice_xml {
using namespace ubl_engine;

// Maps the two document roots, Invoice and CreditNote, onto typed records through one large field
// table each. As with the smaller aggregates, a read_into overload passes its table to
// read_fields, and a read_ubl_ function wraps read_record to return the filled record. Unlike
// those tables, every row here names the namespace of its child element. The two roots share most
// of their children but not their order or their full set, so each keeps a complete table of its
// own and a change to a shared field has to be made in both.
CodecResult<void> read_into(const XmlElement& element, UblInvoice& record) {
  // The 54 rows fall into three namespace groups: UBLExtensions alone in the extension namespace,
  // then 22 simple values from UBLVersionID to BuyerReference in the basic namespace, then 31
  // structured children from InvoicePeriod to InvoiceLine in the aggregate namespace. A new row
  // needs the constant that fits its kind of element, because a matching local name in another UBL
  // namespace is a different element. Members are in snake case while the strings keep the UBL
  // spelling, so profile_execution_id pairs with "ProfileExecutionID" and the string cannot be
  // derived by changing case alone. Four rows differ from 0 and false.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblInvoice, ubl_extensions, "UBLExtensions", 0, false, kUblExtensionNamespace),
      UBL_CHILD(UblInvoice, ubl_version_id, "UBLVersionID", 0, false, kUblBasicNamespace),
      UBL_CHILD(UblInvoice, customization_id, "CustomizationID", 0, false, kUblBasicNamespace),
      UBL_CHILD(UblInvoice, profile_id, "ProfileID", 0, false, kUblBasicNamespace),
      UBL_CHILD(UblInvoice, profile_execution_id, "ProfileExecutionID", 0, false, kUblBasicNamespace),
      UBL_CHILD(UblInvoice, id, "ID", 0, false, kUblBasicNamespace),
      UBL_CHILD(UblInvoice, copy_indicator, "CopyIndicator", 0, false, kUblBasicNamespace),
      UBL_CHILD(UblInvoice, uuid, "UUID", 0, false, kUblBasicNamespace),
      UBL_CHILD(UblInvoice, issue_date, "IssueDate", 0, false, kUblBasicNamespace),
      UBL_CHILD(UblInvoice, issue_time, "IssueTime", 0, false, kUblBasicNamespace),
      UBL_CHILD(UblInvoice, due_date, "DueDate", 0, false, kUblBasicNamespace),
      UBL_CHILD(UblInvoice, invoice_type_code, "InvoiceTypeCode", 0, false, kUblBasicNamespace),
      UBL_CHILD(UblInvoice, note, "Note", 0, false, kUblBasicNamespace),
      UBL_CHILD(UblInvoice, tax_point_date, "TaxPointDate", 0, false, kUblBasicNamespace),
      UBL_CHILD(UblInvoice, document_currency_code, "DocumentCurrencyCode", 0, false, kUblBasicNamespace),
      UBL_CHILD(UblInvoice, tax_currency_code, "TaxCurrencyCode", 0, false, kUblBasicNamespace),
      UBL_CHILD(UblInvoice, pricing_currency_code, "PricingCurrencyCode", 0, false, kUblBasicNamespace),
      UBL_CHILD(UblInvoice, payment_currency_code, "PaymentCurrencyCode", 0, false, kUblBasicNamespace),
      UBL_CHILD(UblInvoice, payment_alternative_currency_code, "PaymentAlternativeCurrencyCode", 0, false, kUblBasicNamespace),
      UBL_CHILD(UblInvoice, accounting_cost_code, "AccountingCostCode", 0, false, kUblBasicNamespace),
      UBL_CHILD(UblInvoice, accounting_cost, "AccountingCost", 0, false, kUblBasicNamespace),
      UBL_CHILD(UblInvoice, line_count_numeric, "LineCountNumeric", 0, false, kUblBasicNamespace),
      UBL_CHILD(UblInvoice, buyer_reference, "BuyerReference", 0, false, kUblBasicNamespace),
      UBL_CHILD(UblInvoice, invoice_period, "InvoicePeriod", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblInvoice, order_reference, "OrderReference", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblInvoice, billing_reference, "BillingReference", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblInvoice, despatch_document_reference, "DespatchDocumentReference", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblInvoice, receipt_document_reference, "ReceiptDocumentReference", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblInvoice, statement_document_reference, "StatementDocumentReference", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblInvoice, originator_document_reference, "OriginatorDocumentReference", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblInvoice, contract_document_reference, "ContractDocumentReference", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblInvoice, additional_document_reference, "AdditionalDocumentReference", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblInvoice, project_reference, "ProjectReference", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblInvoice, signature, "Signature", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblInvoice, accounting_supplier_party, "AccountingSupplierParty", 0, true, kUblAggregateNamespace),
      UBL_CHILD(UblInvoice, accounting_customer_party, "AccountingCustomerParty", 0, true, kUblAggregateNamespace),
      UBL_CHILD(UblInvoice, payee_party, "PayeeParty", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblInvoice, buyer_customer_party, "BuyerCustomerParty", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblInvoice, seller_supplier_party, "SellerSupplierParty", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblInvoice, tax_representative_party, "TaxRepresentativeParty", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblInvoice, delivery, "Delivery", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblInvoice, delivery_terms, "DeliveryTerms", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblInvoice, payment_means, "PaymentMeans", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblInvoice, payment_terms, "PaymentTerms", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblInvoice, prepaid_payment, "PrepaidPayment", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblInvoice, allowance_charge, "AllowanceCharge", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblInvoice, tax_exchange_rate, "TaxExchangeRate", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblInvoice, pricing_exchange_rate, "PricingExchangeRate", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblInvoice, payment_exchange_rate, "PaymentExchangeRate", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblInvoice, payment_alternative_exchange_rate, "PaymentAlternativeExchangeRate", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblInvoice, tax_total, "TaxTotal", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblInvoice, withholding_tax_total, "WithholdingTaxTotal", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblInvoice, legal_monetary_total, "LegalMonetaryTotal", 0, true, kUblAggregateNamespace),
      UBL_CHILD(UblInvoice, invoice_line, "InvoiceLine", 1, false, kUblAggregateNamespace)};
  // Everything specific to an invoice is in the table above; this call supplies only the element,
  // the destination and the rows. The caller gets the engine's success or failure directly, and no
  // check between fields, such as totals against lines, is made in this function.
  return read_fields(element, &record, kFields);
}

// Entry point for an Invoice root. It does not test the element's own name here, so a caller that
// may hold either kind of document has to choose between this function and read_ubl_credit_note.
CodecResult<UblInvoice> read_ubl_invoice(const XmlElement& element) {
  // The explicit template argument is needed because the element says nothing about the record
  // type, and a return type cannot be used to deduce it through this call. It is also what ties
  // the call to the UblInvoice table rather than the credit note one.
  return read_record<UblInvoice>(element);
}

// Works on the same pattern as the invoice overload, but fills an unrelated record type, so an
// invoice field added above does not appear here by itself. Members with equal names, such as
// tax_total, still need a row in each table that names the right record.
CodecResult<void> read_into(const XmlElement& element, UblCreditNote& record) {
  // Has 51 rows: one extension, 21 basic and 29 aggregate. Against the invoice table it drops
  // DueDate, InvoiceTypeCode, ProjectReference, PrepaidPayment, WithholdingTaxTotal and
  // InvoiceLine, and adds CreditNoteTypeCode, DiscrepancyResponse and CreditNoteLine, so 54 - 6 +
  // 3 = 51. Shared rows also move: TaxPointDate comes before the type code, the contract and
  // additional references come before the statement and originator ones, and AllowanceCharge
  // follows the exchange rates. Take care not to align the order with the invoice, since UBL
  // defines a separate child sequence for each document type.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblCreditNote, ubl_extensions, "UBLExtensions", 0, false, kUblExtensionNamespace),
      UBL_CHILD(UblCreditNote, ubl_version_id, "UBLVersionID", 0, false, kUblBasicNamespace),
      UBL_CHILD(UblCreditNote, customization_id, "CustomizationID", 0, false, kUblBasicNamespace),
      UBL_CHILD(UblCreditNote, profile_id, "ProfileID", 0, false, kUblBasicNamespace),
      UBL_CHILD(UblCreditNote, profile_execution_id, "ProfileExecutionID", 0, false, kUblBasicNamespace),
      UBL_CHILD(UblCreditNote, id, "ID", 0, false, kUblBasicNamespace),
      UBL_CHILD(UblCreditNote, copy_indicator, "CopyIndicator", 0, false, kUblBasicNamespace),
      UBL_CHILD(UblCreditNote, uuid, "UUID", 0, false, kUblBasicNamespace),
      UBL_CHILD(UblCreditNote, issue_date, "IssueDate", 0, false, kUblBasicNamespace),
      UBL_CHILD(UblCreditNote, issue_time, "IssueTime", 0, false, kUblBasicNamespace),
      UBL_CHILD(UblCreditNote, tax_point_date, "TaxPointDate", 0, false, kUblBasicNamespace),
      UBL_CHILD(UblCreditNote, credit_note_type_code, "CreditNoteTypeCode", 0, false, kUblBasicNamespace),
      UBL_CHILD(UblCreditNote, note, "Note", 0, false, kUblBasicNamespace),
      UBL_CHILD(UblCreditNote, document_currency_code, "DocumentCurrencyCode", 0, false, kUblBasicNamespace),
      UBL_CHILD(UblCreditNote, tax_currency_code, "TaxCurrencyCode", 0, false, kUblBasicNamespace),
      UBL_CHILD(UblCreditNote, pricing_currency_code, "PricingCurrencyCode", 0, false, kUblBasicNamespace),
      UBL_CHILD(UblCreditNote, payment_currency_code, "PaymentCurrencyCode", 0, false, kUblBasicNamespace),
      UBL_CHILD(UblCreditNote, payment_alternative_currency_code, "PaymentAlternativeCurrencyCode", 0, false, kUblBasicNamespace),
      UBL_CHILD(UblCreditNote, accounting_cost_code, "AccountingCostCode", 0, false, kUblBasicNamespace),
      UBL_CHILD(UblCreditNote, accounting_cost, "AccountingCost", 0, false, kUblBasicNamespace),
      UBL_CHILD(UblCreditNote, line_count_numeric, "LineCountNumeric", 0, false, kUblBasicNamespace),
      UBL_CHILD(UblCreditNote, buyer_reference, "BuyerReference", 0, false, kUblBasicNamespace),
      UBL_CHILD(UblCreditNote, invoice_period, "InvoicePeriod", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblCreditNote, discrepancy_response, "DiscrepancyResponse", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblCreditNote, order_reference, "OrderReference", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblCreditNote, billing_reference, "BillingReference", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblCreditNote, despatch_document_reference, "DespatchDocumentReference", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblCreditNote, receipt_document_reference, "ReceiptDocumentReference", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblCreditNote, contract_document_reference, "ContractDocumentReference", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblCreditNote, additional_document_reference, "AdditionalDocumentReference", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblCreditNote, statement_document_reference, "StatementDocumentReference", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblCreditNote, originator_document_reference, "OriginatorDocumentReference", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblCreditNote, signature, "Signature", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblCreditNote, accounting_supplier_party, "AccountingSupplierParty", 0, true, kUblAggregateNamespace),
      UBL_CHILD(UblCreditNote, accounting_customer_party, "AccountingCustomerParty", 0, true, kUblAggregateNamespace),
      UBL_CHILD(UblCreditNote, payee_party, "PayeeParty", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblCreditNote, buyer_customer_party, "BuyerCustomerParty", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblCreditNote, seller_supplier_party, "SellerSupplierParty", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblCreditNote, tax_representative_party, "TaxRepresentativeParty", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblCreditNote, delivery, "Delivery", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblCreditNote, delivery_terms, "DeliveryTerms", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblCreditNote, payment_means, "PaymentMeans", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblCreditNote, payment_terms, "PaymentTerms", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblCreditNote, tax_exchange_rate, "TaxExchangeRate", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblCreditNote, pricing_exchange_rate, "PricingExchangeRate", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblCreditNote, payment_exchange_rate, "PaymentExchangeRate", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblCreditNote, payment_alternative_exchange_rate, "PaymentAlternativeExchangeRate", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblCreditNote, allowance_charge, "AllowanceCharge", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblCreditNote, tax_total, "TaxTotal", 0, false, kUblAggregateNamespace),
      UBL_CHILD(UblCreditNote, legal_monetary_total, "LegalMonetaryTotal", 0, true, kUblAggregateNamespace),
      UBL_CHILD(UblCreditNote, credit_note_line, "CreditNoteLine", 1, false, kUblAggregateNamespace)};
  // The rows with special settings mirror the invoice: true for AccountingSupplierParty,
  // AccountingCustomerParty and LegalMonetaryTotal, and 1 for the line row, here CreditNoteLine.
  // All of them reach the engine through this one call, so a change to how such rows are treated
  // affects both roots.
  return read_fields(element, &record, kFields);
}

// Counterpart of read_ubl_invoice with a distinct return type, so code handling both documents
// must deal with two record types. The lines are in credit_note_line rather than invoice_line, and
// the type code is in credit_note_type_code.
CodecResult<UblCreditNote> read_ubl_credit_note(const XmlElement& element) {
  // The record comes back inside the CodecResult, so callers need to check the result before using
  // any field. Nothing is cached here, and reading the same element again goes through read_record
  // again.
  return read_record<UblCreditNote>(element);
}

}  // namespace vestrano::invoice_xml
