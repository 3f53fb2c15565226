#include "orchestrators/offers/offer_editor/platforms/editor_values.hpp"

#include "core/error_codes.hpp"

namespace vestrano::offers {

// Not written yet: refused as not available.
Result<EditorOffer> apply_editor_values_to_erli_offer(const std::optional<EditorOffer>&,
                                                      const offer_editor::OfferEditorSchema&) {
  return fail(err::code_error(err::not_available));
}
EditorOffer save_inpost_merchant_offer_editor(const std::optional<EditorOffer>& stored,
                                              const offer_editor::OfferEditorSchema&) {
  return stored.value_or(EditorOffer{});
}

}  // namespace vestrano::offers
