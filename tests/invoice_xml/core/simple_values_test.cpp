/*
 * Pins down how simple XML Schema values are read from text: white space, decimals, integers,
 * booleans, dates, date-times and fixed values. Some tests hand bare strings to the parsers, which
 * report a failure as a plain string; others turn a snippet into an element first and call the
 * element readers, whose errors carry a message and a line. The element route also covers white
 * space collapsing and stray child elements. Where an error text is checked, it is compared in
 * full, so rewording a message means changing the expectation here.
 */
#include "invoice_xml/core/simple_values.hpp"

#include <gtest/gtest.h>

namespace vestrano::invoice_xml {
namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::year;

// A snippet that does not parse is recorded as a failure, but the caller still gets an empty
// element and runs on. An ASSERT macro cannot be used here, since it returns without a value.
XmlElement element(std::string_view text) {
  auto root = read_xml_document(text);
  EXPECT_TRUE(root.has_value()) << (root ? "" : root.error().to_string());
  return root ? std::move(*root) : XmlElement{};
}

TEST(Whitespace, Modes) {
  using enum XmlWhitespaceMode;
  EXPECT_EQ(normalize_xsd_whitespace(Preserve, " a\t b\n"), " a\t b\n");
  // Replace swaps characters one for one and never shortens the text: the tab and the space after
  // it give two spaces, and so do the CR and LF at the end.
  EXPECT_EQ(normalize_xsd_whitespace(Replace, " a\t b\r\n"), " a  b  ");
  EXPECT_EQ(normalize_xsd_whitespace(Collapse, " \t a \n\n b  "), "a b");
  EXPECT_EQ(normalize_xsd_whitespace(Collapse, "a\u00A0b"), "a\u00A0b");  // a no-break space stays
  std::string storage;
  const std::string_view same = "a b";
  // Equal data pointers show that text needing no change comes back as a view of the input instead
  // of a copy in storage. The result may therefore depend on the lifetime of either argument.
  EXPECT_EQ(normalize_xsd_whitespace(Collapse, same, storage).data(), same.data());
  EXPECT_EQ(normalize_xsd_whitespace(Replace, same, storage).data(), same.data());
}

TEST(Decimals, LexicalForms) {
  // Digits on one side of the point are enough, and a sign and leading zeros are allowed.
  for (const std::string_view good : {"5.", ".5", "+5", "-0.0", "-0012.50", "0"}) {
    EXPECT_TRUE(parse_xsd_decimal(good).has_value()) << good;
  }
  // The bare parser does not trim, so the leading space in " 1" is already an error.
  for (const std::string_view bad : {"", ".", "-", "1e3", "1,5", " 1", "1 000,50", "+-1", "1.2.3"}) {
    auto r = parse_xsd_decimal(bad);
    ASSERT_FALSE(r.has_value()) << bad;
    EXPECT_EQ(r.error(), "„" + std::string(bad) + "” nie jest liczbą dziesiętną");
  }
  const auto v = parse_xsd_decimal("-0012.50");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->text, "-0012.50");
  // The value drops leading zeros but keeps its scale, giving -12.50 and not -12.5, while the text
  // member stays exactly as written.
  EXPECT_EQ(v->value.to_string(), "-12.50");
  // Forty nines are well formed as a decimal, so the refusal comes from the precision limit and
  // has a message of its own.
  const std::string huge(40, '9');
  EXPECT_EQ(parse_xsd_decimal(huge).error(), "„" + huge + "” nie mieści się w precyzji liczby dziesiętnej");
}

TEST(Decimals, ReadFromElement) {
  auto spaced = read_simple_decimal_value(element("<P_11>  1 000,50 </P_11>"), XsdFacets{});
  ASSERT_FALSE(spaced.has_value());
  // The outer spaces are gone from the quoted value, which shows that collapsing comes before
  // parsing. The inner space survives it and makes the number invalid.
  EXPECT_EQ(spaced.error().message, "„1 000,50” nie jest liczbą dziesiętną");
  EXPECT_EQ(spaced.error().line, 1U);
  auto child = read_simple_decimal_value(element("<K>\n<x/></K>"), XsdFacets{});
  ASSERT_FALSE(child.has_value());
  EXPECT_EQ(child.error().message, "niedozwolony element x w wartości prostej");
  EXPECT_EQ(child.error().line, 2U);
  auto comment = read_simple_decimal_value(element("<K>1<!-- c -->2.5</K>"), XsdFacets{});
  ASSERT_TRUE(comment.has_value());
  // A comment does not end the value: the pieces 1 and 2.5 are joined before parsing and read as
  // 12.5.
  EXPECT_EQ(comment->text, "12.5");
}

