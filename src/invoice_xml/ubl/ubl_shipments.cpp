// Readers of the UBL aggregates: shipments, consignments and goods items.
// Written by tools/ubl_records.py from tools/ubl_records.txt.
#include "invoice_xml/ubl/ubl_reader_engine.hpp"

namespace vestrano::invoice_xml {
using namespace ubl_engine;

// Turns parsed XML elements of the UBL shipping aggregates, from a whole shipment down to one
// goods item and its container, into typed records. Each aggregate has two entry points: a
// read_into overload that fills a record the caller already owns, and a read_ubl_ function that
// takes just the element and returns the record inside a CodecResult. Each read_into holds a
// constant table that pairs record members with XML element names, and hands it to read_fields,
// which does the reading. The functions keep no state between calls, and none has to be called
// before another.
CodecResult<void> read_into(const XmlElement& element, UblShipment& record) {
  // The table is static constexpr, so it is fixed at compile time and the same rows serve every
  // call. Its length comes from the initializer, so a row can be added or dropped without a count
  // to correct. The member and the element name are spelled separately: the compiler rejects a
  // misspelt member, but a misspelt string still compiles. Rows follow the UBL order, with plain
  // values up to ConsignmentQuantity and nested aggregates from Consignment on.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblShipment, ID, "ID", 0, false, {}),
      UBL_CHILD(UblShipment, ShippingPriorityLevelCode, "ShippingPriorityLevelCode", 0, false, {}),
      UBL_CHILD(UblShipment, HandlingCode, "HandlingCode", 0, false, {}),
      UBL_CHILD(UblShipment, HandlingInstructions, "HandlingInstructions", 0, false, {}),
      UBL_CHILD(UblShipment, Information, "Information", 0, false, {}),
      UBL_CHILD(UblShipment, GrossWeightMeasure, "GrossWeightMeasure", 0, false, {}),
      UBL_CHILD(UblShipment, NetWeightMeasure, "NetWeightMeasure", 0, false, {}),
      UBL_CHILD(UblShipment, NetNetWeightMeasure, "NetNetWeightMeasure", 0, false, {}),
      UBL_CHILD(UblShipment, GrossVolumeMeasure, "GrossVolumeMeasure", 0, false, {}),
      UBL_CHILD(UblShipment, NetVolumeMeasure, "NetVolumeMeasure", 0, false, {}),
      UBL_CHILD(UblShipment, TotalGoodsItemQuantity, "TotalGoodsItemQuantity", 0, false, {}),
      UBL_CHILD(UblShipment, TotalTransportHandlingUnitQuantity, "TotalTransportHandlingUnitQuantity", 0, false, {}),
      UBL_CHILD(UblShipment, InsuranceValueAmount, "InsuranceValueAmount", 0, false, {}),
      UBL_CHILD(UblShipment, DeclaredCustomsValueAmount, "DeclaredCustomsValueAmount", 0, false, {}),
      UBL_CHILD(UblShipment, DeclaredForCarriageValueAmount, "DeclaredForCarriageValueAmount", 0, false, {}),
      UBL_CHILD(UblShipment, DeclaredStatisticsValueAmount, "DeclaredStatisticsValueAmount", 0, false, {}),
      UBL_CHILD(UblShipment, FreeOnBoardValueAmount, "FreeOnBoardValueAmount", 0, false, {}),
      UBL_CHILD(UblShipment, SpecialInstructions, "SpecialInstructions", 0, false, {}),
      UBL_CHILD(UblShipment, DeliveryInstructions, "DeliveryInstructions", 0, false, {}),
      UBL_CHILD(UblShipment, SplitConsignmentIndicator, "SplitConsignmentIndicator", 0, false, {}),
      UBL_CHILD(UblShipment, ConsignmentQuantity, "ConsignmentQuantity", 0, false, {}),
      UBL_CHILD(UblShipment, Consignment, "Consignment", 0, false, {}),
      UBL_CHILD(UblShipment, GoodsItem, "GoodsItem", 0, false, {}),
      UBL_CHILD(UblShipment, ShipmentStage, "ShipmentStage", 0, false, {}),
      UBL_CHILD(UblShipment, Delivery, "Delivery", 0, false, {}),
      UBL_CHILD(UblShipment, TransportHandlingUnit, "TransportHandlingUnit", 0, false, {}),
      UBL_CHILD(UblShipment, ReturnAddress, "ReturnAddress", 0, false, {}),
      UBL_CHILD(UblShipment, OriginAddress, "OriginAddress", 0, false, {}),
      UBL_CHILD(UblShipment, FirstArrivalPortLocation, "FirstArrivalPortLocation", 0, false, {}),
      UBL_CHILD(UblShipment, LastExitPortLocation, "LastExitPortLocation", 0, false, {}),
      UBL_CHILD(UblShipment, ExportCountry, "ExportCountry", 0, false, {}),
      UBL_CHILD(UblShipment, FreightAllowanceCharge, "FreightAllowanceCharge", 0, false, {})};
  // The record goes in by address, so the fields land in the caller's object and the returned
  // CodecResult<void> tells only success or failure. This body neither resets the record first nor
  // restores it after a failure. A caller should therefore pass a fresh record and check the
  // result before using its fields.
  return read_fields(element, &record, kFields);
}

