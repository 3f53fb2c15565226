#include "diagnostics/secrets.hpp"

#include <gtest/gtest.h>

#include <cctype>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/secret_mask.hpp"
#include "secret_forms.hpp"

namespace vestrano::diagnostics {
namespace {

struct Case {
  std::string_view input;
  std::string_view expected;
};

TEST(MaskSecrets, EveryPassOnATableOfCases) {
  const Case cases[] = {
      // assignments, JSON members and headers
      {R"({"access_token":"abc","x":1})", R"({"access_token":"[sekret]","x":1})"},
      {"password=xyz&user=1", "password=[sekret]&user=1"},
      {"Authorization: Bearer abc", "Authorization: [sekret]"},
      {"PASSWORD = 'x y'", "PASSWORD = '[sekret]'"},
      // an unclosed quote holds the rest of the text
      {"PASSWORD = 'x y", "PASSWORD = '[sekret]"},
      {R"({"apiKey":"k"})", R"({"apiKey":"[sekret]"})"},
      {R"({"tokenizer":"v"})", R"({"tokenizer":"[sekret]"})"},
      {"HAS\u0141O=tajne", "HAS\u0141O=[sekret]"},
      {"x-consumer_key: abc,next", "x-consumer_key: [sekret]"},
      // a header's value runs to its line's end
      {"x-consumer_key: abc, next", "x-consumer_key: [sekret]"},
      {"client_secret=s9<b>", "client_secret=[sekret]<b>"},
      {"token:\u00A0abc7", "token:\u00A0[sekret]"},
      {"credential = Basic dXNlcg==", "credential = [sekret]"},
      {"user=jan&page=2", "user=jan&page=2"},
      // XML elements
      {"<password>x</password>", "<password>[sekret]</password>"},
      {"<ns:AuthToken>abc def</other>", "<ns:AuthToken>[sekret]</other>"},
      {"<has\u0142o>x</has\u0142o>", "<has\u0142o>[sekret]</has\u0142o>"},
      {"<Authorization>x</Authorization>", "<Authorization>[sekret]</Authorization>"},
      {"<token a=\"1\">x</token>", "<token a=\"1\">[sekret]</token>"},
      {"<token a=\"1\"/>x</a>", "<token a=\"1\"/>x</a>"},
      // Bearer and Basic credentials at a word boundary
      {"Basic dXNlcjpwYXNz", "Basic [sekret]"},
      {"bearer   abc==", "bearer [sekret]"},
      {"(Bearer\u2003a.b~c)", "(Bearer [sekret])"},
      {"xbearer abc", "xbearer abc"},
      {"\u017Cbasic abc", "\u017Cbasic abc"},
      // JWTs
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
       R"({"secret": {"a": ["[sekret]", true, null, {"b": "[sekret]"}]}, "n": 2})"},
      // A challenge is no credential.
      {R"(WWW-Authenticate: Digest realm="r", nonce="n")", R"(WWW-Authenticate: Digest realm="r", nonce="n")"},
      {R"(Digest username="u", response="r1")", R"(Digest [sekret])"},
  };
  for (const auto& c : cases) EXPECT_EQ(mask_secrets(c.input), c.expected) << c.input;
}

TEST(MaskSecrets, EachSecretFormAloneAndEachMessageUnchanged) {
  for (const auto& form : testing::road_texts()) EXPECT_EQ(mask_secrets(form.text), form.masked) << form.name;
}

// What follows a secret-like name in prose is masked only when it has a
// token's shape; the two tables hold the bounds of that shape.
TEST(MaskSecrets, AValueInProseIsMaskedOnlyWhenTokenShaped) {
  const std::string_view tokens[] = {
      "x10", "Xy7abc", "dXNlcjpwYXNz", "abc==", "a.b~c", "a|b:c", "123456", "ABC123def", "s3cr3t-value",
      "zażółć1", "abcdefghijklmnopqrstuvwxyzabcdef" /* 32 letters: opaque */, "https://h.example/x",
  };
  const std::string_view words[] = {
      "brak", "Brak", "BRAK", "parcel_size", "offer.name", "VALIDATION_ERROR", "required", "uprawnień",
      "Czarna", "don't", "invalid_token", "8", "12345" /* five digits: a count */, "2026-12-30",
      "2026-12-30T10:00:00+01:00", "10:00", "12.50", "1.2.3", "-", "...",
      "abcdefghijklmnopqrstuvwxyzabcde" /* 31 letters: a word */,
  };
  for (std::string_view value : tokens)
    for (std::string_view key : {"token: ", "hasło = ", "api_key=", "Passwort => "}) {
      const std::string text = "Odrzucono (" + std::string(key) + std::string(value) + "); spróbuj ponownie";
      EXPECT_EQ(mask_secrets(text), "Odrzucono (" + std::string(key) + "[sekret]); spróbuj ponownie") << text;
    }
  for (std::string_view value : words)
    for (std::string_view key : {"token: ", "hasło = ", "api_key=", "Passwort => "}) {
      const std::string text = "Odrzucono (" + std::string(key) + std::string(value) + "); spróbuj ponownie";
      EXPECT_EQ(mask_secrets(text), text);
    }
  // In a form or a query the value of a secret-named field is masked whatever it is.
  EXPECT_EQ(mask_secrets("?token=brak&x=1"), "?token=[sekret]&x=1");
  EXPECT_EQ(mask_secrets("a=1&hasło=brak"), "a=1&hasło=[sekret]");
  // An OAuth code only when token-shaped, in a query as in prose.
  EXPECT_EQ(mask_secrets("cb?code=parcel_size&state=1"), "cb?code=parcel_size&state=1");
  EXPECT_EQ(mask_secrets("cb?code=Ab12cd&state=1"), "cb?code=[sekret]&state=1");
}

TEST(MaskSecrets, SchemesAndLongTokensInProse) {
  const Case cases[] = {
      {"Basic information about the offer", "Basic information about the offer"},
      {"Bearer token expired", "Bearer token expired"},
      {"Basic Czarna, Bearer Z9x", "Basic Czarna, Bearer [sekret]"},
      {"Bearer Zq12|Xx:Yy7.", "Bearer [sekret]."},
      {R"(Bearer realm="api")", R"(Bearer realm="api")"},
      {"Bearer realm=api", "Bearer realm=api"},
      // A long opaque token after a secret's name: 32 characters at least,
      // the three classes mixed.
      {"token yfTYYZhkMfAX0raxj4kTdqPJ5gwu6gc1 e", "token [sekret] e"},
      {"token yfTYYZhkMfAX0raxj4kTdqPJ5gwu6gc e", "token yfTYYZhkMfAX0raxj4kTdqPJ5gwu6gc e"},
      {"token yfTYYZhkMfAX0raxj4kTdqPJ5gwu6gc1bB== e", "token [sekret] e"},
      {"token abcdefghijklmnopqrstuvwxyz0123456 e", "token abcdefghijklmnopqrstuvwxyz0123456 e"},
      // A name in camel case is made of words.
      {"untagged enum InpostShipxV1ListServicesResponse", "untagged enum InpostShipxV1ListServicesResponse"},
      {"token aB3defghijklmnopqrstuvwxyzABCDEF e", "token aB3defghijklmnopqrstuvwxyzABCDEF e"},
      // Ids, product codes and help paths made of words stay.
      {"0D6E2F7C-1111-4A4A-8B8B-000000000000 i 0d6e2f7c-1111-4a4a-8b8b-000000000000",
       "0D6E2F7C-1111-4A4A-8B8B-000000000000 i 0d6e2f7c-1111-4a4a-8b8b-000000000000"},
      {"Koszulka-Basic-Czarna-XL-2024-Bawelna-Premium", "Koszulka-Basic-Czarna-XL-2024-Bawelna-Premium"},
      {"/pomoc/dla-sprzedajacych/Zamowienia/Artykul2024", "/pomoc/dla-sprzedajacych/Zamowienia/Artykul2024"},
      // User information of a URL.
      {"ftp://jan:Tajne1@h.example/x", "ftp://[sekret]@h.example/x"},
  };
  for (const auto& c : cases) EXPECT_EQ(mask_secrets(c.input), c.expected) << c.input;
}

TEST(MaskSecrets, StructuresMaskTheValuesOfSecretNames) {
  const Case cases[] = {
      // JSON: any value of a secret-named member, prose included.
      {R"({"password": "must be 8"})", R"({"password": "[sekret]"})"},
      {R"({"hasłoUżytkownika": 12345678, "n": 1})", R"({"hasłoUżytkownika": "[sekret]", "n": 1})"},
      {R"({"pass­word": "Xy"})", R"({"pass­word": "[sekret]"})"},
      {R"(['password' => 'a b'])", R"(['password' => '[sekret]'])"},
      // A quoted name before prose is a field's name in a message.
      {"Pole 'password': must be 8 characters", "Pole 'password': must be 8 characters"},
      // Name/value lists in either order; a list of other names stays.
      {R"({"value":"Zq1","name":"api_key"})", R"({"value":"[sekret]","name":"api_key"})"},
      {R"([{"name":"login","value":"jan"}])", R"([{"name":"login","value":"jan"}])"},
      // What describes a secret stays, what is named like one inside it not.
      {R"({"credentials": {"login": "jan", "password": "p"}})", R"({"credentials": {"login": "[sekret]", "password": "[sekret]"}})"},
      {R"({"authToken": {"type": "Nip", "contextIdentifier": {"type": "nip", "value": "5265877635"}, "expiresIn": 3600, "token": "t"}})",
       R"({"authToken": {"type": "Nip", "contextIdentifier": {"type": "nip", "value": "5265877635"}, "expiresIn": 3600, "token": "[sekret]"}})"},
      {R"({"sessionToken": {"context": {"secret": "s"}, "issuedAt": "2026-12-30T10:00:00Z", "active": true}})",
       R"({"sessionToken": {"context": {"secret": "[sekret]"}, "issuedAt": "2026-12-30T10:00:00Z", "active": true}})"},
      // Headers: the whole value of a custom header, its folded lines too.
      {"X-Api-Key: is required\r\nAccept: */*", "X-Api-Key: [sekret]\r\nAccept: */*"},
      {"X-Auth: a\r\n\tb\r\nX-Next: c", "X-Auth: [sekret]\r\nX-Next: c"},
      {"GET /x\r\n> Api-Key: jest wymagany\r\n", "GET /x\r\n> Api-Key: [sekret]\r\n"},
      // A hyphenated name in prose is no header.
      {"Nie odświeżono access-token: brak odpowiedzi", "Nie odświeżono access-token: brak odpowiedzi"},
      {"Nie odświeżono access-token: Zq7x9", "Nie odświeżono access-token: [sekret]"},
      {"WWW-Authenticate: Bearer realm=\"r\", access_token=\"q\", error_description=\"token Ab1 is bad\"",
       "WWW-Authenticate: Bearer realm=\"r\", access_token=\"[sekret]\", error_description=\"token [sekret] is bad\""},
      // XML: texts and CDATA of a secret element, once it is closed.
      {"<a><Token>\n  <Value>v</Value>\n  <Kind>k</Kind>\n</Token><b>jawne</b></a>",
       "<a><Token>\n  <Value>[sekret]</Value>\n  <Kind>[sekret]</Kind>\n</Token><b>jawne</b></a>"},
      {"Wpisz <token> w polu poniżej", "Wpisz <token> w polu poniżej"},
      {R"(<meta name="csrf-token" content="c1"><p data-api-key="k">x</p>)",
       R"(<meta name="csrf-token" content="[sekret]"><p data-api-key="[sekret]">x</p>)"},
      {"<Token><!-- komentarz --><![CDATA[a]]b]]></Token>", "<Token><!-- komentarz --><![CDATA[[sekret]]]></Token>"},
      // Multipart: the part named like a secret, to the next boundary.
      {"--b\r\nContent-Disposition: form-data; name=\"login\"\r\n\r\njan\r\n--b\r\n"
       "Content-Disposition: form-data; name=\"hasło\"\r\nContent-Type: text/plain\r\n\r\nx y\r\nz\r\n--b--",
       "--b\r\nContent-Disposition: form-data; name=\"login\"\r\n\r\njan\r\n--b\r\n"
       "Content-Disposition: form-data; name=\"hasło\"\r\nContent-Type: text/plain\r\n\r\n[sekret]\r\n--b--"},
  };
  for (const auto& c : cases) EXPECT_EQ(mask_secrets(c.input), c.expected) << c.input;
}

// Quoting to any depth a peer writes: JSON in JSON, percent-encoding over
// percent-encoding, up to the sixteen layers the masking reads.
TEST(MaskSecrets, QuotingAtAnyDepthUpToTheBound) {
  // Every byte but letters and digits percent-encoded, in lower-case hex
  // (so that no run of it reads as an opaque token by itself).
  const auto percent_layers = [](int layers) {
    std::string text = "password: \"zq1\"";
    for (int i = 0; i < layers; ++i) {
      std::string out;
      for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
          out.push_back(c);
        } else {
          out += fmt::format("%{:02x}", static_cast<unsigned char>(c));
        }
      }
      text = out;
    }
    return text;
  };
  for (int layers : {1, 4, 7, 16}) {
    const std::string masked = mask_secrets("q " + percent_layers(layers));
    EXPECT_EQ(masked.find("zq1"), std::string::npos) << layers;
    EXPECT_NE(masked.find("[sekret]"), std::string::npos) << masked;
  }
  // Past the bound the masking reads no further.
  EXPECT_NE(mask_secrets("q " + percent_layers(17)).find("zq1"), std::string::npos);
  nlohmann::json quoted = {{"password", "Zq2"}};
  for (int i = 0; i < 6; ++i) quoted = nlohmann::json{{"x", quoted.dump()}};
  EXPECT_EQ(mask_secrets(quoted.dump()).find("Zq2"), std::string::npos) << quoted.dump();
}

