/*
 * Turns finds into byte offsets of the text, and reads that text by byte, code point and quoted
 * run. The functions keep no state between calls, so a caller moves on by the length a reading
 * gives. code_point_at is lenient and gives a length of at least 1, while the well_formed pair
 * checks the bytes first and answers 0 when they are malformed.
 */
#include "core/secret_mask/mask_text.hpp"

#include "core/utf8_check.hpp"

namespace vestrano::masking {

// The part must be a view into the text's own bytes: the offset is a difference of pointers, which
// means nothing for a copy.
std::size_t offset_in(std::string_view text, std::string_view part) {
  return static_cast<std::size_t>(part.data() - text.data());
}

void add_span(Edits& edits, std::string_view text, std::string_view part, Fill fill) {
  const std::size_t at = offset_in(text, part);
  edits.push_back({at, at + part.size(), fill});
}

void add_range(Edits& edits, std::size_t begin, std::size_t end, Fill fill) {
  // An empty range is dropped here, whereas add_span keeps an empty part, whose edit puts the
  // marker in.
  if (end > begin) edits.push_back({begin, end, fill});
}


std::size_t end_of(std::string_view text, std::string_view part) { return offset_in(text, part) + part.size(); }

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
  return true;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

CodePoint code_point_at(std::string_view text, std::size_t at) {
  const auto b = static_cast<unsigned char>(text[at]);
  std::size_t length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  if (at + length > text.size()) return {b, 1};
  // The shift leaves the lead byte's payload bits: for C3 A9 the length is 2 and the mask 0x1F, so
  // 3 << 6 | 0x29 gives 0xE9.
  std::uint32_t code = length == 1 ? b : b & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto c = static_cast<unsigned char>(text[at + k]);
    // A broken sequence gives its first byte alone, so a loop still moves forward and reads the
    // next byte afresh.
    if ((c & 0xC0) != 0x80) return {b, 1};
    code = (code << 6) | (c & 0x3F);
  }
  return {code, length};
}

void append_utf8(std::string& out, std::uint32_t code) {
  char bytes[4];
  out.append(bytes, encode_utf8(code, bytes));
}

std::size_t encode_utf8(std::uint32_t code, char* out) {
  if (code < 0x80) {
    out[0] = static_cast<char>(code);
    return 1;
  }
  if (code < 0x800) {
    out[0] = static_cast<char>(0xC0 | (code >> 6));
    out[1] = static_cast<char>(0x80 | (code & 0x3F));
    return 2;
  }
  if (code < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (code >> 12));
    out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (code & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (code >> 18));
  out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (code & 0x3F));
  return 4;
}

// Lower case of the letters names are written in: ASCII, Latin-1, Latin

std::uint32_t lower_case(std::uint32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 0x20;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  // In these ranges the capital is the even one of a pair (0x104 becomes 0x105); in the next two
  // it is the odd one (0x141 becomes 0x142).
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c | 1;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  return c;
}

bool is_upper_case(std::uint32_t c) { return lower_case(c) != c; }

bool is_letter(std::uint32_t c) {
  if (c < 0x80) return is_ascii_alpha(static_cast<char>(c));
  if (c < 0xC0) return c == 0xAA || c == 0xB5 || c == 0xBA;
  if (c == 0xD7 || c == 0xF7) return false;
  if (c >= 0x2000 && c <= 0x2BFF) return false;  // punctuation, symbols, arrows
  if (c >= 0x3000 && c <= 0x303F) return false;
  if (c >= 0xFE00 && c <= 0xFE0F) return false;
  if (c >= 0x1F000) return false;  // pictographs
  // What no range above excludes counts as a letter, so Greek or Chinese needs no table of its
  // own.
  return true;
}

bool unicode_space(std::uint32_t c) {
  if (c < 0x80) return is_space(static_cast<char>(c));
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

std::size_t space_past_ascii_at(std::string_view text, std::size_t at) {
  const CodePoint cp = code_point_at(text, at);
  // space_at comes here only from byte 0xC2 up, so a stray 0xA0, which code_point_at reads as
  // itself, is not taken for a no-break space.
  return unicode_space(cp.code) ? cp.length : 0;
}

CodePoint well_formed_at(std::string_view text, std::size_t at) {
  const std::size_t length = utf8_char_length(text, at);
  if (length == 0) return {0, 0};
  return code_point_at(text, at);
}

CodePoint well_formed_before(std::string_view text, std::size_t end) {
  std::size_t at = end;
  while (at > 0 && end - at < 4) {
    --at;
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) break;
  }
  const CodePoint cp = well_formed_at(text, at);
  // The character must end exactly at the given end: with "a" and a stray 0x80, the walk back
  // stops at "a", whose length of 1 falls short, so the answer is a length of 0.
  return at + cp.length == end ? cp : CodePoint{0, 0};
}

bool surely_letter(std::uint32_t c) {
  if (c < 0x80) return is_ascii_alpha(static_cast<char>(c));
  if (c == 0xAA || c == 0xB5 || c == 0xBA) return true;
  if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;
  // Cyrillic and its Supplement, less the thousands sign and the marks.
  if (c >= 0x400 && c <= 0x52F) return c < 0x482 || c > 0x489;
  return false;
}

std::size_t skip_quoted(std::string_view text, std::size_t at) {
  const char quote = text[at];
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      // Steps over the escaped byte, so an escaped quote does not close the run; after a backslash
      // that ends the text, the loop stops and the text's size is the answer.
      ++i;
    } else if (text[i] == quote) {
      return i + 1;
    }
  }
  return text.size();
}

std::size_t next_non_space(std::string_view text, std::size_t at) {
  while (at < text.size() && is_space(text[at])) ++at;
  return at;
}

}  // namespace vestrano::masking
