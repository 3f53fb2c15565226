#pragma once
#include <string_view>

namespace vestrano::telemetry {

// Writes one line (a line feed is added) to the error output in one piece, so
// lines of concurrent writers never interleave.
void print_error_line(std::string_view line);

}  // namespace vestrano::telemetry