TEST(MaskSecrets, MaskingAMaskedTextChangesNothing) {
  for (const auto& form : testing::secret_forms()) {
    const std::string once = mask_secrets(form.text);
    EXPECT_EQ(mask_secrets(once), once) << form.name;
  }
}

// The words of the list mark a secret as peers name one; a short word only
// as a whole word of the name, and a word that merely holds one never.
TEST(MaskSecrets, NamesPeersGiveSecretsAndWordsThatMerelyHoldOne) {
  const Case cases[] = {
      {"pass=Zq1a&x=1", "pass=[sekret]&x=1"},
      {"user_pw=Zq1a&x=1", "user_pw=[sekret]&x=1"},
      {"otpCode=Zq1a&x=1", "otpCode=[sekret]&x=1"},
      {"PIN=Zq1a&x=1", "PIN=[sekret]&x=1"},
      {"HMAC-Key: Zq1a", "HMAC-Key: [sekret]"},
      {"?sv=2024&sig=Zq1a%3D", "?sv=2024&sig=[sekret]"},
      // A key's id names the key; its secret half is the secret.
      {R"({"SigningKey":"Zq1a","AccessKeyId":"AKIA1","SecretAccessKey":"Zq1c"})",
       R"({"SigningKey":"[sekret]","AccessKeyId":"AKIA1","SecretAccessKey":"[sekret]"})"},
      {"kod_sms=Zq1a&x=1", "kod_sms=[sekret]&x=1"},
      {"Kennwort: Zq1a", "Kennwort: [sekret]"},
      // Words that hold a short one.
      {"bypass=Zq1a&compass=Zq1b&x=1", "bypass=Zq1a&compass=Zq1b&x=1"},
      {"shipping=Zq1a&spin=Zq1b&x=1", "shipping=Zq1a&spin=Zq1b&x=1"},
      {"signal=Zq1a&hotpot=Zq1b&x=1", "signal=Zq1a&hotpot=Zq1b&x=1"},
      {"Unauthorized: Zq1a", "Unauthorized: Zq1a"},
      {R"({"error":"unauthorized_client","authorized":"Zq1a"})", R"({"error":"unauthorized_client","authorized":"Zq1a"})"},
      // "authorization" itself stays a secret's name.
      {R"({"authorizationCode":"Zq1a"})", R"({"authorizationCode":"[sekret]"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(mask_secrets(c.input), c.expected) << c.input;
}

// A long opaque token (32 hexadecimal digits or more in either case, or
// base64 with the three classes mixed) is masked where what names it names a
// secret; alone, or named as an id, a number, a hash or a reference, it reads
// as written.
TEST(MaskSecrets, LongTokensOnlyWhereTheirNameNamesASecret) {
  const std::string hex32 = "0123456789abcdef0123456789abcdef";
  const struct {
    std::string input;
    std::string expected;
  } cases[] = {
      {"invalid token " + hex32 + " e", "invalid token [sekret] e"},
      {"refresh_token: " + hex32, "refresh_token: [sekret]"},
      {"Hasło = 0123456789ABCDEF0123456789ABCDEF01234567", "Hasło = [sekret]"},
      {"(invalid token 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08)", "(invalid token [sekret])"},
      {"token yfTYYZhkMfAX0raxj4kTdqPJ5gwu6gc1bB== e", "token [sekret] e"},
      {"t " + hex32 + " e", "t " + hex32 + " e"},
      {"t 0123456789ABCDEF0123456789ABCDEF01234567 e", "t 0123456789ABCDEF0123456789ABCDEF01234567 e"},
      {"sha1 3f786850e387550fdab836ed7e6dc881de23001b.", "sha1 3f786850e387550fdab836ed7e6dc881de23001b."},
      {"t yfTYYZhkMfAX0raxj4kTdqPJ5gwu6gc1 e", "t yfTYYZhkMfAX0raxj4kTdqPJ5gwu6gc1 e"},
      {"uuid 0d6e2f7c-1111-4a4a-8b8b-000000000000", "uuid 0d6e2f7c-1111-4a4a-8b8b-000000000000"},
      {"nr 01234567890123456789012345678901234", "nr 01234567890123456789012345678901234"},
      // A KSeF token keeps its reference and its context.
      {"x-…|nip-5265877635|" + hex32 + hex32, "x-…|nip-5265877635|[sekret]"},
  };
  for (const auto& c : cases) EXPECT_EQ(mask_secrets(c.input), c.expected) << c.input;
}

// In prose only a credential's shape is masked after Authorization and after
// a secret's name: a word, an algorithm's name, a policy or a dotted name
// stays.
TEST(MaskSecrets, ProseAfterAuthorizationKeepsWordsAndMasksCredentials) {
  const std::string_view kept[] = {
      "Authorization: required",
      "Authorization: Access denied",
      "authorization.token: must not be blank",
      "Authorization: Brak nagłówka.",
      "signature: SHA256withRSA",
      "signature=HS256, kid=k1",
      "signature_method: HMAC-SHA1",
      "Podpis (signature: RSA-SHA256) nie zgadza się",
      "passwordPolicy: min8",
      "password_length: 12chars",
      "Nie można odczytać pęku kluczy: org.freedesktop.Secret.Error.IsLocked",
      "token: com.example.auth.TokenExpiredException",
  };
  for (std::string_view text : kept) EXPECT_EQ(mask_secrets(text), text);
  const Case masked[] = {
      {"Authorization: Token t1", "Authorization: [sekret]"},
      {"Authorization: Zq7x9abc", "Authorization: [sekret]"},
      {"authorization = Negotiate YIIGhgYGKwYBBQUCoIIGejCCBnag", "authorization = [sekret]"},
      {"Authorization: MAC id=\"h480djs93hd8\", mac=\"bhCQXTVyfj5cmA9uKkPFx1zeOXM=\"", "Authorization: [sekret]"},
      {"Authorization: Custom Zq7x9abc", "Authorization: [sekret]"},
      {"signature: Zq7x9abc", "signature: [sekret]"},
      {"passwordPolicy=min8&x=1", "passwordPolicy=[sekret]&x=1"},
      {R"({"authorization.token": "must not be blank"})", R"({"authorization.token": "[sekret]"})"},
  };
  for (const auto& c : masked) EXPECT_EQ(mask_secrets(c.input), c.expected) << c.input;
}

// Name/value lists, XML fields, YAML blocks and keys in a path, whole, cut by
// the journal's bound and past it.
TEST(MaskSecrets, StructuresReadWholeAndCutAtTheBound) {
  const Case cases[] = {
      {R"([{"key":"token","meta":{"a":1},"value":{"v":"Zq1a"}}])", R"([{"key":"token","meta":{"a":1},"value":{"v":"[sekret]"}}])"},
      {R"([{"value":"jan","name":"login"},{"name":"Hasło","kind":"x","value":12345}])",
       R"([{"value":"jan","name":"login"},{"name":"Hasło","kind":"x","value":"[sekret]"}])"},
      {R"({\"name\":\"password\",\"type\":\"s\",\"value\":\"Zq1a\"})",
       R"({\"name\":\"password\",\"type\":\"s\",\"value\":\"[sekret]\"})"},
      {"<Params><Field><Value>Zq1a</Value><Type>s</Type><Key>api_key</Key></Field><Field><Name>login</Name><Value>jan</Value></Field></Params>",
       "<Params><Field><Value>[sekret]</Value><Type>s</Type><Key>api_key</Key></Field><Field><Name>login</Name><Value>jan</Value></Field></Params>"},
      {"config:\n  - secret: >-\n      Zq1a\n\n      Zq1b\n  - user: jan\n", "config:\n  - secret: >-\n      [sekret]\n  - user: jan\n"},
      {"note: |\n  jawne\n", "note: |\n  jawne\n"},
      {"https://api.example/keys/Zq1a9/rotate?x=1", "https://api.example/keys/[sekret]/rotate?x=1"},
      {"https://api.example/sessions/20251230-SE-1A/status", "https://api.example/sessions/20251230-SE-1A/status"},
      {"-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,AB\n\nMII-x\n-----END RSA PRIVATE KEY-----\nok",
       "-----BEGIN RSA PRIVATE KEY-----[sekret]-----END RSA PRIVATE KEY-----\nok"},
  };
  for (const auto& c : cases) EXPECT_EQ(mask_secrets(c.input), c.expected) << c.input;

  // Each structure with its secret across the bound: the head is masked, the
  // cut marked, nothing of the secret left; at the bound the text is whole.
  const std::string secret = "Zq9" + std::string(200, 'q') + "7";
  const struct {
    std::string before;
    std::string after;
    std::string tail;  // how the masked text ends
  } around[] = {
      {R"([{"name":"password","type":"string","value":")", R"("}])", R"(value":"[sekret]"}])"},
      {"<Field><Name>password</Name><Value>", "</Value></Field>", "<Value>[sekret]</Value></Field>"},
      {"password: |\n  ", "\n", "password: |\n  [sekret]\n"},
      {"-----BEGIN PRIVATE KEY-----\n", "\n-----END PRIVATE KEY-----", "KEY-----[sekret]-----END PRIVATE KEY-----"},
      {"X-Api-Key: ", "\r\n", "X-Api-Key: [sekret]\r\n"},
      {"WWW-Authenticate: Bearer access_token=\"", "\"\r\n", "access_token=\"[sekret]\"\r\n"},
  };
  for (const auto& [before, after, tail] : around) {
    SCOPED_TRACE(before);
    const std::string whole = before + secret + after;
    const std::string at_bound = std::string(kJournalTextLimit - whole.size(), '\n') + whole;
    const std::string masked = journal_text(at_bound);
    EXPECT_EQ(masked.find("Zq9"), std::string::npos);
    EXPECT_EQ(masked.find(cut_marker(at_bound.size())), std::string::npos);
    EXPECT_TRUE(masked.ends_with(tail)) << masked.substr(masked.size() - 60);
    const std::string past = std::string(kJournalTextLimit - before.size() - 100, '\n') + whole;
    const std::string cut = journal_text(past);
    EXPECT_EQ(cut.find("Zq9"), std::string::npos);
    EXPECT_TRUE(cut.ends_with(cut_marker(past.size()))) << cut.substr(cut.size() - 80);
  }
}

