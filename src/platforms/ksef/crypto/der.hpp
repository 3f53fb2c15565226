#pragma once
// KSeF certificate and private-key files: a small DER reader of our own, the
// PEM armour, the X.509 fields the KSeF client needs, and private keys in
// PKCS#8 (plain or PBES2-encrypted), PKCS#1 or SEC1 form, normalised to an
// unencrypted PKCS#8 PrivateKeyInfo and proven to belong to the certificate.
//
// Every failure is an error code ("err_ksef_..."); a diagnostic line starting
// "[ksef] " goes to standard error (and an error record to the journal) first. Key material never reaches a line.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/expected.hpp"

namespace vestrano::ksef {

// An error code of the program ("err_...").
using KsefCode = std::string;
template <class T>
using KsefResult = Expected<T, KsefCode>;

// One DER element: slices of the input it was read from.
struct DerElement {
  std::uint8_t tag = 0;
  std::string_view content;
  std::string_view encoding;  // tag, length and content
};

// The element at the start of `input`, and how many bytes it took; none when
// the encoding is broken (high-tag form, indefinite or over-long length,
// content beyond the input).
std::optional<DerElement> next_der_tlv(std::string_view& cursor);
// One element with the expected tag that fills the input exactly.
std::optional<DerElement> read_der_tlv(std::string_view input, std::uint8_t tag);
// Tag and content in DER (short length form below 128 bytes).
std::string write_der_tlv(std::uint8_t tag, std::string_view content);
// Dotted decimal of an OID's content bytes (diagnostics only).
std::string oid_to_string(std::string_view content);

struct PemBlock {
  std::string der;
  bool legacy_encrypted = false;  // a "Proc-Type: ...ENCRYPTED" header
};
// The first "-----BEGIN <label>-----" block of the text, decoded.
std::optional<PemBlock> pem_to_der(std::string_view bytes, std::string_view label);

struct CertificateProfile {
  std::string_view usage_name;  // for the diagnostic line
  std::uint8_t key_usage_bit;   // in the first key-usage byte
  std::string_view file_error;
  std::string_view usage_error;
};
extern const CertificateProfile kOnlineProfile;
extern const CertificateProfile kOfflineProfile;

struct RsaPublicKey {
  std::string modulus;   // big-endian, leading zero bytes removed (one kept)
  std::string exponent;
  friend bool operator==(const RsaPublicKey&, const RsaPublicKey&) = default;
};
struct EcPublicKey {
  std::string point;  // as stored
  friend bool operator==(const EcPublicKey&, const EcPublicKey&) = default;
};
using KsefPublicKey = std::variant<RsaPublicKey, EcPublicKey>;

struct KsefCertificate {
  std::string der;
  std::string serial_hex;      // upper-case, two digits per byte
  std::string serial_decimal;
  std::string issuer;          // X.500 form, most specific attribute first
  KsefPublicKey public_key;
  std::chrono::sys_seconds not_after{};
};

enum class KeyAlgorithm : std::uint8_t { Rsa, Ec };

struct KsefPrivateKey {
  std::string pkcs8_der;  // unencrypted PrivateKeyInfo
  KeyAlgorithm algorithm = KeyAlgorithm::Rsa;
};

KsefResult<KsefCertificate> load_ksef_certificate(std::string_view file, const CertificateProfile& profile);
// `password`: none or empty means no password.
KsefResult<KsefPrivateKey> load_ksef_private_key(std::string_view file, std::optional<std::string_view> password,
                                                 const KsefCertificate& certificate);

// The time text of a certificate validity (UTCTime when `generalized` is false).
std::optional<std::chrono::sys_seconds> parse_der_time(std::string_view text, bool generalized);

// Issuer formatting: the attributes of a DER Name, last RDN first, "KEY=value"
// joined with ", " (multi-valued RDNs with " + "); none when unreadable.
std::optional<std::string> format_x500_name_reversed(std::string_view name_der);

}  // namespace vestrano::ksef
