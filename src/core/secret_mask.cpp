#include "core/secret_mask.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <re2/re2.h>

#include "core/text_patterns.hpp"
#include "core/utf8_check.hpp"

namespace vestrano {
namespace {

// Key words of a secret in a key, a query name or a header name. A key word
// may be spelled with a hyphen, an underscore or in camel case (the
// expressions are case-insensitive).
#define VESTRANO_SECRET_WORDS                                                                               \
  "token|password|passwd|pwd|secret|api[-_]?key|signature|consumer[-_]?key|private[-_]?key|haslo|hasło|" \
  "credential|client[-_]?assertion|code[-_]?verifier"
// The same for XML element names (an element named hasło is left alone).
#define VESTRANO_XML_WORDS                                                                                    \
  "token|password|passwd|pwd|secret|api[-_]?key|signature|consumer[-_]?key|private[-_]?key|haslo|credential|" \
  "client[-_]?assertion|code[-_]?verifier|authori[sz]ation"

// A key as peers write it: optionally quoted, with the key word anywhere in
// it, and the separator ("=", ":" or PHP's "=>") with white space around it.
#define VESTRANO_KEY(words) "([\"']?[a-z0-9_.:-]*(?:" words ")[a-z0-9_.-]*[\"']?)[{S}]*(?:=>|[:=])[{S}]*"
// A quoted text up to its closing quote (a quote after a backslash does not
// close it), on one line.
#define VESTRANO_QUOTED(q) q "((?:[^" q "\\\\\\n]|\\\\.)*)" q
// One character of an unquoted value: not white space, a quote, "&", ",", "}"
// or "<", and a backslash only where it starts no JSON escape (a value in
// JSON-escaped text ends where the escape of a line feed or a quote begins).
#define VESTRANO_VCHAR "(?:[^{S}\"'&,}<\\\\]|\\\\[^{S}\"'\\\\/bfnrtu])"
// An unquoted value: commas between its characters belong to it.
#define VESTRANO_PLAIN VESTRANO_VCHAR "+(?:,+" VESTRANO_VCHAR "+)*"
// Parameters of an HTTP authentication scheme (Digest's username="…",
// response="…").
#define VESTRANO_PARAM "[a-z0-9_-]+=(?:\"(?:[^\"\\\\\\n]|\\\\.)*\"|[^{S},\"]*)"
#define VESTRANO_PARAMS VESTRANO_PARAM "(?:[ \\t]*,[ \\t]*" VESTRANO_PARAM ")*"

// What a found span becomes: the marker, or (for the white space between an
// authentication scheme and its credential) a single space.
enum class Fill { Marker, Space };

// One find: bytes [begin, end) of the text become its fill (an empty span
// puts the marker in).
struct Edit {
  std::size_t begin = 0;
  std::size_t end = 0;
  Fill fill = Fill::Marker;
};
using Edits = std::vector<Edit>;
using Groups = ReplacePattern::Groups;

std::size_t offset_in(std::string_view text, std::string_view part) {
  return static_cast<std::size_t>(part.data() - text.data());
}

void add_span(Edits& edits, std::string_view text, std::string_view part, Fill fill = Fill::Marker) {
  const std::size_t at = offset_in(text, part);
  edits.push_back({at, at + part.size(), fill});
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
  return true;
}

// The quoted text starting at `at` (a quote): the offset after its closing
// quote, or the text's end.
std::size_t skip_quoted(std::string_view text, std::size_t at) {
  const char quote = text[at];
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == quote) {
      return i + 1;
    }
  }
  return text.size();
}

std::size_t next_non_space(std::string_view text, std::size_t at) {
  while (at < text.size() && is_space(text[at])) ++at;
  return at;
}

