/*
 * Connects a KSeF account in two stages and describes stored accounts to callers.
 * prepare_ksef_connect reads and checks the NIP, certificates and keys locally;
 * connect_ksef_integration takes its result, authenticates with KSeF and stores the account with
 * its tokens. The first stage blocks its thread, while the second awaits the network and hands its
 * database work to a thread pool. Fresh tokens enter the session store after the database commit.
 * The status shown is worked out from the stored status and the certificate's expiry whenever an
 * account is described.
 */
#include "orchestrators/invoices/integration.hpp"

#include <fstream>
#include <iterator>
#include <system_error>

#include "core/error_codes.hpp"
#include "core/runtime.hpp"
#include "db/repository/session/session_store.hpp"
#include "db/hooks.hpp"
#include "invoice_xml/drafts/nip.hpp"
#include "platforms/common/platform_errors.hpp"
#include "platforms/ksef/api/auth.hpp"

namespace vestrano::invoices {

// The stored status is not enough, as a certificate expires without any write to the row. Error
// stays Error; otherwise an expiry date that cannot be parsed, or one equal to now or earlier,
// also shows Error.
KsefAccountStatus shown_ksef_account_status(KsefAccountStatus stored, std::string_view certificate_expires_at,
                                            UtcTime now) {
  if (stored == KsefAccountStatus::Error) return KsefAccountStatus::Error;
  auto expires = parse_rfc3339(certificate_expires_at);
  if (!expires || !(now < *expires)) return KsefAccountStatus::Error;
  return KsefAccountStatus::Connected;
}

KsefAccountInfo ksef_account_info(const db::invoices::KsefAccountRow& row, UtcTime now) {
  return {row.id, row.nip, shown_ksef_account_status(row.status, row.certificate_expires_at, now),
          row.certificate_expires_at};
}

KsefIntegration ksef_integration(const db::invoices::KsefAccountRow& row, UtcTime now) {
  return {row.id, "ksef", row.nip, std::nullopt,
          shown_ksef_account_status(row.status, row.certificate_expires_at, now)};
}

// Every refusal returns the caller's code, so the error tells which file is at fault but not why.
// A missing file, a directory, an empty file and one over the limit give the same answer.
Expected<std::string, std::string> read_credential_file(const std::filesystem::path& path, std::string_view code) {
  const auto refused = std::unexpected(std::string(code));
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::is_regular_file(status)) return refused;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size < 1 || size > kCredentialFileLimit) return refused;
  std::ifstream in(path, std::ios::binary);
  if (!in) return refused;
  // Read at most one byte past the limit: a file that grew since the size
  // check is refused, never read without bound.
  std::string bytes(static_cast<std::size_t>(kCredentialFileLimit) + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file shorter than the buffer sets eof and fail, which is the normal case here, so only bad
  // counts as an error and gcount gives the length read.
  if (in.bad()) return refused;
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (bytes.empty() || bytes.size() > kCredentialFileLimit) return refused;
  return bytes;
}

// The checks of a connection before KSeF is asked: NIP, files, certificates
// and keys. Blocking
// (file reads, key derivation of an encrypted key).
Expected<KsefConnectInput, std::string> prepare_ksef_connect(const KsefConnectFiles& in, UtcTime now) {
  auto nip = invoice_xml::drafts::normalize_nip(in.nip);
  if (!nip) return std::unexpected(std::string(err::ksef_nip_invalid));
  auto certificate_file = read_credential_file(in.certificate_path, err::ksef_certificate_file);
  if (!certificate_file) return std::unexpected(std::move(certificate_file.error()));
  auto key_file = read_credential_file(in.key_path, err::ksef_key_file);
  if (!key_file) return std::unexpected(std::move(key_file.error()));
  auto certificate = ksef::load_ksef_certificate(*certificate_file, ksef::kOnlineProfile);
  if (!certificate) return std::unexpected(std::move(certificate.error()));
  // An absent password stays distinct from an empty one. The view borrows from the caller's input,
  // which outlives this call.
  std::optional<std::string_view> password;
  if (in.key_password) password = *in.key_password;
  auto key = ksef::load_ksef_private_key(*key_file, password, *certificate);
  if (!key) return std::unexpected(std::move(key.error()));

  KsefConnectInput input{std::move(*nip), std::move(*certificate), std::move(*key), std::nullopt};
  // The offline pair is optional but goes together: with neither path the input is returned
  // without it, with just one the error names the file that is missing.
  if (!in.offline_certificate_path && !in.offline_key_path) return input;
  if (!in.offline_key_path) return std::unexpected(std::string(err::ksef_offline_key_file));
  if (!in.offline_certificate_path) return std::unexpected(std::string(err::ksef_offline_certificate_file));
  auto offline_file = read_credential_file(*in.offline_certificate_path, err::ksef_offline_certificate_file);
  if (!offline_file) return std::unexpected(std::move(offline_file.error()));
  auto offline_key_file = read_credential_file(*in.offline_key_path, err::ksef_offline_key_file);
  if (!offline_key_file) return std::unexpected(std::move(offline_key_file.error()));
  auto offline = ksef::load_ksef_certificate(*offline_file, ksef::kOfflineProfile);
  if (!offline) return std::unexpected(std::move(offline.error()));
  // The authentication that follows uses the online certificate alone, so nothing later in the
  // connection would notice an expired offline one.
  if (!(UtcTime(offline->not_after) > now)) return std::unexpected(std::string(err::ksef_offline_certificate_expired));
  std::optional<std::string_view> offline_password;
  if (in.offline_key_password) offline_password = *in.offline_key_password;
  auto offline_key = ksef::load_ksef_private_key(*offline_key_file, offline_password, *offline);
  if (!offline_key) return std::unexpected(platforms::map_ksef_key_error_code(offline_key.error()));
  // What is kept is the key as loaded, not the bytes of its file, so issue_fa3_invoice_offline can
  // load it without a password.
  input.offline = db::invoices::KsefOfflineCertificate{offline->der, offline->serial_hex,
                                                       ksef::format_ksef_expiry(UtcTime(offline->not_after)),
                                                       std::move(offline_key->pkcs8_der)};
  return input;
}

