// The credentials the program holds, masked by their value in each form a
// peer can send them back in, without a word around them that names a
// secret; and the bounds of the set that holds them.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/base64.hpp"
#include "core/held_secrets.hpp"
#include "core/secret_mask.hpp"
#include "held_value_forms.hpp"
#include "secret_forms.hpp"

using namespace vestrano;
using vestrano::testing::base64_lines;
using vestrano::testing::html_named;
using vestrano::testing::html_references;
using vestrano::testing::json_u_escaped;
using vestrano::testing::upper_ascii;

namespace {

constexpr std::string_view kMarker = "[x]";

// A key as a seller pastes it, and a password with every character some
// escaping changes: a space, quotes, a backslash, a slash, "&<>%+" and
// letters past ASCII.
const std::string kKey = "Er1iK3y-7Qw9Zx";
const std::string kPassword = "Pa$ \"w0\\rd'/&<>%+łó";

std::string json_string(std::string_view value) { return nlohmann::json(std::string(value)).dump(); }

TEST(HeldSecrets, EachFormOfAHeldValueIsMaskedWhereverItStands) {
  HeldSecret key(kKey);
  HeldSecret password(kPassword);
  struct Case {
    const char* name;
    std::string text;
    std::string masked;
  };
  const Case cases[] = {
      {"prose with no naming word", "Podany " + kKey + " nie pasuje do sklepu.", "Podany [x] nie pasuje do sklepu."},
      {"glued to words", "abc" + kKey + "def", "abc[x]def"},
      {"twice", kKey + " i " + kKey, "[x] i [x]"},
      {"in a JSON string", R"({"echo":)" + json_string(kPassword) + "}", R"({"echo":"[x]"})"},
      {"JSON with escaped slashes and letters", R"({"echo":"Pa$ \"w0\\rd'\/&<>%+\u0142\u00f3"})",
       R"({"echo":"[x]"})"},
      {"JSON with upper-case escapes", R"({"echo":"Pa$ \"w0\\rd'/&<>%+\u0142\u00F3"})", R"({"echo":"[x]"})"},
      {"JSON inside a JSON string", R"({"body":"{\"k\":\"Pa$ \\\"w0\\\\rd'/&<>%+łó\"}"})",
       R"({"body":"{\"k\":\"[x]\"}"})"},
      {"XML text", "<m>Pa$ \"w0\\rd'/&amp;&lt;&gt;%+łó</m>", "<m>[x]</m>"},
      {"XML attribute", "<m v=\"Pa$ &quot;w0\\rd&apos;/&amp;&lt;&gt;%+łó\"/>", "<m v=\"[x]\"/>"},
      {"XML numeric references", "<m>Pa$ &#34;w0\\rd&#39;/&#38;&#60;&#62;%+łó</m>", "<m>[x]</m>"},
      {"percent-encoded", "q=Pa%24%20%22w0%5Crd%27%2F%26%3C%3E%25%2B%C5%82%C3%B3&p=1", "q=[x]&p=1"},
      {"percent-encoded in lower case", "q=Pa%24%20%22w0%5crd%27%2f%26%3c%3e%25%2b%c5%82%c3%b3", "q=[x]"},
      {"a form's encoding", "q=Pa%24+%22w0%5Crd%27%2F%26%3C%3E%25%2B%C5%82%C3%B3", "q=[x]"},
      {"a Basic pair", "Basic " + base64::encode("jan:" + kPassword) + " odrzucone", "Basic [x] odrzucone"},
      {"a Basic pair with the value first", "pair " + base64::encode(kKey + ":x"), "pair [x]"},
      {"each offset of a pair", base64::encode("j:" + kKey) + " " + base64::encode("jn:" + kKey) + " " +
                                    base64::encode("jan:" + kKey),
       "[x] [x] [x]"},
      {"URL-safe base64", "t=" + base64::encode_url("id:" + kPassword), "t=[x]"},
      {"a Basic pair in a form's encoding", "q=Basic+" + base64::encode("jan:" + kPassword) + "&p=1",
       "q=Basic+[x]&p=1"},
      {"after as many words joined by a form's spaces as are read",
       "Niepoprawne+dane+konta+Basic+" + base64::encode("jan:" + kPassword), "Niepoprawne+dane+konta+Basic+[x]"},
      {"nothing held", "Zamówienie 12 nie istnieje", "Zamówienie 12 nie istnieje"},
      {"a part of a value", "Er1iK3y-7Qw9", "Er1iK3y-7Qw9"},
  };
  // A long text is masked and cut as its ending alone is: each case ends a
  // text of 16 KiB of spaces, masked the same before its cut is asked and
  // after.
  const std::string filler(16 * 1024, ' ');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mask_held_secrets(c.text, kMarker), c.masked);
    const std::string long_text = filler + c.text;
    EXPECT_EQ(mask_held_secrets(long_text, kMarker), filler + c.masked);
    EXPECT_EQ(held_secret_cut(long_text), filler.size() + held_secret_cut(c.text));
    EXPECT_EQ(mask_held_secrets(long_text, kMarker), filler + c.masked);
  }
}

