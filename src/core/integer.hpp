#pragma once
// Strict decimal integer parsing: an optional single sign ("+" or "-" for signed
// types, "+" only for unsigned ones), then one or more ASCII digits and nothing
// else. No white space, no fraction; a value outside the type's range fails.
#include <concepts>
#include <limits>
#include <optional>
#include <string_view>

namespace vestrano {

template <std::integral T>
std::optional<T> parse_integer(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || (std::signed_integral<T> && text.front() == '-'))) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Accumulate towards the sign so that the minimum of a signed type fits.
  T value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    T digit = static_cast<T>(c - '0');
    if (negative) {
      if (value < (std::numeric_limits<T>::min() + digit) / 10) return std::nullopt;
      value = static_cast<T>(value * 10 - digit);
    } else {
      if (value > (std::numeric_limits<T>::max() - digit) / 10) return std::nullopt;
      value = static_cast<T>(value * 10 + digit);
    }
  }
  return value;
}

}  // namespace vestrano
