#pragma once
// Fixed-point decimal numbers for invoice amounts.
//
// A value is a sign, an unsigned 96-bit integer mantissa and a power-of-ten
// scale of 0 to 28: value = (-1)^sign * mantissa / 10^scale. The scale is part
// of the value's text: "12.50" keeps two fraction digits. Equality and ordering
// compare numbers (1.0 == 1.00). Nothing here ever uses floating point.
//
// Arithmetic is checked: an operation whose result cannot be held returns no
// value. Where a result has more digits than the type holds (a product with a
// long fraction, a quotient that does not terminate), fraction digits are
// dropped with rounding half to even, as far as needed to fit.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vestrano {

enum class Rounding : std::uint8_t {
  HalfAwayFromZero,  // 2.345 -> 2.35, -2.345 -> -2.35
  HalfEven,          // 2.345 -> 2.34, 2.355 -> 2.36
  TowardZero,        // digits are cut off
};

class Decimal {
 public:
  using Mantissa = unsigned __int128;
  static constexpr unsigned kMaxScale = 28;
  static constexpr Mantissa kMaxMantissa = (Mantissa{1} << 96) - 1;

  constexpr Decimal() = default;  // 0

  // The value (-1)^negative * mantissa / 10^scale; none when the mantissa
  // exceeds 96 bits or the scale exceeds 28. A zero is never negative.
  static std::optional<Decimal> from_parts(bool negative, Mantissa mantissa, unsigned scale);
  static Decimal from_int(std::int64_t value);

  // A plain decimal literal: an optional sign, digits, an optional point and
  // digits, with at least one digit on either side of the point ("5.", ".5",
  // "+1", "-0012.50"). The scale is the number of fraction digits as written.
  // None for any other text, and for a value that the type cannot hold exactly
  // (more than 28 fraction digits or a mantissa beyond 96 bits).
  static std::optional<Decimal> parse(std::string_view text);
  // As parse, and also accepts an exponent ("1.5e3", "2E-2").
  static std::optional<Decimal> parse_scientific(std::string_view text);

  bool is_negative() const { return negative_; }
  bool is_zero() const { return mantissa_ == 0; }
  Mantissa mantissa() const { return mantissa_; }
  unsigned scale() const { return scale_; }

  // The value with its scale: "-12.50", "0.00", "7".
  std::string to_string() const;

  Decimal operator-() const;
  Decimal abs() const;

  std::optional<Decimal> checked_add(const Decimal& other) const;
  std::optional<Decimal> checked_sub(const Decimal& other) const;
  std::optional<Decimal> checked_mul(const Decimal& other) const;
  // None also when the divisor is zero. The quotient keeps as many fraction
  // digits as fit (at most 28), the last one rounded half to even.
  std::optional<Decimal> checked_div(const Decimal& other) const;

  // The value brought to exactly `scale` fraction digits: padded with zeros or
  // rounded. None when the result does not fit.
  std::optional<Decimal> rescale(unsigned scale, Rounding mode) const;
  // At most `places` fraction digits: a value with fewer is returned unchanged.
  Decimal round_dp(unsigned places, Rounding mode) const;
  // The same number with trailing fraction zeros removed ("12.50" -> "12.5").
  Decimal normalized() const;

  // The value as a 64-bit integer after rounding to scale 0; none when it does
  // not fit.
  std::optional<std::int64_t> to_int64(Rounding mode) const;

  friend bool operator==(const Decimal& a, const Decimal& b) { return compare(a, b) == 0; }
  friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
    return compare(a, b) <=> 0;
  }

 private:
  static int compare(const Decimal& a, const Decimal& b);

  Mantissa mantissa_ = 0;
  std::uint8_t scale_ = 0;
  bool negative_ = false;
};

// Whether an amount text may carry a sign. Offer prices and tax rates are
// never negative, so a sign there means a malformed value rather than a
// refund; order, shipment and return amounts keep theirs.
enum class AmountSign : std::uint8_t {
  Allowed,   // an optional leading "+" or "-"
  Refused,   // digits only
};

// A money amount as text in minor units: white space around it is dropped,
// then digits, and an optional "." followed by at most two fraction digits
// ("12.5" gives 1250, "12." gives 1200). None for any other text or an amount
// beyond 64 bits.
std::optional<std::int64_t> parse_amount_minor(std::string_view text, AmountSign sign = AmountSign::Allowed);
// The amount of an offer: the same reading with no sign admitted.
inline std::optional<std::int64_t> parse_offer_amount_minor(std::string_view text) {
  return parse_amount_minor(text, AmountSign::Refused);
}

}  // namespace vestrano
