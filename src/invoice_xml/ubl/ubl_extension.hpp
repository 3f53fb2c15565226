#pragma once
// The content of a UBL ExtensionContent element in the PEF forms: one element
// of the Polish extension (namespace urn:pl:extended:CommonAggregateComponents-2),
// read with the reader of its name, or copied whole when it is none of the 42
// known elements.
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <variant>

#include "invoice_xml/ubl/ubl_aggregates.hpp"

namespace vestrano::invoice_xml {

// The alternatives of PlExtensionElement: one per element of the Polish
// extension, in byte order of the names, and Other last.
enum class PlExtensionKind : std::uint8_t {
  AccountingCustomerParty, AccountingSupplierParty, AdditionalAddressData, AdditionalInvoiceDataNetto,
  AdditionalInvoiceGrossData, AdditionalItemProperty, AllowanceCharge, BuyersItemIdentification,
  ClassifiedTaxCategory, CommodityClassification, Contact, CorrectedDocumentData, Country, FuelMix, FuelType,
  InvoiceCorrection, InvoiceLine, InvoicePeriod, Item, LegalMonetaryTotal, MeterReading, OriginCountry,
  OriginalDocumentData, OriginalInvoiceData, Party, PartyLegalEntity, PartyName, PartyTaxScheme, PostalAddress,
  Price, ReceiverParty, SellerSupplierParty, SellersItemIdentification, StandardItemIdentification,
  SubInvoiceLine, TaxCategory, TaxScheme, TaxSubtotal, TaxTotal, UtilityConsumptionPoint,
  UtilityConsumptionPoints, UtilityMeter, Other,
};

// One extension element: which one it is and the record its reader gave (the
// four party roles share PlRoleParty, the three item identifications and
// TaxScheme PlIdentification, the two document data PlDocumentData), or for
// Other a complete copy of the element.
struct PlExtensionElement {
  PlExtensionKind kind = PlExtensionKind::Other;
  std::variant<XmlElement, PlRoleParty, PlAdditionalAddressData, PlAdditionalInvoiceDataNetto,
               PlAdditionalInvoiceGrossData, PlAdditionalItemProperty, PlAllowanceCharge, PlIdentification,
               PlClassifiedTaxCategory, PlCommodityClassification, PlContact, PlDocumentData, PlCountry, PlFuelMix,
               PlFuelType, PlInvoiceCorrection, PlInvoiceLine, PlPeriod, PlItem, PlMonetaryTotal, PlMeterReading,
               PlOriginCountry, PlOriginalInvoiceData, PlParty, PlPartyLegalEntity, PlPartyName, PlPartyTaxScheme,
               PlPostalAddress, PlPrice, PlSubInvoiceLine, PlTaxCategory, PlTaxSubtotal, PlTaxTotal,
               PlUtilityConsumptionPoint, PlUtilityConsumptionPoints, PlUtilityMeter>
      record;
};

// True when the element has exactly this local name and the Polish
// aggregate namespace.
bool is_pl_aggregate_element(const XmlElement& element, std::string_view name);

// The one child element of an ExtensionContent, by its name; never fails for
// an element it does not know (Other).
CodecResult<PlExtensionElement> read_pl_extension_element(const XmlElement& element);

// An ExtensionContent element: exactly one child element, not in the UBL
// extension namespace.
CodecResult<PlExtensionElement> read_ubl_extension_content(const XmlElement& element);

inline CodecResult<PlExtensionElement> read_element(const XmlElement& e, std::type_identity<PlExtensionElement>) {
  return read_ubl_extension_content(e);
}

}  // namespace vestrano::invoice_xml
