#pragma once
// The cryptographic primitives of the KSeF client over OpenSSL: hashes,
// random bytes, PBKDF2, the import of a PKCS#8 key and SHA-256 signatures.
// A failing library call writes "[ksef] <function>: <library error>" and
// gives err_server_generic, unless a caller's own code is documented.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platforms/ksef/crypto/certificate_files.hpp"

typedef struct evp_pkey_st EVP_PKEY;

namespace vestrano::ksef {

struct PkeyFree {
  void operator()(EVP_PKEY* key) const;
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

// The text of the library's most recent error (and clears the queue).
std::string openssl_error_text();
// Writes "[ksef] <function>: <library error>" and gives err_server_generic.
KsefCode report_crypto_failure(std::string_view function);

std::string sha256(std::string_view bytes);
// `count` bytes from the system's generator; none on failure.
std::optional<std::string> random_bytes(std::size_t count);

enum class PrfHash : std::uint8_t { Sha1, Sha256, Sha384, Sha512 };
// PBKDF2-HMAC; none when the library refuses.
std::optional<std::string> pbkdf2(PrfHash hash, std::string_view password, std::string_view salt,
                                  std::uint64_t iterations, std::size_t length);

// A PKCS#8 PrivateKeyInfo as a key; err_ksef_key_file when refused.
KsefResult<PkeyPtr> import_ksef_private_key(std::string_view pkcs8_der);

// Signs a 32-byte SHA-256 hash: ECDSA as raw r||s, RSA with PKCS#1 v1.5 or
// PSS (salt 32 bytes, MGF1 with SHA-256).
KsefResult<std::string> sign_sha256_hash(EVP_PKEY* key, bool is_ec, bool use_pss, std::string_view hash);

// Imports the key, hashes the data and signs it (PSS for RSA keys, ECDSA for
// EC keys); used by the certificate link of the verification codes.
KsefResult<std::string> sign_with_ksef_certificate_key(const KsefPrivateKey& key, std::string_view data);

}  // namespace vestrano::ksef