TEST(Integers, CanonicalAndRange) {
  EXPECT_EQ(parse_xsd_integer_value("+007"), "7");
  EXPECT_EQ(parse_xsd_integer_value("-0"), "0");
  EXPECT_EQ(parse_xsd_integer_value("-010"), "-10");
  // The value is whole, yet the integer form allows no decimal point, so the test is on the
  // spelling and not on the number.
  EXPECT_EQ(parse_xsd_integer_value("7.0").error(), "„7.0” nie jest liczbą całkowitą");
  EXPECT_FALSE(parse_xsd_integer_value("+").has_value());
  EXPECT_EQ(parse_xsd_long("+007"), 7);
  EXPECT_EQ(parse_xsd_long("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(parse_xsd_long("-9223372036854775808"), INT64_MIN);
  // One above INT64_MAX. The digits are fine, so the message speaks of the range and not of a
  // malformed integer.
  EXPECT_EQ(parse_xsd_long("9223372036854775808").error(),
            "liczba całkowita „9223372036854775808” poza zakresem");
  // Leading zeros must not count towards the range, although this text has more digits than
  // INT64_MAX.
  EXPECT_EQ(parse_xsd_long("00000000000000000000000001"), 1);
}

TEST(Booleans, FourWords) {
  EXPECT_EQ(read_simple_boolean_value(element("<b> true </b>")), CodecResult<bool>(true));
  EXPECT_EQ(read_simple_boolean_value(element("<b>0</b>")), CodecResult<bool>(false));
  EXPECT_FALSE(read_simple_boolean_value(element("<b>TRUE</b>")).has_value());
  EXPECT_FALSE(read_simple_boolean_value(element("<b>yes</b>")).has_value());
}

TEST(Dates, CalendarAndZone) {
  const std::chrono::year_month_day leap = year{2024} / month{2} / day{29};
  EXPECT_EQ(parse_xsd_date("2024-02-29"), XmlDate(leap));
  // The zone is kept, and written back as read.
  for (const auto& [text, zone] : std::vector<std::pair<std::string, int>>{
           {"2024-02-29Z", 0}, {"2024-02-29+01:00", 60}, {"2024-02-29-14:00", -840}, {"2024-02-29+05:45", 345}}) {
    SCOPED_TRACE(text);
    const auto date = parse_xsd_date(text);
    ASSERT_TRUE(date.has_value());
    // The zone is held as minutes from UTC: +05:45 gives 5 * 60 + 45 = 345, and -14:00 gives -840.
    EXPECT_EQ(*date, XmlDate(leap, static_cast<std::int16_t>(zone)));
    EXPECT_EQ(format_xsd_date(*date), text);
  }
  // Z means an offset of zero, which is a different value from having no zone at all.
  EXPECT_NE(parse_xsd_date("2024-02-29Z"), parse_xsd_date("2024-02-29"));
  // The offset ends at 14:00 exactly, so +14:30 fails as well as +15:00, and offset minutes stop
  // at 59.
  for (const std::string_view bad : {"2025-02-29", "2024-02-29+1:00", "2024-2-29", "2024-02-30", "24-02-29",
                                     "2024-02-29T00:00:00", "2024-13-01", "", "2024-02-29+14:30",
                                     "2024-02-29+15:00", "2024-02-29+01:60"}) {
    auto r = parse_xsd_date(bad);
    ASSERT_FALSE(r.has_value()) << bad;
    EXPECT_EQ(r.error(), "„" + std::string(bad) + "” nie jest datą RRRR-MM-DD");
  }
  EXPECT_EQ(read_simple_date_value(element("<d> 2024-02-29 </d>")), CodecResult<XmlDate>(leap));
}

TEST(DateTimes, AcceptedForms) {
  // Hour 24 is taken as the end of the day, also with a fraction made of zeros. The result is the
  // input text itself, not a normalised form.
  for (const std::string_view good :
       {"2025-06-30T10:15:00", "2025-06-30T10:15:00.5Z", "2025-06-30T10:15:00+02:00", "2026-02-01T00:00:00.123456Z",
        "2025-06-30T24:00:00Z", "2025-06-30T24:00:00.000", "2025-06-30T10:15:00+14:00"}) {
    EXPECT_EQ(parse_xsd_datetime(good), good);
  }
  // Hour 24 fails as soon as a second or a fraction is not zero. The letters T and Z must be upper
  // case, and a point needs digits after it.
  for (const std::string_view bad :
       {"2025-06-30 10:15:00Z", "2025-06-30T10:15", "2025-06-31T10:15:00", "2025-06-30t10:15:00Z",
        "2025-06-30T24:00:01Z", "2025-06-30T24:00:00.5", "2025-06-30T25:00:00", "2025-06-30",
        "2025-06-30T10:15:00+2:00", "2025-06-30T10:15:00.Z", "2025-06-30T10:15:00+14:01", "2025-06-30T10:15:00z"}) {
    auto r = parse_xsd_datetime(bad);
    ASSERT_FALSE(r.has_value()) << bad;
    EXPECT_EQ(r.error(), "„" + std::string(bad) + "” nie jest datą z godziną");
  }
}

TEST(DateTimes, OrderAsXmlSchemaDefinesIt) {
  using std::strong_ordering;
  struct Case {
    const char* a;
    const char* b;
    // Empty when the two values cannot be ranked, which happens only between one with a zone and
    // one without.
    std::optional<strong_ordering> order;
  };
  // A value without a zone may lie anywhere from -14:00 to +14:00. Read at +14:00, 14:00:01 is
  // 00:00:01Z and still later than midnight, so it is greater; 14:00:00 could be midnight itself,
  // so no order is given.
  for (const Case& c : std::vector<Case>{
           {"2025-09-01T02:00:00+02:00", "2025-09-01T00:00:00Z", strong_ordering::equal},
           {"2025-08-31T24:00:00Z", "2025-09-01T00:00:00Z", strong_ordering::equal},
           {"2025-09-01T00:00:00.000000001Z", "2025-09-01T00:00:00Z", strong_ordering::greater},
           {"2025-09-01T10:00:00", "2025-09-01T09:59:59", strong_ordering::greater},
           // Without a zone: decided only more than 14 hours away from the zoned value.
           {"2025-09-01T14:00:01", "2025-09-01T00:00:00Z", strong_ordering::greater},
           {"2025-09-01T14:00:00", "2025-09-01T00:00:00Z", std::nullopt},
           {"2025-08-31T09:59:59", "2025-09-01T00:00:00Z", strong_ordering::less},
           {"2025-09-01T00:00:00Z", "2025-08-31T09:59:59", strong_ordering::greater},
           {"2025-09-01T00:00:00Z", "2025-09-01T05:00:00", std::nullopt},
           // Past the year 2262 the nanoseconds leave 64 bits.
           {"9999-12-31T23:59:59.999999999Z", "9999-12-31T23:59:59.999999998Z", strong_ordering::greater},
           {"5386-01-01T00:00:00+14:00", "5385-12-31T10:00:00Z", strong_ordering::equal},
           {"0001-01-01T00:00:00", "9999-12-31T00:00:00Z", strong_ordering::less},
       }) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(compare_xsd_datetimes(c.a, c.b), c.order);
  }
}

TEST(DecimalTexts, CanonicalAndCompare) {
  EXPECT_EQ(canonicalize_decimal_text("+0012.3400"), "12.34");
  // Zero has a single canonical form, so its sign is dropped along with the fraction.
  EXPECT_EQ(canonicalize_decimal_text("-0.000"), "0");
  EXPECT_EQ(canonicalize_decimal_text(".5"), "0.5");
  EXPECT_EQ(canonicalize_decimal_text("-000.50"), "-0.5");
  EXPECT_EQ(canonicalize_decimal_text("5."), "5");
  const auto parts = split_decimal_digits("-0012.5");
  EXPECT_TRUE(parts.negative);
  EXPECT_EQ(parts.integer_digits, "12");
  EXPECT_EQ(parts.fraction_digits, "5");
  using std::strong_ordering;
  EXPECT_EQ(compare_decimal_texts("03", "3.00"), strong_ordering::equal);
  EXPECT_EQ(compare_decimal_texts("-0", "0.0"), strong_ordering::equal);
  // Comparing character by character would put "10" before "9.99"; the length of the integer part
  // has to count.
  EXPECT_EQ(compare_decimal_texts("10", "9.99"), strong_ordering::greater);
  EXPECT_EQ(compare_decimal_texts("1.25", "1.3"), strong_ordering::less);
  EXPECT_EQ(compare_decimal_texts("1.30", "1.3"), strong_ordering::equal);
  EXPECT_EQ(compare_decimal_texts("-2", "-10"), strong_ordering::greater);
  EXPECT_EQ(compare_decimal_texts("-1", "0"), strong_ordering::less);
  // Both integer parts are too long for 64 bits or an exact double. The fractions compare by
  // place, so .1 is above .09 although 9 is more than 1.
  EXPECT_EQ(compare_decimal_texts("123456789012345678901234567890.1", "123456789012345678901234567890.09"),
            strong_ordering::greater);
}

TEST(FixedValues, DecimalAndTextComparison) {
  constexpr XsdFacets preserve_decimal{.whitespace = XmlWhitespaceMode::Preserve,
                                       .value_kind = XsdValueKind::Decimal};
  // With the decimal kind the comparison is by value, so 03 and 3.00 both match 3. Preserve still
  // keeps the trailing space of "3 ", which then fails.
  EXPECT_TRUE(read_fixed_value_text(element("<w>03</w>"), preserve_decimal, "3").has_value());
  EXPECT_TRUE(read_fixed_value_text(element("<w>3.00</w>"), preserve_decimal, "3").has_value());
  auto spaced = read_fixed_value_text(element("<w>3 </w>"), preserve_decimal, "3");
  ASSERT_FALSE(spaced.has_value());
  EXPECT_EQ(spaced.error().message, "wartość „3 ” zamiast „3”");
  EXPECT_FALSE(read_fixed_value_text(element("<w>4</w>"), preserve_decimal, "3").has_value());
  constexpr XsdFacets preserve_text{.whitespace = XmlWhitespaceMode::Preserve};
  EXPECT_FALSE(read_fixed_value_text(element("<k> FA_RR</k>"), preserve_text, "FA_RR").has_value());
  EXPECT_TRUE(read_fixed_value_text(element("<k>FA_RR</k>"), preserve_text, "FA_RR").has_value());
}

TEST(FixedValues, Attributes) {
  // The attribute value is trimmed before the comparison. The last argument makes the attribute
  // mandatory; with false, as at the end of this test, its absence passes.
  EXPECT_TRUE(check_fixed_attribute(element("<k a=' FA (3) '/>"), "a", "FA (3)", true).has_value());
  auto wrong = check_fixed_attribute(element("<k a='FA  (2)' a2='x'/>"), "a", "FA (3)", true);
  ASSERT_FALSE(wrong.has_value());
  // The message quotes the value with its two inner spaces, and the neighbour a2 is not mistaken
  // for a.
  EXPECT_EQ(wrong.error().message, "atrybut a ma wartość „FA  (2)” zamiast „FA (3)”");
  // An attribute of that name in a namespace does not count.
  auto in_namespace = check_fixed_attribute(element("<k xmlns:p='urn:p' p:a='FA (3)'/>"), "a", "FA (3)", true);
  ASSERT_FALSE(in_namespace.has_value());
  EXPECT_EQ(in_namespace.error().message, "brak atrybutu a");
  EXPECT_TRUE(check_fixed_attribute(element("<k/>"), "a", "FA (3)", false).has_value());
}

}  // namespace
}  // namespace vestrano::invoice_xml
