#pragma once
// The stored credentials: the vendor-server session in app_settings, the
// marketplace token of each account, and the KSeF session and keys. Each
// operation checks out its own pooled connection (callers run it on the
// blocking pool).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/time.hpp"
#include "db/jobs.hpp"
#include "db/pool.hpp"

namespace vestrano::db::session {

// The vendor-server session -----------------------------------------------

// On a connection the caller holds: whether a refresh token is stored that
// decodes to a non-empty text, and whether a phone verification is pending
// (the key holds exactly "1").
bool has_usable_refresh_token(Connection& conn);
bool phone_verification_pending(Connection& conn);
// The owner's consent to error reports: no row, or any value but "0", is
// consent.
Result<bool> load_error_reports_enabled(Connection& conn, std::int32_t owner);

JobResult<std::optional<std::string>> load_session_access_token(const Db& db);
JobResult<std::optional<std::string>> load_session_refresh_token(const Db& db);
JobResult<std::optional<std::int32_t>> read_session_owner_id(const Db& db);
// No signed-in owner: "err_server_unauthorized".
JobResult<std::int32_t> require_session_owner_id(const Db& db);
// Sign-out: the stored refresh token, then the session cleared as by
// clear_stored_session. Fails only when no connection frees up; a failed
// clearing is in `cleared` (the token stays on disk, but the caller still has
// it to revoke).
struct TakenRefreshToken {
  std::optional<std::string> refresh_token;
  JobResult<void> cleared;
};
JobResult<TakenRefreshToken> take_session_refresh_token(const Db& db);
// The same, with a failed clearing as the error.
JobResult<std::optional<std::string>> take_refresh_token_and_clear_session(const Db& db);
// A signed-in seller's session: the owner row (its e-mail kept when none is
// given) and the four keys, in one immediate transaction once both tokens are
// encrypted. A failure writes nothing, is reported and gives
// "err_local_database".
JobResult<void> save_signed_in_session(const Db& db, std::int32_t owner, const std::optional<std::string>& email,
                                       std::string_view access_token, std::string_view refresh_token,
                                       bool requires_phone_verification);
// The e-mail of the owner row; a failed write is ignored (the profile that
// brought it is answered anyway).
JobResult<void> store_owner_email(const Db& db, std::int32_t owner, std::string_view email);
// Both tokens in one immediate transaction; any failure rolls back, is logged
// and returned.
JobResult<void> save_refreshed_session_tokens(const Db& db, std::string_view access_token,
                                              std::optional<std::string_view> refresh_token);
// The four session keys emptied in one immediate transaction; the error-report
// user cleared. A failed write rolls back and gives "err_local_database".
JobResult<void> clear_stored_session(const Db& db);
JobResult<void> clear_phone_pending(const Db& db);

// On a connection the caller holds: the four keys emptied (checked writes).
Status overwrite_session_keys(Connection& conn);

// Marketplace access tokens -----------------------------------------------

struct IntegrationTokenPackage {
  std::string access_token;
  nlohmann::json claims;                  // a JSON object
  std::optional<std::string> expires_at;  // the claim "expiresAt"
};

// The account must be a connected account of the owner, then its usable
// cached token.
JobResult<std::optional<std::string>> load_integration_token_for_account(const Db& db, std::int32_t owner,
                                                                         std::int64_t account_id);
JobResult<std::optional<std::string>> load_cached_integration_token(const Db& db, std::int32_t owner,
                                                                    std::int64_t account_id);
JobResult<std::int64_t> load_account_integration_id(const Db& db, std::int32_t owner,
                                                    std::int64_t account_id);
JobResult<void> store_integration_access_token(const Db& db, std::int32_t owner, std::int64_t account_id,
                                               const IntegrationTokenPackage& package);
JobResult<void> mark_integration_disconnected(const Db& db, std::int32_t owner,
                                              std::int64_t integration_id);
// Forgets the account's cached token, so that its next request fetches a new one.
JobResult<void> clear_cached_integration_token(const Db& db, std::int32_t owner, std::int64_t account_id);

// Whether a cached token may still be used at `now`: no expiry, or an RFC 3339
// expiry strictly later than now plus 60 seconds.
bool cached_token_usable(const std::optional<std::string>& expires_at, UtcTime now);

// KSeF sessions and keys ------------------------------------------------

struct StoredKsefSession {
  std::string status;
  std::optional<std::string> access_token;
  std::optional<std::string> access_token_expires_at;
  std::optional<std::string> refresh_token;
  std::optional<std::string> refresh_token_expires_at;
};

struct KsefSigningMaterial {
  std::string nip;
  Bytes certificate_der;
  Bytes private_key;
};

struct KsefTokenPair {
  std::string access_token;
  std::string access_token_expires_at;
  std::string refresh_token;
  std::string refresh_token_expires_at;
};

// A credential's session belongs to the owner whose work uses it (the
// seller whose press or run it is, read when that work began): a token KSeF
// hands out while another seller signs in is still that owner's, and is
// written to that owner's row.
JobResult<std::optional<StoredKsefSession>> load_ksef_session(const Db& db, std::int64_t owner,
                                                              std::int64_t credential_id);
JobResult<std::optional<KsefSigningMaterial>> load_ksef_credentials(const Db& db, std::int64_t owner,
                                                                    std::int64_t credential_id);
// The two saves give whether a row of the owner was changed.
JobResult<bool> save_ksef_session_tokens(const Db& db, std::int64_t owner, std::int64_t credential_id,
                                         const KsefTokenPair& tokens);
JobResult<bool> save_ksef_access_token(const Db& db, std::int64_t owner, std::int64_t credential_id,
                                       std::string_view access_token, std::string_view expires_at);
JobResult<void> mark_ksef_session_rejected(const Db& db, std::int64_t owner, std::int64_t credential_id);
// The session tokens of a credential stored by other means (a connect's
// first save), held for the masking as the loads and saves above hold them
// (core/held_secrets.hpp) until the session is rejected or the owner signs out.
void hold_ksef_session_tokens(std::int64_t credential_id, std::string_view access_token,
                              std::string_view refresh_token);

}  // namespace vestrano::db::session
