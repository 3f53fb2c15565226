#pragma once
// The ISO 4217 currency and ISO 3166-1 alpha-2 country code lists of the
// invoice schemas (TKodWaluty and TKodKraju), members in the schemas' order.
// Shared by the FA(3) and FA_RR readers and the FA(3) writer.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace vestrano::invoice_xml {

// <sys/param.h> defines BSD; the Bahamian dollar keeps its code here.
#pragma push_macro("BSD")
#undef BSD
enum class CurrencyCode : std::uint8_t {
  AED, AFN, ALL, AMD, ANG, AOA, ARS, AUD, AWG, AZN, BAM, BBD, BDT, BGN, BHD, BIF,
  BMD, BND, BOB, BOV, BRL, BSD, BTN, BWP, BYN, BZD, CAD, CDF, CHE, CHF, CHW, CLF,
  CLP, CNY, COP, COU, CRC, CUC, CUP, CVE, CZK, DJF, DKK, DOP, DZD, EGP, ERN, ETB,
  EUR, FJD, FKP, GBP, GEL, GGP, GHS, GIP, GMD, GNF, GTQ, GYD, HKD, HNL, HRK, HTG,
  HUF, IDR, ILS, IMP, INR, IQD, IRR, ISK, JEP, JMD, JOD, JPY, KES, KGS, KHR, KMF,
  KPW, KRW, KWD, KYD, KZT, LAK, LBP, LKR, LRD, LSL, LYD, MAD, MDL, MGA, MKD, MMK,
  MNT, MOP, MRU, MUR, MVR, MWK, MXN, MXV, MYR, MZN, NAD, NGN, NIO, NOK, NPR, NZD,
  OMR, PAB, PEN, PGK, PHP, PKR, PLN, PYG, QAR, RON, RSD, RUB, RWF, SAR, SBD, SCR,
  SDG, SEK, SGD, SHP, SLL, SOS, SRD, SSP, STN, SVC, SYP, SZL, THB, TJS, TMT, TND,
  TOP, TRY, TTD, TWD, TZS, UAH, UGX, USD, USN, UYI, UYU, UYW, UZS, VES, VND, VUV,
  WST, XAF, XAG, XAU, XBA, XBB, XBC, XBD, XCD, XCG, XDR, XOF, XPD, XPF, XPT, XSU,
  XUA, XXX, YER, ZAR, ZMW, ZWL,
};
#pragma pop_macro("BSD")

enum class CountryCode : std::uint8_t {
  AF, AX, AL, DZ, AD, AO, AI, AQ, AG, AN, SA, AR, AM, AW, AU, AT,
  AZ, BS, BH, BD, BB, BE, BZ, BJ, BM, BT, BY, BO, BQ, BA, BW, BR,
  BN, IO, BG, BF, BI, XC, CL, CN, HR, CW, CY, TD, ME, DK, DM, DO,
  DJ, EG, EC, ER, EE, ET, FK, FJ, PH, FI, FR, TF, GA, GM, GH, GI,
  GR, GD, GL, GE, GU, GG, GY, GF, GP, GT, GN, GQ, GW, HT, ES, HN,
  HK, IN, ID, IQ, IR, IE, IS, IL, JM, JP, YE, JE, JO, KY, KH, CM,
  CA, QA, KZ, KE, KG, KI, CO, KM, CG, CD, KP, XK, CR, CU, KW, LA,
  LS, LB, LR, LY, LI, LT, LV, LU, MK, MG, YT, MO, MW, MV, MY, ML,
  MT, MP, MA, MQ, MR, MU, MX, XL, FM, UM, MD, MC, MN, MS, MZ, MM,
  NA, NR, NP, NL, DE, NE, NG, NI, NU, NF, NO, NC, NZ, PS, OM, PK,
  PW, PA, PG, PY, PE, PN, PF, PL, GS, PT, PR, CF, CZ, KR, ZA, RE,
  RU, RO, RW, EH, BL, KN, LC, MF, VC, SV, WS, AS, SM, SN, RS, SC,
  SL, SG, SK, SI, SO, LK, PM, US, SZ, SD, SS, SR, SJ, SH, SY, CH,
  SE, TJ, TH, TW, TZ, TG, TK, TO, TT, TN, TR, TM, TV, UG, UA, UY,
  UZ, VU, WF, VA, HU, VE, GB, VN, IT, TL, CI, BV, CX, IM, SX, CK,
  VI, VG, HM, CC, MH, FO, SB, ST, TC, ZM, CV, ZW, AE, XI,
};

inline constexpr std::size_t kCurrencyCodeCount = 182;
inline constexpr std::size_t kCountryCodeCount = 254;

// The four-valued code of StatusInfoPodatnika (and FA_RR TypKorekty): 1 to 4.
enum class TaxpayerStatusCode : std::uint8_t { Code1 = 1, Code2, Code3, Code4 };

// The code's text ("PLN", "PL").
std::string_view currency_code_as_str(CurrencyCode code);
std::string_view country_code_as_str(CountryCode code);

// Exactly one of the codes, byte for byte; else "nieznana wartość „{}”".
std::expected<CurrencyCode, std::string> parse_currency_code(std::string_view text);
std::expected<CountryCode, std::string> parse_country_code(std::string_view text);
// An xs:integer whose canonical form is 1, 2, 3 or 4; a text that is no
// integer gives the integer message, another number "nieznana wartość „{}”".
std::expected<TaxpayerStatusCode, std::string> parse_taxpayer_status_code(std::string_view text);

}  // namespace vestrano::invoice_xml
