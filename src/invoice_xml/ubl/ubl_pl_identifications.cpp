// Readers of the UBL aggregates: Polish extension: item identifications and properties.
// Written by tools/ubl_records.py from tools/ubl_records.txt.
#include "invoice_xml/ubl/ubl_reader_engine.hpp"

namespace vestrano::invoice_xml {
using namespace ubl_engine;

CodecResult<PlAdditionalItemProperty> read_pl_ext_additional_item_property(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(PlAdditionalItemProperty, name, "Name", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlAdditionalItemProperty, value, "Value", 0, false, kPlBasicNamespace)};
  return read_record<PlAdditionalItemProperty>(element, kFields);
}

CodecResult<PlIdentification> read_pl_ext_identification(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(PlIdentification, id, "ID", 0, false, kPlBasicNamespace)};
  return read_record<PlIdentification>(element, kFields);
}

CodecResult<PlCommodityClassification> read_pl_ext_item_classification(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(PlCommodityClassification, item_classification_code, "ItemClassificationCode", 0, false, kPlBasicNamespace)};
  return read_record<PlCommodityClassification>(element, kFields);
}

}  // namespace vestrano::invoice_xml
