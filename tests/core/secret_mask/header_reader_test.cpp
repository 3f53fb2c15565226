// Header lists: Authorization and its kin, cookies, challenges and custom
// headers, each line on its own.
#include "core/secret_mask/mask_cases.hpp"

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

}  // namespace
}  // namespace vestrano::mask_tests
