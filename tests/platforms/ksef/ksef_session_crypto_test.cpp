// The session key: the choice of the tax authority certificate, the RSA-OAEP
// wrap (OpenSSL's command line unwraps it) and AES-256-CBC invoice encryption.
#include <gtest/gtest.h>

#include "core/hex.hpp"
#include "platforms/ksef/crypto/primitives.hpp"
#include "platforms/ksef/crypto/session_crypto.hpp"
#include "platforms/ksef/ksef_test_support.hpp"

namespace vestrano::ksef {
namespace {

using testing::error_of;

using namespace std::chrono;
using Usage = KsefPublicKeyCertificateUsage;

// The text "-" is no date, so the certificate choice can pass these tests only by using the time
// value.
KsefDateTime at(sys_days day) { return KsefDateTime{UtcTime(day), "-"}; }

// The folder is declared first because members are built in order and both key pairs are written
// into it; it is also destroyed last. GoogleTest builds a new fixture for each test, so the keys
// are generated anew every time.
struct SessionKeys : ::testing::Test {
  testing::TempFolder dir;
  testing::SellerCredentials mf = testing::make_seller_credentials(dir, "mf", testing::KeyKind::Rsa);
  testing::SellerCredentials other = testing::make_seller_credentials(dir, "other", testing::KeyKind::Rsa);

