/*
 * Seals the credentials text under a password and opens it again, with OpenSSL doing the AES-GCM
 * work. Both directions derive a 32-byte key from password and salt, then hand it to the same
 * cipher routine with the NIP as associated data, so a backup opens only with the password and NIP
 * it was sealed with. Salt, nonce and iteration count travel in the sealed record because opening
 * needs the same values. Converting the record to and from JSON is a separate step left to the
 * caller.
 */
#include "platforms/ksef/crypto/credentials_backup.hpp"

#include <openssl/evp.h>

#include <fmt/format.h>

#include <memory>

#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "platforms/ksef/crypto/primitives.hpp"

namespace vestrano::ksef {

std::string write_backup_contents(const BackupContents& contents) { return json::write_text(contents); }

std::optional<BackupContents> read_backup_contents(std::string_view text) {
  auto read = json::read<BackupContents>(text);
  if (!read) return std::nullopt;
  return std::move(*read);
}

bool is_backup_password_strong(std::string_view password) {
  // Counts the bytes that start a UTF-8 character by skipping continuation bytes (10xxxxxx):
  // "żółw" is 7 bytes but counts as 4. The encoding itself is not validated.
  std::size_t chars = 0;
  for (unsigned char c : password)
    if ((c & 0xc0) != 0x80) ++chars;
  return chars >= kBackupMinPasswordChars;
}

std::optional<std::string> aes_gcm_crypt(std::string_view key, std::string_view nonce,
                                         std::string_view associated_data, std::string_view input,
                                         GcmDirection direction) {
  const bool encrypt = direction == GcmDirection::Encrypt;
  // Decryption input ends with the 16-byte tag, so anything shorter cannot be split into body and
  // tag.
  if (key.size() != 32 || nonce.size() != 12 || (!encrypt && input.size() < 16)) return std::nullopt;
  const std::string_view body = encrypt ? input : input.substr(0, input.size() - 16);
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  const auto* k = reinterpret_cast<const unsigned char*>(key.data());
  const auto* n = reinterpret_cast<const unsigned char*>(nonce.data());
  std::string out(body.size(), '\0');
  int len = 0, tail = 0;
  // The cipher is chosen first without key or nonce, because the nonce length has to be set before
  // the nonce itself is loaded.
  if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) != 1 ||
      EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, k, n, encrypt ? 1 : 0) != 1)
    return std::nullopt;
  // A null output pointer tells OpenSSL that these bytes are authenticated but not encrypted; they
  // must go in before the body.
  if (!associated_data.empty() &&
      EVP_CipherUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(associated_data.data()),
                       static_cast<int>(associated_data.size())) != 1)
    return std::nullopt;
  if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len,
                       reinterpret_cast<const unsigned char*>(body.data()), static_cast<int>(body.size())) != 1)
    return std::nullopt;
  if (!encrypt) {
    std::string tag(input.substr(input.size() - 16));
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, tag.data()) != 1) return std::nullopt;
  }
  // When decrypting, this call compares the tag, so the bytes already in the buffer count as
  // plaintext only once it succeeds.
  if (EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + len, &tail) != 1)
    return std::nullopt;
  if (encrypt) {
    std::string tag(16, '\0');
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, tag.data()) != 1) return std::nullopt;
    out += tag;
  }
  return out;
}

KsefResult<SealedBackup> encrypt_credentials_backup(std::string_view password, std::string_view nip,
                                                    std::string_view plaintext) {
  auto salt = random_bytes(16);
  // Not drawn after a failed salt, so the error text below belongs to the first failure.
  auto nonce = salt ? random_bytes(12) : std::nullopt;
  if (!salt || !nonce) {
    report_error_line("ksef", fmt::format("losowanie soli kopii: {}", openssl_error_text()));
    return std::unexpected(std::string(err::server_generic));
  }
  auto key = pbkdf2(PrfHash::Sha256, password, *salt, kBackupIterations, 32);
  if (!key) return std::unexpected(report_crypto_failure("PKCS5_PBKDF2_HMAC"));
  auto sealed = aes_gcm_crypt(*key, *nonce, nip, plaintext, GcmDirection::Encrypt);
  if (!sealed) return std::unexpected(report_crypto_failure("EVP_EncryptUpdate"));
  return SealedBackup{std::move(*salt), std::move(*nonce), std::move(*sealed), kBackupIterations};
}

KsefResult<std::string> decrypt_credentials_backup(std::string_view password, std::string_view nip,
                                                   const SealedBackup& sealed) {
  if (sealed.iterations < 1 || sealed.iterations > kBackupMaxIterations)
    return std::unexpected(std::string(err::ksef_backup_invalid));
  // Wrong lengths get the same code as a failed tag. A ciphertext of exactly 16 bytes would be a
  // tag with no content and is refused too.
  if (sealed.salt.size() != 16 || sealed.nonce.size() != 12 || sealed.ciphertext.size() <= 16)
    return std::unexpected(std::string(err::ksef_backup_password));
  auto key = pbkdf2(PrfHash::Sha256, password, sealed.salt, sealed.iterations, 32);
  if (!key) return std::unexpected(report_crypto_failure("PKCS5_PBKDF2_HMAC"));
  auto plain = aes_gcm_crypt(*key, sealed.nonce, nip, sealed.ciphertext, GcmDirection::Decrypt);
  // A wrong password, a different NIP and altered data all end here and cannot be told apart.
  if (!plain) return std::unexpected(std::string(err::ksef_backup_password));
  return std::move(*plain);
}

}  // namespace vestrano::ksef
