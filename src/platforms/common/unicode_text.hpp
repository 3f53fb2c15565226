#pragma once
// Unicode lower-casing shared by the platform names and the vendor client.
#include <string>
#include <string_view>

namespace vestrano::platforms {

// Full Unicode lower-casing of UTF-8 text; bytes that are not UTF-8 are kept.
std::string lower_unicode(std::string_view text);
// Trims Unicode white space at both ends.
std::string trim_unicode(std::string_view text);
// UTF-8 with every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace vestrano::platforms
