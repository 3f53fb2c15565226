#include "db/hooks.hpp"

#include <mutex>

#include "core/error_codes.hpp"
#include "diagnostics/records.hpp"
#include "telemetry/error_output.hpp"
#include "telemetry/reports.hpp"
#include "telemetry/secret_store.hpp"

namespace vestrano::db {

namespace {

// The program's own journal, error reports and secret store.
DbHooks default_hooks() {
  DbHooks h;
  h.print_error_line = telemetry::print_error_line;
  h.record_error = [](std::string_view context, std::string_view detail, std::string_view message) {
    diagnostics::report_failure(context, detail, message);
  };
  h.journal_error = diagnostics::record_error_detail;
  h.clear_report_user = telemetry::clear_report_user;
  h.encode_secret = [](std::string_view plain) -> Result<std::string> {
    auto stored = secrets::encode_secret_for_storage(plain);
    // A secret that could not be protected comes back empty: never store it.
    if (stored.empty() && !plain.empty()) return fail(AppError::fixed("zaszyfrowanie sekretu"));
    return stored;
  };
  h.decode_secret = [](std::string_view stored) { return secrets::decode_stored_secret(stored); };
  h.protect_blob = [](std::string_view plain) -> Result<std::vector<std::uint8_t>> {
    auto blob = secrets::dpapi_protect(plain);
    if (!blob) return fail(std::move(blob.error()));
    return std::vector<std::uint8_t>(blob->begin(), blob->end());
  };
  h.unprotect_blob = [](const std::vector<std::uint8_t>& blob) -> Result<std::vector<std::uint8_t>> {
    auto plain = secrets::dpapi_unprotect(
        std::string_view(reinterpret_cast<const char*>(blob.data()), blob.size()));
    if (!plain) return fail(std::move(plain.error()));
    return std::vector<std::uint8_t>(plain->begin(), plain->end());
  };
  return h;
}

DbHooks& hooks_slot() {
  static DbHooks hooks = default_hooks();
  return hooks;
}

}  // namespace

void install_db_hooks(DbHooks hooks) {
  auto fallback = default_hooks();
  if (!hooks.print_error_line) hooks.print_error_line = fallback.print_error_line;
  if (!hooks.record_error) hooks.record_error = fallback.record_error;
  if (!hooks.journal_error) hooks.journal_error = fallback.journal_error;
  if (!hooks.protect_blob) hooks.protect_blob = fallback.protect_blob;
  if (!hooks.unprotect_blob) hooks.unprotect_blob = fallback.unprotect_blob;
  if (!hooks.clear_report_user) hooks.clear_report_user = fallback.clear_report_user;
  if (!hooks.encode_secret) hooks.encode_secret = fallback.encode_secret;
  if (!hooks.decode_secret) hooks.decode_secret = fallback.decode_secret;
  hooks_slot() = std::move(hooks);
}

const DbHooks& db_hooks() { return hooks_slot(); }

std::string report_db_error(std::string_view tag, const AppError& failure) {
  const auto& h = db_hooks();
  h.print_error_line("[db] " + std::string(tag) + ": " + failure.full_text());
  h.record_error(tag, failure.full_text(), failure.text());
  return std::string(err::local_database);
}

std::string report_pool_timeout(std::string_view tag, const AppError& timeout) {
  db_hooks().print_error_line("[db] " + std::string(tag) + ": " + timeout.full_text());
  return std::string(err::local_timeout);
}

std::string map_db_task_error(std::string_view tag, const AppError& error) {
  if (err::is_db_timeout(error)) {
    db_hooks().print_error_line("[db] " + std::string(tag) + ": " + error.full_text());
    return std::string(err::local_timeout);
  }
  if (auto message = error.message_text()) return *message;
  return report_db_error(tag, AppError::message(error.full_text()));
}

std::string report_db_error_join(std::string_view tag, std::string_view failure) {
  return report_db_error(tag, AppError::failure(ErrorKind::Join, std::string(failure)));
}

}  // namespace vestrano::db
