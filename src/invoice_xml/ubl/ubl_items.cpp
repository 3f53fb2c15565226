// Readers of the UBL aggregates: items and item properties.
// Written by tools/ubl_records.py from tools/ubl_records.txt.
#include "invoice_xml/ubl/ubl_reader_engine.hpp"

namespace vestrano::invoice_xml {
using namespace ubl_engine;

CodecResult<UblItem> read_ubl_item(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblItem, Description),
      UBL_FIELD(UblItem, PackQuantity),
      UBL_FIELD(UblItem, PackSizeNumeric),
      UBL_FIELD(UblItem, CatalogueIndicator),
      UBL_FIELD(UblItem, Name),
      UBL_FIELD(UblItem, HazardousRiskIndicator),
      UBL_FIELD(UblItem, AdditionalInformation),
      UBL_FIELD(UblItem, Keyword),
      UBL_FIELD(UblItem, BrandName),
      UBL_FIELD(UblItem, ModelName),
      UBL_FIELD(UblItem, BuyersItemIdentification),
      UBL_FIELD(UblItem, SellersItemIdentification),
      UBL_FIELD(UblItem, ManufacturersItemIdentification),
      UBL_FIELD(UblItem, StandardItemIdentification),
      UBL_FIELD(UblItem, CatalogueItemIdentification),
      UBL_FIELD(UblItem, AdditionalItemIdentification),
      UBL_FIELD(UblItem, CatalogueDocumentReference),
      UBL_FIELD(UblItem, ItemSpecificationDocumentReference),
      UBL_FIELD(UblItem, OriginCountry),
      UBL_FIELD(UblItem, CommodityClassification),
      UBL_FIELD(UblItem, TransactionConditions),
      UBL_FIELD(UblItem, HazardousItem),
      UBL_FIELD(UblItem, ClassifiedTaxCategory),
      UBL_FIELD(UblItem, AdditionalItemProperty),
      UBL_FIELD(UblItem, ManufacturerParty),
      UBL_FIELD(UblItem, InformationContentProviderParty),
      UBL_FIELD(UblItem, OriginAddress),
      UBL_FIELD(UblItem, ItemInstance),
      UBL_FIELD(UblItem, Certificate),
      UBL_FIELD(UblItem, Dimension)};
  return read_record<UblItem>(element, kFields);
}

CodecResult<UblItemIdentification> read_ubl_item_identification(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblItemIdentification, ID),
      UBL_FIELD(UblItemIdentification, ExtendedID),
      UBL_FIELD(UblItemIdentification, BarcodeSymbologyID),
      UBL_FIELD(UblItemIdentification, PhysicalAttribute),
      UBL_FIELD(UblItemIdentification, MeasurementDimension),
      UBL_FIELD(UblItemIdentification, IssuerParty)};
  return read_record<UblItemIdentification>(element, kFields);
}

CodecResult<UblCommodityClassification> read_ubl_commodity_classification(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblCommodityClassification, NatureCode),
      UBL_FIELD(UblCommodityClassification, CargoTypeCode),
      UBL_FIELD(UblCommodityClassification, CommodityCode),
      UBL_FIELD(UblCommodityClassification, ItemClassificationCode)};
  return read_record<UblCommodityClassification>(element, kFields);
}

CodecResult<UblItemProperty> read_ubl_item_property(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblItemProperty, ID),
      UBL_FIELD(UblItemProperty, Name),
      UBL_FIELD(UblItemProperty, NameCode),
      UBL_FIELD(UblItemProperty, TestMethod),
      UBL_FIELD(UblItemProperty, Value),
      UBL_FIELD(UblItemProperty, ValueQuantity),
      UBL_FIELD(UblItemProperty, ValueQualifier),
      UBL_FIELD(UblItemProperty, ImportanceCode),
      UBL_FIELD(UblItemProperty, ListValue),
      UBL_FIELD(UblItemProperty, UsabilityPeriod),
      UBL_FIELD(UblItemProperty, ItemPropertyGroup),
      UBL_FIELD(UblItemProperty, RangeDimension),
      UBL_FIELD(UblItemProperty, ItemPropertyRange)};
  return read_record<UblItemProperty>(element, kFields);
}

CodecResult<UblItemPropertyGroup> read_ubl_item_property_group(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblItemPropertyGroup, ID),
      UBL_FIELD(UblItemPropertyGroup, Name),
      UBL_FIELD(UblItemPropertyGroup, ImportanceCode)};
  return read_record<UblItemPropertyGroup>(element, kFields);
}

