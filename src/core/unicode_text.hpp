#pragma once
// Unicode lower-casing shared by the platform names and the vendor client.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace vestrano::platforms {

// Full Unicode lower-casing of UTF-8 text; bytes that are not UTF-8 are kept.
std::string lower_unicode(std::string_view text);
// Trims Unicode white space at both ends.
std::string trim_unicode(std::string_view text);
// The text without any Unicode white space (no-break and thin spaces too);
// bytes that are not UTF-8 are kept.
std::string remove_unicode_white_space(std::string_view text);
// Only the ASCII capitals A to Z lower-cased; every other byte kept.
std::string lower_ascii(std::string_view text);
// Only the ASCII letters a to z upper-cased; every other byte kept.
std::string upper_ascii(std::string_view text);
// Equal when ASCII letters are compared without regard to case.
bool equal_ascii_case_insensitive(std::string_view a, std::string_view b);
// UTF-8 with every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);
// A member that is a JSON string, trimmed; none when missing, of another
// type or blank.
std::optional<std::string> trimmed_text_member(const nlohmann::json& object, std::string_view key);

}  // namespace vestrano::platforms
