// The compact text of a plain value is nlohmann's own dump(-1, ' ', false,
// error_handler_t::replace), byte for byte: a table of values and a few
// thousand generated from a fixed seed are written by both and compared.
#include "core/json/dump_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vestrano::json {
namespace {

using Json = nlohmann::json;

std::string nlohmann_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Shown in a failure: the head of a text, its bytes past ASCII in hex.
std::string shown(const std::string& text) {
  std::string out;
  // The bytes go through unsigned char because plain char may be signed: 0xC3 would then be
  // negative and print as FFFFFFC3 instead of C3.
  for (unsigned char c : text.substr(0, 160)) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02X>", c);
      out += hex;
    }
  }
  // The cut at 160 counts bytes, so it may fall inside a character. The size given is that of the
  // whole text passed in.
  return text.size() > 160 ? out + "… (" + std::to_string(text.size()) + " B)" : out;
}

// The first byte where the texts part, so a 64 KiB mismatch shows where.
std::size_t parting(const std::string& a, const std::string& b) {
  // Where one text is the start of the other, the loop ends at the shorter length, so the result
  // is a valid substr position in both.
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  return at;
}

// Writes the value with both writers and, when they agree, once more through append_dump_text
// behind a prefix, which shows that earlier content of the output string is kept. Failures are
// non-fatal, so the caller can go on to its next value.
void expect_as_nlohmann(const Json& value, const std::string& name) {
  const std::string expected = nlohmann_text(value);
  const std::string written = dump_text(value);
  if (written == expected) {
    // Appended after other text, the value's text is the same.
    std::string after = "[1,";
    append_dump_text(after, value);
    EXPECT_EQ(after, "[1," + expected) << name;
    return;
  }
  // The excerpts begin one byte before the difference: abd and abc part at byte 2 and are shown
  // from byte 1. At byte 0 nothing comes before, and the conditional keeps the subtraction from
  // wrapping.
  const std::size_t at = parting(written, expected);
  ADD_FAILURE() << name << ": the texts part at byte " << at << "\nwritten:  " << shown(written.substr(at ? at - 1 : 0))
                << "\nnlohmann: " << shown(expected.substr(at ? at - 1 : 0));
}

// Adds whole units while they fit, so the result may fall short of the size asked for: the 20-byte
// header line repeated to 65,536 gives 3,276 lines, or 65,520 bytes. The unit must not be empty,
// or the length would not grow and the loop would not end.
std::string repeated(std::string_view unit, std::size_t size) {
  std::string out;
  while (out.size() + unit.size() <= size) out += unit;
  return out;
}

// Without a subtype nlohmann writes "subtype":null, with one it writes the number. The two
// overloads keep these apart, so binary({}, 0) and binary({}) are different values.
Json binary(std::vector<std::uint8_t> bytes) { return Json::binary(std::move(bytes)); }
Json binary(std::vector<std::uint8_t> bytes, std::uint64_t subtype) { return Json::binary(std::move(bytes), subtype); }

