/*
 * Turns the text of simple elements and attributes into checked values. An element reader first
 * refuses child elements and applies the whitespace mode, then a text parser judges the lexical
 * form, and its failure message becomes a CodecError with the element's line. Helpers that read
 * digits at fixed offsets do not check them, so the form must be proved before they run. The
 * compare functions likewise expect text already known to be valid. Several functions return
 * views, which last only as long as the text or storage behind them.
 */
#include "invoice_xml/core/simple_values.hpp"

#include <algorithm>
#include <limits>
#include <type_traits>

#include <fmt/format.h>

namespace vestrano::invoice_xml {
namespace {

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// True for empty text too, so the parsers that need at least one digit test for that themselves.
bool all_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), is_digit); }

// The value of `count` digits at `text[pos]`; the caller has checked them.
unsigned digits_value(std::string_view text, std::size_t pos, std::size_t count) {
  // There is no overflow test: the callers here pass counts of 2 or 4, so the value is at most
  // 9999.
  unsigned value = 0;
  for (std::size_t i = 0; i < count; ++i) value = value * 10 + static_cast<unsigned>(text[pos + i] - '0');
  return value;
}

bool digits_at(std::string_view text, std::size_t pos, std::size_t count) {
  // The length test comes first because substr would quietly shorten a text that ends early. For
  // "2024-1" at position 5 with count 2, 7 > 6 gives false, although the one digit left would
  // pass.
  return pos + count <= text.size() && all_digits(text.substr(pos, count));
}

// "YYYY-MM-DD" at the start of `text`, a real calendar date.
std::optional<XmlDate> calendar_date(std::string_view text) {
  // Looks at the first ten characters only; what follows, a zone or a time, is left to the caller.
  if (text.size() < 10 || !digits_at(text, 0, 4) || text[4] != '-' || !digits_at(text, 5, 2) ||
      text[7] != '-' || !digits_at(text, 8, 2)) {
    return std::nullopt;
  }
  const XmlDate date{std::chrono::year{static_cast<int>(digits_value(text, 0, 4))},
                     std::chrono::month{digits_value(text, 5, 2)},
                     std::chrono::day{digits_value(text, 8, 2)}};
  // The pattern lets through days that do not exist. ok() knows month lengths and leap years, so
  // 2023-02-29 fails here and 2024-02-29 passes.
  if (!date.ok()) return std::nullopt;
  return date;
}

// "HH:MM:SS" with an optional ".digits" fraction at text[pos]; returns the
// position after it. 24:00:00 (with a zero fraction) is the end of the day.
std::optional<std::size_t> clock_time(std::string_view text, std::size_t pos) {
  // pos + 8 is tested before the separators are indexed, so a short text is never read past its
  // end.
  if (!digits_at(text, pos, 2) || pos + 8 > text.size() || text[pos + 2] != ':' ||
      !digits_at(text, pos + 3, 2) || text[pos + 5] != ':' || !digits_at(text, pos + 6, 2)) {
    return std::nullopt;
  }
  const unsigned hours = digits_value(text, pos, 2);
  const unsigned minutes = digits_value(text, pos + 3, 2);
  const unsigned seconds = digits_value(text, pos + 6, 2);
  // A seconds value of 60 is refused, so leap seconds do not get through. Hour 24 passes for now
  // and is narrowed below, once the fraction is known.
  if (hours > 24 || minutes > 59 || seconds > 59) return std::nullopt;
  pos += 8;
  bool zero_fraction = true;
  if (pos < text.size() && text[pos] == '.') {
    const std::size_t start = ++pos;
    for (; pos < text.size() && is_digit(text[pos]); ++pos) {
      if (text[pos] != '0') zero_fraction = false;
    }
    // A dot needs at least one digit after it: "12:30:45." fails.
    if (pos == start) return std::nullopt;
  }
  // "24:00:00.000" passes; "24:00:00.5" and "24:01:00" do not.
  if (hours == 24 && (minutes != 0 || seconds != 0 || !zero_fraction)) return std::nullopt;
  return pos;
}

