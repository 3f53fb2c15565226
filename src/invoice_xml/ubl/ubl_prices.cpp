// Readers of the UBL aggregates: prices and exchange rates.
// Written by tools/ubl_records.py from tools/ubl_records.txt.
#include "invoice_xml/ubl/ubl_reader_engine.hpp"

namespace vestrano::invoice_xml {
using namespace ubl_engine;

CodecResult<UblPrice> read_ubl_price(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblPrice, PriceAmount),
      UBL_FIELD(UblPrice, BaseQuantity),
      UBL_FIELD(UblPrice, PriceChangeReason),
      UBL_FIELD(UblPrice, PriceTypeCode),
      UBL_FIELD(UblPrice, PriceType),
      UBL_FIELD(UblPrice, OrderableUnitFactorRate),
      UBL_FIELD(UblPrice, ValidityPeriod),
      UBL_FIELD(UblPrice, PriceList),
      UBL_FIELD(UblPrice, AllowanceCharge),
      UBL_FIELD(UblPrice, PricingExchangeRate)};
  return read_record<UblPrice>(element, kFields);
}

CodecResult<UblPriceExtension> read_ubl_price_extension(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblPriceExtension, Amount),
      UBL_FIELD(UblPriceExtension, TaxTotal)};
  return read_record<UblPriceExtension>(element, kFields);
}

CodecResult<UblPricingReference> read_ubl_pricing_reference(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblPricingReference, OriginalItemLocationQuantity),
      UBL_FIELD(UblPricingReference, AlternativeConditionPrice)};
  return read_record<UblPricingReference>(element, kFields);
}

CodecResult<UblPriceList> read_ubl_price_list(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblPriceList, ID),
      UBL_FIELD(UblPriceList, StatusCode),
      UBL_FIELD(UblPriceList, ValidityPeriod),
      UBL_FIELD(UblPriceList, PreviousPriceList)};
  return read_record<UblPriceList>(element, kFields);
}

CodecResult<UblDependentPriceReference> read_ubl_dependent_price_reference(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblDependentPriceReference, Percent),
      UBL_FIELD(UblDependentPriceReference, LocationAddress),
      UBL_FIELD(UblDependentPriceReference, DependentLineReference)};
  return read_record<UblDependentPriceReference>(element, kFields);
}

CodecResult<UblExchangeRate> read_ubl_exchange_rate(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblExchangeRate, SourceCurrencyCode),
      UBL_FIELD(UblExchangeRate, SourceCurrencyBaseRate),
      UBL_FIELD(UblExchangeRate, TargetCurrencyCode),
      UBL_FIELD(UblExchangeRate, TargetCurrencyBaseRate),
      UBL_FIELD(UblExchangeRate, ExchangeMarketID),
      UBL_FIELD(UblExchangeRate, CalculationRate),
      UBL_FIELD(UblExchangeRate, MathematicOperatorCode),
      UBL_FIELD(UblExchangeRate, Date),
      UBL_FIELD(UblExchangeRate, ForeignExchangeContract)};
  return read_record<UblExchangeRate>(element, kFields);
}

}  // namespace vestrano::invoice_xml
