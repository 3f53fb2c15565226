// Readers of the UBL aggregates: shipment stages, transport services and transport events.
// Written by tools/ubl_records.py from tools/ubl_records.txt.
#include "invoice_xml/ubl/ubl_reader_engine.hpp"

namespace vestrano::invoice_xml {
using namespace ubl_engine;

CodecResult<UblShipmentStage> read_ubl_shipment_stage(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblShipmentStage, ID),
      UBL_FIELD(UblShipmentStage, TransportModeCode),
      UBL_FIELD(UblShipmentStage, TransportMeansTypeCode),
      UBL_FIELD(UblShipmentStage, TransitDirectionCode),
      UBL_FIELD(UblShipmentStage, PreCarriageIndicator),
      UBL_FIELD(UblShipmentStage, OnCarriageIndicator),
      UBL_FIELD(UblShipmentStage, EstimatedDeliveryDate),
      UBL_FIELD(UblShipmentStage, EstimatedDeliveryTime),
      UBL_FIELD(UblShipmentStage, RequiredDeliveryDate),
      UBL_FIELD(UblShipmentStage, RequiredDeliveryTime),
      UBL_FIELD(UblShipmentStage, LoadingSequenceID),
      UBL_FIELD(UblShipmentStage, SuccessiveSequenceID),
      UBL_FIELD(UblShipmentStage, Instructions),
      UBL_FIELD(UblShipmentStage, DemurrageInstructions),
      UBL_FIELD(UblShipmentStage, CrewQuantity),
      UBL_FIELD(UblShipmentStage, PassengerQuantity),
      UBL_FIELD(UblShipmentStage, TransitPeriod),
      UBL_FIELD(UblShipmentStage, CarrierParty),
      UBL_FIELD(UblShipmentStage, TransportMeans),
      UBL_FIELD(UblShipmentStage, LoadingPortLocation),
      UBL_FIELD(UblShipmentStage, UnloadingPortLocation),
      UBL_FIELD(UblShipmentStage, TransshipPortLocation),
      UBL_FIELD(UblShipmentStage, LoadingTransportEvent),
      UBL_FIELD(UblShipmentStage, ExaminationTransportEvent),
      UBL_FIELD(UblShipmentStage, AvailabilityTransportEvent),
      UBL_FIELD(UblShipmentStage, ExportationTransportEvent),
      UBL_FIELD(UblShipmentStage, DischargeTransportEvent),
      UBL_FIELD(UblShipmentStage, WarehousingTransportEvent),
      UBL_FIELD(UblShipmentStage, TakeoverTransportEvent),
      UBL_FIELD(UblShipmentStage, OptionalTakeoverTransportEvent),
      UBL_FIELD(UblShipmentStage, DropoffTransportEvent),
      UBL_FIELD(UblShipmentStage, ActualPickupTransportEvent),
      UBL_FIELD(UblShipmentStage, DeliveryTransportEvent),
      UBL_FIELD(UblShipmentStage, ReceiptTransportEvent),
      UBL_FIELD(UblShipmentStage, StorageTransportEvent),
      UBL_FIELD(UblShipmentStage, AcceptanceTransportEvent),
      UBL_FIELD(UblShipmentStage, TerminalOperatorParty),
      UBL_FIELD(UblShipmentStage, CustomsAgentParty),
      UBL_FIELD(UblShipmentStage, EstimatedTransitPeriod),
      UBL_FIELD(UblShipmentStage, FreightAllowanceCharge),
      UBL_FIELD(UblShipmentStage, FreightChargeLocation),
      UBL_FIELD(UblShipmentStage, DetentionTransportEvent),
      UBL_FIELD(UblShipmentStage, RequestedDepartureTransportEvent),
      UBL_FIELD(UblShipmentStage, RequestedArrivalTransportEvent),
      UBL_FIELD(UblShipmentStage, RequestedWaypointTransportEvent),
      UBL_FIELD(UblShipmentStage, PlannedDepartureTransportEvent),
      UBL_FIELD(UblShipmentStage, PlannedArrivalTransportEvent),
      UBL_FIELD(UblShipmentStage, PlannedWaypointTransportEvent),
      UBL_FIELD(UblShipmentStage, ActualDepartureTransportEvent),
      UBL_FIELD(UblShipmentStage, ActualWaypointTransportEvent),
      UBL_FIELD(UblShipmentStage, ActualArrivalTransportEvent),
      UBL_FIELD(UblShipmentStage, TransportEvent),
      UBL_FIELD(UblShipmentStage, EstimatedDepartureTransportEvent),
      UBL_FIELD(UblShipmentStage, EstimatedArrivalTransportEvent),
      UBL_FIELD(UblShipmentStage, PassengerPerson),
      UBL_FIELD(UblShipmentStage, DriverPerson),
      UBL_FIELD(UblShipmentStage, ReportingPerson),
      UBL_FIELD(UblShipmentStage, CrewMemberPerson),
      UBL_FIELD(UblShipmentStage, SecurityOfficerPerson),
      UBL_FIELD(UblShipmentStage, MasterPerson),
      UBL_FIELD(UblShipmentStage, ShipsSurgeonPerson)};
  return read_record<UblShipmentStage>(element, kFields);
}

