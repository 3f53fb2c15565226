// Readers of the UBL aggregates: Polish extension: invoice lines, items and prices.
// Written by tools/ubl_records.py from tools/ubl_records.txt.
#include "invoice_xml/ubl/ubl_reader_engine.hpp"

namespace vestrano::invoice_xml {
using namespace ubl_engine;

// Reads invoice lines of the Polish extension with the items, prices, periods and origin countries
// they contain. A line is the top of this group: its table names child elements for the item,
// price and period, and the other records describe what is inside them. Each read_into passes its
// own constant table to read_fields, and the named readers return records through read_record.
// Simple values are in kPlBasicNamespace and nested structures in kPlAggregateNamespace, a split
// that holds for all rows in this file.
CodecResult<void> read_into(const XmlElement& element, PlInvoiceLine& record) {
  // LineExtensionAmount and LineExtensionGrossAmount are independent rows. Neither is computed
  // from the other, so a line that gives only one of them does not gain the other here.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(PlInvoiceLine, id, "ID", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlInvoiceLine, note, "Note", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlInvoiceLine, invoiced_quantity, "InvoicedQuantity", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlInvoiceLine, line_extension_amount, "LineExtensionAmount", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlInvoiceLine, line_extension_gross_amount, "LineExtensionGrossAmount", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlInvoiceLine, accounting_cost, "AccountingCost", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlInvoiceLine, invoice_period, "InvoicePeriod", 0, false, kPlAggregateNamespace),
      UBL_CHILD(PlInvoiceLine, allowance_charge, "AllowanceCharge", 0, false, kPlAggregateNamespace),
      UBL_CHILD(PlInvoiceLine, tax_total, "TaxTotal", 0, false, kPlAggregateNamespace),
      UBL_CHILD(PlInvoiceLine, item, "Item", 0, false, kPlAggregateNamespace),
      UBL_CHILD(PlInvoiceLine, price, "Price", 0, false, kPlAggregateNamespace),
      UBL_CHILD(PlInvoiceLine, sub_invoice_line, "SubInvoiceLine", 0, false, kPlAggregateNamespace)};
  return read_fields(element, &record, kFields);
}

CodecResult<PlInvoiceLine> read_pl_ext_invoice_line(const XmlElement& element) {
  return read_record<PlInvoiceLine>(element);
}

// A sub-line lists SubInvoiceLine among its own children, so lines can nest within lines: an
// InvoiceLine, a SubInvoiceLine in it and another below that. This table sets no limit on the
// depth.
CodecResult<void> read_into(const XmlElement& element, PlSubInvoiceLine& record) {
  // The twelve elements are the same as for PlInvoiceLine, but TaxTotal comes before
  // AllowanceCharge here and after it there. Keep that in mind when comparing or copying the two
  // tables, which have to be extended separately if both kinds of line gain an element.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(PlSubInvoiceLine, id, "ID", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlSubInvoiceLine, note, "Note", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlSubInvoiceLine, invoiced_quantity, "InvoicedQuantity", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlSubInvoiceLine, line_extension_amount, "LineExtensionAmount", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlSubInvoiceLine, line_extension_gross_amount, "LineExtensionGrossAmount", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlSubInvoiceLine, accounting_cost, "AccountingCost", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlSubInvoiceLine, invoice_period, "InvoicePeriod", 0, false, kPlAggregateNamespace),
      UBL_CHILD(PlSubInvoiceLine, tax_total, "TaxTotal", 0, false, kPlAggregateNamespace),
      UBL_CHILD(PlSubInvoiceLine, allowance_charge, "AllowanceCharge", 0, false, kPlAggregateNamespace),
      UBL_CHILD(PlSubInvoiceLine, item, "Item", 0, false, kPlAggregateNamespace),
      UBL_CHILD(PlSubInvoiceLine, price, "Price", 0, false, kPlAggregateNamespace),
      UBL_CHILD(PlSubInvoiceLine, sub_invoice_line, "SubInvoiceLine", 0, false, kPlAggregateNamespace)};
  return read_fields(element, &record, kFields);
}