// By-value form for callers that hold no record yet. The aggregate is part of the name because C++
// cannot overload functions that differ only in their return type, while the read_into functions
// can share one name since their second parameters differ.
CodecResult<UblShipment> read_ubl_shipment(const XmlElement& element) {
  // The record type has to be written out here: the only argument is the element, and the type
  // cannot be deduced from that.
  return read_record<UblShipment>(element);
}

// The compiler picks this overload from the type of the second argument. UBL lets shipments and
// consignments contain each other: a shipment has Consignment children, and a consignment has
// ConsolidatedShipment and ChildConsignment children. No depth is set in this function, so the
// nesting follows the document. A C++ class cannot hold itself by value, so the members on such a
// cycle need a container or pointer in between.
CodecResult<void> read_into(const XmlElement& element, UblConsignment& record) {
  // Many names also occur in the shipment table, but a row here concerns the consignment's own
  // children and has no fallback to the parent. If a shipment states a gross weight of 500 and its
  // consignment states none, this table does not pass the 500 down. The order differs slightly
  // too: SplitConsignmentIndicator comes before DeliveryInstructions here and after it in the
  // shipment, so a block copied between the tables would lose the UBL order. Plain values end at
  // TotalPackagesQuantity, and nested aggregates start with ConsolidatedShipment.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblConsignment, ID, "ID", 0, false, {}),
      UBL_CHILD(UblConsignment, CarrierAssignedID, "CarrierAssignedID", 0, false, {}),
      UBL_CHILD(UblConsignment, ConsigneeAssignedID, "ConsigneeAssignedID", 0, false, {}),
      UBL_CHILD(UblConsignment, ConsignorAssignedID, "ConsignorAssignedID", 0, false, {}),
      UBL_CHILD(UblConsignment, FreightForwarderAssignedID, "FreightForwarderAssignedID", 0, false, {}),
      UBL_CHILD(UblConsignment, BrokerAssignedID, "BrokerAssignedID", 0, false, {}),
      UBL_CHILD(UblConsignment, ContractedCarrierAssignedID, "ContractedCarrierAssignedID", 0, false, {}),
      UBL_CHILD(UblConsignment, PerformingCarrierAssignedID, "PerformingCarrierAssignedID", 0, false, {}),
      UBL_CHILD(UblConsignment, SummaryDescription, "SummaryDescription", 0, false, {}),
      UBL_CHILD(UblConsignment, TotalInvoiceAmount, "TotalInvoiceAmount", 0, false, {}),
      UBL_CHILD(UblConsignment, DeclaredCustomsValueAmount, "DeclaredCustomsValueAmount", 0, false, {}),
      UBL_CHILD(UblConsignment, TariffDescription, "TariffDescription", 0, false, {}),
      UBL_CHILD(UblConsignment, TariffCode, "TariffCode", 0, false, {}),
      UBL_CHILD(UblConsignment, InsurancePremiumAmount, "InsurancePremiumAmount", 0, false, {}),
      UBL_CHILD(UblConsignment, GrossWeightMeasure, "GrossWeightMeasure", 0, false, {}),
      UBL_CHILD(UblConsignment, NetWeightMeasure, "NetWeightMeasure", 0, false, {}),
      UBL_CHILD(UblConsignment, NetNetWeightMeasure, "NetNetWeightMeasure", 0, false, {}),
      UBL_CHILD(UblConsignment, ChargeableWeightMeasure, "ChargeableWeightMeasure", 0, false, {}),
      UBL_CHILD(UblConsignment, GrossVolumeMeasure, "GrossVolumeMeasure", 0, false, {}),
      UBL_CHILD(UblConsignment, NetVolumeMeasure, "NetVolumeMeasure", 0, false, {}),
      UBL_CHILD(UblConsignment, LoadingLengthMeasure, "LoadingLengthMeasure", 0, false, {}),
      UBL_CHILD(UblConsignment, Remarks, "Remarks", 0, false, {}),
      UBL_CHILD(UblConsignment, HazardousRiskIndicator, "HazardousRiskIndicator", 0, false, {}),
      UBL_CHILD(UblConsignment, AnimalFoodIndicator, "AnimalFoodIndicator", 0, false, {}),
      UBL_CHILD(UblConsignment, HumanFoodIndicator, "HumanFoodIndicator", 0, false, {}),
      UBL_CHILD(UblConsignment, LivestockIndicator, "LivestockIndicator", 0, false, {}),
      UBL_CHILD(UblConsignment, BulkCargoIndicator, "BulkCargoIndicator", 0, false, {}),
      UBL_CHILD(UblConsignment, ContainerizedIndicator, "ContainerizedIndicator", 0, false, {}),
      UBL_CHILD(UblConsignment, GeneralCargoIndicator, "GeneralCargoIndicator", 0, false, {}),
      UBL_CHILD(UblConsignment, SpecialSecurityIndicator, "SpecialSecurityIndicator", 0, false, {}),
      UBL_CHILD(UblConsignment, ThirdPartyPayerIndicator, "ThirdPartyPayerIndicator", 0, false, {}),
      UBL_CHILD(UblConsignment, CarrierServiceInstructions, "CarrierServiceInstructions", 0, false, {}),
      UBL_CHILD(UblConsignment, CustomsClearanceServiceInstructions, "CustomsClearanceServiceInstructions", 0, false, {}),
      UBL_CHILD(UblConsignment, ForwarderServiceInstructions, "ForwarderServiceInstructions", 0, false, {}),
      UBL_CHILD(UblConsignment, SpecialServiceInstructions, "SpecialServiceInstructions", 0, false, {}),
      UBL_CHILD(UblConsignment, SequenceID, "SequenceID", 0, false, {}),
      UBL_CHILD(UblConsignment, ShippingPriorityLevelCode, "ShippingPriorityLevelCode", 0, false, {}),
      UBL_CHILD(UblConsignment, HandlingCode, "HandlingCode", 0, false, {}),
      UBL_CHILD(UblConsignment, HandlingInstructions, "HandlingInstructions", 0, false, {}),
      UBL_CHILD(UblConsignment, Information, "Information", 0, false, {}),
      UBL_CHILD(UblConsignment, TotalGoodsItemQuantity, "TotalGoodsItemQuantity", 0, false, {}),
      UBL_CHILD(UblConsignment, TotalTransportHandlingUnitQuantity, "TotalTransportHandlingUnitQuantity", 0, false, {}),
      UBL_CHILD(UblConsignment, InsuranceValueAmount, "InsuranceValueAmount", 0, false, {}),
      UBL_CHILD(UblConsignment, DeclaredForCarriageValueAmount, "DeclaredForCarriageValueAmount", 0, false, {}),
      UBL_CHILD(UblConsignment, DeclaredStatisticsValueAmount, "DeclaredStatisticsValueAmount", 0, false, {}),
      UBL_CHILD(UblConsignment, FreeOnBoardValueAmount, "FreeOnBoardValueAmount", 0, false, {}),
      UBL_CHILD(UblConsignment, SpecialInstructions, "SpecialInstructions", 0, false, {}),
      UBL_CHILD(UblConsignment, SplitConsignmentIndicator, "SplitConsignmentIndicator", 0, false, {}),
      UBL_CHILD(UblConsignment, DeliveryInstructions, "DeliveryInstructions", 0, false, {}),
      UBL_CHILD(UblConsignment, ConsignmentQuantity, "ConsignmentQuantity", 0, false, {}),
      UBL_CHILD(UblConsignment, ConsolidatableIndicator, "ConsolidatableIndicator", 0, false, {}),
      UBL_CHILD(UblConsignment, HaulageInstructions, "HaulageInstructions", 0, false, {}),
      UBL_CHILD(UblConsignment, LoadingSequenceID, "LoadingSequenceID", 0, false, {}),
      UBL_CHILD(UblConsignment, ChildConsignmentQuantity, "ChildConsignmentQuantity", 0, false, {}),
      UBL_CHILD(UblConsignment, TotalPackagesQuantity, "TotalPackagesQuantity", 0, false, {}),
      UBL_CHILD(UblConsignment, ConsolidatedShipment, "ConsolidatedShipment", 0, false, {}),
      UBL_CHILD(UblConsignment, CustomsDeclaration, "CustomsDeclaration", 0, false, {}),
      UBL_CHILD(UblConsignment, RequestedPickupTransportEvent, "RequestedPickupTransportEvent", 0, false, {}),
      UBL_CHILD(UblConsignment, RequestedDeliveryTransportEvent, "RequestedDeliveryTransportEvent", 0, false, {}),
      UBL_CHILD(UblConsignment, PlannedPickupTransportEvent, "PlannedPickupTransportEvent", 0, false, {}),
      UBL_CHILD(UblConsignment, PlannedDeliveryTransportEvent, "PlannedDeliveryTransportEvent", 0, false, {}),
      UBL_CHILD(UblConsignment, Status, "Status", 0, false, {}),
      UBL_CHILD(UblConsignment, ChildConsignment, "ChildConsignment", 0, false, {}),
      UBL_CHILD(UblConsignment, ConsigneeParty, "ConsigneeParty", 0, false, {}),
      UBL_CHILD(UblConsignment, ExporterParty, "ExporterParty", 0, false, {}),
      UBL_CHILD(UblConsignment, ConsignorParty, "ConsignorParty", 0, false, {}),
      UBL_CHILD(UblConsignment, ImporterParty, "ImporterParty", 0, false, {}),
      UBL_CHILD(UblConsignment, CarrierParty, "CarrierParty", 0, false, {}),
      UBL_CHILD(UblConsignment, FreightForwarderParty, "FreightForwarderParty", 0, false, {}),
      UBL_CHILD(UblConsignment, NotifyParty, "NotifyParty", 0, false, {}),
      UBL_CHILD(UblConsignment, OriginalDespatchParty, "OriginalDespatchParty", 0, false, {}),
      UBL_CHILD(UblConsignment, FinalDeliveryParty, "FinalDeliveryParty", 0, false, {}),
      UBL_CHILD(UblConsignment, PerformingCarrierParty, "PerformingCarrierParty", 0, false, {}),
      UBL_CHILD(UblConsignment, SubstituteCarrierParty, "SubstituteCarrierParty", 0, false, {}),
      UBL_CHILD(UblConsignment, LogisticsOperatorParty, "LogisticsOperatorParty", 0, false, {}),
      UBL_CHILD(UblConsignment, TransportAdvisorParty, "TransportAdvisorParty", 0, false, {}),
      UBL_CHILD(UblConsignment, HazardousItemNotificationParty, "HazardousItemNotificationParty", 0, false, {}),
      UBL_CHILD(UblConsignment, InsuranceParty, "InsuranceParty", 0, false, {}),
      UBL_CHILD(UblConsignment, MortgageHolderParty, "MortgageHolderParty", 0, false, {}),
      UBL_CHILD(UblConsignment, BillOfLadingHolderParty, "BillOfLadingHolderParty", 0, false, {}),
      UBL_CHILD(UblConsignment, OriginalDepartureCountry, "OriginalDepartureCountry", 0, false, {}),
      UBL_CHILD(UblConsignment, FinalDestinationCountry, "FinalDestinationCountry", 0, false, {}),
      UBL_CHILD(UblConsignment, TransitCountry, "TransitCountry", 0, false, {}),
      UBL_CHILD(UblConsignment, TransportContract, "TransportContract", 0, false, {}),
      UBL_CHILD(UblConsignment, TransportEvent, "TransportEvent", 0, false, {}),
      UBL_CHILD(UblConsignment, OriginalDespatchTransportationService, "OriginalDespatchTransportationService", 0, false, {}),
      UBL_CHILD(UblConsignment, FinalDeliveryTransportationService, "FinalDeliveryTransportationService", 0, false, {}),
      UBL_CHILD(UblConsignment, DeliveryTerms, "DeliveryTerms", 0, false, {}),
      UBL_CHILD(UblConsignment, PaymentTerms, "PaymentTerms", 0, false, {}),
      UBL_CHILD(UblConsignment, CollectPaymentTerms, "CollectPaymentTerms", 0, false, {}),
      UBL_CHILD(UblConsignment, DisbursementPaymentTerms, "DisbursementPaymentTerms", 0, false, {}),
      UBL_CHILD(UblConsignment, PrepaidPaymentTerms, "PrepaidPaymentTerms", 0, false, {}),
      UBL_CHILD(UblConsignment, FreightAllowanceCharge, "FreightAllowanceCharge", 0, false, {}),
      UBL_CHILD(UblConsignment, ExtraAllowanceCharge, "ExtraAllowanceCharge", 0, false, {}),
      UBL_CHILD(UblConsignment, MainCarriageShipmentStage, "MainCarriageShipmentStage", 0, false, {}),
      UBL_CHILD(UblConsignment, PreCarriageShipmentStage, "PreCarriageShipmentStage", 0, false, {}),
      UBL_CHILD(UblConsignment, OnCarriageShipmentStage, "OnCarriageShipmentStage", 0, false, {}),
      UBL_CHILD(UblConsignment, TransportHandlingUnit, "TransportHandlingUnit", 0, false, {}),
      UBL_CHILD(UblConsignment, FirstArrivalPortLocation, "FirstArrivalPortLocation", 0, false, {}),
      UBL_CHILD(UblConsignment, LastExitPortLocation, "LastExitPortLocation", 0, false, {})};
  // The element's own name is not compared with anything in this body; choosing the overload
  // decides how the element is read. That suits UBL, where one type appears under several names,
  // as with Consignment and ChildConsignment.
  return read_fields(element, &record, kFields);
}

