/*
 * Checks the base64 and hex codecs, the UUID and random byte generators and the integer parser,
 * with no state shared between tests. Strict inputs sit in tables that pair a text with an
 * optional result, where std::nullopt means the text must be refused. The last test takes
 * base64::decode as its reference for base64::decoded_size, so it relies on the earlier tests to
 * pin decode itself.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/base64.hpp"
#include "core/hex.hpp"
#include "core/ids.hpp"
#include "core/integer.hpp"

using namespace vestrano;

TEST(Base64, RoundTripsEveryLength) {
  std::string bytes;
  // The byte is appended at the end of the body, so lengths 0 to 39 are tried, the empty string
  // first, and each remainder modulo 3 (no fill, two fill characters, one) comes up many times.
  for (int n = 0; n < 40; ++n) {
    auto text = base64::encode(bytes);
    EXPECT_EQ(text.size() % 4, 0u);
    EXPECT_EQ(base64::decode(text), bytes);
    auto url = base64::encode_url(bytes);
    EXPECT_EQ(url.find('='), std::string::npos);
    EXPECT_EQ(base64::decode_url(url), bytes);
    // The cast keeps the low eight bits: n = 0 gives 250, n = 1 gives 287, stored as 31, so bytes
    // past ASCII are covered too.
    bytes += static_cast<char>(n * 37 + 250);
  }
}

TEST(Base64, StrictDecoding) {
  struct Case {
    std::string_view text;
    // The optional keeps an accepted empty text, which decodes to "", apart from a refused one.
    std::optional<std::string> standard;
  };
  // On spare bits: in "YQ==" the Q is 16, 010000, whose first two bits finish the "a" and whose
  // last four are dropped. R is 17, 010001, so "YR==" would be a second spelling of "a".
  const Case cases[] = {
      {"", ""},
      {"YWJj", "abc"},
      {"YWI=", "ab"},
      {"YQ==", "a"},
      {"YWI", std::nullopt},      // fill missing
      {"YQ=", std::nullopt},      // fill too short
      {"YR==", std::nullopt},     // non-zero spare bits
      {"YWJ=", std::nullopt},     // non-zero spare bits
      {"YW\nJj", std::nullopt},   // line break
      {"YW Jj", std::nullopt},    // space
      {"YQ===", std::nullopt},    // too much fill
      {"Y===", std::nullopt},
      {"=YWJ", std::nullopt},     // fill in front
      {"-_8=", std::nullopt},     // URL alphabet
      {"+/8=", std::string("\xfb\xff")},
  };
  for (const auto& c : cases) EXPECT_EQ(base64::decode(c.text), c.standard) << c.text;

  EXPECT_EQ(base64::decode_url("-_8"), std::string("\xfb\xff"));
  EXPECT_EQ(base64::decode_url("YQ=="), std::nullopt);  // no fill in base64url
  EXPECT_EQ(base64::decode_url("+/8"), std::nullopt);
  EXPECT_EQ(base64::decode_url("YR"), std::nullopt);
  // One character carries six bits, too few for a byte.
  EXPECT_EQ(base64::decode_url("Y"), std::nullopt);
}

TEST(Hex, LowerCaseBothWays) {
  // The length is passed because the literal begins with a NUL, at which the constructor without a
  // length would stop.
  EXPECT_EQ(to_hex(std::string("\x00\xab\xff", 3)), "00abff");
  EXPECT_EQ(from_hex("00ABff"), std::string("\x00\xab\xff", 3));
  EXPECT_EQ(from_hex("abc"), std::nullopt);
  EXPECT_EQ(from_hex("zz"), std::nullopt);
}

TEST(Ids, UuidV4Shape) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    auto id = new_uuid_v4();
    // A fatal check, since the fixed indexes 14 and 19 below would run past a shorter id.
    ASSERT_EQ(id.size(), 36u);
    for (std::size_t k = 0; k < id.size(); ++k) {
      bool dash = k == 8 || k == 13 || k == 18 || k == 23;
      EXPECT_EQ(id[k] == '-', dash) << id;
      if (!dash) {
        EXPECT_TRUE(std::isdigit(id[k]) || (id[k] >= 'a' && id[k] <= 'f')) << id;
      }
    }
    EXPECT_EQ(id[14], '4') << id;
    // The variant's top two bits are 10, which leaves 8, 9, a or b for this digit.
    EXPECT_NE(std::string_view("89ab").find(id[19]), std::string_view::npos) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 100u);
  EXPECT_EQ(random_bytes(32).size(), 32u);
}

TEST(Integer, StrictParsing) {
  struct Case {
    std::string_view text;
    std::optional<std::int64_t> i64;
    std::optional<std::uint64_t> u64;
    std::optional<std::int32_t> i32;
  };
  // "-0" shows that an unsigned type refuses the minus sign itself, not just values below zero.
  // The long numbers stand at each type's limit and one past it.
  const Case cases[] = {
      {"0", 0, 0u, 0},
      {"+42", 42, 42u, 42},
      {"-42", -42, std::nullopt, -42},
      {"007", 7, 7u, 7},
      {"-0", 0, std::nullopt, 0},
      {"", std::nullopt, std::nullopt, std::nullopt},
      {"+", std::nullopt, std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt, std::nullopt},
      {" 1", std::nullopt, std::nullopt, std::nullopt},
      {"1 ", std::nullopt, std::nullopt, std::nullopt},
      {"1.0", std::nullopt, std::nullopt, std::nullopt},
      {"+-1", std::nullopt, std::nullopt, std::nullopt},
      {"1e3", std::nullopt, std::nullopt, std::nullopt},
      {"2147483647", 2147483647, 2147483647u, 2147483647},
      {"2147483648", 2147483648, 2147483648u, std::nullopt},
      {"-2147483648", -2147483648LL, std::nullopt, std::numeric_limits<std::int32_t>::min()},
      {"-2147483649", -2147483649LL, std::nullopt, std::nullopt},
      {"9223372036854775807", 9223372036854775807LL, 9223372036854775807ULL, std::nullopt},
      {"9223372036854775808", std::nullopt, 9223372036854775808ULL, std::nullopt},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min(), std::nullopt, std::nullopt},
      {"-9223372036854775809", std::nullopt, std::nullopt, std::nullopt},
      {"18446744073709551615", std::nullopt, 18446744073709551615ULL, std::nullopt},
      {"18446744073709551616", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_integer<std::int64_t>(c.text), c.i64) << c.text;
    EXPECT_EQ(parse_integer<std::uint64_t>(c.text), c.u64) << c.text;
    EXPECT_EQ(parse_integer<std::int32_t>(c.text), c.i32) << c.text;
  }
}

// The size check agrees with the decoding on every text: the same refusals,
// and the length of what decode gives. Every text of up to four characters
// from a small alphabet with the fill and a stranger, then longer ones.
TEST(Base64, DecodedSizeRefusesWhatDecodeRefusesAndCountsWhatItGives) {
  // A, Q, g and w are 0, 16, 32 and 48, with their low four bits zero, so they may stand before
  // the fill; "/" and "+" leave spare bits set there.
  const std::string alphabet = "AQgw/+=!";
  std::vector<std::string> texts{""};
  std::size_t count = 1;
  for (std::size_t length = 1; length <= 4; ++length) {
    count *= alphabet.size();
    for (std::size_t n = 0; n < count; ++n) {
      std::string text;
      // Reads n as a base-8 number, lowest digit first, so each n gives a different text: length
      // 2, n = 10 gives digits 2 and 1, "gQ".
      for (std::size_t k = 0, rest = n; k < length; ++k, rest /= alphabet.size()) text += alphabet[rest % alphabet.size()];
      texts.push_back(text);
    }
  }
  for (std::string_view base : {"YWJj", "YWJjZA==", "YWJjZGU=", "3q2+7w=="}) {
    texts.push_back(std::string(base));
    texts.push_back("YWJj" + std::string(base));
  }
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    const auto decoded = base64::decode(text);
    const auto size = base64::decoded_size(text);
    // Fatal, so that *size below is read only when it holds a value.
    ASSERT_EQ(size.has_value(), decoded.has_value());
    if (decoded) {
      EXPECT_EQ(*size, decoded->size());
    }
  }
}
