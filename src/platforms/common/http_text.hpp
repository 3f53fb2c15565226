#pragma once
// Small texts of the platform clients' requests and replies: path segments,
// form-encoded queries, header values and status lines.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vestrano::platforms {

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// One path segment: controls, space, non-ASCII bytes and " # % / < > ? \ ` { }
// become %XX (upper-case hexadecimal); tab, line feed and carriage return are
// dropped first when `drop_newlines` is set. The text never adds a path level.
std::string encode_path_segment(std::string_view text, bool drop_newlines = false);
// Whether a segment is "." or "..", which the clients never append as such.
bool is_dot_segment(std::string_view text);

// key=value pairs in order, application/x-www-form-urlencoded (space as "+");
// empty for no pairs.
std::string form_query(const QueryPairs& pairs);

// A header value may hold tab and bytes from 0x20 up, except DEL.
bool is_valid_header_value(std::string_view value);
inline constexpr std::string_view kInvalidHeaderValue = "failed to parse header value";

// "404 Not Found"; a code without a standard phrase gets "<unknown status code>".
std::string status_line(std::uint16_t status);

}  // namespace vestrano::platforms
