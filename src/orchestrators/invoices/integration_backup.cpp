#include "orchestrators/invoices/integration_backup.hpp"

#include "core/base64.hpp"
#include "core/error_codes.hpp"
#include "db/jobs.hpp"
#include "db/repository/invoices/ksef_accounts.hpp"
#include "invoice_xml/drafts/nip.hpp"
#include "platforms/common/platform_errors.hpp"
#include "platforms/ksef/crypto/credentials_backup.hpp"

namespace vestrano::invoices {

namespace {

std::string path_of(std::string_view nip) { return "/ksef-backups/" + std::string(nip); }

// The reply read as the expected record, or "err_server_generic".
template <class T>
Expected<T, std::string> read_reply(const nlohmann::json& body) {
  auto read = json::read<T>(body);
  if (!read) return std::unexpected(std::string(err::server_generic));
  return std::move(*read);
}

}  // namespace

Task<Expected<std::vector<server::KsefBackupListItem>, std::string>> list_ksef_backups(
    InvoiceSendServices& services, server::VendorContext& vendor, std::int64_t owner) {
  const std::string tag = "invoices/ksef/backups";
  auto load = [owner](db::Connection& conn) { return db::invoices::load_ksef_certificates(conn, owner); };
  auto accounts = co_await run_database_step(services, tag, std::move(load));
  if (!accounts) co_return std::unexpected(std::move(accounts.error()));
  server::ServerRequest request{"GET", "/ksef-backups", std::nullopt};
  auto reply = co_await server::send_server_request_expect_success(vendor, std::move(request));
  if (!reply) co_return std::unexpected(db::map_db_task_error(tag, reply.error()));
  auto backups = read_reply<server::ServerKsefBackups>(*reply);
  if (!backups) co_return std::unexpected(std::move(backups.error()));
  std::vector<server::LocalKsefAccount> local;
  for (auto& a : *accounts)
    local.push_back({a.id, std::move(a.nip), std::move(a.certificate_der), std::move(a.offline_certificate_der)});
  co_return server::merge_ksef_backup_list(local, *backups);
}

Task<Expected<server::KsefBackupListItem, std::string>> save_ksef_backup(InvoiceSendServices& services,
                                                                         server::VendorContext& vendor,
                                                                         std::int64_t owner, std::int64_t account_id,
                                                                         std::string password) {
  const std::string tag = "invoices/ksef/backup_save";
  if (!ksef::is_backup_password_strong(password)) co_return std::unexpected(std::string(err::ksef_backup_password_weak));
  const auto seller = db::narrow_owner_id(owner);
  if (!seller) co_return std::unexpected(std::string(err::server_unauthorized));
  auto load = [owner, account_id](db::Connection& conn) -> Result<db::invoices::KsefBackupMaterial> {
    auto material = db::invoices::load_ksef_backup_material(conn, account_id, owner);
    if (!material) return fail(std::move(material.error()));
    if (!*material) return fail(err::code_error(err::integration_unknown_account));
    return std::move(**material);
  };
  auto material = co_await run_database_step(services, tag, std::move(load));
  if (!material) co_return std::unexpected(std::move(material.error()));
  std::optional<std::string> offline_der;
  ksef::BackupContents contents{material->nip, base64::encode(material->certificate_der),
                                base64::encode(material->private_key), std::nullopt};
  if (material->offline) {
    offline_der = material->offline->certificate_der;
    contents.offline = ksef::OfflineContents{base64::encode(material->offline->certificate_der),
                                             base64::encode(material->offline->private_key)};
  }
  const std::string fingerprint = server::ksef_backup_fingerprint(material->certificate_der, offline_der);
  auto seal = [password = std::move(password), nip = material->nip,
               plaintext = ksef::write_backup_contents(contents)] {
    return ksef::encrypt_credentials_backup(password, nip, plaintext);
  };
  auto sealed = co_await run_blocking(services.runtime.blocking(), std::move(seal));
  if (!sealed) co_return std::unexpected(std::move(sealed.error()));
  const server::ServerKsefBackupEnvelope envelope{1,
                                                  sealed->iterations,
                                                  base64::encode(sealed->salt),
                                                  base64::encode(sealed->nonce),
                                                  base64::encode(sealed->ciphertext),
                                                  fingerprint};
  // Sealing takes seconds, and another seller may sign in meanwhile: the
  // backup is stored only while the seller it was made for is signed in,
  // never into the other seller's account.
  server::ServerRequest request{"PUT", path_of(material->nip),
                                nlohmann::ordered_json::parse(json::write_text(envelope)), *seller};
  auto reply = co_await server::send_server_request_expect_success(vendor, std::move(request));
  if (!reply) co_return std::unexpected(db::map_db_task_error(tag, reply.error()));
  auto saved = read_reply<server::ServerKsefBackup>(*reply);
  if (!saved) co_return std::unexpected(std::move(saved.error()));
  co_return server::KsefBackupListItem{material->nip, account_id, server::KsefBackupState::Current, saved->updatedAt};
}

Task<Expected<KsefIntegration, std::string>> restore_ksef_backup(InvoiceSendServices& services,
                                                                 server::VendorContext& vendor,
                                                                 const ksef::KsefApiClient& client, std::int64_t owner,
                                                                 std::string typed_nip, std::string password) {
  const std::string tag = "invoices/ksef/backup_restore";
  const auto invalid = std::unexpected(std::string(err::ksef_backup_invalid));
  auto nip = invoice_xml::drafts::normalize_nip(typed_nip);
  if (!nip) co_return std::unexpected(std::string(err::ksef_nip_invalid));
  const auto seller = db::narrow_owner_id(owner);
  if (!seller) co_return std::unexpected(std::string(err::server_unauthorized));
  // The seller's own backup only: never another seller's who signed in
  // meanwhile, whose credentials would connect in this seller's data.
  server::ServerRequest request{"POST", path_of(*nip) + "/download", std::nullopt, *seller};
  auto reply = co_await server::send_server_request_expect_success(vendor, std::move(request));
  if (!reply) co_return std::unexpected(db::map_db_task_error(tag, reply.error()));
  auto envelope = read_reply<server::ServerKsefBackupEnvelope>(*reply);
  if (!envelope) co_return std::unexpected(std::move(envelope.error()));
  auto decoded = server::decode_ksef_backup_envelope(*envelope);
  if (!decoded) co_return invalid;
  // The iteration count comes from the server: the opener refuses one outside
  // 1..10,000,000 before deriving anything.
  auto open = [password = std::move(password), nip = *nip, decoded = *decoded] {
    return ksef::decrypt_credentials_backup(password, nip,
                                            ksef::SealedBackup{decoded.salt, decoded.nonce, decoded.ciphertext,
                                                               decoded.iterations});
  };
  auto plaintext = co_await run_blocking(services.runtime.blocking(), std::move(open));
  if (!plaintext) co_return std::unexpected(std::move(plaintext.error()));
  auto contents = ksef::read_backup_contents(*plaintext);
  if (!contents || contents->nip != *nip) co_return invalid;

  auto certificate_der = server::decode_ksef_backup_base64(contents->certificate);
  if (!certificate_der) co_return invalid;
  auto certificate = ksef::load_ksef_certificate(*certificate_der, ksef::kOnlineProfile);
  if (!certificate) co_return std::unexpected(std::move(certificate.error()));
  auto key_bytes = server::decode_ksef_backup_base64(contents->privateKey);
  if (!key_bytes) co_return invalid;
  auto key = ksef::load_ksef_private_key(*key_bytes, std::nullopt, *certificate);
  if (!key) co_return std::unexpected(std::move(key.error()));
  KsefConnectInput input{*nip, std::move(*certificate), std::move(*key), std::nullopt};
  if (contents->offline) {
    auto offline_der = server::decode_ksef_backup_base64(contents->offline->certificate);
    if (!offline_der) co_return invalid;
    auto offline = ksef::load_ksef_certificate(*offline_der, ksef::kOfflineProfile);
    if (!offline) co_return std::unexpected(std::move(offline.error()));
    // An expired Offline certificate is left behind; the account connects
    // without it.
    if (UtcTime(offline->not_after) > client.now()) {
      auto offline_key_bytes = server::decode_ksef_backup_base64(contents->offline->privateKey);
      if (!offline_key_bytes) co_return invalid;
      auto offline_key = ksef::load_ksef_private_key(*offline_key_bytes, std::nullopt, *offline);
      if (!offline_key) co_return std::unexpected(platforms::map_ksef_key_error_code(offline_key.error()));
      input.offline = db::invoices::KsefOfflineCertificate{offline->der, offline->serial_hex,
                                                           ksef::format_ksef_expiry(UtcTime(offline->not_after)),
                                                           std::move(offline_key->pkcs8_der)};
    }
  }
  co_return co_await connect_ksef_integration(client, services.db, services.runtime.blocking(), owner,
                                              std::move(input), tag);
}

}  // namespace vestrano::invoices
