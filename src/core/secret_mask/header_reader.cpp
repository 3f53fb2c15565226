#include "core/secret_mask/header_reader.hpp"

#include "core/secret_mask/json_reader.hpp"
#include "core/secret_mask/mask_expressions.hpp"
#include "core/secret_mask/mask_rules.hpp"
#include "core/secret_mask/mask_shapes.hpp"
#include "core/secret_mask/mask_words.hpp"

namespace vestrano::masking {


// A custom header's name: letters, digits, hyphens and underscores, a hyphen
// in it (X-Auth, Api-Key); it is read as a header at a line's start, or
// anywhere when it starts with "X-". Authorization and Cookie have rules of
// their own.
bool header_name(std::string_view name) {
  if (name.empty() || name.front() == '-' || name.back() == '-') return false;
  for (char c : name)
    if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '-' && c != '_') return false;
  return name.find('-') != std::string_view::npos;
}

// A header named as custom headers are (X-Auth, X-Api-Key): a header
// wherever it stands, prose never names a word so.
bool x_header(std::string_view name) { return name.size() > 2 && (name[0] | 0x20) == 'x' && name[1] == '-'; }

// Whether `at` begins a line, after white space and a trace's "> " or "< ".
bool starts_line(std::string_view text, std::size_t at) {
  while (at > 0 && (text[at - 1] == ' ' || text[at - 1] == '\t')) --at;
  if (at > 0 && (text[at - 1] == '>' || text[at - 1] == '<')) --at;
  return at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r';
}

// Where a header's value that starts at `at` ends: at its line's end, the
// lines folded into it included, or where a JSON-escaped text's line break
// or quote begins.
std::size_t header_value_end(std::string_view text, std::size_t at) {
  std::size_t i = at;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size() && (text[i + 1] == 'r' || text[i + 1] == 'n' || text[i + 1] == '"')) break;
    if (c == '"') break;
    if (c == '\r' || c == '\n') {
      std::size_t next = i + (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1);
      if (next < text.size() && (text[next] == ' ' || text[next] == '\t')) {
        i = next;
        continue;
      }
      break;
    }
    ++i;
  }
  std::size_t end = i;
  while (end > at && is_space(text[end - 1])) --end;
  return end;
}

// The token-shaped words of a text (the description of a challenge's error).
void mask_token_words(std::string_view text, std::size_t begin, std::size_t end, Edits& edits) {
  std::size_t i = begin;
  while (i < end) {
    if (ends_plain_value(text, i)) {
      ++i;
      continue;
    }
    std::size_t word_end = std::min(plain_value_end(text, i), end);
    const std::size_t kept = without_trailing_punctuation(text, i, word_end);
    if (token_shaped(text.substr(i, kept - i))) add_range(edits, i, kept);
    i = word_end;
  }
}

namespace {

// Whether the quoted text opening `value` closes at its very end: within
// the quotes a backslash takes any character but a line feed, and a line
// feed ends the text unclosed.
bool quoted_to_end(std::string_view value) {
  const char quote = value.front();
  for (std::size_t i = 1; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\\') {
      if (i + 1 >= value.size() || value[i + 1] == '\n') return false;
      ++i;
    } else if (c == '\n') {
      return false;
    } else if (c == quote) {
      return i + 1 == value.size();
    }
  }
  return false;
}

// The groups of a header's value as the header rules' expressions give them
// (groups 2 to 4: a text in double quotes, in single quotes, or a plain value
// after an optional quote), read back from where the value starts in the
// match: a quoted text is the first alternative where it closes at the
// match's end, and the plain value is what follows the quote otherwise.
bool header_value_groups(std::string_view match, std::size_t at, Groups& groups) {
  if (at >= match.size()) return false;
  const std::string_view value = match.substr(at);
  const char quote = value.front();
  if (quote != '"' && quote != '\'') {
    groups[4] = value;
    return true;
  }
  if (value.size() < 2) return false;
  if (quoted_to_end(value))
    groups[quote == '"' ? 2 : 3] = value.substr(1, value.size() - 2);
  else
    groups[4] = value.substr(1);
  return true;
}

std::size_t spaces_from(std::string_view text, std::size_t at) {
  while (at < text.size() && is_space(text[at])) ++at;
  return at;
}

