// Readers of the UBL aggregates: delivery and delivery terms.
// Written by tools/ubl_records.py from tools/ubl_records.txt.
#include "invoice_xml/ubl/ubl_reader_engine.hpp"

namespace vestrano::invoice_xml {
using namespace ubl_engine;

// The type of record selects this overload, so callers use the one name read_into for different
// aggregates. The caller owns record. It is filled in place, and success or failure shows only in
// the returned result, which has to be tested before record is used.
CodecResult<void> read_into(const XmlElement& element, UblDelivery& record) {
  // The table is built at compile time and, being static, exists once and outlives the call. Its
  // length comes from the initialiser, so a new row needs no count. Rows keep the UBL 2.1 order:
  // plain values up to TrackingID, nested aggregates from DeliveryAddress on.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblDelivery, ID, "ID", 0, false, {}),
      UBL_CHILD(UblDelivery, Quantity, "Quantity", 0, false, {}),
      UBL_CHILD(UblDelivery, MinimumQuantity, "MinimumQuantity", 0, false, {}),
      UBL_CHILD(UblDelivery, MaximumQuantity, "MaximumQuantity", 0, false, {}),
      UBL_CHILD(UblDelivery, ActualDeliveryDate, "ActualDeliveryDate", 0, false, {}),
      UBL_CHILD(UblDelivery, ActualDeliveryTime, "ActualDeliveryTime", 0, false, {}),
      UBL_CHILD(UblDelivery, LatestDeliveryDate, "LatestDeliveryDate", 0, false, {}),
      UBL_CHILD(UblDelivery, LatestDeliveryTime, "LatestDeliveryTime", 0, false, {}),
      UBL_CHILD(UblDelivery, ReleaseID, "ReleaseID", 0, false, {}),
      UBL_CHILD(UblDelivery, TrackingID, "TrackingID", 0, false, {}),
      UBL_CHILD(UblDelivery, DeliveryAddress, "DeliveryAddress", 0, false, {}),
      UBL_CHILD(UblDelivery, DeliveryLocation, "DeliveryLocation", 0, false, {}),
      UBL_CHILD(UblDelivery, AlternativeDeliveryLocation, "AlternativeDeliveryLocation", 0, false, {}),
      UBL_CHILD(UblDelivery, RequestedDeliveryPeriod, "RequestedDeliveryPeriod", 0, false, {}),
      UBL_CHILD(UblDelivery, PromisedDeliveryPeriod, "PromisedDeliveryPeriod", 0, false, {}),
      UBL_CHILD(UblDelivery, EstimatedDeliveryPeriod, "EstimatedDeliveryPeriod", 0, false, {}),
      UBL_CHILD(UblDelivery, CarrierParty, "CarrierParty", 0, false, {}),
      UBL_CHILD(UblDelivery, DeliveryParty, "DeliveryParty", 0, false, {}),
      UBL_CHILD(UblDelivery, NotifyParty, "NotifyParty", 0, false, {}),
      UBL_CHILD(UblDelivery, Despatch, "Despatch", 0, false, {}),
      UBL_CHILD(UblDelivery, DeliveryTerms, "DeliveryTerms", 0, false, {}),
      UBL_CHILD(UblDelivery, MinimumDeliveryUnit, "MinimumDeliveryUnit", 0, false, {}),
      UBL_CHILD(UblDelivery, MaximumDeliveryUnit, "MaximumDeliveryUnit", 0, false, {}),
      UBL_CHILD(UblDelivery, Shipment, "Shipment", 0, false, {})};
  // FieldSpec is one type for all aggregates, so the compiler would not notice another record's
  // table being passed here. Table and record have to stay a pair.
  return read_fields(element, &record, kFields);
}

// Serves callers that have no record yet: the result holds either a UblDelivery or the error,
// whereas read_into needs an existing object.
CodecResult<UblDelivery> read_ubl_delivery(const XmlElement& element) {
  return read_record<UblDelivery>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblDeliveryTerms& record) {
  // DeliveryLocation here fills the member of UblDeliveryTerms, not the one of the same name in
  // UblDelivery. The record type at the start of each row keeps the two apart.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblDeliveryTerms, ID, "ID", 0, false, {}),
      UBL_CHILD(UblDeliveryTerms, SpecialTerms, "SpecialTerms", 0, false, {}),
      UBL_CHILD(UblDeliveryTerms, LossRiskResponsibilityCode, "LossRiskResponsibilityCode", 0, false, {}),
      UBL_CHILD(UblDeliveryTerms, LossRisk, "LossRisk", 0, false, {}),
      UBL_CHILD(UblDeliveryTerms, Amount, "Amount", 0, false, {}),
      UBL_CHILD(UblDeliveryTerms, DeliveryLocation, "DeliveryLocation", 0, false, {}),
      UBL_CHILD(UblDeliveryTerms, AllowanceCharge, "AllowanceCharge", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblDeliveryTerms> read_ubl_delivery_terms(const XmlElement& element) {
  return read_record<UblDeliveryTerms>(element);
}

}  // namespace vestrano::invoice_xml