// Fragments of JSON however a peer's text escaped or cut them.
TEST(MaskSecrets, JsonFragmentsHoweverEscapedOrCut) {
  const Case cases[] = {
      {R"(password":"Zq1a","u":1})", R"(password":"[sekret]","u":1})"},
      {R"(x \"password\":\"Zq1a\",\"u\":1)", R"(x \"password\":\"[sekret]\",\"u\":1)"},
      {R"(password\":\"Zq1a\"})", R"(password\":\"[sekret]\"})"},
      {"q=password%22%3A%22Zq1a%22&p=2", "q=password%22%3A%22[sekret]%22&p=2"},
      {"q=%7B%22name%22%3A%22token%22%2C%22type%22%3A%22s%22%2C%22value%22%3A%22Zq1a%22%7D",
       "q=%7B%22name%22%3A%22token%22%2C%22type%22%3A%22s%22%2C%22value%22%3A%22[sekret]%22%7D"},
      {"q=password%5C%22%3A%5C%22Zq1a%5C%22", "q=password%5C%22%3A%5C%22[sekret]%5C%22"},
      {R"({"u":1,"password":"Zq1a)", R"({"u":1,"password":"[sekret])"},
      {R"({"u":1,"password":)", R"({"u":1,"password":)"},
  };
  for (const auto& c : cases) EXPECT_EQ(mask_secrets(c.input), c.expected) << c.input;
}