// As a coroutine it uses client and blocking after a suspension; both are references and must
// outlive the task, while the other arguments are held by value.
Task<Expected<KsefIntegration, std::string>> connect_ksef_integration(const ksef::KsefApiClient& client, db::Db db,
                                                                      boost::asio::thread_pool& blocking,
                                                                      std::int64_t owner, KsefConnectInput input,
                                                                      std::string tag) {
  auto outcome = co_await ksef::authenticate_with_ksef_certificate(client, input.nip, input.certificate, input.key);
  if (auto* refused = std::get_if<ksef::KsefAuthRefused>(&outcome)) {
    const auto& s = refused->status;
    co_return std::unexpected(
        platforms::map_ksef_status_error(s.code, s.description, s.details.value_or(std::vector<std::string>{})));
  }
  if (std::holds_alternative<ksef::KsefAuthTimedOut>(outcome))
    co_return std::unexpected(std::string(err::ksef_auth_timeout));
  if (auto* failed = std::get_if<ksef::KsefAuthFailed>(&outcome))
    co_return std::unexpected(failed->error.user_text());
  // The refused, timed out and failed outcomes have returned above. The reference points into
  // outcome, which lives in the coroutine frame and stays valid across the co_await below.
  const auto& tokens = std::get<ksef::KsefAuthTokens>(outcome).tokens;

  db::invoices::NewKsefAccount account{
      input.nip,
      input.certificate.der,
      input.certificate.serial_hex,
      ksef::format_ksef_expiry(UtcTime(input.certificate.not_after)),
      input.key.pkcs8_der,
      tokens.refreshToken.token,
      ksef::format_ksef_expiry(tokens.refreshToken.validUntil.utc),
      tokens.accessToken.token,
      ksef::format_ksef_expiry(tokens.accessToken.validUntil.utc)};
  auto store = [db, owner, account = std::move(account), offline = std::move(input.offline),
                tag]() -> Expected<db::invoices::KsefAccountRow, std::string> {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return std::unexpected(db::report_pool_timeout(tag, conn.error()));
    // Account and offline certificate go into one transaction. The certificate needs the id from
    // the upsert, so it comes second, and a failure there returns before the commit.
    auto tx = db::ImmediateTransaction::begin(**conn);
    if (!tx) return std::unexpected(db::map_db_task_error(tag, tx.error()));
    auto id = db::invoices::upsert_ksef_account(**conn, owner, account);
    if (!id) return std::unexpected(db::map_db_task_error(tag, id.error()));
    if (offline) {
      auto stored = db::invoices::store_ksef_offline_certificate(**conn, *id, owner, *offline);
      if (!stored) return std::unexpected(db::map_db_task_error(tag, stored.error()));
    }
    if (auto ok = tx->commit(); !ok) return std::unexpected(db::map_db_task_error(tag, ok.error()));
    return db::invoices::KsefAccountRow{*id, account.nip, KsefAccountStatus::Connected,
                                        account.certificate_expires_at};
  };
  auto stored = co_await run_blocking(blocking, std::move(store));
  if (!stored) co_return std::unexpected(std::move(stored.error()));
  // Done after the commit, so tokens are not held for an account whose storing failed.
  db::session::hold_ksef_session_tokens(stored->id, tokens.accessToken.token, tokens.refreshToken.token);
  co_return ksef_integration(*stored, client.now());
}

}  // namespace vestrano::invoices
