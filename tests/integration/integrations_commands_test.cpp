// The integrations as the screen and the orders sync read them, over the real
// transport against the fake vendor server: "Połącz ponownie" on a broken
// Allegro account, its sign-in page left unsigned, and meanwhile another
// account connected elsewhere. What the vendor received is counted at the fake.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "db/pool.hpp"
#include "db/sqlite.hpp"
#include "integration/fake_vendor_session.hpp"
#include "orchestrators/orders/orders_sync.hpp"

namespace vestrano::testing {
namespace {

using Json = nlohmann::json;

// An Allegro account with no new orders.
class QuietSource : public orders::PlatformOrderSource {
 public:
  Task<Result<orders::OrdersSyncBatch>> fetch(const orders::OrdersSyncAccount&, const orders::AccountContext&) override {
    co_return orders::OrdersSyncBatch{};
  }
};

class IntegrationsCommands : public ::testing::Test {
 protected:
  IntegrationsCommands() { use_fake_vendor(env_, vendor_, 7); }
  void SetUp() override {
    TestApp::Options options;
    options.after_setup = [](shell::AppHandle& app) {
      app.state().try_get<orders::OrderSources>()->add("allegro", std::make_shared<QuietSource>());
    };
    app_ = std::make_unique<TestApp>(std::move(options));
    save_vendor_session(*app_, vendor_, 7);
    client_ = app_->client();
  }
  std::string scalar(const std::string& sql) {
    auto conn = db::get_pooled_connection(app_->shell().state().try_get<db::PoolState>());
    if (!conn) return conn.error().full_text();
    auto text = db::query_one_row(**conn, "SELECT CAST((" + sql + ") AS TEXT)", {},
                                  [](const db::Row& r) { return r.column_text(0); });
    return text ? *text : text.error().full_text();
  }
  int disconnects() const {
    int n = 0;
    for (const auto& request : vendor_.requests())
      if (request.method == "POST" && request.path().ends_with("/disconnect")) ++n;
    return n;
  }
  // The ids the screen's list shows, each as often as it shows it.
  std::vector<std::int64_t> screen_list() {
    auto list = client_->invoke("list_integrations");
    EXPECT_TRUE(list.ok) << list.value.dump();
    std::vector<std::int64_t> ids;
    if (list.ok)
      for (const auto& item : list.value) ids.push_back(item["id"].get<std::int64_t>());
    return ids;
  }
  void orders_sync() {
    client_->listen("orders-sync-end");
    auto ran = client_->invoke("orders_sync");
    ASSERT_TRUE(ran.ok) << ran.value.dump();
    ASSERT_TRUE(client_->next_event("orders-sync-end"));
    client_->unlisten("orders-sync-end");
  }

  EnvOverride env_;
  fakes::FakeVendorServer vendor_;
  std::unique_ptr<TestApp> app_;
  std::unique_ptr<Client> client_;
};

// Whether the vendor names the accounts' identities or not, neither list
// takes the other account's integration for the repair or removes it: it
// gets its own connected row, the broken row stays on its integration, and
// the repair is still awaited (told as unfinished once the seller is back).
TEST_F(IntegrationsCommands, AnAccountConnectedElsewhereDuringAnAbandonedRepairKeepsItsRowInBothLists) {
  struct Case {
    const char* what;
    bool identities;
  };
  for (const Case& c : {Case{"with identities", true}, Case{"without identities", false}}) {
    SCOPED_TRACE(c.what);
    const auto tag = c.identities ? "i" : "n";
    const auto broken = vendor_.add_integration(7, "allegro", fmt::format("Sklep Jana {}", tag), "error",
                                                c.identities ? std::optional(fmt::format("jan-{}", tag)) : std::nullopt);
    (void)screen_list();
    const std::string row = scalar(fmt::format("SELECT id FROM accounts WHERE integration_id = {}", broken));
    ASSERT_NE(row, "");
    auto url = client_->invoke("integration_oauth_url",
                               {{"platform", "allegro"}, {"language", "pl"}, {"repairIntegrationId", broken}});
    ASSERT_TRUE(url.ok) << url.value.dump();  // the page is never signed in
    const auto other = vendor_.add_integration(7, "allegro", fmt::format("Sklep Anny {}", tag), "connected",
                                               c.identities ? std::optional(fmt::format("anna-{}", tag)) : std::nullopt);

    orders_sync();
    EXPECT_EQ(disconnects(), 0);
    EXPECT_EQ(scalar(fmt::format("SELECT account || '/' || (disconnected_at IS NULL) FROM accounts "
                                 "WHERE integration_id = {}",
                                 other)),
              fmt::format("Sklep Anny {}/1", tag));
    EXPECT_EQ(scalar(fmt::format("SELECT integration_id FROM accounts WHERE id = {}", row)), std::to_string(broken));

    const auto shown = screen_list();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), broken), 1);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), other), 1);
    EXPECT_EQ(disconnects(), 0);
    auto state = client_->invoke("integration_connect_state", {{"platform", "allegro"}});
    ASSERT_TRUE(state.ok) << state.value.dump();
    EXPECT_EQ(state.value, (Json{{"repairIntegrationId", broken}}));
  }
  EXPECT_EQ(vendor_.integrations().size(), 4u);
}

}  // namespace
}  // namespace vestrano::testing
