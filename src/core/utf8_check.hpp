#pragma once
// UTF-8 validation as the journal and the error output need it: how much of a
// byte string is valid, whether the first fault is only a character cut off
// at the end, and where a cut may fall without splitting a character.
#include <cstddef>
#include <string>
#include <string_view>

namespace vestrano {

struct Utf8Check {
  std::size_t valid_up_to = 0;  // bytes of the longest valid prefix
  bool valid = true;            // the whole input is valid
  bool cut_at_end = false;      // not valid only because the last character is incomplete
};

Utf8Check check_utf8(std::string_view bytes);

// Bytes of the well-formed character that starts at `at`, or 0 when the bytes
// there are not one (a stray or broken sequence, or one cut off by the end).
std::size_t utf8_char_length(std::string_view bytes, std::size_t at);

// Replaces every maximal invalid subsequence with U+FFFD.
std::string replace_invalid_utf8(std::string_view bytes);

// The longest prefix of at most `limit` bytes that does not end inside a
// character: the whole text when it fits, else the cut moved back over the
// continuation bytes of the character it would split.
std::string_view utf8_head(std::string_view text, std::size_t limit);

}  // namespace vestrano
