// Error-output lines escape every control character a text from outside may
// carry, so one line written is one line read.
#include <gtest/gtest.h>

#include <string>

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
      {"a backslash stays as written", "C:\\n", "C:\\n"},
      {"invalid UTF-8 and a cut sequence stay", "\xff\xfe\xc2", "\xff\xfe\xc2"},
      {"a cut separator stays", "\xe2\x80", "\xe2\x80"},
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

}  // namespace
}  // namespace vestrano::testing
