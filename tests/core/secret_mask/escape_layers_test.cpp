// The layers escapes hide, read only around the escapes: a chain whose every
// layer decodes to one more escape is read to its end at the journal's bound,
// past it and in a large text; the escapes of a text stay as written.
#include "core/secret_mask/mask_cases.hpp"

namespace vestrano::mask_tests {
namespace {

std::string times(std::string_view unit, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += unit;
  return out;
}

// Sixteen layers down each chain reads "p": "%2525…2570", "\u0025" and
// "25" fourteen times, "&amp;" sixteen times over "&#112;".
const std::string kChains[] = {
    "%" + times("25", 15) + "70",
    "\\u0025" + times("25", 14) + "70",
    "&" + times("amp;", 15) + "#112;",
};

TEST(EscapeLayers, ChainsAreReadToTheirLastLayer) {
  for (const std::string& chain : kChains) {
    SCOPED_TRACE(chain);
    // The secret is longer than the marker, so that the masked text stays
    // within the bound.
    const std::string tail = " " + chain + "assword=Zq1x9abcdef";
    // Alone, at the bound, past it (the secret's end cut off) and in 1 MiB.
    EXPECT_EQ(mask_secrets(tail), " " + chain + "assword=[sekret]");
    const std::string at_bound = std::string(kJournalTextLimit - tail.size(), 'a') + tail;
    EXPECT_TRUE(journal_text(at_bound) == at_bound.substr(0, at_bound.size() - 11) + "[sekret]");
    const std::string past = std::string(kJournalTextLimit - tail.size() + 2, 'a') + tail;
    const std::string cut = journal_text(past);
    EXPECT_TRUE(cut == past.substr(0, kJournalTextLimit - 9) + "[sekret]" + cut_marker(past.size()))
        << cut.substr(cut.size() - 200);
    const std::string large = std::string(1 << 20, 'a') + tail + " " + std::string(1 << 10, 'b');
    const std::string masked = mask_secrets(large);
    EXPECT_EQ(masked.find("Zq1x9"), std::string::npos);
    EXPECT_EQ(masked.size(), large.size() - 11 + 8);
    // The chain with nothing behind it stays byte for byte.
    const std::string plain = std::string(1 << 20, 'a') + " " + chain + "41 " + chain;
    EXPECT_TRUE(mask_secrets(plain) == plain);
  }
}

// Escapes spread over a whole text, and a secret behind them far from the
// text's start: every stretch of escapes is read.
TEST(EscapeLayers, EveryStretchOfEscapesIsRead) {
  std::string text;
  std::string expected;
  for (int i = 0; i < 2'000; ++i) {
    const std::string filler = "Zam&oacute;wienie " + std::to_string(i) + " https:\\/\\/h.example\\/o ";
    text += filler + (i % 500 == 7 ? "q=%7B%22access_token%22%3A%22Zq2x%22%7D " : "");
    expected += filler + (i % 500 == 7 ? "q=%7B%22access_token%22%3A%22[sekret]%22%7D " : "");
  }
  const std::string masked = mask_secrets(text);
  EXPECT_TRUE(masked == expected);
  EXPECT_EQ(masked.find("Zq2x"), std::string::npos);
}

// A value after an escaped separator is read to its end, however far its
// end stands from the escape.
TEST(EscapeLayers, AValueBehindAnEscapeIsReadToItsEnd) {
  const std::string token = "Zq3" + std::string(20'000, 'Q') + "9";
  const std::string text = R"({"data":"{\"token\":\")" + token + R"(\",\"n\":1}","u":"jan"})";
  EXPECT_EQ(mask_secrets(text), R"({"data":"{\"token\":\"[sekret]\",\"n\":1}","u":"jan"})");
  const std::string query = "q=%7B%22token%22%3A%22" + token + "%22%7D&page=2";
  EXPECT_EQ(mask_secrets(query), "q=%7B%22token%22%3A%22[sekret]%22%7D&page=2");
}

}  // namespace
}  // namespace vestrano::mask_tests
