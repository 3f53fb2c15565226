// JSON and its kin: secret-named members, a secret's object or array, name
// and value in any form, and masked bodies that still parse.
#include <nlohmann/json.hpp>

#include "core/secret_mask/mask_cases.hpp"
#include "core/secret_mask/mask_rules.hpp"

namespace vestrano::mask_tests {
namespace {

TEST(JsonReader, TableOfBodies) {
  expect_masked({
      {R"({"access_token":"abc","x":1})", R"({"access_token":"[sekret]","x":1})"},
      {R"({"hasłoUżytkownika": 12345678, "n": 1})", R"({"hasłoUżytkownika": "[sekret]", "n": 1})"},
      {R"(['password' => 'a b'])", R"(['password' => '[sekret]'])"},
      kept("Pole 'password': must be 8 characters"),
      {R"({"secret": {"a": [1, true, null, {"b": "x9"}]}, "n": 2})",
       R"({"secret": {"a": ["[sekret]", true, null, {"b": "[sekret]"}]}, "n": 2})"},
      // What describes a secret stays beside it.
      {R"({"authToken": {"type": "Nip", "expiresIn": 3600, "token": "t"}})",
       R"({"authToken": {"type": "Nip", "expiresIn": 3600, "token": "[sekret]"}})"},
      // A name and its value in any form: members, name/value and
      // label/value objects in either order, pairs in a list.
      {R"([{"name":"password","type":"string","value":"Zq1"}])", R"([{"name":"password","type":"string","value":"[sekret]"}])"},
      {R"([{"value":"Zq2","name":"api_key"}])", R"([{"value":"[sekret]","name":"api_key"}])"},
      {R"({"label":"password","value":"Zq3"})", R"({"label":"password","value":"[sekret]"})"},
      {R"({"value":"Zq4","label":"Hasło"})", R"({"value":"[sekret]","label":"Hasło"})"},
      {R"([{"label":"Login","value":"jan"}])", R"([{"label":"Login","value":"jan"}])"},
      {R"([["password","s3cr3t"]])", R"([["password","[sekret]"]])"},
      {R"({"headers": [["Accept", "*/*"], ["Authorization", "Bearer Zq5"], ["pin", 1234]]})",
       R"({"headers": [["Accept", "*/*"], ["Authorization", "[sekret]"], ["pin", "[sekret]"]]})"},
      {R"([['token', 'Zq6']])", R"([['token', '[sekret]']])"},
      // A list of names is no pair, and a longer list no pair either.
      kept(R"({"required":["password","login"]})"),
      kept(R"([["password","login","email"]])"),
      // A form's reasons under a secret's name stay; a value in a list does not.
      kept(R"({"errors":{"pin":["is too short"],"password":["must be at least 8 characters."]}})"),
      {R"({"tokens": ["Zq7", "is too short"]})", R"({"tokens": ["[sekret]", "is too short"]})"},
      {R"({"Authorization":["Bearer Zq8"]})", R"({"Authorization":["[sekret]"]})"},
      {R"({"password": "must be 8"})", R"({"password": "[sekret]"})"},
  });
}

// Every body of the table parses before and after the masking, and the
// masking changed it.
// The quoted key's matches read from its quotes, and the groups read back
// from each match, are the matches and groups its expression gives, over
// texts of quotes of both kinds, backslashes before quotes, line feeds and
// spaces, separators and letters.
TEST(JsonReader, QuotedKeyMatchesReadFromTheQuotesAreTheExpressionsOwn) {
  const std::vector<std::string> pieces = {"\"",   "'",      "\\",     "\\\"", "\\'",  "\\\\", "\\\n", "a",
                                           "k",    " ",      "\t",     "\n",     "\r",   ":",      "=",      ">",
                                           "=>",   ",",      "{",      "}",      "\": ",  "' = ",   "ł",      "\u00A0",
                                           "\u2003", "\u3000", "\u2028", "\"ł\":", "\x85", "\xC2",  "\"a\"",  "'b'"};
  expect_fast_road_as_reference(masking::quoted_key_pattern, pieces, 4, 125, 2000);
}

TEST(JsonReader, AMaskedBodyStillParses) {
  const std::string bodies[] = {
      R"({"Cookie":["abc"]})",
      R"({"Set-Cookie":["sid=1; Path=/","t=2"],"n":1})",
      R"({"password":"x\\\\","next":"b"})",
      R"({"password":"x\\\\\\\\","next":"b"})",
      R"({"access_token":"abc\\","note":"x"})",
      R"({"a":"{\"password\":\"p\\\\\\\\\",\"u\":1}","n":"x"})",
      R"({"fields":[["password","p1"],["login","jan"]]})",
      R"({"label":"token","value":{"v":"x","n":1}})",
      R"({"secret":{"a":[1,"x",{"b":"\\"}]},"n":2})",
      R"({"pin":1234,"otp":"804211","token":null})",
      R"({"Authorization":["Bearer Zq1a"],"n":1})",
  };
  for (const std::string& body : bodies) {
    ASSERT_TRUE(nlohmann::json::accept(body)) << body;
    const std::string masked = mask_secrets(body);
    EXPECT_TRUE(nlohmann::json::accept(masked)) << body << " -> " << masked;
    EXPECT_NE(masked, body);
  }
  EXPECT_EQ(mask_secrets(R"({"password":"x\\\\","next":"b"})"), R"({"password":"[sekret]","next":"b"})");
  EXPECT_EQ(mask_secrets(R"({"Cookie":["abc"]})"), R"({"Cookie":["[sekret]"]})");
}

}  // namespace
}  // namespace vestrano::mask_tests
