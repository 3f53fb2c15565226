// The shell's own inline commands, over the real transport.
#include <gtest/gtest.h>

#include "commands/shell_commands.hpp"
#include "integration/harness.hpp"

namespace vestrano::commands {
namespace {

using nlohmann::json;

TEST(OffersSyncScopes, AnswersByPlatformAndRefusesOthers) {
  testing::TestApp app;
  auto client = app.client();
  struct Case {
    std::string platform;
    bool ok;
    json value;
  };
  const std::vector<Case> cases{
      {"allegro", true, json::array({"active", "drafts", "ended"})},
      {"ALLEGRO", true, json::array({"active", "drafts", "ended"})},
      {"erli", true, json::array()},
      {"inpost_merchant", true, json::array({"active", "pendingReview", "ended"})},
      {"shoper", false, json("err_not_available")},
      {"inpost", false, json("Nieobsługiwana platforma: inpost")},
      {"Nowy Sklep", false, json("Nieobsługiwana platforma: nowy sklep")},
  };
  for (const auto& c : cases) {
    auto answer = client->invoke("offers_sync_scopes", json{{"platform", c.platform}});
    EXPECT_EQ(answer.ok, c.ok) << c.platform;
    EXPECT_EQ(answer.value, c.value) << c.platform;
  }
  auto wrong_kind = client->invoke("offers_sync_scopes", json{{"platform", 3}});
  EXPECT_EQ(wrong_kind.value, json("invalid args `platform` for command `offers_sync_scopes`: invalid type: integer `3`, "
                                   "expected a string"));
}

TEST(CancelBrowserLogin, FiresThePendingSignalOnce) {
  testing::TestApp app;
  auto client = app.client();
  EXPECT_TRUE(client->invoke("cancel_browser_login").ok);  // nothing pending
  auto signal = std::make_shared<CancelSignal>();
  set_pending_browser_login(signal);
  auto answer = client->invoke("cancel_browser_login");
  ASSERT_TRUE(answer.ok);
  EXPECT_TRUE(answer.value.is_null());
  EXPECT_TRUE(signal->emitted());
  EXPECT_FALSE(take_pending_browser_login());
}

}  // namespace
}  // namespace vestrano::commands
