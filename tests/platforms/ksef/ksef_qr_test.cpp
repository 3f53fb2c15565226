// Verification links and QR symbols: versions, the SVG form, zbarimg reads
// the symbols back, and the certificate link's signature verifies.
#include <gtest/gtest.h>

#include "core/base64.hpp"
#include "platforms/ksef/crypto/primitives.hpp"
#include "platforms/ksef/crypto/qr_code.hpp"
#include "platforms/ksef/ksef_test_support.hpp"

namespace vestrano::ksef {
namespace {

using namespace std::chrono;

// The symbol as a plain PBM image, 4 pixels per module and a quiet zone.
std::string to_pbm(const QrSymbol& s) {
  // The quiet zone lies on both sides, so a version 1 symbol of 21 modules gives (21 + 8) * 4 =
  // 116 pixels.
  const int scale = 4, border = 4, n = (s.size + 2 * border) * scale;
  std::string out = "P1\n" + std::to_string(n) + " " + std::to_string(n) + "\n";
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      // Pixels 0 to 15 map to modules -4 to -1, the quiet zone, and pixel 16 is module 0. The
      // range checks on the next line come before s.at, so it is called only for modules inside
      // the symbol.
      const int r = y / scale - border, c = x / scale - border;
      const bool dark = r >= 0 && c >= 0 && r < s.size && c < s.size && s.at(r, c);
      // In a plain PBM, 1 is black and 0 is white.
      out += dark ? "1 " : "0 ";
    }
    out += "\n";
  }
  return out;
}

