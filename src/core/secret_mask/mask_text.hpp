#pragma once
// What every reader of the masking shares: the finds it makes (a span of the
// text and what it becomes), and the reading of bytes, code points, letters
// and white space.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vestrano::masking {

// What a found span becomes: the marker, or (for the white space between an
// authentication scheme and its credential) a single space, or (for a bare
// value of JSON) the marker as a JSON string, so that the record stays JSON.
enum class Fill { Marker, Space, QuotedMarker };

// One find: bytes [begin, end) of the text become its fill (an empty span
// puts the marker in).
struct Edit {
  std::size_t begin = 0;
  std::size_t end = 0;
  Fill fill = Fill::Marker;
};
using Edits = std::vector<Edit>;

// The first byte at or after `at` that is one of `bytes` (at most
// kListedBytesMost of them), read sixteen bytes at a time; npos when none.
// One loop for each count of bytes, chosen where the call stands: each
// loop keeps its bytes' vectors in registers, where one loop for any count
// read them from memory every sixteen bytes and made them at every call (a
// text that holds one of them every few bytes asks for the next thousands
// of times; one that holds none is read to its end). The loops stay out of
// line: copied into every reader they cost the readers more than the call.
inline constexpr std::size_t kListedBytesMost = 4;

template <std::size_t Count>
[[gnu::noinline]] std::size_t find_listed_bytes_of(std::string_view text, std::size_t at, const char* bytes) {
#if defined(__SSE2__)
  __m128i wanted[Count];
  for (std::size_t k = 0; k < Count; ++k) wanted[k] = _mm_set1_epi8(bytes[k]);
  for (; at + 16 <= text.size(); at += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
    __m128i hits = _mm_cmpeq_epi8(chunk, wanted[0]);
    for (std::size_t k = 1; k < Count; ++k) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, wanted[k]));
    if (const int mask = _mm_movemask_epi8(hits); mask != 0)
      return at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  for (; at < text.size(); ++at)
    for (std::size_t k = 0; k < Count; ++k)
      if (text[at] == bytes[k]) return at;
  return std::string_view::npos;
}

inline std::size_t find_listed_byte(std::string_view text, std::size_t at, const char* bytes, std::size_t count) {
  if (at >= text.size()) return std::string_view::npos;
  switch (count) {
    case 1: return find_listed_bytes_of<1>(text, at, bytes);
    case 2: return find_listed_bytes_of<2>(text, at, bytes);
    case 3: return find_listed_bytes_of<3>(text, at, bytes);
    case 4: return find_listed_bytes_of<4>(text, at, bytes);
    default: return std::string_view::npos;  // no byte listed
  }
}

// A set of bytes, and the first of them in a text: a set of a few bytes is
// looked for sixteen bytes at a time, a larger one by a table read a byte
// (find_first_of asks memchr once a byte of the text: a reader's walk over
// 64 KiB cost it a call for each).
class ByteSet {
 public:
  constexpr explicit ByteSet(std::string_view bytes) {
    for (const char c : bytes) {
      if (in_[static_cast<unsigned char>(c)]) continue;
      in_[static_cast<unsigned char>(c)] = true;
      if (count_ < kListedBytesMost) listed_[count_] = c;
      ++count_;
    }
  }
  // The first byte of `text` at or after `at` in the set; npos when none.
  std::size_t find_in(std::string_view text, std::size_t at = 0) const {
    if (count_ <= kListedBytesMost) return find_listed_byte(text, at, listed_.data(), count_);
    for (; at < text.size(); ++at)
      if (in_[static_cast<unsigned char>(text[at])]) return at;
    return std::string_view::npos;
  }
  constexpr bool holds(char c) const { return in_[static_cast<unsigned char>(c)]; }

 private:
  std::array<bool, 256> in_{};
  std::array<char, kListedBytesMost> listed_{};
  std::size_t count_ = 0;
};

// Whether "=>" stands at `at`, read a byte at a time: a comparison of views
// asks memcmp, a call at every separator of a text.
inline bool arrow_at(std::string_view text, std::size_t at) {
  return at + 1 < text.size() && text[at] == '=' && text[at + 1] == '>';
}

std::size_t offset_in(std::string_view text, std::string_view part);
std::size_t end_of(std::string_view text, std::string_view part);
void add_span(Edits& edits, std::string_view text, std::string_view part, Fill fill = Fill::Marker);
void add_range(Edits& edits, std::size_t begin, std::size_t end, Fill fill = Fill::Marker);

inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool iequals(std::string_view a, std::string_view b);
inline bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
inline bool past_ascii(char c) { return static_cast<unsigned char>(c) >= 0x80; }
inline bool ascii_only(std::string_view text) {
  for (const char c : text)
    if (past_ascii(c)) return false;
  return true;
}
int hex_digit(char c);

struct CodePoint {
  std::uint32_t code = 0;
  std::size_t length = 1;
};

// The code point at `at` of valid UTF-8 (a stray byte reads as itself).
CodePoint code_point_at(std::string_view text, std::size_t at);
void append_utf8(std::string& out, std::uint32_t code);
// The same into `out`, which has room for four bytes; answers how many it wrote.
std::size_t encode_utf8(std::uint32_t code, char* out);
// Lower case of the letters names are written in: ASCII, Latin-1, Latin
// Extended-A (Polish, German, Spanish, French) and Cyrillic.
std::uint32_t lower_case(std::uint32_t c);
bool is_upper_case(std::uint32_t c);
// A letter for the reading of names and words: an ASCII letter or any code
// point past ASCII that is no space, punctuation or symbol of the common
// blocks.
bool is_letter(std::uint32_t c);
// The byte length of a white-space code point at `at`, or 0: an ASCII byte
// is told at once, a code point past ASCII is read.
std::size_t space_past_ascii_at(std::string_view text, std::size_t at);
inline std::size_t space_at(std::string_view text, std::size_t at) {
  if (static_cast<unsigned char>(text[at]) < 0xC2) return is_space(text[at]) ? 1 : 0;
  return space_past_ascii_at(text, at);
}

// The readings that answer for the search read a character past ASCII
// themselves where they can tell its class for sure, and leave the rest to
// the search: the character at `at`, or the one that ends at `end`, where
// its bytes are well-formed UTF-8 (a length of 0 where they are not, as the
// search reads a stray byte in its own way).
CodePoint well_formed_at(std::string_view text, std::size_t at);
CodePoint well_formed_before(std::string_view text, std::size_t end);
// Whether a code point is one of Unicode's White_Space (the masking's {S}).
bool unicode_space(std::uint32_t c);
// Whether a code point is surely one of Unicode's letters (\pL): those of
// Latin-1, Latin Extended-A and -B and Cyrillic that names are written in
// (all of the blocks but their signs and marks). False tells nothing.
bool surely_letter(std::uint32_t c);

std::size_t next_non_space(std::string_view text, std::size_t at);
// The quoted text starting at `at` (a quote): the offset after its closing
// quote, or the text's end.
std::size_t skip_quoted(std::string_view text, std::size_t at);

}  // namespace vestrano::masking
