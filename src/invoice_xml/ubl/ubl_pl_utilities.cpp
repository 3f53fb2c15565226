// Readers of the UBL aggregates: Polish extension: utility consumption points and meters.
// Written by tools/ubl_records.py from tools/ubl_records.txt.
#include "invoice_xml/ubl/ubl_reader_engine.hpp"

namespace vestrano::invoice_xml {
using namespace ubl_engine;

// Reads utility consumption points and their meters from the Polish extension. The container leads
// to points, a point to its address and meter, and a meter to its readings, with each table naming
// the next record as a member. Starting from the container, a meter reading is the fourth nested
// read_fields call, well within the limit of 128.
CodecResult<void> read_into(const XmlElement& element, PlUtilityConsumptionPoints& record) {
  // The minimum of 1 makes member_may_be_absent false for a list, so a container without a
  // UtilityConsumptionPoint fails at the first field. With 0 it would be read as an empty list.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(PlUtilityConsumptionPoints, utility_consumption_point, "UtilityConsumptionPoint", 1, false, kPlAggregateNamespace)};
  return read_fields(element, &record, kFields);
}

CodecResult<PlUtilityConsumptionPoints> read_pl_ext_utility_consumption_points(const XmlElement& element) {
  return read_record<PlUtilityConsumptionPoints>(element);
}

CodecResult<void> read_into(const XmlElement& element, PlUtilityConsumptionPoint& record) {
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(PlUtilityConsumptionPoint, id, "ID", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlUtilityConsumptionPoint, description, "Description", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlUtilityConsumptionPoint, postal_address, "PostalAddress", 0, false, kPlAggregateNamespace),
      UBL_CHILD(PlUtilityConsumptionPoint, utility_meter, "UtilityMeter", 0, false, kPlAggregateNamespace)};
  return read_fields(element, &record, kFields);
}

CodecResult<PlUtilityConsumptionPoint> read_pl_ext_utility_consumption_point(const XmlElement& element) {
  return read_record<PlUtilityConsumptionPoint>(element);
}

CodecResult<void> read_into(const XmlElement& element, PlUtilityMeter& record) {
  // MeterNumber must precede the readings: one placed after a MeterReading finds its field already
  // passed and fails the read.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(PlUtilityMeter, meter_number, "MeterNumber", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlUtilityMeter, meter_reading, "MeterReading", 0, false, kPlAggregateNamespace)};
  return read_fields(element, &record, kFields);
}

CodecResult<PlUtilityMeter> read_pl_ext_utility_meter(const XmlElement& element) {
  return read_record<PlUtilityMeter>(element);
}

}  // namespace vestrano::invoice_xml
