#pragma once
// One field of the Allegro editor form per parameter of the offer's category:
// read-only when the linked catalogue product fixes the value, otherwise a
// control that fits the parameter's kind, stored under "parameters." (the
// offer's own) or "product.parameters." (the catalogue product's).
#include <optional>

#include "platforms/allegro/records/offers.hpp"
#include "platforms/allegro/records/product_offers.hpp"
#include "records/offer_editor.hpp"

namespace vestrano::offers {

// Nothing for a parameter of an unknown kind, without id, or a range of
// numbers (the editor has no range control).
std::optional<offer_editor::OfferEditorField> build_allegro_parameter_field(
    const platforms::AllegroSaleProductOfferPatchRequestV1& data, const platforms::AllegroCategoryParameter& parameter);

}  // namespace vestrano::offers
