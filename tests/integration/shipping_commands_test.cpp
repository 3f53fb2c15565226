// The shipping commands over the real transport, with the program pointed at
// the fake vendor server (for the accounts' tokens), the fake InPost ShipX
// and the fake Erli: a parcel sent through each carrier ends as a stored
// shipment with its label file and a marked order; a repeat reaches no
// carrier; typed numbers and sender profiles.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <boost/asio/io_context.hpp>

#include "core/runtime.hpp"
#include "db/jobs.hpp"
#include "db/pool.hpp"
#include "db/sqlite.hpp"
#include "fakes/allegro_server.hpp"
#include "fakes/erli_server.hpp"
#include "fakes/shipx_server.hpp"
#include "fakes/test_keys.hpp"
#include "fakes/vendor_server.hpp"
#include "integration/harness.hpp"
#include "platforms/erli/api/shipping.hpp"
#include "server/vendor_client.hpp"

namespace vestrano::testing {
namespace {

using nlohmann::json;

// Environment values for the program's start, put back afterwards.
class EnvOverride {
 public:
  void set(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    ::setenv(name, value.c_str(), 1);
  }
  ~EnvOverride() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) ::setenv(it->first, it->second->c_str(), 1);
      else ::unsetenv(it->first);
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

json locker_params() {
  return json::parse(R"({"mode":"carrier","channel":{"platform":"inpost","account":"nadania"},
    "serviceId":1,"route":{"from":"door","to":"point"},
    "recipient":{"name":"Jan Kowalski","company":"","phone":"500 100 200","email":"jan@example.test",
                 "street":"Długa 5","postalCode":"00-001","city":"Warszawa","country":"PL"},
    "destination":{"kind":"point","pointId":"WAW01M"},
    "parcels":[{"id":"b3c1","type":"parcel","template":"A","weight":"2","length":"8","width":"38","height":"64",
                "nonStandard":false}],
    "extras":[],"notes":{"contents":"","labelText":"","courierInstruction":""},
    "internalNotes":{"warehouseNote":"","internalNote":""},"shipDate":"2026-12-17","orderId":"42"})");
}

class ShippingCommands : public ::testing::Test {
 protected:
  ShippingCommands() {
    fakes::FakeVendorServer::User user;
    user.owner_id = 7;
    user.email = "demo@example.test";
    vendor.add_user(user);
    env.set("VESTRANO_VENDOR_API_URL", vendor.origin());
    env.set("VESTRANO_VENDOR_WEB_URL", vendor.origin());
    env.set("VESTRANO_VENDOR_RESPONSE_KEY", fakes::fake_vendor_keys().response.public_pem);
    env.set("VESTRANO_VENDOR_TOKEN_KEY", fakes::fake_vendor_keys().token.public_pem);
    env.set("VESTRANO_HEALTH_PROBES", "");
    env.set("VESTRANO_SHIPX_API_URL", shipx.origin());
    env.set("VESTRANO_INPOST_POINTS_URL", shipx.points_origin());
    env.set("VESTRANO_ERLI_API_URL", erli.origin());
    env.set("VESTRANO_ERLI_LABEL_ORIGIN", erli.origin());
    env.set("VESTRANO_ALLEGRO_API_URL", allegro.origin());
    env.set("VESTRANO_ALLEGRO_UPLOAD_URL", allegro.origin());
    allegro.seed_demo_account(5, 3);
    app = std::make_unique<TestApp>();
    client = app->client();
    sign_in();
  }

