#pragma once
// What the database side needs from the diagnostics journal, the error
// reports and the secret store, as one replaceable set of functions. Start-up
// installs the program's own (diagnostics::install_diagnostics_db_hooks);
// until then the fallbacks write the error-output lines and answer the codes,
// keep no journal record, send no error report, and refuse to encrypt (so no
// secret is ever stored in the clear). Tests install stand-ins. A hook left
// empty in install_db_hooks gets its fallback.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "core/error_line.hpp"

namespace vestrano::db {

struct DbHooks {
  // One line on the error output (a line feed is added).
  std::function<void(std::string_view line)> print_error_line;
  // One line of the program's own words and outside pieces
  // (core/error_line.hpp: the fixed pieces are not masked). Left empty in
  // install_db_hooks: the pieces joined and handed to print_error_line.
  std::function<void(std::initializer_list<LinePiece> pieces)> print_error_line_of;
  // One "error" record in the diagnostics journal and one error report.
  std::function<void(std::string_view context, std::string_view detail, std::string_view message)>
      record_error;
  // One "error" record in the diagnostics journal only.
  std::function<void(std::string_view context, std::string_view detail)> journal_error;
  // Clears the user of error reports (sign-out, session cleared).
  std::function<void()> clear_report_user;
  // The stored form of a secret ("dpapi:v1:" and Base64), or a failure.
  std::function<Result<std::string>(std::string_view plain)> encode_secret;
  // The plain secret of a stored value: a value without the prefix as stored,
  // a failed decryption as the empty text.
  std::function<std::string(std::string_view stored)> decode_secret;
  // Raw encrypted blobs (the KSeF tokens and keys).
  std::function<Result<std::vector<std::uint8_t>>(std::string_view plain)> protect_blob;
  std::function<Result<std::vector<std::uint8_t>>(const std::vector<std::uint8_t>& blob)> unprotect_blob;
};

void install_db_hooks(DbHooks hooks);
const DbHooks& db_hooks();
// One line on the error output through the installed hooks.
void print_line(std::string_view line);

// The failure texts of database work -----------------------------------

// "[db] ", the tag, ": " and the failure's text; a journal record and an
// error report; answers "err_local_database".
std::string report_db_error(std::string_view tag, const AppError& failure);
// "[db] ", the tag, ": " and the time-out's message; answers "err_local_timeout".
std::string report_pool_timeout(std::string_view tag, const AppError& timeout);
// A timeout (pool or busy database) gives the line and "err_local_timeout";
// an error with a message gives that message unchanged; anything else is
// reported and gives "err_local_database".
std::string map_db_task_error(std::string_view tag, const AppError& error);
// A job that could not be joined: reported, "err_local_database".
std::string report_db_error_join(std::string_view tag, std::string_view failure);

}  // namespace vestrano::db
