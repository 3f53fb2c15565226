#pragma once
// The seller's editor form laid onto an Allegro offer's stored data. The
// mapping starts from what is stored and changes only what the form's fields
// say, so everything the form does not show (payments, location, other
// countries' tax rates, auction prices ...) survives a save. Fields are found
// by their path; a path the mapping does not know is ignored. Nothing here
// sends a request or touches the database.
#include <optional>
#include <string>
#include <vector>

#include "core/app_error.hpp"
#include "platforms/allegro/records/product_offers.hpp"
#include "records/offer_editor.hpp"
#include "records/offer_records.hpp"

namespace vestrano::offers {

// The new offer row with the new Allegro data as its details. Fails with the
// stored data's reading error, "Ilość oferty nie mieści się w i32" or
// "Allegro: niepoprawny identyfikator warunków <value>".
Result<EditorOffer> apply_allegro_offer_editor_schema(const std::optional<EditorOffer>& stored,
                                                      const offer_editor::OfferEditorSchema& schema);

// The offer's parameter with this id: its own first, then those of its
// product-set products; none when neither has it.
const platforms::AllegroParameterProductOfferRequest* find_allegro_offer_parameter(
    const platforms::AllegroSaleProductOfferPatchRequestV1& data, const std::string& id);

// Same length, and every section, block and span equal member by member.
bool description_sections_equal(const std::vector<offer_editor::DescriptionSection>& a,
                                const std::vector<offer_editor::DescriptionSection>& b);

}  // namespace vestrano::offers
