#include "diagnostics/secrets.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "secret_forms.hpp"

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
      {"PASSWORD = 'x y'", "PASSWORD = '[sekret]'"},
      {"PASSWORD = 'x y", "PASSWORD = '[sekret] y"},
      {R"({"apiKey":"k"})", R"({"apiKey":"[sekret]"})"},
      {R"({"tokenizer":"v"})", R"({"tokenizer":"[sekret]"})"},
      {"HAS\u0141O=tajne", "HAS\u0141O=[sekret]"},
      {"x-consumer_key: abc,next", "x-consumer_key: [sekret]"},
      {"x-consumer_key: abc, next", "x-consumer_key: [sekret], next"},
      {"client_secret=s<b>", "client_secret=[sekret]<b>"},
      {"token:\u00A0abc", "token:\u00A0[sekret]"},
      {"credential = Basic dXNlcg==", "credential = [sekret]"},
      {"user=jan&page=2", "user=jan&page=2"},
      // pass 2: XML elements
      {"<password>x</password>", "<password>[sekret]</password>"},
      {"<ns:AuthToken>abc def</other>", "<ns:AuthToken>[sekret]</other>"},
      {"<has\u0142o>x</has\u0142o>", "<has\u0142o>x</has\u0142o>"},
      {"<Authorization>x</Authorization>", "<Authorization>[sekret]</Authorization>"},
      {"<token a=\"1\">x</token>", "<token a=\"1\">[sekret]</token>"},
      {"<token a=\"1\"/>x</a>", "<token a=\"1\"/>x</a>"},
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
  // Escapes to read through, brackets that never close, quotes that never do.
  std::string escapes;
  for (int i = 0; i < 30'000; ++i) escapes += "\\u0070%25&amp;";
  EXPECT_EQ(mask_secrets(escapes), escapes);
  const std::string open_brackets = "token: " + std::string(300'000, '[');
  EXPECT_EQ(mask_secrets(open_brackets), open_brackets);
  std::string nested;
  for (int i = 0; i < 30'000; ++i) nested += "{\"token\":";
  EXPECT_EQ(mask_secrets(nested), nested);
  // Each quote opens a value that the next one closes, the backslash before
  // it written into the value.
  std::string quotes;
  for (int i = 0; i < 30'000; ++i) quotes += "password=\"\\";
  std::string quotes_masked;
  for (int i = 0; i < 15'000; ++i) quotes_masked += "password=\"[sekret]\"\\";
  EXPECT_EQ(mask_secrets(quotes), quotes_masked);
}

TEST(MaskSecrets, EscapedFormsReadLikeTheirText) {
  const Case cases[] = {
      // JSON quoted twice and three times over; the escapes stay as written.
      {R"({"a":"{\"b\":\"{\\\"password\\\":\\\"x1\\\"}\"}"})",
       R"({"a":"{\"b\":\"{\\\"password\\\":\\\"[sekret]\\\"}\"}"})"},
      // A JSON-escaped page in a percent-encoded query.
      {"q=%7B%22access_token%22%3A%22x2%22%7D", "q=%7B%22access_token%22%3A%22[sekret]%22%7D"},
      // HTML character references.
      {"<a href=\"/cb?x=1&amp;code=x3\">", "<a href=\"/cb?x=1&amp;code=[sekret]\">"},
      {"&quot;password&quot;:&quot;x4&quot;", "&quot;password&quot;:&quot;[sekret]&quot;"},
      // A secret written with a \u escape, and a surrogate pair beside it.
      {R"({"t":"\ud83d\ude00","token":"\u0078\u0035"})", R"({"t":"\ud83d\ude00","token":"[sekret]"})"},
      // Escapes without a secret stay byte for byte.
      {R"({"path":"C:\\new\\tmp","url":"https:\/\/h.example\/a%20b","x":"&lt;b&gt;"})",
       R"({"path":"C:\\new\\tmp","url":"https:\/\/h.example\/a%20b","x":"&lt;b&gt;"})"},
      // The escape of a line feed ends a value that is not quoted.
      {R"(password=x5\nnastępna linia)", R"(password=[sekret]\nnastępna linia)"},
      {R"(password=a\b)", R"(password=[sekret])"},
      // Type password, or a name of a secret, in either order of attributes.
      {R"(<input value='x6' type=password>)", R"(<input value='[sekret]' type=password>)"},
      {R"(<input id="user" value="jan">)", R"(<input id="user" value="jan">)"},
      // A cut private key and a cut container are masked to the text's end.
      {"-----BEGIN RSA PRIVATE KEY-----\nMIIB", "-----BEGIN RSA PRIVATE KEY-----[sekret]"},
      {R"({"tokens": ["x7", "x8)", R"({"tokens": ["[sekret]", "[sekret])"},
      {R"({"secret": {"a": [1, true, null, {"b": "x9"}]}, "n": 2})",
       R"({"secret": {"a": [[sekret], true, null, {"b": "[sekret]"}]}, "n": 2})"},
      // A challenge is no credential.
      {R"(WWW-Authenticate: Digest realm="r", nonce="n")", R"(WWW-Authenticate: Digest realm="r", nonce="n")"},
      {R"(Digest username="u", response="r1")", R"(Digest [sekret])"},
  };
  for (const auto& c : cases) EXPECT_EQ(mask_secrets(c.input), c.expected) << c.input;
}

TEST(MaskSecrets, MaskingAMaskedTextChangesNothing) {
  for (const auto& form : testing::secret_forms()) {
    const std::string once = mask_secrets(form.text);
    EXPECT_EQ(mask_secrets(once), once) << form.name;
  }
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
      {"https://app.example/cb?Code=o1&state=s&api-key=k&pwd=p&zipcode=1",
       "https://app.example/cb?Code=%5Bsekret%5D&state=s&api-key=%5Bsekret%5D&pwd=%5Bsekret%5D&zipcode=1"},
      {"https://app.example/cb?redirect=https%3A%2F%2Fa.example%2Fb%3Fcode%3Do2",
       "https://app.example/cb?redirect=https%3A%2F%2Fa.example%2Fb%3Fcode%3D%5Bsekret%5D"},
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
      {"x-amz-security-token", "z"},  {"x-api-key", "k"},         {"www-authenticate", "Bearer"},
      {"cookie", "c=1"},
      {"x-request-id", "first"},      {"x-request-id", "second"}, {"x-bad", std::string("a\xFF" "b")},
  };
  auto out = journal_response_headers(headers);
  EXPECT_EQ(out, nlohmann::json::parse(R"({"www-authenticate":"Bearer",
      "x-bad":"a\uFFFDb","x-request-id":"second"})"));
}

TEST(JournalResponseHeaders, NamesAreBoundedAndMasked) {
  const std::string jwt = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2ln";
  const std::string at(kHeaderNameLimit, 'n');
  const std::string past(kHeaderNameLimit + 1, 'p');
  const std::string huge(100'000, 'h');
  HeaderFields headers = {{jwt, "v1"}, {at, "v2"}, {past, "v3"}, {huge, "v4"}, {"x-\xFF", "v5"}};
  const auto out = journal_response_headers(headers);
  const auto marker = [](std::size_t n) { return "…<ucięto, całość " + std::to_string(n) + " B>"; };
  EXPECT_EQ(out, nlohmann::json({{"[sekret]", "v1"},
                                 {at, "v2"},
                                 {std::string(kHeaderNameLimit, 'p') + marker(kHeaderNameLimit + 1), "v3"},
                                 {std::string(kHeaderNameLimit, 'h') + marker(100'000), "v4"},
                                 {"x-\uFFFD", "v5"}}));
  EXPECT_LT(out.dump().size(), 2'000u);
}

}  // namespace
}  // namespace vestrano::diagnostics