  void sign_in() {
    auto state = app->shell().state().try_get<server::VendorContext>();
    ASSERT_TRUE(state);
    auto [access, refresh] = vendor.issue_session(7);
    boost::asio::io_context io;
    auto saved = block_on(io, state->store->save_stored_session(std::nullopt, access, refresh, false));
    ASSERT_TRUE(saved) << saved.error().full_text();
    const auto shipx_integration = vendor.add_integration(7, "inpost", "nadania");
    const auto erli_integration = vendor.add_integration(7, "erli", "butik");
    const auto allegro_integration = vendor.add_integration(7, "allegro", "sklep");
    exec("INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES (7, " +
         std::to_string(allegro_integration) + ", 'allegro', 'sklep')");
    const auto form = allegro.checkout_form_ids().front();
    exec("INSERT INTO orders (id, owner_id, account_id, external_id, ordered_at, status, courier_name, customer_name, "
         "customer_city, amount_minor) SELECT 43, 7, id, '" + form + "', '2026-12-01T10:00:00.000Z', 'to-ship', "
         "'InPost', 'Ewa', 'Kraków', 4999 FROM accounts WHERE platform = 'allegro'");
    exec("INSERT INTO order_details (order_id, owner_id, external_order_id, delivery_method, delivery_name, "
         "delivery_street, delivery_postal_code, delivery_city, delivery_country, payment_status, payment_method) "
         "VALUES (43, 7, '" + form + "', 'Paczkomat', 'Ewa', 'Długa 5', '00-001', 'Kraków', 'PL', 'paid', 'online')");
    exec("INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES (7, " +
         std::to_string(shipx_integration) + ", 'inpost', 'nadania')");
    exec("INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES (7, " +
         std::to_string(erli_integration) + ", 'erli', 'butik')");
    exec("INSERT INTO orders (id, owner_id, account_id, external_id, ordered_at, status, courier_name, customer_name, "
         "customer_city, amount_minor) SELECT 42, 7, id, 'ERLI-42', '2026-12-01T10:00:00.000Z', 'to-ship', 'InPost', "
         "'Jan', 'Warszawa', 1999 FROM accounts WHERE platform = 'erli'");
    exec("INSERT INTO order_details (order_id, owner_id, external_order_id, delivery_method, delivery_name, "
         "delivery_street, delivery_postal_code, delivery_city, delivery_country, payment_status, payment_method) "
         "VALUES (42, 7, 'ERLI-42', 'Paczkomat', 'Jan', 'Długa 5', '00-001', 'Warszawa', 'PL', 'paid', 'online')");
  }
  db::Db pool() { return app->shell().state().try_get<db::PoolState>(); }
  void exec(const std::string& sql) {
    auto conn = db::get_pooled_connection(pool());
    ASSERT_TRUE(conn);
    auto done = (*conn)->execute_batch(sql);
    ASSERT_TRUE(done) << done.error().full_text() << "\n" << sql;
  }
  std::string text(const std::string& sql) {
    auto conn = db::get_pooled_connection(pool());
    auto value = db::query_one_row(**conn, sql, {}, [](const db::Row& row) { return row.column_text(0); });
    return value ? *value : "<" + value.error().full_text() + ">";
  }
  bool label_stored(const std::string& parcel_id) {
    std::ifstream in(app->data_dir() / "local" / "shipment_labels" / (parcel_id + ".pdf"), std::ios::binary);
    std::string head(5, '\0');
    in.read(head.data(), 5);
    return in && head == "%PDF-";
  }

