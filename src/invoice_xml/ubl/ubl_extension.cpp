/*
 * Turns the one child of a UBL ExtensionContent element into a tagged record.
 * read_ubl_extension_content checks that a usable child is there, hands it to
 * read_pl_extension_element, and then lets finish look for anything left over. The middle step
 * walks kRows: a row that matches by name and namespace supplies the reader and the kind, and no
 * match ends in a copy of the element. Errors grow on the way out, as the element name is put in
 * front of what the reader reported. Nothing is kept between calls, since the table is constant.
 */
#include "invoice_xml/ubl/ubl_extension.hpp"

#include <utility>
#include <vector>

#include "invoice_xml/core/child_cursor.hpp"

namespace vestrano::invoice_xml {
namespace {

using enum PlExtensionKind;
using Reader = CodecResult<PlExtensionElement> (*)(const XmlElement&, PlExtensionKind);

// Reads the element with `read` and wraps its record as alternative `kind`.
template <auto read>
CodecResult<PlExtensionElement> wrap(const XmlElement& element, PlExtensionKind kind) {
  auto record = read(element);
  // The error leaves here without the element name. read_pl_extension_element puts that in front,
  // so adding it here as well would repeat it.
  if (!record) return std::unexpected(std::move(record.error()));
  PlExtensionElement out;
  out.kind = kind;
  // The type of the record picks the variant alternative, but kinds can share a type:
  // BuyersItemIdentification and TaxScheme both give PlIdentification, so only kind tells them
  // apart.
  out.record = std::move(*record);
  return out;
}

struct Row {
  std::string_view name;
  PlExtensionKind kind;
  // The instances of wrap share this one signature although their readers return different record
  // types, which is what lets them sit in one table.
  Reader read;
};

constexpr Row kRows[] = {
    {"AccountingCustomerParty", AccountingCustomerParty, wrap<read_pl_ext_role_party>},
    {"AccountingSupplierParty", AccountingSupplierParty, wrap<read_pl_ext_role_party>},
    {"AdditionalAddressData", AdditionalAddressData, wrap<read_pl_ext_additional_address_data>},
    {"AdditionalInvoiceDataNetto", AdditionalInvoiceDataNetto, wrap<read_pl_ext_invoice_line_list>},
    {"AdditionalInvoiceGrossData", AdditionalInvoiceGrossData, wrap<read_pl_ext_invoice_gross_data>},
    {"AdditionalItemProperty", AdditionalItemProperty, wrap<read_pl_ext_additional_item_property>},
    {"AllowanceCharge", AllowanceCharge, wrap<read_pl_ext_allowance_charge>},
    {"BuyersItemIdentification", BuyersItemIdentification, wrap<read_pl_ext_identification>},
    {"ClassifiedTaxCategory", ClassifiedTaxCategory, wrap<read_pl_ext_classified_tax_category>},
    {"CommodityClassification", CommodityClassification, wrap<read_pl_ext_item_classification>},
    {"Contact", Contact, wrap<read_pl_ext_contact>},
    {"CorrectedDocumentData", CorrectedDocumentData, wrap<read_pl_ext_document_data>},
    {"Country", Country, wrap<read_pl_ext_country>},
    {"FuelMix", FuelMix, wrap<read_pl_ext_fuel_mix>},
    {"FuelType", FuelType, wrap<read_pl_ext_fuel_type>},
    {"InvoiceCorrection", InvoiceCorrection, wrap<read_pl_ext_additional_totals>},
    {"InvoiceLine", InvoiceLine, wrap<read_pl_ext_invoice_line>},
    {"InvoicePeriod", InvoicePeriod, wrap<read_pl_ext_period>},
    {"Item", Item, wrap<read_pl_ext_item>},
    {"LegalMonetaryTotal", LegalMonetaryTotal, wrap<read_pl_ext_monetary_total>},
    {"MeterReading", MeterReading, wrap<read_pl_ext_meter_reading>},
    {"OriginCountry", OriginCountry, wrap<read_pl_ext_origin_country>},
    {"OriginalDocumentData", OriginalDocumentData, wrap<read_pl_ext_document_data>},
    {"OriginalInvoiceData", OriginalInvoiceData, wrap<read_pl_ext_additional_totals_with_lines>},
    {"Party", Party, wrap<read_pl_ext_party>},
    {"PartyLegalEntity", PartyLegalEntity, wrap<read_pl_ext_party_legal_entity>},
    {"PartyName", PartyName, wrap<read_pl_ext_party_name>},
    {"PartyTaxScheme", PartyTaxScheme, wrap<read_pl_ext_party_tax_scheme>},
    {"PostalAddress", PostalAddress, wrap<read_pl_ext_postal_address>},
    {"Price", Price, wrap<read_pl_ext_price>},
    {"ReceiverParty", ReceiverParty, wrap<read_pl_ext_role_party>},
    {"SellerSupplierParty", SellerSupplierParty, wrap<read_pl_ext_role_party>},
    {"SellersItemIdentification", SellersItemIdentification, wrap<read_pl_ext_identification>},
    {"StandardItemIdentification", StandardItemIdentification, wrap<read_pl_ext_identification>},
    {"SubInvoiceLine", SubInvoiceLine, wrap<read_pl_ext_sub_invoice_line>},
    {"TaxCategory", TaxCategory, wrap<read_pl_ext_tax_category>},
    {"TaxScheme", TaxScheme, wrap<read_pl_ext_identification>},
    {"TaxSubtotal", TaxSubtotal, wrap<read_pl_ext_tax_subtotal>},
    {"TaxTotal", TaxTotal, wrap<read_pl_ext_tax_total>},
    {"UtilityConsumptionPoint", UtilityConsumptionPoint, wrap<read_pl_ext_utility_consumption_point>},
    {"UtilityConsumptionPoints", UtilityConsumptionPoints, wrap<read_pl_ext_utility_consumption_points>},
    {"UtilityMeter", UtilityMeter, wrap<read_pl_ext_utility_meter>},
};
// Checks the number of rows only. A new kind needs an enumerator, a row and a new count here; that
// name, kind and reader belong together in the row is up to whoever writes it.
static_assert(std::size(kRows) == 42);

}  // namespace

bool is_pl_aggregate_element(const XmlElement& element, std::string_view name) {
  // The namespace is tested for presence before it is dereferenced, so an element without one
  // gives false.
  return element.name == name && element.namespace_uri && *element.namespace_uri == kPlAggregateNamespace;
}

CodecResult<PlExtensionElement> read_pl_extension_element(const XmlElement& element) {
  for (const Row& row : kRows) {
    // A known name in a foreign namespace fails this test on every row and so ends as Other: a
    // Party outside kPlAggregateNamespace is copied, not read.
    if (!is_pl_aggregate_element(element, row.name)) continue;
    auto read = row.read(element, row.kind);
    if (!read) read.error().prepend(std::string(row.name));
    return read;
  }
  // kind keeps its default, Other, which is the kind that goes with an XmlElement record.
  PlExtensionElement other;
  other.record = copy_xml_element(element);
  return other;
}

CodecResult<PlExtensionElement> read_ubl_extension_content(const XmlElement& element) {
  ChildCursor cursor(element);
  const XmlElement* first = cursor.peek();
  // A child in no namespace at all gets past this test and becomes Other. peek leaves the child in
  // place, so take below still gets it.
  if (!first || (first->namespace_uri && *first->namespace_uri == kUblExtensionNamespace)) {
    return std::unexpected(error_expected_element(cursor, {"(rozszerzenie)"}));
  }
  auto read = read_pl_extension_element(cursor.take());
  if (!read) return read;
  // Runs after the child has been read, so a fault inside the child is reported before a surplus
  // sibling.
  if (auto left = finish(cursor); !left) return std::unexpected(std::move(left.error()));
  return read;
}

}  // namespace vestrano::invoice_xml
