#pragma once
// The seller's editor form laid onto an Erli or InPost Merchant offer's
// stored data: the new row the editor's save stores or sends. Nothing here
// sends a request or touches the database.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/app_error.hpp"
#include "core/platform_codes.hpp"
#include "platforms/erli/records.hpp"
#include "records/offer_editor.hpp"
#include "records/offer_records.hpp"

namespace vestrano::offers {

// Both refuse what check_editor_numbers refuses.
Result<EditorOffer> apply_editor_values_to_erli_offer(const std::optional<EditorOffer>& stored,
                                                      const offer_editor::OfferEditorSchema& schema);
Result<EditorOffer> save_inpost_merchant_offer_editor(const std::optional<EditorOffer>& stored,
                                                      const offer_editor::OfferEditorSchema& schema);

// The platform's number fields its offer keeps as whole numbers (Erli's
// dispatch time, InPost Merchant's days to ship and measures): one past
// kLargestOfferNumber either way, which the page would read back as another
// number, is refused with "err_offer_number_too_large" naming it.
Status check_editor_numbers(platforms::MarketplacePlatform platform, const offer_editor::OfferEditorSchema& schema);

// The VAT rate in percent of an Erli tax rate; none for the German rates.
std::optional<std::int64_t> erli_tax_rate_percent(erli::ErliProductResponseTaxRate rate);

// The details' "offer" member for changing in place; one that is missing or
// not an object is replaced by an empty object first.
nlohmann::json& inpost_merchant_offer_object(nlohmann::json& details);
// Prunes every member of an object the same way, then removes the members
// that are null or an empty object. Other values are left alone.
void prune_empty_json_members(nlohmann::json& value);
// The HTML of every text slot of every section, concatenated; image slots give nothing.
std::string description_sections_to_html(const std::vector<offer_editor::DescriptionSection>& sections);

}  // namespace vestrano::offers
