// The page's table of the search fold against the program's own fold: the
// page folds a code point at a time from the table, so the table must hold
// the fold of every code point, and the fold of a text must be the folds of
// its code points one after another.
#include <fstream>
#include <map>
#include <random>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/search_text.hpp"
#include "core/utf8.hpp"

namespace vestrano {
namespace {

constexpr const char* kRemake = "the page's fold table differs from the program's fold: run `cmake --build <build> --target fold_table`";

std::string utf8_of(char32_t cp) {
  std::string out;
  append_utf8(out, cp);
  return out;
}

bool is_surrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

// The table as the page reads it: every code point listed with its fold.
std::map<char32_t, std::string> read_table(int& version) {
  std::ifstream in(VESTRANO_FOLD_TABLE_FILE, std::ios::binary);
  EXPECT_TRUE(in) << VESTRANO_FOLD_TABLE_FILE;
  const auto table = nlohmann::json::parse(in);
  version = table.at("version").get<int>();
  std::map<char32_t, std::string> folds;
  for (const auto& range : table.at("dropped"))
    for (auto cp = range.at(0).get<char32_t>(); cp <= range.at(1).get<char32_t>(); ++cp) folds[cp] = "";
  const auto& mapped = table.at("mapped");
  char32_t cp = 0;
  for (std::size_t i = 0; i + 1 < mapped.size(); i += 2) {
    cp += mapped[i].get<char32_t>();
    EXPECT_FALSE(folds.contains(cp)) << "listed twice: " << static_cast<std::uint32_t>(cp);
    folds[cp] = mapped[i + 1].get<std::string>();
  }
  return folds;
}

TEST(SearchFoldTable, HoldsTheProgramsFoldOfEveryCodePoint) {
  int version = 0;
  const auto table = read_table(version);
  EXPECT_EQ(version, kSearchFoldVersion) << kRemake;
  std::size_t differing = 0;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (is_surrogate(cp)) continue;
    const auto given = utf8_of(cp);
    const auto it = table.find(cp);
    const auto& page = it == table.end() ? given : it->second;
    if (fold_search(given) != page && ++differing <= 10)
      ADD_FAILURE() << fmt::format("U+{:04X}: the program folds it to \"{}\", the page to \"{}\"",
                                   static_cast<std::uint32_t>(cp), fold_search(given), page);
  }
  EXPECT_EQ(differing, 0u) << kRemake;
  for (const auto& [cp, folded] : table) EXPECT_FALSE(is_surrogate(cp)) << static_cast<std::uint32_t>(cp);
  // The faults the page's own fold once had: the capital sharp s, the dotless i.
  EXPECT_EQ(table.at(U'\u1E9E'), "ss");
  EXPECT_FALSE(table.contains(U'\u0131'));
}

// The page folds a text a code point at a time; so must the program, for
// the two to agree on every text and not only on every code point.
TEST(SearchFoldTable, ATextFoldsAsItsCodePointsOneAfterAnother) {
  std::mt19937 random(20261230);
  // Letters with marks, marks alone, Greek, Hangul, ASCII, emoji and the
  // planes beyond.
  const std::vector<std::pair<char32_t, char32_t>> blocks{
      {0x20, 0x7E}, {0xC0, 0x24F}, {0x300, 0x36F}, {0x370, 0x3FF}, {0x400, 0x4FF}, {0x1E00, 0x1FFF},
      {0xAC00, 0xAC40}, {0x1100, 0x1112}, {0x1F300, 0x1F6FF}, {0x10400, 0x1044F}, {0xFB00, 0xFB06}};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    std::string piecewise;
    const int length = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < length; ++i) {
      const auto& [first, last] = blocks[random() % blocks.size()];
      const auto cp = static_cast<char32_t>(first + random() % (last - first + 1));
      text += utf8_of(cp);
      piecewise += fold_search(utf8_of(cp));
    }
    ASSERT_EQ(fold_search(text), piecewise) << text;
  }
}

}  // namespace
}  // namespace vestrano
