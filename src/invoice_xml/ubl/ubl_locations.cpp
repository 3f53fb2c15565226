// Readers of the UBL aggregates: locations, despatch and pickup.
// Written by tools/ubl_records.py from tools/ubl_records.txt.
#include "invoice_xml/ubl/ubl_reader_engine.hpp"

namespace vestrano::invoice_xml {
using namespace ubl_engine;

// Reads places and the movements that start from them: a location with its coordinates, a despatch
// and a pickup. Each record type has its own table of child elements, and the engine applies that
// table to one XML element. Callers either pass a record to be filled through read_into or ask a
// read_ubl function for a new one. Dates, times and periods land in separate members, and nothing
// here merges them or checks that they agree.
CodecResult<void> read_into(const XmlElement& element, UblLocation& record) {
  // Address and LocationCoordinate are two independent ways to give the same place, and neither
  // row depends on the other, so a reader of the record must expect one without the other. In UBL
  // a SubsidiaryLocation is itself a location, which lets this table apply again one level down.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblLocation, ID, "ID", 0, false, {}),
      UBL_CHILD(UblLocation, Description, "Description", 0, false, {}),
      UBL_CHILD(UblLocation, Conditions, "Conditions", 0, false, {}),
      UBL_CHILD(UblLocation, CountrySubentity, "CountrySubentity", 0, false, {}),
      UBL_CHILD(UblLocation, CountrySubentityCode, "CountrySubentityCode", 0, false, {}),
      UBL_CHILD(UblLocation, LocationTypeCode, "LocationTypeCode", 0, false, {}),
      UBL_CHILD(UblLocation, InformationURI, "InformationURI", 0, false, {}),
      UBL_CHILD(UblLocation, Name, "Name", 0, false, {}),
      UBL_CHILD(UblLocation, ValidityPeriod, "ValidityPeriod", 0, false, {}),
      UBL_CHILD(UblLocation, Address, "Address", 0, false, {}),
      UBL_CHILD(UblLocation, SubsidiaryLocation, "SubsidiaryLocation", 0, false, {}),
      UBL_CHILD(UblLocation, LocationCoordinate, "LocationCoordinate", 0, false, {})};
  // Overload resolution on the record type picks the read_into that runs, and with it the table. A
  // caller holding a UblLocation therefore cannot reach the coordinate table by mistake.
  return read_fields(element, &record, kFields);
}

