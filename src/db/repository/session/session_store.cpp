#include "db/repository/session/session_store.hpp"

#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "core/held_secrets.hpp"
#include "core/unicode_text.hpp"
#include "db/hooks.hpp"
#include "db/repository/settings/settings_store.hpp"

namespace vestrano::db::session {

namespace {

constexpr std::string_view kAccessKey = "srv_access_token";
constexpr std::string_view kRefreshKey = "srv_refresh_token";
constexpr std::string_view kOwnerKey = "srv_owner_id";
constexpr std::string_view kPhonePendingKey = "srv_phone_pending";

std::unexpected<std::string> code(std::string_view c) { return std::unexpected(std::string(c)); }

// The masking holds each credential of this store from the moment the program
// has it in hand until it is cleared (core/held_secrets.hpp), under these
// holders' names: the session's keys, an account's token, a KSeF session's.
std::string session_holder(std::string_view key) { return fmt::format("session/{}", key); }
std::string account_holder(std::int32_t owner, std::int64_t account) {
  return fmt::format("account/{}/{}", owner, account);
}
std::string ksef_holder(std::int64_t credential, std::string_view which) {
  return fmt::format("ksef/{}/{}", credential, which);
}

// A session key's plain value; a missing, empty or undecodable value is none.
std::optional<std::string> read_secret_setting(Connection& conn, std::string_view key) {
  auto stored = read_app_setting(conn, key);
  if (!stored) return std::nullopt;
  auto plain = db_hooks().decode_secret(*stored);
  hold_secret(session_holder(key), plain);  // an empty value releases the holder
  if (plain.empty()) return std::nullopt;
  return plain;
}

// "[auth] <what>: <error>" on the error output and a journal record.
void log_auth_failure(std::string_view what, const AppError& error) {
  const auto& h = db_hooks();
  h.print_error_line("[auth] " + std::string(what) + ": " + error.full_text());
  h.journal_error("auth", std::string(what) + ": " + error.full_text());
}

}  // namespace

// The vendor-server session -----------------------------------------------

bool has_usable_refresh_token(Connection& conn) { return read_secret_setting(conn, kRefreshKey).has_value(); }

bool phone_verification_pending(Connection& conn) { return read_app_setting(conn, kPhonePendingKey) == "1"; }

Result<bool> load_error_reports_enabled(Connection& conn, std::int32_t owner) {
  return settings::load_error_reports_enabled(conn, owner);
}

JobResult<std::optional<std::string>> load_session_access_token(const Db& db) {
  return with_pooled_connection(db, "session", [](Connection& c) -> JobResult<std::optional<std::string>> {
    return read_secret_setting(c, kAccessKey);
  });
}

JobResult<std::optional<std::string>> load_session_refresh_token(const Db& db) {
  return with_pooled_connection(db, "session", [](Connection& c) -> JobResult<std::optional<std::string>> {
    return read_secret_setting(c, kRefreshKey);
  });
}

JobResult<std::optional<std::int32_t>> read_session_owner_id(const Db& db) {
  return with_pooled_connection(db, "session", [](Connection& c) -> JobResult<std::optional<std::int32_t>> {
    return load_current_owner_id32(c);
  });
}

JobResult<std::int32_t> require_session_owner_id(const Db& db) {
  auto owner = read_session_owner_id(db);
  if (!owner) return std::unexpected(std::move(owner.error()));
  if (!*owner) return code(err::server_unauthorized);
  return **owner;
}

Status overwrite_session_keys(Connection& conn) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()));
  for (auto key : {kAccessKey, kRefreshKey, kOwnerKey, kPhonePendingKey})
    if (auto ok = write_app_setting(conn, key, ""); !ok) return ok;  // the guard rolls back
  if (auto ok = tx->commit(); !ok) return ok;
  // Signed out: nobody's session, account or KSeF token is in use any more.
  for (std::string_view holders : {"session/", "account/", "ksef/"}) release_secrets_under(holders);
  return {};
}

namespace {
JobResult<void> clear_session_on(Connection& conn) {
  auto ok = overwrite_session_keys(conn);
  db_hooks().clear_report_user();
  if (!ok) {
    log_auth_failure("czyszczenie sesji", ok.error());
    return code(err::local_database);
  }
  return {};
}
}  // namespace

