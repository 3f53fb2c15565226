#pragma once
// A table of texts and what the journal's masking makes of them, shared by
// the tests of each reader of the masking.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/secret_mask.hpp"
#include "core/text_patterns.hpp"

namespace vestrano::mask_tests {

struct MaskCase {
  std::string input;
  std::string expected;
};

// A text no reader may change.
inline MaskCase kept(std::string text) { return {text, text}; }

inline void expect_masked(const std::vector<MaskCase>& cases) {
  for (const MaskCase& c : cases) EXPECT_EQ(mask_secrets(c.input), c.expected) << c.input;
}

// A fast road of an expression (its matches read without the search, its
// groups read back from each match) against the expression itself, match by
// match and group by group, over random texts of `pieces`: every other text
// of ASCII pieces alone (which the fast road reads by itself), the others
// mixed with bytes past ASCII (which it reads where it is sure of their
// class, and leaves to the search elsewhere). Answers how many matches were
// compared.
inline std::size_t compare_with_reference(const ReplacePattern& fast, const ReplacePattern& reference,
                                          const std::vector<std::string>& pieces, std::size_t groups,
                                          unsigned seed, int rounds) {
  using Found = std::vector<std::pair<std::ptrdiff_t, std::size_t>>;
  const auto matches = [groups](const ReplacePattern& pattern, const std::string& text) {
    std::vector<Found> out;
    pattern.for_each_match(text, [&](const ReplacePattern::Groups& found_groups, std::string_view span) {
      Found found;
      for (std::size_t g = 0; g < groups; ++g)
        found.emplace_back(found_groups[g].data() ? found_groups[g].data() - text.data() : -1, found_groups[g].size());
      out.push_back(found);
      return static_cast<std::size_t>(span.data() - text.data()) + span.size();
    });
    return out;
  };
  std::vector<std::size_t> ascii_pieces;
  for (std::size_t i = 0; i < pieces.size(); ++i)
    if (std::all_of(pieces[i].begin(), pieces[i].end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
      ascii_pieces.push_back(i);
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1), ascii_piece(0, ascii_pieces.size() - 1),
      length(1, 24);
  std::size_t compared = 0;
  for (int round = 0; round < rounds; ++round) {
    const bool ascii = round % 2 == 1;
    std::string text;
    for (std::size_t n = length(random); n > 0; --n) text += pieces[ascii ? ascii_pieces[ascii_piece(random)] : piece(random)];
    const auto expected = matches(reference, text);
    EXPECT_EQ(matches(fast, text), expected) << text;
    if (::testing::Test::HasFailure()) break;
    compared += expected.size();
  }
  return compared;
}

// The same for a rule made by `pattern_of` (true: its fast road), over 6,000
// texts, which must hold at least `at_least` matches.
using PatternOf = std::unique_ptr<ReplacePattern> (*)(bool groups_from_match);
inline void expect_fast_road_as_reference(PatternOf pattern_of, const std::vector<std::string>& pieces,
                                          std::size_t groups, unsigned seed, std::size_t at_least) {
  const auto fast = pattern_of(true);
  const auto reference = pattern_of(false);
  EXPECT_GE(compare_with_reference(*fast, *reference, pieces, groups, seed, 6000), at_least);
}

}  // namespace vestrano::mask_tests
