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
      // Names with letters beyond ASCII around the word, in the languages of
      // the peers and the program's own.
      {"Polish key with a suffix", "hasło_użytkownika=Zq81aa", "hasło_użytkownika=[sekret]"},
      {"Polish JSON key", R"({"token_dostępu":"Zq82bb"})", R"({"token_dostępu":"[sekret]"})"},
      {"Polish camel key", "hasłoDostępu=Zq83cc&x=1", "hasłoDostępu=[sekret]&x=1"},
      {"German key", R"({"Passwort":"Zq84dd"})", R"({"Passwort":"[sekret]"})"},
      {"Spanish key", "contraseña: Zq85ee", "contraseña: [sekret]"},
      {"Russian key", R"({"пароль": "Zq86ff"})", R"({"пароль": "[sekret]"})"},
      {"French key", "mot_de_passe=Zq87gg", "mot_de_passe=[sekret]"},
      {"Polish secret", "sekret: Zq88hh", "sekret: [sekret]"},
      {"Polish API key", "klucz_api=Zq89ii", "klucz_api=[sekret]"},
      {"key split by a soft hyphen", "pass&shy;word=Zq11ww&x=1", "pass&shy;word=[sekret]&x=1"},
      // XML and HTML.
      {"XML CDATA", "<Token><![CDATA[Zq90jj]]></Token>", "<Token><![CDATA[[sekret]]]></Token>"},
      {"XML nested element", "<Token><Value>Zq91kk</Value></Token>", "<Token><Value>[sekret]</Value></Token>"},
      {"XML value attribute", R"(<AccessToken value="Zq92ll"/>)", R"(<AccessToken value="[sekret]"/>)"},
      {"XML parameter list", R"(<param name="token" value="Zq93mm"/>)", R"(<param name="token" value="[sekret]"/>)"},
      {"XML entry", R"(<entry key="password">Zq94nn</entry>)", R"(<entry key="password">[sekret]</entry>)"},
      {"XML Polish element", "<hasło>Zq95oo</hasło>", "<hasło>[sekret]</hasło>"},
      // Lists, parts, broken and folded values, quotings.
      {"JSON name/value list", R"([{"name":"password","value":"Zq96pp"}])",
       R"([{"name":"password","value":"[sekret]"}])"},
      {"multipart part", "--b1\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\nZq97qq\r\n--b1--",
       "--b1\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\n[sekret]\r\n--b1--",
       R"(--b1\r\nContent-Disposition: form-data; name="password"\r\n\r\n[sekret]\r\n--b1--)"},
      {"quoted value broken by a raw line break, the body cut", "{\"user\":\"jan\",\"password\":\"Zq98\nRw77\"",
       R"({"user":"jan","password":"[sekret]")"},
      {"folded header", "X-Refresh-Token: Zq99ss\r\n tt00uu", "X-Refresh-Token: [sekret]"},
      {"four quotings", R"({"d":"{\"c\":\"{\\\"b\\\":\\\"{\\\\\\\"a\\\\\\\":\\\\\\\"{\\\\\\\\\\\\\\\"password\\\\\\\\\\\\\\\":\\\\\\\\\\\\\\\"Zq10vv\\\\\\\\\\\\\\\"}\\\\\\\"}\\\"}\"}"})", R"({"d":"{\"c\":\"{\\\"b\\\":\\\"{\\\\\\\"a\\\\\\\":\\\\\\\"{\\\\\\\\\\\\\\\"password\\\\\\\\\\\\\\\":\\\\\\\\\\\\\\\"[sekret]\\\\\\\\\\\\\\\"}\\\\\\\"}\\\"}\"}"})", R"({"d":"{\\"c\\":\\"{\\\\\\"b\\\\\\":\\\\\\"{\\\\\\\\\\\\\\"a\\\\\\\\\\\\\\":\\\\\\\\\\\\\\"{\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\"password\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\":\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\"[sekret]\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\"}\\\\\\\\\\\\\\"}\\\\\\"}\\"}"})"},
      // Schemes, session ids and headers of an answer.
      {"Bearer with punctuation in the token", "x Bearer Zq12|Xx:Yy7 y", "x Bearer [sekret] y"},
      {"code after a space", "zwrot code=Zq13zz state=1", "zwrot code=[sekret] state=1"},
      {"code at a line start", "x\ncode=Zq14ab", "x\ncode=[sekret]", R"(x\ncode=[sekret])"},
      {"response header X-Auth", "X-Auth: Zq15cd", "X-Auth: [sekret]"},
      {"challenge with a token in its description",
       R"(WWW-Authenticate: Bearer realm="api", error="invalid_token", error_description="The token Zq16ef expired")",
       R"(WWW-Authenticate: Bearer realm="api", error="invalid_token", error_description="The token [sekret] expired")"},
      {"JSON session", R"({"session": "Zq17gh"})", R"({"session": "[sekret]"})"},
      {"sid", "sid=Zq18ij; Path=/", "sid=[sekret]; Path=/"},
      {"JSESSIONID", "JSESSIONID=Zq19kl", "JSESSIONID=[sekret]"},
      {"token answer in base64", "eyJhY2Nlc3NfdG9rZW4iOiJacTIwbW5PcFFyIiwidG9rZW5fdHlwZSI6ImJlYXJlciJ9", "[sekret]"},
      {"punctuation after a secret stays", "Podpis odrzucony (signature=Zq22qr); spróbuj ponownie",
       "Podpis odrzucony (signature=[sekret]); spróbuj ponownie"},
      // A secret's description stays beside it: a KSeF session with its
      // context (a NIP) and its validity.
      {"KSeF session token with its context",
       R"({"sessionToken":{"token":"Zq21op","context":{"type":"onip","identifier":"5265877635"},"validUntil":"2026-12-30T10:00:00+01:00"}})",
       R"({"sessionToken":{"token":"[sekret]","context":{"type":"onip","identifier":"5265877635"},"validUntil":"2026-12-30T10:00:00+01:00"}})"},
      // JSON cut or escaped so that a member's opening quote is gone.
      {"percent-encoded JSON fragment", "password%22%3A%22Zq31aa%22", "password%22%3A%22[sekret]%22"},
      // Name/value lists whatever stands between the name and the value.
      {"name/value list with a member between", R"([{"name":"password","type":"string","value":"Zq32bb"}])",
       R"([{"name":"password","type":"string","value":"[sekret]"}])"},
      {"name/value list, the value first", R"([{"value":"Zq33cc","type":"string","name":"api_key"}])",
       R"([{"value":"[sekret]","type":"string","name":"api_key"}])"},
      {"XML field of a name and a value", "<Field><Name>password</Name><Value>Zq34dd</Value></Field>",
       "<Field><Name>password</Name><Value>[sekret]</Value></Field>"},
      // Hexadecimal tokens in lower case.
      {"64 hex digits after invalid token",
       "invalid token 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08", "invalid token [sekret]"},
      {"KSeF token", "20251230-EC-1A2B3C4D5E-6F7A8B9C0D-EF|nip-5265877635|4e7a2b9c1d3f5a6b8c0d2e4f6a8b0c1d3e5f7a9b1c3d5e7f9a0b2c4d6e8f0a1b",
       "20251230-EC-1A2B3C4D5E-6F7A8B9C0D-EF|nip-5265877635|[sekret]"},
      // The names peers give secrets.
      {"pass", R"({"pass":"Zq35ee"})", R"({"pass":"[sekret]"})"},
      {"pw", "pw=Zq36ff&x=1", "pw=[sekret]&x=1"},
      {"passphrase", R"({"passphrase":"Zq37gg"})", R"({"passphrase":"[sekret]"})"},
      {"accessKey", R"({"accessKey":"Zq38hh"})", R"({"accessKey":"[sekret]"})"},
      {"signingKey", "signingKey: Zq39ii", "signingKey: [sekret]"},
      {"hmac", "hmac=Zq40jj&ts=1", "hmac=[sekret]&ts=1"},
      {"otp", R"({"otp":"804211"})", R"({"otp":"[sekret]"})"},
      {"pin", "pin=Zq42ll&x=1", "pin=[sekret]&x=1"},
      {"kod_sms", "kod_sms: 482916", "kod_sms: [sekret]"},
      {"device_code", R"({"device_code":"Zq43mm"})", R"({"device_code":"[sekret]"})"},
      {"Kennwort", "Kennwort=Zq44nn&x=1", "Kennwort=[sekret]&x=1"},
      {"signature of a signed URL", "https://cdn.example/l.pdf?se=2026-12-31&sp=r&sig=Zq45oo%2Bpp",
       "https://cdn.example/l.pdf?se=2026-12-31&sp=r&sig=[sekret]"},
      {"YAML block value", "auth:\n  password: |\n    Zq46qq\n    Rr47ss\n  user: jan",
       "auth:\n  password: |\n    [sekret]\n  user: jan", R"(auth:\n  password: |\n    [sekret]\n  user: jan)"},
      {"key as a URL path segment", "https://hooks.example/v1/token/Zq48tt9/orders",
       "https://hooks.example/v1/token/[sekret]/orders"},
      {"PEM body holding a hyphen",
       "-----BEGIN ENCRYPTED PRIVATE KEY-----\nMIIFHz-Zq49uu\n-----END ENCRYPTED PRIVATE KEY-----",
       "-----BEGIN ENCRYPTED PRIVATE KEY-----[sekret]-----END ENCRYPTED PRIVATE KEY-----"},
      // Records keep their form.
      {"Authorization as a JSON list", R"({"Authorization":["Bearer Zq50vv"]})", R"({"Authorization":["[sekret]"]})"},
      {"escaped backslash ending a secret", R"({"access_token":"Zq51ww\\","note":"x"})",
       R"({"access_token":"[sekret]","note":"x"})"},
      {"run of escaped backslashes ending a secret", R"({"password":"Zq67gg\\\\","next":"b"})",
       R"({"password":"[sekret]","next":"b"})"},
      {"Cookie as a JSON list", R"({"Cookie":["Zq66ff"]})", R"({"Cookie":["[sekret]"]})"},
      // A name with its value in any form.
      {"pairs in a list", R"({"fields":[["login","jan"],["password","Zq60aa"]]})",
       R"({"fields":[["login","jan"],["password","[sekret]"]]})"},
      {"label and value", R"([{"label":"password","value":"Zq61bb"}])", R"([{"label":"password","value":"[sekret]"}])"},
      {"Bearer in double quotes", R"(Authorization: Bearer "Zq62cc")", R"(Authorization: Bearer "[sekret]")"},
      {"Bearer in single quotes", "odrzucono Bearer 'Zq63dd' dla konta", "odrzucono Bearer '[sekret]' dla konta"},
      {"JWT broken by an escaped line feed", R"({"note":"eyJhbGciOiJIUzI1NiJ9.eyJzdWIi\nOiJacTY0In0.c2lnWnE2NA"})",
       R"({"note":"[sekret]"})"},
      {"JWT over two lines", "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJacTY1In0.\n  c2lnWnE2NQ wygasł", "[sekret] wygasł"},
  };
}