// Authorization's groups read back from an ASCII match: the key is all
// before its one "authorization" (or "authorisation") and the name
// characters and the quote after it, and the separator follows the spaces.
// A match naming the word twice, or with "=>" after the key, is the
// expression's to read.
bool authorization_groups(Groups& groups) {
  const std::string_view match = groups[0];
  if (!ascii_only(match)) return false;
  constexpr std::string_view kWord = "authori?ation";
  std::size_t word_at = std::string_view::npos;
  for (std::size_t at = 0; at + kWord.size() <= match.size(); ++at) {
    bool same = true;
    for (std::size_t k = 0; k < kWord.size() && same; ++k) {
      const char c = static_cast<char>(match[at + k] | 0x20);
      same = kWord[k] == '?' ? (c == 's' || c == 'z') : c == kWord[k];
    }
    if (!same) continue;
    if (word_at != std::string_view::npos) return false;
    word_at = at;
  }
  if (word_at == std::string_view::npos) return false;
  std::size_t at = word_at + kWord.size();
  while (at < match.size() && (is_ascii_alpha(match[at]) || is_ascii_digit(match[at]) || match[at] == '_' ||
                               match[at] == '.' || match[at] == '-'))
    ++at;
  if (at < match.size() && (match[at] == '"' || match[at] == '\'')) ++at;
  groups[1] = match.substr(0, at);
  at = spaces_from(match, at);
  // After "=>" the value decides which separator the expression took
  // ("=>," is "=" and the value ">,").
  if (arrow_at(match, at)) return false;
  return header_value_groups(match, spaces_from(match, at + 1), groups);
}

// Cookie's groups read back from an ASCII match: the span after the
// character {LEAD} took (none where the match starts with the name), and the
// value after the name, its quote, spaces and separator.
bool cookie_groups(Groups& groups) {
  const std::string_view match = groups[0];
  if (match.empty() || !ascii_only(match)) return false;
  const std::size_t lead = is_ascii_alpha(match.front()) ? 0 : 1;
  groups[1] = match.substr(lead);
  std::size_t at = lead + ((match[lead] | 0x20) == 's' ? 4 : 0) + 6;
  if (at < match.size() && (match[at] == '"' || match[at] == '\'')) ++at;
  at = spaces_from(match, at) + 1;
  return header_value_groups(match, spaces_from(match, at), groups);
}

// Where "www-authenticate" stands first at or after `at` in any case of its
// letters, none of which has a case past ASCII.
std::size_t find_challenge_name(std::string_view text, std::size_t at) {
  constexpr std::string_view kName = "www-authenticate";
  static constexpr ByteSet kFirstLetter("wW");
  for (; (at = kFirstLetter.find_in(text, at)) != std::string_view::npos && at + kName.size() <= text.size(); ++at) {
    std::size_t k = 0;
    while (k < kName.size() && (kName[k] == '-' ? text[at + k] == '-' : static_cast<char>(text[at + k] | 0x20) == kName[k]))
      ++k;
    if (k == kName.size()) return at;
  }
  return std::string_view::npos;
}

// The challenge's leftmost match from `from`: its name, a quote, spaces and
// a separator, and the spaces after it; a byte past ASCII among the spaces
// is the search's to read.
ReplacePattern::Found find_challenge(std::string_view text, std::size_t from, std::vector<std::size_t>&) {
  using Found = ReplacePattern::Found;
  for (std::size_t at = find_challenge_name(text, from); at != std::string_view::npos;
       at = find_challenge_name(text, at + 1)) {
    std::size_t i = at + 16;
    if (i < text.size() && (text[i] == '"' || text[i] == '\'')) ++i;
    i = spaces_from(text, i);
    if (i < text.size() && past_ascii(text[i])) return {};
    if (i >= text.size() || (text[i] != ':' && text[i] != '=')) continue;
    const std::size_t end = spaces_from(text, i + 1);
    if (end < text.size() && past_ascii(text[end])) return {};
    return {Found::Kind::Match, at, end};
  }
  return {Found::Kind::None};
}

}  // namespace

std::unique_ptr<ReplacePattern> authorization_pattern(bool groups_from_match) {
  auto pattern =
      compiled("(?i)" VESTRANO_KEY("authori[sz]ation") "(?:" VESTRANO_QUOTED("\"") "|" VESTRANO_QUOTED(
                          "'") "|[\"']?((?:[a-z][a-z0-9!#$%&*+.^_`|~-]*[ \\t]+)?(?:" VESTRANO_PARAMS
                               "|" VESTRANO_PLAIN ")))");
  if (groups_from_match) pattern->read_groups_from_match(authorization_groups);
  return pattern;
}

std::unique_ptr<ReplacePattern> challenge_pattern(bool found_by_reading) {
  auto pattern = compiled("(?i)www-authenticate[\"']?[{S}]*[:=][{S}]*");
  if (found_by_reading) pattern->find_matches_by(find_challenge);
  return pattern;
}

