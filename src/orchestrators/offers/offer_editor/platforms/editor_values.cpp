#include "orchestrators/offers/offer_editor/platforms/editor_values.hpp"

#include <cmath>
#include <limits>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/json/json.hpp"
#include "core/unicode_text.hpp"
#include "orchestrators/offers/offer_editor/description_html.hpp"
#include "orchestrators/offers/offer_editor/editor_fields.hpp"
#include "orchestrators/offers/offer_editor/platforms/inpost_merchant_fields.hpp"
#include "orchestrators/offers/offer_editor/platforms/inpost_merchant_json.hpp"
#include "orchestrators/offers/offers_sync.hpp"
#include "orchestrators/offers/platform_helpers/json_paths.hpp"
#include "orchestrators/offers/platform_helpers/mod.hpp"
#include "platforms/erli/records.hpp"

namespace vestrano::offers {
namespace {

using namespace offer_editor;
using Json = nlohmann::json;
using platforms::MarketplacePlatform;
using platforms::trim_unicode;

template <class T>
const T* editor_form_control(const OfferEditorField& field) {
  const auto* control = std::get_if<FormControl>(&field.control);
  return control == nullptr ? nullptr : std::get_if<T>(control);
}

template <class T>
const T* editor_control(const OfferEditorField& field) {
  return std::get_if<T>(&field.control);
}

// The row the form describes; which account and listing it belongs to stays
// as stored.
EditorOffer row_from_schema(const std::optional<EditorOffer>& stored, const OfferEditorSchema& schema) {
  EditorOffer row;
  row.id = schema.offerId;
  row.job_id = schema.jobId;
  row.template_offer_id = schema.templateOfferId;
  row.title = schema.title;
  row.sku = schema.sku;
  row.price_minor = schema.price.amountMinor;
  row.currency = schema.price.currency;
  row.quantity = schema.quantity;
  row.url = schema.url;
  row.error_message = schema.errorMessage;
  row.assets_ready = schema.assetsReady;
  row.has_images_listed = schema.hasImagesListed;
  row.status = schema.status;
  row.thumbnail_url = schema.thumbnailUrl;
  row.vat_rate = schema.vatRate;
  row.account_id = stored ? stored->account_id : schema.accountId;
  row.channel = stored ? stored->channel : schema.channel;
  row.external_id = stored && stored->external_id ? stored->external_id : schema.externalId;
  return row;
}

Json details_copy(const std::optional<EditorOffer>& stored) {
  if (stored && stored->data && stored->data->is_object()) return *stored->data;
  return Json::object();
}

std::string trim_trailing_space(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r' ||
                           text.back() == '\f' || text.back() == '\v'))
    text.pop_back();
  return text;
}

// Rounded half away from zero; none past kLargestOfferNumber either way, a
// number the page would read back as another.
std::optional<std::int64_t> readable_integer(double value) {
  const double r = std::round(value);
  if (std::abs(r) > static_cast<double>(kLargestOfferNumber)) return std::nullopt;
  return static_cast<std::int64_t>(r);
}

// The number of a form's number field the mapping stores as a whole number,
// when it has one; its name in a refusal.
struct WholeNumberField {
  double value = 0;
  std::string_view name;
};
std::optional<WholeNumberField> whole_number_field(MarketplacePlatform platform, const OfferEditorField& field) {
  const auto* number = editor_form_control<FormControlNumber>(field);
  if (number == nullptr || !number->value || !std::isfinite(*number->value)) return std::nullopt;
  if (platform == MarketplacePlatform::Erli && field.path == "dispatchTime.period") {
    if (*number->value < 0) return std::nullopt;
    return WholeNumberField{*number->value, "dispatchTime"};
  }
  if (platform != MarketplacePlatform::InpostMerchant) return std::nullopt;
  const auto* spec = find_inpost_merchant_field_spec(field.path);
  if (spec == nullptr || spec->kind != InpostMerchantFieldSpec::Kind::Number) return std::nullopt;
  // "shippingTime.daysToShip" -> "daysToShip".
  std::string_view name = spec->field_path;
  name.remove_prefix(name.rfind('.') + 1);
  return WholeNumberField{*number->value, name};
}

// "12" for 12, "12.5" for 12.5.
std::string attribute_number_text(double value) {
  std::string text = fmt::format("{}", value);
  if (text.ends_with(".0")) text.resize(text.size() - 2);
  return text;
}

std::vector<std::string> image_addresses(const ImagesControl& control) {
  std::vector<std::string> urls;
  for (const auto& image : control.images) urls.push_back(image.url);
  return urls;
}

