// Readers of the UBL aggregates: items and item properties.
// Written by tools/ubl_records.py from tools/ubl_records.txt.
#include "invoice_xml/ubl/ubl_reader_engine.hpp"

namespace vestrano::invoice_xml {
using namespace ubl_engine;

// The widest record of this group, with 30 rows. It is filled where the caller keeps it, and the
// outcome of read_fields is passed on as it is, so no step here adds the element name to an error.
CodecResult<void> read_into(const XmlElement& element, UblItem& record) {
  // The first ten rows are simple values and the rest are nested aggregates, as the UBL sequence
  // has it. Multiplicity cannot be seen in a row: UBL lets Description repeat but allows Name at
  // most once, and both rows are written alike. Six rows, from BuyersItemIdentification to
  // AdditionalItemIdentification, are uses of the one item identification aggregate, so a change
  // to that record affects all six.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblItem, Description, "Description", 0, false, {}),
      UBL_CHILD(UblItem, PackQuantity, "PackQuantity", 0, false, {}),
      UBL_CHILD(UblItem, PackSizeNumeric, "PackSizeNumeric", 0, false, {}),
      UBL_CHILD(UblItem, CatalogueIndicator, "CatalogueIndicator", 0, false, {}),
      UBL_CHILD(UblItem, Name, "Name", 0, false, {}),
      UBL_CHILD(UblItem, HazardousRiskIndicator, "HazardousRiskIndicator", 0, false, {}),
      UBL_CHILD(UblItem, AdditionalInformation, "AdditionalInformation", 0, false, {}),
      UBL_CHILD(UblItem, Keyword, "Keyword", 0, false, {}),
      UBL_CHILD(UblItem, BrandName, "BrandName", 0, false, {}),
      UBL_CHILD(UblItem, ModelName, "ModelName", 0, false, {}),
      UBL_CHILD(UblItem, BuyersItemIdentification, "BuyersItemIdentification", 0, false, {}),
      UBL_CHILD(UblItem, SellersItemIdentification, "SellersItemIdentification", 0, false, {}),
      UBL_CHILD(UblItem, ManufacturersItemIdentification, "ManufacturersItemIdentification", 0, false, {}),
      UBL_CHILD(UblItem, StandardItemIdentification, "StandardItemIdentification", 0, false, {}),
      UBL_CHILD(UblItem, CatalogueItemIdentification, "CatalogueItemIdentification", 0, false, {}),
      UBL_CHILD(UblItem, AdditionalItemIdentification, "AdditionalItemIdentification", 0, false, {}),
      UBL_CHILD(UblItem, CatalogueDocumentReference, "CatalogueDocumentReference", 0, false, {}),
      UBL_CHILD(UblItem, ItemSpecificationDocumentReference, "ItemSpecificationDocumentReference", 0, false, {}),
      UBL_CHILD(UblItem, OriginCountry, "OriginCountry", 0, false, {}),
      UBL_CHILD(UblItem, CommodityClassification, "CommodityClassification", 0, false, {}),
      UBL_CHILD(UblItem, TransactionConditions, "TransactionConditions", 0, false, {}),
      UBL_CHILD(UblItem, HazardousItem, "HazardousItem", 0, false, {}),
      UBL_CHILD(UblItem, ClassifiedTaxCategory, "ClassifiedTaxCategory", 0, false, {}),
      UBL_CHILD(UblItem, AdditionalItemProperty, "AdditionalItemProperty", 0, false, {}),
      UBL_CHILD(UblItem, ManufacturerParty, "ManufacturerParty", 0, false, {}),
      UBL_CHILD(UblItem, InformationContentProviderParty, "InformationContentProviderParty", 0, false, {}),
      UBL_CHILD(UblItem, OriginAddress, "OriginAddress", 0, false, {}),
      UBL_CHILD(UblItem, ItemInstance, "ItemInstance", 0, false, {}),
      UBL_CHILD(UblItem, Certificate, "Certificate", 0, false, {}),
      UBL_CHILD(UblItem, Dimension, "Dimension", 0, false, {})};
  return read_fields(element, &record, kFields);
}

// Returns either a whole UblItem or an error, in contrast to read_into, which works on a record
// the caller already has.
CodecResult<UblItem> read_ubl_item(const XmlElement& element) {
  return read_record<UblItem>(element);
}

