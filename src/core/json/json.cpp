// The readers and writers behind the record codec.
#include "core/json/json.hpp"

#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include <nlohmann/json.hpp>

#include "core/json/dump_text.hpp"
#include "core/utf8.hpp"
#include "core/utf8_check.hpp"

namespace vestrano::json {
namespace {

// ---------------------------------------------------------------------------
// Number texts

// Shortest digits and decimal exponent of a finite, non-zero double: v = 0.d1d2… × 10^point.
struct Digits {
  // Shortest round-trip form of a double has at most 17 significant digits, so 24 bytes hold them;
  // they are not null-terminated, and length tells where they stop.
  char digits[24];
  int length = 0;
  int point = 0;  // position of the decimal point relative to the digits
};

// Prints v in scientific form and takes the text apart. For 1.5e-7 the text is "1.5e-07": the
// digits become "15" and the exponent -7, so point is -6, as 0.15 × 10^-6 is the same value. The
// sign is dropped here; message_float writes it itself.
Digits shortest_digits(double v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  Digits d;
  const char* p = buf;
  if (*p == '-') ++p;
  for (; p < res.ptr && *p != 'e'; ++p)
    if (*p != '.') d.digits[d.length++] = *p;
  int exp = 0;
  // std::from_chars takes a minus but refuses a leading plus, so for "e+20" parsing has to start
  // after the sign.
  if (p < res.ptr) std::from_chars(p[1] == '+' ? p + 2 : p + 1, res.ptr, exp);
  while (d.length > 1 && d.digits[d.length - 1] == '0') --d.length;
  // The text has one digit before its point while Digits has none, which moves the exponent up by
  // one.
  d.point = exp + 1;
  return d;
}

// The float as the reader's messages show it ("5.0", "1e100", "1.5e-7").
std::string message_float(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  std::string out;
  if (std::signbit(v)) out += '-';
  if (v == 0) return out + "0.0";
  Digits d = shortest_digits(v);
  // n counts the digits, kk is where the point falls, and k is the number of zeros to add before
  // the point. 1500 has digits "15" and kk 4, so k is 2 and the first branch writes "1500.0"; 12.5
  // has "125" and kk 2 and is split by the second.
  int n = d.length;
  int kk = d.point;
  int k = kk - n;
  std::string_view digits(d.digits, static_cast<std::size_t>(n));
  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits[0];
    if (n > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    // The exponent form puts one digit before the point, which undoes the shift made in
    // shortest_digits: kk 101 is written as e100.
    out += std::to_string(kk - 1);
  }
  return out;
}

// ---------------------------------------------------------------------------
// UTF-8

// Length of the valid UTF-8 sequence at p, or 0.
std::size_t utf8_sequence(const unsigned char* p, const unsigned char* end) {
  // Reads p[0] without a test, so p must be before end. The leading bits give the length and the
  // first payload bits; a continuation byte or 0xF8 and above in first place matches no pattern
  // and gives 0.
  unsigned char c = p[0];
  if (c < 0x80) return 1;
  std::size_t n;
  std::uint32_t cp;
  if ((c & 0xE0) == 0xC0) {
    n = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  // This has to come before the loop, which would otherwise read past the end when a sequence is
  // cut off by the end of the text.
  if (static_cast<std::size_t>(end - p) < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  // Well-formed bits are not enough: a code point written in more bytes than it needs, one above
  // 0x10FFFF and a surrogate are refused too. C0 AF decodes to 0x2F, which is below 0x80, so it
  // gives 0.
  if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}

bool valid_utf8(std::string_view s) {
  const auto* begin = reinterpret_cast<const unsigned char*>(s.data());
  const auto* p = begin;
  const auto* end = begin + s.size();
  while (p < end) {
    // The run end is an offset into s, hence the conversion to and from pointers. Decoding starts
    // where the run stops, and p may already be at the end then.
    p = begin + ascii_run_end(s, static_cast<std::size_t>(p - begin));
    if (p >= end) break;
    std::size_t n = utf8_sequence(p, end);
    if (n == 0) return false;
    p += n;
  }
  return true;
}

// Valid UTF-8 with every broken sequence replaced by U+FFFD.
std::string repair_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  auto* p = reinterpret_cast<const unsigned char*>(s.data());
  auto* end = p + s.size();
  while (p < end) {
    std::size_t n = utf8_sequence(p, end);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // Moves on by a single byte, so the rest of a broken sequence is judged afresh: E2 82
      // followed by 'a' yields two U+FFFD and then the 'a'. The result can be up to three times as
      // long as the input, beyond what was reserved.
      ++p;
    } else {
      out.append(reinterpret_cast<const char*>(p), n);
      p += n;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Text reader

bool is_ws(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads straight from the text with one cursor, p_, and builds no tree. The text must outlive the
// reader. A string handed out is a view either into the text or, if it had escapes, into scratch_,
// where the next string with escapes overwrites it; a caller that reads on must copy it first.
class TextReader final : public Reader {
 public:
  explicit TextReader(std::string_view text) : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  // Judges by the first character and leaves it in place, after skipping white space. A token is
  // therefore a promise of the kind, not of a well-formed value: "tru" peeks as Bool and fails in
  // read_bool.
  bool peek(Token& token) override {
    skip_ws();
    if (p_ == end_) return syntax_peek("EOF while parsing a value");
    switch (*p_) {
      case 'n':
        token = Token::Null;
        return true;
      case 't':
      case 'f':
        token = Token::Bool;
        return true;
      case '"':
        token = Token::String;
        return true;
      case '[':
        token = Token::Array;
        return true;
      case '{':
        token = Token::Object;
        return true;
      default:
        if (*p_ == '-' || is_digit(*p_)) {
          token = Token::Number;
          return true;
        }
        return syntax_peek("expected value");
    }
  }

  // Commits as soon as it sees an 'n': "nul" is then a syntax error, not "no null". With another
  // character or at the end it succeeds with was_null false and leaves the value for the next
  // read.
  bool take_null(bool& was_null) override {
    skip_ws();
    was_null = p_ != end_ && *p_ == 'n';
    if (!was_null) return true;
    ++p_;
    return ident("ull");
  }

  bool read_bool(bool& out, std::string_view expected) override {
    skip_ws();
    if (p_ != end_ && *p_ == 't') {
      ++p_;
      out = true;
      return ident("rue");
    }
    if (p_ != end_ && *p_ == 'f') {
      ++p_;
      out = false;
      return ident("alse");
    }
    // Nothing has been consumed yet at this point, which invalid_type relies on: it reads the
    // value itself to name it in the message.
    return invalid_type(expected);
  }

  bool read_number(Number& out, std::string_view expected) override {
    skip_ws();
    if (p_ == end_ || (*p_ != '-' && !is_digit(*p_))) return invalid_type(expected);
    return parse_number(out);
  }

  bool read_string(std::string_view& out, std::string_view expected) override {
    skip_ws();
    if (p_ == end_ || *p_ != '"') return invalid_type(expected);
    return parse_string(out, true);
  }

  // Neither this nor begin_object checks the bracket; open() steps over one character whatever it
  // is. Call peek first, which also skips the white space before it.
  bool begin_array() override { return open(); }
  bool begin_object() override { return open(); }

  // Moves to the start of the next element, or reports more = false with the ']' still unread, for
  // end_array to take. An element must be read or skipped before the next call, as the cursor is
  // expected at a comma or bracket.
  bool next_element(bool& more) override {
    skip_ws();
    if (p_ == end_) return syntax_peek("EOF while parsing a list");
    if (*p_ == ']') {
      more = false;
      return true;
    }
    if (*p_ == ',' && !first_) {
      ++p_;
      skip_ws();
      if (p_ == end_) return syntax_peek("EOF while parsing a value");
      // Refused here because the element reader would otherwise meet the ']' and report "expected
      // value" instead.
      if (*p_ == ']') return syntax_peek("trailing comma");
    } else if (first_) {
      first_ = false;
    } else {
      return syntax_peek("expected `,` or `]`");
    }
    more = true;
    return true;
  }

  bool end_array() override { return close(); }
  bool end_object() override { return close(); }

  // Ends a list whose expected elements have been read. Where end_array relies on a preceding
  // next_element, this looks for the ']' itself and turns further elements into an error: reading
  // two elements of "[1,2,3]" and then calling this gives "trailing characters".
  bool end_array_exact() override {
    skip_ws();
    if (p_ == end_) return syntax_peek("EOF while parsing a list");
    if (*p_ == ']') return close();
    if (*p_ == ',') {
      ++p_;
      skip_ws();
      if (p_ != end_ && *p_ == ']') return syntax_peek("trailing comma");
    }
    return syntax_peek("trailing characters");
  }

  // Works like next_element, with the key read as well. The key may be a view into scratch_, so
  // compare or copy it before reading the member's value; colon() comes between the two.
  bool next_key(bool& more, std::string_view& key) override {
    skip_ws();
    if (p_ == end_) return syntax_peek("EOF while parsing an object");
    if (*p_ == '}') {
      more = false;
      return true;
    }
    if (*p_ == ',' && !first_) {
      ++p_;
      skip_ws();
    } else if (first_) {
      first_ = false;
    } else {
      return syntax_peek("expected `,` or `}`");
    }
    if (p_ == end_) return syntax_peek("EOF while parsing a value");
    if (*p_ == '}') return syntax_peek("trailing comma");
    if (*p_ != '"') return syntax_peek("key must be a string");
    more = true;
    return parse_string(key, true);
  }

  bool colon() override {
    skip_ws();
    if (p_ == end_) return syntax_peek("EOF while parsing an object");
    if (*p_ != ':') return syntax_peek("expected `:`");
    ++p_;
    return true;
  }

  // Walks over one value of whatever kind, checking its syntax on the way. String values are not
  // checked for UTF-8, but member names are, since they go through next_key. The recursion is
  // bounded by the nesting limit in open().
  bool skip() override {
    Token t;
    if (!peek(t)) return false;
    switch (t) {
      case Token::Null: {
        bool was_null;
        return take_null(was_null);
      }
      case Token::Bool: {
        bool b;
        return read_bool(b, "");
      }
      case Token::Number: {
        Number n;
        return parse_number(n);
      }
      case Token::String: {
        std::string_view s;
        return parse_string(s, false);
      }
      case Token::Array: {
        if (!open()) return false;
        for (;;) {
          bool more = false;
          if (!next_element(more)) return false;
          if (!more) return close();
          if (!skip()) return false;
        }
      }
      case Token::Object: {
        if (!open()) return false;
        for (;;) {
          bool more = false;
          std::string_view k;
          if (!next_key(more, k)) return false;
          if (!more) return close();
          if (!colon() || !skip()) return false;
        }
      }
    }
    return false;
  }

  // Builds a whole tree for either nlohmann type. On failure out may hold the part read so far.
  template <class J>
  bool build(J& out) {
    Token t;
    if (!peek(t)) return false;
    switch (t) {
      case Token::Null: {
        bool was_null;
        out = nullptr;
        return take_null(was_null);
      }
      case Token::Bool: {
        bool b = false;
        if (!read_bool(b, "")) return false;
        out = b;
        return true;
      }
      case Token::Number: {
        Number n;
        if (!parse_number(n)) return false;
        // The three forms are stored apart so that 64-bit integers keep their exact value instead
        // of passing through a double.
        if (n.form == Number::Form::Unsigned) out = n.u;
        else if (n.form == Number::Form::Negative) out = n.i;
        else out = n.f;
        return true;
      }
      case Token::String: {
        std::string_view s;
        if (!parse_string(s, true)) return false;
        out = std::string(s);
        return true;
      }
      case Token::Array: {
        if (!open()) return false;
        out = J::array();
        for (;;) {
          bool more = false;
          if (!next_element(more)) return false;
          if (!more) return close();
          J element;
          if (!build(element)) return false;
          out.push_back(std::move(element));
        }
      }
      case Token::Object: {
        if (!open()) return false;
        out = J::object();
        for (;;) {
          bool more = false;
          std::string_view k;
          if (!next_key(more, k)) return false;
          if (!more) return close();
          // The view may point into scratch_, which a string with escapes inside the member's
          // value would overwrite.
          std::string key(k);
          if (!colon()) return false;
          J element;
          if (!build(element)) return false;
          // Assigning through the key lets a repeated member replace the earlier one:
          // {"a":1,"a":2} gives a = 2.
          out[key] = std::move(element);
        }
      }
    }
    return false;
  }

  bool read_value(nlohmann::json& out) override { return build(out); }
  bool read_value(nlohmann::ordered_json& out) override { return build(out); }

  // The cursor, depth and comma state are enough to read the text again from here. The contents of
  // scratch_ are not part of the mark, so views taken before a rewind may change when the text is
  // read again.
  Mark mark() const override { return Mark{p_, 0, depth_, first_, nullptr, 0}; }
  void rewind(const Mark& m) override {
    p_ = static_cast<const char*>(m.ptr);
    depth_ = m.depth;
    first_ = m.first;
  }
  bool from_text() const override { return true; }

  // Closes an object after its one member. A comma is an error here too, and the column stops
  // before the offending character, unlike the errors made by syntax_peek.
  bool end_single_member() override {
    skip_ws();
    if (p_ == end_) return syntax_here("EOF while parsing an object");
    if (*p_ != '}') return syntax_here("expected value");
    return close();
  }

  // After the whole value: only white space may follow.
  bool finish() {
    skip_ws();
    if (p_ != end_) return syntax_peek("trailing characters");
    return true;
  }

 protected:
  // Names the value for an "invalid type" message. A scalar is consumed, so that the position set
  // afterwards lies behind it; an array or object is left at its bracket. If the value is itself
  // malformed, the syntax error is kept and the type error is not reported.
  bool describe_next(std::string& found) override {
    skip_ws();
    if (p_ == end_) return syntax_peek("EOF while parsing a value");
    char c = *p_;
    if (c == 'n') {
      ++p_;
      if (!ident("ull")) return false;
      found = "null";
    } else if (c == 't' || c == 'f') {
      ++p_;
      if (!ident(c == 't' ? "rue" : "alse")) return false;
      found = c == 't' ? "boolean `true`" : "boolean `false`";
    } else if (c == '-' || is_digit(c)) {
      Number n;
      if (!parse_number(n)) return false;
      found = describe(n);
    } else if (c == '"') {
      std::string_view s;
      if (!parse_string(s, true)) return false;
      found = describe_string(s);
    } else if (c == '[') {
      found = "sequence";
    } else if (c == '{') {
      found = "map";
    } else {
      return syntax_peek("expected value");
    }
    return true;
  }

  void fix_position() override {
    // An error keeps the first position it was given. While buffered() holds, none is set.
    if (positioned_ || buffered()) return;
    set_position(p_);
  }
  void fix_position_next() override {
    if (positioned_ || buffered()) return;
    skip_ws();
    set_position(p_ == end_ ? p_ : p_ + 1);
  }

  // What the reader does at the end of a record or list that failed inside: it
  // takes the closing bracket when it follows; a list also takes a comma.
  void close_after_failure(bool array) override {
    // The move matters for the message: close_failed sets the position right after this, so the
    // reported column counts the bracket or comma taken here.
    skip_ws();
    if (p_ == end_) return;
    if (*p_ == (array ? ']' : '}')) {
      ++p_;
    } else if (array && *p_ == ',') {
      ++p_;
      skip_ws();
    }
  }

 private:
  void skip_ws() {
    while (p_ != end_ && is_ws(*p_)) ++p_;
  }

  void set_position(const char* at) {
    std::size_t line = 1;
    std::size_t column = 0;
    for (const char* q = begin_; q < at; ++q) {
      if (*q == '\n') {
        ++line;
        column = 0;
      } else {
        ++column;
      }
    }
    line_ = line;
    column_ = column;
    positioned_ = true;
  }

  // A syntax error at the next character (included in the column).
  bool syntax_peek(const char* message) {
    message_ = message;
    set_position(p_ == end_ ? p_ : p_ + 1);
    return false;
  }
  // A syntax error at the current point.
  bool syntax_here(const char* message) {
    message_ = message;
    set_position(p_);
    return false;
  }

  // Matches what follows the first letter of null, true or false, which the caller has taken. A
  // wrong character is consumed before the error, so the column includes it. What comes after the
  // word is not looked at: "nullx" passes here and fails in whatever reads next.
  bool ident(const char* rest) {
    for (const char* r = rest; *r; ++r) {
      if (p_ == end_) return syntax_here("EOF while parsing a value");
      if (*p_++ != *r) return syntax_here("expected ident");
    }
    return true;
  }

  bool open() {
    // Tested before counting, so kMaxNesting containers may be open at once and the next one
    // fails. This also bounds the recursion of skip and build.
    if (static_cast<std::size_t>(depth_) >= kMaxNesting) return syntax_peek("recursion limit exceeded");
    ++depth_;
    ++p_;
    first_ = true;
    return true;
  }
  bool close() {
    ++p_;
    --depth_;
    // The container just closed was an item of the one around it, so there the next item needs a
    // comma. This is why one flag serves for every level.
    first_ = false;
    return true;
  }

  // Must start at a '-' or a digit. Checks the grammar by hand while summing the integer digits in
  // sig; a plain integer is finished from sig, and anything with a fraction, an exponent or too
  // many digits goes through std::from_chars.
  bool parse_number(Number& out) {
    const char* start = p_;
    bool negative = *p_ == '-';
    if (negative) ++p_;
    if (p_ == end_) return syntax_here("EOF while parsing a value");
    std::uint64_t sig = 0;
    bool overflow = false;
    if (*p_ == '0') {
      ++p_;
      // A leading zero must stand alone: "0" and "0.5" pass, "01" does not.
      if (p_ != end_ && is_digit(*p_)) return syntax_peek("invalid number");
    } else if (is_digit(*p_)) {
      while (p_ != end_ && is_digit(*p_)) {
        auto digit = static_cast<std::uint64_t>(*p_ - '0');
        // Tests whether sig * 10 + digit would exceed 64 bits without computing it.
        // 18446744073709551615 still fits; with a last digit of 6 the limit is
        // 1844674407370955160, sig is one more, and the number is read as a float instead.
        if (sig > (UINT64_MAX - digit) / 10) overflow = true;
        else sig = sig * 10 + digit;
        ++p_;
      }
    } else {
      // A minus without a digit after it. The character is taken first so that the column includes
      // it.
      ++p_;
      return syntax_here("invalid number");
    }
    bool is_float = overflow;
    if (p_ != end_ && *p_ == '.') {
      ++p_;
      if (p_ == end_) return syntax_peek("EOF while parsing a value");
      if (!is_digit(*p_)) return syntax_peek("invalid number");
      while (p_ != end_ && is_digit(*p_)) ++p_;
      is_float = true;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_) return syntax_peek("EOF while parsing a value");
      if (!is_digit(*p_)) return syntax_peek("invalid number");
      while (p_ != end_ && is_digit(*p_)) ++p_;
      is_float = true;
    }
    if (!is_float) {
      if (!negative) {
        out.form = Number::Form::Unsigned;
        out.u = sig;
        return true;
      }
      // The magnitude may reach 2^63, one more than the largest positive signed value. The
      // unsigned subtraction wraps: for sig 5 it gives 2^64 - 5, which converts to -5, and for
      // 2^63 it gives the smallest 64-bit integer with no signed overflow.
      if (sig != 0 && sig <= (std::uint64_t{1} << 63)) {
        out.form = Number::Form::Negative;
        out.i = static_cast<std::int64_t>(0 - sig);
        return true;
      }
      // "-0" and integers below the signed range are floats.
    }
    out.form = Number::Form::Float;
    // The sign is left out here and put back at the end, so both conversions below work on the
    // magnitude. For "-0" that yields -0.0, which an integer could not express.
    const char* digits = negative ? start + 1 : start;
    auto res = std::from_chars(digits, p_, out.f);
    if (res.ec == std::errc::result_out_of_range) {
      // from_chars gives no value for a number beyond the range: strtod
      // tells overflow (infinite) from underflow (zero or subnormal), read
      // under the "C" locale so that a decimal comma locale cannot cut it short.
      static const locale_t c_numbers = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
      // strtod needs a terminated string, while the number is followed by more of the text. 1e-400
      // comes back as 0 and is kept; 1e400 comes back infinite and is an error.
      std::string copy(digits, p_);
      errno = 0;
      double v = ::strtod_l(copy.c_str(), nullptr, c_numbers);
      if (std::isinf(v)) return syntax_here("number out of range");
      out.f = v;
    } else if (res.ec != std::errc()) {
      return syntax_here("invalid number");
    }
    if (negative) out.f = -out.f;
    return true;
  }

  static int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  bool hex4(std::uint32_t& out) {
    out = 0;
    for (int i = 0; i < 4; ++i) {
      if (p_ == end_) return syntax_here("EOF while parsing a string");
      int h = hex_value(*p_++);
      if (h < 0) return syntax_here("invalid escape");
      out = out * 16 + static_cast<std::uint32_t>(h);
    }
    return true;
  }

  // At the opening quote. `check` validates UTF-8 (values kept); skipped strings are only scanned.
  bool parse_string(std::string_view& out, bool check) {
    ++p_;
    const char* start = p_;
    // First pass for strings without escapes, which are returned as a view into the text with no
    // copy. It is left for the second loop at the first backslash.
    for (;;) {
      while (p_ != end_) {
        auto c = static_cast<unsigned char>(*p_);
        if (c == '"' || c == '\\' || c < 0x20) break;
        ++p_;
      }
      if (p_ == end_) return syntax_here("EOF while parsing a string");
      if (*p_ == '"') {
        out = std::string_view(start, static_cast<std::size_t>(p_ - start));
        ++p_;
        // Checked once the closing quote has been taken, so the error position lies after the
        // string and not at the broken byte.
        if (check && !valid_utf8(out)) return syntax_here("invalid unicode code point");
        return true;
      }
      if (*p_ == '\\') break;
      // A raw control character has to be written as an escape in JSON. It is stepped over to be
      // counted in the column.
      ++p_;
      return syntax_here("control character (\\u0000-\\u001F) found while parsing a string");
    }
    // Escapes: continue in the scratch buffer.
    scratch_.assign(start, p_);
    // Decodes into scratch_, which already holds the plain text before the first backslash. From
    // here to the closing quote characters are copied one at a time.
    for (;;) {
      if (p_ == end_) return syntax_here("EOF while parsing a string");
      auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        out = scratch_;
        if (check && !valid_utf8(out)) return syntax_here("invalid unicode code point");
        return true;
      }
      if (c < 0x20) {
        ++p_;
        return syntax_here("control character (\\u0000-\\u001F) found while parsing a string");
      }
      if (c != '\\') {
        scratch_ += static_cast<char>(c);
        ++p_;
        continue;
      }
      ++p_;
      if (p_ == end_) return syntax_here("EOF while parsing a string");
      char e = *p_++;
      switch (e) {
        case '"': scratch_ += '"'; break;
        case '\\': scratch_ += '\\'; break;
        case '/': scratch_ += '/'; break;
        case 'b': scratch_ += '\b'; break;
        case 'f': scratch_ += '\f'; break;
        case 'n': scratch_ += '\n'; break;
        case 'r': scratch_ += '\r'; break;
        case 't': scratch_ += '\t'; break;
        case 'u': {
          std::uint32_t cp;
          if (!hex4(cp)) return false;
          // A low surrogate has no meaning without a high one before it, and encoding it would put
          // invalid UTF-8 in the result.
          if (cp >= 0xDC00 && cp <= 0xDFFF) return syntax_here("lone leading surrogate in hex escape");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            // The length is tested first, so that p_[0] and p_[1] are not read beyond the text.
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') {
              return syntax_here("unexpected end of hex escape");
            }
            p_ += 2;
            std::uint32_t low;
            if (!hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return syntax_here("lone leading surrogate in hex escape");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          append_utf8(scratch_, cp);
          break;
        }
        default:
          return syntax_here("invalid escape");
      }
    }
  }

  const char* begin_;
  const char* p_;
  const char* end_;
  // True from the opening of a container until its first item is asked for; decides whether a
  // comma is due.
  bool first_ = false;
  // Number of containers open now, raised by open() and lowered by close().
  int depth_ = 0;
  std::string scratch_;
};

// ---------------------------------------------------------------------------
// Value reader

class ValueReader final : public Reader {
  using json = nlohmann::json;

 public:
  // Walks an existing tree through the same interface as the text reader. cur_ points at the value
  // to read next and becomes null once it is taken; stack_ holds the open containers. The tree is
  // not copied, so it must stay alive and unchanged while the reader or a string view from it is
  // in use.
  explicit ValueReader(const json& root) : cur_(&root) {}

  bool peek(Token& token) override {
    if (!cur_) return fail_custom("EOF while parsing a value");
    switch (cur_->type()) {
      case json::value_t::null: token = Token::Null; return true;
      case json::value_t::boolean: token = Token::Bool; return true;
      case json::value_t::number_integer:
      case json::value_t::number_unsigned:
      case json::value_t::number_float: token = Token::Number; return true;
      case json::value_t::string: token = Token::String; return true;
      case json::value_t::array: token = Token::Array; return true;
      case json::value_t::object: token = Token::Object; return true;
      default: return fail_custom("expected value");
    }
  }

  bool take_null(bool& was_null) override {
    was_null = cur_ && cur_->is_null();
    // A value is marked as taken by clearing cur_; next_element or next_key sets it again.
    if (was_null) cur_ = nullptr;
    return true;
  }

  bool read_bool(bool& out, std::string_view expected) override {
    if (!cur_ || !cur_->is_boolean()) return invalid_type(expected);
    out = cur_->get<bool>();
    cur_ = nullptr;
    return true;
  }

  bool read_number(Number& out, std::string_view expected) override {
    if (!cur_ || !cur_->is_number()) return invalid_type(expected);
    number_of(*cur_, out);
    cur_ = nullptr;
    return true;
  }

  bool read_string(std::string_view& out, std::string_view expected) override {
    if (!cur_ || !cur_->is_string()) return invalid_type(expected);
    out = cur_->get_ref<const std::string&>();
    cur_ = nullptr;
    return true;
  }

  // Uses cur_ without a test, so peek must have shown an array. The same holds for begin_object,
  // whose get_ref throws on another type.
  bool begin_array() override {
    if (stack_.size() >= kMaxNesting) return fail_custom("recursion limit exceeded");
    Frame f;
    f.node = cur_;
    f.index = 0;
    stack_.push_back(f);
    cur_ = nullptr;
    return true;
  }
  bool next_element(bool& more) override {
    Frame& f = stack_.back();
    more = f.index < f.node->size();
    // Sets cur_ whether or not the previous element was read, so an element left unread is passed
    // over here, unlike in the text reader.
    if (more) cur_ = &(*f.node)[f.index++];
    return true;
  }
  bool end_array() override {
    stack_.pop_back();
    return true;
  }
  bool end_array_exact() override {
    Frame& f = stack_.back();
    // The message gives the full size of the list: a list of three where two were read says
    // "invalid length 3".
    if (f.index < f.node->size()) {
      std::string m = "invalid length " + std::to_string(f.node->size()) + ", expected fewer elements in array";
      return fail_custom(std::move(m));
    }
    stack_.pop_back();
    return true;
  }
  bool begin_object() override {
    if (stack_.size() >= kMaxNesting) return fail_custom("recursion limit exceeded");
    Frame f;
    f.node = cur_;
    f.index = 0;
    f.it = cur_->get_ref<const json::object_t&>().begin();
    stack_.push_back(f);
    cur_ = nullptr;
    return true;
  }
  bool next_key(bool& more, std::string_view& key) override {
    Frame& f = stack_.back();
    more = f.it != f.node->get_ref<const json::object_t&>().end();
    if (more) {
      key = f.it->first;
      cur_ = &f.it->second;
      ++f.it;
      // The iterator alone would do for reading on; the count is kept because a mark stores the
      // index and no iterator.
      ++f.index;
    }
    return true;
  }
  bool colon() override { return true; }
  bool end_single_member() override {
    // Asks for one more member to learn whether the object is finished, as there is no bracket to
    // look at.
    bool more = false;
    std::string_view key;
    if (!next_key(more, key)) return false;
    if (more) return fail_custom("expected value");
    return end_object();
  }
  bool end_object() override {
    stack_.pop_back();
    return true;
  }
  bool skip() override {
    cur_ = nullptr;
    return true;
  }
  bool read_value(nlohmann::json& out) override {
    out = *cur_;
    cur_ = nullptr;
    return true;
  }
  bool read_value(nlohmann::ordered_json& out) override {
    // There is no walk from one tree type to the other here; the value goes through its text. The
    // members come out in the order the source tree holds them, which for nlohmann::json is sorted
    // by key.
    out = nlohmann::ordered_json::parse(cur_->dump());
    cur_ = nullptr;
    return true;
  }

  Mark mark() const override {
    // Besides the value and the stack depth it saves the innermost frame, since that is the one
    // whose place moves while reading goes on.
    Mark m{cur_, stack_.size(), 0, false, nullptr, 0};
    if (!stack_.empty()) {
      m.node = stack_.back().node;
      m.index = stack_.back().index;
    }
    return m;
  }
  // Restores the reading point; the innermost container of the mark may have been
  // closed since (marks are never more than one container deeper than the reader).
  void rewind(const Mark& m) override {
    cur_ = static_cast<const json*>(m.ptr);
    // Drops frames opened since the mark, or adds back an empty one if the innermost was closed.
    // Either way the top frame is then filled from the mark.
    stack_.resize(m.size);
    if (m.size == 0) return;
    Frame& f = stack_.back();
    f.node = static_cast<const json*>(m.node);
    f.index = m.index;
    // Object iterators cannot jump, so the place is found by stepping index members from the
    // start.
    if (f.node->is_object())
      f.it = std::next(f.node->get_ref<const json::object_t&>().begin(), static_cast<std::ptrdiff_t>(m.index));
  }
  bool from_text() const override { return false; }

 protected:
  bool describe_next(std::string& found) override {
    if (!cur_) return fail_custom("EOF while parsing a value");
    switch (cur_->type()) {
      case json::value_t::null: found = "null"; break;
      case json::value_t::boolean: found = cur_->get<bool>() ? "boolean `true`" : "boolean `false`"; break;
      case json::value_t::number_integer:
      case json::value_t::number_unsigned:
      case json::value_t::number_float: {
        Number n;
        number_of(*cur_, n);
        found = describe(n);
        break;
      }
      case json::value_t::string: found = describe_string(cur_->get_ref<const std::string&>()); break;
      case json::value_t::array: found = "sequence"; break;
      case json::value_t::object: found = "map"; break;
      default: found = "byte array"; break;
    }
    cur_ = nullptr;
    return true;
  }
  // A tree has no lines or columns, so errors keep their bare message.
  void fix_position() override {}
  void fix_position_next() override {}
  void close_after_failure(bool) override {}

 private:
  // An open container and the place of the next item in it. Arrays use index; objects use it for
  // reading and index for marks.
  struct Frame {
    const json* node = nullptr;
    std::size_t index = 0;
    json::object_t::const_iterator it;
  };

  static void number_of(const json& v, Number& out) {
    // The unsigned test must come first, because is_number_integer is true for unsigned numbers as
    // well. A signed value that is not negative is reported as Unsigned, the form the text reader
    // gives it, so range checks need not care how the tree was made.
    if (v.is_number_unsigned()) {
      out.form = Number::Form::Unsigned;
      out.u = v.get<std::uint64_t>();
    } else if (v.is_number_integer()) {
      auto i = v.get<std::int64_t>();
      if (i >= 0) {
        out.form = Number::Form::Unsigned;
        out.u = static_cast<std::uint64_t>(i);
      } else {
        out.form = Number::Form::Negative;
        out.i = i;
      }
    } else {
      out.form = Number::Form::Float;
      out.f = v.get<double>();
    }
  }

  const json* cur_;
  std::vector<Frame> stack_;
};

// ---------------------------------------------------------------------------
// Writers

constexpr char kHex[] = "0123456789abcdef";

// The high bits of those of the eight bytes at p that the writer must look
// at: a control character, '"', '\\', or a byte of a multi-byte sequence.
// Plain text (most of every answer) is then taken eight bytes at a time. A
// borrow may mark a byte after a marked one as well, never one before it:
// the first marked byte is the first to look at.
std::uint64_t bytes_to_look_at(const unsigned char* p) {
  constexpr std::uint64_t ones = 0x0101010101010101ull;
  constexpr std::uint64_t highs = 0x8080808080808080ull;
  std::uint64_t w;
  // memcpy reads the word from an address that need not be aligned.
  std::memcpy(&w, p, sizeof w);
  // The first byte in memory the lowest, so that a borrow runs towards later bytes.
  if constexpr (std::endian::native == std::endian::big) w = std::byteswap(w);
  // A byte below n (n at most 0x80) sets its high bit in (w - n) & ~w.
  auto below = [](std::uint64_t x, std::uint64_t n) { return (x - ones * n) & ~x & highs; };
  // XOR with a repeated character turns equal bytes into zero, which the below-1 test then marks.
  // A newline, 0x0A, less 0x20 borrows and sets the high bit; 'a', 0x61, leaves 0x41 and does not.
  // A space after a newline is marked falsely, since the borrow takes it below zero too, but the
  // newline comes first. Bytes from 0x80 up are left out by ~x and come in through w & highs.
  return (w & highs) | below(w, 0x20) | below(w ^ (ones * '"'), 1) | below(w ^ (ones * '\\'), 1);
}

// The first byte from p on that the writer must look at, found a word at a
// time (lines of a few words between escapes cost no byte-by-byte scan);
// within the last seven bytes, p itself.
const unsigned char* next_to_look_at(const unsigned char* p, const unsigned char* end) {
  while (end - p >= 8) {
    const std::uint64_t marked = bytes_to_look_at(p);
    if (marked == 0) {
      p += 8;
      continue;
    }
    // The mark is the top bit of its byte, so for the third byte the lowest set bit is 23, and 23
    // / 8 = 2 is its offset.
    return p + std::countr_zero(marked) / 8;
  }
  // Fewer than eight bytes are left, and a word read would pass the end. The byte returned may be
  // an ordinary one, which the caller has to allow for.
  return p;
}

// Appends s as a JSON string: control characters, '"' and '\\' escaped, other text
// kept as it is; each byte of a broken UTF-8 sequence becomes U+FFFD. False
// when s held such a byte.
bool append_json_string(std::string& out, std::string_view s) {
  out.reserve(out.size() + s.size() + 2);
  out += '"';
  auto* p = reinterpret_cast<const unsigned char*>(s.data());
  auto* end = p + s.size();
  // Start of the text not yet copied. Bytes that stay as they are just move p ahead, and the
  // stretch from run to p is appended in one piece when something has to be replaced.
  auto* run = p;
  bool valid = true;
  // Pieces go in by pointer and length: a range or a C string would cost a
  // replace or a strlen at every escape of a text dense with them.
  auto take_run = [&] { out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run)); };
  while (p < end) {
    p = next_to_look_at(p, end);
    if (p == end) break;
    unsigned char c = *p;
    // An ordinary byte, returned from the last few of the text, stays in the run.
    if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
      ++p;
      continue;
    }
    if (c >= 0x80) {
      std::size_t n = utf8_sequence(p, end);
      if (n != 0) {
        p += n;
        continue;
      }
      take_run();
      out.append("\xEF\xBF\xBD", 3);
      valid = false;
      // Leaves the bad byte out of the next run, and moves by one so the bytes after it are judged
      // separately.
      run = ++p;
      continue;
    }
    take_run();
    // The character itself is left out of the next run, as the escape below stands in for it.
    run = ++p;
    char escape[6] = {'\\', 0, 0, 0, 0, 0};
    std::size_t length = 2;
    switch (c) {
      case '"': escape[1] = '"'; break;
      case '\\': escape[1] = '\\'; break;
      case '\b': escape[1] = 'b'; break;
      case '\f': escape[1] = 'f'; break;
      case '\n': escape[1] = 'n'; break;
      case '\r': escape[1] = 'r'; break;
      case '\t': escape[1] = 't'; break;
      default:
        escape[1] = 'u';
        escape[2] = '0';
        escape[3] = '0';
        escape[4] = kHex[c >> 4];
        escape[5] = kHex[c & 15];
        length = 6;
    }
    out.append(escape, length);
  }
  out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(end - run));
  out += '"';
  return valid;
}

