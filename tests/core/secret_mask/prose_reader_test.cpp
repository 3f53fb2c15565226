// Prose: a value is masked only where what names it names a secret, or where
// it has a credential's own form (a scheme's credential, a JWT, a KSeF
// token); ids, numbers, hashes and references read as written.

#include "core/base64.hpp"
#include "core/secret_mask/mask_cases.hpp"
#include "core/secret_mask/mask_rules.hpp"

namespace vestrano::mask_tests {
namespace {

TEST(ProseReader, IdsHashesAndReferencesReadAsWritten) {
  expect_masked({
      kept("Podaj ten numer pomocy technicznej: 4f3c2a1b9e8d7c6b5a4f3e2d1c0b9a8f"),
      kept("Request id: 0a1b2c3d4e5f60718293a4b5c6d7e8f9 (zgłoś go do wsparcia)"),
      kept("Sentry event 9c1f2e3d4b5a69788796a5b4c3d2e1f0"),
      kept("Skrót faktury (SHA-256): 9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08"),
      kept("invoiceHash: 2c26b46b68ffc68ff99b453c1d30413413422d706483bfa0f98a5e886266e7ae"),
      kept("Hash pliku 5994471abb01112afcc18159f6cc74b4f511b99806da59b3caf5a9c173cacfc5 nie zgadza się z wysłanym"),
      kept("skrót dokumentu n4bQgYhMfWWaL+qgxVrQFaO/TxsrC4Is0V1sFbDwCgg="),
      kept("Zamówienie 29738e617f6a11e8ac4509db60ede9d6 nie istnieje"),
      kept("Zamówienie 0d6e2f7c-1111-4a4a-8b8b-000000000000 nie istnieje"),
      // Named as a secret, the same shapes are masked.
      {"invalid token 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08", "invalid token [sekret]"},
      {"refresh_token: n4bQgYhMfWWaL+qgxVrQFaO/TxsrC4Is0V1sFbDwCgg= wygasł", "refresh_token: [sekret] wygasł"},
      {"hasło=Zq1a9 odrzucone", "hasło=[sekret] odrzucone"},
      kept("Hasło: musi mieć co najmniej 8 znaków"),
      // A KSeF token keeps its reference and context; its secret part goes.
      {"20251230-EC-1A2B3C4D5E-6F7A8B9C0D-EF|nip-5265877635|4e7a2b9c1d3f5a6b8c0d2e4f6a8b0c1d",
       "20251230-EC-1A2B3C4D5E-6F7A8B9C0D-EF|nip-5265877635|[sekret]"},
      // JSON written in base64 holding a secret, and one holding none.
      {"eyJhY2Nlc3NfdG9rZW4iOiJacTIwbW5PcFFyIiwidG9rZW5fdHlwZSI6ImJlYXJlciJ9", "[sekret]"},
      kept("eyJpZCI6IjEyMyIsIm5hbWUiOiJKYW4ifQ"),
  });
}

// A secret's name of two words ("API key", "Klucz API", "invalid key", a
// session's id) names what follows it; a key, an order or an id without one
// of them reads as written.
TEST(ProseReader, NamesOfTwoWords) {
  expect_masked({
      {"Klucz API: Z9T37abc został odrzucony", "Klucz API: [sekret] został odrzucony"},
      {"API key 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b is revoked", "API key [sekret] is revoked"},
      {"Invalid key: 6b86b273ff34fce19d6b804eff5a3f5747ada4eaa22f1d49", "Invalid key: [sekret]"},
      {"Invalid key: Zq1aB2cD3eF4gH5iJ6kL7mN8oP9qR0sTu", "Invalid key: [sekret]"},
      {"invalid key Zq1aB2cD3eF4gH5iJ6kL7mN8oP9qR0sTu.", "invalid key [sekret]."},
      {"sesja 5d41402abc4b2a76b9719d911017c592 wygasła", "sesja [sekret] wygasła"},
      {"Session 5d41402abc4b2a76b9719d911017c592 expired", "Session [sekret] expired"},
      {"session id: 5d41402abc4b2a76b9719d911017c592", "session id: [sekret]"},
      kept("zamówienie 5d41402abc4b2a76b9719d911017c592 wysłane"),
      kept("Order id 5d41402abc4b2a76b9719d911017c592 shipped"),
      kept("token id: 5d41402abc4b2a76b9719d911017c592"),
      kept("Idempotency key 5d41402abc4b2a76b9719d911017c592 reused"),
      kept("API key must be sent in the X-Api-Key header"),
      kept("Klucz API: musi mieć 32 znaki"),
      kept("Sesja wygasła 2026-12-30 o 10:00"),
  });
}

// A command line's user option: the password after the user's name.
TEST(ProseReader, UserOptionOfACommandLine) {
  expect_masked({
      {"curl -u jan:Zq1a9x https://api.example/v1", "curl -u jan:[sekret] https://api.example/v1"},
      {"curl --user 'jan:Zq1 a9' -X GET", "curl --user 'jan:[sekret]' -X GET"},
      {"curl --user=jan:Zq1a9x -v", "curl --user=jan:[sekret] -v"},
      {R"({"cmd":"curl -u jan:Zq1a9x https://a"})", R"({"cmd":"curl -u jan:[sekret] https://a"})"},
      kept("curl -u jan https://api.example"),
      kept("curl -X POST -uv https://api.example"),
      kept("co-u jan:x"),
  });
}

TEST(ProseReader, SchemesAndJwtsInAnyForm) {
  expect_masked({
      {"x Bearer   t2 y", "x Bearer [sekret] y"},
      {"Basic dXNlcjpwYXNz", "Basic [sekret]"},
      kept("Basic information about the offer"),
      kept("Bearer token expired"),
      {R"(odrzucono Bearer "Zq1a" dla konta)", R"(odrzucono Bearer "[sekret]" dla konta)"},
      {"odrzucono Bearer 'Zq1a' dla konta", "odrzucono Bearer '[sekret]' dla konta"},
      kept("Podaj nagłówek Bearer 'token' albo 'klucz'"),
      kept(R"(Bearer realm="api")"),
      {"Bearer \"Zq1a", "Bearer \"[sekret]"},
      {"t eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2ln-_x e", "t [sekret] e"},
      // Broken by an escaped line feed, by a raw one, with indentation, at a dot.
      {R"({"t":"eyJhbGciOiJIUzI1NiJ9.eyJzdWIi\nOiIxIn0.c2ln"})", R"({"t":"[sekret]"})"},
      {"eyJhbGciOi\nJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnX2Ex dalej", "[sekret] dalej"},
      {"token:\n  eyJhbGciOiJIUzI1NiJ9.\n  eyJzdWIiOiIxIn0.\n  c2lnX2Ex\n", "token:\n  [sekret]\n"},
      {"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2ln\\r\\nNastępna linia", "[sekret]\\r\\nNastępna linia"},
      {"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnX2\nEx9 wygasł", "[sekret] wygasł"},
      kept("eyJ to początek, a.b.c nie"),
  });
}

// A bare key and its separator in each of their forms: the key of any
// letters (a soft hyphen too), a closing quote after it, spaces of any kind
// around the separator, and each separator.
TEST(ProseReader, BareKeysWithEachSeparatorAndSpace) {
  expect_masked({
      {"hasło = Zq1a9 odrzucone", "hasło = [sekret] odrzucone"},
      {"hasło\u00A0:\u2003Zq1a9 odrzucone", "hasło\u00A0:\u2003[sekret] odrzucone"},
      {"api_key =>Zq1a9x dalej", "api_key =>[sekret] dalej"},
      {"pass\u00ADword: Zq1a9x dalej", "pass\u00ADword: [sekret] dalej"},
      {R"(hasło" : "Zq1a9", "x": 1)", R"(hasło" : "[sekret]", "x": 1)"},
      {"x-api-key:Zq1a9x\nWWW-Authenticate: x\nnext: 1", "x-api-key:[sekret]\nWWW-Authenticate: x\nnext: 1"},
      kept("Hasło: musi mieć co najmniej 8 znaków"),
      kept("WWW-Authenticate: x\r\nWWW-Authenticate: x\r\n"),
      // Plain names before a secret's, with letters past ASCII between
      // them and after: every one is read, none is skipped for the next.
      {"a: 1 b=2 c: 3 hasło: Zq1a9x d: 4", "a: 1 b=2 c: 3 hasło: [sekret] d: 4"},
      {"a: 1 żółw: 2 b=3 token=Zq1a9x ćma: 5 x: 6", "a: 1 żółw: 2 b=3 token=[sekret] ćma: 5 x: 6"},
      {"nazwa: ż api_key=Zq1a9x code: Zq1a9xY7 code: błąd", "nazwa: ż api_key=[sekret] code: [sekret] code: błąd"},
      {"a=\"1\" b: 2 \"secret\": \"Zq1a9x\"", "a=\"1\" b: 2 \"secret\": \"[sekret]\""},
  });
}

// The bare key's matches read from its separators, and the groups read back
// from each match, are the matches and groups its expression gives, match by
// match, over texts of every piece a key, a quote, a space and a separator
// are made of: mixed with bytes past ASCII (which the search reads), and
// ASCII alone (which the reading of the separators answers by itself).
TEST(ProseReader, BareKeyGroupsReadFromTheMatchAreTheExpressionsOwn) {
  const std::vector<std::string> pieces = {"a",  "Z",  "ł", "7",      "_",      ".",      "-",      "\u00AD",
                                           "\"", "'",  " ", "\t",     "\n",     "\u00A0", "\u2003", "\u3000",
                                           ":",  "=",  ">", "=>",     "x",      ",",      "{",      "ж",
                                           "٣",  "\r", "|", "\u2028", "\u00AD:", "\":",    "' = ",   " => "};
  expect_fast_road_as_reference(masking::bare_key_pattern, pieces, 4, 124, 2000);
}

// Bearer's and Basic's groups read back from each ASCII match are the
// groups their expression gives, over texts of the schemes in their cases,
// spaces of every kind and the marks that end a credential.
TEST(ProseReader, SchemeGroupsReadFromTheMatchAreTheExpressionsOwn) {
  const std::vector<std::string> pieces = {"Bearer", "bearer", "BASIC", "Basic", " ", "\t",  "\n", "abc",
                                           "x9",     "\"",     "'",     ",",     ";", "(",   "[",  "{",
                                           "<",      "&",      "\\",    "ł",     "é", "\u00A0", "\u2003", "=",
                                           ".",      "-",      "_",     "Z",     "7", "`",   "}",  "\r",
                                           "xBearer", "ba\u017Fic", "beare", "\u00A0Basic", ")basic", "ła"};
  expect_fast_road_as_reference(masking::scheme_credential_pattern, pieces, 5, 128, 300);
}

// The runs of a long opaque token's characters read without the search are
// the expression's, over runs just short of 32 characters and past them,
// the padding after them and the marks and letters that end them.
TEST(ProseReader, OpaqueRunsReadWithoutTheSearchAreTheExpressionsOwn) {
  const std::vector<std::string> pieces = {"a", "Z", "9", "+", "/", "_", "-", "=", "==", "===", " ", ".", "ł", "\u00A0",
                                           std::string(15, 'q'), std::string(16, 'Q'), std::string(31, '7'),
                                           "0123456789abcdefghijABCDEFGHIJ+/"};
  expect_fast_road_as_reference(masking::opaque_run_pattern, pieces, 1, 130, 1000);
}

// JSON in base64 is read up to 16 KiB of base64 (an answer handed on whole);
// a longer run is a file's content, read as written.
TEST(ProseReader, Base64JsonIsReadUpToItsBound) {
  const auto encoded_answer = [](std::size_t json_size) {
    std::string json = R"({"access_token":"Zq1a","note":")";
    json += std::string(json_size - json.size() - 2, 'n') + "\"}";
    return base64::encode(json);
  };
  const std::string at_bound = encoded_answer(12'288);
  ASSERT_EQ(at_bound.size(), 16u * 1024);
  EXPECT_EQ(mask_secrets("x " + at_bound + " y"), "x [sekret] y");
  const std::string past = encoded_answer(12'291);
  ASSERT_EQ(past.size(), 16u * 1024 + 4);
  EXPECT_TRUE(mask_secrets("x " + past + " y") == "x " + past + " y");
}

}  // namespace
}  // namespace vestrano::mask_tests
