#pragma once
// KSeF certificate and private-key files, read by OpenSSL: the certificate
// as PEM or DER X.509 with the fields the KSeF client needs, and the private
// key in PKCS#8 (plain or PBES2-encrypted), PKCS#1 or SEC1 form, each as PEM
// or DER, normalised to an unencrypted PKCS#8 PrivateKeyInfo and proven to
// belong to the certificate.
//
// Every failure is an error code ("err_ksef_..."); a diagnostic line starting
// "[ksef] " goes to standard error (and an error record to the journal)
// first. Key material never reaches a line. Nothing here reads a clock:
// comparing the end of validity with the time is the caller's business.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/expected.hpp"

namespace vestrano::ksef {

// An error code of the program ("err_...").
using KsefCode = std::string;
template <class T>
using KsefResult = Expected<T, KsefCode>;

// What a caller demands of a certificate: the key-usage bit (of the first
// key-usage byte) and the codes of its two failures.
struct CertificateProfile {
  std::string_view usage_name;  // for the diagnostic line
  std::uint8_t key_usage_bit;
  std::string_view file_error;
  std::string_view usage_error;
};
// "digitalSignature": the certificate that signs the authentication request.
extern const CertificateProfile kOnlineProfile;
// "nonRepudiation": the certificate that signs the links of offline invoices.
extern const CertificateProfile kOfflineProfile;

enum class KeyAlgorithm : std::uint8_t { Rsa, Ec };

struct KsefCertificate {
  std::string der;             // the certificate's DER bytes as the file held them
  std::string serial_hex;      // upper-case, two digits per byte, leading zero bytes removed (one kept)
  std::string serial_decimal;
  std::string issuer;          // X.500 form, most specific attribute first
  KeyAlgorithm key_algorithm = KeyAlgorithm::Rsa;
  std::chrono::sys_seconds not_after{};
};

struct KsefPrivateKey {
  std::string pkcs8_der;  // unencrypted PrivateKeyInfo
  KeyAlgorithm algorithm = KeyAlgorithm::Rsa;
};

// The first "CERTIFICATE" PEM block of the file, or the file as DER. A
// certificate without a key-usage extension passes either profile.
KsefResult<KsefCertificate> load_ksef_certificate(std::string_view file, const CertificateProfile& profile);

// `password`: none or empty means no password. Callers that hold a
// normalised key (a stored or restored one) give none.
KsefResult<KsefPrivateKey> load_ksef_private_key(std::string_view file, std::optional<std::string_view> password,
                                                 const KsefCertificate& certificate);

}  // namespace vestrano::ksef
