#pragma once
// The KSeF credentials backup: the plaintext record and its sealing under a
// password (PBKDF2-HMAC-SHA256, AES-256-GCM with the NIP as associated data).
// The envelope record and the credentials fingerprint live with the vendor
// server's backup records (server/backups).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/json.hpp"
#include "platforms/ksef/crypto/certificate_files.hpp"

namespace vestrano::ksef {

inline constexpr std::uint32_t kBackupIterations = 600'000;
// Opening refuses counts outside this range before deriving anything: the
// count comes from the server, and a huge one would pin a worker for hours.
inline constexpr std::uint32_t kBackupMaxIterations = 10'000'000;
inline constexpr std::size_t kBackupMinPasswordChars = 12;

struct OfflineContents {
  std::string certificate;  // base64 of the DER
  std::string privateKey;   // base64 of the PKCS#8 DER
};
JSON_RECORD(OfflineContents, certificate, privateKey)

struct BackupContents {
  std::string nip;
  std::string certificate;
  std::string privateKey;
  std::optional<OfflineContents> offline;
};
JSON_RECORD(BackupContents, nip, certificate, privateKey, offline)

std::string write_backup_contents(const BackupContents& contents);
// Any failure of the text's shape; the restore answers err_ksef_backup_invalid.
std::optional<BackupContents> read_backup_contents(std::string_view text);

struct SealedBackup {
  std::string salt;        // 16 bytes
  std::string nonce;       // 12 bytes
  std::string ciphertext;  // ciphertext followed by the 16-byte tag
  std::uint32_t iterations = kBackupIterations;
};

// Whether a save may use the password: at least 12 Unicode scalar values.
bool is_backup_password_strong(std::string_view password);

// Both run the key derivation: call them on a blocking worker.
KsefResult<SealedBackup> encrypt_credentials_backup(std::string_view password, std::string_view nip,
                                                    std::string_view plaintext);
KsefResult<std::string> decrypt_credentials_backup(std::string_view password, std::string_view nip,
                                                   const SealedBackup& sealed);

enum class GcmDirection { Encrypt, Decrypt };
// AES-256-GCM; decryption takes and encryption appends the 16-byte tag. None
// when the tag does not match.
std::optional<std::string> aes_gcm_crypt(std::string_view key, std::string_view nonce,
                                         std::string_view associated_data, std::string_view input,
                                         GcmDirection direction);

}  // namespace vestrano::ksef