  // Puts the same id into both id fields, so the publicKeyId in the result tells which certificate
  // was chosen.
  KsefPublicKeyCertificate certificate(const testing::SellerCredentials& c, std::string id, sys_days from,
                                       sys_days to, std::vector<Usage> usage) {
    KsefPublicKeyCertificate out;
    out.certificate.bytes = load_ksef_certificate(c.certificate_pem, kOnlineProfile)->der;
    out.certificateId.bytes = id;
    out.publicKeyId.bytes = id;
    out.validFrom = at(from);
    out.validTo = at(to);
    out.usage = std::move(usage);
    return out;
  }
};

TEST_F(SessionKeys, WrappedKeyIsUnwrappedByOpenSsl) {
  auto key = generate_ksef_session_key();
  ASSERT_TRUE(key.has_value());
  // AES-256 takes a 32-byte key, and the CBC vector is one 16-byte block.
  EXPECT_EQ(key->key.size(), 32u);
  EXPECT_EQ(key->iv.size(), 16u);
  const auto now = UtcTime(sys_days(2026y / 6 / 1));
  auto info = wrap_ksef_session_key(
      *key, {certificate(mf, "mf", sys_days(2025y / 1 / 1), sys_days(2027y / 1 / 1), {Usage::SymmetricKeyEncryption})},
      now);
  ASSERT_TRUE(info.has_value());
  // RSA output is as long as the modulus: a 2048-bit key gives 256 bytes, however short the
  // wrapped key is.
  EXPECT_EQ(info->encryptedSymmetricKey.bytes.size(), 256u);
  // The vector is sent as it is; only the key is encrypted.
  EXPECT_EQ(info->initializationVector.bytes, key->iv);
  EXPECT_EQ(info->publicKeyId.value().bytes, "mf");
  testing::write_file(dir.file("wrapped"), info->encryptedSymmetricKey.bytes);
  // The OAEP digest and the MGF1 digest must both be SHA-256, as in the wrapping, or openssl
  // cannot recover the key.
  const auto r = testing::run_command("openssl pkeyutl -decrypt -inkey " + mf.key_path + " -in " + dir.file("wrapped") +
                                      " -pkeyopt rsa_padding_mode:oaep -pkeyopt rsa_oaep_md:sha256"
                                      " -pkeyopt rsa_mgf1_md:sha256 -out " + dir.file("unwrapped"));
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(testing::read_file(dir.file("unwrapped")), key->key);
}

TEST_F(SessionKeys, CertificateChoice) {
  const KsefSessionKey key{std::string(32, 'k'), std::string(16, 'i')};
  const auto now = UtcTime(sys_days(2026y / 6 / 1));
  // d2026 is the same instant as now, which lets the cases test both ends of the validity period
  // exactly.
  const auto d2025 = sys_days(2025y / 1 / 1), d2026 = sys_days(2026y / 6 / 1), d2027 = sys_days(2027y / 1 / 1);
  const std::vector<Usage> sym{Usage::SymmetricKeyEncryption};
  // An empty "want" means that no certificate may be usable and the wrap must fail.
  struct Case {
    const char* name;
    std::vector<KsefPublicKeyCertificate> list;
    std::optional<std::string> want;
  };
  // A certificate is valid from validFrom, inclusive, up to validTo, exclusive. In the first case
  // the winner stands first in the list, so a rule that simply took the last entry would fail;
  // list order decides only when the validFrom times are equal.
  const Case cases[] = {
      {"latest validFrom wins",
       {certificate(mf, "b", d2026, d2027, sym), certificate(other, "a", d2025, d2027, sym)}, "b"},
      {"tie: later in the list", {certificate(mf, "a", d2025, d2027, sym), certificate(other, "b", d2025, d2027, sym)},
       "b"},
      {"validFrom equal to now is usable", {certificate(mf, "a", d2026, d2027, sym)}, "a"},
      {"validTo equal to now is not", {certificate(mf, "a", d2025, d2026, sym)}, std::nullopt},
      {"token encryption only", {certificate(mf, "a", d2025, d2027, {Usage::KsefTokenEncryption})}, std::nullopt},
      {"empty list", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto info = wrap_ksef_session_key(key, c.list, now);
    if (c.want) {
      ASSERT_TRUE(info.has_value());
      EXPECT_EQ(info->publicKeyId.value().bytes, *c.want);
    } else {
      EXPECT_EQ(error_of(info), "err_server_generic");
    }
  }
}

TEST(InvoiceEncryption, SizesHashesAndRoundTrip) {
  const KsefSessionKey key{std::string(32, '\x01'), std::string(16, '\x02')};
  testing::TempFolder dir;
  // The sizes cover the empty invoice, one byte short of a block, exactly one and two blocks, and
  // a longer text that ends inside a block.
  for (std::size_t size : {0u, 15u, 16u, 32u, 1000u}) {
    SCOPED_TRACE(size);
    const std::string xml(size, 'x');
    auto sent = encrypt_ksef_invoice_payload(key, xml);
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->invoiceSize, static_cast<std::int64_t>(size));
    // The padding always adds 1 to 16 bytes, so a full block grows by a whole one: 0 gives 16, 15
    // gives 16, 16 gives 32 and 1000 gives 992 + 16 = 1008. The size also shows that the vector is
    // not put in front of the ciphertext.
    EXPECT_EQ(sent->encryptedInvoiceSize, static_cast<std::int64_t>(size / 16 * 16 + 16));
    EXPECT_EQ(sent->invoiceHash.bytes, sha256(xml));
    // The second hash covers the encrypted bytes, not the invoice.
    EXPECT_EQ(sent->encryptedInvoiceHash.bytes, sha256(sent->encryptedInvoiceContent.bytes));
    testing::write_file(dir.file("enc"), sent->encryptedInvoiceContent.bytes);
    // openssl enc checks and removes the padding itself, so wrong padding normally shows as a
    // failed exit code and a wrong key or vector as a different text.
    const auto r = testing::run_command("openssl enc -d -aes-256-cbc -K " + to_hex(key.key) + " -iv " +
                                        to_hex(key.iv) + " -in " + dir.file("enc") + " -out " + dir.file("dec"));
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(testing::read_file(dir.file("dec")), xml);
  }
}

TEST(Pbkdf2, PublishedVectors) {
  struct Case {
    PrfHash hash;
    std::string password, salt;
    std::uint64_t iterations;
    std::size_t length;
    std::string hex;
  };
  // The vector with NUL bytes gives its lengths explicitly, or the password would end after
  // "pass". A length of 16 cuts a 20-byte SHA-1 block short, and 64 needs two SHA-256 blocks, so
  // both truncation and joining are covered.
  const Case cases[] = {
      // RFC 6070 (HMAC-SHA1)
      {PrfHash::Sha1, "password", "salt", 1, 20, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
      {PrfHash::Sha1, "password", "salt", 2, 20, "ea600e44311f192490414fa62d3027f05da0c066"},
      {PrfHash::Sha1, "password", "salt", 4096, 20, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
      {PrfHash::Sha1, std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, 16,
       "56fa6aa75548099dcc37d7f03425e0c3"},
      // RFC 7914 (HMAC-SHA256)
      {PrfHash::Sha256, "passwd", "salt", 1, 64,
       "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
       "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hex);
    auto key = pbkdf2(c.hash, c.password, c.salt, c.iterations, c.length);
    ASSERT_TRUE(key.has_value());
    // Comparing as hex keeps a failure readable, since the derived key is raw bytes.
    EXPECT_EQ(to_hex(*key), c.hex);
  }
}

}  // namespace
}  // namespace vestrano::ksef
