// The removal of a disconnected integration's offers against a real database:
// the job's own reading of the signed-in owner, the offers that go and those
// that stay, and a job that outlives its wait.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include <boost/asio/post.hpp>
#include <fmt/format.h>

#include "core/runtime.hpp"
#include "db/pool.hpp"
#include "db/sqlite.hpp"
#include "orchestrators/offers/offer_images.hpp"
#include "support.hpp"

namespace vestrano::offers {
namespace {

class IntegrationOfferRemoval : public ::testing::Test {
 protected:
  // One blocking thread: work queued after the removal job runs once it ended.
  IntegrationOfferRemoval() : rt_(1, 1) {
    rt_.start();
    db_ = *db::open_database_pool((dir_.path() / "vestrano.sqlite3").string());
    exec("INSERT INTO vestrano_accounts (id) VALUES (7), (8);"
         "INSERT INTO app_settings (key, value) VALUES ('srv_owner_id', '7');"
         "INSERT INTO accounts (id, owner_id, integration_id, platform, account) VALUES "
         "(1, 7, 41, 'allegro', 'a'), (2, 7, 42, 'erli', 'b');"
         "INSERT INTO offers (owner_id, account_id, external_id, title, sku, status, price_minor, quantity) VALUES "
         "(7, 1, 'a1', 'Kubek', '', 'active', 100, 1), (7, 1, 'a2', 'Talerz', '', 'active', 100, 1), "
         "(7, 2, 'b1', 'Miska', '', 'active', 100, 1);"
         "INSERT INTO integration_disconnect_cleanups (owner_id, integration_id, mark_rows, remove_offers) "
         "VALUES (7, 41, 0, 1)");
    for (auto id : {1, 3}) {
      std::filesystem::create_directories(images_ / std::to_string(id));
      std::ofstream(images_ / std::to_string(id) / "0.jpg") << "jpg";
    }
  }
  ~IntegrationOfferRemoval() override { rt_.stop(); }

  void exec(std::string_view sql) {
    auto c = db::get_pooled_connection(db_);
    db::testing::exec(**c, sql);
  }
  std::string offers_left() {
    auto c = db::get_pooled_connection(db_);
    return db::testing::text_scalar(**c, "SELECT group_concat(external_id, ',') FROM offers");
  }
  std::int64_t kept_cleanups() {
    auto c = db::get_pooled_connection(db_);
    return db::testing::scalar(**c, "SELECT count(*) FROM integration_disconnect_cleanups");
  }
  Result<std::int32_t> remove(std::int32_t owner, std::chrono::nanoseconds limit = std::chrono::seconds(20)) {
    return block_on(rt_.io(), remove_integration_offers(db_, rt_, images_, owner, 41, limit));
  }

  db::testing::TempDir dir_;
  std::filesystem::path images_ = dir_.path() / "offer-images";
  db::Db db_;
  Runtime rt_;
};

TEST_F(IntegrationOfferRemoval, TheJobReadsTheSignedInOwnerItself) {
  struct Case {
    const char* name;
    const char* session;  // the stored owner, none when empty
  };
  const Case cases[] = {{"signed out", ""}, {"another owner signed in", "8"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM app_settings WHERE key = 'srv_owner_id'");
    if (*c.session) exec(fmt::format("INSERT INTO app_settings (key, value) VALUES ('srv_owner_id', '{}')", c.session));
    auto removed = remove(7);
    ASSERT_FALSE(removed.has_value());
    EXPECT_EQ(removed.error().text(), "err_server_unauthorized");
    EXPECT_EQ(offers_left(), "a1,a2,b1");
    EXPECT_EQ(kept_cleanups(), 1);
  }
}

TEST_F(IntegrationOfferRemoval, TheIntegrationsOffersAndFoldersGoAndTheStepIsSettled) {
  auto removed = remove(7);
  ASSERT_TRUE(removed.has_value()) << removed.error().full_text();
  EXPECT_EQ(*removed, 7);
  EXPECT_EQ(offers_left(), "b1");
  EXPECT_TRUE(std::filesystem::exists(images_ / "3" / "0.jpg"));  // another account's offer keeps its folder
  EXPECT_EQ(kept_cleanups(), 0);
}

TEST_F(IntegrationOfferRemoval, AJobThatOutlivesItsWaitAnswersTimeoutAndLeavesItsStepKept) {
  db::testing::CapturedLines lines;
  // The one blocking thread is held, so the job cannot start within its wait.
  std::promise<void> release;
  std::shared_future<void> held = release.get_future().share();
  boost::asio::post(rt_.blocking(), [held] { held.wait(); });
  auto removed = remove(7, std::chrono::milliseconds(50));
  // Read while the thread is still held: once the job runs, its refused
  // commit writes a line of its own.
  const auto answered_lines = lines.take();
  release.set_value();
  ASSERT_FALSE(removed.has_value());
  EXPECT_EQ(removed.error().text(), "err_local_timeout");
  EXPECT_EQ(answered_lines, std::vector<std::string>{"[db] integrations/remove-offers/timeout: przekroczono 0.05s"});
  // Queued behind the job on the one blocking thread: runs once it ended.
  // The job's writes never take effect after its command answered a
  // time-out: nothing is removed, and the step stays kept for the next
  // refresh, which finishes it.
  block_on(rt_.io(), run_blocking(rt_.blocking(), [] { return 0; }));
  EXPECT_EQ(offers_left(), "a1,a2,b1");
  EXPECT_TRUE(std::filesystem::exists(images_ / "1" / "0.jpg"));
  EXPECT_EQ(kept_cleanups(), 1);
  auto again = remove(7);
  ASSERT_TRUE(again.has_value()) << again.error().full_text();
  EXPECT_EQ(offers_left(), "b1");
  EXPECT_EQ(kept_cleanups(), 0);
}

}  // namespace
}  // namespace vestrano::offers
