#pragma once
// Code lists of the FA(3) invoice: every coded value of the document is one
// of these enumerations. The enumerator order is the order of the schema's
// list; the text of a member is what crosses every boundary (XML, drafts,
// previews). Parsing is the exact, byte-for-byte inverse of the text table.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/expected.hpp"

namespace vestrano::invoice_xml::fa3 {

// ISO 4217 based currency list of FA(3) documents (182 codes).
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

// ISO 3166-1 based country list of FA(3) documents (254 codes, in the
// schema's order, which is not alphabetical by code).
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

// EU member-state prefixes of VAT numbers: Greece is EL, Northern Ireland XI.
enum class EuCountryCode : std::uint8_t {
  AT, BE, BG, CY, CZ, DK, EE, FI, FR, DE, EL, HR, HU, IE, IT, LV, LT, LU, MT, NL, PL, PT, RO, SK, SI, ES, SE, XI,
};

// P_12 / P_12Z: "23", "22", "8", "7", "5", "4", "3", "0 KR", "0 WDT", "0 EX", "zw", "oo", "np I", "np II".
enum class VatRateCode : std::uint8_t {
  R23, R22, R8, R7, R5, R4, R3, ZeroKr, ZeroWdt, ZeroEx, Zw, Oo, NpI, NpII,
};

// GTU / GTUZ: GTU_01 .. GTU_13.
enum class GtuCode : std::uint8_t {
  GTU_01, GTU_02, GTU_03, GTU_04, GTU_05, GTU_06, GTU_07, GTU_08, GTU_09, GTU_10, GTU_11, GTU_12, GTU_13,
};

// Procedura of an invoice line.
enum class ProcedureCode : std::uint8_t {
  WSTO_EE, IED, TT_D, I_42, I_63, B_SPV, B_SPV_DOSTAWA, B_MPV_PROWIZJA,
};

// ProceduraZ of an order line: the procedure list without I_42 and I_63.
enum class OrderProcedureCode : std::uint8_t {
  WSTO_EE, IED, TT_D, B_SPV, B_SPV_DOSTAWA, B_MPV_PROWIZJA,
};

// RodzajFaktury.
enum class InvoiceKindCode : std::uint8_t { VAT, KOR, ZAL, ROZ, UPR, KOR_ZAL, KOR_ROZ };

// Attribute Typ of an attachment table column.
enum class ColumnTypeCode : std::uint8_t { Date, DateTime, Dec, Int, Time, Txt };

// Two-valued markers (JST, GV, P_16 ... ): the first member is written "1", the second "2".
enum class Choice12 : std::uint8_t { First, Second };

// TypKorekty: codes 1..3.
enum class CorrectionTypeCode : std::uint8_t { C1, C2, C3 };
// RachunekWlasnyBanku: codes 1..3.
enum class OwnBankAccountCode : std::uint8_t { C1, C2, C3 };
// RolaPU: codes 1..3.
enum class AuthorisedPartyRoleCode : std::uint8_t { C1, C2, C3 };
// StatusInfoPodatnika: 1 liquidation, 2 restructuring, 3 bankruptcy, 4 inheritance.
enum class TaxpayerStatusCode : std::uint8_t { Liquidation, Restructuring, Bankruptcy, Inheritance };
// FormaPlatnosci: 1 cash, 2 card, 3 voucher, 4 cheque, 5 credit, 6 transfer, 7 mobile.
enum class PaymentFormCode : std::uint8_t { Cash, Card, Voucher, Cheque, Credit, Transfer, Mobile };
// RodzajTransportu: codes 1, 2, 3, 4, 5, 7, 8 (there is no 6).
enum class TransportKindCode : std::uint8_t { C1, C2, C3, C4, C5, C7, C8 };
// OpisLadunku: codes 1..20.
enum class LoadKindCode : std::uint8_t {
  C1, C2, C3, C4, C5, C6, C7, C8, C9, C10, C11, C12, C13, C14, C15, C16, C17, C18, C19, C20,
};
// Rola of Podmiot3: codes 1..11.
enum class ThirdPartyRoleCode : std::uint8_t {
  Factor, Recipient, OriginalEntity, AdditionalBuyer, InvoiceIssuer, Payer, JstIssuer, JstRecipient,
  VatGroupIssuer, VatGroupRecipient, Employee,
};

// Text of a member (a table lookup; total over each enumeration).
std::string_view code_text(CurrencyCode c);
std::string_view code_text(CountryCode c);
std::string_view code_text(EuCountryCode c);
std::string_view code_text(VatRateCode c);
std::string_view code_text(GtuCode c);
std::string_view code_text(ProcedureCode c);
std::string_view code_text(OrderProcedureCode c);
std::string_view code_text(InvoiceKindCode c);
std::string_view code_text(ColumnTypeCode c);
std::string_view code_text(Choice12 c);
std::string_view code_text(CorrectionTypeCode c);
std::string_view code_text(OwnBankAccountCode c);
std::string_view code_text(AuthorisedPartyRoleCode c);
std::string_view code_text(TaxpayerStatusCode c);
std::string_view code_text(PaymentFormCode c);
std::string_view code_text(TransportKindCode c);
std::string_view code_text(LoadKindCode c);
std::string_view code_text(ThirdPartyRoleCode c);

inline std::string_view currency_code_as_str(CurrencyCode c) { return code_text(c); }
inline std::string_view country_code_as_str(CountryCode c) { return code_text(c); }

// Exact-match parsers of the text lists: no trimming, no case folding; the
// empty result lets the caller report its own message.
std::optional<CurrencyCode> parse_currency_code(std::string_view text);
std::optional<CountryCode> parse_country_code(std::string_view text);
std::optional<EuCountryCode> parse_eu_country_code(std::string_view text);
std::optional<VatRateCode> parse_vat_rate_code(std::string_view text);
std::optional<GtuCode> parse_gtu_code(std::string_view text);
std::optional<ProcedureCode> parse_procedure_code(std::string_view text);
std::optional<OrderProcedureCode> parse_order_procedure_code(std::string_view text);

// Parsers used when reading a document: the member, or the Polish message of
// the failure. Text lists match byte for byte; numeric lists read the text as
// an integer first, so leading zeros and a plus sign do not matter.
Expected<CurrencyCode, std::string> parse_fa3_currency_code(std::string_view text);
Expected<CountryCode, std::string> parse_fa3_country_code(std::string_view text);
Expected<EuCountryCode, std::string> parse_fa3_eu_country_code(std::string_view text);
Expected<VatRateCode, std::string> parse_fa3_vat_rate(std::string_view text);
Expected<GtuCode, std::string> parse_fa3_gtu(std::string_view text);
Expected<ProcedureCode, std::string> parse_fa3_procedure(std::string_view text);
Expected<OrderProcedureCode, std::string> parse_fa3_order_procedure(std::string_view text);
Expected<InvoiceKindCode, std::string> parse_fa3_invoice_kind(std::string_view text);
Expected<ColumnTypeCode, std::string> parse_fa3_column_type(std::string_view text);
Expected<Choice12, std::string> parse_fa3_code_1_2(std::string_view text);
// The three lists of codes 1..3 share one routine; the caller converts.
Expected<std::uint8_t, std::string> parse_fa3_code_1_3(std::string_view text);
Expected<TaxpayerStatusCode, std::string> parse_fa3_taxpayer_status(std::string_view text);
Expected<PaymentFormCode, std::string> parse_fa3_payment_form(std::string_view text);
Expected<TransportKindCode, std::string> parse_fa3_transport_kind(std::string_view text);
Expected<LoadKindCode, std::string> parse_fa3_load_kind(std::string_view text);
Expected<ThirdPartyRoleCode, std::string> parse_fa3_third_party_role(std::string_view text);

}  // namespace vestrano::invoice_xml::fa3
