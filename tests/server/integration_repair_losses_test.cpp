// A key "Połącz ponownie" with each answer of its flow lost on the wire in
// turn (the create, the list read after it, the broken one's removal, the
// list read after that) and two of them in a row, for a broken row the
// vendor lists with the account's identity and for one it lists without.
// Whatever is lost, the account ends with one live integration at the
// vendor, its row (cursor, orders) on it, and the press is answered "ok" only
// once that holds. What the vendor received is counted at the fake.
#include "server/integration_repair_fixture.hpp"

namespace vestrano::testing {
namespace {

constexpr const char* kRepairCreate = "POST /integrations/dhl-ecommerce/connect";
constexpr const char* kListRead = "GET /integrations";

// The answers of the flow that the wire loses: the vendor does what each
// asks, and its answer is a 503.
enum Lost : unsigned { kNone = 0, kCreateLost = 1, kListAfterCreate = 2, kRemovalLost = 4, kListAfterRemoval = 8 };

// How the press is answered.
enum class Told { Ok, Unsettled, Asked };

struct Case {
  const char* what;
  unsigned lost;
  Told with_identity;     // the broken row carries the vendor's identity
  Told without_identity;  // it does not: only the name ties it
};

const Case kCases[] = {
    {"nothing lost", kNone, Told::Ok, Told::Ok},
    {"the create", kCreateLost, Told::Ok, Told::Asked},
    {"the list after the create", kListAfterCreate, Told::Unsettled, Told::Unsettled},
    {"the removal", kRemovalLost, Told::Ok, Told::Ok},
    {"the list after the removal", kListAfterRemoval, Told::Ok, Told::Ok},
    {"the create and the list after it", kCreateLost | kListAfterCreate, Told::Unsettled, Told::Unsettled},
    {"the list after the create and the removal", kListAfterCreate | kRemovalLost, Told::Unsettled,
     Told::Unsettled},
    {"the removal and the list after it", kRemovalLost | kListAfterRemoval, Told::Ok, Told::Ok},
    {"the create and the removal", kCreateLost | kRemovalLost, Told::Ok, Told::Asked},
};

class IntegrationRepairLosses : public IntegrationRepair {
 protected:
  IntegrationRepairLosses() : IntegrationRepair("vestrano-repair-losses-") {}

