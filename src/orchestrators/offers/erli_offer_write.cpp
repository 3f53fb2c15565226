/*
 * Builds the JSON bodies that create or change an Erli product. Both run over the same list of
 * writable members and pass each value through the same normalising step, so old and new details
 * are compared in the form in which they would be sent. A change body falls back to the create
 * body when there is nothing to compare with.
 */
#include "orchestrators/offers/erli_offer_write.hpp"

#include <array>
#include <string>

#include <nlohmann/json.hpp>

namespace vestrano::offers {
namespace {

using Json = nlohmann::json;

// A member not listed here is left out of both bodies, even if the details hold it.
constexpr std::array<std::string_view, 20> kWritable = {
    "name",        "description", "ean",      "sku",        "externalAttributes", "externalCategories",
    "externalVariantGroup", "externalReferences", "importantFeatures", "images", "price", "stock",
    "status",      "archived",    "dispatchTime", "deliveryPriceList", "weight", "taxRate",
    "invoiceType", "basketLimit"};

// Each entry must also be in kWritable, since the change body walks that list and asks here only
// about members it finds there.
constexpr std::array<std::string_view, 10> kErliClearable = {
    "ean",  "sku", "weight", "taxRate", "description", "importantFeatures", "deliveryPriceList",
    "externalAttributes", "externalCategories", "externalVariantGroup"};

constexpr std::array<std::string_view, 4> kImageMembers = {"url", "isVariantImage", "isLifestyleImage", "aiGenerated"};

// The member's normalised value, none when missing or null.
std::optional<Json> normalized_member(const Json& object, std::string_view key) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::nullopt;
  return normalize_erli_product_member(key, *found);
}

bool is_clearable(std::string_view key) {
  return std::find(kErliClearable.begin(), kErliClearable.end(), key) != kErliClearable.end();
}

}  // namespace

// For [{"url": "a", "id": 3}, {"id": 4}] the result is [{"url": "a"}]. Dropping the extra members
// also keeps them from counting as a change.
Json normalize_erli_product_member(std::string_view key, const Json& value) {
  if (key != "images" || !value.is_array()) return value;
  Json images = Json::array();
  for (const auto& element : value) {
    if (!element.is_object() || !element.contains("url")) continue;
    Json image = Json::object();
    for (auto member : kImageMembers)
      if (auto found = element.find(member); found != element.end()) image[std::string(member)] = *found;
    images.push_back(std::move(image));
  }
  return images;
}

Json build_erli_product_create_body(const Json* details) {
  Json body = Json::object();
  if (details == nullptr || !details->is_object()) return body;
  for (auto key : kWritable)
    if (auto value = normalized_member(*details, key)) body[std::string(key)] = std::move(*value);
  return body;
}

Json build_erli_product_change_body(const Json* details, const Json* previous) {
  if (previous == nullptr || !previous->is_object()) return build_erli_product_create_body(details);
  // Missing details are compared as an empty object, so every clearable member that was set before
  // is sent as null. Being static, it gives the reference below something lasting to bind to
  // without a copy.
  static const Json kEmpty = Json::object();
  const Json& now = details != nullptr && details->is_object() ? *details : kEmpty;
  Json body = Json::object();
  for (auto key : kWritable) {
    auto next = normalized_member(now, key);
    auto old = normalized_member(*previous, key);
    // From {"name": "A", "sku": "1", "price": 5} to {"name": "B"} the body is {"name": "B", "sku":
    // null}; price is not clearable and is left out. Values are compared whole, so one changed
    // picture sends the full list.
    if (next && (!old || *next != *old)) body[std::string(key)] = std::move(*next);
    else if (!next && old && is_clearable(key)) body[std::string(key)] = nullptr;
  }
  return body;
}

}  // namespace vestrano::offers
