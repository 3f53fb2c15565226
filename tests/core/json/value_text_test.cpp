// The plain value of an outside JSON text is the one nlohmann's own strict
// reader gives, type for type: every case below is read by both and compared,
// the refused texts as refused by both.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/json.hpp"
#include "core/json/value_text.hpp"
#include "nested_json.hpp"

namespace vestrano::json {
namespace {

using Json = nlohmann::json;

// Equal with the same type at every level (nlohmann's == takes 1 for 1u and
// 1.0), doubles bit for bit.
bool same(const Json& a, const Json& b) {
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(), jt = b.begin(); it != a.end(); ++it, ++jt)
      if (it.key() != jt.key() || !same(*it, *jt)) return false;
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!same(a[i], b[i])) return false;
    return true;
  }
  if (a.is_number_float()) {
    const double x = a.get<double>(), y = b.get<double>();
    return std::memcmp(&x, &y, sizeof x) == 0;
  }
  if (a.is_discarded()) return true;
  return a == b;
}

void expect_as_nlohmann(const std::string& text) {
  const Json expected = Json::parse(text, nullptr, false);
  const Json read = parse_value_text(text);
  EXPECT_TRUE(same(read, expected)) << "text: " << text.substr(0, 200) << "\nread: "
                                    << (read.is_discarded() ? "discarded" : read.dump().substr(0, 200))
                                    << "\nnlohmann: "
                                    << (expected.is_discarded() ? "discarded" : expected.dump().substr(0, 200));
  // The check alone says what nlohmann's accept says.
  EXPECT_EQ(is_json_text(text), Json::accept(text)) << "text: " << text.substr(0, 200);
}

const std::vector<std::string> kAccepted = {
    "{}", "[]", "0", "-0", "1", "-1", "7 ", " \t\r\n[1] \n",
    "9223372036854775807", "9223372036854775808", "18446744073709551615", "18446744073709551616",
    "-9223372036854775808", "-9223372036854775809", "123456789012345678901234567890",
    "1.5", "-0.0", "1e2", "1E-2", "1e+2", "0.1", "2.2250738585072011e-308", "4.9e-324",
    "1e-400", "0.30000000000000004", "1.7976931348623157e308",
    R"("")", R"("a")", R"("\u0105")", R"("\ud83d\ude00")", R"("\u0000")", "\"zażółć\"",
    R"("\"\\\/\b\f\n\r\t")", R"({"a":[1,{"b":null}],"c":true,"d":false})",
    R"({"a":1,"a":2})", R"({"a":{"x":1},"a":[2]})", R"({"a":[1],"a":{"x":{"y":2}},"b":3})",
    R"([{"a":1},{"a":2},[[],[{}]]])", "\xEF\xBB\xBF{\"a\":1}", R"({"":""})",
    R"({"message":"Nieprawidłowy parametr","failureType":"VALIDATION","spanId":"4f3c","traceId":"0a1b"})",
};

const std::vector<std::string> kRefused = {
    "", " ", "{", "}", "[1,]", R"({"a":1,})", "01", "1.", ".1", "+1", "-", "1e", "1e+", "1e400", "-1e400", "1e309", "NaN", "Infinity",
    "tru", "nul", "True", R"("abc)", "\"\x01\"", "\"a\tb\"", R"("\ud800")", R"("\udc00")", R"("\ud800\u0041")",
    R"("\u00")", R"("\x")", "\"\xff\"", "\"\xc0\xaf\"", "\"\xed\xa0\x80\"", "\"\xf4\x90\x80\x80\"",
    "\"\xe4\xb8\"", "{} {}", "1 2", "[1]x", "// c\n1", "/*c*/1", "[1] /*c*/", "\xEF\xBB\xBF\xEF\xBB\xBF{}",
    "\xEF\xBB", R"({"a" 1})", R"({a:1})", R"(['a'])", "[1 2]", R"({"a":1 "b":2})", "\x7f", "[", "]",
};

TEST(ValueText, ReadsWhatNlohmannReadsTypeForType) {
  for (const auto& text : kAccepted) {
    SCOPED_TRACE(text);
    ASSERT_FALSE(Json::parse(text, nullptr, false).is_discarded()) << "the case itself must be JSON";
    expect_as_nlohmann(text);
  }
}

TEST(ValueText, RefusesWhatNlohmannRefuses) {
  for (const auto& text : kRefused) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(Json::parse(text, nullptr, false).is_discarded()) << "the case itself must not be JSON";
    EXPECT_TRUE(parse_value_text(text).is_discarded());
    EXPECT_FALSE(is_json_text(text));
  }
}

