/*
 * Flattens the sections of an offer description into one list of image and text items, passing
 * over JSON of an unexpected shape instead of failing.
 */
#include "platforms/records/description.hpp"

namespace vestrano::platforms {

namespace {

// Null stands for a missing key and for a value that is not a string, so get<std::string>() on a
// non-null result cannot fail on the type.
const nlohmann::json* string_member(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? &*it : nullptr;
}

}  // namespace

std::vector<DescriptionItem> description_items(const nlohmann::json& sections) {
  std::vector<DescriptionItem> out;
  // Passing the whole {"sections": [...]} object instead of its array gives an empty list.
  if (!sections.is_array()) return out;
  for (const auto& section : sections) {
    if (!section.is_object()) continue;
    const auto items = section.find("items");
    if (items == section.end() || !items->is_array()) continue;
    for (const auto& item : *items) {
      if (!item.is_object()) continue;
      const nlohmann::json* type = string_member(item, "type");
      if (!type) continue;
      if (*type == "IMAGE") {
        DescriptionItem image{DescriptionItem::Kind::Image, std::nullopt, {}};
        // The image is added even without a usable url, so it keeps its place among the items.
        if (const auto* url = string_member(item, "url")) image.url = url->get<std::string>();
        out.push_back(std::move(image));
      } else if (*type == "TEXT") {
        DescriptionItem text{DescriptionItem::Kind::Text, std::nullopt, {}};
        if (const auto* content = string_member(item, "content")) text.content = content->get<std::string>();
        out.push_back(std::move(text));
      }
    }
  }
  return out;
}

}  // namespace vestrano::platforms