// Every value inside the JSON-like object or array that opens at `at`, to
// its matching bracket (or the text's end when it is cut): string contents
// and bare values, but not keys and not true, false or null. Answers the
// offset after the container.
std::size_t mask_container(std::string_view text, std::size_t at, Edits& edits) {
  std::vector<char> open;
  std::size_t i = at;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '{' || c == '[') {
      open.push_back(c);
      ++i;
    } else if (c == '}' || c == ']') {
      if (!open.empty()) open.pop_back();
      ++i;
      if (open.empty()) return i;
    } else if (c == '"' || c == '\'') {
      const std::size_t end = skip_quoted(text, i);
      const std::size_t after = next_non_space(text, end);
      const bool key = !open.empty() && open.back() == '{' && after < text.size() && text[after] == ':';
      const std::size_t content_end = end > i + 1 && text[end - 1] == c ? end - 1 : end;
      if (!key && content_end > i + 1) edits.push_back({i + 1, content_end, Fill::Marker});
      i = end;
    } else if (is_space(c) || c == ',' || c == ':') {
      ++i;
    } else {
      std::size_t end = i;
      while (end < text.size() && !is_space(text[end]) &&
             std::string_view(",:{}[]\"'").find(text[end]) == std::string_view::npos)
        ++end;
      const std::string_view word = text.substr(i, end - i);
      const std::size_t after = next_non_space(text, end);
      const bool key = !open.empty() && open.back() == '{' && after < text.size() && text[after] == ':';
      if (!key && word != "true" && word != "false" && word != "null") edits.push_back({i, end, Fill::Marker});
      i = end;
    }
  }
  return text.size();
}

// The value of an attribute in an HTML tag, or an empty view.
struct Attribute {
  std::string_view name;
  std::string_view value;
  bool has_value = false;
};

std::vector<Attribute> tag_attributes(std::string_view tag) {
  std::vector<Attribute> out;
  std::size_t i = tag.find_first_of(" \t\r\n\f");
  while (i != std::string_view::npos && i < tag.size()) {
    i = next_non_space(tag, i);
    std::size_t name_end = i;
    while (name_end < tag.size() && !is_space(tag[name_end]) && tag[name_end] != '=' && tag[name_end] != '>' &&
           tag[name_end] != '/')
      ++name_end;
    if (name_end == i) {
      ++i;
      continue;
    }
    Attribute attribute{tag.substr(i, name_end - i), {}, false};
    std::size_t j = next_non_space(tag, name_end);
    if (j < tag.size() && tag[j] == '=') {
      j = next_non_space(tag, j + 1);
      // A tag quoted into a JSON string writes its quotes as \".
      const bool escaped = j + 1 < tag.size() && tag[j] == '\\' && (tag[j + 1] == '"' || tag[j + 1] == '\'');
      if (escaped) {
        const std::string_view close = tag.substr(j, 2);
        const std::size_t end = tag.find(close, j + 2);
        const std::size_t stop = end == std::string_view::npos ? tag.size() - 1 : end;
        attribute.value = tag.substr(j + 2, stop - j - 2);
        i = stop + 2;
      } else if (j < tag.size() && (tag[j] == '"' || tag[j] == '\'')) {
        const std::size_t end = tag.find(tag[j], j + 1);
        const std::size_t stop = end == std::string_view::npos ? tag.size() - 1 : end;
        attribute.value = tag.substr(j + 1, stop - j - 1);
        i = stop + 1;
      } else {
        std::size_t end = j;
        while (end < tag.size() && !is_space(tag[end]) && tag[end] != '>') ++end;
        attribute.value = tag.substr(j, end - j);
        i = end;
      }
      attribute.has_value = true;
    } else {
      i = j;
    }
    out.push_back(attribute);
  }
  return out;
}

// Escapes a masking reads through: JSON's backslash escapes (\u with
// surrogate pairs included), percent-encoding and HTML's character
// references. The decoded text keeps where each escape stood, so that a span
// of it maps back to the bytes of the text it came from; an escape is never
// split.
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

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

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

