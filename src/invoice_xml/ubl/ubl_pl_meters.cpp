// Readers of the UBL aggregates: Polish extension: meter readings and fuel mix.
// Written by tools/ubl_records.py from tools/ubl_records.txt.
#include "invoice_xml/ubl/ubl_reader_engine.hpp"

namespace vestrano::invoice_xml {
using namespace ubl_engine;

// Fills the meter reading, fuel mix and fuel type records of the Polish extension from their XML
// elements. A read_into overload hands a constant table and the record to read_fields, which walks
// the table and the element's children forward together. The read_pl_ext_ functions go through
// read_record to return the same record by value. Nested records are read in place by the same
// route, and the first failure ends the whole read.
CodecResult<void> read_into(const XmlElement& element, PlMeterReading& record) {
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(PlMeterReading, meter_reading_type, "MeterReadingType", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlMeterReading, previous_meter_reading_date, "PreviousMeterReadingDate", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlMeterReading, previous_meter_quantity, "PreviousMeterQuantity", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlMeterReading, latest_meter_reading_date, "LatestMeterReadingDate", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlMeterReading, latest_meter_quantity, "LatestMeterQuantity", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlMeterReading, previous_meter_reading_method, "PreviousMeterReadingMethod", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlMeterReading, latest_meter_reading_method, "LatestMeterReadingMethod", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlMeterReading, corrected_consumption_quantity, "CorrectedConsumptionQuantity", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlMeterReading, fuel_mix, "FuelMix", 0, false, kPlAggregateNamespace)};
  // read_fields receives the record as void* and the table's accessors cast it back to the type
  // named in UBL_CHILD, so that type must match `record`; the compiler does not notice a mismatch.
  return read_fields(element, &record, kFields);
}

CodecResult<PlMeterReading> read_pl_ext_meter_reading(const XmlElement& element) {
  return read_record<PlMeterReading>(element);
}

CodecResult<void> read_into(const XmlElement& element, PlFuelMix& record) {
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(PlFuelMix, fuel_type, "FuelType", 0, false, kPlAggregateNamespace)};
  return read_fields(element, &record, kFields);
}

CodecResult<PlFuelMix> read_pl_ext_fuel_mix(const XmlElement& element) {
  return read_record<PlFuelMix>(element);
}

CodecResult<void> read_into(const XmlElement& element, PlFuelType& record) {
  // Order matters: once Percentage is read the table is at its end, so a Name that follows it is a
  // leftover child and fails the read.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(PlFuelType, fuel_type_code, "FuelTypeCode", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlFuelType, name, "Name", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlFuelType, percentage, "Percentage", 0, false, kPlBasicNamespace)};
  return read_fields(element, &record, kFields);
}

CodecResult<PlFuelType> read_pl_ext_fuel_type(const XmlElement& element) {
  return read_record<PlFuelType>(element);
}

}  // namespace vestrano::invoice_xml
