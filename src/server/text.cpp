/*
 * Checks UTF-8, counts its characters and hands trimming and lower-casing to the platforms
 * helpers.
 */
#include "server/text.hpp"

#include <utf8proc.h>

#include "core/unicode_text.hpp"

namespace vestrano::server {

bool is_valid_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t c;
    auto n = utf8proc_iterate(p, left, &c);
    // A zero would never shorten `left`, so it ends the loop like a negative error.
    if (n <= 0) return false;
    p += n;
    left -= n;
  }
  return true;
}

// Counts the bytes that are not 10xxxxxx continuation bytes: "ół" has four bytes, two counted.
std::size_t count_scalars(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

std::string trim_unicode(std::string_view text) { return platforms::trim_unicode(text); }

std::string lower_unicode(std::string_view text) {
  if (!is_valid_utf8(text)) return std::string(text);
  return platforms::lower_unicode(text);
}

}  // namespace vestrano::server
