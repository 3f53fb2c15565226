// Readers of the UBL aggregates: hazardous goods and emissions.
// Written by tools/ubl_records.py from tools/ubl_records.txt.
#include "invoice_xml/ubl/ubl_reader_engine.hpp"

namespace vestrano::invoice_xml {
using namespace ubl_engine;

// Fills the record in place: read_fields gets the element, the address of the record and the
// table, and its result goes back unchanged, whether success or error. The read_into overloads
// differ only in the record type, so the second argument alone selects the table.
CodecResult<void> read_into(const XmlElement& element, UblHazardousItem& record) {
  // The table is a compile-time constant shared by all calls. Each row gives the member as an
  // identifier and the XML name as a string, so renaming a member must leave the string as the
  // schema spells it. Rows stand in the order of the UBL schema sequence, and a new one belongs at
  // its schema place. The lasting place for such a change is the text file the generator reads, as
  // a new run rewrites this source.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblHazardousItem, ID, "ID", 0, false, {}),
      UBL_CHILD(UblHazardousItem, PlacardNotation, "PlacardNotation", 0, false, {}),
      UBL_CHILD(UblHazardousItem, PlacardEndorsement, "PlacardEndorsement", 0, false, {}),
      UBL_CHILD(UblHazardousItem, AdditionalInformation, "AdditionalInformation", 0, false, {}),
      UBL_CHILD(UblHazardousItem, UNDGCode, "UNDGCode", 0, false, {}),
      UBL_CHILD(UblHazardousItem, EmergencyProceduresCode, "EmergencyProceduresCode", 0, false, {}),
      UBL_CHILD(UblHazardousItem, MedicalFirstAidGuideCode, "MedicalFirstAidGuideCode", 0, false, {}),
      UBL_CHILD(UblHazardousItem, TechnicalName, "TechnicalName", 0, false, {}),
      UBL_CHILD(UblHazardousItem, CategoryName, "CategoryName", 0, false, {}),
      UBL_CHILD(UblHazardousItem, HazardousCategoryCode, "HazardousCategoryCode", 0, false, {}),
      UBL_CHILD(UblHazardousItem, UpperOrangeHazardPlacardID, "UpperOrangeHazardPlacardID", 0, false, {}),
      UBL_CHILD(UblHazardousItem, LowerOrangeHazardPlacardID, "LowerOrangeHazardPlacardID", 0, false, {}),
      UBL_CHILD(UblHazardousItem, MarkingID, "MarkingID", 0, false, {}),
      UBL_CHILD(UblHazardousItem, HazardClassID, "HazardClassID", 0, false, {}),
      UBL_CHILD(UblHazardousItem, NetWeightMeasure, "NetWeightMeasure", 0, false, {}),
      UBL_CHILD(UblHazardousItem, NetVolumeMeasure, "NetVolumeMeasure", 0, false, {}),
      UBL_CHILD(UblHazardousItem, Quantity, "Quantity", 0, false, {}),
      UBL_CHILD(UblHazardousItem, ContactParty, "ContactParty", 0, false, {}),
      UBL_CHILD(UblHazardousItem, SecondaryHazard, "SecondaryHazard", 0, false, {}),
      UBL_CHILD(UblHazardousItem, HazardousGoodsTransit, "HazardousGoodsTransit", 0, false, {}),
      UBL_CHILD(UblHazardousItem, EmergencyTemperature, "EmergencyTemperature", 0, false, {}),
      UBL_CHILD(UblHazardousItem, FlashpointTemperature, "FlashpointTemperature", 0, false, {}),
      UBL_CHILD(UblHazardousItem, AdditionalTemperature, "AdditionalTemperature", 0, false, {})};
  // The rows were built for UblHazardousItem, so the pointer passed with them must be to that same
  // type.
  return read_fields(element, &record, kFields);
}

// Entry for callers that want the record by value. It names the record type and no fields, so a
// new field does not touch this function.
CodecResult<UblHazardousItem> read_ubl_hazardous_item(const XmlElement& element) {
  return read_record<UblHazardousItem>(element);
}

