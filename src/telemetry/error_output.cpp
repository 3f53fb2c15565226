/*
 * Writes a line to standard error in one piece, newline included, under a mutex, so that lines
 * from several threads do not mix.
 */
#include "telemetry/error_output.hpp"

#include <cstdio>
#include <mutex>
#include <string>

namespace vestrano::telemetry {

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

}  // namespace vestrano::telemetry
