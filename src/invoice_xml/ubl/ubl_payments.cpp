// Readers of the UBL aggregates: payment means, accounts and payments.
// Written by tools/ubl_records.py from tools/ubl_records.txt.
#include "invoice_xml/ubl/ubl_reader_engine.hpp"

namespace vestrano::invoice_xml {
using namespace ubl_engine;

CodecResult<UblPaymentMeans> read_ubl_payment_means(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblPaymentMeans, ID),
      UBL_FIELD(UblPaymentMeans, PaymentMeansCode),
      UBL_FIELD(UblPaymentMeans, PaymentDueDate),
      UBL_FIELD(UblPaymentMeans, PaymentChannelCode),
      UBL_FIELD(UblPaymentMeans, InstructionID),
      UBL_FIELD(UblPaymentMeans, InstructionNote),
      UBL_FIELD(UblPaymentMeans, PaymentID),
      UBL_FIELD(UblPaymentMeans, CardAccount),
      UBL_FIELD(UblPaymentMeans, PayerFinancialAccount),
      UBL_FIELD(UblPaymentMeans, PayeeFinancialAccount),
      UBL_FIELD(UblPaymentMeans, CreditAccount),
      UBL_FIELD(UblPaymentMeans, PaymentMandate),
      UBL_FIELD(UblPaymentMeans, TradeFinancing)};
  return read_record<UblPaymentMeans>(element, kFields);
}

CodecResult<UblCardAccount> read_ubl_card_account(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblCardAccount, PrimaryAccountNumberID),
      UBL_FIELD(UblCardAccount, NetworkID),
      UBL_FIELD(UblCardAccount, CardTypeCode),
      UBL_FIELD(UblCardAccount, ValidityStartDate),
      UBL_FIELD(UblCardAccount, ExpiryDate),
      UBL_FIELD(UblCardAccount, IssuerID),
      UBL_FIELD(UblCardAccount, IssueNumberID),
      UBL_FIELD(UblCardAccount, CV2ID),
      UBL_FIELD(UblCardAccount, CardChipCode),
      UBL_FIELD(UblCardAccount, ChipApplicationID),
      UBL_FIELD(UblCardAccount, HolderName)};
  return read_record<UblCardAccount>(element, kFields);
}

CodecResult<UblCreditAccount> read_ubl_credit_account(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblCreditAccount, AccountID)};
  return read_record<UblCreditAccount>(element, kFields);
}

CodecResult<UblPaymentMandate> read_ubl_payment_mandate(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblPaymentMandate, ID),
      UBL_FIELD(UblPaymentMandate, MandateTypeCode),
      UBL_FIELD(UblPaymentMandate, MaximumPaymentInstructionsNumeric),
      UBL_FIELD(UblPaymentMandate, MaximumPaidAmount),
      UBL_FIELD(UblPaymentMandate, SignatureID),
      UBL_FIELD(UblPaymentMandate, PayerParty),
      UBL_FIELD(UblPaymentMandate, PayerFinancialAccount),
      UBL_FIELD(UblPaymentMandate, ValidityPeriod),
      UBL_FIELD(UblPaymentMandate, PaymentReversalPeriod),
      UBL_FIELD(UblPaymentMandate, Clause)};
  return read_record<UblPaymentMandate>(element, kFields);
}

CodecResult<UblTradeFinancing> read_ubl_trade_financing(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblTradeFinancing, ID),
      UBL_FIELD(UblTradeFinancing, FinancingInstrumentCode),
      UBL_FIELD(UblTradeFinancing, ContractDocumentReference),
      UBL_FIELD(UblTradeFinancing, DocumentReference),
      UBL_REQUIRED(UblTradeFinancing, FinancingParty),
      UBL_FIELD(UblTradeFinancing, FinancingFinancialAccount),
      UBL_FIELD(UblTradeFinancing, Clause)};
  return read_record<UblTradeFinancing>(element, kFields);
}

CodecResult<UblFinancialAccount> read_ubl_financial_account(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblFinancialAccount, ID),
      UBL_FIELD(UblFinancialAccount, Name),
      UBL_FIELD(UblFinancialAccount, AliasName),
      UBL_FIELD(UblFinancialAccount, AccountTypeCode),
      UBL_FIELD(UblFinancialAccount, AccountFormatCode),
      UBL_FIELD(UblFinancialAccount, CurrencyCode),
      UBL_FIELD(UblFinancialAccount, PaymentNote),
      UBL_FIELD(UblFinancialAccount, FinancialInstitutionBranch),
      UBL_FIELD(UblFinancialAccount, Country)};
  return read_record<UblFinancialAccount>(element, kFields);
}

CodecResult<UblBranch> read_ubl_branch(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblBranch, ID),
      UBL_FIELD(UblBranch, Name),
      UBL_FIELD(UblBranch, FinancialInstitution),
      UBL_FIELD(UblBranch, Address)};
  return read_record<UblBranch>(element, kFields);
}

CodecResult<UblFinancialInstitution> read_ubl_financial_institution(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblFinancialInstitution, ID),
      UBL_FIELD(UblFinancialInstitution, Name),
      UBL_FIELD(UblFinancialInstitution, Address)};
  return read_record<UblFinancialInstitution>(element, kFields);
}

CodecResult<UblPayment> read_ubl_payment(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblPayment, ID),
      UBL_FIELD(UblPayment, PaidAmount),
      UBL_FIELD(UblPayment, ReceivedDate),
      UBL_FIELD(UblPayment, PaidDate),
      UBL_FIELD(UblPayment, PaidTime),
      UBL_FIELD(UblPayment, InstructionID)};
  return read_record<UblPayment>(element, kFields);
}

CodecResult<UblClause> read_ubl_clause(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblClause, ID),
      UBL_FIELD(UblClause, Content)};
  return read_record<UblClause>(element, kFields);
}

}  // namespace vestrano::invoice_xml
