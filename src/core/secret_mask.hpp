#pragma once
// The one masking and the one bound that every text from outside (a peer's
// body, header or error text, a file's, the page's) passes before it is
// written anywhere the program keeps or sends about itself: the diagnostics
// journal, the error output and the error reports.
//
// The masking reads a text by its structure (JSON, XML and HTML, forms and
// queries, multipart bodies, header lists, at any depth of quoting) and
// masks the values of secret-named fields and the credentials of
// authentication schemes; in prose it masks only what has a credential's
// shape, never a word (secret_mask.cpp says how). The bound is the journal's:
// at most 65,536 bytes of a text, then a marker naming the text's full length.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vestrano {

inline constexpr std::string_view kSecretMarker = "[sekret]";
// Bytes of one text (a body, an error text, a URL) that a journal record or a
// report carries at most, the cut marker aside.
inline constexpr std::size_t kJournalTextLimit = 65'536;

// The journal's masking with a marker of the caller's choice (the error
// reports show "[redacted]").
class SecretMask {
 public:
  explicit SecretMask(std::string_view marker);
  ~SecretMask();
  SecretMask(const SecretMask&) = delete;
  SecretMask& operator=(const SecretMask&) = delete;

  std::string apply(std::string_view text) const;

  // Texts of at least this many bytes are remembered with their masking, the
  // last one only: a peer's failed answer has its head masked for its "http"
  // record and again where a line quotes it, and a text at the journal's
  // bound costs a masking a millisecond, comparing it a microsecond.
  static constexpr std::size_t kRememberedTextMin = 16 * 1024;

 private:
  std::string masked(std::string_view text) const;

  struct Patterns;
  std::unique_ptr<Patterns> patterns_;
  // Derived: the masking of `text` under the held values' generation, what
  // masked() answers again while the generation stands.
  struct Remembered;
  std::unique_ptr<Remembered> remembered_;
};

// Whether a field, query or header name names a secret (token, password,
// api key, hasło, session id ...), whatever letters stand around the word.
bool is_sensitive_key(std::string_view name);

// The journal's masking, secrets shown as "[sekret]".
std::string mask_secrets(std::string_view text);

// "…<ucięto, całość N B>": what follows a text cut to its bound.
std::string cut_marker(std::size_t total);

using TextMask = std::function<std::string(std::string_view)>;

// The head of a text of `total` bytes, masked; cut again at a character when
// the masking made it longer than `limit`; and followed by the cut marker when
// anything of the text was left out.
std::string masked_head(std::string_view head, std::size_t total, std::size_t limit, const TextMask& mask);
// The second half of that: a masked text cut again at a character when it is
// longer than `limit`, and followed by the cut marker of `total` when it was
// cut or when `left_out` says the text it was masked from was.
std::string bounded_masked(std::string masked, bool left_out, std::size_t total, std::size_t limit);

// A free text as a journal record carries it: invalid UTF-8 replaced by
// U+FFFD, at most the first 65,536 bytes, masked, and the cut marker when cut.
std::string journal_text(std::string_view text);
// The same of a text of `total` bytes of which only the head `head` was kept
// (at least the bound's bytes and the character it cuts, when shorter).
std::string journal_text_of(std::string_view head, std::size_t total);

// What journal_text_of masks of such a text, before the bound and the marker:
// the masked head, and how many bytes of the text it stands for (the rest is
// what the marker counts).
struct MaskedHead {
  std::string masked;
  std::size_t kept = 0;
};
MaskedHead journal_masking_of(std::string_view head, std::size_t total);

}  // namespace vestrano
