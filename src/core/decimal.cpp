/*
 * Computes with decimals held as a sign, a mantissa below 2^96 and a count of fraction digits. The
 * checked operations widen the mantissas to 256 bits and work there without loss; then fit() drops
 * fraction digits until the result is back in range, rounding once on what was dropped. Division
 * develops its digits one by one instead, until the remainder is zero or the room runs out. A
 * result too large for the type comes back as none, never wrapped. The amount parser at the end
 * stands apart and works in 64-bit hundredths.
 */
#include "core/decimal.hpp"

#include <algorithm>
#include <charconv>
#include <array>
#include <cstddef>
#include <limits>
#include <string>
#include <utility>

#include "core/unicode_text.hpp"

namespace vestrano {
namespace {

using u64 = std::uint64_t;
using u128 = unsigned __int128;

// An unsigned 256-bit integer, wide enough for every intermediate result:
// a 96-bit mantissa times 10^56, or the product of two mantissas.
struct Wide {
  std::array<u64, 4> limb{};  // least significant first

  static Wide from(u128 value) {
    Wide w;
    w.limb[0] = static_cast<u64>(value);
    w.limb[1] = static_cast<u64>(value >> 64);
    return w;
  }
  bool is_zero() const { return (limb[0] | limb[1] | limb[2] | limb[3]) == 0; }
  // True below 2^96: limb 1 may use only its lower 32 bits.
  bool fits_mantissa() const {
    return limb[3] == 0 && limb[2] == 0 && (limb[1] >> 32) == 0;
  }
  u128 low128() const { return (u128{limb[1]} << 64) | limb[0]; }
  bool odd() const { return (limb[0] & 1U) != 0; }

  // this * factor; false on overflow past 256 bits.
  bool mul_small(u64 factor) {
    // A 64-bit product plus a 64-bit carry always fits 128 bits, so no step loses anything.
    u64 carry = 0;
    for (auto& l : limb) {
      const u128 product = u128{l} * factor + carry;
      l = static_cast<u64>(product);
      carry = static_cast<u64>(product >> 64);
    }
    return carry == 0;
  }
  // The value itself serves as the carry, so the loop ends at the first limb that doesn't
  // overflow.
  bool add_small(u64 value) {
    for (auto& l : limb) {
      const u128 sum = u128{l} + value;
      l = static_cast<u64>(sum);
      value = static_cast<u64>(sum >> 64);
      if (value == 0) return true;
    }
    return value == 0;
  }
  // this / divisor, returning the remainder.
  u64 div_small(u64 divisor) {
    // The rest stays below the divisor, which keeps each partial quotient within 64 bits.
    u128 rest = 0;
    for (std::size_t i = limb.size(); i-- > 0;) {
      const u128 current = (rest << 64) | limb[i];
      limb[i] = static_cast<u64>(current / divisor);
      rest = current % divisor;
    }
    return static_cast<u64>(rest);
  }
  bool add(const Wide& other) {
    u64 carry = 0;
    for (std::size_t i = 0; i < limb.size(); ++i) {
      const u128 sum = u128{limb[i]} + other.limb[i] + carry;
      limb[i] = static_cast<u64>(sum);
      carry = static_cast<u64>(sum >> 64);
    }
    return carry == 0;
  }
  // this - other; requires this >= other.
  void sub(const Wide& other) {
    u64 borrow = 0;
    for (std::size_t i = 0; i < limb.size(); ++i) {
      // Held in 128 bits because a full limb plus the borrow reaches 2^64.
      const u128 subtrahend = u128{other.limb[i]} + borrow;
      borrow = u128{limb[i]} < subtrahend ? 1 : 0;
      limb[i] = static_cast<u64>((u128{borrow} << 64) + limb[i] - subtrahend);
    }
  }
  void shift_left_one() {
    // Runs from the top down so that each limb takes its neighbour's top bit before that neighbour
    // is shifted.
    for (std::size_t i = limb.size(); i-- > 1;) limb[i] = (limb[i] << 1) | (limb[i - 1] >> 63);
    limb[0] <<= 1;
  }
  bool bit(unsigned index) const { return ((limb[index / 64] >> (index % 64)) & 1U) != 0; }
  void set_bit(unsigned index) { limb[index / 64] |= u64{1} << (index % 64); }

