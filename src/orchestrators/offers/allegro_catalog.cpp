#include "orchestrators/offers/allegro_catalog.hpp"

#include "core/error_codes.hpp"

namespace vestrano::offers {

// Not written yet: no card, and a picked product is refused as not available.
Task<std::optional<offer_editor::CatalogProductCard>> load_allegro_catalog_product_with_proposal(
    const AllegroCatalogContext&, const platforms::AllegroApiClient&, const platforms::AllegroSaleProductOfferPatchRequestV1&) {
  co_return std::nullopt;
}
Task<offer_editor::CatalogProductCard> load_allegro_change_proposal_status(
    const AllegroCatalogContext&, const platforms::AllegroApiClient&, const platforms::AllegroSaleProductOfferPatchRequestV1&,
    const platforms::AllegroSaleProductDto&) {
  co_return offer_editor::CatalogProductCard{};
}
void apply_catalog_product_to_allegro_offer(platforms::AllegroSaleProductOfferPatchRequestV1&,
                                            const platforms::AllegroSaleProductDto&) {}
bool offer_category_matches_product(const platforms::AllegroSaleProductOfferPatchRequestV1&,
                                    const platforms::AllegroSaleProductDto&) {
  return false;
}
Task<Status> apply_allegro_catalog_product_to_row(const platforms::AllegroApiClient&, EditorOffer&,
                                                  const offer_editor::OfferEditorSchema&) {
  co_return fail(err::code_error(err::not_available));
}
std::optional<std::string> find_schema_catalog_product_id(const offer_editor::OfferEditorSchema&) { return std::nullopt; }
Status adopt_catalog_product_images(EditorOffer&, const std::vector<std::string>&) {
  return fail(err::code_error(err::not_available));
}

}  // namespace vestrano::offers
