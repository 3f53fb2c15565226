#pragma once
// The shapes of a platform's failed answer that the road benchmarks send: a
// unit repeated to a size, and the key an Erli account is connected with,
// with every character some escaping changes.
#include <algorithm>
#include <array>
#include <cctype>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

namespace vestrano::bench {

inline constexpr std::size_t kMiB = 1 << 20;
inline const std::string kEchoedKey = "K3y/Erli+\"7&<q>=9";

inline std::string repeated_to(std::string_view unit, std::size_t size) {
  std::string out;
  out.reserve(size + unit.size());
  while (out.size() < size) out += unit;
  out.resize(size);
  return out;
}

// `text`, and the same with the case of one letter changed near the middle
// of its first 64 KiB (the head a journal record keeps). The masking
// remembers the last large text it masked, so a benchmark whose runs take
// the two by turns masks afresh in every run, as a new answer is.
inline std::array<std::string, 2> by_turns(std::string text) {
  std::array<std::string, 2> texts{text, std::move(text)};
  std::string& other = texts[1];
  const std::size_t middle = std::min<std::size_t>(other.size() / 2, 32 * 1024);
  for (std::size_t k = 0; k < other.size(); ++k) {
    const std::size_t at = (middle + k) % other.size();
    const auto c = static_cast<unsigned char>(other[at]);
    if (std::isalpha(c) && c < 0x80) {
      other[at] = static_cast<char>(std::islower(c) ? std::toupper(c) : std::tolower(c));
      break;
    }
  }
  return texts;
}

// The masking's worst shape: secret words, schemes and a key's head joined
// by separators in a seeded random order, so that many rules match every
// few bytes, each time beside other neighbours.
inline std::string secret_words_joined(std::size_t size, unsigned seed) {
  static constexpr std::string_view kWords[] = {"token", "Bearer", "-----BEGIN ", "hasło", "password", "Basic",
                                                "apiKey", "secret"};
  static constexpr std::string_view kSeparators[] = {"=", "\":\"", "</", "&amp;", "%3D", " ", ": "};
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> word(0, std::size(kWords) - 1), separator(0, std::size(kSeparators) - 1);
  std::string out;
  out.reserve(size);
  while (true) {
    const std::string_view next_word = kWords[word(random)];
    const std::string_view next_separator = kSeparators[separator(random)];
    if (out.size() + next_word.size() + next_separator.size() > size) break;
    out += next_word;
    out += next_separator;
  }
  // Filled to its size with spaces: no character is cut.
  out.resize(size, ' ');
  return out;
}

}  // namespace vestrano::bench
