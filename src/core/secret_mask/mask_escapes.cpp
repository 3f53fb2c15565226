#include "core/secret_mask/mask_escapes.hpp"

#include <cstdint>
#include <optional>
#include <utility>

#include "core/secret_mask/mask_text.hpp"

namespace vestrano::masking {

std::optional<std::uint32_t> hex_number(std::string_view text, std::size_t at, std::size_t digits) {
  if (at + digits > text.size()) return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t k = 0; k < digits; ++k) {
    const int d = hex_digit(text[at + k]);
    if (d < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(d);
  }
  return value;
}

// The escape at `at` as a code point (or a byte, for percent-encoding) and
// its length, or nothing when no escape starts there.
struct Escape {
  std::uint32_t code = 0;
  std::size_t length = 0;
  bool byte = false;
};

std::optional<Escape> escape_at(std::string_view text, std::size_t at) {
  const char c = text[at];
  if (c == '\\' && at + 1 < text.size()) {
    switch (text[at + 1]) {
      case '"': return Escape{'"', 2};
      case '\'': return Escape{'\'', 2};
      case '\\': return Escape{'\\', 2};
      case '/': return Escape{'/', 2};
      case 'b': return Escape{'\b', 2};
      case 'f': return Escape{'\f', 2};
      case 'n': return Escape{'\n', 2};
      case 'r': return Escape{'\r', 2};
      case 't': return Escape{'\t', 2};
      case 'u': {
        const auto unit = hex_number(text, at + 2, 4);
        if (!unit) return std::nullopt;
        if (*unit >= 0xD800 && *unit <= 0xDBFF && at + 11 < text.size() && text[at + 6] == '\\' &&
            text[at + 7] == 'u') {
          const auto low = hex_number(text, at + 8, 4);
          if (low && *low >= 0xDC00 && *low <= 0xDFFF)
            return Escape{0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00), 12};
        }
        if (*unit >= 0xD800 && *unit <= 0xDFFF) return std::nullopt;
        return Escape{*unit, 6};
      }
      default: return std::nullopt;
    }
  }
  if (c == '%') {
    const auto value = hex_number(text, at + 1, 2);
    if (!value) return std::nullopt;
    return Escape{*value, 3, true};
  }
  if (c == '&') {
    // XML's five and the names HTML gives the marks of ASCII (a writer that
    // escapes every mark spells a key's "/", "+" or "=" so).
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"&quot;", '"'},   {"&apos;", '\''},  {"&amp;", '&'},    {"&lt;", '<'},     {"&gt;", '>'},
        {"&QUOT;", '"'},   {"&AMP;", '&'},    {"&LT;", '<'},     {"&GT;", '>'},     {"&sol;", '/'},
        {"&bsol;", '\\'},  {"&plus;", '+'},   {"&equals;", '='}, {"&percnt;", '%'}, {"&num;", '#'},
        {"&excl;", '!'},   {"&quest;", '?'},  {"&colon;", ':'},  {"&semi;", ';'},   {"&comma;", ','},
        {"&period;", '.'}, {"&lowbar;", '_'}, {"&dollar;", '$'}, {"&commat;", '@'}, {"&ast;", '*'},
        {"&lpar;", '('},   {"&rpar;", ')'},   {"&lsqb;", '['},   {"&rsqb;", ']'},   {"&lcub;", '{'},
        {"&rcub;", '}'},   {"&verbar;", '|'}, {"&Hat;", '^'},    {"&grave;", '`'},  {"&tilde;", '~'}};
    if (at + 1 < text.size() && is_ascii_alpha(text[at + 1])) {
      // The reference's name to its ";", compared only with names as long.
      const std::size_t semicolon = text.substr(at, 9).find(';');
      if (semicolon == std::string_view::npos) return std::nullopt;
      const std::string_view reference = text.substr(at, semicolon + 1);
      for (const auto& [name, value] : kNamed)
        if (name.size() == reference.size() && name == reference)
          return Escape{static_cast<unsigned char>(value), name.size()};
      // A soft hyphen splits a word where a line may break; names are read
      // without it.
      if (reference == "&shy;") return Escape{0xAD, 5};
      return std::nullopt;
    }
    if (at + 2 < text.size() && text[at + 1] == '#') {
      const bool hex = text[at + 2] == 'x' || text[at + 2] == 'X';
      std::size_t i = at + (hex ? 3 : 2);
      std::uint32_t code = 0;
      const std::size_t first = i;
      while (i < text.size() && i - first < 7) {
        const int d = hex ? hex_digit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (d < 0) break;
        code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
        ++i;
      }
      if (i == first || i >= text.size() || text[i] != ';') return std::nullopt;
      if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
      return Escape{code, i + 1 - at};
    }
  }
  return std::nullopt;
}

// The text with its escapes decoded; false when it has none.
bool decode_view(std::string_view text, DecodedView& view, unsigned kinds, unsigned* found) {
  static constexpr ByteSet kEscapeStarts("\\%&");
  const auto kind_of = [](char c) {
    return c == '\\' ? kBackslashEscapes : c == '%' ? kPercentEscapes : kReferenceEscapes;
  };
  // The escape decoded at `i`, a mark that starts one: none where the mark
  // starts no escape of the kinds asked.
  const auto decoded_at = [&](std::size_t i) {
    std::optional<Escape> escape = escape_at(text, i);
    if (escape && found) *found |= kind_of(text[i]);
    if (escape && !(kinds & kind_of(text[i]))) escape.reset();
    // An escaped backslash that ends a quoted text ("abc\\") stays as
    // written: decoded, it would escape the closing quote, and the text
    // below would read on into the next member.
    if (escape && !(kinds & kBackslashBeforeQuote) && escape->code == '\\' && !escape->byte &&
        i + escape->length < text.size() && text[i + escape->length] == '"')
      escape.reset();
    return escape;
  };
  // The bytes a mark that starts no escape stands for itself: an escaped
  // backslash left as written takes its second backslash with it.
  const auto written_length = [&](std::size_t i) {
    return text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\' ? std::size_t{2} : std::size_t{1};
  };
  // Up to the first escape the view is the text itself: a text whose marks
  // start none (an "&" of prose, a "%" of a sum) is told so without a copy.
  std::size_t i = kEscapeStarts.find_in(text);
  std::optional<Escape> escape;
  while (i != std::string_view::npos && !(escape = decoded_at(i))) i = kEscapeStarts.find_in(text, i + written_length(i));
  if (i == std::string_view::npos) return false;
  view.text.reserve(text.size());
  view.text.append(text.substr(0, i));
  while (i < text.size()) {
    if (!escape) {
      const std::size_t length = written_length(i);
      view.text.append(text.substr(i, length));
      i += length;
    } else {
      const std::size_t before = view.text.size();
      if (escape->byte)
        view.text.push_back(static_cast<char>(escape->code));
      else
        append_utf8(view.text, escape->code);
      view.escapes.push_back({before, view.text.size() - before, i, escape->length});
      i += escape->length;
    }
    const std::size_t next = std::min(kEscapeStarts.find_in(text, i), text.size());
    view.text.append(text.substr(i, next - i));
    i = next;
    if (i < text.size()) escape = decoded_at(i);
  }
  return !view.escapes.empty();
}

}  // namespace vestrano::masking
