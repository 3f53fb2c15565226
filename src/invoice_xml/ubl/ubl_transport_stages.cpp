// Readers of the UBL aggregates: shipment stages, transport services and transport events.
// Written by tools/ubl_records.py from tools/ubl_records.txt.
#include "invoice_xml/ubl/ubl_reader_engine.hpp"

namespace vestrano::invoice_xml {
using namespace ubl_engine;

// Fills a stage record owned by the caller. All the knowledge of the aggregate sits in the table;
// the body only hands the table, the element and the record to the engine. Overload resolution on
// the record type picks this reader among the five `read_into` functions here, so a new record
// type needs its own overload and table.
CodecResult<void> read_into(const XmlElement& element, UblShipmentStage& record) {
  // The 61 entries follow the UBL schema sequence: 16 basic values from ID to PassengerQuantity,
  // then 45 aggregates from TransitPeriod on. Keep that order when adding an entry, even where it
  // looks uneven: the requested and planned events put arrival before waypoint, while the actual
  // ones put waypoint before arrival. 27 of the aggregates are transport events that differ only
  // in their role, so the role is kept by the member an event lands in and not by anything in the
  // event's type.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblShipmentStage, ID, "ID", 0, false, {}),
      UBL_CHILD(UblShipmentStage, TransportModeCode, "TransportModeCode", 0, false, {}),
      UBL_CHILD(UblShipmentStage, TransportMeansTypeCode, "TransportMeansTypeCode", 0, false, {}),
      UBL_CHILD(UblShipmentStage, TransitDirectionCode, "TransitDirectionCode", 0, false, {}),
      UBL_CHILD(UblShipmentStage, PreCarriageIndicator, "PreCarriageIndicator", 0, false, {}),
      UBL_CHILD(UblShipmentStage, OnCarriageIndicator, "OnCarriageIndicator", 0, false, {}),
      UBL_CHILD(UblShipmentStage, EstimatedDeliveryDate, "EstimatedDeliveryDate", 0, false, {}),
      UBL_CHILD(UblShipmentStage, EstimatedDeliveryTime, "EstimatedDeliveryTime", 0, false, {}),
      UBL_CHILD(UblShipmentStage, RequiredDeliveryDate, "RequiredDeliveryDate", 0, false, {}),
      UBL_CHILD(UblShipmentStage, RequiredDeliveryTime, "RequiredDeliveryTime", 0, false, {}),
      UBL_CHILD(UblShipmentStage, LoadingSequenceID, "LoadingSequenceID", 0, false, {}),
      UBL_CHILD(UblShipmentStage, SuccessiveSequenceID, "SuccessiveSequenceID", 0, false, {}),
      UBL_CHILD(UblShipmentStage, Instructions, "Instructions", 0, false, {}),
      UBL_CHILD(UblShipmentStage, DemurrageInstructions, "DemurrageInstructions", 0, false, {}),
      UBL_CHILD(UblShipmentStage, CrewQuantity, "CrewQuantity", 0, false, {}),
      UBL_CHILD(UblShipmentStage, PassengerQuantity, "PassengerQuantity", 0, false, {}),
      UBL_CHILD(UblShipmentStage, TransitPeriod, "TransitPeriod", 0, false, {}),
      UBL_CHILD(UblShipmentStage, CarrierParty, "CarrierParty", 0, false, {}),
      UBL_CHILD(UblShipmentStage, TransportMeans, "TransportMeans", 0, false, {}),
      UBL_CHILD(UblShipmentStage, LoadingPortLocation, "LoadingPortLocation", 0, false, {}),
      UBL_CHILD(UblShipmentStage, UnloadingPortLocation, "UnloadingPortLocation", 0, false, {}),
      UBL_CHILD(UblShipmentStage, TransshipPortLocation, "TransshipPortLocation", 0, false, {}),
      UBL_CHILD(UblShipmentStage, LoadingTransportEvent, "LoadingTransportEvent", 0, false, {}),
      UBL_CHILD(UblShipmentStage, ExaminationTransportEvent, "ExaminationTransportEvent", 0, false, {}),
      UBL_CHILD(UblShipmentStage, AvailabilityTransportEvent, "AvailabilityTransportEvent", 0, false, {}),
      UBL_CHILD(UblShipmentStage, ExportationTransportEvent, "ExportationTransportEvent", 0, false, {}),
      UBL_CHILD(UblShipmentStage, DischargeTransportEvent, "DischargeTransportEvent", 0, false, {}),
      UBL_CHILD(UblShipmentStage, WarehousingTransportEvent, "WarehousingTransportEvent", 0, false, {}),
      UBL_CHILD(UblShipmentStage, TakeoverTransportEvent, "TakeoverTransportEvent", 0, false, {}),
      UBL_CHILD(UblShipmentStage, OptionalTakeoverTransportEvent, "OptionalTakeoverTransportEvent", 0, false, {}),
      UBL_CHILD(UblShipmentStage, DropoffTransportEvent, "DropoffTransportEvent", 0, false, {}),
      UBL_CHILD(UblShipmentStage, ActualPickupTransportEvent, "ActualPickupTransportEvent", 0, false, {}),
      UBL_CHILD(UblShipmentStage, DeliveryTransportEvent, "DeliveryTransportEvent", 0, false, {}),
      UBL_CHILD(UblShipmentStage, ReceiptTransportEvent, "ReceiptTransportEvent", 0, false, {}),
      UBL_CHILD(UblShipmentStage, StorageTransportEvent, "StorageTransportEvent", 0, false, {}),
      UBL_CHILD(UblShipmentStage, AcceptanceTransportEvent, "AcceptanceTransportEvent", 0, false, {}),
      UBL_CHILD(UblShipmentStage, TerminalOperatorParty, "TerminalOperatorParty", 0, false, {}),
      UBL_CHILD(UblShipmentStage, CustomsAgentParty, "CustomsAgentParty", 0, false, {}),
      UBL_CHILD(UblShipmentStage, EstimatedTransitPeriod, "EstimatedTransitPeriod", 0, false, {}),
      UBL_CHILD(UblShipmentStage, FreightAllowanceCharge, "FreightAllowanceCharge", 0, false, {}),
      UBL_CHILD(UblShipmentStage, FreightChargeLocation, "FreightChargeLocation", 0, false, {}),
      UBL_CHILD(UblShipmentStage, DetentionTransportEvent, "DetentionTransportEvent", 0, false, {}),
      UBL_CHILD(UblShipmentStage, RequestedDepartureTransportEvent, "RequestedDepartureTransportEvent", 0, false, {}),
      UBL_CHILD(UblShipmentStage, RequestedArrivalTransportEvent, "RequestedArrivalTransportEvent", 0, false, {}),
      UBL_CHILD(UblShipmentStage, RequestedWaypointTransportEvent, "RequestedWaypointTransportEvent", 0, false, {}),
      UBL_CHILD(UblShipmentStage, PlannedDepartureTransportEvent, "PlannedDepartureTransportEvent", 0, false, {}),
      UBL_CHILD(UblShipmentStage, PlannedArrivalTransportEvent, "PlannedArrivalTransportEvent", 0, false, {}),
      UBL_CHILD(UblShipmentStage, PlannedWaypointTransportEvent, "PlannedWaypointTransportEvent", 0, false, {}),
      UBL_CHILD(UblShipmentStage, ActualDepartureTransportEvent, "ActualDepartureTransportEvent", 0, false, {}),
      UBL_CHILD(UblShipmentStage, ActualWaypointTransportEvent, "ActualWaypointTransportEvent", 0, false, {}),
      UBL_CHILD(UblShipmentStage, ActualArrivalTransportEvent, "ActualArrivalTransportEvent", 0, false, {}),
      UBL_CHILD(UblShipmentStage, TransportEvent, "TransportEvent", 0, false, {}),
      UBL_CHILD(UblShipmentStage, EstimatedDepartureTransportEvent, "EstimatedDepartureTransportEvent", 0, false, {}),
      UBL_CHILD(UblShipmentStage, EstimatedArrivalTransportEvent, "EstimatedArrivalTransportEvent", 0, false, {}),
      UBL_CHILD(UblShipmentStage, PassengerPerson, "PassengerPerson", 0, false, {}),
      UBL_CHILD(UblShipmentStage, DriverPerson, "DriverPerson", 0, false, {}),
      UBL_CHILD(UblShipmentStage, ReportingPerson, "ReportingPerson", 0, false, {}),
      UBL_CHILD(UblShipmentStage, CrewMemberPerson, "CrewMemberPerson", 0, false, {}),
      UBL_CHILD(UblShipmentStage, SecurityOfficerPerson, "SecurityOfficerPerson", 0, false, {}),
      UBL_CHILD(UblShipmentStage, MasterPerson, "MasterPerson", 0, false, {}),
      UBL_CHILD(UblShipmentStage, ShipsSurgeonPerson, "ShipsSurgeonPerson", 0, false, {})};
  // `FieldSpec` is one plain type for all records, so the table's own type does not tell which
  // record it describes. The pointer passed here must therefore point to the same record type that
  // the entries above name. The engine's result is returned unchanged, so a failure reaches the
  // caller with its original error.
  return read_fields(element, &record, kFields);
}

