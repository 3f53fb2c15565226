/*
 * Reads and writes single app_settings values, and derives the signed-in owner's id from one of
 * them. Both statements are cached on the connection the caller passes in.
 */
#include "db/jobs.hpp"

#include "core/integer.hpp"

namespace vestrano::db {

std::optional<std::int64_t> parse_owner_id(std::string_view text) {
  return parse_integer<std::int64_t>(text);
}

std::optional<std::string> read_app_setting(Connection& conn, std::string_view key) {
  // Read by every owner-scoped job (the signed-in owner): a cached statement.
  auto value = query_optional_row(conn, "SELECT value FROM app_settings WHERE key = ?1", {key},
                                  [](const Row& row) { return row.column_text(0); }, Caching::Cached);
  // Checked from the outside in: a failed read, a missing row, then an empty text. Each test makes
  // the next dereference valid.
  if (!value || !*value || (*value)->empty()) return std::nullopt;
  return std::move(**value);
}

Status write_app_setting(Connection& conn, std::string_view key, std::string_view value) {
  auto r = conn.execute(
      "INSERT INTO app_settings (key, value) VALUES (?1, ?2) "
      "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
      {key, value}, Caching::Cached);
  if (!r) return fail(std::move(r.error()));
  return {};
}

std::optional<std::int64_t> load_current_owner_id(Connection& conn) {
  auto text = read_app_setting(conn, "srv_owner_id");
  if (!text) return std::nullopt;
  // Text that is not a number gives none, so run_owner_scoped_job refuses it just like a missing
  // owner.
  return parse_owner_id(*text);
}

// Only writes the line; run_local_db_task_for chooses the command's answer afterwards.
void report_command_timeout(std::string_view operation, std::chrono::nanoseconds limit) {
  db_hooks().print_error_line("[db] " + std::string(operation) +
                              "/timeout: przekroczono " + format_duration_seconds(limit));
}

}  // namespace vestrano::db