// The minutes east of UTC of a zone suffix accepted by is_xsd_zone_suffix;
// nullopt for none.
std::optional<int> zone_offset_minutes(std::string_view suffix) {
  // No zone and "Z" must stay distinct, nullopt against 0, because comparison treats a text
  // without a zone differently. For "-01:30" the magnitude is 1 * 60 + 30 = 90 and the result is
  // -90.
  if (suffix.empty()) return std::nullopt;
  if (suffix == "Z") return 0;
  const int magnitude = static_cast<int>(digits_value(suffix, 1, 2) * 60 + digits_value(suffix, 4, 2));
  return suffix[0] == '-' ? -magnitude : magnitude;
}

// Days from 1970-01-01 to a valid calendar date.
std::int64_t day_number(std::string_view text) {
  const std::chrono::year_month_day day{std::chrono::year{static_cast<int>(digits_value(text, 0, 4))},
                                        std::chrono::month{digits_value(text, 5, 2)},
                                        std::chrono::day{digits_value(text, 8, 2)}};
  // Days before 1970 come out negative; 1970-01-02 gives 1.
  return std::chrono::sys_days{day}.time_since_epoch().count();
}

// Nanoseconds of any four-digit year: 64 bits reach only the year 2262.
using Nanos = __int128;

// A valid xs:dateTime as its clock reading in nanoseconds from 1970-01-01
// (the zone not applied, fraction digits past the ninth dropped) and its zone.
struct DateTimeParts {
  Nanos local_ns;
  std::optional<int> zone_minutes;
};

DateTimeParts datetime_parts(std::string_view text) {
  constexpr Nanos kSecond = 1'000'000'000;
  // Hour 24 needs no special case: 24 * 3600 seconds added to one day is the same number as
  // 00:00:00 of the next, so both spellings compare equal.
  Nanos ns = Nanos{day_number(text)} * 86400 * kSecond;
  ns += (Nanos{digits_value(text, 11, 2)} * 3600 + digits_value(text, 14, 2) * 60 +
         digits_value(text, 17, 2)) * kSecond;
  // Date, "T" and clock take exactly 19 characters, so a fraction or a zone can start only here.
  std::size_t pos = 19;
  if (pos < text.size() && text[pos] == '.') {
    Nanos scale = kSecond / 10;
    // The first fraction digit is worth 100,000,000 ns and each next one a tenth of that: ".25"
    // adds 200,000,000 + 50,000,000. After the ninth digit the integer division makes scale 0, so
    // further digits add nothing, but the loop still steps over them to leave pos at the zone.
    for (++pos; pos < text.size() && is_digit(text[pos]); ++pos, scale /= 10) ns += (text[pos] - '0') * scale;
  }
  return {ns, zone_offset_minutes(text.substr(pos))};
}
CodecError value_error(const XmlElement& element, std::string message) {
  return CodecError::make(std::move(message), element.line);
}

// One pass over the text (find_first_of with a set calls memchr per character).
bool has_tab_lf_cr(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
}

}  // namespace