// The by-value form, for a caller that has an element but no record yet. Success carries the
// finished stage and failure carries only the error, so no half-filled record can come out of it.
CodecResult<UblShipmentStage> read_ubl_shipment_stage(const XmlElement& element) {
  // The record type is written out because the element argument is the same for all aggregates and
  // gives the compiler nothing to deduce it from.
  return read_record<UblShipmentStage>(element);
}

// Reads the one event type that stands behind the many event roles of a stage, such as
// LoadingTransportEvent and DropoffTransportEvent. A change to this table therefore affects all
// those roles at once, and the TransportEvent child of a transportation service too.
CodecResult<void> read_into(const XmlElement& element, UblTransportEvent& record) {
  // Six basic values come first, IdentificationID to CompletionIndicator, then six aggregates. In
  // UBL a ReportedShipment is itself a shipment, which can hold stages, which hold events again,
  // so these types nest in a circle and an event cannot be treated as a leaf of the document.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblTransportEvent, IdentificationID, "IdentificationID", 0, false, {}),
      UBL_CHILD(UblTransportEvent, OccurrenceDate, "OccurrenceDate", 0, false, {}),
      UBL_CHILD(UblTransportEvent, OccurrenceTime, "OccurrenceTime", 0, false, {}),
      UBL_CHILD(UblTransportEvent, TransportEventTypeCode, "TransportEventTypeCode", 0, false, {}),
      UBL_CHILD(UblTransportEvent, Description, "Description", 0, false, {}),
      UBL_CHILD(UblTransportEvent, CompletionIndicator, "CompletionIndicator", 0, false, {}),
      UBL_CHILD(UblTransportEvent, ReportedShipment, "ReportedShipment", 0, false, {}),
      UBL_CHILD(UblTransportEvent, CurrentStatus, "CurrentStatus", 0, false, {}),
      UBL_CHILD(UblTransportEvent, Contact, "Contact", 0, false, {}),
      UBL_CHILD(UblTransportEvent, Location, "Location", 0, false, {}),
      UBL_CHILD(UblTransportEvent, Signature, "Signature", 0, false, {}),
      UBL_CHILD(UblTransportEvent, Period, "Period", 0, false, {})};
  // The table is `static constexpr`: it is built at compile time and outlives the call, so passing
  // it on copies nothing and repeated events do not rebuild it.
  return read_fields(element, &record, kFields);
}