// Messages as platforms and the program write them: field names, product
// names, help links, the program's own lines. No road changes a byte of them.
inline std::vector<SecretForm> platform_messages() {
  std::vector<SecretForm> out;
  for (std::string text : {
           "Basic information about the offer is missing",
           "Produkt \"Koszulka Basic Czarna\" nie istnieje",
           "password: must be 8 characters",
           "Hasło: musi mieć co najmniej 8 znaków",
           "Token: brak uprawnień do tej oferty",
           "Invalid refresh token: token has expired",
           "credentials.login: required",
           "code=VALIDATION_ERROR; path=offer.name",
           "Nieprawidłowy podpis (signature=brak)",
           "Zobacz https://pomoc.example/faq?code=parcel_size",
           "[db] integrations/access_token: database is locked",
           "Invalid value for field 'apiKey': too short",
           "Sesja wygasła (session=expired), zaloguj się ponownie",
           "Bearer token expired",
           "Authorization required",
           "Zamówienie 0d6e2f7c-1111-4a4a-8b8b-000000000000 nie istnieje",
           "SKU KOSZ-BASIC-CZ-XL-2024 nie istnieje w ofercie 12345678901",
           "Zobacz https://pomoc.example/dla-sprzedajacych/Zamowienia-I-Zwroty/Artykul2024Nr12345",
           "Token dostępu wygasł, połącz konto ponownie",
           "signature: invalid_signature",
           "Klucz: wymagany",
           "Nie odświeżono access-token: brak odpowiedzi",
           "data did not match any variant of untagged enum InpostShipxV1ListServicesResponse",
           "Unauthorized: AADSTS700082 The refresh token has expired",
           "signature: SHA256withRSA",
           "passwordPolicy: min8",
           "Nie można odczytać pęku kluczy: org.freedesktop.Secret.Error.IsLocked",
           "Authorization: required",
           "Authorization: Access denied",
           "authorization.token: must not be blank",
           "Przesyłka 620000000000000000000001 nie istnieje (compass: N, shipping pin_code_required)",
           // Ids and hashes the seller reads or hands to support, as written.
           "Podaj ten numer pomocy technicznej: 8051d8b1a5c9d0fd0763ca64c6b9c53e",
           "Request id: 0a1b2c3d4e5f60718293a4b5c6d7e8f9 (zgłoś go do wsparcia)",
           "X-Request-Id: 3cf3e24c75e1ecbe2521173fff2f0f7c",
           "traceId=51dff012eb22dd5b78d7e0db7ae4ba23",
           "Sentry event e2aa9f420eb52a2e1898e4381e37dd2d",
           "Skrót faktury (SHA-256): 2cfde63427a2e587243ed4cc7091b5a2835f294194b922cdbecb2ef4836f7403",
           "Skrót faktury (SHA-256): E3E530F310EE828ECA5D4CAE4D35026FAF7D9778E47440C963853D4F32AA11B0",
           "invoiceHash: 2C26B46B68FFC68FF99B453C1D30413413422D706483BFA0F98A5E886266E7AE",
           "Hash pliku 816c9a0340bd3c6bfd77b9b3d2a85ade6a5b23786c04543f9832c99ab28f1f8a nie zgadza się z wysłanym",
           "UPO: skrót dokumentu 6b86b273ff34fce19d6b804eff5a3f5747ada4eaa22f1d49c01e52ddb7875b4b",
           R"({"hashSHA":{"algorithm":"SHA-256","encoding":"Base64","value":"n4bQgYhMfWWaL+qgxVrQFaO/TxsrC4Is0V1sFbDwCgg="}})",
           "Zamówienie 29738e617f6a11e8ac4509db60ede9d6 nie istnieje",
           "Odrzucono 3f786850e387550fdab836ed7e6dc881de23001b",
           R"({"errors":{"pin":["is too short"],"password":["must be at least 8 characters"]}})",
       })
    out.push_back({text, text, text});
  return out;
}