// The result views either text or storage, so whichever it views must outlive it. text must not
// itself be a view of storage, which may be overwritten here.
std::string_view normalize_xsd_whitespace(XmlWhitespaceMode mode, std::string_view text,
                                          std::string& storage) {
  switch (mode) {
    case XmlWhitespaceMode::Preserve:
      return text;
    case XmlWhitespaceMode::Replace: {
      if (!has_tab_lf_cr(text)) return text;
      storage.assign(text);
      // Replaces one character by one, so the length stays and runs of spaces remain: a TAB and an
      // LF in a row become two spaces.
      std::replace_if(storage.begin(), storage.end(), [](char c) { return c != ' ' && is_xml_space(c); }, ' ');
      return storage;
    }
    case XmlWhitespaceMode::Collapse: {
      // Unchanged when there is no leading, trailing or doubled space and no TAB, LF or CR.
      bool changed = has_tab_lf_cr(text) ||
                     (!text.empty() && (text.front() == ' ' || text.back() == ' ')) ||
                     text.find("  ") != std::string_view::npos;
      if (!changed) return text;
      // storage must start empty, because its emptiness is what marks the first word and keeps a
      // space from going in front of it. Text made of whitespace alone gives an empty result.
      storage.clear();
      std::size_t i = 0;
      while (i < text.size()) {
        while (i < text.size() && is_xml_space(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !is_xml_space(text[i])) ++i;
        // Trailing whitespace causes a last round with an empty word; without this test it would
        // leave a space at the end.
        if (i > start) {
          if (!storage.empty()) storage.push_back(' ');
          storage.append(text.substr(start, i - start));
        }
      }
      return storage;
    }
  }
  return text;
}

std::string normalize_xsd_whitespace(XmlWhitespaceMode mode, std::string_view text) {
  std::string storage;
  // The view may point into the local storage, so it is copied into a string before storage is
  // destroyed.
  return std::string(normalize_xsd_whitespace(mode, text, storage));
}

Expected<XsdDecimal, std::string> parse_xsd_decimal(std::string_view text) {
  std::string_view rest = text;
  bool negative = false;
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  const auto dot = rest.find('.');
  const std::string_view integer_part = rest.substr(0, dot);
  const std::string_view fraction_part =
      dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
  // Either side of the dot may be missing, but not both: "5." and ".5" pass, "." and "-" fail. A
  // second dot lands in the fraction part and fails there as a non-digit.
  if (!all_digits(integer_part) || !all_digits(fraction_part) ||
      (integer_part.empty() && fraction_part.empty())) {
    return std::unexpected(fmt::format("„{}” nie jest liczbą dziesiętną", text));
  }
  // Decimal::parse gets a rebuilt form with no plus sign, a digit before the dot and no dot at the
  // end: "+.5" becomes "0.5" and "5." becomes "5".
  std::string canonical;
  if (negative) canonical.push_back('-');
  canonical.append(integer_part.empty() ? std::string_view{"0"} : integer_part);
  if (!fraction_part.empty()) {
    canonical.push_back('.');
    canonical.append(fraction_part);
  }
  const auto value = Decimal::parse(canonical);
  if (!value) {
    return std::unexpected(fmt::format("„{}” nie mieści się w precyzji liczby dziesiętnej", text));
  }
  // Keeps the spelling beside the number. Equality of XsdDecimal looks at both, so "1.50" and
  // "1.5" are not equal there.
  return XsdDecimal{std::string(text), *value};
}

Expected<std::string, std::string> parse_xsd_integer_value(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty() || !all_digits(digits)) {
    return std::unexpected(fmt::format("„{}” nie jest liczbą całkowitą", text));
  }
  const auto first = digits.find_first_not_of('0');
  // Only zeros were found. Returning before the sign is added keeps "-0" from becoming a second
  // form of zero.
  if (first == std::string_view::npos) return std::string("0");
  std::string out;
  if (negative) out.push_back('-');
  out.append(digits.substr(first));
  return out;
}

Expected<std::int64_t, std::string> parse_xsd_long(std::string_view text) {
  // The canonical form has at least one character, so front() is valid below, and leading zeros
  // are gone before the range is tested.
  auto canonical = parse_xsd_integer_value(text);
  if (!canonical) return std::unexpected(std::move(canonical.error()));
  const std::string_view digits = std::string_view(*canonical).substr(canonical->front() == '-' ? 1 : 0);
  const bool negative = canonical->front() == '-';
  // Magnitude limit: 2^63 for negatives, 2^63 - 1 otherwise.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63
                                       : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  std::uint64_t magnitude = 0;
  for (const char c : digits) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests whether magnitude * 10 + digit would pass the limit without computing it, since that
    // could wrap. Take 9223372036854775808: at its last digit, magnitude is 922337203685477580.
    // The positive limit gives (limit - 8) / 10 = 922337203685477579, so the number is refused;
    // the negative limit gives 922337203685477580, so the same digits after a minus are accepted.
    if (magnitude > (limit - digit) / 10) {
      return std::unexpected(fmt::format("liczba całkowita „{}” poza zakresem", text));
    }
    magnitude = magnitude * 10 + digit;
  }
  // Negates in unsigned arithmetic because 2^63 has no positive int64_t: 0 - 2^63 wraps to 2^63,
  // which converts to the smallest int64_t.
  if (negative) return static_cast<std::int64_t>(0 - magnitude);
  return static_cast<std::int64_t>(magnitude);
}

