#pragma once
// The lines written to the error output's journal ("area: text") while the
// object lives; the journal is emptied again when it goes.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/error_report.hpp"

namespace vestrano::testing {

class JournalLines {
 public:
  JournalLines() {
    install_error_journal([this](std::string_view area, std::string_view text) {
      std::lock_guard guard(mutex_);
      lines_.push_back(std::string(area) + ": " + std::string(text));
    });
  }
  ~JournalLines() { install_error_journal({}); }
  JournalLines(const JournalLines&) = delete;
  JournalLines& operator=(const JournalLines&) = delete;

  std::vector<std::string> lines() {
    std::lock_guard guard(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace vestrano::testing