CodecResult<PlSubInvoiceLine> read_pl_ext_sub_invoice_line(const XmlElement& element) {
  return read_record<PlSubInvoiceLine>(element);
}

CodecResult<void> read_into(const XmlElement& element, PlItem& record) {
  // The three identification rows differ in element name, and that name is what separates the
  // buyer's, the seller's and the standard number. Mixing up two of them would compile and put a
  // number in the wrong member. Description and Name are the only simple values; the other seven
  // rows are nested structures and use kPlAggregateNamespace.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(PlItem, description, "Description", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlItem, name, "Name", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlItem, buyers_item_identification, "BuyersItemIdentification", 0, false, kPlAggregateNamespace),
      UBL_CHILD(PlItem, sellers_item_identification, "SellersItemIdentification", 0, false, kPlAggregateNamespace),
      UBL_CHILD(PlItem, standard_item_identification, "StandardItemIdentification", 0, false, kPlAggregateNamespace),
      UBL_CHILD(PlItem, origin_country, "OriginCountry", 0, false, kPlAggregateNamespace),
      UBL_CHILD(PlItem, commodity_classification, "CommodityClassification", 0, false, kPlAggregateNamespace),
      UBL_CHILD(PlItem, classified_tax_category, "ClassifiedTaxCategory", 0, false, kPlAggregateNamespace),
      UBL_CHILD(PlItem, additional_item_property, "AdditionalItemProperty", 0, false, kPlAggregateNamespace)};
  return read_fields(element, &record, kFields);
}

CodecResult<PlItem> read_pl_ext_item(const XmlElement& element) {
  return read_record<PlItem>(element);
}

// A price is given per BaseQuantity, so PriceAmount alone may not be the price of one unit. With a
// PriceAmount of 50 and a BaseQuantity of 10, one unit costs 5. That division is not done here;
// both values are only read into the record.
CodecResult<void> read_into(const XmlElement& element, PlPrice& record) {
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(PlPrice, price_amount, "PriceAmount", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlPrice, gross_price_amount, "GrossPriceAmount", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlPrice, base_quantity, "BaseQuantity", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlPrice, allowance_charge, "AllowanceCharge", 0, false, kPlAggregateNamespace)};
  return read_fields(element, &record, kFields);
}

CodecResult<PlPrice> read_pl_ext_price(const XmlElement& element) {
  return read_record<PlPrice>(element);
}

CodecResult<void> read_into(const XmlElement& element, PlPeriod& record) {
  // Dates and times have separate rows, and the length can also be stated on its own in
  // DurationMeasure. Nothing here checks that the start lies before the end or that the duration
  // agrees with them, so users of the record cannot rely on either.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(PlPeriod, start_date, "StartDate", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlPeriod, start_time, "StartTime", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlPeriod, end_date, "EndDate", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlPeriod, end_time, "EndTime", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlPeriod, duration_measure, "DurationMeasure", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlPeriod, description_code, "DescriptionCode", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlPeriod, description, "Description", 0, false, kPlBasicNamespace)};
  return read_fields(element, &record, kFields);
}

CodecResult<PlPeriod> read_pl_ext_period(const XmlElement& element) {
  return read_record<PlPeriod>(element);
}

// Only the code is listed, unlike UblCountry, which also has a Name row. The two records use
// different tables, so a name added to one does not appear in the other.
CodecResult<void> read_into(const XmlElement& element, PlOriginCountry& record) {
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(PlOriginCountry, identification_code, "IdentificationCode", 0, false, kPlBasicNamespace)};
  return read_fields(element, &record, kFields);
}

CodecResult<PlOriginCountry> read_pl_ext_origin_country(const XmlElement& element) {
  return read_record<PlOriginCountry>(element);
}

}  // namespace vestrano::invoice_xml