// --- InPost Merchant ----------------------------------------------------------

std::optional<std::vector<std::string>> attribute_field_values(const OfferEditorField& field) {
  std::vector<std::string> values;
  if (const auto* unit = editor_control<NumberUnitControl>(field)) {
    if (unit->value) values.push_back(attribute_number_text(*unit->value));
    return values;
  }
  if (const auto* multi = editor_control<MultiSelectControl>(field)) return multi->values;
  if (const auto* number = editor_form_control<FormControlNumber>(field)) {
    if (number->value) values.push_back(attribute_number_text(*number->value));
    return values;
  }
  if (const auto* select = editor_form_control<FormControlSelect>(field)) {
    if (select->value) values.push_back(*select->value);
    return values;
  }
  if (const auto* text = editor_form_control<FormControlText>(field)) {
    std::vector<std::string_view> parts;
    std::string_view rest = text->value;
    if (text->separator && !text->separator->empty()) {
      const std::string& separator = *text->separator;
      while (true) {
        auto at = rest.find(separator);
        parts.push_back(rest.substr(0, at));
        if (at == std::string_view::npos) break;
        rest.remove_prefix(at + separator.size());
      }
    } else {
      parts.push_back(rest);
    }
    for (auto part : parts)
      if (auto trimmed = trim_unicode(part); !trimmed.empty()) values.push_back(std::move(trimmed));
    return values;
  }
  return std::nullopt;
}

void apply_attribute_field(Json& offer, std::string_view path, const OfferEditorField& field) {
  auto values = attribute_field_values(field);
  if (!values) return;
  path.remove_prefix(std::string_view("attributes.").size());
  std::string_view id = path;
  std::optional<std::string> path_lang;
  if (auto at = path.find('@'); at != std::string_view::npos) {
    id = path.substr(0, at);
    path_lang = std::string(path.substr(at + 1));
  }
  if (*values == read_inpost_merchant_attribute_values(offer, id)) return;
  auto lang = read_inpost_merchant_attribute_lang(offer, id);
  if (!lang) lang = path_lang;
  Json attributes = Json::array();
  if (auto product = offer.find("product"); product != offer.end() && product->is_object())
    if (auto found = product->find("attributes"); found != product->end() && found->is_array()) attributes = *found;
  remove_json_array_entries_by_id(attributes, id);
  if (!values->empty()) {
    Json entry = {{"id", std::string(id)}, {"values", *values}};
    if (lang) entry["lang"] = *lang;
    attributes.push_back(std::move(entry));
  }
  set_json_at_path(offer, {"product", "attributes"},
                   attributes.empty() ? std::nullopt : std::optional<Json>(std::move(attributes)));
}

bool sections_formatted(const std::vector<DescriptionSection>& sections) {
  for (const auto& section : sections)
    for (const auto& slot : section.slots) {
      const auto* text = std::get_if<DescriptionTextSlot>(&slot);
      if (text == nullptr) continue;
      for (const auto& block : text->blocks) {
        const auto* paragraph = std::get_if<DescriptionParagraph>(&block);
        if (paragraph == nullptr) return true;
        for (const auto& span : paragraph->spans)
          if (span.bold) return true;
      }
    }
  return false;
}

std::string inpost_description_text(const std::vector<DescriptionSection>& sections, bool current_is_html) {
  return sections_formatted(sections) || current_is_html ? description_sections_to_html(sections)
                                                         : description_to_plain_text(sections);
}

void apply_inpost_description(Json& offer, const DescriptionControl& control) {
  const std::string current = get_json_str_at_path(&offer, {"product", "description"}).value_or("");
  const bool current_is_html = looks_like_html(current);
  auto next = trim_trailing_space(inpost_description_text(control.sections, current_is_html));
  auto reference = trim_trailing_space(inpost_description_text(description_from_text(current), current_is_html));
  if (next != reference) set_json_at_path(offer, {"product", "description"}, Json(std::move(next)));
}

void apply_inpost_spec_field(Json& offer, const InpostMerchantFieldSpec& spec, const OfferEditorField& field) {
  const auto names = split_member_path(spec.json_path);
  if (spec.kind == InpostMerchantFieldSpec::Kind::Number) {
    const auto* number = editor_form_control<FormControlNumber>(field);
    if (number == nullptr) return;
    // check_editor_numbers refused a number past what reads back.
    const auto whole = number->value && std::isfinite(*number->value) ? readable_integer(*number->value) : std::nullopt;
    set_json_at_path(offer, names, whole ? std::optional<Json>(Json(*whole)) : std::nullopt);
    return;
  }
  const auto* text = editor_form_control<FormControlText>(field);
  if (text == nullptr) return;
  auto trimmed = trim_unicode(text->value);
  set_json_at_path(offer, names, trimmed.empty() ? std::nullopt : std::optional<Json>(Json(std::move(trimmed))));
}