  // The integrations of the account (by its name: a row without identity
  // has nothing else) that stand at the vendor.
  std::vector<std::int64_t> live(const std::string& name) {
    std::vector<std::int64_t> ids;
    for (const auto& item : server.integrations())
      if (item.platform == "dhl-ecommerce" && item.account_name == name && item.status != "disconnected")
        ids.push_back(item.id);
    return ids;
  }
  // What the seller's list shows of the account: each id, marked while it
  // is being repaired or asks about another.
  std::vector<std::string> shown(const std::string& name) {
    std::vector<std::string> out;
    for (const auto& item : listed())
      if (item.platform == "dhl-ecommerce" && item.account_name == name)
        out.push_back(fmt::format("{}{}{}", item.id, item.repairing ? " naprawiana" : "",
                                  item.sign_in_offer ? fmt::format(" pyta o {}", *item.sign_in_offer) : ""));
    return out;
  }
  void add_orders(const std::string& row, int count) {
    for (int i = 0; i < count; ++i)
      exec(fmt::format("INSERT INTO orders (owner_id, account_id, external_id, ordered_at, status, courier_name, "
                       "customer_name, customer_city, amount_minor) VALUES (7, {}, 'Z-{}-{}', "
                       "'2026-12-01T10:00:00.000Z', 'to-ship', 'DHL', 'Anna', 'Kraków', 100)",
                       row, row, i));
  }
};

TEST_F(IntegrationRepairLosses, AKeyRepairEndsOnOneWorkingIntegrationWhicheverAnswersAreLost) {
  int n = 0;
  for (const bool identity : {true, false})
    for (const auto& c : kCases) {
      SCOPED_TRACE(fmt::format("{} / lost: {}", identity ? "row with identity" : "row without identity", c.what));
      const std::string login = fmt::format("a-{}", ++n);
      const std::string name = fmt::format("Magazyn {}", n);
      const auto broken = server.add_integration(7, "dhl-ecommerce", name, "error",
                                                 identity ? std::optional<std::string>("konto-" + login) : std::nullopt);
      (void)listed();
      const std::string row = scalar(fmt::format("SELECT id FROM accounts WHERE integration_id = {}", broken));
      ASSERT_NE(row, "");
      exec(fmt::format("UPDATE accounts SET returns_sync_cursor = 'kursor-{}' WHERE id = {}", n, row));
      add_orders(row, 2);
      const std::string removal = fmt::format("POST /integrations/{}/disconnect", broken);
      const int creates = server.count(kRepairCreate);

      if (c.lost & kCreateLost) server.lose_next(kRepairCreate);
      if (c.lost & kListAfterCreate) server.lose_after(kRepairCreate, kListRead);
      if (c.lost & kRemovalLost) server.lose_next(removal);
      if (c.lost & kListAfterRemoval) server.lose_after(removal, kListRead);
      auto pressed = connect(false, login, broken);
      const Told told = identity ? c.with_identity : c.without_identity;
      EXPECT_EQ(server.count(kRepairCreate), creates + 1);
      switch (told) {
        case Told::Ok: ASSERT_TRUE(pressed) << pressed.error().full_text(); break;
        case Told::Unsettled:
          ASSERT_FALSE(pressed);
          EXPECT_EQ(pressed.error().text(),
                    fmt::format(R"(err_integration_repair_unsettled:{{"account":"{}","platform":"dhl-ecommerce"}})",
                                name));
          break;
        case Told::Asked:
          ASSERT_FALSE(pressed);
          EXPECT_EQ(pressed.error().text(),
                    fmt::format(R"(err_integration_repair_unsettled:{{"account":"{}","left":"question",)"
                                R"("platform":"dhl-ecommerce"}})",
                                name));
          break;
      }
      if (told != Told::Ok) {
        // Nothing is told done: the row stays on the broken one, with its
        // orders, until a list or the seller settles it.
        EXPECT_EQ(scalar(fmt::format("SELECT integration_id FROM accounts WHERE id = {}", row)),
                  std::to_string(broken));
        EXPECT_EQ(server.count(removal), 0);
      }
      // The next list settles what the answers lost left; where only the
      // seller can tell, it asks on the row until they answer.
      const auto made = live(name);
      if (told != Told::Ok && !identity && (c.lost & kCreateLost)) {
        ASSERT_EQ(made.size(), 2u);
        const auto created = made[0] == broken ? made[1] : made[0];
        for (int list = 0; list < 2; ++list)
          EXPECT_EQ(shown(name), (std::vector<std::string>{fmt::format("{} pyta o {}", broken, created)}));
        EXPECT_EQ(server.count(removal), 0);
        EXPECT_EQ(scalar(fmt::format("SELECT count(*) FROM accounts WHERE integration_id = {}", created)), "0");
        // A press again meanwhile sends nothing.
        const int before = server.count(kRepairCreate);
        auto again = connect(false, login, broken);
        ASSERT_FALSE(again);
        EXPECT_TRUE(again.error().text().starts_with(err::integration_sign_in_question)) << again.error().text();
        EXPECT_EQ(server.count(kRepairCreate), before);
        auto answered = run(server::answer_sign_in_question(*ctx, broken, true));
        ASSERT_TRUE(answered) << answered.error().full_text();
      }
      for (int list = 0; list < 2; ++list) (void)listed();

      const auto now = live(name);
      ASSERT_EQ(now.size(), 1u);
      EXPECT_NE(now[0], broken);
      EXPECT_EQ(server.count(kRepairCreate), creates + 1);
      EXPECT_EQ(server.count(removal), 1);
      EXPECT_EQ(shown(name), (std::vector<std::string>{std::to_string(now[0])}));
      EXPECT_EQ(scalar(fmt::format("SELECT integration_id || '/' || (disconnected_at IS NULL) || '/' || "
                                   "returns_sync_cursor FROM accounts WHERE id = {}",
                                   row)),
                fmt::format("{}/1/kursor-{}", now[0], n));
      EXPECT_EQ(scalar(fmt::format("SELECT count(*) FROM orders WHERE account_id = {}", row)), "2");
      EXPECT_EQ(scalar(fmt::format("SELECT count(*) FROM accounts WHERE account = '{}'", name)), "1");
      EXPECT_EQ(scalar("SELECT count(*) FROM integration_removals"), "0");
      EXPECT_EQ(scalar("SELECT count(*) FROM integration_connects"), "0");
      // A press on the repaired row now repairs nothing.
      EXPECT_FALSE(connect(false, login, now[0]));
      EXPECT_EQ(server.count(kRepairCreate), creates + 1);
    }
}

// A key create whose answer was lost, for a row without identity, asked on
// the row and answered "Zostaw jako osobne konto": the new integration gets
// its own row, the broken one keeps its row and orders and may be pressed
// again, and nothing is removed at the vendor.
TEST_F(IntegrationRepairLosses, ALostCreateKeptAsAnotherAccountGetsItsOwnRow) {
  const auto broken = server.add_integration(7, "dhl-ecommerce", "Magazyn k1", "error");
  (void)listed();
  const std::string row = scalar(fmt::format("SELECT id FROM accounts WHERE integration_id = {}", broken));
  add_orders(row, 1);
  server.lose_next(kRepairCreate);
  auto pressed = connect(false, "a-k1", broken);
  ASSERT_FALSE(pressed);
  EXPECT_TRUE(pressed.error().text().starts_with(err::integration_repair_unsettled)) << pressed.error().text();
  const auto made = live("Magazyn k1");
  ASSERT_EQ(made.size(), 2u);
  const auto created = made[0] == broken ? made[1] : made[0];
  auto answered = run(server::answer_sign_in_question(*ctx, broken, false));
  ASSERT_TRUE(answered) << answered.error().full_text();
  for (int list = 0; list < 2; ++list)
    EXPECT_EQ(shown("Magazyn k1"), (std::vector<std::string>{std::to_string(broken), std::to_string(created)}));
  EXPECT_EQ(live("Magazyn k1"), made);
  EXPECT_EQ(scalar(fmt::format("SELECT integration_id FROM accounts WHERE id = {}", row)), std::to_string(broken));
  EXPECT_EQ(scalar(fmt::format("SELECT count(*) FROM orders WHERE account_id = {}", row)), "1");
  EXPECT_EQ(scalar(fmt::format("SELECT named_apart || '/' || (disconnected_at IS NULL) FROM accounts "
                               "WHERE integration_id = {}",
                               created)),
            "1/1");
  EXPECT_EQ(server.count(fmt::format("POST /integrations/{}/disconnect", broken)), 0);
  EXPECT_EQ(server.count(fmt::format("POST /integrations/{}/disconnect", created)), 0);
  EXPECT_EQ(scalar("SELECT count(*) FROM integration_connects"), "0");
}

// The vendor itself keeps the broken one (its removal answered 500 and the
// list still showing it): the new one is withdrawn, the seller told so, and
// the broken one's removal is forgotten, so that no later list takes the
// account's only integration off. Its removal's 500 followed by a lost list
// is no refusal: the new one takes the row and the next list settles the
// removal.
TEST_F(IntegrationRepairLosses, OnlyARemovalTheVendorListsAsKeptIsARefusal) {
  struct Refusal {
    const char* what;
    bool list_lost;
  };
  int n = 0;
  for (const Refusal r : {Refusal{"the list shows it kept", false}, Refusal{"the list lost too", true}}) {
    SCOPED_TRACE(r.what);
    const std::string login = fmt::format("a-r{}", ++n);
    const std::string name = fmt::format("Magazyn r{}", n);
    const auto broken = server.add_integration(7, "dhl-ecommerce", name, "error", "konto-" + login);
    (void)listed();
    const std::string row = scalar(fmt::format("SELECT id FROM accounts WHERE integration_id = {}", broken));
    const std::string removal = fmt::format("POST /integrations/{}/disconnect", broken);
    server.script(removal, {500});
    if (r.list_lost) server.lose_after(removal, kListRead);
    auto pressed = connect(false, login, broken);
    for (int list = 0; list < 2; ++list) (void)listed();
    const auto now = live(name);
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(scalar("SELECT count(*) FROM integration_removals"), "0");
    if (!r.list_lost) {
      ASSERT_FALSE(pressed);
      EXPECT_EQ(pressed.error().text(),
                fmt::format(R"(err_integration_repair_incomplete:{{"account":"{}","left":"old","platform":"dhl-ecommerce"}})",
                            name));
      EXPECT_EQ(now[0], broken);
      EXPECT_EQ(server.count(removal), 1);
      EXPECT_EQ(scalar(fmt::format("SELECT integration_id FROM accounts WHERE id = {}", row)), std::to_string(broken));
      EXPECT_EQ(shown(name), (std::vector<std::string>{std::to_string(broken)}));
    } else {
      ASSERT_TRUE(pressed) << pressed.error().full_text();
      EXPECT_NE(now[0], broken);
      EXPECT_EQ(server.count(removal), 2);  // sent again by the next list, which found it still there
      EXPECT_EQ(scalar(fmt::format("SELECT integration_id FROM accounts WHERE id = {}", row)), std::to_string(now[0]));
      EXPECT_EQ(shown(name), (std::vector<std::string>{std::to_string(now[0])}));
    }
  }
}

}  // namespace
}  // namespace vestrano::testing
