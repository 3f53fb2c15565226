/*
 * Exercises a decimal type that holds a sign, an integer mantissa of at most 96 bits and a scale
 * of up to 28 fraction digits. Most expectations compare text rather than values, because equality
 * ignores the scale and would let 1.0 pass for 1.00. Fixed examples pin parsing, rounding and
 * overflow, then a randomized test compares the arithmetic with 128-bit integers. The last part
 * covers the JSON form and the parsing of amounts into hundredths.
 */
#include "core/decimal.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace vestrano {
namespace {

// A text that does not parse fails the test but yields a default value, so the remaining checks
// still run and no empty optional is read.
Decimal d(std::string_view text) {
  const auto value = Decimal::parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(Decimal{});
}

// Turns an empty result into "none", so that overflow and division by zero can be expected in the
// same way as a number.
std::string text_of(const std::optional<Decimal>& value) { return value ? value->to_string() : "none"; }

constexpr std::string_view kMax = "79228162514264337593543950335";  // 2^96 - 1

TEST(Decimal, ParseKeepsTheScale) {
  EXPECT_EQ(d("12.50").to_string(), "12.50");
  EXPECT_EQ(d("-0012.50").to_string(), "-12.50");
  EXPECT_EQ(d("+5").to_string(), "5");
  EXPECT_EQ(d(".5").to_string(), "0.5");
  EXPECT_EQ(d("5.").to_string(), "5");
  EXPECT_EQ(d("-0.00").to_string(), "0.00");  // zero is never negative
  EXPECT_EQ(d("0.0000000000000000000000000001").to_string(), "0.0000000000000000000000000001");
  EXPECT_EQ(d(kMax).to_string(), kMax);
  EXPECT_EQ(d("7922816251426433759354395033.5").to_string(), "7922816251426433759354395033.5");
  // The last two are one step out of range: 2^96 itself, and a fraction of 29 digits. White space,
  // exponents and commas are refused as well; exponents belong to parse_scientific.
  for (const std::string_view bad : {"", ".", "-", "1e3", "1,5", " 1", "1 ", "--1", "79228162514264337593543950336",
                                     "0.00000000000000000000000000001"}) {
    EXPECT_FALSE(Decimal::parse(bad).has_value()) << bad;
  }
  EXPECT_EQ(text_of(Decimal::parse_scientific("1.5e3")), "1500");
  EXPECT_EQ(text_of(Decimal::parse_scientific("4.1234E-2")), "0.041234");
  EXPECT_EQ(text_of(Decimal::parse_scientific("2")), "2");
  EXPECT_FALSE(Decimal::parse_scientific("1e").has_value());
}

// Comparison goes by value, so operands of different scale must be aligned first: 0.1 is greater
// than 0.09 although its mantissa 1 is less than 9.
TEST(Decimal, ComparesNumbers) {
  EXPECT_EQ(d("1.0"), d("1.00"));
  EXPECT_LT(d("-2"), d("-1.5"));
  EXPECT_GT(d("0.1"), d("0.09"));
  EXPECT_EQ(d("-0"), d("0.000"));
  EXPECT_GT(d(kMax), d("7922816251426433759354395033.5"));
  EXPECT_LT(-d(kMax), d("0.0000000000000000000000000001"));
}

TEST(Decimal, AddSubtractKeepTheLargerScale) {
  EXPECT_EQ(text_of(d("1.10").checked_add(d("2.2"))), "3.30");
  EXPECT_EQ(text_of(d("1.10").checked_sub(d("2.2"))), "-1.10");
  EXPECT_EQ(text_of(d("-5").checked_add(d("5.00"))), "0.00");
  // A whole number has no fraction digits to give up, so going past the maximum yields no value
  // instead of a rounded one.
  EXPECT_EQ(text_of(d(kMax).checked_add(d("1"))), "none");
  EXPECT_EQ(text_of(d(kMax).checked_sub(d("-1"))), "none");
  // A sum with more digits than fit loses fraction digits, half to even.
  EXPECT_EQ(text_of(d("1000000000000000000000000000.5").checked_add(d("0.05"))),
            "1000000000000000000000000000.6");
  // The exact sums end in .55 and .45 and would need 30 digits. Both are ties: .55 goes up to the
  // even 6, .45 stays at the even 4.
  EXPECT_EQ(text_of(d("1000000000000000000000000000.4").checked_add(d("0.05"))),
            "1000000000000000000000000000.4");
}

TEST(Decimal, Multiply) {
  EXPECT_EQ(text_of(d("1.5").checked_mul(d("2.25"))), "3.375");
  EXPECT_EQ(text_of(d("-3").checked_mul(d("0.5"))), "-1.5");
  EXPECT_EQ(text_of(d(kMax).checked_mul(d("2"))), "none");
  // 39614081257132168796771975167.5 needs 30 digits: the tie goes to the even 168.
  EXPECT_EQ(text_of(d(kMax).checked_mul(d("0.5"))), "39614081257132168796771975168");
  // Scale 20 + 20 is cut to 28 digits.
  EXPECT_EQ(text_of(d("0.00000000000000000001").checked_mul(d("0.00000000000000000001"))),
            "0.0000000000000000000000000000");
}

TEST(Decimal, Divide) {
  EXPECT_EQ(text_of(d("1").checked_div(d("4"))), "0.25");
  // An exact quotient carries no trailing zeros: -5 here, and 100 for 123.0 / 1.23 below.
  EXPECT_EQ(text_of(d("10").checked_div(d("-2"))), "-5");
  EXPECT_EQ(text_of(d("1").checked_div(d("3"))), "0.3333333333333333333333333333");
  EXPECT_EQ(text_of(d("2").checked_div(d("3"))), "0.6666666666666666666666666667");
  // The two integer digits leave room for 27 fraction digits; a 28th would push the mantissa past
  // 2^96 - 1.
  EXPECT_EQ(text_of(d("100").checked_div(d("3"))), "33.333333333333333333333333333");
  EXPECT_EQ(text_of(d("1").checked_div(d("0.00"))), "none");
  EXPECT_EQ(text_of(d(kMax).checked_div(d("0.1"))), "none");
  EXPECT_EQ(text_of(d("123.0").checked_div(d("1.23"))), "100");
  // Operands of 28 fraction digits take the wide path.
  EXPECT_EQ(text_of(d("1.0000000000000000000000000000").checked_div(d("0.0000000000000000000000000003"))),
            "3333333333333333333333333333.3");
  // 2^96 - 1 is divisible by 3, so this quotient is exact at full width.
  EXPECT_EQ(text_of(d(kMax).checked_div(d("3"))), "26409387504754779197847983445");
}

// Each value is rounded in three modes. 2.345 is a tie at two places: away from zero gives 2.35,
// half to even keeps the even 4. 2.3451 lies past the tie, so both give 2.35. A negative value
// that rounds to zero loses its sign.
TEST(Decimal, RoundingModes) {
  struct Case {
    std::string_view value;
    unsigned places;
    std::string_view away, even, toward;
  };
  for (const Case& c : {Case{"2.345", 2, "2.35", "2.34", "2.34"}, Case{"-2.345", 2, "-2.35", "-2.34", "-2.34"},
                        Case{"2.355", 2, "2.36", "2.36", "2.35"}, Case{"2.3451", 2, "2.35", "2.35", "2.34"},
                        Case{"0.5", 0, "1", "0", "0"}, Case{"1.5", 0, "2", "2", "1"},
                        Case{"-0.5", 0, "-1", "0", "0"}, Case{"2.3", 2, "2.3", "2.3", "2.3"},
                        Case{"1000.5", 0, "1001", "1000", "1000"}}) {
    EXPECT_EQ(d(c.value).round_dp(c.places, Rounding::HalfAwayFromZero).to_string(), c.away) << c.value;
    EXPECT_EQ(d(c.value).round_dp(c.places, Rounding::HalfEven).to_string(), c.even) << c.value;
    EXPECT_EQ(d(c.value).round_dp(c.places, Rounding::TowardZero).to_string(), c.toward) << c.value;
  }
  // Unlike round_dp, which leaves 2.3 alone when asked for two places, rescale pads with zeros. It
  // yields no value when the padded mantissa does not fit, as with the maximum below.
  EXPECT_EQ(text_of(d("2.3").rescale(4, Rounding::HalfEven)), "2.3000");
  EXPECT_EQ(text_of(d(kMax).rescale(1, Rounding::HalfEven)), "none");
  EXPECT_EQ(d("12.500").normalized().to_string(), "12.5");
  EXPECT_EQ(d("1000.5").to_int64(Rounding::HalfEven), 1000);
  EXPECT_EQ(d("-9223372036854775808").to_int64(Rounding::HalfEven), INT64_MIN);
  EXPECT_EQ(d("9223372036854775808").to_int64(Rounding::HalfEven), std::nullopt);
  // The magnitude of INT64_MIN is one more than INT64_MAX, so it cannot be had by negating within
  // 64 bits.
  EXPECT_EQ(Decimal::from_int(INT64_MIN).to_string(), "-9223372036854775808");
}

// Exact results checked against 128-bit integer arithmetic on values small
// enough to need no rounding, and quotients checked to be correctly rounded.
TEST(Decimal, AgreesWithIntegerArithmetic) {
  using i128 = __int128;
  // A fixed seed makes a failing pair come back on the next run. The state must not be zero, since
  // the shifts and xors below would then yield nothing but zeros.
  std::uint64_t state = 88172645463325252ULL;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  auto pow10 = [](unsigned n) {
    i128 p = 1;
    while (n-- > 0) p *= 10;
    return p;
  };
  // Gives the signed mantissa without its scale, so the checks below compare the scale separately.
  auto value_of = [](const Decimal& x) {
    const auto m = static_cast<i128>(x.mantissa());
    return x.is_negative() ? -m : m;
  };
  for (int round = 0; round < 5000; ++round) {
    const unsigned sa = next() % 7;
    const unsigned sb = next() % 7;
    const i128 ma = static_cast<i128>(next() % 1'000'000'000'000ULL) * ((next() & 1) ? -1 : 1);
    // Adding 1 keeps the divisor from being zero, which the quotient check relies on.
    const i128 mb = static_cast<i128>(next() % 1'000'000'000'000ULL + 1) * ((next() & 1) ? -1 : 1);
    const Decimal a = *Decimal::from_parts(ma < 0, static_cast<Decimal::Mantissa>(ma < 0 ? -ma : ma), sa);
    const Decimal b = *Decimal::from_parts(mb < 0, static_cast<Decimal::Mantissa>(mb < 0 ? -mb : mb), sb);
    // Integers can be added or compared once both stand at the larger scale: 1.5 and 2.25 become
    // 150 and 225, and their sum 375 at scale 2 is 3.75.
    const unsigned s = std::max(sa, sb);
    const i128 aligned_a = ma * pow10(s - sa);
    const i128 aligned_b = mb * pow10(s - sb);

    const auto sum = a.checked_add(b);
    ASSERT_TRUE(sum.has_value());
    EXPECT_EQ(sum->scale(), s);
    EXPECT_EQ(value_of(*sum), aligned_a + aligned_b);
    const auto difference = a.checked_sub(b);
    EXPECT_EQ(value_of(*difference), aligned_a - aligned_b);
    const auto product = a.checked_mul(b);
    // Mantissas below 10^12 and scales of at most 6 keep a product under 10^24 with at most 12
    // fraction digits, so nothing is rounded and the scales simply add up.
    EXPECT_EQ(product->scale(), sa + sb);
    EXPECT_EQ(value_of(*product), ma * mb);
    EXPECT_EQ(a < b, aligned_a < aligned_b);
    EXPECT_EQ(a == b, aligned_a == aligned_b);
    EXPECT_EQ(Decimal::parse(a.to_string()), a);

    // q = a / b at scale t: |a - q*b| is at most half a unit of the last digit times |b|.
    const auto quotient = b.is_zero() ? std::nullopt : a.checked_div(b);
    ASSERT_TRUE(quotient.has_value());
    // The check below multiplies by 10^t. Up to t = 12 its terms stay near 10^30, well within 128
    // bits; at t = 28 they could overflow, so longer quotients are skipped.
    const unsigned t = quotient->scale();
    if (t <= 12) {
      // a / b = (ma / 10^sa) / (mb / 10^sb); compare 2 * |ma*10^sb*10^t - q*mb*10^sa| <= |mb*10^sa|.
      const i128 lhs = ma * pow10(sb) * pow10(t) - value_of(*quotient) * mb * pow10(sa);
      // The unit has the sign of b, hence the absolute value in the comparison. For 1 / 4 = 0.25,
      // t is 2 and the difference is 1 * 100 - 25 * 4 = 0 against a unit of 4.
      const i128 unit = mb * pow10(sa);
      EXPECT_LE(2 * (lhs < 0 ? -lhs : lhs), unit < 0 ? -unit : unit)
          << a.to_string() << " / " << b.to_string() << " = " << quotient->to_string();
    }
  }
}

}  // namespace
}  // namespace vestrano

