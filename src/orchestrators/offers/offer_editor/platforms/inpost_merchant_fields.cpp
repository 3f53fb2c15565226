/*
 * Holds the table of plain form fields and reads images, attributes and tax rates from a stored
 * offer object. Each table row ties the path of a form field to the place of its value in the JSON
 * and to its limits, and callers reach a row by its field path. The attribute readers share one
 * walk over product.attributes, whose callback decides whether to go on. The JSON readers treat a
 * missing or mistyped level as no data, so they give empty results instead of throwing. Nothing
 * here changes the offer.
 */
#include "orchestrators/offers/offer_editor/platforms/inpost_merchant_fields.hpp"

#include <algorithm>
#include <array>

#include "orchestrators/offers/offer_editor/platforms/inpost_merchant_json.hpp"

namespace vestrano::offers {
namespace {

using Kind = InpostMerchantFieldSpec::Kind;

// For text fields the form path and the JSON path are the same, so one argument fills both. The
// numeric limits stay 0 and mean nothing for this kind.
constexpr InpostMerchantFieldSpec text_spec(std::string_view path, std::uint32_t max_length, std::string_view label,
                                            bool multiline = false) {
  return {.field_path = path, .kind = Kind::Text, .multiline = multiline, .max_length = max_length, .min = 0,
          .max = 0, .json_path = path, .label_key = label};
}

// Takes the JSON path separately because the two can differ: the form's "dimension.width" is
// stored under product.dimension.width. Here max_length is the unused member.
constexpr InpostMerchantFieldSpec number_spec(std::string_view path, double min, double max, std::string_view json_path,
                                              std::string_view label) {
  return {.field_path = path, .kind = Kind::Number, .multiline = false, .max_length = 0, .min = min, .max = max,
          .json_path = json_path, .label_key = label};
}

// Field paths must be unique, since a lookup returns the first match. The specs keep string views
// and no copies, so paths and labels must be literals or other text that lives as long as the
// program.
constexpr std::array kFieldSpecs = {
    text_spec("product.brand", 100, "offerEditor.inpostMerchant.fields.brand"),
    text_spec("product.ean", 14, "offerEditor.fields.ean"),
    text_spec("product.manufacturerProductNumber", 255, "offerEditor.inpostMerchant.fields.manufacturerProductNumber"),
    number_spec("shippingTime.daysToShip", 0, 60, "shippingTime.daysToShip", "offerEditor.inpostMerchant.fields.daysToShip"),
    number_spec("dimension.length", 1, 10000, "product.dimension.length", "offerEditor.inpostMerchant.fields.length"),
    number_spec("dimension.width", 1, 10000, "product.dimension.width", "offerEditor.inpostMerchant.fields.width"),
    number_spec("dimension.height", 1, 10000, "product.dimension.height", "offerEditor.inpostMerchant.fields.height"),
    number_spec("dimension.weight", 1, 1000000, "product.dimension.weight", "offerEditor.inpostMerchant.fields.weight"),
    text_spec("gpsr.manufacturer.name", 500, "offerEditor.inpostMerchant.fields.manufacturerName"),
    text_spec("gpsr.manufacturer.email", 500, "offerEditor.inpostMerchant.fields.manufacturerEmail"),
    text_spec("gpsr.manufacturer.phone", 16, "offerEditor.inpostMerchant.fields.manufacturerPhone"),
    text_spec("gpsr.manufacturer.address.street", 255, "offerEditor.inpostMerchant.fields.street"),
    text_spec("gpsr.manufacturer.address.building", 10, "offerEditor.inpostMerchant.fields.building"),
    text_spec("gpsr.manufacturer.address.flat", 10, "offerEditor.inpostMerchant.fields.flat"),
    text_spec("gpsr.manufacturer.address.postCode", 10, "offerEditor.inpostMerchant.fields.postCode"),
    text_spec("gpsr.manufacturer.address.city", 255, "offerEditor.inpostMerchant.fields.city"),
    text_spec("gpsr.manufacturer.address.countryCode", 2, "offerEditor.inpostMerchant.fields.countryCode"),
    text_spec("gpsr.manufacturer.responsiblePersonDetails.name", 500,
              "offerEditor.inpostMerchant.fields.responsiblePersonName"),
    text_spec("gpsr.manufacturer.responsiblePersonDetails.email", 500,
              "offerEditor.inpostMerchant.fields.responsiblePersonEmail"),
    text_spec("gpsr.safetyInformation", 100000, "offerEditor.fields.safetyInformation", true),
    text_spec("postSale.returnPolicy.description", 100000, "offerEditor.fields.returnPolicy", true),
    text_spec("postSale.complaintPolicy.description", 100000, "offerEditor.fields.impliedWarranty", true),
};

// The product.attributes entries whose "id" is this text.
template <class F>
void for_each_attribute_entry(const nlohmann::json& offer, std::string_view id, F&& f) {
  // Calls `f` for each matching entry in stored order until `f` returns false. Ids are compared as
  // exact text, so case counts, and an entry whose id is a number is passed over.
  if (!offer.is_object()) return;
  auto product = offer.find("product");
  if (product == offer.end() || !product->is_object()) return;
  auto attributes = product->find("attributes");
  if (attributes == product->end() || !attributes->is_array()) return;
  for (const auto& entry : *attributes) {
    if (!entry.is_object()) continue;
    auto entry_id = entry.find("id");
    // The type is checked before get_ref, which throws on anything that is not a string.
    if (entry_id == entry.end() || !entry_id->is_string() || entry_id->get_ref<const std::string&>() != id) continue;
    if (!f(entry)) return;
  }
}

}  // namespace

// The span views the static table, so it stays valid for the whole run and may be kept.
std::span<const InpostMerchantFieldSpec> inpost_merchant_field_specs() { return kFieldSpecs; }

// Returns a pointer into the static table, which the caller must not free, or null for an unknown
// path. The search is linear.
const InpostMerchantFieldSpec* find_inpost_merchant_field_spec(std::string_view field_path) {
  auto found = std::ranges::find(kFieldSpecs, field_path, &InpostMerchantFieldSpec::field_path);
  return found == kFieldSpecs.end() ? nullptr : &*found;
}

std::vector<std::pair<std::string, std::string>> read_inpost_merchant_images(const nlohmann::json& offer) {
  std::vector<InpostMerchantImageEntry> entries;
  if (offer.is_object()) {
    auto images = offer.find("images");
    if (images != offer.end() && images->is_array()) {
      for (const auto& element : *images) {
        // An element the reader can't turn into an entry is left out without affecting the others.
        if (auto entry = read_inpost_merchant_image_entry(element)) entries.push_back(std::move(*entry));
      }
    }
  }
  // The sort must be stable to keep equal priorities in stored order: images a, b, c with
  // priorities 2, 1, 2 come out as b, a, c.
  std::ranges::stable_sort(entries, {}, &InpostMerchantImageEntry::priority);
  std::vector<std::pair<std::string, std::string>> pairs;
  for (auto& entry : entries) pairs.emplace_back(std::move(entry.file_name), std::move(entry.file_url));
  return pairs;
}

// The same id may occur in several entries and their values are run together: ["a"] followed by
// ["b", "a"] gives a, b, a. Repeats are kept and values that are not strings are dropped.
std::vector<std::string> read_inpost_merchant_attribute_values(const nlohmann::json& offer, std::string_view id) {
  std::vector<std::string> values;
  for_each_attribute_entry(offer, id, [&](const nlohmann::json& entry) {
    auto list = entry.find("values");
    if (list != entry.end() && list->is_array()) {
      for (const auto& value : *list) {
        if (value.is_string()) values.push_back(value.get<std::string>());
      }
    }
    // Always goes on, because later entries with this id may hold more values; the language reader
    // below stops at its first hit instead.
    return true;
  });
  return values;
}

std::optional<std::string> read_inpost_merchant_attribute_lang(const nlohmann::json& offer, std::string_view id) {
  std::optional<std::string> lang;
  for_each_attribute_entry(offer, id, [&](const nlohmann::json& entry) {
    auto found = entry.find("lang");
    // An entry without a usable language doesn't end the search; a later one with the same id may
    // have it.
    if (found == entry.end() || !found->is_string()) return true;
    lang = found->get<std::string>();
    return false;
  });
  return lang;
}

// The current rate is compared as exact text: "7%" is added as a fifth option, and so is "23", as
// it lacks the percent sign. With no current rate the list has the four standard ones.
std::vector<FormOption> list_inpost_merchant_tax_rate_options(const std::optional<std::string>& current) {
  std::vector<FormOption> options;
  for (std::string_view rate : {"23%", "8%", "5%", "0%"}) {
    options.push_back(FormOption{.value = std::string(rate), .label = FormTextRaw{std::string(rate)}, .disabled = false});
  }
  if (current && std::ranges::none_of(options, [&](const FormOption& o) { return o.value == *current; })) {
    options.push_back(FormOption{.value = *current, .label = FormTextRaw{*current}, .disabled = false});
  }
  return options;
}

}  // namespace vestrano::offers
