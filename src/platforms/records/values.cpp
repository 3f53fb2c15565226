#include "platforms/records/values.hpp"

#include <chrono>

#include <fmt/format.h>

namespace vestrano::platforms {

namespace {

constexpr std::array<std::size_t, 4> kHyphens{8, 13, 18, 23};

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<Uuid> Uuid::parse(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  Uuid out;
  std::size_t byte = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (i == kHyphens[0] || i == kHyphens[1] || i == kHyphens[2] || i == kHyphens[3]) {
      if (text[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    const int hi = hex_digit(text[i]);
    const int lo = hex_digit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.bytes[byte++] = static_cast<std::uint8_t>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

std::expected<Uuid, std::string> Uuid::parse_any(std::string_view text) {
  std::string_view body = text;
  if (body.size() == 45 && body.substr(0, 9) == "urn:uuid:") body.remove_prefix(9);
  else if (body.size() == 38 && body.front() == '{' && body.back() == '}') body = body.substr(1, 36);
  if (body.size() == 36) {
    if (auto hyphenated = parse(body)) return *hyphenated;
    return std::unexpected("invalid character or group layout in " + std::string(text));
  }
  if (body.size() != 32)
    return std::unexpected("invalid length: expected 32 hexadecimal digits, found " + std::to_string(body.size()) +
                           " characters");
  Uuid out;
  for (std::size_t i = 0; i < 16; ++i) {
    const int hi = hex_digit(body[2 * i]);
    const int lo = hex_digit(body[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::unexpected("invalid character: expected a hexadecimal digit");
    out.bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return out;
}

std::optional<OffsetDateTime> OffsetDateTime::parse(std::string_view text) {
  const auto utc = parse_rfc3339(text);
  if (!utc) return std::nullopt;
  OffsetDateTime out;
  out.utc = *utc;
  const char last = text.back();
  if (last == 'Z' || last == 'z') return out;
  // parse_rfc3339 accepted the text, so it ends in "+HH:MM" or "-HH:MM".
  const std::string_view offset = text.substr(text.size() - 6);
  const int hours = (offset[1] - '0') * 10 + (offset[2] - '0');
  const int minutes = (offset[4] - '0') * 10 + (offset[5] - '0');
  out.offset_minutes = (offset[0] == '-' ? -1 : 1) * (hours * 60 + minutes);
  return out;
}

std::string OffsetDateTime::to_string() const {
  // The local wall time written as UTC, then its "+00:00" replaced by the offset.
  std::string text = format_rfc3339(utc + std::chrono::minutes(offset_minutes));
  if (offset_minutes == 0) {  // a zero offset is written as Z, as Allegro writes it
    text.replace(text.size() - 6, 6, "Z");
    return text;
  }
  const int magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  text.replace(text.size() - 6, 6,
               fmt::format("{}{:02}:{:02}", offset_minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60));
  return text;
}

std::string Uuid::to_string() const {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 0x0f]);
  }
  return out;
}

}  // namespace vestrano::platforms
