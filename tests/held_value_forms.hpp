#pragma once
// The forms peers give a credential back in, beyond the plain escapings: in
// capitals, with format characters slipped in, as JSON's \u of every
// character or of the marks (as .NET's and Go's writers escape them), as
// HTML's numeric or named references, and as base64 in MIME's lines. The
// held values' tests and the fakes' echoes write them with these.
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/base64.hpp"

namespace vestrano::testing {

inline std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Each character of UTF-8 text as its code point and its bytes.
template <class Visit>
void each_code_point(std::string_view text, Visit&& visit) {
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    std::uint32_t code = length == 1 ? b : b & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
      code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    visit(code, text.substr(i, length));
    i += length;
  }
}

// Every character as JSON's \u escape; with `only_marks`, the marks of
// ASCII and the characters past it, in capitals.
inline std::string json_u_escaped(std::string_view text, bool only_marks = false) {
  std::string out;
  each_code_point(text, [&](std::uint32_t code, std::string_view bytes) {
    if (only_marks && code < 0x80 && std::isalnum(static_cast<int>(code))) out += bytes;
    else if (code >= 0x10000) out += bytes;
    else if (only_marks) out += fmt::format("\\u{:04X}", code);
    else out += fmt::format("\\u{:04x}", code);
  });
  return out;
}

// Every character as HTML's decimal or hexadecimal reference.
inline std::string html_references(std::string_view text, bool hex) {
  std::string out;
  each_code_point(text, [&](std::uint32_t code, std::string_view) {
    out += hex ? fmt::format("&#x{:x};", code) : fmt::format("&#{};", code);
  });
  return out;
}

// The marks HTML names written by their names.
inline std::string html_named(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      case '/': out += "&sol;"; break;
      case '+': out += "&plus;"; break;
      case '=': out += "&equals;"; break;
      case '%': out += "&percnt;"; break;
      case '\\': out += "&bsol;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// Base64 in lines of 76 characters, as MIME writes it.
inline std::string base64_lines(std::string_view bytes) {
  const std::string encoded = base64::encode(std::string(bytes));
  std::string out;
  for (std::size_t at = 0; at < encoded.size(); at += 76) {
    if (at > 0) out += "\r\n";
    out += encoded.substr(at, 76);
  }
  return out;
}

}  // namespace vestrano::testing
