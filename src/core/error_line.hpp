#pragma once
// How one error-output line is written (print_error_line, core/error_report.hpp):
// its secrets masked with the journal's masking (mask_secrets), written
// unambiguously (log_safe_text) so that one call is always one line, no text
// can add a line of its own, steer the terminal or reorder what a reader
// sees, and an escape in the line can only come from the escaping; and
// bounded to kErrorLineLimit bytes, followed by "…<ucięto N B>" naming the
// bytes left out (of the masked head of kErrorLineHead bytes, and all past it).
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
// Bytes of a line's text that are masked before it is bounded: twice what the
// line shows, so that the line is still full where masking shortened long
// secrets, and the rest is only counted.
inline constexpr std::size_t kErrorLineHead = 2 * kErrorLineLimit;

// The error-output line of a text: masked, escaped and bounded as above,
// without the line feed.
std::string error_line_text(std::string_view line);

// One piece of a line: a text of the program's own constants (the
// constructors take only what the compiler knows, so nothing from outside can
// pass as one), or, through outside(), a text from anywhere.
class LinePiece {
 public:
  consteval LinePiece(const char* fixed) : text_(fixed) {}
  consteval LinePiece(std::string_view fixed) : text_(fixed) {}
  static LinePiece outside(std::string_view text) { return LinePiece(text, true); }

  std::string_view text() const { return text_; }
  bool is_outside() const { return outside_; }

 private:
  LinePiece(std::string_view text, bool outside) : text_(text), outside_(outside) {}
  std::string_view text_;
  bool outside_ = false;
};

// report_error_line for a line of pieces joined in order: each outside piece
// bounded and masked on its own as a journal text (journal_text), the fixed
// pieces kept as written, so that a fixed text naming a token or a password
// ("accessToken: paczka bez tokenu") reads exactly as written; the line then
// escaped and bounded like every line. Its record goes to the journal
// installed by install_fixed_error_journal, or to the ordinary one when none
// is.
void report_error_line_of(std::string_view area, std::initializer_list<LinePiece> pieces);

// The same line alone, its pieces joined in order (the area, if any, is one
// of the pieces): no journal record.
void print_error_line_of(std::initializer_list<LinePiece> pieces);

// The journal of report_error_line_of's records (texts the journal need not
// mask); empty: the ordinary journal of install_error_journal.
void install_fixed_error_journal(ErrorJournal journal);

}  // namespace vestrano