// Starts from the event element itself. The element's own name is not examined in this function,
// so the caller must already have chosen the right element; this is what lets one reader serve
// elements with different role names.
CodecResult<UblTransportEvent> read_ubl_transport_event(const XmlElement& element) {
  // Only the template argument separates this from the other by-value readers; it must agree with
  // the record in the return type.
  return read_record<UblTransportEvent>(element);
}

// Reads the aggregate that ties the other types together: a service can hold shipment stages,
// transport events and a service frequency, each of which has its own reader here.
CodecResult<void> read_into(const XmlElement& element, UblTransportationService& record) {
  // Ten basic values, TransportServiceCode to SequenceNumeric, precede 13 aggregates.
  // TransportEquipment and CommodityClassification each come in three forms: plain, Supported and
  // Unsupported. They share a UBL type but mean different things, so each form has its own member;
  // merging them would lose whether the service accepts the equipment or goods. In each entry the
  // member and the XML name are spelled alike, and both must change together.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblTransportationService, TransportServiceCode, "TransportServiceCode", 0, false, {}),
      UBL_CHILD(UblTransportationService, TariffClassCode, "TariffClassCode", 0, false, {}),
      UBL_CHILD(UblTransportationService, Priority, "Priority", 0, false, {}),
      UBL_CHILD(UblTransportationService, FreightRateClassCode, "FreightRateClassCode", 0, false, {}),
      UBL_CHILD(UblTransportationService, TransportationServiceDescription, "TransportationServiceDescription", 0, false, {}),
      UBL_CHILD(UblTransportationService, TransportationServiceDetailsURI, "TransportationServiceDetailsURI", 0, false, {}),
      UBL_CHILD(UblTransportationService, NominationDate, "NominationDate", 0, false, {}),
      UBL_CHILD(UblTransportationService, NominationTime, "NominationTime", 0, false, {}),
      UBL_CHILD(UblTransportationService, Name, "Name", 0, false, {}),
      UBL_CHILD(UblTransportationService, SequenceNumeric, "SequenceNumeric", 0, false, {}),
      UBL_CHILD(UblTransportationService, TransportEquipment, "TransportEquipment", 0, false, {}),
      UBL_CHILD(UblTransportationService, SupportedTransportEquipment, "SupportedTransportEquipment", 0, false, {}),
      UBL_CHILD(UblTransportationService, UnsupportedTransportEquipment, "UnsupportedTransportEquipment", 0, false, {}),
      UBL_CHILD(UblTransportationService, CommodityClassification, "CommodityClassification", 0, false, {}),
      UBL_CHILD(UblTransportationService, SupportedCommodityClassification, "SupportedCommodityClassification", 0, false, {}),
      UBL_CHILD(UblTransportationService, UnsupportedCommodityClassification, "UnsupportedCommodityClassification", 0, false, {}),
      UBL_CHILD(UblTransportationService, TotalCapacityDimension, "TotalCapacityDimension", 0, false, {}),
      UBL_CHILD(UblTransportationService, ShipmentStage, "ShipmentStage", 0, false, {}),
      UBL_CHILD(UblTransportationService, TransportEvent, "TransportEvent", 0, false, {}),
      UBL_CHILD(UblTransportationService, ResponsibleTransportServiceProviderParty, "ResponsibleTransportServiceProviderParty", 0, false, {}),
      UBL_CHILD(UblTransportationService, EnvironmentalEmission, "EnvironmentalEmission", 0, false, {}),
      UBL_CHILD(UblTransportationService, EstimatedDurationPeriod, "EstimatedDurationPeriod", 0, false, {}),
      UBL_CHILD(UblTransportationService, ScheduledServiceFrequency, "ScheduledServiceFrequency", 0, false, {})};
  // Nothing in this function clears the record before the read, so whatever state the caller
  // passes in is what the engine starts from.
  return read_fields(element, &record, kFields);
}