// ---- JSON ----
#include "core/decimal_json.hpp"

namespace vestrano {
namespace {

struct DecimalRow {
  Decimal net;
  std::optional<Decimal> vat;
};
// The field names given here are the JSON keys the test reads and writes.
JSON_RECORD(DecimalRow, net, vat)

TEST(DecimalJson, TravelsAsAStringWithItsScale) {
  const auto row = json::read<DecimalRow>(R"({"net":"12.50","vat":null})");
  ASSERT_TRUE(row.has_value()) << row.error().message;
  EXPECT_EQ(row->net.to_string(), "12.50");
  EXPECT_FALSE(row->vat.has_value());
  EXPECT_EQ(json::write_text(DecimalRow{d("-0.10"), d("2.3")}), R"({"net":"-0.10","vat":"2.3"})");
  // A bare JSON number is refused, even one that would be valid as a string.
  EXPECT_FALSE(json::read<DecimalRow>(R"({"net":12.5})").has_value());
  const auto bad = json::read<DecimalRow>(R"({"net":"1,5"})");
  ASSERT_FALSE(bad.has_value());
  // The message must quote the offending text; searching for a part of it leaves the words around
  // it free.
  EXPECT_NE(bad.error().message.find("invalid value: string \"1,5\""), std::string::npos) << bad.error().message;
}

// Offer amounts admit no sign; the other amounts keep theirs. Both readings
// trim white space and take "12." as a whole amount.
TEST(AmountMinor, OfferAndSignedReadings) {
  // Expected results are in hundredths; none means the text is refused.
  struct Case {
    std::string_view text;
    std::optional<std::int64_t> offer;
    std::optional<std::int64_t> signed_amount;
  };
  constexpr std::optional<std::int64_t> none;
  // One fraction digit counts as tenths, so 12.5 is 1250, while three are refused rather than
  // rounded. A leading point is refused too, although Decimal::parse takes it. The largest amount
  // is INT64_MAX hundredths, and one hundredth more is refused instead of wrapping around.
  const Case cases[] = {
      {"12.30", 1230, 1230},
      {" 12.30\n", 1230, 1230},
      {"\u00a012.30\u2003", 1230, 1230},  // no-break and em space
      {"12.", 1200, 1200},
      {"7", 700, 700},
      {"0.05", 5, 5},
      {"12.5", 1250, 1250},
      {"-1.00", none, -100},
      {"+3", none, 300},
      {"-0.5", none, -50},
      {"- 1", none, none},
      {"", none, none},
      {"  ", none, none},
      {".5", none, none},
      {"1.234", none, none},
      {"12,50", none, none},
      {"1 000", none, none},
      {"1.2.3", none, none},
      {"1e3", none, none},
      {"+", none, none},
      {"92233720368547758.07", INT64_MAX, INT64_MAX},
      {"92233720368547758.08", none, none},
      {"99999999999999999999", none, none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(parse_offer_amount_minor(c.text), c.offer);
    EXPECT_EQ(parse_amount_minor(c.text, AmountSign::Allowed), c.signed_amount);
  }
}

}  // namespace
}  // namespace vestrano
