#include "core/error_report.hpp"

#include <cstdio>
#include <mutex>
#include <string>

namespace vestrano {
namespace {

std::mutex journal_mutex;
ErrorJournal& journal_slot() {
  static ErrorJournal journal;
  return journal;
}

void append_escape(std::string& out, unsigned code) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.append("\\u");
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(code >> shift) & 0xF]);
}

}  // namespace

std::string log_safe_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const auto next = [&](std::size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u; };
    if (c == '\n') {
      out.append("\\n");
    } else if (c == '\r') {
      out.append("\\r");
    } else if (c == '\t') {
      out.append("\\t");
    } else if (c < 0x20 || c == 0x7F) {
      append_escape(out, c);
    } else if (c == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) {  // U+0080 to U+009F
      append_escape(out, next(1));
      i += 1;
    } else if (c == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) {  // U+2028, U+2029
      append_escape(out, 0x2000u + (next(2) - 0x80u));
      i += 2;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

void print_error_line(std::string_view line) {
  static std::mutex lock;
  std::string whole = log_safe_text(line);
  whole.push_back('\n');
  std::lock_guard guard(lock);
  std::fwrite(whole.data(), 1, whole.size(), stderr);
  std::fflush(stderr);
}

void report_error_line(std::string_view area, std::string_view text) {
  std::string line;
  line.reserve(area.size() + text.size() + 3);
  line.append("[").append(area).append("] ").append(text);
  print_error_line(line);
  ErrorJournal journal;
  {
    std::lock_guard guard(journal_mutex);
    journal = journal_slot();
  }
  if (journal) journal(area, text);
}

void install_error_journal(ErrorJournal journal) {
  std::lock_guard guard(journal_mutex);
  journal_slot() = std::move(journal);
}

}  // namespace vestrano
