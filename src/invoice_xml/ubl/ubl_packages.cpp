// Readers of the UBL aggregates: packages and transport handling units.
// Written by tools/ubl_records.py from tools/ubl_records.txt.
#include "invoice_xml/ubl/ubl_reader_engine.hpp"

namespace vestrano::invoice_xml {
using namespace ubl_engine;

CodecResult<UblPackage> read_ubl_package(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblPackage, ID),
      UBL_FIELD(UblPackage, Quantity),
      UBL_FIELD(UblPackage, ReturnableMaterialIndicator),
      UBL_FIELD(UblPackage, PackageLevelCode),
      UBL_FIELD(UblPackage, PackagingTypeCode),
      UBL_FIELD(UblPackage, PackingMaterial),
      UBL_FIELD(UblPackage, TraceID),
      UBL_FIELD(UblPackage, ContainedPackage),
      UBL_FIELD(UblPackage, ContainingTransportEquipment),
      UBL_FIELD(UblPackage, GoodsItem),
      UBL_FIELD(UblPackage, MeasurementDimension),
      UBL_FIELD(UblPackage, DeliveryUnit),
      UBL_FIELD(UblPackage, Delivery),
      UBL_FIELD(UblPackage, Pickup),
      UBL_FIELD(UblPackage, Despatch)};
  return read_record<UblPackage>(element, kFields);
}

CodecResult<UblTransportHandlingUnit> read_ubl_transport_handling_unit(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblTransportHandlingUnit, ID),
      UBL_FIELD(UblTransportHandlingUnit, TransportHandlingUnitTypeCode),
      UBL_FIELD(UblTransportHandlingUnit, HandlingCode),
      UBL_FIELD(UblTransportHandlingUnit, HandlingInstructions),
      UBL_FIELD(UblTransportHandlingUnit, HazardousRiskIndicator),
      UBL_FIELD(UblTransportHandlingUnit, TotalGoodsItemQuantity),
      UBL_FIELD(UblTransportHandlingUnit, TotalPackageQuantity),
      UBL_FIELD(UblTransportHandlingUnit, DamageRemarks),
      UBL_FIELD(UblTransportHandlingUnit, ShippingMarks),
      UBL_FIELD(UblTransportHandlingUnit, TraceID),
      UBL_FIELD(UblTransportHandlingUnit, HandlingUnitDespatchLine),
      UBL_FIELD(UblTransportHandlingUnit, ActualPackage),
      UBL_FIELD(UblTransportHandlingUnit, ReceivedHandlingUnitReceiptLine),
      UBL_FIELD(UblTransportHandlingUnit, TransportEquipment),
      UBL_FIELD(UblTransportHandlingUnit, TransportMeans),
      UBL_FIELD(UblTransportHandlingUnit, HazardousGoodsTransit),
      UBL_FIELD(UblTransportHandlingUnit, MeasurementDimension),
      UBL_FIELD(UblTransportHandlingUnit, MinimumTemperature),
      UBL_FIELD(UblTransportHandlingUnit, MaximumTemperature),
      UBL_FIELD(UblTransportHandlingUnit, GoodsItem),
      UBL_FIELD(UblTransportHandlingUnit, FloorSpaceMeasurementDimension),
      UBL_FIELD(UblTransportHandlingUnit, PalletSpaceMeasurementDimension),
      UBL_FIELD(UblTransportHandlingUnit, ShipmentDocumentReference),
      UBL_FIELD(UblTransportHandlingUnit, Status),
      UBL_FIELD(UblTransportHandlingUnit, CustomsDeclaration),
      UBL_FIELD(UblTransportHandlingUnit, ReferencedShipment),
      UBL_FIELD(UblTransportHandlingUnit, Package)};
  return read_record<UblTransportHandlingUnit>(element, kFields);
}

}  // namespace vestrano::invoice_xml