// The longest 64-bit integers take 20 characters, sign included, so the buffer is never too short
// for them.
template <class Integer>
void append_integer(std::string& out, Integer v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// Shortest round-trip digits with ".0" as nlohmann writes them; a float that
// is not finite is null.
void append_float(std::string& out, double v) {
  // JSON has no text for infinity or NaN, and the digit routine below works on finite values.
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buf[64];
  char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, end);
}

// Appends compact JSON to the caller's string, which is not cleared first. The calls must come in
// document order; nesting is not checked, and the writer remembers nothing but whether a comma is
// due.
class TextWriter final : public Writer {
 public:
  explicit TextWriter(std::string& out) : out_(out) {}

  void null() override {
    sep();
    out_ += "null";
  }
  void boolean(bool v) override {
    sep();
    out_ += v ? "true" : "false";
  }
  void integer(std::int64_t v) override {
    sep();
    append_integer(out_, v);
  }
  void unsigned_integer(std::uint64_t v) override {
    sep();
    append_integer(out_, v);
  }
  void number(double v) override {
    sep();
    append_float(out_, v);
  }
  void string(std::string_view v) override {
    sep();
    // The result is dropped: broken UTF-8 has been replaced in the output, and writing goes on.
    append_json_string(out_, v);
  }
  void begin_array() override {
    sep();
    out_ += '[';
    comma_ = false;
  }
  void end_array() override {
    out_ += ']';
    comma_ = true;
  }
  void begin_object() override {
    sep();
    out_ += '{';
    comma_ = false;
  }
  void key(std::string_view k) override {
    sep();
    append_json_string(out_, k);
    out_ += ':';
    // The value after a key must not get a comma, so the flag set by sep() is taken back. For
    // {"a":1,"b":2} the comma appears in front of "b", because writing 1 left the flag set.
    comma_ = false;
  }
  void end_object() override {
    out_ += '}';
    comma_ = true;
  }
  void value(const nlohmann::json& v) override {
    sep();
    // Compact form, non-ASCII text kept as it is. The replace handler puts U+FFFD for broken
    // UTF-8, where the default one would throw.
    out_ += v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  void value(const nlohmann::ordered_json& v) override {
    sep();
    out_ += v.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  }

 private:
  // Called before each value and key. It assumes that another item will follow; opening a
  // container or writing a key clears the flag again.
  void sep() {
    if (comma_) out_ += ',';
    comma_ = true;
  }

  std::string& out_;
  bool comma_ = false;
};

// Builds a tree from the same calls. Each value is assigned to the place slot() picks: the root, a
// new array element, or the member named by the last key.
class ValueWriter final : public Writer {
  using json = nlohmann::json;

