/*
 * Converts between the codes' texts and their enumerators. For currencies and countries a text's
 * position in its table is the enumerator's numeric value, so writing a code is an array lookup
 * and parsing one is a linear search. The taxpayer status has no table: its text is first
 * normalised as an integer and then mapped from its single digit.
 */
#include "invoice_xml/core/code_lists.hpp"

#include <array>

#include "invoice_xml/core/simple_values.hpp"

namespace vestrano::invoice_xml {
namespace {

// The order must match CurrencyCode exactly: "EUR" stands at index 48, the value of
// CurrencyCode::EUR. A new code needs the enumerator, the count and the text changed together.
// With the count raised but no text added, the last entry would be an empty view, and parsing an
// empty text would then succeed.
constexpr std::array<std::string_view, kCurrencyCodeCount> kCurrencyTexts = {
  "AED", "AFN", "ALL", "AMD", "ANG", "AOA", "ARS", "AUD", "AWG", "AZN", "BAM", "BBD",
  "BDT", "BGN", "BHD", "BIF", "BMD", "BND", "BOB", "BOV", "BRL", "BSD", "BTN", "BWP",
  "BYN", "BZD", "CAD", "CDF", "CHE", "CHF", "CHW", "CLF", "CLP", "CNY", "COP", "COU",
  "CRC", "CUC", "CUP", "CVE", "CZK", "DJF", "DKK", "DOP", "DZD", "EGP", "ERN", "ETB",
  "EUR", "FJD", "FKP", "GBP", "GEL", "GGP", "GHS", "GIP", "GMD", "GNF", "GTQ", "GYD",
  "HKD", "HNL", "HRK", "HTG", "HUF", "IDR", "ILS", "IMP", "INR", "IQD", "IRR", "ISK",
  "JEP", "JMD", "JOD", "JPY", "KES", "KGS", "KHR", "KMF", "KPW", "KRW", "KWD", "KYD",
  "KZT", "LAK", "LBP", "LKR", "LRD", "LSL", "LYD", "MAD", "MDL", "MGA", "MKD", "MMK",
  "MNT", "MOP", "MRU", "MUR", "MVR", "MWK", "MXN", "MXV", "MYR", "MZN", "NAD", "NGN",
  "NIO", "NOK", "NPR", "NZD", "OMR", "PAB", "PEN", "PGK", "PHP", "PKR", "PLN", "PYG",
  "QAR", "RON", "RSD", "RUB", "RWF", "SAR", "SBD", "SCR", "SDG", "SEK", "SGD", "SHP",
  "SLL", "SOS", "SRD", "SSP", "STN", "SVC", "SYP", "SZL", "THB", "TJS", "TMT", "TND",
  "TOP", "TRY", "TTD", "TWD", "TZS", "UAH", "UGX", "USD", "USN", "UYI", "UYU", "UYW",
  "UZS", "VES", "VND", "VUV", "WST", "XAF", "XAG", "XAU", "XBA", "XBB", "XBC", "XBD",
  "XCD", "XCG", "XDR", "XOF", "XPD", "XPF", "XPT", "XSU", "XUA", "XXX", "YER", "ZAR",
  "ZMW", "ZWL",
};

// Follows the order of CountryCode, which is not alphabetical; sorting this table alone would
// silently change what codes mean. "PL" is at index 167 in both. The last index is 253, close to
// the 255 that the enum's one-byte type can hold.
constexpr std::array<std::string_view, kCountryCodeCount> kCountryTexts = {
  "AF", "AX", "AL", "DZ", "AD", "AO", "AI", "AQ", "AG", "AN", "SA", "AR",
  "AM", "AW", "AU", "AT", "AZ", "BS", "BH", "BD", "BB", "BE", "BZ", "BJ",
  "BM", "BT", "BY", "BO", "BQ", "BA", "BW", "BR", "BN", "IO", "BG", "BF",
  "BI", "XC", "CL", "CN", "HR", "CW", "CY", "TD", "ME", "DK", "DM", "DO",
  "DJ", "EG", "EC", "ER", "EE", "ET", "FK", "FJ", "PH", "FI", "FR", "TF",
  "GA", "GM", "GH", "GI", "GR", "GD", "GL", "GE", "GU", "GG", "GY", "GF",
  "GP", "GT", "GN", "GQ", "GW", "HT", "ES", "HN", "HK", "IN", "ID", "IQ",
  "IR", "IE", "IS", "IL", "JM", "JP", "YE", "JE", "JO", "KY", "KH", "CM",
  "CA", "QA", "KZ", "KE", "KG", "KI", "CO", "KM", "CG", "CD", "KP", "XK",
  "CR", "CU", "KW", "LA", "LS", "LB", "LR", "LY", "LI", "LT", "LV", "LU",
  "MK", "MG", "YT", "MO", "MW", "MV", "MY", "ML", "MT", "MP", "MA", "MQ",
  "MR", "MU", "MX", "XL", "FM", "UM", "MD", "MC", "MN", "MS", "MZ", "MM",
  "NA", "NR", "NP", "NL", "DE", "NE", "NG", "NI", "NU", "NF", "NO", "NC",
  "NZ", "PS", "OM", "PK", "PW", "PA", "PG", "PY", "PE", "PN", "PF", "PL",
  "GS", "PT", "PR", "CF", "CZ", "KR", "ZA", "RE", "RU", "RO", "RW", "EH",
  "BL", "KN", "LC", "MF", "VC", "SV", "WS", "AS", "SM", "SN", "RS", "SC",
  "SL", "SG", "SK", "SI", "SO", "LK", "PM", "US", "SZ", "SD", "SS", "SR",
  "SJ", "SH", "SY", "CH", "SE", "TJ", "TH", "TW", "TZ", "TG", "TK", "TO",
  "TT", "TN", "TR", "TM", "TV", "UG", "UA", "UY", "UZ", "VU", "WF", "VA",
  "HU", "VE", "GB", "VN", "IT", "TL", "CI", "BV", "CX", "IM", "SX", "CK",
  "VI", "VG", "HM", "CC", "MH", "FO", "SB", "ST", "TC", "ZM", "CV", "ZW",
  "AE", "XI",
};

// The cast is valid because the enumerators count up from 0 without gaps. Nothing is trimmed or
// case-folded, so "pln" or " PLN" is refused with a message quoting the text as given.
template <class Code, std::size_t N>
std::expected<Code, std::string> parse_code(const std::array<std::string_view, N>& texts, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (texts[i] == text) return static_cast<Code>(i);
  }
  return std::unexpected(unknown_value_message(text));
}

}  // namespace

