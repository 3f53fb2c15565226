#pragma once
// The forms in which peers write secrets, each with what the journal makes of
// it standing alone. The tests of every road that outside text takes to a
// record, a line or a report run over this one table.
#include <string>
#include <vector>

namespace vestrano::testing {

struct SecretForm {
  std::string name;
  std::string text;
  std::string masked;  // the journal's text: secrets shown as "[sekret]"
  // The error-output line's text, where it differs from `masked` (the line
  // writes a backslash as \\ and a line feed as \n).
  std::string line = {};
  // The error report's text, where it differs from `masked` with the
  // reports' marker "[redacted]".
  std::string report = {};
};

inline std::vector<SecretForm> secret_forms() {
  return {
      {"hyphen key", "api-key: k1", "api-key: [sekret]"},
      {"header X-Api-Key", "X-Api-Key: k2", "X-Api-Key: [sekret]"},
      {"JSON hyphen key", R"({"api-key": "k3"})", R"({"api-key": "[sekret]"})"},
      {"camel keys", R"({"apiKey":"k4","clientSecret":"k5"})", R"({"apiKey":"[sekret]","clientSecret":"[sekret]"})"},
      {"underscore key", "api_key=k6&x=1", "api_key=[sekret]&x=1"},
      {"Authorization Token", "Authorization: Token t1", "Authorization: [sekret]"},
      {"Authorization Digest", R"(Authorization: Digest username="jan", realm="r", nonce="n1", response="d1")",
       "Authorization: [sekret]"},
      {"Proxy-Authorization Basic", "Proxy-Authorization: Basic dXNlcjpwYXNz", "Proxy-Authorization: [sekret]"},
      {"Bearer", "x Bearer   t2 y", "x Bearer [sekret] y"},
      {"Cookie", "Cookie: session=c1; theme=dark", "Cookie: [sekret]"},
      {"Set-Cookie", "Set-Cookie: sid=c2; Path=/; HttpOnly", "Set-Cookie: [sekret]"},
      {"OAuth code and verifier", "grant_type=authorization_code&code=o1&code_verifier=o2&redirect_uri=x",
       "grant_type=authorization_code&code=[sekret]&code_verifier=[sekret]&redirect_uri=x"},
      {"id_token and client_assertion", "id_token=o3&client_assertion=o4", "id_token=[sekret]&client_assertion=[sekret]"},
      {"Location with a code", "https://app.example/cb?code=o5&state=xyz",
       "https://app.example/cb?code=[sekret]&state=xyz"},
      {"page path with a code", "allegro?code=o6", "allegro?code=[sekret]"},
      {"URL user information", "https://jan:h1@api.example/v1", "https://[sekret]@api.example/v1"},
      {"percent-encoded key", "access_token%3Dp1%26page%3D2", "access_token%3D[sekret]%26page%3D2"},
      {"percent-encoded Bearer", "Bearer%20p2", "Bearer%20[sekret]"},
      {"JSON-escaped key", R"({"\u0070assword":"p3"})", R"({"\u0070assword":"[sekret]"})",
       R"({"\\u0070assword":"[sekret]"})"},
      {"JSON-escaped nested object", R"({"data":"{\"password\":\"p4 p5\",\"user\":\"jan\"}"})",
       R"({"data":"{\"password\":\"[sekret]\",\"user\":\"jan\"}"})",
       R"({"data":"{\\"password\\":\\"[sekret]\\",\\"user\\":\\"jan\\"}"})"},
      {"quoted value with a space", R"({"password": "a b"})", R"({"password": "[sekret]"})"},
      {"value with a comma", "password=a,b", "password=[sekret]"},
      {"XML element with a namespace and attributes",
       R"(<ns:AuthorisationToken type="x">x1</ns:AuthorisationToken>)",
       R"(<ns:AuthorisationToken type="x">[sekret]</ns:AuthorisationToken>)"},
      {"PHP array", "'password' => 'x2'", "'password' => '[sekret]'"},
      {"HTML input", R"(<input name="password" value="x3">)", R"(<input name="password" value="[sekret]">)"},
      {"pwd", "pwd=x4", "pwd=[sekret]"},
      {"array of tokens", R"({"tokens": ["x5","x6"]})", R"({"tokens": ["[sekret]","[sekret]"]})"},
      {"credentials object", R"({"credentials": {"value": "x7"}})", R"({"credentials": {"value": "[sekret]"}})"},
      {"PEM private key", "-----BEGIN PRIVATE KEY-----\nMIIEx8\n-----END PRIVATE KEY-----",
       "-----BEGIN PRIVATE KEY-----[sekret]-----END PRIVATE KEY-----"},
      {"OAuth answer behind an error page", R"(<html><body>{"access_token":"x8","refresh_token":"x9"}</body></html>)",
       R"(<html><body>{"access_token":"[sekret]","refresh_token":"[sekret]"}</body></html>)"},
      {"prose beside a secret", "token=x10 odrzucony przez serwer", "token=[sekret] odrzucony przez serwer"},
      {"no secret", "Zamówienie 12 nie istnieje, spróbuj ponownie", "Zamówienie 12 nie istnieje, spróbuj ponownie"},
      {"an error code is no OAuth code", R"({"code":"NOT_FOUND","message":"brak"})",
       R"({"code":"NOT_FOUND","message":"brak"})"},
  };
}

// The secrets planted in the table's texts: none of them may be left.
inline std::vector<std::string> planted_secrets() {
  return {"k1", "k2", "k3", "k4", "k5", "k6", "t1", "d1", "n1", "dXNlcjpwYXNz", "t2", "c1", "c2", "o1", "o2",
          "o3", "o4", "o5", "o6", "h1", "p1", "p2", "p3", "p4", "p5", "x1", "x2", "x3", "x4", "x5", "x6", "x7",
          "MIIEx8", "x8", "x9", "x10"};
}

}  // namespace vestrano::testing
