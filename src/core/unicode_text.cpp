/*
 * Helpers for UTF-8 text that work either on bytes or on decoded code points. The ASCII functions
 * change single bytes and leave multi-byte characters intact; the others step through the text
 * with utf8proc_iterate, whose result is the length of the character or not positive for bytes it
 * cannot decode. Each loop handles that case itself: trimming stops there, removal and
 * lower-casing copy the byte, and utf8_lossy substitutes a replacement character.
 */
#include "core/unicode_text.hpp"

#include <nlohmann/json.hpp>
#include <utf8proc.h>

namespace vestrano::platforms {
namespace {

// Takes a decoded code point, never a raw byte: 0x85 and 0xA0 also occur as continuation bytes
// inside other characters.
bool is_space(utf8proc_int32_t c) {
  return c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool equal_ascii_case_insensitive(std::string_view a, std::string_view b) {
  // ASCII lower-casing keeps the length, so texts of different sizes cannot be equal and are
  // settled without making copies.
  return a.size() == b.size() && lower_ascii(a) == lower_ascii(b);
}

std::string trim_unicode(std::string_view text) {
  const auto* base = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  std::size_t begin = 0, end = text.size();
  while (begin < end) {
    utf8proc_int32_t c;
    auto n = utf8proc_iterate(base + begin, static_cast<utf8proc_ssize_t>(end - begin), &c);
    if (n <= 0 || !is_space(c)) break;
    begin += static_cast<std::size_t>(n);
  }
  while (end > begin) {
    // Goes back over continuation bytes (10xxxxxx) to find where the last character starts: for
    // U+3000, stored as E3 80 80, it moves from the final 80 to E3.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    utf8proc_int32_t c;
    auto n = utf8proc_iterate(base + start, static_cast<utf8proc_ssize_t>(end - start), &c);
    if (n <= 0 || !is_space(c)) break;
    end = start;
  }
  return std::string(text.substr(begin, end - begin));
}

std::string remove_unicode_white_space(std::string_view text) {
  const auto* base = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    utf8proc_int32_t c;
    auto n = utf8proc_iterate(base + at, static_cast<utf8proc_ssize_t>(text.size() - at), &c);
    if (n <= 0) {
      // Moves on by one byte, so the loop advances even where nothing decodes.
      out.push_back(text[at++]);
      continue;
    }
    if (!is_space(c)) out.append(text.substr(at, static_cast<std::size_t>(n)));
    at += static_cast<std::size_t>(n);
  }
  return out;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(bytes.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(bytes.size());
  while (left > 0) {
    // A run of ASCII is copied whole.
    utf8proc_ssize_t ascii = 0;
    while (ascii < left && p[ascii] < 0x80) ++ascii;
    if (ascii > 0) {
      out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(ascii));
      p += ascii;
      left -= ascii;
      continue;
    }
    utf8proc_int32_t c;
    auto n = utf8proc_iterate(p, left, &c);
    if (n <= 0) {
      // One U+FFFD for each byte that does not decode: a text cut off after E2 82 ends in two of
      // them.
      out += "\xEF\xBF\xBD";
      ++p;
      --left;
      continue;
    }
    out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
    p += n;
    left -= n;
  }
  return out;
}

std::string lower_unicode(std::string_view text) {
  std::string out;
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t c;
    auto n = utf8proc_iterate(p, left, &c);
    if (n <= 0) {
      out.push_back(static_cast<char>(*p));
      ++p;
      --left;
      continue;
    }
    p += n;
    left -= n;
    // Four bytes hold any UTF-8 code point. The lower-case form may differ in length, as the
    // Kelvin sign's three bytes become the single "k", so the result is built apart from the
    // input.
    utf8proc_uint8_t buf[4];
    auto len = utf8proc_encode_char(utf8proc_tolower(c), buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(len));
  }
  return out;
}

std::optional<std::string> trimmed_text_member(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  // The type is tested before get_ref, which throws when the value is not a string.
  if (it == object.end() || !it->is_string()) return std::nullopt;
  auto t = trim_unicode(it->get_ref<const std::string&>());
  if (t.empty()) return std::nullopt;
  return t;
}

}  // namespace vestrano::platforms
