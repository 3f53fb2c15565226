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

}  // namespace

void print_error_line(std::string_view line) {
  static std::mutex lock;
  std::string whole;
  whole.reserve(line.size() + 1);
  whole.append(line);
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
