#pragma once
// Simple-typed leaves of invoice documents: the XSD whiteSpace facet, the
// lexical forms of decimal, integer, boolean, date and date-time values, fixed
// values, and the facet records that describe a simple type.
//
// Reading applies only a type's whitespace mode (and, for fixed values, its
// value kind); lengths, patterns, digits and bounds belong to the writer's
// validation.
#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/decimal.hpp"
#include "core/expected.hpp"
#include "invoice_xml/core/codec_error.hpp"
#include "invoice_xml/core/xml_tree.hpp"

namespace vestrano::invoice_xml {

enum class XmlWhitespaceMode : std::uint8_t { Preserve = 0, Replace = 1, Collapse = 2 };
enum class XsdValueKind : std::uint8_t { Decimal = 0, Date = 1, String = 2, DateTime = 3 };

// One group of alternative patterns: a value must match one of them. The
// groups of a type are all required.
using XsdPatternGroup = std::span<const std::string_view>;

// The constant description of one simple type of the invoice schemas.
struct XsdFacets {
  std::optional<std::uint32_t> min_length{};
  std::optional<std::uint32_t> max_length{};
  std::optional<std::uint32_t> total_digits{};
  std::optional<std::uint32_t> fraction_digits{};
  std::span<const XsdPatternGroup> pattern_groups{};
  std::optional<std::string_view> min_inclusive{};
  std::optional<std::string_view> max_inclusive{};
  std::optional<std::string_view> min_exclusive{};
  std::optional<std::string_view> max_exclusive{};
  XmlWhitespaceMode whitespace = XmlWhitespaceMode::Collapse;
  XsdValueKind value_kind = XsdValueKind::String;
};

// No facets, whitespace collapsed: plain text.
inline constexpr XsdFacets kPlainTextFacets{};
// The marker type: a decimal whose only value is fixed at 1.
inline constexpr XsdFacets kMarkerFacets{.whitespace = XmlWhitespaceMode::Collapse,
                                         .value_kind = XsdValueKind::Decimal};

// A decimal as read: the text after the whitespace facet, and its value.
struct XsdDecimal {
  std::string text;
  Decimal value;

  friend bool operator==(const XsdDecimal&, const XsdDecimal&) = default;
};

// An xs:date: the calendar day and, when its text carried one, the time zone
// in minutes east of UTC ("Z" is 0). Compares equal only with the same zone.
struct XmlDate : std::chrono::year_month_day {
  using std::chrono::year_month_day::year_month_day;
  XmlDate(std::chrono::year_month_day day, std::optional<std::int16_t> zone = std::nullopt)
      : std::chrono::year_month_day(day), zone_minutes(zone) {}

  std::optional<std::int16_t> zone_minutes;

  friend bool operator==(const XmlDate&, const XmlDate&) = default;
};

// The lexical form of an xs:date: "YYYY-MM-DD" and its zone suffix, if any.
std::string format_xsd_date(const XmlDate& date);
// The calendar day alone, "YYYY-MM-DD", whatever zone the date carried.
std::string format_calendar_date(const XmlDate& date);

// The text under a whiteSpace facet: `text` itself when nothing changes, else
// a view of `storage`, which receives the new text.
std::string_view normalize_xsd_whitespace(XmlWhitespaceMode mode, std::string_view text,
                                          std::string& storage);
std::string normalize_xsd_whitespace(XmlWhitespaceMode mode, std::string_view text);

// Value checks; failures are Polish message texts.
Expected<XsdDecimal, std::string> parse_xsd_decimal(std::string_view text);
// The canonical digits of an xs:integer ("+007" -> "7", "-0" -> "0").
Expected<std::string, std::string> parse_xsd_integer_value(std::string_view text);
// An xs:integer within the signed 64-bit range.
Expected<std::int64_t, std::string> parse_xsd_long(std::string_view text);
Expected<bool, std::string> parse_xsd_boolean(std::string_view text);
Expected<XmlDate, std::string> parse_xsd_date(std::string_view text);
// Accepts an xs:dateTime ("YYYY-MM-DDThh:mm:ss", an optional fraction, an
// optional zone; 24:00:00 as the end of a day) and gives the text back unchanged.
Expected<std::string_view, std::string> parse_xsd_datetime(std::string_view text);
// "", "Z", or "+hh:mm" / "-hh:mm" within -14:00 ... +14:00.
bool is_xsd_zone_suffix(std::string_view suffix);
// Orders two valid xs:dateTime texts as XML Schema does: by their instant in
// UTC; a text without a zone may lie anywhere from 14 hours before to 14 hours
// after its clock reading, and a comparison it leaves open gives nullopt.
std::optional<std::strong_ordering> compare_xsd_datetimes(std::string_view a, std::string_view b);

// The canonical text of a valid decimal literal: "+0012.3400" -> "12.34",
// "-0.000" -> "0", ".5" -> "0.5".
std::string canonicalize_decimal_text(std::string_view text);

struct DecimalDigits {
  bool negative = false;
  std::string_view integer_digits;   // leading zeros removed, empty for zero
  std::string_view fraction_digits;  // after the first '.', empty when none
};
// Splits a canonical decimal text into its parts; validates nothing.
DecimalDigits split_decimal_digits(std::string_view text);
// Orders two valid decimal literals exactly, by their digits.
std::strong_ordering compare_decimal_texts(std::string_view a, std::string_view b);

// Readers of a simple-typed element; errors have an empty path and the
// element's line (or the line of a child element found inside the value).
CodecResult<std::string> read_simple_string_value(const XmlElement& element, const XsdFacets& facets);
CodecResult<XsdDecimal> read_simple_decimal_value(const XmlElement& element, const XsdFacets& facets);
CodecResult<std::int64_t> read_simple_integer_value(const XmlElement& element);
CodecResult<bool> read_simple_boolean_value(const XmlElement& element);
CodecResult<XmlDate> read_simple_date_value(const XmlElement& element);
CodecResult<std::string> read_simple_datetime_value(const XmlElement& element);

// The element's text must equal the fixed value: as numbers for the decimal
// value kind, byte for byte otherwise.
CodecResult<void> read_fixed_value_text(const XmlElement& element, const XsdFacets& facets,
                                        std::string_view fixed);
// The first attribute `name` without a namespace must hold `fixed` after
// whitespace collapse; its absence is an error when `required`.
CodecResult<void> check_fixed_attribute(const XmlElement& element, std::string_view name,
                                        std::string_view fixed, bool required);

// "nieznana wartość „{}”": the message of every code outside its list.
std::string unknown_value_message(std::string_view text);

// The text of a simple-typed element under a whitespace mode, refusing child
// elements: the first step of every simple reader, also for the code lists.
CodecResult<std::string> read_simple_text(const XmlElement& element, XmlWhitespaceMode mode);

// read_simple_text, then `parse` (text -> Expected<T, message>); a parse
// failure gets the element's line. Also the reader of every code list.
template <class Parse>
auto read_simple_parsed_value(const XmlElement& element, XmlWhitespaceMode mode, Parse&& parse)
    -> CodecResult<typename std::invoke_result_t<Parse&, std::string_view>::value_type> {
  auto text = read_simple_text(element, mode);
  if (!text) return std::unexpected(std::move(text.error()));
  auto value = parse(std::string_view{*text});
  if (!value) return std::unexpected(CodecError::make(std::move(value.error()), element.line));
  return std::move(*value);
}

}  // namespace vestrano::invoice_xml
