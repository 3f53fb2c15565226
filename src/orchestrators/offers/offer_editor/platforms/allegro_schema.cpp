#include "orchestrators/offers/offer_editor/platforms/allegro_schema.hpp"

#include "orchestrators/offers/offer_editor/editor_fields.hpp"

namespace vestrano::offers {
namespace {

using namespace offer_editor;
using platforms::AllegroSaleProductOfferPatchRequestV1;

constexpr std::string_view kUnreadableData = "Nie udało się odczytać danych Allegro z offer_details";

}  // namespace

Result<AllegroSaleProductOfferPatchRequestV1> parse_stored_allegro_offer_details(const EditorOffer& row) {
  if (!row.data || row.data->is_null()) return AllegroSaleProductOfferPatchRequestV1{};
  if (!row.data->is_object() && !row.data->is_array()) return fail(AppError::fixed(kUnreadableData));
  auto read = json::read<AllegroSaleProductOfferPatchRequestV1>(*row.data);
  if (!read) return fail(AppError::fixed(kUnreadableData));
  return std::move(*read);
}

std::optional<std::string> get_offer_data_id(const AllegroSaleProductOfferPatchRequestV1& data) {
  if (!data.category || !data.category->is_object()) return std::nullopt;
  auto id = data.category->find("id");
  if (id == data.category->end() || !id->is_string()) return std::nullopt;
  return id->get<std::string>();
}

std::optional<std::string> find_offer_catalog_product_id(const AllegroSaleProductOfferPatchRequestV1& data) {
  if (!data.productSet) return std::nullopt;
  for (const auto& element : *data.productSet) {
    if (element.product && element.product->id) return *element.product->id;
  }
  return std::nullopt;
}

const nlohmann::json* find_refresh_product_id(const RefreshValues& values) {
  auto found = values.find("product.id");
  return found == values.end() ? nullptr : &found->second;
}

Result<std::string> take_refresh_category_id(const RefreshValues& values) {
  auto found = values.find("category.id");
  if (found == values.end() || !found->second.is_string()) {
    return fail(AppError::message(std::string("Odświeżenie Allegro nie zawiera ") + "category.id"));
  }
  return found->second.get<std::string>();
}

OfferEditorField build_allegro_catalog_product_field(const AllegroSaleProductOfferPatchRequestV1& data,
                                                     const std::optional<CatalogProductCard>& card, bool skippable) {
  CatalogProductControl control;
  control.value = find_offer_catalog_product_id(data);
  if (card && control.value && card->id == *control.value) control.product = *card;
  control.skippable = skippable;
  auto field = make_field("product.id", key_text("offerEditor.allegro.fields.catalogProduct"), std::move(control));
  field.hint = key_text("offerEditor.allegro.hints.catalogProduct");
  field.refreshes = true;
  return field;
}

Result<OfferEditorSchema> build_allegro_what_to_sell_schema(const EditorOffer& row) {
  auto data = parse_stored_allegro_offer_details(row);
  if (!data) return std::unexpected(std::move(data.error()));
  auto schema = schema_from_row(row);
  schema.sections.push_back(OfferEditorSection{.title = key_text("offerEditor.sections.whatToSell"),
                                               .fields = {build_allegro_catalog_product_field(*data, std::nullopt, true)}});
  return schema;
}

}  // namespace vestrano::offers