void remove_if_empty_object(Json& object, std::initializer_list<std::string_view> path) {
  Json* current = &object;
  for (auto name : path) {
    if (!current->is_object()) return;
    auto found = current->find(name);
    if (found == current->end()) return;
    current = &*found;
  }
  if (current->is_object() && current->empty()) set_json_at_path(object, path, std::nullopt);
}

void prune_member(Json& object, std::initializer_list<std::string_view> path) {
  Json* current = &object;
  for (auto name : path) {
    if (!current->is_object()) return;
    auto found = current->find(name);
    if (found == current->end()) return;
    current = &*found;
  }
  prune_empty_json_members(*current);
}

// --- Erli ---------------------------------------------------------------------

std::optional<std::string> erli_tax_code_for(std::int64_t rate, const Json& document) {
  const auto it = document.find("taxRate");
  const bool stored_text = it != document.end() && it->is_string();
  switch (rate) {
    case 0:
      if (stored_text && (*it == "TAX_ZW" || *it == "TAX_NP")) return it->get<std::string>();
      return "TAX_0";
    case 5: return "TAX_5";
    case 8: return "TAX_8";
    case 23: return "TAX_23";
    default: return std::nullopt;
  }
}

Json erli_images(const Json& document, const ImagesControl& control) {
  Json old = Json::array();
  if (auto it = document.find("images"); it != document.end() && it->is_array()) old = *it;
  Json images = Json::array();
  for (const auto& image : control.images) {
    const Json* kept = nullptr;
    for (const auto& element : old) {
      if (!element.is_object()) continue;
      auto url = element.find("url");
      if (url != element.end() && url->is_string() && *url == image.url) {
        kept = &element;
        break;
      }
    }
    images.push_back(kept ? *kept : Json{{"url", image.url}});
  }
  return images;
}

void apply_erli_description(Json& document, const DescriptionControl& control) {
  auto it = document.find("description");
  const auto stored = parse_description_blocks_json(it == document.end() ? nullptr : &*it);
  if (stored == control.sections) return;
  auto sections = control.sections;
  for (auto& section : sections)
    for (auto& slot : section.slots)
      if (auto* text = std::get_if<DescriptionTextSlot>(&slot))
        for (auto& block : text->blocks)
          if (auto* heading = std::get_if<DescriptionHeading>(&block))
            for (auto& span : heading->spans) span.bold = false;
  document["description"] = build_description_sections_json(sections);
}

void apply_erli_field(Json& document, const OfferEditorField& field) {
  const std::string& path = field.path;
  if (path == "ean") {
    if (const auto* text = editor_form_control<FormControlText>(field)) {
      auto trimmed = trim_unicode(text->value);
      document["ean"] = trimmed.empty() ? Json(nullptr) : Json(std::move(trimmed));
    }
  } else if (path == "status") {
    if (const auto* on = editor_form_control<FormControlBoolean>(field)) {
      auto it = document.find("status");
      const bool active = it != document.end() && it->is_string() && *it == "active";
      if (on->value && !active) document["status"] = "active";
      if (!on->value && active) document["status"] = "inactive";
    }
  } else if (path == "weight") {
    std::optional<std::optional<double>> weight;
    if (const auto* unit = editor_control<NumberUnitControl>(field)) weight = unit->value;
    if (const auto* number = editor_form_control<FormControlNumber>(field)) weight = number->value;
    if (weight) document["weight"] = *weight ? Json(static_cast<double>(**weight)) : Json(nullptr);
  } else if (path == "images") {
    if (const auto* images = editor_control<ImagesControl>(field)) document["images"] = erli_images(document, *images);
  } else if (path == "taxRate") {
    const auto* select = editor_form_control<FormControlSelect>(field);
    if (select != nullptr && select->value && !select->value->empty()) document["taxRate"] = *select->value;
  } else if (path == "description") {
    if (const auto* description = editor_control<DescriptionControl>(field)) apply_erli_description(document, *description);
  } else if (path == "deliveryPriceList") {
    if (const auto* select = editor_form_control<FormControlSelect>(field))
      document["deliveryPriceList"] = select->value && !select->value->empty() ? Json(*select->value) : Json(nullptr);
  } else if (path == "dispatchTime.period") {
    const auto* number = editor_form_control<FormControlNumber>(field);
    if (number == nullptr || !number->value || !std::isfinite(*number->value) || *number->value < 0) return;
    // check_editor_numbers refused a period past what reads back.
    const auto whole = readable_integer(*number->value);
    if (!whole) return;
    const std::int64_t period = *whole;
    auto it = document.find("dispatchTime");
    if (it != document.end() && it->is_object()) {
      auto stored = it->find("period");
      if (stored != it->end() && stored->is_number() && stored->get<double>() == static_cast<double>(period)) return;
    }
    document["dispatchTime"] = Json{{"period", period}};
  }
}

}  // namespace

