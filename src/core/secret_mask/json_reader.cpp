#include "core/secret_mask/json_reader.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "core/secret_mask/mask_expressions.hpp"
#include "core/secret_mask/mask_rules.hpp"
#include "core/secret_mask/mask_shapes.hpp"
#include "core/secret_mask/mask_words.hpp"

namespace vestrano::masking {

// The values inside the JSON-like object or array that opens at `at`, to its
// matching bracket (or the text's end when it is cut), as the file-top
// comment says: under a secret every value but what describes it, under a
// describing member only what is named like a secret. Answers the offset
// after the container.
std::size_t mask_container(std::string_view text, std::size_t at, std::string_view marker, Edits& edits) {
  struct Frame {
    char open;
    bool masking;
  };
  std::vector<Frame> open;
  std::optional<bool> member;  // the masking of the value after the key just read
  std::size_t i = at;
  const auto value_masking = [&] {
    if (member) return *member;
    return open.empty() ? true : open.back().masking;
  };
  while (i < text.size()) {
    const char c = text[i];
    if (text.substr(i, marker.size()) == marker) {
      i += marker.size();
      member.reset();
    } else if (c == '{' || c == '[') {
      open.push_back({c, value_masking()});
      member.reset();
      ++i;
    } else if (c == '}' || c == ']') {
      if (!open.empty()) open.pop_back();
      member.reset();
      ++i;
      if (open.empty()) return i;
    } else if (c == '"' || c == '\'') {
      const std::size_t end = skip_quoted(text, i);
      const std::size_t after = next_non_space(text, end);
      const bool key = !open.empty() && open.back().open == '{' && after < text.size() && text[after] == ':';
      const std::size_t content_end = end > i + 1 && text[end - 1] == c ? end - 1 : end;
      const std::string_view content = text.substr(i + 1, content_end - i - 1);
      if (key) {
        member = secret_member_name(content) || (open.back().masking && !descriptive_name(content));
      } else {
        // A list of sentences under a secret's name is a form's reasons
        // ({"pin":["is too short"]}), no secret.
        const bool reason = !open.empty() && open.back().open == '[' && sentence(content);
        if (value_masking() && !number_like(content) && !reason) add_range(edits, i + 1, content_end);
        member.reset();
      }
      i = end;
    } else if (c == ',') {
      member.reset();
      ++i;
    } else if (is_space(c) || c == ':') {
      ++i;
    } else {
      std::size_t end = i;
      while (end < text.size() && !is_space(text[end]) &&
             std::string_view(",:{}[]\"'").find(text[end]) == std::string_view::npos)
        ++end;
      const std::string_view word = text.substr(i, end - i);
      const std::size_t after = next_non_space(text, end);
      const bool key = !open.empty() && open.back().open == '{' && after < text.size() && text[after] == ':';
      if (key) {
        member = secret_member_name(word) || (open.back().masking && !descriptive_name(word));
      } else {
        if (value_masking() && !is_literal(word) && !number_like(word)) add_range(edits, i, end, Fill::QuotedMarker);
        member.reset();
      }
      i = end;
    }
  }
  return text.size();
}

// Whether an opening "[" at `at` starts an array (and not a marker or a
// bracketed word).
bool opens_array(std::string_view text, std::size_t at) {
  const std::size_t next = next_non_space(text, at + 1);
  return next < text.size() && std::string_view("[{\"'0123456789]-").find(text[next]) != std::string_view::npos;
}

// The value of a secret-named field of a structure, from `at`: a quoted text
// (raw line breaks and all, to the text's end when it is cut), an object or
// an array, or a bare value. With `check_shape` a quoted or bare value is
// masked only when it is token-shaped. Answers the offset after the value.
std::size_t mask_structured_value(std::string_view text, std::size_t at, std::string_view marker, Edits& edits,
                                  bool check_shape, bool json) {
  if (at >= text.size()) return at;
  const char c = text[at];
  if (c == '"' || c == '\'') {
    const std::size_t end = skip_quoted(text, at);
    const std::size_t content_end = end > at + 1 && text[end - 1] == c ? end - 1 : end;
    const std::string_view content = text.substr(at + 1, content_end - at - 1);
    if (!check_shape || token_shaped(content)) add_range(edits, at + 1, content_end);
    return end;
  }
  if (c == '{' || (c == '[' && opens_array(text, at))) return mask_container(text, at, marker, edits);
  if (c == '[') return at;
  std::size_t end = plain_value_end(text, at);
  // Commas between a value's characters belong to it ("a,b"); a comma and a
  // space part it from the next field.
  while (end + 1 < text.size() && text[end] == ',' && !ends_plain_value(text, end + 1))
    end = plain_value_end(text, end + 1);
  const std::string_view word = text.substr(at, end - at);
  if (is_literal(word)) return end;
  if (check_shape) {
    end = without_trailing_punctuation(text, at, end);
    if (!token_shaped(text.substr(at, end - at))) return at;
  }
  add_range(edits, at, end, json ? Fill::QuotedMarker : Fill::Marker);
  return end;
}

// The closing quote of the JSON string opening at `at`, on its line; npos
// when the line ends first.
std::size_t closing_quote_on_line(std::string_view text, std::size_t at) {
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i;
    } else if (text[i] == '\n') {
      return std::string_view::npos;
    }
  }
  return std::string_view::npos;
}

