// Readers of the UBL aggregates: transport equipment and transport means.
// Written by tools/ubl_records.py from tools/ubl_records.txt.
#include "invoice_xml/ubl/ubl_reader_engine.hpp"

namespace vestrano::invoice_xml {
using namespace ubl_engine;

CodecResult<UblTransportEquipment> read_ubl_transport_equipment(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblTransportEquipment, ID),
      UBL_FIELD(UblTransportEquipment, ReferencedConsignmentID),
      UBL_FIELD(UblTransportEquipment, TransportEquipmentTypeCode),
      UBL_FIELD(UblTransportEquipment, ProviderTypeCode),
      UBL_FIELD(UblTransportEquipment, OwnerTypeCode),
      UBL_FIELD(UblTransportEquipment, SizeTypeCode),
      UBL_FIELD(UblTransportEquipment, DispositionCode),
      UBL_FIELD(UblTransportEquipment, FullnessIndicationCode),
      UBL_FIELD(UblTransportEquipment, RefrigerationOnIndicator),
      UBL_FIELD(UblTransportEquipment, Information),
      UBL_FIELD(UblTransportEquipment, ReturnabilityIndicator),
      UBL_FIELD(UblTransportEquipment, LegalStatusIndicator),
      UBL_FIELD(UblTransportEquipment, AirFlowPercent),
      UBL_FIELD(UblTransportEquipment, HumidityPercent),
      UBL_FIELD(UblTransportEquipment, AnimalFoodApprovedIndicator),
      UBL_FIELD(UblTransportEquipment, HumanFoodApprovedIndicator),
      UBL_FIELD(UblTransportEquipment, DangerousGoodsApprovedIndicator),
      UBL_FIELD(UblTransportEquipment, RefrigeratedIndicator),
      UBL_FIELD(UblTransportEquipment, Characteristics),
      UBL_FIELD(UblTransportEquipment, DamageRemarks),
      UBL_FIELD(UblTransportEquipment, Description),
      UBL_FIELD(UblTransportEquipment, SpecialTransportRequirements),
      UBL_FIELD(UblTransportEquipment, GrossWeightMeasure),
      UBL_FIELD(UblTransportEquipment, GrossVolumeMeasure),
      UBL_FIELD(UblTransportEquipment, TareWeightMeasure),
      UBL_FIELD(UblTransportEquipment, TrackingDeviceCode),
      UBL_FIELD(UblTransportEquipment, PowerIndicator),
      UBL_FIELD(UblTransportEquipment, TraceID),
      UBL_FIELD(UblTransportEquipment, MeasurementDimension),
      UBL_FIELD(UblTransportEquipment, TransportEquipmentSeal),
      UBL_FIELD(UblTransportEquipment, MinimumTemperature),
      UBL_FIELD(UblTransportEquipment, MaximumTemperature),
      UBL_FIELD(UblTransportEquipment, ProviderParty),
      UBL_FIELD(UblTransportEquipment, LoadingProofParty),
      UBL_FIELD(UblTransportEquipment, SupplierParty),
      UBL_FIELD(UblTransportEquipment, OwnerParty),
      UBL_FIELD(UblTransportEquipment, OperatingParty),
      UBL_FIELD(UblTransportEquipment, LoadingLocation),
      UBL_FIELD(UblTransportEquipment, UnloadingLocation),
      UBL_FIELD(UblTransportEquipment, StorageLocation),
      UBL_FIELD(UblTransportEquipment, PositioningTransportEvent),
      UBL_FIELD(UblTransportEquipment, QuarantineTransportEvent),
      UBL_FIELD(UblTransportEquipment, DeliveryTransportEvent),
      UBL_FIELD(UblTransportEquipment, PickupTransportEvent),
      UBL_FIELD(UblTransportEquipment, HandlingTransportEvent),
      UBL_FIELD(UblTransportEquipment, LoadingTransportEvent),
      UBL_FIELD(UblTransportEquipment, TransportEvent),
      UBL_FIELD(UblTransportEquipment, ApplicableTransportMeans),
      UBL_FIELD(UblTransportEquipment, HaulageTradingTerms),
      UBL_FIELD(UblTransportEquipment, HazardousGoodsTransit),
      UBL_FIELD(UblTransportEquipment, PackagedTransportHandlingUnit),
      UBL_FIELD(UblTransportEquipment, ServiceAllowanceCharge),
      UBL_FIELD(UblTransportEquipment, FreightAllowanceCharge),
      UBL_FIELD(UblTransportEquipment, AttachedTransportEquipment),
      UBL_FIELD(UblTransportEquipment, Delivery),
      UBL_FIELD(UblTransportEquipment, Pickup),
      UBL_FIELD(UblTransportEquipment, Despatch),
      UBL_FIELD(UblTransportEquipment, ShipmentDocumentReference),
      UBL_FIELD(UblTransportEquipment, ContainedInTransportEquipment),
      UBL_FIELD(UblTransportEquipment, Package),
      UBL_FIELD(UblTransportEquipment, GoodsItem)};
  return read_record<UblTransportEquipment>(element, kFields);
}

