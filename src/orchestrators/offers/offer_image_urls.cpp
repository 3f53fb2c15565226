/*
 * Pulls image addresses out of offer JSON that may be absent, null or oddly shaped. Lookups go
 * through json_member, which answers null for whatever it cannot look into, so lookups chain
 * without a check between them. offer_image_urls_from_details picks the reader by platform, and
 * the Erli and InPost readers also work alone on an array the caller already holds. No state is
 * kept, and the returned strings are copies that outlive the JSON.
 */
#include "orchestrators/offers/offer_image_urls.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "core/error_codes.hpp"

namespace vestrano::offers {
namespace {

using Json = nlohmann::json;

// The sort rank of one element, clamped to the int64 range. The unsigned test comes first because
// is_number_integer is also true for unsigned numbers: 9223372036854775808 becomes
// 9223372036854775807 and ties with elements that have no priority, while -1 takes the signed
// branch and sorts before 0.
std::int64_t image_priority(const Json& element) {
  constexpr auto kLast = std::numeric_limits<std::int64_t>::max();
  const Json* priority = json_member(&element, "priority");
  if (priority == nullptr) return kLast;
  if (priority->is_number_unsigned()) {
    const auto value = priority->get<std::uint64_t>();
    return value > static_cast<std::uint64_t>(kLast) ? kLast : static_cast<std::int64_t>(value);
  }
  if (priority->is_number_integer()) return priority->get<std::int64_t>();
  return kLast;
}

}  // namespace

// The result points into `object`, so it is valid only while that JSON lives unchanged. A member
// that holds JSON null comes back as a non-null pointer, which is why callers still test the type.
const nlohmann::json* json_member(const nlohmann::json* object, std::string_view key) {
  if (object == nullptr || !object->is_object()) return nullptr;
  auto it = object->find(key);
  return it == object->end() ? nullptr : &*it;
}

Result<std::vector<std::string>> offer_image_urls_from_details(platforms::MarketplacePlatform platform,
                                                               const nlohmann::json* details) {
  using platforms::MarketplacePlatform;
  std::vector<std::string> urls;
  switch (platform) {
    case MarketplacePlatform::Allegro: {
      const Json* images = json_member(details, "images");
      if (images != nullptr && images->is_array())
        for (const auto& image : *images)
          if (image.is_string()) urls.push_back(image.get<std::string>());
      return urls;
    }
    case MarketplacePlatform::Erli: {
      const Json* images = json_member(details, "images");
      if (images != nullptr) urls = read_erli_image_urls(*images);
      return urls;
    }
    case MarketplacePlatform::InpostMerchant: {
      // Without an "offer" object the inner lookup gives null, the outer one passes it on, and the
      // list stays empty.
      const Json* images = json_member(json_member(details, "offer"), "images");
      if (images != nullptr) urls = read_inpost_merchant_image_urls(*images);
      return urls;
    }
    default:
      return fail(AppError::message(std::string(err::not_available)));
  }
}

std::vector<std::string> read_erli_image_urls(const nlohmann::json& images) {
  std::vector<std::string> urls;
  if (!images.is_array()) return urls;
  for (const auto& image : images) {
    if (image.is_object()) {
      const Json* url = json_member(&image, "url");
      if (url != nullptr && url->is_string()) urls.push_back(url->get<std::string>());
    } else if (image.is_string()) {
      urls.push_back(image.get<std::string>());
    }
  }
  return urls;
}

std::vector<std::string> read_inpost_merchant_image_urls(const nlohmann::json& images) {
  std::vector<std::pair<std::int64_t, std::string>> ranked;
  if (images.is_array())
    for (const auto& image : images) {
      const Json* url = json_member(&image, "fileUrl");
      if (url != nullptr && url->is_string()) ranked.emplace_back(image_priority(image), url->get<std::string>());
    }
  // Stability keeps the stored order among equal ranks: priorities 2, none, 1, 2 come out as 1,
  // first 2, second 2, none.
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> urls;
  urls.reserve(ranked.size());
  for (auto& [priority, url] : ranked) urls.push_back(std::move(url));
  return urls;
}

// Stricter than read_erli_image_urls: a bare text element is dropped here, so the two lists can
// differ in length for the same array.
std::vector<offer_editor::OfferEditorImage> erli_editor_images(const nlohmann::json* images) {
  std::vector<offer_editor::OfferEditorImage> out;
  if (images == nullptr || !images->is_array()) return out;
  for (const auto& image : *images) {
    const Json* url = json_member(&image, "url");
    if (url != nullptr && url->is_string()) out.push_back({url->get<std::string>(), url->get<std::string>()});
  }
  return out;
}

// Only the presence of "url" is tested, not its type, so {"url": null, "x": 1} becomes {"url":
// null}. Kept values are copied unchanged, and absent flags are not filled in.
std::optional<nlohmann::json> keep_erli_image_element(const nlohmann::json& element) {
  if (!element.is_object() || !element.contains("url")) return std::nullopt;
  Json kept = Json::object();
  for (std::string_view key : {"url", "isVariantImage", "isLifestyleImage", "aiGenerated"}) {
    auto it = element.find(key);
    if (it != element.end()) kept[std::string(key)] = *it;
  }
  return kept;
}

std::vector<std::string> allegro_description_image_urls(const nlohmann::json* sections) {
  std::vector<std::string> urls;
  if (sections == nullptr || !sections->is_array()) return urls;
  for (const auto& section : *sections) {
    const Json* items = json_member(&section, "items");
    if (items == nullptr || !items->is_array()) continue;
    for (const auto& item : *items) {
      const Json* type = json_member(&item, "type");
      const Json* url = json_member(&item, "url");
      // is_string has to stand before get_ref, which throws when the value is of another type.
      if (type != nullptr && type->is_string() && type->get_ref<const std::string&>() == "IMAGE" && url != nullptr &&
          url->is_string())
        urls.push_back(url->get<std::string>());
    }
  }
  return urls;
}

}  // namespace vestrano::offers
