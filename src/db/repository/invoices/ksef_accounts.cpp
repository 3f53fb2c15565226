/*
 * Keeps the owner's KSeF accounts in ksef_credentials: connecting, adding an offline certificate,
 * listing, disconnecting and gathering the material for a backup. Private keys and tokens pass
 * through the protect hook before they are written, and keys are decrypted here only for the
 * backup; the two listings do not read them. Disconnecting keeps the row and sets disconnected_at,
 * which the loaders filter on and which connecting the same NIP again clears. That disconnect is
 * the one change made of several statements, so it alone opens a transaction.
 */
#include "db/repository/invoices/ksef_accounts.hpp"

#include "core/error_codes.hpp"
#include "db/hooks.hpp"
#include "db/repository/invoices/failure_context.hpp"

namespace vestrano::db::invoices {

namespace {

// Certificates arrive as text but are stored and read back as bytes; text_of below is the reverse
// step. Bytes are copied one for one, with no change of encoding.
Bytes to_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// "szyfrowanie <label> KSeF", a description (reported as a database failure);
// the secret store's own text is not kept.
Result<Bytes> protect_secret(std::string_view plain, std::string_view label) {
  auto blob = db_hooks().protect_blob(plain);
  if (!blob) return fail(AppError::fixed("szyfrowanie " + std::string(label) + " KSeF"));
  return std::move(*blob);
}

}  // namespace

// Disconnection is not a status: it is kept in disconnected_at, so a row can be disconnected
// whatever its status says.
Result<KsefAccountStatus> parse_ksef_account_status(std::string_view stored) {
  if (stored == "connected") return KsefAccountStatus::Connected;
  if (stored == "error") return KsefAccountStatus::Error;
  return fail(AppError::fixed("nieznany status konta KSeF w bazie danych: " + std::string(stored)));
}

Result<std::vector<KsefAccountRow>> load_ksef_accounts(Connection& conn, std::int64_t owner) {
  auto rows = query_row_list(
      conn,
      "SELECT id, nip, status, certificate_expires_at FROM ksef_credentials "
      "WHERE owner_id = ?1 AND disconnected_at IS NULL ORDER BY id",
      {owner},
      [](const Row& r) -> Result<KsefAccountRow> {
        KsefAccountRow row;
        auto id = r.column_i64(0);
        if (!id) return fail(std::move(id.error()));
        auto nip = r.column_text(1);
        if (!nip) return fail(std::move(nip.error()));
        auto status_text = r.column_text(2);
        if (!status_text) return fail(std::move(status_text.error()));
        // One unknown status fails the whole list rather than dropping that account from it. A new
        // status therefore has to be added to the parser before it is written to the table.
        auto status = parse_ksef_account_status(*status_text);
        if (!status) return fail(std::move(status.error()));
        auto expires = r.column_text(3);
        if (!expires) return fail(std::move(expires.error()));
        return KsefAccountRow{*id, std::move(*nip), *status, std::move(*expires)};
      },
      Caching::Cached);
  if (!rows) return failed_in(std::move(rows.error()), "odczyt kont KSeF");
  return rows;
}

// Connects a new account or renews the one this owner has for the NIP. On a conflict the row keeps
// its id, so invoices stored under it still belong to the account. The offline certificate and the
// sync cursors are not in the update list: renewing a connected account keeps both, and after a
// disconnect, which clears only the certificate, synchronisation can go on from the saved cursors.
Result<std::int64_t> upsert_ksef_account(Connection& conn, std::int64_t owner, const NewKsefAccount& account) {
  constexpr std::string_view kContext = "zapis konta KSeF";
  // Protection first: a failure leaves nothing written.
  auto key = protect_secret(account.private_key, "klucza prywatnego");
  if (!key) return fail(std::move(key.error()));
  auto refresh = protect_secret(account.refresh_token, "refresh tokenu");
  if (!refresh) return fail(std::move(refresh.error()));
  auto access = protect_secret(account.access_token, "access tokenu");
  if (!access) return fail(std::move(access.error()));
  const Bytes der = to_bytes(account.certificate_der);
  // A single statement is atomic by itself, so no transaction is opened. RETURNING gives the id
  // for the insert and the conflict branch alike, hence a query for exactly one row.
  auto id = query_one_row(
      conn,
      "INSERT INTO ksef_credentials (owner_id, nip, certificate_der, certificate_serial, certificate_expires_at, "
      "private_key_encrypted, private_key_key_id, refresh_token_encrypted, refresh_token_expires_at, "
      "access_token_encrypted, access_token_expires_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'dpapi:v1', ?7, ?8, ?9, ?10) "
      "ON CONFLICT (owner_id, nip) DO UPDATE SET status = 'connected', disconnected_at = NULL, "
      "certificate_der = excluded.certificate_der, certificate_serial = excluded.certificate_serial, "
      "certificate_expires_at = excluded.certificate_expires_at, "
      "private_key_encrypted = excluded.private_key_encrypted, private_key_key_id = excluded.private_key_key_id, "
      "refresh_token_encrypted = excluded.refresh_token_encrypted, "
      "refresh_token_expires_at = excluded.refresh_token_expires_at, "
      "access_token_encrypted = excluded.access_token_encrypted, "
      "access_token_expires_at = excluded.access_token_expires_at RETURNING id",
      {owner, account.nip, der, account.certificate_serial, account.certificate_expires_at, *key, *refresh,
       account.refresh_token_expires_at, *access, account.access_token_expires_at},
      [](const Row& r) { return r.column_i64(0); });
  if (!id) return failed_in(std::move(id.error()), kContext);
  return *id;
}

// Takes the account before the owner, unlike most calls here. The certificate, its serial, its
// expiry and the protected key are replaced together, so a new certificate is not left beside an
// old key.
Result<bool> store_ksef_offline_certificate(Connection& conn, std::int64_t account_id, std::int64_t owner,
                                            const KsefOfflineCertificate& offline) {
  auto key = protect_secret(offline.private_key, "klucza certyfikatu Offline");
  if (!key) return fail(std::move(key.error()));
  const Bytes der = to_bytes(offline.certificate_der);
  auto updated = conn.execute(
      "UPDATE ksef_credentials SET offline_certificate_der = ?1, offline_certificate_serial = ?2, "
      "offline_certificate_expires_at = ?3, offline_private_key_encrypted = ?4, offline_private_key_key_id = 'dpapi:v1' "
      "WHERE id = ?5 AND owner_id = ?6",
      {der, offline.serial, offline.expires_at, *key, account_id, owner});
  if (!updated) return failed_in(std::move(updated.error()), "zapis certyfikatu KSeF Offline");
  // False means no row has this id and owner; the caller has to check it, as it is not reported as
  // an error.
  return *updated > 0;
}

// Counts invoices whose outcome is still open. Drafts are left out, since disconnect_ksef_account
// deletes them instead of being stopped by them.
Result<std::int64_t> count_unresolved_ksef_invoices(Connection& conn, std::int64_t owner, std::int64_t account_id) {
  auto count = query_one_row(
      conn,
      "SELECT count(*) FROM ksef_invoice WHERE owner_id = ?1 AND credential_id = ?2 "
      "AND status IN ('pending', 'processing')",
      {owner, account_id}, [](const Row& r) { return r.column_i64(0); });
  if (!count) return failed_in(std::move(count.error()), "liczba faktur nierozstrzygniętych w KSeF");
  return *count;
}

Status disconnect_ksef_account(Connection& conn, std::int64_t owner, std::int64_t account_id, std::string_view now) {
  // The lock is taken before the count. Otherwise an invoice could be issued between the count and
  // the update and be left waiting on an account whose keys are gone.
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return failed_in(std::move(tx.error()), "odłączenie konta KSeF");
  auto unresolved = count_unresolved_ksef_invoices(conn, owner, account_id);
  if (!unresolved) return fail(std::move(unresolved.error()));
  // A single pending or processing invoice refuses the disconnect, with nothing changed yet.
  if (*unresolved > 0) return fail(err::code_error(err::ksef_account_has_unsent));
  // The certificates, keys and tokens are removed, but the row and its NIP stay: stored invoices
  // refer to the row by id, and upsert_ksef_account finds it again by owner and NIP.
  auto blanked = conn.execute(
      "UPDATE ksef_credentials SET disconnected_at = ?3, certificate_der = x'', certificate_serial = NULL, "
      "private_key_encrypted = x'', private_key_key_id = '', offline_certificate_der = NULL, "
      "offline_certificate_serial = NULL, offline_certificate_expires_at = NULL, "
      "offline_private_key_encrypted = NULL, offline_private_key_key_id = NULL, refresh_token_encrypted = NULL, "
      "refresh_token_expires_at = NULL, access_token_encrypted = NULL, access_token_expires_at = NULL "
      "WHERE id = ?1 AND owner_id = ?2 AND disconnected_at IS NULL",
      {account_id, owner, now});
  if (!blanked) return failed_in(std::move(blanked.error()), "odłączenie konta KSeF");
  // Nothing matched: the id is unknown, belongs to another owner or is already disconnected.
  // Disconnecting twice therefore gives this error the second time.
  if (*blanked == 0) return fail(err::code_error(err::integration_unknown_account));
  // Deleted only after the account is known to have been disconnected by this call. Invoices with
  // any other status are kept.
  auto drafts = conn.execute(
      "DELETE FROM ksef_invoice WHERE owner_id = ?1 AND credential_id = ?2 AND status = 'draft'",
      {owner, account_id});
  if (!drafts) return failed_in(std::move(drafts.error()), "usunięcie szkiców odłączanego konta KSeF");
  if (auto ok = tx->commit(); !ok) return failed_in(std::move(ok.error()), "odłączenie konta KSeF");
  return {};
}

namespace {

std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// "odszyfrowanie <label>"; the secret store's own text is not kept.
Result<std::string> unprotect_secret(const Bytes& blob, std::string_view failure) {
  // The caller passes the complete failure text, while protect_secret builds its own from a label.
  auto plain = db_hooks().unprotect_blob(blob);
  if (!plain) return fail(AppError::fixed(std::string(failure)));
  return text_of(*plain);
}

}  // namespace

// Reads the certificates without the private keys, so it works even when the secret store cannot
// decrypt.
Result<std::vector<KsefCertificateRow>> load_ksef_certificates(Connection& conn, std::int64_t owner) {
  auto rows = query_row_list(
      conn,
      "SELECT id, nip, certificate_der, offline_certificate_der FROM ksef_credentials "
      "WHERE owner_id = ?1 AND disconnected_at IS NULL ORDER BY id",
      {owner},
      [](const Row& r) -> Result<KsefCertificateRow> {
        auto id = r.column_i64(0);
        if (!id) return fail(std::move(id.error()));
        auto nip = r.column_text(1);
        if (!nip) return fail(std::move(nip.error()));
        auto der = r.column_optional_bytes(2);
        if (!der) return fail(std::move(der.error()));
        auto offline = r.column_optional_bytes(3);
        if (!offline) return fail(std::move(offline.error()));
        // A NULL main certificate becomes an empty string, whereas a missing offline certificate
        // stays absent, so the caller can tell whether there is one.
        KsefCertificateRow row{*id, std::move(*nip), text_of(der->value_or(Bytes{})), std::nullopt};
        if (*offline) row.offline_certificate_der = text_of(**offline);
        return row;
      },
      Caching::Cached);
  if (!rows) return failed_in(std::move(rows.error()), "odczyt certyfikatów KSeF");
  return rows;
}

// Account first, then owner. Returns nothing for an account that is not connected, and an error
// when a key it needs cannot be decrypted, so a backup is not made with a key silently left out.
Result<std::optional<KsefBackupMaterial>> load_ksef_backup_material(Connection& conn, std::int64_t account_id,
                                                                    std::int64_t owner) {
  // Carries the keys still encrypted out of the row reader; they are decrypted below, once the
  // query is done.
  struct Stored {
    std::string nip;
    Bytes certificate, key;
    std::optional<Bytes> offline_certificate, offline_key;
  };
  auto row = query_optional_row(
      conn,
      "SELECT nip, certificate_der, private_key_encrypted, offline_certificate_der, offline_private_key_encrypted "
      "FROM ksef_credentials WHERE id = ?1 AND owner_id = ?2 AND disconnected_at IS NULL",
      {account_id, owner},
      [](const Row& r) -> Result<Stored> {
        Stored s;
        auto nip = r.column_text(0);
        if (!nip) return fail(std::move(nip.error()));
        s.nip = std::move(*nip);
        auto cert = r.column_optional_bytes(1);
        if (!cert) return fail(std::move(cert.error()));
        auto key = r.column_optional_bytes(2);
        if (!key) return fail(std::move(key.error()));
        auto offline_cert = r.column_optional_bytes(3);
        if (!offline_cert) return fail(std::move(offline_cert.error()));
        auto offline_key = r.column_optional_bytes(4);
        if (!offline_key) return fail(std::move(offline_key.error()));
        s.certificate = cert->value_or(Bytes{});
        s.key = key->value_or(Bytes{});
        s.offline_certificate = std::move(*offline_cert);
        s.offline_key = std::move(*offline_key);
        return s;
      });
  if (!row) return failed_in(std::move(row.error()), "odczyt certyfikatów KSeF do kopii");
  if (!*row) return std::optional<KsefBackupMaterial>();
  auto& stored = **row;
  // The main key is required: if it cannot be decrypted the call ends here, before the offline
  // pair is looked at.
  auto key = unprotect_secret(stored.key, "odszyfrowanie klucza prywatnego KSeF");
  if (!key) return fail(std::move(key.error()));
  KsefBackupMaterial material{stored.nip, text_of(stored.certificate), std::move(*key), std::nullopt};
  // Both halves must be present for the pair to be included. With only one stored, the material is
  // returned without an offline part and no error is raised, the same rule
  // load_ksef_offline_credentials follows.
  if (stored.offline_certificate && stored.offline_key) {
    auto offline_key = unprotect_secret(*stored.offline_key, "odszyfrowanie klucza certyfikatu KSeF Offline");
    if (!offline_key) return fail(std::move(offline_key.error()));
    material.offline = KsefBackupMaterial::Offline{text_of(*stored.offline_certificate), std::move(*offline_key)};
  }
  return std::optional<KsefBackupMaterial>(std::move(material));
}

}  // namespace vestrano::db::invoices
