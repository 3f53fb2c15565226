/*
 * Turns single JSON values into typed command arguments, or into a message saying why the value
 * was refused. read_arg in the header picks a decoder by type and adds the key and command to its
 * message, so the decoders name neither. Wrong kinds are worded through invalid_type and
 * describe_json, and the integer decoders share decode_integer. Kinds are not converted into each
 * other: the string "5" is no integer.
 */
#include "commands/args.hpp"

#include <limits>

#include <date/date.h>

namespace vestrano::commands {

// Floats and strings go through dump(): 5.0 keeps its decimal point, and a string gets JSON quotes
// and escapes. The default covers kinds without wording of their own, such as binary.
std::string describe_json(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
    case nlohmann::json::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float: return fmt::format("floating point `{}`", v.dump());
    case nlohmann::json::value_t::string: return fmt::format("string {}", v.dump());
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    default: return "value";
  }
}

std::string invalid_type(const nlohmann::json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe_json(value), expected);
}

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view message) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, message);
}

namespace {

template <class T>
Expected<T, std::string> decode_integer(const nlohmann::json& v, std::string_view name) {
  // Tested first because is_number_integer() is also true for unsigned values. For u32, 4294967296
  // is above the maximum 4294967295 and is refused.
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
      return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", u, name));
    }
    return static_cast<T>(u);
  }
  if (v.is_number_integer()) {
    auto i = v.get<std::int64_t>();
    // Negatives are refused before the cast to uint64, where -1 would become a huge value. A
    // signed T needs no check: the only one used is std::int64_t, the type of i.
    if constexpr (std::is_unsigned_v<T>) {
      if (i < 0) return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", i, name));
      if (static_cast<std::uint64_t>(i) > std::numeric_limits<T>::max()) {
        return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", i, name));
      }
    }
    return static_cast<T>(i);
  }
  // Whole floats land here too: 5.0 is refused as a floating point, not rounded.
  return std::unexpected(invalid_type(v, name));
}

}  // namespace

Expected<std::string, std::string> ArgDecoder<std::string>::decode(const nlohmann::json& v) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
  return v.get<std::string>();
}

Expected<bool, std::string> ArgDecoder<bool>::decode(const nlohmann::json& v) {
  if (!v.is_boolean()) return std::unexpected(invalid_type(v, "a boolean"));
  return v.get<bool>();
}

Expected<std::int64_t, std::string> ArgDecoder<std::int64_t>::decode(const nlohmann::json& v) {
  return decode_integer<std::int64_t>(v, "i64");
}

Expected<std::uint64_t, std::string> ArgDecoder<std::uint64_t>::decode(const nlohmann::json& v) {
  return decode_integer<std::uint64_t>(v, "u64");
}

Expected<std::uint32_t, std::string> ArgDecoder<std::uint32_t>::decode(const nlohmann::json& v) {
  return decode_integer<std::uint32_t>(v, "u32");
}

Expected<std::filesystem::path, std::string> ArgDecoder<std::filesystem::path>::decode(const nlohmann::json& v) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, "a path string"));
  return std::filesystem::path(v.get<std::string>());
}

Expected<DateText, std::string> ArgDecoder<DateText>::decode(const nlohmann::json& v) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, "a date (YYYY-MM-DD)"));
  const auto& s = v.get_ref<const std::string&>();
  // Does no bounds check of its own, so the size test must stay first in the condition below.
  auto digits = [&](std::size_t from, std::size_t n) {
    for (std::size_t i = from; i < from + n; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
    }
    return true;
  };
  if (s.size() != 10 || s[4] != '-' || s[7] != '-' || !digits(0, 4) || !digits(5, 2) || !digits(8, 2)) {
    return std::unexpected(fmt::format("input is not a date in the form YYYY-MM-DD: {}", s));
  }
  date::year_month_day ymd{date::year{std::stoi(s.substr(0, 4))}, date::month{static_cast<unsigned>(std::stoi(s.substr(5, 2)))},
                           date::day{static_cast<unsigned>(std::stoi(s.substr(8, 2)))}};
  // The shape test lets through days that do not exist: 2025-02-30 gets this far and is refused
  // here.
  if (!ymd.ok()) return std::unexpected(fmt::format("input is out of range: {}", s));
  return DateText{s};
}

// Checks the form only and keeps the text as written. One digit on either side of the point is
// enough: ".5", "5." and "+12.50" pass, while "", "-" and "." fail.
Expected<DecimalText, std::string> ArgDecoder<DecimalText>::decode(const nlohmann::json& v) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, "a decimal written as a string"));
  const auto& s = v.get_ref<const std::string&>();
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  std::size_t int_digits = 0, frac_digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++int_digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++frac_digits;
  }
  // The scan stops at the first character that does not fit: "1e5" ends at index 1 of 3 and is
  // refused.
  if (i != s.size() || int_digits + frac_digits == 0) {
    return std::unexpected(fmt::format("invalid decimal: {}", s));
  }
  return DecimalText{s};
}

}  // namespace vestrano::commands
