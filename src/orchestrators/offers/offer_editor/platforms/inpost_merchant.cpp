/*
 * Turns a stored InPost Merchant offer into the sections of an editor form. The schema builder
 * takes the offer object out of the row once and fills one field list per section from it: plain
 * fields through the spec table, attributes through the definitions of their category. Validation
 * rows come from the row's metadata instead. Each list is complete before it is moved into the
 * schema, and the order of the section calls is the order of the sections. A missing value leaves
 * its field empty, and a field that needs one is then marked through required_when.
 */
#include "orchestrators/offers/offer_editor/platforms/inpost_merchant.hpp"

#include <algorithm>
#include <charconv>

#include "core/unicode_text.hpp"
#include "orchestrators/offers/platform_helpers/json_paths.hpp"
#include "orchestrators/offers/platform_helpers/mod.hpp"

namespace vestrano::offers {
namespace {

using namespace offer_editor;
using namespace inpost_merchant;
using ExpectedValue = InpostMerchantAttributeExpectedValue;
using AttributeType = InpostMerchantAttributeType;

// Spec fields of the listed paths; a path in `required` is required while empty.
void append_spec_fields(std::vector<OfferEditorField>& fields, const nlohmann::json& offer,
                        std::initializer_list<std::string_view> paths,
                        std::initializer_list<std::string_view> required = {}) {
  // The order of `paths` is the order in the form; the order of the spec table plays no part. A
  // path without a spec is skipped silently, so a mistyped path shows up as a field that is not
  // there.
  for (auto path : paths) {
    const auto* spec = find_inpost_merchant_field_spec(path);
    if (spec == nullptr) continue;
    fields.push_back(build_inpost_merchant_spec_field(*spec, offer, std::ranges::find(required, path) != required.end()));
  }
}

// A language code split at its first "_": (lower-case base, region or "*").
std::pair<std::string, std::string> split_language(std::string_view lang) {
  // "en_GB" gives ("en", "GB") and "PL" gives ("pl", "*"), where "*" stands for any region. The
  // region keeps its case, so comparing two regions is case-sensitive while comparing two bases is
  // not.
  auto underscore = lang.find('_');
  if (underscore == std::string_view::npos) return {platforms::lower_ascii(lang), "*"};
  return {platforms::lower_ascii(lang.substr(0, underscore)), std::string(lang.substr(underscore + 1))};
}

// The options of a dictionary attribute: the dictionary's own entries that fit the language, in
// dictionary order, then stored values the dictionary lacks. Without a dictionary the stored
// values are the whole list. No value is listed twice.
std::vector<FormOption> dictionary_options(const InpostMerchantAttributeDefinition& definition, const nlohmann::json& offer,
                                           const std::string& id, const std::vector<std::string>& values) {
  // The definition's language wins, then the language stored with the offer's own entry, then
  // Polish.
  std::string preferred = definition.lang.value_or(read_inpost_merchant_attribute_lang(offer, id).value_or("pl"));
  auto [base, region] = split_language(preferred);
  auto offered = [&](const InpostMerchantAttributeDictionaryOption& option) {
    // Stored values are let through before the active and language checks, so a value the offer
    // already holds stays selectable after its option was retired or when it belongs to another
    // language.
    if (std::ranges::find(values, option.value) != values.end()) return true;
    if (!option.active) return false;
    if (!option.lang || *option.lang == "*") return true;
    auto [option_base, option_region] = split_language(*option.lang);
    // A missing region on either side matches any region: with "en_GB" preferred, options in "en"
    // and "en_GB" pass and "en_US" does not; with plain "en" preferred, all three pass.
    return option_base == base && (option_region == "*" || region == "*" || option_region == region);
  };
  std::vector<FormOption> options;
  // The same value may occur in the dictionary more than once, for instance once per language; the
  // first one that passes is kept.
  auto has = [&](const std::string& value) {
    return std::ranges::any_of(options, [&](const FormOption& o) { return o.value == value; });
  };
  if (definition.dictionary) {
    for (const auto& option : definition.dictionary->options) {
      if (offered(option) && !has(option.value)) {
        options.push_back(FormOption{.value = option.value, .label = raw_text(option.value), .disabled = false});
      }
    }
  }
  // Without these extra options a select would hold a value that is not in its own list.
  for (const auto& value : values) {
    if (!has(value)) options.push_back(FormOption{.value = value, .label = raw_text(value), .disabled = false});
  }
  return options;
}

// Reads a whole text as a number, with a comma or a point as the decimal mark: "12,5" gives 12.5.
// The text is taken by value because the commas are replaced in place.
std::optional<double> read_decimal(std::string text) {
  std::ranges::replace(text, ',', '.');
  double number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // from_chars stops at the first character it can't use, so the end must be checked as well: "12
  // cm" and "1,234.5" (by now "1.234.5") both parse a prefix and are refused here.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return number;
}

// One read-only error row per validation error, then one per rejection reason. The lists sit in
// "metadata", beside the "offer" member and not inside it; when the row has no data or a level has
// another type, the result has no rows and the form gets no validation section.
std::vector<OfferEditorField> validation_rows(const EditorOffer& row) {
  std::vector<OfferEditorField> rows;
  if (!row.data || !row.data->is_object()) return rows;
  auto metadata = row.data->find("metadata");
  if (metadata == row.data->end() || !metadata->is_object()) return rows;
  // Gives an empty text for a missing or non-string member, so one malformed element can't make
  // the whole form fail.
  auto text_of = [](const nlohmann::json& element, std::string_view key) {
    if (!element.is_object()) return std::string();
    auto found = element.find(key);
    return found != element.end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  // The message is set twice: as the value of the read-only control and as the message of the
  // field's error state.
  auto error_row = [](std::string path, FormText label, const std::string& message) {
    auto field = make_field(path, std::move(label), FormControl{FormControlReadOnly{.value = raw_text(message)}},
                            OfferFieldStatus::Error);
    field.state.message = raw_text(message);
    return field;
  };
  auto errors = metadata->find("validationErrors");
  if (errors != metadata->end() && errors->is_array()) {
    // The index goes into the path, which keeps rows apart even when two errors carry the same
    // code.
    for (std::size_t i = 0; i < errors->size(); ++i) {
      const auto& element = (*errors)[i];
      auto code = text_of(element, "validationCode");
      auto message = text_of(element, "validationMessage");
      // The code labels the row and also stands in for the message when there is none, so the row
      // is not left without an explanation.
      rows.push_back(error_row("metadata.validationErrors." + std::to_string(i), raw_text(code),
                               message.empty() ? code : message));
    }
  }
  auto reasons = metadata->find("rejectionReasons");
  if (reasons != metadata->end() && reasons->is_array()) {
    for (std::size_t i = 0; i < reasons->size(); ++i) {
      rows.push_back(error_row("metadata.rejectionReasons." + std::to_string(i),
                               key_text("offerEditor.inpostMerchant.fields.rejectionReason"),
                               text_of((*reasons)[i], "reasonMessage")));
    }
  }
  return rows;
}

// What the description editor may produce: paragraphs, headings and lists, with bold as the single
// text mark.
DescriptionCaps inpost_merchant_description_caps() {
  DescriptionCaps caps;
  caps.blocks = {DescriptionBlockKind::Paragraph, DescriptionBlockKind::Heading, DescriptionBlockKind::List};
  caps.marks = {DescriptionMark::Bold};
  *caps.headingLevels = {1, 2, 3};
  caps.maxChars = 100000;
  return caps;
}

}  // namespace

// Builds one plain field from its spec. The value is read at json_path while the field is named by
// field_path, and the two can differ: "dimension.length" is read from product.dimension.length.
// `required` comes from the caller because the same field can be required in one form and optional
// in another, as the manufacturer's name is.
OfferEditorField build_inpost_merchant_spec_field(const InpostMerchantFieldSpec& spec, const nlohmann::json& offer,
                                                  bool required) {
  auto json_path = split_member_path(spec.json_path);
  if (spec.kind == InpostMerchantFieldSpec::Kind::Number) {
    FormControlNumber number;
    // A missing number stays empty rather than becoming 0, which for a field such as daysToShip
    // would be a valid answer.
    number.value = get_json_number_at_path(&offer, json_path);
    number.min = spec.min;
    number.max = spec.max;
    number.step = 1.0;
    // Worked out before `number` is moved into the control, since the order in which the arguments
    // below are evaluated is not fixed.
    bool missing = !number.value;
    return make_field(spec.field_path, key_text(spec.label_key), FormControl{std::move(number)},
                      required_when(required && missing));
  }
  auto value = get_json_str_at_path(&offer, json_path);
  // The control needs a text, so a missing value is shown as an empty one; the status below still
  // looks at `value` itself and can tell the two apart.
  FormControlText text{.value = value.value_or("")};
  text.maxLength = spec.max_length;
  text.multiline = spec.multiline;
  return make_field(spec.field_path, key_text(spec.label_key), FormControl{std::move(text)},
                    required_when(required && !value));
}

// The value is the marketplace's own unit code and the label a translation key ending in that
// code, so a new unit needs a matching translation.
std::vector<FormOption> build_inpost_merchant_stock_unit_options() {
  std::vector<FormOption> options;
  for (std::string_view unit : {"UNIT", "PAIR", "SET", "OTHER"}) {
    options.push_back(FormOption{.value = std::string(unit),
                                 .label = key_text("offerEditor.inpostMerchant.stockUnit." + std::string(unit)),
                                 .disabled = false});
  }
  return options;
}

// One field per definition, in the order given; stored attributes without a definition get no
// field. The control follows from three things: the attribute's type, whether it takes several
// values, and whether it has a unit of measure.
std::vector<OfferEditorField> build_inpost_merchant_attribute_fields(
    const std::vector<InpostMerchantAttributeDefinition>& attributes, const nlohmann::json& offer) {
  std::vector<OfferEditorField> fields;
  for (const auto& definition : attributes) {
    std::string id = definition.id.to_string();
    // The values are looked up by id alone; the definition's language goes into the field path
    // only, as in "attributes.<id>@pl".
    auto values = read_inpost_merchant_attribute_values(offer, id);
    std::string path = "attributes." + id;
    if (definition.lang) path += "@" + *definition.lang;
    FormText label = raw_text(definition.name);
    auto expected = definition.expectedValue;
    bool needs_value = expected == ExpectedValue::One || expected == ExpectedValue::AtLeastOne;
    // The stored data can widen the definition: an attribute that expects one value but holds two
    // is treated as multi-valued, so the second value is shown and not dropped.
    bool several = values.size() > 1 || expected == ExpectedValue::AtLeastOne || expected == ExpectedValue::Any;
    const auto& unit = definition.unitOfMeasureDetails;
    bool numeric = definition.type == AttributeType::Numeric || definition.type == AttributeType::NumericFloat;
    std::optional<double> step;
    // Whole-number attributes move in steps of 1; for NumericFloat the step stays unset, so
    // fractions are not ruled out.
    if (definition.type == AttributeType::Numeric) step = 1.0;

    OfferEditorControl control = FormControl{FormControlText{}};
    if (definition.type == AttributeType::LongTextValue) {
      // Long text ignores `several`: more than one stored value is joined into one text, a line
      // for each, and no separator is set on the control.
      FormControlText text{.value = join_texts(values, "\n")};
      text.multiline = true;
      text.maxLength = 1024;
      control = FormControl{std::move(text)};
    } else if (definition.type == AttributeType::Dictionary) {
      auto options = dictionary_options(definition, offer, id, values);
      if (several) {
        // The values are copied, not moved, because values.empty() decides the field's status
        // after the control is built.
        MultiSelectControl multi{.values = values, .options = std::move(options)};
        if (needs_value) multi.minValues = 1;
        control = std::move(multi);
      } else {
        FormControlSelect select{.value = std::nullopt, .options = std::move(options)};
        // At most one value is stored when this branch is reached, so front() is the whole
        // content.
        if (!values.empty()) select.value = values.front();
        control = FormControl{std::move(select)};
      }
    } else if (numeric && !several) {
      // A stored text that is not a plain number leaves the control empty. Numeric attributes with
      // several values don't come here; they are edited as separated text in the last branch.
      std::optional<double> number = values.empty() ? std::nullopt : read_decimal(values.front());
      if (unit) {
        NumberUnitControl with_unit;
        with_unit.value = number;
        with_unit.unit = unit->symbol;
        // The definition names one unit, so the unit list has that single entry and the seller
        // can't switch to another.
        with_unit.units = {FormOption{.value = unit->symbol, .label = raw_text(unit->symbol), .disabled = false}};
        with_unit.step = step;
        control = std::move(with_unit);
      } else {
        FormControlNumber plain;
        plain.value = number;
        plain.step = step;
        control = FormControl{std::move(plain)};
      }
    } else {
      // A text control has no place for a unit, so it goes into the label: "Length" with symbol
      // "cm" becomes "Length (cm)".
      if (unit) label = raw_text(definition.name + " (" + unit->symbol + ")");
      FormControlText text;
      text.maxLength = 1024;
      if (several) {
        // The stored values "red" and "blue" are shown as "red;blue". The separator set on the
        // control must be the same text as the one used for joining, or the values could not be
        // split again.
        text.value = join_texts(values, ";");
        text.separator = std::string(";");
      } else {
        text.value = values.empty() ? std::string() : values.front();
      }
      if (definition.type == AttributeType::Date) text.placeholder = std::string("YYYY-MM-DD");
      control = FormControl{std::move(text)};
    }
    // Looks at the stored values, not at the control, so the rule is the same for every kind of
    // control.
    auto field = make_field(path, std::move(label), std::move(control), required_when(needs_value && values.empty()));
    // A description made of white space gives no hint; any other is shown untrimmed.
    if (definition.description && !platforms::trim_unicode(*definition.description).empty()) {
      field.hint = raw_text(*definition.description);
    }
    fields.push_back(std::move(field));
  }
  return fields;
}

// Builds the whole form. The caller supplies the categories, attribute definitions and picked
// card, and each may be empty or missing: the category then becomes a text field, the attribute
// section is left out, and the product control starts without a value.
OfferEditorSchema build_inpost_merchant_offer_editor_schema(const EditorOffer& row,
                                                            const std::optional<CatalogProductCard>& card,
                                                            const std::vector<db::offers::PlatformCategory>& categories,
                                                            const std::vector<InpostMerchantAttributeDefinition>& attributes,
                                                            const PendingImages& pending) {
  const nlohmann::json offer = get_offer_object_json(row.data ? &*row.data : nullptr);
  auto basic = build_offer_basic_fields(row, kInpostMerchantFieldLimits);
  // Precondition: `path` must be one of the fields build_offer_basic_fields returns, as the result
  // of the search is used unchecked. The field is copied, so `basic` stays whole for later calls.
  auto take_basic = [&](std::string_view path) {
    return *std::ranges::find(basic, path, &OfferEditorField::path);
  };

  std::vector<OfferEditorField> main;
  main.push_back(take_basic("title"));
  // The catalogue product can be picked only while the offer has no external id, that is, before
  // the marketplace knows it.
  if (!row.external_id) {
    CatalogProductControl product;
    if (card) {
      product.value = card->id;
      product.product = *card;
    }
    auto field = make_field("product.id", key_text("offerEditor.inpostMerchant.fields.catalogProduct"), std::move(product));
    field.hint = key_text("offerEditor.inpostMerchant.hints.catalogProduct");
    field.refreshes = true;
    main.push_back(std::move(field));
  }
  auto category_id = get_json_str_at_path(&offer, {"product", "categoryId"});
  // Without a category tree the id itself is editable as text, so the form stays usable when no
  // categories were loaded.
  OfferEditorControl category_control = FormControl{FormControlText{.value = category_id.value_or("")}};
  if (!categories.empty()) category_control = TreeControl{.value = category_id, .nodes = build_category_tree(categories)};
  auto category = make_field("category.id", key_text("offerEditor.inpostMerchant.fields.category"),
                             std::move(category_control), required_when(!category_id));
  category.refreshes = true;
  main.push_back(std::move(category));
  // Brand goes in a call of its own because it is required, while the EAN and the manufacturer's
  // number are not.
  append_spec_fields(main, offer, {"product.brand"}, {"product.brand"});
  append_spec_fields(main, offer, {"product.ean", "product.manufacturerProductNumber"});
  main.push_back(take_basic("sku"));
  auto description_text = get_json_str_at_path(&offer, {"product", "description"});
  main.push_back(make_field("description", key_text("offerEditor.fields.description"),
                            DescriptionControl{.sections = description_from_text(description_text.value_or("")),
                                               .caps = inpost_merchant_description_caps()},
                            required_when(!description_text)));
  std::vector<std::string> image_urls;
  // The pairs arrive sorted by priority, so the URLs keep the order of the gallery; the file names
  // are not needed here.
  for (auto& [name, url] : read_inpost_merchant_images(offer)) image_urls.push_back(std::move(url));
  bool no_images = image_urls.empty();
  main.push_back(make_field("images", key_text("offerEditor.fields.images"),
                            build_images_control(image_urls, pending, 1, 20), required_when(no_images)));

  std::vector<OfferEditorField> sale;
  sale.push_back(take_basic("price"));
  auto tax_rate = get_json_str_at_path(&offer, {"price", "taxRateInfo"});
  // The rate stored in the offer wins and the row's VAT rate just fills the gap. The field is
  // marked as required when both are missing.
  if (!tax_rate && row.vat_rate) tax_rate = std::to_string(*row.vat_rate) + "%";
  sale.push_back(make_field("price.taxRateInfo", key_text("offerEditor.fields.taxRate"),
                            FormControl{FormControlSelect{.value = tax_rate,
                                                          .options = list_inpost_merchant_tax_rate_options(tax_rate)}},
                            required_when(!tax_rate)));
  sale.push_back(take_basic("quantity"));
  sale.push_back(make_field(
      "stock.unit", key_text("offerEditor.inpostMerchant.fields.stockUnit"),
      FormControl{FormControlSelect{.value = get_json_str_at_path(&offer, {"stock", "unit"}).value_or("UNIT"),
                                    .options = build_inpost_merchant_stock_unit_options()}}));
  append_spec_fields(sale, offer, {"shippingTime.daysToShip"});
  auto status = offer.find("status");
  // The switch appears for offers with an external id in one of these three states; in any other
  // state there is no field at all. PUBLISHED and SOLDOUT show as on and CLOSED as off, so a
  // sold-out offer still counts as active.
  if (row.external_id && status != offer.end() && status->is_string() &&
      (*status == "CLOSED" || *status == "SOLDOUT" || *status == "PUBLISHED")) {
    sale.push_back(make_field("status", key_text("offerEditor.inpostMerchant.fields.active"),
                              FormControl{FormControlBoolean{.value = *status != "CLOSED"}}));
  }

  auto attribute_fields = build_inpost_merchant_attribute_fields(attributes, offer);

  std::vector<OfferEditorField> dimensions;
  append_spec_fields(dimensions, offer, {"dimension.length", "dimension.width", "dimension.height", "dimension.weight"});

  std::vector<OfferEditorField> gpsr;
  // The order of these tests matters: `offer` is const, where operator[] must not be used on a
  // missing key, and get<bool> throws on other types. Anything but a stored true counts as not
  // exempt.
  auto exempt = offer.contains("gpsr") && offer["gpsr"].is_object() && offer["gpsr"].contains("doesNotRequireGpsrInfo") &&
                offer["gpsr"]["doesNotRequireGpsrInfo"].is_boolean() && offer["gpsr"]["doesNotRequireGpsrInfo"].get<bool>();
  gpsr.push_back(make_field("gpsr.doesNotRequireGpsrInfo", key_text("offerEditor.inpostMerchant.fields.doesNotRequireGpsr"),
                            FormControl{FormControlBoolean{.value = exempt}}));
  // The list is a named variable because both branches use it; its array lives as long as the
  // variable does.
  std::initializer_list<std::string_view> gpsr_paths = {
      "gpsr.manufacturer.name", "gpsr.manufacturer.email", "gpsr.manufacturer.phone",
      "gpsr.manufacturer.address.street", "gpsr.manufacturer.address.building", "gpsr.manufacturer.address.flat",
      "gpsr.manufacturer.address.postCode", "gpsr.manufacturer.address.city", "gpsr.manufacturer.address.countryCode",
      "gpsr.manufacturer.responsiblePersonDetails.name", "gpsr.manufacturer.responsiblePersonDetails.email",
      "gpsr.safetyInformation"};
  // An exempt offer keeps the same fields, so stored data stays visible, but the manufacturer's
  // name and e-mail are no longer required.
  if (exempt) append_spec_fields(gpsr, offer, gpsr_paths);
  else append_spec_fields(gpsr, offer, gpsr_paths, {"gpsr.manufacturer.name", "gpsr.manufacturer.email"});

  std::vector<OfferEditorField> post_sale;
  append_spec_fields(post_sale, offer, {"postSale.returnPolicy.description", "postSale.complaintPolicy.description"});

  auto validation = validation_rows(row);

  auto schema = schema_from_row(row);
  auto section = [&](std::string_view key, std::vector<OfferEditorField> fields) {
    schema.sections.push_back(OfferEditorSection{.title = key_text(key), .fields = std::move(fields)});
  };
  section("offerEditor.inpostMerchant.sections.main", std::move(main));
  section("offerEditor.inpostMerchant.sections.sale", std::move(sale));
  // Tests the definitions, which comes to the same as testing the fields, since each definition
  // gives exactly one.
  if (!attributes.empty()) section("offerEditor.inpostMerchant.sections.attributes", std::move(attribute_fields));
  section("offerEditor.inpostMerchant.sections.dimensions", std::move(dimensions));
  section("offerEditor.inpostMerchant.sections.gpsr", std::move(gpsr));
  section("offerEditor.inpostMerchant.sections.postSale", std::move(post_sale));
  if (!validation.empty()) section("offerEditor.inpostMerchant.sections.validation", std::move(validation));
  return schema;
}

}  // namespace vestrano::offers
