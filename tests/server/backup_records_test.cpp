/*
 * Checks the functions behind the server's backup and image records on hand-made input, with no
 * fixture or running server. The backup tests go from a certificate's fingerprint to the list
 * merged out of local accounts and server entries, then to strict decoding of an envelope. The
 * remaining tests cover JSON reading, the checks on ids and tokens, and how an image reply or a
 * delete status is judged.
 */
#include <gtest/gtest.h>

#include "core/error_codes.hpp"
#include "server/backups/backup_records.hpp"

namespace vestrano::server {
namespace {
using Value = nlohmann::json;

TEST(KsefBackups, FingerprintAndList) {
  auto plain = ksef_backup_fingerprint("CERT", std::nullopt);
  auto with_offline = ksef_backup_fingerprint("CERT", std::string("OFF"));
  EXPECT_EQ(plain.size(), 64u);
  EXPECT_NE(plain, with_offline);
  EXPECT_EQ(plain, ksef_backup_fingerprint("CERT", std::nullopt));

  std::vector<LocalKsefAccount> local = {{1, "111", "CERT", std::nullopt}, {2, "222", "OTHER", std::nullopt},
                                         {3, "333", "X", std::nullopt}};
  ServerKsefBackups server;
  // Local 111 holds CERT, so the same fingerprint is Current; 222 holds OTHER, so it is Outdated;
  // 333 has no entry and is Missing. The other entries follow in server order without an account:
  // 444 twice, since duplicates are kept, and "111 " with its space, since numbers are compared
  // untrimmed. That makes 3 + 3 = 6.
  server.backups = {{"111", plain, "t1"}, {"222", plain, "t2"}, {"444", "f", "t4"}, {"444", "g", "t5"}, {"111 ", "f", "t6"}};
  auto list = merge_ksef_backup_list(local, server);
  ASSERT_EQ(list.size(), 6u);
  EXPECT_EQ(list[0].state, KsefBackupState::Current);
  EXPECT_EQ(list[1].state, KsefBackupState::Outdated);
  EXPECT_EQ(list[2].state, KsefBackupState::Missing);
  EXPECT_FALSE(list[2].updatedAt);
  EXPECT_EQ(list[3].state, KsefBackupState::Available);
  EXPECT_FALSE(list[3].accountId);
  EXPECT_EQ(list[4].updatedAt, "t5");
  EXPECT_EQ(list[5].nip, "111 ");
  EXPECT_EQ(vestrano::json::write_text(list[2]), R"({"nip":"333","accountId":3,"state":"MISSING","updatedAt":null})");
}

TEST(KsefBackups, EnvelopeDecoding) {
  ServerKsefBackupEnvelope e{1, 600000, "AAAA", "AAAA", "AAAA", "f"};
  EXPECT_TRUE(decode_ksef_backup_envelope(e));
  e.version = 2;
  EXPECT_FALSE(decode_ksef_backup_envelope(e));
  e.version = 1;
  e.salt = "AAA";
  EXPECT_FALSE(decode_ksef_backup_envelope(e));
  // The B stands for 000001, and one byte needs only its first two bits, so the four left over are
  // not zero. Such non-canonical base64 is refused.
  EXPECT_EQ(decode_ksef_backup_base64("AB==").error().text(), err::ksef_backup_invalid);
  EXPECT_FALSE(vestrano::json::read<ServerKsefBackups>(R"({"backups":[{"nip":"1","fingerprint":"f"}]})").has_value());
}

TEST(ServerBackupRecords, ReadingAndChecks) {
  auto backup = vestrano::json::read<ServerBackup>(R"({"id":"x","fileName":"f","size":5,"createdAt":"c"})");
  ASSERT_TRUE(backup);
  EXPECT_EQ(vestrano::json::write_text(*backup), R"({"id":"x","name":null,"fileName":"f","size":5,"createdAt":"c"})");
  EXPECT_FALSE(vestrano::json::read<ServerBackup>(R"({"id":"x","fileName":"f","size":-1,"createdAt":"c"})"));
  EXPECT_TRUE(is_acceptable_backup_id("0123abcd-0123-ABCD-0123-0123456789ab"));
  EXPECT_FALSE(is_acceptable_backup_id("0123abcd-0123-ABCD-0123-0123456789ag"));
  EXPECT_TRUE(is_acceptable_download_token(std::string(42, 'a') + "_"));
  EXPECT_FALSE(is_acceptable_download_token(std::string(42, 'a') + "."));
  EXPECT_TRUE(is_acceptable_image_id("abc-1"));
  EXPECT_FALSE(is_acceptable_image_id("../x"));
}

TEST(StoredImages, ReplyAndRelease) {
  auto image = read_stored_image_reply({{"id", 42}, {"url", "  https://img.test/a.jpg "}});
  ASSERT_TRUE(image);
  EXPECT_EQ(image->id, "42");
  EXPECT_EQ(image->url, "https://img.test/a.jpg");
  EXPECT_FALSE(read_stored_image_reply({{"id", ""}, {"url", "u"}}));
  // A 404 passes like a 204: the image is gone either way.
  EXPECT_TRUE(check_image_delete_status(404, Value::object()));
  EXPECT_TRUE(check_image_delete_status(204, Value::object()));
  EXPECT_EQ(check_image_delete_status(401, Value::object()).error().text(), err::request_rejected);
  EXPECT_EQ(check_image_delete_status(400, {{"code", "image_quota_exceeded"}}).error().text(), err::image_quota_exceeded);
}

}  // namespace
}  // namespace vestrano::server
