// Readers of the UBL aggregates: Polish extension: tax categories, totals, allowances and charges.
// Written by tools/ubl_records.py from tools/ubl_records.txt.
#include "invoice_xml/ubl/ubl_reader_engine.hpp"

namespace vestrano::invoice_xml {
using namespace ubl_engine;

// Reads the allowance, charge and tax records of the Polish extension, with one constant table for
// each record type. The records form a chain: an allowance or charge can lead to a tax total,
// which leads to subtotals and from there to a tax category. Amounts are stored as they are read;
// nothing here adds them up or checks that totals agree with subtotals. An error at a deeper level
// passes up through the enclosing reads and ends them too.
CodecResult<void> read_into(const XmlElement& element, PlAllowanceCharge& record) {
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(PlAllowanceCharge, charge_indicator, "ChargeIndicator", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlAllowanceCharge, allowance_charge_reason_code, "AllowanceChargeReasonCode", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlAllowanceCharge, allowance_charge_reason, "AllowanceChargeReason", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlAllowanceCharge, multiplier_factor_numeric, "MultiplierFactorNumeric", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlAllowanceCharge, amount, "Amount", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlAllowanceCharge, base_amount, "BaseAmount", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlAllowanceCharge, tax_category, "TaxCategory", 0, false, kPlAggregateNamespace),
      UBL_CHILD(PlAllowanceCharge, tax_total, "TaxTotal", 0, false, kPlAggregateNamespace)};
  return read_fields(element, &record, kFields);
}

CodecResult<PlAllowanceCharge> read_pl_ext_allowance_charge(const XmlElement& element) {
  return read_record<PlAllowanceCharge>(element);
}

CodecResult<void> read_into(const XmlElement& element, PlClassifiedTaxCategory& record) {
  // This table has no exemption fields, unlike PlTaxCategory. A TaxExemptionReason after Percent
  // therefore meets the TaxScheme field, and since that one is marked required the error says
  // TaxScheme was expected, even if a TaxScheme follows.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(PlClassifiedTaxCategory, id, "ID", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlClassifiedTaxCategory, percent, "Percent", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlClassifiedTaxCategory, tax_scheme, "TaxScheme", 0, true, kPlAggregateNamespace)};
  return read_fields(element, &record, kFields);
}

CodecResult<PlClassifiedTaxCategory> read_pl_ext_classified_tax_category(const XmlElement& element) {
  return read_record<PlClassifiedTaxCategory>(element);
}

CodecResult<void> read_into(const XmlElement& element, PlTaxCategory& record) {
  // The reason code precedes the reason text. Given Percent, TaxExemptionReason and TaxScheme, an
  // optional code field is skipped without moving the cursor, and the text then matches its own
  // field.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(PlTaxCategory, id, "ID", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlTaxCategory, percent, "Percent", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlTaxCategory, tax_exemption_reason_code, "TaxExemptionReasonCode", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlTaxCategory, tax_exemption_reason, "TaxExemptionReason", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlTaxCategory, tax_scheme, "TaxScheme", 0, true, kPlAggregateNamespace)};
  return read_fields(element, &record, kFields);
}

CodecResult<PlTaxCategory> read_pl_ext_tax_category(const XmlElement& element) {
  return read_record<PlTaxCategory>(element);
}

CodecResult<void> read_into(const XmlElement& element, PlTaxSubtotal& record) {
  // TaxInclusiveAmount comes first here but second in PlTaxTotal, so the two tables cannot be
  // swapped or share a common head. TaxCategory is marked required, so a subtotal that ends after
  // TaxAmount is refused.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(PlTaxSubtotal, tax_inclusive_amount, "TaxInclusiveAmount", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlTaxSubtotal, taxable_amount, "TaxableAmount", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlTaxSubtotal, tax_amount, "TaxAmount", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlTaxSubtotal, tax_category, "TaxCategory", 0, true, kPlAggregateNamespace)};
  return read_fields(element, &record, kFields);
}

CodecResult<PlTaxSubtotal> read_pl_ext_tax_subtotal(const XmlElement& element) {
  return read_record<PlTaxSubtotal>(element);
}

CodecResult<void> read_into(const XmlElement& element, PlTaxTotal& record) {
  // A field matches once and is then passed. Repeated TaxSubtotal elements are taken together only
  // if the member is a UblList; otherwise the second one is left over and fails the read.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(PlTaxTotal, tax_amount, "TaxAmount", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlTaxTotal, tax_inclusive_amount, "TaxInclusiveAmount", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlTaxTotal, tax_subtotal, "TaxSubtotal", 0, false, kPlAggregateNamespace)};
  return read_fields(element, &record, kFields);
}

CodecResult<PlTaxTotal> read_pl_ext_tax_total(const XmlElement& element) {
  return read_record<PlTaxTotal>(element);
}

}  // namespace vestrano::invoice_xml
