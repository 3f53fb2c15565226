#pragma once
// The signed KSeF authentication request: the AuthTokenRequest document with
// an enveloped XAdES-BES signature.
//
// No XML library is involved: the document is a tree of plain records and
// one recursive writer produces text that is already in exclusive canonical
// form (Exclusive XML Canonicalization 1.0) for every subtree written with an
// empty namespace scope, so digests and the signature are computed over the
// writer's own bytes.
#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platforms/ksef/crypto/certificate_files.hpp"

namespace vestrano::ksef {

inline constexpr std::string_view kAuthRequestNamespace = "http://ksef.mf.gov.pl/auth/token/2.0";
inline constexpr std::string_view kDsNamespace = "http://www.w3.org/2000/09/xmldsig#";
inline constexpr std::string_view kXadesNamespace = "http://uri.etsi.org/01903/v1.3.2#";
inline constexpr std::string_view kExcC14n = "http://www.w3.org/2001/10/xml-exc-c14n#";
inline constexpr std::string_view kEnvelopedSignature = "http://www.w3.org/2000/09/xmldsig#enveloped-signature";
inline constexpr std::string_view kSha256 = "http://www.w3.org/2001/04/xmlenc#sha256";
inline constexpr std::string_view kRsaSha256 = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";
inline constexpr std::string_view kEcdsaSha256 = "http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha256";
inline constexpr std::string_view kSignedPropertiesType = "http://uri.etsi.org/01903#SignedProperties";

struct SignatureXmlAttribute {
  std::string_view name;
  std::string value;
};

struct SignatureXmlElement {
  std::vector<SignatureXmlAttribute> attributes;
  std::string text;
  std::vector<SignatureXmlElement> children;
  std::string_view ns;
  std::string_view prefix;  // empty: the default namespace
  std::string_view name;
};

// Prefix bindings seen from an element.
using NamespaceScope = std::vector<std::pair<std::string_view, std::string_view>>;

void escape_xml_attribute(std::string_view text, std::string& out);
void write_signature_xml_element(const SignatureXmlElement& element, std::string& out, const NamespaceScope& scope);
// The element written alone with an empty scope.
std::string canonical_bytes(const SignatureXmlElement& element);

SignatureXmlElement build_auth_token_request(std::string_view challenge, std::string_view nip);
SignatureXmlElement build_signature_reference(std::string uri, const std::vector<std::string_view>& transforms,
                                              std::string digest);
// "YYYY-MM-DDTHH:MM:SSZ" (fraction dropped).
std::string format_signing_time(std::chrono::system_clock::time_point when);

// The signed document and the canonical bytes its digests and signature
// were computed over.
struct SignedAuthRequest {
  std::string xml;                 // declaration included
  std::string document_bytes;      // the request without the signature
  std::string signed_properties_bytes;
  std::string signed_info_bytes;
};
KsefResult<SignedAuthRequest> sign_auth_request(SignatureXmlElement document, const KsefCertificate& certificate,
                                                const KsefPrivateKey& key,
                                                std::chrono::system_clock::time_point signing_time);
// The whole signed document, declaration included; an error code when
// signing fails.
KsefResult<std::string> build_xades_signature(SignatureXmlElement document, const KsefCertificate& certificate,
                                              const KsefPrivateKey& key,
                                              std::chrono::system_clock::time_point signing_time);

}  // namespace vestrano::ksef