 public:
  explicit ValueWriter(json& root) : root_(root) {}

  void null() override { slot() = nullptr; }
  void boolean(bool v) override { slot() = v; }
  void integer(std::int64_t v) override { slot() = v; }
  void unsigned_integer(std::uint64_t v) override { slot() = v; }
  void number(double v) override {
    // Stored as null so that the tree agrees with what the text writer puts out.
    if (std::isfinite(v)) slot() = v;
    else slot() = nullptr;
  }
  void string(std::string_view v) override {
    slot() = valid_utf8(v) ? std::string(v) : repair_utf8(v);
  }
  void begin_array() override {
    json& s = slot();
    s = json::array();
    // The pointer stays good although arrays may move their elements when they grow: while this
    // container is open, new items go into it and not into the one around it.
    stack_.push_back(&s);
  }
  void end_array() override { stack_.pop_back(); }
  void begin_object() override {
    json& s = slot();
    s = json::object();
    stack_.push_back(&s);
  }
  // Copied, as the caller's text may be gone by the time the value arrives. One key is enough for
  // all levels, because a nested container has found its own slot before its first key replaces
  // this one.
  void key(std::string_view k) override { key_.assign(k); }
  void end_object() override { stack_.pop_back(); }
  void value(const nlohmann::json& v) override { slot() = v; }
  // Converted through text, as the two tree types store members differently; the order of the
  // members gives way to sorted keys.
  void value(const nlohmann::ordered_json& v) override { slot() = json::parse(v.dump()); }