// Reads the symbol back with a separate program, so an encoder error cannot be hidden by a
// matching decoder error. Trailing newlines are stripped, so a text that itself ends in one would
// not compare equal.
std::string zbar_decode(const testing::TempFolder& dir, const QrSymbol& s) {
  const auto path = dir.file("symbol.pbm");
  testing::write_file(path, to_pbm(s));
  // The braces keep the two redirections apart: run_command appends 2>&1, which without them would
  // override 2>/dev/null and mix warnings into the decoded text. All symbologies are switched off
  // before QR alone is switched on.
  const auto r = testing::run_command("{ zbarimg --quiet --raw -Sdisable -Sqrcode.enable " + path + " 2>/dev/null; }");
  // An EXPECT is used because the ASSERT macros return without a value and so do not compile in a
  // function that returns a string.
  EXPECT_EQ(r.exit_code, 0) << r.output;
  auto text = r.output;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

TEST(QrSymbol, VersionIsTheSmallestThatFits) {
  struct Case {
    std::size_t length;
    int version;  // 0: does not fit
  };
  // The pairs 14/15, 213/214 and 2331/2332 sit on both sides of a capacity limit: one more byte
  // moves to the next version, or past version 40 to a failure.
  const Case cases[] = {{14, 1}, {15, 2}, {99, 6}, {180, 9}, {213, 10}, {214, 11}, {2331, 40}, {2332, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    auto symbol = encode_qr_symbol(std::string(c.length, 'a'));
    if (c.version == 0) {
      EXPECT_FALSE(symbol.has_value());
      EXPECT_FALSE(encode_qr_svg(std::string(c.length, 'a')).has_value());
    } else {
      ASSERT_TRUE(symbol.has_value());
      EXPECT_EQ(symbol->version, c.version);
      // Each version adds four modules a side: version 1 has 21, version 40 has 177.
      EXPECT_EQ(symbol->size, 17 + 4 * c.version);
    }
  }
}

TEST(QrSymbol, StandardExampleAndALinkDecodeWithZbar) {
  testing::TempFolder dir;
  // The three texts cover digits only, a real-looking ASCII link and multi-byte UTF-8.
  for (std::string text : {std::string("01234567"),
                           std::string("https://qr-test.ksef.mf.gov.pl/invoice/5265877635/16-09-2025/"
                                       "GZMGNVzs3krF6URKgvaw77OOeG3nJ-WGziT5xguliQ8"),
                           std::string("Zażółć gęślą jaźń")}) {
    SCOPED_TRACE(text);
    auto symbol = encode_qr_symbol(text);
    ASSERT_TRUE(symbol.has_value());
    EXPECT_EQ(zbar_decode(dir, *symbol), text);
  }
}

// The view box is 29 wide because 21 modules get 4 quiet modules on each side. The path starts at
// 4,4 with a run of 7 modules, the top edge of the upper left finder pattern, drawn as one
// rectangle instead of seven.
TEST(QrSvg, OneLineWithQuietZoneAndRuns) {
  auto svg = encode_qr_svg("01234567");
  ASSERT_TRUE(svg.has_value());
  EXPECT_TRUE(svg->starts_with(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 29 29" shape-rendering="crispEdges">)"
                               R"(<rect width="29" height="29" fill="#fff"/><path d="M4 4h7v1h-7z)"));
  EXPECT_TRUE(svg->ends_with(R"(" fill="#000"/></svg>)"));
  EXPECT_EQ(svg->find('\n'), std::string::npos);
}

TEST(VerificationLinks, InvoiceLinkAndSignedCertificateLink) {
  const std::string digest = sha256("<Faktura/>");
  // The link puts the day first and pads it, so 2025-09-06 becomes 06-09-2025, and the digest is
  // written in URL-safe Base64.
  EXPECT_EQ(build_invoice_link("https://qr.example.test", "5265877635", 2025y / 9 / 6, digest),
            "https://qr.example.test/invoice/5265877635/06-09-2025/" + base64::encode_url(digest));

  testing::TempFolder dir;
  for (auto kind : {testing::KeyKind::Rsa, testing::KeyKind::Ec}) {
    auto creds = testing::make_seller_credentials(dir, "offline", kind);
    auto cert = load_ksef_certificate(creds.certificate_pem, kOfflineProfile);
    auto key = load_ksef_private_key(creds.key_pem, std::nullopt, *cert);
    ASSERT_TRUE(key.has_value());
    auto link = build_certificate_link("https://qr.example.test", "1111111111", "5265877635", cert->serial_hex,
                                       digest, *key);
    ASSERT_TRUE(link.has_value());
    // FF1234 is the serial that make_seller_credentials sets as 0x00ff1234, in upper case and
    // without the leading zero byte.
    const std::string prefix = "https://qr.example.test/certificate/Nip/1111111111/5265877635/FF1234/" +
                               base64::encode_url(digest);
    ASSERT_TRUE(link->starts_with(prefix + "/"));
    auto signature = base64::decode_url(link->substr(prefix.size() + 1));
    ASSERT_TRUE(signature.has_value());
    testing::write_file(dir.file("signed"), prefix.substr(std::string("https://").size()));
    std::string sig = *signature;
    if (kind == testing::KeyKind::Ec) {
      // OpenSSL verifies DER signatures: wrap r and s.
      auto integer = [](std::string v) {
        while (v.size() > 1 && v[0] == '\0' && !(static_cast<unsigned char>(v[1]) & 0x80)) v.erase(0, 1);
        // A DER INTEGER is signed, so a first byte of 0x80 or more needs a zero in front or the
        // number reads as negative. The loop above strips only surplus zeros: 00 00 7f becomes 7f,
        // but 00 80 stays.
        if (static_cast<unsigned char>(v[0]) & 0x80) v.insert(v.begin(), '\0');
        return testing::der_element(0x02, v);
      };
      // The P-256 signature in the link is r and s side by side, 32 bytes each. They become two
      // INTEGERs inside one SEQUENCE.
      sig = testing::der_element(0x30, integer(sig.substr(0, 32)) + integer(sig.substr(32)));
    }
    testing::write_file(dir.file("sig"), sig);
    // The public key is taken from the certificate, not from the key file, so the check also
    // proves that the two belong together.
    testing::run_command("openssl x509 -in " + creds.certificate_path + " -pubkey -noout > " + dir.file("pub.pem"));
    // The verifier has to be told about PSS and its 32-byte salt, since openssl assumes PKCS #1
    // v1.5 padding for RSA otherwise.
    const std::string options = kind == testing::KeyKind::Rsa
                                    ? " -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:32"
                                    : "";
    const auto r = testing::run_command("openssl dgst -sha256 -verify " + dir.file("pub.pem") + options +
                                        " -signature " + dir.file("sig") + " " + dir.file("signed"));
    EXPECT_EQ(r.exit_code, 0) << r.output;
  }
}

TEST(SafeFileNames, UnsafeCharactersBecomeUnderscores) {
  struct Case {
    std::string in, want;
  };
  // The bytes c2 85 are one control character, U+0085, so they give one underscore and not two,
  // while the ż after them is kept. Spaces and dots stay as they are.
  const Case cases[] = {{"faktura: 1/2025?", "faktura_ 1_2025_"},
                        {"a*b<c>d|e\\f\"g", "a_b_c_d_e_f_g"},
                        {std::string("x\x01y\x7fz"), "x_y_z"},
                        {"\xc2\x85ż", "_ż"},
                        {"FV 2025.pdf", "FV 2025.pdf"}};
  for (const auto& c : cases) {
    std::string out;
    replace_unsafe_file_name_chars(c.in, out);
    EXPECT_EQ(out, c.want);
  }
}

}  // namespace
}  // namespace vestrano::ksef
