// Header lists: Authorization and its kin, cookies, challenges and custom
// headers, each line on its own.
#include "core/secret_mask/mask_cases.hpp"
#include "core/secret_mask/mask_rules.hpp"

namespace vestrano::mask_tests {
namespace {

TEST(HeaderReader, TableOfHeaderLines) {
  expect_masked({
      {"Authorization: Bearer abc", "Authorization: [sekret]"},
      {"Authorization: Token t1", "Authorization: [sekret]"},
      {"Proxy-Authorization: Basic dXNlcjpwYXNz\r\nAccept: */*", "Proxy-Authorization: [sekret]\r\nAccept: */*"},
      {R"(Authorization: Bearer "Zq1a")", R"(Authorization: Bearer "[sekret]")"},
      kept("Authorization: required"),
      kept("Authorization: Access denied"),
      {"Cookie: session=c1; theme=dark", "Cookie: [sekret]"},
      {"Set-Cookie: sid=c2; Path=/; HttpOnly\r\nX-Next: 1", "Set-Cookie: [sekret]\r\nX-Next: 1"},
      {R"({"Cookie":["abc"]})", R"({"Cookie":["[sekret]"]})"},
      {R"({"Set-Cookie":{"sid":"c3"}})", R"({"Set-Cookie":{"sid":"[sekret]"}})"},
      {"X-Api-Key: is required\r\nAccept: */*", "X-Api-Key: [sekret]\r\nAccept: */*"},
      {"X-Auth: a\r\n\tb\r\nX-Next: c", "X-Auth: [sekret]\r\nX-Next: c"},
      kept("X-Request-Id: 7d3f9a1c2b4e6f8091a2b3c4d5e6f708"),
      kept("WWW-Authenticate: Digest realm=\"r\", nonce=\"n\""),
      {"WWW-Authenticate: Bearer realm=\"r\", access_token=\"q\", error_description=\"token Ab1 is bad\"",
       "WWW-Authenticate: Bearer realm=\"r\", access_token=\"[sekret]\", error_description=\"token [sekret] is bad\""},
  });
}

// WWW-Authenticate's matches read without the search are the expression's,
// over texts of the name in its cases and near misses of it, quotes, spaces
// of every kind and separators.
TEST(HeaderReader, ChallengeMatchesReadWithoutTheSearchAreTheExpressionsOwn) {
  const std::vector<std::string> pieces = {"WWW-Authenticate", "www-authenticate", "WwW-AuThEnTiCaTe", "www",
                                           "-authenticate",    "www\rauthenticate", "\"",  "'",  " ",  "\t",
                                           "\n",               ":",                 "=",   "=>", "x",  "\u00A0",
                                           "\u2003",           "ł",                 "\r\n", ",",  "Bearer", "realm=r"};
  expect_fast_road_as_reference(masking::challenge_pattern, pieces, 1, 129, 1000);
}

// Authorization's and Cookie's groups read back from each ASCII match are
// the groups their expressions give, match by match, over texts of the
// names in their cases and spellings, quotes closed and left open,
// backslashes, separators, spaces and values of every kind.
TEST(HeaderReader, HeaderGroupsReadFromTheMatchAreTheExpressionsOwn) {
  const std::vector<std::string> authorization_pieces = {
      "Authorization", "authorisation", "AUTHORIZATION", "Proxy-", "x.", "\"", "'", "\\", "\\\"", ":", "=",
      "=>", " ", "\t", "\n", "\r\n", "Bearer", "Basic ", "abc", "realm=", "r=\"v\"", ",", ";", "{", "[", "&",
      "<", "ł", "\u00A0", "\u2003", "9", "_"};
  expect_fast_road_as_reference(masking::authorization_pattern, authorization_pieces, 5, 126, 1000);
  const std::vector<std::string> cookie_pieces = {
      "Cookie", "Set-Cookie", "cookie", "SET-COOKIE", " ", ":", "=", "\"", "'", "\\", "\\\"", "sid", "a=b", ";",
      "; ", "\t", ",", "\n", "x", "[", "{", "}", "&", "<", "=>", "-", "ł", "\u00A0", "\u2003", "\\n", "9", "_"};
  expect_fast_road_as_reference(masking::cookie_pattern, cookie_pieces, 5, 127, 500);
}

}  // namespace
}  // namespace vestrano::mask_tests
