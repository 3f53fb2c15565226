#include "core/search_text.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"

namespace vestrano {

std::size_t count_code_points(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

Expected<SearchText, std::string> take_search_text(std::string_view text) {
  // Bounded before anything else is done with it: a longer text is not
  // copied, only counted.
  if (count_code_points(text) > kSearchMaxLength)
    return std::unexpected(err::format_code_with_detail(err::search_too_long, {{"limit", kSearchMaxLength}}));
  SearchText out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      out += ' ';
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80) {
      out += ' ';  // U+0080 to U+009F
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace vestrano
