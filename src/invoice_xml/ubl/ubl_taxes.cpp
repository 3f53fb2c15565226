// Readers of the UBL aggregates: payment terms, allowances, taxes and totals.
// Written by tools/ubl_records.py from tools/ubl_records.txt.
#include "invoice_xml/ubl/ubl_reader_engine.hpp"

namespace vestrano::invoice_xml {
using namespace ubl_engine;

// Reads the money side of a UBL document into records: payment terms, allowances and charges,
// taxes and the closing totals. Each read_into overload gives read_fields a constant table for its
// type, and the matching read_ubl_ function returns the same kind of record by value. The tax
// records form a chain from total to subtotal to category, and an allowance or charge can carry
// both a category and a total of its own. Amounts are taken from their own elements; these
// functions compute none and compare none. They share no mutable state and can be called in any
// order.
CodecResult<void> read_into(const XmlElement& element, UblPaymentTerms& record) {
  // Percentages and amounts are separate rows, and neither is derived from the other. Terms that
  // state a SettlementDiscountPercent of 2 and no SettlementDiscountAmount give only the 2, and
  // the amount has to be worked out by the code that knows the base. InvoicingPartyReference is a
  // plain value in spite of its name; the nested aggregates start after it, with SettlementPeriod.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblPaymentTerms, ID, "ID", 0, false, {}),
      UBL_CHILD(UblPaymentTerms, PaymentMeansID, "PaymentMeansID", 0, false, {}),
      UBL_CHILD(UblPaymentTerms, PrepaidPaymentReferenceID, "PrepaidPaymentReferenceID", 0, false, {}),
      UBL_CHILD(UblPaymentTerms, Note, "Note", 0, false, {}),
      UBL_CHILD(UblPaymentTerms, ReferenceEventCode, "ReferenceEventCode", 0, false, {}),
      UBL_CHILD(UblPaymentTerms, SettlementDiscountPercent, "SettlementDiscountPercent", 0, false, {}),
      UBL_CHILD(UblPaymentTerms, PenaltySurchargePercent, "PenaltySurchargePercent", 0, false, {}),
      UBL_CHILD(UblPaymentTerms, PaymentPercent, "PaymentPercent", 0, false, {}),
      UBL_CHILD(UblPaymentTerms, Amount, "Amount", 0, false, {}),
      UBL_CHILD(UblPaymentTerms, SettlementDiscountAmount, "SettlementDiscountAmount", 0, false, {}),
      UBL_CHILD(UblPaymentTerms, PenaltyAmount, "PenaltyAmount", 0, false, {}),
      UBL_CHILD(UblPaymentTerms, PaymentTermsDetailsURI, "PaymentTermsDetailsURI", 0, false, {}),
      UBL_CHILD(UblPaymentTerms, PaymentDueDate, "PaymentDueDate", 0, false, {}),
      UBL_CHILD(UblPaymentTerms, InstallmentDueDate, "InstallmentDueDate", 0, false, {}),
      UBL_CHILD(UblPaymentTerms, InvoicingPartyReference, "InvoicingPartyReference", 0, false, {}),
      UBL_CHILD(UblPaymentTerms, SettlementPeriod, "SettlementPeriod", 0, false, {}),
      UBL_CHILD(UblPaymentTerms, PenaltyPeriod, "PenaltyPeriod", 0, false, {}),
      UBL_CHILD(UblPaymentTerms, ExchangeRate, "ExchangeRate", 0, false, {}),
      UBL_CHILD(UblPaymentTerms, ValidityPeriod, "ValidityPeriod", 0, false, {})};
  return read_fields(element, &record, kFields);
}

// UBL uses this type under several names, and the consignment table alone has PaymentTerms,
// CollectPaymentTerms, DisbursementPaymentTerms and PrepaidPaymentTerms. The record has no row for
// the name it was read from, so a caller that reads one directly must remember which it was.
CodecResult<UblPaymentTerms> read_ubl_payment_terms(const XmlElement& element) {
  return read_record<UblPaymentTerms>(element);
}