void append_utf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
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
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}};
    for (const auto& [name, value] : kNamed)
      if (text.substr(at, name.size()) == name) return Escape{static_cast<unsigned char>(value), name.size()};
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
bool decode_view(std::string_view text, DecodedView& view) {
  std::size_t i = text.find_first_of("\\%&");
  if (i == std::string_view::npos) return false;
  view.text.reserve(text.size());
  view.text.append(text.substr(0, i));
  while (i < text.size()) {
    const std::optional<Escape> escape = escape_at(text, i);
    if (!escape) {
      view.text.push_back(text[i]);
      ++i;
    } else {
      const std::size_t before = view.text.size();
      if (escape->byte)
        view.text.push_back(static_cast<char>(escape->code));
      else
        append_utf8(view.text, escape->code);
      view.escapes.push_back({before, view.text.size() - before, i, escape->length});
      i += escape->length;
    }
    const std::size_t next = std::min(text.find_first_of("\\%&", i), text.size());
    view.text.append(text.substr(i, next - i));
    i = next;
  }
  return !view.escapes.empty();
}

// How many escape layers deep a masking reads: a body quoted as JSON inside
// a JSON-escaped page inside a percent-encoded URL is three.
constexpr int kDecodedLayers = 3;

}  // namespace

// Each rule finds one form of a secret and says which bytes of it are the
// secret; all rules read the same text, and what they find is merged.
struct SecretMask::Patterns {
  struct Rule {
    std::unique_ptr<ReplacePattern> pattern;
    std::function<std::size_t(std::string_view text, const Groups& groups, std::string_view span, Edits& edits)>
        found;
  };

  explicit Patterns(std::string_view marker);

  void collect(std::string_view text, int layers, Edits& edits) const {
    for (const Rule& rule : rules)
      rule.pattern->for_each_match(text, [&](const Groups& groups, std::string_view span) {
        return rule.found(text, groups, span, edits);
      });
    if (layers == 0) return;
    DecodedView view;
    if (!decode_view(text, view)) return;
    Edits inner;
    collect(view.text, layers - 1, inner);
    for (const Edit& e : inner) {
      // The escaped separator stays as written; only the secret is replaced.
      if (e.fill == Fill::Space) continue;
      const std::size_t begin = view.text_begin(e.begin);
      const std::size_t end = e.end > e.begin ? view.text_end(e.end) : begin;
      edits.push_back({begin, end, e.fill});
    }
  }

  std::string marker_text;
  std::vector<Rule> rules;
};

namespace {

// What an assignment's value alternatives (VESTRANO_VALUE) captured, from
// group `first` on: double-quoted content, single-quoted content, an opening
// bracket, a plain value.
std::size_t value_found(std::string_view text, const Groups& groups, std::string_view span, std::size_t first,
                        Edits& edits) {
  for (std::size_t quoted : {first, first + 1})
    if (groups[quoted].data()) {
      if (!groups[quoted].empty()) add_span(edits, text, groups[quoted]);
      return offset_in(text, span) + span.size();
    }
  if (groups[first + 2].data()) return mask_container(text, offset_in(text, groups[first + 2]), edits);
  if (groups[first + 3].data()) add_span(edits, text, groups[first + 3]);
  return offset_in(text, span) + span.size();
}

// The value of a secret key: quoted (whole, spaces and commas included), a
// JSON-like object or array (every value in it), or plain (an optional Bearer
// or Basic word with it).
#define VESTRANO_VALUE                                                                           \
  "(?:" VESTRANO_QUOTED("\"") "|" VESTRANO_QUOTED("'") "|(\\{|\\[[{S}]*[\\[{\"'0-9\\]-])" \
  "|[\"']?((?:(?:bearer|basic)[{S}]+)?" VESTRANO_PLAIN "))"

}  // namespace

namespace {

std::unique_ptr<ReplacePattern> compiled(std::string_view expression, std::vector<int> span_groups = {}) {
  return std::make_unique<ReplacePattern>(expression, std::move(span_groups), ReplacePattern::Rewrite{});
}

}  // namespace

