// The local demo in the order its README gives, on the fakes seeded as
// `vestrano-fakes` seeds them: the warehouse file imported, the orders and the
// offers synchronised, "Importuj z ofert" run over every active offer, and the
// returns synchronised last. Every returned item whose offer is one of the
// demo shop's products comes back linked to the warehouse product, and the
// import links the demo's offers to products instead of making one per offer.
#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include <fmt/format.h>

#include "db/pool.hpp"
#include "db/sqlite.hpp"
#include "fakes/allegro_server.hpp"
#include "fakes/demo_shops.hpp"
#include "integration/demo_warehouse_import.hpp"
#include "fakes/erli_server.hpp"
#include "fakes/inpost_merchant_server.hpp"
#include "integration/fake_vendor_session.hpp"
#include "integration/harness.hpp"

namespace vestrano::testing {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

constexpr std::int32_t kOwner = 1;

class DemoWalk : public ::testing::Test {
 protected:
  DemoWalk() {
    use_fake_vendor(env, vendor, kOwner);
    env.set("VESTRANO_ALLEGRO_API_URL", allegro.origin());
    env.set("VESTRANO_ALLEGRO_UPLOAD_URL", allegro.origin());
    env.set("VESTRANO_ERLI_API_URL", erli.origin());
    env.set("VESTRANO_ERLI_WEB_URL", erli.origin());
    env.set("VESTRANO_INPOST_MERCHANT_URL", merchant.origin());
    env.set("VESTRANO_ALLOW_LOOPBACK_DOWNLOADS", "1");
    fakes::seed_demo_shops(erli, merchant, allegro);
    app = std::make_unique<TestApp>();
    client = app->client();
    save_vendor_session(*app, vendor, kOwner);
    for (const auto& [platform, account] : {std::pair{"allegro", "demo-allegro"}, std::pair{"erli", "demo-erli"},
                                           std::pair{"inpost_merchant", "demo-inpost-merchant"}}) {
      const auto integration = vendor.add_integration(kOwner, platform, account);
      exec(fmt::format("INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES ({}, {}, '{}', '{}')",
                       kOwner, integration, platform, account));
    }
  }

  db::Db pool() { return app->shell().state().try_get<db::PoolState>(); }
  void exec(const std::string& sql) {
    auto conn = db::get_pooled_connection(pool());
    ASSERT_TRUE(conn);
    auto done = (*conn)->execute_batch(sql);
    ASSERT_TRUE(done) << done.error().full_text() << "\n" << sql;
  }
  std::vector<std::string> texts(const std::string& sql) {
    auto conn = db::get_pooled_connection(pool());
    return db::query_row_list(**conn, sql, {}, [](const db::Row& row) { return row.column_text(0); }).value();
  }
  std::int64_t number(const std::string& sql) {
    auto conn = db::get_pooled_connection(pool());
    return db::query_one_row(**conn, sql, {}, [](const db::Row& row) { return row.column_i64(0); }).value();
  }
  // Runs a synchronisation to its end and gives its summary.
  Json run_to_end(const char* command, const Json& args, const char* end_event) {
    client->listen(end_event);
    auto started = client->invoke(command, args);
    EXPECT_TRUE(started.ok) << started.value;
    auto end = client->next_event(end_event, 90s);
    EXPECT_TRUE(end.has_value()) << command;
    return end ? (*end)["data"] : Json();
  }

