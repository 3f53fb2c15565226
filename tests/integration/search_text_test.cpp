// Every list's search over the real transport, with the texts a seller can
// paste into a search box: a NUL or other control characters inside, a text
// at the search's bound (in Polish letters too) and one past it. Each list
// answers the texts it takes and refuses a longer one with
// "err_search_too_long" before any work starts, the same for each list.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/search_text.hpp"
#include "db/pool.hpp"
#include "db/repository/orders/orders_sync.hpp"
#include "db/sqlite.hpp"
#include "fakes/demo_orders.hpp"
#include "integration/harness.hpp"
#include "integration/search_lists.hpp"
#include "records/returns.hpp"
#include "reference_fold.hpp"

namespace vestrano::testing {
namespace {

using Json = nlohmann::json;

class SearchTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<TestApp>();
    app_->sign_in_owner("1");
    auto db = app_->shell().state().try_get<db::PoolState>();
    auto conn = db::get_pooled_connection(db);
    ASSERT_TRUE(conn.has_value());
    auto& c = **conn;
    ASSERT_TRUE(c.execute("INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES "
                          "(1, 1, 'allegro', 'sklep'), (1, 2, 'inpost', 'nadania')")
                    .has_value());
    // A few orders (one for each name of kNamesOfEveryScript), one shipment
    // of an order and one without, so that each search reads rows.
    std::vector<std::pair<std::int64_t, db::orders::SyncedOrder>> batch;
    for (auto& o : fakes::generate_demo_orders(3, 8)) batch.emplace_back(1, std::move(o));
    ASSERT_TRUE(db::orders::upsert_synced_orders(c, 1, batch, {}).has_value());
    ASSERT_TRUE(c.execute("INSERT INTO shipments (owner_id, order_id, mode, account_id, carrier, service_name, "
                          "recipient_name, recipient_city, created_at) VALUES "
                          "(1, (SELECT min(id) FROM orders), 'carrier', 2, 'inpost', 'Paczkomat', NULL, NULL, "
                          "'2026-12-01T10:00:00.000Z'), "
                          "(1, NULL, 'carrier', 2, 'inpost', 'Paczkomat', 'Anna Nowak', 'Kraków', "
                          "'2026-12-02T10:00:00.000Z')")
                    .has_value());
    client_ = app_->client();
  }

  std::unique_ptr<TestApp> app_;
  std::unique_ptr<Client> client_;
};

TEST_F(SearchTexts, EveryListAnswersWhatABoxHoldsAndRefusesALongerText) {
  const std::string refused = R"(err_search_too_long:{"limit":)" + std::to_string(kSearchMaxLength) + "}";
  struct Input {
    std::string name;
    std::string text;
    bool taken;
  };
  const std::vector<Input> inputs = {
      {"a NUL inside", std::string("Anna\0Nowak", 10), true},
      {"a NUL alone", std::string(1, '\0'), true},
      {"control characters", "Anna\x01\x1f\x7f\xc2\x85\x1b[0mNowak\"", true},
      {"quotes and a NUL in a word", std::string("\"Kr\0ak\"ów*", 12), true},
      {"at the bound", repeated_to("Anna Nowak Kraków 6001 ", kSearchMaxLength), true},
      {"Polish letters at the bound", repeated_to("Zażółć gęślą jaźń ", kSearchMaxLength), true},
      {"one past the bound", repeated_to("Anna Nowak Kraków 6001 ", kSearchMaxLength + 1), false},
      {"Polish letters one past the bound", repeated_to("ż", kSearchMaxLength + 1), false},
      {"a megabyte", std::string(1 << 20, 'a'), false},
  };
  for (const auto& list : search_lists()) {
    for (const auto& input : inputs) {
      SCOPED_TRACE(list.name + ", " + input.name);
      auto answer = client_->invoke(list.command, list.args(input.text));
      if (input.taken) {
        EXPECT_TRUE(answer.ok) << answer.value.dump().substr(0, 300);
      } else {
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.value, refused);
      }
    }
  }
}

