// Readers of the UBL aggregates: Polish extension: item identifications and properties.
// Written by tools/ubl_records.py from tools/ubl_records.txt.
#include "invoice_xml/ubl/ubl_reader_engine.hpp"

namespace vestrano::invoice_xml {
using namespace ubl_engine;

// Reads the small records that describe an item in the Polish extension: a name and value pair, an
// identifier and a classification code. Each has a constant table applied by read_fields and a
// named reader built on read_record, and all of their children are in kPlBasicNamespace.
CodecResult<void> read_into(const XmlElement& element, PlAdditionalItemProperty& record) {
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(PlAdditionalItemProperty, name, "Name", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlAdditionalItemProperty, value, "Value", 0, false, kPlBasicNamespace)};
  return read_fields(element, &record, kFields);
}

CodecResult<PlAdditionalItemProperty> read_pl_ext_additional_item_property(const XmlElement& element) {
  return read_record<PlAdditionalItemProperty>(element);
}

// Only the ID child is listed, and the element's own name is not examined. Whether the identifier
// came from the buyer, the seller or a standard is therefore known from the parent element and is
// not stored by this table.
CodecResult<void> read_into(const XmlElement& element, PlIdentification& record) {
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(PlIdentification, id, "ID", 0, false, kPlBasicNamespace)};
  return read_fields(element, &record, kFields);
}

CodecResult<PlIdentification> read_pl_ext_identification(const XmlElement& element) {
  return read_record<PlIdentification>(element);
}

CodecResult<void> read_into(const XmlElement& element, PlCommodityClassification& record) {
  // The member is written in snake case and the element in the spelling of the XML, so the member
  // can be renamed without touching the quoted name.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(PlCommodityClassification, item_classification_code, "ItemClassificationCode", 0, false, kPlBasicNamespace)};
  return read_fields(element, &record, kFields);
}

CodecResult<PlCommodityClassification> read_pl_ext_item_classification(const XmlElement& element) {
  return read_record<PlCommodityClassification>(element);
}

}  // namespace vestrano::invoice_xml