// No parent record is passed in, so a consignment read this way stands by itself. A caller that
// needs to know which shipment it came from has to keep that link.
CodecResult<UblConsignment> read_ubl_consignment(const XmlElement& element) {
  // The result is passed on unchanged, so a failed read reaches the caller as a failure and is not
  // turned into an empty consignment.
  return read_record<UblConsignment>(element);
}

// Goods items can contain goods items, since in UBL a ContainedGoodsItem has the same type as the
// item around it. Nothing is added up across the levels: an item with Quantity 1 that contains an
// item with Quantity 12 gives two quantities on two levels, not 13. Code that totals goods has to
// decide which level it counts.
CodecResult<void> read_into(const XmlElement& element, UblGoodsItem& record) {
  // Similar names are independent rows, and none supplies a default for another. An item with
  // Quantity 10 and no ChargeableQuantity is not given a chargeable quantity of 10 by this table,
  // and Temperature is likewise separate from MinimumTemperature and MaximumTemperature. The same
  // holds for the value amounts, where ValueAmount stands beside the customs, carriage,
  // statistics, free-on-board and insurance values. Plain values end at TraceID, and nested
  // aggregates start with Item.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblGoodsItem, ID, "ID", 0, false, {}),
      UBL_CHILD(UblGoodsItem, SequenceNumberID, "SequenceNumberID", 0, false, {}),
      UBL_CHILD(UblGoodsItem, Description, "Description", 0, false, {}),
      UBL_CHILD(UblGoodsItem, HazardousRiskIndicator, "HazardousRiskIndicator", 0, false, {}),
      UBL_CHILD(UblGoodsItem, DeclaredCustomsValueAmount, "DeclaredCustomsValueAmount", 0, false, {}),
      UBL_CHILD(UblGoodsItem, DeclaredForCarriageValueAmount, "DeclaredForCarriageValueAmount", 0, false, {}),
      UBL_CHILD(UblGoodsItem, DeclaredStatisticsValueAmount, "DeclaredStatisticsValueAmount", 0, false, {}),
      UBL_CHILD(UblGoodsItem, FreeOnBoardValueAmount, "FreeOnBoardValueAmount", 0, false, {}),
      UBL_CHILD(UblGoodsItem, InsuranceValueAmount, "InsuranceValueAmount", 0, false, {}),
      UBL_CHILD(UblGoodsItem, ValueAmount, "ValueAmount", 0, false, {}),
      UBL_CHILD(UblGoodsItem, GrossWeightMeasure, "GrossWeightMeasure", 0, false, {}),
      UBL_CHILD(UblGoodsItem, NetWeightMeasure, "NetWeightMeasure", 0, false, {}),
      UBL_CHILD(UblGoodsItem, NetNetWeightMeasure, "NetNetWeightMeasure", 0, false, {}),
      UBL_CHILD(UblGoodsItem, ChargeableWeightMeasure, "ChargeableWeightMeasure", 0, false, {}),
      UBL_CHILD(UblGoodsItem, GrossVolumeMeasure, "GrossVolumeMeasure", 0, false, {}),
      UBL_CHILD(UblGoodsItem, NetVolumeMeasure, "NetVolumeMeasure", 0, false, {}),
      UBL_CHILD(UblGoodsItem, Quantity, "Quantity", 0, false, {}),
      UBL_CHILD(UblGoodsItem, PreferenceCriterionCode, "PreferenceCriterionCode", 0, false, {}),
      UBL_CHILD(UblGoodsItem, RequiredCustomsID, "RequiredCustomsID", 0, false, {}),
      UBL_CHILD(UblGoodsItem, CustomsStatusCode, "CustomsStatusCode", 0, false, {}),
      UBL_CHILD(UblGoodsItem, CustomsTariffQuantity, "CustomsTariffQuantity", 0, false, {}),
      UBL_CHILD(UblGoodsItem, CustomsImportClassifiedIndicator, "CustomsImportClassifiedIndicator", 0, false, {}),
      UBL_CHILD(UblGoodsItem, ChargeableQuantity, "ChargeableQuantity", 0, false, {}),
      UBL_CHILD(UblGoodsItem, ReturnableQuantity, "ReturnableQuantity", 0, false, {}),
      UBL_CHILD(UblGoodsItem, TraceID, "TraceID", 0, false, {}),
      UBL_CHILD(UblGoodsItem, Item, "Item", 0, false, {}),
      UBL_CHILD(UblGoodsItem, GoodsItemContainer, "GoodsItemContainer", 0, false, {}),
      UBL_CHILD(UblGoodsItem, FreightAllowanceCharge, "FreightAllowanceCharge", 0, false, {}),
      UBL_CHILD(UblGoodsItem, InvoiceLine, "InvoiceLine", 0, false, {}),
      UBL_CHILD(UblGoodsItem, Temperature, "Temperature", 0, false, {}),
      UBL_CHILD(UblGoodsItem, ContainedGoodsItem, "ContainedGoodsItem", 0, false, {}),
      UBL_CHILD(UblGoodsItem, OriginAddress, "OriginAddress", 0, false, {}),
      UBL_CHILD(UblGoodsItem, Delivery, "Delivery", 0, false, {}),
      UBL_CHILD(UblGoodsItem, Pickup, "Pickup", 0, false, {}),
      UBL_CHILD(UblGoodsItem, Despatch, "Despatch", 0, false, {}),
      UBL_CHILD(UblGoodsItem, MeasurementDimension, "MeasurementDimension", 0, false, {}),
      UBL_CHILD(UblGoodsItem, ContainingPackage, "ContainingPackage", 0, false, {}),
      UBL_CHILD(UblGoodsItem, ShipmentDocumentReference, "ShipmentDocumentReference", 0, false, {}),
      UBL_CHILD(UblGoodsItem, MinimumTemperature, "MinimumTemperature", 0, false, {}),
      UBL_CHILD(UblGoodsItem, MaximumTemperature, "MaximumTemperature", 0, false, {})};
  // The table and the record must belong together, because the rows describe members of
  // UblGoodsItem. The name kFields is local to each overload, so a body moved to another type
  // needs its table moved and retyped with it.
  return read_fields(element, &record, kFields);
}