  fakes::FakeVendorServer vendor;
  fakes::FakeAllegroServer allegro;
  fakes::FakeErliServer erli;
  fakes::FakeInpostMerchantServer merchant;
  EnvOverride env;
  std::unique_ptr<TestApp> app;
  std::unique_ptr<Client> client;
};

TEST_F(DemoWalk, AfterTheReadmeOrderEveryDemoReturnIsLinkedAndEachInpostMerchantOneReachesAnEnd) {
  // 1. The warehouse file.
  import_demo_warehouse(pool(), kOwner);
  const auto last_of_file = number("SELECT max(id) FROM warehouse_products");

  // 2. The orders (the returns name them) and the offers.
  run_to_end("orders_sync", Json::object(), "orders-sync-end");
  Json accounts = Json::array();
  for (const auto& [platform, account] : {std::pair{"allegro", "demo-allegro"}, std::pair{"erli", "demo-erli"},
                                         std::pair{"inpost_merchant", "demo-inpost-merchant"}})
    accounts.push_back({{"channel", {{"platform", platform}, {"account", account}}}, {"scopes", Json::array()}});
  run_to_end("offers_sync_by_accounts", {{"accounts", accounts}}, "offers-sync-end");

  // 3. "Importuj z ofert" over every active offer.
  auto imported = client->invoke("warehouse_import_offers",
                                 {{"selection", {{"kind", "filter"}, {"search", ""}, {"excludeOfferIds", Json::array()},
                                                 {"channels", Json::array()}}}});
  ASSERT_TRUE(imported.ok) << imported.value;
  // Every active offer carries an EAN: the import makes no product without
  // one, and of its own only the sets the file does not hold.
  EXPECT_EQ(texts("SELECT p.name" + std::string(" FROM warehouse_products p WHERE p.ean IS NULL AND p.id > ") +
                  std::to_string(last_of_file)),
            std::vector<std::string>{});

  // 4. The returns.
  const Json summary = run_to_end("returns_sync", Json::object(), "returns-sync-end");
  // The returns of orders the orders sync did not bring are counted in the summary the screen shows,
  // as orders no sync brings: the orders sync has just read all it reads.
  EXPECT_FALSE(summary.contains("skipped")) << summary;
  EXPECT_GT(summary.value("outOfReach", 0), 0) << summary;
  // Each return as the receive screen reads it: every item of both shops
  // names one product of the file, so it can go back into stock.
  std::map<std::string, int> returns_of;
  for (const auto& id : texts("SELECT CAST(id AS TEXT) FROM customer_returns ORDER BY id")) {
    auto details = client->invoke("get_single_return_details", {{"returnId", id}});
    ASSERT_TRUE(details.ok) << details.value;
    const auto platform = details.value["channel"]["platform"].get<std::string>();
    ++returns_of[platform];
    for (const auto& item : details.value["items"]) {
      SCOPED_TRACE(fmt::format("{} return {} item {} ({})", platform, id, item["id"].dump(), item["name"].dump()));
      ASSERT_TRUE(item["warehouseProductId"].is_number()) << item.dump();
      EXPECT_LE(item["warehouseProductId"].get<std::int64_t>(), last_of_file);
    }
  }
  EXPECT_GT(returns_of["allegro"], 0) << summary;
  EXPECT_GT(returns_of["inpost_merchant"], 0) << summary;

  // 5. Every InPost Merchant return reaches an end. One the platform decided
  // offers no refund through it and is closed as decided: accepted ones by
  // receiving their goods into stock, rejected ones as rejected; the others
  // are received and refunded through the platform.
  std::map<std::string, int> decided;
  for (const auto& id : texts("SELECT CAST(r.id AS TEXT) FROM customer_returns r JOIN accounts a ON a.id = "
                              "r.account_id WHERE a.platform = 'inpost_merchant' ORDER BY r.id")) {
    SCOPED_TRACE("return " + id);
    auto details = client->invoke("get_single_return_details", {{"returnId", id}});
    ASSERT_TRUE(details.ok) << details.value;
    const Json& d = details.value;
    Json received = Json::array(), untouched = Json::array();
    for (const auto& item : d["items"]) {
      Json units = Json::array();
      for (int n = 0; n < item["expected"].get<int>(); ++n)
        units.push_back({{"condition", "full"}, {"restock", true}, {"placeId", nullptr}});
      received.push_back({{"itemId", item["id"]}, {"units", units}});
      untouched.push_back({{"itemId", item["id"]}, {"units", Json::array()}});
    }
    const Json decision = d["platformDecision"];
    // Accepted there, its payment declined: paid again through the platform.
    const bool declined = !decision.is_null() && decision["refundState"] == "failed";
    if (!decision.is_null()) {
      ++decided[declined ? "declined" : decision["kind"].get<std::string>()];
      EXPECT_EQ(d["capabilities"]["refundViaApi"].get<bool>(), declined);
      EXPECT_FALSE(d["capabilities"]["rejectViaApi"].get<bool>());
    }
    if (!decision.is_null() && decision["kind"] == "rejected") {
      ASSERT_TRUE(decision["reason"].is_string()) << decision;
      auto closed = client->invoke(
          "returns_receive", {{"params", {{"returnId", id}, {"items", untouched},
                                          {"decision", {{"kind", "reject"}, {"code", nullptr}, {"reason", decision["reason"]}}}}}});
      ASSERT_TRUE(closed.ok) << closed.value;
      EXPECT_EQ(closed.value["status"], "rejected");
      EXPECT_EQ(closed.value["rejection"]["reason"], decision["reason"]);
      continue;
    }
    auto accepted = client->invoke("returns_receive", {{"params", {{"returnId", id}, {"items", received},
                                                                   {"decision", {{"kind", "accept"}}}}}});
    ASSERT_TRUE(accepted.ok) << accepted.value;
    if (declined) {
      // The platform's own amount, over the lines first: one retry pays it.
      EXPECT_EQ(accepted.value["status"], "approved");
      std::int64_t left = decision["refundAmount"]["amountMinor"].get<std::int64_t>();
      const Json currency = decision["refundAmount"]["currency"];
      Json lines = Json::array();
      for (const auto& item : accepted.value["items"]) {
        const auto value = item["price"]["amountMinor"].get<std::int64_t>() * item["expected"].get<std::int64_t>();
        const auto take = std::min(left, value);
        left -= take;
        lines.push_back({{"itemId", item["id"]}, {"amount", {{"amountMinor", take}, {"currency", currency}}}});
      }
      ASSERT_EQ(left, 0) << "the platform's amount is more than the items";
      auto paying = client->invoke("returns_refund", {{"params", {{"returnId", id}, {"method", "api"}, {"lines", lines},
                                                                 {"delivery", {{"amountMinor", 0}, {"currency", currency}}},
                                                                 {"note", ""}}}});
      ASSERT_TRUE(paying.ok) << paying.value;
      EXPECT_EQ(paying.value["refund"]["state"], "pending") << paying.value["refund"];
      auto paid = client->invoke("get_single_return_details", {{"returnId", id}});
      ASSERT_TRUE(paid.ok) << paid.value;
      EXPECT_EQ(paid.value["status"], "completed");
      continue;
    }
    if (!decision.is_null()) {
      EXPECT_EQ(accepted.value["status"], "completed");
      continue;
    }
    Json lines = Json::array();
    std::int64_t total = 0;
    const std::string currency = accepted.value["items"][0]["price"]["currency"];
    for (const auto& item : accepted.value["items"]) {
      const auto amount = item["price"]["amountMinor"].get<std::int64_t>() * item["expected"].get<std::int64_t>();
      total += amount;
      lines.push_back({{"itemId", item["id"]}, {"amount", {{"amountMinor", amount}, {"currency", currency}}}});
    }
    const Json delivery = accepted.value["delivery"].is_null() ? Json{{"amountMinor", 0}, {"currency", currency}}
                                                               : accepted.value["delivery"];
    auto refunded = client->invoke("returns_refund", {{"params", {{"returnId", id}, {"method", "api"}, {"lines", lines},
                                                                  {"delivery", delivery}, {"note", ""}}}});
    ASSERT_TRUE(refunded.ok) << refunded.value;
    EXPECT_EQ(refunded.value["refund"]["state"], "done") << refunded.value["refund"];
    EXPECT_EQ(refunded.value["status"], "completed");
    EXPECT_GT(total, 0);
  }
  EXPECT_GT(decided["accepted"], 0);
  EXPECT_GT(decided["declined"], 0);
  EXPECT_GT(decided["rejected"], 0);
  EXPECT_EQ(texts("SELECT CAST(r.id AS TEXT) || ' ' || r.status FROM customer_returns r JOIN accounts a ON a.id = "
                  "r.account_id WHERE a.platform = 'inpost_merchant' AND r.status NOT IN ('completed', 'rejected')"),
            std::vector<std::string>{});
}

}  // namespace
}  // namespace vestrano::testing
