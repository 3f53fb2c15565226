// Forms and queries, multipart bodies and URLs.
#include "core/secret_mask/mask_cases.hpp"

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

}  // namespace
}  // namespace vestrano::mask_tests