  // Compares from the top limb; a defaulted order would start at limb[0], the least significant.
  friend std::strong_ordering operator<=>(const Wide& a, const Wide& b) {
    for (std::size_t i = a.limb.size(); i-- > 0;) {
      if (a.limb[i] != b.limb[i]) return a.limb[i] <=> b.limb[i];
    }
    return std::strong_ordering::equal;
  }
  friend bool operator==(const Wide&, const Wide&) = default;
};

// Long multiplication in 64-bit digits. A cell can't overflow: (2^64-1)^2 plus two more limbs is
// at most 2^128-1.
Wide multiply(u128 a, u128 b) {
  const u64 a_parts[2] = {static_cast<u64>(a), static_cast<u64>(a >> 64)};
  const u64 b_parts[2] = {static_cast<u64>(b), static_cast<u64>(b >> 64)};
  Wide result;
  for (int i = 0; i < 2; ++i) {
    u64 carry = 0;
    for (int j = 0; j < 2; ++j) {
      const u128 cell = u128{a_parts[i]} * b_parts[j] + result.limb[i + j] + carry;
      result.limb[i + j] = static_cast<u64>(cell);
      carry = static_cast<u64>(cell >> 64);
    }
    result.limb[i + 2] += carry;
  }
  return result;
}

// value * 10^exponent; false on overflow.
bool scale_up(Wide& value, unsigned exponent) {
  while (exponent > 0) {
    // 10^19 is the largest power of ten that fits a 64-bit factor, so an exponent of 28 takes two
    // steps, 19 and 9.
    const unsigned step = std::min(exponent, 19U);
    u64 factor = 1;
    for (unsigned i = 0; i < step; ++i) factor *= 10;
    if (!value.mul_small(factor)) return false;
    exponent -= step;
  }
  return true;
}

// Quotient and remainder of two wide integers (divisor below 2^255).
std::pair<Wide, Wide> divide(const Wide& dividend, const Wide& divisor) {
  // The common small case uses the native 128-bit division and skips the 256-step loop.
  const auto fits_128 = [](const Wide& w) { return w.limb[2] == 0 && w.limb[3] == 0; };
  if (fits_128(dividend) && fits_128(divisor)) {
    return {Wide::from(dividend.low128() / divisor.low128()), Wide::from(dividend.low128() % divisor.low128())};
  }
  Wide quotient;
  Wide rest;
  // Binary long division: each step brings down one bit of the dividend and subtracts the divisor
  // if it fits. The limit on the divisor keeps the shifted rest within 256 bits.
  for (unsigned i = 256; i-- > 0;) {
    rest.shift_left_one();
    if (dividend.bit(i)) rest.limb[0] |= 1U;
    if (rest >= divisor) {
      rest.sub(divisor);
      quotient.set_bit(i);
    }
  }
  return {quotient, rest};
}

// Tells whether the kept digits go up by one. `last_dropped` is the digit just after them,
// `sticky` says that something non-zero lay beyond it, and `odd` is the parity of the kept
// mantissa. HalfAwayFromZero needs no sticky, since a 5 is enough by itself.
bool round_up(Rounding mode, unsigned last_dropped, bool sticky, bool odd) {
  switch (mode) {
    case Rounding::HalfAwayFromZero:
      return last_dropped >= 5;
    case Rounding::HalfEven:
      return last_dropped > 5 || (last_dropped == 5 && (sticky || odd));
    case Rounding::TowardZero:
      return false;
  }
  return false;
}

// Drops fraction digits of (negative, mantissa, scale) until the value fits the
// decimal type with at most `target_scale` fraction digits, rounding by `mode`.
// None when even scale 0 does not fit.
std::optional<Decimal> fit(bool negative, Wide mantissa, unsigned scale, Rounding mode,
                           unsigned target_scale = Decimal::kMaxScale) {
  for (;;) {
    bool dropped = false;
    bool sticky = false;
    unsigned last = 0;
    while (scale > target_scale || !mantissa.fits_mantissa()) {
      if (scale == 0) return std::nullopt;
      // Remembers non-zero digits below the latest one, so that a tie is told from a little more
      // than a tie. 1.2501 to one place drops 1, 0, 5 with sticky set and gives 1.3, while 1.25 is
      // a true tie and stays at the even 1.2.
      sticky = sticky || last != 0;
      last = static_cast<unsigned>(mantissa.div_small(10));
      --scale;
      dropped = true;
    }
    if (dropped && round_up(mode, last, sticky, mantissa.odd())) {
      mantissa.add_small(1);
      if (!mantissa.fits_mantissa()) continue;  // the carry reached bit 96: drop an exact zero
    }
    break;
  }
  return Decimal::from_parts(negative, mantissa.low128(), scale);
}

// Reads an optional sign, digits with an optional point and, if allowed, an exponent; the whole
// text must be used up. Digits may be missing on one side of the point ("5." and ".5" are read)
// but not on both. Too many digits are refused, not rounded.
std::optional<Decimal> parse_impl(std::string_view text, bool allow_exponent) {
  std::size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  Wide mantissa;
  std::size_t int_digits = 0;
  std::size_t frac_digits = 0;
  bool overflow = false;
  auto take_digit = [&](char c) {
    // After an overflow the loops still walk over the digits, but the mantissa is left alone.
    if (overflow) return;
    if (!mantissa.mul_small(10) || !mantissa.add_small(static_cast<u64>(c - '0')) ||
        !mantissa.fits_mantissa()) {
      overflow = true;
    }
  };
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    take_digit(text[pos++]);
    ++int_digits;
  }
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      take_digit(text[pos++]);
      ++frac_digits;
    }
  }
  if (int_digits == 0 && frac_digits == 0) return std::nullopt;
  long long exponent = 0;
  if (allow_exponent && pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    bool exp_negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
      exp_negative = text[pos] == '-';
      ++pos;
    }
    const std::size_t exp_start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // Stops growing at four digits: a longer exponent can't overflow, and is already far out of
      // range.
      if (exponent < 1000) exponent = exponent * 10 + (text[pos] - '0');
      ++pos;
    }
    if (pos == exp_start) return std::nullopt;
    if (exp_negative) exponent = -exponent;
  }
  if (pos != text.size() || overflow) return std::nullopt;
  // The exponent moves the point: "1.5e3" has mantissa 15 and scale 1 - 3 = -2, which becomes 1500
  // at scale 0.
  long long scale = static_cast<long long>(frac_digits) - exponent;
  if (scale < 0) {
    if (-scale > 60 || !scale_up(mantissa, static_cast<unsigned>(-scale)) ||
        !mantissa.fits_mantissa()) {
      // Zero stays zero under any large positive exponent, so "0e999" is read while "1e999" is
      // refused.
      return mantissa.is_zero() ? std::optional<Decimal>(Decimal{}) : std::nullopt;
    }
    scale = 0;
  }
  if (scale > static_cast<long long>(Decimal::kMaxScale)) return std::nullopt;
  return Decimal::from_parts(negative, mantissa.low128(), static_cast<unsigned>(scale));
}