JobResult<TakenRefreshToken> take_session_refresh_token(const Db& db) {
  return with_pooled_connection(db, "session", [](Connection& c) -> JobResult<TakenRefreshToken> {
    TakenRefreshToken taken;
    taken.refresh_token = read_secret_setting(c, kRefreshKey);
    taken.cleared = clear_session_on(c);
    return taken;
  });
}

JobResult<std::optional<std::string>> take_refresh_token_and_clear_session(const Db& db) {
  auto taken = take_session_refresh_token(db);
  if (!taken) return std::unexpected(std::move(taken.error()));
  if (!taken->cleared) return std::unexpected(std::move(taken->cleared.error()));
  return std::move(taken->refresh_token);
}

JobResult<void> save_signed_in_session(const Db& db, std::int32_t owner, const std::optional<std::string>& email,
                                       std::string_view access_token, std::string_view refresh_token,
                                       bool requires_phone_verification) {
  return with_pooled_connection(db, "session", [&](Connection& c) -> JobResult<void> {
    // Encrypt first: a token that cannot be protected is not stored at all,
    // and a session without its tokens is no session.
    auto unprotected = [](const AppError& cause) {
      return std::unexpected(report_db_error(
          "session/save", AppError::message("nie udało się zaszyfrować tokenów sesji")
                              .caused_by(ErrorKind::Crypto, cause.full_text())));
    };
    hold_secret(session_holder(kAccessKey), access_token);
    hold_secret(session_holder(kRefreshKey), refresh_token);
    auto access = db_hooks().encode_secret(access_token);
    if (!access) return unprotected(access.error());
    auto refresh = db_hooks().encode_secret(refresh_token);
    if (!refresh) return unprotected(refresh.error());
    auto tx = ImmediateTransaction::begin(c);
    if (!tx) return std::unexpected(report_db_error("session/save", tx.error()));
    auto row = c.execute(
        "INSERT INTO vestrano_accounts (id, email) VALUES (?1, ?2) "
        "ON CONFLICT(id) DO UPDATE SET email = COALESCE(excluded.email, vestrano_accounts.email)",
        {Param(owner), Param(email)});
    if (!row) return std::unexpected(report_db_error("vestrano_accounts", row.error()));
    const std::string owner_text = std::to_string(owner);
    const std::pair<std::string_view, std::string_view> writes[] = {
        {kAccessKey, *access},
        {kRefreshKey, *refresh},
        {kOwnerKey, owner_text},
        {kPhonePendingKey, requires_phone_verification ? "1" : ""},
    };
    for (const auto& [key, value] : writes)
      if (auto ok = write_app_setting(c, key, value); !ok)
        return std::unexpected(report_db_error("session/save", std::move(ok.error()).context(std::string(key))));
    if (auto ok = tx->commit(); !ok) return std::unexpected(report_db_error("session/save", ok.error()));
    return {};
  });
}

JobResult<void> store_owner_email(const Db& db, std::int32_t owner, std::string_view email) {
  return with_pooled_connection(db, "session", [&](Connection& c) -> JobResult<void> {
    // The profile that brought the e-mail is answered anyway.
    (void)c.execute("UPDATE vestrano_accounts SET email = ?2 WHERE id = ?1", {Param(owner), Param(email)});
    return {};
  });
}

JobResult<void> clear_stored_session(const Db& db) {
  return with_pooled_connection(db, "session", [](Connection& c) { return clear_session_on(c); });
}

JobResult<void> clear_phone_pending(const Db& db) {
  return with_pooled_connection(db, "session", [](Connection& c) -> JobResult<void> {
    // The phone is already verified at the server; a mark left behind only
    // shows the verification prompt again, so the write's outcome is not
    // looked at.
    (void)write_app_setting(c, kPhonePendingKey, "");
    return {};
  });
}