std::unique_ptr<ReplacePattern> cookie_pattern(bool groups_from_match) {
  auto pattern =
      compiled("(?i){LEAD}((?:set-)?cookie[\"']?[{S}]*[:=][{S}]*(?:" VESTRANO_QUOTED("\"") "|" VESTRANO_QUOTED(
                          "'") "|[\"']?([^{S};,\"'=\\\\]+=[^{S};\"'\\\\]*(?:;[ \\t]*[^{S};,\"'=\\\\]+(?:=[^{S};\"'\\\\]*)?)*"
                               "|" VESTRANO_PLAIN ")))",
                      {1});
  if (groups_from_match) pattern->read_groups_from_match(cookie_groups);
  return pattern;
}


void add_header_rules(RuleSet& r) {
  static constexpr std::size_t kValueGroups[] = {2, 3, 4};
  // Authorization and Proxy-Authorization with any scheme: the scheme and its
  // credential or parameters are the secret.
  r.rules.push_back(
      {authorization_pattern(true),
       [&r](std::string_view text, const Groups& groups, std::string_view span, Edits& edits) {
         const std::string_view key = groups[1];
         const bool member = key.front() == '"' || key.front() == '\'';
         std::size_t at = end_of(text, key);
         while (at < text.size() && text[at] != ':' && text[at] != '=') ++at;
         at = arrow_at(text, at) ? at + 2 : at + 1;
         while (at < text.size() && space_at(text, at) > 0) at += space_at(text, at);
         // A JSON member's list or object: the values inside it, each within
         // its own quotes.
         if (at < text.size() && (text[at] == '[' || text[at] == '{'))
           return mask_structured_value(text, at, r.marker_text, edits, false);
         for (std::size_t g : kValueGroups) {
           if (!groups[g].data() || groups[g].empty()) continue;
           // A member's quoted value is the credential whatever it reads; in
           // a line or prose only what has a credential's shape.
           if ((g != 4 && member) || credential_shaped(groups[g])) add_span(edits, text, groups[g]);
         }
         return end_of(text, span);
       }});
  // Cookie and Set-Cookie: the whole list of name=value pairs.
  r.rules.push_back(
      {cookie_pattern(true),
       [&r](std::string_view text, const Groups& groups, std::string_view span, Edits& edits) {
         // A JSON member's list or object: the values inside it, each within
         // its own quotes ({"Cookie":["abc"]} stays JSON).
         const std::string_view plain = groups[4];
         if (plain.data() && (plain.front() == '[' || plain.front() == '{'))
           return mask_structured_value(text, offset_in(text, plain), r.marker_text, edits, false);
         for (std::size_t g : kValueGroups)
           if (groups[g].data() && !groups[g].empty()) add_span(edits, text, groups[g]);
         return end_of(text, span);
       }});
  // A challenge: its parameters named like a secret, and the token-shaped
  // words of its error's description.
  r.rules.push_back({challenge_pattern(true),
                   [](std::string_view text, const Groups&, std::string_view span, Edits& edits) {
                     static constexpr ByteSet kLineEnds("\n\r");
                     const std::size_t at = end_of(text, span);
                     const std::size_t line_end = std::min(kLineEnds.find_in(text, at), text.size());
                     // Every search stays within the challenge's line.
                     const std::string_view line = text.substr(0, line_end);
                     std::size_t i = at;
                     while (i < line_end) {
                       const std::size_t eq = line.find('=', i);
                       if (eq == std::string_view::npos) break;
                       std::size_t name_at = eq;
                       while (name_at > i && (is_ascii_alpha(text[name_at - 1]) || is_ascii_digit(text[name_at - 1]) ||
                                              text[name_at - 1] == '_' || text[name_at - 1] == '-'))
                         --name_at;
                       const std::string_view name = text.substr(name_at, eq - name_at);
                       std::size_t value_at = eq + 1;
                       std::size_t value_end;
                       std::size_t next;
                       if (value_at < line_end && text[value_at] == '"') {
                         ++value_at;
                         value_end = value_at;
                         while (value_end < line_end && text[value_end] != '"') value_end += text[value_end] == '\\' ? 2 : 1;
                         value_end = std::min(value_end, line_end);
                         next = value_end + 1;
                       } else {
                         value_end = value_at;
                         while (value_end < line_end && text[value_end] != ',' && !is_space(text[value_end]) &&
                                text[value_end] != '\\')
                           ++value_end;
                         next = value_end;
                       }
                       if (secret_name(name))
                         add_range(edits, value_at, value_end);
                       else if (iequals(name, "error_description"))
                         mask_token_words(text, value_at, value_end, edits);
                       i = std::max(next, eq + 1);
                     }
                     return std::max(at, line_end);
                   }});
}

}  // namespace vestrano::masking
