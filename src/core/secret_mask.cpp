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
// holds one ("unauthorized") names none. A name says what it holds: where
// its last word is a descriptor (number, id, reference, count, counter,
// date, at, type, status, length, until), the member holds that and not the
// secret (sessionReferenceNumber, tokenExpiresAt, signatureDate, tokenType,
// sessionInvoiceCount) and reads as written with its JSON type; a session's
// id stays its key where a request carries it (a header, a query, a form, a
// cookie) and is the session's reference as a member of a peer's answer
// (KSeF's sessionId). Name/value lists
// ({"name":"password","value":…} whatever members stand between or first,
// {"label":"password","value":…}, pairs in a list [["password","…"]],
// <param name="token" value="…"/>, <entry key="password">…</entry>,
// <Field><Name>password</Name><Value>…</Value></Field>) mask the value the
// name labels; a YAML block value ("password: |") its indented lines; an XML
// element named like a secret has every text inside it masked (CDATA and
// nested elements included, to the text's end where the cut leaves it open
// in a document, or outside one where a value follows its tag) and its
// value-carrying attributes. A text reads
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
// reference number, a validity or expiry, or by a descriptor as their last
// word ({"pin":{"length":6}}), with whatever they hold, and
// values that are true, false, null or a date or time. A KSeF context under
// such a key keeps its type, its identifier (a NIP) and its validUntil; a
// credential named like a secret inside them is masked all the same. A list
// of sentences under a secret's name is a form's reasons
// ({"pin":["is too short"]}) and stays.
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
// the one above, sixteen layers at most. A layer is read again only around
// its escapes, and all layers of a text longer than the journal's bound
// together read at most about the text once more (secret_mask/mask_rules.cpp),
// so a chain of escapes each of whose layers is only a little shorter costs
// about what plain text costs.
//
// In prose a value is masked only where what names it names a secret, or
// where it has a credential's own form: an authentication scheme followed by
// a token (quoted or not), a JWT (also broken over lines), a KSeF token's
// secret part, JSON in base64 that holds a secret, a long opaque token after
// a secret's name ("invalid token 9f86…") or a session's ("sesja 5d41…"), a
// name of one word or two ("API key", "Klucz API", "invalid key", "session
// id"), URL user information, the password of a command line's user option
// ("curl -u jan:…"), a token-shaped segment of a URL's path after one naming a
// key, and a secret-like name followed by "=", ":" or "=>" and a
// token-shaped value (Authorization too: "Authorization: required" is a
// message; a name that describes a secret, passwordPolicy, is followed by
// none). A word of prose is never taken for a secret, an id, a number, a
// hash or a reference reads as written ("Request id: 0a1b…", "Skrót faktury
// (SHA-256): …", "Zamówienie 2973…"), and the punctuation after a value
// stays. What "token-shaped" means is written once,
// in token_shaped() (secret_mask/mask_shapes.cpp): a run of a token's
// characters that is not a word (letters only, lower case, upper case or
// capitalised, words joined by "_", "-", "." or "'"), not a number of fewer
// than six digits, not a date, time, amount or version, no algorithm's name
// (SHA256withRSA), no dotted name of words
// (org.freedesktop.Secret.Error.IsLocked), and has a letter or a digit; a
// word of 32 letters or more counts as opaque. A long opaque token
// (opaque_token()) has 32 characters of base64 or base64url with upper case,
// lower case and digits mixed (or 32 hexadecimal digits or more in one case),
// and is no path of words, no words and numbers joined by hyphens (a product's
// code) and no name in camel case (a type's name in a parser's message).
//
// The folder secret_mask/ holds one reader per structure (json_reader,
// xml_reader, header_reader, form_reader, yaml_reader, pem_reader,
// prose_reader) beside the one list of the words (mask_words), the shapes of
// values (mask_shapes), the escapes (mask_escapes) and the reading of the
// layers they hide (mask_rules). This file merges what the readers find.

#include <algorithm>
#include <mutex>

#include <fmt/format.h>

#include "core/held_secrets.hpp"
#include "core/secret_mask/mask_rules.hpp"
#include "core/secret_mask/mask_words.hpp"
#include "core/utf8_check.hpp"

namespace vestrano {

using masking::Edit;
using masking::Edits;
using masking::Fill;

// Each rule finds one form of a secret and says which bytes of it are the
// secret; all rules read the same text, and what they find is merged.
struct SecretMask::Patterns : masking::RuleSet {
  using RuleSet::RuleSet;
};

struct SecretMask::Remembered {
  std::mutex mutex;
  std::uint64_t held_generation = 0;
  std::string text;
  std::string masked;
};

SecretMask::SecretMask(std::string_view marker)
    : patterns_(std::make_unique<Patterns>(marker)), remembered_(std::make_unique<Remembered>()) {}
SecretMask::~SecretMask() = default;

std::string SecretMask::apply(std::string_view text) const {
  if (text.size() < kRememberedTextMin) return masked(text);
  const std::uint64_t generation = held_secrets_generation();
  {
    std::lock_guard lock(remembered_->mutex);
    if (remembered_->held_generation == generation && remembered_->text == text) return remembered_->masked;
  }
  std::string out = masked(text);
  // A set that changed while the text was masked may or may not have been
  // read: such a masking is not remembered.
  if (held_secrets_generation() == generation) {
    std::lock_guard lock(remembered_->mutex);
    remembered_->held_generation = generation;
    remembered_->text.assign(text);
    remembered_->masked = out;
  }
  return out;
}

std::string SecretMask::masked(std::string_view text) const {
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

bool is_sensitive_key(std::string_view name) { return masking::secret_name(name); }

std::string mask_secrets(std::string_view text) {
  static const SecretMask journal_mask(kSecretMarker);
  return journal_mask.apply(text);
}

std::string cut_marker(std::size_t total) { return fmt::format("…<ucięto, całość {} B>", total); }

std::string masked_head(std::string_view head, std::size_t total, std::size_t limit, const TextMask& mask) {
  if (total > head.size()) head = head.substr(0, held_secret_cut(head));  // a held value's head goes with the cut
  return bounded_masked(mask(head), total > head.size(), total, limit);
}

std::string bounded_masked(std::string masked, bool left_out, std::size_t total, std::size_t limit) {
  // A short secret replaced by the longer marker can carry the text past the
  // bound; what the journal writes must stay within what it promises.
  const bool cut = masked.size() > limit;
  if (cut) masked.resize(utf8_head(masked, limit).size());
  if (cut || left_out) masked += cut_marker(total);
  return masked;
}

std::string journal_text(std::string_view text) { return journal_text_of(text, text.size()); }

std::string journal_text_of(std::string_view head, std::size_t total) {
  MaskedHead quoted = journal_masking_of(head, total);
  const std::size_t whole = std::max(total, head.size());
  return bounded_masked(std::move(quoted.masked), whole > quoted.kept, whole, kJournalTextLimit);
}

MaskedHead journal_masking_of(std::string_view head, std::size_t total) {
  total = std::max(total, head.size());
  head = utf8_head(head, kJournalTextLimit);
  if (total > head.size()) head = head.substr(0, held_secret_cut(head));
  // Most texts are valid already: they are masked as they stand, uncopied.
  if (check_utf8(head).valid) return {mask_secrets(head), head.size()};
  return {mask_secrets(replace_invalid_utf8(head)), head.size()};
}

}  // namespace vestrano
