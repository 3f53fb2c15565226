#include "core/polish_plural.hpp"

#include <gtest/gtest.h>

namespace vestrano {
namespace {

TEST(PolishPlural, TakesTheFormOfTheCount) {
  constexpr PolishNoun kPhoto{"zdjęcie", "zdjęcia", "zdjęć"};
  struct Case {
    std::uint64_t count;
    const char* text;
  };
  for (const auto& c : {Case{0, "0 zdjęć"}, Case{1, "1 zdjęcie"}, Case{2, "2 zdjęcia"}, Case{4, "4 zdjęcia"},
                        Case{5, "5 zdjęć"}, Case{11, "11 zdjęć"}, Case{12, "12 zdjęć"}, Case{14, "14 zdjęć"},
                        Case{21, "21 zdjęć"}, Case{22, "22 zdjęcia"}, Case{101, "101 zdjęć"}, Case{104, "104 zdjęcia"},
                        Case{112, "112 zdjęć"}, Case{1000, "1000 zdjęć"}}) {
    EXPECT_EQ(polish_count(c.count, kPhoto), c.text) << c.count;
  }
}

}  // namespace
}  // namespace vestrano