CodecResult<UblTransportEvent> read_ubl_transport_event(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblTransportEvent, IdentificationID),
      UBL_FIELD(UblTransportEvent, OccurrenceDate),
      UBL_FIELD(UblTransportEvent, OccurrenceTime),
      UBL_FIELD(UblTransportEvent, TransportEventTypeCode),
      UBL_FIELD(UblTransportEvent, Description),
      UBL_FIELD(UblTransportEvent, CompletionIndicator),
      UBL_FIELD(UblTransportEvent, ReportedShipment),
      UBL_FIELD(UblTransportEvent, CurrentStatus),
      UBL_FIELD(UblTransportEvent, Contact),
      UBL_FIELD(UblTransportEvent, Location),
      UBL_FIELD(UblTransportEvent, Signature),
      UBL_FIELD(UblTransportEvent, Period)};
  return read_record<UblTransportEvent>(element, kFields);
}

CodecResult<UblTransportationService> read_ubl_transportation_service(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblTransportationService, TransportServiceCode),
      UBL_FIELD(UblTransportationService, TariffClassCode),
      UBL_FIELD(UblTransportationService, Priority),
      UBL_FIELD(UblTransportationService, FreightRateClassCode),
      UBL_FIELD(UblTransportationService, TransportationServiceDescription),
      UBL_FIELD(UblTransportationService, TransportationServiceDetailsURI),
      UBL_FIELD(UblTransportationService, NominationDate),
      UBL_FIELD(UblTransportationService, NominationTime),
      UBL_FIELD(UblTransportationService, Name),
      UBL_FIELD(UblTransportationService, SequenceNumeric),
      UBL_FIELD(UblTransportationService, TransportEquipment),
      UBL_FIELD(UblTransportationService, SupportedTransportEquipment),
      UBL_FIELD(UblTransportationService, UnsupportedTransportEquipment),
      UBL_FIELD(UblTransportationService, CommodityClassification),
      UBL_FIELD(UblTransportationService, SupportedCommodityClassification),
      UBL_FIELD(UblTransportationService, UnsupportedCommodityClassification),
      UBL_FIELD(UblTransportationService, TotalCapacityDimension),
      UBL_FIELD(UblTransportationService, ShipmentStage),
      UBL_FIELD(UblTransportationService, TransportEvent),
      UBL_FIELD(UblTransportationService, ResponsibleTransportServiceProviderParty),
      UBL_FIELD(UblTransportationService, EnvironmentalEmission),
      UBL_FIELD(UblTransportationService, EstimatedDurationPeriod),
      UBL_FIELD(UblTransportationService, ScheduledServiceFrequency)};
  return read_record<UblTransportationService>(element, kFields);
}

CodecResult<UblServiceFrequency> read_ubl_service_frequency(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblServiceFrequency, WeekDayCode)};
  return read_record<UblServiceFrequency>(element, kFields);
}

CodecResult<UblTradingTerms> read_ubl_trading_terms(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblTradingTerms, Information),
      UBL_FIELD(UblTradingTerms, Reference),
      UBL_FIELD(UblTradingTerms, ApplicableAddress)};
  return read_record<UblTradingTerms>(element, kFields);
}

}  // namespace vestrano::invoice_xml
