#pragma once
// The dashboard's currency arithmetic: a table of NBP mid rates held as
// integers scaled by 10^8, conversion of minor-unit amounts through the złoty
// with rounding half away from zero, per-currency totals and their sum in one
// display currency. No floating point anywhere.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/app_error.hpp"
#include "db/repository/dashboard/exchange_rates.hpp"

namespace vestrano::db {
class Connection;
}

namespace vestrano::db::dashboard {

using Int128 = __int128;
inline constexpr std::int64_t kRateScale = 100'000'000;

// Currency code -> złoty per unit × 10^8; "PLN" is always 10^8.
using RateTable = std::unordered_map<std::string, Int128>;
// Amounts (or counts) per currency, in ascending code order.
using CurrencyTotals = std::map<std::string, std::int64_t>;
// The codes whose amounts could not be converted, ascending and once each.
using MissingRates = std::set<std::string>;

struct ConvertedTotal {
  std::string currency;
  std::int64_t amount = 0;
  std::vector<std::string> missing;
};

// The table of a stored snapshot; rows that do not read as a positive decimal
// are skipped, and a stored PLN row never replaces the fixed value.
RateTable rate_table_from(const std::optional<StoredRates>& stored);
Result<RateTable> load_conversion_rates(Connection& conn);

// A mid text as a value × 10^8: digits, one optional ".", further decimals
// dropped; none for anything else, zero or an overflow.
std::optional<Int128> parse_mid(std::string_view text);

// 0 for JPY, KRW, CLP, ISK, VND, PYG, UGX, XAF, XOF; 3 for KWD, BHD, JOD, OMR,
// TND, LYD, IQD; 2 otherwise.
int minor_unit_exponent(std::string_view code);

std::optional<std::int64_t> convert_minor_amount(std::int64_t amount, std::string_view from, std::string_view to,
                                                 const RateTable& rates);

// Adds with saturation at the signed 64-bit limits.
std::int64_t saturating_add(std::int64_t a, std::int64_t b);
void add_currency_amount(CurrencyTotals& totals, const std::string& code, std::int64_t amount);

ConvertedTotal sum_in_currency(const CurrencyTotals& totals, std::string_view target, const RateTable& rates);
// sum_in_currency whose missing codes join `missing`; the amount.
std::int64_t sum_into(const CurrencyTotals& totals, std::string_view target, const RateTable& rates,
                      MissingRates& missing);

}  // namespace vestrano::db::dashboard