// A name in any script, in each list's searched text, is found by every
// list as the list shows it, by a word of it, in small letters or capitals,
// with its diacritics or without them, and by its first two letters; a
// second seller's rows of the same names (marked "drugi") are found by none
// of the first seller's searches.
TEST_F(SearchTexts, EveryListFindsANameOfAnyScriptInEveryForm) {
  auto db = app_->shell().state().try_get<db::PoolState>();
  auto conn = db::get_pooled_connection(db);
  ASSERT_TRUE(conn.has_value());
  auto& c = **conn;
  auto exec = [&](const std::string& sql, db::Params params = {}) {
    auto done = c.execute(sql, params);
    ASSERT_TRUE(done.has_value()) << done.error().full_text() << "\n" << sql;
  };
  exec("INSERT OR IGNORE INTO vestrano_accounts (id) VALUES (2)");
  exec("INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES "
       "(2, 3, 'allegro', 'drugi sklep'), (2, 4, 'inpost', 'drugie nadania')");
  const auto account_of = [&](std::int64_t owner, const char* platform) {
    auto id = db::query_one_row(c, "SELECT id FROM accounts WHERE owner_id = ?1 AND platform = ?2", {owner, platform},
                                [](const db::Row& r) { return r.column_i64(0); });
    EXPECT_TRUE(id.has_value());
    return id.value_or(0);
  };
  std::int64_t n = 0;
  std::map<std::string_view, std::int64_t> event_of;  // an event's row shows no product: found by its id
  for (const auto name : kNamesOfEveryScript) {
    ++n;
    for (const std::int64_t owner : {1, 2}) {
      const std::string shown = owner == 1 ? std::string(name) : std::string(name) + " drugi";
      const auto shop = account_of(owner, "allegro");
      const auto carrier = account_of(owner, "inpost");
      if (owner == 1) {
        exec("UPDATE orders SET customer_name = ?1 WHERE id = (SELECT id FROM orders ORDER BY id LIMIT 1 OFFSET ?2)",
             {shown, n - 1});
      } else {
        exec("INSERT INTO orders (owner_id, account_id, external_id, ordered_at, status, courier_name, customer_name,"
             " customer_city, amount_minor) VALUES (2, ?1, ?2, '2026-12-01T10:00:00.000Z', 'to-ship', 'InPost', ?3,"
             " 'Opole', 1999)",
             {shop, fmt::format("D-{}", n), shown});
      }
      const auto order = fmt::format("(SELECT min(id) FROM orders WHERE owner_id = {})", owner);
      exec("INSERT INTO offers (owner_id, account_id, external_id, title, sku, status, price_minor, quantity) VALUES"
           " (?1, ?2, ?3, ?4, 'S', 'active', 900, 2)",
           {owner, shop, fmt::format("OF-{}-{}", owner, n), shown});
      records::ReturnDetails details;
      details.customerName = shown;
      details.type = records::ReturnKind::Withdrawal;
      details.status = records::ReturnStatus::Reported;
      details.items = {{"i1", "Kubek", "K-1", std::nullopt, {2500, "PLN"}, 1, std::nullopt, {}, std::nullopt}};
      exec("INSERT INTO customer_returns (owner_id, account_id, order_id, external_id, reported_at, value_minor,"
           " currency, details_json) VALUES (?1, ?2, " + order + ", ?3, '2026-06-01T12:00:00.000Z', 2500, 'PLN', ?4)",
           {owner, shop, fmt::format("R-{}-{}", owner, n), json::write_text(details)});
      exec("INSERT INTO warehouse_products (owner_id, name, sku) VALUES (?1, ?2, ?3)",
           {owner, shown, fmt::format("P-{}-{}", owner, n)});
      const auto product = c.last_insert_rowid();
      exec("INSERT INTO warehouse_events (owner_id, type) VALUES (?1, 'delivery')", {owner});
      const auto event = c.last_insert_rowid();
      if (owner == 1) event_of[name] = event;
      exec("INSERT INTO warehouse_event_products (owner_id, event_id, product_id, name, sku, stock_before, stock_after)"
           " VALUES (?1, ?2, ?3, ?4, 'P', 0, 1)",
           {owner, event, product, shown});
      exec("INSERT INTO warehouse_deliveries (owner_id, delivery_date, supplier, status) VALUES (?1, '2026-03-02', ?2,"
           " 'draft')",
           {owner, shown});
      exec("INSERT INTO shipments (owner_id, order_id, mode, account_id, carrier, service_name, recipient_name,"
           " recipient_city, created_at) VALUES (?1, NULL, 'carrier', ?2, 'inpost', 'Paczkomat', ?3, 'Opole',"
           " '2026-12-03T10:00:00.000Z'), (?1, " + order + ", 'carrier', ?2, 'inpost', 'Paczkomat', ?3,"
           " 'Opole', '2026-12-04T10:00:00.000Z')",
           {owner, carrier, shown});
    }
  }
  for (const auto& list : search_lists()) {
    if (list.name == "invoices") continue;  // found by numbers and tax ids, no names
    for (const auto name : kNamesOfEveryScript)
      for (const auto& search : searched_forms(name)) {
        SCOPED_TRACE(list.name + ", [" + search + "]");
        auto answer = client_->invoke(list.command, list.args(search));
        ASSERT_TRUE(answer.ok) << answer.value.dump().substr(0, 300);
        const auto text = answer.value.dump();
        if (list.name == "stock events") {
          bool found = false;
          for (const auto& row : answer.value["rows"]) found = found || row["id"] == event_of[name];
          EXPECT_TRUE(found) << text.substr(0, 600);
        } else {
          EXPECT_NE(text.find(std::string(name)), std::string::npos) << text.substr(0, 600);
        }
        EXPECT_EQ(text.find("drugi"), std::string::npos) << text.substr(0, 600);
      }
  }
}

// The searches that go to a marketplace or a carrier are bounded the same way,
// before any request leaves.
TEST_F(SearchTexts, SearchesOfOutsideServicesRefuseALongerTextFirst) {
  const std::string refused = R"(err_search_too_long:{"limit":)" + std::to_string(kSearchMaxLength) + "}";
  const std::string longer = repeated_to("ż", kSearchMaxLength + 1);
  auto places = client_->invoke("search_map_places", {{"query", longer}});
  EXPECT_FALSE(places.ok);
  EXPECT_EQ(places.value, refused);
  auto points = client_->invoke(
      "get_send_parcel_service_points",
      {{"channel", {{"platform", "inpost"}, {"account", "nadania"}}}, {"serviceId", 1}, {"query", longer}, {"area", nullptr}});
  EXPECT_FALSE(points.ok);
  EXPECT_EQ(points.value, refused);
  auto catalog = client_->invoke("offer_editor_catalog_search",
                                 {{"offerId", 1}, {"query", {{"phrase", longer}, {"categoryId", nullptr}, {"page", nullptr}}}});
  EXPECT_FALSE(catalog.ok);
  EXPECT_EQ(catalog.value, refused);
}

// The page's own failure texts stay as they were for a search of another type.
TEST_F(SearchTexts, ASearchOfAnotherTypeKeepsTheArgumentsText) {
  auto answer = client_->invoke("warehouse_products_search", {{"params", {{"search", 5}, {"pageSize", 20}, {"pageIndex", 0}}}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "invalid args `params` for command `warehouse_products_search`: invalid type: integer `5`, "
                          "expected a string");
}

}  // namespace
}  // namespace vestrano::testing
