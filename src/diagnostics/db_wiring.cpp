/*
 * Fills one table of callbacks with the journal's, telemetry's and secret store's functions and
 * hands it to the database layer, which then reaches them through the hooks.
 */
#include "diagnostics/db_wiring.hpp"

#include "core/error_line.hpp"
#include "db/hooks.hpp"
#include "diagnostics/records.hpp"
#include "telemetry/error_output.hpp"
#include "telemetry/reports.hpp"
#include "telemetry/secret_store.hpp"

namespace vestrano::diagnostics {
namespace {

// Copies by length, so zero bytes inside a protected blob are kept.
std::vector<std::uint8_t> to_bytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

void install_diagnostics_db_hooks() {
  db::DbHooks hooks;
  hooks.print_error_line = telemetry::print_error_line;
  hooks.print_error_line_of = print_error_line_of;
  // Picks the three-text overload of report_failure: a journal record plus an error report. The
  // journal_error hook below writes the record alone.
  hooks.record_error = [](std::string_view context, std::string_view detail, std::string_view message) {
    report_failure(context, detail, message);
  };
  hooks.journal_error = record_error_detail;
  hooks.clear_report_user = telemetry::clear_report_user;
  hooks.encode_secret = secrets::try_encode_secret_for_storage;
  hooks.decode_secret = secrets::decode_stored_secret;
  hooks.protect_blob = [](std::string_view plain) -> Result<std::vector<std::uint8_t>> {
    auto blob = secrets::dpapi_protect(plain);
    if (!blob) return fail(std::move(blob.error()));
    return to_bytes(*blob);
  };
  // The view borrows the blob's bytes for this call only; its explicit length means no terminator
  // is needed.
  hooks.unprotect_blob = [](const std::vector<std::uint8_t>& blob) -> Result<std::vector<std::uint8_t>> {
    auto plain = secrets::dpapi_unprotect(std::string_view(reinterpret_cast<const char*>(blob.data()), blob.size()));
    if (!plain) return fail(std::move(plain.error()));
    return to_bytes(*plain);
  };
  db::install_db_hooks(std::move(hooks));
}

}  // namespace vestrano::diagnostics