  fakes::FakeVendorServer vendor;
  fakes::FakeShipxServer shipx;
  fakes::FakeErliServer erli;
  fakes::FakeAllegroServer allegro;
  EnvOverride env;
  std::unique_ptr<TestApp> app;
  std::unique_ptr<Client> client;
};

TEST_F(ShippingCommands, AShipxParcelIsSentWithTheSavedSenderStoredLabelledAndNotSentTwice) {
  auto refused = client->invoke("send_parcel", {{"params", locker_params()}, {"print", false}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "err_shipment_sender_missing");

  auto added = client->invoke("vestrano_account_sender_add",
                              {{"sender", {{"label", "Magazyn"}, {"name", "Anna Nowak"}, {"company", ""},
                                           {"phone", "600100200"}, {"email", "anna@example.test"},
                                           {"street", "Polna 1"}, {"city", "Gdańsk"}, {"country", "PL"}}}});
  ASSERT_TRUE(added.ok) << added.value;
  auto listed = client->invoke("get_vestrano_account_senders_data");
  ASSERT_TRUE(listed.ok);
  EXPECT_EQ(listed.value.size(), 1u);
  EXPECT_EQ(listed.value[0]["id"], added.value["id"]);

  auto sent = client->invoke("send_parcel", {{"params", locker_params()}, {"print", false}});
  ASSERT_TRUE(sent.ok) << sent.value;
  EXPECT_EQ(sent.value, json({{"status", "success"}}));
  EXPECT_EQ(shipx.count("POST /v1/organizations/48213/shipments"), 1);
  const auto created = json::parse(shipx.requests()[1].body);
  EXPECT_EQ(created["sender"]["address"]["line1"], "Polna 1");
  EXPECT_EQ(text("SELECT s.carrier || '|' || s.external_id || '|' || o.status FROM shipments s JOIN orders o "
                 "ON o.id = s.order_id"),
            "inpost|9000001|shipped");
  EXPECT_TRUE(label_stored(text("SELECT CAST(id AS TEXT) FROM shipment_parcels")));

  auto again = client->invoke("send_parcel", {{"params", locker_params()}, {"print", false}});
  EXPECT_EQ(again.value, json({{"status", "success"}}));
  EXPECT_EQ(shipx.count("POST /v1/organizations/48213/shipments"), 1);
}

TEST_F(ShippingCommands, AnErliOrderIsSentThroughItsShopAndATypedNumberIsRecorded) {
  auto params = locker_params();
  params["channel"] = {{"platform", "erli"}, {"account", "butik"}};
  params["serviceId"] = static_cast<std::int64_t>(erli::option_id_from_key("erliPaczkomat"));
  auto sent = client->invoke("send_parcel", {{"params", params}, {"print", false}});
  ASSERT_TRUE(sent.ok) << sent.value;
  EXPECT_EQ(sent.value, json({{"status", "success"}}));
  EXPECT_EQ(text("SELECT s.carrier || '|' || s.service_name || '|' || o.status FROM shipments s JOIN orders o "
                 "ON o.id = s.order_id"),
            "inpost|Paczkomat InPost|shipped");
  EXPECT_TRUE(label_stored(text("SELECT CAST(id AS TEXT) FROM shipment_parcels")));

  auto typed = client->invoke(
      "send_parcel",
      {{"params", {{"mode", "manual"}, {"orderId", "42"}, {"courier", " DPD "}, {"trackingNumber", "0000123"}}},
       {"print", true}});
  EXPECT_EQ(typed.value, json({{"status", "success"}}));
  EXPECT_EQ(text("SELECT group_concat(carrier, ',') FROM shipments"), "inpost,dpd");

  auto unknown = client->invoke("send_parcel", {{"params", {{"mode", "manual"}, {"orderId", "x"}, {"courier", "dpd"},
                                                            {"trackingNumber", "1"}}},
                                                {"print", false}});
  EXPECT_EQ(unknown.value, "err_order_not_found");
  params["channel"] = {{"platform", "poczta"}, {"account", "x"}};
  EXPECT_EQ(client->invoke("send_parcel", {{"params", params}, {"print", false}}).value, "err_not_available");
  EXPECT_EQ(client->invoke("vestrano_account_sender_delete", {{"senderId", "12a"}}).value, "err_sender_not_found");
}

TEST_F(ShippingCommands, AnAllegroOrderIsSentThroughAllegroShipmentManagement) {
  const auto form_id = allegro.checkout_form_ids().front();
  const auto form = allegro.checkout_form(form_id);
  auto params = locker_params();
  params.erase("sender");
  params["channel"] = {{"platform", "allegro"}, {"account", "sklep"}};
  params["orderId"] = "43";
  // The order's own service: its delivery method and the suggested credentials.
  params["serviceId"] = static_cast<std::int64_t>(erli::option_id_from_key(
      form["delivery"]["method"]["id"].get<std::string>() + "|c3b1b4f0-0d1e-4a55-9f7e-5a2c1d7b9e10"));
  auto sent = client->invoke("send_parcel", {{"params", params}, {"print", false}});
  ASSERT_TRUE(sent.ok) << sent.value;
  EXPECT_EQ(sent.value, json({{"status", "success"}}));
  EXPECT_EQ(allegro.count("POST /shipment-management/shipments/create-commands"), 1);
  EXPECT_EQ(allegro.checkout_form(form_id)["fulfillment"]["status"], "SENT");
  EXPECT_EQ(text("SELECT s.external_id || '|' || o.status FROM shipments s JOIN orders o ON o.id = s.order_id"),
            allegro.shipment_ids().front() + "|shipped");
  EXPECT_TRUE(label_stored(text("SELECT CAST(id AS TEXT) FROM shipment_parcels")));

  // The same form again is answered from the journal.
  EXPECT_EQ(client->invoke("send_parcel", {{"params", params}, {"print", false}}).value, json({{"status", "success"}}));
  EXPECT_EQ(allegro.count("POST /shipment-management/shipments/create-commands"), 1);
}

}  // namespace
}  // namespace vestrano::testing