Status check_editor_numbers(MarketplacePlatform platform, const OfferEditorSchema& schema) {
  for (const auto& section : schema.sections)
    for (const auto& field : section.fields)
      if (auto whole = whole_number_field(platform, field); whole && !readable_integer(whole->value))
        return fail(offer_number_too_large(whole->name));
  return {};
}

std::optional<std::int64_t> erli_tax_rate_percent(erli::ErliProductResponseTaxRate rate) {
  using R = erli::ErliProductResponseTaxRate;
  switch (rate) {
    case R::Tax0:
    case R::TaxNp:
    case R::TaxZw: return 0;
    case R::Tax5: return 5;
    case R::Tax8: return 8;
    case R::Tax23: return 23;
    case R::Tax7:
    case R::Tax19: return std::nullopt;
  }
  return std::nullopt;
}

Json& inpost_merchant_offer_object(Json& details) {
  if (!details.is_object()) details = Json::object();
  auto& offer = details["offer"];
  if (!offer.is_object()) offer = Json::object();
  return offer;
}

void prune_empty_json_members(Json& value) {
  if (!value.is_object()) return;
  for (auto it = value.begin(); it != value.end();) {
    prune_empty_json_members(*it);
    if (it->is_null() || (it->is_object() && it->empty()))
      it = value.erase(it);
    else
      ++it;
  }
}

std::string description_sections_to_html(const std::vector<DescriptionSection>& sections) {
  std::string html;
  for (const auto& section : sections)
    for (const auto& slot : section.slots)
      if (const auto* text = std::get_if<DescriptionTextSlot>(&slot)) html += render_description_html(text->blocks);
  return html;
}

