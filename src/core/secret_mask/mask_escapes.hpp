#pragma once
// Escapes a masking reads through: JSON's backslash escapes (\u with
// surrogate pairs included), percent-encoding and HTML's character
// references. The decoded text keeps where each escape stood, so that a span
// of it maps back to the bytes of the text it came from; an escape is never
// split.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace vestrano::masking {

class DecodedView {
 public:
  struct Escaped {
    std::size_t view_at = 0;
    std::size_t view_length = 0;
    std::size_t text_at = 0;
    std::size_t text_length = 0;
  };
  std::string text;
  std::vector<Escaped> escapes;  // in order

  // The first quotation mark in bytes [begin, end) of the text that was
  // written as itself, outside every escape: after any run of escaped
  // backslashes ("abc\\" or "abc\\\\" closing a string, which the decoded
  // text reads as an escaped quote) it closes a string of the text, or
  // `end`.
  std::size_t raw_quote(std::string_view source, std::size_t begin, std::size_t end) const {
    auto e = std::lower_bound(escapes.begin(), escapes.end(), begin,
                              [](const Escaped& x, std::size_t at) { return x.text_at + x.text_length <= at; });
    for (std::size_t at = begin; at < end; ++at) {
      while (e != escapes.end() && e->text_at + e->text_length <= at) ++e;
      if (e != escapes.end() && e->text_at <= at) {
        at = e->text_at + e->text_length - 1;
        continue;
      }
      if (source[at] == '"') return at;
    }
    return end;
  }
  // The text's offset where a span of the view beginning at `at` begins.
  std::size_t text_begin(std::size_t at) const {
    const Escaped* e = escape_before(at);
    if (!e) return at;
    if (at < e->view_at + e->view_length) return e->text_at;
    return e->text_at + e->text_length + (at - e->view_at - e->view_length);
  }
  // The text's offset where a non-empty span of the view ending at `end` ends.
  std::size_t text_end(std::size_t end) const {
    const Escaped* e = escape_before(end - 1);
    if (!e) return end;
    if (end - 1 < e->view_at + e->view_length) return e->text_at + e->text_length;
    return e->text_at + e->text_length + (end - e->view_at - e->view_length);
  }

 private:
  // The last escape that begins at or before the view's byte `at`.
  const Escaped* escape_before(std::size_t at) const {
    auto next = std::upper_bound(escapes.begin(), escapes.end(), at,
                                 [](std::size_t v, const Escaped& e) { return v < e.view_at; });
    return next == escapes.begin() ? nullptr : &*std::prev(next);
  }
};

// The kinds of escapes, as a set of bits.
enum EscapeKind : unsigned { kBackslashEscapes = 1, kPercentEscapes = 2, kReferenceEscapes = 4, kAllEscapes = 7 };
// With this bit an escaped backslash before a quote is decoded as well: for
// a search of values, which reads no structure.
inline constexpr unsigned kBackslashBeforeQuote = 8;

// The text with its escapes of the given kinds decoded; false when it has
// none. `found`, when given, receives the kinds the text held.
bool decode_view(std::string_view text, DecodedView& view, unsigned kinds = kAllEscapes, unsigned* found = nullptr);

}  // namespace vestrano::masking
