// Readers of the UBL aggregates: locations, despatch and pickup.
// Written by tools/ubl_records.py from tools/ubl_records.txt.
#include "invoice_xml/ubl/ubl_reader_engine.hpp"

namespace vestrano::invoice_xml {
using namespace ubl_engine;

CodecResult<UblLocation> read_ubl_location(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblLocation, ID),
      UBL_FIELD(UblLocation, Description),
      UBL_FIELD(UblLocation, Conditions),
      UBL_FIELD(UblLocation, CountrySubentity),
      UBL_FIELD(UblLocation, CountrySubentityCode),
      UBL_FIELD(UblLocation, LocationTypeCode),
      UBL_FIELD(UblLocation, InformationURI),
      UBL_FIELD(UblLocation, Name),
      UBL_FIELD(UblLocation, ValidityPeriod),
      UBL_FIELD(UblLocation, Address),
      UBL_FIELD(UblLocation, SubsidiaryLocation),
      UBL_FIELD(UblLocation, LocationCoordinate)};
  return read_record<UblLocation>(element, kFields);
}

CodecResult<UblLocationCoordinate> read_ubl_location_coordinate(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblLocationCoordinate, CoordinateSystemCode),
      UBL_FIELD(UblLocationCoordinate, LatitudeDegreesMeasure),
      UBL_FIELD(UblLocationCoordinate, LatitudeMinutesMeasure),
      UBL_FIELD(UblLocationCoordinate, LatitudeDirectionCode),
      UBL_FIELD(UblLocationCoordinate, LongitudeDegreesMeasure),
      UBL_FIELD(UblLocationCoordinate, LongitudeMinutesMeasure),
      UBL_FIELD(UblLocationCoordinate, LongitudeDirectionCode),
      UBL_FIELD(UblLocationCoordinate, AltitudeMeasure)};
  return read_record<UblLocationCoordinate>(element, kFields);
}

CodecResult<UblDespatch> read_ubl_despatch(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblDespatch, ID),
      UBL_FIELD(UblDespatch, RequestedDespatchDate),
      UBL_FIELD(UblDespatch, RequestedDespatchTime),
      UBL_FIELD(UblDespatch, EstimatedDespatchDate),
      UBL_FIELD(UblDespatch, EstimatedDespatchTime),
      UBL_FIELD(UblDespatch, ActualDespatchDate),
      UBL_FIELD(UblDespatch, ActualDespatchTime),
      UBL_FIELD(UblDespatch, GuaranteedDespatchDate),
      UBL_FIELD(UblDespatch, GuaranteedDespatchTime),
      UBL_FIELD(UblDespatch, ReleaseID),
      UBL_FIELD(UblDespatch, Instructions),
      UBL_FIELD(UblDespatch, DespatchAddress),
      UBL_FIELD(UblDespatch, DespatchLocation),
      UBL_FIELD(UblDespatch, DespatchParty),
      UBL_FIELD(UblDespatch, CarrierParty),
      UBL_FIELD(UblDespatch, NotifyParty),
      UBL_FIELD(UblDespatch, Contact),
      UBL_FIELD(UblDespatch, EstimatedDespatchPeriod),
      UBL_FIELD(UblDespatch, RequestedDespatchPeriod)};
  return read_record<UblDespatch>(element, kFields);
}

CodecResult<UblPickup> read_ubl_pickup(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblPickup, ID),
      UBL_FIELD(UblPickup, ActualPickupDate),
      UBL_FIELD(UblPickup, ActualPickupTime),
      UBL_FIELD(UblPickup, EarliestPickupDate),
      UBL_FIELD(UblPickup, EarliestPickupTime),
      UBL_FIELD(UblPickup, LatestPickupDate),
      UBL_FIELD(UblPickup, LatestPickupTime),
      UBL_FIELD(UblPickup, PickupLocation),
      UBL_FIELD(UblPickup, PickupParty)};
  return read_record<UblPickup>(element, kFields);
}

}  // namespace vestrano::invoice_xml