// Both mantissas brought to the larger of the two scales.
struct Aligned {
  Wide a;
  Wide b;
  unsigned scale;
};

// Makes the mantissas comparable and addable without changing either value: 1.5 and 0.25 become
// 150 and 25 at scale 2.
Aligned align(const Decimal& a, const Decimal& b) {
  Aligned out{Wide::from(a.mantissa()), Wide::from(b.mantissa()), std::max(a.scale(), b.scale())};
  scale_up(out.a, out.scale - a.scale());  // at most 2^96 * 10^28: never overflows
  scale_up(out.b, out.scale - b.scale());
  return out;
}

}  // namespace

std::optional<Decimal> Decimal::from_parts(bool negative, Mantissa mantissa, unsigned scale) {
  if (mantissa > kMaxMantissa || scale > kMaxScale) return std::nullopt;
  Decimal d;
  d.mantissa_ = mantissa;
  d.scale_ = static_cast<std::uint8_t>(scale);
  // Zero never carries a minus sign; compare() decides on signs first and relies on this.
  d.negative_ = negative && mantissa != 0;
  return d;
}

Decimal Decimal::from_int(std::int64_t value) {
  Decimal d;
  d.negative_ = value < 0;
  // Adding 1 before negating keeps the smallest int64 in range: -(-2^63 + 1) is 2^63 - 1, and the
  // last 1 is added in the wide type.
  d.mantissa_ = value < 0 ? static_cast<Mantissa>(-(value + 1)) + 1 : static_cast<Mantissa>(value);
  return d;
}

std::optional<Decimal> Decimal::parse(std::string_view text) { return parse_impl(text, false); }

std::optional<Decimal> Decimal::parse_scientific(std::string_view text) {
  return parse_impl(text, true);
}

