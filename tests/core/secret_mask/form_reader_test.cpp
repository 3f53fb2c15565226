// Forms and queries, multipart bodies and URLs.
#include "core/secret_mask/mask_cases.hpp"
#include "core/secret_mask/mask_rules.hpp"

namespace vestrano::mask_tests {
namespace {

TEST(FormReader, TableOfFormsPartsAndUrls) {
  expect_masked({
      {"password=xyz&user=1", "password=[sekret]&user=1"},
      {"?token=brak&x=1", "?token=[sekret]&x=1"},
      kept("user=jan&page=2"),
      {"cb?code=Ab12cd&state=1", "cb?code=[sekret]&state=1"},
      kept("cb?code=parcel_size&state=1"),
      kept("traceId=5e8a2f9c1d3b4a6e8f0c2d4b6a8e0f1c&page=2"),
      {"--b\r\nContent-Disposition: form-data; name=\"hasło\"\r\n\r\nx y\r\nz\r\n--b--",
       "--b\r\nContent-Disposition: form-data; name=\"hasło\"\r\n\r\n[sekret]\r\n--b--"},
      kept("--b\r\nContent-Disposition: form-data; name=\"login\"\r\n\r\njan\r\n--b--"),
      {"ftp://jan:Tajne1@h.example/x", "ftp://[sekret]@h.example/x"},
      {"https://api.example/keys/Zq1a9/rotate?x=1", "https://api.example/keys/[sekret]/rotate?x=1"},
      kept("https://api.example/sessions/20251230-SE-1A/status"),
  });
}

// A URL's path read back from each ASCII match is the path its expression
// gives, over texts of schemes, hosts with ports and user names, segments,
// the marks that end a URL and letters past ASCII.
TEST(FormReader, UrlPathsReadFromTheMatchAreTheExpressionsOwn) {
  const std::vector<std::string> pieces = {"https", "a+b.c-", "://", ":", "/", "//", "host", "h:8080", "u@h",
                                           "token", "Zq1a9", "?", "#", "\"", "'", "<", ">", "\\", " ", "\n",
                                           "ł", "\u00A0", "\u2003", "x", "9", ".", "-", "=", "&", "%2F",
                                           "https://h/", "x://a:b@c/", "/p", "HTTP://API.example/v1/key/"};
  expect_fast_road_as_reference(masking::url_path_pattern, pieces, 2, 131, 1000);
}

}  // namespace
}  // namespace vestrano::mask_tests