JobResult<void> save_refreshed_session_tokens(const Db& db, std::string_view access_token,
                                              std::optional<std::string_view> refresh_token) {
  // Held whether or not the write succeeds: the vendor client keeps them.
  hold_secret(session_holder(kAccessKey), access_token);
  if (refresh_token) hold_secret(session_holder(kRefreshKey), *refresh_token);
  return with_pooled_connection(db, "session", [&](Connection& c) -> JobResult<void> {
    auto write = [&]() -> Status {
      // Encrypt first: nothing is written unless both values are ready.
      std::optional<std::string> refresh_stored;
      if (refresh_token) {
        auto encoded = db_hooks().encode_secret(*refresh_token);
        if (!encoded) return fail(std::move(encoded.error()));
        refresh_stored = std::move(*encoded);
      }
      auto access_stored = db_hooks().encode_secret(access_token);
      if (!access_stored) return fail(std::move(access_stored.error()));
      auto tx = ImmediateTransaction::begin(c);
      if (!tx) return fail(std::move(tx.error()));
      if (refresh_stored)
        if (auto ok = write_app_setting(c, kRefreshKey, *refresh_stored); !ok) return ok;
      if (auto ok = write_app_setting(c, kAccessKey, *access_stored); !ok) return ok;
      return tx->commit();
    };
    if (auto ok = write(); !ok) {
      // The server has already rotated the tokens: the vendor client keeps
      // them in memory, and the lost write is reported, not only journaled.
      const std::string what = "zapis odświeżonych tokenów";
      db_hooks().print_error_line("[auth] " + what + ": " + ok.error().full_text());
      db_hooks().record_error("auth", what + ": " + ok.error().full_text(), ok.error().text());
      return code(err::local_database);
    }
    return {};
  });
}

// Marketplace access tokens -----------------------------------------------

