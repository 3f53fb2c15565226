#pragma once
// The readers of stored Allegro offer data that the editor's load and
// refresh use, the catalogue product field and the "what to sell" form of an
// offer that has neither a catalogue product nor a category yet.
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/app_error.hpp"
#include "db/repository/offers/offers_categories.hpp"
#include "orchestrators/offers/offer_editor/editor_fields.hpp"
#include "platforms/allegro/records/offers.hpp"
#include "platforms/allegro/records/product_offers.hpp"
#include "records/offer_editor.hpp"
#include "records/offer_records.hpp"

namespace vestrano::platforms {
struct AllegroOfferEditorData;
}

namespace vestrano::offers {

using RefreshValues = std::map<std::string, nlohmann::json>;

// The row's details as Allegro data: none gives an empty record, an object
// or an array is read as the record; anything else fails with
// "Nie udało się odczytać danych Allegro z offer_details".
Result<platforms::AllegroSaleProductOfferPatchRequestV1> parse_stored_allegro_offer_details(const EditorOffer& row);
// category.id when it is a text.
std::optional<std::string> get_offer_data_id(const platforms::AllegroSaleProductOfferPatchRequestV1& data);
// The id of the first product-set product that has one.
std::optional<std::string> find_offer_catalog_product_id(const platforms::AllegroSaleProductOfferPatchRequestV1& data);
const nlohmann::json* find_refresh_product_id(const RefreshValues& values);
// The "category.id" text, or "Odświeżenie Allegro nie zawiera category.id".
Result<std::string> take_refresh_category_id(const RefreshValues& values);

// The card is shown only when it is the stored product's.
offer_editor::OfferEditorField build_allegro_catalog_product_field(
    const platforms::AllegroSaleProductOfferPatchRequestV1& data,
    const std::optional<offer_editor::CatalogProductCard>& card, bool skippable);
Result<offer_editor::OfferEditorSchema> build_allegro_what_to_sell_schema(const EditorOffer& row);

// The whole form of an Allegro offer from what the caller loaded before:
// the category's parameters (none when they could not be read), the pending
// photo files, the category tree, the catalogue card of the linked product
// and the seller's own settings. Makes no request; fails only when the
// stored data cannot be read.
Result<offer_editor::OfferEditorSchema> build_allegro_offer_editor_schema(
    const EditorOffer& row, const std::optional<std::vector<platforms::AllegroCategoryParameter>>& parameters,
    const PendingImages& pending, const std::vector<db::offers::PlatformCategory>& categories,
    const std::optional<offer_editor::CatalogProductCard>& card, const platforms::AllegroOfferEditorData& lookups);

// The rate entries of Poland ("PL") among a category's country entries, in order.
std::vector<const platforms::AllegroTaxRateValue*> collect_polish_tax_rates(
    const std::vector<platforms::AllegroTaxRate>& rates);
// Subject, Polish rate and exemption, when the offer has tax settings or the
// category's were loaded; a failed load is written to the error output and
// counts as not loaded.
std::vector<offer_editor::OfferEditorField> build_allegro_tax_fields(
    const platforms::AllegroSaleProductOfferPatchRequestV1& data, const platforms::AllegroOfferEditorData& lookups);

}  // namespace vestrano::offers
