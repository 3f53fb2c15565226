#pragma once
// Image addresses inside stored offer details, in each marketplace's own
// shape. None of these readers fails on malformed data: elements of another
// shape are skipped.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app_error.hpp"
#include "core/platform_codes.hpp"
#include "records/offer_editor.hpp"

namespace vestrano::offers {

// The member `key` of an object; none for a missing member or no object.
const nlohmann::json* json_member(const nlohmann::json* object, std::string_view key);

// The ordered addresses of an Allegro ("images": texts), Erli ("images":
// {"url"} objects or texts) or InPost Merchant ("offer"."images" by priority)
// offer, exactly as stored; "err_not_available" for any other platform.
Result<std::vector<std::string>> offer_image_urls_from_details(platforms::MarketplacePlatform platform,
                                                               const nlohmann::json* details);

// Each element's text "url" when it is an object, or the element when it is a text.
std::vector<std::string> read_erli_image_urls(const nlohmann::json& images);
// The text "fileUrl" of each object element, by ascending integer "priority"
// (missing or not an integer: last; equal priorities keep their order).
std::vector<std::string> read_inpost_merchant_image_urls(const nlohmann::json& images);
// The object elements with a text "url", as editor images (id = url).
std::vector<offer_editor::OfferEditorImage> erli_editor_images(const nlohmann::json* images);
// An object element reduced to "url", "isVariantImage", "isLifestyleImage" and
// "aiGenerated"; none when it has no "url" or is no object.
std::optional<nlohmann::json> keep_erli_image_element(const nlohmann::json& element);
// The "url" of every item {"type": "IMAGE", "url": text} of every section.
std::vector<std::string> allegro_description_image_urls(const nlohmann::json* sections);

}  // namespace vestrano::offers