CodecResult<UblTransportEquipmentSeal> read_ubl_transport_equipment_seal(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblTransportEquipmentSeal, ID),
      UBL_FIELD(UblTransportEquipmentSeal, SealIssuerTypeCode),
      UBL_FIELD(UblTransportEquipmentSeal, Condition),
      UBL_FIELD(UblTransportEquipmentSeal, SealStatusCode),
      UBL_FIELD(UblTransportEquipmentSeal, SealingPartyType)};
  return read_record<UblTransportEquipmentSeal>(element, kFields);
}

CodecResult<UblTransportMeans> read_ubl_transport_means(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblTransportMeans, JourneyID),
      UBL_FIELD(UblTransportMeans, RegistrationNationalityID),
      UBL_FIELD(UblTransportMeans, RegistrationNationality),
      UBL_FIELD(UblTransportMeans, DirectionCode),
      UBL_FIELD(UblTransportMeans, TransportMeansTypeCode),
      UBL_FIELD(UblTransportMeans, TradeServiceCode),
      UBL_FIELD(UblTransportMeans, Stowage),
      UBL_FIELD(UblTransportMeans, AirTransport),
      UBL_FIELD(UblTransportMeans, RoadTransport),
      UBL_FIELD(UblTransportMeans, RailTransport),
      UBL_FIELD(UblTransportMeans, MaritimeTransport),
      UBL_FIELD(UblTransportMeans, OwnerParty),
      UBL_FIELD(UblTransportMeans, MeasurementDimension)};
  return read_record<UblTransportMeans>(element, kFields);
}

CodecResult<UblAirTransport> read_ubl_air_transport(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblAirTransport, AircraftID)};
  return read_record<UblAirTransport>(element, kFields);
}

CodecResult<UblRoadTransport> read_ubl_road_transport(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblRoadTransport, LicensePlateID)};
  return read_record<UblRoadTransport>(element, kFields);
}

CodecResult<UblRailTransport> read_ubl_rail_transport(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblRailTransport, TrainID),
      UBL_FIELD(UblRailTransport, RailCarID)};
  return read_record<UblRailTransport>(element, kFields);
}

CodecResult<UblMaritimeTransport> read_ubl_maritime_transport(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblMaritimeTransport, VesselID),
      UBL_FIELD(UblMaritimeTransport, VesselName),
      UBL_FIELD(UblMaritimeTransport, RadioCallSignID),
      UBL_FIELD(UblMaritimeTransport, ShipsRequirements),
      UBL_FIELD(UblMaritimeTransport, GrossTonnageMeasure),
      UBL_FIELD(UblMaritimeTransport, NetTonnageMeasure),
      UBL_FIELD(UblMaritimeTransport, RegistryCertificateDocumentReference),
      UBL_FIELD(UblMaritimeTransport, RegistryPortLocation)};
  return read_record<UblMaritimeTransport>(element, kFields);
}

CodecResult<UblStowage> read_ubl_stowage(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblStowage, LocationID),
      UBL_FIELD(UblStowage, Location),
      UBL_FIELD(UblStowage, MeasurementDimension)};
  return read_record<UblStowage>(element, kFields);
}

}  // namespace vestrano::invoice_xml
