#pragma once
// The error output, and the one reporter of failures that are logged rather
// than answered to anyone.
//
// print_error_line writes one line (a line feed is added) in one piece, so
// lines of concurrent writers never interleave. report_error_line writes the
// line "[area] text" the same way and one "error" journal record with the area
// as its context and the text as its detail, through the journal that
// start-up installs (diagnostics::init_diagnostics_journal); until then, the
// line alone. Code that answers a failure to the front end reports it through
// its own layer instead (db::report_db_error for database work).
//
// Lines carry texts from outside (a page's argument, a peer's answer, a file
// name), so print_error_line escapes every control character of the line
// (log_safe_text): one call is always one line, and no text can add a line
// of its own or steer the terminal. The journal needs no such step: its JSON
// writer escapes them already.
#include <functional>
#include <string>
#include <string_view>

namespace vestrano {

// The text with its control characters written as escapes: line feed,
// carriage return and tab as \n, \r and \t, every other C0 character, DEL,
// the C1 characters and the line and paragraph separators (U+2028, U+2029) as
// \u and four lower-case hexadecimal digits. Everything else, invalid UTF-8
// included, stays as it is.
std::string log_safe_text(std::string_view text);

void print_error_line(std::string_view line);
void report_error_line(std::string_view area, std::string_view text);

using ErrorJournal = std::function<void(std::string_view context, std::string_view detail)>;
// An empty journal: the line alone.
void install_error_journal(ErrorJournal journal);

}  // namespace vestrano
