/*
 * Builds the Allegro editor form from a stored offer row, and reads the values a form refresh
 * sends back. The row's JSON is first parsed into a typed record, and a parse failure ends the
 * build. The field builders then combine that record with lookup lists loaded beforehand, and the
 * results are gathered into titled sections. A lookup that failed to load is reported and costs
 * only its option list, not the form. Before a product is chosen, a shorter schema with just the
 * catalogue product field is used instead.
 */
#include "orchestrators/offers/offer_editor/platforms/allegro_schema.hpp"

#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "orchestrators/offers/offer_editor/description_html.hpp"
#include "orchestrators/offers/offer_editor/editor_fields.hpp"
#include "orchestrators/offers/offer_editor/platforms/allegro_parameters.hpp"
#include "orchestrators/offers/platform_helpers/mod.hpp"
#include "platforms/allegro/allegro_api.hpp"
#include "platforms/allegro/offer_conversion.hpp"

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
    // An entry without a label is shown under its raw value; one without a value is dropped
    // because it could not be stored as a choice.
    if (entry->value) out.emplace_back(*entry->value, entry->label.value_or(*entry->value));
  }
  return out;
}

// The pointers refer to the caller's list, which must outlive them. A missing list gives an empty
// result, so callers need no separate check.
template <class T>
std::vector<const T*> pointers(const std::optional<std::vector<T>>& list) {
  std::vector<const T*> out;
  if (list) {
    for (const auto& item : *list) out.push_back(&item);
  }
  return out;
}


// The entries of a loaded lookup that `keep` turns into (id, name); a failed
// load is written to the error output under its label and gives none.
template <class T, class Keep>
std::optional<Entries> lookup_entries(const platforms::AllegroResult<std::vector<T>>& loaded, std::string_view label,
                                      Keep keep) {
  // None means the load failed, while an empty list means it worked but had nothing to offer. The
  // two are kept apart so that the select builder receives the difference.
  if (!loaded) {
    report_error_line("allegro", std::string(label) + ": " + loaded.error().text());
    return std::nullopt;
  }
  Entries out;
  for (const auto& entry : *loaded) {
    // `keep` both filters and converts: returning none drops the entry.
    if (auto kept = keep(entry)) out.push_back(std::move(*kept));
  }
  return out;
}

using Entry = std::optional<std::pair<std::string, std::string>>;

// For records whose id is already text. An entry missing either member is dropped, as it could not
// be both stored and shown.
template <class T>
Entry text_id_and_name(const T& entry) {
  if (!entry.id || !entry.name) return std::nullopt;
  return std::pair(*entry.id, *entry.name);
}

// The same rule for records whose id is a UUID, which has to be turned into text to be compared
// with the stored choice and sent through the form.
template <class T>
Entry uuid_id_and_name(const T& entry) {
  if (!entry.id || !entry.name) return std::nullopt;
  return std::pair(entry.id->to_string(), *entry.name);
}

// A missing reference and a reference without an id both mean that nothing is chosen.
template <class Reference>
std::optional<std::string> uuid_text(const std::optional<Reference>& reference) {
  if (!reference || !reference->id) return std::nullopt;
  return reference->id->to_string();
}

