// The credentials the program holds, masked by their value in each form a
// peer can send them back in, without a word around them that names a
// secret; and the bounds of the set that holds them.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/base64.hpp"
#include "core/held_secrets.hpp"
#include "core/secret_mask.hpp"

using namespace vestrano;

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
      {"nothing held", "Zamówienie 12 nie istnieje", "Zamówienie 12 nie istnieje"},
      {"a part of a value", "Er1iK3y-7Qw9", "Er1iK3y-7Qw9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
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
  // A text that is not cut keeps its ending, even where it begins like a key.
  EXPECT_EQ(journal_text("koniec Er1i"), "koniec Er1i");
  // At the bound exactly the key stands whole and is masked as such.
  const std::string before(kJournalTextLimit - kKey.size(), ' ');
  EXPECT_EQ(journal_text(before + kKey), before + "[sekret]");
  EXPECT_EQ(journal_text(before + kKey + "!"), before + cut_marker(kJournalTextLimit + 1));
}

// The finding against a plain search, over texts made of the value, its
// heads and tails, and bytes that begin it without going on (the pairs the
// search passes over), from a fixed seed: what is masked, and where a text
// ending in the value's head is cut.
TEST(HeldSecrets, TheFindingAgreesWithAPlainSearch) {
  // Letters and digits only, so that every escaped form is the value itself,
  // and no head of it is also its tail.
  const std::string value = "Zq7Kx9Lm2Pw4Rt6Y";
  HeldSecret held(value);
  const std::vector<std::string> pieces = {value, "Z", "Zq", "Zq7", "Zq7Kx9Lm2Pw4Rt6", "q7Kx9", "Y", " ", "x", "Zz", "ZqZq"};
  std::mt19937 random(20270101);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int count = 1 + static_cast<int>(random() % 12);
    for (int k = 0; k < count; ++k) text += pieces[random() % pieces.size()];
    SCOPED_TRACE(text);
    // Finds that touch are one secret, shown as one marker.
    std::string expected;
    std::size_t marker_end = std::string::npos;
    std::size_t marker_begin = 0;
    for (std::size_t i = 0; i < text.size();) {
      if (std::string_view(text).substr(i).starts_with(value)) {
        if (i != marker_end) {
          expected += kMarker;
          marker_begin = i;
        }
        i += value.size();
        marker_end = i;
      } else {
        expected += text[i++];
      }
    }
    ASSERT_EQ(mask_held_secrets(text, kMarker), expected);
    std::size_t cut = text.size();
    for (std::size_t k = text.size() > value.size() ? text.size() - value.size() : 0; k < text.size(); ++k)
      if (value.starts_with(std::string_view(text).substr(k))) {
        cut = k;
        break;
      }
    // A secret the text ends in goes with the cut whole.
    if (marker_end == text.size()) cut = std::min(cut, marker_begin);
    ASSERT_EQ(held_secret_cut(text), cut);
  }
}

// A long text's cut is remembered: it answers again only for the same text
// under the same held values, and whatever changed, the cut is read anew.
TEST(HeldSecrets, ARememberedCutIsTheCutOfTheTextAndTheValuesHeldNow) {
  const std::string other = "Qm5Tz8Vb1Nc3Xd";
  // Texts just short of the 16 KiB from which a cut is remembered, at it,
  // and past it.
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
  const std::string text = "Basic " + pair.substr(0, pair.size() - 3);
  EXPECT_EQ(held_secret_cut(text), std::string("Basic ").size());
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