// A run of base64 in a decoded layer is read where its escapes changed it or
// the bytes that bound it, and passed over where the layer above holds it as
// it stands: each run is found once, whatever layer gives it its form.
TEST(HeldSecrets, ABase64RunIsReadInTheLayerThatGivesItItsForm) {
  HeldSecret key(kKey);
  // A pair filled with "==", and one whose base64 holds a "/", which JSON
  // may write as "\/".
  const std::string pair = base64::encode("j:" + kKey);
  ASSERT_TRUE(pair.ends_with("=="));
  std::string json_slashes = base64::encode("ja?:" + kKey);
  const std::size_t slash = json_slashes.find('/');
  ASSERT_NE(slash, std::string::npos);
  json_slashes.replace(slash, 1, "\\/");
  struct Case {
    const char* name;
    std::string text;
    std::string masked;
  };
  const Case cases[] = {
      {"bounded by JSON escapes", R"({"m":"Basic\u0020)" + pair + R"(\u0022 odrzucone"})",
       R"({"m":"Basic\u0020[x]\u0022 odrzucone"})"},
      {"with an escaped slash inside", R"({"m":"Basic )" + json_slashes + R"( odrzucone"})",
       R"({"m":"Basic [x] odrzucone"})"},
      {"bounded by percent escapes", "q=Basic%20" + pair + "%20odrzucone", "q=Basic%20[x]%20odrzucone"},
      {"bounded by references", "<m>Basic&#32;" + pair + "&#32;odrzucone</m>", "<m>Basic&#32;[x]&#32;odrzucone</m>"},
      {"its fill percent-encoded", "q=Basic%20" + pair.substr(0, pair.size() - 2) + "%3D%3D&x=1",
       "q=Basic%20[x]&x=1"},
      {"as it stands beside escapes", R"({"m":"\"Basic )" + pair + R"( odrzucone\""})",
       R"({"m":"\"Basic [x] odrzucone\""})"},
      {"as it stands in JSON in JSON", R"({"m":"{\"a\":\"Basic )" + pair + R"(\"}"})",
       R"({"m":"{\"a\":\"Basic [x]\"}"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.text);
    EXPECT_EQ(mask_held_secrets(c.text, kMarker), c.masked);
  }
}

TEST(HeldSecrets, TheJournalsMaskingFindsTheValueAndKeepsTheRecordJson) {
  HeldSecret password(kPassword);
  const std::string body = nlohmann::json{{"message", "Klucz " + kPassword + " odrzucony"}, {"code", 7}}.dump();
  const std::string masked = mask_secrets(body);
  EXPECT_EQ(masked, R"({"code":7,"message":"Klucz [sekret] odrzucony"})");
  EXPECT_TRUE(nlohmann::json::accept(masked));
  EXPECT_EQ(journal_text("x " + kKey), "x " + kKey) << "a value nobody holds stays";
}

TEST(HeldSecrets, AValueCutByTheBoundLeavesNothingOfItsHead) {
  HeldSecret key(kKey);
  for (std::size_t kept : {std::size_t{1}, std::size_t{5}, kKey.size() - 1}) {
    SCOPED_TRACE(kept);
    // The bound falls `kept` bytes into the key.
    const std::string before(kJournalTextLimit - kept, ' ');
    const std::string text = before + kKey + " dalej";
    EXPECT_EQ(journal_text(text), before + cut_marker(text.size()));
  }
  {
    // A value that begins with its tail, the bound falling in more of its
    // head after it: the cut falls inside the find and takes it whole.
    const std::string bordered = "Qz5Xy7wQz5";
    HeldSecret held(bordered);
    const std::string before(kJournalTextLimit - bordered.size() - 2, ' ');
    const std::string text = before + bordered + "Xy7 dalej";
    EXPECT_EQ(journal_text(text), before + cut_marker(text.size()));
  }
  {
    // A character past the basic plane, JSON-escaped as a surrogate pair, the
    // bound falling anywhere in the pair: its first half stands for no
    // character, and the value's head before it goes.
    const std::string astral = "Zq7Kx9\xF0\x9F\x98\x80Lm2Pw4";
    HeldSecret held(astral);
    const std::string escaped = "Zq7Kx9\\uD83D\\uDE00Lm2Pw4";
    for (std::size_t kept = 6; kept <= 18; ++kept) {
      SCOPED_TRACE(kept);
      EXPECT_EQ(held_secret_cut("x " + escaped.substr(0, kept)), 2u);
      const std::string before(kJournalTextLimit - kept, ' ');
      const std::string text = before + escaped + " dalej";
      EXPECT_EQ(journal_text(text), before + cut_marker(text.size()));
    }
  }
  // A text that is not cut keeps its ending, even where it begins like a key.
  EXPECT_EQ(journal_text("koniec Er1i"), "koniec Er1i");
  // At the bound exactly the key stands whole and is masked as such.
  const std::string before(kJournalTextLimit - kKey.size(), ' ');
  EXPECT_EQ(journal_text(before + kKey), before + "[sekret]");
  EXPECT_EQ(journal_text(before + kKey + "!"), before + cut_marker(kJournalTextLimit + 1));
}