std::vector<OfferEditorField> build_allegro_sales_fields(const AllegroSaleProductOfferPatchRequestV1& data,
                                                         const platforms::AllegroOfferEditorData& lookups) {
  auto shipping = lookup_entries(lookups.shipping_rates, "cenniki dostawy", [](const auto& rate) -> Entry {
    // Fulfilment price lists are not offered as choices; a missing flag counts as not fulfilment.
    if (rate.features && rate.features->isFulfillment.value_or(false)) return std::nullopt;
    return text_id_and_name(rate);
  });
  auto policies = lookup_entries(lookups.return_policies, "warunki zwrotów", [](const auto& policy) -> Entry {
    // Fulfilment policies and disabled ones are left out of the choices. A stored offer may still
    // point at such a policy, because the current id is read separately from the offer data below.
    if (policy.isFulfillment || policy.availability.range == platforms::AllegroReturnPolicyAvailabilityRange::Disabled)
      return std::nullopt;
    return std::pair(policy.id.to_string(), policy.name);
  });
  auto implied = lookup_entries(lookups.implied_warranties, "warunki reklamacji",
                                [](const auto& entry) { return text_id_and_name(entry); });
  auto warranties =
      lookup_entries(lookups.warranties, "gwarancje", [](const auto& entry) { return text_id_and_name(entry); });

  std::optional<std::string> return_policy;
  std::optional<std::string> implied_warranty;
  std::optional<std::string> warranty;
  // Without this block the three ids stay empty and their selects start with no choice.
  if (data.afterSalesServices) {
    return_policy = uuid_text(data.afterSalesServices->returnPolicy);
    implied_warranty = uuid_text(data.afterSalesServices->impliedWarranty);
    warranty = uuid_text(data.afterSalesServices->warranty);
  }
  std::vector<OfferEditorField> fields;
  fields.push_back(build_lookup_select_field("delivery.shippingRates.id", "offerEditor.fields.shippingRates", true,
                                             platforms::allegro_delivery_shipping_rates_id(data.delivery), shipping));
  fields.push_back(build_lookup_select_field("afterSalesServices.returnPolicy.id", "offerEditor.fields.returnPolicy",
                                             true, return_policy, policies));
  fields.push_back(build_lookup_select_field("afterSalesServices.impliedWarranty.id",
                                             "offerEditor.fields.impliedWarranty", true, implied_warranty, implied));
  // The warranty is the one field here passed as not required; the three above are passed as
  // required.
  fields.push_back(build_lookup_select_field("afterSalesServices.warranty.id", "offerEditor.fields.warranty", false,
                                             warranty, warranties));
  return fields;
}

OfferEditorField build_allegro_category_field(const AllegroSaleProductOfferPatchRequestV1& data,
                                              const std::vector<db::offers::PlatformCategory>& categories) {
  auto id = get_offer_data_id(data);
  // Taken from the stored data, so a category id that is not a JSON string also counts as missing.
  const bool missing = !id;
  // With no category list there is no tree to pick from, so the field falls back to plain text
  // holding the id. This keeps the category editable.
  OfferEditorControl control = categories.empty()
                                   ? OfferEditorControl(FormControl(FormControlText{.value = id.value_or("")}))
                                   : OfferEditorControl(TreeControl{.value = id, .nodes = build_category_tree(categories)});
  auto field = make_field("category.id", key_text("offerEditor.allegro.fields.category"), std::move(control),
                          required_when(missing));
  // Changing the category changes which parameters apply. The refresh value is read back under
  // this same path by take_refresh_category_id, so the two strings must stay equal.
  field.refreshes = true;
  return field;
}

DescriptionCaps allegro_description_caps() {
  DescriptionCaps caps;
  caps.blocks = {DescriptionBlockKind::Paragraph, DescriptionBlockKind::Heading, DescriptionBlockKind::List};
  caps.marks = {DescriptionMark::Bold};
  *caps.headingLevels = {1, 2};
  *caps.layouts = default_description_layouts();
  return caps;
}

OfferEditorField build_allegro_description_field(const AllegroSaleProductOfferPatchRequestV1& data) {
  // Three cases reach the parser: no description gives a null pointer, a description without
  // sections gives an empty object, and otherwise the sections are wrapped under the key
  // "sections".
  std::optional<nlohmann::json> stored;
  if (data.description) {
    stored = nlohmann::json::object();
    if (data.description->sections) (*stored)["sections"] = json::to_value(*data.description->sections);
  }
  return make_field("description", key_text("offerEditor.fields.description"),
                    DescriptionControl{.sections = parse_description_blocks_json(stored ? &*stored : nullptr),
                                       .caps = allegro_description_caps()});
}