namespace {

// The platform of the owner's connected account; none is "err_integration_unknown_account".
JobResult<std::string> connected_account_platform(Connection& c, std::int32_t owner,
                                                  std::int64_t account_id) {
  auto platform = query_optional_row(
      c, "SELECT platform FROM accounts WHERE id = ?1 AND owner_id = ?2 AND disconnected_at IS NULL",
      {account_id, owner}, [](const Row& r) { return r.column_text(0); },
      Caching::Cached);  // before every marketplace request
  if (!platform) return std::unexpected(report_db_error("integrations/platform", platform.error()));
  if (!*platform) return code(err::integration_unknown_account);
  return std::move(**platform);
}

JobResult<std::optional<std::string>> usable_cached_token(Connection& c, std::int32_t owner,
                                                          std::int64_t account_id) {
  struct Cached {
    std::optional<std::string> token, expires_at;
  };
  auto row = query_optional_row(c, "SELECT access_token, token_expires_at FROM accounts WHERE id = ?1 AND owner_id = ?2",
                                {account_id, owner}, [](const Row& r) -> Result<Cached> {
                                  auto token = r.column_optional_text(0);
                                  if (!token) return fail(token.error());
                                  auto expires = r.column_optional_text(1);
                                  if (!expires) return fail(expires.error());
                                  return Cached{std::move(*token), std::move(*expires)};
                                },
                                Caching::Cached);
  if (!row) return std::unexpected(report_db_error("integrations/access_token", row.error()));
  const std::string holder = account_holder(owner, account_id);
  if (!*row || !(*row)->token || !cached_token_usable((*row)->expires_at, now_utc())) {
    release_secret(holder);
    return std::optional<std::string>();
  }
  auto plain = db_hooks().decode_secret(*(*row)->token);
  hold_secret(holder, plain);
  if (plain.empty()) return std::optional<std::string>();
  return std::optional<std::string>(std::move(plain));
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

bool cached_token_usable(const std::optional<std::string>& expires_at, UtcTime now) {
  if (!expires_at) return true;
  auto expiry = parse_rfc3339(*expires_at);
  return expiry && *expiry > now + std::chrono::seconds(60);
}

JobResult<std::optional<std::string>> load_integration_token_for_account(const Db& db, std::int32_t owner,
                                                                         std::int64_t account_id) {
  return with_pooled_connection(db, "session", [&](Connection& c) -> JobResult<std::optional<std::string>> {
    auto platform = connected_account_platform(c, owner, account_id);
    if (!platform) return std::unexpected(std::move(platform.error()));
    return usable_cached_token(c, owner, account_id);
  });
}

JobResult<std::optional<std::string>> load_cached_integration_token(const Db& db, std::int32_t owner,
                                                                    std::int64_t account_id) {
  return with_pooled_connection(db, "session", [&](Connection& c) { return usable_cached_token(c, owner, account_id); });
}

JobResult<std::int64_t> load_account_integration_id(const Db& db, std::int32_t owner,
                                                    std::int64_t account_id) {
  return with_pooled_connection(db, "session", [&](Connection& c) -> JobResult<std::int64_t> {
    auto id = query_optional_row(
        c, "SELECT integration_id FROM accounts WHERE id = ?1 AND owner_id = ?2 AND disconnected_at IS NULL",
        {account_id, owner}, [](const Row& r) { return r.column_i64(0); });
    if (!id) return std::unexpected(report_db_error("integrations/integration_id", id.error()));
    if (!*id) return code(err::integration_unknown_account);
    return **id;
  });
}

JobResult<void> store_integration_access_token(const Db& db, std::int32_t owner, std::int64_t account_id,
                                               const IntegrationTokenPackage& package) {
  // The token has arrived: held whatever becomes of it here.
  hold_secret(account_holder(owner, account_id), package.access_token);
  return with_pooled_connection(db, "session", [&](Connection& c) -> JobResult<void> {
    auto platform = connected_account_platform(c, owner, account_id);
    if (!platform) return std::unexpected(std::move(platform.error()));
    if (*platform == "eurohermes") {
      const auto& token = package.access_token;
      bool expires_text = package.claims.is_object() && package.claims.contains("expiresAt") &&
                          package.claims["expiresAt"].is_string();
      bool trimmed = token.empty() || (!is_space(token.front()) && !is_space(token.back()));
      if (!expires_text || !trimmed) {
        // The program's own words: a field named like a credential, no secret after it.
        db_hooks().print_error_line_of({"[integrations] eurohermes credentials: niepoprawna paczka tokenu"});
        return code(err::integration_token);
      }
    }
    auto stored = db_hooks().encode_secret(package.access_token);
    if (!stored) return std::unexpected(report_db_error("integrations/store_token", stored.error()));
    auto r = c.execute("UPDATE accounts SET access_token = ?1, token_expires_at = ?2 WHERE id = ?3 AND owner_id = ?4",
                       {*stored, package.expires_at, account_id, owner});
    if (!r) return std::unexpected(report_db_error("integrations/store_token", r.error()));
    return {};
  });
}

JobResult<void> mark_integration_disconnected(const Db& db, std::int32_t owner, std::int64_t integration_id) {
  return with_pooled_connection(db, "session", [&](Connection& c) -> JobResult<void> {
    auto now = format_rfc3339(now_utc());
    auto accounts = query_row_list(c, "SELECT id FROM accounts WHERE owner_id = ?1 AND integration_id = ?2",
                                   {owner, integration_id}, [](const Row& row) { return row.column_i64(0); });
    if (!accounts) return std::unexpected(report_db_error("integrations/mark_disconnected", accounts.error()));
    auto r = c.execute(
        "UPDATE accounts SET access_token = NULL, token_expires_at = NULL, "
        "disconnected_at = coalesce(disconnected_at, ?3) WHERE owner_id = ?1 AND integration_id = ?2",
        {owner, integration_id, now});
    if (!r) return std::unexpected(report_db_error("integrations/mark_disconnected", r.error()));
    for (std::int64_t account : *accounts) release_secret(account_holder(owner, account));
    return {};
  });
}

JobResult<void> clear_cached_integration_token(const Db& db, std::int32_t owner, std::int64_t account_id) {
  return with_pooled_connection(db, "session", [&](Connection& c) -> JobResult<void> {
    auto r = c.execute("UPDATE accounts SET access_token = NULL, token_expires_at = NULL WHERE id = ?1 AND owner_id = ?2",
                       {account_id, owner});
    if (!r) return std::unexpected(report_db_error("integrations/clear_token", r.error()));
    release_secret(account_holder(owner, account_id));
    return {};
  });
}

// KSeF sessions and keys ------------------------------------------------

namespace {

// The work on the owner's rows; a failure of the work is reported under
// "ksef/session" with its full text.
template <class T, class F>
JobResult<T> with_ksef_owner(const Db& db, std::int64_t owner, F&& work) {
  return with_pooled_connection(db, "session", [&](Connection& c) -> JobResult<T> {
    Result<T> value = work(c, owner);
    if (!value) return std::unexpected(report_db_error("ksef/session", AppError::message(value.error().full_text())));
    return std::move(*value);
  });
}

// A stored token (`label` "access tokenu" or "refresh tokenu"): the secret
// store's own text is not kept, nor anything of the token.
Result<std::optional<std::string>> decrypt_text(const std::optional<Bytes>& blob, std::string_view label) {
  if (!blob) return std::optional<std::string>();
  auto plain = db_hooks().unprotect_blob(*blob);
  if (!plain) return fail(AppError::fixed(fmt::format("odszyfrowanie {} KSeF", label)));
  std::string text(plain->begin(), plain->end());
  if (platforms::utf8_lossy(text) != text)
    return fail(AppError::failure(ErrorKind::Other, "niepoprawny ciąg UTF-8")
                    .context(fmt::format("{} KSeF nie jest tekstem", label)));
  return std::optional<std::string>(std::move(text));
}

Result<Bytes> encrypt_text(std::string_view text, std::string_view label) {
  auto blob = db_hooks().protect_blob(text);
  if (!blob) return fail(AppError::fixed(fmt::format("szyfrowanie {} KSeF", label)));
  return std::move(*blob);
}

AppError step_failure(std::string_view step, AppError cause) {
  return std::move(cause).context(std::string(step));
}

}  // namespace

JobResult<std::optional<StoredKsefSession>> load_ksef_session(const Db& db, std::int64_t owner,
                                                              std::int64_t credential_id) {
  return with_ksef_owner<std::optional<StoredKsefSession>>(
      db, owner, [&](Connection& c, std::int64_t owner) -> Result<std::optional<StoredKsefSession>> {
        struct Raw {
          std::string status;
          std::optional<Bytes> access;
          std::optional<std::string> access_expires;
          std::optional<Bytes> refresh;
          std::optional<std::string> refresh_expires;
        };
        auto row = query_optional_row(
            c,
            "SELECT status, access_token_encrypted, access_token_expires_at, refresh_token_encrypted, "
            "refresh_token_expires_at FROM ksef_credentials "
            "WHERE id = ?1 AND owner_id = ?2 AND disconnected_at IS NULL",
            {credential_id, owner}, [](const Row& r) -> Result<Raw> {
              Raw raw;
              auto status = r.column_text(0);
              if (!status) return fail(status.error());
              raw.status = std::move(*status);
              auto a = r.column_optional_bytes(1);
              if (!a) return fail(a.error());
              auto ae = r.column_optional_text(2);
              if (!ae) return fail(ae.error());
              auto f = r.column_optional_bytes(3);
              if (!f) return fail(f.error());
              auto fe = r.column_optional_text(4);
              if (!fe) return fail(fe.error());
              raw.access = std::move(*a);
              raw.access_expires = std::move(*ae);
              raw.refresh = std::move(*f);
              raw.refresh_expires = std::move(*fe);
              return raw;
            });
        if (!row) return fail(step_failure("odczyt sesji KSeF", std::move(row.error())));
        if (!*row) return std::optional<StoredKsefSession>();
        auto access = decrypt_text((*row)->access, "access tokenu");
        if (!access) return fail(std::move(access.error()));
        auto refresh = decrypt_text((*row)->refresh, "refresh tokenu");
        if (!refresh) return fail(std::move(refresh.error()));
        hold_ksef_session_tokens(credential_id, access->value_or(""), refresh->value_or(""));
        return std::optional<StoredKsefSession>(StoredKsefSession{
            std::move((*row)->status), std::move(*access), std::move((*row)->access_expires),
            std::move(*refresh), std::move((*row)->refresh_expires)});
      });
}

JobResult<std::optional<KsefSigningMaterial>> load_ksef_credentials(const Db& db, std::int64_t owner,
                                                                    std::int64_t credential_id) {
  return with_ksef_owner<std::optional<KsefSigningMaterial>>(
      db, owner, [&](Connection& c, std::int64_t owner) -> Result<std::optional<KsefSigningMaterial>> {
        auto row = query_optional_row(
            c,
            "SELECT nip, certificate_der, private_key_encrypted FROM ksef_credentials "
            "WHERE id = ?1 AND owner_id = ?2 AND disconnected_at IS NULL",
            {credential_id, owner}, [](const Row& r) -> Result<KsefSigningMaterial> {
              auto nip = r.column_text(0);
              if (!nip) return fail(nip.error());
              auto cert = r.column_optional_bytes(1);
              if (!cert) return fail(cert.error());
              auto key = r.column_optional_bytes(2);
              if (!key) return fail(key.error());
              return KsefSigningMaterial{std::move(*nip), cert->value_or(Bytes{}), key->value_or(Bytes{})};
            });
        if (!row) return fail(step_failure("odczyt certyfikatu i klucza KSeF", std::move(row.error())));
        if (!*row) return std::optional<KsefSigningMaterial>();
        auto key = db_hooks().unprotect_blob((*row)->private_key);
        if (!key) return fail(AppError::fixed("odszyfrowanie klucza prywatnego KSeF"));
        (*row)->private_key = std::move(*key);
        return std::move(*row);
      });
}

void hold_ksef_session_tokens(std::int64_t credential_id, std::string_view access_token,
                              std::string_view refresh_token) {
  hold_secret(ksef_holder(credential_id, "access"), access_token);
  hold_secret(ksef_holder(credential_id, "refresh"), refresh_token);
}

JobResult<bool> save_ksef_session_tokens(const Db& db, std::int64_t owner, std::int64_t credential_id,
                                         const KsefTokenPair& tokens) {
  hold_ksef_session_tokens(credential_id, tokens.access_token, tokens.refresh_token);
  return with_ksef_owner<bool>(db, owner, [&](Connection& c, std::int64_t owner) -> Result<bool> {
    auto access = encrypt_text(tokens.access_token, "access tokenu");
    if (!access) return fail(std::move(access.error()));
    auto refresh = encrypt_text(tokens.refresh_token, "refresh tokenu");
    if (!refresh) return fail(std::move(refresh.error()));
    auto w = c.execute(
        "UPDATE ksef_credentials SET access_token_encrypted = ?1, access_token_expires_at = ?2, "
        "refresh_token_encrypted = ?3, refresh_token_expires_at = ?4 WHERE id = ?5 AND owner_id = ?6",
        {*access, tokens.access_token_expires_at, *refresh, tokens.refresh_token_expires_at, credential_id, owner});
    if (!w) return fail(step_failure("zapis sesji KSeF", std::move(w.error())));
    return *w > 0;
  });
}

JobResult<bool> save_ksef_access_token(const Db& db, std::int64_t owner, std::int64_t credential_id,
                                       std::string_view access_token, std::string_view expires_at) {
  hold_secret(ksef_holder(credential_id, "access"), access_token);
  return with_ksef_owner<bool>(db, owner, [&](Connection& c, std::int64_t owner) -> Result<bool> {
    auto access = encrypt_text(access_token, "access tokenu");
    if (!access) return fail(std::move(access.error()));
    auto w = c.execute(
        "UPDATE ksef_credentials SET access_token_encrypted = ?1, access_token_expires_at = ?2 "
        "WHERE id = ?3 AND owner_id = ?4",
        {*access, expires_at, credential_id, owner});
    if (!w) return fail(step_failure("zapis access tokenu KSeF", std::move(w.error())));
    return *w > 0;
  });
}

JobResult<void> mark_ksef_session_rejected(const Db& db, std::int64_t owner, std::int64_t credential_id) {
  auto r = with_ksef_owner<bool>(db, owner, [&](Connection& c, std::int64_t owner) -> Result<bool> {
    auto w = c.execute(
        "UPDATE ksef_credentials SET status = 'error', access_token_encrypted = NULL, "
        "access_token_expires_at = NULL, refresh_token_encrypted = NULL, refresh_token_expires_at = NULL "
        "WHERE id = ?1 AND owner_id = ?2",
        {credential_id, owner});
    if (!w) return fail(step_failure("zapis odrzuconej sesji KSeF", std::move(w.error())));
    return true;
  });
  if (!r) return std::unexpected(std::move(r.error()));
  release_secrets_under(ksef_holder(credential_id, ""));
  return {};
}

}  // namespace vestrano::db::session
