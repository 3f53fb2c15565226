/*
 * Lower-cases UTF-8 one code point at a time, re-encoding each, so the result may differ in byte
 * length from the input.
 */
#include "platforms/common/unicode_text.hpp"

#include <utf8proc.h>

namespace vestrano::platforms {

std::string lower_unicode(std::string_view text) {
  std::string out;
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t c;
    auto n = utf8proc_iterate(p, left, &c);
    if (n <= 0) {
      // Only one byte is skipped, so decoding resumes at the next byte and the loop still ends.
      out.push_back(static_cast<char>(*p));
      ++p;
      --left;
      continue;
    }
    p += n;
    left -= n;
    utf8proc_uint8_t buf[4];
    auto len = utf8proc_encode_char(utf8proc_tolower(c), buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(len));
  }
  return out;
}

}  // namespace vestrano::platforms