// The index is not checked, so `code` must be a listed enumerator. The view refers to a string
// literal and stays valid for the whole run.
std::string_view currency_code_as_str(CurrencyCode code) { return kCurrencyTexts[static_cast<std::size_t>(code)]; }
std::string_view country_code_as_str(CountryCode code) { return kCountryTexts[static_cast<std::size_t>(code)]; }

std::expected<CurrencyCode, std::string> parse_currency_code(std::string_view text) {
  return parse_code<CurrencyCode>(kCurrencyTexts, text);
}

std::expected<CountryCode, std::string> parse_country_code(std::string_view text) {
  return parse_code<CountryCode>(kCountryTexts, text);
}

std::expected<TaxpayerStatusCode, std::string> parse_taxpayer_status_code(std::string_view text) {
  auto canonical = parse_xsd_integer_value(text);
  if (!canonical) return std::unexpected(std::move(canonical.error()));
  // The length test comes first: it keeps "12" from passing on its first digit and guards the
  // access to character 0. For "03" the canonical form is "3", which gives Code3, as the
  // enumerators start at 1.
  if (canonical->size() == 1 && (*canonical)[0] >= '1' && (*canonical)[0] <= '4') {
    return static_cast<TaxpayerStatusCode>((*canonical)[0] - '0');
  }
  // Quotes the original text, not the canonical form.
  return std::unexpected(unknown_value_message(text));
}

}  // namespace vestrano::invoice_xml
