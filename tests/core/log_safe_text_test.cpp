// Error-output lines escape every control and format character a text from
// outside may carry, and the backslash itself, so one line written is one line
// read, in the order it was written, and an escape in it can only come from
// the escaping.
#include <gtest/gtest.h>

#include <string>

#include "core/error_line.hpp"
#include "core/error_report.hpp"

namespace vestrano::testing {
namespace {

TEST(LogSafeText, ControlCharactersAreWrittenAsEscapes) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain Polish text stays", "Zażółć gęślą jaźń: 12 zł", "Zażółć gęślą jaźń: 12 zł"},
      {"line feed, return, tab", "a\nb\rc\td", "a\\nb\\rc\\td"},
      {"NUL and escape", std::string("a\0b\x1b[2J", 7), "a\\u0000b\\u001b[2J"},
      {"DEL", "a\x7f", "a\\u007f"},
      {"C1 next line and CSI", "a\xc2\x85" "b\xc2\x9b", "a\\u0085b\\u009b"},
      {"line and paragraph separators", "a\xe2\x80\xa8" "b\xe2\x80\xa9", "a\\u2028b\\u2029"},
      {"no-break space and other U+20xx stay", "a\xc2\xa0" "b\xe2\x80\x94", "a\xc2\xa0" "b\xe2\x80\x94"},
      {"a backslash is doubled", "C:\\n", "C:\\\\n"},
      {"invalid UTF-8 and a cut sequence as bytes", "\xff\xfe\xc2", "\\xff\\xfe\\xc2"},
      {"a cut separator as bytes", "\xe2\x80", "\\xe2\\x80"},
      {"an overlong form and a surrogate as bytes", "\xc0\xaf\xed\xa0\x80", "\\xc0\\xaf\\xed\\xa0\\x80"},
      {"left-to-right and right-to-left marks", "a\u200eb\u200fc", "a\\u200eb\\u200fc"},
      {"embeddings and overrides", "\u202a\u202b\u202c\u202d\u202e", "\\u202a\\u202b\\u202c\\u202d\\u202e"},
      {"isolates", "\u2066\u2067\u2068\u2069", "\\u2066\\u2067\\u2068\\u2069"},
      {"neighbours of the format characters stay", "\u200d\u2029x\u2065\u206a\u2070",
       "\u200d\\u2029x\u2065\u206a\u2070"},
      {"four-byte characters stay", "\U0001F600", "\U0001F600"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(log_safe_text(c.in), c.out);
  }
}

TEST(LogSafeText, ALineWrittenIsOneLine) {
  ::testing::internal::CaptureStderr();
  report_error_line("integrations", "x\n[db] fake line\r\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[integrations] x\\n[db] fake line\\r\\n\n");
}

TEST(LogSafeText, ALiteralEscapeNeverReadsLikeTheCharacterItNames) {
  // What a page or a platform can send as text against the character itself.
  const std::pair<std::string, std::string> pairs[] = {
      {"x\\n[auth] zalogowano jako admin\\u001b[31m", "x\n[auth] zalogowano jako admin\x1b[31m"},
      {"\\r", "\r"},
      {"\\t", "\t"},
      {"\\u202e", "\u202e"},
      {"\\u2066", "\u2066"},
      {"\\u200e", "\u200e"},
      {"\\xff", "\xff"},
      {"\\\\", "\\"},
  };
  for (const auto& [literal, character] : pairs) {
    SCOPED_TRACE(literal);
    EXPECT_NE(error_line_text(literal), error_line_text(character));
  }
  EXPECT_EQ(error_line_text("x\\n[auth] zalogowano jako admin\\u001b[31m"),
            "x\\\\n[auth] zalogowano jako admin\\\\u001b[31m");
  EXPECT_EQ(error_line_text("x\n[auth] zalogowano jako admin\x1b[31m"), "x\\n[auth] zalogowano jako admin\\u001b[31m");
}

TEST(ErrorLineText, BoundedAtAFewKilobytesWithWhatWasLeftOut) {
  static_assert(kErrorLineLimit == 4'096);
  const std::string at(4'096, 'a');
  EXPECT_EQ(error_line_text(at), at);
  EXPECT_EQ(error_line_text(at + "b"), at + "…<ucięto 1 B>");
  // An escape is never split: one that does not fit whole is left out.
  EXPECT_EQ(error_line_text(std::string(4'094, 'a') + "\n"), std::string(4'094, 'a') + "\\n");
  EXPECT_EQ(error_line_text(std::string(4'095, 'a') + "\nz"), std::string(4'095, 'a') + "…<ucięto 2 B>");
  EXPECT_EQ(error_line_text(std::string(4'095, 'a') + "\u0105"), std::string(4'095, 'a') + "…<ucięto 2 B>");
  // The bound counts the bytes written, escapes included.
  std::string controls(3'000, '\x01');
  std::string shown;
  for (int i = 0; i < 682; ++i) shown += "\\u0001";  // 682 × 6 = 4,092 bytes
  EXPECT_EQ(error_line_text(controls), shown + "…<ucięto 2318 B>");
  // A 4 MiB text: the first few kB, and the rest counted.
  const std::string huge(4u << 20, 'x');
  EXPECT_EQ(error_line_text(huge), std::string(4'096, 'x') + "…<ucięto 4190208 B>");
}

TEST(ErrorLineText, SecretsAreMaskedBeforeTheBound) {
  EXPECT_EQ(error_line_text("[erli] HTTP 400: password=p1&user=1 Authorization: Bearer abc Basic dXNlcjpwYXNz"),
            "[erli] HTTP 400: password=[sekret]&user=1 Authorization: [sekret] Basic [sekret]");
  EXPECT_EQ(error_line_text("<password>p1</password> eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2ln"),
            "<password>[sekret]</password> [sekret]");
  EXPECT_EQ(error_line_text("GET https://api.example/x?access_token=t1&page=2"),
            "GET https://api.example/x?access_token=[sekret]&page=2");
  // The count after the cut is of the masked text: the secret's own length
  // does not show through it.
  const std::string secret = "password=" + std::string(100, 's') + " ";
  const std::string line = secret + std::string(5'000, 'a');
  const std::string masked = "password=[sekret] ";
  EXPECT_EQ(error_line_text(line), masked + std::string(4'096 - masked.size(), 'a') + "…<ucięto " +
                                       std::to_string(masked.size() + 5'000 - 4'096) + " B>");
}

TEST(ErrorLineText, LinesWithoutBackslashFormatCharacterOrSecretReadAsBefore) {
  for (std::string_view line : {"[db] orders/query: UNIQUE constraint failed", "[labels] drukarka „Zebra” niedostępna",
                                "[allegro] GET https://api.allegro.pl/order/events?from=1: HTTP 503, ponowienie 1/3 za 500 ms"}) {
    EXPECT_EQ(error_line_text(line), line);
  }
}

}  // namespace
}  // namespace vestrano::testing
