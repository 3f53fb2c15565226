#include "orchestrators/offers/offer_editor/platforms/allegro_schema.hpp"

#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "orchestrators/offers/offer_editor/editor_fields.hpp"
#include "platforms/allegro/allegro_api.hpp"

namespace vestrano::offers {
namespace {

using namespace offer_editor;
using platforms::AllegroSaleProductOfferPatchRequestV1;

constexpr std::string_view kUnreadableData = "Nie udało się odczytać danych Allegro z offer_details";

using Entries = std::vector<std::pair<std::string, std::string>>;

// (value, label or value) of the entries that have a value.
template <class T>
Entries tax_entries(const std::vector<const T*>& entries) {
  Entries out;
  for (const auto* entry : entries) {
    if (entry->value) out.emplace_back(*entry->value, entry->label.value_or(*entry->value));
  }
  return out;
}

template <class T>
std::vector<const T*> pointers(const std::optional<std::vector<T>>& list) {
  std::vector<const T*> out;
  if (list) {
    for (const auto& item : *list) out.push_back(&item);
  }
  return out;
}

}  // namespace

std::vector<const platforms::AllegroTaxRateValue*> collect_polish_tax_rates(
    const std::vector<platforms::AllegroTaxRate>& rates) {
  std::vector<const platforms::AllegroTaxRateValue*> polish;
  for (const auto& country : rates) {
    if (country.countryCode != std::string("PL") || !country.values) continue;
    for (const auto& value : *country.values) polish.push_back(&value);
  }
  return polish;
}

std::vector<OfferEditorField> build_allegro_tax_fields(const AllegroSaleProductOfferPatchRequestV1& data,
                                                       const platforms::AllegroOfferEditorData& lookups) {
  const platforms::AllegroCategoryTaxSettings* category = nullptr;
  if (const auto* loaded = std::get_if<platforms::AllegroResult<platforms::AllegroCategoryTaxSettings>>(&lookups.tax_settings)) {
    if (*loaded) category = &**loaded;
    else report_error_line("allegro", "ustawienia VAT kategorii: " + loaded->error().text());
  }
  const platforms::AllegroOfferTaxSettings* stored = data.taxSettings.get();
  if (stored == nullptr && category == nullptr) return {};

  std::optional<std::string> current_rate;
  std::optional<std::string> subject;
  std::optional<std::string> exemption;
  if (stored != nullptr) {
    for (const auto& rate : stored->rates) {
      if (rate.countryCode == std::string("PL")) {
        current_rate = rate.rate;
        break;
      }
    }
    subject = stored->subject;
    exemption = stored->exemption;
  }
  std::vector<const platforms::AllegroTaxRateValue*> polish;
  if (category != nullptr && category->rates) polish = collect_polish_tax_rates(*category->rates);
  bool exemption_required = false;
  if (category != nullptr) {
    exemption_required = std::ranges::any_of(polish, [&](const platforms::AllegroTaxRateValue* entry) {
      bool matches = current_rate ? entry->value == *current_rate : !entry->value.has_value();
      return matches && entry->exemptionRequired.value_or(false);
    });
  }
  std::optional<Entries> subjects;
  std::optional<Entries> rates;
  std::optional<Entries> exemptions;
  if (category != nullptr) {
    subjects = tax_entries(pointers(category->subjects));
    rates = tax_entries(polish);
    exemptions = tax_entries(pointers(category->exemptions));
  }
  return {build_lookup_select_field("taxSettings.subject", "offerEditor.fields.taxSubject", false, subject, subjects),
          build_lookup_select_field("taxSettings.rate", "offerEditor.fields.taxRate", false, current_rate, rates),
          build_lookup_select_field("taxSettings.exemption", "offerEditor.fields.taxExemption", exemption_required,
                                    exemption, exemptions)};
}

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

namespace vestrano::offers {

// Not written yet: refused as not available.
Result<offer_editor::OfferEditorSchema> build_allegro_offer_editor_schema(
    const EditorOffer&, const std::optional<std::vector<platforms::AllegroCategoryParameter>>&, const PendingImages&,
    const std::vector<db::offers::PlatformCategory>&, const std::optional<offer_editor::CatalogProductCard>&,
    const platforms::AllegroOfferEditorData&) {
  return fail(err::code_error(err::not_available));
}

}  // namespace vestrano::offers