// Every text the tests of the roads plant: the secret forms and the messages.
inline std::vector<SecretForm> road_texts() {
  std::vector<SecretForm> out = secret_forms();
  for (SecretForm& message : platform_messages()) out.push_back(std::move(message));
  return out;
}

// The secrets planted in the table's texts: none of them may be left.
inline std::vector<std::string> planted_secrets() {
  return {"k1", "k2", "k3", "k4", "k5", "k6", "t1", "d1", "n1", "dXNlcjpwYXNz", "t2", "c1", "c2", "o1", "o2",
          "o3", "o4", "o5", "o6", "h1", "p1", "p2", "p3", "p4", "p5", "x1", "x2", "x3", "x4", "x5", "x6", "x7",
          "MIIEx8", "x8", "x9", "x10", "Zq81aa", "Zq82bb", "Zq83cc", "Zq84dd", "Zq85ee", "Zq86ff", "Zq87gg",
          "Zq88hh", "Zq89ii", "Zq11ww", "Zq90jj", "Zq91kk", "Zq92ll", "Zq93mm", "Zq94nn", "Zq95oo", "Zq96pp",
          "Zq97qq", "Zq98", "Rw77", "Zq99ss", "tt00uu", "Zq10vv", "Zq12", "Xx:Yy7", "Zq13zz", "Zq14ab", "Zq15cd",
          "Zq16ef", "Zq17gh", "Zq18ij", "Zq19kl", "eyJhY2Nlc3NfdG9rZW4iOiJacTIwbW5PcFFy", "Zq21op", "Zq22qr",
          "Zq31aa", "Zq32bb", "Zq33cc", "Zq34dd",
          "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08",
          "4e7a2b9c1d3f5a6b8c0d2e4f6a8b0c1d3e5f7a9b1c3d5e7f9a0b2c4d6e8f0a1b", "Zq35ee", "Zq36ff", "Zq37gg",
          "Zq38hh", "Zq39ii", "Zq40jj", "804211", "Zq42ll", "482916", "Zq43mm", "Zq44nn", "Zq45oo", "Zq46qq",
          "Rr47ss", "Zq48tt9", "MIIFHz", "Zq49uu", "Zq50vv", "Zq51ww", "Zq67gg", "Zq66ff", "Zq60aa", "Zq61bb", "Zq62cc", "Zq63dd",
          "OiJacTY0In0", "c2lnWnE2NA", "eyJzdWIiOiJacTY1In0", "c2lnWnE2NQ"};
}

}  // namespace vestrano::testing
