#pragma once
// The Erli side of the editor's send: the product bodies (every member for a
// new product, only what differs for an existing one, a removed value sent as
// null where Erli allows it). The product Erli then reports is folded into the
// offer row by `apply_erli_product` (editor_lookups.hpp); the write itself is
// `write_erli_offer` (offer_write.hpp).
#include <string_view>

#include <nlohmann/json.hpp>

namespace vestrano::offers {

// "images" reduced to objects with a "url", each keeping only "url",
// "isVariantImage", "isLifestyleImage" and "aiGenerated"; other values as they are.
nlohmann::json normalize_erli_product_member(std::string_view key, const nlohmann::json& value);
// Every writable member the details hold with a value; {} for anything but a
// non-empty object.
nlohmann::json build_erli_product_create_body(const nlohmann::json* details);
// The members that differ from the previous details; a clearable member the
// seller removed is sent as null. Without usable previous details: the create body.
nlohmann::json build_erli_product_change_body(const nlohmann::json* details, const nlohmann::json* previous);

}  // namespace vestrano::offers
