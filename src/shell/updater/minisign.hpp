#pragma once
// Checks minisign signatures (Ed25519) of downloaded update packages.
//
// A public-key file has two lines: an untrusted comment, then the Base64 of
// "Ed", the 8-byte key id and the 32-byte Ed25519 key. A signature file has
// four lines: an untrusted comment; the Base64 of the algorithm ("ED": the
// signature covers the BLAKE2b-512 hash of the file, "Ed": the file itself),
// the key id and the 64-byte signature; "trusted comment: " and its text; and
// the Base64 of a second signature over the first signature followed by the
// trusted comment's text.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/app_error.hpp"

namespace vestrano::shell::minisign {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// Reads a public-key file's text.
Result<PublicKey> parse_public_key(std::string_view file_text);
// Reads a public key given as the Base64 of its file's text (the updater's
// setting).
Result<PublicKey> parse_public_key_base64(std::string_view base64_text);

// The key id as minisign prints it: the id read as a little-endian number,
// in upper-case hexadecimal without leading zeros.
std::string key_id_text(const std::array<std::uint8_t, 8>& key_id);

struct Signature {
  bool prehashed = true;  // "ED"
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// Reads a signature file's text.
Result<Signature> parse_signature(std::string_view file_text);
// Reads a signature given as the Base64 of its file's text (the form an
// update manifest carries).
Result<Signature> parse_signature_base64(std::string_view base64_text);

// Checks that `signature` was made by `key` over the bytes `data`, and that
// its trusted comment was signed by the same key.
Status verify(const PublicKey& key, const Signature& signature, std::string_view data);
// The same for a file, read in pieces when the signature is prehashed.
Status verify_file(const PublicKey& key, const Signature& signature, const std::filesystem::path& file);

}  // namespace vestrano::shell::minisign