// A text that ends in a value's head and then in the first bytes of an
// escape or of a format character, which the end cut short: the cut takes
// the head, however the bytes after it are written. A text whose ending
// holds no head keeps it.
TEST(HeldSecrets, AHeadBeforeWhatTheEndCutShortGoesWithTheCut) {
  HeldSecret held("Zq7Kx9Lm2Pw4");
  const struct {
    std::string ending;
    bool takes_head;
  } cases[] = {
      {"Zq7Kx9\xE2\x80", true},      // a zero-width space's first two bytes
      {"Zq7Kx9\xE2", true},           // its first byte
      {"Zq7Kx9\xC2", true},           // a soft hyphen's first byte
      {"Zq7Kx9\xEF\xBB", true},      // a byte order mark's first two
      {"Zq7Kx9\xE2\x80\x8B", true},  // a whole zero-width space
      {"Zq7Kx9%E2%80", true},        // its first two bytes percent-encoded
      {"Zq7Kx9%E2%8", true},         // and the second cut short
      {"Zq7\\u004Bx9\\u20", true},   // a JSON escape cut short
      {"Zq7Kx9&sh", true},           // a reference cut short
      {"Zq7Kx9&#x20", true},
      {"Zq7Kx9 \xE2\x80", false},    // a space ends the head: nothing to take
      {"koniec\xE2\x80", false},
      {"koniec%E2%80", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ending);
    const std::string text = "x " + c.ending;
    EXPECT_EQ(held_secret_cut(text), c.takes_head ? 2 : text.size());
  }
}

// The finding against a plain search with ASCII case folded, over texts made
// of the value, its heads and tails, the same in other cases, and bytes that
// begin it without going on (the pairs the search passes over), from a fixed
// seed: what is masked, and where a text ending in the value's head is cut.
// One value has no head that is also its tail; one repeats its head within
// it, so that a search that fails partway must go on from what it has read;
// one begins with its tail, so that its finds overlap and a text may end in
// its head inside a find.
// A small set is searched by a table of its steps, a large one by its
// failure links: both ways find what a plain search does. The large set holds
// beside the value one of marks no text here has, long enough that its table
// would pass the table's bound.
struct PlainSearchCase {
  std::string value;
  std::vector<std::string> pieces;
  bool large_set = false;
};

void PrintTo(const PlainSearchCase& c, std::ostream* out) { *out << c.value << (c.large_set ? " in a large set" : ""); }

class HeldSecretsAgainstPlainSearch : public ::testing::TestWithParam<PlainSearchCase> {};

std::vector<PlainSearchCase> plain_search_cases() {
  // Letters and digits only, so that every escaped form is the value itself.
  const PlainSearchCase apart{"Zq7Kx9Lm2Pw4Rt6Y",
                              {"Zq7Kx9Lm2Pw4Rt6Y", "Z", "Zq", "Zq7", "Zq7Kx9Lm2Pw4Rt6", "q7Kx9", "Y", " ", "x", "Zz",
                               "ZqZq", "ZQ7KX9LM2PW4RT6Y", "zq7kx9", "lm2pw4rt6y"}};
  const PlainSearchCase repeating{"Xy7Xy7Xy7Qz5",
                                  {"Xy7Xy7Xy7Qz5", "Xy7", "Xy7Xy7", "xY7", "X", "Xy", "7Qz5", "Qz5", " ", "Xy7Xy7Xy7",
                                   "y7Xy7", "XY7XY7XY7QZ5", "5"}};
  const PlainSearchCase bordered{"Qz5Xy7wQz5",
                                 {"Qz5Xy7wQz5", "Qz5", "Xy7", "w", "Qz5Xy7", "Xy7wQz5", "QZ5XY7WQZ5", " ", "z5", "Q",
                                  "5Xy", "Xy7w"}};
  std::vector<PlainSearchCase> out;
  for (const bool large : {false, true})
    for (PlainSearchCase c : {apart, repeating, bordered}) {
      c.large_set = large;
      out.push_back(std::move(c));
    }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Values, HeldSecretsAgainstPlainSearch, ::testing::ValuesIn(plain_search_cases()),
                         [](const auto& info) {
                           const std::string& value = info.param.value;
                           return std::string(value.starts_with("Zq")   ? "Apart"
                                              : value.starts_with("Xy") ? "Repeating"
                                                                        : "Bordered") +
                                  (info.param.large_set ? "InALargeSet" : "InASmallSet");
                         });

