#include "core/secret_mask/mask_words.hpp"

#include <array>
#include <cstdint>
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

namespace {

// A name as the secret words are spelled: folded, without "-", "_", ".",
// ":" and spaces, written into a buffer of its own (a quoted key of prose is
// tens of bytes of text read once, and strings built for it cost more than
// the reading of its words). Folding
// writes no character longer than it read, but a stray byte past ASCII
// (read as itself) as two, so twice the name's bytes hold any name.
class CompactName {
 public:
  explicit CompactName(std::string_view name) {
    char* const out = name.size() * 2 <= kept_.size() ? kept_.data() : (long_.resize(name.size() * 2), long_.data());
    std::size_t size = 0;
    for (std::size_t i = 0; i < name.size();) {
      const char c = name[i];
      if (!past_ascii(c)) {
        // ASCII, the most of a name, by a table.
        if (c == '&' && name.substr(i, 5) == "&shy;") {
          i += 5;
          continue;
        }
        ++i;
        if (const unsigned char kept = kAsciiKept[static_cast<unsigned char>(c)]; kept != kDropped)
          out[size++] = static_cast<char>(kept);
        continue;
      }
      const CodePoint cp = code_point_at(name, i);
      i += cp.length;
      if (cp.code == 0xAD) continue;
      size += encode_utf8(lower_case(cp.code), out + size);
    }
    words_ = std::string_view(out, size);
  }
  CompactName(const CompactName&) = delete;
  CompactName& operator=(const CompactName&) = delete;

  std::string_view words() const { return words_; }

