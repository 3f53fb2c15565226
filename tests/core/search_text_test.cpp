// A search's text as the lists take it: bounded in characters, control
// characters made spaces, read by the record codec inside a list's record.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/search_text.hpp"
#include "core/utf8.hpp"
#include "reference_fold.hpp"

namespace vestrano {
namespace {

struct Filter {
  SearchText search;
  int page = 0;
};
JSON_RECORD(Filter, search, page)

std::string of_length(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(SearchText, ControlCharactersBecomeSpacesAndTheBoundCountsCharacters) {
  const std::string refused = R"(err_search_too_long:{"limit":256})";
  struct Case {
    std::string name;
    std::string text;
    std::optional<std::string> taken;  // none: refused
  };
  const Case cases[] = {
      {"plain", "Anna Nowak", "Anna Nowak"},
      {"empty", "", ""},
      {"a NUL inside", std::string("Anna\0Nowak", 10), "Anna Nowak"},
      {"C0, DEL and escape", "a\x01\x09\x1f\x7f\x1b[b", "a" + std::string(5, ' ') + "[b"},
      {"C1 controls", "a\xc2\x80\xc2\x85\xc2\x9fz", "a   z"},
      {"no-break space and Polish letters stay", "Łódź\xc2\xa0\xc2\xa9", "Łódź\xc2\xa0\xc2\xa9"},
      {"256 letters", of_length("a", 256), of_length("a", 256)},
      {"257 letters", of_length("a", 257), std::nullopt},
      {"256 Polish letters (512 bytes)", of_length("ż", 256), of_length("ż", 256)},
      {"257 Polish letters", of_length("ż", 257), std::nullopt},
      {"256 signs of four bytes", of_length("\xf0\x9f\x93\xa6", 256), of_length("\xf0\x9f\x93\xa6", 256)},
      {"256 NULs", std::string(256, '\0'), std::string(256, ' ')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto taken = take_search_text(c.text);
    if (c.taken) {
      ASSERT_TRUE(taken.has_value()) << taken.error();
      EXPECT_EQ(std::string(*taken), *c.taken);
    } else {
      ASSERT_FALSE(taken.has_value());
      EXPECT_EQ(taken.error(), refused);
    }
  }
}

TEST(SearchText, ARecordReadsItsSearchThroughTheBound) {
  auto read = json::read<Filter>(nlohmann::json{{"search", std::string("Kra\0ków", 8)}, {"page", 2}});
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(std::string(read->search), "Kra ków");
  EXPECT_EQ(json::write_text(*read), R"({"search":"Kra ków","page":2})");

  auto longer = json::read<Filter>(nlohmann::json{{"search", of_length("ż", 257)}, {"page", 2}});
  ASSERT_FALSE(longer.has_value());
  EXPECT_EQ(longer.error().message, R"(err_search_too_long:{"limit":256})");

  auto other = json::read<Filter>(nlohmann::json{{"search", 5}, {"page", 2}});
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(other.error().message, "invalid type: integer `5`, expected a string");
}

// The fold is the Unicode full case folding of every code point with its
// diacritics removed, as ICU folds and takes it apart.
TEST(SearchFold, EveryCodePointFoldsAsUnicodeFoldsIt) {
  std::size_t differing = 0;
  for (char32_t c = 0; c < 0x110000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;  // surrogates are no UTF-8
    std::string text;
    append_utf8(text, c);
    const auto folded = fold_search(text);
    if (folded == testing::reference_fold(text)) continue;
    if (++differing <= 10)
      ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(c) << ": " << folded << " and not "
                    << testing::reference_fold(text);
  }
  EXPECT_EQ(differing, 0u);
}

TEST(SearchFold, NamesOfEveryScriptFoldAlikeInAnyCaseWithOrWithoutDiacritics) {
  struct Case {
    std::string shown, lower, upper, bare, folded;
  };
  const std::vector<Case> cases = {
      {"Олена Коваль", "олена коваль", "ОЛЕНА КОВАЛЬ", "Олена Коваль", "олена коваль"},
      {"Hans MÜLLER", "hans müller", "HANS MÜLLER", "Hans Muller", "hans muller"},
      {"Petr Šťastný", "petr šťastný", "PETR ŠŤASTNÝ", "Petr Stastny", "petr stastny"},
      {"Émile Zola", "émile zola", "ÉMILE ZOLA", "Emile Zola", "emile zola"},
      {"Åse Ørsted", "åse ørsted", "ÅSE ØRSTED", "Ase Orsted", "ase orsted"},
      {"Ζωή Παπαδοπούλου", "ζωή παπαδοπούλου", "ΖΩΉ ΠΑΠΑΔΟΠΟΎΛΟΥ", "Ζωη Παπαδοπουλου", "ζωη παπαδοπουλου"},
      {"Żaneta WIŚNIEWSKA", "żaneta wiśniewska", "ŻANETA WIŚNIEWSKA", "Zaneta WISNIEWSKA", "zaneta wisniewska"},
      {"Łódź", "łódź", "ŁÓDŹ", "Lodz", "lodz"},
      {"Wójcik", "wójcik", "WÓJCIK", "Wojcik", "wojcik"},
      {"Ϊάσων Ϋ", "ϊάσων ϋ", "ΪΆΣΩΝ Ϋ", "Ιασων Υ", "ιασων υ"},
      {"Straße", "straße", "STRASSE", "Strasse", "strasse"},
      {"ΟΔΟΣ", "οδος", "ΟΔΟΣ", "ΟΔΟΣ", "οδοσ"},
      {"Đorđe Ħaġar", "đorđe ħaġar", "ĐORĐE ĦAĠAR", "Dorde Hagar", "dorde hagar"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(fold_search(c.shown), c.folded);
    EXPECT_EQ(fold_search(c.lower), c.folded);
    EXPECT_EQ(fold_search(c.upper), c.folded);
    EXPECT_EQ(fold_search(c.bare), c.folded);
  }
  EXPECT_EQ(fold_search("οδός"), "οδοσ");  // the final sigma folds as the other
  EXPECT_EQ(fold_search("ΐ ΰ"), "ι υ");  // fold to three code points, two of them marks
  // Text already taken apart folds as the text put together: the marks go.
  EXPECT_EQ(fold_search("Mu\xCC\x88ller"), "muller");
  // A Hangul syllable is one code point again; Cyrillic "й" loses its breve.
  EXPECT_EQ(fold_search("한국 Йогурт"), "한국 иогурт");
  // Bytes that are not UTF-8 are kept; the text around them folds.
  EXPECT_EQ(fold_search("A\xFF\xC5" "B"), "a\xFF\xC5" "b");
  EXPECT_EQ(fold_search(""), "");
}

}  // namespace
}  // namespace vestrano
