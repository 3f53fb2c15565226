/*
 * Translates between the code texts of FA(3) and the enums of the model. Each code list is a
 * constant table in which an entry's position is the numeric value of its enumerator, so writing a
 * code is an index and reading one is a search. Two kinds of reader share the tables: the short
 * ones return an empty optional for an unknown text, the parse_fa3_ ones return a message. Digit
 * codes are first brought to canonical integer form, the others are compared exactly as given.
 */
#include "invoice_xml/fa3/fa3_codes.hpp"

#include <array>

#include "invoice_xml/core/simple_values.hpp"

namespace vestrano::invoice_xml::fa3 {
namespace {

// Position equals the enumerator's value, so "AED" is 0 and "AFN" is 1. An entry inserted or
// removed in the middle shifts all later codes unless the enum changes in step. The size needs the
// same care: with fewer texts than 182 the rest would be empty views, and an empty text would then
// be found.
constexpr std::array<std::string_view, 182> kCurrencies = {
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
// Not sorted by code ("AX" stands before "AL"), so a binary search would miss entries. The order
// may not be tidied up without reordering the enum.
constexpr std::array<std::string_view, 254> kCountries = {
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
// Greece is "EL" here but "GR" in the country table, and positions differ as well: 0 is "AT" here
// and "AF" there. A country code therefore cannot be cast to an EU code, and passing on the text
// fails for Greece.
constexpr std::array<std::string_view, 28> kEuCountries = {
  "AT", "BE", "BG", "CY", "CZ", "DK", "EE", "FI", "FR", "DE", "EL", "HR",
  "HU", "IE", "IT", "LV", "LT", "LU", "MT", "NL", "PL", "PT", "RO", "SK",
  "SI", "ES", "SE", "XI",
};
// The inner spaces and letter case are part of the code. A plain "0" or "ZW" is not found, and "np
// I" does not match "np II" because whole texts are compared.
constexpr std::array<std::string_view, 14> kVatRates = {
  "23", "22", "8", "7", "5", "4", "3", "0 KR", "0 WDT", "0 EX", "zw", "oo",
  "np I", "np II",
};
constexpr std::array<std::string_view, 13> kGtu = {
  "GTU_01", "GTU_02", "GTU_03", "GTU_04", "GTU_05", "GTU_06", "GTU_07", "GTU_08", "GTU_09", "GTU_10", "GTU_11", "GTU_12",
  "GTU_13",
};
constexpr std::array<std::string_view, 8> kProcedures = {
  "WSTO_EE", "IED", "TT_D", "I_42", "I_63", "B_SPV", "B_SPV_DOSTAWA", "B_MPV_PROWIZJA",
};
// The procedures above without "I_42" and "I_63", which moves the later positions: "B_SPV" is 3
// here and 5 there. Converting between the two enums has to go through the text.
constexpr std::array<std::string_view, 6> kOrderProcedures = {
  "WSTO_EE", "IED", "TT_D", "B_SPV", "B_SPV_DOSTAWA", "B_MPV_PROWIZJA",
};
constexpr std::array<std::string_view, 7> kInvoiceKinds = {
  "VAT", "KOR", "ZAL", "ROZ", "UPR", "KOR_ZAL", "KOR_ROZ",
};
constexpr std::array<std::string_view, 6> kColumnTypes = {
  "date", "datetime", "dec", "int", "time", "txt",
};
// Shared by the lists that number their codes from 1 without gaps: code n stands at position n -
// 1. The table itself does not limit a list; each reader passes its own count.
constexpr std::array<std::string_view, 20> kDigits = {
  "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12",
  "13", "14", "15", "16", "17", "18", "19", "20",
};
// Has its own table because 6 is absent: "7" is at position 5 and "8" at 6, so the n - 1 rule of
// `kDigits` breaks after "5".
constexpr std::array<std::string_view, 7> kTransportKinds = {
  "1", "2", "3", "4", "5", "7", "8",
};

// Turns the position of the first equal entry into the enum value, which is right only while the
// enumerators count up from zero in table order. The comparison is exact, with no trimming or case
// folding.
template <class E, std::size_t N>
std::optional<E> find_text(const std::array<std::string_view, N>& table, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (table[i] == text) return static_cast<E>(i);
  }
  return std::nullopt;
}

// The same lookup with the failure turned into a message that is given the rejected text.
template <class E, std::size_t N>
Expected<E, std::string> parse_text_list(const std::array<std::string_view, N>& table, std::string_view text) {
  if (auto found = find_text<E>(table, text)) return *found;
  return std::unexpected(unknown_value_message(text));
}

// A numeric list: the integer's canonical digits must be one of the first
// `count` entries of `table`.
template <class E, std::size_t N>
Expected<E, std::string> parse_numeric_list(const std::array<std::string_view, N>& table, std::size_t count,
                                                 std::string_view text) {
  // Canonical form drops leading zeros and a plus sign, so "02" is compared as "2". Text that is
  // no integer leaves with the integer parser's own message.
  auto canonical = parse_xsd_integer_value(text);
  if (!canonical) return std::unexpected(std::move(canonical.error()));
  // `count` cuts the list short and `i < N` keeps the index inside the table even if a count is
  // too large.
  for (std::size_t i = 0; i < count && i < N; ++i) {
    if (table[i] == *canonical) return static_cast<E>(i);
  }
  // Reports the text as it came in: with a count of 7, "08" fails as "8" but the message is given
  // "08".
  return std::unexpected(unknown_value_message(text));
}

}  // namespace

// These overloads index without a range check, so the argument must be a real enumerator; a number
// cast from elsewhere could read past the table. The returned views point at string literals and
// stay valid for the whole run.
std::string_view code_text(CurrencyCode c) { return kCurrencies[static_cast<std::size_t>(c)]; }
std::string_view code_text(CountryCode c) { return kCountries[static_cast<std::size_t>(c)]; }
std::string_view code_text(EuCountryCode c) { return kEuCountries[static_cast<std::size_t>(c)]; }
std::string_view code_text(VatRateCode c) { return kVatRates[static_cast<std::size_t>(c)]; }
std::string_view code_text(GtuCode c) { return kGtu[static_cast<std::size_t>(c)]; }
std::string_view code_text(ProcedureCode c) { return kProcedures[static_cast<std::size_t>(c)]; }
std::string_view code_text(OrderProcedureCode c) { return kOrderProcedures[static_cast<std::size_t>(c)]; }
std::string_view code_text(InvoiceKindCode c) { return kInvoiceKinds[static_cast<std::size_t>(c)]; }
std::string_view code_text(ColumnTypeCode c) { return kColumnTypes[static_cast<std::size_t>(c)]; }
// For enums that use the digit table, the value is one less than the printed code: value 0 gives
// "1".
std::string_view code_text(Choice12 c) { return kDigits[static_cast<std::size_t>(c)]; }
std::string_view code_text(CorrectionTypeCode c) { return kDigits[static_cast<std::size_t>(c)]; }
std::string_view code_text(OwnBankAccountCode c) { return kDigits[static_cast<std::size_t>(c)]; }
std::string_view code_text(AuthorisedPartyRoleCode c) { return kDigits[static_cast<std::size_t>(c)]; }
std::string_view code_text(TaxpayerStatusCode c) { return kDigits[static_cast<std::size_t>(c)]; }
std::string_view code_text(PaymentFormCode c) { return kDigits[static_cast<std::size_t>(c)]; }
std::string_view code_text(TransportKindCode c) { return kTransportKinds[static_cast<std::size_t>(c)]; }
std::string_view code_text(LoadKindCode c) { return kDigits[static_cast<std::size_t>(c)]; }
std::string_view code_text(ThirdPartyRoleCode c) { return kDigits[static_cast<std::size_t>(c)]; }

// The length test only saves a scan of the table; every entry has three letters, so the result is
// the same without it. It would have to go if a code of another length were added.
std::optional<CurrencyCode> parse_currency_code(std::string_view text) {
  if (text.size() != 3) return std::nullopt;
  return find_text<CurrencyCode>(kCurrencies, text);
}
std::optional<CountryCode> parse_country_code(std::string_view text) {
  if (text.size() != 2) return std::nullopt;
  return find_text<CountryCode>(kCountries, text);
}
std::optional<EuCountryCode> parse_eu_country_code(std::string_view text) {
  if (text.size() != 2) return std::nullopt;
  return find_text<EuCountryCode>(kEuCountries, text);
}
// No length test here, since the rates run from one character ("8") to five ("0 WDT").
std::optional<VatRateCode> parse_vat_rate_code(std::string_view text) { return find_text<VatRateCode>(kVatRates, text); }
std::optional<GtuCode> parse_gtu_code(std::string_view text) {
  if (text.size() != 6) return std::nullopt;
  return find_text<GtuCode>(kGtu, text);
}
std::optional<ProcedureCode> parse_procedure_code(std::string_view text) {
  return find_text<ProcedureCode>(kProcedures, text);
}
std::optional<OrderProcedureCode> parse_order_procedure_code(std::string_view text) {
  return find_text<OrderProcedureCode>(kOrderProcedures, text);
}

// This and the following readers accept the same texts as their optional counterparts where those
// exist, because they search the same tables; only the failure differs.
Expected<CurrencyCode, std::string> parse_fa3_currency_code(std::string_view text) {
  return parse_text_list<CurrencyCode>(kCurrencies, text);
}
Expected<CountryCode, std::string> parse_fa3_country_code(std::string_view text) {
  return parse_text_list<CountryCode>(kCountries, text);
}
Expected<EuCountryCode, std::string> parse_fa3_eu_country_code(std::string_view text) {
  return parse_text_list<EuCountryCode>(kEuCountries, text);
}
Expected<VatRateCode, std::string> parse_fa3_vat_rate(std::string_view text) {
  return parse_text_list<VatRateCode>(kVatRates, text);
}
Expected<GtuCode, std::string> parse_fa3_gtu(std::string_view text) {
  return parse_text_list<GtuCode>(kGtu, text);
}
Expected<ProcedureCode, std::string> parse_fa3_procedure(std::string_view text) {
  return parse_text_list<ProcedureCode>(kProcedures, text);
}
Expected<OrderProcedureCode, std::string> parse_fa3_order_procedure(std::string_view text) {
  return parse_text_list<OrderProcedureCode>(kOrderProcedures, text);
}
Expected<InvoiceKindCode, std::string> parse_fa3_invoice_kind(std::string_view text) {
  return parse_text_list<InvoiceKindCode>(kInvoiceKinds, text);
}
Expected<ColumnTypeCode, std::string> parse_fa3_column_type(std::string_view text) {
  return parse_text_list<ColumnTypeCode>(kColumnTypes, text);
}
Expected<Choice12, std::string> parse_fa3_code_1_2(std::string_view text) {
  return parse_numeric_list<Choice12>(kDigits, 2, text);
}
// Returns the position as a plain number, not the digit read: "1" gives 0 and "3" gives 2. Add one
// to get the code back.
Expected<std::uint8_t, std::string> parse_fa3_code_1_3(std::string_view text) {
  return parse_numeric_list<std::uint8_t>(kDigits, 3, text);
}
// The count is what closes the list: "5" is in the digit table but lies beyond the first 4
// entries, so it is refused.
Expected<TaxpayerStatusCode, std::string> parse_fa3_taxpayer_status(std::string_view text) {
  return parse_numeric_list<TaxpayerStatusCode>(kDigits, 4, text);
}
Expected<PaymentFormCode, std::string> parse_fa3_payment_form(std::string_view text) {
  return parse_numeric_list<PaymentFormCode>(kDigits, 7, text);
}
Expected<TransportKindCode, std::string> parse_fa3_transport_kind(std::string_view text) {
  // Here the whole table is searched, and "6" fails because it has no entry, not because of the
  // count.
  return parse_numeric_list<TransportKindCode>(kTransportKinds, kTransportKinds.size(), text);
}
Expected<LoadKindCode, std::string> parse_fa3_load_kind(std::string_view text) {
  return parse_numeric_list<LoadKindCode>(kDigits, 20, text);
}
Expected<ThirdPartyRoleCode, std::string> parse_fa3_third_party_role(std::string_view text) {
  // Roles end at 11, so "12" is refused here although the load kinds above accept it from the same
  // table.
  return parse_numeric_list<ThirdPartyRoleCode>(kDigits, 11, text);
}

}  // namespace vestrano::invoice_xml::fa3
