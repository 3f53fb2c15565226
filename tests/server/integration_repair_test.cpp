// "Połącz ponownie" on a broken integration, against the fake vendor server
// and its answers refused, lost or held, for key connects and for the
// browser sign-in of an OAuth platform. The seller has two vendor accounts
// of one name at the platform; what the vendor received is counted at the fake.
#include "server/integration_repair_fixture.hpp"

namespace vestrano::testing {
namespace {

// The matrix: the broken integration in each listed state, its removal
// answered, refused, lost or held, for a key and for the browser sign-in.
// The repair leaves one working integration of the account, in the account's
// row here (its id, cursors and disconnection cleared), and never touches the
// other account of the same name. A refusal leaves the account as it was and
// says so; pressing again then repairs.
TEST_F(IntegrationRepair, RepairReplacesThePressedIntegrationWhateverTheVendorAnswers) {
  int n = 0;
  for (bool oauth : {false, true})
    for (const char* status : {"error", "expired", "disconnected"})
      for (Fault fault : kFaults) {
        // A broken integration that is not listed gets no removal to fail.
        if (std::string_view(status) == "disconnected" && fault != Fault::None) continue;
        SCOPED_TRACE(fmt::format("{} / {} / removal {}", oauth ? "browser sign-in" : "key", status, fault_name(fault)));
        const std::string a = fmt::format("a-{}", ++n), b = fmt::format("b-{}", n);
        const std::string name = fmt::format("Magazyn {}", n);
        const auto broken = server.add_integration(7, platform(oauth), name, "connected", "konto-" + a);
        const auto other = server.add_integration(7, platform(oauth), name, "connected", "konto-" + b);
        (void)listed();
        const std::string row = scalar(fmt::format("SELECT id FROM accounts WHERE integration_id = {}", broken));
        ASSERT_NE(row, "");
        exec(fmt::format("UPDATE accounts SET returns_sync_cursor = 'kursor-{}' WHERE id = {}", n, row));
        server.set_integration_status(broken, status);
        (void)listed();

        const std::string removal = fmt::format("POST /integrations/{}/disconnect", broken);
        const int creates = server.count(create_path(oauth));
        apply(fault, removal);
        auto repaired = connect(oauth, a, broken);
        server.set_delay(removal, std::chrono::milliseconds(0));
        EXPECT_EQ(server.count(create_path(oauth)), creates + 1);
        // A sign-in's new integration is not the program's to take back: the
        // broken one's removal is sent again at once instead.
        const bool resent = oauth && fault == Fault::Refused;
        EXPECT_EQ(server.count(removal), std::string_view(status) == "disconnected" ? 0 : resent ? 2 : 1);
        if (fault == Fault::Refused && !oauth) {
          // Refused: the new integration went again, the broken one stands.
          if (!oauth) {
            ASSERT_FALSE(repaired);
            EXPECT_EQ(repaired.error().text(),
                      fmt::format(R"(err_integration_repair_incomplete:{{"account":"{}","left":"old","platform":"{}"}})",
                                  name, platform(oauth)));
          }
          EXPECT_EQ(of_account("konto-" + a), (std::vector<std::int64_t>{broken}));
          repaired = connect(oauth, a, broken);
          EXPECT_EQ(server.count(removal), 2);
        }
        ASSERT_TRUE(repaired) << repaired.error().full_text();
        const auto now = of_account("konto-" + a);
        ASSERT_EQ(now.size(), 1u);
        EXPECT_NE(now[0], broken);
        const auto list = listed();
        auto found = std::find_if(list.begin(), list.end(), [&](const auto& item) { return item.id == now[0]; });
        ASSERT_NE(found, list.end());
        EXPECT_EQ(found->status, "CONNECTED");
        // The other account of that name is as it was, and got no request.
        EXPECT_EQ(of_account("konto-" + b), (std::vector<std::int64_t>{other}));
        EXPECT_EQ(server.count(fmt::format("POST /integrations/{}/disconnect", other)), 0);
        EXPECT_EQ(scalar(fmt::format("SELECT integration_id || '/' || (disconnected_at IS NULL) || '/' || "
                                     "returns_sync_cursor FROM accounts WHERE id = {}",
                                     row)),
                  fmt::format("{}/1/kursor-{}", now[0], n));
      }
}

// The create's own answer lost or held: the list read again tells the
// integration it made, which the repair then uses. It is sent once.
TEST_F(IntegrationRepair, ALostConnectAnswerIsSettledByTheListAndNeverSentAgain) {
  int n = 0;
  for (Fault fault : {Fault::Lost, Fault::Held}) {
    SCOPED_TRACE(fault_name(fault));
    const std::string a = fmt::format("a-{}", ++n);
    const auto broken = server.add_integration(7, "dhl-ecommerce", fmt::format("Magazyn {}", n), "error", "konto-" + a);
    (void)listed();
    const std::string row = scalar(fmt::format("SELECT id FROM accounts WHERE integration_id = {}", broken));
    const int creates = server.count("POST /integrations/dhl-ecommerce/connect");
    apply(fault, "POST /integrations/dhl-ecommerce/connect");
    auto repaired = connect(false, a, broken);
    server.set_delay("POST /integrations/dhl-ecommerce/connect", std::chrono::milliseconds(0));
    ASSERT_TRUE(repaired) << repaired.error().full_text();
    EXPECT_EQ(server.count("POST /integrations/dhl-ecommerce/connect"), creates + 1);
    const auto now = of_account("konto-" + a);
    ASSERT_EQ(now.size(), 1u);
    EXPECT_NE(now[0], broken);
    EXPECT_EQ(scalar(fmt::format("SELECT integration_id FROM accounts WHERE id = {}", row)), std::to_string(now[0]));
  }
  // A create refused outright made nothing: nothing is undone, and the broken
  // one stays for the next press.
  const auto broken = server.add_integration(7, "dhl-ecommerce", "Magazyn x", "error", "konto-a-x");
  (void)listed();
  server.script("POST /integrations/dhl-ecommerce/connect", {503});
  auto refused = connect(false, "a-x", broken);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), err::server_unavailable);
  EXPECT_EQ(of_account("konto-a-x"), (std::vector<std::int64_t>{broken}));
  EXPECT_EQ(server.count(fmt::format("POST /integrations/{}/disconnect", broken)), 0);
}

