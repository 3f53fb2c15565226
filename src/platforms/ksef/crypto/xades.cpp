/*
 * Builds an authentication request as a tree of elements, signs it and writes it out as XML.
 * build_auth_token_request makes the tree, and sign_auth_request digests it together with the
 * signed properties, puts both digests into SignedInfo, signs that and appends the finished
 * Signature to the tree. One writer, write_signature_xml_element, serves both the digested bytes
 * and the final text, so a change to its output changes what is signed as well. Parts have to be
 * digested before they are moved into their parents.
 */
#include "platforms/ksef/crypto/xades.hpp"

#include <algorithm>

#include <date/date.h>

#include "core/base64.hpp"
#include "platforms/ksef/crypto/primitives.hpp"

namespace vestrano::ksef {

namespace {

// The namespace, prefix and name are kept as views, so they must outlive the element; the callers
// here pass constants and literals. Only the text is owned.
SignatureXmlElement element(std::string_view ns, std::string_view prefix, std::string_view name,
                            std::string text = {}) {
  SignatureXmlElement e;
  e.ns = ns;
  e.prefix = prefix;
  e.name = name;
  e.text = std::move(text);
  return e;
}

SignatureXmlElement ds(std::string_view name, std::string text = {}) {
  return element(kDsNamespace, "ds", name, std::move(text));
}
SignatureXmlElement xades(std::string_view name) { return element(kXadesNamespace, "xades", name); }

SignatureXmlElement with_algorithm(SignatureXmlElement e, std::string_view algorithm) {
  e.attributes.push_back({"Algorithm", std::string(algorithm)});
  return e;
}

// Follows the canonical form for element text: '>' is escaped and quotes are not. A raw carriage
// return would be turned into a newline by the reading parser and break the digest, so it is
// written as a reference.
void escape_text(std::string_view text, std::string& out) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\r': out += "&#xD;"; break;
      default: out += c;
    }
  }
}

void write_name(const SignatureXmlElement& e, std::string& out) {
  if (!e.prefix.empty()) {
    out.append(e.prefix);
    out += ':';
  }
  out.append(e.name);
}

}  // namespace

// Differs from the text rules: quotes are escaped and '>' is not. Tabs and line breaks become
// references because a parser would otherwise normalize them to spaces.
void escape_xml_attribute(std::string_view text, std::string& out) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '"': out += "&quot;"; break;
      case '\t': out += "&#x9;"; break;
      case '\n': out += "&#xA;"; break;
      case '\r': out += "&#xD;"; break;
      default: out += c;
    }
  }
}

// Writes the element and its subtree recursively; scope holds the bindings already declared by its
// ancestors in this output. Text comes before the children, so text between children cannot be
// expressed.
void write_signature_xml_element(const SignatureXmlElement& e, std::string& out, const NamespaceScope& scope) {
  // A copy for each element, so a binding declared in one child is not seen by its siblings. When
  // SignedProperties is written alone, DigestMethod and DigestValue in CertDigest therefore each
  // declare ds, as exclusive canonicalization requires; inside the full document the outer
  // Signature has already declared it.
  NamespaceScope inner = scope;
  out += '<';
  write_name(e, out);
  const bool bound = std::any_of(inner.begin(), inner.end(),
                                 [&](const auto& b) { return b.first == e.prefix && b.second == e.ns; });
  // A declaration is written only where the prefix is not yet bound to this very namespace. It
  // goes ahead of the attributes, which canonical form demands.
  if (!bound) {
    out += e.prefix.empty() ? " xmlns" : " xmlns:";
    out.append(e.prefix);
    out += "=\"";
    escape_xml_attribute(e.ns, out);
    out += '"';
    // Drops the older binding of the prefix, so the scope holds one namespace per prefix and a
    // descendant that returns to the old one declares it again.
    std::erase_if(inner, [&](const auto& b) { return b.first == e.prefix; });
    inner.emplace_back(e.prefix, e.ns);
  }
  std::vector<const SignatureXmlAttribute*> attributes;
  for (const auto& a : e.attributes) attributes.push_back(&a);
  // Canonical form orders attributes by name, whatever order they were added in: Type, added after
  // URI, is written before it. Sorting pointers leaves the element untouched.
  std::stable_sort(attributes.begin(), attributes.end(),
                   [](const auto* a, const auto* b) { return a->name < b->name; });
  for (const auto* a : attributes) {
    out += ' ';
    out.append(a->name);
    out += "=\"";
    escape_xml_attribute(a->value, out);
    out += '"';
  }
  // An empty element also gets separate start and end tags, since canonical form has no "/>"
  // shorthand.
  out += '>';
  escape_text(e.text, out);
  for (const auto& child : e.children) write_signature_xml_element(child, out, inner);
  out += "</";
  write_name(e, out);
  out += '>';
}

