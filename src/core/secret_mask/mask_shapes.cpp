#include "core/secret_mask/mask_shapes.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <string>

#include "core/secret_mask/mask_text.hpp"
#include "core/secret_mask/mask_words.hpp"

namespace vestrano::masking {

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

// A long opaque token: base64 or base64url of 32 characters or more, upper
// case, lower case and digits mixed; not a path of words and not words and
// numbers joined (a product's code, a help page's address).
bool opaque_token(std::string_view run) {
  // The classes of each byte, gathered by one pass of a table: the run can
  // be a whole text's length.
  enum : std::uint8_t { kUpper = 1, kLower = 2, kDigit = 4, kHexLetter = 8, kHexDigit = 16 };
  static constexpr auto kClasses = [] {
    std::array<std::uint8_t, 256> classes{};
    for (int c = 0; c < 256; ++c) {
      const bool hex_letter = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
      const bool digit = c >= '0' && c <= '9';
      classes[c] = static_cast<std::uint8_t>((c >= 'A' && c <= 'Z' ? kUpper : 0) | (c >= 'a' && c <= 'z' ? kLower : 0) |
                                             (digit ? kDigit : 0) | (hex_letter ? kHexLetter : 0) |
                                             (digit || hex_letter ? kHexDigit : 0));
    }
    return classes;
  }();
  std::uint8_t any = 0, every = 0xFF;
  for (const char c : run) {
    const std::uint8_t classes = kClasses[static_cast<unsigned char>(c)];
    any |= classes;
    every &= classes;
  }
  const bool upper = any & kUpper, lower = any & kLower, digit = any & kDigit;
  const bool hex = every & kHexDigit, hex_letter = any & kHexLetter;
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

bool sentence(std::string_view text) {
  std::size_t words = 0;
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    std::string_view word = text.substr(at, end - at);
    while (!word.empty() && std::string_view(".,;:!?").find(word.back()) != std::string_view::npos)
      word.remove_suffix(1);
    if (word.empty()) return false;
    if (prose_word(word)) {
      ++words;
    } else if (word.size() > 5 || word.find_first_not_of("0123456789") != std::string_view::npos) {
      return false;
    }
    at = end + 1;
  }
  return words >= 2;
}

bool is_literal(std::string_view word) { return word == "true" || word == "false" || word == "null"; }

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

}  // namespace vestrano::masking
