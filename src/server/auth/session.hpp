#pragma once
// The stored session of the vendor server: four rows of app_settings, the
// owner row, and the save and emptying of the session on one connection.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_error.hpp"
#include "server/store.hpp"

namespace vestrano::server {

inline constexpr std::string_view kAccessTokenKey = "srv_access_token";
inline constexpr std::string_view kRefreshTokenKey = "srv_refresh_token";
inline constexpr std::string_view kOwnerIdKey = "srv_owner_id";
inline constexpr std::string_view kPhonePendingKey = "srv_phone_pending";

// The statements of the session on one pooled connection.
class SessionConnection {
 public:
  virtual ~SessionConnection() = default;
  // "BEGIN IMMEDIATE", "COMMIT" or "ROLLBACK".
  virtual Status execute(std::string_view statement) = 0;
  virtual bool in_transaction() = 0;
  // The value, or none when the row is missing, empty or the read fails.
  virtual std::optional<std::string> read_app_setting(std::string_view key) = 0;
  virtual Status write_app_setting(std::string_view key, std::string_view value) = 0;
  // Inserts the owner row, or updates its e-mail (kept when none is given).
  virtual Status upsert_owner_row(std::int32_t owner_id, const std::optional<std::string>& email) = 0;
  // The owner's consent to error reports; a failed read gives none.
  virtual std::optional<bool> load_error_reports_enabled(std::int32_t owner_id) = 0;
};

// The secret store and the error-report user, as the session uses them.
struct SessionServices {
  std::function<std::string(std::string_view)> encode_secret;  // "dpapi:v1:..." or "" on failure
  std::function<std::string(std::string_view)> decode_secret;
  std::function<void(std::int32_t)> set_report_user;
  std::function<void()> clear_report_user;
  std::function<void(bool)> apply_error_reports_enabled;
};

// A database failure of the session: the "[db] " line and "err_local_database".
AppError report_session_db_error(std::string_view tag, const AppError& failure);

std::optional<std::int32_t> parse_owner_id(std::string_view text);
std::optional<std::int32_t> owner_id_from_access_token(std::string_view token);

std::optional<std::string> read_protected_app_setting(SessionConnection& conn, const SessionServices& services,
                                                      std::string_view key);
std::optional<std::int32_t> load_current_owner_id(SessionConnection& conn);
bool has_stored_refresh_token(SessionConnection& conn, const SessionServices& services);
std::pair<bool, std::optional<std::int32_t>> read_logged_in_owner(SessionConnection& conn,
                                                                  const SessionServices& services);

// Saves a signed-in seller's session in one immediate transaction. A failed
// write of any key rolls everything back.
Result<CurrentUser> save_stored_session_on(SessionConnection& conn, const SessionServices& services,
                                           std::optional<std::string> email, std::string_view access_token,
                                           std::string_view refresh_token, bool requires_phone_verification);

// Empties the four session keys in one immediate transaction and clears the
// user of error reports. A failed write rolls back and is reported.
Status overwrite_session_keys(SessionConnection& conn, const SessionServices& services);

}  // namespace vestrano::server
