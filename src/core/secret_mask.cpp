#include "core/secret_mask.hpp"

// How a text's secrets are found.
//
// Structure first. Wherever a text reads as JSON (or PHP's and JavaScript's
// quoted keys), XML or HTML, a form or a query string, a multipart body or a
// header list, the values of fields whose names are secret-like are masked
// whatever they look like, and so are the credentials of Authorization,
// Proxy-Authorization, Cookie and Set-Cookie, the token-bearing parameters of
// WWW-Authenticate and custom headers named like a secret (X-Auth,
// X-Api-Key, X-Refresh-Token). A name is secret-like when one of the words
// peers spell secrets with stands anywhere in it, whatever letters stand
// around it (camelCase, snake_case, dotted, Unicode letters), in English,
// Polish, German, Spanish, Russian and French, with soft hyphens left out;
// session ids (session, sid, JSESSIONID) are secrets too; short words (pin,
// otp, pw, sig, pass) only as whole words of a name, and a word that merely
// holds one ("unauthorized") names none. Name/value lists
// ({"name":"password","value":…} whatever members stand between or first,
// <param name="token" value="…"/>, <entry key="password">…</entry>,
// <Field><Name>password</Name><Value>…</Value></Field>) mask the value the
// name labels; a YAML block value ("password: |") its indented lines; an XML
// element named like a secret has every text inside it masked (CDATA and
// nested elements included) and its value-carrying attributes. A text reads
// as a structure where its own marks say so: a quoted key and its separator
// (a bare word with more words after it is a message naming a field, as in
// "'password': must be …"), a pair beside "&", "?" or "#" or alone on its
// line, a hyphenated header name at a line's start or an "X-" header
// anywhere, a tag, a multipart part's Content-Disposition. OAuth's "code"
// counts only with a token-shaped value, and never as a JSON member (an
// error's code).
//
// A secret-named member whose value is an object or an array has every value
// in it masked, except what describes the secret rather than being it: the
// members named like a type, a kind, an identifier, a scope, a status, a
// reference number, a validity or expiry, with whatever they hold, and
// values that are true, false, null or a date or time. A KSeF context under
// such a key keeps its type, its identifier (a NIP) and its validUntil; a
// credential named like a secret inside them is masked all the same.
//
// Every rule is linear in its text: a rule reads no further than the line or
// the structure it stands in, and the search goes on after what it read, so
// no byte is read again by the same rule (bench/diagnostics measures each
// structure and each header kind).
//
// A masked record keeps its form: the marker stands inside the string it
// replaced, a bare JSON value becomes the marker as a string, and a header
// keeps its name and its line's end.
//
// Escapes are read through at any depth a peer writes (JSON's backslashes,
// percent-encoding, HTML's character references), each layer decoded from
// the one above, sixteen layers at most.
//
// In prose only what has a credential's shape is masked: an authentication
// scheme followed by a token, a JWT, a long opaque token, URL user
// information, a token-shaped segment of a URL's path after one naming a
// key, and a secret-like name followed by "=", ":" or "=>" and a
// token-shaped value (Authorization too: "Authorization: required" is a
// message; a name that describes a secret, passwordPolicy, is followed by
// none). A word of prose is never taken for a secret, and the
// punctuation after a value stays. What "token-shaped" means is written once,
// in token_shaped() below: a run of a token's characters that is not a word
// (letters only, lower case, upper case or capitalised, words joined by
// "_", "-", "." or "'"), not a number of fewer than six digits, not a date,
// time, amount or version, no algorithm's name (SHA256withRSA), no dotted
// name of words (org.freedesktop.Secret.Error.IsLocked), and has a letter
// or a digit; a word of 32 letters or more counts
// as opaque. A long opaque token (opaque_token()) has 32 characters of
// base64 or base64url with upper case, lower case and digits mixed (or 32
// hexadecimal digits or more in one case), and is
// no path of words, no words and numbers joined by hyphens (a product's
// code) and no name in camel case (a type's name in a parser's message).

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "core/held_secrets.hpp"
#include "core/text_patterns.hpp"
#include "core/utf8_check.hpp"

