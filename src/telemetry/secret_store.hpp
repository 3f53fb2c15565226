#pragma once
// Secrets at rest: AES-256-GCM under a random per-user master key kept in a
// key file of its own (directory 0700, file 0600), outside the database and
// outside backups.
//
// Stored text keeps the form "dpapi:v1:" + standard Base64 of the protected
// blob; the key id written beside raw blobs stays "dpapi:v1". A blob made
// under another key, or changed in any bit, does not unprotect.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/app_error.hpp"

namespace vestrano::secrets {

inline constexpr std::string_view kStoredSecretPrefix = "dpapi:v1:";
inline constexpr std::string_view kSecretKeyId = "dpapi:v1";
inline constexpr std::string_view kKeyFileName = "secret-store.key";

class SecretStore {
 public:
  // A closed store: every protect and unprotect fails.
  SecretStore() = default;

  // Opens the key file in `directory`, creating the directory (0700) and a new
  // random key (0600, created atomically) when there is none. Refuses a key
  // file or directory owned by another user, a key file that group or others
  // may read or write, a directory that group or others may write, a symbolic
  // link in place of the key file, and a key file of the wrong size.
  static Result<SecretStore> open(const std::filesystem::path& directory);

  bool is_open() const { return key_ != nullptr; }

  // The protected blob of the bytes, or the failure.
  Result<std::string> protect(std::string_view bytes) const;
  // The bytes a blob protects, or the failure (wrong key, changed blob ...).
  Result<std::string> unprotect(std::string_view blob) const;

  // The stored text of a secret: "" for "", a text already carrying the prefix
  // unchanged, else the prefix and the Base64 of the protected bytes. When
  // protection fails the secret is not stored ("" comes back) and one error
  // line without the secret is written.
  std::string encode(std::string_view secret) const;
  // The same, but a protection failure comes back as the failure (callers that
  // refuse to go on without the secret stored), and nothing is printed.
  Result<std::string> try_encode(std::string_view secret) const;
  // The secret of a stored text: the prefixed form unprotected (any failure
  // gives ""), any other text unchanged.
  std::string decode(std::string_view stored) const;

 private:
  struct Key;
  std::shared_ptr<const Key> key_;
};

// The process-wide store. init_secret_store is called once at set-up with the
// key directory; until then protecting fails (and so stores nothing).
Status init_secret_store(const std::filesystem::path& directory);

Result<std::string> dpapi_protect(std::string_view bytes);
Result<std::string> dpapi_unprotect(std::string_view blob);
std::string encode_secret_for_storage(std::string_view secret);
Result<std::string> try_encode_secret_for_storage(std::string_view secret);
std::string decode_stored_secret(std::string_view stored);

}  // namespace vestrano::secrets
