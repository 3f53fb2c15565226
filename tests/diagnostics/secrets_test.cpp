#include "diagnostics/secrets.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace vestrano::diagnostics {
namespace {

struct Case {
  std::string_view input;
  std::string_view expected;
};

TEST(MaskSecrets, EveryPassOnATableOfCases) {
  const Case cases[] = {
      // pass 1: assignments, JSON members and headers
      {R"({"access_token":"abc","x":1})", R"({"access_token":"[sekret]","x":1})"},
      {"password=xyz&user=1", "password=[sekret]&user=1"},
      {"Authorization: Bearer abc", "Authorization: [sekret]"},
      {"PASSWORD = 'x y'", "PASSWORD = '[sekret] y'"},
      {R"({"apiKey":"k"})", R"({"apiKey":"[sekret]"})"},
      {R"({"tokenizer":"v"})", R"({"tokenizer":"[sekret]"})"},
      {"HAS\u0141O=tajne", "HAS\u0141O=[sekret]"},
      {"x-consumer_key: abc,next", "x-consumer_key: [sekret],next"},
      {"client_secret=s<b>", "client_secret=[sekret]<b>"},
      {"token:\u00A0abc", "token:\u00A0[sekret]"},
      {"credential = Basic dXNlcg==", "credential = [sekret]"},
      {"user=jan&page=2", "user=jan&page=2"},
      // pass 2: XML elements
      {"<password>x</password>", "<password>[sekret]</password>"},
      {"<ns:AuthToken>abc def</other>", "<ns:AuthToken>[sekret]</other>"},
      {"<has\u0142o>x</has\u0142o>", "<has\u0142o>x</has\u0142o>"},
      {"<Authorization>x</Authorization>", "<Authorization>x</Authorization>"},
      {"<token a=\"1\">x</token>", "<token a=\"1\">x</token>"},
      // pass 3: Bearer and Basic credentials at a word boundary
      {"Basic dXNlcjpwYXNz", "Basic [sekret]"},
      {"bearer   abc==", "bearer [sekret]"},
      {"(Bearer\u2003a.b~c)", "(Bearer [sekret])"},
      {"xbearer abc", "xbearer abc"},
      {"\u017Cbasic abc", "\u017Cbasic abc"},
      // pass 4: JWTs
      {"t eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2ln-_x e", "t [sekret] e"},
      {"EYJa.b.c", "EYJa.b.c"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(mask_secrets(c.input), c.expected) << c.input;
}

TEST(MaskSecrets, LongRunsOfKeyCharactersStayLinear) {
  // The expressions run in linear time; these inputs would blow up a
  // backtracking engine. bench/diagnostics measures the growth.
  std::string keys(300'000, 'a');
  EXPECT_EQ(mask_secrets(keys), keys);
  std::string near_miss;
  for (int i = 0; i < 30'000; ++i) near_miss += "token_";
  EXPECT_EQ(mask_secrets(near_miss), near_miss);
  std::string xml;
  for (int i = 0; i < 20'000; ++i) xml += "<token>";
  EXPECT_EQ(mask_secrets(xml), xml);
  std::string assigned = near_miss + "=value";
  EXPECT_EQ(mask_secrets(assigned), near_miss + "=[sekret]");
}

TEST(SanitizeJournalUrl, CredentialsAndSecretQueryValues) {
  const Case cases[] = {
      {"https://user:pass@api.example.com/path?access_token=abc&page=2",
       "https://api.example.com/path?access_token=%5Bsekret%5D&page=2"},
      {"https://h.example/p?q=a%20b", "https://h.example/p?q=a+b"},
      {"https://h.example/p?q=a+b", "https://h.example/p?q=a+b"},
      {"https://h.example/p?", "https://h.example/p?"},
      {"https://h.example/p", "https://h.example/p"},
      {"https://h.example/p?flag&&x=%C5%BC", "https://h.example/p?flag=&x=%C5%BC"},
      {"https://h.example/p?X-Amz-Signature=s&Credential=c#frag", "https://h.example/p?X-Amz-Signature=%5Bsekret%5D&Credential=%5Bsekret%5D#frag"},
      {"https://h.example:8443/a/b?HAS%C5%81O=x", "https://h.example:8443/a/b?HAS%C5%81O=%5Bsekret%5D"},
      {"http://127.0.0.1:9/?apikey=1&key=2", "http://127.0.0.1:9/?apikey=%5Bsekret%5D&key=2"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_journal_url(c.input), c.expected) << c.input;
}

TEST(SanitizeJournalUrl, TextThatIsNotAUrlIsStillMasked) {
  std::string out = sanitize_journal_url("https://u:p@h x/?token=abc def");
  EXPECT_EQ(out.find("u:p"), std::string::npos) << out;
  EXPECT_EQ(out.find("abc"), std::string::npos) << out;
}

TEST(JournalResponseHeaders, LeavesOutCookiesAndSecretNames) {
  HeaderFields headers = {
      {"set-cookie", "s=1"},          {"authorization", "x"},     {"proxy-authorization", "y"},
      {"x-amz-security-token", "z"},  {"x-api-key", "kept"},      {"www-authenticate", "Bearer"},
      {"x-request-id", "first"},      {"x-request-id", "second"}, {"x-bad", std::string("a\xFF" "b")},
  };
  auto out = journal_response_headers(headers);
  EXPECT_EQ(out, nlohmann::json::parse(R"({"www-authenticate":"Bearer","x-api-key":"kept",
      "x-bad":"a\uFFFDb","x-request-id":"second"})"));
}

}  // namespace
}  // namespace vestrano::diagnostics
