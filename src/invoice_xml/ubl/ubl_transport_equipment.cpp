// Readers of the UBL aggregates: transport equipment and transport means.
// Written by tools/ubl_records.py from tools/ubl_records.txt.
#include "invoice_xml/ubl/ubl_reader_engine.hpp"

namespace vestrano::invoice_xml {
using namespace ubl_engine;

// Reads transport equipment, its seals, and the means of transport with their air, road, rail and
// maritime details into typed records. As a rule a read_into overload fills the caller's record by
// passing a constant table of members and element names to read_fields, and a read_ubl_ function
// returns a new record inside a CodecResult. Equipment and means are linked through the
// ApplicableTransportMeans row, and the means in turn has one row for each mode of transport and
// one for stowage. The functions hold no mutable state, so each aggregate can be read by itself
// and in any order.
CodecResult<void> read_into(const XmlElement& element, UblTransportEquipment& record) {
  // Some names are close but stand for separate facts: RefrigeratedIndicator describes the
  // equipment, while RefrigerationOnIndicator tells whether the cooling is running. Unlike a goods
  // item, equipment has no plain Temperature row, just a minimum and a maximum. Plain values end
  // at TraceID; from MeasurementDimension on the rows are nested aggregates. Among these,
  // AttachedTransportEquipment and ContainedInTransportEquipment are equipment again in UBL, so
  // the type can nest within itself.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblTransportEquipment, ID, "ID", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, ReferencedConsignmentID, "ReferencedConsignmentID", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, TransportEquipmentTypeCode, "TransportEquipmentTypeCode", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, ProviderTypeCode, "ProviderTypeCode", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, OwnerTypeCode, "OwnerTypeCode", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, SizeTypeCode, "SizeTypeCode", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, DispositionCode, "DispositionCode", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, FullnessIndicationCode, "FullnessIndicationCode", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, RefrigerationOnIndicator, "RefrigerationOnIndicator", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, Information, "Information", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, ReturnabilityIndicator, "ReturnabilityIndicator", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, LegalStatusIndicator, "LegalStatusIndicator", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, AirFlowPercent, "AirFlowPercent", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, HumidityPercent, "HumidityPercent", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, AnimalFoodApprovedIndicator, "AnimalFoodApprovedIndicator", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, HumanFoodApprovedIndicator, "HumanFoodApprovedIndicator", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, DangerousGoodsApprovedIndicator, "DangerousGoodsApprovedIndicator", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, RefrigeratedIndicator, "RefrigeratedIndicator", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, Characteristics, "Characteristics", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, DamageRemarks, "DamageRemarks", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, Description, "Description", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, SpecialTransportRequirements, "SpecialTransportRequirements", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, GrossWeightMeasure, "GrossWeightMeasure", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, GrossVolumeMeasure, "GrossVolumeMeasure", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, TareWeightMeasure, "TareWeightMeasure", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, TrackingDeviceCode, "TrackingDeviceCode", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, PowerIndicator, "PowerIndicator", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, TraceID, "TraceID", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, MeasurementDimension, "MeasurementDimension", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, TransportEquipmentSeal, "TransportEquipmentSeal", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, MinimumTemperature, "MinimumTemperature", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, MaximumTemperature, "MaximumTemperature", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, ProviderParty, "ProviderParty", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, LoadingProofParty, "LoadingProofParty", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, SupplierParty, "SupplierParty", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, OwnerParty, "OwnerParty", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, OperatingParty, "OperatingParty", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, LoadingLocation, "LoadingLocation", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, UnloadingLocation, "UnloadingLocation", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, StorageLocation, "StorageLocation", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, PositioningTransportEvent, "PositioningTransportEvent", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, QuarantineTransportEvent, "QuarantineTransportEvent", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, DeliveryTransportEvent, "DeliveryTransportEvent", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, PickupTransportEvent, "PickupTransportEvent", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, HandlingTransportEvent, "HandlingTransportEvent", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, LoadingTransportEvent, "LoadingTransportEvent", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, TransportEvent, "TransportEvent", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, ApplicableTransportMeans, "ApplicableTransportMeans", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, HaulageTradingTerms, "HaulageTradingTerms", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, HazardousGoodsTransit, "HazardousGoodsTransit", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, PackagedTransportHandlingUnit, "PackagedTransportHandlingUnit", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, ServiceAllowanceCharge, "ServiceAllowanceCharge", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, FreightAllowanceCharge, "FreightAllowanceCharge", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, AttachedTransportEquipment, "AttachedTransportEquipment", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, Delivery, "Delivery", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, Pickup, "Pickup", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, Despatch, "Despatch", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, ShipmentDocumentReference, "ShipmentDocumentReference", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, ContainedInTransportEquipment, "ContainedInTransportEquipment", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, Package, "Package", 0, false, {}),
      UBL_CHILD(UblTransportEquipment, GoodsItem, "GoodsItem", 0, false, {})};
  // The role of a nested piece of equipment lies in the member it is stored under, not in its own
  // content. Swapping the strings of the attached and the containing equipment would still
  // compile, yet would reverse what the record says.
  return read_fields(element, &record, kFields);
}

