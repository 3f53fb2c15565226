// Readers of the UBL aggregates: prices and exchange rates.
// Written by tools/ubl_records.py from tools/ubl_records.txt.
#include "invoice_xml/ubl/ubl_reader_engine.hpp"

namespace vestrano::invoice_xml {
using namespace ubl_engine;

// Reads prices, price lists, price references and exchange rates of standard UBL. The tables pass
// {} as the namespace, so member_namespace picks it from the member's type: the basic one for
// value types, the aggregate one for records. Changing a member from a value to a record in its
// struct thus also changes the namespace its element must have. The read_ubl_ functions return a
// record by value, while nested members are filled in place through read_into.
CodecResult<void> read_into(const XmlElement& element, UblPrice& record) {
  // PriceType and PriceList show how close digests can come: both have length 9, first byte 'P'
  // and middle byte 'e', and differ only in the last byte, giving 0x65655009 and 0x74655009.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblPrice, PriceAmount, "PriceAmount", 0, false, {}),
      UBL_CHILD(UblPrice, BaseQuantity, "BaseQuantity", 0, false, {}),
      UBL_CHILD(UblPrice, PriceChangeReason, "PriceChangeReason", 0, false, {}),
      UBL_CHILD(UblPrice, PriceTypeCode, "PriceTypeCode", 0, false, {}),
      UBL_CHILD(UblPrice, PriceType, "PriceType", 0, false, {}),
      UBL_CHILD(UblPrice, OrderableUnitFactorRate, "OrderableUnitFactorRate", 0, false, {}),
      UBL_CHILD(UblPrice, ValidityPeriod, "ValidityPeriod", 0, false, {}),
      UBL_CHILD(UblPrice, PriceList, "PriceList", 0, false, {}),
      UBL_CHILD(UblPrice, AllowanceCharge, "AllowanceCharge", 0, false, {}),
      UBL_CHILD(UblPrice, PricingExchangeRate, "PricingExchangeRate", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblPrice> read_ubl_price(const XmlElement& element) {
  return read_record<UblPrice>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblPriceExtension& record) {
  // The 0 and false do not by themselves make a child optional; the member's type decides. A plain
  // Amount must be present, while one held in UblOptional is skipped when its element is absent.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblPriceExtension, Amount, "Amount", 0, false, {}),
      UBL_CHILD(UblPriceExtension, TaxTotal, "TaxTotal", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblPriceExtension> read_ubl_price_extension(const XmlElement& element) {
  return read_record<UblPriceExtension>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblPricingReference& record) {
  // The member's type, not the element's name, selects the reader, so a record type can be read
  // under names other than its own, such as a price under AlternativeConditionPrice.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblPricingReference, OriginalItemLocationQuantity, "OriginalItemLocationQuantity", 0, false, {}),
      UBL_CHILD(UblPricingReference, AlternativeConditionPrice, "AlternativeConditionPrice", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblPricingReference> read_ubl_pricing_reference(const XmlElement& element) {
  return read_record<UblPricingReference>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblPriceList& record) {
  // PreviousPriceList can hold a further price list, so the nesting depth is set by the document.
  // With the outermost list at level 1, level 128 is still read and level 129 is refused with an
  // error.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblPriceList, ID, "ID", 0, false, {}),
      UBL_CHILD(UblPriceList, StatusCode, "StatusCode", 0, false, {}),
      UBL_CHILD(UblPriceList, ValidityPeriod, "ValidityPeriod", 0, false, {}),
      UBL_CHILD(UblPriceList, PreviousPriceList, "PreviousPriceList", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblPriceList> read_ubl_price_list(const XmlElement& element) {
  return read_record<UblPriceList>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblDependentPriceReference& record) {
  // LocationAddress and DependentLineReference are read in full before the cursor moves on, so a
  // fault deep inside the address ends this read before the line reference is looked at.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblDependentPriceReference, Percent, "Percent", 0, false, {}),
      UBL_CHILD(UblDependentPriceReference, LocationAddress, "LocationAddress", 0, false, {}),
      UBL_CHILD(UblDependentPriceReference, DependentLineReference, "DependentLineReference", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblDependentPriceReference> read_ubl_dependent_price_reference(const XmlElement& element) {
  return read_record<UblDependentPriceReference>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblExchangeRate& record) {
  // Member and element name are separate macro arguments. Source and target members share their
  // types pairwise, so a crossed pair would compile and store the source currency as the target
  // without an error.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblExchangeRate, SourceCurrencyCode, "SourceCurrencyCode", 0, false, {}),
      UBL_CHILD(UblExchangeRate, SourceCurrencyBaseRate, "SourceCurrencyBaseRate", 0, false, {}),
      UBL_CHILD(UblExchangeRate, TargetCurrencyCode, "TargetCurrencyCode", 0, false, {}),
      UBL_CHILD(UblExchangeRate, TargetCurrencyBaseRate, "TargetCurrencyBaseRate", 0, false, {}),
      UBL_CHILD(UblExchangeRate, ExchangeMarketID, "ExchangeMarketID", 0, false, {}),
      UBL_CHILD(UblExchangeRate, CalculationRate, "CalculationRate", 0, false, {}),
      UBL_CHILD(UblExchangeRate, MathematicOperatorCode, "MathematicOperatorCode", 0, false, {}),
      UBL_CHILD(UblExchangeRate, Date, "Date", 0, false, {}),
      UBL_CHILD(UblExchangeRate, ForeignExchangeContract, "ForeignExchangeContract", 0, false, {})};
  return read_fields(element, &record, kFields);
}

// The record is built inside the result and filled there, which spares a move of the whole record
// on success.
CodecResult<UblExchangeRate> read_ubl_exchange_rate(const XmlElement& element) {
  return read_record<UblExchangeRate>(element);
}

}  // namespace vestrano::invoice_xml
