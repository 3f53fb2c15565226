// Readers of the UBL aggregates: delivery and delivery terms.
// Written by tools/ubl_records.py from tools/ubl_records.txt.
#include "invoice_xml/ubl/ubl_reader_engine.hpp"

namespace vestrano::invoice_xml {
using namespace ubl_engine;

CodecResult<UblDelivery> read_ubl_delivery(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblDelivery, ID),
      UBL_FIELD(UblDelivery, Quantity),
      UBL_FIELD(UblDelivery, MinimumQuantity),
      UBL_FIELD(UblDelivery, MaximumQuantity),
      UBL_FIELD(UblDelivery, ActualDeliveryDate),
      UBL_FIELD(UblDelivery, ActualDeliveryTime),
      UBL_FIELD(UblDelivery, LatestDeliveryDate),
      UBL_FIELD(UblDelivery, LatestDeliveryTime),
      UBL_FIELD(UblDelivery, ReleaseID),
      UBL_FIELD(UblDelivery, TrackingID),
      UBL_FIELD(UblDelivery, DeliveryAddress),
      UBL_FIELD(UblDelivery, DeliveryLocation),
      UBL_FIELD(UblDelivery, AlternativeDeliveryLocation),
      UBL_FIELD(UblDelivery, RequestedDeliveryPeriod),
      UBL_FIELD(UblDelivery, PromisedDeliveryPeriod),
      UBL_FIELD(UblDelivery, EstimatedDeliveryPeriod),
      UBL_FIELD(UblDelivery, CarrierParty),
      UBL_FIELD(UblDelivery, DeliveryParty),
      UBL_FIELD(UblDelivery, NotifyParty),
      UBL_FIELD(UblDelivery, Despatch),
      UBL_FIELD(UblDelivery, DeliveryTerms),
      UBL_FIELD(UblDelivery, MinimumDeliveryUnit),
      UBL_FIELD(UblDelivery, MaximumDeliveryUnit),
      UBL_FIELD(UblDelivery, Shipment)};
  return read_record<UblDelivery>(element, kFields);
}

CodecResult<UblDeliveryTerms> read_ubl_delivery_terms(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblDeliveryTerms, ID),
      UBL_FIELD(UblDeliveryTerms, SpecialTerms),
      UBL_FIELD(UblDeliveryTerms, LossRiskResponsibilityCode),
      UBL_FIELD(UblDeliveryTerms, LossRisk),
      UBL_FIELD(UblDeliveryTerms, Amount),
      UBL_FIELD(UblDeliveryTerms, DeliveryLocation),
      UBL_FIELD(UblDeliveryTerms, AllowanceCharge)};
  return read_record<UblDeliveryTerms>(element, kFields);
}

}  // namespace vestrano::invoice_xml
