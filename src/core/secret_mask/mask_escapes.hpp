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

  // The offsets of the view read back in the text, each lookup taken up
  // from the escape the one before it found: a masking maps its finds in
  // about the order of the text, so each costs a step or two, where a
  // search of thousands of escapes from the start costs a dozen steps and
  // their cache misses.
  class Cursor {
   public:
    explicit Cursor(const DecodedView& view) : escapes_(view.escapes) {}

    // The first quotation mark in bytes [begin, end) of the text that was
    // written as itself, outside every escape: after any run of escaped
    // backslashes ("abc\\" or "abc\\\\" closing a string, which the
    // decoded text reads as an escaped quote) it closes a string of the
    // text, or `end`.
    std::size_t raw_quote(std::string_view source, std::size_t begin, std::size_t end) {
      // Most finds hold no quotation mark at all, escaped or not: the answer
      // is then `end` whatever the escapes are, told by one look for the mark.
      if (begin >= end || source.substr(begin, end - begin).find('"') == std::string_view::npos) return end;
      std::size_t e = seek([&](const Escaped& x) { return x.text_at + x.text_length <= begin; });
      for (std::size_t at = begin; at < end; ++at) {
        while (e < escapes_.size() && escapes_[e].text_at + escapes_[e].text_length <= at) ++e;
        if (e < escapes_.size() && escapes_[e].text_at <= at) {
          at = escapes_[e].text_at + escapes_[e].text_length - 1;
          continue;
        }
        if (source[at] == '"') return at;
      }
      return end;
    }
    // The text's offset where a span of the view beginning at `at` begins.
    std::size_t text_begin(std::size_t at) {
      const Escaped* e = escape_before(at);
      if (!e) return at;
      if (at < e->view_at + e->view_length) return e->text_at;
      return e->text_at + e->text_length + (at - e->view_at - e->view_length);
    }
    // The text's offset where a non-empty span of the view ending at `end`
    // ends.
    std::size_t text_end(std::size_t end) {
      const Escaped* e = escape_before(end - 1);
      if (!e) return end;
      if (end - 1 < e->view_at + e->view_length) return e->text_at + e->text_length;
      return e->text_at + e->text_length + (end - e->view_at - e->view_length);
    }

   private:
    // Steps taken one escape at a time before a lookup searches instead.
    static constexpr std::size_t kStepsMost = 16;

    // The first escape for which `before` is false (it holds for a first
    // part of the escapes only), found from the last lookup's.
    template <class Before>
    std::size_t seek(Before before) {
      std::size_t i = std::min(next_, escapes_.size());
      for (std::size_t steps = 0; i > 0 && !before(escapes_[i - 1]); ++steps, --i)
        if (steps == kStepsMost) {
          i = static_cast<std::size_t>(std::partition_point(escapes_.begin(), escapes_.begin() + i, before) -
                                       escapes_.begin());
          break;
        }
      for (std::size_t steps = 0; i < escapes_.size() && before(escapes_[i]); ++steps, ++i)
        if (steps == kStepsMost) {
          i = static_cast<std::size_t>(std::partition_point(escapes_.begin() + i, escapes_.end(), before) -
                                       escapes_.begin());
          break;
        }
      next_ = i;
      return i;
    }
    // The last escape that begins at or before the view's byte `at`.
    const Escaped* escape_before(std::size_t at) {
      const std::size_t next = seek([at](const Escaped& e) { return e.view_at <= at; });
      return next == 0 ? nullptr : &escapes_[next - 1];
    }

    const std::vector<Escaped>& escapes_;
    std::size_t next_ = 0;
  };

  // The same, each lookup on its own.
  std::size_t raw_quote(std::string_view source, std::size_t begin, std::size_t end) const {
    return Cursor(*this).raw_quote(source, begin, end);
  }
  std::size_t text_begin(std::size_t at) const { return Cursor(*this).text_begin(at); }
  std::size_t text_end(std::size_t end) const { return Cursor(*this).text_end(end); }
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
