/*
 * Reads stored mid texts into integer rates and carries amounts across currencies with them.
 * load_conversion_rates builds the table through rate_table_from and parse_mid, and
 * convert_minor_amount is the step that the sums rest on. Products run in 128 bits with overflow
 * checks. An amount that cannot be converted is left out of the sum and its code is reported,
 * while sums past 64 bits stop at the limit.
 */
#include "db/repository/dashboard/conversion.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "core/unicode_text.hpp"

namespace vestrano::db::dashboard {

namespace {
constexpr auto kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr auto kI64Min = std::numeric_limits<std::int64_t>::min();

bool checked_mul(Int128 a, Int128 b, Int128& out) { return !__builtin_mul_overflow(a, b, &out); }

Int128 pow10(int e) {
  Int128 v = 1;
  while (e-- > 0) v *= 10;
  return v;
}
}  // namespace

std::optional<Int128> parse_mid(std::string_view raw) {
  auto trimmed = platforms::trim_unicode(raw);
  std::string_view text = trimmed;
  auto dot = text.find('.');
  std::string_view whole = text.substr(0, dot);
  std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  if (whole.empty() && fraction.empty()) return std::nullopt;
  auto all_digits = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // A sign, an exponent or a second dot fails here, the dot because it stays in the fraction. An
  // empty side passes, so ".5" and "5." are both read.
  if (!all_digits(whole) || !all_digits(fraction)) return std::nullopt;
  Int128 value = 0;
  for (char c : whole) {
    if (!checked_mul(value, 10, value) || __builtin_add_overflow(value, Int128(c - '0'), &value)) return std::nullopt;
  }
  if (!checked_mul(value, kRateScale, value)) return std::nullopt;
  Int128 frac = 0;
  // Takes exactly eight decimals, padding with zeros: "4.2567" gives 25670000, added to 400000000
  // for 425670000.
  for (std::size_t i = 0; i < 8; ++i) frac = frac * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
  if (__builtin_add_overflow(value, frac, &value)) return std::nullopt;
  // A text such as "0.000000001" is cut to zero and refused, so no parsed rate can make the
  // divisor of convert_minor_amount zero.
  if (value <= 0) return std::nullopt;
  return value;
}

RateTable rate_table_from(const std::optional<StoredRates>& stored) {
  RateTable table{{"PLN", kRateScale}};
  if (!stored) return table;
  for (const auto& rate : stored->rates) {
    if (rate.currency == "PLN") continue;
    if (auto value = parse_mid(rate.mid)) table[rate.currency] = *value;
  }
  return table;
}

Result<RateTable> load_conversion_rates(Connection& conn) {
  auto stored = load_exchange_rates(conn);
  if (!stored) return fail(std::move(stored.error()));
  return rate_table_from(*stored);
}

int minor_unit_exponent(std::string_view code) {
  static constexpr std::array<std::string_view, 9> kZero{"JPY", "KRW", "CLP", "ISK", "VND",
                                                         "PYG", "UGX", "XAF", "XOF"};
  static constexpr std::array<std::string_view, 7> kThree{"KWD", "BHD", "JOD", "OMR", "TND", "LYD", "IQD"};
  if (std::find(kZero.begin(), kZero.end(), code) != kZero.end()) return 0;
  if (std::find(kThree.begin(), kThree.end(), code) != kThree.end()) return 3;
  return 2;
}

std::optional<std::int64_t> convert_minor_amount(std::int64_t amount, std::string_view from, std::string_view to,
                                                 const RateTable& rates) {
  // The same currency needs no rate, so a code absent from the table still converts to itself.
  if (from == to) return amount;
  if (rates.empty()) return std::nullopt;
  auto f = rates.find(std::string(from));
  auto t = rates.find(std::string(to));
  if (f == rates.end() || t == rates.end()) return std::nullopt;
  // Each exponent goes to the opposite side of the fraction. With JPY at 0.025, 1000 JPY to PLN is
  // 1000 * 2500000 * 100 / (100000000 * 1) = 2500, that is 25.00 PLN.
  Int128 numerator = 0, denominator = 0;
  if (!checked_mul(Int128(amount), f->second, numerator) ||
      !checked_mul(numerator, pow10(minor_unit_exponent(to)), numerator) ||
      !checked_mul(t->second, pow10(minor_unit_exponent(from)), denominator))
    return std::nullopt;
  Int128 quotient = numerator / denominator;
  Int128 remainder = numerator % denominator;
  // The remainder has the numerator's sign, so its size is compared: -5 / 2 gives -2 with
  // remainder -1, and 2 >= 2 moves it to -3.
  Int128 twice = (remainder < 0 ? -remainder : remainder) * 2;
  if (twice >= denominator) quotient += numerator < 0 ? -1 : 1;
  if (quotient > kI64Max || quotient < kI64Min) return std::nullopt;
  return static_cast<std::int64_t>(quotient);
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (!__builtin_add_overflow(a, b, &out)) return out;
  // Overflow needs two operands of the same sign, so the sign of b alone picks the limit.
  return b > 0 ? kI64Max : kI64Min;
}

void add_currency_amount(CurrencyTotals& totals, const std::string& code, std::int64_t amount) {
  // A new code starts at zero. Even a zero amount creates its entry, which can later be reported
  // as missing a rate.
  auto& entry = totals[code];
  entry = saturating_add(entry, amount);
}

// Each currency is rounded on its own before it is added, and the missing codes come out ascending
// because the map is ordered.
ConvertedTotal sum_in_currency(const CurrencyTotals& totals, std::string_view target, const RateTable& rates) {
  ConvertedTotal out{std::string(target), 0, {}};
  for (const auto& [code, amount] : totals) {
    if (auto converted = convert_minor_amount(amount, code, target, rates))
      out.amount = saturating_add(out.amount, *converted);
    else
      out.missing.push_back(code);
  }
  return out;
}

std::int64_t sum_into(const CurrencyTotals& totals, std::string_view target, const RateTable& rates,
                      MissingRates& missing) {
  auto total = sum_in_currency(totals, target, rates);
  missing.insert(total.missing.begin(), total.missing.end());
  return total.amount;
}

}  // namespace vestrano::db::dashboard
