#pragma once
// How one error-output line is written (print_error_line, core/error_report.hpp):
// its secrets masked with the journal's masking (mask_secrets), written
// unambiguously (log_safe_text) so that one call is always one line, no text
// can add a line of its own, steer the terminal or reorder what a reader
// sees, and an escape in the line can only come from the escaping; and
// bounded to kErrorLineLimit bytes, followed by "…<ucięto N B>" naming the
// bytes of the masked text left out.
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/error_report.hpp"

namespace vestrano {

// Bytes of one error-output line at most, before the cut marker and the line
// feed: a few kB hold any message worth reading on a terminal, while a peer's
// whole error page or a page's oversized argument would bury the lines around
// it.
inline constexpr std::size_t kErrorLineLimit = 4'096;

// The error-output line of a text: masked, escaped and bounded as above,
// without the line feed.
std::string error_line_text(std::string_view line);

// A text the program writes from its own constants alone: the constructor
// takes only what the compiler knows, so nothing from outside can pass as one.
struct FixedText {
  consteval FixedText(const char* literal) : text(literal) {}
  std::string_view text;
};

// report_error_line for a text made only of the program's own constants
// (joined in order): escaped and bounded like every line, but not masked, so
// that a fixed text naming a token or a password ("accessToken: paczka bez
// tokenu") reads exactly as written. Its record goes to the journal installed
// by install_fixed_error_journal, or to the ordinary one when none is.
void report_fixed_error_line(std::string_view area, std::initializer_list<FixedText> pieces);

// The journal of report_fixed_error_line's records (texts the journal need not
// mask); empty: the ordinary journal of install_error_journal.
void install_fixed_error_journal(ErrorJournal journal);

}  // namespace vestrano