SecretMask::Patterns::Patterns(std::string_view marker) : marker_text(marker) {
  static constexpr std::size_t kValueGroups[] = {2, 3, 4};
  const auto whole_span = [](std::string_view text, const Groups&, std::string_view span, Edits& edits) {
    add_span(edits, text, span);
    return offset_in(text, span) + span.size();
  };
  const auto group_span = [](std::size_t group) {
    return [group](std::string_view text, const Groups& groups, std::string_view span, Edits& edits) {
      if (groups[group].data()) add_span(edits, text, groups[group]);
      return offset_in(text, span) + span.size();
    };
  };
  rules.push_back({compiled("(?i)" VESTRANO_KEY(VESTRANO_SECRET_WORDS) VESTRANO_VALUE),
                   [](std::string_view text, const Groups& groups, std::string_view span, Edits& edits) {
                     return value_found(text, groups, span, 2, edits);
                   }});
  // Authorization and Proxy-Authorization with any scheme: the scheme and its
  // credential or parameters are the secret.
  rules.push_back(
      {compiled("(?i)" VESTRANO_KEY("authori[sz]ation") "(?:" VESTRANO_QUOTED("\"") "|" VESTRANO_QUOTED(
                          "'") "|[\"']?((?:[a-z][a-z0-9!#$%&*+.^_`|~-]*[ \\t]+)?(?:" VESTRANO_PARAMS
                               "|" VESTRANO_PLAIN ")))"),
       [](std::string_view text, const Groups& groups, std::string_view span, Edits& edits) {
         for (std::size_t g : kValueGroups)
           if (groups[g].data() && !groups[g].empty()) add_span(edits, text, groups[g]);
         return offset_in(text, span) + span.size();
       }});
  // Cookie and Set-Cookie: the whole list of name=value pairs.
  rules.push_back(
      {compiled("(?i){LEAD}((?:set-)?cookie[\"']?[{S}]*[:=][{S}]*(?:" VESTRANO_QUOTED("\"") "|" VESTRANO_QUOTED(
                          "'") "|[\"']?([^{S};,\"'=\\\\]+=[^{S};\"'\\\\]*(?:;[ \\t]*[^{S};,\"'=\\\\]+(?:=[^{S};\"'\\\\]*)?)*"
                               "|" VESTRANO_PLAIN ")))",
                      {1}),
       [](std::string_view text, const Groups& groups, std::string_view span, Edits& edits) {
         for (std::size_t g : kValueGroups)
           if (groups[g].data() && !groups[g].empty()) add_span(edits, text, groups[g]);
         return offset_in(text, span) + span.size();
       }});
  // An XML element named like a secret, with or without a namespace and
  // attributes (not an empty element): its text.
  rules.push_back({compiled("(?i)(<([a-z0-9_.:-]*(?:" VESTRANO_XML_WORDS
                                  ")[a-z0-9_.-]*)(?:[{S}][^<>]*[^<>/]|[{S}]+)?>)([^<]*)(</)"),
                   [](std::string_view text, const Groups& groups, std::string_view span, Edits& edits) {
                     add_span(edits, text, groups[3]);
                     return offset_in(text, span) + span.size();
                   }});
  // An HTML input for a password or named like a secret: its value.
  rules.push_back({compiled("(?i)<input[{S}][^<>]*>"),
                   [](std::string_view text, const Groups&, std::string_view span, Edits& edits) {
                     const auto attributes = tag_attributes(span);
                     bool secret = false;
                     for (const Attribute& a : attributes)
                       if ((iequals(a.name, "type") && iequals(a.value, "password")) ||
                           ((iequals(a.name, "name") || iequals(a.name, "id")) && is_sensitive_key(a.value)))
                         secret = true;
                     if (secret)
                       for (const Attribute& a : attributes)
                         if (iequals(a.name, "value") && a.has_value && !a.value.empty())
                           add_span(edits, text, a.value);
                     return offset_in(text, span) + span.size();
                   }});
  // OAuth's authorization code in a query, a form or a fragment.
  rules.push_back({compiled("(?i)(?:\\A|[?&#;])code=([^&#{S}\"'<>\\\\]+)"), group_span(1)});
  // User information in a URL.
  rules.push_back(
      {compiled("(?i)[a-z][a-z0-9+.-]*://([^{S}/?#@\"'<>\\\\\\[\\]]+)@"), group_span(1)});
  // A PEM private key's body (to its end line, or the text's end when cut).
  rules.push_back({compiled("-----BEGIN [A-Z0-9 ]*PRIVATE KEY-----([^-]+)"), group_span(1)});
  // Bearer and Basic credentials: the word stays, with one space.
  rules.push_back({compiled("(?i){LEAD}((bearer|basic)([{S}]+)([A-Za-z0-9\\-._~+/]+=*))", {1}),
                   [](std::string_view text, const Groups& groups, std::string_view span, Edits& edits) {
                     add_span(edits, text, groups[3], Fill::Space);
                     add_span(edits, text, groups[4]);
                     return offset_in(text, span) + span.size();
                   }});
  // Digest credentials without their header name: the parameters, when they
  // carry the response.
  rules.push_back({compiled("(?i){LEAD}(digest[ \\t]+(" VESTRANO_PARAMS "))", {1}),
                   [](std::string_view text, const Groups& groups, std::string_view span, Edits& edits) {
                     std::string lower(groups[2]);
                     for (char& c : lower) c = static_cast<char>(c | 0x20);
                     if (lower.find("response=") != std::string::npos) add_span(edits, text, groups[2]);
                     return offset_in(text, span) + span.size();
                   }});
  rules.push_back({compiled("eyJ[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+"), whole_span});
}

