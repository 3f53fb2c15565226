// Readers of the UBL aggregates: hazardous goods and emissions.
// Written by tools/ubl_records.py from tools/ubl_records.txt.
#include "invoice_xml/ubl/ubl_reader_engine.hpp"

namespace vestrano::invoice_xml {
using namespace ubl_engine;

CodecResult<UblHazardousItem> read_ubl_hazardous_item(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblHazardousItem, ID),
      UBL_FIELD(UblHazardousItem, PlacardNotation),
      UBL_FIELD(UblHazardousItem, PlacardEndorsement),
      UBL_FIELD(UblHazardousItem, AdditionalInformation),
      UBL_FIELD(UblHazardousItem, UNDGCode),
      UBL_FIELD(UblHazardousItem, EmergencyProceduresCode),
      UBL_FIELD(UblHazardousItem, MedicalFirstAidGuideCode),
      UBL_FIELD(UblHazardousItem, TechnicalName),
      UBL_FIELD(UblHazardousItem, CategoryName),
      UBL_FIELD(UblHazardousItem, HazardousCategoryCode),
      UBL_FIELD(UblHazardousItem, UpperOrangeHazardPlacardID),
      UBL_FIELD(UblHazardousItem, LowerOrangeHazardPlacardID),
      UBL_FIELD(UblHazardousItem, MarkingID),
      UBL_FIELD(UblHazardousItem, HazardClassID),
      UBL_FIELD(UblHazardousItem, NetWeightMeasure),
      UBL_FIELD(UblHazardousItem, NetVolumeMeasure),
      UBL_FIELD(UblHazardousItem, Quantity),
      UBL_FIELD(UblHazardousItem, ContactParty),
      UBL_FIELD(UblHazardousItem, SecondaryHazard),
      UBL_FIELD(UblHazardousItem, HazardousGoodsTransit),
      UBL_FIELD(UblHazardousItem, EmergencyTemperature),
      UBL_FIELD(UblHazardousItem, FlashpointTemperature),
      UBL_FIELD(UblHazardousItem, AdditionalTemperature)};
  return read_record<UblHazardousItem>(element, kFields);
}

CodecResult<UblSecondaryHazard> read_ubl_secondary_hazard(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblSecondaryHazard, ID),
      UBL_FIELD(UblSecondaryHazard, PlacardNotation),
      UBL_FIELD(UblSecondaryHazard, PlacardEndorsement),
      UBL_FIELD(UblSecondaryHazard, EmergencyProceduresCode),
      UBL_FIELD(UblSecondaryHazard, Extension)};
  return read_record<UblSecondaryHazard>(element, kFields);
}

CodecResult<UblHazardousGoodsTransit> read_ubl_hazardous_goods_transit(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblHazardousGoodsTransit, TransportEmergencyCardCode),
      UBL_FIELD(UblHazardousGoodsTransit, PackingCriteriaCode),
      UBL_FIELD(UblHazardousGoodsTransit, HazardousRegulationCode),
      UBL_FIELD(UblHazardousGoodsTransit, InhalationToxicityZoneCode),
      UBL_FIELD(UblHazardousGoodsTransit, TransportAuthorizationCode),
      UBL_FIELD(UblHazardousGoodsTransit, MaximumTemperature),
      UBL_FIELD(UblHazardousGoodsTransit, MinimumTemperature)};
  return read_record<UblHazardousGoodsTransit>(element, kFields);
}

CodecResult<UblTemperature> read_ubl_temperature(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblTemperature, AttributeID),
      UBL_FIELD(UblTemperature, Measure),
      UBL_FIELD(UblTemperature, Description)};
  return read_record<UblTemperature>(element, kFields);
}

CodecResult<UblEnvironmentalEmission> read_ubl_environmental_emission(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblEnvironmentalEmission, EnvironmentalEmissionTypeCode),
      UBL_FIELD(UblEnvironmentalEmission, ValueMeasure),
      UBL_FIELD(UblEnvironmentalEmission, Description),
      UBL_FIELD(UblEnvironmentalEmission, EmissionCalculationMethod)};
  return read_record<UblEnvironmentalEmission>(element, kFields);
}

CodecResult<UblEmissionCalculationMethod> read_ubl_emission_calculation_method(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblEmissionCalculationMethod, CalculationMethodCode),
      UBL_FIELD(UblEmissionCalculationMethod, FullnessIndicationCode),
      UBL_FIELD(UblEmissionCalculationMethod, MeasurementFromLocation),
      UBL_FIELD(UblEmissionCalculationMethod, MeasurementToLocation)};
  return read_record<UblEmissionCalculationMethod>(element, kFields);
}

}  // namespace vestrano::invoice_xml
