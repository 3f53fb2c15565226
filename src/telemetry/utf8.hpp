#pragma once
// UTF-8 validation as the journal needs it: how much of a byte string is valid,
// and whether the first fault is only a character cut off at the end.
#include <cstddef>
#include <string>
#include <string_view>

namespace vestrano::telemetry {

struct Utf8Check {
  std::size_t valid_up_to = 0;  // bytes of the longest valid prefix
  bool valid = true;            // the whole input is valid
  bool cut_at_end = false;      // not valid only because the last character is incomplete
};

Utf8Check check_utf8(std::string_view bytes);

// Replaces every maximal invalid subsequence with U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace vestrano::telemetry