// For equipment that is attached to or contained in other equipment, the result of a direct call
// does not tell that relation. The caller has to note which element it passed.
CodecResult<UblTransportEquipment> read_ubl_transport_equipment(const XmlElement& element) {
  return read_record<UblTransportEquipment>(element);
}

// A seal is a record of its own because one piece of equipment can carry several, each with its
// own identifier and status.
CodecResult<void> read_into(const XmlElement& element, UblTransportEquipmentSeal& record) {
  // All five rows are plain values. SealingPartyType is one of them in spite of its name: it is a
  // text about the party, not a party record such as the equipment's OwnerParty.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblTransportEquipmentSeal, ID, "ID", 0, false, {}),
      UBL_CHILD(UblTransportEquipmentSeal, SealIssuerTypeCode, "SealIssuerTypeCode", 0, false, {}),
      UBL_CHILD(UblTransportEquipmentSeal, Condition, "Condition", 0, false, {}),
      UBL_CHILD(UblTransportEquipmentSeal, SealStatusCode, "SealStatusCode", 0, false, {}),
      UBL_CHILD(UblTransportEquipmentSeal, SealingPartyType, "SealingPartyType", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblTransportEquipmentSeal> read_ubl_transport_equipment_seal(const XmlElement& element) {
  return read_record<UblTransportEquipmentSeal>(element);
}

// The same type can describe a truck, a train, an aircraft or a ship. What they have in common
// stands directly in this record, and what belongs to one mode is kept in the nested record for
// that mode.
CodecResult<void> read_into(const XmlElement& element, UblTransportMeans& record) {
  // AirTransport, RoadTransport, RailTransport and MaritimeTransport are four independent rows,
  // and this table does not make them exclude each other. Code that needs the mode has to look at
  // which of them the document filled. RegistrationNationalityID and RegistrationNationality are
  // also two separate values, a code and a text, and neither stands in for the other.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblTransportMeans, JourneyID, "JourneyID", 0, false, {}),
      UBL_CHILD(UblTransportMeans, RegistrationNationalityID, "RegistrationNationalityID", 0, false, {}),
      UBL_CHILD(UblTransportMeans, RegistrationNationality, "RegistrationNationality", 0, false, {}),
      UBL_CHILD(UblTransportMeans, DirectionCode, "DirectionCode", 0, false, {}),
      UBL_CHILD(UblTransportMeans, TransportMeansTypeCode, "TransportMeansTypeCode", 0, false, {}),
      UBL_CHILD(UblTransportMeans, TradeServiceCode, "TradeServiceCode", 0, false, {}),
      UBL_CHILD(UblTransportMeans, Stowage, "Stowage", 0, false, {}),
      UBL_CHILD(UblTransportMeans, AirTransport, "AirTransport", 0, false, {}),
      UBL_CHILD(UblTransportMeans, RoadTransport, "RoadTransport", 0, false, {}),
      UBL_CHILD(UblTransportMeans, RailTransport, "RailTransport", 0, false, {}),
      UBL_CHILD(UblTransportMeans, MaritimeTransport, "MaritimeTransport", 0, false, {}),
      UBL_CHILD(UblTransportMeans, OwnerParty, "OwnerParty", 0, false, {}),
      UBL_CHILD(UblTransportMeans, MeasurementDimension, "MeasurementDimension", 0, false, {})};
  return read_fields(element, &record, kFields);
}

// Gives the vehicle without the equipment or the shipment stage it serves, since no parent record
// is passed in.
CodecResult<UblTransportMeans> read_ubl_transport_means(const XmlElement& element) {
  return read_record<UblTransportMeans>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblAirTransport& record) {
  // A single row still goes through a table, so this type is read by the same route as the large
  // ones and a further child would need just one more row.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblAirTransport, AircraftID, "AircraftID", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblAirTransport> read_ubl_air_transport(const XmlElement& element) {
  return read_record<UblAirTransport>(element);
}

// Kept apart from the air record although both have a single identifier: the member name tells a
// licence plate from an aircraft number, and the distinct type is what selects the right overload.
CodecResult<void> read_into(const XmlElement& element, UblRoadTransport& record) {
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblRoadTransport, LicensePlateID, "LicensePlateID", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblRoadTransport> read_ubl_road_transport(const XmlElement& element) {
  return read_record<UblRoadTransport>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblRailTransport& record) {
  // The two identifiers are on different levels: TrainID names the whole train and RailCarID one
  // car in it. Two cars of the same train can thus share the first and differ in the second.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblRailTransport, TrainID, "TrainID", 0, false, {}),
      UBL_CHILD(UblRailTransport, RailCarID, "RailCarID", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblRailTransport> read_ubl_rail_transport(const XmlElement& element) {
  return read_record<UblRailTransport>(element);
}

// A ship can be identified in three ways here, by VesselID, VesselName and RadioCallSignID. They
// are read independently, so code that matches vessels must allow for a document that gives just
// one of them.
CodecResult<void> read_into(const XmlElement& element, UblMaritimeTransport& record) {
  // GrossTonnageMeasure and NetTonnageMeasure are the last plain values. The registry certificate
  // and the registry port after them are nested aggregates: a document reference and a location,
  // each with children of its own.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblMaritimeTransport, VesselID, "VesselID", 0, false, {}),
      UBL_CHILD(UblMaritimeTransport, VesselName, "VesselName", 0, false, {}),
      UBL_CHILD(UblMaritimeTransport, RadioCallSignID, "RadioCallSignID", 0, false, {}),
      UBL_CHILD(UblMaritimeTransport, ShipsRequirements, "ShipsRequirements", 0, false, {}),
      UBL_CHILD(UblMaritimeTransport, GrossTonnageMeasure, "GrossTonnageMeasure", 0, false, {}),
      UBL_CHILD(UblMaritimeTransport, NetTonnageMeasure, "NetTonnageMeasure", 0, false, {}),
      UBL_CHILD(UblMaritimeTransport, RegistryCertificateDocumentReference, "RegistryCertificateDocumentReference", 0, false, {}),
      UBL_CHILD(UblMaritimeTransport, RegistryPortLocation, "RegistryPortLocation", 0, false, {})};
  return read_fields(element, &record, kFields);
}

// Returns the ship's details alone. Where the cargo lies on board is not among them, because
// Stowage is a child of the transport means and has its own reader.
CodecResult<UblMaritimeTransport> read_ubl_maritime_transport(const XmlElement& element) {
  return read_record<UblMaritimeTransport>(element);
}

// Tells where on the means of transport something is stowed. The means has this as a direct child
// beside the four modes, so it is not tied to ships.
CodecResult<void> read_into(const XmlElement& element, UblStowage& record) {
  // LocationID and Location are distinct elements, one a plain identifier and the other a nested
  // aggregate. The shorter name is the beginning of the longer one, so the two strings must stay
  // exact and complete.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblStowage, LocationID, "LocationID", 0, false, {}),
      UBL_CHILD(UblStowage, Location, "Location", 0, false, {}),
      UBL_CHILD(UblStowage, MeasurementDimension, "MeasurementDimension", 0, false, {})};
  return read_fields(element, &record, kFields);
}

// A caller that already holds a UblStowage can use the overload above and fill it in place; this
// form is for one that wants a new record with the outcome attached.
CodecResult<UblStowage> read_ubl_stowage(const XmlElement& element) {
  return read_record<UblStowage>(element);
}

}  // namespace vestrano::invoice_xml
