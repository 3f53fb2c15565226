#pragma once
// The building blocks of the FA(3) preview shared by its source files: the party
// conversions (also used for the parties before a correction and for the
// carrier of a transport) and the information groups.
#include <optional>
#include <string>
#include <vector>

#include "invoice_xml/fa3/fa3_model.hpp"
#include "invoice_xml/preview/preview_model.hpp"

namespace vestrano::invoice_xml::fa3_preview {

// The tax identifier of an identification in the buyer's form (Podmiot2,
// Podmiot2K, Przewoznik) or in the third party's form (Podmiot3).
InvoicePreviewTaxId identification_tax_id(const fa3::PartyIdentity& identity);
InvoicePreviewTaxId identification_tax_id(const fa3::ThirdPartyIdentity& identity);

// Country code, one blank, the number; the number alone without a country.
std::string format_foreign_tax_id(const std::optional<fa3::CountryCode>& country, const std::string& number);

// Name, tax identifier and both address lists of an entity with the buyer's
// identification form; "extra" holds the GLN fields only.
InvoicePreviewParty fa3_party_core(const fa3::PartyIdentity& identity, const fa3::Address* address,
                                   const fa3::Address* correspondence);

InvoicePreviewParty fa3_seller_to_preview(const fa3::Podmiot1& seller);
InvoicePreviewParty fa3_buyer_to_preview(const fa3::Podmiot2& buyer);
InvoicePreviewRoledParty fa3_third_party_to_preview(const fa3::Podmiot3& party);
InvoicePreviewRoledParty fa3_authorised_party_to_preview(const fa3::PodmiotUpowazniony& party);
InvoicePreviewParty fa3_seller_before_to_preview(const fa3::Podmiot1K& seller);
InvoicePreviewParty fa3_buyer_before_to_preview(const fa3::Podmiot2K& buyer);

// The "info" groups of the preview, in their fixed order, empty ones left out.
std::vector<InvoicePreviewGroup> build_fa3_info_groups(const fa3::Faktura& document);

}  // namespace vestrano::invoice_xml::fa3_preview
