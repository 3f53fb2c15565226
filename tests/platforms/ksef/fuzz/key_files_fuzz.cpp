// libFuzzer entry: the KSeF certificate and private-key loaders over
// arbitrary bytes. The first byte chooses: bit 0 set, the certificate loader
// (bit 1: the offline profile instead of the online one); bit 0 clear, the
// key loader against the certificate below (bit 1: with the password
// "tajne-haslo", which the encrypted seeds use). The rest is the file.
//
// Checked: every failure is one of the loader's own codes; a certificate
// read gives its fields in their forms and reads again from its DER as the
// same certificate; a key read matches the certificate and its normalised
// PKCS#8 reads again as itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "core/error_codes.hpp"
#include "platforms/ksef/crypto/certificate_files.hpp"

namespace vestrano {
// The diagnostic lines of the loaders go nowhere: the fuzzer's output stays
// its own.
void report_error_line(std::string_view, std::string_view) {}
}  // namespace vestrano

using namespace vestrano;
using namespace vestrano::ksef;

namespace {

// The EC certificate of the key seeds.
constexpr std::string_view kCertificate = R"(-----BEGIN CERTIFICATE-----
MIIByzCCAXCgAwIBAgIEAP8SNDAKBggqhkjOPQQDAjA8MQswCQYDVQQGEwJQTDEW
MBQGA1UECgwNU2tsZXAgVGVzdG93eTEVMBMGA1UEAwwMSmFuIEtvd2Fsc2tpMB4X
DTI2MTIyNzEwNDUyM1oXDTM2MTIyNDEwNDUyM1owPDELMAkGA1UEBhMCUEwxFjAU
BgNVBAoMDVNrbGVwIFRlc3Rvd3kxFTATBgNVBAMMDEphbiBLb3dhbHNraTBZMBMG
ByqGSM49AgEGCCqGSM49AwEHA0IABDSW3wdsbxRh5Y3pR2HOnUoj2yvCinsZt0rq
6ilJW+QKgPZ9tnoxX/Rc1slyOixDCTFqMKmbJwJ5yXouZ00fugCjYDBeMB0GA1Ud
DgQWBBQ+2GAwd5ODnOWIZ3DG3KtFIye2djAfBgNVHSMEGDAWgBQ+2GAwd5ODnOWI
Z3DG3KtFIye2djAPBgNVHRMBAf8EBTADAQH/MAsGA1UdDwQEAwIGwDAKBggqhkjO
PQQDAgNJADBGAiEAyVFVI/z1r+j1cafa2GZxQS+WARsa5Mcae8XJH8YKFUYCIQDN
flMGrO4qVRQTqH7sC8yQHMNiMGZ1rKiarI/RYBFtKg==
-----END CERTIFICATE-----
)";

// A refusal of the reader: the profile's codes, or the text naming a
// character of the issuer's name that the signed login document cannot hold.
bool is_code_of(const CertificateProfile& profile, std::string_view code) {
  return code == profile.file_error || code == profile.usage_error ||
         code.starts_with("Nazwa wystawcy certyfikatu zawiera znak, którego nie może zawierać dokument XML (");
}

bool digits(std::string_view text, std::string_view allowed) {
  return !text.empty() && text.find_first_not_of(allowed) == std::string_view::npos;
}

void check_certificate(std::string_view file, const CertificateProfile& profile) {
  auto cert = load_ksef_certificate(file, profile);
  if (!cert) {
    if (!is_code_of(profile, cert.error())) std::abort();
    return;
  }
  if (cert->der.empty() || cert->issuer.empty() || cert->serial_hex.size() % 2 != 0 ||
      !digits(cert->serial_hex, "0123456789ABCDEF") || !digits(cert->serial_decimal, "0123456789"))
    std::abort();
  auto again = load_ksef_certificate(cert->der, profile);
  if (!again || again->der != cert->der || again->serial_hex != cert->serial_hex ||
      again->serial_decimal != cert->serial_decimal || again->issuer != cert->issuer ||
      again->key_algorithm != cert->key_algorithm || again->not_after != cert->not_after)
    std::abort();
}

void check_key(std::string_view file, std::optional<std::string_view> password) {
  static const KsefCertificate certificate = [] {
    auto loaded = load_ksef_certificate(kCertificate, kOnlineProfile);
    if (!loaded) std::abort();
    return *loaded;
  }();
  auto key = load_ksef_private_key(file, password, certificate);
  if (!key) {
    const std::string& code = key.error();
    if (code != err::ksef_key_file && code != err::ksef_key_password && code != err::ksef_key_mismatch) std::abort();
    return;
  }
  auto again = load_ksef_private_key(key->pkcs8_der, std::nullopt, certificate);
  if (!again || again->pkcs8_der != key->pkcs8_der || again->algorithm != key->algorithm) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  const std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (mode & 1) check_certificate(file, (mode & 2) ? kOfflineProfile : kOnlineProfile);
  else check_key(file, (mode & 2) ? std::optional<std::string_view>("tajne-haslo") : std::nullopt);
  return 0;
}
