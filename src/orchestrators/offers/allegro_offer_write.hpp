#pragma once
// The send of an edited Allegro offer: an offer Allegro does not know yet is
// created with POST /sale/product-offers; one it knows is read afresh and
// changed with a PATCH that carries only the members the edit changed. A 202
// answer is followed to the end of Allegro's operation. The result is the
// edited row with Allegro's own view of the offer folded back in; the
// editor's save stores it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/app_error.hpp"
#include "core/async.hpp"
#include "core/json/shared_records.hpp"
#include "db/repository/offers/offer_editor_listing.hpp"
#include "platforms/allegro/api/client.hpp"
#include "platforms/allegro/records/product_offers.hpp"
#include "records/offer_editor.hpp"
#include "records/offer_records.hpp"

namespace vestrano::offers {

// The form's price and quantity as they came from the front end, before
// anything was derived from the fields.
struct EditorPriceAndQuantity {
  Money price;
  std::int64_t quantity = 0;
};

struct AllegroOfferWriteContext {
  const platforms::AllegroApiClient* client = nullptr;
  std::string offer_site_url;  // the public site of offer pages
  // Keeps the id of an offer being created as soon as Allegro names it, before
  // its operation is followed, so that a repeat after a failure changes that
  // offer instead of creating a second one. None: nothing is kept early.
  std::function<Task<Status>(std::string external_id)> record_external_id;
  // Keeps what a create carries (its external id, name and category) before
  // the create leaves; a failure to keep it stops the create. None: nothing
  // is kept.
  std::function<Task<Status>(db::offers::OfferCreateIntent intent)> record_create_intent;
  // Told each step of a create as it is reached ("intent-recorded",
  // "answered"); the kill tests stop the program there.
  std::function<void(std::string_view step)> on_step;
  // Told when the marketplace answers a change of the listing the offer
  // names with 404: the seller's account has no such listing. None: not told.
  std::function<void()> on_listing_missing;
};

// Creates the offer when there is no stored row or it has no external id,
// changes it otherwise. A create Allegro is still processing when the wait
// ends gives the row with the new id and the error "err_offer_write_pending";
// a change in that state fails with "err_offer_write_pending".
Task<Result<EditorOffer>> save_allegro_offer_to_platform(const AllegroOfferWriteContext& ctx,
                                                         std::optional<EditorOffer> stored,
                                                         offer_editor::OfferEditorSchema schema,
                                                         EditorPriceAndQuantity remembered);

// A price or quantity the seller left as the editor showed it takes the
// value Allegro holds now (`refreshed`); a changed one is kept.
void keep_remote_price_and_quantity(offer_editor::OfferEditorSchema& schema, const EditorPriceAndQuantity& remembered,
                                    const EditorOffer& refreshed);

// The PATCH from the offer as Allegro holds it to the edited one: the members
// that are new or changed (of `publication` only a changed status counts),
// and each member the edit cleared in its cleared form: a list as [], a
// nullable setting as null, the after-sales conditions as {}. A cleared
// member without such a form (the category, say) fails with
// "err_offer_field_not_clearable" and the member's name as detail. None:
// nothing to change.
Result<std::optional<platforms::AllegroSaleProductOfferPatchRequestV1>> diff_allegro_product_offer(
    const platforms::AllegroSaleProductOfferPatchRequestV1& stored,
    const platforms::AllegroSaleProductOfferPatchRequestV1& edited);

// The create body: every member of the edited offer; the delivery and the
// product set through their JSON form (one that does not fit the create
// body is left out); the stock always ({} when the offer has none).
platforms::AllegroSaleProductOfferRequestV1 allegro_offer_to_create_request(
    const platforms::AllegroSaleProductOfferPatchRequestV1& edited);

}  // namespace vestrano::offers
