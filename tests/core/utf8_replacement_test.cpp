// Invalid bytes of a text become U+FFFD, every other byte kept: the same in
// both readers whatever stands around a run of ASCII.
#include <gtest/gtest.h>

#include <string>

#include "core/unicode_text.hpp"
#include "core/utf8_check.hpp"

namespace vestrano {
namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";

TEST(Utf8Replacement, ReplacesEachInvalidByteAndKeepsTheRest) {
  const std::string r = kReplacement;
  const struct {
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"abc", "abc"},
      {"zażółć gęślą jaźń", "zażółć gęślą jaźń"},
      {"\xff", r},
      {"a\xff" "b", "a" + r + "b"},
      {"\xff\xfe" "abc", r + r + "abc"},
      {"abc\xff", "abc" + r},
      {"ab\xc4", "ab" + r},
      {"ą\xff" "ę", "ą" + r + "ę"},
      {std::string(70'000, 'a') + "\xff" + std::string(3, 'b'), std::string(70'000, 'a') + r + "bbb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 40));
    EXPECT_EQ(platforms::utf8_lossy(c.bytes), c.expected);
    EXPECT_EQ(replace_invalid_utf8(c.bytes), c.expected);
  }
}

}  // namespace
}  // namespace vestrano