// The vendor refuses the broken one's removal and then, twice, the
// withdrawal of the new one: both stand at the vendor, and the answer says
// so. The list shows the account once meanwhile, the next list sends the
// withdrawal again, and the next press repairs, leaving one integration.
TEST_F(IntegrationRepair, AWithdrawalTheVendorRefusesIsSentAgainByTheNextList) {
  const auto broken = server.add_integration(7, "dhl-ecommerce", "Magazyn k", "error", "konto-a-k");
  (void)listed();
  const std::string row = scalar(fmt::format("SELECT id FROM accounts WHERE integration_id = {}", broken));
  server.script(fmt::format("POST /integrations/{}/disconnect", broken), {500});
  // The withdrawal goes to the integration made next: its id is the fake's next one.
  const auto next = server.add_integration(99, "x", "x");
  const std::string withdrawal = fmt::format("POST /integrations/{}/disconnect", next + 1);
  server.script(withdrawal, {503, 503, 503});
  auto first = connect(false, "a-k", broken);
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().text(),
            R"(err_integration_repair_incomplete:{"account":"Magazyn k","left":"both","platform":"dhl-ecommerce"})");
  EXPECT_EQ(server.count(withdrawal), 2);
  ASSERT_EQ(of_account("konto-a-k"), (std::vector<std::int64_t>{broken, next + 1}));
  // Refused once more at the next list, which shows the account once.
  std::vector<std::int64_t> shown;
  for (const auto& item : listed()) shown.push_back(item.id);
  EXPECT_EQ(shown, (std::vector<std::int64_t>{broken}));
  EXPECT_EQ(server.count(withdrawal), 3);
  EXPECT_EQ(scalar("SELECT count(*) FROM accounts"), "1");
  // Sent again by the list after, which the vendor now accepts.
  (void)listed();
  EXPECT_EQ(server.count(withdrawal), 4);
  EXPECT_EQ(of_account("konto-a-k"), (std::vector<std::int64_t>{broken}));
  EXPECT_EQ(scalar("SELECT count(*) FROM integration_removals"), "0");
  (void)listed();
  EXPECT_EQ(server.count(withdrawal), 4);

  auto again = connect(false, "a-k", broken);
  ASSERT_TRUE(again) << again.error().full_text();
  const auto now = of_account("konto-a-k");
  ASSERT_EQ(now.size(), 1u);
  EXPECT_GT(now[0], next + 1);
  EXPECT_EQ(scalar(fmt::format("SELECT integration_id FROM accounts WHERE id = {}", row)), std::to_string(now[0]));
  // A key connect of that account now is a repeat of a working one.
  auto repeat = connect(false, "a-k", std::nullopt);
  ASSERT_FALSE(repeat);
  EXPECT_TRUE(repeat.error().text().starts_with(err::integration_already_connected)) << repeat.error().text();
  EXPECT_EQ(of_account("konto-a-k"), now);
}