// Applies to the editable safety text only; the read-only form of the field has no limit.
constexpr std::uint32_t kSafetyInformationMaxLength = 5000;

FormControl safety_text_control(std::string value) {
  FormControlText text{.value = std::move(value)};
  text.maxLength = kSafetyInformationMaxLength;
  text.multiline = true;
  return text;
}

// Responsible producer, responsible person and safety information of the
// first product-set element.
std::vector<OfferEditorField> build_allegro_gpsr_fields(const AllegroSaleProductOfferPatchRequestV1& data,
                                                        const platforms::AllegroOfferEditorData& lookups) {
  // Only the first element is shown, even if the offer has several. It stays null for a missing or
  // empty product set, and the fields are then built without stored values.
  const platforms::AllegroSaleProductOfferPatchRequestV1AllOfProductSet* element = nullptr;
  if (data.productSet && !data.productSet->empty()) element = &data.productSet->front();

  std::optional<std::string> producer;
  std::optional<std::string> person;
  if (element != nullptr && element->responsibleProducer) {
    // The producer can be stored in more than one form. Only the form that refers to it by id can
    // preselect an entry; with another form the select starts empty.
    if (const auto* by_id =
            std::get_if<platforms::AllegroProductSetElementResponsibleProducerIdRequest>(&*element->responsibleProducer))
      producer = by_id->id;
  }
  if (element != nullptr && element->responsiblePerson) person = element->responsiblePerson->id;

  auto producers = lookup_entries(lookups.responsible_producers, "producenci odpowiedzialni",
                                  [](const auto& entry) { return uuid_id_and_name(entry); });
  auto persons = lookup_entries(lookups.responsible_persons, "osoby odpowiedzialne",
                                [](const auto& entry) { return uuid_id_and_name(entry); });

  std::vector<OfferEditorField> fields;
  fields.push_back(build_lookup_select_field("productSet.responsibleProducer.id", "offerEditor.fields.responsibleProducer",
                                             true, producer, producers));
  // The hint goes to the field pushed last, so this line must stay directly after the producer's
  // push.
  fields.back().hint = key_text("offerEditor.allegro.hints.responsibleProducer");
  fields.push_back(build_lookup_select_field("productSet.responsiblePerson.id", "offerEditor.fields.responsiblePerson",
                                             false, person, persons));

  // Starts as an empty, required text, which is what an offer without safety information gets.
  // Stored information of any kind makes the field optional.
  OfferEditorControl safety = safety_text_control("");
  auto status = OfferFieldStatus::Required;
  if (element != nullptr && element->safetyInformation) {
    status = OfferFieldStatus::Optional;
    // Only the text kind can be edited here. Another kind is replaced by a read-only notice, so
    // the user cannot type over it.
    if (const auto* text = std::get_if<platforms::AllegroTextSafetyInformation>(&*element->safetyInformation))
      safety = safety_text_control(text->description);
    else
      safety = FormControl(FormControlReadOnly{.value = key_text("offerEditor.allegro.attachmentsReadOnly")});
  }
  fields.push_back(make_field("productSet.safetyInformation.description", key_text("offerEditor.fields.safetyInformation"),
                              std::move(safety), status));
  fields.back().hint = key_text("offerEditor.hints.safetyInformation");
  return fields;
}

}  // namespace

