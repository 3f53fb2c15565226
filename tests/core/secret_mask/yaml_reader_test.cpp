// YAML's block values under a secret's name.
#include "core/secret_mask/mask_cases.hpp"

namespace vestrano::mask_tests {
namespace {

// A masked block keeps its header line and the indent of its first line. Several lines, blank ones
// among them, become one mark, and the masking ends where the indent falls back.
TEST(YamlReader, TableOfBlocks) {
  expect_masked({
      {"config:\n  - secret: >-\n      Zq1a\n\n      Zq1b\n  - user: jan\n", "config:\n  - secret: >-\n      [sekret]\n  - user: jan\n"},
      {"auth:\n  password: |\n    Zq46qq\n    Rr47ss\n  user: jan", "auth:\n  password: |\n    [sekret]\n  user: jan"},
      {"password: |\n  Zq2", "password: |\n  [sekret]"},
      kept("note: |\n  jawne\n"),
      {"token: Zq3x\nuser: jan", "token: [sekret]\nuser: jan"},
  });
}

}  // namespace
}  // namespace vestrano::mask_tests
