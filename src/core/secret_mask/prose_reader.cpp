#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "core/base64.hpp"

#include "core/secret_mask/form_reader.hpp"
#include "core/secret_mask/header_reader.hpp"
#include "core/secret_mask/json_reader.hpp"
#include "core/secret_mask/mask_expressions.hpp"
#include "core/secret_mask/mask_rules.hpp"
#include "core/secret_mask/mask_shapes.hpp"
#include "core/secret_mask/mask_words.hpp"
#include "core/secret_mask/yaml_reader.hpp"
#include "core/utf8_check.hpp"

// A bare name and its separator, wherever it stands (it leads to a YAML
// block, a header's value, a form's pair or a value in prose), the schemes of
// HTTP authentication, JWTs and long opaque tokens.

namespace vestrano::masking {

namespace {

bool name_char(char c) {
  return is_ascii_alpha(c) || is_ascii_digit(c) || c == '_' || c == '-' || static_cast<unsigned char>(c) >= 0x80;
}

// The word of a name that ends at `end`: a name is at most a few dozen
// letters, and the look back stops there.
std::size_t name_word_at(std::string_view text, std::size_t end) {
  std::size_t i = end;
  while (i > 0 && end - i < 64 && name_char(text[i - 1])) --i;
  return i;
}

}  // namespace

// Whether the word of prose that begins at `at` and the one before it (over
// one space) name a secret together ("API key", "Klucz API", "session id").
bool phrase_names_secret(std::string_view text, std::size_t at, std::string_view word) {
  if (at < 2 || (text[at - 1] != ' ' && text[at - 1] != '\t') || word.size() > 10) return false;
  const std::size_t before_at = name_word_at(text, at - 1);
  return before_at < at - 1 && secret_phrase(text.substr(before_at, at - 1 - before_at), word);
}

// Whether the word before a long opaque token at `at` (over white space and
// one ":" or "="), alone or with the word before it, names a secret, or
// names a session, whose key such a token is.
bool named_as_secret(std::string_view text, std::size_t at) {
  std::size_t i = at;
  while (i > 0 && (text[i - 1] == ' ' || text[i - 1] == '\t')) --i;
  if (i > 0 && (text[i - 1] == ':' || text[i - 1] == '=')) --i;
  while (i > 0 && (text[i - 1] == ' ' || text[i - 1] == '\t')) --i;
  const std::size_t word_end = i;
  i = name_word_at(text, word_end);
  if (i == word_end) return false;
  const std::string_view word = text.substr(i, word_end - i);
  return secret_name(word) || session_name(word) || phrase_names_secret(text, i, word);
}

// A line break inside a token written over lines, at `at`: a raw one or an
// escaped "\n" (JSON's), with the indentation after it; its length or 0.
std::size_t token_break_at(std::string_view text, std::size_t at) {
  std::size_t i = at;
  if (text.substr(i, 4) == "\\r\\n") {
    i += 4;
  } else if (text.substr(i, 2) == "\\n" || text.substr(i, 2) == "\r\n") {
    i += 2;
  } else if (i < text.size() && text[i] == '\n') {
    i += 1;
  } else {
    return 0;
  }
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  return i - at;
}

bool base64url_char(char c) { return is_ascii_alpha(c) || is_ascii_digit(c) || c == '-' || c == '_'; }

std::size_t base64url_run_end(std::string_view text, std::size_t at) {
  while (at < text.size() && base64url_char(text[at])) ++at;
  return at;
}

namespace {

// The first "eyJ" at or after `from`, found by its "J": the rarest of its
// letters in prose, which a search for its "e" would stop at in most words.
std::size_t jwt_head_at(std::string_view text, std::size_t from) {
  for (std::size_t j = text.find('J', from + 2); j != std::string_view::npos; j = text.find('J', j + 1))
    if (text[j - 2] == 'e' && text[j - 1] == 'y') return j - 2;
  return std::string_view::npos;
}

}  // namespace

// JWTs: three dot-separated base64url runs of which the first begins with
// "eyJ", whole or broken over lines. A run after a break belongs to the
// token when a dot follows it or it is no word ("…c2ln\nNastępna linia"
// ends the token before the next line's word).
void mask_jwts(std::string_view text, Edits& edits) {
  constexpr auto npos = std::string_view::npos;
  for (std::size_t at = jwt_head_at(text, 0); at != npos; at = jwt_head_at(text, at)) {
    int dots = 0;
    std::size_t end = base64url_run_end(text, at);
    while (true) {
      std::size_t next = end;
      const std::size_t before_dot = token_break_at(text, next);
      if (next + before_dot < text.size() && text[next + before_dot] == '.' && dots < 2) {
        next += before_dot + 1;
        next += token_break_at(text, next);
        const std::size_t run_end = base64url_run_end(text, next);
        if (run_end == next) break;
        ++dots;
        end = run_end;
        continue;
      }
      const std::size_t line = token_break_at(text, end);
      if (line == 0) break;
      const std::size_t run_at = end + line;
      const std::size_t run_end = base64url_run_end(text, run_at);
      if (run_end == run_at) break;
      const std::size_t after = run_end + token_break_at(text, run_end);
      const bool dot_follows = after < text.size() && text[after] == '.' && dots < 2;
      if (!dot_follows && prose_word(text.substr(run_at, run_end - run_at))) break;
      end = run_end;
    }
    if (dots == 2) add_range(edits, at, end);
    at = std::max(end, at + 3);
  }
}

// A command line's user option ("curl -u jan:hasło", "--user 'jan:hasło'",
// "--user=jan:hasło"): what follows the first ":" of its value is the
// password. Each option is read to its value's end, and the search goes on
// after it.
void mask_user_options(std::string_view text, Edits& edits) {
  constexpr auto npos = std::string_view::npos;
  // Each run of hyphens is looked at once (a PEM line's "-----" too): one
  // before "u", or two before "user".
  for (std::size_t at = text.find('-'); at != npos; at = text.find('-', at)) {
    const std::size_t begin = at;
    while (at < text.size() && text[at] == '-') ++at;
    const std::size_t hyphens = at - begin;
    const bool long_form = hyphens == 2 && text.substr(at, 4) == "user";
    if (!long_form && (hyphens != 1 || at >= text.size() || text[at] != 'u')) continue;
    if (begin > 0 && !is_space(text[begin - 1]) && text[begin - 1] != '"' && text[begin - 1] != '\'') continue;
    std::size_t value = at + (long_form ? 4 : 1);
    if (long_form && value < text.size() && text[value] == '=') {
      ++value;
    } else {
      if (value >= text.size() || (text[value] != ' ' && text[value] != '\t')) continue;
      while (value < text.size() && (text[value] == ' ' || text[value] == '\t')) ++value;
    }
    const char quote = value < text.size() && (text[value] == '"' || text[value] == '\'') ? text[value] : 0;
    if (quote) ++value;
    std::size_t end = value;
    while (end < text.size() && text[end] != '"' && text[end] != '\'' && text[end] != '\\' &&
           (quote || !is_space(text[end])) && text[end] != '\n')
      ++end;
    const std::size_t colon = text.substr(value, end - value).find(':');
    if (colon != npos && value + colon + 1 < end) add_range(edits, value + colon + 1, end);
    at = std::max(at, end);
  }
}

// The longest run of base64 read as JSON: an answer handed on whole is a few
// kilobytes; a longer run (a file's content) is no credential, and reading
// it again would cost the masking a pass of its size.
constexpr std::size_t kBase64JsonLimit = 16 * 1024;

bool base64_json_holds_secret(const RuleSet& r, std::string_view run) {
  if (run.size() > kBase64JsonLimit) return false;
  std::string url(run.substr(0, run.find('=')));
  for (char& c : url) c = c == '+' ? '-' : c == '/' ? '_' : c;
  url.resize(url.size() - url.size() % 4);
  const std::optional<std::string> json = base64::decode_url(url);
  if (!json || !check_utf8(*json).valid) return false;
  Edits found;
  r.collect(*json, 0, found);
  return !found.empty();
}

namespace {

// The ASCII characters of a bare key.
constexpr ByteSet kBareKeyChars("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.-");

// The bytes of the spaces of any kind at `at` (a broken sequence is none).
std::size_t spaces_at(std::string_view text, std::size_t at) {
  const std::size_t begin = at;
  while (at < text.size()) {
    if (is_space(text[at])) {
      ++at;
      continue;
    }
    if (!past_ascii(text[at])) break;
    const CodePoint c = well_formed_at(text, at);
    if (c.length == 0 || !unicode_space(c.code)) break;
    at += c.length;
  }
  return at - begin;
}

// The bytes of the key that begins a bare key's match: no character of the
// key is a quote, a separator or a space, so the key ends at the first of
// them (an ASCII key's characters are told by the table; past ASCII, a
// letter of the key goes on to the first quote, separator or space).
std::size_t bare_key_length(std::string_view match) {
  std::size_t at = 0;
  while (at < match.size() && (kBareKeyChars.holds(match[at]) ||
                               (past_ascii(match[at]) && space_at(match, at) == 0)))
    ++at;
  return at;
}

// The groups of a bare key's match (key, quote, separator) read back from
// the match: the key, the quote (or its empty group) after it, and the
// separator after the spaces; "=>" is the separator's first alternative.
bool bare_key_groups(Groups& groups) {
  const std::string_view match = groups[0];
  std::size_t at = bare_key_length(match);
  groups[1] = match.substr(0, at);
  const bool quoted = at < match.size() && (match[at] == '"' || match[at] == '\'');
  groups[2] = match.substr(at, quoted ? 1 : 0);
  at += quoted ? 1 : 0;
  while (at < match.size() && space_at(match, at) > 0) at += space_at(match, at);
  groups[3] = match.substr(at, arrow_at(match, at) ? 2 : 1);
  return true;
}

// What a character past ASCII is to a bare key: one of its spaces, a
// character of its key (a letter, a number or the soft hyphen), or one the
// reading cannot tell (a number past the letters surely_letter() knows, a
// broken sequence), which is the search's to read.
enum class KeyChar { Space, Key, Unknown };

KeyChar key_char_class(CodePoint c) {
  if (c.length == 0) return KeyChar::Unknown;
  if (unicode_space(c.code)) return KeyChar::Space;
  if (c.code == 0xAD || surely_letter(c.code)) return KeyChar::Key;
  return KeyChar::Unknown;
}

// Where the run of characters of `kind` (spaces, or a key's) that ends at
// `end` begins; none where a character past ASCII before it is of a class
// the reading cannot tell.
std::optional<std::size_t> run_back(std::string_view text, std::size_t end, KeyChar kind) {
  while (end > 0) {
    const char c = text[end - 1];
    if (!past_ascii(c)) {
      if (kind == KeyChar::Space ? !is_space(c) : !kBareKeyChars.holds(c)) return end;
      --end;
      continue;
    }
    const CodePoint cp = well_formed_before(text, end);
    const KeyChar found = key_char_class(cp);
    if (found == KeyChar::Unknown) return std::nullopt;
    if (found != kind) return end;
    end -= cp.length;
  }
  return end;
}

// The bare key's leftmost match, read from its separators: a match is a run
// of key characters, a quote, spaces and a separator, of which none is
// another's, so the match of the first separator with a key before it is
// the leftmost, and its key is the whole run before it. A character past
// ASCII is read where its class is sure (the letters of Polish, German or
// Russian names, the spaces of every kind): "hasło: …" is read here and not
// by the search; any other is the search's to tell.
ReplacePattern::Found find_bare_key(std::string_view text, std::size_t from, std::vector<std::size_t>&) {
  using Found = ReplacePattern::Found;
  const std::string_view rest = text.substr(from);
  static constexpr ByteSet kSeparators(":=");
  for (std::size_t at = kSeparators.find_in(rest); at != std::string_view::npos; at = kSeparators.find_in(rest, at + 1)) {
    const std::optional<std::size_t> spaces_begin = run_back(rest, at, KeyChar::Space);
    if (!spaces_begin) return {};
    std::size_t key_end = *spaces_begin;
    if (key_end > 0 && (rest[key_end - 1] == '"' || rest[key_end - 1] == '\'')) --key_end;
    const std::optional<std::size_t> key_begin = run_back(rest, key_end, KeyChar::Key);
    if (!key_begin) return {};
    const std::size_t key_at = *key_begin;
    if (key_at == key_end) continue;
    const std::size_t separator_end = at + (arrow_at(rest, at) ? 2 : 1);
    return {Found::Kind::Match, from + key_at, from + separator_end + spaces_at(rest, separator_end)};
  }
  return {Found::Kind::None};
}

// The bare key rule's matches: the bare key's, less those of a plain name
// (no quote after it, not "code", no secret's name), which the rule would
// only read past. A text of repeated header lines is thousands of them.
// Where the reading cannot tell the next match, the last plain one passed
// over is answered, so that the search takes up from there and not from
// the first passed over.
ReplacePattern::Found find_named_bare_key(std::string_view text, std::size_t from, std::vector<std::size_t>& memory) {
  using Found = ReplacePattern::Found;
  std::optional<Found> passed;
  while (true) {
    const Found found = find_bare_key(text, from, memory);
    if (found.kind == Found::Kind::Unsure && passed) return *passed;
    if (found.kind != Found::Kind::Match) return found;
    const std::size_t key_end = found.begin + bare_key_length(text.substr(found.begin, found.end - found.begin));
    const std::string_view key = text.substr(found.begin, key_end - found.begin);
    const bool quoted = key_end < found.end && (text[key_end] == '"' || text[key_end] == '\'');
    if (quoted || code_name(key) || secret_name(key) || phrase_names_secret(text, found.begin, key)) return found;
    passed = found;
    from = found.end;
  }
}

// Bearer's or Basic's groups (the span after {LEAD}'s character, the
// scheme, the spaces and the credential) read back from a match whose
// scheme is written in ASCII: the scheme is "bearer" where its second letter
// is an "e", and the credential holds no space. {LEAD}'s character is none
// where the match starts with the scheme's letter, else one character (of
// any length).
bool scheme_credential_groups(Groups& groups) {
  const std::string_view match = groups[0];
  if (match.size() < 2) return false;
  const std::size_t lead = is_ascii_alpha(match.front()) ? 0 : well_formed_at(match, 0).length;
  if ((lead == 0 && !is_ascii_alpha(match.front())) || lead + 2 > match.size()) return false;
  const std::size_t scheme_end = lead + ((match[lead + 1] | 0x20) == 'e' ? 6 : 5);
  if (scheme_end > match.size() || !ascii_only(match.substr(lead, scheme_end - lead))) return false;
  const std::size_t credential_at = scheme_end + spaces_at(match, scheme_end);
  if (credential_at == scheme_end || credential_at >= match.size()) return false;
  groups[1] = match.substr(lead);
  groups[2] = match.substr(lead, scheme_end - lead);
  groups[3] = match.substr(scheme_end, credential_at - scheme_end);
  groups[4] = match.substr(credential_at);
  return true;
}

// Bearer's or Basic's leftmost match from `from`: the scheme's name in any
// case after a mark that is no word's (or where the search starts after
// one), spaces, and the credential to the first character that ends it. A
// character past ASCII is read where it is sure: a letter before the name
// (a word's, which {LEAD} is not), a space of any kind, a credential's
// character (any but a space). The long s of "baſic", which the search's
// case folding reads as an "s", any other character before the name and a
// broken sequence are the search's to read.
ReplacePattern::Found find_scheme_credential(std::string_view text, std::size_t from, std::vector<std::size_t>&) {
  using Found = ReplacePattern::Found;
  static constexpr ByteSet kEndsCredential(" \t\n\v\f\r\"'`,;()[]{}<>&\\");
  const bool after_word = ends_with_word_char(text.substr(0, from));
  static constexpr ByteSet kFirstLetter("bB");
  for (std::size_t at = kFirstLetter.find_in(text, from); at != std::string_view::npos;
       at = kFirstLetter.find_in(text, at + 1)) {
    std::size_t name_end = at + 1;
    const auto letter = [&](std::size_t i, char lower) { return i < text.size() && (text[i] | 0x20) == lower; };
    if (letter(at + 1, 'e') && letter(at + 2, 'a') && letter(at + 3, 'r') && letter(at + 4, 'e') && letter(at + 5, 'r')) {
      name_end = at + 6;
    } else if (letter(at + 1, 'a') && (letter(at + 2, 's') || (at + 2 < text.size() && past_ascii(text[at + 2])))) {
      if (past_ascii(text[at + 2])) {
        const CodePoint c = well_formed_at(text, at + 2);
        if (c.length == 0 || c.code == 0x17F) return {};
        continue;  // no other character folds to an "s"
      }
      if (!letter(at + 3, 'i') || !letter(at + 4, 'c')) continue;
      name_end = at + 5;
    } else {
      continue;
    }
    // {LEAD}: the search's start (after no word), or a mark of no word.
    std::size_t begin = at;
    if (at == from) {
      if (after_word) continue;
    } else {
      const char before = text[at - 1];
      if (past_ascii(before)) {
        const CodePoint c = well_formed_before(text, at);
        if (c.length == 0) return {};
        if (surely_letter(c.code)) continue;
        if (!unicode_space(c.code)) return {};
        begin = at - c.length;
      } else {
        if (is_ascii_alpha(before) || is_ascii_digit(before) || before == '_') continue;
        begin = at - 1;
      }
    }
    const std::size_t credential_at = name_end + spaces_at(text, name_end);
    if (credential_at == name_end || credential_at >= text.size()) continue;
    // The credential: to a space of any kind or a mark that ends it.
    std::size_t end = credential_at;
    while (end < text.size()) {
      if (!past_ascii(text[end])) {
        if (kEndsCredential.holds(text[end])) break;
        ++end;
        continue;
      }
      const CodePoint c = well_formed_at(text, end);
      if (c.length == 0) return {};
      if (unicode_space(c.code)) break;
      end += c.length;
    }
    if (end == credential_at) continue;
    return {Found::Kind::Match, begin, end};
  }
  return {Found::Kind::None};
}

constexpr ByteSet kOpaqueRunChars("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/_-");
constexpr std::size_t kOpaqueRunMin = 32;

// The leftmost run of 32 of a token's characters or more from `from`, and
// up to two "=" after it: every character of the run is ASCII, so a byte
// past it is simply none of them. A run of 32 from `at` on holds the byte
// 31 past it: where that byte is none of the run's, no run begins at `at` or
// up to it, so prose is read about one byte in a word's length.
ReplacePattern::Found find_opaque_run(std::string_view text, std::size_t from, std::vector<std::size_t>&) {
  using Found = ReplacePattern::Found;
  std::size_t at = from;
  while (at + kOpaqueRunMin <= text.size()) {
    const std::size_t last = at + kOpaqueRunMin - 1;
    if (!kOpaqueRunChars.holds(text[last])) {
      at = last + 1;
      continue;
    }
    std::size_t begin = last;
    while (begin > at && kOpaqueRunChars.holds(text[begin - 1])) --begin;
    std::size_t end = last + 1;
    while (end < text.size() && kOpaqueRunChars.holds(text[end])) ++end;
    if (end - begin >= kOpaqueRunMin) {
      for (int fill = 0; fill < 2 && end < text.size() && text[end] == '='; ++fill) ++end;
      return {Found::Kind::Match, begin, end};
    }
    at = end;
  }
  return {Found::Kind::None};
}

}  // namespace

std::unique_ptr<ReplacePattern> opaque_run_pattern(bool found_by_reading) {
  auto pattern = compiled("[A-Za-z0-9+/_\\-]{32,}={0,2}");
  if (found_by_reading) pattern->find_matches_by(find_opaque_run);
  return pattern;
}

std::unique_ptr<ReplacePattern> scheme_credential_pattern(bool groups_from_match) {
  auto pattern = compiled("(?i){LEAD}((bearer|basic)([{S}]+)([^{S}\"'`,;()\\[\\]{}<>&\\\\]+))", {1});
  if (groups_from_match) {
    pattern->read_groups_from_match(scheme_credential_groups);
    pattern->find_matches_by(find_scheme_credential);
  }
  return pattern;
}

std::unique_ptr<ReplacePattern> bare_key_pattern(bool groups_from_match) {
  auto pattern = compiled("((?:[\\pL\\pN_.\\-]|\\x{AD})+)([\"']?)[{S}]*(=>|[:=])[{S}]*");
  if (groups_from_match) {
    pattern->read_groups_from_match(bare_key_groups);
    pattern->find_matches_by(find_bare_key);
  }
  return pattern;
}

void add_prose_rules(RuleSet& r) {
  // A bare key and its separator: a header's value whole, a form's value, a
  // quoted value or a container; in prose only a token-shaped value. A key
  // with a closing quote after it is a member of JSON whose opening quote was
  // cut off (a fragment, or percent-encoded: password%22%3A%22…).
  auto bare_key = bare_key_pattern(true);
  bare_key->find_matches_by(find_named_bare_key);
  r.rules.push_back(
      {std::move(bare_key),
       [&r](std::string_view text, const Groups& groups, std::string_view span, Edits& edits) {
         const std::string_view key = groups[1];
         const std::size_t key_at = offset_in(text, key);
         const std::size_t at = end_of(text, span);
         if (!groups[2].empty()) return member_value(text, key, at, r.marker_text, edits, groups[2] == "\"");
         const bool code = code_name(key);
         if ((!code && !secret_name(key) && !phrase_names_secret(text, key_at, key)) || at >= text.size()) return at;
         if (!code && groups[3] != "=" && at < text.size() && (text[at] == '|' || text[at] == '>')) {
           const auto [begin, end] = yaml_block(text, key_at, at);
           if (end > begin) {
             add_range(edits, begin, end);
             return end;
           }
         }
         if (!code && groups[3] == ":" && header_name(key) && (starts_line(text, key_at) || x_header(key))) {
           const std::size_t end = header_value_end(text, at);
           add_range(edits, at, end);
           return std::max(at, end);
         }
         const char c = text[at];
         if (c == '"' || c == '\'') return mask_structured_value(text, at, r.marker_text, edits, code);
         if (c == '{' || c == '[') return code ? at : mask_structured_value(text, at, r.marker_text, edits, false);
         std::size_t end = plain_value_end(text, at);
         while (end + 1 < text.size() && text[end] == ',' && !ends_plain_value(text, end + 1))
           end = plain_value_end(text, end + 1);
         if (end == at) return at;
         // A scheme with its credential ("credential = Basic dXNlcg==").
         const std::string_view word = text.substr(at, end - at);
         if (!code && (iequals(word, "bearer") || iequals(word, "basic"))) {
           std::size_t cred = end;
           while (cred < text.size() && space_at(text, cred) > 0) cred += space_at(text, cred);
           const std::size_t cred_end = without_trailing_punctuation(text, cred, plain_value_end(text, cred));
           if (cred < cred_end && token_shaped(text.substr(cred, cred_end - cred))) {
             add_range(edits, at, cred_end);
             return cred_end;
           }
         }
         if (!code && groups[3] == "=" && form_pair(text, key_at, end)) {
           add_range(edits, at, end);
           return end;
         }
         // A key that describes the secret (its policy, its algorithm) is
         // followed by no secret.
         if (!code && describing_key(key)) return at;
         end = without_trailing_punctuation(text, at, end);
         if (!token_shaped(text.substr(at, end - at))) return at;
         add_range(edits, at, end);
         return end;
       },
       // Left out of the sieve: a word before "=" or ":" is in most texts,
       // where the sieve's automaton followed it at nearly every word (a
       // fifth of the sieve's reading), and a text with neither mark is told
       // by the reading's first look for them.
       false});
  // Bearer and Basic followed by a token-shaped credential: the word stays,
  // with one space ("Basic information" is prose).
  r.rules.push_back({scheme_credential_pattern(true),
                   [](std::string_view text, const Groups& groups, std::string_view, Edits& edits) {
                     const std::size_t begin = offset_in(text, groups[4]);
                     const std::size_t raw_end = end_of(text, groups[4]);
                     const std::size_t end = without_trailing_punctuation(text, begin, raw_end);
                     const std::string_view credential = text.substr(begin, end - begin);
                     const std::size_t eq = credential.find('=');
                     // realm="…" or realm=x: a challenge's parameter, no
                     // credential (base64's padding closes a token).
                     const bool parameter =
                         eq != std::string_view::npos && prose_word(credential.substr(0, eq)) &&
                         (credential.find_first_not_of('=', eq) != std::string_view::npos ||
                          (raw_end < text.size() && (text[raw_end] == '"' || text[raw_end] == '\\')));
                     if (parameter || !token_shaped(credential)) return end_of(text, groups[2]);
                     add_span(edits, text, groups[3], Fill::Space);
                     add_range(edits, begin, end);
                     return std::max(end, end_of(text, groups[3]));
                   }});
  // Digest credentials without their header name: the parameters, when they
  // carry the response.
  r.rules.push_back({compiled("(?i){LEAD}(digest[ \\t]+(" VESTRANO_PARAMS "))", {1}),
                   [](std::string_view text, const Groups& groups, std::string_view span, Edits& edits) {
                     std::string lower(groups[2]);
                     for (char& c : lower) c = static_cast<char>(c | 0x20);
                     if (lower.find("response=") != std::string::npos) add_span(edits, text, groups[2]);
                     return end_of(text, span);
                   }});
  r.scans.push_back(mask_jwts);
  r.scans.push_back(mask_user_options);
  // Bearer and Basic with a quoted credential ('Authorization: Bearer "…"'):
  // the quotes stay, a credential holds no white space.
  r.rules.push_back({compiled("(?i){LEAD}((bearer|basic)[{S}]+([\"']))", {1}),
                   [](std::string_view text, const Groups& groups, std::string_view span, Edits& edits) {
                     const char quote = groups[3].front();
                     const std::size_t begin = end_of(text, groups[3]);
                     std::size_t end = begin;
                     while (end < text.size() && text[end] != quote && space_at(text, end) == 0) ++end;
                     // A quote the cut left open holds the credential to the end.
                     if (end < text.size() && text[end] != quote) return std::max(end_of(text, span), end);
                     if (end > begin && token_shaped(text.substr(begin, end - begin))) add_range(edits, begin, end);
                     return std::max(end_of(text, span), end);
                   }});
  // A long opaque token, where what names it names a secret ("invalid token
  // 9f86…"): an id, a number, a hash or a reference reads as written
  // ("Request id: 0a1b…", "Skrót faktury (SHA-256): …", "Zamówienie 2973…").
  // The sieve leaves it out: its reading costs less than the sieve's
  // automaton, which stays in a matching state at every byte of a long run
  // and gathers the rule's find again there.
  r.rules.push_back({opaque_run_pattern(true),
                   [](std::string_view text, const Groups&, std::string_view span, Edits& edits) {
                     if (named_as_secret(text, offset_in(text, span)) && opaque_token(span))
                       add_span(edits, text, span);
                     return end_of(text, span);
                   },
                   false});
  // A KSeF token: its reference and its context stay, its secret part goes.
  r.rules.push_back({compiled("[^{S}|]+\\|[a-z]+-[A-Za-z0-9-]+\\|([0-9A-Fa-f]{32,})"), masked_group(1)});
  // JSON written in base64 ("eyJ…" without a JWT's dots, an OAuth answer
  // handed on as a whole): masked whole when the JSON it holds is.
  r.rules.push_back({compiled("eyJ[A-Za-z0-9+/_-]{13,}={0,2}"),
                   [&r](std::string_view text, const Groups&, std::string_view span, Edits& edits) {
                     if (base64_json_holds_secret(r, span)) add_span(edits, text, span);
                     return end_of(text, span);
                   }});
}

}  // namespace vestrano::masking
