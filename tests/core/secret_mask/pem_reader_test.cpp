// PEM: a private key's body, whole, encrypted or cut.
#include "core/secret_mask/mask_cases.hpp"

namespace vestrano::mask_tests {
namespace {

TEST(PemReader, TableOfKeys) {
  expect_masked({
      {"-----BEGIN PRIVATE KEY-----\nMIIEx8\n-----END PRIVATE KEY-----", "-----BEGIN PRIVATE KEY-----[sekret]-----END PRIVATE KEY-----"},
      {"-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,AB\n\nMII-x\n-----END RSA PRIVATE KEY-----\nok",
       "-----BEGIN RSA PRIVATE KEY-----[sekret]-----END RSA PRIVATE KEY-----\nok"},
      {"-----BEGIN RSA PRIVATE KEY-----\nMIIB", "-----BEGIN RSA PRIVATE KEY-----[sekret]"},
      kept("-----BEGIN CERTIFICATE-----\nMIIC\n-----END CERTIFICATE-----"),
  });
}

}  // namespace
}  // namespace vestrano::mask_tests