std::string canonical_bytes(const SignatureXmlElement& e) {
  std::string out;
  write_signature_xml_element(e, out, {});
  return out;
}

// The children appear in the XML in the order they are added here. They share the default
// namespace of the root, so xmlns is written once, on the root.
SignatureXmlElement build_auth_token_request(std::string_view challenge, std::string_view nip) {
  auto root = element(kAuthRequestNamespace, "", "AuthTokenRequest");
  root.children.push_back(element(kAuthRequestNamespace, "", "Challenge", std::string(challenge)));
  auto context = element(kAuthRequestNamespace, "", "ContextIdentifier");
  context.children.push_back(element(kAuthRequestNamespace, "", "Nip", std::string(nip)));
  root.children.push_back(std::move(context));
  root.children.push_back(element(kAuthRequestNamespace, "", "SubjectIdentifierType", "certificateSubject"));
  return root;
}

// The digest is expected in base64 already. A verifier applies the transforms in the order of the
// list, and the XML Signature schema fixes the order Transforms, DigestMethod, DigestValue.
SignatureXmlElement build_signature_reference(std::string uri, const std::vector<std::string_view>& transforms,
                                              std::string digest) {
  auto reference = ds("Reference");
  reference.attributes.push_back({"URI", std::move(uri)});
  auto list = ds("Transforms");
  for (auto t : transforms) list.children.push_back(with_algorithm(ds("Transform"), t));
  reference.children.push_back(std::move(list));
  reference.children.push_back(with_algorithm(ds("DigestMethod"), kSha256));
  reference.children.push_back(ds("DigestValue", std::move(digest)));
  return reference;
}

std::string format_signing_time(std::chrono::system_clock::time_point when) {
  // Without the rounding down, %T would also print the fraction carried by the clock's precision.
  return date::format("%FT%TZ", std::chrono::floor<std::chrono::seconds>(when));
}

KsefResult<std::string> build_xades_signature(SignatureXmlElement document, const KsefCertificate& certificate,
                                              const KsefPrivateKey& key,
                                              std::chrono::system_clock::time_point signing_time) {
  auto signed_request = sign_auth_request(std::move(document), certificate, key, signing_time);
  if (!signed_request) return std::unexpected(std::move(signed_request.error()));
  return std::move(signed_request->xml);
}