Result<EditorOffer> save_inpost_merchant_offer_editor(const std::optional<EditorOffer>& stored,
                                                      const OfferEditorSchema& schema) {
  if (auto numbers = check_editor_numbers(MarketplacePlatform::InpostMerchant, schema); !numbers)
    return fail(std::move(numbers.error()));
  Json details = details_copy(stored);
  Json& offer = inpost_merchant_offer_object(details);
  const Json stored_offer = offer;

  set_json_at_path(offer, {"product", "name"}, Json(schema.title));
  auto sku = trim_unicode(schema.sku);
  set_json_at_path(offer, {"product", "sku"}, sku.empty() ? std::nullopt : std::optional<Json>(Json(sku)));
  set_json_at_path(offer, {"stock", "quantity"}, Json(schema.quantity));
  set_json_at_path(offer, {"price", "grossPrice"},
                   Json{{"amount", static_cast<double>(schema.price.amountMinor) / 100.0},
                        {"currency", schema.price.currency}});

  std::optional<bool> gpsr_switch;
  for (const auto& section : schema.sections) {
    for (const auto& field : section.fields) {
      const std::string& path = field.path;
      if (path.starts_with("attributes.")) {
        apply_attribute_field(offer, path, field);
      } else if (const auto* spec = find_inpost_merchant_field_spec(path)) {
        apply_inpost_spec_field(offer, *spec, field);
      } else if (path == "status") {
        const auto* on = editor_form_control<FormControlBoolean>(field);
        if (on == nullptr) continue;
        auto status = stored_offer.find("status");
        const bool closed = status != stored_offer.end() && status->is_string() && *status == "CLOSED";
        if (on->value && closed) offer["status"] = "PUBLISHED";
        if (!on->value && !closed) offer["status"] = "CLOSED";
      } else if (path == "images") {
        const auto* images = editor_control<ImagesControl>(field);
        if (images == nullptr) continue;
        offer["images"] =
            build_inpost_merchant_editor_images_json(image_addresses(*images), read_inpost_merchant_images(offer));
      } else if (path == "stock.unit" || path == "price.taxRateInfo") {
        const auto* select = editor_form_control<FormControlSelect>(field);
        if (select == nullptr || !select->value) continue;
        set_json_at_path(offer, path == "stock.unit" ? MemberPath{"stock", "unit"} : MemberPath{"price", "taxRateInfo"},
                         Json(*select->value));
      } else if (path == "category.id") {
        std::optional<std::string> chosen;
        if (const auto* tree = editor_control<TreeControl>(field)) {
          chosen = tree->value;
        } else if (const auto* text = editor_form_control<FormControlText>(field)) {
          chosen = trim_unicode(text->value);
        } else {
          continue;
        }
        set_json_at_path(offer, {"product", "categoryId"},
                         chosen && !chosen->empty() ? std::optional<Json>(Json(*chosen)) : std::nullopt);
      } else if (path == "description") {
        if (const auto* description = editor_control<DescriptionControl>(field))
          apply_inpost_description(offer, *description);
      } else if (path == "gpsr.doesNotRequireGpsrInfo") {
        if (const auto* on = editor_form_control<FormControlBoolean>(field)) gpsr_switch = on->value;
      }
    }
  }

  if (gpsr_switch == true) {
    offer["gpsr"] = Json{{"doesNotRequireGpsrInfo", true}};
  } else if (gpsr_switch == false) {
    const Json* gpsr = stored_offer.contains("gpsr") ? &stored_offer["gpsr"] : nullptr;
    if (gpsr != nullptr && gpsr->is_object() && gpsr->value("doesNotRequireGpsrInfo", Json()) == Json(true))
      set_json_at_path(offer, {"gpsr", "doesNotRequireGpsrInfo"}, Json(false));
  }

  for (auto key : {"gpsr", "postSale", "shippingTime"}) prune_member(offer, {key});
  prune_member(offer, {"product", "dimension"});
  for (auto key : {"shippingTime", "postSale", "gpsr"}) remove_if_empty_object(offer, {key});
  remove_if_empty_object(offer, {"product", "dimension"});

  EditorOffer row = row_from_schema(stored, schema);
  auto images = read_inpost_merchant_images(offer);
  row.thumbnail_url = images.empty() ? schema.thumbnailUrl : std::optional<std::string>(images.front().second);
  if (auto tax = offer.find("price"); tax != offer.end() && tax->is_object()) {
    auto info = tax->find("taxRateInfo");
    if (info != tax->end() && info->is_string()) row.vat_rate = parse_inpost_merchant_tax_rate(info->get<std::string>());
  }
  row.data = std::move(details);
  return row;
}

Result<EditorOffer> apply_editor_values_to_erli_offer(const std::optional<EditorOffer>& stored,
                                                      const OfferEditorSchema& schema) {
  if (auto numbers = check_editor_numbers(MarketplacePlatform::Erli, schema); !numbers)
    return fail(std::move(numbers.error()));
  Json document = Json::object();
  if (stored && stored->data && stored->data->is_object() && !stored->data->empty()) document = *stored->data;

  document["name"] = schema.title;
  auto sku = trim_unicode(schema.sku);
  document["sku"] = sku.empty() ? Json(nullptr) : Json(std::move(sku));
  document["price"] = schema.price.amountMinor;
  document["stock"] = schema.quantity;
  if (schema.vatRate)
    if (auto code = erli_tax_code_for(*schema.vatRate, document)) document["taxRate"] = *code;

  for (const auto& section : schema.sections)
    for (const auto& field : section.fields) apply_erli_field(document, field);

  EditorOffer row = row_from_schema(stored, schema);
  if (stored) row.id = stored->id;
  if (auto tax = document.find("taxRate"); tax != document.end() && !tax->is_null()) {
    auto rate = json::read<erli::ErliProductResponseTaxRate>(*tax);
    if (!rate)
      return fail(AppError::message("Niepoprawna stawka taxRate w formularzu ERLI")
                      .caused_by(ErrorKind::Json, rate.error().message));
    row.vat_rate = erli_tax_rate_percent(*rate);
  }
  const Json* images = document.contains("images") ? &document["images"] : nullptr;
  if (images != nullptr && images->is_array() && !images->empty() && images->front().is_object() &&
      images->front().contains("url") && images->front()["url"].is_string())
    row.thumbnail_url = images->front()["url"].get<std::string>();
  row.data = std::move(document);
  return row;
}

}  // namespace vestrano::offers