// Four of these names also occur in the hazardous item, yet they need their own rows because a row
// is tied to one record type. A PlacardNotation inside SecondaryHazard belongs to this record, not
// to the item around it.
CodecResult<void> read_into(const XmlElement& element, UblSecondaryHazard& record) {
  // Extension is an ordinary text element of UBL here. It has nothing to do with the
  // ExtensionContent elements that ubl_extension.cpp reads.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblSecondaryHazard, ID, "ID", 0, false, {}),
      UBL_CHILD(UblSecondaryHazard, PlacardNotation, "PlacardNotation", 0, false, {}),
      UBL_CHILD(UblSecondaryHazard, PlacardEndorsement, "PlacardEndorsement", 0, false, {}),
      UBL_CHILD(UblSecondaryHazard, EmergencyProceduresCode, "EmergencyProceduresCode", 0, false, {}),
      UBL_CHILD(UblSecondaryHazard, Extension, "Extension", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblSecondaryHazard> read_ubl_secondary_hazard(const XmlElement& element) {
  return read_record<UblSecondaryHazard>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblHazardousGoodsTransit& record) {
  // MaximumTemperature comes before MinimumTemperature, as in the UBL schema. The dimension and
  // property range tables have the minimum first, so the order cannot be carried over from them.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblHazardousGoodsTransit, TransportEmergencyCardCode, "TransportEmergencyCardCode", 0, false, {}),
      UBL_CHILD(UblHazardousGoodsTransit, PackingCriteriaCode, "PackingCriteriaCode", 0, false, {}),
      UBL_CHILD(UblHazardousGoodsTransit, HazardousRegulationCode, "HazardousRegulationCode", 0, false, {}),
      UBL_CHILD(UblHazardousGoodsTransit, InhalationToxicityZoneCode, "InhalationToxicityZoneCode", 0, false, {}),
      UBL_CHILD(UblHazardousGoodsTransit, TransportAuthorizationCode, "TransportAuthorizationCode", 0, false, {}),
      UBL_CHILD(UblHazardousGoodsTransit, MaximumTemperature, "MaximumTemperature", 0, false, {}),
      UBL_CHILD(UblHazardousGoodsTransit, MinimumTemperature, "MinimumTemperature", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblHazardousGoodsTransit> read_ubl_hazardous_goods_transit(const XmlElement& element) {
  return read_record<UblHazardousGoodsTransit>(element);
}

// UBL uses this aggregate under five names in the tables above: emergency, flashpoint and
// additional temperature in the item, maximum and minimum in the transit. No row here records
// which name was used; that is known only from the member of the parent that holds the record.
CodecResult<void> read_into(const XmlElement& element, UblTemperature& record) {
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblTemperature, AttributeID, "AttributeID", 0, false, {}),
      UBL_CHILD(UblTemperature, Measure, "Measure", 0, false, {}),
      UBL_CHILD(UblTemperature, Description, "Description", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblTemperature> read_ubl_temperature(const XmlElement& element) {
  return read_record<UblTemperature>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblEnvironmentalEmission& record) {
  // EmissionCalculationMethod is an aggregate with its own table below, while the other three rows
  // are simple values. Its children belong in that table and not in this one.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblEnvironmentalEmission, EnvironmentalEmissionTypeCode, "EnvironmentalEmissionTypeCode", 0, false, {}),
      UBL_CHILD(UblEnvironmentalEmission, ValueMeasure, "ValueMeasure", 0, false, {}),
      UBL_CHILD(UblEnvironmentalEmission, Description, "Description", 0, false, {}),
      UBL_CHILD(UblEnvironmentalEmission, EmissionCalculationMethod, "EmissionCalculationMethod", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblEnvironmentalEmission> read_ubl_environmental_emission(const XmlElement& element) {
  return read_record<UblEnvironmentalEmission>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblEmissionCalculationMethod& record) {
  // The two locations differ only in their role, start and end of the measured stretch, so each
  // name must stay with its own member.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblEmissionCalculationMethod, CalculationMethodCode, "CalculationMethodCode", 0, false, {}),
      UBL_CHILD(UblEmissionCalculationMethod, FullnessIndicationCode, "FullnessIndicationCode", 0, false, {}),
      UBL_CHILD(UblEmissionCalculationMethod, MeasurementFromLocation, "MeasurementFromLocation", 0, false, {}),
      UBL_CHILD(UblEmissionCalculationMethod, MeasurementToLocation, "MeasurementToLocation", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblEmissionCalculationMethod> read_ubl_emission_calculation_method(const XmlElement& element) {
  return read_record<UblEmissionCalculationMethod>(element);
}

}  // namespace vestrano::invoice_xml
