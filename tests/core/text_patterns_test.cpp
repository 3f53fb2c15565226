#include <gtest/gtest.h>

#include "core/text_patterns.hpp"

#include <algorithm>
#include <memory>
#include <vector>

namespace vestrano {
namespace {

// The sieve names exactly the patterns that match a text somewhere, in the
// order they were given; {LEAD} may match at the text's start.
TEST(PatternSieve, NamesThePatternsThatMatchATextAnywhere) {
  std::vector<std::unique_ptr<ReplacePattern>> owned;
  for (const char* expression : {"(?i){LEAD}(token)", "(secret)[{S}]*=", "([{D}]+)-x", "(?i)(bearer)"})
    owned.push_back(std::make_unique<ReplacePattern>(expression, std::vector<int>{1}, ReplacePattern::Rewrite{}));
  std::vector<const ReplacePattern*> patterns;
  for (const auto& p : owned) patterns.push_back(p.get());
  const PatternSieve sieve(patterns);
  struct Case {
    const char* text;
    std::vector<int> matching;
  };
  const Case cases[] = {
      {"", {}},
      {"nic tu nie ma", {}},
      {"TOKEN na początku", {0}},
      {"xtoken w środku słowa", {}},
      {"Bearer i secret\u2003= oraz ٣٤-x", {1, 2, 3}},
      {"secret bez znaku, token", {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto found = sieve.matching(c.text);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, c.matching);
    // Each pattern it leaves out finds nothing of the text.
    for (std::size_t i = 0; i < owned.size(); ++i) {
      int matches = 0;
      owned[i]->for_each_match(c.text, [&](const ReplacePattern::Groups&, std::string_view span) {
        ++matches;
        return static_cast<std::size_t>(span.data() - c.text) + span.size();
      });
      const bool named = std::find(found->begin(), found->end(), static_cast<int>(i)) != found->end();
      EXPECT_EQ(matches > 0, named) << i;
    }
  }
}

}  // namespace
}  // namespace vestrano
