#include "core/search_text.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>
#include <utf8proc.h>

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

std::string fold_search(std::string_view text) {
  std::string out;
  fold_search_into(out, text);
  return out;
}

void fold_search_into(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size());
  const auto* base = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) {  // ASCII: its capitals alone fold
      out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c));
      ++at;
      continue;
    }
    utf8proc_int32_t cp;
    const auto n = utf8proc_iterate(base + at, static_cast<utf8proc_ssize_t>(text.size() - at), &cp);
    if (n <= 0) {
      out.push_back(text[at++]);
      continue;
    }
    // A code point folds to at most three.
    utf8proc_int32_t folded[4];
    const auto count = utf8proc_decompose_char(cp, folded, 4, UTF8PROC_CASEFOLD, nullptr);
    if (count <= 0 || count > 4) {
      out.append(text.substr(at, static_cast<std::size_t>(n)));
    } else {
      for (utf8proc_ssize_t i = 0; i < count; ++i) {
        utf8proc_uint8_t bytes[4];
        const auto length = utf8proc_encode_char(folded[i], bytes);
        out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
      }
    }
    at += static_cast<std::size_t>(n);
  }
}

}  // namespace vestrano
