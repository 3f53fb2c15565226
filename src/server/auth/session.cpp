/*
 * Turns a vendor access token into an owner id and keeps the sign-in state in the local database.
 * Saving reads the owner from the token first, then writes the owner row and all session settings
 * in one transaction, and touches the error-report hooks only after the commit. Reading goes the
 * other way: the owner id is parsed from its row, and the refresh token counts only if it can be
 * decoded. Emptying writes blank values over the same keys, which the readers then see as no
 * session.
 */
#include "server/auth/session.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/base64.hpp"
#include "core/error_codes.hpp"
#include "core/integer.hpp"

namespace vestrano::server {

// The full failure text goes only to stderr, under a tag that names the step. The caller gets the
// general database code, so no SQL detail reaches it.
AppError report_session_db_error(std::string_view tag, const AppError& failure) {
  fmt::print(stderr, "[db] {}: {}\n", tag, failure.full_text());
  return err::code_error(err::local_database);
}

std::optional<std::int32_t> parse_owner_id(std::string_view text) { return parse_integer<std::int32_t>(text); }

// Takes the text between the first and second dots, decodes it as Base64url JSON and reads "sub".
// In "a.b.c" that is "b"; with a single dot, everything after it is used. Both 42 and "42" give
// 42, while 0, 2147483648 and 1.5 give none.
std::optional<std::int32_t> owner_id_from_access_token(std::string_view token) {
  auto first = token.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  auto rest = token.substr(first + 1);
  auto part = rest.substr(0, rest.find('.'));
  auto decoded = base64::decode_url(part);
  if (!decoded) return std::nullopt;
  // With exceptions turned off, malformed JSON comes back as a discarded value, which the next
  // check turns into none.
  auto claims = nlohmann::json::parse(*decoded, nullptr, false);
  if (claims.is_discarded() || !claims.is_object() || !claims.contains("sub")) return std::nullopt;
  const auto& sub = claims["sub"];
  std::int64_t value = 0;
  // The unsigned test has to come first, because is_number_integer is also true for unsigned
  // values. Parsed negative numbers reach the second branch and fail the range check at the end.
  if (sub.is_number_unsigned()) {
    if (sub.get<std::uint64_t>() > INT32_MAX) return std::nullopt;
    value = static_cast<std::int64_t>(sub.get<std::uint64_t>());
  } else if (sub.is_number_integer()) {
    value = sub.get<std::int64_t>();
  } else if (sub.is_string()) {
    auto parsed = parse_integer<std::int64_t>(sub.get_ref<const std::string&>());
    if (!parsed) return std::nullopt;
    value = *parsed;
  } else {
    return std::nullopt;
  }
  if (value < 1 || value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// A missing row, an unset decoder and a failed decode all end as none, so callers cannot tell them
// apart.
std::optional<std::string> read_protected_app_setting(SessionConnection& conn, const SessionServices& services,
                                                      std::string_view key) {
  auto value = conn.read_app_setting(key);
  if (!value) return std::nullopt;
  std::string secret = services.decode_secret ? services.decode_secret(*value) : std::string();
  if (secret.empty()) return std::nullopt;
  return secret;
}

std::optional<std::int32_t> load_current_owner_id(SessionConnection& conn) {
  auto value = conn.read_app_setting(kOwnerIdKey);
  if (!value) return std::nullopt;
  return parse_owner_id(*value);
}

bool has_stored_refresh_token(SessionConnection& conn, const SessionServices& services) {
  return read_protected_app_setting(conn, services, kRefreshTokenKey).has_value();
}

// The owner id is returned even when the refresh token is missing or cannot be decoded. {false, 7}
// therefore means a known owner who is not signed in.
std::pair<bool, std::optional<std::int32_t>> read_logged_in_owner(SessionConnection& conn,
                                                                  const SessionServices& services) {
  auto owner = load_current_owner_id(conn);
  if (!owner) return {false, std::nullopt};
  return {has_stored_refresh_token(conn, services), owner};
}

namespace {

// Rolls back an open transaction; its own failure is dropped.
void roll_back(SessionConnection& conn) {
  // SQLite may already have ended the transaction after some errors, and a ROLLBACK without one
  // would itself fail.
  if (conn.in_transaction()) (void)conn.execute("ROLLBACK");
}

}  // namespace

// The token is checked before the transaction opens, so one without a usable owner id changes
// nothing in the database. From BEGIN on, each failure path rolls back before it returns.
Result<CurrentUser> save_stored_session_on(SessionConnection& conn, const SessionServices& services,
                                           std::optional<std::string> email, std::string_view access_token,
                                           std::string_view refresh_token, bool requires_phone_verification) {
  auto owner = owner_id_from_access_token(access_token);
  if (!owner) return fail(err::code_error(err::server_generic));
  // IMMEDIATE takes the write lock at the start, so a busy database fails here and not halfway
  // through the writes.
  if (auto begun = conn.execute("BEGIN IMMEDIATE"); !begun) return fail(report_session_db_error("session/save", begun.error()));
  if (auto row = conn.upsert_owner_row(*owner, email); !row) {
    auto error = report_session_db_error("vestrano_accounts", row.error());
    roll_back(conn);
    return fail(std::move(error));
  }
  std::string protected_access = services.encode_secret ? services.encode_secret(access_token) : std::string();
  std::string protected_refresh = services.encode_secret ? services.encode_secret(refresh_token) : std::string();
  // A token that could not be protected is not stored at all; a session
  // without its tokens is no session, so the save fails as a whole.
  if (protected_access.empty() || protected_refresh.empty()) {
    roll_back(conn);
    return fail(report_session_db_error("session/save", AppError::message("nie udało się zaszyfrować tokenów sesji")));
  }
  // The blank value for the pending flag overwrites a "1" left by an earlier sign-in, and
  // read_app_setting reports an empty row as none.
  const std::pair<std::string_view, std::string> writes[] = {
      {kAccessTokenKey, protected_access},
      {kRefreshTokenKey, protected_refresh},
      {kOwnerIdKey, std::to_string(*owner)},
      {kPhonePendingKey, requires_phone_verification ? "1" : ""},
  };
  for (const auto& [key, value] : writes) {
    if (auto written = conn.write_app_setting(key, value); !written) {
      roll_back(conn);
      return fail(report_session_db_error("session/save", AppError(written.error()).context(std::string(key))));
    }
  }
  if (auto committed = conn.execute("COMMIT"); !committed) {
    roll_back(conn);
    return fail(report_session_db_error("session/save", committed.error()));
  }
  // A COMMIT that reports success while the transaction is still open has not stored the session,
  // so it is treated as a failure.
  if (conn.in_transaction()) {
    roll_back(conn);
    return fail(report_session_db_error("session/save", AppError::message("transakcja nie została zatwierdzona")));
  }
  // Runs only after the commit, so error reports are never tied to an owner whose session was
  // rolled back. When the consent cannot be read, reports count as enabled.
  if (services.set_report_user) services.set_report_user(*owner);
  bool consent = conn.load_error_reports_enabled(*owner).value_or(true);
  if (services.apply_error_reports_enabled) services.apply_error_reports_enabled(consent);
  return CurrentUser{*owner, email.value_or(""), requires_phone_verification};
}

// Unlike the save, this returns the underlying error and not the general database code. A failed
// BEGIN skips the rollback because nothing was opened.
Status overwrite_session_keys(SessionConnection& conn, const SessionServices& services) {
  Status result;
  if (auto begun = conn.execute("BEGIN IMMEDIATE"); !begun) {
    fmt::print(stderr, "[auth] czyszczenie sesji: {}\n", begun.error().full_text());
    result = fail(begun.error());
  } else {
    for (auto key : {kAccessTokenKey, kRefreshTokenKey, kOwnerIdKey, kPhonePendingKey}) {
      if (auto written = conn.write_app_setting(key, ""); !written) {
        result = fail(AppError(written.error()).context(std::string(key)));
        break;
      }
    }
    // Commits only when every key was blanked. A failed COMMIT, or one that leaves the transaction
    // open, sets the result to a failure and so leads into the rollback below.
    if (result) {
      if (auto committed = conn.execute("COMMIT"); !committed) result = fail(committed.error());
      else if (conn.in_transaction()) result = fail_message("transakcja nie została zatwierdzona");
    }
    if (!result) {
      roll_back(conn);
      fmt::print(stderr, "[auth] czyszczenie sesji: {}\n", result.error().full_text());
    }
  }
  // Outside the branches on purpose: the report user is cleared even when the database could not
  // be changed.
  if (services.clear_report_user) services.clear_report_user();
  return result;
}

}  // namespace vestrano::server
