// Readers of the UBL aggregates: payment terms, allowances, taxes and totals.
// Written by tools/ubl_records.py from tools/ubl_records.txt.
#include "invoice_xml/ubl/ubl_reader_engine.hpp"

namespace vestrano::invoice_xml {
using namespace ubl_engine;

CodecResult<UblPaymentTerms> read_ubl_payment_terms(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblPaymentTerms, ID),
      UBL_FIELD(UblPaymentTerms, PaymentMeansID),
      UBL_FIELD(UblPaymentTerms, PrepaidPaymentReferenceID),
      UBL_FIELD(UblPaymentTerms, Note),
      UBL_FIELD(UblPaymentTerms, ReferenceEventCode),
      UBL_FIELD(UblPaymentTerms, SettlementDiscountPercent),
      UBL_FIELD(UblPaymentTerms, PenaltySurchargePercent),
      UBL_FIELD(UblPaymentTerms, PaymentPercent),
      UBL_FIELD(UblPaymentTerms, Amount),
      UBL_FIELD(UblPaymentTerms, SettlementDiscountAmount),
      UBL_FIELD(UblPaymentTerms, PenaltyAmount),
      UBL_FIELD(UblPaymentTerms, PaymentTermsDetailsURI),
      UBL_FIELD(UblPaymentTerms, PaymentDueDate),
      UBL_FIELD(UblPaymentTerms, InstallmentDueDate),
      UBL_FIELD(UblPaymentTerms, InvoicingPartyReference),
      UBL_FIELD(UblPaymentTerms, SettlementPeriod),
      UBL_FIELD(UblPaymentTerms, PenaltyPeriod),
      UBL_FIELD(UblPaymentTerms, ExchangeRate),
      UBL_FIELD(UblPaymentTerms, ValidityPeriod)};
  return read_record<UblPaymentTerms>(element, kFields);
}

CodecResult<UblAllowanceCharge> read_ubl_allowance_charge(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblAllowanceCharge, ID),
      UBL_FIELD(UblAllowanceCharge, ChargeIndicator),
      UBL_FIELD(UblAllowanceCharge, AllowanceChargeReasonCode),
      UBL_FIELD(UblAllowanceCharge, AllowanceChargeReason),
      UBL_FIELD(UblAllowanceCharge, MultiplierFactorNumeric),
      UBL_FIELD(UblAllowanceCharge, PrepaidIndicator),
      UBL_FIELD(UblAllowanceCharge, SequenceNumeric),
      UBL_FIELD(UblAllowanceCharge, Amount),
      UBL_FIELD(UblAllowanceCharge, BaseAmount),
      UBL_FIELD(UblAllowanceCharge, AccountingCostCode),
      UBL_FIELD(UblAllowanceCharge, AccountingCost),
      UBL_FIELD(UblAllowanceCharge, PerUnitAmount),
      UBL_FIELD(UblAllowanceCharge, TaxCategory),
      UBL_FIELD(UblAllowanceCharge, TaxTotal),
      UBL_FIELD(UblAllowanceCharge, PaymentMeans)};
  return read_record<UblAllowanceCharge>(element, kFields);
}

CodecResult<UblTaxTotal> read_ubl_tax_total(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblTaxTotal, TaxAmount),
      UBL_FIELD(UblTaxTotal, RoundingAmount),
      UBL_FIELD(UblTaxTotal, TaxEvidenceIndicator),
      UBL_FIELD(UblTaxTotal, TaxIncludedIndicator),
      UBL_FIELD(UblTaxTotal, TaxSubtotal)};
  return read_record<UblTaxTotal>(element, kFields);
}

CodecResult<UblTaxSubtotal> read_ubl_tax_subtotal(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblTaxSubtotal, TaxableAmount),
      UBL_FIELD(UblTaxSubtotal, TaxAmount),
      UBL_FIELD(UblTaxSubtotal, CalculationSequenceNumeric),
      UBL_FIELD(UblTaxSubtotal, TransactionCurrencyTaxAmount),
      UBL_FIELD(UblTaxSubtotal, Percent),
      UBL_FIELD(UblTaxSubtotal, BaseUnitMeasure),
      UBL_FIELD(UblTaxSubtotal, PerUnitAmount),
      UBL_FIELD(UblTaxSubtotal, TierRange),
      UBL_FIELD(UblTaxSubtotal, TierRatePercent),
      UBL_REQUIRED(UblTaxSubtotal, TaxCategory)};
  return read_record<UblTaxSubtotal>(element, kFields);
}

CodecResult<UblTaxCategory> read_ubl_tax_category(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblTaxCategory, ID),
      UBL_FIELD(UblTaxCategory, Name),
      UBL_FIELD(UblTaxCategory, Percent),
      UBL_FIELD(UblTaxCategory, BaseUnitMeasure),
      UBL_FIELD(UblTaxCategory, PerUnitAmount),
      UBL_FIELD(UblTaxCategory, TaxExemptionReasonCode),
      UBL_FIELD(UblTaxCategory, TaxExemptionReason),
      UBL_FIELD(UblTaxCategory, TierRange),
      UBL_FIELD(UblTaxCategory, TierRatePercent),
      UBL_REQUIRED(UblTaxCategory, TaxScheme)};
  return read_record<UblTaxCategory>(element, kFields);
}

CodecResult<UblMonetaryTotal> read_ubl_monetary_total(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblMonetaryTotal, LineExtensionAmount),
      UBL_FIELD(UblMonetaryTotal, TaxExclusiveAmount),
      UBL_FIELD(UblMonetaryTotal, TaxInclusiveAmount),
      UBL_FIELD(UblMonetaryTotal, AllowanceTotalAmount),
      UBL_FIELD(UblMonetaryTotal, ChargeTotalAmount),
      UBL_FIELD(UblMonetaryTotal, PrepaidAmount),
      UBL_FIELD(UblMonetaryTotal, PayableRoundingAmount),
      UBL_FIELD(UblMonetaryTotal, PayableAmount),
      UBL_FIELD(UblMonetaryTotal, PayableAlternativeAmount)};
  return read_record<UblMonetaryTotal>(element, kFields);
}

}  // namespace vestrano::invoice_xml