TEST_P(HeldSecretsAgainstPlainSearch, TheFindingAgreesWithAPlainSearch) {
  const std::string& value = GetParam().value;
  const std::vector<std::string>& pieces = GetParam().pieces;
  HeldSecret held(value);
  std::string marks;
  for (std::mt19937 random(7); marks.size() < 4000;) marks += "!#$()*,;@^_`{|}~"[random() % 16];
  std::optional<HeldSecret> large;
  if (GetParam().large_set) large.emplace(marks);
  const auto folded = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  const std::string folded_value = folded(value);
  std::mt19937 random(20270101);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int count = 1 + static_cast<int>(random() % 12);
    for (int k = 0; k < count; ++k) text += pieces[random() % pieces.size()];
    SCOPED_TRACE(text);
    const std::string folded_text = folded(text);
    // Every place the value stands, finds that meet or touch joined: one
    // secret, shown as one marker.
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    const auto join = [](std::vector<std::pair<std::size_t, std::size_t>>& list, std::size_t begin, std::size_t end) {
      if (!list.empty() && begin <= list.back().second) list.back().second = std::max(list.back().second, end);
      else list.emplace_back(begin, end);
    };
    for (std::size_t i = 0; i + value.size() <= text.size(); ++i)
      if (std::string_view(folded_text).substr(i).starts_with(folded_value)) join(spans, i, i + value.size());
    std::string expected;
    std::size_t copied = 0;
    for (const auto& [begin, end] : spans) {
      expected += text.substr(copied, begin - copied);
      expected += kMarker;
      copied = end;
    }
    expected += text.substr(copied);
    ASSERT_EQ(mask_held_secrets(text, kMarker), expected);
    // Every eighth text also ends a long one, masked and cut as the text is.
    const std::string filler = round % 8 == 0 ? std::string(16 * 1024, ' ') : "";
    if (!filler.empty()) ASSERT_EQ(mask_held_secrets(filler + text, kMarker), filler + expected);
    // The cut: the earliest head of the value the text ends in; a secret the
    // text ends in goes with the cut whole, and so does one the cut falls in.
    std::size_t cut = text.size();
    for (std::size_t k = text.size() > value.size() ? text.size() - value.size() : 0; k < text.size(); ++k)
      if (folded_value.starts_with(std::string_view(folded_text).substr(k))) {
        cut = k;
        break;
      }
    if (!spans.empty() && spans.back().second == text.size()) cut = std::min(cut, spans.back().first);
    for (const auto& [begin, end] : spans)
      if (begin < cut && cut < end) cut = begin;
    ASSERT_EQ(held_secret_cut(text), cut);
    if (!filler.empty()) {
      ASSERT_EQ(held_secret_cut(filler + text), filler.size() + cut);
      ASSERT_EQ(mask_held_secrets(filler + text, kMarker), filler + expected);
    }
  }
}

// A long text's cut is the cut under the values held when it is asked:
// asked again, after the set changed, and for a text that differs in its
// last byte only.
TEST(HeldSecrets, ALongTextsCutIsTheCutUnderTheValuesHeldNow) {
  const std::string other = "Qm5Tz8Vb1Nc3Xd";
  for (const std::size_t size : {std::size_t{16 * 1024 - 1}, std::size_t{16 * 1024}, std::size_t{32 * 1024}}) {
    SCOPED_TRACE(size);
    const std::string filler(size - 5, ' ');
    const std::string ends_in_key_head = filler + kKey.substr(0, 5);
    const std::string ends_in_other_head = filler + other.substr(0, 5);
    EXPECT_EQ(held_secret_cut(ends_in_key_head), ends_in_key_head.size());  // nothing held
    {
      HeldSecret key(kKey);
      EXPECT_EQ(held_secret_cut(ends_in_key_head), filler.size());
      EXPECT_EQ(held_secret_cut(ends_in_key_head), filler.size());  // asked again
      EXPECT_EQ(held_secret_cut(ends_in_other_head), ends_in_other_head.size());
      HeldSecret second(other);  // the set changes: the same text is read again
      EXPECT_EQ(held_secret_cut(ends_in_other_head), filler.size());
      // A text that differs in its last byte only.
      std::string changed = ends_in_other_head;
      changed.back() = '!';
      EXPECT_EQ(held_secret_cut(changed), changed.size());
    }
    EXPECT_EQ(held_secret_cut(ends_in_other_head), ends_in_other_head.size());  // released
  }
}

TEST(HeldSecrets, ACutInsideABase64RunTakesTheWholeRun) {
  HeldSecret key(kKey);
  const std::string pair = base64::encode("jan:" + kKey);
  for (const std::string lead : {"Basic ", "Basic+", "Niepoprawne+dane+konta+Basic+"}) {
    const std::string text = lead + pair.substr(0, pair.size() - 3);
    EXPECT_EQ(held_secret_cut(text), lead.size()) << text;
  }
}