CodecResult<UblLocation> read_ubl_location(const XmlElement& element) {
  return read_record<UblLocation>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblLocationCoordinate& record) {
  // An angle is spread over three members: degrees, minutes and a direction code. Nothing here
  // combines them, so a latitude of 45 degrees and 30 minutes stays as 45 and 30; whoever needs
  // the decimal value computes 45 + 30 / 60 = 45.5 and takes the sign from the direction. The
  // altitude has no direction code.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblLocationCoordinate, CoordinateSystemCode, "CoordinateSystemCode", 0, false, {}),
      UBL_CHILD(UblLocationCoordinate, LatitudeDegreesMeasure, "LatitudeDegreesMeasure", 0, false, {}),
      UBL_CHILD(UblLocationCoordinate, LatitudeMinutesMeasure, "LatitudeMinutesMeasure", 0, false, {}),
      UBL_CHILD(UblLocationCoordinate, LatitudeDirectionCode, "LatitudeDirectionCode", 0, false, {}),
      UBL_CHILD(UblLocationCoordinate, LongitudeDegreesMeasure, "LongitudeDegreesMeasure", 0, false, {}),
      UBL_CHILD(UblLocationCoordinate, LongitudeMinutesMeasure, "LongitudeMinutesMeasure", 0, false, {}),
      UBL_CHILD(UblLocationCoordinate, LongitudeDirectionCode, "LongitudeDirectionCode", 0, false, {}),
      UBL_CHILD(UblLocationCoordinate, AltitudeMeasure, "AltitudeMeasure", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblLocationCoordinate> read_ubl_location_coordinate(const XmlElement& element) {
  return read_record<UblLocationCoordinate>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblDespatch& record) {
  // The requested, estimated, actual and guaranteed despatch each have a date row and a time row,
  // eight rows in all. The two halves are separate elements, so a date can be present without its
  // time. Only the estimated and the requested despatch also have a period, and that is a further
  // element, not a value derived from the dates.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblDespatch, ID, "ID", 0, false, {}),
      UBL_CHILD(UblDespatch, RequestedDespatchDate, "RequestedDespatchDate", 0, false, {}),
      UBL_CHILD(UblDespatch, RequestedDespatchTime, "RequestedDespatchTime", 0, false, {}),
      UBL_CHILD(UblDespatch, EstimatedDespatchDate, "EstimatedDespatchDate", 0, false, {}),
      UBL_CHILD(UblDespatch, EstimatedDespatchTime, "EstimatedDespatchTime", 0, false, {}),
      UBL_CHILD(UblDespatch, ActualDespatchDate, "ActualDespatchDate", 0, false, {}),
      UBL_CHILD(UblDespatch, ActualDespatchTime, "ActualDespatchTime", 0, false, {}),
      UBL_CHILD(UblDespatch, GuaranteedDespatchDate, "GuaranteedDespatchDate", 0, false, {}),
      UBL_CHILD(UblDespatch, GuaranteedDespatchTime, "GuaranteedDespatchTime", 0, false, {}),
      UBL_CHILD(UblDespatch, ReleaseID, "ReleaseID", 0, false, {}),
      UBL_CHILD(UblDespatch, Instructions, "Instructions", 0, false, {}),
      UBL_CHILD(UblDespatch, DespatchAddress, "DespatchAddress", 0, false, {}),
      UBL_CHILD(UblDespatch, DespatchLocation, "DespatchLocation", 0, false, {}),
      UBL_CHILD(UblDespatch, DespatchParty, "DespatchParty", 0, false, {}),
      UBL_CHILD(UblDespatch, CarrierParty, "CarrierParty", 0, false, {}),
      UBL_CHILD(UblDespatch, NotifyParty, "NotifyParty", 0, false, {}),
      UBL_CHILD(UblDespatch, Contact, "Contact", 0, false, {}),
      UBL_CHILD(UblDespatch, EstimatedDespatchPeriod, "EstimatedDespatchPeriod", 0, false, {}),
      UBL_CHILD(UblDespatch, RequestedDespatchPeriod, "RequestedDespatchPeriod", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblDespatch> read_ubl_despatch(const XmlElement& element) {
  return read_record<UblDespatch>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblPickup& record) {
  // The pickup window is given by its earliest and latest ends, each split into date and time. The
  // order of the two ends is not checked here.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblPickup, ID, "ID", 0, false, {}),
      UBL_CHILD(UblPickup, ActualPickupDate, "ActualPickupDate", 0, false, {}),
      UBL_CHILD(UblPickup, ActualPickupTime, "ActualPickupTime", 0, false, {}),
      UBL_CHILD(UblPickup, EarliestPickupDate, "EarliestPickupDate", 0, false, {}),
      UBL_CHILD(UblPickup, EarliestPickupTime, "EarliestPickupTime", 0, false, {}),
      UBL_CHILD(UblPickup, LatestPickupDate, "LatestPickupDate", 0, false, {}),
      UBL_CHILD(UblPickup, LatestPickupTime, "LatestPickupTime", 0, false, {}),
      UBL_CHILD(UblPickup, PickupLocation, "PickupLocation", 0, false, {}),
      UBL_CHILD(UblPickup, PickupParty, "PickupParty", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblPickup> read_ubl_pickup(const XmlElement& element) {
  // Returned by value, so the caller owns the record and needs no UblPickup of its own beforehand.
  return read_record<UblPickup>(element);
}

}  // namespace vestrano::invoice_xml
