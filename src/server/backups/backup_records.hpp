#pragma once
// Records of the server-side backups, KSeF credential backups and stored
// images, and the operations that build, decode and compare them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app_error.hpp"
#include "core/json/json.hpp"

namespace vestrano::server {

struct ServerKsefBackup {
  std::string nip;
  std::string fingerprint;
  std::string updatedAt;
};
JSON_RECORD(ServerKsefBackup, nip, fingerprint, updatedAt)

struct ServerKsefBackups {
  std::vector<ServerKsefBackup> backups;
};
JSON_RECORD(ServerKsefBackups, backups)

struct ServerKsefBackupEnvelope {
  std::uint32_t version = 1;
  std::uint32_t iterations = 0;
  std::string salt;
  std::string nonce;
  std::string ciphertext;
  std::string fingerprint;
};
JSON_RECORD(ServerKsefBackupEnvelope, version, iterations, salt, nonce, ciphertext, fingerprint)

struct ServerBackup {
  std::string id;
  std::optional<std::string> name;
  std::string fileName;
  std::uint64_t size = 0;
  std::string createdAt;
};
JSON_RECORD(ServerBackup, id, name, fileName, size, createdAt)

struct ServerBackups {
  std::vector<ServerBackup> backups;
  std::uint32_t maxBackups = 0;
  std::uint64_t maxBytes = 0;
};
JSON_RECORD(ServerBackups, backups, maxBackups, maxBytes)

struct DownloadTicket {
  std::string token;
  std::uint64_t size = 0;
  std::string sha256;
};
JSON_RECORD(DownloadTicket, token, size, sha256)

struct BackupSeal {
  std::string seal;
};
JSON_RECORD(BackupSeal, seal)

struct StoredImage {
  std::string id;
  std::string url;
};

// How a KSeF account's backup compares: no backup, an older one, the current
// one, or a backup of an account that is not on this computer.
enum class KsefBackupState { Missing, Outdated, Current, Available };
JSON_ENUM(KsefBackupState, (Missing, "MISSING"), (Outdated, "OUTDATED"), (Current, "CURRENT"),
          (Available, "AVAILABLE"))

struct KsefBackupListItem {
  std::string nip;
  std::optional<std::int64_t> accountId;
  KsefBackupState state = KsefBackupState::Missing;
  std::optional<std::string> updatedAt;
};
JSON_RECORD(KsefBackupListItem, nip, accountId, state, updatedAt)

// A local KSeF account as the list compares it.
struct LocalKsefAccount {
  std::int64_t id = 0;
  std::string nip;
  std::string certificate_der;
  std::optional<std::string> offline_certificate_der;
};

std::string ksef_backup_fingerprint(std::string_view certificate_der,
                                    const std::optional<std::string>& offline_certificate_der);
std::vector<KsefBackupListItem> merge_ksef_backup_list(const std::vector<LocalKsefAccount>& local,
                                                       const ServerKsefBackups& server);
// Bytes of standard Base64 with canonical padding, or "err_ksef_backup_invalid".
Result<std::string> decode_ksef_backup_base64(std::string_view text);
struct DecodedEnvelope {
  std::string salt, nonce, ciphertext;
  std::uint32_t iterations = 0;
};
std::optional<DecodedEnvelope> decode_ksef_backup_envelope(const ServerKsefBackupEnvelope& envelope);

// 36 characters of hexadecimal digits and "-".
bool is_acceptable_backup_id(std::string_view id);
// 43 characters of ASCII letters, digits, "-" and "_".
bool is_acceptable_download_token(std::string_view token);
// 1 to 64 characters of ASCII letters, digits and "-".
bool is_acceptable_image_id(std::string_view id);

std::optional<StoredImage> read_stored_image_reply(const nlohmann::json& body);
// Success for 2xx and 404; otherwise the error code text.
Status check_image_delete_status(std::uint16_t status, const nlohmann::json& body);

}  // namespace vestrano::server
