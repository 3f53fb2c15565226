/*
 * Checks the FA(3) code tables in both directions, from enum member to text and from text back to
 * member. A templated helper walks an enum by index and feeds each text to the matching parser,
 * while literal cases pin what a round trip cannot see: spelling, near misses and the exact Polish
 * error messages. The tests share no state and can run in any order.
 */
#include "invoice_xml/fa3/fa3_codes.hpp"

#include <gtest/gtest.h>

#include <set>

namespace vestrano::invoice_xml::fa3 {
namespace {

// Every member's text parses back to that member, and the texts are distinct.
template <class E, class Parse>
void expect_round_trip(std::size_t count, Parse parse) {
  // Holds views, not copies, so the characters behind code_text must stay valid until the loop
  // ends.
  std::set<std::string_view> seen;
  for (std::size_t i = 0; i < count; ++i) {
    // Relies on enumerators running from 0 to count - 1 without gaps; a count left too low after
    // adding a member would silently skip the last ones.
    const auto member = static_cast<E>(i);
    const std::string_view text = code_text(member);
    EXPECT_TRUE(seen.insert(text).second) << text;
    const auto parsed = parse(text);
    // Must be fatal, because the next line dereferences the result. It leaves only this helper, so
    // the caller goes on to the next enum.
    ASSERT_TRUE(parsed.has_value()) << text;
    EXPECT_EQ(*parsed, member) << text;
  }
}

TEST(Fa3Codes, EveryMemberRoundTrips) {
  expect_round_trip<CurrencyCode>(182, parse_currency_code);
  expect_round_trip<CountryCode>(254, parse_country_code);
  expect_round_trip<EuCountryCode>(28, parse_eu_country_code);
  expect_round_trip<VatRateCode>(14, parse_vat_rate_code);
  expect_round_trip<GtuCode>(13, parse_gtu_code);
  expect_round_trip<ProcedureCode>(8, parse_procedure_code);
  expect_round_trip<OrderProcedureCode>(6, parse_order_procedure_code);
  expect_round_trip<InvoiceKindCode>(7, parse_fa3_invoice_kind);
  expect_round_trip<ColumnTypeCode>(6, parse_fa3_column_type);
  expect_round_trip<Choice12>(2, parse_fa3_code_1_2);
  expect_round_trip<TaxpayerStatusCode>(4, parse_fa3_taxpayer_status);
  expect_round_trip<PaymentFormCode>(7, parse_fa3_payment_form);
  expect_round_trip<TransportKindCode>(7, parse_fa3_transport_kind);
  expect_round_trip<LoadKindCode>(20, parse_fa3_load_kind);
  expect_round_trip<ThirdPartyRoleCode>(11, parse_fa3_third_party_role);
  // A round trip still passes if two members swap texts consistently, so a few spellings are fixed
  // literally.
  EXPECT_EQ(code_text(CurrencyCode::ZWL), "ZWL");
  EXPECT_EQ(code_text(CountryCode::XI), "XI");
  EXPECT_EQ(code_text(CountryCode::AF), "AF");
}

TEST(Fa3Codes, ExactMatchOnly) {
  EXPECT_EQ(parse_currency_code("EUR"), CurrencyCode::EUR);
  for (const char* text : {"eur", "EUR ", "EURO", " PLN", "pln", "SLE", "VED"}) {
    EXPECT_FALSE(parse_currency_code(text).has_value()) << text;
  }
  EXPECT_TRUE(parse_currency_code("GGP").has_value());
  EXPECT_TRUE(parse_country_code("XK").has_value());
  EXPECT_TRUE(parse_country_code("XI").has_value());
  EXPECT_TRUE(parse_country_code("GR").has_value());
  // Greece is GR in the country list but EL in the EU list, so the two parsers are not
  // interchangeable.
  EXPECT_FALSE(parse_country_code("EL").has_value());
  EXPECT_EQ(parse_eu_country_code("EL"), EuCountryCode::EL);
  EXPECT_EQ(parse_eu_country_code("XI"), EuCountryCode::XI);
  EXPECT_FALSE(parse_eu_country_code("GR").has_value());
  EXPECT_EQ(parse_vat_rate_code("0 WDT"), VatRateCode::ZeroWdt);
  EXPECT_FALSE(parse_vat_rate_code("0WDT").has_value());
  EXPECT_FALSE(parse_vat_rate_code("0 wdt").has_value());
  EXPECT_EQ(parse_vat_rate_code("np II"), VatRateCode::NpII);
  EXPECT_EQ(parse_vat_rate_code("np I"), VatRateCode::NpI);
  EXPECT_FALSE(parse_gtu_code("GTU_1").has_value());
  EXPECT_FALSE(parse_gtu_code("GTU_14").has_value());
  EXPECT_EQ(parse_gtu_code("GTU_13"), GtuCode::GTU_13);
  EXPECT_FALSE(parse_order_procedure_code("I_42").has_value());
  EXPECT_EQ(parse_procedure_code("I_42"), ProcedureCode::I_42);
}

TEST(Fa3Codes, ReaderMessages) {
  EXPECT_EQ(parse_fa3_currency_code("pln").error(), "nieznana wartość „pln”");
  // Transport codes have a gap: 6 is rejected while 8 is valid, so the number cannot serve as an
  // index.
  EXPECT_EQ(parse_fa3_transport_kind("6").error(), "nieznana wartość „6”");
  EXPECT_EQ(parse_fa3_transport_kind("8"), TransportKindCode::C8);
  // Numeric codes compare by value, so leading zeros and a plus sign are accepted.
  EXPECT_EQ(parse_fa3_payment_form("007"), PaymentFormCode::Mobile);
  EXPECT_EQ(parse_fa3_code_1_2("+1"), Choice12::First);
  EXPECT_EQ(parse_fa3_code_1_2("1.0").error(), "„1.0” nie jest liczbą całkowitą");
  EXPECT_EQ(parse_fa3_code_1_2("-1").error(), "nieznana wartość „-1”");
  // Reads as 12, beyond the 11 roles, yet the message quotes the input with its zero.
  EXPECT_EQ(parse_fa3_third_party_role("012").error(), "nieznana wartość „012”");
  EXPECT_EQ(parse_fa3_third_party_role("+11"), ThirdPartyRoleCode::Employee);
  EXPECT_EQ(parse_fa3_third_party_role("").error(), "„” nie jest liczbą całkowitą");
  EXPECT_EQ(parse_fa3_code_1_3("4").error(), "nieznana wartość „4”");
  EXPECT_EQ(parse_fa3_column_type("dec ").error(), "nieznana wartość „dec ”");
}

}  // namespace
}  // namespace vestrano::invoice_xml::fa3
