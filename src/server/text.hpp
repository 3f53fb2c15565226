#pragma once
// Small text helpers of the vendor client.
#include <string>
#include <string_view>

namespace vestrano::server {

// Trims Unicode white space at both ends (ASCII and the common Unicode spaces).
std::string trim_unicode(std::string_view text);
// Full Unicode lower-casing of UTF-8 text; invalid UTF-8 is returned unchanged.
std::string lower_unicode(std::string_view text);
bool is_valid_utf8(std::string_view text);
// Counts Unicode scalar values of valid UTF-8.
std::size_t count_scalars(std::string_view text);

}  // namespace vestrano::server
