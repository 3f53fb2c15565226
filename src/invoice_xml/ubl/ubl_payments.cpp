// Readers of the UBL aggregates: payment means, accounts and payments.
// Written by tools/ubl_records.py from tools/ubl_records.txt.
#include "invoice_xml/ubl/ubl_reader_engine.hpp"

namespace vestrano::invoice_xml {
using namespace ubl_engine;

// Turns XML elements with UBL payment data into typed records, driven by tables instead of
// hand-written parsing. Each record has two functions. A read_into overload lists the children in
// a constant table and has read_fields apply it to a record the caller owns, while a reader with
// its own name goes through read_record and returns the record inside a CodecResult. Nothing here
// keeps state that changes between calls, so the functions can be used in any order. The outcome
// travels back in the returned CodecResult.
CodecResult<void> read_into(const XmlElement& element, UblPaymentMeans& record) {
  // The table is a compile-time constant, so a call spends nothing on building it, and being local
  // to the function it lets each read_into reuse the name kFields. A row ties a member of the
  // record to the name of a child element. Both are spelled alike in this file, but the quoted
  // text is the XML side and must keep its exact case, since XML names are case-sensitive.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblPaymentMeans, ID, "ID", 0, false, {}),
      UBL_CHILD(UblPaymentMeans, PaymentMeansCode, "PaymentMeansCode", 0, false, {}),
      UBL_CHILD(UblPaymentMeans, PaymentDueDate, "PaymentDueDate", 0, false, {}),
      UBL_CHILD(UblPaymentMeans, PaymentChannelCode, "PaymentChannelCode", 0, false, {}),
      UBL_CHILD(UblPaymentMeans, InstructionID, "InstructionID", 0, false, {}),
      UBL_CHILD(UblPaymentMeans, InstructionNote, "InstructionNote", 0, false, {}),
      UBL_CHILD(UblPaymentMeans, PaymentID, "PaymentID", 0, false, {}),
      UBL_CHILD(UblPaymentMeans, CardAccount, "CardAccount", 0, false, {}),
      UBL_CHILD(UblPaymentMeans, PayerFinancialAccount, "PayerFinancialAccount", 0, false, {}),
      UBL_CHILD(UblPaymentMeans, PayeeFinancialAccount, "PayeeFinancialAccount", 0, false, {}),
      UBL_CHILD(UblPaymentMeans, CreditAccount, "CreditAccount", 0, false, {}),
      UBL_CHILD(UblPaymentMeans, PaymentMandate, "PaymentMandate", 0, false, {}),
      UBL_CHILD(UblPaymentMeans, TradeFinancing, "TradeFinancing", 0, false, {})};
  // The table is passed without a separate count, so a row can be added or dropped with no second
  // edit here. The record goes in as the caller left it, with nothing cleared first, and the
  // result is handed back unchanged.
  return read_fields(element, &record, kFields);
}

// The record type is spelled out as a template argument because the only function argument is an
// XmlElement, from which the compiler could not deduce it.
CodecResult<UblPaymentMeans> read_ubl_payment_means(const XmlElement& element) {
  return read_record<UblPaymentMeans>(element);
}

