#pragma once
// Value pieces of the platform request bodies: UUIDs, RFC 3339 date-times,
// money as two texts and the {"id"} reference object.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/json.hpp"
#include "core/time.hpp"

namespace vestrano::platforms {

// A UUID; written as 36 lower-case hexadecimal characters in groups 8-4-4-4-12.
struct Uuid {
  std::array<std::uint8_t, 16> bytes{};

  // Accepts the hyphenated form in either letter case.
  static std::optional<Uuid> parse(std::string_view text);
  // Also the 32 digits without hyphens, the hyphenated form in braces and the
  // "urn:uuid:" form, as replies may carry them; the failure says why.
  static std::expected<Uuid, std::string> parse_any(std::string_view text);
  std::string to_string() const;
  friend bool operator==(const Uuid&, const Uuid&) = default;
};

// A point in time written as RFC 3339 text.
struct DateTime {
  UtcTime value{};
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

// A point in time together with the UTC offset it was written with
// ("2025-03-10T08:00:00+01:00" keeps +01:00); written back with that offset,
// a zero offset as Z.
struct OffsetDateTime {
  UtcTime utc{};
  std::int32_t offset_minutes = 0;

  static std::optional<OffsetDateTime> parse(std::string_view text);
  std::string to_string() const;
  friend bool operator==(const OffsetDateTime&, const OffsetDateTime&) = default;
};

// A platform amount: {"amount", "currency"}, both texts.
struct PlatformMoney {
  std::string amount;
  std::string currency;
  friend bool operator==(const PlatformMoney&, const PlatformMoney&) = default;
};
JSON_RECORD(PlatformMoney, amount, currency)

// {"id": text}; "id" left out when absent.
struct IdReference {
  json::Opt<std::string, json::OmitNone> id;
  friend bool operator==(const IdReference&, const IdReference&) = default;
};
JSON_RECORD(IdReference, id)

}  // namespace vestrano::platforms

namespace vestrano::json {

template <>
struct Codec<platforms::Uuid> {
  static constexpr std::string_view kExpected = "a formatted UUID string";
  static bool read(Reader& r, platforms::Uuid& out) {
    std::string_view text;
    if (!r.read_string(text, kExpected)) return false;
    auto value = platforms::Uuid::parse_any(text);
    if (!value) return r.fail_here("UUID parsing failed: " + value.error());
    out = *value;
    return true;
  }
  static void write(Writer& w, const platforms::Uuid& value) { w.string(value.to_string()); }
};

template <>
struct Codec<platforms::DateTime> {
  static constexpr std::string_view kExpected = "an RFC 3339 date-time string";
  static bool read(Reader& r, platforms::DateTime& out) {
    std::string_view text;
    if (!r.read_string(text, kExpected)) return false;
    const auto value = parse_rfc3339(text);
    if (!value) return r.fail_invalid_value(Reader::describe_string(text), kExpected);
    out.value = *value;
    return true;
  }
  static void write(Writer& w, const platforms::DateTime& value) { w.string(format_rfc3339(value.value)); }
};

template <>
struct Codec<platforms::OffsetDateTime> {
  static constexpr std::string_view kExpected = "an RFC 3339 date-time string";
  static bool read(Reader& r, platforms::OffsetDateTime& out) {
    std::string_view text;
    if (!r.read_string(text, kExpected)) return false;
    const auto value = platforms::OffsetDateTime::parse(text);
    if (!value) return r.fail_invalid_value(Reader::describe_string(text), kExpected);
    out = *value;
    return true;
  }
  static void write(Writer& w, const platforms::OffsetDateTime& value) { w.string(value.to_string()); }
};

}  // namespace vestrano::json
