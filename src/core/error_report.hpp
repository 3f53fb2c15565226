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
#include <functional>
#include <string_view>

namespace vestrano {

void print_error_line(std::string_view line);
void report_error_line(std::string_view area, std::string_view text);

using ErrorJournal = std::function<void(std::string_view context, std::string_view detail)>;
// An empty journal: the line alone.
void install_error_journal(ErrorJournal journal);

}  // namespace vestrano
