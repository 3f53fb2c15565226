#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace vestrano {

// Lower-case hexadecimal of the bytes.
std::string to_hex(std::string_view bytes);
// Bytes of an even-length hexadecimal text (either case); none on any other character.
std::optional<std::string> from_hex(std::string_view text);

}  // namespace vestrano