// A cut is read from what follows the text's last space, comma, colon,
// bracket or brace (bytes no escape, run of base64 or held value here holds):
// for texts of every layer the search reads, ended anywhere, it falls where a
// reading of the whole text puts it, with a value held that holds some of
// those bytes.
TEST(HeldSecrets, ACutReadFromTheLastPartingByteIsTheWholeTextsCut) {
  const std::string value = "Zq7Kx9Lm2Pw4";
  const std::string with_marks = "Ab3:Cd4{Ef5";  // a held value may hold some of them
  const auto percent = [](std::string_view text) {
    std::string out;
    for (const char c : text) out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
    return out;
  };
  const auto json_string = [](std::string_view text) {
    std::string out;
    for (const char c : text) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    return out;
  };
  std::vector<std::string> pieces;
  for (const std::string& v : {value, with_marks}) {
    for (const std::size_t head : {std::size_t{3}, std::size_t{6}, v.size() - 1, v.size()}) {
      const std::string part = v.substr(0, head);
      pieces.insert(pieces.end(), {part, json_u_escaped(part), percent(part), html_references(part, true),
                                   base64::encode(part), base64::encode("jan:" + part),
                                   json_string("{\"k\":\"" + json_u_escaped(part) + "\"}"), percent(percent(part))});
    }
    pieces.push_back(v.substr(4));
    pieces.push_back(upper_ascii(v));
  }
  for (const char* mark : {" ", ",", ":", "{", "}", "[", "<", ")", "\"", "\\", "\\\\", "%", "%4", "&", "&#x", ";", "=",
                           "\n", "\r\n", "+", "/", "x", "abc", "&amp;", "%20", "\\n", "\\\"", "\\u00", "\xE2\x80\x8B"})
    pieces.emplace_back(mark);

  std::mt19937 random(20270101);
  std::vector<std::string> texts;
  for (int round = 0; round < 1500; ++round) {
    std::string text;
    const int count = 1 + static_cast<int>(random() % 16);
    for (int k = 0; k < count; ++k) text += pieces[random() % pieces.size()];
    for (int end = 0; end < 4; ++end) texts.push_back(text.substr(0, random() % (text.size() + 1)));
  }
  HeldSecret held(value);
  HeldSecret held_with_marks(with_marks);
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    ASSERT_EQ(held_secret_cut(text), held_secret_cut_read_whole(text));
  }
  // A long text whose last word begins the value is cut before the word,
  // read from it alone.
  EXPECT_EQ(held_secret_cut(std::string(64 * 1024, 'a') + " x, " + value.substr(0, 5)), 64 * 1024 + 4);
}

TEST(HeldSecrets, ValuesBelowTheFloorAreNotHeldAndOrdinaryWordsStay) {
  const std::string at_floor(kHeldSecretMinBytes, 'q');
  const std::string below = at_floor.substr(1);
  HeldSecret short_one(below);
  EXPECT_FALSE(is_held_secret(below));
  EXPECT_EQ(mask_held_secrets("qqqqqqq wolne", kMarker), "qqqqqqq wolne");
  HeldSecret floor_one(at_floor);
  EXPECT_TRUE(is_held_secret(at_floor));
  EXPECT_EQ(mask_held_secrets("qqqqqqqq wolne", kMarker), "[x] wolne");
}

TEST(HeldSecrets, AValueLeavesWithItsHolderAndAReplacedOneGoes) {
  hold_secret("account/1/7", "OldToken-123456");
  hold_secret("account/2/7", "OtherSeller-98765");
  EXPECT_EQ(mask_held_secrets("OldToken-123456", kMarker), "[x]");
  hold_secret("account/1/7", "NewToken-654321");
  EXPECT_EQ(mask_held_secrets("OldToken-123456 NewToken-654321", kMarker), "OldToken-123456 [x]");
  // One seller's sign-out takes only that seller's values.
  release_secrets_under("account/1/");
  EXPECT_EQ(mask_held_secrets("NewToken-654321 OtherSeller-98765", kMarker), "NewToken-654321 [x]");
  release_secret("account/2/7");
  EXPECT_FALSE(is_held_secret("OtherSeller-98765"));
  {
    HeldSecret typed("Typed-Key-000111");
    EXPECT_TRUE(is_held_secret("Typed-Key-000111"));
  }
  EXPECT_FALSE(is_held_secret("Typed-Key-000111"));
}

TEST(HeldSecrets, AValueHeldTwiceStaysUntilBothLetGo) {
  hold_secret("vendor/access", "Shared-Value-4242");
  {
    HeldSecret typed("Shared-Value-4242");
  }
  EXPECT_TRUE(is_held_secret("Shared-Value-4242"));
  release_secret("vendor/access");
  EXPECT_FALSE(is_held_secret("Shared-Value-4242"));
}

