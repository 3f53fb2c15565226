// KSeF credential backups against the vendor fake and the KSeF fake: the
// list compared with the server, the save under a password (never sent), and
// the restore that connects the account again.
#include <gtest/gtest.h>

#include <thread>

#include "core/base64.hpp"
#include "core/error_codes.hpp"
#include "core/runtime.hpp"
#include "db/repository/invoices/ksef_accounts.hpp"
#include "db/sqlite.hpp"
#include "event_wait.hpp"
#include "fakes/ksef_server.hpp"
#include "fakes/vendor_server.hpp"
#include "ksef_send_support.hpp"
#include "net/http_client.hpp"
#include "orchestrators/invoices/integration.hpp"
#include "orchestrators/invoices/integration_backup.hpp"
#include "platforms/ksef/ksef_test_support.hpp"
#include "server/memory_store.hpp"
#include "support.hpp"

namespace vestrano::invoices::testing {
namespace {

using namespace std::chrono_literals;
using server::KsefBackupState;

class KsefBackups : public KsefAccountFixture {
 protected:
  void SetUp() override {
    KsefAccountFixture::SetUp();
    if (HasFatalFailure()) return;
    fakes::FakeVendorServer::User user;
    user.owner_id = 1;
    user.email = "jan@example.test";
    vendor_server_.add_user(user);
    vendor_ = std::make_unique<server::VendorContext>();
    vendor_->settings = vendor_server_.settings();
    vendor_->client = http::make_curl_client(server::vendor_http_client_options());
    vendor_->store = store_;
    auto [access, refresh] = vendor_server_.issue_session(1);
    auto saved = block_on(rt_.io(), store_->save_stored_session(std::nullopt, access, refresh, false));
    ASSERT_TRUE(saved) << saved.error().full_text();
  }
  void TearDown() override {
    if (!vendor_) return;
    // A request still in flight keeps the client's thread alive; let it end
    // while the runtime runs.
    std::weak_ptr<http::HttpClient> client = vendor_->client;
    vendor_->client.reset();
    vestrano::testing::wait_until_true([&] { return client.expired(); });
  }
  Expected<std::vector<server::KsefBackupListItem>, std::string> list() {
    auto s = services();
    return block_on(rt_.io(), list_ksef_backups(s, *vendor_, 1));
  }
  Expected<server::KsefBackupListItem, std::string> save(std::string password) {
    auto s = services();
    return block_on(rt_.io(), save_ksef_backup(s, *vendor_, 1, account_, std::move(password)));
  }
  Expected<KsefIntegration, std::string> restore(std::string nip, std::string password) {
    auto s = services();
    return block_on(rt_.io(), restore_ksef_backup(s, *vendor_, client_, 1, std::move(nip), std::move(password)));
  }

  fakes::FakeVendorServer vendor_server_;
  std::shared_ptr<vestrano::testing::MemoryStore> store_ = std::make_shared<vestrano::testing::MemoryStore>();
  std::unique_ptr<server::VendorContext> vendor_;
};

TEST_F(KsefBackups, SavedBackupIsCurrentAndRestoresTheDisconnectedAccount) {
  auto before = list();
  ASSERT_TRUE(before.has_value()) << before.error();
  ASSERT_EQ(before->size(), 1u);
  EXPECT_EQ((*before)[0].state, KsefBackupState::Missing);

  EXPECT_EQ(save("krótkie1234").error(), err::ksef_backup_password_weak);  // 11 characters
  const std::string password = "zażółćgęśląj";                            // 12 characters, 21 bytes
  auto saved = save(password);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(saved->state, KsefBackupState::Current);
  // Nothing readable reaches the server: neither the password nor the key.
  for (const auto& r : vendor_server_.requests()) {
    EXPECT_EQ(r.body.find(password), std::string::npos);
    EXPECT_EQ(r.body.find(base64::encode(key_der_)), std::string::npos);
  }
  auto after = list();
  ASSERT_TRUE(after.has_value()) << after.error();
  EXPECT_EQ((*after)[0].state, KsefBackupState::Current);
  EXPECT_EQ((*after)[0].updatedAt, saved->updatedAt);

  {
    auto c = conn();
    ASSERT_TRUE(db::invoices::disconnect_ksef_account(*c, 1, account_, "2026-01-01T00:00:00Z").has_value());
  }
  auto available = list();
  ASSERT_TRUE(available.has_value());
  ASSERT_EQ(available->size(), 1u);
  EXPECT_EQ((*available)[0].state, KsefBackupState::Available);
  EXPECT_FALSE((*available)[0].accountId.has_value());

  EXPECT_EQ(restore("5252248482", password).error(), err::ksef_nip_invalid);
  EXPECT_EQ(restore(std::string(kSendNip), password + "x").error(), err::ksef_backup_password);
  EXPECT_EQ(count("SELECT count(*) FROM ksef_credentials WHERE disconnected_at IS NULL"), 0);
  auto restored = restore("PL 525-224-84-81", password);
  ASSERT_TRUE(restored.has_value()) << restored.error();
  EXPECT_EQ(restored->id, account_);
  EXPECT_EQ(text("SELECT status || '|' || (disconnected_at IS NULL) FROM ksef_credentials"),
            "connected|1");
}

// Another seller signed in while the seller's backup was being sealed (or
// before its download left): the backup never goes into the other seller's
// account, nor is the other seller's downloaded; both are refused and
// nothing leaves under that session. Back under the seller's own session
// both work.
TEST_F(KsefBackups, ABackupIsStoredAndDownloadedOnlyUnderItsOwnSellersSession) {
  const std::string password = "zażółćgęśląj";
  const std::string path = "/ksef-backups/" + std::string(kSendNip);
  fakes::FakeVendorServer::User other;
  other.owner_id = 2;
  other.email = "anna@example.test";
  vendor_server_.add_user(other);
  const auto sign_in = [&](std::int32_t owner) {
    auto [access, refresh] = vendor_server_.issue_session(owner);
    auto saved = block_on(rt_.io(), store_->save_stored_session(std::nullopt, access, refresh, false));
    ASSERT_TRUE(saved) << saved.error().full_text();
  };
  sign_in(2);
  auto saved = save(password);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error(), err::request_rejected);
  EXPECT_EQ(vendor_server_.count("PUT " + path), 0);
  auto restored = restore(std::string(kSendNip), password);
  ASSERT_FALSE(restored.has_value());
  EXPECT_EQ(restored.error(), err::request_rejected);
  EXPECT_EQ(vendor_server_.count("POST " + path + "/download"), 0);

  sign_in(1);
  auto own = save(password);
  ASSERT_TRUE(own.has_value()) << own.error();
  EXPECT_EQ(own->state, KsefBackupState::Current);
  EXPECT_EQ(vendor_server_.count("PUT " + path), 1);
  auto back = restore(std::string(kSendNip), password);
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(back->id, account_);
}

}  // namespace
}  // namespace vestrano::invoices::testing