 private:
  json& slot() {
    if (stack_.empty()) return root_;
    json& top = *stack_.back();
    if (top.is_array()) {
      // Adds a null to have an element to refer to, which the caller overwrites at once. Calling
      // slot() twice for one value would leave a stray null in the array.
      top.push_back(nullptr);
      return top.back();
    }
    // Creates the member or finds an existing one, so a repeated key overwrites the earlier value.
    return top[key_];
  }

  json& root_;
  std::vector<json*> stack_;
  std::string key_;
};

// nlohmann gives one U+FFFD for the longest valid start of a broken
// sequence (a byte it cannot continue with is read again), where
// append_json_string gives one for each byte: a string that is not valid UTF-8
// (rare: a record's texts are made valid before it is written) takes
// nlohmann's own text.
void append_dumped_string(std::string& out, const std::string& s) {
  const std::size_t start = out.size();
  if (append_json_string(out, s)) return;
  // Takes back what the failed attempt appended, opening quote included, before the text is
  // written a second way.
  out.resize(start);
  out += nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// ---------------------------------------------------------------------------
// Plain values as nlohmann writes them

void append_dump_text(std::string& out, const nlohmann::json& value) {
  using value_t = nlohmann::json::value_t;
  // Appends to out and recurses into containers. Strings and keys take the fast path above where
  // they are valid UTF-8.
  switch (value.type()) {
    case value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.get_ref<const nlohmann::json::object_t&>()) {
        if (!first) out += ',';
        first = false;
        append_dumped_string(out, key);
        out += ':';
        append_dump_text(out, member);
      }
      out += '}';
      return;
    }
    case value_t::array: {
      out += '[';
      bool first = true;
      for (const nlohmann::json& item : value.get_ref<const nlohmann::json::array_t&>()) {
        if (!first) out += ',';
        first = false;
        append_dump_text(out, item);
      }
      out += ']';
      return;
    }
    case value_t::string:
      append_dumped_string(out, value.get_ref<const std::string&>());
      return;
    case value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case value_t::number_integer:
      append_integer(out, value.get<std::int64_t>());
      return;
    case value_t::number_unsigned:
      append_integer(out, value.get<std::uint64_t>());
      return;
    case value_t::number_float:
      append_float(out, value.get<double>());
      return;
    case value_t::binary: {
      const nlohmann::json::binary_t& bytes = value.get_binary();
      // Binary data has no JSON form of its own, so it is written as an object: bytes 1 and 2
      // without a subtype give {"bytes":[1,2],"subtype":null}.
      out += "{\"bytes\":[";
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0) out += ',';
        append_integer(out, static_cast<unsigned>(bytes[i]));
      }
      out += "],\"subtype\":";
      if (bytes.has_subtype())
        append_integer(out, bytes.subtype());
      else
        out += "null";
      out += '}';
      return;
    }
    case value_t::discarded:
      // Not valid JSON; it shows a value that a parse gave up on.
      out += "<discarded>";
      return;
    case value_t::null:
      out += "null";
      return;
  }
}

