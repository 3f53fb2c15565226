#include "core/secret_mask/mask_words.hpp"

#include <array>
#include <functional>

#include "core/secret_mask/mask_text.hpp"

namespace vestrano::masking {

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

namespace {

bool reads_as_secret_name(std::string_view name) {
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

}  // namespace

bool secret_name(std::string_view name) {
  // A text names the same few keys over and over (a header list, records of
  // one shape, a peer's lines repeated to a megabyte), and reading a name
  // folds it letter by letter: each thread keeps the answers for the names
  // it read last, a name in a slot of its own, so a repeated name costs a
  // comparison.
  constexpr std::size_t kSlots = 64;
  constexpr std::size_t kLongestKept = 64;
  if (name.size() > kLongestKept) return reads_as_secret_name(name);
  struct Answer {
    std::string name;
    bool secret = false;
    bool kept = false;
  };
  thread_local std::array<Answer, kSlots> answers;
  Answer& answer = answers[std::hash<std::string_view>{}(name) % kSlots];
  if (!answer.kept || answer.name != name) {
    answer.name.assign(name);
    answer.secret = reads_as_secret_name(name);
    answer.kept = true;
  }
  return answer.secret;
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

// Attributes that carry what an element labelled as a secret holds.
bool value_attribute(std::string_view name) {
  return iequals(name, "value") || iequals(name, "content") || iequals(name, "data");
}

// Attributes that label an element of a name/value list.
bool label_attribute(std::string_view name) {
  return iequals(name, "name") || iequals(name, "key") || iequals(name, "id") || iequals(name, "field");
}


// The names of a name/value list's label member.
constexpr std::string_view kLabelMembers[] = {"name", "key", "field", "param", "parameter", "label"};

bool label_member(std::string_view name) {
  for (std::string_view label : kLabelMembers)
    if (iequals(name, label)) return true;
  return false;
}

std::string label_members_alternation() {
  std::string out;
  for (std::string_view label : kLabelMembers) {
    if (!out.empty()) out += '|';
    out += label;
  }
  return out;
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

// A segment of a URL's path that names a key, a token or a secret (a
// session's or an authorisation's path names a resource, not its key).
bool key_segment(std::string_view segment) {
  std::string words = compact(folded(segment));
  if (words.ends_with('s')) words.pop_back();
  return words == "key" || words == "sig" || words == "hmac" || words.ends_with("apikey") ||
         words.ends_with("token") || words.ends_with("secret") || words.ends_with("password") ||
         words.ends_with("klucz");
}


}  // namespace vestrano::masking
