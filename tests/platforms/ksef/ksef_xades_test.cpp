// The signed authentication request: the writer's bytes are the exclusive
// canonical form (libxml2 is the oracle) and xmlsec1 accepts the signature.
#include <gtest/gtest.h>

#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include "core/base64.hpp"
#include "platforms/ksef/crypto/xades.hpp"
#include "platforms/ksef/ksef_test_support.hpp"

namespace vestrano::ksef {
namespace {

using namespace std::chrono;
using testing::KeyKind;

// libxml2's exclusive canonical form of the nodes an XPath expression selects.
std::string libxml2_c14n(const std::string& xml, const char* node_set) {
  // The parse keeps whitespace text nodes, because they belong to the canonical form; dropping
  // them would change the bytes compared. XML_PARSE_NONET keeps the parser off the network, and
  // "signed.xml" only names the buffer in parser messages.
  xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "signed.xml", nullptr, XML_PARSE_NONET);
  EXPECT_NE(doc, nullptr);
  if (doc == nullptr) return {};
  xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
  // XPath prefixes come from this context, not from the document's own declarations. Without these
  // two registrations an expression naming ds: or xades: does not evaluate.
  xmlXPathRegisterNs(ctx, BAD_CAST "ds", BAD_CAST "http://www.w3.org/2000/09/xmldsig#");
  xmlXPathRegisterNs(ctx, BAD_CAST "xades", BAD_CAST "http://uri.etsi.org/01903/v1.3.2#");
  xmlXPathObjectPtr nodes = xmlXPathEvalExpression(BAD_CAST node_set, ctx);
  EXPECT_NE(nodes, nullptr);
  xmlChar* out = nullptr;
  // The null argument is the list of inclusive prefixes and the 0 leaves comments out. The result
  // is a byte count, negative on failure; a failure then gives an empty text, which differs from
  // any bytes the writer produced.
  const int size = xmlC14NDocDumpMemory(doc, nodes->nodesetval, XML_C14N_EXCLUSIVE_1_0, nullptr, 0, &out);
  std::string text = size >= 0 ? std::string(reinterpret_cast<char*>(out), static_cast<std::size_t>(size)) : "";
  xmlFree(out);
  // The node set points into the document, and freeing it looks at its nodes, so it goes before
  // the document does. The text was copied out before its buffer was freed.
  xmlXPathFreeObject(nodes);
  xmlXPathFreeContext(ctx);
  xmlFreeDoc(doc);
  return text;
}

// Each test gets a new fixture and so a folder of its own. sign leaves the certificate there under
// "rsa" or "ec", and expect_xmlsec_accepts looks for rsa.crt or ec.crt, so sign must run first and
// with the same kind.
struct Signed : ::testing::Test {
  testing::TempFolder dir;

  // Certificate, key and request are made in this order because the key is loaded against the
  // certificate and the signature needs both. The checks are EXPECT, since ASSERT cannot stand in
  // a function that returns a value.
  SignedAuthRequest sign(KeyKind kind, std::string_view challenge = "20250514-CR-2FDC223000-C2BFC98A9C-4E") {
    auto creds = testing::make_seller_credentials(dir, kind == KeyKind::Rsa ? "rsa" : "ec", kind);
    auto cert = load_ksef_certificate(creds.certificate_pem, kOnlineProfile);
    EXPECT_TRUE(cert.has_value());
    auto key = load_ksef_private_key(creds.key_pem, std::nullopt, *cert);
    EXPECT_TRUE(key.has_value());
    // A fixed time makes SigningTime predictable; the 750 ms are there to be dropped, so
    // 09:15:00.750 must be written as 09:15:00Z.
    const auto when = sys_days(2025y / 3 / 1) + 9h + 15min + 750ms;
    auto signed_request = sign_auth_request(build_auth_token_request(challenge, "5265877635"), *cert, *key,
                                            system_clock::time_point(when));
    EXPECT_TRUE(signed_request.has_value());
    return signed_request.value_or(SignedAuthRequest{});
  }