std::string dump_text(const nlohmann::json& value) {
  std::string out;
  append_dump_text(out, value);
  return out;
}

// ---------------------------------------------------------------------------
// Reader failures

bool Reader::invalid_type(std::string_view expected) {
  std::string found;
  // The value itself could not be read. That error is already recorded and is more to the point
  // than a wrong type.
  if (!describe_next(found)) return false;
  return fail_invalid_type(found, expected);
}

bool Reader::fail_invalid_type(std::string_view found, std::string_view expected) {
  std::string m("invalid type: ");
  m += found;
  m += ", expected ";
  m += expected;
  return fail_here(std::move(m));
}

bool Reader::fail_invalid_value(std::string_view found, std::string_view expected) {
  std::string m("invalid value: ");
  m += found;
  m += ", expected ";
  m += expected;
  return fail_here(std::move(m));
}

bool Reader::fail_unknown_variant(std::string_view variant, std::span<const std::string_view> expected) {
  std::string m("unknown variant `");
  m += variant;
  m += "`, ";
  if (expected.empty()) {
    m += "there are no variants";
  } else if (expected.size() == 1) {
    m += "expected `";
    m += expected[0];
    m += '`';
  } else if (expected.size() == 2) {
    m += "expected `";
    m += expected[0];
    m += "` or `";
    m += expected[1];
    m += '`';
  } else {
    m += "expected one of ";
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (i) m += ", ";
      m += '`';
      m += expected[i];
      m += '`';
    }
  }
  return fail_here(std::move(m));
}

