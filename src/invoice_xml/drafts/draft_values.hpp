#pragma once
// The two value types of invoice drafts, with their JSON forms.
//
// DraftDecimal: an exact decimal that keeps its scale. In JSON always a string:
// written in plain notation with its own scale ("12.50" stays "12.50"); read
// from a string in plain notation or with a decimal exponent ("1.5e2"). A JSON
// number is refused, so an amount never passes through floating point.
//
// DraftDate: a calendar day, "YYYY-MM-DD" in JSON; a day that does not exist
// (2025-02-30) is refused.
#include <chrono>
#include <string>
#include <string_view>

#include "core/decimal.hpp"
#include "core/json/json.hpp"

namespace vestrano::invoice_xml::drafts {

struct DraftDecimal {
  Decimal value;

  static std::optional<DraftDecimal> parse(std::string_view text);
  std::string to_string() const { return value.to_string(); }
  // Equal numbers with another scale differ: the scale is part of the draft.
  friend bool operator==(const DraftDecimal& a, const DraftDecimal& b) {
    return a.value == b.value && a.value.scale() == b.value.scale();
  }
};

struct DraftDate {
  std::chrono::year_month_day value{};

  static std::optional<DraftDate> parse(std::string_view text);
  std::string to_string() const;
  friend bool operator==(const DraftDate&, const DraftDate&) = default;
};

// An enumeration that is also read from its ordinal as a JSON number (the
// position of the code in its list); always written as its code.
template <class E>
struct Ordinal {
  E value{};
  Ordinal() = default;
  Ordinal(E v) : value(v) {}  // NOLINT(google-explicit-constructor)
  operator E() const { return value; }  // NOLINT(google-explicit-constructor)
  friend bool operator==(const Ordinal&, const Ordinal&) = default;
};

}  // namespace vestrano::invoice_xml::drafts

namespace vestrano::json {

template <class E>
struct Codec<invoice_xml::drafts::Ordinal<E>> {
  static bool read(Reader& r, invoice_xml::drafts::Ordinal<E>& out) {
    Token token;
    if (!r.peek(token)) return false;
    if (token != Token::Number) return Codec<E>::read(r, out.value);
    constexpr auto values = enum_values<E>();
    Number n;
    if (!r.read_number(n, "variant identifier")) return false;
    if (n.form != Number::Form::Unsigned) return r.fail_invalid_type(Reader::describe(n), "variant identifier");
    if (n.u >= values.size())
      return r.fail_invalid_value(Reader::describe(n), "variant index 0 <= i < " + std::to_string(values.size()));
    out.value = values[static_cast<std::size_t>(n.u)];
    return true;
  }
  static void write(Writer& w, const invoice_xml::drafts::Ordinal<E>& v) { Codec<E>::write(w, v.value); }
};

template <>
struct Codec<invoice_xml::drafts::DraftDecimal> {
  static constexpr std::string_view kExpected = "a Decimal type representing a fixed-point number";
  static bool read(Reader& r, invoice_xml::drafts::DraftDecimal& out);
  static void write(Writer& w, const invoice_xml::drafts::DraftDecimal& value);
};

template <>
struct Codec<invoice_xml::drafts::DraftDate> {
  static constexpr std::string_view kExpected = "a date YYYY-MM-DD";
  static bool read(Reader& r, invoice_xml::drafts::DraftDate& out);
  static void write(Writer& w, const invoice_xml::drafts::DraftDate& value);
};

}  // namespace vestrano::json