TEST(HeldSecrets, TheSetStaysWithinItsBoundsDroppingTheOldestFirst) {
  for (std::size_t i = 0; i <= kHeldSecretHolders; ++i)
    hold_secret("bound/" + std::to_string(i), "bounded-value-" + std::to_string(i));
  EXPECT_FALSE(is_held_secret("bounded-value-0"));
  EXPECT_TRUE(is_held_secret("bounded-value-1"));
  EXPECT_TRUE(is_held_secret("bounded-value-" + std::to_string(kHeldSecretHolders)));
  release_secrets_under("bound/");
  // Bytes: two values of half the bound each leave no room for a third.
  const std::string a(kHeldSecretBytes / 2, 'a'), b(kHeldSecretBytes / 2, 'b'), c(16, 'c');
  hold_secret("bytes/a", a);
  hold_secret("bytes/b", b);
  hold_secret("bytes/c", c);
  EXPECT_FALSE(is_held_secret(a));
  EXPECT_TRUE(is_held_secret(b));
  EXPECT_TRUE(is_held_secret(c));
  release_secrets_under("bytes/");
}

TEST(HeldSecrets, AValueLongerThanAPieceIsMaskedWhole) {
  std::string value;
  for (std::size_t i = 0; value.size() < kHeldSecretPieceBytes * 2 + 100; ++i) value += std::to_string(i * 7919) + "x";
  HeldSecret held(value);
  EXPECT_EQ(mask_held_secrets("<" + value + ">", kMarker), "<[x]>");
}

TEST(HeldSecrets, HoldingAndMaskingFromManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 50; ++i) {
        const std::string value = "thread-" + std::to_string(t) + "-value-" + std::to_string(i);
        HeldSecret held(value);
        // Once held, every masking finds it, whatever the other threads do.
        EXPECT_EQ(mask_held_secrets("a " + value + " b", kMarker), "a [x] b");
      }
    });
  for (auto& thread : threads) thread.join();
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Held values in every form a peer gives them back in.

std::string json_content(std::string_view text) {
  const std::string quoted = nlohmann::json(std::string(text)).dump();
  return quoted.substr(1, quoted.size() - 2);
}

std::string percent(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '~') out.push_back(c);
    else out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
  }
  return out;
}

std::string with_format_characters(std::string value) {
  // Into the ASCII head of the value: a zero-width space, a soft hyphen, a
  // word joiner, a byte order mark and a zero-width joiner.
  value.insert(7, "\u200D");
  value.insert(5, "\uFEFF");
  value.insert(4, "\u2060");
  value.insert(2, "\u00AD");
  value.insert(1, "\u200B");
  return value;
}

// A form: the text a peer writes for a value, the part of it a cut must
// leave whole before it can tell the value (so that the table's cut falls
// past it), and whether the form may stand in a JSON string as it is.
struct Encoding {
  const char* name;
  std::function<std::string(const std::string&)> encode;
  bool json_safe = false;
  bool base64 = false;
  std::size_t head = 0;  // bytes of the form that tell the value's first two characters, when fixed
};

std::vector<Encoding> encodings() {
  const auto json_message = [](const std::string& v) {
    return R"({"message":"Nie przyj\u0119to )" + json_u_escaped(v, true) + R"(","code":"AUTH"})";
  };
  return {
      {"as written", [](const std::string& v) { return v; }},
      {"upper-cased", [](const std::string& v) { return upper_ascii(v); }},
      {"format characters inside", [](const std::string& v) { return with_format_characters(v); }, false, false,
       6},
      {"JSON \\u of every character", [](const std::string& v) { return json_u_escaped(v); }, true},
      {"JSON \\u of the marks, as .NET writes them", [](const std::string& v) { return json_u_escaped(v, true); },
       true},
      {"HTML decimal references", [](const std::string& v) { return html_references(v, false); }, true},
      {"HTML hexadecimal references", [](const std::string& v) { return html_references(v, true); }, true},
      {"HTML named references", [](const std::string& v) { return html_named(v); }},
      {"JSON in JSON three times",
       [](const std::string& v) { return json_content(json_content(json_content(v))); }},
      {"percent-encoded twice", [](const std::string& v) { return percent(percent(v)); }, true},
      {"upper-cased and percent-encoded", [](const std::string& v) { return percent(upper_ascii(v)); }, true},
      {"base64 of JSON", [=](const std::string& v) { return base64::encode(json_message(v)); }, true, true},
      {"base64 broken by line ends",
       [=](const std::string& v) { return base64_lines(json_message(v) + std::string(60, ' ')); }, false, true},
      {"a Basic pair", [](const std::string& v) { return base64::encode("jan:" + v); }, true, true},
  };
}

// Values as the program holds them: a platform's token, a pasted key, a key
// holding every mark escaping changes, a hexadecimal key of one case, a
// password with letters past ASCII.
const std::vector<std::string> kTableValues = {
    "tok-100-1", "Er1iK3y-7Qw9Zx", R"(K3y" & < > / + % \ =x9)", "9f86d081884c7d659a2feaa0c55ad015", kPassword};

