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
// name), so print_error_line writes each line as error_line_text makes it
// (core/error_line.hpp): its secrets masked with the journal's masking, every
// backslash, control and format character written as an escape, so that one
// call is always one line, no text can add a line of its own, steer the
// terminal or reorder what a reader sees, and bounded to a few kB with a
// marker naming what was cut. The record of report_error_line gets the
// journal's bound and masking (diagnostics/records.hpp); its JSON writer does
// the escaping there.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace vestrano {

// The text written unambiguously: a backslash as \\; line feed, carriage
// return and tab as \n, \r and \t; every other C0 character, DEL, the C1
// characters, the line and paragraph separators (U+2028, U+2029) and the
// bidirectional format characters (U+200E, U+200F, U+202A to U+202E, U+2066
// to U+2069) as \u and four lower-case hexadecimal digits; each byte that is
// not part of a well-formed UTF-8 character as \x and two lower-case
// hexadecimal digits. Everything else stays as it is, so a text without a
// backslash, such a character or a broken byte comes back unchanged.
std::string log_safe_text(std::string_view text);

void print_error_line(std::string_view line);
void report_error_line(std::string_view area, std::string_view text);

// report_error_line for a line of the program's own `lead` (no outside text
// in it) and a text from outside of `total` bytes of which only its head
// `head` was kept (a peer's body quoted in a line). The record masks the head
// as journal_text_of masks it, so that a head the journal masked for the
// answer's own record is not masked again, and its cut marker names the
// quoted text's whole size as it came (the lead is not counted); the line
// masks the few kB of the head it shows, and its marker counts the bytes of
// the text, as they came, that it leaves out. So a megabyte costs them what
// their bounds do. `head` holds at least what a record shows (the first
// 65,536 bytes and the character the bound cuts) whenever it is shorter than
// `total`; it may hold bytes that are not UTF-8, which both show replaced.
void report_error_line_head(std::string_view area, std::string_view lead, std::string_view head, std::size_t total);

using ErrorJournal = std::function<void(std::string_view context, std::string_view detail)>;
// An empty journal: the line alone. `masked` takes the records of
// report_error_line_head, whose details are masked and bounded already;
// without it they go to `journal`.
void install_error_journal(ErrorJournal journal, ErrorJournal masked = {});

}  // namespace vestrano
