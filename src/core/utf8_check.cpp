/*
 * Checks, measures, repairs and cuts UTF-8 text. The check and the repair skip plain text with
 * ascii_run_end and hand other characters to decode_at, whose step and length tell them whether to
 * stop, copy or replace. utf8_head decodes nothing and looks only at continuation bits.
 */
#include "core/utf8_check.hpp"

namespace vestrano {
namespace {

enum class Step { Ok, Incomplete, Invalid };

struct Decoded {
  Step step;
  std::size_t length;  // bytes of the character (Ok) or of the maximal bad subpart
};

// One character at `at`, by the table of well-formed UTF-8 byte sequences.
Decoded decode_at(std::string_view s, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b0 = byte(at);
  if (b0 < 0x80) return {Step::Ok, 1};
  std::size_t need;
  // Only the second byte's range varies: E0 80 would start an overlong form, ED A0 a surrogate, F4
  // 90 a value past U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) need = 1;
  else if (b0 == 0xE0) need = 2, lo = 0xA0;
  else if (b0 >= 0xE1 && b0 <= 0xEC) need = 2;
  else if (b0 == 0xED) need = 2, hi = 0x9F;
  else if (b0 >= 0xEE && b0 <= 0xEF) need = 2;
  else if (b0 == 0xF0) need = 3, lo = 0x90;
  else if (b0 >= 0xF1 && b0 <= 0xF3) need = 3;
  else if (b0 == 0xF4) need = 3, hi = 0x8F;
  else return {Step::Invalid, 1};
  for (std::size_t k = 1; k <= need; ++k) {
    // The k bytes so far fit: E2 82 at the end gives Incomplete with length 2.
    if (at + k >= s.size()) return {Step::Incomplete, k};
    unsigned char b = byte(at + k);
    unsigned char min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
    // The offending byte is not counted, so E2 41 gives length 1 and the repair still keeps the A.
    if (b < min || b > max) return {Step::Invalid, k};
  }
  return {Step::Ok, need + 1};
}

}  // namespace

Utf8Check check_utf8(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    at = ascii_run_end(bytes, at);
    if (at == bytes.size()) break;
    Decoded d = decode_at(bytes, at);
    if (d.step != Step::Ok) return {at, false, d.step == Step::Incomplete};
    at += d.length;
  }
  return {at, true, false};
}

std::size_t utf8_char_length(std::string_view bytes, std::size_t at) {
  if (at >= bytes.size()) return 0;
  Decoded d = decode_at(bytes, at);
  return d.step == Step::Ok ? d.length : 0;
}

std::string replace_invalid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    // A run of ASCII is copied whole.
    const std::size_t ascii = ascii_run_end(bytes, at);
    if (ascii > at) {
      out.append(bytes.substr(at, ascii - at));
      at = ascii;
      continue;
    }
    Decoded d = decode_at(bytes, at);
    if (d.step == Step::Ok) {
      out.append(bytes.substr(at, d.length));
    } else {
      out.append("\xEF\xBF\xBD");
    }
    // The length is at least 1 even for a bad byte, so the loop always advances.
    at += d.length;
  }
  return out;
}

std::string_view utf8_head(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // Index of the first byte left out, in range because the text is longer than the limit. "abc€"
  // with limit 4 moves back to 3.
  std::size_t cut = limit;
  // A UTF-8 character has at most three continuation bytes.
  for (int step = 0; step < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++step) --cut;
  if ((static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) cut = limit;  // not a character: cut where asked
  return text.substr(0, cut);
}

}  // namespace vestrano