TEST(HeldSecrets, EveryHeldValueInEveryFormIsMaskedAtItsSpan) {
  for (const std::string& value : kTableValues) {
    HeldSecret held(value);
    for (const Encoding& encoding : encodings()) {
      const std::string form = encoding.encode(value);
      SCOPED_TRACE(std::string(encoding.name) + ": " + form);
      EXPECT_EQ(mask_held_secrets("Nie przyjęto " + form + " dla konta", kMarker), "Nie przyjęto [x] dla konta");
      // A multipart part's content in base64.
      if (encoding.base64) {
        const std::string part = "--b1\r\nContent-Type: application/json\r\nContent-Transfer-Encoding: base64\r\n\r\n";
        EXPECT_EQ(mask_held_secrets(part + form + "\r\n--b1--", kMarker), part + "[x]\r\n--b1--");
      }
      // The journal's masking keeps a JSON record JSON.
      if (encoding.json_safe) {
        const std::string record = R"({"message":"Klucz )" + form + R"( odrzucony","code":7})";
        const std::string masked = mask_secrets(record);
        EXPECT_EQ(masked, R"({"message":"Klucz [sekret] odrzucony","code":7})");
        EXPECT_TRUE(nlohmann::json::accept(masked)) << masked;
      }
    }
  }
}

TEST(HeldSecrets, EveryHeldValueInEveryFormCutByTheBoundLeavesNothingOfIt) {
  for (const std::string& value : kTableValues) {
    HeldSecret held(value);
    for (const Encoding& encoding : encodings()) {
      const std::string form = encoding.encode(value);
      // Where the bound falls in the form: past the first two characters'
      // writing (three bytes of a base64 form's content), halfway, and one
      // byte before its end.
      const std::size_t first = encoding.base64 ? form.size() * 3 / 4
                                : encoding.head ? encoding.head
                                                : encoding.encode(value.substr(0, 2)).size() + 1;
      for (const std::size_t kept : {first, std::max(first, form.size() / 2), form.size() - 1}) {
        SCOPED_TRACE(std::string(encoding.name) + " cut after " + std::to_string(kept) + ": " + form);
        const std::string before(kJournalTextLimit - kept, ' ');
        const std::string text = before + form + " dalej";
        EXPECT_EQ(journal_text(text), before + cut_marker(text.size()));
      }
    }
  }
}

// Ordinary words stay whatever is held: a value of letters alone is found
// only as written below the length from which it is folded, and prose in
// capitals is never a token's echo unless it spells one.
TEST(HeldSecrets, CaseFoldingMasksNoWordOfProse) {
  HeldSecret word("Zamowienie");  // letters only, shorter than the folding's floor
  HeldSecret token("tok-100-1");
  HeldSecret long_word("Administratorzysklepu");  // letters only, folded
  const struct {
    std::string text;
    std::string masked;
  } cases[] = {
      {"ZAMOWIENIE 12 NIE ISTNIEJE", "ZAMOWIENIE 12 NIE ISTNIEJE"},
      {"zamowienie 12 nie istnieje", "zamowienie 12 nie istnieje"},
      {"Zamowienie 12 nie istnieje", "[x] 12 nie istnieje"},
      {"NIE ROZPOZNANO TOK-100-1", "NIE ROZPOZNANO [x]"},
      {"NIE ROZPOZNANO TOKENU 100-1", "NIE ROZPOZNANO TOKENU 100-1"},
      {"ADMINISTRATORZYSKLEPU", "[x]"},
      {"Administrator sklepu", "Administrator sklepu"},
  };
  for (const auto& c : cases) EXPECT_EQ(mask_held_secrets(c.text, kMarker), c.masked) << c.text;
  for (const auto& message : vestrano::testing::platform_messages())
    EXPECT_EQ(mask_secrets(message.text), message.text) << message.text;
}

// The search's own bounds, at and past each: the layers of escapes it reads
// through, the length from which a value of letters alone is folded, the
// shortest run of base64 it decodes and the bytes of a value's head a cut
// run must decode to before it goes with the cut.
TEST(HeldSecrets, TheSearchsBoundsHoldAtAndPastThem) {
  const std::string key = "K3y/Erli+7=9";
  HeldSecret held(key);
  std::string nested = key;
  for (int layer = 1; layer <= 8; ++layer) {
    nested = percent(nested);
    SCOPED_TRACE(layer);
    // Seven layers below the text are read; the eighth is past the bound.
    EXPECT_EQ(mask_held_secrets("x " + nested + " y", kMarker), layer <= 7 ? "x [x] y" : "x " + nested + " y");
  }

  HeldSecret fifteen("Abcdefghijklmno");
  HeldSecret sixteen("Pqrstuvwxyzabcde");
  EXPECT_EQ(mask_held_secrets("ABCDEFGHIJKLMNO", kMarker), "ABCDEFGHIJKLMNO");
  EXPECT_EQ(mask_held_secrets("Abcdefghijklmno", kMarker), "[x]");
  EXPECT_EQ(mask_held_secrets("PQRSTUVWXYZABCDE", kMarker), "[x]");

  // The base64 of the shortest value held, eleven characters and its fill.
  const std::string shortest = "Qw9Zx3Lm";
  HeldSecret short_one(shortest);
  const std::string encoded = base64::encode(shortest);
  ASSERT_EQ(encoded.size(), 12u);
  EXPECT_EQ(mask_held_secrets("a " + encoded + " b", kMarker), "a [x] b");

  // A cut run: one group (three bytes of the value) goes, less stays.
  const std::string run = base64::encode(key);
  const std::string spaces(20, ' ');
  EXPECT_EQ(held_secret_cut(spaces + run.substr(0, 4)), spaces.size());
  EXPECT_EQ(held_secret_cut(spaces + run.substr(0, 3)), spaces.size() + 3);
}