// A masked JSON body reads as JSON, the marker inside the string it replaced.
TEST(MaskSecrets, AMaskedJsonBodyStillParses) {
  std::vector<std::string> bodies = {
      R"({"Authorization":["Bearer Zq1a"],"n":1})",
      R"({"access_token":"abc\\","note":"x"})",
      R"({"a":"{\"password\":\"p\\\\\",\"u\":1}","token":"t\"1"})",
      R"({"headers":{"Authorization":"Basic dXNlcjpwYXNz","Cookie":"sid=1; t=2"},"body":"password=x&y=1"})",
      R"([{"name":"password","type":"string","value":"Zq1a"},{"value":"Zq1b","name":"pin"}])",
      R"({"secret":{"a":[1,"x",{"b":"\\"}]},"n":2})",
  };
  for (const std::string& body : bodies) {
    ASSERT_TRUE(nlohmann::json::accept(body)) << body;
    const std::string masked = mask_secrets(body);
    EXPECT_TRUE(nlohmann::json::accept(masked)) << body << " -> " << masked;
    EXPECT_NE(masked, body) << body;
  }
  for (const auto& form : testing::road_texts()) {
    if (nlohmann::json::accept(form.text)) {
      EXPECT_TRUE(nlohmann::json::accept(mask_secrets(form.text))) << form.name << ": " << mask_secrets(form.text);
    }
  }
}