// Overloads of read_into differ only in the type of the second parameter, so that type alone
// decides which table is applied. A filled UblCardAccount can hold the card number and CV2ID,
// which matters wherever the record is logged or stored.
CodecResult<void> read_into(const XmlElement& element, UblCardAccount& record) {
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblCardAccount, PrimaryAccountNumberID, "PrimaryAccountNumberID", 0, false, {}),
      UBL_CHILD(UblCardAccount, NetworkID, "NetworkID", 0, false, {}),
      UBL_CHILD(UblCardAccount, CardTypeCode, "CardTypeCode", 0, false, {}),
      UBL_CHILD(UblCardAccount, ValidityStartDate, "ValidityStartDate", 0, false, {}),
      UBL_CHILD(UblCardAccount, ExpiryDate, "ExpiryDate", 0, false, {}),
      UBL_CHILD(UblCardAccount, IssuerID, "IssuerID", 0, false, {}),
      UBL_CHILD(UblCardAccount, IssueNumberID, "IssueNumberID", 0, false, {}),
      UBL_CHILD(UblCardAccount, CV2ID, "CV2ID", 0, false, {}),
      UBL_CHILD(UblCardAccount, CardChipCode, "CardChipCode", 0, false, {}),
      UBL_CHILD(UblCardAccount, ChipApplicationID, "ChipApplicationID", 0, false, {}),
      UBL_CHILD(UblCardAccount, HolderName, "HolderName", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblCardAccount> read_ubl_card_account(const XmlElement& element) {
  return read_record<UblCardAccount>(element);
}

// The account number sits one level below the payment means: that table lists CreditAccount, and
// AccountID is then a child of the CreditAccount element. A single row still takes the same table
// route as the larger records.
CodecResult<void> read_into(const XmlElement& element, UblCreditAccount& record) {
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblCreditAccount, AccountID, "AccountID", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblCreditAccount> read_ubl_credit_account(const XmlElement& element) {
  return read_record<UblCreditAccount>(element);
}

// ValidityPeriod and PaymentReversalPeriod are both periods in UBL, told apart by element name
// alone, so swapping the two names would still compile. PayerFinancialAccount is also listed for
// UblPaymentMeans, but that is a separate row on a separate record, and a change to one does not
// reach the other.
CodecResult<void> read_into(const XmlElement& element, UblPaymentMandate& record) {
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblPaymentMandate, ID, "ID", 0, false, {}),
      UBL_CHILD(UblPaymentMandate, MandateTypeCode, "MandateTypeCode", 0, false, {}),
      UBL_CHILD(UblPaymentMandate, MaximumPaymentInstructionsNumeric, "MaximumPaymentInstructionsNumeric", 0, false, {}),
      UBL_CHILD(UblPaymentMandate, MaximumPaidAmount, "MaximumPaidAmount", 0, false, {}),
      UBL_CHILD(UblPaymentMandate, SignatureID, "SignatureID", 0, false, {}),
      UBL_CHILD(UblPaymentMandate, PayerParty, "PayerParty", 0, false, {}),
      UBL_CHILD(UblPaymentMandate, PayerFinancialAccount, "PayerFinancialAccount", 0, false, {}),
      UBL_CHILD(UblPaymentMandate, ValidityPeriod, "ValidityPeriod", 0, false, {}),
      UBL_CHILD(UblPaymentMandate, PaymentReversalPeriod, "PaymentReversalPeriod", 0, false, {}),
      UBL_CHILD(UblPaymentMandate, Clause, "Clause", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblPaymentMandate> read_ubl_payment_mandate(const XmlElement& element) {
  return read_record<UblPaymentMandate>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblTradeFinancing& record) {
  // FinancingParty is the only row in this file that passes true. Replacing it with a copy of a
  // neighbouring row would change what read_fields is given without any compile error to show it.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblTradeFinancing, ID, "ID", 0, false, {}),
      UBL_CHILD(UblTradeFinancing, FinancingInstrumentCode, "FinancingInstrumentCode", 0, false, {}),
      UBL_CHILD(UblTradeFinancing, ContractDocumentReference, "ContractDocumentReference", 0, false, {}),
      UBL_CHILD(UblTradeFinancing, DocumentReference, "DocumentReference", 0, false, {}),
      UBL_CHILD(UblTradeFinancing, FinancingParty, "FinancingParty", 0, true, {}),
      UBL_CHILD(UblTradeFinancing, FinancingFinancialAccount, "FinancingFinancialAccount", 0, false, {}),
      UBL_CHILD(UblTradeFinancing, Clause, "Clause", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblTradeFinancing> read_ubl_trade_financing(const XmlElement& element) {
  return read_record<UblTradeFinancing>(element);
}

// The name of the element itself is not looked at in this function, only its children are listed.
// That suits UBL, where one account structure appears under role names such as
// PayerFinancialAccount, PayeeFinancialAccount and FinancingFinancialAccount.
CodecResult<void> read_into(const XmlElement& element, UblFinancialAccount& record) {
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblFinancialAccount, ID, "ID", 0, false, {}),
      UBL_CHILD(UblFinancialAccount, Name, "Name", 0, false, {}),
      UBL_CHILD(UblFinancialAccount, AliasName, "AliasName", 0, false, {}),
      UBL_CHILD(UblFinancialAccount, AccountTypeCode, "AccountTypeCode", 0, false, {}),
      UBL_CHILD(UblFinancialAccount, AccountFormatCode, "AccountFormatCode", 0, false, {}),
      UBL_CHILD(UblFinancialAccount, CurrencyCode, "CurrencyCode", 0, false, {}),
      UBL_CHILD(UblFinancialAccount, PaymentNote, "PaymentNote", 0, false, {}),
      UBL_CHILD(UblFinancialAccount, FinancialInstitutionBranch, "FinancialInstitutionBranch", 0, false, {}),
      UBL_CHILD(UblFinancialAccount, Country, "Country", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblFinancialAccount> read_ubl_financial_account(const XmlElement& element) {
  return read_record<UblFinancialAccount>(element);
}

// ID and Name recur at three nested levels: the financial account, its FinancialInstitutionBranch,
// and the FinancialInstitution inside that branch. Each level has its own table, so an ID directly
// under the branch belongs to the branch and not to the bank or the account.
CodecResult<void> read_into(const XmlElement& element, UblBranch& record) {
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblBranch, ID, "ID", 0, false, {}),
      UBL_CHILD(UblBranch, Name, "Name", 0, false, {}),
      UBL_CHILD(UblBranch, FinancialInstitution, "FinancialInstitution", 0, false, {}),
      UBL_CHILD(UblBranch, Address, "Address", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblBranch> read_ubl_branch(const XmlElement& element) {
  return read_record<UblBranch>(element);
}

// This is the innermost level of the account chain. Its rows differ from those of UblBranch only
// in lacking FinancialInstitution, so the nesting of banks ends here.
CodecResult<void> read_into(const XmlElement& element, UblFinancialInstitution& record) {
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblFinancialInstitution, ID, "ID", 0, false, {}),
      UBL_CHILD(UblFinancialInstitution, Name, "Name", 0, false, {}),
      UBL_CHILD(UblFinancialInstitution, Address, "Address", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblFinancialInstitution> read_ubl_financial_institution(const XmlElement& element) {
  return read_record<UblFinancialInstitution>(element);
}

// PaidDate and PaidTime are separate elements and stay separate members. Nothing here joins them
// into one moment, so code that needs a timestamp has to combine them and allow for one being
// absent.
CodecResult<void> read_into(const XmlElement& element, UblPayment& record) {
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblPayment, ID, "ID", 0, false, {}),
      UBL_CHILD(UblPayment, PaidAmount, "PaidAmount", 0, false, {}),
      UBL_CHILD(UblPayment, ReceivedDate, "ReceivedDate", 0, false, {}),
      UBL_CHILD(UblPayment, PaidDate, "PaidDate", 0, false, {}),
      UBL_CHILD(UblPayment, PaidTime, "PaidTime", 0, false, {}),
      UBL_CHILD(UblPayment, InstructionID, "InstructionID", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblPayment> read_ubl_payment(const XmlElement& element) {
  return read_record<UblPayment>(element);
}

// Both UblPaymentMandate and UblTradeFinancing list a Clause child, so a change to these rows can
// affect mandates as well as trade financing.
CodecResult<void> read_into(const XmlElement& element, UblClause& record) {
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblClause, ID, "ID", 0, false, {}),
      UBL_CHILD(UblClause, Content, "Content", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblClause> read_ubl_clause(const XmlElement& element) {
  return read_record<UblClause>(element);
}

}  // namespace vestrano::invoice_xml