// The objects of a name/value list, read once from left to right: an object
// whose label member ("name", "key", "field", "param") names a secret has its
// "value" masked, wherever the two stand among its members
// ([{"name":"password","type":"string","value":…}], the value first). An
// object the cut left open is masked as far as it goes.
void mask_labelled_values(std::string_view text, std::string_view marker, Edits& edits) {
  static constexpr ByteSet kObjectMarks("{}\"");
  constexpr auto npos = std::string_view::npos;
  struct Object {
    bool labelled_secret = false;
    Edits values;
  };
  std::vector<Object> open;
  std::size_t i = kObjectMarks.find_in(text);
  while (i < text.size()) {
    const char c = text[i];
    if (c == '{') {
      open.emplace_back();
      ++i;
    } else if (c == '}') {
      if (!open.empty()) {
        if (open.back().labelled_secret) edits.insert(edits.end(), open.back().values.begin(), open.back().values.end());
        open.pop_back();
      }
      ++i;
    } else {
      const std::size_t close = closing_quote_on_line(text, i);
      if (close == npos) {
        // A quote its line never closes: the rest of the line is its text.
        i = std::min(text.find('\n', i), text.size());
        i = std::min(kObjectMarks.find_in(text, i), text.size());
        continue;
      }
      const std::string_view key = text.substr(i + 1, close - i - 1);
      i = close + 1;
      std::size_t at = next_non_space(text, i);
      if (open.empty() || at >= text.size() || text[at] != ':') {
        i = std::min(kObjectMarks.find_in(text, i), text.size());
        continue;
      }
      at = next_non_space(text, at + 1);
      if (at < text.size() && label_member(key) && text[at] == '"') {
        const std::size_t value_close = closing_quote_on_line(text, at);
        if (value_close != npos) {
          if (secret_name(text.substr(at + 1, value_close - at - 1))) open.back().labelled_secret = true;
          i = value_close + 1;
        }
      } else if (at < text.size() && iequals(key, "value")) {
        i = mask_structured_value(text, at, marker, open.back().values, false, true);
      }
      if (i >= text.size()) break;
    }
    i = std::min(kObjectMarks.find_in(text, i), text.size());
  }
  for (const Object& object : open)
    if (object.labelled_secret) edits.insert(edits.end(), object.values.begin(), object.values.end());
}

std::size_t member_value(std::string_view text, std::string_view key, std::size_t at, std::string_view marker_text,
                       Edits& edits, bool json) {
  if (code_name(key) || !secret_member_name(key) || at >= text.size()) return at;
  const char c = text[at];
  if (c == '"' || c == '\'' || c == '{' || c == '[') return mask_structured_value(text, at, marker_text, edits, false);
  const std::size_t after = next_non_space(text, plain_value_end(text, at));
  const bool alone = after >= text.size() || std::string_view(",}]\r\n").find(text[after]) != std::string_view::npos;
  if (!alone && describing_key(key)) return at;
  return std::max(at, mask_structured_value(text, at, marker_text, edits, !alone, json));
}


