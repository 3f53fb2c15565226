#include "db/repository/settings/settings_store.hpp"

#include "core/integer.hpp"
#include "db/jobs.hpp"
#include "db/sqlite.hpp"

namespace vestrano::db::settings {

namespace {

constexpr std::string_view kLabelPrinter = "label_printer";
constexpr std::string_view kErrorReportsEnabled = "error_reports_enabled";

Result<std::optional<std::string>> read_first_value(Connection& conn, std::string_view sql,
                                                    std::initializer_list<Param> params) {
  return query_optional_row(conn, sql, params, [](const Row& row) { return row.column_text(0); });
}

}  // namespace

Result<std::optional<std::string>> read_computer_setting(Connection& conn, std::string_view key) {
  return read_first_value(conn, "SELECT value FROM app_settings WHERE key = ?1", {key});
}

Result<std::optional<std::string>> read_owner_setting(Connection& conn, std::int64_t owner, std::string_view key) {
  return read_first_value(conn, "SELECT value FROM owner_settings WHERE owner_id = ?1 AND key = ?2", {owner, key});
}

Status write_computer_setting(Connection& conn, std::string_view key, std::string_view value) {
  return write_app_setting(conn, key, value);
}

Status write_owner_setting(Connection& conn, std::int64_t owner, std::string_view key, std::string_view value) {
  auto r = conn.execute(
      "INSERT INTO owner_settings (owner_id, key, value) VALUES (?1, ?2, ?3) "
      "ON CONFLICT(owner_id, key) DO UPDATE SET value = excluded.value",
      {owner, key, value});
  if (!r) return fail(std::move(r.error()));
  return {};
}

Status remove_computer_setting(Connection& conn, std::string_view key) {
  auto r = conn.execute("DELETE FROM app_settings WHERE key = ?1", {key});
  if (!r) return fail(std::move(r.error()));
  return {};
}

Result<std::uint32_t> parse_setting_number(std::string_view text) {
  if (auto number = parse_integer<std::uint32_t>(text)) return *number;
  return fail(AppError::failure(ErrorKind::Other, "niepoprawna liczba: \"" + std::string(text) + "\""));
}

Result<std::optional<std::string>> load_label_printer(Connection& conn) {
  auto value = read_computer_setting(conn, kLabelPrinter);
  if (!value) return fail(std::move(value.error()).context("odczyt drukarki etykiet", TextOrigin::Fixed));
  if (!*value || (*value)->empty()) return std::optional<std::string>();
  return std::move(*value);
}

Status save_label_printer(Connection& conn, std::optional<std::string_view> name) {
  auto saved = name && !name->empty() ? write_computer_setting(conn, kLabelPrinter, *name)
                                      : remove_computer_setting(conn, kLabelPrinter);
  if (!saved) return fail(std::move(saved.error()).context("zapis drukarki etykiet", TextOrigin::Fixed));
  return {};
}

Result<bool> load_error_reports_enabled(Connection& conn, std::int64_t owner) {
  auto value = read_owner_setting(conn, owner, kErrorReportsEnabled);
  if (!value) return fail(std::move(value.error()).context("odczyt zgody na raporty błędów", TextOrigin::Fixed));
  return !*value || **value != "0";
}

Status save_error_reports_enabled(Connection& conn, std::int64_t owner, bool enabled) {
  auto saved = write_owner_setting(conn, owner, kErrorReportsEnabled, enabled ? "1" : "0");
  if (!saved) return fail(std::move(saved.error()).context("zapis zgody na raporty błędów", TextOrigin::Fixed));
  return {};
}

}  // namespace vestrano::db::settings
