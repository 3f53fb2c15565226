/*
 * Compares local KSeF certificates with the backups the server lists, and checks or decodes the
 * values exchanged for backups and images. The comparison rests on a fingerprint computed here
 * from the local certificates and matched against the one stored with the backup. The readers of
 * server data return none or an error code on bad input, so callers get a complete record or
 * nothing.
 */
#include "server/backups/backup_records.hpp"

#include <fmt/format.h>

#include "core/base64.hpp"
#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "server/error_mapping.hpp"
#include "server/jws.hpp"
#include "server/text.hpp"

namespace vestrano::server {

// The zero byte marks where the first certificate ends. Without it, "AB" with "C" and "A" with
// "BC" would hash alike. A present but empty offline certificate still adds the byte, so it
// differs from an absent one.
std::string ksef_backup_fingerprint(std::string_view certificate_der,
                                    const std::optional<std::string>& offline_certificate_der) {
  std::string input(certificate_der);
  if (offline_certificate_der) {
    input.push_back('\0');
    input += *offline_certificate_der;
  }
  return sha256_hex(input);
}

// Local accounts come first in their own order, then the backups that match no account. With local
// A and B and server B and C, A is Missing, B is Current or Outdated by fingerprint, and C is
// Available without an account id. If a nip is listed twice on the server, the first entry is
// compared.
std::vector<KsefBackupListItem> merge_ksef_backup_list(const std::vector<LocalKsefAccount>& local,
                                                       const ServerKsefBackups& server) {
  std::vector<KsefBackupListItem> out;
  for (const auto& account : local) {
    const ServerKsefBackup* found = nullptr;
    for (const auto& backup : server.backups)
      if (backup.nip == account.nip) {
        found = &backup;
        break;
      }
    if (!found) {
      out.push_back({account.nip, account.id, KsefBackupState::Missing, std::nullopt});
      continue;
    }
    bool current = ksef_backup_fingerprint(account.certificate_der, account.offline_certificate_der) == found->fingerprint;
    out.push_back({account.nip, account.id, current ? KsefBackupState::Current : KsefBackupState::Outdated, found->updatedAt});
  }
  for (const auto& backup : server.backups) {
    bool local_match = false;
    for (const auto& account : local)
      if (account.nip == backup.nip) local_match = true;
    if (!local_match) out.push_back({backup.nip, std::nullopt, KsefBackupState::Available, backup.updatedAt});
  }
  return out;
}

Result<std::string> decode_ksef_backup_base64(std::string_view text) {
  auto bytes = base64::decode(text);
  if (!bytes) return fail(err::code_error(err::ksef_backup_invalid));
  return *bytes;
}

// One field that is not valid Base64 rejects the whole envelope, as does any version but 1.
std::optional<DecodedEnvelope> decode_ksef_backup_envelope(const ServerKsefBackupEnvelope& envelope) {
  if (envelope.version != 1) return std::nullopt;
  auto salt = base64::decode(envelope.salt);
  auto nonce = base64::decode(envelope.nonce);
  auto ciphertext = base64::decode(envelope.ciphertext);
  if (!salt || !nonce || !ciphertext) return std::nullopt;
  return DecodedEnvelope{*salt, *nonce, *ciphertext, envelope.iterations};
}

bool is_acceptable_backup_id(std::string_view id) {
  return id.size() == 36 && id.find_first_not_of("0123456789abcdefABCDEF-") == std::string_view::npos;
}

bool is_acceptable_download_token(std::string_view token) {
  if (token.size() != 43) return false;
  // The unsigned type matters: passing a negative char to std::isalnum is undefined behaviour.
  for (unsigned char c : token)
    if (!std::isalnum(c) && c != '-' && c != '_') return false;
  return true;
}

bool is_acceptable_image_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (unsigned char c : id)
    if (!std::isalnum(c) && c != '-') return false;
  return true;
}

// An integer id becomes text, so 17 is stored as "17"; a fractional one is refused. The url is
// trimmed before the empty check, so one made only of spaces gives none.
std::optional<StoredImage> read_stored_image_reply(const nlohmann::json& body) {
  if (!body.is_object()) return std::nullopt;
  StoredImage image;
  auto id = body.find("id");
  if (id == body.end()) return std::nullopt;
  if (id->is_string()) image.id = id->get<std::string>();
  else if (id->is_number_integer()) image.id = id->dump();
  else return std::nullopt;
  auto url = body.find("url");
  if (url == body.end() || !url->is_string()) return std::nullopt;
  image.url = trim_unicode(url->get<std::string>());
  if (image.id.empty() || image.url.empty()) return std::nullopt;
  return image;
}

Status check_image_delete_status(std::uint16_t status, const nlohmann::json& body) {
  // A 404 means the image is already gone, so repeating a delete succeeds.
  if ((status >= 200 && status <= 299) || status == 404) return {};
  report_error_line("storage", fmt::format("DELETE /images: HTTP {} {}", status, body.dump()));
  // Decided before the general mapping, which would give a 401 a different code or the server's
  // own message.
  if (status == 401) return fail(err::code_error(err::request_rejected));
  return fail(err::code_error(map_server_error_response(body, status)));
}

}  // namespace vestrano::server
