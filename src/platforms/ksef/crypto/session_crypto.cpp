/*
 * Prepares the encryption of a session: random key material, its wrapping for a recipient
 * certificate, and the encryption of invoices with it. The KsefSessionKey from
 * generate_ksef_session_key is passed both to wrap_ksef_session_key, which yields the record that
 * lets the recipient recover the key, and to encrypt_ksef_invoice_payload. The same key and IV
 * have to reach both, or the recipient cannot decrypt the content. Failures come back as an error
 * code, never as a partly filled record.
 */
#include "platforms/ksef/crypto/session_crypto.hpp"

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <fmt/format.h>

#include <algorithm>
#include <memory>

#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "platforms/ksef/crypto/primitives.hpp"

namespace vestrano::ksef {

namespace {
KsefCode generic() { return std::string(err::server_generic); }
}  // namespace

KsefResult<KsefSessionKey> generate_ksef_session_key() {
  auto key = random_bytes(32);
  // The IV is not drawn once the key has failed, so the error text reported below belongs to the
  // first failure.
  auto iv = key ? random_bytes(16) : std::nullopt;
  if (!key || !iv) {
    report_error_line("ksef", fmt::format("losowanie klucza sesji: {}", openssl_error_text()));
    return std::unexpected(generic());
  }
  return KsefSessionKey{std::move(*key), std::move(*iv)};
}

KsefResult<KsefEncryptionInfo> wrap_ksef_session_key(const KsefSessionKey& key,
                                                     const std::vector<KsefPublicKeyCertificate>& certificates,
                                                     UtcTime now) {
  const KsefPublicKeyCertificate* chosen = nullptr;
  for (const auto& c : certificates) {
    // The validity period includes its start and excludes its end: a certificate whose validTo
    // equals now is already refused.
    const bool usable =
        std::find(c.usage.begin(), c.usage.end(), KsefPublicKeyCertificateUsage::SymmetricKeyEncryption) !=
            c.usage.end() &&
        c.validFrom.utc <= now && now < c.validTo.utc;
    // The latest validFrom wins; on a tie the later one in the list.
    if (usable && (chosen == nullptr || c.validFrom.utc >= chosen->validFrom.utc)) chosen = &c;
  }
  if (chosen == nullptr) {
    report_error_line("ksef", "brak ważnego certyfikatu MF do szyfrowania klucza sesji");
    return std::unexpected(generic());
  }
  // d2i_X509 moves the pointer it is given past the parsed bytes, so it gets this local one.
  const auto* p = reinterpret_cast<const unsigned char*>(chosen->certificate.bytes.data());
  X509* x509 = d2i_X509(nullptr, &p, static_cast<long>(chosen->certificate.bytes.size()));
  EVP_PKEY* public_key = x509 != nullptr ? X509_get_pubkey(x509) : nullptr;
  // X509_get_pubkey returns a reference of its own, so the key outlives the certificate freed
  // here. X509_free accepts null, which covers a failed parse.
  X509_free(x509);
  if (public_key == nullptr) {
    report_error_line("ksef", "nieczytelny certyfikat klucza publicznego MF");
    return std::unexpected(generic());
  }
  // Takes over the reference, so the returns below release the key. Being declared before ctx, it
  // is destroyed after it.
  PkeyPtr owned(public_key);
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(public_key, nullptr),
                                                                 &EVP_PKEY_CTX_free);
  // The padding has to be set before the OAEP digest, which OpenSSL accepts only in OAEP mode.
  // These calls can also return negative values, for example for a key that is not RSA, hence the
  // comparison with 1 rather than a test for zero.
  if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
      EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha256()) != 1 ||
      EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha256()) != 1)
    return std::unexpected(report_crypto_failure("EVP_PKEY_encrypt_init"));
  const auto* in = reinterpret_cast<const unsigned char*>(key.key.data());
  std::size_t length = 0;
  // With a null output the call only reports the largest possible size; the second call encrypts
  // and stores the size really written, to which the string is then cut.
  if (EVP_PKEY_encrypt(ctx.get(), nullptr, &length, in, key.key.size()) != 1)
    return std::unexpected(report_crypto_failure("EVP_PKEY_encrypt"));
  std::string wrapped(length, '\0');
  if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(wrapped.data()), &length, in, key.key.size()) != 1)
    return std::unexpected(report_crypto_failure("EVP_PKEY_encrypt"));
  wrapped.resize(length);
  KsefEncryptionInfo info;
  info.encryptedSymmetricKey.bytes = std::move(wrapped);
  // The IV travels unwrapped beside the wrapped key; publicKeyId names the certificate that was
  // chosen.
  info.initializationVector.bytes = key.iv;
  info.publicKeyId = chosen->publicKeyId;
  return info;
}

KsefResult<KsefSendInvoiceRequest> encrypt_ksef_invoice_payload(const KsefSessionKey& key, std::string_view xml) {
  // The size limit is INT_MAX - 16: OpenSSL takes and returns lengths as int, and padding adds up
  // to 16 bytes. A refusal here writes no report line.
  if (key.key.size() != 32 || key.iv.size() != 16 || xml.size() > 0x7fffffefu) return std::unexpected(generic());
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  // PKCS#7 padding adds at least one byte, so a whole number of blocks still grows by one: 100
  // bytes give 112, 16 give 32 and none give 16.
  std::string out(xml.size() / 16 * 16 + 16, '\0');
  int len = 0, tail = 0;
  if (!ctx ||
      EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.key.data()),
                         reinterpret_cast<const unsigned char*>(key.iv.data())) != 1)
    return std::unexpected(report_crypto_failure("EVP_EncryptInit_ex"));
  // Update writes the complete blocks and Final the padded last one right behind them, at offset
  // len. For 100 bytes len is 96 and tail 16.
  if (EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len,
                        reinterpret_cast<const unsigned char*>(xml.data()), static_cast<int>(xml.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + len, &tail) != 1)
    return std::unexpected(report_crypto_failure("EVP_EncryptUpdate"));
  out.resize(static_cast<std::size_t>(len + tail));
  KsefSendInvoiceRequest request;
  request.invoiceHash.bytes = sha256(xml);
  request.invoiceSize = static_cast<std::int64_t>(xml.size());
  // The hash and the size of the ciphertext are taken before out is moved into the request below;
  // afterwards its content would be gone.
  request.encryptedInvoiceHash.bytes = sha256(out);
  request.encryptedInvoiceSize = static_cast<std::int64_t>(out.size());
  request.encryptedInvoiceContent.bytes = std::move(out);
  return request;
}

}  // namespace vestrano::ksef
