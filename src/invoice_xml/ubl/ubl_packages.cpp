// Readers of the UBL aggregates: packages and transport handling units.
// Written by tools/ubl_records.py from tools/ubl_records.txt.
#include "invoice_xml/ubl/ubl_reader_engine.hpp"

namespace vestrano::invoice_xml {
using namespace ubl_engine;

// Reads packages and the transport handling units that carry them. Two tables of child elements
// drive the shared engine, one for each record type, and every row in them passes the same
// settings apart from its member and its name. A handling unit refers to packages through its own
// child elements, so the two types meet in the data and not by calls between these functions. As
// elsewhere in these readers, read_into works on the caller's record and the read_ubl functions
// return a new one.
CodecResult<void> read_into(const XmlElement& element, UblPackage& record) {
  // In UBL a ContainedPackage is again a package, so a pallet holding boxes that hold cartons
  // gives three nested records. ContainingTransportEquipment points the other way, to what the
  // package is inside. Quantity belongs to the package element itself, and no total over the
  // contained ones is computed here.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblPackage, ID, "ID", 0, false, {}),
      UBL_CHILD(UblPackage, Quantity, "Quantity", 0, false, {}),
      UBL_CHILD(UblPackage, ReturnableMaterialIndicator, "ReturnableMaterialIndicator", 0, false, {}),
      UBL_CHILD(UblPackage, PackageLevelCode, "PackageLevelCode", 0, false, {}),
      UBL_CHILD(UblPackage, PackagingTypeCode, "PackagingTypeCode", 0, false, {}),
      UBL_CHILD(UblPackage, PackingMaterial, "PackingMaterial", 0, false, {}),
      UBL_CHILD(UblPackage, TraceID, "TraceID", 0, false, {}),
      UBL_CHILD(UblPackage, ContainedPackage, "ContainedPackage", 0, false, {}),
      UBL_CHILD(UblPackage, ContainingTransportEquipment, "ContainingTransportEquipment", 0, false, {}),
      UBL_CHILD(UblPackage, GoodsItem, "GoodsItem", 0, false, {}),
      UBL_CHILD(UblPackage, MeasurementDimension, "MeasurementDimension", 0, false, {}),
      UBL_CHILD(UblPackage, DeliveryUnit, "DeliveryUnit", 0, false, {}),
      UBL_CHILD(UblPackage, Delivery, "Delivery", 0, false, {}),
      UBL_CHILD(UblPackage, Pickup, "Pickup", 0, false, {}),
      UBL_CHILD(UblPackage, Despatch, "Despatch", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblPackage> read_ubl_package(const XmlElement& element) {
  // The result already has the return type of this function, so success and failure are both
  // handed on without unpacking.
  return read_record<UblPackage>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblTransportHandlingUnit& record) {
  // Several names here differ only in part and must keep their own members: ActualPackage and
  // Package are two distinct children, and the measurement dimension exists plain, for floor space
  // and for pallet space. In UBL those three have the same type, so the compiler may not notice a
  // member paired with the wrong one of these strings. TotalPackageQuantity is read as stated in
  // the document and is not compared with the packages found.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblTransportHandlingUnit, ID, "ID", 0, false, {}),
      UBL_CHILD(UblTransportHandlingUnit, TransportHandlingUnitTypeCode, "TransportHandlingUnitTypeCode", 0, false, {}),
      UBL_CHILD(UblTransportHandlingUnit, HandlingCode, "HandlingCode", 0, false, {}),
      UBL_CHILD(UblTransportHandlingUnit, HandlingInstructions, "HandlingInstructions", 0, false, {}),
      UBL_CHILD(UblTransportHandlingUnit, HazardousRiskIndicator, "HazardousRiskIndicator", 0, false, {}),
      UBL_CHILD(UblTransportHandlingUnit, TotalGoodsItemQuantity, "TotalGoodsItemQuantity", 0, false, {}),
      UBL_CHILD(UblTransportHandlingUnit, TotalPackageQuantity, "TotalPackageQuantity", 0, false, {}),
      UBL_CHILD(UblTransportHandlingUnit, DamageRemarks, "DamageRemarks", 0, false, {}),
      UBL_CHILD(UblTransportHandlingUnit, ShippingMarks, "ShippingMarks", 0, false, {}),
      UBL_CHILD(UblTransportHandlingUnit, TraceID, "TraceID", 0, false, {}),
      UBL_CHILD(UblTransportHandlingUnit, HandlingUnitDespatchLine, "HandlingUnitDespatchLine", 0, false, {}),
      UBL_CHILD(UblTransportHandlingUnit, ActualPackage, "ActualPackage", 0, false, {}),
      UBL_CHILD(UblTransportHandlingUnit, ReceivedHandlingUnitReceiptLine, "ReceivedHandlingUnitReceiptLine", 0, false, {}),
      UBL_CHILD(UblTransportHandlingUnit, TransportEquipment, "TransportEquipment", 0, false, {}),
      UBL_CHILD(UblTransportHandlingUnit, TransportMeans, "TransportMeans", 0, false, {}),
      UBL_CHILD(UblTransportHandlingUnit, HazardousGoodsTransit, "HazardousGoodsTransit", 0, false, {}),
      UBL_CHILD(UblTransportHandlingUnit, MeasurementDimension, "MeasurementDimension", 0, false, {}),
      UBL_CHILD(UblTransportHandlingUnit, MinimumTemperature, "MinimumTemperature", 0, false, {}),
      UBL_CHILD(UblTransportHandlingUnit, MaximumTemperature, "MaximumTemperature", 0, false, {}),
      UBL_CHILD(UblTransportHandlingUnit, GoodsItem, "GoodsItem", 0, false, {}),
      UBL_CHILD(UblTransportHandlingUnit, FloorSpaceMeasurementDimension, "FloorSpaceMeasurementDimension", 0, false, {}),
      UBL_CHILD(UblTransportHandlingUnit, PalletSpaceMeasurementDimension, "PalletSpaceMeasurementDimension", 0, false, {}),
      UBL_CHILD(UblTransportHandlingUnit, ShipmentDocumentReference, "ShipmentDocumentReference", 0, false, {}),
      UBL_CHILD(UblTransportHandlingUnit, Status, "Status", 0, false, {}),
      UBL_CHILD(UblTransportHandlingUnit, CustomsDeclaration, "CustomsDeclaration", 0, false, {}),
      UBL_CHILD(UblTransportHandlingUnit, ReferencedShipment, "ReferencedShipment", 0, false, {}),
      UBL_CHILD(UblTransportHandlingUnit, Package, "Package", 0, false, {})};
  // `record` must outlive only this call as far as this function is concerned, since it keeps no
  // pointer to it.
  return read_fields(element, &record, kFields);
}

CodecResult<UblTransportHandlingUnit> read_ubl_transport_handling_unit(const XmlElement& element) {
  return read_record<UblTransportHandlingUnit>(element);
}

}  // namespace vestrano::invoice_xml
