// The word lists' reading of a name: the same answer for a name however
// often and among whatever other names a thread reads it.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/secret_mask.hpp"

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

}  // namespace
}  // namespace vestrano
