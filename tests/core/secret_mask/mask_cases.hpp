#pragma once
// A table of texts and what the journal's masking makes of them, shared by
// the tests of each reader of the masking.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/secret_mask.hpp"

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

}  // namespace vestrano::mask_tests
