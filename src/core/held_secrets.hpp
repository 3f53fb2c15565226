#pragma once
// The credentials the program holds or receives (the keys and passwords the
// seller typed, the vendor's session and refresh tokens, the marketplaces'
// access tokens, the KSeF token, a certificate's password, the window's
// session cookies and launch codes), held process-wide by value so that the
// masking finds each wherever it comes back: as written, in another case,
// with format characters slipped in, behind any layer of escapes (JSON's,
// HTML's and XML's references, percent-encoding, one inside another), inside
// a run of base64 (a Basic pair, JSON in base64, a part broken over lines),
// and with its head left at the end of a text the bound cut.
//
// Each value is held under a holder's name (what holds it: "vendor/access",
// "account/<owner>/<id>"); holding again replaces the holder's value, and a
// value leaves when its holder releases it (a sign-out, a disconnect, a token
// refused). The set is bounded by holders and bytes: past either bound the
// value held longest leaves first. Holder names are never written anywhere.
//
// Finding costs one pass over each layer of the text whatever the number of
// values: every value is searched at once (one automaton over its bytes,
// rebuilt once per change of the set), and what was found is replaced in a
// second pass.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vestrano {

// Values shorter than this are not held: below eight bytes a value is as
// likely a word, a number or a code of the text around it ("test", "1234",
// "haslo1") as a secret, and masking it everywhere would rewrite order
// numbers and words of every message. Every credential the program receives
// (keys, tokens, codes) is far longer; a seller's shorter password is still
// masked wherever a name or a scheme names it.
inline constexpr std::size_t kHeldSecretMinBytes = 8;
// A value is searched in pieces of at most this many bytes (a longer one, a
// 16 kB password, as its overlapping pieces), so that a long value costs the
// automaton no more than its pieces.
inline constexpr std::size_t kHeldSecretPieceBytes = 4'096;
// Holders at most: an owner's accounts, the vendor's pair, a few KSeF
// credentials, the window's sessions and the connects under way fit many
// times over.
inline constexpr std::size_t kHeldSecretHolders = 256;
// Bytes of held values at most (each form of a value is searched, so the
// automaton grows with a small multiple of these).
inline constexpr std::size_t kHeldSecretBytes = 64 * 1024;

// The longest value a command's argument may bring to be held: a key, a
// password or a token a seller pastes is at most a few hundred bytes, and the
// longest credential a peer issues (a JWT with its claims) stays well within
// this. A longer argument is no credential and is refused before the command
// runs.
inline constexpr std::size_t kTypedCredentialMaxBytes = 8 * 1024;

// Holds `value` under `holder`, replacing what the holder held before; a
// value shorter than kHeldSecretMinBytes (or longer than the whole set may
// hold, kHeldSecretBytes) releases the holder instead.
void hold_secret(std::string_view holder, std::string_view value);
void release_secret(std::string_view holder);
// Releases every holder whose name begins with `prefix` (an owner's
// accounts at sign-out).
void release_secrets_under(std::string_view prefix);
// Whether `value` is held now (by any holder).
bool is_held_secret(std::string_view value);

// Which set of values the masking reads now: it changes with every change of
// the set that a masking can see, so a masking remembered under one
// generation stands while the generation does.
std::uint64_t held_secrets_generation();

// A value held while the object lives: a key the seller typed, for the one
// connect that sends it.
class HeldSecret {
 public:
  explicit HeldSecret(std::string_view value);
  ~HeldSecret();
  HeldSecret(const HeldSecret&) = delete;
  HeldSecret& operator=(const HeldSecret&) = delete;

 private:
  std::string holder_;
};

// Values held while the object lives, all as one change of the set (one
// build of the search when they come and one when they go): the credentials
// a command's arguments bring.
class HeldSecrets {
 public:
  explicit HeldSecrets(const std::vector<std::string>& values);
  ~HeldSecrets();
  HeldSecrets(const HeldSecrets&) = delete;
  HeldSecrets& operator=(const HeldSecrets&) = delete;

 private:
  std::vector<std::string> holders_;
};

// How many times the search was built since the process started, and the
// bytes it takes now: what holding costs, read by the tests.
std::uint64_t held_secrets_builds();
std::size_t held_secrets_search_bytes();

// `text` with every held value, in each of its forms, replaced by `marker`
// (a base64 run holding one is replaced whole). The text itself when none
// is in it.
std::string mask_held_secrets(std::string_view text, std::string_view marker);

// Where the head of a held value (in any of its forms) that stands at the
// very end of `text` begins: the place a cut text must end so that nothing
// of the value stays. text.size() when the text ends in none.
std::size_t held_secret_cut(std::string_view text);
// The same place read from the whole text, where held_secret_cut reads only
// what follows the last byte that parts every reading: what the tests
// compare it with.
std::size_t held_secret_cut_read_whole(std::string_view text);

}  // namespace vestrano
