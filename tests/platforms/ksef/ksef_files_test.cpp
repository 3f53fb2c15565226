// Certificate and private-key files: PEM and DER, the key forms, passwords,
// key usage, the end of validity and the serial number, and the proof that a
// key belongs to its certificate.
#include <gtest/gtest.h>

#include "platforms/ksef/crypto/certificate_files.hpp"
#include "platforms/ksef/ksef_test_support.hpp"

namespace vestrano::ksef {
namespace {

using testing::error_of;

using testing::KeyKind;
using testing::run_command;

struct KeyFiles : ::testing::Test {
  testing::TempFolder dir;
  testing::SellerCredentials rsa = testing::make_seller_credentials(dir, "rsa", KeyKind::Rsa);
  testing::SellerCredentials ec = testing::make_seller_credentials(dir, "ec", KeyKind::Ec);

  std::string convert(const std::string& command) {
    const auto out = dir.file("converted");
    const auto r = run_command(command + " -out " + out);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    return testing::read_file(out);
  }
};

TEST_F(KeyFiles, PemCertificateGivesSerialIssuerAndExpiry) {
  auto cert = load_ksef_certificate(rsa.certificate_pem, kOnlineProfile);
  ASSERT_TRUE(cert.has_value()) << cert.error();
  EXPECT_EQ(cert->serial_hex, "FF1234");
  EXPECT_EQ(cert->serial_decimal, "16716340");
  EXPECT_EQ(cert->issuer, "CN=Jan Kowalski, SERIALNUMBER=TINPL-5265877635, O=Sklep Testowy, C=PL");
  EXPECT_GT(cert->not_after, std::chrono::system_clock::now());
  EXPECT_EQ(cert->key_algorithm, KeyAlgorithm::Rsa);
  auto der = convert("openssl x509 -in " + rsa.certificate_path + " -outform DER");
  auto from_der = load_ksef_certificate(der, kOnlineProfile);
  ASSERT_TRUE(from_der.has_value());
  EXPECT_EQ(from_der->der, cert->der);
  EXPECT_EQ(from_der->der, der);
}

TEST_F(KeyFiles, TextAroundTheFirstPemBlockIsIgnored) {
  auto text = "podpis:\n" + ec.certificate_pem + rsa.certificate_pem;
  auto cert = load_ksef_certificate(text, kOnlineProfile);
  ASSERT_TRUE(cert.has_value());
  EXPECT_EQ(cert->key_algorithm, KeyAlgorithm::Ec);
  // A key block before the certificate is passed over.
  auto after_key = load_ksef_certificate(rsa.key_pem + ec.certificate_pem, kOnlineProfile);
  ASSERT_TRUE(after_key.has_value());
  EXPECT_EQ(after_key->key_algorithm, KeyAlgorithm::Ec);
}

TEST_F(KeyFiles, BrokenCertificatesGiveTheProfileFileCode) {
  auto der = convert("openssl x509 -in " + rsa.certificate_path + " -outform DER");
  const auto ed25519 = dir.file("ed25519.crt");
  ASSERT_EQ(run_command("openssl req -x509 -nodes -newkey ed25519 -keyout " + dir.file("ed25519.key") + " -out " +
                        ed25519 + " -days 1 -subj /CN=x")
                .exit_code,
            0);
  for (const std::string& input : {std::string(), der + "x", der.substr(0, der.size() - 1), rsa.key_pem,
                                   testing::read_file(ed25519)}) {
    EXPECT_EQ(load_ksef_certificate(input, kOnlineProfile).error(), "err_ksef_certificate_file");
    EXPECT_EQ(load_ksef_certificate(input, kOfflineProfile).error(), "err_ksef_offline_certificate_file");
  }
}

TEST_F(KeyFiles, KeyUsageIsCheckedAgainstTheProfile) {
  auto non_repudiation = testing::make_seller_credentials(dir, "nr", KeyKind::Ec, "-addext keyUsage=nonRepudiation");
  auto signing = testing::make_seller_credentials(dir, "ds", KeyKind::Ec, "-addext keyUsage=digitalSignature");
  EXPECT_EQ(load_ksef_certificate(non_repudiation.certificate_pem, kOnlineProfile).error(),
            "err_ksef_certificate_usage");
  EXPECT_TRUE(load_ksef_certificate(non_repudiation.certificate_pem, kOfflineProfile).has_value());
  EXPECT_TRUE(load_ksef_certificate(signing.certificate_pem, kOnlineProfile).has_value());
  EXPECT_EQ(load_ksef_certificate(signing.certificate_pem, kOfflineProfile).error(),
            "err_ksef_offline_certificate_usage");
  // Without the extension either profile passes; another malformed extension
  // is none of this reader's business.
  EXPECT_TRUE(load_ksef_certificate(ec.certificate_pem, kOnlineProfile).has_value());
  EXPECT_TRUE(load_ksef_certificate(ec.certificate_pem, kOfflineProfile).has_value());
}

TEST(CertificateFields, EndOfValidityAndSerialNumber) {
  using namespace std::chrono;
  struct Case {
    const char* not_after;
    bool generalized;
    std::optional<sys_seconds> want;  // none: the certificate is refused
  };
  const Case cases[] = {
      {"491231235959Z", false, sys_days(2049y / 12 / 31) + 23h + 59min + 59s},
      {"500101000000Z", false, sys_days(1950y / 1 / 1)},
      {"20300229120000Z", true, std::nullopt},
      {"20280229120000Z", true, sys_days(2028y / 2 / 29) + 12h},
      {"20280101120000.5Z", true, std::nullopt},
      {"2801011200Z", false, std::nullopt},
      {"280101240000Z", false, std::nullopt},
      {"280101120000+0100", false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.not_after);
    auto cert = load_ksef_certificate(testing::make_certificate_der(c.not_after, c.generalized, 1), kOnlineProfile);
    if (c.want) {
      ASSERT_TRUE(cert.has_value()) << cert.error();
      EXPECT_EQ(cert->not_after, *c.want);
    } else {
      EXPECT_EQ(error_of(cert), "err_ksef_certificate_file");
    }
  }
  struct Serial {
    std::uint64_t value;
    const char* hex;
    const char* decimal;
  };
  for (const Serial& s : {Serial{0, "00", "0"}, Serial{255, "FF", "255"}, Serial{0x0102030405060708, "0102030405060708",
                                                                            "72623859790382856"}}) {
    SCOPED_TRACE(s.hex);
    auto cert = load_ksef_certificate(testing::make_certificate_der("20300101000000Z", true, s.value), kOnlineProfile);
    ASSERT_TRUE(cert.has_value()) << cert.error();
    EXPECT_EQ(cert->serial_hex, s.hex);
    EXPECT_EQ(cert->serial_decimal, s.decimal);
  }
}

// The issuer is written into the signed login document: a name with a
// character XML cannot hold is refused when the certificate is read.
TEST(CertificateFields, AnIssuerWithCharactersXmlCannotHoldIsRefused) {
  struct Case {
    std::string name;
    std::string named;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"Jan Kowalski", ""},
      {"Zażółć\tgęślą", ""},
      {"Emoji \xF0\x9F\x93\xA6", ""},
      {std::string("Jan\0Kowalski", 12), "U+0000"},
      {"Jan\x01Kowalski", "U+0001"},
      {"Jan\x1F", "U+001F"},
      {"Jan\xEF\xBF\xBF", "U+FFFF"},
      {"Jan\xEF\xBF\xBE", "U+FFFE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named.empty() ? c.name : c.named);
    auto cert = load_ksef_certificate(testing::make_certificate_der("20300101000000Z", true, 1, c.name), kOnlineProfile);
    if (c.named.empty()) {
      ASSERT_TRUE(cert.has_value()) << cert.error();
      EXPECT_EQ(cert->issuer, "CN=" + c.name);
    } else {
      ASSERT_FALSE(cert.has_value());
      EXPECT_NE(cert.error().find("(" + c.named + ")"), std::string::npos) << cert.error();
      EXPECT_TRUE(cert.error().starts_with("Nazwa wystawcy certyfikatu")) << cert.error();
    }
  }
}

TEST_F(KeyFiles, EveryKeyFormIsNormalisedToPkcs8) {
  auto rsa_cert = *load_ksef_certificate(rsa.certificate_pem, kOnlineProfile);
  auto ec_cert = *load_ksef_certificate(ec.certificate_pem, kOnlineProfile);
  struct Case {
    const char* name;
    std::string file;
    const KsefCertificate* cert;
    KeyAlgorithm algorithm;
  };
  const Case cases[] = {
      {"rsa pkcs8 pem", rsa.key_pem, &rsa_cert, KeyAlgorithm::Rsa},
      {"rsa pkcs8 der", convert("openssl pkcs8 -topk8 -nocrypt -in " + rsa.key_path + " -outform DER"), &rsa_cert,
       KeyAlgorithm::Rsa},
      {"rsa pkcs1 pem", convert("openssl rsa -traditional -in " + rsa.key_path), &rsa_cert, KeyAlgorithm::Rsa},
      {"ec pkcs8 pem", ec.key_pem, &ec_cert, KeyAlgorithm::Ec},
      {"ec sec1 pem", convert("openssl ec -in " + ec.key_path), &ec_cert, KeyAlgorithm::Ec},
      {"ec sec1 der", convert("openssl ec -in " + ec.key_path + " -outform DER"), &ec_cert, KeyAlgorithm::Ec},
  };
  const auto rsa_pkcs8 = convert("openssl pkcs8 -topk8 -nocrypt -in " + rsa.key_path + " -outform DER");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto key = load_ksef_private_key(c.file, std::nullopt, *c.cert);
    ASSERT_TRUE(key.has_value()) << key.error();
    EXPECT_EQ(key->algorithm, c.algorithm);
    if (c.algorithm == KeyAlgorithm::Rsa) {
      EXPECT_EQ(key->pkcs8_der, rsa_pkcs8);
    }
    // The normalised key reads again as itself.
    auto again = load_ksef_private_key(key->pkcs8_der, std::nullopt, *c.cert);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->pkcs8_der, key->pkcs8_der);
  }
}

