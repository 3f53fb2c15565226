// The text writer (indentation, escaping, prefixes) and the value checks
// every written FA(3) value passes.
#include "invoice_xml/fa3/xml_writer.hpp"

#include <gtest/gtest.h>

#include "invoice_xml/fa3/fa3_facets.hpp"
#include "param_names.hpp"

namespace vestrano::invoice_xml::fa3 {
namespace {

// Escapes into a fresh writer, so the output holds nothing but the escaped text. The bool picks
// the attribute rules when true and the element text rules when false.
std::string escaped(std::string_view text, bool attribute_mode) {
  XmlWriter writer;
  write_escaped_text(writer, text, attribute_mode);
  return writer.output;
}

TEST(XmlWriter, EscapesTextAndAttributes) {
  // In element text the tab, newline and double quote stay as they are. The carriage return must
  // become a reference, because an XML parser turns a literal one into a newline and the value
  // would not survive a round trip.
  EXPECT_EQ(escaped("a&b<c>d\re\"f'g\th\ni", false), "a&amp;b&lt;c&gt;d&#xD;e\"f'g\th\ni");
  // Attributes need three more replacements: the quote would end the value, and a parser turns a
  // literal tab or newline into a space. The apostrophe stays, since values are delimited by
  // double quotes.
  EXPECT_EQ(escaped("a&b<c>d\re\"f'g\th\ni", true), "a&amp;b&lt;c&gt;d&#xD;e&quot;f'g&#x9;h&#xA;i");
  EXPECT_EQ(escaped("zażółć", false), "zażółć");
}

TEST(XmlWriter, IndentsStartTagsAndKeepsTextOnOneLine) {
  XmlWriter writer;
  // The empty prefix makes urn:a the default namespace, so its elements are written without a
  // prefix. The binding only steers the naming; the xmlns attribute on the root is passed by hand.
  writer.document_bindings.push_back({"urn:a", ""});
  write_element_start(writer, "urn:a", "r", {{"xmlns", "urn:a"}});
  write_element_start(writer, "urn:a", "c");
  write_element_text(writer, "x");
  write_element_end(writer);
  write_element_start(writer, "urn:a", "empty");
  write_element_text(writer, "");
  write_element_end(writer);
  write_element_start(writer, "urn:a", "none");
  write_element_end(writer);
  write_element_end(writer);
  write_element_end(writer);  // nothing open: no effect
  // A newline precedes every start tag, the root's included. An end tag gets its own line only
  // after child elements, so no whitespace slips into the value x.
  EXPECT_EQ(writer.output, "\n<r xmlns=\"urn:a\">\n  <c>x</c>\n  <empty></empty>\n  <none/>\n</r>");
}

TEST(XmlWriter, UnboundNamespacesGetGeneratedPrefixes) {
  XmlWriter writer;
  writer.document_bindings.push_back({"urn:a", ""});
  write_element_start(writer, "urn:a", "r", {{"xmlns", "urn:a"}});
  // No binding exists for urn:x, so the writer makes up ns1 and declares it on this element. The
  // nested element finds it in scope and reuses it without a second declaration; the later urn:y
  // gets ns2, as the number is not reused once ns1 is closed.
  write_element_start(writer, "urn:x", "one");
  write_element_start(writer, "urn:x", "inner");
  write_element_end(writer);
  write_element_end(writer);
  write_element_start(writer, "urn:y", "two");
  write_element_end(writer);
  write_element_start(writer, "", "plain");
  write_element_end(writer);
  write_element_end(writer);
  EXPECT_EQ(writer.output,
            "\n<r xmlns=\"urn:a\">\n  <ns1:one xmlns:ns1=\"urn:x\">\n    <ns1:inner/>\n  </ns1:one>\n"
            "  <ns2:two xmlns:ns2=\"urn:y\"/>\n  <plain/>\n</r>");
}

TEST(XmlChars, RefusesCharactersXmlDoesNotAllow) {
  EXPECT_TRUE(check_xml_chars("a\tb\nc\rd ż \U0001F600").has_value());
  EXPECT_EQ(check_xml_chars("a\x01").error().message, "niedozwolony w XML znak U+0001");
  // These bytes are well-formed UTF-8 for U+FFFE, so the refusal comes from the XML character
  // rules and not from decoding.
  EXPECT_EQ(check_xml_chars("\xEF\xBF\xBE").error().message, "niedozwolony w XML znak U+FFFE");
  // An encoded surrogate is reported by its code point, unlike the cut-off sequence below, where
  // 0xC3 announces a second byte that never comes.
  EXPECT_EQ(check_xml_chars("\xED\xA0\x80").error().message, "niedozwolony w XML znak U+D800");
  EXPECT_EQ(check_xml_chars("a\xC3").error().message, "niepoprawna sekwencja UTF-8");
}

// The facets are held by pointer, so a case may only point at objects that outlive the test run,
// such as namespace-scope constants.
struct FacetCase {
  const char* value;
  const XsdFacets* facets;
  const char* message;  // empty: valid
};

class Facets : public ::testing::TestWithParam<FacetCase> {};

// A valid value yields no message, which value_or turns into the empty string, so one comparison
// serves both good and bad rows.
TEST_P(Facets, ValidateFirstBrokenFacet) {
  const auto& c = GetParam();
  const auto message = validate_facets(c.value, *c.facets);
  EXPECT_EQ(message.value_or(""), c.message) << c.value;
}

// An empty value under FA3_TEXT_256 gets its own wording; a minimum of 3 is used here to reach the
// general message with both counts.
constexpr XsdFacets kMin3{.min_length = 3};

// Only the first broken facet is reported, so some rows fix the order. 1234567890 also exceeds
// 100, yet the digit count is reported; 100.000001 has 9 digits and 6 places, passes both counts
// and fails on the maximum. For line numbers -1 breaks the inclusive bound 0 first, and 0 only the
// exclusive one. Patterns see the text and not the number, so 10.000 fails for its third decimal.
// Date limits are inclusive on both ends.
INSTANTIATE_TEST_SUITE_P(
    Fa3, Facets,
    ::testing::Values(
        FacetCase{"", &FA3_TEXT_256, "wartość nie może być pusta"},
        FacetCase{"", &kMin3, "wartość ma 0 znaków, a musi mieć co najmniej 3"},
        FacetCase{"żółć", &FA3_TEXT_16, ""},  // characters, not bytes
        FacetCase{"12345678901234567", &FA3_TEXT_16, "wartość ma 17 znaków, a może mieć najwyżej 16"},
        FacetCase{"1.5", &FA3_AMOUNT, ""}, FacetCase{"-0", &FA3_AMOUNT, ""},
        FacetCase{"1.555", &FA3_AMOUNT, "wartość „1.555” nie pasuje do wzorca -?([1-9]\\d{0,15}|0)(\\.\\d{1,2})?"},
        FacetCase{"01", &FA3_AMOUNT, "wartość „01” nie pasuje do wzorca -?([1-9]\\d{0,15}|0)(\\.\\d{1,2})?"},
        FacetCase{"10.000", &FA3_AMOUNT, "wartość „10.000” nie pasuje do wzorca -?([1-9]\\d{0,15}|0)(\\.\\d{1,2})?"},
        FacetCase{"1.1234567", &FA3_DECIMAL_6,
                  "wartość „1.1234567” nie pasuje do wzorca -?([1-9]\\d{0,15}|0)(\\.\\d{1,6})?"},
        FacetCase{"0.12345678", &FA3_DECIMAL_8, ""},
        FacetCase{"100", &FA3_PERCENT, ""},
        FacetCase{"100.000001", &FA3_PERCENT, "wartość „100.000001” jest większa niż 100"},
        FacetCase{"-1", &FA3_PERCENT, "wartość „-1” jest mniejsza niż 0"},
        FacetCase{"0.0000001", &FA3_PERCENT, "liczba „0.0000001” ma 7 miejsc po przecinku, a może mieć najwyżej 6"},
        FacetCase{"1234567890", &FA3_PERCENT, "liczba „1234567890” ma 10 cyfr, a może mieć najwyżej 9"},
        FacetCase{"0", &FA3_LINE_NUMBER, "wartość „0” musi być większa niż 0"},
        FacetCase{"-1", &FA3_LINE_NUMBER, "wartość „-1” jest mniejsza niż 0"},
        FacetCase{"1", &FA3_LINE_NUMBER, ""},
        FacetCase{"2050-01-01", &FA3_DATE, ""}, FacetCase{"2006-01-01", &FA3_DATE, ""},
        FacetCase{"2050-01-02", &FA3_DATE, "wartość „2050-01-02” jest większa niż 2050-01-01"},
        FacetCase{"2005-12-31", &FA3_DATE, "wartość „2005-12-31” jest mniejsza niż 2006-01-01"},
        FacetCase{"2016-06-30", &FA3_DATE_2016, "wartość „2016-06-30” jest mniejsza niż 2016-07-01"},
        FacetCase{"1989-12-31", &FA3_DATE_1990, "wartość „1989-12-31” jest mniejsza niż 1990-01-01"},
        FacetCase{" 5252248481", &FA3_NIP,
                  "wartość „ 5252248481” nie pasuje do wzorca [1-9]((\\d[1-9])|([1-9]\\d))\\d{7}"},
        FacetCase{"123456789", &FA3_REGON, ""}, FacetCase{"12345678901234", &FA3_REGON, ""},
        FacetCase{"1234567890", &FA3_REGON, "wartość „1234567890” nie pasuje do wzorca \\d{9} | \\d{14}"},
        FacetCase{"0000123456", &FA3_KRS, ""},
        FacetCase{"1234567890", &FA3_BDO, "wartość ma 10 znaków, a może mieć najwyżej 9"},
        FacetCase{"123456789", &FA3_BANK_ACCOUNT, "wartość ma 9 znaków, a musi mieć co najmniej 10"},
        FacetCase{"PL611090101400000712198128740000000", &FA3_BANK_ACCOUNT,
                  "wartość ma 35 znaków, a może mieć najwyżej 34"},
        FacetCase{"a@b", &FA3_EMAIL, ""},
        FacetCase{"ab@", &FA3_EMAIL, "wartość „ab@” nie pasuje do wzorca (.)+@(.)+"},
        FacetCase{"", &FA3_TEXT_0_256, ""}),
    [](const ::testing::TestParamInfo<FacetCase>& info) { return ::vestrano::testing::case_name(info.index, info.param.value); });

TEST(Pipeline, NormalisesWhitespaceBeforeChecking) {
  // Whitespace treatment belongs to the type: this one trims the ends and collapses inner runs,
  // the next swaps each tab for a space but keeps length and ends, and FA3_TEXT_3500 keeps the
  // text untouched.
  EXPECT_EQ(prepare_fa3_simple_value("  Jan \n Kowalski ", FA3_TEXT_512).value(), "Jan Kowalski");
  EXPECT_EQ(prepare_fa3_simple_value(" a\tb ", FA3_TEXT_50_REPLACE).value(), " a b ");
  EXPECT_EQ(prepare_fa3_simple_value("\n", FA3_TEXT_3500).value(), "\n");
  // Normalising has to come before the checks: three spaces would pass a length check as they
  // stand, but collapse to nothing and are refused as empty.
  const auto empty = prepare_fa3_simple_value("   ", FA3_TEXT_256);
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().message, "wartość nie może być pusta");
  // A value check does not know where its value sits in the document, so path and line stay unset.
  EXPECT_TRUE(empty.error().path.empty());
  EXPECT_FALSE(empty.error().line.has_value());
  EXPECT_EQ(prepare_fa3_simple_value("", FA3_TEXT_3500).error().message, "wartość nie może być pusta");
  EXPECT_EQ(prepare_fa3_simple_value(std::string(3501, 'x'), FA3_TEXT_3500).error().message,
            "wartość ma 3501 znaków, a może mieć najwyżej 3500");
}

TEST(Occurs, BoundsAndPath) {
  EXPECT_TRUE(check_occurs("X", 0, 0, 3).has_value());
  // Without a maximum, any count at or above the minimum passes.
  EXPECT_TRUE(check_occurs("X", 10001, 0, std::nullopt).has_value());
  const auto low = check_occurs("BlokDanych", 0, 1, 1000);
  EXPECT_EQ(low.error().message, "wymagane co najmniej 1 wystąpień, jest 0");
  // Unlike the value checks, this one knows the element name and puts it into the path, while the
  // message holds only the limit and the count.
  EXPECT_EQ(low.error().path, std::vector<std::string>{"BlokDanych"});
  EXPECT_EQ(check_occurs("FaWiersz", 10001, 0, 10000).error().message,
            "dozwolone najwyżej 10000 wystąpień, jest 10001");
}

}  // namespace
}  // namespace vestrano::invoice_xml::fa3
