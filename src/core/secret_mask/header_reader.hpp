#pragma once
// Header lists: Authorization and its kin, Cookie and Set-Cookie, the
// parameters of a challenge and custom headers named like a secret.
#include <cstddef>
#include <string_view>

namespace vestrano::masking {

// A custom header's name: letters, digits, hyphens and underscores, a hyphen
// in it (X-Auth, Api-Key).
bool header_name(std::string_view name);
// A header named as custom headers are (X-Auth, X-Api-Key): a header
// wherever it stands, prose never names a word so.
bool x_header(std::string_view name);
// Whether `at` begins a line, after white space and a trace's "> " or "< ".
bool starts_line(std::string_view text, std::size_t at);
// Where a header's value that starts at `at` ends: at its line's end, the
// lines folded into it included, or where a JSON-escaped text's line break
// or quote begins.
std::size_t header_value_end(std::string_view text, std::size_t at);

}  // namespace vestrano::masking
