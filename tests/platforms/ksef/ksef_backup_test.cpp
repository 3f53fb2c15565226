// The credentials backup: the plaintext record, sealing and opening, and the
// bounds on what an envelope from the server may ask for.
#include <gtest/gtest.h>

#include "platforms/ksef/crypto/credentials_backup.hpp"
#include "platforms/ksef/ksef_test_support.hpp"

namespace vestrano::ksef {
namespace {

using testing::error_of;

// Opening needs both the password and the NIP used for sealing. One changed digit in either gives
// the same error, so the caller cannot tell which was wrong.
TEST(BackupSeal, OpensOnlyWithThePasswordAndTheNip) {
  const std::string plaintext = R"({"nip":"5265877635","certificate":"AA==","privateKey":"AQ==","offline":null})";
  auto sealed = encrypt_credentials_backup("hasło-kopii-123", "5265877635", plaintext);
  ASSERT_TRUE(sealed.has_value());
  EXPECT_EQ(sealed->iterations, 600000u);
  EXPECT_EQ(sealed->salt.size(), 16u);
  EXPECT_EQ(sealed->nonce.size(), 12u);
  // The ciphertext is 16 bytes longer than the plaintext because it carries the authentication
  // tag.
  EXPECT_EQ(sealed->ciphertext.size(), plaintext.size() + 16);
  EXPECT_EQ(decrypt_credentials_backup("hasło-kopii-123", "5265877635", *sealed).value_or(""), plaintext);
  EXPECT_EQ(error_of(decrypt_credentials_backup("hasło-kopii-124", "5265877635", *sealed)), "err_ksef_backup_password");
  EXPECT_EQ(error_of(decrypt_credentials_backup("hasło-kopii-123", "5265877636", *sealed)), "err_ksef_backup_password");
  // Sealing the same text again must give a new salt and nonce, and with them a different
  // ciphertext.
  auto again = encrypt_credentials_backup("hasło-kopii-123", "5265877635", plaintext);
  ASSERT_TRUE(again.has_value());
  EXPECT_NE(again->salt, sealed->salt);
  EXPECT_NE(again->nonce, sealed->nonce);
  EXPECT_NE(again->ciphertext, sealed->ciphertext);
}

TEST(BackupSeal, EnvelopeParametersAreCheckedBeforeAnyDerivation) {
  // The lengths are well formed: the 17 bytes are one byte of content and a 16-byte tag. The bytes
  // themselves were never sealed, so even this envelope fails, with the password error.
  const SealedBackup good{std::string(16, 's'), std::string(12, 'n'), std::string(17, 'c'), 1};
  struct Case {
    const char* name;
    SealedBackup sealed;
    std::string want;
  };
  // Changes a copy, so every case differs from the good envelope in one field only.
  auto with = [&](auto change) {
    SealedBackup s = good;
    change(s);
    return s;
  };
  // A bad iteration count has its own error, and it must be refused before the derivation starts:
  // 4294967295 rounds would stall the test. Wrong lengths give the same error as a wrong key.
  const Case cases[] = {
      {"no iterations", with([](SealedBackup& s) { s.iterations = 0; }), "err_ksef_backup_invalid"},
      {"above ten million", with([](SealedBackup& s) { s.iterations = 10'000'001; }), "err_ksef_backup_invalid"},
      {"largest 32-bit count", with([](SealedBackup& s) { s.iterations = 4'294'967'295u; }), "err_ksef_backup_invalid"},
      {"short salt", with([](SealedBackup& s) { s.salt.pop_back(); }), "err_ksef_backup_password"},
      {"long nonce", with([](SealedBackup& s) { s.nonce += 'x'; }), "err_ksef_backup_password"},
      {"tag only", with([](SealedBackup& s) { s.ciphertext.resize(16); }), "err_ksef_backup_password"},
      {"wrong key", good, "err_ksef_backup_password"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of(decrypt_credentials_backup("x", "1", c.sealed)), c.want);
  }
}

// The limit is 12 characters. A count of bytes would wrongly accept the last password, whose six
// Polish letters take two bytes each in UTF-8.
TEST(BackupPassword, CountsUnicodeCharactersNotBytes) {
  EXPECT_FALSE(is_backup_password_strong("12345678901"));
  EXPECT_TRUE(is_backup_password_strong("123456789012"));
  EXPECT_TRUE(is_backup_password_strong("ąęśćżźńółĄĘŚ"));  // 12 characters, 24 bytes
  EXPECT_FALSE(is_backup_password_strong("ąęśćżź"));       // 6 characters, 12 bytes
}

TEST(BackupContentsRecord, WrittenInOrderAndReadStrictly) {
  BackupContents c{"5265877635", "Q0VSVA==", "S0VZ", std::nullopt};
  // A missing offline pair is written as an explicit null, though the reader also accepts a record
  // without that key.
  EXPECT_EQ(write_backup_contents(c),
            R"({"nip":"5265877635","certificate":"Q0VSVA==","privateKey":"S0VZ","offline":null})");
  c.offline = OfflineContents{"T0M=", "T0s="};
  EXPECT_EQ(write_backup_contents(c), R"({"nip":"5265877635","certificate":"Q0VSVA==","privateKey":"S0VZ",)"
                                      R"("offline":{"certificate":"T0M=","privateKey":"T0s="}})");
  struct Case {
    const char* text;
    bool reads;
  };
  // Member order is free, unknown members are skipped and trailing spaces are allowed. Other
  // trailing text, a repeated key or a missing member fails the read, and an offline pair must be
  // complete when it is given.
  const Case cases[] = {
      {R"({"nip":"1","certificate":"A","privateKey":"B"})", true},
      {R"({"privateKey":"B","nip":"1","certificate":"A","extra":[1]})", true},
      {R"({"nip":"1","certificate":"A","privateKey":"B"}  )", true},
      {R"({"nip":"1","certificate":"A","privateKey":"B"} x)", false},
      {R"({"nip":"1","certificate":"A"})", false},
      {R"({"nip":"1","nip":"2","certificate":"A","privateKey":"B"})", false},
      {R"({"nip":"1","certificate":"A","privateKey":"B","offline":{"certificate":"C"}})", false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    EXPECT_EQ(read_backup_contents(k.text).has_value(), k.reads);
  }
}

}  // namespace
}  // namespace vestrano::ksef
