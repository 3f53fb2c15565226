#pragma once
// Strict Base64 (RFC 4648) and base64url. Bytes travel in std::string.
#include <optional>
#include <string>
#include <string_view>

namespace vestrano::base64 {

// Standard alphabet with "=" fill to a multiple of four characters.
std::string encode(std::string_view bytes);
// Refuses missing or extra fill, characters outside the alphabet, line breaks,
// and non-zero bits beyond the data in the last character.
std::optional<std::string> decode(std::string_view text);
// The length decode would give, checked by decode's rules without writing
// the bytes anywhere; none where decode refuses the text.
std::optional<std::size_t> decoded_size(std::string_view text);

// URL-safe alphabet ("-" and "_") without fill.
std::string encode_url(std::string_view bytes);
// Accepts the URL-safe alphabet without fill; the same strictness otherwise.
std::optional<std::string> decode_url(std::string_view text);

}  // namespace vestrano::base64