 private:
  // What an ASCII byte is in a compact name: itself in lower case, or
  // kDropped for the marks left out.
  static constexpr unsigned char kDropped = 0x80;
  static constexpr std::array<unsigned char, 128> kAsciiKept = [] {
    std::array<unsigned char, 128> out{};
    for (std::size_t c = 0; c < out.size(); ++c)
      out[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    for (const char mark : {'-', '_', '.', ':', ' '}) out[static_cast<unsigned char>(mark)] = kDropped;
    return out;
  }();

  std::array<char, 256> kept_;
  std::string long_;
  std::string_view words_;
};

}  // namespace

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

// The words that say what a name holds where they end it: the secret's
// number, id, reference, count, date or time, type, status or length, and
// not the secret (sessionReferenceNumber, tokenExpiresAt, signatureDate,
// tokenType, sessionInvoiceCount, tokenCounter).
constexpr std::string_view kDescriptorWords[] = {
    "number", "numer",     "nr",      "id",     "ids",     "identifier", "reference", "ref",    "count",
    "counter", "licznik",  "liczba",  "date",   "at",      "time",       "timestamp", "until",  "expiry",
    "expires", "expiration", "type",  "typ",    "kind",    "status",     "length",
};

bool descriptor_word(std::string_view word) {
  for (std::string_view descriptor : kDescriptorWords)
    if (word == descriptor) return true;
  return false;
}

// A session's words: a session's id is its key wherever a request carries
// it (a cookie, a header, a query, a form).
bool session_word(std::string_view word) {
  return word.find("session") != std::string_view::npos || word == "sid" || word.starts_with("sesj");
}

// Whether the word found at `at` of a compact name is only part of another
// word that names no secret: "unauthorized" and "authorized" say whether
// something was allowed.
bool merely_holds(std::string_view words, std::size_t at, std::string_view word) {
  if (!word.starts_with("authori")) return false;
  const bool negated = at >= 2 && words.substr(at - 2, 2) == "un";
  const std::size_t after = at + word.size();
  return negated || words.substr(after, 2) == "ed";
}

namespace {

// Calls `visit` with each word of a name as name_segments() parts it, in
// order, until it answers true; whether it did. One string holds every word
// in turn (a word is short, and stays within the string's own bytes), where
// a list of them would cost a name its allocations.
template <class Visit>
bool any_segment(std::string_view name, Visit&& visit) {
  std::string current;
  std::uint32_t previous = 0;
  for (std::size_t i = 0; i < name.size();) {
    const CodePoint cp = code_point_at(name, i);
    i += cp.length;
    if (cp.code == 0xAD) continue;
    const bool word_char = is_letter(cp.code) || (cp.code < 0x80 && is_ascii_digit(static_cast<char>(cp.code)));
    if (!word_char) {
      if (!current.empty() && visit(std::string_view(current))) return true;
      current.clear();
    } else {
      if (!current.empty() && previous >= 'a' && previous <= 'z' && cp.code >= 'A' && cp.code <= 'Z') {
        if (visit(std::string_view(current))) return true;
        current.clear();
      }
      append_utf8(current, lower_case(cp.code));
    }
    previous = cp.code;
  }
  return !current.empty() && visit(std::string_view(current));
}

}  // namespace

// The words of a name: split at every character that is no letter or digit,
// and where a lower-case ASCII letter meets an upper-case one.
std::vector<std::string> name_segments(std::string_view name) {
  std::vector<std::string> out;
  any_segment(name, [&](std::string_view segment) {
    out.emplace_back(segment);
    return false;
  });
  return out;
}

namespace {

// What a name says of what it holds.
struct NameReading {
  bool secret_words = false;  // a secret's word stands in it
  bool descriptor = false;    // its last word is a descriptor, after others
  bool session_id = false;    // the descriptor is a session's id
};

// The last word of a name of ASCII letters and digits, read back from its
// end as name_segments() parts it (at a mark, or where a lower-case letter
// meets an upper-case one, marks after it left out), and whether a word
// stands before it; none where a byte past ASCII may join the word or be
// the only word before it.
struct LastWord {
  std::string word;
  bool after_another = false;
  bool read = false;
};

LastWord last_ascii_word(std::string_view name) {
  LastWord out;
  const auto word_char = [](char c) { return is_ascii_alpha(c) || is_ascii_digit(c); };
  std::size_t end = name.size();
  while (end > 0 && static_cast<unsigned char>(name[end - 1]) < 0x80 && !word_char(name[end - 1])) --end;
  name = name.substr(0, end);
  std::size_t begin = name.size();
  while (begin > 0 && word_char(name[begin - 1])) {
    --begin;
    const char c = name[begin];
    if (c >= 'A' && c <= 'Z' && begin > 0 && name[begin - 1] >= 'a' && name[begin - 1] <= 'z') break;
  }
  if (begin == name.size()) return out;
  // A letter past ASCII just before the word is one of it, and a word with
  // such a letter is no descriptor; any other character past ASCII is left
  // to name_segments().
  if (begin > 0 && static_cast<unsigned char>(name[begin - 1]) >= 0x80) {
    std::size_t lead = begin - 1;
    while (lead > 0 && (static_cast<unsigned char>(name[lead]) & 0xC0) == 0x80) --lead;
    const CodePoint cp = code_point_at(name, lead);
    if (lead + cp.length != begin || !(is_letter(cp.code) || cp.code == 0xAD)) return out;
    out.read = true;  // no descriptor: the word stays empty
    return out;
  }
  bool past_ascii_before = false;
  for (std::size_t i = 0; i < begin && !out.after_another; ++i) {
    if (static_cast<unsigned char>(name[i]) >= 0x80) past_ascii_before = true;
    if (word_char(name[i])) out.after_another = true;
  }
  if (!out.after_another && past_ascii_before) return out;
  out.word.assign(name.substr(begin));
  for (char& c : out.word) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  out.read = true;
  return out;
}

// The secret words by the byte they begin with, as bits of their index in
// kSecretWords: a name is read once, each of its bytes against the few words
// that begin with it, and not once a word.
constexpr auto kSecretWordsByFirstByte = [] {
  static_assert(std::size(kSecretWords) <= 64);
  std::array<std::uint64_t, 256> out{};
  for (std::size_t k = 0; k < std::size(kSecretWords); ++k)
    out[static_cast<unsigned char>(kSecretWords[k].front())] |= std::uint64_t{1} << k;
  return out;
}();

// Whether a secret's word stands in a compact name other than as part of a
// word that names none.
bool holds_secret_word(std::string_view words) {
  for (std::size_t at = 0; at < words.size(); ++at) {
    for (std::uint64_t candidates = kSecretWordsByFirstByte[static_cast<unsigned char>(words[at])]; candidates != 0;
         candidates &= candidates - 1) {
      const std::string_view word = kSecretWords[static_cast<std::size_t>(__builtin_ctzll(candidates))];
      if (words.substr(at, word.size()) == word && !merely_holds(words, at, word)) return true;
    }
  }
  return false;
}

NameReading read_name(std::string_view name) {
  NameReading out;
  if (name.empty()) return out;
  out.secret_words = holds_secret_word(CompactName(name).words());
  std::vector<std::string> segments;
  if (!out.secret_words) {
    out.secret_words = any_segment(name, [](std::string_view segment) {
      if (segment.size() > 4) return false;  // no short word is longer
      for (std::string_view word : kSecretSegments)
        if (segment == word) return true;
      return false;
    });
    if (!out.secret_words) return out;
  }
  // Most names are ASCII: their last word is read from their end alone.
  LastWord last = last_ascii_word(name);
  if (!last.read) {
    if (segments.empty()) segments = name_segments(name);
    last = {segments.empty() ? std::string() : segments.back(), segments.size() >= 2, true};
  }
  if (!last.after_another || !descriptor_word(last.word)) return out;
  out.descriptor = true;
  if (last.word == "id" || last.word == "ids" || last.word == "identifier") {
    if (segments.empty()) segments = name_segments(name);
    for (std::size_t k = 0; k + 1 < segments.size(); ++k)
      if (session_word(segments[k])) out.session_id = true;
  }
  return out;
}

NameReading name_reading(std::string_view name) {
  // A text names the same few keys over and over (a header list, records of
  // one shape, a peer's lines repeated to a megabyte), and reading a name
  // folds it letter by letter: each thread keeps the answers for the names
  // it read last, a name in a slot of its own, so a repeated name costs a
  // comparison.
  constexpr std::size_t kSlots = 64;
  constexpr std::size_t kLongestKept = 64;
  if (name.size() > kLongestKept) return read_name(name);
  struct Answer {
    std::string name;
    NameReading reading;
    bool kept = false;
  };
  thread_local std::array<Answer, kSlots> answers;
  // The slot of the name read last, looked at before any is hashed: a text
  // of repeated lines names one key line after line.
  thread_local std::size_t last = kSlots;
  if (last < kSlots && answers[last].name == name) return answers[last].reading;
  last = std::hash<std::string_view>{}(name) % kSlots;
  Answer& answer = answers[last];
  if (!answer.kept || answer.name != name) {
    answer.name.assign(name);
    answer.reading = read_name(name);
    answer.kept = true;
  }
  return answer.reading;
}

}  // namespace

// A name whose last word is a descriptor holds that descriptor, not the
// secret its other words name; a session's id stays its key.
bool secret_name(std::string_view name) {
  const NameReading reading = name_reading(name);
  return reading.secret_words && (!reading.descriptor || reading.session_id);
}

// In a peer's answer a session's id names the session as its reference
// number does (KSeF's sessionId); its key is a token of its own.
bool secret_member_name(std::string_view name) {
  const NameReading reading = name_reading(name);
  return reading.secret_words && !reading.descriptor;
}

bool descriptor_name(std::string_view name) {
  const LastWord last = last_ascii_word(name);
  if (last.read) return descriptor_word(last.word);
  const std::vector<std::string> segments = name_segments(name);
  return !segments.empty() && descriptor_word(segments.back());
}

// A word of prose that names a session ("session", Polish "sesja" in its
// forms): before a long opaque token, that token is the session's key.
bool session_name(std::string_view word) {
  const std::string folded_word = folded(word);
  static constexpr std::string_view kForms[] = {"sesja", "sesji", "sesję", "sesją", "sesje"};
  for (std::string_view form : kForms)
    if (folded_word == form) return true;
  return folded_word == "session";
}

// Two words of prose that name a secret together, where neither alone does:
// a key qualified as a credential ("API key", "invalid key"), Polish "Klucz
// API", a session's id.
bool secret_phrase(std::string_view first, std::string_view second) {
  // The second word of every such phrase is ASCII and short: any other is
  // told without folding either.
  if (second.size() > 10 || !(iequals(second, "key") || iequals(second, "keys") || iequals(second, "api") ||
                              iequals(second, "id") || iequals(second, "ids") || iequals(second, "identifier")))
    return false;
  const std::string before = folded(first);
  const std::string word = folded(second);
  if (word == "key" || word == "keys") {
    static constexpr std::string_view kQualifiers[] = {"invalid", "wrong",   "bad",     "incorrect", "unknown",
                                                       "expired", "revoked", "private", "secret",    "access",
                                                       "api",     "signing", "consumer", "client"};
    for (std::string_view qualifier : kQualifiers)
      if (before == qualifier) return true;
    return false;
  }
  if (word == "api") return before.starts_with("klucz") || before == "key";
  if (word == "id" || word == "ids" || word == "identifier") return session_word(before);
  return false;
}

// OAuth's authorization code: a secret only when its value is token-shaped
// (an error's "code" holds a word).
bool code_name(std::string_view name) { return iequals(name, "code"); }

// The members of a secret's object that describe it rather than being it.
bool descriptive_name(std::string_view name) {
  if (descriptor_name(name)) return true;
  const CompactName compact_name(name);
  const std::string_view words = compact_name.words();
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
  // Most keys are ASCII: their last word is read from their end alone.
  LastWord last = last_ascii_word(key);
  if (!last.read) {
    const std::vector<std::string> segments = name_segments(key);
    last = {segments.empty() ? std::string() : segments.back(), segments.size() >= 2, true};
  }
  if (!last.after_another) return false;
  for (std::string_view word : kWords)
    if (last.word == word) return true;
  return false;
}

// A segment of a URL's path that names a key, a token or a secret (a
// session's or an authorisation's path names a resource, not its key).
bool key_segment(std::string_view segment) {
  const CompactName compact_segment(segment);
  std::string_view words = compact_segment.words();
  if (words.ends_with('s')) words.remove_suffix(1);
  return words == "key" || words == "sig" || words == "hmac" || words.ends_with("apikey") ||
         words.ends_with("token") || words.ends_with("secret") || words.ends_with("password") ||
         words.ends_with("klucz");
}


}  // namespace vestrano::masking