// Many short lines of every header kind: each line is masked on its own, and
// no rule reads past its line (a search to the text's end on every line would
// not finish here).
TEST(MaskSecrets, ManyShortHeaderLinesAreMaskedLineByLine) {
  const Case lines[] = {
      {"WWW-Authenticate: Bearer realm\r\n", "WWW-Authenticate: Bearer realm\r\n"},
      {"WWW-Authenticate: Bearer access_token=\"Zq1\"\r\n", "WWW-Authenticate: Bearer access_token=\"[sekret]\"\r\n"},
      {"Authorization: Bearer Zq1\r\n", "Authorization: [sekret]\r\n"},
      {"Proxy-Authorization: Basic Zq1\r\n", "Proxy-Authorization: [sekret]\r\n"},
      {"Cookie: sid=Zq1; t=2\r\n", "Cookie: [sekret]\r\n"},
      {"Set-Cookie: sid=Zq1; Path=/\r\n", "Set-Cookie: [sekret]\r\n"},
      {"X-Api-Key: Zq1\r\n", "X-Api-Key: [sekret]\r\n"},
      {"Content-Disposition: form-data; name=\"token\"\r\n", "Content-Disposition: form-data; name=\"token\"\r\n"},
  };
  for (const auto& line : lines) {
    SCOPED_TRACE(line.input);
    std::string text;
    std::string expected;
    for (int i = 0; i < 20'000; ++i) {
      text += line.input;
      expected += line.expected;
    }
    EXPECT_EQ(mask_secrets(text), expected);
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

TEST(JournalResponseHeaders, AChallengeKeepsItsWordsAndLosesItsTokens) {
  const HeaderFields headers = {
      {"www-authenticate", R"(Bearer realm="api", error="invalid_token", error_description="The token Zq16ef expired")"},
      {"x-session-id", "s1"}, {"x-auth", "a1"}, {"x-klucz-api", "k1"}};
  EXPECT_EQ(journal_response_headers(headers),
            nlohmann::json({{"www-authenticate",
                             R"(Bearer realm="api", error="invalid_token", error_description="The token [sekret] expired")"}}));
  const std::string long_value = "Bearer realm=\"" + std::string(kJournalTextLimit, 'r') + "\"";
  const auto cut = journal_response_headers({{"www-authenticate", long_value}});
  EXPECT_EQ(cut["www-authenticate"], long_value.substr(0, kJournalTextLimit) + "…<ucięto, całość " +
                                         std::to_string(long_value.size()) + " B>");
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