// One call gives one goods item. A caller with several GoodsItem elements under the same parent
// makes one call for each of them.
CodecResult<UblGoodsItem> read_ubl_goods_item(const XmlElement& element) {
  // The template argument and the declared return type have to name the same record, so change
  // both together when this function is copied for another aggregate.
  return read_record<UblGoodsItem>(element);
}

// A goods item can be spread over several pieces of transport equipment, and this record states
// the share held in one of them. With 100 pieces split 60 and 40, the two elements carry Quantity
// 60 and Quantity 40, while the 100 stands in the goods item's own Quantity. This function does
// not compare the shares with that total.
CodecResult<void> read_into(const XmlElement& element, UblGoodsItemContainer& record) {
  // The TransportEquipment row closes a ring of aggregates: equipment has a GoodsItem row, a goods
  // item has a GoodsItemContainer row, and this table leads back to equipment. Code that walks the
  // finished records has to expect the same types again further down, and ends where the document
  // stops nesting.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblGoodsItemContainer, ID, "ID", 0, false, {}),
      UBL_CHILD(UblGoodsItemContainer, Quantity, "Quantity", 0, false, {}),
      UBL_CHILD(UblGoodsItemContainer, TransportEquipment, "TransportEquipment", 0, false, {})};
  // The ID is read as a value and is not matched against any equipment in this body. Linking
  // records by their identifiers is left to the code that uses them.
  return read_fields(element, &record, kFields);
}

// Reads a container entry without the goods item around it. The quantity in the result is then a
// share whose total is not at hand, so a caller that needs both should keep the goods item as
// well.
CodecResult<UblGoodsItemContainer> read_ubl_goods_item_container(const XmlElement& element) {
  return read_record<UblGoodsItemContainer>(element);
}

// Of the tables beside it, only the consignment's has a CustomsDeclaration row; shipments and
// goods items have none. A shipment's declarations therefore have to be looked for in its
// consignments.
CodecResult<void> read_into(const XmlElement& element, UblCustomsDeclaration& record) {
  // The two rows differ in kind: ID is a plain value, while IssuerParty is a nested aggregate with
  // children of its own.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblCustomsDeclaration, ID, "ID", 0, false, {}),
      UBL_CHILD(UblCustomsDeclaration, IssuerParty, "IssuerParty", 0, false, {})};
  return read_fields(element, &record, kFields);
}

// Declared customs values are not part of this result. They belong to the shipment, the
// consignment and the goods item, which each have a DeclaredCustomsValueAmount row.
CodecResult<UblCustomsDeclaration> read_ubl_customs_declaration(const XmlElement& element) {
  return read_record<UblCustomsDeclaration>(element);
}

}  // namespace vestrano::invoice_xml