// Takes the document by value, since the signature is added to this copy. The stages depend on
// each other: signed properties, both digests, SignedInfo, signature value, and then the assembly.
KsefResult<SignedAuthRequest> sign_auth_request(SignatureXmlElement document, const KsefCertificate& certificate,
                                                const KsefPrivateKey& key,
                                                std::chrono::system_clock::time_point signing_time) {
  SignedAuthRequest result;
  // Decides both the SignatureMethod named in SignedInfo and the way of signing, so the two agree.
  const bool is_ec = key.algorithm == KeyAlgorithm::Ec;

  auto cert_digest = xades("CertDigest");
  cert_digest.children.push_back(with_algorithm(ds("DigestMethod"), kSha256));
  cert_digest.children.push_back(ds("DigestValue", base64::encode(sha256(certificate.der))));
  auto issuer_serial = xades("IssuerSerial");
  issuer_serial.children.push_back(ds("X509IssuerName", certificate.issuer));
  issuer_serial.children.push_back(ds("X509SerialNumber", certificate.serial_decimal));
  auto cert = xades("Cert");
  cert.children.push_back(std::move(cert_digest));
  cert.children.push_back(std::move(issuer_serial));
  auto signing_certificate = xades("SigningCertificate");
  signing_certificate.children.push_back(std::move(cert));
  auto signed_signature_properties = xades("SignedSignatureProperties");
  auto time = xades("SigningTime");
  time.text = format_signing_time(signing_time);
  signed_signature_properties.children.push_back(std::move(time));
  signed_signature_properties.children.push_back(std::move(signing_certificate));
  auto signed_properties = xades("SignedProperties");
  // The Id must match the "#SignedProperties" reference below, through which a verifier finds this
  // element.
  signed_properties.attributes.push_back({"Id", "SignedProperties"});
  signed_properties.children.push_back(std::move(signed_signature_properties));

  // Taken while the document has no signature yet. The enveloped-signature transform removes the
  // Signature element again on verification, which leads back to these bytes.
  result.document_bytes = canonical_bytes(document);
  result.signed_properties_bytes = canonical_bytes(signed_properties);
  const std::string document_digest = base64::encode(sha256(result.document_bytes));
  const std::string properties_digest = base64::encode(sha256(result.signed_properties_bytes));

  auto signed_info = ds("SignedInfo");
  signed_info.children.push_back(with_algorithm(ds("CanonicalizationMethod"), kExcC14n));
  signed_info.children.push_back(with_algorithm(ds("SignatureMethod"), is_ec ? kEcdsaSha256 : kRsaSha256));
  // An empty URI refers to the whole document that contains the signature.
  signed_info.children.push_back(build_signature_reference("", {kEnvelopedSignature, kExcC14n}, document_digest));
  auto properties_reference = build_signature_reference("#SignedProperties", {kExcC14n}, properties_digest);
  properties_reference.attributes.push_back({"Type", std::string(kSignedPropertiesType)});
  signed_info.children.push_back(std::move(properties_reference));

  auto imported = import_ksef_private_key(key.pkcs8_der);
  if (!imported) return std::unexpected(std::move(imported.error()));
  // SignedInfo has to be complete here, because the signature covers these bytes; anything added
  // later would invalidate it.
  result.signed_info_bytes = canonical_bytes(signed_info);
  // PSS is off because the rsa-sha256 method named above means PKCS#1 v1.5. For EC keys the raw
  // r||s result is the form XML Signature uses.
  auto signature_value = sign_sha256_hash(imported->get(), is_ec, false, sha256(result.signed_info_bytes));
  if (!signature_value) return std::unexpected(std::move(signature_value.error()));

  auto x509_data = ds("X509Data");
  x509_data.children.push_back(ds("X509Certificate", base64::encode(certificate.der)));
  auto key_info = ds("KeyInfo");
  key_info.children.push_back(std::move(x509_data));
  auto qualifying = xades("QualifyingProperties");
  // Points to the Id given to the Signature element below; the two must stay equal.
  qualifying.attributes.push_back({"Target", "#Signature"});
  qualifying.children.push_back(std::move(signed_properties));
  auto object = ds("Object");
  object.children.push_back(std::move(qualifying));

  auto signature = ds("Signature");
  signature.attributes.push_back({"Id", "Signature"});
  signature.children.push_back(std::move(signed_info));
  signature.children.push_back(ds("SignatureValue", base64::encode(*signature_value)));
  signature.children.push_back(std::move(key_info));
  signature.children.push_back(std::move(object));
  // Being the last child of the root, the signature inherits only the default namespace and
  // declares ds itself.
  document.children.push_back(std::move(signature));

  // The XML declaration is not part of the canonical form, so it is absent from the digested bytes
  // and is added just here.
  result.xml = R"(<?xml version="1.0" encoding="UTF-8"?>)";
  write_signature_xml_element(document, result.xml, {});
  return result;
}

}  // namespace vestrano::ksef
