#pragma once
// Polish counted nouns: "1 import", "2 importy", "5 importów", "12 importów",
// "22 importy". The one form goes with 1 alone; the few form with a count
// ending in 2, 3 or 4 but not in 12, 13 or 14; the many form with the rest
// (0 included).
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace vestrano {

struct PolishNoun {
  std::string_view one;   // "zdjęcie"
  std::string_view few;   // "zdjęcia"
  std::string_view many;  // "zdjęć"
};

constexpr std::string_view polish_plural(std::uint64_t count, const PolishNoun& noun) {
  if (count == 1) return noun.one;
  const auto tens = count % 100;
  const auto units = count % 10;
  if (units >= 2 && units <= 4 && (tens < 12 || tens > 14)) return noun.few;
  return noun.many;
}

// The count and its noun: "3 zdjęcia".
inline std::string polish_count(std::uint64_t count, const PolishNoun& noun) {
  return fmt::format("{} {}", count, polish_plural(count, noun));
}

}  // namespace vestrano