// Returns the service together with its nested parts as one value, so the caller makes one call
// for the whole subtree and has one result to check.
CodecResult<UblTransportationService> read_ubl_transportation_service(const XmlElement& element) {
  // Goes through the same engine entry point as the smaller aggregates; the size of the table
  // makes no difference to how a record is read.
  return read_record<UblTransportationService>(element);
}

// The type behind ScheduledServiceFrequency in the transportation service. It has its own overload
// although it holds a single value, because UBL gives it an element level of its own: the code
// sits inside the frequency element, not directly in the service.
CodecResult<void> read_into(const XmlElement& element, UblServiceFrequency& record) {
  // A table of one entry is still an array, so the engine is called in the same way as for the 61
  // entries of a stage.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblServiceFrequency, WeekDayCode, "WeekDayCode", 0, false, {})};
  // The weekday is passed on as a code value; no list of permitted days appears here or in the
  // table.
  return read_fields(element, &record, kFields);
}

// Lets a frequency be read alone, without the service around it.
CodecResult<UblServiceFrequency> read_ubl_service_frequency(const XmlElement& element) {
  // The result is either a whole frequency record or an error; there is no third state for an
  // element without content.
  return read_record<UblServiceFrequency>(element);
}

// Stands apart from the transport types: none of the other tables here has a child of this name,
// so a change to it leaves the other four readers as they are.
CodecResult<void> read_into(const XmlElement& element, UblTradingTerms& record) {
  // Two basic values, then the address as the one aggregate, again in schema order. The entries
  // give local names only; no namespace is spelled out in them.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblTradingTerms, Information, "Information", 0, false, {}),
      UBL_CHILD(UblTradingTerms, Reference, "Reference", 0, false, {}),
      UBL_CHILD(UblTradingTerms, ApplicableAddress, "ApplicableAddress", 0, false, {})};
  // Each overload has its own function-local `kFields`, so the equal names do not clash and a
  // table cannot be picked up by another reader by mistake.
  return read_fields(element, &record, kFields);
}

// Pairs with the `read_into` above: use this one to obtain a new record and that one to fill a
// record that already has its place.
CodecResult<UblTradingTerms> read_ubl_trading_terms(const XmlElement& element) {
  // An error is passed to the caller as it comes; no message or context is added at this level.
  return read_record<UblTradingTerms>(element);
}

}  // namespace vestrano::invoice_xml