SecretMask::SecretMask(std::string_view marker) : patterns_(std::make_unique<Patterns>(marker)) {}
SecretMask::~SecretMask() = default;

std::string SecretMask::apply(std::string_view text) const {
  Edits edits;
  patterns_->collect(text, kDecodedLayers, edits);
  if (edits.empty()) return std::string(text);
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) {
    return a.begin != b.begin ? a.begin < b.begin : a.end > b.end;
  });
  // Overlapping finds are one secret, shown as one marker.
  Edits merged;
  for (const Edit& e : edits) {
    if (!merged.empty() && (e.begin < merged.back().end || e.begin == merged.back().begin)) {
      merged.back().end = std::max(merged.back().end, e.end);
      if (e.fill == Fill::Marker) merged.back().fill = Fill::Marker;
      continue;
    }
    merged.push_back(e);
  }
  std::string out;
  out.reserve(text.size() + merged.size() * 8);
  std::size_t copied = 0;
  for (const Edit& e : merged) {
    out.append(text.substr(copied, e.begin - copied));
    if (e.fill == Fill::Space)
      out.push_back(' ');
    else
      out.append(patterns_->marker_text);
    copied = e.end;
  }
  out.append(text.substr(copied));
  return out;
}

bool is_sensitive_key(std::string_view name) {
  static const re2::RE2 sensitive_key("(?i)" VESTRANO_SECRET_WORDS "|authori[sz]ation|cookie");
  return re2::RE2::PartialMatch(re2::StringPiece(name.data(), name.size()), sensitive_key);
}

std::string mask_secrets(std::string_view text) {
  static const SecretMask journal_mask(kSecretMarker);
  return journal_mask.apply(text);
}

std::string cut_marker(std::size_t total) { return fmt::format("…<ucięto, całość {} B>", total); }

std::string masked_head(std::string_view head, std::size_t total, std::size_t limit, const TextMask& mask) {
  std::string out = mask(head);
  // A short secret replaced by the longer marker can carry the text past the
  // bound; what the journal writes must stay within what it promises.
  bool cut = out.size() > limit;
  if (cut) out.resize(utf8_head(out, limit).size());
  if (cut || total > head.size()) out += cut_marker(total);
  return out;
}

std::string journal_text(std::string_view text) {
  return masked_head(utf8_head(text, kJournalTextLimit), text.size(), kJournalTextLimit,
                     [](std::string_view head) { return mask_secrets(replace_invalid_utf8(head)); });
}

#undef VESTRANO_VALUE
#undef VESTRANO_PARAMS
#undef VESTRANO_PARAM
#undef VESTRANO_PLAIN
#undef VESTRANO_VCHAR
#undef VESTRANO_QUOTED
#undef VESTRANO_KEY
#undef VESTRANO_XML_WORDS
#undef VESTRANO_SECRET_WORDS

}  // namespace vestrano