Expected<bool, std::string> parse_xsd_boolean(std::string_view text) {
  // The match is exact and case-sensitive, so "TRUE" fails, and surrounding whitespace must
  // already be gone; the element reader collapses it first.
  if (text == "true" || text == "1") return true;
  if (text == "false" || text == "0") return false;
  return std::unexpected(fmt::format("„{}” nie jest wartością logiczną", text));
}

bool is_xsd_zone_suffix(std::string_view suffix) {
  if (suffix.empty() || suffix == "Z") return true;
  if (!(suffix.size() == 6 && (suffix[0] == '+' || suffix[0] == '-') && digits_at(suffix, 1, 2) &&
        suffix[3] == ':' && digits_at(suffix, 4, 2))) {
    return false;
  }
  const unsigned hours = digits_value(suffix, 1, 2);
  const unsigned minutes = digits_value(suffix, 4, 2);
  // "+14:00" passes and "+14:01" does not, which keeps every accepted offset within 840 minutes of
  // UTC and so within the int16_t that XmlDate stores.
  return minutes <= 59 && (hours < 14 || (hours == 14 && minutes == 0));
}

Expected<XmlDate, std::string> parse_xsd_date(std::string_view text) {
  // The size test guards substr(10), which throws past the end of the text. The suffix is proved
  // valid before zone_offset_minutes reads its digits.
  if (text.size() >= 10 && is_xsd_zone_suffix(text.substr(10))) {
    if (const auto date = calendar_date(text)) {
      const auto zone = zone_offset_minutes(text.substr(10));
      return XmlDate{*date, zone ? std::optional<std::int16_t>(static_cast<std::int16_t>(*zone)) : std::nullopt};
    }
  }
  return std::unexpected(fmt::format("„{}” nie jest datą RRRR-MM-DD", text));
}

std::string format_calendar_date(const XmlDate& date) {
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                     static_cast<unsigned>(date.day()));
}

