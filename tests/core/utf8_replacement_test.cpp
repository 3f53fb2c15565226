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

// ASCII is read a word at a time: a character or a broken byte at every
// place within and across the words is found where it stands.
TEST(Utf8Replacement, EveryPlaceOfABrokenByteOrACharacterInAsciiIsFound) {
  for (std::size_t before = 0; before < 20; ++before) {
    for (std::size_t after : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{17}}) {
      SCOPED_TRACE(::testing::Message() << before << " " << after);
      const std::string head(before, 'a');
      const std::string tail(after, 'b');
      const Utf8Check valid = check_utf8(head + "ł" + tail);
      EXPECT_TRUE(valid.valid);
      EXPECT_EQ(valid.valid_up_to, before + 2 + after);
      const Utf8Check broken = check_utf8(head + "\xff" + tail);
      EXPECT_FALSE(broken.valid);
      EXPECT_EQ(broken.valid_up_to, before);
      const Utf8Check cut = check_utf8(head + "\xc5");
      EXPECT_FALSE(cut.valid);
      EXPECT_TRUE(cut.cut_at_end);
      EXPECT_EQ(cut.valid_up_to, before);
      EXPECT_EQ(replace_invalid_utf8(head + "\xff" + tail), head + "\uFFFD" + tail);
      EXPECT_EQ(replace_invalid_utf8(head + "ł" + tail), head + "ł" + tail);
    }
  }
}

}  // namespace
}  // namespace vestrano
