#pragma once
// UTF-8 validation as the journal and the error output need it: how much of a
// byte string is valid, whether the first fault is only a character cut off
// at the end, and where a cut may fall without splitting a character.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vestrano {

struct Utf8Check {
  std::size_t valid_up_to = 0;  // bytes of the longest valid prefix
  bool valid = true;            // the whole input is valid
  bool cut_at_end = false;      // not valid only because the last character is incomplete
};

Utf8Check check_utf8(std::string_view bytes);

// The end of the run of ASCII bytes of `bytes` that begins at `at`, read
// eight bytes at a time (most texts are mostly ASCII): every reader of UTF-8
// passes over plain text with it.
inline std::size_t ascii_run_end(std::string_view bytes, std::size_t at) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  for (std::uint64_t word = 0; at + sizeof word <= bytes.size(); at += sizeof word) {
    std::memcpy(&word, bytes.data() + at, sizeof word);
    if (word & kHighBits) break;
  }
  while (at < bytes.size() && static_cast<unsigned char>(bytes[at]) < 0x80) ++at;
  return at;
}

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