// Collects the digits last first and pads them with zeros until one stands before the point, so
// mantissa 5 at scale 2 prints as "0.05". Trailing zeros of the scale are kept.
std::string Decimal::to_string() const {
  std::string digits;
  Mantissa m = mantissa_;
  do {
    digits.push_back(static_cast<char>('0' + static_cast<int>(m % 10)));
    m /= 10;
  } while (m != 0);
  while (digits.size() < static_cast<std::size_t>(scale_) + 1) digits.push_back('0');
  std::string out;
  out.reserve(digits.size() + 2);
  if (negative_) out.push_back('-');
  for (std::size_t i = digits.size(); i-- > 0;) {
    out.push_back(digits[i]);
    if (i == scale_ && i != 0) out.push_back('.');
  }
  return out;
}

Decimal Decimal::operator-() const {
  Decimal d = *this;
  d.negative_ = !negative_ && mantissa_ != 0;
  return d;
}

Decimal Decimal::abs() const {
  Decimal d = *this;
  d.negative_ = false;
  return d;
}

std::optional<Decimal> Decimal::checked_add(const Decimal& other) const {
  Aligned v = align(*this, other);
  if (negative_ == other.negative_) {
    v.a.add(v.b);  // below 2^191: no overflow
    return fit(negative_, v.a, v.scale, Rounding::HalfEven);
  }
  // With unlike signs the smaller magnitude is taken from the larger, as sub() requires, and the
  // larger one gives the sign. Equal magnitudes give zero, whose sign from_parts clears.
  if (v.a >= v.b) {
    v.a.sub(v.b);
    return fit(negative_, v.a, v.scale, Rounding::HalfEven);
  }
  v.b.sub(v.a);
  return fit(other.negative_, v.b, v.scale, Rounding::HalfEven);
}

std::optional<Decimal> Decimal::checked_sub(const Decimal& other) const {
  return checked_add(-other);
}

// Mantissas multiply and scales add: 1.05 * 1.5 is 105 * 15 = 1575 at scale 3, or 1.575. The scale
// can reach 56 here, and fit() brings it back to 28 or less.
std::optional<Decimal> Decimal::checked_mul(const Decimal& other) const {
  const Wide product = multiply(mantissa_, other.mantissa_);
  return fit(negative_ != other.negative_, product, unsigned{scale_} + other.scale_,
             Rounding::HalfEven);
}

std::optional<Decimal> Decimal::checked_div(const Decimal& other) const {
  if (other.mantissa_ == 0) return std::nullopt;
  const bool negative = negative_ != other.negative_;
  // (m1 / 10^s1) / (m2 / 10^s2) = (m1 * 10^s2) / (m2 * 10^s1)
  Wide numerator = Wide::from(mantissa_);
  scale_up(numerator, other.scale_);
  Wide denominator = Wide::from(other.mantissa_);
  scale_up(denominator, scale_);
  auto [quotient, rest] = divide(numerator, denominator);
  // This is the whole part, with no fraction digits left to drop, so a value too large here is out
  // of range.
  if (!quotient.fits_mantissa()) return std::nullopt;
  unsigned scale = 0;
  // Long division, one fraction digit at a time, while the digit still fits.
  // The remainder stays below the divisor, so each digit takes at most nine
  // subtractions.
  const auto next_digit = [&denominator](Wide& remainder) {
    remainder.mul_small(10);
    unsigned digit = 0;
    while (remainder >= denominator) {
      remainder.sub(denominator);
      ++digit;
    }
    return digit;
  };
  while (!rest.is_zero() && scale < kMaxScale) {
    // Works on copies, so that a digit that doesn't fit leaves quotient and rest as they were for
    // the rounding below.
    Wide next = quotient;
    next.mul_small(10);
    Wide next_rest = rest;
    next.add_small(next_digit(next_rest));
    if (!next.fits_mantissa()) break;
    quotient = next;
    rest = next_rest;
    ++scale;
  }
  // An exact quotient keeps only the digits it needed: 1 / 8 ends at 0.125 with scale 3, and 6.00
  // / 2 at 3 with scale 0.
  if (rest.is_zero()) return from_parts(negative, quotient.low128(), scale);
  // Round on the next digit and whatever lies beyond it.
  const unsigned digit = next_digit(rest);
  // For 2 / 3 the 28 digits end in 6 and the next digit is 6 too, so the last one becomes 7.
  if (round_up(Rounding::HalfEven, digit, !rest.is_zero(), quotient.odd())) quotient.add_small(1);
  return fit(negative, quotient, scale, Rounding::HalfEven);
}

