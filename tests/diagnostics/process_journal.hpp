#pragma once
// The process-wide journal of the test binary: one temporary directory for the
// whole run, so tests that share one process see one journal.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "diagnostics/journal.hpp"

namespace vestrano::diagnostics::testing_support {

inline const std::filesystem::path& process_journal_dir() {
  static const std::filesystem::path dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "vestrano-records-XXXXXX").string();
    std::filesystem::path path = ::mkdtemp(pattern.data());
    init_diagnostics_journal(path);
    std::atexit([] { std::filesystem::remove_all(process_journal_dir()); });
    return path;
  }();
  return dir;
}

// Every record of today's day file, oldest first.
inline std::vector<nlohmann::json> journal_records() {
  process_journal_dir();
  std::vector<nlohmann::json> out;
  std::ifstream in(process_journal().day_file(now_utc()));
  for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
  return out;
}

// The raw text of the last line of today's day file.
inline std::string last_journal_line() {
  process_journal_dir();
  std::ifstream in(process_journal().day_file(now_utc()));
  std::string last;
  for (std::string line; std::getline(in, line);) last = line;
  return last;
}

}  // namespace vestrano::diagnostics::testing_support
