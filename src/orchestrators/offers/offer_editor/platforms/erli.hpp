#pragma once
// The editor form of an Erli offer: one section built from the stored Erli
// product (the row's details, in the shape of Erli's product API) and the
// seller's delivery price lists, which Erli products name by their name.
#include <vector>

#include "orchestrators/offers/offer_editor/editor_fields.hpp"
#include "platforms/erli/records.hpp"
#include "records/offer_editor.hpp"
#include "records/offer_records.hpp"

namespace vestrano::offers {

// The options of the tax rate field, in the order shown.
std::vector<FormOption> erli_tax_rate_options();

// Never fails: missing or mistyped members give missing values.
offer_editor::OfferEditorSchema build_erli_offer_editor_schema(const EditorOffer& row,
                                                               const std::vector<erli::ErliPriceListListItem>& price_lists,
                                                               const PendingImages& pending);

}  // namespace vestrano::offers