namespace vestrano {
namespace {

// What a found span becomes: the marker, or (for the white space between an
// authentication scheme and its credential) a single space, or (for a bare
// value of JSON) the marker as a JSON string, so that the record stays JSON.
enum class Fill { Marker, Space, QuotedMarker };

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

void add_range(Edits& edits, std::size_t begin, std::size_t end, Fill fill = Fill::Marker) {
  if (end > begin) edits.push_back({begin, end, fill});
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
  return true;
}

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// ---------------------------------------------------------------------------
// Code points

struct CodePoint {
  std::uint32_t code = 0;
  std::size_t length = 1;
};

// The code point at `at` of valid UTF-8 (a stray byte reads as itself).
CodePoint code_point_at(std::string_view text, std::size_t at) {
  const auto b = static_cast<unsigned char>(text[at]);
  std::size_t length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  if (at + length > text.size()) return {b, 1};
  std::uint32_t code = length == 1 ? b : b & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto c = static_cast<unsigned char>(text[at + k]);
    if ((c & 0xC0) != 0x80) return {b, 1};
    code = (code << 6) | (c & 0x3F);
  }
  return {code, length};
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

// Lower case of the letters names are written in: ASCII, Latin-1, Latin
// Extended-A (Polish, German, Spanish, French) and Cyrillic.
std::uint32_t lower_case(std::uint32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 0x20;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c | 1;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  return c;
}

bool is_upper_case(std::uint32_t c) { return lower_case(c) != c; }

// A letter for the reading of names and words: an ASCII letter or any code
// point past ASCII that is no space, punctuation or symbol of the common
// blocks.
bool is_letter(std::uint32_t c) {
  if (c < 0x80) return is_ascii_alpha(static_cast<char>(c));
  if (c < 0xC0) return c == 0xAA || c == 0xB5 || c == 0xBA;
  if (c == 0xD7 || c == 0xF7) return false;
  if (c >= 0x2000 && c <= 0x2BFF) return false;  // punctuation, symbols, arrows
  if (c >= 0x3000 && c <= 0x303F) return false;
  if (c >= 0xFE00 && c <= 0xFE0F) return false;
  if (c >= 0x1F000) return false;  // pictographs
  return true;
}

// The byte length of a white-space code point at `at`, or 0.
std::size_t space_at(std::string_view text, std::size_t at) {
  if (is_space(text[at])) return 1;
  const auto b = static_cast<unsigned char>(text[at]);
  if (b < 0xC2) return 0;
  const CodePoint cp = code_point_at(text, at);
  const std::uint32_t c = cp.code;
  if (c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
      c == 0x202F || c == 0x205F || c == 0x3000)
    return cp.length;
  return 0;
}

// ---------------------------------------------------------------------------
// Names

// A name as the word lists read it: lower case, soft hyphens left out.
std::string folded(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    if (name.substr(i, 5) == "&shy;") {
      i += 5;
      continue;
    }
    const CodePoint cp = code_point_at(name, i);
    i += cp.length;
    if (cp.code == 0xAD) continue;
    append_utf8(out, lower_case(cp.code));
  }
  return out;
}

// Words that mark a secret wherever they stand in a name, spelled as the
// compact form of a name (lower case, without "-", "_", ".", ":" and spaces).
constexpr std::string_view kSecretWords[] = {
    "token",      "password",   "passwd",     "pwd",           "secret",       "apikey",
    "consumerkey", "privatekey", "credential", "clientassertion", "codeverifier", "signature",
    "session",    "authoriz",   "authoris",   "cookie",
    // Polish, German, Spanish, Russian, French
    "passphrase", "accesskey",  "signingkey", "devicecode",    "kodsms",
    "hasło",      "haslo",      "sekret",     "klucz",         "passwort",     "contraseña",
    "contrasena", "пароль",     "motdepasse", "kennwort",
};
// Words that mark a secret only as a whole word of a name (X-Auth, sid, a
// signed URL's sig): short words that many other words hold ("compass",
// "shipping", "bypass").
constexpr std::string_view kSecretSegments[] = {"auth", "sid", "pass", "pw", "otp", "pin", "sig", "hmac"};

// Whether the word found at `at` of a compact name is only part of another
// word that names no secret: "unauthorized" and "authorized" say whether
// something was allowed.
bool merely_holds(std::string_view words, std::size_t at, std::string_view word) {
  if (!word.starts_with("authori")) return false;
  const bool negated = at >= 2 && words.substr(at - 2, 2) == "un";
  const std::size_t after = at + word.size();
  return negated || words.substr(after, 2) == "ed";
}

// The words of a name: split at every character that is no letter or digit,
// and where a lower-case ASCII letter meets an upper-case one.
std::vector<std::string> name_segments(std::string_view name) {
  std::vector<std::string> out;
  std::string current;
  std::uint32_t previous = 0;
  for (std::size_t i = 0; i < name.size();) {
    const CodePoint cp = code_point_at(name, i);
    i += cp.length;
    if (cp.code == 0xAD) continue;
    const bool word_char = is_letter(cp.code) || (cp.code < 0x80 && is_ascii_digit(static_cast<char>(cp.code)));
    if (!word_char) {
      if (!current.empty()) out.push_back(std::move(current));
      current.clear();
    } else {
      if (!current.empty() && previous >= 'a' && previous <= 'z' && cp.code >= 'A' && cp.code <= 'Z') {
        out.push_back(std::move(current));
        current.clear();
      }
      append_utf8(current, lower_case(cp.code));
    }
    previous = cp.code;
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

std::string compact(std::string_view folded_name) {
  std::string out;
  for (char c : folded_name)
    if (c != '-' && c != '_' && c != '.' && c != ':' && c != ' ') out.push_back(c);
  return out;
}

bool secret_name(std::string_view name) {
  if (name.empty()) return false;
  const std::string words = compact(folded(name));
  for (std::string_view word : kSecretWords)
    for (std::size_t at = words.find(word); at != std::string::npos; at = words.find(word, at + 1))
      if (!merely_holds(words, at, word)) return true;
  for (const std::string& segment : name_segments(name))
    for (std::string_view word : kSecretSegments)
      if (segment == word) return true;
  return false;
}

// OAuth's authorization code: a secret only when its value is token-shaped
// (an error's "code" holds a word).
bool code_name(std::string_view name) { return iequals(name, "code"); }

// The members of a secret's object that describe it rather than being it.
bool descriptive_name(std::string_view name) {
  const std::string words = compact(folded(name));
  static constexpr std::string_view kExact[] = {"type",   "kind",   "tokentype", "id",     "scope",
                                                "scopes", "status", "referencenumber", "name", "format"};
  for (std::string_view word : kExact)
    if (words == word) return true;
  static constexpr std::string_view kStarts[] = {"valid", "expir", "created", "issued", "context"};
  for (std::string_view start : kStarts)
    if (words.starts_with(start)) return true;
  return words.ends_with("identifier");
}

// ---------------------------------------------------------------------------
// Shapes

// A word of prose or an identifier made of words: letters only, each word
// lower case, upper case or capitalised, words joined by one "_", "-", "."
// or "'". A single word of 32 letters or more is no word but opaque.
bool prose_word(std::string_view value) {
  std::size_t letters_in_word = 0;
  int uppers = 0;
  int lowers = 0;
  bool upper_after_lower = false;
  bool first_upper = false;
  bool words_joined = false;
  auto word_ends = [&] {
    if (letters_in_word == 0) return false;
    // Capitalised: only the first letter upper case.
    const bool cased = uppers == 0 || lowers == 0 || (first_upper && uppers == 1 && !upper_after_lower);
    return cased;
  };
  for (std::size_t i = 0; i < value.size();) {
    const char c = value[i];
    if (c == '_' || c == '-' || c == '.' || c == '\'') {
      if (!word_ends()) return false;
      letters_in_word = 0;
      uppers = lowers = 0;
      upper_after_lower = first_upper = false;
      words_joined = true;
      ++i;
      continue;
    }
    const CodePoint cp = code_point_at(value, i);
    i += cp.length;
    if (!is_letter(cp.code)) return false;
    if (is_upper_case(cp.code)) {
      if (letters_in_word == 0) first_upper = true;
      if (lowers > 0) upper_after_lower = true;
      ++uppers;
    } else {
      ++lowers;
    }
    ++letters_in_word;
  }
  if (!word_ends()) return false;
  return words_joined || letters_in_word < 32;
}

// A date, a time, an amount or a version: digits with "-", ":", ".", ",",
// "/", "+", "T" and "Z" between them, one of them at least.
bool number_like(std::string_view value) {
  bool separator = false;
  bool digit = false;
  for (char c : value) {
    if (is_ascii_digit(c)) {
      digit = true;
    } else if (std::string_view("-:.,/+TZ").find(c) != std::string_view::npos) {
      separator = true;
    } else {
      return false;
    }
  }
  return digit && separator;
}

// The name of an algorithm, a hash or a cipher (SHA256withRSA, HS256,
// RSA-SHA256, HmacSHA512, AES-256-GCM): its words are all the words such
// names are made of, with their numbers.
bool algorithm_name(std::string_view value) {
  static constexpr std::string_view kWords[] = {
      "sha",  "md",   "hmac", "rsa",   "dsa", "ecdsa", "with", "hs",  "rs",  "es",     "ps",   "ed",
      "pss",  "pkcs", "aes",  "gcm",   "cbc", "ctr",   "des",  "ede", "crc", "blake",  "none", "ecdh",
      "rsassa", "oaep", "sign", "and", "mgf", "x",   "chacha", "poly", "scrypt", "bcrypt", "argon", "pbkdf"};
  static constexpr std::string_view kCore[] = {"sha", "md", "hmac", "rsa", "dsa", "ecdsa", "hs", "rs",
                                               "es", "ps", "aes", "des", "ed", "blake", "chacha"};
  bool core = false;
  bool number = false;
  for (std::size_t i = 0; i < value.size();) {
    const char c = value[i];
    if (is_ascii_digit(c)) {
      while (i < value.size() && is_ascii_digit(value[i])) ++i;
      number = true;
      continue;
    }
    if (c == '-' || c == '_' || c == '/') {
      ++i;
      continue;
    }
    if (!is_ascii_alpha(c)) return false;
    // Words run to a digit, a separator or a change from lower to upper case
    // (SHA256withRSA, HmacSHA256).
    std::size_t j = i + 1;
    while (j < value.size() && is_ascii_alpha(value[j]) && !((value[j - 1] | 0x20) == value[j - 1] && value[j] < 'a'))
      ++j;
    std::string word(value.substr(i, j - i));
    for (char& ch : word) ch = static_cast<char>(ch | 0x20);
    if (std::find(std::begin(kWords), std::end(kWords), word) == std::end(kWords)) return false;
    if (std::find(std::begin(kCore), std::end(kCore), word) != std::end(kCore)) core = true;
    i = j;
  }
  return core && number;
}

// A dotted name of words (a D-Bus error, a Java class, a setting's path):
// three parts at least, letters only in each, whatever their case.
bool dotted_name(std::string_view value) {
  std::size_t parts = 0;
  for (std::size_t at = 0; at <= value.size();) {
    const std::size_t end = std::min(value.find('.', at), value.size());
    if (end == at) return false;
    for (std::size_t i = at; i < end;) {
      const CodePoint cp = code_point_at(value, i);
      if (!is_letter(cp.code)) return false;
      i += cp.length;
    }
    ++parts;
    at = end + 1;
  }
  return parts >= 3;
}

// Whether a value after a secret-like name in prose has a credential's shape.
bool token_shaped(std::string_view value) {
  if (value.empty() || prose_word(value) || number_like(value) || algorithm_name(value) || dotted_name(value))
    return false;
  bool alnum = false;
  bool all_digits = true;
  for (std::size_t i = 0; i < value.size();) {
    const CodePoint cp = code_point_at(value, i);
    i += cp.length;
    const bool digit = cp.code < 0x80 && is_ascii_digit(static_cast<char>(cp.code));
    if (digit || is_letter(cp.code)) alnum = true;
    if (!digit) all_digits = false;
  }
  if (!alnum) return false;
  // A PIN or a one-time code has six digits at least; a shorter number is a
  // count or a length.
  if (all_digits) return value.size() >= 6;
  return true;
}


int hex_digit(char c);

// A long opaque token: base64 or base64url of 32 characters or more, upper
// case, lower case and digits mixed; not a path of words and not words and
// numbers joined (a product's code, a help page's address).
bool opaque_token(std::string_view run) {
  bool upper = false, lower = false, digit = false, hex = true, hex_letter = false;
  for (char c : run) {
    upper |= c >= 'A' && c <= 'Z';
    lower |= c >= 'a' && c <= 'z';
    digit |= is_ascii_digit(c);
    hex &= hex_digit(c) >= 0;
    hex_letter |= hex_digit(c) >= 10;
  }
  // Hexadecimal of 32 digits or more, in either case: a key, a hash or a
  // token written as hex.
  if (hex && hex_letter && digit && !(upper && lower)) return true;
  if (!upper || !lower || !digit) return false;
  while (!run.empty() && run.back() == '=') run.remove_suffix(1);
  // An identifier in camel case (a type's or a field's name) is mostly
  // words of three lower-case letters or more; random characters seldom are.
  std::size_t letters = 0;
  std::size_t in_words = 0;
  for (std::size_t i = 0; i < run.size();) {
    const bool capital = run[i] >= 'A' && run[i] <= 'Z';
    const std::size_t word_at = capital ? i + 1 : i;
    std::size_t j = word_at;
    while (j < run.size() && run[j] >= 'a' && run[j] <= 'z') ++j;
    if (j == word_at) {
      letters += is_ascii_alpha(run[i]) ? 1 : 0;
      ++i;
      continue;
    }
    letters += j - i;
    if (j - word_at >= 3) in_words += j - i;
    i = j;
  }
  if (in_words * 10 >= letters * 6) return false;
  bool all_words = true;
  for (std::size_t at = 0; at <= run.size();) {
    const std::size_t end = std::min(run.find_first_of("/-_+", at), run.size());
    const std::string_view part = run.substr(at, end - at);
    const bool number = !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
    const bool word = !part.empty() && prose_word(part);
    if (!word && !number) all_words = false;
    if (word && part.size() >= 3 && end < run.size() && run[end] == '/') return false;
    if (word && part.size() >= 3 && at > 0 && run[at - 1] == '/') return false;
    at = end + 1;
  }
  return !all_words;
}

// The characters that end a value in prose: white space, quotes, brackets
// and the separators of lists and forms.
bool ends_plain_value(std::string_view text, std::size_t at) {
  const char c = text[at];
  if (space_at(text, at) > 0) return true;
  if (std::string_view("\"'`,;()[]{}<>&").find(c) != std::string_view::npos) return true;
  // A backslash that starts a JSON escape ends it (the value of JSON-escaped
  // text ends where the escape of a line feed or a quote begins).
  if (c == '\\' && at + 1 < text.size() && std::string_view("\"'\\/bfnrtu").find(text[at + 1]) != std::string_view::npos)
    return true;
  return false;
}

std::size_t plain_value_end(std::string_view text, std::size_t at) {
  while (at < text.size() && !ends_plain_value(text, at)) ++at;
  return at;
}

// A value in prose without the sentence's punctuation after it.
std::size_t without_trailing_punctuation(std::string_view text, std::size_t begin, std::size_t end) {
  while (end > begin && std::string_view(".:!?").find(text[end - 1]) != std::string_view::npos) --end;
  return end;
}

// ---------------------------------------------------------------------------
// Values of JSON and its kin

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

bool is_literal(std::string_view word) { return word == "true" || word == "false" || word == "null"; }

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
        member = secret_name(content) || (open.back().masking && !descriptive_name(content));
      } else {
        if (value_masking() && !number_like(content)) add_range(edits, i + 1, content_end);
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
        member = secret_name(word) || (open.back().masking && !descriptive_name(word));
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
                                  bool check_shape, bool json = false) {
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

  // The first quotation mark in bytes [begin, end) of the text that was
  // written as itself right after an escaped backslash ("abc\\" closing a
  // string, which the decoded text reads as an escaped quote), or `end`.
  std::size_t raw_quote(std::string_view source, std::size_t begin, std::size_t end) const {
    auto e = std::lower_bound(escapes.begin(), escapes.end(), begin,
                              [](const Escaped& x, std::size_t at) { return x.text_at + x.text_length <= at; });
    for (; e != escapes.end() && e->text_at < end; ++e) {
      const std::size_t after = e->text_at + e->text_length;
      if (after < end && after >= begin && source[after] == '"' && e->view_length == 1 && text[e->view_at] == '\\')
        return after;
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
    // A soft hyphen splits a word where a line may break; names are read
    // without it.
    if (text.substr(at, 5) == "&shy;") return Escape{0xAD, 5};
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
    std::optional<Escape> escape = escape_at(text, i);
    // An escaped backslash that ends a quoted text ("abc\\") stays as
    // written: decoded, it would escape the closing quote, and the text
    // below would read on into the next member.
    if (escape && escape->code == '\\' && !escape->byte && i + escape->length < text.size() &&
        text[i + escape->length] == '"')
      escape.reset();
    if (!escape) {
      const std::size_t length = text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\' ? 2 : 1;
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
    const std::size_t next = std::min(text.find_first_of("\\%&", i), text.size());
    view.text.append(text.substr(i, next - i));
    i = next;
  }
  return !view.escapes.empty();
}


// ---------------------------------------------------------------------------
// XML and HTML

// Elements that never have a closing tag in HTML.
bool void_element(std::string_view name) {
  static constexpr std::string_view kVoid[] = {"input", "meta", "br", "img", "link", "hr", "param", "source"};
  for (std::string_view v : kVoid)
    if (iequals(name, v)) return true;
  return false;
}

// Attributes that carry what an element labelled as a secret holds.
bool value_attribute(std::string_view name) {
  return iequals(name, "value") || iequals(name, "content") || iequals(name, "data");
}

// Attributes that label an element of a name/value list.
bool label_attribute(std::string_view name) {
  return iequals(name, "name") || iequals(name, "key") || iequals(name, "id") || iequals(name, "field");
}

// The elements of an XML or HTML text, read once from left to right: inside
// an element named like a secret (or labelled as one: name="token",
// key="password", an input of type password) every text and CDATA is masked,
// and so are its value attributes; an attribute named like a secret is
// masked in any element. A text is masked once an end tag shows it was an
// element's (a "<token>" in prose opens none).
void mask_xml(std::string_view text, Edits& edits) {
  constexpr auto npos = std::string_view::npos;
  std::size_t i = text.find('<');
  if (i == npos) return;
  // An open element: whether it is a secret, and for a name/value pair of
  // child elements (<Name>password</Name><Value>…</Value>) what it is.
  struct Element {
    bool secret = false;
    std::string_view local;
    std::size_t content_at = 0;
    bool labelled_secret = false;  // a Name child names a secret
    Edits values;                  // the texts of its Value children
    bool has_children = false;
  };
  std::vector<Element> open;
  std::size_t secrets_open = 0;
  Edits pending;
  const auto text_node = [&](std::size_t begin, std::size_t end) {
    if (secrets_open == 0) return;
    while (begin < end && is_space(text[begin])) ++begin;
    while (end > begin && is_space(text[end - 1])) --end;
    add_range(pending, begin, end);
  };
  std::size_t text_start = 0;
  while (i != npos) {
    if (text.substr(i, 9) == "<![CDATA[") {
      text_node(text_start, i);
      const std::size_t end = text.find("]]>", i + 9);
      if (secrets_open > 0) add_range(pending, i + 9, end == npos ? text.size() : end);
      text_start = end == npos ? text.size() : end + 3;
      i = text.find('<', text_start);
      continue;
    }
    if (text.substr(i, 4) == "<!--") {
      text_node(text_start, i);
      const std::size_t end = text.find("-->", i + 4);
      text_start = end == npos ? text.size() : end + 3;
      i = text.find('<', text_start);
      continue;
    }
    const std::size_t j = text.find_first_of("<>", i + 1);
    if (j == npos) break;
    if (text[j] == '<') {
      i = j;
      continue;
    }
    const std::string_view tag = text.substr(i, j + 1 - i);
    const bool closing = tag[1] == '/';
    const std::size_t name_at = closing ? 2 : 1;
    std::size_t name_end = name_at;
    while (name_end + 1 < tag.size() && !is_space(tag[name_end]) && tag[name_end] != '/') ++name_end;
    const std::string_view name = tag.substr(name_at, name_end - name_at);
    if (name.empty() || !(is_ascii_alpha(name[0]) || name[0] == '_' || static_cast<unsigned char>(name[0]) >= 0x80)) {
      i = text.find('<', j + 1);  // no tag: the text goes on
      continue;
    }
    text_node(text_start, i);
    text_start = j + 1;
    if (closing) {
      if (secrets_open > 0) {
        edits.insert(edits.end(), pending.begin(), pending.end());
        pending.clear();
      }
      if (!open.empty()) {
        Element element = std::move(open.back());
        open.pop_back();
        if (element.secret) --secrets_open;
        if (element.labelled_secret) edits.insert(edits.end(), element.values.begin(), element.values.end());
        if (!open.empty()) {
          std::size_t begin = element.content_at;
          std::size_t end = i;
          while (begin < end && is_space(text[begin])) ++begin;
          while (end > begin && is_space(text[end - 1])) --end;
          const std::string_view content = text.substr(begin, end - begin);
          if (label_attribute(element.local) && !element.has_children && secret_name(content))
            open.back().labelled_secret = true;
          else if (value_attribute(element.local))
            add_range(open.back().values, begin, end);
        }
      }
    } else {
      const std::size_t colon = name.rfind(':');
      const std::string_view local = colon == npos ? name : name.substr(colon + 1);
      const auto attributes = tag_attributes(tag);
      bool secret = secret_name(local);
      for (const Attribute& a : attributes)
        if ((label_attribute(a.name) && secret_name(a.value)) || (iequals(a.name, "type") && iequals(a.value, "password")))
          secret = true;
      for (const Attribute& a : attributes)
        if (a.has_value && !a.value.empty() && ((secret && value_attribute(a.name)) || secret_name(a.name)))
          add_span(edits, text, a.value);
      const bool self_closing = tag.size() >= 3 && tag[tag.size() - 2] == '/';
      if (!self_closing && !void_element(local)) {
        if (!open.empty()) open.back().has_children = true;
        open.push_back({secret, local, j + 1, false, {}, false});
        if (secret) ++secrets_open;
      }
    }
    i = text.find('<', j + 1);
  }
  // A text cut inside a labelled element: its values so far, and the text of
  // a Value child the cut left open.
  for (std::size_t k = 0; k < open.size(); ++k) {
    if (!open[k].labelled_secret) continue;
    edits.insert(edits.end(), open[k].values.begin(), open[k].values.end());
    if (k + 1 < open.size() && value_attribute(open[k + 1].local)) {
      std::size_t begin = open[k + 1].content_at;
      while (begin < text.size() && is_space(text[begin])) ++begin;
      add_range(edits, begin, text.size());
    }
  }
}

// The names of a name/value list's label member.
bool label_member(std::string_view name) {
  return iequals(name, "name") || iequals(name, "key") || iequals(name, "field") || iequals(name, "param") ||
         iequals(name, "parameter");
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
  constexpr auto npos = std::string_view::npos;
  struct Object {
    bool labelled_secret = false;
    Edits values;
  };
  std::vector<Object> open;
  std::size_t i = text.find_first_of("{}\"");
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
        i = std::min(text.find_first_of("{}\"", i), text.size());
        continue;
      }
      const std::string_view key = text.substr(i + 1, close - i - 1);
      i = close + 1;
      std::size_t at = next_non_space(text, i);
      if (open.empty() || at >= text.size() || text[at] != ':') {
        i = std::min(text.find_first_of("{}\"", i), text.size());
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
    i = std::min(text.find_first_of("{}\"", i), text.size());
  }
  for (const Object& object : open)
    if (object.labelled_secret) edits.insert(edits.end(), object.values.begin(), object.values.end());
}

// ---------------------------------------------------------------------------
// Headers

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

// The schemes of HTTP authentication whose credential may be any text.
bool known_scheme(std::string_view word) {
  static constexpr std::string_view kSchemes[] = {"bearer", "basic",  "digest", "token", "negotiate", "ntlm",
                                                  "oauth",  "hoba",   "mutual", "dpop",  "gnap",      "jwt",
                                                  "apikey", "sharedkey", "hmac", "aws4-hmac-sha256", "kerberos"};
  for (std::string_view scheme : kSchemes)
    if (iequals(word, scheme)) return true;
  return false;
}

// Whether the value after an Authorization field has a credential's shape: a
// known scheme with anything after it, any scheme with its parameters
// (name=value) or a token-shaped credential, or a token-shaped value alone.
// "required", "Access denied" and "must not be blank" are a message's words.
bool credential_shaped(std::string_view value) {
  std::size_t space = 0;
  while (space < value.size() && value[space] != ' ' && value[space] != '\t') ++space;
  if (space < value.size()) {
    std::size_t rest = space;
    while (rest < value.size() && (value[rest] == ' ' || value[rest] == '\t')) ++rest;
    const std::string_view scheme = value.substr(0, space);
    const std::string_view credential = value.substr(rest);
    if (known_scheme(scheme)) return true;
    const std::size_t eq = credential.find('=');
    if (eq != std::string_view::npos && eq > 0) return true;
    std::size_t end = credential.size();
    while (end > 0 && std::string_view(".:!?").find(credential[end - 1]) != std::string_view::npos) --end;
    return token_shaped(credential.substr(0, end));
  }
  std::size_t end = value.size();
  while (end > 0 && std::string_view(".:!?").find(value[end - 1]) != std::string_view::npos) --end;
  return token_shaped(value.substr(0, end));
}

// Key words of Authorization and its kin in a key, the separator ("=", ":"
// or PHP's "=>") with white space around it.
#define VESTRANO_KEY(words) "([\"']?[a-z0-9_.:-]*(?:" words ")[a-z0-9_.-]*[\"']?)[{S}]*(?:=>|[:=])[{S}]*"
// A quoted text up to its closing quote (a quote after a backslash does not
// close it), on one line.
#define VESTRANO_QUOTED(q) q "((?:[^" q "\\\\\\n]|\\\\.)*)" q
// One character of an unquoted value: not white space, a quote, "&", ",", "}"
// or "<", and a backslash only where it starts no JSON escape.
#define VESTRANO_VCHAR "(?:[^{S}\"'&,}<\\\\]|\\\\[^{S}\"'\\\\/bfnrtu])"
// An unquoted value: commas between its characters belong to it.
#define VESTRANO_PLAIN VESTRANO_VCHAR "+(?:,+" VESTRANO_VCHAR "+)*"
// Parameters of an HTTP authentication scheme (Digest's username="…",
// response="…").
#define VESTRANO_PARAM "[a-z0-9_-]+=(?:\"(?:[^\"\\\\\\n]|\\\\.)*\"|[^{S},\"]*)"
#define VESTRANO_PARAMS VESTRANO_PARAM "(?:[ \\t]*,[ \\t]*" VESTRANO_PARAM ")*"
// A JSON string's content.
#define VESTRANO_JSON_TEXT "((?:[^\"\\\\\\n]|\\\\.)*)"

// A name that describes a secret rather than naming it: its last word is a
// policy, a rule, a length, an algorithm, a type or a format
// (passwordPolicy, signature_method, token.type).
bool describing_key(std::string_view key) {
  static constexpr std::string_view kWords[] = {"policy", "policies", "rule",      "rules",     "length",
                                                "strength", "complexity", "algorithm", "alg",    "method",
                                                "type",   "kind",     "format",     "scheme",   "version",
                                                "min",    "max",      "expiry",     "expires",  "expiration"};
  const std::vector<std::string> segments = name_segments(key);
  if (segments.size() < 2) return false;
  for (std::string_view word : kWords)
    if (segments.back() == word) return true;
  return false;
}

// The content of a YAML block value ("password: |" and the lines indented
// under it) whose indicator stands at `at`, for the key at `key_at`: from its
// first line's text to its last line's end; empty when it is no block (the
// indicator is not alone on its line, or the key does not begin one).
std::pair<std::size_t, std::size_t> yaml_block(std::string_view text, std::size_t key_at, std::size_t at) {
  std::size_t line_start = key_at;
  while (line_start > 0 && (text[line_start - 1] == ' ' || text[line_start - 1] == '-')) --line_start;
  if (line_start > 0 && text[line_start - 1] != '\n') return {at, at};
  const std::size_t indent = key_at - line_start;
  std::size_t i = at + 1;
  while (i < text.size() && (text[i] == '-' || text[i] == '+' || is_ascii_digit(text[i]))) ++i;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i < text.size() && text[i] == '\r') ++i;
  if (i >= text.size() || text[i] != '\n') return {at, at};
  std::size_t begin = 0;
  std::size_t end = 0;
  // Each following line indented deeper than the key, or empty, belongs to it.
  while (i < text.size() && text[i] == '\n') {
    const std::size_t line = i + 1;
    std::size_t j = line;
    while (j < text.size() && text[j] == ' ') ++j;
    const std::size_t line_end = std::min(text.find('\n', j), text.size());
    std::size_t content_end = line_end;
    if (content_end > j && text[content_end - 1] == '\r') --content_end;
    if (content_end == j) {
      i = line_end;
      continue;
    }
    if (j - line <= indent) break;
    if (end == 0) begin = j;
    end = content_end;
    i = line_end;
  }
  if (end == 0) return {at, at};
  return {begin, end};
}

// A segment of a URL's path that names a key, a token or a secret (a
// session's or an authorisation's path names a resource, not its key).
bool key_segment(std::string_view segment) {
  std::string words = compact(folded(segment));
  if (words.ends_with('s')) words.pop_back();
  return words == "key" || words == "sig" || words == "hmac" || words.ends_with("apikey") ||
         words.ends_with("token") || words.ends_with("secret") || words.ends_with("password") ||
         words.ends_with("klucz");
}

// How many layers of escapes a masking reads through at most: far more than
// any peer quotes a text, and few enough that the cost stays linear (each
// layer is read once, and is shorter than the one above it).
constexpr int kMaxDecodedLayers = 16;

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

  void collect(std::string_view text, int layer, Edits& edits) const {
    for (const Rule& rule : rules)
      rule.pattern->for_each_match(text, [&](const Groups& groups, std::string_view span) {
        return rule.found(text, groups, span, edits);
      });
    mask_xml(text, edits);
    mask_labelled_values(text, marker_text, edits);
    if (layer >= kMaxDecodedLayers) return;
    DecodedView view;
    if (!decode_view(text, view)) return;
    Edits inner;
    collect(view.text, layer + 1, inner);
    for (const Edit& e : inner) {
      // The escaped separator stays as written; only the secret is replaced.
      if (e.fill == Fill::Space) continue;
      const std::size_t begin = view.text_begin(e.begin);
      std::size_t end = e.end > e.begin ? view.text_end(e.end) : begin;
      // A quote written as itself closes a string of the text above: a find
      // of the layer below ends before it, so that the text keeps its form
      // ({"access_token":"abc\\","note":"x"} stays JSON).
      if (end > begin) {
        const std::size_t quote = view.raw_quote(text, begin, end);
        if (quote == begin) continue;
        end = quote;
      }
      // A bare value's quotes would close the string that holds it here.
      edits.push_back({begin, end, Fill::Marker});
    }
  }

  // The value of a JSON member (or PHP's, JavaScript's) named `key`, from
  // `at` after its separator: masked whatever it is, except a bare word with
  // more words after it (a message naming a field: 'password': must be …).
  std::size_t member_value(std::string_view text, std::string_view key, std::size_t at, Edits& edits,
                           bool json) const {
    if (code_name(key) || !secret_name(key) || at >= text.size()) return at;
    const char c = text[at];
    if (c == '"' || c == '\'' || c == '{' || c == '[') return mask_structured_value(text, at, marker_text, edits, false);
    const std::size_t after = next_non_space(text, plain_value_end(text, at));
    const bool alone = after >= text.size() || std::string_view(",}]\r\n").find(text[after]) != std::string_view::npos;
    if (!alone && describing_key(key)) return at;
    return std::max(at, mask_structured_value(text, at, marker_text, edits, !alone, json));
  }

  std::string marker_text;
  std::vector<Rule> rules;
};

namespace {

std::unique_ptr<ReplacePattern> compiled(std::string_view expression, std::vector<int> span_groups = {}) {
  return std::make_unique<ReplacePattern>(expression, std::move(span_groups), ReplacePattern::Rewrite{});
}

std::size_t end_of(std::string_view text, std::string_view part) { return offset_in(text, part) + part.size(); }

// Whether a "name=value" pair stands in a form or a query: "&", "?" or "#"
// beside it, or the pair alone on its line.
bool form_pair(std::string_view text, std::size_t key_at, std::size_t value_end) {
  const char before = key_at == 0 ? '\n' : text[key_at - 1];
  const char after = value_end >= text.size() ? '\n' : text[value_end];
  const bool left = std::string_view("&?#;\r\n").find(before) != std::string_view::npos;
  const bool right = std::string_view("&#\r\n").find(after) != std::string_view::npos;
  return (left && right) || before == '&' || before == '?' || after == '&';
}

}  // namespace

SecretMask::Patterns::Patterns(std::string_view marker) : marker_text(marker) {
  static constexpr std::size_t kValueGroups[] = {2, 3, 4};
  const auto whole_span = [](std::string_view text, const Groups&, std::string_view span, Edits& edits) {
    add_span(edits, text, span);
    return end_of(text, span);
  };
  const auto group_span = [](std::size_t group) {
    return [group](std::string_view text, const Groups& groups, std::string_view span, Edits& edits) {
      if (groups[group].data()) add_span(edits, text, groups[group]);
      return end_of(text, span);
    };
  };
  // A quoted key (JSON, PHP, JavaScript) and its separator: a secret-named
  // key's value is masked whatever it is, but a bare word with more words
  // after it is prose ('password': must be …).
  rules.push_back(
      {compiled("(?:\"((?:[^\"\\\\\\n]|\\\\.)*)\"|'((?:[^'\\\\\\n]|\\\\.)*)')[{S}]*(=>|[:=])[{S}]*"),
       [this](std::string_view text, const Groups& groups, std::string_view span, Edits& edits) {
         const std::string_view key = groups[1].data() ? groups[1] : groups[2];
         return member_value(text, key, end_of(text, span), edits, groups[1].data() != nullptr);
       }});
  // A bare key and its separator: a header's value whole, a form's value, a
  // quoted value or a container; in prose only a token-shaped value. A key
  // with a closing quote after it is a member of JSON whose opening quote was
  // cut off (a fragment, or percent-encoded: password%22%3A%22…).
  rules.push_back(
      {compiled("((?:[\\pL\\pN_.\\-]|\\x{AD})+)([\"']?)[{S}]*(=>|[:=])[{S}]*"),
       [this](std::string_view text, const Groups& groups, std::string_view span, Edits& edits) {
         const std::string_view key = groups[1];
         const std::size_t key_at = offset_in(text, key);
         const std::size_t at = end_of(text, span);
         if (!groups[2].empty()) return member_value(text, key, at, edits, groups[2] == "\"");
         const bool code = code_name(key);
         if ((!code && !secret_name(key)) || at >= text.size()) return at;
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
         if (c == '"' || c == '\'') return mask_structured_value(text, at, marker_text, edits, code);
         if (c == '{' || c == '[') return code ? at : mask_structured_value(text, at, marker_text, edits, false);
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
       }});
  // Authorization and Proxy-Authorization with any scheme: the scheme and its
  // credential or parameters are the secret.
  rules.push_back(
      {compiled("(?i)" VESTRANO_KEY("authori[sz]ation") "(?:" VESTRANO_QUOTED("\"") "|" VESTRANO_QUOTED(
                          "'") "|[\"']?((?:[a-z][a-z0-9!#$%&*+.^_`|~-]*[ \\t]+)?(?:" VESTRANO_PARAMS
                               "|" VESTRANO_PLAIN ")))"),
       [this](std::string_view text, const Groups& groups, std::string_view span, Edits& edits) {
         const std::string_view key = groups[1];
         const bool member = key.front() == '"' || key.front() == '\'';
         std::size_t at = end_of(text, key);
         while (at < text.size() && text[at] != ':' && text[at] != '=') ++at;
         at = at < text.size() && text.substr(at, 2) == "=>" ? at + 2 : at + 1;
         while (at < text.size() && space_at(text, at) > 0) at += space_at(text, at);
         // A JSON member's list or object: the values inside it, each within
         // its own quotes.
         if (at < text.size() && (text[at] == '[' || text[at] == '{'))
           return mask_structured_value(text, at, marker_text, edits, false);
         for (std::size_t g : kValueGroups) {
           if (!groups[g].data() || groups[g].empty()) continue;
           // A member's quoted value is the credential whatever it reads; in
           // a line or prose only what has a credential's shape.
           if ((g != 4 && member) || credential_shaped(groups[g])) add_span(edits, text, groups[g]);
         }
         return end_of(text, span);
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
         return end_of(text, span);
       }});
  // A challenge: its parameters named like a secret, and the token-shaped
  // words of its error's description.
  rules.push_back({compiled("(?i)www-authenticate[\"']?[{S}]*[:=][{S}]*"),
                   [](std::string_view text, const Groups&, std::string_view span, Edits& edits) {
                     const std::size_t at = end_of(text, span);
                     std::size_t line_end = at;
                     while (line_end < text.size() && text[line_end] != '\n' && text[line_end] != '\r') ++line_end;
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
  // A part of a multipart body named like a secret: its content, to the
  // next boundary.
  rules.push_back(
      {compiled("(?i)content-disposition:[^\\r\\n]*?[; \\t]name=(?:\"([^\"\\r\\n]*)\"|([^;\"{S}]+))[^\\r\\n]*\\r?\\n"),
       [](std::string_view text, const Groups& groups, std::string_view span, Edits& edits) {
         const std::string_view name = groups[1].data() ? groups[1] : groups[2];
         std::size_t at = end_of(text, span);
         if (!secret_name(name)) return at;
         // The part's other header lines, to the empty line before its content.
         while (true) {
           const std::size_t line_end = text.find('\n', at);
           if (line_end == std::string_view::npos) return text.size();
           const std::string_view line = text.substr(at, line_end - at);
           at = line_end + 1;
           if (line.empty() || line == "\r") {
             std::size_t end = text.find("\n--", at);
             if (end == std::string_view::npos) end = text.size();
             else if (end > at && text[end - 1] == '\r') --end;
             add_range(edits, at, end);
             return std::max(at, end);
           }
         }
       }});
  // Name/value lists: {"name": "password", "value": …} in either order.
  rules.push_back(
      {compiled("(?i)\"(?:name|key|field|param|parameter)\"[{S}]*:[{S}]*\"" VESTRANO_JSON_TEXT
                "\"[{S}]*,[{S}]*\"value\"[{S}]*:[{S}]*"),
       [this](std::string_view text, const Groups& groups, std::string_view span, Edits& edits) {
         const std::size_t at = end_of(text, span);
         if (!secret_name(groups[1])) return at;
         return mask_structured_value(text, at, marker_text, edits, false);
       }});
  rules.push_back(
      {compiled("(?i)\"value\"[{S}]*:[{S}]*\"" VESTRANO_JSON_TEXT "\"[{S}]*,[{S}]*\"(?:name|key|field|param|parameter)\"[{S}]*:[{S}]*\"" VESTRANO_JSON_TEXT "\""),
       [](std::string_view text, const Groups& groups, std::string_view span, Edits& edits) {
         if (secret_name(groups[2]) && !groups[1].empty()) add_span(edits, text, groups[1]);
         return end_of(text, span);
       }});
  // User information in a URL.
  rules.push_back(
      {compiled("(?i)[a-z][a-z0-9+.-]*://([^{S}/?#@\"'<>\\\\\\[\\]]+)@"), group_span(1)});
  // A PEM private key's body (to its end line, or the text's end when cut),
  // whatever it holds: an encrypted key's headers and "-" included.
  rules.push_back({compiled("-----BEGIN [A-Z0-9 ]*PRIVATE KEY-----"),
                   [](std::string_view text, const Groups&, std::string_view span, Edits& edits) {
                     const std::size_t at = end_of(text, span);
                     const std::size_t end = std::min(text.find("-----END ", at), text.size());
                     add_range(edits, at, end);
                     return end;
                   }});
  // A key written as a segment of a URL's path: the token-shaped segment
  // after one named like a secret (…/token/<key>/…, …/api_key/<key>).
  rules.push_back({compiled("(?i)[a-z][a-z0-9+.-]*://[^{S}/?#\"'<>\\\\]+((?:/[^{S}/?#\"'<>\\\\]*)+)"),
                   [](std::string_view text, const Groups& groups, std::string_view span, Edits& edits) {
                     const std::string_view path = groups[1];
                     const std::size_t base = offset_in(text, path);
                     bool after_secret = false;
                     for (std::size_t at = 1; at <= path.size();) {
                       const std::size_t end = std::min(path.find('/', at), path.size());
                       const std::string_view segment = path.substr(at, end - at);
                       if (after_secret && token_shaped(segment)) add_range(edits, base + at, base + end);
                       after_secret = key_segment(segment);
                       at = end + 1;
                     }
                     return end_of(text, span);
                   }});
  // Bearer and Basic followed by a token-shaped credential: the word stays,
  // with one space ("Basic information" is prose).
  rules.push_back({compiled("(?i){LEAD}((bearer|basic)([{S}]+)([^{S}\"'`,;()\\[\\]{}<>&\\\\]+))", {1}),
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
  rules.push_back({compiled("(?i){LEAD}(digest[ \\t]+(" VESTRANO_PARAMS "))", {1}),
                   [](std::string_view text, const Groups& groups, std::string_view span, Edits& edits) {
                     std::string lower(groups[2]);
                     for (char& c : lower) c = static_cast<char>(c | 0x20);
                     if (lower.find("response=") != std::string::npos) add_span(edits, text, groups[2]);
                     return end_of(text, span);
                   }});
  rules.push_back({compiled("eyJ[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+"), whole_span});
  // A long opaque token standing alone in prose.
  rules.push_back({compiled("[A-Za-z0-9+/_\\-]{32,}={0,2}"),
                   [](std::string_view text, const Groups&, std::string_view span, Edits& edits) {
                     if (opaque_token(span)) add_span(edits, text, span);
                     return end_of(text, span);
                   }});
}

SecretMask::SecretMask(std::string_view marker) : patterns_(std::make_unique<Patterns>(marker)) {}
SecretMask::~SecretMask() = default;

std::string SecretMask::apply(std::string_view text) const {
  const std::string held = mask_held_secrets(text, patterns_->marker_text);  // by value first: structure names the rest
  text = held;
  Edits edits;
  patterns_->collect(text, 0, edits);
  if (edits.empty()) return std::string(text);
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) {
    return a.begin != b.begin ? a.begin < b.begin : a.end > b.end;
  });
  // Overlapping finds are one secret, shown as one marker.
  Edits merged;
  for (const Edit& e : edits) {
    if (!merged.empty() && (e.begin < merged.back().end || e.begin == merged.back().begin)) {
      merged.back().end = std::max(merged.back().end, e.end);
      if (e.fill == Fill::Marker && merged.back().fill == Fill::Space) merged.back().fill = Fill::Marker;
      if (e.fill == Fill::QuotedMarker && e.begin == merged.back().begin) merged.back().fill = Fill::QuotedMarker;
      continue;
    }
    merged.push_back(e);
  }
  std::string out;
  out.reserve(text.size() + merged.size() * 8);
  std::size_t copied = 0;
  for (const Edit& e : merged) {
    out.append(text.substr(copied, e.begin - copied));
    if (e.fill == Fill::Space) {
      out.push_back(' ');
    } else if (e.fill == Fill::QuotedMarker) {
      out.push_back('"');
      out.append(patterns_->marker_text);
      out.push_back('"');
    } else {
      out.append(patterns_->marker_text);
    }
    copied = e.end;
  }
  out.append(text.substr(copied));
  return out;
}

bool is_sensitive_key(std::string_view name) { return secret_name(name); }

std::string mask_secrets(std::string_view text) {
  static const SecretMask journal_mask(kSecretMarker);
  return journal_mask.apply(text);
}

std::string cut_marker(std::size_t total) { return fmt::format("…<ucięto, całość {} B>", total); }

std::string masked_head(std::string_view head, std::size_t total, std::size_t limit, const TextMask& mask) {
  if (total > head.size()) head = head.substr(0, held_secret_cut(head));  // a held value's head goes with the cut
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

#undef VESTRANO_JSON_TEXT
#undef VESTRANO_PARAMS
#undef VESTRANO_PARAM
#undef VESTRANO_PLAIN
#undef VESTRANO_VCHAR
#undef VESTRANO_QUOTED
#undef VESTRANO_KEY

}  // namespace vestrano
