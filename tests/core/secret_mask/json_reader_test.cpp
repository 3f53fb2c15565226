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

// A member's name says what it holds: where its last word is a descriptor
// (a number, an id, a reference, a count, a date, a type, a status, a
// length), the member holds that and reads as written with its JSON type,
// beside the credential itself, which is masked. KSeF's answers of each kind.
TEST(JsonReader, ANameEndingInADescriptorHoldsWhatItSays) {
  const std::vector<std::string> answers = {
      R"({"code":440,"description":"Duplikat faktury","extensions":{"originalSessionReferenceNumber":"20250626-SO-2C3E6C7000-B3ED394F1D-1F","originalKsefNumber":"5265877635-20250626-010080DD2B5E-26"}})",
      R"({"sessionReferenceNumber":"20250626-SO-2C3E6C7000-B3ED394F1D-1F","tokenReferenceNumber":"20250626-EC-1A2B3C4D5E-6F7A8B9C0D-EF"})",
      R"({"sessionId":"20250626-SO-2C3E6C7000-B3ED394F1D-1F","sessionStatus":{"code":200,"description":"Sesja zamknięta"}})",
      R"({"tokenExpiresAt":"2026-12-30T10:00:00+01:00","passwordExpiresAt":"2027-03-01T00:00:00Z"})",
      R"({"signatureDate":"2026-12-30","signatureId":"ID-5f2c","signatureType":"XAdES","tokenType":"Bearer"})",
      R"({"sessionInvoiceCount":17,"tokenCounter":3,"pin":{"length":6},"session_status":"open"})",
      R"({"lastTokenRefreshDate":"2026-12-29T08:00:00Z","refreshTokenValidUntil":"2027-01-05T08:00:00Z","publicKeyId":"k-1"})",
  };
  for (const std::string& answer : answers) {
    ASSERT_TRUE(nlohmann::json::accept(answer)) << answer;
    EXPECT_EQ(mask_secrets(answer), answer);
    EXPECT_EQ(journal_text(answer), answer);
  }
  EXPECT_TRUE(nlohmann::json::parse(mask_secrets(answers[5]))["pin"]["length"].is_number());
  // The credentials themselves, beside their descriptions.
  expect_masked({
      {R"({"referenceNumber":"20250626-AU-1","authenticationToken":{"token":"eyJhbGciOi.Zq1","validUntil":"2026-12-30T10:00:00Z"}})",
       R"({"referenceNumber":"20250626-AU-1","authenticationToken":{"token":"[sekret]","validUntil":"2026-12-30T10:00:00Z"}})"},
      {R"({"accessToken":{"token":"Zq2a","validUntil":"2026-12-30"},"refreshToken":{"token":"Zq3b","validUntil":"2027-01-05"}})",
       R"({"accessToken":{"token":"[sekret]","validUntil":"2026-12-30"},"refreshToken":{"token":"[sekret]","validUntil":"2027-01-05"}})"},
      {R"({"token":"Zq4c","password":"Zq5d","apiKey":"Zq6e","tokenType":"Bearer","pin":1234})",
       R"({"token":"[sekret]","password":"[sekret]","apiKey":"[sekret]","tokenType":"Bearer","pin":"[sekret]"})"},
      {R"({"access_token":"Zq7f","token_type":"bearer","expires_in":3600})",
       R"({"access_token":"[sekret]","token_type":"bearer","expires_in":3600})"},
      // A word that holds a descriptor is no descriptor: the name is the secret's.
      {R"({"tokenid":"Zq8g","sessionToken":"Zq9h","JSESSIONID":"Zq0i"})",
       R"({"tokenid":"[sekret]","sessionToken":"[sekret]","JSESSIONID":"[sekret]"})"},
  });
}

// A session's id is its key where a request carries it (a header, a query, a
// form, a cookie, a name/value list of cookies), and the session's reference
// in a peer's answer.
TEST(JsonReader, ASessionsIdIsItsKeyWhereARequestCarriesIt) {
  expect_masked({
      {"X-Session-Id: Zq1a9x\r\n", "X-Session-Id: [sekret]\r\n"},
      {"session_id=Zq2b8y&page=2", "session_id=[sekret]&page=2"},
      {R"([{"name":"sessionId","value":"Zq3c7z"}])", R"([{"name":"sessionId","value":"[sekret]"}])"},
      kept(R"({"sessionId":"20250626-SO-2C3E6C7000-B3ED394F1D-1F"})"),
  });
  EXPECT_TRUE(is_sensitive_key("x-session-id"));
  EXPECT_TRUE(is_sensitive_key("sessionId"));
  EXPECT_FALSE(is_sensitive_key("sessionReferenceNumber"));
  EXPECT_FALSE(is_sensitive_key("x-token-type"));
  EXPECT_TRUE(is_sensitive_key("x-refresh-token"));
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