// A key connect of an account that works already: the vendor makes a second
// integration, which the program withdraws, the removal sent again at once
// when it answers 503 and at the next lists while it keeps answering so. No
// second integration of the account stands, and none is shown meanwhile.
TEST_F(IntegrationRepair, ARefusedDuplicateWhoseRemovalAnswers503IsWithdrawnAllTheSame) {
  const auto working = server.add_integration(7, "dhl-ecommerce", "Magazyn d", "connected", "konto-a-d");
  (void)listed();
  struct Case {
    const char* what;
    int refusals;      // 503 answers to the withdrawal, in a row
    bool told_left;    // the answer says both stand
    int lists_after;   // lists that send it again until it goes
  };
  const Case cases[] = {{"one 503", 1, false, 0}, {"two 503", 2, true, 1}, {"three 503", 3, true, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto made = server.add_integration(99, "x", "x") + 1;  // the id the create gets
    const std::string withdrawal = fmt::format("POST /integrations/{}/disconnect", made);
    server.script(withdrawal, std::vector<int>(static_cast<std::size_t>(c.refusals), 503));
    auto repeat = connect(false, "a-d", std::nullopt);
    ASSERT_FALSE(repeat);
    EXPECT_EQ(repeat.error().text(),
              c.told_left ? R"(err_integration_already_connected:{"account":"Magazyn d","left":"both","platform":"dhl-ecommerce"})"
                          : R"(err_integration_already_connected:{"account":"Magazyn d","platform":"dhl-ecommerce"})");
    EXPECT_EQ(server.count(withdrawal), std::min(c.refusals + 1, 2));
    for (int i = 0; i < c.lists_after; ++i) {
      std::vector<std::int64_t> shown;
      for (const auto& item : listed())
        if (item.platform == "dhl-ecommerce") shown.push_back(item.id);
      EXPECT_EQ(shown, (std::vector<std::int64_t>{working}));
    }
    EXPECT_EQ(server.count(withdrawal), c.refusals + 1);
    EXPECT_EQ(of_account("konto-a-d"), (std::vector<std::int64_t>{working}));
    EXPECT_EQ(scalar("SELECT count(*) FROM integration_removals"), "0");
    EXPECT_EQ(scalar("SELECT group_concat(integration_id) FROM accounts WHERE platform = 'dhl-ecommerce'"),
              std::to_string(working));
  }
  EXPECT_EQ(server.count(fmt::format("POST /integrations/{}/disconnect", working)), 0);
}

// Of two accounts of one name, a key for the other one repairs nothing: on
// "Połącz ponownie" it is refused and undone; as a new connection it stands
// beside the broken one, which keeps its row and its orders.
TEST_F(IntegrationRepair, AKeyOfTheOtherAccountOfTheSameNameLeavesTheBrokenOneAlone) {
  const auto broken = server.add_integration(7, "dhl-ecommerce", "Magazyn 1", "error", "konto-a-1");
  (void)listed();
  const std::string row = scalar(fmt::format("SELECT id FROM accounts WHERE integration_id = {}", broken));
  auto pressed = connect(false, "b-1", broken);
  ASSERT_FALSE(pressed);
  EXPECT_EQ(pressed.error().text(),
            R"(err_integration_other_account:{"account":"Magazyn 1","connected":"Magazyn 1","platform":"dhl-ecommerce"})");
  EXPECT_TRUE(of_account("konto-b-1").empty());

  auto added = connect(false, "b-1", std::nullopt);
  ASSERT_TRUE(added) << added.error().full_text();
  EXPECT_EQ(of_account("konto-a-1"), (std::vector<std::int64_t>{broken}));
  EXPECT_EQ(of_account("konto-b-1").size(), 1u);
  EXPECT_EQ(server.count(fmt::format("POST /integrations/{}/disconnect", broken)), 0);
  EXPECT_EQ(scalar(fmt::format("SELECT integration_id FROM accounts WHERE id = {}", row)), std::to_string(broken));
}

// Without "Połącz ponownie" a key of the broken account's own identity still
// mends it, whatever name the vendor gives the new integration.
TEST_F(IntegrationRepair, AConnectOfTheSameIdentityReplacesTheBrokenOne) {
  server.set_connect_account([](const std::string&, const nlohmann::json&) -> std::optional<PlatformAccount> {
    return PlatformAccount{"Nowa nazwa", "konto-a-1"};
  });
  const auto broken = server.add_integration(7, "dhl-ecommerce", "Stara nazwa", "error", "konto-a-1");
  (void)listed();
  const std::string row = scalar(fmt::format("SELECT id FROM accounts WHERE integration_id = {}", broken));
  auto added = connect(false, "a-1", std::nullopt);
  ASSERT_TRUE(added) << added.error().full_text();
  const auto now = of_account("konto-a-1");
  ASSERT_EQ(now.size(), 1u);
  EXPECT_NE(now[0], broken);
  EXPECT_EQ(scalar(fmt::format("SELECT integration_id || '/' || account FROM accounts WHERE id = {}", row)),
            fmt::format("{}/Nowa nazwa", now[0]));
}

}  // namespace
}  // namespace vestrano::testing
