// The word lists' reading of a name: the same answer for a name however
// often and among whatever other names a thread reads it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/secret_mask.hpp"
#include "core/secret_mask/mask_words.hpp"

namespace vestrano {
namespace {

TEST(MaskWords, ANameReadsTheSameAmongAnyOtherNames) {
  std::vector<std::string> names = {"password", "hasło", "x-api-key", "Authorization", "name",
                                    "WWW-Authenticate", "invoiceHash", "Request-Id", "pass\u00ADword"};
  for (int i = 0; i < 300; ++i) names.push_back((i % 3 ? "field" : "secret_") + std::to_string(i));
  names.push_back("token_" + std::string(80, 'x'));  // longer than any name kept
  // A fresh thread has read no name yet: its first answers are the names' own.
  std::vector<bool> first, again;
  std::thread reader([&] {
    for (const auto& name : names) first.push_back(is_sensitive_key(name));
    for (int round = 0; round < 3; ++round)
      for (auto it = names.rbegin(); it != names.rend(); ++it) again.push_back(is_sensitive_key(*it));
  });
  reader.join();
  ASSERT_EQ(again.size(), 3 * names.size());
  for (std::size_t round = 0; round < 3; ++round)
    for (std::size_t i = 0; i < names.size(); ++i)
      EXPECT_EQ(again[round * names.size() + names.size() - 1 - i], first[i]) << names[i];
  EXPECT_TRUE(first[0]);   // password
  EXPECT_TRUE(first[1]);   // hasło
  EXPECT_FALSE(first[4]);  // name
  EXPECT_TRUE(first[8]);   // a soft hyphen inside the word
}

// A name's last word read back from its end is the last of the words
// name_segments() parts it into: over random names of ASCII words in every
// case, marks, digits and letters and marks past ASCII, a name reads as a
// descriptor's exactly where its words joined by "_" do.
TEST(MaskWords, ANamesLastWordReadFromItsEndIsItsLastSegment) {
  const std::vector<std::string> pieces = {"token", "Token", "id",  "Id", "ID",  "At",     "at",  "number", "Ref",
                                           "count", "x",     "9",   "_",  "-",   ".",      " ",   "ł",      "Ł",
                                           "ą",     "ż",     "—",   "·",  "٣",   "\u00A0", "Type", "status", "sesja"};
  std::mt19937 random(135);
  std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1), length(1, 6);
  int descriptors = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string name;
    for (std::size_t n = length(random); n > 0; --n) name += pieces[piece(random)];
    std::string joined;
    for (const std::string& segment : masking::name_segments(name)) joined += (joined.empty() ? "" : "_") + segment;
    const bool descriptor = masking::descriptor_name(name);
    ASSERT_EQ(descriptor, masking::descriptor_name(joined)) << name;
    descriptors += descriptor;
  }
  EXPECT_GT(descriptors, 2000);
}

// A name says what it holds: a descriptor as its last word, after a secret's
// word, names the descriptor; a session's id stays a secret's name.
TEST(MaskWords, ANameEndingInADescriptorNamesNoSecret) {
  for (const char* name : {"sessionReferenceNumber", "tokenExpiresAt", "signatureDate", "TOKEN_TYPE", "pin.length",
                           "sessionInvoiceCount", "tokenCounter", "hasłoTyp", "passwordExpiresAt", "signature-id"})
    EXPECT_FALSE(is_sensitive_key(name)) << name;
  for (const char* name : {"token", "accessToken", "tokenid", "x-session-id", "sessionId", "SESSION_ID", "hasło",
                           "typeOfToken", "idToken", "sid"})
    EXPECT_TRUE(is_sensitive_key(name)) << name;
  EXPECT_FALSE(masking::secret_member_name("sessionId"));
  EXPECT_TRUE(masking::secret_member_name("sessionToken"));
}

}  // namespace
}  // namespace vestrano