  // The certificate is self-signed, so it is its own trust anchor. With no DTD, xmlsec1 does not
  // know that Id is an ID attribute; --id-attr tells it, so that the reference "#SignedProperties"
  // finds its element.
  void expect_xmlsec_accepts(const SignedAuthRequest& s, KeyKind kind) {
    const auto path = dir.file("signed.xml");
    testing::write_file(path, s.xml);
    const auto cert = dir.file(kind == KeyKind::Rsa ? "rsa.crt" : "ec.crt");
    const auto r = testing::run_command(
        "xmlsec1 --verify --trusted-pem " + cert +
        " --id-attr:Id 'http://uri.etsi.org/01903/v1.3.2#:SignedProperties' " + path);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    // A changed challenge breaks the document digest.
    auto tampered = s.xml;
    // The last digit goes from 5 to 6 at the same length, so the XML stays well formed and the
    // refusal must come from the changed content.
    tampered.replace(tampered.find("5265877635"), 10, "5265877636");
    testing::write_file(path, tampered);
    const auto refused = testing::run_command(
        "xmlsec1 --verify --trusted-pem " + cert +
        " --id-attr:Id 'http://uri.etsi.org/01903/v1.3.2#:SignedProperties' " + path);
    EXPECT_NE(refused.exit_code, 0);
  }
};

// A canonical form writes only the nodes in the set, so attributes and namespace nodes are
// selected beside the elements and text; with elements alone, the declarations and attributes
// would be missing from the output.
constexpr const char* kSignedInfo = "(//. | //@* | //namespace::*)[ancestor-or-self::ds:SignedInfo]";
constexpr const char* kSignedProperties = "(//. | //@* | //namespace::*)[ancestor-or-self::xades:SignedProperties]";
// Everything outside ds:Signature is what remains after the enveloped-signature transform, which
// is what the reference with the empty URI digests.
constexpr const char* kDocument = "(//. | //@* | //namespace::*)[not(ancestor-or-self::ds:Signature)]";

TEST_F(Signed, RsaSignatureBytesAreTheExclusiveCanonicalFormAndVerify) {
  const auto s = sign(KeyKind::Rsa);
  EXPECT_EQ(s.signed_info_bytes, libxml2_c14n(s.xml, kSignedInfo));
  EXPECT_EQ(s.signed_properties_bytes, libxml2_c14n(s.xml, kSignedProperties));
  // The XML declaration stands in s.xml but not here: canonical XML leaves it out.
  EXPECT_EQ(s.document_bytes, libxml2_c14n(s.xml, kDocument));
  EXPECT_NE(s.xml.find("Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\""), std::string::npos);
  EXPECT_NE(s.xml.find("<xades:SigningTime>2025-03-01T09:15:00Z</xades:SigningTime>"), std::string::npos);
  EXPECT_TRUE(s.xml.starts_with(R"(<?xml version="1.0" encoding="UTF-8"?><AuthTokenRequest xmlns=")"));
  expect_xmlsec_accepts(s, KeyKind::Rsa);
}

TEST_F(Signed, EcSignatureIsRawRAndSAndVerifies) {
  const auto s = sign(KeyKind::Ec);
  EXPECT_EQ(s.signed_info_bytes, libxml2_c14n(s.xml, kSignedInfo));
  EXPECT_EQ(s.document_bytes, libxml2_c14n(s.xml, kDocument));
  EXPECT_NE(s.xml.find("xmldsig-more#ecdsa-sha256"), std::string::npos);
  // 19 is the length of "<ds:SignatureValue>"; the value runs from there to the next "<".
  const auto from = s.xml.find("<ds:SignatureValue>") + 19;
  const auto value = base64::decode(s.xml.substr(from, s.xml.find('<', from) - from));
  ASSERT_TRUE(value.has_value());
  // XML signatures carry r and s as two fixed-width numbers, here 32 + 32 bytes. A DER signature
  // would add its own headers and vary in length.
  EXPECT_EQ(value->size(), 64u);
  expect_xmlsec_accepts(s, KeyKind::Ec);
}

TEST_F(Signed, ChallengeIsEscapedBeforeTheDigest) {
  // The carriage return matters most: a parser turns a raw one into a line feed, so unless it is
  // written as &#xD; the verifier would digest other bytes than the signer.
  const auto s = sign(KeyKind::Ec, "a&b<c>\r");
  EXPECT_NE(s.document_bytes.find("<Challenge>a&amp;b&lt;c&gt;&#xD;</Challenge>"), std::string::npos);
  EXPECT_EQ(s.document_bytes, libxml2_c14n(s.xml, kDocument));
}

TEST_F(Signed, DeclarationsStandWhereTheCanonicalFormPutsThem) {
  const auto s = sign(KeyKind::Rsa);
  // Exclusive canonicalization declares a prefix on the outermost written element that uses it.
  // Taken alone, SignedProperties therefore carries xmlns:xades itself, and ds appears further in,
  // on DigestValue.
  EXPECT_TRUE(s.signed_properties_bytes.starts_with(
      R"(<xades:SignedProperties xmlns:xades="http://uri.etsi.org/01903/v1.3.2#" Id="SignedProperties">)"));
  EXPECT_NE(s.signed_properties_bytes.find(
                R"(<ds:DigestValue xmlns:ds="http://www.w3.org/2000/09/xmldsig#">)"),
            std::string::npos);
  // Type stands before URI because canonical attributes without a namespace are sorted by name.
  EXPECT_NE(s.signed_info_bytes.find(R"(<ds:Reference Type="http://uri.etsi.org/01903#SignedProperties" URI="#SignedProperties">)"),
            std::string::npos);
  EXPECT_NE(s.signed_info_bytes.find(R"(<ds:Reference URI="">)"), std::string::npos);
  EXPECT_NE(s.signed_info_bytes.find(
                R"(<ds:CanonicalizationMethod Algorithm="http://www.w3.org/2001/10/xml-exc-c14n#"></ds:CanonicalizationMethod>)"),
            std::string::npos);
  // In the whole document only Signature and QualifyingProperties declare prefixes.
  std::size_t declarations = 0;
  // The colon in the search text leaves out default declarations such as the one on
  // AuthTokenRequest.
  for (auto at = s.xml.find("xmlns:"); at != std::string::npos; at = s.xml.find("xmlns:", at + 1)) ++declarations;
  EXPECT_EQ(declarations, 2u);
  EXPECT_EQ(s.xml.find("verifyCertificateChain"), std::string::npos);
}

TEST(SignatureWriter, EscapingOfTextAndAttributes) {
  struct Case {
    std::string_view in, attribute, text;
  };
  // The two columns differ on purpose: an attribute escapes quotes, tabs and line feeds but keeps
  // ">", while text escapes ">" and leaves those three alone. Both escape the carriage return.
  const Case cases[] = {
      {"a&b", "a&amp;b", "a&amp;b"},
      {"<>", "&lt;>", "&lt;&gt;"},
      {"\"", "&quot;", "\""},
      {"\t\n\r", "&#x9;&#xA;&#xD;", "\t\n&#xD;"},
      {"żółw", "żółw", "żółw"},
  };
  for (const auto& c : cases) {
    std::string attribute;
    escape_xml_attribute(c.in, attribute);
    EXPECT_EQ(attribute, c.attribute);
    SignatureXmlElement e;
    e.ns = "urn:x";
    e.name = "e";
    e.text = std::string(c.in);
    EXPECT_EQ(canonical_bytes(e), "<e xmlns=\"urn:x\">" + std::string(c.text) + "</e>");
  }
}

TEST(SignatureWriter, SigningTimeDropsTheFraction) {
  // Rounding to the nearest second would give 09:15:01 here, so this holds the format to cutting.
  EXPECT_EQ(format_signing_time(system_clock::time_point(sys_days(2025y / 3 / 1) + 9h + 15min + 750ms)),
            "2025-03-01T09:15:00Z");
}

}  // namespace
}  // namespace vestrano::ksef
