/*
 * Wraps OpenSSL for hashing, random bytes, password-based key derivation and private-key signing.
 * A signature starts from an unencrypted PKCS#8 key, which is imported into an OpenSSL handle; the
 * data is hashed with SHA-256, and the digest is signed with RSA or ECDSA. ECDSA results are then
 * turned from DER into fixed-width r||s, while RSA results are returned as OpenSSL produced them.
 * The functions keep no state of their own, but failure texts come from OpenSSL's per-thread error
 * queue, so that queue must be read before another call disturbs it.
 */
#include "platforms/ksef/crypto/primitives.hpp"

#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "core/error_report.hpp"

namespace vestrano::ksef {

void PkeyFree::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }

// Takes the oldest queued error, usually the root cause, then empties the queue so that leftovers
// can't be blamed for a later failure. Calling it twice for one failure therefore yields the
// fallback text the second time.
std::string openssl_error_text() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "nieznany błąd";
  char buffer[256];
  ERR_error_string_n(code, buffer, sizeof buffer);
  return buffer;
}

// Logs the OpenSSL detail under the name of the failed call; the caller gets only the generic
// server code.
KsefCode report_crypto_failure(std::string_view function) {
  report_error_line("ksef", fmt::format("{}: {}", function, openssl_error_text()));
  return std::string(err::server_generic);
}

std::string sha256(std::string_view bytes) {
  unsigned char digest[32];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

std::optional<std::string> random_bytes(std::size_t count) {
  std::string out(count, '\0');
  // A count of zero skips the generator and gives an empty string, not a failure.
  if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1)
    return std::nullopt;
  return out;
}

std::optional<std::string> pbkdf2(PrfHash hash, std::string_view password, std::string_view salt,
                                  std::uint64_t iterations, std::size_t length) {
  // Any value other than the first three selects SHA-512.
  const EVP_MD* md = hash == PrfHash::Sha1     ? EVP_sha1()
                     : hash == PrfHash::Sha256 ? EVP_sha256()
                     : hash == PrfHash::Sha384 ? EVP_sha384()
                                               : EVP_sha512();
  // OpenSSL takes the count as an int, so a value above 2147483647 would not survive the cast
  // below.
  if (iterations == 0 || iterations > 0x7fffffffu) return std::nullopt;
  std::string out(length, '\0');
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                        static_cast<int>(iterations), md, static_cast<int>(length),
                        reinterpret_cast<unsigned char*>(out.data())) != 1)
    return std::nullopt;
  return out;
}

KsefResult<PkeyPtr> import_ksef_private_key(std::string_view pkcs8_der) {
  // The d2i call advances the pointer it is given, so it works on this local copy.
  const auto* p = reinterpret_cast<const unsigned char*>(pkcs8_der.data());
  PKCS8_PRIV_KEY_INFO* info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(pkcs8_der.size()));
  EVP_PKEY* key = info != nullptr ? EVP_PKCS82PKEY(info) : nullptr;
  // Released on both paths, since the key does not depend on it and freeing null is harmless.
  PKCS8_PRIV_KEY_INFO_free(info);
  if (key == nullptr) {
    report_error_line("ksef", fmt::format("plik klucza prywatnego: {}",
                                          "biblioteka kryptograficzna nie przyjęła klucza: " + openssl_error_text()));
    return std::unexpected(std::string(err::ksef_key_file));
  }
  return PkeyPtr(key);
}

namespace {

struct CtxFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};

// A DER ECDSA-Sig-Value as r||s, each padded to the field's byte length.
std::optional<std::string> ecdsa_der_to_raw(EVP_PKEY* key, std::string_view der) {
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size()));
  if (sig == nullptr) return std::nullopt;
  // Rounds up to whole bytes: a 256-bit curve gives 32 and a 64-byte result, a 521-bit curve gives
  // 66 and 132.
  const int field = (EVP_PKEY_get_bits(key) + 7) / 8;
  std::string out(static_cast<std::size_t>(2 * field), '\0');
  const BIGNUM* r = nullptr;
  const BIGNUM* s = nullptr;
  // r and s are borrowed from sig, so they must be copied out before it is freed.
  ECDSA_SIG_get0(sig, &r, &s);
  // Short numbers are padded with leading zeros; one too large for the field returns -1 and fails
  // the comparison.
  const bool ok = BN_bn2binpad(r, reinterpret_cast<unsigned char*>(out.data()), field) == field &&
                  BN_bn2binpad(s, reinterpret_cast<unsigned char*>(out.data()) + field, field) == field;
  ECDSA_SIG_free(sig);
  if (!ok) return std::nullopt;
  return out;
}

}  // namespace

// Expects a finished SHA-256 digest, not the message. use_pss matters only for RSA keys.
KsefResult<std::string> sign_sha256_hash(EVP_PKEY* key, bool is_ec, bool use_pss, std::string_view hash) {
  std::unique_ptr<EVP_PKEY_CTX, CtxFree> ctx(EVP_PKEY_CTX_new(key, nullptr));
  if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha256()) != 1)
    return std::unexpected(report_crypto_failure("EVP_PKEY_sign_init"));
  if (!is_ec) {
    if (EVP_PKEY_CTX_set_rsa_padding(ctx.get(), use_pss ? RSA_PKCS1_PSS_PADDING : RSA_PKCS1_PADDING) != 1)
      return std::unexpected(report_crypto_failure("EVP_PKEY_CTX_set_rsa_padding"));
    // The 32-byte salt equals the SHA-256 digest length; a verifier must use matching PSS
    // parameters.
    if (use_pss && (EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx.get(), 32) != 1 ||
                    EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha256()) != 1))
      return std::unexpected(report_crypto_failure("EVP_PKEY_CTX_set_rsa_pss_saltlen"));
  }
  const auto* in = reinterpret_cast<const unsigned char*>(hash.data());
  std::size_t length = 0;
  // With a null buffer this only reports the maximum signature size.
  if (EVP_PKEY_sign(ctx.get(), nullptr, &length, in, hash.size()) != 1)
    return std::unexpected(report_crypto_failure("EVP_PKEY_sign"));
  std::string out(length, '\0');
  if (EVP_PKEY_sign(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &length, in, hash.size()) != 1)
    return std::unexpected(report_crypto_failure("EVP_PKEY_sign"));
  // A DER ECDSA signature varies in length and may be shorter than that maximum, so the unused
  // tail is cut before parsing.
  out.resize(length);
  if (!is_ec) return out;
  auto raw = ecdsa_der_to_raw(key, out);
  if (!raw) return std::unexpected(report_crypto_failure("d2i_ECDSA_SIG"));
  return std::move(*raw);
}

// Hashes the raw data itself and imports the key anew on each call; RSA keys always sign with PSS
// here.
KsefResult<std::string> sign_with_ksef_certificate_key(const KsefPrivateKey& key, std::string_view data) {
  auto imported = import_ksef_private_key(key.pkcs8_der);
  if (!imported) return std::unexpected(std::move(imported.error()));
  return sign_sha256_hash(imported->get(), key.algorithm == KeyAlgorithm::Ec, true, sha256(data));
}

}  // namespace vestrano::ksef