namespace {

// The quoted key's groups (the text in double quotes or in single quotes,
// and the separator) read back from its match: within the quotes a
// backslash takes the character after it, so the first quote it does not
// take closes them, and the separator is the first ":" or "=" after that
// ("=>" where ">" follows, the separator's first alternative).
bool quoted_key_groups(Groups& groups) {
  const std::string_view match = groups[0];
  const char quote = match.front();
  std::size_t at = 1;
  while (at < match.size() && match[at] != quote) at += match[at] == '\\' ? 2 : 1;
  at = std::min(at, match.size());
  groups[quote == '"' ? 1 : 2] = match.substr(1, at - 1);
  while (at < match.size() && match[at] != ':' && match[at] != '=') ++at;
  groups[3] = match.substr(at, arrow_at(match, at) ? 2 : 1);
  return true;
}

// What a quote at `at` opens: the match of a quoted key that starts there
// (its end), none (and the offset up to which a quote of the same kind
// starts none either: one inside these quotes is a backslash's, so what it
// would open closes where these close), or a broken sequence of UTF-8 the
// search is to read. Within the quotes a character past ASCII is one like
// any other, and around the separator one of a space's kind is a space.
struct QuoteReading {
  ReplacePattern::Found::Kind kind;
  std::size_t end = 0;
};

// The bytes of the character past ASCII at `at` where it is well-formed,
// else 0.
std::size_t past_ascii_length(std::string_view text, std::size_t at) { return well_formed_at(text, at).length; }

// The end of the spaces of any kind from `at`, or npos at a broken
// sequence, which is the search's to read.
std::size_t spaces_end(std::string_view text, std::size_t at) {
  while (at < text.size()) {
    if (is_space(text[at])) {
      ++at;
      continue;
    }
    if (!past_ascii(text[at])) return at;
    const CodePoint c = well_formed_at(text, at);
    if (c.length == 0) return std::string_view::npos;
    if (!unicode_space(c.code)) return at;
    at += c.length;
  }
  return at;
}

QuoteReading read_quote(std::string_view text, std::size_t at) {
  using Kind = ReplacePattern::Found::Kind;
  constexpr auto npos = std::string_view::npos;
  const char quote = text[at];
  std::size_t i = at + 1;
  while (true) {
    if (i >= text.size()) return {Kind::None, text.size()};
    const char c = text[i];
    if (past_ascii(c)) {
      const std::size_t length = past_ascii_length(text, i);
      if (length == 0) return {Kind::Unsure};
      i += length;
      continue;
    }
    if (c == '\\') {
      // A backslash takes any character but a line feed.
      if (i + 1 >= text.size()) return {Kind::None, text.size()};
      if (text[i + 1] == '\n') return {Kind::None, i};
      if (past_ascii(text[i + 1])) {
        const std::size_t length = past_ascii_length(text, i + 1);
        if (length == 0) return {Kind::Unsure};
        i += 1 + length;
        continue;
      }
      i += 2;
      continue;
    }
    if (c == '\n') return {Kind::None, i};
    if (c == quote) break;
    ++i;
  }
  const std::size_t j = spaces_end(text, i + 1);
  if (j == npos) return {Kind::Unsure};
  if (j >= text.size() || (text[j] != ':' && text[j] != '=')) return {Kind::None, i};
  const std::size_t end = spaces_end(text, j + (arrow_at(text, j) ? 2 : 1));
  if (end == npos) return {Kind::Unsure};
  return {Kind::Match, end};
}

// The quoted key's leftmost match from `from`: the quotes of either kind in
// their order, each read once. `memory` keeps, for each kind, the next
// quote a reading is to start at (none when no quote of the kind follows):
// what the readings before it found opens no match, for this text's later
// searches too.
ReplacePattern::Found find_quoted_key(std::string_view text, std::size_t from, std::vector<std::size_t>& memory) {
  using Found = ReplacePattern::Found;
  constexpr auto npos = std::string_view::npos;
  static constexpr char kQuotes[] = {'"', '\''};
  if (memory.empty()) memory = {text.find(kQuotes[0], from), text.find(kQuotes[1], from)};
  for (std::size_t k = 0; k < 2; ++k)
    if (memory[k] != npos && memory[k] < from) memory[k] = text.find(kQuotes[k], from);
  while (true) {
    const std::size_t k = memory[0] <= memory[1] ? 0 : 1;
    const std::size_t at = memory[k];
    if (at == npos) return {Found::Kind::None};
    const QuoteReading reading = read_quote(text, at);
    if (reading.kind == Found::Kind::Unsure) return {};
    if (reading.kind == Found::Kind::Match) return {Found::Kind::Match, at, reading.end};
    memory[k] = text.find(kQuotes[k], std::max(reading.end, at + 1));
  }
}

}  // namespace

