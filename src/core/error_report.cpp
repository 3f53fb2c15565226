#include "core/error_report.hpp"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <optional>
#include <utility>
#include <string>

#include <fmt/format.h>

#include "core/error_line.hpp"
#include "core/held_secrets.hpp"
#include "core/secret_mask.hpp"
#include "core/utf8_check.hpp"

namespace vestrano {
namespace {

std::mutex journal_mutex;
ErrorJournal& journal_slot() {
  static ErrorJournal journal;
  return journal;
}
ErrorJournal& fixed_journal_slot() {
  static ErrorJournal journal;
  return journal;
}
ErrorJournal& masked_journal_slot() {
  static ErrorJournal journal;
  return journal;
}

void write_line(const std::string& text) {
  static std::mutex lock;
  std::string whole = text;
  whole.push_back('\n');
  std::lock_guard guard(lock);
  std::fwrite(whole.data(), 1, whole.size(), stderr);
  std::fflush(stderr);
}

constexpr char kHex[] = "0123456789abcdef";

void append_escape(std::string& out, unsigned code) {
  out.append("\\u");
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(code >> shift) & 0xF]);
}

// Characters that are invisible on a terminal yet change what it shows: the
// separators that end a line for some readers and the bidirectional marks,
// embeddings, overrides and isolates that reorder the text around them.
bool escaped_format_character(char32_t code) {
  return code == 0x2028 || code == 0x2029 || code == 0x200E || code == 0x200F ||
         (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

char32_t decode(std::string_view text, std::size_t at, std::size_t length) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
  if (length == 1) return byte(0);
  if (length == 2) return ((byte(0) & 0x1Fu) << 6) | (byte(1) & 0x3Fu);
  if (length == 3) return ((byte(0) & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu);
  return ((byte(0) & 0x07u) << 18) | ((byte(1) & 0x3Fu) << 12) | ((byte(2) & 0x3Fu) << 6) | (byte(3) & 0x3Fu);
}

// A byte that stands for itself in a written line: printable ASCII but the
// backslash, which begins the line's escapes.
bool plain_ascii(char c) { return c >= 0x20 && c < 0x7F && c != '\\'; }

// Appends the written form of the character (or broken byte) at `at` and
// answers how many bytes of the text it stood for.
std::size_t escape_one(std::string& out, std::string_view text, std::size_t at) {
  const std::size_t length = utf8_char_length(text, at);
  if (length == 0) {
    const auto b = static_cast<unsigned char>(text[at]);
    out.append("\\x").push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xF]);
    return 1;
  }
  const char32_t code = decode(text, at, length);
  if (code == '\\') {
    out.append("\\\\");
  } else if (code == '\n') {
    out.append("\\n");
  } else if (code == '\r') {
    out.append("\\r");
  } else if (code == '\t') {
    out.append("\\t");
  } else if (code < 0x20 || (code >= 0x7F && code <= 0x9F) || escaped_format_character(code)) {
    append_escape(out, code);
  } else {
    out.append(text.substr(at, length));
  }
  return length;
}

}  // namespace

std::string log_safe_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) at += escape_one(out, text, at);
  return out;
}

namespace {

// Writes as much of a line's text, masked by the caller or fixed, as the
// line has room for, cut at a whole escape; answers the bytes of the text
// it wrote.
std::size_t write_fitting(std::string& out, std::string_view masked) {
  out.reserve(std::min(masked.size(), kErrorLineLimit) + 32);
  std::string piece;
  std::size_t at = 0;
  while (at < masked.size()) {
    // A run of printable ASCII is written as it stands: it goes in whole, as
    // far as the line has room.
    const std::size_t room = kErrorLineLimit - out.size();
    std::size_t run = at;
    while (run < masked.size() && run - at < room && plain_ascii(masked[run])) ++run;
    if (run > at) {
      out.append(masked.substr(at, run - at));
      at = run;
      continue;
    }
    piece.clear();
    const std::size_t used = escape_one(piece, masked, at);
    if (out.size() + piece.size() > kErrorLineLimit) break;
    out += piece;
    at += used;
  }
  return at;
}

std::string line_cut_marker(std::size_t left) { return fmt::format("…<ucięto {} B>", left); }

// The line of a text, masked by the caller or fixed: escaped, and cut to the
// bound at a whole escape; `beyond` bytes the caller already left out.
std::string bounded_line(std::string_view masked, std::size_t beyond) {
  std::string out;
  const std::size_t at = write_fitting(out, masked);
  const std::size_t left = (masked.size() - at) + beyond;
  if (left > 0) out += line_cut_marker(left);
  return out;
}

std::string area_line(std::string_view area, std::string_view text) {
  std::string line;
  line.reserve(area.size() + text.size() + 3);
  line.append("[").append(area).append("] ").append(text);
  return line;
}

void journal_through(ErrorJournal& (*slot)(), std::string_view area, std::string_view text) {
  ErrorJournal journal;
  {
    std::lock_guard guard(journal_mutex);
    journal = slot();
    if (!journal) journal = journal_slot();
  }
  if (journal) journal(area, text);
}

}  // namespace

