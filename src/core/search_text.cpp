#include "core/search_text.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <utility>

#include <nlohmann/json.hpp>
#include <utf8proc.h>

#include "core/error_codes.hpp"

namespace vestrano {

std::size_t count_code_points(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

Expected<SearchText, std::string> take_search_text(std::string_view text) {
  // Bounded before anything else is done with it: a longer text is not
  // copied, only counted.
  if (count_code_points(text) > kSearchMaxLength)
    return std::unexpected(err::format_code_with_detail(err::search_too_long, {{"limit", kSearchMaxLength}}));
  SearchText out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      out += ' ';
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80) {
      out += ' ';  // U+0080 to U+009F
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string fold_search(std::string_view text) {
  std::string out;
  fold_search_into(out, text);
  return out;
}

namespace {

// The Latin letters with a stroke through them ("ł", "ø", "đ" ...), which no
// decomposition takes apart, each as its letter alone; folded (small)
// letters only, since they are looked up after the case fold. These are
// every letter Unicode names "LATIN SMALL LETTER x WITH STROKE", and the
// small letters the capitals of that name fold to.
constexpr std::pair<utf8proc_int32_t, char> kStrokeLetters[] = {
    {0x00F8, 'o'}, {0x0111, 'd'}, {0x0127, 'h'}, {0x0142, 'l'}, {0x0167, 't'}, {0x0180, 'b'}, {0x01B6, 'z'},
    {0x01E5, 'g'}, {0x023C, 'c'}, {0x0247, 'e'}, {0x0249, 'j'}, {0x024D, 'r'}, {0x024F, 'y'}, {0x0268, 'i'},
    {0x1D7D, 'p'}, {0x2C65, 'a'}, {0xA741, 'k'}, {0xA799, 'f'}, {0xA7B9, 'u'},
};

utf8proc_int32_t without_stroke(utf8proc_int32_t cp) {
  const auto* end = std::end(kStrokeLetters);
  const auto* at = std::lower_bound(std::begin(kStrokeLetters), end, cp,
                                    [](const auto& entry, utf8proc_int32_t c) { return entry.first < c; });
  return at != end && at->first == cp ? at->second : cp;
}

// The most code points one code point's case fold decomposes to ("ᾂ" folds
// to four); utf8proc says how many it needs, and a code point that would
// need more is kept as it is (none does, the fold's tests walk them all).
constexpr utf8proc_ssize_t kMostFoldParts = 8;

// One code point folded: case folded, then taken apart canonically (NFD),
// its nonspacing marks dropped (the accents, the Greek tonos and dialytika,
// the Hebrew and Arabic vowel points), a stroked letter made its letter, and
// what is left put together again (NFC: a Hangul syllable stays one).
// `given` is its UTF-8 text, kept when utf8proc cannot take it apart.
void fold_code_point(std::string& out, utf8proc_int32_t cp, std::string_view given) {
  utf8proc_int32_t parts[kMostFoldParts];
  constexpr auto decompose = static_cast<utf8proc_option_t>(UTF8PROC_CASEFOLD | UTF8PROC_DECOMPOSE);
  const auto count = utf8proc_decompose_char(cp, parts, kMostFoldParts, decompose, nullptr);
  if (count <= 0 || count > kMostFoldParts) {
    out.append(given);
    return;
  }
  utf8proc_ssize_t kept = 0;
  for (utf8proc_ssize_t i = 0; i < count; ++i)
    if (utf8proc_category(parts[i]) != UTF8PROC_CATEGORY_MN) parts[kept++] = without_stroke(parts[i]);
  // (Stable: the characters excluded from composition stay apart, as NFC
  // leaves them.)
  constexpr auto compose = static_cast<utf8proc_option_t>(UTF8PROC_COMPOSE | UTF8PROC_STABLE);
  if (kept > 1)
    if (const auto composed = utf8proc_normalize_utf32(parts, kept, compose); composed > 0) kept = composed;
  for (utf8proc_ssize_t i = 0; i < kept; ++i) {
    utf8proc_uint8_t bytes[4];
    const auto length = utf8proc_encode_char(parts[i], bytes);
    out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
  }
}

// The folds of the code points of two bytes (U+0080 to U+07FF: the Latin
// letters with diacritics, Greek, Cyrillic, Hebrew, Arabic), made once by
// fold_code_point: the fold runs in every trigger that keeps folded text and
// over every row a search walks, and these are nearly all the letters a
// seller's texts hold besides ASCII.
struct TwoByteFolds {
  static constexpr std::size_t kMostBytes = 7;  // a longer fold goes the long way (none does)
  std::array<std::array<char, kMostBytes>, 0x800> bytes{};
  std::array<std::uint8_t, 0x800> length{};  // 0xFF: the long way
};

const TwoByteFolds& two_byte_folds() {
  static const TwoByteFolds table = [] {
    TwoByteFolds t;
    std::string folded;
    for (utf8proc_int32_t cp = 0x80; cp < 0x800; ++cp) {
      const char given[2] = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
      folded.clear();
      fold_code_point(folded, cp, std::string_view(given, 2));
      const auto at = static_cast<std::size_t>(cp);
      if (folded.size() > TwoByteFolds::kMostBytes) {
        t.length[at] = 0xFF;
        continue;
      }
      std::copy(folded.begin(), folded.end(), t.bytes[at].begin());
      t.length[at] = static_cast<std::uint8_t>(folded.size());
    }
    return t;
  }();
  return table;
}

}  // namespace

void fold_search_into(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size());
  const auto* base = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  const auto& two_bytes = two_byte_folds();
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) {  // ASCII: its capitals alone fold
      out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c));
      ++at;
      continue;
    }
    if (c >= 0xC2 && c < 0xE0 && at + 1 < text.size() && (static_cast<unsigned char>(text[at + 1]) & 0xC0) == 0x80) {
      const auto cp = static_cast<std::size_t>(((c & 0x1F) << 6) | (static_cast<unsigned char>(text[at + 1]) & 0x3F));
      if (const auto length = two_bytes.length[cp]; length != 0xFF) {
        out.append(two_bytes.bytes[cp].data(), length);
        at += 2;
        continue;
      }
    }
    utf8proc_int32_t cp;
    const auto n = utf8proc_iterate(base + at, static_cast<utf8proc_ssize_t>(text.size() - at), &cp);
    if (n <= 0) {
      out.push_back(text[at++]);
      continue;
    }
    fold_code_point(out, cp, text.substr(at, static_cast<std::size_t>(n)));
    at += static_cast<std::size_t>(n);
  }
}

}  // namespace vestrano