// One record type serves for both deductions and additions, and ChargeIndicator tells them apart.
// An Amount of 10.00 lowers the total when the indicator is false and raises it when it is true,
// so the amount should not be used without the indicator.
CodecResult<void> read_into(const XmlElement& element, UblAllowanceCharge& record) {
  // With BaseAmount 200.00, MultiplierFactorNumeric 0.1 and Amount 20.00, all three are read as
  // stated and the product is not formed here. Nested aggregates start with TaxCategory.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblAllowanceCharge, ID, "ID", 0, false, {}),
      UBL_CHILD(UblAllowanceCharge, ChargeIndicator, "ChargeIndicator", 0, false, {}),
      UBL_CHILD(UblAllowanceCharge, AllowanceChargeReasonCode, "AllowanceChargeReasonCode", 0, false, {}),
      UBL_CHILD(UblAllowanceCharge, AllowanceChargeReason, "AllowanceChargeReason", 0, false, {}),
      UBL_CHILD(UblAllowanceCharge, MultiplierFactorNumeric, "MultiplierFactorNumeric", 0, false, {}),
      UBL_CHILD(UblAllowanceCharge, PrepaidIndicator, "PrepaidIndicator", 0, false, {}),
      UBL_CHILD(UblAllowanceCharge, SequenceNumeric, "SequenceNumeric", 0, false, {}),
      UBL_CHILD(UblAllowanceCharge, Amount, "Amount", 0, false, {}),
      UBL_CHILD(UblAllowanceCharge, BaseAmount, "BaseAmount", 0, false, {}),
      UBL_CHILD(UblAllowanceCharge, AccountingCostCode, "AccountingCostCode", 0, false, {}),
      UBL_CHILD(UblAllowanceCharge, AccountingCost, "AccountingCost", 0, false, {}),
      UBL_CHILD(UblAllowanceCharge, PerUnitAmount, "PerUnitAmount", 0, false, {}),
      UBL_CHILD(UblAllowanceCharge, TaxCategory, "TaxCategory", 0, false, {}),
      UBL_CHILD(UblAllowanceCharge, TaxTotal, "TaxTotal", 0, false, {}),
      UBL_CHILD(UblAllowanceCharge, PaymentMeans, "PaymentMeans", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblAllowanceCharge> read_ubl_allowance_charge(const XmlElement& element) {
  return read_record<UblAllowanceCharge>(element);
}

// The total and its breakdown are read side by side. For a TaxAmount of 27.00 with subtotals of
// 19.00 and 8.00, the 27.00 comes from its own element and is not the result of adding the two.
CodecResult<void> read_into(const XmlElement& element, UblTaxTotal& record) {
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblTaxTotal, TaxAmount, "TaxAmount", 0, false, {}),
      UBL_CHILD(UblTaxTotal, RoundingAmount, "RoundingAmount", 0, false, {}),
      UBL_CHILD(UblTaxTotal, TaxEvidenceIndicator, "TaxEvidenceIndicator", 0, false, {}),
      UBL_CHILD(UblTaxTotal, TaxIncludedIndicator, "TaxIncludedIndicator", 0, false, {}),
      UBL_CHILD(UblTaxTotal, TaxSubtotal, "TaxSubtotal", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblTaxTotal> read_ubl_tax_total(const XmlElement& element) {
  return read_record<UblTaxTotal>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblTaxSubtotal& record) {
  // TaxCategory is the only row of this table with true as its fifth argument. Keep that
  // difference when rows are copied or reordered, as the rows above it all pass false.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblTaxSubtotal, TaxableAmount, "TaxableAmount", 0, false, {}),
      UBL_CHILD(UblTaxSubtotal, TaxAmount, "TaxAmount", 0, false, {}),
      UBL_CHILD(UblTaxSubtotal, CalculationSequenceNumeric, "CalculationSequenceNumeric", 0, false, {}),
      UBL_CHILD(UblTaxSubtotal, TransactionCurrencyTaxAmount, "TransactionCurrencyTaxAmount", 0, false, {}),
      UBL_CHILD(UblTaxSubtotal, Percent, "Percent", 0, false, {}),
      UBL_CHILD(UblTaxSubtotal, BaseUnitMeasure, "BaseUnitMeasure", 0, false, {}),
      UBL_CHILD(UblTaxSubtotal, PerUnitAmount, "PerUnitAmount", 0, false, {}),
      UBL_CHILD(UblTaxSubtotal, TierRange, "TierRange", 0, false, {}),
      UBL_CHILD(UblTaxSubtotal, TierRatePercent, "TierRatePercent", 0, false, {}),
      UBL_CHILD(UblTaxSubtotal, TaxCategory, "TaxCategory", 0, true, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblTaxSubtotal> read_ubl_tax_subtotal(const XmlElement& element) {
  return read_record<UblTaxSubtotal>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblTaxCategory& record) {
  // Percent, BaseUnitMeasure, PerUnitAmount, TierRange and TierRatePercent also occur in the
  // subtotal table, and they are separate members there. A Percent of 19 given in the category
  // does not fill the subtotal's Percent through these rows. As with TaxCategory in the subtotal,
  // one row stands out: TaxScheme passes true where the others pass false.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblTaxCategory, ID, "ID", 0, false, {}),
      UBL_CHILD(UblTaxCategory, Name, "Name", 0, false, {}),
      UBL_CHILD(UblTaxCategory, Percent, "Percent", 0, false, {}),
      UBL_CHILD(UblTaxCategory, BaseUnitMeasure, "BaseUnitMeasure", 0, false, {}),
      UBL_CHILD(UblTaxCategory, PerUnitAmount, "PerUnitAmount", 0, false, {}),
      UBL_CHILD(UblTaxCategory, TaxExemptionReasonCode, "TaxExemptionReasonCode", 0, false, {}),
      UBL_CHILD(UblTaxCategory, TaxExemptionReason, "TaxExemptionReason", 0, false, {}),
      UBL_CHILD(UblTaxCategory, TierRange, "TierRange", 0, false, {}),
      UBL_CHILD(UblTaxCategory, TierRatePercent, "TierRatePercent", 0, false, {}),
      UBL_CHILD(UblTaxCategory, TaxScheme, "TaxScheme", 0, true, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblTaxCategory> read_ubl_tax_category(const XmlElement& element) {
  return read_record<UblTaxCategory>(element);
}

// The members build on one another in UBL but are each read on their own. For example, lines of
// 100.00, allowances of 10.00 and charges of 5.00 give 95.00 without tax; 18.05 of tax makes
// 113.05, and 13.05 prepaid leaves 100.00 payable. None of these steps is carried out here.
CodecResult<void> read_into(const XmlElement& element, UblMonetaryTotal& record) {
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblMonetaryTotal, LineExtensionAmount, "LineExtensionAmount", 0, false, {}),
      UBL_CHILD(UblMonetaryTotal, TaxExclusiveAmount, "TaxExclusiveAmount", 0, false, {}),
      UBL_CHILD(UblMonetaryTotal, TaxInclusiveAmount, "TaxInclusiveAmount", 0, false, {}),
      UBL_CHILD(UblMonetaryTotal, AllowanceTotalAmount, "AllowanceTotalAmount", 0, false, {}),
      UBL_CHILD(UblMonetaryTotal, ChargeTotalAmount, "ChargeTotalAmount", 0, false, {}),
      UBL_CHILD(UblMonetaryTotal, PrepaidAmount, "PrepaidAmount", 0, false, {}),
      UBL_CHILD(UblMonetaryTotal, PayableRoundingAmount, "PayableRoundingAmount", 0, false, {}),
      UBL_CHILD(UblMonetaryTotal, PayableAmount, "PayableAmount", 0, false, {}),
      UBL_CHILD(UblMonetaryTotal, PayableAlternativeAmount, "PayableAlternativeAmount", 0, false, {})};
  return read_fields(element, &record, kFields);
}

// The record's name is that of the UBL type, not of an element: documents use it under names such
// as LegalMonetaryTotal. The caller picks the element and this function does not test its name.
CodecResult<UblMonetaryTotal> read_ubl_monetary_total(const XmlElement& element) {
  return read_record<UblMonetaryTotal>(element);
}

}  // namespace vestrano::invoice_xml