TEST(DumpText, TableOfValuesIsWrittenAsNlohmannWritesThem) {
  constexpr auto kInt64Min = std::numeric_limits<std::int64_t>::min();
  constexpr auto kInt64Max = std::numeric_limits<std::int64_t>::max();
  constexpr auto kUint64Max = std::numeric_limits<std::uint64_t>::max();
  constexpr double kInf = std::numeric_limits<double>::infinity();

  // Built byte by byte because it starts with NUL, where a C string would already end.
  std::string every_control;
  for (int c = 0; c < 0x20; ++c) every_control += static_cast<char>(c);
  const std::string www = repeated("WWW-Authenticate: x\n", 65'536);
  // 40,000 + 1 + 25,535 bytes make 65,536. 0xC3 opens a two-byte sequence that the letter b cannot
  // continue, so a single byte deep inside a plain run has to be replaced.
  std::string broken_in_run = std::string(40'000, 'a') + "\xC3" + std::string(25'535, 'b');

  const struct {
    const char* name;
    Json value;
  } cases[] = {
      {"null", Json(nullptr)},
      {"true", Json(true)},
      {"false", Json(false)},
      {"discarded", Json(Json::value_t::discarded)},
      {"discarded in an object", Json{{"a", Json(Json::value_t::discarded)}}},
      {"empty object", Json::object()},
      {"empty array", Json::array()},
      {"empty in empty", Json{{"a", Json::object()}, {"b", Json::array({Json::array(), Json::object()})}}},
      {"keys sorted", Json{{"b", 1}, {"a", 2}, {"B", 3}, {"", 4}, {"\xC5\xBC", 5}, {"aa", 6}}},
      {"nesting", Json::parse(R"({"z":[1,[2,[3,{"y":{"x":[]}}]]],"a":{"c":{"b":null}}})")},
      {"integers", Json::array({0, 1, -1, 9, 10, -10, 99, 100, 12345678, kInt64Min, kInt64Max})},
      {"unsigned", Json::array({0u, 1u, 10u, static_cast<std::uint64_t>(kInt64Max) + 1, kUint64Max})},
      {"doubles", Json::array({0.0, -0.0, 1.0, -1.0, 0.1, 0.5, 1.5, 100.0, 1e15, 1e16, 1e17, 123456789012345680000.0,
                               1e21, 1e22, 1e100, 1e300, 1.7976931348623157e308, 1e-5, 1e-6, 1e-7, 1.5e-7, 1e-300,
                               2.2250738585072014e-308, 4.9e-324, -1.25e-310, 3.141592653589793, 2.0 / 3.0})},
      {"not finite", Json::array({std::numeric_limits<double>::quiet_NaN(), kInf, -kInf})},
      {"empty string", Json("")},
      {"every control byte", Json(every_control)},
      {"named escapes", Json("\b\f\n\r\t\"\\")},
      {"kept as written", Json("/ \x7F ~ ' < > &")},
      {"non-ASCII kept", Json("za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 \xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBF \xF4\x8F\xBF\xBF")},
      {"replacement character as written", Json("\xEF\xBF\xBD")},
      {"escapes at every offset of a word",
       Json("\"a\\bc\ndefgh\"ijklmnop\x01qrstuvw\x1Fxyz0123\xC4\x85" "456789\t")},
      {"control bytes as keys", Json{{"\n", 1}, {"\x01\x1F", 2}, {"\"\\", 3}}},
      {"lone continuation byte", Json("a\x80z")},
      {"bytes that begin nothing", Json("\xC0\xC1\xF5\xFF\xFE")},
      {"truncated two bytes", Json("a\xC3z")},
      {"truncated three bytes", Json("a\xE2\x82z")},
      {"truncated four bytes", Json("a\xF0\x9F\x98z")},
      {"truncated at the end", Json("abc\xF0\x9F\x98")},
      {"lead at the end", Json("abc\xE2")},
      {"two leads", Json("\xE2\xE2\x82\xAC")},
      {"overlong", Json("\xC0\x80\xE0\x80\xAF\xF0\x80\x80\xAF")},
      {"surrogate", Json("\xED\xA0\x80\xED\xBF\xBF")},
      {"beyond U+10FFFF", Json("\xF4\x90\x80\x80")},
      {"broken key", Json{{"k\xC3", "v"}, {"k", "\xFF"}}},
      {"broken among escapes", Json("\n\xE2\x82\"\x80\\")},
      {"64 KiB of header lines", Json(www)},
      {"64 KiB of one letter", Json(std::string(65'536, 'a'))},
      {"64 KiB of two-byte letters", Json(repeated("\xC4\x85", 65'536))},
      {"64 KiB of quotes", Json(std::string(65'536, '"'))},
      {"64 KiB with one broken byte", Json(broken_in_run)},
      {"64 KiB key", Json{{www, www}}},
      {"binary", binary({0, 1, 127, 128, 255})},
      {"binary with a subtype", binary({7}, 42)},
      {"binary with the largest subtype", binary({}, std::numeric_limits<std::uint64_t>::max())},
      {"empty binary", binary({})},
      {"binary in an array", Json::array({binary({1, 2}), binary({}, 0)})},
  };
  for (const auto& c : cases) expect_as_nlohmann(c.value, c.name);
}

// Values of every kind at random, their strings made of the pieces that
// matter to an escaper (with now and then a run of 64 KiB), their numbers
// from random bits.
class RandomValues {
 public:
  explicit RandomValues(std::uint32_t seed) : random_(seed) {}

  Json value(int depth) {
    // From depth 4 on, the draw stops at 6 and yields scalars or text, which ends the recursion:
    // containers stand at depths 0 to 3. At those depths 7 is an array, 8 an array or now and then
    // binary, and 9 falls through to the object.
    const unsigned kind = below(depth >= 4 ? 7 : 10);
    switch (kind) {
      case 0: return nullptr;
      case 1: return below(2) == 1;
      case 2: return signed_number();
      case 3: return unsigned_number();
      case 4: return double_number();
      case 5:
      case 6: return text();
      case 7: {
        Json array = Json::array();
        for (unsigned n = below(6); n > 0; --n) array.push_back(value(depth + 1));
        return array;
      }
      case 8: {
        if (below(8) == 0) return binary_value();
        Json array = Json::array();
        for (unsigned n = below(4); n > 0; --n) array.push_back(value(depth + 1));
        return array;
      }
      default: {
        Json object = Json::object();
        // A repeated key overwrites the earlier member, so the object can end up with fewer
        // members than were drawn. Since C++17 the assigned value is drawn before its key.
        for (unsigned n = below(6); n > 0; --n) object[text()] = value(depth + 1);
        return object;
      }
    }
  }

 private:
  // Gives 0 to n - 1. n is the divisor and must not be zero.
  unsigned below(unsigned n) { return static_cast<unsigned>(random_() % n); }
  std::uint64_t bits() { return (static_cast<std::uint64_t>(random_()) << 32) | random_(); }

  Json signed_number() {
    // A shift by 0 to 63 spreads the numbers over short and long ones; unshifted draws would
    // nearly all be very long.
    const std::int64_t value = static_cast<std::int64_t>(bits() >> below(64));
    // The complement flips the sign without overflow: 5 becomes -6, and the largest int64 becomes
    // the smallest.
    return below(2) == 1 ? value : ~value;
  }
  Json unsigned_number() { return bits() >> below(64); }
  Json double_number() {
    // One in four is an integer divided by a power of two from 1 to 2^19, such as 5 / 2 = 2.5,
    // since random bits seldom give a number of everyday size.
    if (below(4) == 0) return static_cast<double>(signed_number().get<std::int64_t>()) / (1 << below(20));
    const std::uint64_t raw = bits();
    double value;
    std::memcpy(&value, &raw, sizeof value);
    return value;  // NaN and infinities among them
  }
  Json binary_value() {
    std::vector<std::uint8_t> bytes(below(12));
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random_());
    if (below(2) == 0) return Json::binary(std::move(bytes));
    return Json::binary(std::move(bytes), bits() >> below(64));
  }

  std::string text() {
    static const char* const kPieces[] = {
        "a", "plain words ", "WWW-Authenticate: x\n", "\"", "\\", "/", "\x7F", "\n", "\r\n", "\t", "\b", "\f",
        "\x01", "\x1F", "\x00", "\xC4\x85", "\xC5\x82", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xEF\xBF\xBD",
        "\xF4\x8F\xBF\xBF",
        // broken: lone, truncated, overlong, surrogate, past U+10FFFF
        "\x80", "\xBF", "\xC3", "\xE2\x82", "\xF0\x9F\x98", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
        "\xFF", "\xF8\x88\x80\x80\x80"};
    constexpr std::size_t kPieceCount = sizeof kPieces / sizeof kPieces[0];
    // Pieces 0 to 20 are valid UTF-8. A new valid piece goes before the broken ones and raises
    // this count; one inserted before index 14 also moves the NUL that the lambda below picks by
    // number.
    constexpr std::size_t kValidPieces = 21;  // the pieces before the broken ones
    // A piece is a C string but for the NUL byte, which is one byte.
    auto piece = [&](std::size_t i) {
      return i == 14 ? std::string_view("\0", 1) : std::string_view(kPieces[i]);
    };
    // One text in six may draw on the broken pieces. Neighbours can then join up: 0xC3 followed by
    // the lone 0x80 reads as the valid U+00C0.
    const bool broken = below(6) == 0;
    const std::size_t usable = broken ? kPieceCount : kValidPieces;
    std::string out;
    if (below(60) == 0) {
      // A long text: mostly one piece, with a few others inside.
      const std::string_view unit = piece(below(static_cast<unsigned>(usable)));
      // The loop ends because no piece is empty. It stops at the first length of at least 65,536,
      // so a last piece of 20 bytes can carry the text up to 19 bytes past that.
      while (out.size() < 65'536) {
        out += below(50) == 0 ? piece(below(static_cast<unsigned>(usable))) : unit;
      }
      return out;
    }
    for (unsigned n = below(12); n > 0; --n) {
      // About one step in three is a run of 0 to 19 equal letters, which moves the pieces after it
      // to varying offsets.
      if (below(3) == 0)
        out.append(below(20), static_cast<char>('a' + below(26)));
      else
        out += piece(below(static_cast<unsigned>(usable)));
    }
    return out;
  }

  // All draws come from this one generator, so adding or removing a draw changes the values that
  // follow it for the same seed.
  std::mt19937 random_;
};

TEST(DumpText, ValuesFromAFixedSeedAreWrittenAsNlohmannWritesThem) {
  RandomValues values(20261231);
  for (int i = 0; i < 4000; ++i) {
    const Json value = values.value(0);
    expect_as_nlohmann(value, "value " + std::to_string(i));
    if (HasFailure()) break;  // one case shows the fault; the rest would repeat it
  }
}

}  // namespace
}  // namespace vestrano::json
