#pragma once
// The seller's editor form laid onto an Erli or InPost Merchant offer's
// stored data: the new row the editor's save stores or sends. Nothing here
// sends a request or touches the database.
#include <optional>

#include "core/app_error.hpp"
#include "records/offer_editor.hpp"
#include "records/offer_records.hpp"

namespace vestrano::offers {

Result<EditorOffer> apply_editor_values_to_erli_offer(const std::optional<EditorOffer>& stored,
                                                      const offer_editor::OfferEditorSchema& schema);
EditorOffer save_inpost_merchant_offer_editor(const std::optional<EditorOffer>& stored,
                                              const offer_editor::OfferEditorSchema& schema);

}  // namespace vestrano::offers