CodecResult<UblItemPropertyRange> read_ubl_item_property_range(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblItemPropertyRange, MinimumValue),
      UBL_FIELD(UblItemPropertyRange, MaximumValue)};
  return read_record<UblItemPropertyRange>(element, kFields);
}

CodecResult<UblItemInstance> read_ubl_item_instance(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblItemInstance, ProductTraceID),
      UBL_FIELD(UblItemInstance, ManufactureDate),
      UBL_FIELD(UblItemInstance, ManufactureTime),
      UBL_FIELD(UblItemInstance, BestBeforeDate),
      UBL_FIELD(UblItemInstance, RegistrationID),
      UBL_FIELD(UblItemInstance, SerialID),
      UBL_FIELD(UblItemInstance, AdditionalItemProperty),
      UBL_FIELD(UblItemInstance, LotIdentification)};
  return read_record<UblItemInstance>(element, kFields);
}

CodecResult<UblLotIdentification> read_ubl_lot_identification(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblLotIdentification, LotNumberID),
      UBL_FIELD(UblLotIdentification, ExpiryDate),
      UBL_FIELD(UblLotIdentification, AdditionalItemProperty)};
  return read_record<UblLotIdentification>(element, kFields);
}

CodecResult<UblCertificate> read_ubl_certificate(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblCertificate, ID),
      UBL_FIELD(UblCertificate, CertificateTypeCode),
      UBL_FIELD(UblCertificate, CertificateType),
      UBL_FIELD(UblCertificate, Remarks),
      UBL_REQUIRED(UblCertificate, IssuerParty),
      UBL_FIELD(UblCertificate, DocumentReference),
      UBL_FIELD(UblCertificate, Signature)};
  return read_record<UblCertificate>(element, kFields);
}

CodecResult<UblTransactionConditions> read_ubl_transaction_conditions(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblTransactionConditions, ID),
      UBL_FIELD(UblTransactionConditions, ActionCode),
      UBL_FIELD(UblTransactionConditions, Description),
      UBL_FIELD(UblTransactionConditions, DocumentReference)};
  return read_record<UblTransactionConditions>(element, kFields);
}

CodecResult<UblPhysicalAttribute> read_ubl_physical_attribute(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblPhysicalAttribute, AttributeID),
      UBL_FIELD(UblPhysicalAttribute, PositionCode),
      UBL_FIELD(UblPhysicalAttribute, DescriptionCode),
      UBL_FIELD(UblPhysicalAttribute, Description)};
  return read_record<UblPhysicalAttribute>(element, kFields);
}

CodecResult<UblDimension> read_ubl_dimension(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblDimension, AttributeID),
      UBL_FIELD(UblDimension, Measure),
      UBL_FIELD(UblDimension, Description),
      UBL_FIELD(UblDimension, MinimumMeasure),
      UBL_FIELD(UblDimension, MaximumMeasure)};
  return read_record<UblDimension>(element, kFields);
}

CodecResult<UblDeliveryUnit> read_ubl_delivery_unit(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblDeliveryUnit, BatchQuantity),
      UBL_FIELD(UblDeliveryUnit, ConsumerUnitQuantity),
      UBL_FIELD(UblDeliveryUnit, HazardousRiskIndicator)};
  return read_record<UblDeliveryUnit>(element, kFields);
}

CodecResult<UblItemLocationQuantity> read_ubl_item_location_quantity(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblItemLocationQuantity, LeadTimeMeasure),
      UBL_FIELD(UblItemLocationQuantity, MinimumQuantity),
      UBL_FIELD(UblItemLocationQuantity, MaximumQuantity),
      UBL_FIELD(UblItemLocationQuantity, HazardousRiskIndicator),
      UBL_FIELD(UblItemLocationQuantity, TradingRestrictions),
      UBL_FIELD(UblItemLocationQuantity, ApplicableTerritoryAddress),
      UBL_FIELD(UblItemLocationQuantity, Price),
      UBL_FIELD(UblItemLocationQuantity, DeliveryUnit),
      UBL_FIELD(UblItemLocationQuantity, ApplicableTaxCategory),
      UBL_FIELD(UblItemLocationQuantity, Package),
      UBL_FIELD(UblItemLocationQuantity, AllowanceCharge),
      UBL_FIELD(UblItemLocationQuantity, DependentPriceReference)};
  return read_record<UblItemLocationQuantity>(element, kFields);
}

}  // namespace vestrano::invoice_xml
