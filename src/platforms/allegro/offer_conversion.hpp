#pragma once
// Pure conversions between Allegro's offer records and the program's own:
// a product offer read from Allegro into the stored offer, the read form of a
// product-set element into its request form, and the body of a proposed
// correction of a catalogue product. Nothing here sends a request.
#include <optional>
#include <string>
#include <string_view>

#include "core/app_error.hpp"
#include "platforms/allegro/records/product_offers.hpp"
#include "records/offer_records.hpp"

namespace vestrano::platforms {

// The id of the EAN (GTIN) parameter of Allegro's catalogue.
inline constexpr std::string_view kAllegroEanParameterId = "225693";

// Brings the offer into `offer`: the list columns (external id, title, SKU,
// thumbnail, quantity, price, Polish VAT rate, status and link, validation
// errors) and, as `data`, the whole offer in its change form. A member whose
// source is absent is left as it was. An amount that does not read fails with
// "Nieprawidłowa cena Allegro: " and the amount, after the members before the
// price were set. `offer_site_url` is the public site of offer pages.
Status apply_allegro_product_offer(EditorOffer& offer, const AllegroSaleProductOfferResponseV1& live,
                                   std::string_view offer_site_url);

// The offer in the form kept as its details and sent back in a change.
AllegroSaleProductOfferPatchRequestV1 allegro_product_offer_change_form(const AllegroSaleProductOfferResponseV1& live);

// One product-set element as read from Allegro, in its request form.
AllegroSaleProductOfferPatchRequestV1AllOfProductSet allegro_product_set_element_to_request(
    const AllegroSaleProductOfferResponseV1AllOfProductSet& element);

// Allegro's amount text: whole units, "." and two digits (5 gives "0.05",
// -250 gives "-2.50").
std::string allegro_amount_text_of(std::int64_t minor);

// The members of `edited` that a PATCH must carry: each one missing from
// `base` or different from it as a JSON value (of `publication` only a
// changed `status` counts). None when nothing changed. Fails with "Treść
// PATCH-a Allegro nie jest obiektem" when `edited` is no JSON object.
Result<std::optional<AllegroSaleProductOfferPatchRequestV1>> diff_allegro_patch_bodies(
    const AllegroSaleProductOfferPatchRequestV1& base, const AllegroSaleProductOfferPatchRequestV1& edited);

// The shipping-rates id of an offer's delivery: the text `id` of an object
// `shippingRates`; none otherwise.
std::optional<std::string> allegro_delivery_shipping_rates_id(
    const std::optional<AllegroSaleProductOfferPatchRequestV1AllOfDelivery>& delivery);

// The proposal body from the catalogue product, the offer and the seller's
// input: the product's parameters with the picked offer parameters and the
// EAN codes laid over them, the product's images (else the offer's). Without
// any image it fails with "err_allegro_product_image_required".
Result<AllegroProductChangeProposalRequest> build_allegro_product_change_proposal(
    const AllegroSaleProductDto& product, const AllegroSaleProductOfferPatchRequestV1& offer,
    const CatalogProposalInput& input, std::string name);

}  // namespace vestrano::platforms