std::string format_xsd_date(const XmlDate& date) {
  std::string text = format_calendar_date(date);
  if (!date.zone_minutes) return text;
  const int zone = *date.zone_minutes;
  // "+00:00" and "-00:00" were also read as 0, so they are written back as "Z".
  if (zone == 0) return text + "Z";
  // The sign is printed separately because / and % on -90 would give -1 and -30; the magnitude 90
  // gives "01:30".
  const int magnitude = zone < 0 ? -zone : zone;
  return text + fmt::format("{}{:02}:{:02}", zone < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
}

Expected<std::string_view, std::string> parse_xsd_datetime(std::string_view text) {
  const auto fail = [&] { return std::unexpected(fmt::format("„{}” nie jest datą z godziną", text)); };
  // calendar_date ignores everything after the tenth character, so the "T" is checked here and the
  // clock is read from position 11.
  if (text.size() <= 10 || text[10] != 'T' || !calendar_date(text)) return fail();
  const auto after_time = clock_time(text, 11);
  if (!after_time) return fail();
  if (!is_xsd_zone_suffix(text.substr(*after_time))) return fail();
  return text;
}

std::optional<std::strong_ordering> compare_xsd_datetimes(std::string_view a, std::string_view b) {
  constexpr Nanos kMinute = 60'000'000'000;
  constexpr Nanos kFourteenHours = 14 * 60 * kMinute;
  const auto pa = datetime_parts(a);
  const auto pb = datetime_parts(b);
  // Both zoned or both without a zone: compare the instants (clock readings).
  if (pa.zone_minutes.has_value() == pb.zone_minutes.has_value()) {
    // An offset east of UTC is subtracted: 12:00:00+02:00 is the instant 10:00:00Z. With no zone
    // on either side, value_or(0) leaves both clock readings as they are.
    const Nanos ia = pa.local_ns - pa.zone_minutes.value_or(0) * kMinute;
    const Nanos ib = pb.local_ns - pb.zone_minutes.value_or(0) * kMinute;
    return ia < ib ? std::strong_ordering::less : ia > ib ? std::strong_ordering::greater : std::strong_ordering::equal;
  }
  // One without a zone: it is before the other only when it is before it in
  // its latest reading (zone -14:00), after only when after it in its earliest.
  const bool a_local = !pa.zone_minutes;
  const Nanos local = a_local ? pa.local_ns : pb.local_ns;
  const Nanos zoned = a_local ? pb.local_ns - *pb.zone_minutes * kMinute
                              : pa.local_ns - *pa.zone_minutes * kMinute;
  std::optional<std::strong_ordering> local_vs_zoned;
  // A gap of exactly 14 hours stays undecided. 2024-01-01T00:00:00 is less than
  // 2024-01-02T00:00:00Z, as 24 hours exceed 14; against 2024-01-01T12:00:00Z neither test holds
  // and the answer is nullopt.
  if (local + kFourteenHours < zoned) local_vs_zoned = std::strong_ordering::less;
  else if (local - kFourteenHours > zoned) local_vs_zoned = std::strong_ordering::greater;
  if (!local_vs_zoned || a_local) return local_vs_zoned;
  // The order so far is local against zoned. Here b is the local one, so the order is reversed to
  // give a against b.
  return 0 <=> *local_vs_zoned;
}

std::string canonicalize_decimal_text(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const auto dot = text.find('.');
  std::string_view integer_part = text.substr(0, dot);
  std::string_view fraction_part = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  // Zeros go only from the left of the integer part and the right of the fraction, so "0100.010"
  // becomes "100.01".
  const auto first = integer_part.find_first_not_of('0');
  integer_part = first == std::string_view::npos ? std::string_view{} : integer_part.substr(first);
  const auto last = fraction_part.find_last_not_of('0');
  fraction_part = last == std::string_view::npos ? std::string_view{} : fraction_part.substr(0, last + 1);
  if (fraction_part.empty()) {
    // Both parts empty means zero, and its sign is dropped; compare_decimal_texts relies on zero
    // never being negative.
    if (integer_part.empty()) return "0";
    return negative ? fmt::format("-{}", integer_part) : std::string(integer_part);
  }
  const std::string body = integer_part.empty() ? fmt::format("0.{}", fraction_part)
                                                : fmt::format("{}.{}", integer_part, fraction_part);
  return negative ? "-" + body : body;
}

DecimalDigits split_decimal_digits(std::string_view text) {
  DecimalDigits out;
  // Only a minus is recognised. A plus would end up among the integer digits, so the text should
  // come from canonicalize_decimal_text. The digit views point into the caller's text.
  out.negative = text.starts_with('-');
  if (out.negative) text.remove_prefix(1);
  const auto dot = text.find('.');
  std::string_view integer_part = text.substr(0, dot);
  const auto first = integer_part.find_first_not_of('0');
  out.integer_digits = first == std::string_view::npos ? std::string_view{} : integer_part.substr(first);
  if (dot != std::string_view::npos) out.fraction_digits = text.substr(dot + 1);
  return out;
}

std::strong_ordering compare_decimal_texts(std::string_view a, std::string_view b) {
  // These strings are kept in named variables because x and y only view their characters.
  const std::string canonical_a = canonicalize_decimal_text(a);
  const std::string canonical_b = canonicalize_decimal_text(b);
  const DecimalDigits x = split_decimal_digits(canonical_a);
  const DecimalDigits y = split_decimal_digits(canonical_b);
  auto magnitude = [&]() -> std::strong_ordering {
    // With leading zeros gone, more integer digits mean a larger number: 10 is above 9.5, though a
    // character comparison would put "9" after "1".
    if (x.integer_digits.size() != y.integer_digits.size()) {
      return x.integer_digits.size() <=> y.integer_digits.size();
    }
    if (const auto order = x.integer_digits.compare(y.integer_digits); order != 0) return order <=> 0;
    const std::size_t common = std::min(x.fraction_digits.size(), y.fraction_digits.size());
    if (const auto order = x.fraction_digits.substr(0, common).compare(y.fraction_digits.substr(0, common));
        order != 0) {
      return order <=> 0;
    }
    // The shared digits are equal, so the longer fraction is larger: 1.25 is above 1.2. This holds
    // because canonical fractions do not end in zero.
    return x.fraction_digits.size() <=> y.fraction_digits.size();
  };
  if (x.negative != y.negative) return x.negative ? std::strong_ordering::less : std::strong_ordering::greater;
  const auto order = magnitude();
  if (!x.negative) return order;
  // For two negatives the larger magnitude is the smaller number: -2 against -1 is greater by
  // magnitude and less after the reversal.
  return 0 <=> order;
}

CodecResult<std::string> read_simple_text(const XmlElement& element, XmlWhitespaceMode mode) {
  // Only the first child is reported, by its own line and with its name in the message, while the
  // path stays empty.
  if (!element.children.empty()) {
    const XmlElement& child = element.children.front();
    return std::unexpected(
        CodecError::make(fmt::format("niedozwolony element {} w wartości prostej", child.name), child.line));
  }
  std::string storage;
  const std::string_view normalized = normalize_xsd_whitespace(mode, element.text, storage);
  // Equal pointers mean the text was rewritten into storage, which can be returned directly.
  // Otherwise the view still points into the element and needs a copy.
  if (normalized.data() == storage.data()) return storage;
  return std::string(normalized);
}

CodecResult<std::string> read_simple_string_value(const XmlElement& element, const XsdFacets& facets) {
  return read_simple_text(element, facets.whitespace);
}

CodecResult<XsdDecimal> read_simple_decimal_value(const XmlElement& element, const XsdFacets& facets) {
  auto text = read_simple_text(element, facets.whitespace);
  if (!text) return std::unexpected(std::move(text.error()));
  auto value = parse_xsd_decimal(*text);
  if (!value) return std::unexpected(value_error(element, std::move(value.error())));
  return std::move(*value);
}

CodecResult<std::int64_t> read_simple_integer_value(const XmlElement& element) {
  return read_simple_parsed_value(element, XmlWhitespaceMode::Collapse, parse_xsd_long);
}

CodecResult<bool> read_simple_boolean_value(const XmlElement& element) {
  return read_simple_parsed_value(element, XmlWhitespaceMode::Collapse, parse_xsd_boolean);
}

CodecResult<XmlDate> read_simple_date_value(const XmlElement& element) {
  return read_simple_parsed_value(element, XmlWhitespaceMode::Collapse, parse_xsd_date);
}

CodecResult<std::string> read_simple_datetime_value(const XmlElement& element) {
  auto text = read_simple_text(element, XmlWhitespaceMode::Collapse);
  if (!text) return std::unexpected(std::move(text.error()));
  if (auto checked = parse_xsd_datetime(*text); !checked) {
    return std::unexpected(value_error(element, std::move(checked.error())));
  }
  // Returns the string itself, because parse_xsd_datetime gives only a view of this local text.
  return text;
}

CodecResult<void> read_fixed_value_text(const XmlElement& element, const XsdFacets& facets,
                                        std::string_view fixed) {
  auto text = read_simple_string_value(element, facets);
  if (!text) return std::unexpected(std::move(text.error()));
  // Decimals match by value, so "1.0" meets a fixed "1". The parse runs first because
  // compare_decimal_texts expects valid literals; a failed parse counts as a mismatch and gets the
  // same message.
  const bool matches = facets.value_kind == XsdValueKind::Decimal
                           ? parse_xsd_decimal(*text).has_value() &&
                                 compare_decimal_texts(*text, fixed) == std::strong_ordering::equal
                           : *text == fixed;
  if (matches) return {};
  return std::unexpected(value_error(element, fmt::format("wartość „{}” zamiast „{}”", *text, fixed)));
}

CodecResult<void> check_fixed_attribute(const XmlElement& element, std::string_view name,
                                        std::string_view fixed, bool required) {
  const XmlAttribute* attribute = element.find_attribute(name);
  if (!attribute) {
    if (!required) return {};
    return std::unexpected(value_error(element, fmt::format("brak atrybutu {}", name)));
  }
  std::string storage;
  // Only the attribute's side is collapsed, so fixed must already be in collapsed form to match.
  // The error below quotes the attribute's value as it stood before the collapse.
  if (normalize_xsd_whitespace(XmlWhitespaceMode::Collapse, attribute->value, storage) == fixed) return {};
  return std::unexpected(value_error(
      element, fmt::format("atrybut {} ma wartość „{}” zamiast „{}”", name, attribute->value, fixed)));
}

std::string unknown_value_message(std::string_view text) {
  return fmt::format("nieznana wartość „{}”", text);
}

}  // namespace vestrano::invoice_xml