// One table serves the buyer's, seller's, manufacturer's, standard, catalogue and additional
// identification of an item. The record has no row for which of them it is, so code that takes it
// out of its parent has to remember the role.
CodecResult<void> read_into(const XmlElement& element, UblItemIdentification& record) {
  // ID and ExtendedID are separate values in UBL, the second being an addition to the first, and
  // they are kept in separate members. Nothing here joins them.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblItemIdentification, ID, "ID", 0, false, {}),
      UBL_CHILD(UblItemIdentification, ExtendedID, "ExtendedID", 0, false, {}),
      UBL_CHILD(UblItemIdentification, BarcodeSymbologyID, "BarcodeSymbologyID", 0, false, {}),
      UBL_CHILD(UblItemIdentification, PhysicalAttribute, "PhysicalAttribute", 0, false, {}),
      UBL_CHILD(UblItemIdentification, MeasurementDimension, "MeasurementDimension", 0, false, {}),
      UBL_CHILD(UblItemIdentification, IssuerParty, "IssuerParty", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblItemIdentification> read_ubl_item_identification(const XmlElement& element) {
  return read_record<UblItemIdentification>(element);
}

// UBL gives a commodity up to four kinds of code, each with its own row. This function does not
// ask for a certain one of them, so code that needs, say, ItemClassificationCode has to look
// whether it was given.
CodecResult<void> read_into(const XmlElement& element, UblCommodityClassification& record) {
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblCommodityClassification, NatureCode, "NatureCode", 0, false, {}),
      UBL_CHILD(UblCommodityClassification, CargoTypeCode, "CargoTypeCode", 0, false, {}),
      UBL_CHILD(UblCommodityClassification, CommodityCode, "CommodityCode", 0, false, {}),
      UBL_CHILD(UblCommodityClassification, ItemClassificationCode, "ItemClassificationCode", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblCommodityClassification> read_ubl_commodity_classification(const XmlElement& element) {
  return read_record<UblCommodityClassification>(element);
}

// UBL offers several forms for what a property holds: text in Value, a number with a unit in
// ValueQuantity, or a list in ListValue. Each goes to its own member and none is derived from
// another here. A property with Name "Colour" and Value "red" has nothing to put in ValueQuantity.
CodecResult<void> read_into(const XmlElement& element, UblItemProperty& record) {
  // The last four rows are aggregates. RangeDimension and ItemPropertyRange are easily confused:
  // the first is a dimension with measures, the second a pair of bounds read by the range table
  // further down.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblItemProperty, ID, "ID", 0, false, {}),
      UBL_CHILD(UblItemProperty, Name, "Name", 0, false, {}),
      UBL_CHILD(UblItemProperty, NameCode, "NameCode", 0, false, {}),
      UBL_CHILD(UblItemProperty, TestMethod, "TestMethod", 0, false, {}),
      UBL_CHILD(UblItemProperty, Value, "Value", 0, false, {}),
      UBL_CHILD(UblItemProperty, ValueQuantity, "ValueQuantity", 0, false, {}),
      UBL_CHILD(UblItemProperty, ValueQualifier, "ValueQualifier", 0, false, {}),
      UBL_CHILD(UblItemProperty, ImportanceCode, "ImportanceCode", 0, false, {}),
      UBL_CHILD(UblItemProperty, ListValue, "ListValue", 0, false, {}),
      UBL_CHILD(UblItemProperty, UsabilityPeriod, "UsabilityPeriod", 0, false, {}),
      UBL_CHILD(UblItemProperty, ItemPropertyGroup, "ItemPropertyGroup", 0, false, {}),
      UBL_CHILD(UblItemProperty, RangeDimension, "RangeDimension", 0, false, {}),
      UBL_CHILD(UblItemProperty, ItemPropertyRange, "ItemPropertyRange", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblItemProperty> read_ubl_item_property(const XmlElement& element) {
  return read_record<UblItemProperty>(element);
}

// ID, Name and ImportanceCode are also names in the item property. Here they describe the group,
// and the separate record keeps the group's ID from being mixed up with the property's.
CodecResult<void> read_into(const XmlElement& element, UblItemPropertyGroup& record) {
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblItemPropertyGroup, ID, "ID", 0, false, {}),
      UBL_CHILD(UblItemPropertyGroup, Name, "Name", 0, false, {}),
      UBL_CHILD(UblItemPropertyGroup, ImportanceCode, "ImportanceCode", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblItemPropertyGroup> read_ubl_item_property_group(const XmlElement& element) {
  return read_record<UblItemPropertyGroup>(element);
}

// The bounds are stored as two independent values and are not compared with each other in this
// function. Code that relies on the minimum being the lower one has to compare them itself.
CodecResult<void> read_into(const XmlElement& element, UblItemPropertyRange& record) {
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblItemPropertyRange, MinimumValue, "MinimumValue", 0, false, {}),
      UBL_CHILD(UblItemPropertyRange, MaximumValue, "MaximumValue", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblItemPropertyRange> read_ubl_item_property_range(const XmlElement& element) {
  return read_record<UblItemPropertyRange>(element);
}

// Describes one physical piece of an item rather than the item as a product, which is why serial
// number and lot are here and not in the item table.
CodecResult<void> read_into(const XmlElement& element, UblItemInstance& record) {
  // Date and time of manufacture are two elements in UBL and stay two members; they are not
  // combined into one moment here. LotIdentification is an aggregate, read with the table that
  // follows.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblItemInstance, ProductTraceID, "ProductTraceID", 0, false, {}),
      UBL_CHILD(UblItemInstance, ManufactureDate, "ManufactureDate", 0, false, {}),
      UBL_CHILD(UblItemInstance, ManufactureTime, "ManufactureTime", 0, false, {}),
      UBL_CHILD(UblItemInstance, BestBeforeDate, "BestBeforeDate", 0, false, {}),
      UBL_CHILD(UblItemInstance, RegistrationID, "RegistrationID", 0, false, {}),
      UBL_CHILD(UblItemInstance, SerialID, "SerialID", 0, false, {}),
      UBL_CHILD(UblItemInstance, AdditionalItemProperty, "AdditionalItemProperty", 0, false, {}),
      UBL_CHILD(UblItemInstance, LotIdentification, "LotIdentification", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblItemInstance> read_ubl_item_instance(const XmlElement& element) {
  return read_record<UblItemInstance>(element);
}

// The innermost of three levels: an item holds instances, and an instance holds its lot.
CodecResult<void> read_into(const XmlElement& element, UblLotIdentification& record) {
  // AdditionalItemProperty occurs at all three levels, in the item, the instance and the lot. The
  // first argument of the row ties it to its level, so a row copied from another table must have
  // that type name changed.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblLotIdentification, LotNumberID, "LotNumberID", 0, false, {}),
      UBL_CHILD(UblLotIdentification, ExpiryDate, "ExpiryDate", 0, false, {}),
      UBL_CHILD(UblLotIdentification, AdditionalItemProperty, "AdditionalItemProperty", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblLotIdentification> read_ubl_lot_identification(const XmlElement& element) {
  return read_record<UblLotIdentification>(element);
}

// A certificate nests a party, document references and signatures, which makes it one of the
// deeper branches below an item.
CodecResult<void> read_into(const XmlElement& element, UblCertificate& record) {
  // IssuerParty is the one row in this file with true as its fifth argument. The row of the same
  // name in the item identification table has false, so the two cannot be exchanged by changing
  // the type name alone.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblCertificate, ID, "ID", 0, false, {}),
      UBL_CHILD(UblCertificate, CertificateTypeCode, "CertificateTypeCode", 0, false, {}),
      UBL_CHILD(UblCertificate, CertificateType, "CertificateType", 0, false, {}),
      UBL_CHILD(UblCertificate, Remarks, "Remarks", 0, false, {}),
      UBL_CHILD(UblCertificate, IssuerParty, "IssuerParty", 0, true, {}),
      UBL_CHILD(UblCertificate, DocumentReference, "DocumentReference", 0, false, {}),
      UBL_CHILD(UblCertificate, Signature, "Signature", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblCertificate> read_ubl_certificate(const XmlElement& element) {
  return read_record<UblCertificate>(element);
}

// ActionCode and Description are independent: one is a code and the other is free text. Neither is
// filled from the other here when it is absent.
CodecResult<void> read_into(const XmlElement& element, UblTransactionConditions& record) {
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblTransactionConditions, ID, "ID", 0, false, {}),
      UBL_CHILD(UblTransactionConditions, ActionCode, "ActionCode", 0, false, {}),
      UBL_CHILD(UblTransactionConditions, Description, "Description", 0, false, {}),
      UBL_CHILD(UblTransactionConditions, DocumentReference, "DocumentReference", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblTransactionConditions> read_ubl_transaction_conditions(const XmlElement& element) {
  return read_record<UblTransactionConditions>(element);
}

// PositionCode, DescriptionCode and Description are three separate ways to describe the attribute
// that AttributeID names. A coded and a written description can both be present, and each keeps
// its own member.
CodecResult<void> read_into(const XmlElement& element, UblPhysicalAttribute& record) {
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblPhysicalAttribute, AttributeID, "AttributeID", 0, false, {}),
      UBL_CHILD(UblPhysicalAttribute, PositionCode, "PositionCode", 0, false, {}),
      UBL_CHILD(UblPhysicalAttribute, DescriptionCode, "DescriptionCode", 0, false, {}),
      UBL_CHILD(UblPhysicalAttribute, Description, "Description", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblPhysicalAttribute> read_ubl_physical_attribute(const XmlElement& element) {
  return read_record<UblPhysicalAttribute>(element);
}

// Starts with the same three names as the temperature record and adds two bounds. The records are
// still separate types with separate tables, so a row added to one does not appear in the other.
CodecResult<void> read_into(const XmlElement& element, UblDimension& record) {
  // Measure is the value itself, and the minimum and maximum are limits given beside it. This
  // function does not test whether Measure lies between them: 12 with limits 5 and 10 is passed on
  // like any other set of values.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblDimension, AttributeID, "AttributeID", 0, false, {}),
      UBL_CHILD(UblDimension, Measure, "Measure", 0, false, {}),
      UBL_CHILD(UblDimension, Description, "Description", 0, false, {}),
      UBL_CHILD(UblDimension, MinimumMeasure, "MinimumMeasure", 0, false, {}),
      UBL_CHILD(UblDimension, MaximumMeasure, "MaximumMeasure", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblDimension> read_ubl_dimension(const XmlElement& element) {
  return read_record<UblDimension>(element);
}

// Both quantities are stored as given. No number of consumer units per batch is calculated here.
CodecResult<void> read_into(const XmlElement& element, UblDeliveryUnit& record) {
  // HazardousRiskIndicator also stands in the item and the item location quantity tables. The
  // three are independent values, and none is copied to another here.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblDeliveryUnit, BatchQuantity, "BatchQuantity", 0, false, {}),
      UBL_CHILD(UblDeliveryUnit, ConsumerUnitQuantity, "ConsumerUnitQuantity", 0, false, {}),
      UBL_CHILD(UblDeliveryUnit, HazardousRiskIndicator, "HazardousRiskIndicator", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblDeliveryUnit> read_ubl_delivery_unit(const XmlElement& element) {
  return read_record<UblDeliveryUnit>(element);
}

// Joins the price of an item to the place, quantity range and delivery unit it applies to. It is
// therefore the record here that leans most on aggregates outside the item group, such as price,
// tax category and allowance or charge.
CodecResult<void> read_into(const XmlElement& element, UblItemLocationQuantity& record) {
  // The first five rows are simple values, and from ApplicableTerritoryAddress on they are
  // aggregates. DeliveryUnit is the one aggregate among them whose table is in this file.
  // MinimumQuantity and MaximumQuantity limit the quantity the price holds for and say nothing
  // about the amount on an invoice line.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblItemLocationQuantity, LeadTimeMeasure, "LeadTimeMeasure", 0, false, {}),
      UBL_CHILD(UblItemLocationQuantity, MinimumQuantity, "MinimumQuantity", 0, false, {}),
      UBL_CHILD(UblItemLocationQuantity, MaximumQuantity, "MaximumQuantity", 0, false, {}),
      UBL_CHILD(UblItemLocationQuantity, HazardousRiskIndicator, "HazardousRiskIndicator", 0, false, {}),
      UBL_CHILD(UblItemLocationQuantity, TradingRestrictions, "TradingRestrictions", 0, false, {}),
      UBL_CHILD(UblItemLocationQuantity, ApplicableTerritoryAddress, "ApplicableTerritoryAddress", 0, false, {}),
      UBL_CHILD(UblItemLocationQuantity, Price, "Price", 0, false, {}),
      UBL_CHILD(UblItemLocationQuantity, DeliveryUnit, "DeliveryUnit", 0, false, {}),
      UBL_CHILD(UblItemLocationQuantity, ApplicableTaxCategory, "ApplicableTaxCategory", 0, false, {}),
      UBL_CHILD(UblItemLocationQuantity, Package, "Package", 0, false, {}),
      UBL_CHILD(UblItemLocationQuantity, AllowanceCharge, "AllowanceCharge", 0, false, {}),
      UBL_CHILD(UblItemLocationQuantity, DependentPriceReference, "DependentPriceReference", 0, false, {})};
  return read_fields(element, &record, kFields);
}

// As with the other by-value readers, the record type is the only thing chosen here. A new
// aggregate needs the same pair: a read_into overload with its table, and a function like this one
// that names the type.
CodecResult<UblItemLocationQuantity> read_ubl_item_location_quantity(const XmlElement& element) {
  return read_record<UblItemLocationQuantity>(element);
}

}  // namespace vestrano::invoice_xml
