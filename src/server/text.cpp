#include "server/text.hpp"

#include <utf8proc.h>

#include "platforms/common/unicode_text.hpp"

namespace vestrano::server {
namespace {

bool is_space(utf8proc_int32_t c) {
  if (c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
      c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000)
    return true;
  return false;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t c;
    auto n = utf8proc_iterate(p, left, &c);
    if (n <= 0) return false;
    p += n;
    left -= n;
  }
  return true;
}

std::size_t count_scalars(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

std::string trim_unicode(std::string_view text) {
  const auto* base = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  std::size_t begin = 0, end = text.size();
  // Leading.
  while (begin < end) {
    utf8proc_int32_t c;
    auto n = utf8proc_iterate(base + begin, static_cast<utf8proc_ssize_t>(end - begin), &c);
    if (n <= 0 || !is_space(c)) break;
    begin += static_cast<std::size_t>(n);
  }
  // Trailing: walk back to the start of each character.
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    utf8proc_int32_t c;
    auto n = utf8proc_iterate(base + start, static_cast<utf8proc_ssize_t>(end - start), &c);
    if (n <= 0 || !is_space(c)) break;
    end = start;
  }
  return std::string(text.substr(begin, end - begin));
}

std::string lower_unicode(std::string_view text) {
  if (!is_valid_utf8(text)) return std::string(text);
  return platforms::lower_unicode(text);
}

}  // namespace vestrano::server