namespace {

// The line of a text of `total` bytes, of which `line` is the head.
std::string error_line_of(std::string_view line, std::size_t total) {
  // The masking looks at no more than the line can show (kErrorLineHead):
  // a peer's megabyte costs a line no more than its few kB.
  std::string_view head = utf8_head(line, kErrorLineHead);
  // A held value cut by the bound leaves no head of itself before the cut.
  if (head.size() < total) head = head.substr(0, held_secret_cut(head));
  return bounded_line(mask_secrets(head), total - head.size());
}

}  // namespace

std::string error_line_text(std::string_view line) { return error_line_of(line, line.size()); }

void print_error_line(std::string_view line) { write_line(error_line_text(line)); }

void report_error_line(std::string_view area, std::string_view text) {
  print_error_line(area_line(area, text));
  journal_through(journal_slot, area, text);
}

namespace {

// The line of `fixed` (the program's own words) and the head `head` of a
// text from outside of `total` bytes. The part of the head it quotes is
// chosen in the text's own bytes: made valid UTF-8 and masked, it is cut back
// where that and the line's escapes made it longer than the line has room
// for, and taken further where masking shortened it, a few times at most.
// So the marker names the bytes of the text, as it came, that the line
// leaves out; where no part fits whole within those tries, the bytes the
// line did not write of the last one are counted as written. `shrunk` is the
// head's bytes over its masking's, as the record masked it: where masking
// shortened the head (its secrets replaced by the marker), the first part
// taken is as much longer, so that a line full of secrets is not masked
// again and again a few kB further each time.
std::string quoting_line(std::string_view fixed, std::string_view head, std::size_t total, double shrunk) {
  constexpr int kTries = 4;
  std::size_t take = kErrorLineLimit - std::min(kErrorLineLimit, fixed.size());
  if (shrunk > 1.0) take = static_cast<std::size_t>(std::min(static_cast<double>(kErrorLineHead), take * shrunk));
  std::optional<std::pair<std::string, std::size_t>> fitting;  // the line, and the bytes of the text it shows
  std::string out;
  std::size_t left = 0;
  std::size_t taken_before = 0;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    std::string_view part = utf8_head(head, std::min(take, kErrorLineHead));
    // The same part again (the most the line masks) would give the same line.
    if (fitting && part.size() == taken_before) break;
    taken_before = part.size();
    if (part.size() < total) part = part.substr(0, held_secret_cut(part));
    std::string text(fixed);
    text += check_utf8(part).valid ? mask_secrets(part) : mask_secrets(replace_invalid_utf8(part));
    out.clear();
    const std::size_t at = write_fitting(out, text);
    if (at == text.size()) {
      fitting.emplace(out, part.size());
      // The whole head, or a line as full as a character leaves it.
      if (part.size() == head.size() || out.size() + 8 > kErrorLineLimit) break;
      take = part.size() + (kErrorLineLimit - out.size());
      continue;
    }
    left = (text.size() - at) + (total - part.size());
    if (fitting) break;
    const std::size_t over = text.size() - at;
    if (part.empty()) break;
    take = part.size() - std::min(part.size(), std::max<std::size_t>(over, 1));
  }
  if (fitting) {
    out = std::move(fitting->first);
    left = total - fitting->second;
  }
  if (left > 0) out += line_cut_marker(left);
  return out;
}

}  // namespace

void report_error_line_head(std::string_view area, std::string_view lead, std::string_view head, std::size_t total) {
  total = std::max(total, head.size());
  // The line quotes its own few kB of the head; the record the head masked
  // as a journal text of its own (the masking its answer's "http" record
  // made of the same head, which the masking remembers).
  const MaskedHead quoted = journal_masking_of(head, total);
  const double shrunk = quoted.masked.empty() ? 1.0 : static_cast<double>(quoted.kept) / quoted.masked.size();
  write_line(quoting_line(area_line(area, lead), head, total, shrunk));
  std::string detail;
  detail.reserve(lead.size() + quoted.masked.size() + 40);
  detail.append(lead).append(quoted.masked);
  // The record keeps the journal's bound (the lead can carry the text past
  // it); its marker names the quoted text's whole size, not the lead's.
  detail = bounded_masked(std::move(detail), total > quoted.kept, total, kJournalTextLimit);
  ErrorJournal masked_journal;
  {
    std::lock_guard guard(journal_mutex);
    masked_journal = masked_journal_slot();
  }
  if (masked_journal)
    masked_journal(area, detail);
  else
    journal_through(journal_slot, area, detail);
}

namespace {

std::string joined(std::initializer_list<LinePiece> pieces) {
  std::string text;
  for (const LinePiece& piece : pieces) text += piece.is_outside() ? journal_text(piece.text()) : piece.text();
  return text;
}

}  // namespace

void print_error_line_of(std::initializer_list<LinePiece> pieces) { write_line(bounded_line(joined(pieces), 0)); }

void report_error_line_of(std::string_view area, std::initializer_list<LinePiece> pieces) {
  const std::string text = joined(pieces);
  write_line(bounded_line(area_line(area, text), 0));
  journal_through(fixed_journal_slot, area, text);
}

void install_error_journal(ErrorJournal journal, ErrorJournal masked) {
  std::lock_guard guard(journal_mutex);
  journal_slot() = std::move(journal);
  masked_journal_slot() = std::move(masked);
}

void install_fixed_error_journal(ErrorJournal journal) {
  std::lock_guard guard(journal_mutex);
  fixed_journal_slot() = std::move(journal);
}

}  // namespace vestrano