// nlohmann stops at a NUL and takes what came before; a JSON text holds none.
TEST(ValueText, RefusesANulByteAnywhere) {
  for (const std::string& text : {std::string("1\0x", 3), std::string("\"a\0\"", 4), std::string("[1]\0", 4)}) {
    EXPECT_TRUE(parse_value_text(text).is_discarded());
    EXPECT_FALSE(is_json_text(text));
  }
}

// Long strings come in runs and escapes across them.
TEST(ValueText, ReadsLongStringsAsNlohmannDoes) {
  std::string escaped;
  for (int i = 0; i < 40'000; ++i) escaped += i % 3 ? "ab\\u0105\\n" : "\\ud83d\\ude00\\\"";
  expect_as_nlohmann("{\"message\":\"" + std::string(1 << 20, 'x') + "\",\"k\":\"" + escaped + "\"}");
}

// Both readers hold the same nesting bound: up to it a text reads as
// nlohmann reads it, one level past it and far past it (where the parser's
// recursion would reach the end of a thread's stack) it is refused, on a
// thread of the program's own kind as on the test's.
TEST(ValueText, ReadsUpToTheNestingBoundAndRefusesPastIt) {
  struct Case {
    std::size_t depth;
    bool read;
  };
  const std::vector<Case> cases = {
      {1, true}, {kMaxNesting - 1, true}, {kMaxNesting, true}, {kMaxNesting + 1, false}, {100'000, false}};
  auto check = [&] {
    for (const auto& c : cases) {
      for (const bool objects : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "depth " << c.depth << (objects ? ", objects" : ", arrays"));
        const std::string text = testing::nested_json(c.depth, objects, true);
        EXPECT_EQ(!parse_value_text(text).is_discarded(), c.read);
        EXPECT_EQ(is_json_text(text), c.read);
        EXPECT_EQ(json::read<Json>(text).has_value(), c.read);
        if (c.read) expect_as_nlohmann(text);
        // Left open, every depth is refused, as nlohmann refuses it.
        EXPECT_TRUE(parse_value_text(testing::nested_json(c.depth, objects, false)).is_discarded());
        EXPECT_FALSE(is_json_text(testing::nested_json(c.depth, objects, false)));
      }
    }
    // 100 KB of "[" alone, and of "[{\"\":" repeated, as a peer's body.
    EXPECT_TRUE(parse_value_text(std::string(100'000, '[')).is_discarded());
    std::string objects;
    while (objects.size() < 100'000) objects += "[{\"\":";
    EXPECT_TRUE(parse_value_text(objects).is_discarded());
    EXPECT_FALSE(is_json_text(objects));
  };
  check();
  std::thread other(check);
  other.join();
}

// Texts made from the cases by changing, dropping or doubling a byte or two,
// from a fixed seed: each read the same by both.
TEST(ValueText, ReadsChangedTextsAsNlohmannDoes) {
  std::mt19937 random(20261231);
  const std::string alphabet = "{}[]\":,0123456789.eE+-\\u tfnrl ab\xc4\x85\xff";
  std::vector<std::string> seeds = kAccepted;
  seeds.insert(seeds.end(), kRefused.begin(), kRefused.end());
  for (int round = 0; round < 6'000; ++round) {
    std::string text = seeds[random() % seeds.size()];
    const int changes = 1 + static_cast<int>(random() % 3);
    for (int c = 0; c < changes; ++c) {
      const std::size_t at = text.empty() ? 0 : random() % (text.size() + 1);
      switch (random() % 3) {
        case 0: text.insert(at, 1, alphabet[random() % alphabet.size()]); break;
        case 1:
          if (at < text.size()) text.erase(at, 1);
          break;
        default:
          if (at < text.size()) text.insert(at, text.substr(at, 1 + random() % 4));
      }
    }
    if (text.find('\0') != std::string::npos) continue;
    expect_as_nlohmann(text);
    if (HasFailure()) return;
  }
}

// Under a Polish desktop's locale (decimal comma) numbers read as in "C".
TEST(ValueText, ReadsNumbersTheSameUnderThePolishLocale) {
  if (!std::setlocale(LC_ALL, "pl_PL.UTF-8")) {
    const char* ci = std::getenv("CI");
    if (ci && std::string(ci) == "true") FAIL() << "pl_PL.UTF-8 is not generated (run scripts/setup)";
    GTEST_SKIP() << "pl_PL.UTF-8 is not generated (run scripts/setup)";
  }
  const Json read = parse_value_text(R"([1.5,2.25e1,-0.125])");
  std::setlocale(LC_ALL, "C");
  ASSERT_TRUE(read.is_array());
  EXPECT_EQ(read[0].get<double>(), 1.5);
  EXPECT_EQ(read[1].get<double>(), 22.5);
  EXPECT_EQ(read[2].get<double>(), -0.125);
}

}  // namespace
}  // namespace vestrano::json
