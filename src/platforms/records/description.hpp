#pragma once
// The items of an offer description given in sections ({"sections": [{"items": [...]}]}).
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vestrano::platforms {

struct DescriptionItem {
  enum class Kind { Image, Text };
  Kind kind = Kind::Text;
  std::optional<std::string> url;  // an image's address; none when missing or not a text
  std::string content;             // a text item's HTML, for the offers' description reader
  friend bool operator==(const DescriptionItem&, const DescriptionItem&) = default;
};

// The items of every section's "items" array, sections and items in order.
// A section without an "items" array gives nothing; an item whose "type" is
// neither "IMAGE" nor "TEXT", or not a text, is skipped.
std::vector<DescriptionItem> description_items(const nlohmann::json& sections);

}  // namespace vestrano::platforms
