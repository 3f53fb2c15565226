#pragma once
// The JSON form of a fixed-point decimal: a JSON string holding its text with
// its scale ("12.50"). Reading takes a string holding a plain decimal literal;
// a JSON number is refused, so an amount never passes through floating point.
#include <string_view>

#include "core/decimal.hpp"
#include "core/json/json.hpp"

namespace vestrano::json {

template <>
struct Codec<Decimal> {
  static constexpr std::string_view kExpected = "a Decimal type representing a fixed-point number";

  static bool read(Reader& r, Decimal& out) {
    std::string_view text;
    if (!r.read_string(text, kExpected)) return false;
    const auto value = Decimal::parse(text);
    if (!value) return r.fail_invalid_value(Reader::describe_string(text), kExpected);
    out = *value;
    return true;
  }
  static void write(Writer& w, const Decimal& value) { w.string(value.to_string()); }
};

}  // namespace vestrano::json