bool Reader::fail_missing_field(std::string_view key) {
  std::string m("missing field `");
  m += key;
  m += '`';
  // Leaves the position open. On text, close_failed sets it later, at the end of the record that
  // lacks the field.
  return fail_custom(std::move(m));
}

bool Reader::fail_duplicate_field(std::string_view key) {
  std::string m("duplicate field `");
  m += key;
  m += '`';
  return fail_custom(std::move(m));
}

bool Reader::fail_invalid_length(std::size_t length, std::string_view expected) {
  std::string m("invalid length ");
  m += std::to_string(length);
  m += ", expected ";
  m += expected;
  return fail_custom(std::move(m));
}

// Records a failure just behind what has been read. The old position is cleared first, since
// fix_position keeps one that is set. Returns false, as the other fail functions do, so that a
// caller can return the call itself.
bool Reader::fail_here(std::string message) {
  message_ = std::move(message);
  positioned_ = false;
  fix_position();
  return false;
}

// As fail_here, but the column includes the next character, for a value that was looked at and not
// consumed.
bool Reader::fail_peek(std::string message) {
  message_ = std::move(message);
  positioned_ = false;
  fix_position_next();
  return false;
}

// Records a message without a position; if nothing sets one later, error() gives the message
// alone.
bool Reader::fail_custom(std::string message) {
  message_ = std::move(message);
  positioned_ = false;
  return false;
}

