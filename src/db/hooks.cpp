#include "db/hooks.hpp"

#include "db/lock_holder.hpp"

#include <cstdio>
#include <mutex>

#include "core/error_codes.hpp"
#include "core/error_report.hpp"

namespace vestrano::db {

namespace {

void fallback_print(std::string_view line) { print_error_line(line); }

// Until start-up installs the program's journal, reports and secret store:
// lines on the error output only, and no secret is ever encrypted (so none is
// stored).
DbHooks fallback_hooks() {
  DbHooks h;
  h.print_error_line = fallback_print;
  h.print_error_line_of = print_error_line_of;
  h.record_error = [](std::string_view, std::string_view, std::string_view) {};
  h.journal_error = [](std::string_view, std::string_view) {};
  h.clear_report_user = [] {};
  h.encode_secret = [](std::string_view) -> Result<std::string> {
    return fail(AppError::fixed("magazyn sekretów nie jest gotowy"));
  };
  h.decode_secret = [](std::string_view stored) -> std::string {
    if (stored.starts_with("dpapi:v1:")) return {};
    return std::string(stored);
  };
  h.protect_blob = [](std::string_view) -> Result<std::vector<std::uint8_t>> {
    return fail(AppError::fixed("magazyn sekretów nie jest gotowy"));
  };
  h.unprotect_blob = [](const std::vector<std::uint8_t>&) -> Result<std::vector<std::uint8_t>> {
    return fail(AppError::fixed("magazyn sekretów nie jest gotowy"));
  };
  return h;
}

DbHooks& hooks_slot() {
  static DbHooks hooks = fallback_hooks();
  return hooks;
}

}  // namespace

void install_db_hooks(DbHooks hooks) {
  auto fallback = fallback_hooks();
  if (!hooks.print_error_line) hooks.print_error_line = fallback.print_error_line;
  if (!hooks.print_error_line_of) {
    hooks.print_error_line_of = [print = hooks.print_error_line](std::initializer_list<LinePiece> pieces) {
      std::string line;
      for (const LinePiece& piece : pieces) line += piece.text();
      print(line);
    };
  }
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

void print_line(std::string_view line) {
  if (const auto& print = db_hooks().print_error_line) print(line);
}

std::string report_db_error(std::string_view tag, const AppError& failure) {
  const auto& h = db_hooks();
  h.print_error_line("[db] " + std::string(tag) + ": " + failure.full_text());
  h.record_error(tag, failure.full_text(), failure.text());
  // A full disk is the seller's to mend: it gets its own answer.
  return std::string(err::is_disk_full(failure) ? err::local_disk_full : err::local_database);
}

std::string report_pool_timeout(std::string_view tag, const AppError& timeout) {
  db_hooks().print_error_line("[db] " + std::string(tag) + ": " + timeout.full_text());
  return std::string(err::local_timeout);
}

std::string map_db_task_error(std::string_view tag, const AppError& error) {
  // A write refused by a running warehouse import names it, whatever step
  // was writing (the seller saves again once it is over).
  if (err::is_warehouse_import_running(error)) return std::string(err::warehouse_import_running);
  if (err::is_db_timeout(error)) {
    db_hooks().print_error_line("[db] " + std::string(tag) + ": " + error.full_text());
    // A busy database is a write that waited for the lock: it says so, and
    // names what holds the lock when that is known.
    if (err::is_db_lock_wait(error)) return lock_wait_answer();
    return std::string(err::local_timeout);
  }
  // Told before any text a layer built on the way: whatever was being
  // written, the disk being full is what the seller can act on.
  if (err::is_disk_full(error)) return report_db_error(tag, error);
  if (auto message = error.message_text()) return *message;
  return report_db_error(tag, AppError::message(error.full_text()));
}

std::string report_db_error_join(std::string_view tag, std::string_view failure) {
  return report_db_error(tag, AppError::failure(ErrorKind::Join, std::string(failure)));
}

}  // namespace vestrano::db