// Gives exactly `scale` fraction digits when the value has room for them. Widening appends zeros
// (1.5 to scale 3 is 1.500) and gives none if they push the mantissa past its limit; narrowing
// rounds by `mode`.
std::optional<Decimal> Decimal::rescale(unsigned scale, Rounding mode) const {
  if (scale > kMaxScale) return std::nullopt;
  Wide m = Wide::from(mantissa_);
  if (scale >= scale_) {
    if (!scale_up(m, scale - scale_) || !m.fits_mantissa()) return std::nullopt;
    return from_parts(negative_, m.low128(), scale);
  }
  return fit(negative_, m, scale_, mode, scale);
}

// Unlike rescale, never pads: a value with fewer places comes back unchanged.
Decimal Decimal::round_dp(unsigned places, Rounding mode) const {
  if (places >= scale_) return *this;
  // Dropping digits leaves the mantissa at most a tenth of 2^96, so the
  // rounding carry always fits.
  return *rescale(places, mode);
}

Decimal Decimal::normalized() const {
  Decimal d = *this;
  // Zero divides by ten without end, so the scale check is what stops the loop; 0.00 becomes 0.
  while (d.scale_ > 0 && d.mantissa_ % 10 == 0) {
    d.mantissa_ /= 10;
    --d.scale_;
  }
  return d;
}

std::optional<std::int64_t> Decimal::to_int64(Rounding mode) const {
  const auto whole = rescale(0, mode);
  if (!whole) return std::nullopt;
  // The negative side reaches one further, to -2^63, and is negated in 128 bits because +2^63 has
  // no int64 form.
  const Mantissa limit = whole->negative_
                             ? Mantissa{1} << 63
                             : static_cast<Mantissa>(std::numeric_limits<std::int64_t>::max());
  if (whole->mantissa_ > limit) return std::nullopt;
  if (whole->negative_) {
    return static_cast<std::int64_t>(-static_cast<__int128>(whole->mantissa_));
  }
  return static_cast<std::int64_t>(whole->mantissa_);
}

// Compares values, not forms: 1.0 and 1.00 are equal. For two negatives the order of the
// magnitudes is turned round.
int Decimal::compare(const Decimal& a, const Decimal& b) {
  if (a.negative_ != b.negative_) return a.negative_ ? -1 : 1;
  const Aligned v = align(a, b);
  const auto order = v.a <=> v.b;
  const int magnitude = order < 0 ? -1 : (order > 0 ? 1 : 0);
  return a.negative_ ? -magnitude : magnitude;
}

// Reads an amount as a count of hundredths, without rounding: "12.5" gives 1250 and "12." gives
// 1200, while ".5" and "1.234" are refused. With a sign not allowed, a leading "+" or "-" fails
// the digit check.
std::optional<std::int64_t> parse_amount_minor(std::string_view text, AmountSign sign) {
  std::string trimmed;
  // A cheap test of the edge bytes: any non-ASCII byte may belong to a Unicode space, so only then
  // is the full trim run. `trimmed` lives to the end of the function because `text` points into
  // it.
  const auto may_be_space = [](unsigned char c) { return c <= ' ' || c >= 0x80; };
  if (!text.empty() && (may_be_space(text.front()) || may_be_space(text.back()))) {
    trimmed = platforms::trim_unicode(text);
    text = trimmed;
  }
  bool negative = false;
  if (sign == AmountSign::Allowed && !text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const auto dot = text.find('.');
  std::string_view whole = text.substr(0, dot);
  std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  if (whole.empty() || fraction.size() > 2) return std::nullopt;
  for (char c : whole)
    if (c < '0' || c > '9') return std::nullopt;
  for (char c : fraction)
    if (c < '0' || c > '9') return std::nullopt;
  std::int64_t units = 0;
  auto [end, ec] = std::from_chars(whole.data(), whole.data() + whole.size(), units);
  // Only digits are left by now, so the one possible error is a number beyond int64.
  if (ec != std::errc()) return std::nullopt;
  std::int64_t cents = 0;
  // A missing digit counts as 0, so the 5 of "12.5" becomes 50.
  for (std::size_t i = 0; i < 2; ++i) cents = cents * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
  std::int64_t minor = 0;
  // Both steps are checked, as units that fit int64 can still overflow once multiplied by 100.
  if (__builtin_mul_overflow(units, 100, &minor) || __builtin_add_overflow(minor, cents, &minor)) return std::nullopt;
  return negative ? -minor : minor;
}

}  // namespace vestrano