bool Reader::close_failed(bool array) {
  // Failures pass outwards through the containers around them. On text the innermost one sets the
  // position, and those further out then change nothing, so the message points at the place
  // nearest to the fault.
  if (!positioned_ && !buffered()) {
    close_after_failure(array);
    fix_position();
  }
  return false;
}

JsonError Reader::error() const {
  if (!positioned_) return JsonError{message_};
  return JsonError{message_ + " at line " + std::to_string(line_) + " column " + std::to_string(column_)};
}

std::string Reader::describe(const Number& n) {
  switch (n.form) {
    case Number::Form::Unsigned: return "integer `" + std::to_string(n.u) + "`";
    case Number::Form::Negative: return "integer `" + std::to_string(n.i) + "`";
    case Number::Form::Float: break;
  }
  return "floating point `" + message_float(n.f) + "`";
}

std::string Reader::describe_string(std::string_view s) {
  std::string out("string \"");
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u{";
          if (c >= 16) out += kHex[c >> 4];
          out += kHex[c & 15];
          out += '}';
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

// ---------------------------------------------------------------------------
// Shared codec helpers

namespace detail {

// Reads an integer and checks its range, leaving it to the caller to convert n by its form. The
// limits have different types so that they can span both 64-bit ranges. max is compared with
// non-negative numbers and min with negative ones: for -128 to 127, 200 fails on max and -129 on
// min, both as invalid values.
bool read_integer(Reader& r, Number& n, std::string_view name, std::int64_t min, std::uint64_t max) {
  if (!r.read_number(n, name)) return false;
  switch (n.form) {
    case Number::Form::Unsigned:
      if (n.u > max) return r.fail_invalid_value(Reader::describe(n), name);
      return true;
    case Number::Form::Negative:
      if (n.i < min) return r.fail_invalid_value(Reader::describe(n), name);
      return true;
    case Number::Form::Float: break;
  }
  // A float is a wrong type even if it is whole: 5.0 is refused. So is an integer too large for 64
  // bits, which the text reader turns into a float.
  return r.fail_invalid_type(Reader::describe(n), name);
}

// Takes integers too. Beyond 2^53 they are rounded to the nearest double: 9007199254740993 becomes
// 9007199254740992.
bool read_double(Reader& r, double& out, std::string_view name) {
  Number n;
  if (!r.read_number(n, name)) return false;
  switch (n.form) {
    case Number::Form::Unsigned: out = static_cast<double>(n.u); break;
    case Number::Form::Negative: out = static_cast<double>(n.i); break;
    case Number::Form::Float: out = n.f; break;
  }
  return true;
}

bool read_std_string(Reader& r, std::string& out) {
  std::string_view s;
  if (!r.read_string(s, "a string")) return false;
  // Copies the text, since the view may be overwritten by the next string read.
  out.assign(s);
  return true;
}

// Tries the hinted place first, which saves the search when the caller guesses the next key right.
// A hint out of range is harmless. The number of keys is returned for an unknown key, so test for
// that before using the result as an index.
std::size_t find_key(std::span<const std::string_view> keys, std::string_view key, std::size_t hint) {
  if (hint < keys.size() && keys[hint] == key) return hint;
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == key) return i;
  return keys.size();
}

bool find_enum_text(std::span<const std::string_view> texts, std::string_view text, std::size_t& index) {
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (texts[i] == text) {
      index = i;
      return true;
    }
  }
  return false;
}

namespace {

bool match_variant(Reader& r, std::span<const std::string_view> texts, int other, std::string_view text,
                   std::size_t& index) {
  if (find_enum_text(texts, text, index)) return true;
  // A negative value means there is no fallback; otherwise an unknown text is accepted as the
  // variant at that index.
  if (other >= 0) {
    index = static_cast<std::size_t>(other);
    return true;
  }
  return r.fail_unknown_variant(text, texts);
}

// The value after a variant's key must be null.
bool read_unit(Reader& r) {
  bool was_null = false;
  if (!r.take_null(was_null)) return false;
  return was_null || r.invalid_type("unit");
}

}  // namespace

// Accepts "name" or {"name":null}. Text and parsed values follow separate branches below, because
// they differ in which error is reported and where.
bool read_enum(Reader& r, std::span<const std::string_view> texts, int other, std::size_t& index) {
  Token t;
  if (!r.peek(t)) return false;
  if (t == Token::String) {
    std::string_view s;
    if (!r.read_string(s, "")) return false;
    return match_variant(r, texts, other, s, index);
  }
  if (!r.value_rules()) {
    // Text: only a string or an object whose one key names the value.
    if (t != Token::Object) return r.fail_peek("expected value");
    if (!r.begin_object()) return false;
    bool more = false;
    std::string_view key;
    if (!r.next_key(more, key)) return false;
    if (!more) return r.fail_peek("expected value");
    // The key is matched before reading on, while its view is still good.
    if (!match_variant(r, texts, other, key, index) || !r.colon() || !read_unit(r)) return false;
    return r.end_single_member();
  }
  if (t != Token::Object) return r.invalid_type("string or map");
  // A parsed value: exactly one member.
  Mark start = r.mark();
  if (!r.begin_object()) return false;
  std::size_t count = 0;
  for (;;) {
    bool more = false;
    std::string_view key;
    if (!r.next_key(more, key)) return false;
    if (!more) break;
    ++count;
    if (!r.colon() || !r.skip()) return false;
  }
  if (count != 1) {
    // Going back and skipping leaves the reader behind the whole object, with the container
    // closed, before the error is recorded.
    r.rewind(start);
    r.skip();
    return r.fail_invalid_value("map", "map with a single key");
  }
  r.rewind(start);
  bool more = false;
  std::string_view key;
  if (!r.begin_object() || !r.next_key(more, key)) return false;
  if (!match_variant(r, texts, other, key, index) || !r.colon() || !read_unit(r)) return false;
  return r.end_single_member();
}

bool read_tag(Reader& r, std::span<const std::string_view> names, std::size_t& index) {
  Token t;
  if (!r.peek(t)) return false;
  if (t == Token::String) {
    std::string_view s;
    if (!r.read_string(s, "")) return false;
    // Unlike read_enum, this has no fallback for unknown names and takes no object form.
    if (find_enum_text(names, s, index)) return true;
    return r.fail_unknown_variant(s, names);
  }
  // A parsed value (and a buffered one) may name the variant by its position.
  if (t == Token::Number && r.value_rules()) {
    Number n;
    if (!r.read_number(n, "")) return false;
    if (n.form == Number::Form::Unsigned) {
      // With three names, 0 to 2 select one, and 3 fails with "expected variant index 0 <= i < 3".
      if (n.u < names.size()) {
        index = static_cast<std::size_t>(n.u);
        return true;
      }
      return r.fail_invalid_value(Reader::describe(n),
                                  "variant index 0 <= i < " + std::to_string(names.size()));
    }
    return r.fail_invalid_type(Reader::describe(n), "variant identifier");
  }
  return r.invalid_type("variant identifier");
}

std::optional<JsonError> run_read_text(std::string_view text, ReadFn fn, void* out) {
  TextReader r(text);
  // The check for trailing text runs after a successful read, so it cannot replace an earlier
  // error. The result is empty on success; after a failure, out may be partly filled. fn and out
  // must agree on the type behind the void pointer.
  if (fn(r, out) && r.finish()) return std::nullopt;
  return r.error();
}

std::optional<JsonError> run_read_value(const nlohmann::json& value, ReadFn fn, void* out) {
  ValueReader r(value);
  // A tree is one complete value, so there is no counterpart to finish() here.
  if (fn(r, out)) return std::nullopt;
  return r.error();
}

// Adds to what out already holds, whereas run_write_value replaces the value it is given.
void run_write_text(std::string& out, WriteFn fn, const void* value) {
  TextWriter w(out);
  fn(w, value);
}

void run_write_value(nlohmann::json& out, WriteFn fn, const void* value) {
  ValueWriter w(out);
  fn(w, value);
}

}  // namespace detail

}  // namespace vestrano::json