std::unique_ptr<ReplacePattern> quoted_key_pattern(bool groups_from_match) {
  auto pattern = compiled("(?:\"((?:[^\"\\\\\\n]|\\\\.)*)\"|'((?:[^'\\\\\\n]|\\\\.)*)')[{S}]*(=>|[:=])[{S}]*");
  if (groups_from_match) {
    pattern->read_groups_from_match(quoted_key_groups);
    pattern->find_matches_by(find_quoted_key);
  }
  return pattern;
}

void add_json_rules(RuleSet& r) {
  r.scans.push_back([&r](std::string_view text, Edits& edits) { mask_labelled_values(text, r.marker_text, edits); });
  // A quoted key (JSON, PHP, JavaScript) and its separator: a secret-named
  // key's value is masked whatever it is, but a bare word with more words
  // after it is prose ('password': must be …).
  r.rules.push_back(
      {quoted_key_pattern(true),
       [&r](std::string_view text, const Groups& groups, std::string_view span, Edits& edits) {
         const std::string_view key = groups[1].data() ? groups[1] : groups[2];
         return member_value(text, key, end_of(text, span), r.marker_text, edits, groups[1].data() != nullptr);
       }});
  // Name/value lists: {"name": "password", "value": …} in either order,
  // {"label": "password", "value": …} alike.
  const std::string labels = label_members_alternation();
  r.rules.push_back(
      {compiled("(?i)\"(?:" + labels + ")\"[{S}]*:[{S}]*\"" VESTRANO_JSON_TEXT "\"[{S}]*,[{S}]*\"value\"[{S}]*:[{S}]*"),
       [&r](std::string_view text, const Groups& groups, std::string_view span, Edits& edits) {
         const std::size_t at = end_of(text, span);
         if (!secret_name(groups[1])) return at;
         return mask_structured_value(text, at, r.marker_text, edits, false);
       }});
  r.rules.push_back(
      {compiled("(?i)\"value\"[{S}]*:[{S}]*\"" VESTRANO_JSON_TEXT "\"[{S}]*,[{S}]*\"(?:" + labels +
                ")\"[{S}]*:[{S}]*\"" VESTRANO_JSON_TEXT "\""),
       [](std::string_view text, const Groups& groups, std::string_view span, Edits& edits) {
         if (secret_name(groups[2]) && !groups[1].empty()) add_span(edits, text, groups[1]);
         return end_of(text, span);
       }});
  // Pairs in a list ([["password","…"],["user","jan"]], a header list or a
  // form's fields as pairs): the second of a pair whose first names a
  // secret.
  r.rules.push_back(
      {compiled("(?:\\[|\\][{S}]*,)[{S}]*\\[[{S}]*(?:\"" VESTRANO_JSON_TEXT "\"|'((?:[^'\\\\\\n]|\\\\.)*)')[{S}]*,[{S}]*"),
       [&r](std::string_view text, const Groups& groups, std::string_view span, Edits& edits) {
         const std::string_view name = groups[1].data() ? groups[1] : groups[2];
         const std::size_t at = end_of(text, span);
         if (code_name(name) || !secret_name(name)) return at;
         Edits found;
         const std::size_t end = mask_structured_value(text, at, r.marker_text, found, false, true);
         const std::size_t after = next_non_space(text, end);
         if (end > at && (after >= text.size() || text[after] == ']'))
           edits.insert(edits.end(), found.begin(), found.end());
         return std::max(at, end);
       }});
}

}  // namespace vestrano::masking