TEST_F(KeyFiles, EncryptedKeysNeedTheRightPasswordAndAKnownScheme) {
  auto cert = *load_ksef_certificate(rsa.certificate_pem, kOnlineProfile);
  const std::string base = "openssl pkcs8 -topk8 -in " + rsa.key_path + " -passout pass:tajne-haslo";
  const auto plain_der = convert("openssl pkcs8 -topk8 -nocrypt -in " + rsa.key_path + " -outform DER");
  const auto ed25519_key = dir.file("ed25519.key");
  ASSERT_EQ(run_command("openssl genpkey -algorithm ed25519 -out " + ed25519_key).exit_code, 0);
  struct Case {
    const char* name;
    std::string file;
    std::optional<std::string_view> password;
    std::string want;  // empty: loads
  };
  const Case cases[] = {
      {"aes-256 sha256", convert(base + " -v2 aes-256-cbc -v2prf hmacWithSHA256"), "tajne-haslo", ""},
      {"aes-128 sha1", convert(base + " -v2 aes-128-cbc -v2prf hmacWithSHA1 -iter 1000"), "tajne-haslo", ""},
      {"3des sha512", convert(base + " -v2 des3 -v2prf hmacWithSHA512"), "tajne-haslo", ""},
      {"wrong password", convert(base + " -v2 aes-256-cbc"), "inne-haslo", "err_ksef_key_password"},
      {"no password", convert(base + " -v2 aes-256-cbc"), std::nullopt, "err_ksef_key_password"},
      {"empty password", convert(base + " -v2 aes-256-cbc"), "", "err_ksef_key_password"},
      {"sha224 prf", convert(base + " -v2 aes-256-cbc -v2prf hmacWithSHA224"), "tajne-haslo", "err_ksef_key_file"},
      {"pbes1", convert(base + " -v1 PBE-SHA1-3DES"), "tajne-haslo", "err_ksef_key_file"},
      {"legacy pem", convert("openssl rsa -traditional -aes128 -passout pass:x -in " + rsa.key_path), "x",
       "err_ksef_key_file"},
      {"empty file", "", std::nullopt, "err_ksef_key_file"},
      {"trailing byte", plain_der + "x", std::nullopt, "err_ksef_key_file"},
      {"certificate", rsa.certificate_pem, std::nullopt, "err_ksef_key_file"},
      {"ed25519 key", testing::read_file(ed25519_key), std::nullopt, "err_ksef_key_file"},
      {"other key", ec.key_pem, std::nullopt, "err_ksef_key_mismatch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto key = load_ksef_private_key(c.file, c.password, cert);
    if (c.want.empty()) {
      ASSERT_TRUE(key.has_value()) << key.error();
      EXPECT_EQ(key->algorithm, KeyAlgorithm::Rsa);
      EXPECT_EQ(key->pkcs8_der, plain_der);
    } else {
      EXPECT_EQ(error_of(key), c.want);
    }
  }
}

// The DER tree again, with every INTEGER whose content is `from` given `to`.
std::string replace_integer(std::string_view der, std::string_view from, std::string_view to) {
  std::string out;
  while (!der.empty()) {
    auto e = testing::next_der_element(der);
    if (!e) return {};
    if (e->tag & 0x20) out += testing::der_element(e->tag, replace_integer(e->content, from, to));
    else if (e->tag == 0x02 && e->content == from) out += testing::der_element(0x02, to);
    else out += e->encoding;
  }
  return out;
}

TEST_F(KeyFiles, IterationCountOfAnEncryptedKeyIsBounded) {
  auto cert = *load_ksef_certificate(rsa.certificate_pem, kOnlineProfile);
  const auto der = convert("openssl pkcs8 -topk8 -in " + rsa.key_path +
                           " -passout pass:x -v2 aes-256-cbc -iter 1000 -outform DER");
  const std::string thousand("\x03\xe8", 2);
  EXPECT_EQ(error_of(load_ksef_private_key(der, "x", cert)), "");
  const auto above = replace_integer(der, thousand, std::string("\x00\x98\x96\x81", 4));  // 10,000,001
  ASSERT_NE(above, der);
  EXPECT_EQ(error_of(load_ksef_private_key(above, "x", cert)), "err_ksef_key_file");
  const auto zero = replace_integer(der, thousand, std::string(1, '\0'));
  EXPECT_EQ(error_of(load_ksef_private_key(zero, "x", cert)), "err_ksef_key_file");
}

TEST_F(KeyFiles, Sec1KeyWithoutItsCurveIsRefused) {
  auto cert = *load_ksef_certificate(ec.certificate_pem, kOnlineProfile);
  const auto der = convert("openssl ec -in " + ec.key_path + " -outform DER");
  std::string_view whole = der;
  auto outer = testing::next_der_element(whole);
  ASSERT_TRUE(outer.has_value());
  std::string_view content = outer->content;
  std::string without_curve;
  while (auto e = testing::next_der_element(content))
    if (e->tag != 0xa0) without_curve += e->encoding;
  EXPECT_EQ(error_of(load_ksef_private_key(testing::der_element(0x30, without_curve), std::nullopt, cert)),
            "err_ksef_key_file");
}

TEST_F(KeyFiles, CompressedCertificatePointDoesNotMatchTheExportedKey) {
  // OpenSSL keeps the point format of the key in the certificate it makes.
  const auto key_compressed = convert("openssl ec -in " + ec.key_path + " -conv_form compressed");
  const auto cert_path = dir.file("compressed.crt");
  const auto made = run_command("openssl req -x509 -key /dev/stdin -subj /CN=x -days 1 -out " + cert_path +
                                " <<'EOF'\n" + key_compressed + "EOF");
  ASSERT_EQ(made.exit_code, 0) << made.output;
  auto cert = load_ksef_certificate(testing::read_file(cert_path), kOnlineProfile);
  ASSERT_TRUE(cert.has_value());
  const auto point = testing::certificate_public_key_bytes(cert->der);
  ASSERT_FALSE(point.empty());
  if (point[0] == '\x04') GTEST_FAIL() << "OpenSSL wrote an uncompressed point; the fixture is stale";
  EXPECT_EQ(error_of(load_ksef_private_key(ec.key_pem, std::nullopt, *cert)), "err_ksef_key_mismatch");
  // The same key matches its certificate with the point uncompressed.
  EXPECT_EQ(error_of(load_ksef_private_key(ec.key_pem, std::nullopt,
                                           *load_ksef_certificate(ec.certificate_pem, kOnlineProfile))),
            "");
}

}  // namespace
}  // namespace vestrano::ksef