// The pointers refer into `rates`, which must outlive the result. Values of several PL entries are
// joined in their order; a country without values adds nothing.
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
  // The variant may hold something other than a load result. In that case there are no category
  // settings and nothing is reported; only a real failed load writes an error line.
  if (const auto* loaded = std::get_if<platforms::AllegroResult<platforms::AllegroCategoryTaxSettings>>(&lookups.tax_settings)) {
    if (*loaded) category = &**loaded;
    else report_error_line("allegro", "ustawienia VAT kategorii: " + loaded->error().text());
  }
  const platforms::AllegroOfferTaxSettings* stored = data.taxSettings.get();
  // With neither stored settings nor category settings there is nothing to show or choose, so the
  // tax fields are left out altogether. Either one alone is enough to keep them.
  if (stored == nullptr && category == nullptr) return {};

  std::optional<std::string> current_rate;
  std::optional<std::string> subject;
  std::optional<std::string> exemption;
  if (stored != nullptr) {
    for (const auto& rate : stored->rates) {
      // The form edits the Polish rate only; rates of other countries are passed over, and the
      // first PL entry wins.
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
      // With a stored rate the entry of equal value is looked for, so "23.00" matches only
      // "23.00". Without one, an entry that itself has no value matches. The exemption becomes
      // required if a matching entry demands it.
      bool matches = current_rate ? entry->value == *current_rate : !entry->value.has_value();
      return matches && entry->exemptionRequired.value_or(false);
    });
  }
  // These stay none when the category settings are unavailable, in the same way as a failed
  // lookup. A loaded category that lacks a list gives an empty one instead.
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
  // A row without data, or with JSON null, is a new offer and gives an empty record, not an error.
  if (!row.data || row.data->is_null()) return AllegroSaleProductOfferPatchRequestV1{};
  // A bare string, number or boolean is refused before the typed reader runs. Both failures give
  // the same fixed text, so the reader's own detail is not passed on.
  if (!row.data->is_object() && !row.data->is_array()) return fail(AppError::fixed(kUnreadableData));
  auto read = json::read<AllegroSaleProductOfferPatchRequestV1>(*row.data);
  if (!read) return fail(AppError::fixed(kUnreadableData));
  return std::move(*read);
}

// The category is kept as raw JSON, so each step is checked: it must be an object with an "id"
// that is a string. A numeric id gives none.
std::optional<std::string> get_offer_data_id(const AllegroSaleProductOfferPatchRequestV1& data) {
  if (!data.category || !data.category->is_object()) return std::nullopt;
  auto id = data.category->find("id");
  if (id == data.category->end() || !id->is_string()) return std::nullopt;
  return id->get<std::string>();
}

// Elements whose product has no id are skipped, so with products (no id), "A", "B" the answer is
// "A".
std::optional<std::string> find_offer_catalog_product_id(const AllegroSaleProductOfferPatchRequestV1& data) {
  if (!data.productSet) return std::nullopt;
  for (const auto& element : *data.productSet) {
    if (element.product && element.product->id) return *element.product->id;
  }
  return std::nullopt;
}

// Null means the refresh did not send a product. A JSON null that was sent still gives a valid
// pointer, so the caller can tell a cleared product from an untouched one. The pointer lives as
// long as `values`.
const nlohmann::json* find_refresh_product_id(const RefreshValues& values) {
  auto found = values.find("product.id");
  return found == values.end() ? nullptr : &found->second;
}

Result<std::string> take_refresh_category_id(const RefreshValues& values) {
  auto found = values.find("category.id");
  // Unlike the product, the category must be there: an absent key and a value that is not a string
  // fail with the same message.
  if (found == values.end() || !found->second.is_string()) {
    return fail(AppError::message(std::string("Odświeżenie Allegro nie zawiera ") + "category.id"));
  }
  return found->second.get<std::string>();
}

OfferEditorField build_allegro_catalog_product_field(const AllegroSaleProductOfferPatchRequestV1& data,
                                                     const std::optional<CatalogProductCard>& card, bool skippable) {
  CatalogProductControl control;
  control.value = find_offer_catalog_product_id(data);
  // The card is attached only if it belongs to the stored product. With "A" stored and a card for
  // "B" the control keeps the id "A" and shows no card.
  if (card && control.value && card->id == *control.value) control.product = *card;
  control.skippable = skippable;
  auto field = make_field("product.id", key_text("offerEditor.allegro.fields.catalogProduct"), std::move(control));
  field.hint = key_text("offerEditor.allegro.hints.catalogProduct");
  // The path "product.id" is the key that find_refresh_product_id looks up, so renaming one means
  // renaming the other.
  field.refreshes = true;
  return field;
}

