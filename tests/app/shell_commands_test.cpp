// The shell's own inline commands, over the real transport.
#include <gtest/gtest.h>

#include "commands/shell_commands.hpp"
#include "commands/run_states.hpp"
#include "integration/harness.hpp"

namespace vestrano::commands {
namespace {

using Json = nlohmann::json;

TEST(OffersSyncScopes, AnswersByPlatformAndRefusesOthers) {
  testing::TestApp app;
  auto client = app.client();
  struct Case {
    std::string platform;
    bool ok;
    Json value;
  };
  const std::vector<Case> cases{
      {"allegro", true, Json::array({"active", "drafts", "ended"})},
      {"ALLEGRO", true, Json::array({"active", "drafts", "ended"})},
      {"erli", true, Json::array()},
      {"inpost_merchant", true, Json::array({"active", "pendingReview", "ended"})},
      {"shoper", false, Json("err_not_available")},
      {"Amazon", false, Json("err_not_available")},
      {"ŁÓDŹ", false, Json("err_not_available")},
      {"inpost", false, Json("err_not_available")},
      {"Nowy Sklep", false, Json("err_not_available")},
  };
  for (const auto& c : cases) {
    auto answer = client->invoke("offers_sync_scopes", Json{{"platform", c.platform}});
    EXPECT_EQ(answer.ok, c.ok) << c.platform;
    EXPECT_EQ(answer.value, c.value) << c.platform;
  }
  auto wrong_kind = client->invoke("offers_sync_scopes", Json{{"platform", 3}});
  EXPECT_EQ(wrong_kind.value, Json("invalid args `platform` for command `offers_sync_scopes`: invalid type: integer `3`, "
                                   "expected a string"));
}

TEST(ConnectablePlatforms, MarketplacesThenCouriersThenKsef) {
  testing::TestApp app;
  auto client = app.client();
  auto answer = client->invoke("list_connectable_platforms");
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, Json::array({"allegro", "erli", "inpost_merchant", "inpost", "ksef"}));
}

TEST(CancelBrowserLogin, AnswersNullWithoutAPendingSignIn) {
  testing::TestApp app;
  auto client = app.client();
  auto answer = client->invoke("cancel_browser_login", Json{{"ignored", 1}});
  ASSERT_TRUE(answer.ok);
  EXPECT_TRUE(answer.value.is_null());
}

TEST(SessionCommands, AnswerFromTheStoredSession) {
  testing::TestApp app;
  auto client = app.client();
  EXPECT_EQ(client->invoke("get_current_user").value, Json(nullptr));
  EXPECT_EQ(client->invoke("server_is_logged_in").value, Json(false));
  auto status = client->invoke("offers_sync_status");
  EXPECT_FALSE(status.ok);
  EXPECT_EQ(status.value, Json("err_server_unauthorized"));
  EXPECT_EQ(client->invoke("offers_bulk_edit_cancel").value, Json("err_server_unauthorized"));

  // An owner id without a refresh token is no signed-in user.
  app.sign_in_owner("7");
  EXPECT_EQ(client->invoke("get_current_user").value, Json(nullptr));
  auto running = client->invoke("offers_sync_status");
  ASSERT_TRUE(running.ok);
  EXPECT_EQ(running.value.dump(), R"({"mode":null,"progress":null,"running":false})");
  ASSERT_TRUE(try_begin_offers_sync(7, "urls"));
  store_offers_sync_progress(7, {2, 5, std::nullopt, "offers.syncProgress.status.saving"});
  auto own_run = client->invoke("offers_sync_status");
  end_offers_sync_run();
  EXPECT_EQ(own_run.value, Json::parse(R"({"running":true,"mode":"urls",
      "progress":{"current":2,"total":5,"statusKey":"offers.syncProgress.status.saving"}})"));
  auto cancel = client->invoke("offers_bulk_edit_cancel");
  ASSERT_TRUE(cancel.ok);
  EXPECT_TRUE(cancel.value.is_null());
}

}  // namespace
}  // namespace vestrano::commands