// A run of base64 is decoded from the bytes of the shortest form held: a run
// that decodes to just so many is read, whatever the value's length leaves
// of its last group, and one a character shorter is not (it cannot hold the
// value).
TEST(HeldSecrets, ARunDecodingToTheShortestFormsLengthIsRead) {
  for (const std::string value : {"Qw9Zx3Lm", "Qw9Zx3Lm7", "Qw9Zx3Lm7p", "Qw9Zx3Lm7pK3y/Erli+"}) {
    SCOPED_TRACE(value);
    HeldSecret held(value);
    HeldSecret longer(value + "-and-more");
    std::string run = base64::encode(value);
    while (run.back() == '=') run.pop_back();
    EXPECT_EQ(mask_held_secrets("a " + run + " b", kMarker), "a [x] b");
    const std::string shorter = run.substr(0, run.size() - 1);
    EXPECT_EQ(mask_held_secrets("a " + shorter + " b", kMarker), "a " + shorter + " b");
  }
}

// A value is found at each place of a text, whether the forms held begin
// with a few bytes (the text is then passed over sixteen bytes at a time to
// the next of them) or with more than are listed so; the text around it
// holds its first bytes in both cases and the head of its first pair.
TEST(HeldSecrets, AValueIsFoundAtEachPlaceWhateverItsFormsBeginWith) {
  const std::string value = "Zq7Kx9-Lm2Pw";
  const std::string filler = "zZzq zQ7 xx ";
  for (const bool many : {false, true}) {
    SCOPED_TRACE(many);
    std::vector<std::string> others;
    if (many)
      for (const char first : std::string("abcdefgh")) others.push_back(std::string(1, first) + "-held-value-1");
    HeldSecrets held_others(others);
    HeldSecret held(value);
    for (std::size_t at = 0; at <= 40; ++at) {
      SCOPED_TRACE(at);
      std::string before;
      while (before.size() < at) before += filler;
      before.resize(at);
      EXPECT_EQ(mask_held_secrets(before + value + " " + before, kMarker), before + "[x] " + before);
      EXPECT_EQ(mask_held_secrets(before + value, kMarker), before + "[x]");
    }
  }
}

// ---------------------------------------------------------------------------
// What holding costs.

std::vector<std::string> typed_values(std::size_t count, std::size_t bytes, char tag) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < count; ++i) {
    std::string value = std::string(1, tag) + std::to_string(i) + "-";
    while (value.size() < bytes) value += std::to_string(value.size() * 7919 % 9973) + "Qz";
    value.resize(bytes);
    out.push_back(std::move(value));
  }
  return out;
}

TEST(HeldSecrets, ACommandsValuesAreHeldAsOneChangeAndLeaveNothingBehind) {
  const std::uint64_t builds = held_secrets_builds();
  const std::size_t baseline = held_secrets_search_bytes();
  const auto values = typed_values(15, 4000, 'p');
  {
    HeldSecrets held(values);
    EXPECT_EQ(held_secrets_builds(), builds + 1) << "one build for the fifteen";
    for (const std::string& value : values) EXPECT_TRUE(is_held_secret(value));
    EXPECT_EQ(mask_held_secrets("a " + values[14] + " b", kMarker), "a [x] b");
    // The search weighs what its values weigh: a few words a byte.
    EXPECT_GT(held_secrets_search_bytes(), baseline);
    EXPECT_LT(held_secrets_search_bytes(), baseline + 15 * 4000 * 64);
  }
  EXPECT_EQ(held_secrets_builds(), builds + 2) << "one build for their release";
  EXPECT_EQ(held_secrets_search_bytes(), baseline);
  for (const std::string& value : values) EXPECT_FALSE(is_held_secret(value));
  // Call after call, nothing grows.
  for (int call = 0; call < 20; ++call) HeldSecrets again(values);
  EXPECT_EQ(held_secrets_builds(), builds + 42);
  EXPECT_EQ(held_secrets_search_bytes(), baseline);
  // Values below the floor are not held, and nothing is built for them.
  { HeldSecrets none(std::vector<std::string>{"krotkie", ""}); }
  EXPECT_EQ(held_secrets_builds(), builds + 42);
}

}  // namespace