// No card is loaded at this stage, and the product step may be skipped. The full form below passes
// false, so skipping is possible only here.
Result<OfferEditorSchema> build_allegro_what_to_sell_schema(const EditorOffer& row) {
  auto data = parse_stored_allegro_offer_details(row);
  if (!data) return std::unexpected(std::move(data.error()));
  auto schema = schema_from_row(row);
  schema.sections.push_back(OfferEditorSection{.title = key_text("offerEditor.sections.whatToSell"),
                                               .fields = {build_allegro_catalog_product_field(*data, std::nullopt, true)}});
  return schema;
}

Result<OfferEditorSchema> build_allegro_offer_editor_schema(
    const EditorOffer& row, const std::optional<std::vector<platforms::AllegroCategoryParameter>>& parameters,
    const PendingImages& pending, const std::vector<db::offers::PlatformCategory>& categories,
    const std::optional<CatalogProductCard>& card, const platforms::AllegroOfferEditorData& lookups) {
  auto read = parse_stored_allegro_offer_details(row);
  if (!read) return std::unexpected(std::move(read.error()));
  // A reference into `read`, which therefore has to stay in place until the last field is built.
  const AllegroSaleProductOfferPatchRequestV1& data = *read;

  auto basics = build_offer_basic_fields(row, kAllegroFieldLimits);
  // The basic fields come from a shared builder, so the Allegro title hint is added afterwards by
  // finding the field through its path.
  for (auto& field : basics) {
    if (field.path == "title") field.hint = key_text("offerEditor.allegro.hints.title");
  }

  auto sales = build_allegro_sales_fields(data, lookups);
  // The tax fields share the sales section and follow the delivery and after-sales fields. The
  // list may be empty, and then nothing is added.
  for (auto& field : build_allegro_tax_fields(data, lookups)) sales.push_back(std::move(field));

  std::vector<OfferEditorField> main;
  main.push_back(build_allegro_category_field(data, categories));
  // None means there are no parameters to show; the category, description and image fields are
  // still built.
  if (parameters) {
    for (const auto& parameter : *parameters) {
      // Parameters that the editor has no control for give no field and simply disappear from the
      // form.
      if (auto field = build_allegro_parameter_field(data, parameter)) main.push_back(std::move(*field));
    }
  }
  main.push_back(build_allegro_description_field(data));
  std::vector<std::string> urls = data.images ? *data.images : std::vector<std::string>{};
  // Only images already stored on the offer count here; pending ones do not lift the required
  // status.
  const bool no_images = urls.empty();
  main.push_back(make_field("images", key_text("offerEditor.fields.images"), build_images_control(urls, pending, 1, 16),
                            required_when(no_images)));

  auto schema = schema_from_row(row);
  schema.sections.push_back(OfferEditorSection{.title = key_text("offerEditor.sections.product"),
                                               .fields = {build_allegro_catalog_product_field(data, card, false)}});
  schema.sections.push_back(
      OfferEditorSection{.title = key_text("offerEditor.sections.basics"), .fields = std::move(basics)});
  // The field lists are moved into their sections, so `basics`, `main` and `sales` must not be
  // read after this point. The order of these pushes is the order of the sections in the schema.
  schema.sections.push_back(
      OfferEditorSection{.title = key_text("offerEditor.allegro.sections.main"), .fields = std::move(main)});
  schema.sections.push_back(OfferEditorSection{.title = key_text("offerEditor.sections.gpsr"),
                                               .fields = build_allegro_gpsr_fields(data, lookups)});
  schema.sections.push_back(
      OfferEditorSection{.title = key_text("offerEditor.sections.sales"), .fields = std::move(sales)});
  return schema;
}

}  // namespace vestrano::offers
