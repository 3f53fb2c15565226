// The shipping commands over the real transport, with the program pointed at
// the fake vendor server (for the accounts' tokens), the fake InPost ShipX
// and the fake Erli: a parcel sent through each carrier ends as a stored
// shipment with its label file and a marked order; a repeat reaches no
// carrier; typed numbers and sender profiles.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>
#include <future>
#include <thread>

#include <fmt/format.h>

#include <boost/asio/io_context.hpp>

#include "core/json/json.hpp"
#include "core/runtime.hpp"
#include "core/running_jobs.hpp"
#include "core/time.hpp"
#include "db/jobs.hpp"
#include "db/held_count.hpp"
#include "db/pool.hpp"
#include "db/repository/shipping/separate_shipments.hpp"
#include "db/sqlite.hpp"
#include "fakes/allegro_server.hpp"
#include "fakes/dropping_proxy.hpp"
#include "fakes/erli_server.hpp"
#include "fakes/shipx_server.hpp"
#include "fakes/test_keys.hpp"
#include "fakes/vendor_server.hpp"
#include "integration/answer_after_sign_in.hpp"
#include "integration/fake_vendor_session.hpp"
#include "integration/harness.hpp"
#include "integration/search_lists.hpp"
#include "labels/label_files.hpp"
#include "platforms/erli/api/shipping.hpp"
#include "server/vendor_client.hpp"
#include "env_override.hpp"
#include "secret_forms.hpp"

namespace vestrano::testing {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

Json locker_params() {
  return Json::parse(R"({"mode":"carrier","channel":{"platform":"inpost","account":"nadania"},
    "serviceId":1,"route":{"from":"door","to":"point"},
    "recipient":{"name":"Jan Kowalski","company":"","phone":"500 100 200","email":"jan@example.test",
                 "street":"Długa 5","postalCode":"00-001","city":"Warszawa","country":"PL"},
    "destination":{"kind":"point","pointId":"WAW01M"},
    "parcels":[{"id":"b3c1","type":"parcel","template":"A","weight":"2","length":"8","width":"38","height":"64",
                "nonStandard":false}],
    "extras":[],"notes":{"contents":"","labelText":"","courierInstruction":""},
    "internalNotes":{"warehouseNote":"","internalNote":""},"shipDate":"2026-12-17","orderId":"42"})");
}

// A saved sender with every field the form marks as required.
Json saved_sender() {
  return {{"label", "Magazyn"}, {"name", "Anna Nowak"}, {"company", ""},   {"phone", "600100200"},
          {"email", "anna@example.test"}, {"street", "Polna 1"},   {"postalCode", "80-001"}, {"city", "Gdańsk"},
          {"country", "PL"}};
}

class ShippingCommands : public ::testing::Test {
 protected:
  // `lossy`: ShipX and Allegro are reached through proxies that can lose
  // answers, and the data folder stays for a restart on it.
  explicit ShippingCommands(bool lossy = false) {
    use_fake_vendor(env, vendor, 7);
    env.set("VESTRANO_SHIPX_API_URL", lossy ? shipx_proxy.origin() : shipx.origin());
    if (lossy) {
      kept_dir = std::filesystem::temp_directory_path() /
                 ("vestrano-pickups-" + std::to_string(::getpid()) + "-" + std::to_string(++kept_dirs));
      std::filesystem::create_directories(kept_dir);
    }
    env.set("VESTRANO_INPOST_POINTS_URL", shipx.points_origin());
    env.set("VESTRANO_ERLI_API_URL", erli.origin());
    env.set("VESTRANO_ERLI_LABEL_ORIGIN", erli.origin());
    env.set("VESTRANO_ALLEGRO_API_URL", lossy ? allegro_proxy.origin() : allegro.origin());
    env.set("VESTRANO_ALLEGRO_UPLOAD_URL", allegro.origin());
    allegro.seed_demo_account(5, 3);
    start_app();
    sign_in();
  }
  ~ShippingCommands() override {
    client.reset();
    app.reset();
    if (!kept_dir.empty()) std::filesystem::remove_all(kept_dir);
  }
  void start_app() {
    TestApp::Options options;
    options.data_dir = kept_dir;
    app = std::make_unique<TestApp>(std::move(options));
    client = app->client();
  }
  // The program ends and starts again on the same data (lossy only).
  void restart() {
    client.reset();
    app.reset();
    start_app();
  }

  void sign_in() {
    save_vendor_session(*app, vendor, 7);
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
  // Two Allegro shipments (DPD) waiting for a courier.
  void add_allegro_waiting() {
    for (const std::string external : {"a11e0001", "a11e0002"}) {
      exec("INSERT INTO shipments (owner_id, mode, account_id, external_id, carrier, service_name, recipient_name, "
           "recipient_city, status, created_at) SELECT 7, 'carrier', id, '" + external +
           "', 'dpd', 'Kurier', 'Anna', 'Łódź', 'sent', '2026-12-15T10:00:00.000Z' FROM accounts "
           "WHERE platform = 'allegro'");
      exec("INSERT INTO shipment_parcels (shipment_id, position, tracking_number) SELECT max(id), 0, 'T" + external +
           "' FROM shipments");
    }
  }
  // Two confirmed ShipX courier shipments waiting for a courier; stored here
  // under other numbers than ShipX's own, as the screens show them.
  void add_shipx_waiting() {
    for (const std::int64_t id : {9300001, 9300004}) {
      shipx.add_shipment({{"id", id}, {"status", "confirmed"}, {"service", "inpost_courier_standard"},
                          {"tracking_number", fmt::format("63000000000000000000000{}", id % 10)},
                          {"created_at", "2026-12-15T10:00:00.000+01:00"}});
      exec("INSERT INTO shipments (owner_id, mode, account_id, external_id, carrier, service_name, recipient_name, "
           "recipient_city, status, created_at) SELECT 7, 'carrier', id, '" + std::to_string(id) +
           "', 'inpost', 'inpost_courier_standard', 'Anna', 'Łódź', 'sent', '2026-12-15T10:00:00.000Z' "
           "FROM accounts WHERE platform = 'inpost'");
      exec("INSERT INTO shipment_parcels (shipment_id, position, tracking_number) SELECT max(id), 0, 'T" +
           std::to_string(id) + "' FROM shipments");
    }
  }
  static Json shipx_pickup_params(const Json& ids) {
    return {{"slot", {{"id", "shipx-dispatch-now"}, {"date", "2099-12-30"}, {"from", nullptr},
                      {"to", nullptr}, {"fee", {{"kind", "contract"}}}}},
            {"channel", {{"platform", "inpost"}, {"account", "nadania"}}}, {"serviceId", 2},
            {"input", {{"orderValues", Json::object()}, {"mode", "shipments"}, {"shipmentIds", ids}}},
            {"sender", {{"id", "1"}, {"label", "Magazyn"}, {"name", "Anna"}, {"company", ""},
                        {"phone", "600100200"}, {"email", "anna@example.test"}, {"street", "Polna 1"},
                        {"postalCode", "80-001"}, {"city", "Gdańsk"}, {"country", "PL"}}},
            {"address", {{"street", "Polna 1"}, {"postalCode", "80-001"}, {"city", "Gdańsk"},
                         {"country", "PL"}}}};
  }
  // Polls `value` until it gives `wanted`, giving up after the suite's event
  // bound (below the test's own limit, so a value that never comes is
  // reported as such); answers the last value.
  template <class Read>
  static std::string wait_for(Read value, const std::string& wanted) {
    std::string now;
    const auto until = std::chrono::steady_clock::now() + kEventWait;
    while ((now = value()) != wanted && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(50ms);
    return now;
  }
  static Json allegro_pickup_params(const Json& ids, const Json& window) {
    return {{"slot", window}, {"channel", {{"platform", "allegro"}, {"account", "sklep"}}}, {"serviceId", 5},
            {"input", {{"orderValues", Json::object()}, {"mode", "shipments"}, {"shipmentIds", ids}}},
            {"sender", {{"id", "1"}, {"label", "Magazyn"}, {"name", "Anna"}, {"company", ""},
                        {"phone", "600100200"}, {"email", "anna@example.test"}, {"street", "Polna 1"},
                        {"postalCode", "80-001"}, {"city", "Gdańsk"}, {"country", "PL"}}},
            {"address", {{"street", "Polna 1"}, {"postalCode", "80-001"}, {"city", "Gdańsk"}, {"country", "PL"}}}};
  }
  bool label_stored(const std::string& parcel_id) {
    std::ifstream in(app->data_dir() / "local" / "shipment_labels" / (parcel_id + ".pdf"), std::ios::binary);
    std::string head(5, '\0');
    in.read(head.data(), 5);
    return in && head == "%PDF-";
  }

  fakes::FakeVendorServer vendor;
  fakes::FakeShipxServer shipx;
  fakes::DroppingProxy shipx_proxy{shipx.origin()};
  fakes::FakeErliServer erli;
  fakes::FakeAllegroServer allegro;
  fakes::DroppingProxy allegro_proxy{allegro.origin()};
  EnvOverride env;
  std::unique_ptr<TestApp> app;
  std::unique_ptr<Client> client;
  std::filesystem::path kept_dir;
  static inline int kept_dirs = 0;
};

TEST_F(ShippingCommands, AShipxParcelIsSentWithTheSavedSenderStoredLabelledAndNotSentTwice) {
  auto refused = client->invoke("send_parcel", {{"params", locker_params()}, {"print", false}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "err_shipment_sender_missing");

  auto added = client->invoke("vestrano_account_sender_add", {{"sender", saved_sender()}});
  ASSERT_TRUE(added.ok) << added.value;
  auto listed = client->invoke("get_vestrano_account_senders_data");
  ASSERT_TRUE(listed.ok);
  EXPECT_EQ(listed.value.size(), 1u);
  EXPECT_EQ(listed.value[0]["id"], added.value["id"]);

  auto sent = client->invoke("send_parcel", {{"params", locker_params()}, {"print", false}});
  ASSERT_TRUE(sent.ok) << sent.value;
  EXPECT_EQ(sent.value, Json({{"status", "success"}}));
  EXPECT_EQ(shipx.count("POST /v1/organizations/48213/shipments"), 1);
  const auto created = Json::parse(shipx.requests()[1].body);
  EXPECT_EQ(created["sender"]["address"]["line1"], "Polna 1");
  EXPECT_EQ(text("SELECT s.carrier || '|' || s.external_id || '|' || o.status FROM shipments s JOIN orders o "
                 "ON o.id = s.order_id"),
            "inpost|9000001|shipped");
  EXPECT_TRUE(label_stored(text("SELECT CAST(id AS TEXT) FROM shipment_parcels")));

  auto again = client->invoke("send_parcel", {{"params", locker_params()}, {"print", false}});
  EXPECT_EQ(again.value, Json({{"status", "success"}}));
  EXPECT_EQ(shipx.count("POST /v1/organizations/48213/shipments"), 1);
}

// The sender form's required fields are required by the program too: a
// profile without them is not stored, and a send whose sender lacks them is
// refused before the journal or the carrier hears of it, naming the fields.
TEST_F(ShippingCommands, ASenderWithoutTheRequiredFieldsIsNeitherStoredNorSentFrom) {
  struct Case {
    const char* name;
    Json changes;
    const char* refusal;
  };
  const Case cases[] = {
      {"everything the form marks blank", {{"street", ""}, {"city", " "}, {"phone", ""}, {"postalCode", nullptr}},
       R"(err_sender_field_required:{"field":["street","postalCode","city","phone"]})"},
      {"a postal code of spaces", {{"postalCode", " \u00a0"}}, R"(err_sender_field_required:{"field":["postalCode"]})"},
      {"no name on the list", {{"label", "  "}}, R"(err_sender_field_required:{"field":["label"]})"},
      {"neither a company nor a name", {{"name", " "}, {"company", ""}},
       R"(err_sender_field_required:{"field":["companyOrName"]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json sender = saved_sender();
    sender.update(c.changes);
    auto refused = client->invoke("vestrano_account_sender_add", {{"sender", sender}});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.value, c.refusal);
  }
  EXPECT_EQ(client->invoke("get_vestrano_account_senders_data").value, Json::array());

  auto added = client->invoke("vestrano_account_sender_add", {{"sender", saved_sender()}});
  ASSERT_TRUE(added.ok) << added.value;
  Json edit = added.value;
  edit["phone"] = "";
  auto refused = client->invoke("vestrano_account_sender_edit", {{"sender", edit}});
  EXPECT_EQ(refused.value, R"(err_sender_field_required:{"field":["phone"]})");
  EXPECT_EQ(client->invoke("get_vestrano_account_senders_data").value[0]["phone"], "600100200");

  // A sender stored before the check (or an account's own) and one the send names itself.
  exec("UPDATE senders SET street = '', postal_code = NULL");
  auto from_saved = client->invoke("send_parcel", {{"params", locker_params()}, {"print", false}});
  EXPECT_EQ(from_saved.value, R"(err_shipment_sender_incomplete:{"field":["street","postalCode"]})");
  auto params = locker_params();
  Json given = saved_sender();
  given["id"] = "";
  given["phone"] = " ";
  params["sender"] = given;
  auto from_form = client->invoke("send_parcel", {{"params", params}, {"print", false}});
  EXPECT_EQ(from_form.value, R"(err_shipment_sender_incomplete:{"field":["phone"]})");
  EXPECT_EQ(shipx.count("POST /v1/organizations/48213/shipments"), 0);
  EXPECT_EQ(text("SELECT CAST(COUNT(*) AS TEXT) FROM shipment_send_operations"), "0");
  EXPECT_EQ(text("SELECT status FROM orders WHERE id = 42"), "to-ship");
}

// A label the full disk would not take at the send is fetched from ShipX
// again when it is opened or printed: while the disk stays full the answer
// says so, and once there is room the label is stored and opened.
TEST_F(ShippingCommands, ALabelThatCouldNotBeStoredIsFetchedAgainWhenItIsOpened) {
  auto added = client->invoke("vestrano_account_sender_add", {{"sender", saved_sender()}});
  ASSERT_TRUE(added.ok) << added.value;
  struct DiskFull {
    DiskFull() { labels::set_label_write_error_for_testing(ENOSPC); }
    ~DiskFull() { labels::set_label_write_error_for_testing(0); }
  };
  std::optional<DiskFull> full(std::in_place);
  auto sent = client->invoke("send_parcel", {{"params", locker_params()}, {"print", false}});
  ASSERT_TRUE(sent.ok) << sent.value;
  EXPECT_EQ(sent.value, Json({{"status", "success"}, {"labelError", "err_label_store_failed"}}));
  const auto parcel = text("SELECT CAST(id AS TEXT) FROM shipment_parcels");
  const auto shipment = text("SELECT CAST(id AS TEXT) FROM shipments");
  EXPECT_FALSE(label_stored(parcel));
  const std::string labels_call = "POST /v1/organizations/48213/shipments/labels";
  const auto asked_at_send = shipx.count(labels_call);
  // The order panel offers the label all the same: opening it fetches it.
  auto label_flags = [&] {
    auto details = client->invoke("get_single_order_details", {{"orderId", "42"}, {"syncShipments", false}});
    EXPECT_TRUE(details.ok) << details.value;
    if (!details.ok || details.value["parcels"].size() != 1u) return Json(details.value);
    const auto& p = details.value["parcels"][0];
    return Json({{"hasLabel", p["hasLabel"]}, {"labelFetchable", p["labelFetchable"]}});
  };
  EXPECT_EQ(label_flags(), Json({{"hasLabel", false}, {"labelFetchable", true}}));

  for (const char* command : {"open_parcel_label", "print_parcel_label"}) {
    auto refused = client->invoke(command, {{"parcelId", parcel}});
    EXPECT_FALSE(refused.ok) << command;
    EXPECT_EQ(refused.value, "err_local_disk_full") << command;
  }
  auto refused = client->invoke("load_separate_shipment_label", {{"shipmentId", shipment}, {"parcelIndex", 0}});
  EXPECT_EQ(refused.value, "err_local_disk_full");
  EXPECT_EQ(shipx.count(labels_call), asked_at_send + 3);
  // Also when the full disk cannot take the labels' folder itself: the answer names no local path.
  std::filesystem::remove_all(app->data_dir() / "local" / "shipment_labels");
  EXPECT_EQ(client->invoke("open_parcel_label", {{"parcelId", parcel}}).value, "err_local_disk_full");
  EXPECT_EQ(shipx.count(labels_call), asked_at_send + 4);
  EXPECT_FALSE(label_stored(parcel));

  full.reset();
  auto opened = client->invoke("open_parcel_label", {{"parcelId", parcel}});
  ASSERT_TRUE(opened.ok) << opened.value;
  EXPECT_TRUE(label_stored(parcel));
  EXPECT_EQ(shipx.count(labels_call), asked_at_send + 5);
  EXPECT_EQ(label_flags(), Json({{"hasLabel", true}, {"labelFetchable", false}}));
  // A stored label is opened from its file; nobody is asked again.
  ASSERT_TRUE(client->invoke("load_separate_shipment_label", {{"shipmentId", shipment}, {"parcelIndex", 0}}).ok);
  EXPECT_EQ(shipx.count(labels_call), asked_at_send + 5);
  // A parcel no carrier can give a label for is still without one.
  std::filesystem::remove(app->data_dir() / "local" / "shipment_labels" / (parcel + ".pdf"));
  exec("UPDATE shipments SET status = 'cancelled'");
  EXPECT_EQ(client->invoke("open_parcel_label", {{"parcelId", parcel}}).value, "err_parcel_no_label");
  EXPECT_EQ(shipx.count(labels_call), asked_at_send + 5);
  EXPECT_EQ(label_flags(), Json({{"hasLabel", false}, {"labelFetchable", false}}));
}

// ShipX reached through a proxy that can hold its answers.
class ShipxLabels : public ShippingCommands {
 protected:
  ShipxLabels() : ShippingCommands(true) {}
};

// A label ShipX gives again after another seller signed in is stored for the
// parcel of the seller who opened it, and the seller signed in now is told
// nothing of it: neither the label nor "no label" for a parcel not theirs.
TEST_F(ShipxLabels, ALabelFetchedAgainAfterAnotherSellerSignedInIsStoredAndTellsThemNothing) {
  ASSERT_TRUE(client->invoke("vestrano_account_sender_add", {{"sender", saved_sender()}}).ok);
  labels::set_label_write_error_for_testing(ENOSPC);
  auto sent = client->invoke("send_parcel", {{"params", locker_params()}, {"print", false}});
  labels::set_label_write_error_for_testing(0);
  ASSERT_TRUE(sent.ok) << sent.value;
  const auto parcel = text("SELECT CAST(id AS TEXT) FROM shipment_parcels");
  const auto file = app->data_dir() / "local" / "shipment_labels" / (parcel + ".pdf");
  for (const char* command : {"open_parcel_label", "print_parcel_label"}) {
    SCOPED_TRACE(command);
    app->sign_in_owner("7");
    std::filesystem::remove(file);
    auto hold = std::make_shared<fakes::ReplyHold>();
    shipx_proxy.edit_next_answer("POST /v1/organizations/48213/shipments/labels",
                                 [hold](fakes::FakeResponse& answer) { answer.hold = hold; });
    expect_nothing_told_after_sign_in(*app, hold, "8",
                                      [&] { return client->invoke(command, {{"parcelId", parcel}}); });
    EXPECT_TRUE(label_stored(parcel));
  }
}

// An Allegro order sent through a courier integration: Allegro learns the
// tracking number and that the order was sent.
TEST_F(ShippingCommands, AnAllegroOrderSentThroughShipxIsMarkedSentOnAllegro) {
  auto added = client->invoke("vestrano_account_sender_add", {{"sender", saved_sender()}});
  ASSERT_TRUE(added.ok) << added.value;
  auto params = locker_params();
  params["orderId"] = "43";
  auto sent = client->invoke("send_parcel", {{"params", params}, {"print", false}});
  ASSERT_TRUE(sent.ok) << sent.value;
  EXPECT_EQ(sent.value, Json({{"status", "success"}}));
  const auto form = allegro.checkout_form_ids().front();
  bool waybill = false;
  bool fulfilled = false;
  for (const auto& r : allegro.requests()) {
    if (r.method == "POST" && r.path() == "/order/checkout-forms/" + form + "/shipments")
      waybill = Json::parse(r.body).value("waybill", "") ==
                text("SELECT tracking_number FROM shipment_parcels WHERE tracking_number IS NOT NULL");
    if (r.method == "PUT" && r.path() == "/order/checkout-forms/" + form + "/fulfillment")
      fulfilled = Json::parse(r.body).value("status", "") == "SENT";
  }
  EXPECT_TRUE(waybill);
  EXPECT_TRUE(fulfilled);
  EXPECT_EQ(text("SELECT status FROM orders WHERE id = 43"), "shipped");

  // The order, its parcel, its history and the shipments tab agree.
  const auto number = text("SELECT tracking_number FROM shipment_parcels");
  auto details = client->invoke("get_single_order_details", {{"orderId", "43"}, {"syncShipments", false}});
  ASSERT_TRUE(details.ok) << details.value;
  EXPECT_EQ(details.value["status"], "shipped");
  ASSERT_EQ(details.value["parcels"].size(), 1u);
  EXPECT_EQ(details.value["parcels"][0]["stage"], "sent");
  EXPECT_EQ(details.value["history"].back(),
            Json({{"at", details.value["history"].back()["at"]},
                  {"labelKey", "orderDetails.history.events.parcelSent"},
                  {"detail", "inpost \u00b7 " + number}}));
  // The order's shipment is listed in the tab's order view, not among the separate ones.
  const Json filters = {{"status", Json::array()}, {"search", ""}};
  auto separate = client->invoke("load_separate_shipments_table", {{"filters", filters}});
  ASSERT_TRUE(separate.ok) << separate.value;
  EXPECT_TRUE(separate.value["rows"].empty());
  auto table = client->invoke("load_separate_shipments_table",
                              {{"filters", filters}, {"orders", {{"pageIndex", 0}, {"pageSize", 20}}}});
  ASSERT_TRUE(table.ok) << table.value;
  ASSERT_EQ(table.value["rows"].size(), 1u);
  EXPECT_EQ(table.value["total"], 1);
  EXPECT_EQ(table.value["rows"][0]["orderId"], "43");  // the program's own number, as the orders list shows it
  EXPECT_EQ(table.value["rows"][0]["parcels"][0]["trackingNumber"], number);
  EXPECT_EQ(table.value["rows"][0]["parcels"][0]["stage"], "sent");
  EXPECT_EQ(table.value["rows"][0]["cancellable"], false);
  // The courier can still collect it: the stored stage waits for the pickup.
  EXPECT_EQ(text("SELECT stage FROM shipment_parcels"), "created");
}

TEST_F(ShippingCommands, AnErliOrderIsSentThroughItsShopAndATypedNumberIsRecorded) {
  auto params = locker_params();
  params["channel"] = {{"platform", "erli"}, {"account", "butik"}};
  params["serviceId"] = static_cast<std::int64_t>(erli::option_id_from_key("erliPaczkomat"));
  auto sent = client->invoke("send_parcel", {{"params", params}, {"print", false}});
  ASSERT_TRUE(sent.ok) << sent.value;
  EXPECT_EQ(sent.value, Json({{"status", "success"}}));
  EXPECT_EQ(text("SELECT s.carrier || '|' || s.service_name || '|' || o.status FROM shipments s JOIN orders o "
                 "ON o.id = s.order_id"),
            "inpost|Paczkomat InPost|shipped");
  EXPECT_TRUE(label_stored(text("SELECT CAST(id AS TEXT) FROM shipment_parcels")));

  auto typed = client->invoke(
      "send_parcel",
      {{"params", {{"mode", "manual"}, {"orderId", "42"}, {"courier", " DPD "}, {"trackingNumber", "0000123"}}},
       {"print", true}});
  EXPECT_EQ(typed.value, Json({{"status", "success"}}));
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
  EXPECT_EQ(sent.value, Json({{"status", "success"}}));
  EXPECT_EQ(allegro.count("POST /shipment-management/shipments/create-commands"), 1);
  EXPECT_EQ(allegro.checkout_form(form_id)["fulfillment"]["status"], "SENT");
  EXPECT_EQ(text("SELECT s.external_id || '|' || o.status FROM shipments s JOIN orders o ON o.id = s.order_id"),
            allegro.shipment_ids().front() + "|shipped");
  EXPECT_TRUE(label_stored(text("SELECT CAST(id AS TEXT) FROM shipment_parcels")));

  // The same form again is answered from the journal.
  EXPECT_EQ(client->invoke("send_parcel", {{"params", params}, {"print", false}}).value, Json({{"status", "success"}}));
  EXPECT_EQ(allegro.count("POST /shipment-management/shipments/create-commands"), 1);
}

// A label stored or removed changes nothing in the database: the tab's next
// answer tells it all the same, for the parcel it belongs to only, beside a
// change of another shipment.
TEST_F(ShippingCommands, TheSeparateViewTellsALabelStoredOrRemovedSinceItsLastAnswer) {
  for (int i = 0; i < 3; ++i) {
    exec("INSERT INTO shipments (owner_id, mode, account_id, external_id, carrier, service_name, recipient_name, "
         "recipient_city, status, cancellable, created_at) SELECT 7, 'carrier', id, 'E" + std::to_string(i) +
         "', 'inpost', 'Paczkomat', 'Anna Nowak', 'Łódź', 'sent', 1, '2026-12-1" + std::to_string(i) +
         "T10:00:00.000Z' FROM accounts WHERE platform = 'erli'");
    exec("INSERT INTO shipment_parcels (shipment_id, position, tracking_number) SELECT max(id), 0, '6ERLI00" +
         std::to_string(i) + "' FROM shipments");
  }
  const auto folder = app->data_dir() / "local" / "shipment_labels";
  const std::string parcel = text("SELECT CAST(id AS TEXT) FROM shipment_parcels WHERE tracking_number = '6ERLI001'");
  auto marks = [&] {
    auto table = client->invoke("load_separate_shipments_table", {{"filters", {{"status", Json::array()}, {"search", ""}}}});
    EXPECT_TRUE(table.ok) << table.value;
    std::string out;
    for (const auto& row : table.value["rows"]) out += row["parcels"][0]["hasLabel"] ? '1' : '0';
    return out;
  };
  EXPECT_EQ(marks(), "000");
  std::filesystem::create_directories(folder);
  std::ofstream(folder / (parcel + ".pdf"), std::ios::binary) << "%PDF-1.4 etykieta";
  EXPECT_EQ(marks(), "010");
  exec("UPDATE shipments SET status = 'in-transit' WHERE external_id = 'E0'");
  EXPECT_EQ(marks(), "010");
  std::filesystem::remove(folder / (parcel + ".pdf"));
  EXPECT_EQ(marks(), "000");
}

TEST_F(ShippingCommands, SeparateShipmentsAreListedSyncedAndCancelledAtTheirPlatforms) {
  // A shipment sent without an order through the platform's account, as the courier screen stores it.
  auto add_separate_shipment = [this](const std::string& platform, const std::string& external,
                                      const std::string& number, const std::string& created) {
    exec("INSERT INTO shipments (owner_id, mode, account_id, external_id, carrier, service_name, recipient_name, "
         "recipient_city, status, cancellable, created_at) SELECT 7, 'carrier', id, '" + external +
         "', 'inpost', 'Paczkomat', 'Anna Nowak', 'Łódź', 'sent', 1, '" + created +
         "' FROM accounts WHERE platform = '" + platform + "'");
    exec("INSERT INTO shipment_parcels (shipment_id, position, tracking_number) SELECT max(id), 0, '" + number +
         "' FROM shipments");
  };
  allegro.add_shipment({{"id", "c0ffee01"},
                        {"carrier", "inpost"},
                        {"packages", Json::array({{{"waybill", "NEW000000001"}}})}});
  add_separate_shipment("allegro", "c0ffee01", "NEW000000001", "2026-12-14T10:00:00.000Z");
  const int parcel = erli.add_parcel("", "readyToSend", "6ERLI0000001");
  add_separate_shipment("erli", std::to_string(parcel), "6ERLI0000001", "2026-12-15T10:00:00.000Z");
  const int late = erli.add_parcel("", "sent", "6ERLI0000002");
  add_separate_shipment("erli", std::to_string(late), "6ERLI0000002", "2026-12-15T11:00:00.000Z");
  shipx.add_shipment({{"id", 9200001}, {"status", "created"}, {"service", "inpost_locker_standard"},
                      {"tracking_number", "620000000000000000000001"},
                      {"receiver", {{"name", "Pracownia"}, {"address", {{"city", "Gdańsk"}}}}},
                      {"parcels", Json::array({{{"id", 1}, {"tracking_number", "620000000000000000000001"}}})},
                      // The refresh reads ShipX's shipments of the last 30 days: made yesterday.
                      {"created_at", format_db_time(now_utc() - std::chrono::hours(24))}});

  // The refresh: each account answers; the panel shipment is added.
  auto synced = client->invoke("sync_separate_shipments_table");
  ASSERT_TRUE(synced.ok) << synced.value;
  EXPECT_EQ(synced.value, Json::parse(R"({"failures":[]})"));

  auto table = client->invoke("load_separate_shipments_table", {{"filters", {{"status", Json::array()}, {"search", ""}}}});
  ASSERT_TRUE(table.ok) << table.value;
  ASSERT_EQ(table.value["rows"].size(), 4u);
  EXPECT_EQ(table.value["rows"][0]["recipientName"], "Pracownia");
  EXPECT_EQ(table.value["rows"][0]["cancellable"], true);
  EXPECT_EQ(table.value["rows"][1]["status"], "in-transit");  // the Erli parcel already on its way
  EXPECT_EQ(table.value["counts"]["all"], 4);
  const std::string shipx_id = table.value["rows"][0]["id"];
  const std::string erli_id = table.value["rows"][2]["id"];
  const std::string late_id = table.value["rows"][1]["id"];
  const std::string allegro_id = table.value["rows"][3]["id"];

  // Allegro: the cancel command is polled until done and the shipment read back.
  allegro.set_command_polls_in_progress(2);
  auto cancelled = client->invoke("cancel_separate_shipment", {{"shipmentId", allegro_id}});
  ASSERT_TRUE(cancelled.ok) << cancelled.value;
  EXPECT_EQ(cancelled.value, Json({{"status", "success"}}));
  EXPECT_EQ(allegro.count("POST /shipment-management/shipments/cancel-commands"), 1);
  int polls = 0;
  for (const auto& r : allegro.requests())
    if (r.method == "GET" && r.path().starts_with("/shipment-management/shipments/cancel-commands/")) ++polls;
  EXPECT_EQ(polls, 3);
  // Cancelled already: success again without a second command.
  EXPECT_EQ(client->invoke("cancel_separate_shipment", {{"shipmentId", allegro_id}}).value, Json({{"status", "success"}}));
  EXPECT_EQ(allegro.count("POST /shipment-management/shipments/cancel-commands"), 1);

  // Erli and ShipX.
  EXPECT_EQ(client->invoke("cancel_separate_shipment", {{"shipmentId", erli_id}}).value, Json({{"status", "success"}}));
  EXPECT_EQ(client->invoke("cancel_separate_shipment", {{"shipmentId", shipx_id}}).value, Json({{"status", "success"}}));
  EXPECT_EQ(shipx.shipment_count(), 0u);
  EXPECT_EQ(client->invoke("cancel_separate_shipment", {{"shipmentId", late_id}}).value, "err_shipment_not_cancellable");

  table = client->invoke("load_separate_shipments_table", {{"filters", Json::array({Json::array({"cancelled"}), ""})}});
  ASSERT_TRUE(table.ok) << table.value;
  EXPECT_EQ(table.value["rows"].size(), 3u);
  EXPECT_EQ(table.value["counts"]["byStatus"]["cancelled"], 3);

  struct Case {
    Json args;
    std::string answer;
  };
  const Case cases[] = {
      {{{"shipmentId", "12a"}}, "err_shipment_not_found"},
      {{{"shipmentId", "999"}}, "err_shipment_not_found"},
  };
  for (const auto& c : cases) EXPECT_EQ(client->invoke("cancel_separate_shipment", c.args).value, c.answer);
  EXPECT_EQ(client->invoke("cancel_separate_shipment_parcel", {{"shipmentId", allegro_id}, {"parcelIndex", 0}}).value,
            Json({{"status", "success"}}));
  EXPECT_EQ(client->invoke("cancel_separate_shipment_parcel", {{"shipmentId", allegro_id}, {"parcelIndex", 1}}).value,
            "err_shipment_not_found");

  auto one = client->invoke("sync_courier_pickup_service_shipments",
                            {{"channel", {{"platform", "inpost"}, {"account", "nadania"}}}});
  EXPECT_EQ(one.value, Json::parse(R"({"failures":[]})"));
}

// First calls of a search that another connection of the pool counts wait
// for that count with no connection of their own: with two counts held
// (two of the pool's four connections), six such calls and the orders page
// asked meanwhile, the orders page answers and the six wait; once the
// count ends each answers its counters. Past the wait's bound (none) a
// first call counts on its own beside the held count.
TEST_F(ShippingCommands, FirstCallsWaitingForAnothersCountHoldNoConnection) {
  for (int i = 0; i < 6; ++i)
    exec(fmt::format("INSERT INTO shipments (owner_id, order_id, mode, account_id, external_id, carrier, service_name, "
                     "recipient_name, recipient_city, status, cancellable, created_at) SELECT 7, 42, 'carrier', id, "
                     "'W-{0}', 'inpost', 'Paczkomat', 'Anna Nowak', '{1}', '{2}', 0, '2026-12-0{3}T10:00:00.000Z' "
                     "FROM accounts WHERE platform = 'erli'",
                     i, i % 2 ? "Kraków" : "Opole", i % 3 ? "sent" : "delivered", i + 1));
  auto tunings = db::list_tunings(pool());
  tunings.shipments_broad_candidates = 1;  // broad: counted over the status index
  tunings.shipments_shared_wait_ms = 60'000;
  db::set_list_tunings(pool(), tunings);
  auto args = [](const std::string& search) {
    return Json{{"filters", {{"status", Json::array()}, {"search", search}}}, {"orders", {{"pageIndex", 0}, {"pageSize", 20}}}};
  };
  HeldCount held[2];
  std::vector<std::thread> counters;
  const std::string searches[] = {"Kraków", "Opole"};
  for (int i = 0; i < 2; ++i)
    counters.emplace_back([&, i] {
      auto conn = db::get_pooled_connection(pool());
      ASSERT_TRUE(conn);
      held[i].hold(**conn);
      const auto filters = json::read<records::SeparateShipmentsFilters>(args(searches[i])["filters"].dump());
      auto read = db::shipping::read_order_shipments_page(**conn, 7, *filters, {0, 20}, db::shipping::OthersCount::CountHere);
      EXPECT_TRUE(read && read->page);
      HeldCount::stop(**conn);
    });
  for (auto& h : held) h.wait_held();
  std::vector<std::unique_ptr<Client>> clients;
  std::vector<std::future<Client::Answer>> waiting;
  for (int i = 0; i < 6; ++i) clients.push_back(app->client());
  for (auto& c : clients)
    waiting.push_back(std::async(std::launch::async, [&, c = c.get()] {
      return c->invoke("load_separate_shipments_table", args("Kraków"));
    }));
  // All six have come and run (a command counts as running until its answer)
  // before the orders page is asked for, however slow the machine.
  EXPECT_TRUE(wait_until_true(
      [] { return describe_running_jobs().find("load_separate_shipments_table ×6") != std::string::npos; }))
      << describe_running_jobs();
  const auto orders = client->invoke("fetch_orders_page_data_by_filters", search_lists().front().args(""));
  EXPECT_TRUE(orders.ok) << orders.value;
  for (auto& w : waiting) EXPECT_NE(w.wait_for(0s), std::future_status::ready);
  // No wait: counted on its own while the other count is held.
  tunings.shipments_shared_wait_ms = 0;
  db::set_list_tunings(pool(), tunings);
  const auto own = client->invoke("load_separate_shipments_table", args("Opole"));
  ASSERT_TRUE(own.ok) << own.value;
  EXPECT_EQ(own.value["counts"], Json::parse(R"({"all":3,"byStatus":{"delivered":1,"sent":2}})"));
  for (auto& h : held) h.release();
  for (auto& t : counters) t.join();
  for (auto& w : waiting) {
    const auto answer = w.get();
    ASSERT_TRUE(answer.ok) << answer.value;
    EXPECT_EQ(answer.value["counts"], Json::parse(R"({"all":3,"byStatus":{"delivered":1,"sent":2}})"));
  }
}

TEST_F(ShippingCommands, ACourierIsOrderedOnAllegroAndShipxAndItsParcelsLeaveTheWaitingList) {
  auto add_waiting = [this](const std::string& platform, const std::string& external, const std::string& carrier) {
    exec("INSERT INTO shipments (owner_id, mode, account_id, external_id, carrier, service_name, recipient_name, "
         "recipient_city, status, created_at) SELECT 7, 'carrier', id, '" + external + "', '" + carrier +
         "', 'Kurier', 'Anna', 'Łódź', 'sent', '2026-12-15T10:00:00.000Z' FROM accounts WHERE platform = '" +
         platform + "'");
    exec("INSERT INTO shipment_parcels (shipment_id, position, tracking_number) SELECT max(id), 0, 'T" + external +
         "' FROM shipments");
  };
  const Json sender = {{"id", "1"}, {"label", "Magazyn"}, {"name", " Anna Nowak "}, {"company", ""},
                       {"phone", "600 100 200"}, {"email", "anna@example.test"}, {"street", "Polna 1"},
                       {"postalCode", "80-001"}, {"city", "Gdańsk"}, {"country", "pl"}};
  const Json address = {{"street", "Polna 1"}, {"postalCode", "80-001"}, {"city", "Gdańsk"}, {"country", "PL"}};
  auto order = [&](const Json& channel, std::int64_t service, const Json& ids, const Json& slot) {
    return client->invoke(
        "order_courier_pickup",
        {{"params", {{"slot", slot}, {"channel", channel}, {"serviceId", service},
                     {"input", {{"orderValues", Json::object()}, {"mode", "shipments"}, {"shipmentIds", ids}}},
                     {"sender", sender}, {"address", address}}}});
  };

  // ShipX: a dispatch order for a confirmed courier shipment.
  shipx.add_shipment({{"id", 9300001}, {"status", "confirmed"}, {"service", "inpost_courier_standard"},
                      {"tracking_number", "630000000000000000000001"}, {"created_at", "2026-12-15T10:00:00.000+01:00"}});
  add_waiting("inpost", "9300001", "inpost");
  const Json shipx_channel = {{"platform", "inpost"}, {"account", "nadania"}};
  const Json dispatch = {{"id", "shipx-dispatch-now"}, {"date", "2099-12-30"}, {"from", nullptr}, {"to", nullptr},
                         {"fee", {{"kind", "contract"}}}};
  Json wrong_slot = dispatch;
  wrong_slot["from"] = "10:00";
  wrong_slot["to"] = "12:00";
  EXPECT_EQ(order(shipx_channel, 2, Json::array({"9300001"}), wrong_slot).value, "err_pickup_slot_invalid");
  // The shipment that is not ready is named, with the reason.
  EXPECT_EQ(order(shipx_channel, 1, Json::array({"9300001"}), dispatch).value,
            R"(err_pickup_shipment_not_ready:{"notReady":"service","shipment":"T9300001"})");
  EXPECT_EQ(order(shipx_channel, 2, Json::array(), dispatch).value, "err_pickup_no_shipments");
  auto ordered = order(shipx_channel, 2, Json::array({"9300001"}), dispatch);
  ASSERT_TRUE(ordered.ok) << ordered.value;
  EXPECT_EQ(ordered.value, nullptr);
  EXPECT_EQ(shipx.count("POST /v1/organizations/48213/dispatch_orders"), 1);
  // Ordered again: answered with the pickup recorded, nothing goes to ShipX.
  EXPECT_EQ(order(shipx_channel, 2, Json::array({"9300001"}), dispatch).value,
            Json::parse(R"({"alreadyOrdered":{"date":"2099-12-30","from":null,"to":null}})"));
  EXPECT_EQ(shipx.count("POST /v1/organizations/48213/dispatch_orders"), 1);
  // Not confirmed yet (made in the carrier's panel, not bought, not stored
  // here): named by its ShipX id, as it has no number.
  shipx.add_shipment({{"id", 9300002}, {"status", "created"}, {"service", "inpost_courier_standard"},
                      {"created_at", "2026-12-15T10:00:00.000+01:00"}});
  EXPECT_EQ(order(shipx_channel, 2, Json::array({"9300002"}), dispatch).value,
            R"(err_pickup_shipment_not_ready:{"notReady":"status","shipment":"9300002"})");
  // Unconfirmed with its number already given: named by that number, also when asking for dates.
  shipx.add_shipment({{"id", 9300003}, {"status", "offer_selected"}, {"service", "inpost_courier_standard"},
                      {"tracking_number", "630000000000000000000003"}, {"created_at", "2026-12-15T10:00:00.000+01:00"}});
  EXPECT_EQ(order(shipx_channel, 2, Json::array({"9300003"}), dispatch).value,
            R"(err_pickup_shipment_not_ready:{"notReady":"status","shipment":"630000000000000000000003"})");
  EXPECT_EQ(client->invoke("get_courier_pickup_service_pickup_dates",
                           {{"params", {{"channel", shipx_channel}, {"serviceId", 2},
                                        {"input", {{"orderValues", Json::object()}, {"mode", "shipments"},
                                                   {"shipmentIds", Json::array({"9300003"})}}},
                                        {"sender", sender}, {"address", address}}}})
                .value,
            R"(err_pickup_shipment_not_ready:{"notReady":"status","shipment":"630000000000000000000003"})");
  EXPECT_EQ(shipx.count("POST /v1/organizations/48213/dispatch_orders"), 1);

  // Allegro: a pickup command polled until done, in the chosen window.
  add_waiting("allegro", "a11e0001", "dpd");
  allegro.set_command_polls_in_progress(1);
  const Json window = {{"id", "slot-1"}, {"date", "2099-12-31"}, {"from", "10:00"}, {"to", "14:00"},
                       {"fee", {{"kind", "paid"}, {"price", {{"amountMinor", 1299}, {"currency", "PLN"}}}}}};
  ordered = order({{"platform", "allegro"}, {"account", "sklep"}}, 5, Json::array({"a11e0001"}), window);
  ASSERT_TRUE(ordered.ok) << ordered.value;
  for (const auto& r : allegro.requests())
    if (r.method == "POST" && r.path() == "/shipment-management/pickups/create-commands") {
      const auto input = Json::parse(r.body)["input"];
      EXPECT_EQ(input["pickupTime"], Json({{"date", "2099-12-31"}, {"minTime", "10:00"}, {"maxTime", "14:00"}}));
      EXPECT_EQ(input["address"]["name"], "Anna Nowak");
      EXPECT_FALSE(input["address"].contains("company"));
      EXPECT_EQ(input["address"]["countryCode"], "PL");
    }

  EXPECT_EQ(text("SELECT CAST(count(*) AS TEXT) FROM shipment_parcels WHERE courier_pickup_id IS NOT NULL"), "2");
  auto planned = client->invoke("load_planned_courier_pickups_table");
  ASSERT_TRUE(planned.ok) << planned.value;
  ASSERT_EQ(planned.value.size(), 2u);
  EXPECT_EQ(planned.value[0]["carrier"], "inpost");
  EXPECT_EQ(planned.value[0]["fee"], Json({{"kind", "contract"}}));
  EXPECT_EQ(planned.value[1]["carrier"], "dpd");
  EXPECT_EQ(planned.value[1]["from"], "10:00");
  EXPECT_EQ(planned.value[1]["fee"]["price"]["amountMinor"], 1299);

  EXPECT_EQ(order({{"platform", "erli"}, {"account", "butik"}}, 1, Json::array({"1"}), dispatch).value,
            "err_not_available");
  EXPECT_EQ(order({{"platform", "poczta"}, {"account", "x"}}, 1, Json::array({"1"}), dispatch).value,
            "Nieobsługiwana platforma nadania: poczta");
}

// A pickup command that Allegro has not finished is kept with its command id;
// the same shipments are ordered again only once it is known to have made no
// pickup, and a pickup it made is recorded instead.
TEST_F(ShippingCommands, ASecondAllegroPickupOfTheSameShipmentsIsNotSentWhileTheFirstIsPending) {
  add_allegro_waiting();
  const Json window = {{"id", "slot-1"}, {"date", "2099-12-31"}, {"from", "10:00"}, {"to", "14:00"},
                       {"fee", {{"kind", "free"}}}};
  auto order = [&](const Json& ids) {
    auto c = app->client();
    return c->invoke("order_courier_pickup", {{"params", allegro_pickup_params(ids, window)}});
  };
  const std::string create = "POST /shipment-management/pickups/create-commands";
  const auto kept = [&] { return text("SELECT CAST(count(*) AS TEXT) FROM courier_pickup_commands"); };
  const auto attached = [&] {
    return text("SELECT CAST(count(*) AS TEXT) FROM shipment_parcels WHERE courier_pickup_id IS NOT NULL");
  };

  // Still running at the deadline: the next poll would wait past it.
  allegro.set_command_polls_in_progress(2);
  allegro.set_command_retry_after("120");
  // Two orders at once: the second waits for nothing and sends nothing.
  auto hold = allegro.hold_next_reply(create);
  auto first = std::async(std::launch::async, [&] { return order(Json::array({"a11e0001"})); });
  ASSERT_EQ(hold->arrived().wait_for(kEventWait), std::future_status::ready);
  EXPECT_EQ(order(Json::array({"a11e0002", "a11e0001"})).value, "err_pickup_pending");
  hold->release();
  EXPECT_EQ(first.get().value, "err_pickup_pending");
  EXPECT_EQ(allegro.count(create), 1);
  EXPECT_EQ(kept(), "1");

  // Asked about again, still running: nothing is sent, and the refusal says what is known of it.
  EXPECT_TRUE(order(Json::array({"a11e0001"})).value.get<std::string>().starts_with("err_pickup_pending:{"));
  EXPECT_EQ(allegro.count(create), 1);
  EXPECT_EQ(attached(), "0");

  // Done meanwhile: its pickup is recorded, and the repeat of the same
  // shipment is answered with that pickup.
  auto repeated = order(Json::array({"a11e0001"}));
  ASSERT_TRUE(repeated.ok) << repeated.value;
  EXPECT_EQ(repeated.value, Json::parse(R"({"alreadyOrdered":{"date":"2099-12-31","from":"10:00","to":"14:00"}})"));
  EXPECT_EQ(allegro.count(create), 1);
  EXPECT_EQ(kept(), "0");
  EXPECT_EQ(attached(), "1");
  auto planned = client->invoke("load_planned_courier_pickups_table");
  ASSERT_TRUE(planned.ok) << planned.value;
  EXPECT_EQ(planned.value.size(), 1u);

  // A kept command that never reached Allegro is dropped and the order goes out.
  allegro.set_command_polls_in_progress(0);
  exec("INSERT INTO courier_pickup_commands (owner_id, account_id, command_id, params, shipment_ids) "
       "SELECT 7, id, 'never-sent', '" + Json({{"slot", window}, {"channel", {{"platform", "allegro"},
       {"account", "sklep"}}}, {"serviceId", 5}, {"input", {{"orderValues", Json::object()}, {"mode", "shipments"},
       {"shipmentIds", {"a11e0002"}}}}, {"sender", {{"id", "1"}, {"label", "M"}, {"name", "A"}, {"company", ""},
       {"phone", "600100200"}, {"email", "a@example.test"}, {"street", "P"}, {"postalCode", "80-001"},
       {"city", "G"}, {"country", "PL"}}}, {"address", {{"street", "P"}, {"postalCode", "80-001"}, {"city", "G"},
       {"country", "PL"}}}}).dump() + "', '[\"a11e0002\"]' FROM accounts WHERE platform = 'allegro'");
  auto ordered = order(Json::array({"a11e0002"}));
  ASSERT_TRUE(ordered.ok) << ordered.value;
  EXPECT_EQ(allegro.count(create), 2);
  EXPECT_EQ(allegro.count("GET /shipment-management/pickups/create-commands/never-sent"), 1);
  EXPECT_EQ(kept(), "0");
  EXPECT_EQ(attached(), "2");
}

// A kept Allegro command that Allegro keeps reporting as running blocks its
// shipments only until its pickup day is over, or until the seller lets
// them go; while it blocks, the refusal tells what is known of it.
TEST_F(ShippingCommands, AKeptAllegroPickupStillRunningEndsWithItsDayOrWhenTheSellerReleasesIt) {
  add_allegro_waiting();
  const Json allegro_channel = {{"platform", "allegro"}, {"account", "sklep"}};
  auto order = [&](const std::string& id, const std::string& date) {
    const Json window = {{"id", "slot-1"}, {"date", date}, {"from", "10:00"}, {"to", "14:00"},
                         {"fee", {{"kind", "free"}}}};
    return client->invoke("order_courier_pickup", {{"params", allegro_pickup_params(Json::array({id}), window)}});
  };
  const std::string create = "POST /shipment-management/pickups/create-commands";
  const auto kept = [&] { return text("SELECT CAST(count(*) AS TEXT) FROM courier_pickup_commands"); };
  // Allegro never finishes a command here.
  allegro.set_command_polls_in_progress(1000);
  allegro.set_command_retry_after("120");

  // A day still to come: the refusal names when the command went and for when.
  EXPECT_EQ(order("a11e0001", "2099-12-31").value, "err_pickup_pending");
  const auto refused = order("a11e0001", "2099-12-31").value.get<std::string>();
  const std::string code = "err_pickup_pending:";
  ASSERT_TRUE(refused.starts_with(code)) << refused;
  const auto detail = Json::parse(refused.substr(code.size()));
  EXPECT_EQ(detail["date"], "2099-12-31");
  EXPECT_EQ(detail["from"], "10:00");
  EXPECT_EQ(detail["to"], "14:00");
  EXPECT_EQ(detail["since"], format_local_rfc3339(*parse_rfc3339(text("SELECT created_at FROM courier_pickup_commands")))
                                 .substr(0, 16)
                                 .replace(10, 1, " "));
  EXPECT_EQ(allegro.count(create), 1);
  // The seller lets it go: Allegro is asked once more, then it is dropped.
  const auto polls_before = allegro.requests().size();
  auto released = client->invoke("release_pending_courier_pickup",
                                 {{"channel", allegro_channel}, {"shipmentIds", Json::array({"a11e0001"})}});
  ASSERT_TRUE(released.ok) << released.value;
  EXPECT_GT(allegro.requests().size(), polls_before);
  EXPECT_EQ(kept(), "0");
  EXPECT_EQ(order("a11e0001", "2099-12-31").value, "err_pickup_pending");
  EXPECT_EQ(allegro.count(create), 2);

  // A day already over by the local calendar: the next order goes out.
  EXPECT_EQ(order("a11e0002", "2000-01-03").value, "err_pickup_pending");
  EXPECT_EQ(allegro.count(create), 3);
  EXPECT_EQ(order("a11e0002", "2099-12-31").value, "err_pickup_pending");
  EXPECT_EQ(allegro.count(create), 4);
  EXPECT_EQ(kept(), "2");
  EXPECT_EQ(text("SELECT CAST(count(*) AS TEXT) FROM courier_pickups"), "0");
}

// ShipX reached through a network that can lose an answer, and a restart.
class ShipxPickups : public ShippingCommands {
 protected:
  ShipxPickups() : ShippingCommands(true) { add_shipx_waiting(); }
  static Json order_params(const Json& ids) { return shipx_pickup_params(ids); }
  Client::Answer order(const Json& ids) {
    auto c = app->client();
    return c->invoke("order_courier_pickup", {{"params", order_params(ids)}});
  }
  int dispatch_orders() { return shipx.count(kDispatch); }
  std::string kept() { return text("SELECT CAST(count(*) AS TEXT) FROM courier_pickup_commands"); }
  // (pickups, their external ids, parcels taken)
  std::string recorded() {
    return text("SELECT count(*) || ' ' || coalesce(group_concat(external_id), '-') || ' ' || (SELECT count(*) FROM "
                "shipment_parcels WHERE courier_pickup_id IS NOT NULL) FROM courier_pickups");
  }
  static constexpr const char* kDispatch = "POST /v1/organizations/48213/dispatch_orders";
};

TEST_F(ShipxPickups, ADispatchOrderWhoseAnswerIsLostIsRecordedByTheRepeatWhichSendsNothing) {
  shipx_proxy.drop_next_answer(kDispatch);
  const auto lost = order(Json::array({"9300001"}));
  EXPECT_FALSE(lost.ok);
  EXPECT_EQ(shipx_proxy.dropped(), 1);
  EXPECT_EQ(dispatch_orders(), 1);
  EXPECT_EQ(kept(), "1");
  EXPECT_EQ(recorded(), "0 - 0");

  // The repeat finds the dispatch order on the shipment and answers with that pickup.
  const Json recorded_answer = Json::parse(R"({"alreadyOrdered":{"date":"2099-12-30","from":null,"to":null}})");
  const auto repeated = order(Json::array({"9300001"}));
  ASSERT_TRUE(repeated.ok) << repeated.value;
  EXPECT_EQ(repeated.value, recorded_answer);
  EXPECT_EQ(dispatch_orders(), 1);
  EXPECT_EQ(kept(), "0");
  EXPECT_EQ(recorded(), "1 700 1");
  auto planned = client->invoke("load_planned_courier_pickups_table");
  ASSERT_TRUE(planned.ok) << planned.value;
  ASSERT_EQ(planned.value.size(), 1u);
  EXPECT_EQ(planned.value[0]["carrier"], "inpost");
  // Once recorded, a repeat asks ShipX only for that dispatch order's state
  // (one ShipX ended would no longer count) and is answered with it.
  const auto asked = shipx.requests().size();
  const int reads = shipx.count("GET /v1/dispatch_orders/700");
  EXPECT_EQ(order(Json::array({"9300001"})).value, recorded_answer);
  EXPECT_EQ(shipx.requests().size(), asked + 1);
  EXPECT_EQ(shipx.count("GET /v1/dispatch_orders/700"), reads + 1);
  EXPECT_EQ(dispatch_orders(), 1);
}

// A dispatch order ShipX made, answered in a form not known here (a status
// this program does not list, a shipment list without the chosen ones), is
// no refusal: it stays kept, and reading the shipments at ShipX records it.
TEST_F(ShipxPickups, ADispatchOrderAnsweredInAnUnknownFormIsKeptAndRecordedFromShipx) {
  struct Case {
    const char* name;
    const char* shipment;
    std::function<void(Json&)> edit;
  };
  const Case cases[] = {
      {"another status", "9300001", [](Json& body) { body["status"] = "accepted"; }},
      {"no shipments named", "9300004", [](Json& body) { body["shipments"] = Json::array(); }},
  };
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shipx_proxy.edit_next_answer(kDispatch, [&](fakes::FakeResponse& answer) {
      auto body = Json::parse(answer.body);
      c.edit(body);
      answer.body = body.dump();
    });
    EXPECT_EQ(order(Json::array({c.shipment})).value, "err_pickup_pending");
    EXPECT_EQ(dispatch_orders(), run + 1);
    const auto repeated = order(Json::array({c.shipment}));
    ASSERT_TRUE(repeated.ok) << repeated.value;
    EXPECT_EQ(repeated.value, Json::parse(R"({"alreadyOrdered":{"date":"2099-12-30","from":null,"to":null}})"));
    EXPECT_EQ(dispatch_orders(), run + 1);
    EXPECT_EQ(kept(), "0");
    ++run;
  }
  EXPECT_EQ(recorded(), "2 700,701 2");
}

TEST_F(ShipxPickups, ARepeatNamingMoreShipmentsRecordsTheLostOneAndNamesTheTakenShipment) {
  shipx_proxy.drop_next_answer(kDispatch);
  EXPECT_FALSE(order(Json::array({"9300001"})).ok);
  EXPECT_EQ(order(Json::array({"9300004", "9300001"})).value,
            R"(err_pickup_shipment_taken:{"date":"2099-12-30","shipment":"T9300001","when":"2099-12-30"})");
  EXPECT_EQ(dispatch_orders(), 1);
  EXPECT_EQ(recorded(), "1 700 1");
  // The other shipment goes on its own.
  ASSERT_TRUE(order(Json::array({"9300004"})).ok);
  EXPECT_EQ(dispatch_orders(), 2);
  EXPECT_EQ(recorded(), "2 700,701 2");
}

TEST_F(ShipxPickups, ADispatchOrderWhoseAnswerIsLostIsRecordedAtTheNextStart) {
  shipx_proxy.drop_next_answer(kDispatch);
  EXPECT_FALSE(order(Json::array({"9300001", "9300004"})).ok);
  EXPECT_EQ(kept(), "1");
  restart();
  std::string now;
  for (const auto until = std::chrono::steady_clock::now() + kEventWait;
       (now = kept()) != "0" && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(50ms);
  EXPECT_EQ(now, "0");
  EXPECT_EQ(recorded(), "1 700 2");
  EXPECT_EQ(dispatch_orders(), 1);
  auto waiting = client->invoke("get_courier_pickup_service_account_options",
                                {{"channel", {{"platform", "inpost"}, {"account", "nadania"}}}});
  ASSERT_TRUE(waiting.ok) << waiting.value;
  for (const auto& option : waiting.value) EXPECT_EQ(option.value("waiting", 0), 0) << option.dump();
}

// A dispatch order refused by ShipX, or one that never reached it, leaves
// nothing kept and the shipments free to order.
TEST_F(ShipxPickups, ARefusedOrUnsentDispatchOrderKeepsNothing) {
  shipx.script(kDispatch, {fakes::CarrierFake::status(400, R"({"status":400,"error":"invalid","message":"Nie"})")});
  EXPECT_FALSE(order(Json::array({"9300001"})).ok);
  EXPECT_EQ(kept(), "0");
  // Kept, but ShipX shows no dispatch order on its shipments: dropped, and the order goes.
  exec("INSERT INTO courier_pickup_commands (owner_id, account_id, command_id, params, shipment_ids) SELECT 7, id, "
       "'lost-before-shipx', '" + order_params(Json::array({"9300001"})).dump() +
       "', '[\"9300001\"]' FROM accounts WHERE platform = 'inpost'");
  ASSERT_TRUE(order(Json::array({"9300001"})).ok);
  EXPECT_EQ(dispatch_orders(), 2);
  EXPECT_EQ(kept(), "0");
  EXPECT_EQ(recorded(), "1 700 1");
}

// Two orders of the same shipment at once: the second is refused while the
// first runs, and ShipX gets one dispatch order.
TEST_F(ShipxPickups, TwoOrdersOfTheSameShipmentAtOnceMakeOneDispatchOrder) {
  auto hold = shipx.hold_next_reply(kDispatch);
  auto first = std::async(std::launch::async, [&] { return order(Json::array({"9300001"})); });
  ASSERT_EQ(hold->arrived().wait_for(kEventWait), std::future_status::ready);
  EXPECT_EQ(order(Json::array({"9300004", "9300001"})).value, "err_pickup_pending");
  hold->release();
  const auto done = first.get();
  ASSERT_TRUE(done.ok) << done.value;
  EXPECT_EQ(dispatch_orders(), 1);
  EXPECT_EQ(recorded(), "1 700 1");
  EXPECT_EQ(kept(), "0");
}

// The courier did not come on the day of a ShipX pickup, and ShipX keeps its
// dispatch order on the shipment: a new dispatch order can take it only once
// ShipX ended that one without a courier. Until then the shipment is not
// offered as waiting; it is told apart with that dispatch order's number, and
// an order of it says why it cannot go, sending nothing.
TEST_F(ShipxPickups, AShipmentWhosePickupDayIsOverWaitsAgainOnlyOnceShipxEndedItsDispatchOrder) {
  ASSERT_TRUE(order(Json::array({"9300001"})).ok);
  ASSERT_EQ(dispatch_orders(), 1);
  exec("UPDATE courier_pickups SET pickup_date = '" + local_date(now_utc() - std::chrono::hours(24)) + "'");
  const Json channel = {{"platform", "inpost"}, {"account", "nadania"}};
  auto input = [&] {
    auto c = app->client();
    return c->invoke("get_courier_pickup_service_shipments_input", {{"channel", channel}, {"serviceId", 2}});
  };
  auto waiting = [&] {
    auto c = app->client();
    auto options = c->invoke("get_courier_pickup_service_account_options", {{"channel", channel}});
    std::int64_t count = -1;
    for (const auto& option : options.value)
      if (option.value("id", 0) == 2) count = option.value("waiting", 0);
    return count;
  };
  auto listed = [](const Json& answer) {
    std::vector<std::string> ids;
    for (const auto& s : answer.value("shipments", Json::array())) ids.push_back(s["shipmentId"]);
    return ids;
  };
  for (const std::string status : {"new", "sent", "accepted", "done"}) {
    SCOPED_TRACE(status);
    shipx.set_dispatch_order_status(700, status);
    const auto held = input();
    ASSERT_TRUE(held.ok) << held.value;
    EXPECT_EQ(listed(held.value), std::vector<std::string>{"9300004"});
    EXPECT_EQ(held.value["held"], Json::array({{{"shipmentId", "9300001"}, {"trackingNumber", "T9300001"},
                                                {"dispatchOrder", "700"}, {"status", status}}}));
    EXPECT_EQ(waiting(), 1);
    EXPECT_EQ(order(Json::array({"9300001"})).value,
              R"(err_pickup_shipment_not_ready:{"dispatchOrder":"700","notReady":"dispatch","shipment":"T9300001"})");
    EXPECT_EQ(dispatch_orders(), 1);
  }

  // Cancelled at ShipX: it waits again, and a new dispatch order takes it.
  shipx.set_dispatch_order_status(700, "canceled");
  const auto free = input();
  ASSERT_TRUE(free.ok) << free.value;
  EXPECT_EQ(listed(free.value), (std::vector<std::string>{"9300001", "9300004"}));
  EXPECT_FALSE(free.value.contains("held"));
  EXPECT_EQ(waiting(), 2);
  // An order of it kept here that never reached ShipX: the cancelled dispatch
  // order the shipment still names is not what it made; it is dropped, and
  // the order goes.
  exec("INSERT INTO courier_pickup_commands (owner_id, account_id, command_id, params, shipment_ids) SELECT 7, id, "
       "'lost-before-shipx', '" + order_params(Json::array({"9300001"})).dump() +
       "', '[\"9300001\"]' FROM accounts WHERE platform = 'inpost'");
  const auto again = order(Json::array({"9300001"}));
  ASSERT_TRUE(again.ok) << again.value;
  EXPECT_EQ(again.value, nullptr);
  EXPECT_EQ(kept(), "0");
  EXPECT_EQ(dispatch_orders(), 2);
  EXPECT_EQ(recorded(), "2 700,701 1");
  EXPECT_EQ(text("SELECT c.external_id FROM shipment_parcels p JOIN courier_pickups c ON c.id = p.courier_pickup_id"),
            "701");
  EXPECT_EQ(listed(input().value), std::vector<std::string>{"9300004"});
}

// What ShipX tells of the waiting shipments after another seller signed in
// (a shipment an earlier dispatch order holds, the account's services) is not
// shown to that seller: neither the shipments nor their counts.
TEST_F(ShipxPickups, WaitingShipmentsShipxAnswersAfterAnotherSellerSignedInTellThemNothing) {
  ASSERT_TRUE(order(Json::array({"9300001"})).ok);
  exec("UPDATE courier_pickups SET pickup_date = '" + local_date(now_utc() - std::chrono::hours(24)) + "'");
  const Json channel = {{"platform", "inpost"}, {"account", "nadania"}};
  struct Case {
    const char* command;
    Json args;
    const char* held;  // ShipX's last answer to the command
  };
  const Case cases[] = {
      {"get_courier_pickup_service_shipments_input", {{"channel", channel}, {"serviceId", 2}},
       "GET /v1/dispatch_orders/700"},
      {"get_courier_pickup_service_account_options", {{"channel", channel}}, "GET /v1/organizations"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    app->sign_in_owner("7");
    auto hold = std::make_shared<fakes::ReplyHold>();
    shipx_proxy.edit_next_answer(c.held, [hold](fakes::FakeResponse& answer) { answer.hold = hold; });
    expect_nothing_told_after_sign_in(*app, hold, "8", [&] {
      auto other = app->client();
      return other->invoke(c.command, c.args);
    });
  }
}

// The seller ordered the courier for a waiting shipment in ShipX's own panel.
// After a sync the shipment waits for no pickup here: it is told apart with
// that dispatch order's number and status, counted nowhere, and cannot be
// ordered. Its way back: ShipX ends the order without a courier, and the next
// sync lists it again. A dispatch order this program made is never taken for
// one made outside it.
TEST_F(ShipxPickups, AShipmentHeldByADispatchOrderMadeInShipxsPanelIsToldApartAfterASync) {
  const Json channel = {{"platform", "inpost"}, {"account", "nadania"}};
  auto call = [&](const char* command, Json args) {
    auto c = app->client();
    return c->invoke(command, std::move(args));
  };
  auto sync = [&] {
    const auto synced = call("sync_courier_pickup_service_shipments", {{"channel", channel}});
    ASSERT_TRUE(synced.ok) << synced.value;
    EXPECT_EQ(synced.value, Json::parse(R"({"failures":[]})"));
  };
  auto input = [&] {
    const auto read = call("get_courier_pickup_service_shipments_input", {{"channel", channel}, {"serviceId", 2}});
    EXPECT_TRUE(read.ok) << read.value;
    return read.value;
  };
  auto listed = [](const Json& answer) {
    std::vector<std::string> ids;
    for (const auto& s : answer.value("shipments", Json::array())) ids.push_back(s["shipmentId"]);
    return ids;
  };
  auto waiting = [&] {
    std::int64_t count = -1;
    for (const auto& option : call("get_courier_pickup_service_account_options", {{"channel", channel}}).value)
      if (option.value("id", 0) == 2) count = option.value("waiting", 0);
    return count;
  };
  auto held = [](const std::string& status) {
    return Json::array({{{"shipmentId", "9300001"}, {"trackingNumber", "T9300001"}, {"dispatchOrder", "650"},
                         {"status", status}, {"outside", true}}});
  };
  ASSERT_EQ(waiting(), 2);
  shipx.add_panel_dispatch_order(650, {9300001}, "accepted");
  sync();
  auto read = input();
  EXPECT_EQ(listed(read), std::vector<std::string>{"9300004"});
  EXPECT_EQ(read["held"], held("accepted"));
  EXPECT_EQ(waiting(), 1);
  EXPECT_EQ(order(Json::array({"9300001"})).value,
            R"(err_pickup_shipment_not_ready:{"dispatchOrder":"650","notReady":"dispatch","shipment":"T9300001"})");
  EXPECT_EQ(dispatch_orders(), 0);

  // Its status moves on at ShipX: the next sync tells the new one.
  shipx.set_dispatch_order_status(650, "sent");
  sync();
  EXPECT_EQ(input()["held"], held("sent"));

  // A pickup ordered here for the other shipment: its own dispatch order is
  // not one made outside, before or after a sync.
  ASSERT_TRUE(order(Json::array({"9300004"})).ok);
  sync();
  EXPECT_EQ(text("SELECT group_concat(external_id) FROM shipments WHERE outside_dispatch_order IS NOT NULL"), "9300001");

  // Cancelled in ShipX's panel: the next sync lists it as waiting again.
  shipx.set_dispatch_order_status(650, "canceled");
  sync();
  read = input();
  EXPECT_EQ(listed(read), std::vector<std::string>{"9300001"});
  EXPECT_FALSE(read.contains("held"));
  EXPECT_EQ(waiting(), 1);
  EXPECT_EQ(text("SELECT CAST(count(*) AS TEXT) FROM shipments WHERE outside_dispatch_order IS NOT NULL"), "0");
}

// A ShipX cancel is one DELETE, and a DELETE that did not come back as done
// is settled by reading the shipment: ShipX keeps no shipment it deleted.
class ShipxCancels : public ShippingCommands {
 protected:
  ShipxCancels() : ShippingCommands(true) {}
  // A shipment sent without an order, at ShipX (unless `at_shipx` is false)
  // and as the program stores it; its row's id.
  std::string add(std::int64_t id, bool at_shipx = true) {
    if (at_shipx)
      shipx.add_shipment({{"id", id}, {"status", "created"}, {"service", "inpost_locker_standard"},
                          {"created_at", "2026-12-15T10:00:00.000+01:00"}});
    exec("INSERT INTO shipments (owner_id, mode, account_id, external_id, carrier, service_name, recipient_name, "
         "recipient_city, status, cancellable, created_at) SELECT 7, 'carrier', id, '" + std::to_string(id) +
         "', 'inpost', 'Paczkomat', 'Anna Nowak', 'Łódź', 'sent', 1, '2026-12-15T10:00:00.000Z' FROM accounts "
         "WHERE platform = 'inpost'");
    return text("SELECT CAST(max(id) AS TEXT) FROM shipments");
  }
  std::string row(std::int64_t id) {
    return text("SELECT status || ':' || cancellable FROM shipments WHERE external_id = '" + std::to_string(id) + "'");
  }
  Json cancel(const std::string& row_id) {
    return app->client()->invoke("cancel_separate_shipment", {{"shipmentId", row_id}}).value;
  }
  static std::string deleting(std::int64_t id) { return "DELETE /v1/shipments/" + std::to_string(id); }
  static std::string reading(std::int64_t id) { return "GET /v1/shipments/" + std::to_string(id); }
};

TEST_F(ShipxCancels, ADeleteThatDidNotComeBackAsDoneIsSettledByReadingTheShipmentAndNeverSentAgain) {
  const Json success = {{"status", "success"}};
  const auto shipment_json = [](std::int64_t id) {
    return Json{{"id", id}, {"status", "created"}, {"service", "inpost_locker_standard"}}.dump();
  };
  struct Case {
    const char* name;
    std::int64_t id;
    std::function<void(std::int64_t)> arrange;
    Json first;             // the first press's answer
    const char* row_after;  // the row after it
    int deletes_after;      // DELETEs ShipX got by then
    Json second;            // the second press's answer, and DELETEs after it
    int deletes_at_end;
  };
  const Case cases[] = {
      {"the answer lost after ShipX deleted it", 9400001,
       [&](std::int64_t id) { shipx_proxy.drop_next_answer(deleting(id)); }, success, "cancelled:0", 1, success, 1},
      {"a 503 of a DELETE that did nothing", 9400002,
       [&](std::int64_t id) { shipx.script(deleting(id), {fakes::CarrierFake::status(503)}); },
       "err_server_unavailable", "sent:1", 1, success, 2},
      {"deleted in ShipX's panel before the press", 9400003,
       [&](std::int64_t id) { shipx.script(reading(id), {fakes::CarrierFake::status(404)}); }, success,
       "cancelled:0", 0, success, 0},
      {"the answer lost and the reading after it refused", 9400004,
       [&](std::int64_t id) {
         shipx_proxy.drop_next_answer(deleting(id));
         shipx.script(reading(id), {fakes::CarrierFake::status(200, shipment_json(id)),
                                    fakes::CarrierFake::status(400)});
       },
       "err_shipment_cancel_unconfirmed", "sent:1", 1, success, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string row_id = add(c.id);
    c.arrange(c.id);
    EXPECT_EQ(cancel(row_id), c.first);
    EXPECT_EQ(row(c.id), c.row_after);
    EXPECT_EQ(shipx.count(deleting(c.id)), c.deletes_after);
    EXPECT_EQ(cancel(row_id), c.second);
    EXPECT_EQ(row(c.id), "cancelled:0");
    EXPECT_EQ(shipx.count(deleting(c.id)), c.deletes_at_end);
  }
}

// Two presses at once (two windows): the second waits for the first and
// reads the row it left, asking ShipX nothing; ShipX gets one DELETE.
TEST_F(ShipxCancels, TwoCancelsAtOnceSendOneDelete) {
  const std::string row_id = add(9400021);
  auto held = shipx.hold_next_reply(deleting(9400021));
  auto first = std::async(std::launch::async, [&] { return cancel(row_id); });
  ASSERT_EQ(held->arrived().wait_for(kEventWait), std::future_status::ready);
  auto second = std::async(std::launch::async, [&] { return cancel(row_id); });
  EXPECT_TRUE(wait_until_true(
      [] { return describe_running_jobs().find("cancel_separate_shipment ×2") != std::string::npos; }))
      << describe_running_jobs();
  EXPECT_EQ(second.wait_for(0s), std::future_status::timeout);
  held->release();
  const Json success = {{"status", "success"}};
  EXPECT_EQ(first.get(), success);
  EXPECT_EQ(second.get(), success);
  EXPECT_EQ(shipx.count(deleting(9400021)), 1);
  EXPECT_EQ(shipx.count(reading(9400021)), 1);
  EXPECT_EQ(row(9400021), "cancelled:0");
}

TEST_F(ShipxCancels, ACancellableShipmentShipxNoLongerHasIsCancelledByTheRefreshWhichGoesOn) {
  add(9400011, false);
  add(9400012);
  auto synced = client->invoke("sync_separate_shipments_table");
  ASSERT_TRUE(synced.ok) << synced.value;
  EXPECT_EQ(synced.value, Json::parse(R"({"failures":[]})"));
  EXPECT_EQ(row(9400011), "cancelled:0");
  EXPECT_EQ(row(9400012), "sent:1");
  // The only open shipment of the account gone: the refresh still ends well.
  exec("UPDATE shipments SET status = 'delivered', cancellable = 0 WHERE external_id = '9400012'");
  add(9400013, false);
  synced = client->invoke("sync_separate_shipments_table");
  ASSERT_TRUE(synced.ok) << synced.value;
  EXPECT_EQ(synced.value, Json::parse(R"({"failures":[]})"));
  EXPECT_EQ(row(9400013), "cancelled:0");
  // One past the stage ShipX cancels in, unknown to it: not a cancel, but a
  // shipment this token does not see (another organization's). It stays as
  // it was, and with no other read the account's refresh fails.
  add(9400014, false);
  exec("UPDATE shipments SET status = 'in-transit', cancellable = 0 WHERE external_id = '9400014'");
  synced = client->invoke("sync_separate_shipments_table");
  ASSERT_TRUE(synced.ok) << synced.value;
  EXPECT_EQ(synced.value["failures"].size(), 1u) << synced.value;
  EXPECT_EQ(row(9400014), "in-transit:0");
  add(9400015);
  synced = client->invoke("sync_separate_shipments_table");
  ASSERT_TRUE(synced.ok) << synced.value;
  EXPECT_EQ(synced.value, Json::parse(R"({"failures":[]})"));
  EXPECT_EQ(row(9400014), "in-transit:0");
  EXPECT_EQ(row(9400015), "sent:1");
}

// The same pickup ordered again in every way a seller repeats it, on Allegro
// and on ShipX alike: the carrier gets one ordering request, and one pickup
// is planned.
struct PickupPlatform {
  const char* name;
  bool allegro;
};

class PickupOrderedOnce : public ShippingCommands, public ::testing::WithParamInterface<PickupPlatform> {
 protected:
  PickupOrderedOnce() : ShippingCommands(true) {
    // Allegro's command statuses say when to ask again.
    allegro.set_command_retry_after("1");
    if (allegro_case()) add_allegro_waiting();
    else add_shipx_waiting();
  }
  bool allegro_case() const { return GetParam().allegro; }
  // The two waiting shipments of the platform, and the numbers the screens show for them.
  std::string first() const { return allegro_case() ? "a11e0001" : "9300001"; }
  std::string second() const { return allegro_case() ? "a11e0002" : "9300004"; }
  std::string shown(const std::string& id) const { return "T" + id; }
  std::string day() const { return allegro_case() ? "2099-12-31" : "2099-12-30"; }
  Json params(const Json& ids) const {
    const Json window = {{"id", "slot-1"}, {"date", "2099-12-31"}, {"from", "10:00"}, {"to", "14:00"},
                         {"fee", {{"kind", "free"}}}};
    return allegro_case() ? allegro_pickup_params(ids, window) : shipx_pickup_params(ids);
  }
  Client::Answer order(const Json& ids) {
    auto c = app->client();
    return c->invoke("order_courier_pickup", {{"params", params(ids)}}, 60s);
  }
  std::string ordering() const {
    return allegro_case() ? "POST /shipment-management/pickups/create-commands"
                          : "POST /v1/organizations/48213/dispatch_orders";
  }
  int orders_at_carrier() { return allegro_case() ? allegro.count(ordering()) : shipx.count(ordering()); }
  fakes::DroppingProxy& proxy() { return allegro_case() ? allegro_proxy : shipx_proxy; }
  std::shared_ptr<fakes::ReplyHold> hold() {
    return allegro_case() ? allegro.hold_next_reply(ordering()) : shipx.hold_next_reply(ordering());
  }
  std::string kept() { return text("SELECT CAST(count(*) AS TEXT) FROM courier_pickup_commands"); }
  // "planned pickups/pending ones", and the parcels the pickups take.
  std::string planned() {
    auto list = app->client()->invoke("load_planned_courier_pickups_table");
    if (!list.ok) return list.value.dump();
    int pending = 0;
    for (const auto& p : list.value) pending += p.value("pending", false) ? 1 : 0;
    return fmt::format("{}/{} {}", list.value.size(), pending,
                       text("SELECT CAST(count(*) AS TEXT) FROM shipment_parcels WHERE courier_pickup_id IS NOT NULL"));
  }
  void expect_once(const std::string& parcels = "1") {
    EXPECT_EQ(orders_at_carrier(), 1);
    EXPECT_EQ(planned(), "1/0 " + parcels);
    EXPECT_EQ(kept(), "0");
  }
};

TEST_P(PickupOrderedOnce, ARepeatAfterSuccessIsAnsweredWithTheRecordedPickup) {
  // The first order makes the pickup (null); each repeat is answered with it,
  // its day and window, so that the screen says for when it is ordered.
  const Json recorded = {{"alreadyOrdered", {{"date", day()},
                                             {"from", allegro_case() ? Json("10:00") : Json()},
                                             {"to", allegro_case() ? Json("14:00") : Json()}}}};
  for (int run = 0; run < 3; ++run) {
    const auto done = order(Json::array({first()}));
    ASSERT_TRUE(done.ok) << run << ": " << done.value;
    EXPECT_EQ(done.value, run == 0 ? Json() : recorded) << run;
  }
  expect_once();
  // Ordered again for another day: still answered with the recorded one.
  Json another_day = params(Json::array({first()}));
  another_day["slot"]["date"] = "2099-12-29";
  const auto moved = app->client()->invoke("order_courier_pickup", {{"params", another_day}}, 60s);
  ASSERT_TRUE(moved.ok) << moved.value;
  EXPECT_EQ(moved.value, recorded);
  expect_once();
  // A wider order that a recorded pickup takes only in part is refused, naming that shipment and pickup.
  EXPECT_EQ(order(Json::array({second(), first()})).value,
            fmt::format(R"(err_pickup_shipment_taken:{{"date":"{0}","shipment":"{1}","when":"{0}{2}"}})", day(),
                        shown(first()), allegro_case() ? ", 10:00–14:00" : ""));
  expect_once();
  // The other shipment goes on its own.
  ASSERT_TRUE(order(Json::array({second()})).ok);
  EXPECT_EQ(orders_at_carrier(), 2);
}

TEST_P(PickupOrderedOnce, ALostAnswerThenARestartAndRepeatsMakeOnePickup) {
  proxy().drop_next_answer(ordering());
  EXPECT_FALSE(order(Json::array({first()})).ok);
  EXPECT_EQ(proxy().dropped(), 1);
  EXPECT_EQ(kept(), "1");
  // Meanwhile the planned pickups show it as waiting for the carrier.
  EXPECT_EQ(planned(), "1/1 0");
  restart();
  EXPECT_EQ(wait_for([&] { return kept(); }, "0"), "0");
  for (int run = 0; run < 2; ++run) {
    const auto done = order(Json::array({first()}));
    ASSERT_TRUE(done.ok) << run << ": " << done.value;
  }
  expect_once();
}

TEST_P(PickupOrderedOnce, TwoOrdersAtOnceAndThePressAgainMakeOnePickup) {
  auto held = hold();
  auto first_window = std::async(std::launch::async, [&] { return order(Json::array({first()})); });
  ASSERT_EQ(held->arrived().wait_for(kEventWait), std::future_status::ready);
  // The second window is told the order still runs ("Zamówienie podjazdu jeszcze trwa.").
  EXPECT_EQ(order(Json::array({first()})).value, "err_pickup_pending");
  held->release();
  const auto done = first_window.get();
  ASSERT_TRUE(done.ok) << done.value;
  // Pressed again once it is over: answered as the pickup made.
  const auto again = order(Json::array({first()}));
  ASSERT_TRUE(again.ok) << again.value;
  expect_once();
}

// The courier did not come: once the pickup's day is over, the shipment
// waits again and a new pickup takes its parcel.
TEST_P(PickupOrderedOnce, AShipmentWhosePickupDayIsOverIsOrderedAgain) {
  const auto yesterday = local_date(now_utc() - std::chrono::hours(24));
  exec("INSERT INTO courier_pickups (owner_id, account_id, external_id, service_id, carrier, pickup_date, "
       "shipment_count, fee_kind, address_street, address_city, address_country) SELECT 7, account_id, 'OLD', 5, "
       "carrier, '" + yesterday + "', 1, 'free', 'Polna 1', 'Gdańsk', 'PL' FROM shipments WHERE external_id = '" +
       first() + "'");
  exec("UPDATE shipment_parcels SET courier_pickup_id = (SELECT id FROM courier_pickups WHERE external_id = 'OLD') "
       "WHERE shipment_id = (SELECT id FROM shipments WHERE external_id = '" + first() + "')");
  auto input = client->invoke("get_courier_pickup_service_account_options",
                              {{"channel", params(Json::array())["channel"]}});
  ASSERT_TRUE(input.ok) << input.value;
  int waiting = 0;
  for (const auto& option : input.value) waiting += option.value("waiting", 0);
  EXPECT_EQ(waiting, 2);
  const auto done = order(Json::array({first()}));
  ASSERT_TRUE(done.ok) << done.value;
  expect_once();
  EXPECT_NE(text("SELECT p.external_id FROM shipment_parcels s JOIN courier_pickups p ON p.id = s.courier_pickup_id "
                 "WHERE s.shipment_id = (SELECT id FROM shipments WHERE external_id = '" + first() + "')"),
            "OLD");
}

INSTANTIATE_TEST_SUITE_P(Carriers, PickupOrderedOnce,
                         ::testing::Values(PickupPlatform{"Allegro", true}, PickupPlatform{"ShipX", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A kept Allegro command still running after the start is asked about again
// as Allegro's Retry-After asks, and recorded once Allegro finishes it.
class KeptPickups : public ShippingCommands {
 protected:
  KeptPickups() : ShippingCommands(true) { add_allegro_waiting(); }
  std::string kept() { return text("SELECT CAST(count(*) AS TEXT) FROM courier_pickup_commands"); }
  // An order whose command Allegro reports running for `polls` looks: still
  // running at the order's deadline, and then asked about each second.
  void order_still_running(int polls) {
    const Json window = {{"id", "slot-1"}, {"date", "2099-12-31"}, {"from", "10:00"}, {"to", "14:00"},
                         {"fee", {{"kind", "free"}}}};
    allegro.set_command_polls_in_progress(polls);
    allegro.set_command_retry_after("120");
    EXPECT_EQ(client->invoke("order_courier_pickup",
                             {{"params", allegro_pickup_params(Json::array({"a11e0001"}), window)}}, 60s)
                  .value,
              "err_pickup_pending");
    allegro.set_command_retry_after("1");
  }
};

// An order still running at its deadline is asked about in the background
// too, and its pickup recorded without the seller ordering again.
TEST_F(KeptPickups, AnAllegroOrderStillRunningAtItsDeadlineIsRecordedInTheBackground) {
  order_still_running(2);
  EXPECT_EQ(wait_for([&] { return kept(); }, "0"), "0");
  EXPECT_EQ(allegro.count("POST /shipment-management/pickups/create-commands"), 1);
  EXPECT_EQ(text("SELECT CAST(count(*) AS TEXT) FROM shipment_parcels WHERE courier_pickup_id IS NOT NULL"), "1");
}

TEST_F(KeptPickups, AnAllegroCommandStillRunningAfterTheStartIsAskedAgainUntilKnown) {
  // Running at the order's deadline, and for the first looks after the start.
  order_still_running(3);
  const std::string status_path = [&] {
    for (const auto& r : allegro.requests())
      if (r.method == "GET" && r.path().starts_with("/shipment-management/pickups/create-commands/")) return r.path();
    return std::string();
  }();
  ASSERT_FALSE(status_path.empty());
  restart();
  EXPECT_EQ(wait_for([&] { return kept(); }, "0"), "0");
  EXPECT_EQ(allegro.count("GET " + status_path), 4);
  EXPECT_EQ(allegro.count("POST /shipment-management/pickups/create-commands"), 1);
  auto planned = client->invoke("load_planned_courier_pickups_table");
  ASSERT_TRUE(planned.ok) << planned.value;
  ASSERT_EQ(planned.value.size(), 1u);
  EXPECT_FALSE(planned.value[0].contains("pending"));
  EXPECT_EQ(planned.value[0]["carrier"], "dpd");
}

// A seller with two ShipX accounts, two organizations at ShipX (as the demo
// has them): each account synchronises its own shipments, with no failure.
TEST_F(ShippingCommands, TwoShipxAccountsEachSynchroniseTheirOwnShipments) {
  const auto second = vendor.add_integration(7, "inpost", "paczki");
  exec("INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES (7, " + std::to_string(second) +
       ", 'inpost', 'paczki')");
  constexpr std::int64_t kSecondOrganization = fakes::FakeShipxServer::kOrganizationId + 1;
  shipx.set_organization_of_token([this, second](std::string_view token) {
    return vendor.integration_of_token(token) == second ? kSecondOrganization
                                                        : fakes::FakeShipxServer::kOrganizationId;
  });
  const auto made = format_db_time(now_utc() - std::chrono::hours(24));
  const auto panel_shipment = [&](std::int64_t id, const std::string& number) {
    return Json{{"id", id}, {"status", "confirmed"}, {"service", "inpost_courier_standard"},
                {"tracking_number", number}, {"receiver", {{"name", "Pracownia"}, {"address", {{"city", "Gdańsk"}}}}},
                {"parcels", Json::array({{{"id", 1}, {"tracking_number", number}}})}, {"created_at", made}};
  };
  shipx.add_shipment(panel_shipment(9500001, "650000000000000000000001"));
  shipx.add_shipment(panel_shipment(9600001, "660000000000000000000001"), kSecondOrganization);
  auto synced = client->invoke("sync_separate_shipments_table");
  ASSERT_TRUE(synced.ok) << synced.value;
  EXPECT_EQ(synced.value, Json::parse(R"({"failures":[]})"));
  EXPECT_EQ(text("SELECT group_concat(a.account || ':' || s.external_id, ' ') FROM (SELECT * FROM shipments "
                 "ORDER BY external_id) s JOIN accounts a ON a.id = s.account_id WHERE a.platform = 'inpost'"),
            "nadania:9500001 paczki:9600001");
}

TEST_F(ShippingCommands, PickupDatesAreTheWindowsProposedForEveryChosenShipment) {
  const Json sender = {{"id", "1"}, {"label", "Magazyn"}, {"name", " Anna Nowak "}, {"company", ""},
                       {"phone", "600 100 200"}, {"email", "anna@example.test"}, {"street", "Polna 1"},
                       {"postalCode", "80-001"}, {"city", "Gdańsk"}, {"country", "pl"}};
  const Json address = {{"street", "Polna 1"}, {"postalCode", "80-001"}, {"city", "Gdańsk"}, {"country", " "}};
  const Json allegro_channel = {{"platform", "allegro"}, {"account", "sklep"}};
  const Json shipx_channel = {{"platform", "inpost"}, {"account", "nadania"}};
  auto dates = [&](const Json& channel, std::int64_t service, const Json& ids) {
    return client->invoke("get_courier_pickup_service_pickup_dates",
                          {{"params", {{"channel", channel}, {"serviceId", service},
                                       {"input", {{"orderValues", Json::object()}, {"mode", "shipments"},
                                                  {"shipmentIds", ids}}},
                                       {"sender", sender}, {"address", address}}}});
  };
  const std::string proposals = "POST /shipment-management/pickup-proposals";

  // Nothing chosen: no request at all.
  auto none = dates(allegro_channel, 5, Json::array());
  ASSERT_TRUE(none.ok) << none.value;
  EXPECT_EQ(none.value, Json::array());
  EXPECT_EQ(allegro.count(proposals), 0);

  // 250 shipments go in batches of 100, 100 and 50, in the order chosen.
  Json many = Json::array();
  for (int i = 0; i < 250; ++i) many.push_back("s-" + std::to_string(i));
  auto all = dates(allegro_channel, 5, many);
  ASSERT_TRUE(all.ok) << all.value;
  EXPECT_EQ(all.value.size(), 3u);  // the fake proposes the same three days for every shipment
  std::vector<Json> bodies;
  for (const auto& r : allegro.requests())
    if (r.method == "POST" && r.path() == "/shipment-management/pickup-proposals") bodies.push_back(Json::parse(r.body));
  ASSERT_EQ(bodies.size(), 3u);
  EXPECT_EQ(bodies[0]["shipmentIds"].size(), 100u);
  EXPECT_EQ(bodies[1]["shipmentIds"].size(), 100u);
  EXPECT_EQ(bodies[2]["shipmentIds"].size(), 50u);
  EXPECT_EQ(bodies[1]["shipmentIds"][0], "s-100");
  EXPECT_EQ(bodies[2]["shipmentIds"][49], "s-249");
  EXPECT_FALSE(bodies[0].contains("readyDate"));
  EXPECT_EQ(bodies[0]["address"]["name"], "Anna Nowak");
  EXPECT_FALSE(bodies[0]["address"].contains("company"));
  EXPECT_EQ(bodies[0]["address"]["countryCode"], "PL");
  EXPECT_EQ(bodies[0]["address"]["phone"], "+48600100200");
  EXPECT_EQ(all.value[0]["fee"], Json({{"kind", "contract"}}));
  EXPECT_EQ(all.value[0]["noExactDate"], false);

  // Only the windows proposed for both shipments remain, in order; a
  // proposal without hours has null times and an id ending in "||".
  allegro.script(proposals, {fakes::FakeResponse::json(200, R"([{"proposals":[
      {"shipmentId":"a","pickupTimes":[{"date":"2099-01-02","minTime":"12:00","maxTime":"15:00"},
                                       {"date":"2099-01-02","minTime":"09:00","maxTime":"12:00"},
                                       {"date":"2099-01-03"}]},
      {"shipmentId":"b","pickupTimes":[{"date":"2099-01-03"},{"date":"2099-01-02","minTime":"12:00","maxTime":"15:00"}]},
      {"shipmentId":"zzz","pickupTimes":[{"date":"2099-01-01","minTime":"08:00","maxTime":"09:00"}]}]}])")});
  auto common = dates(allegro_channel, 5, Json::array({"a", "b"}));
  ASSERT_TRUE(common.ok) << common.value;
  EXPECT_EQ(common.value, Json::parse(R"([
      {"id":"2099-01-02|12:00|15:00","date":"2099-01-02","from":"12:00","to":"15:00","fee":{"kind":"contract"},"noExactDate":false},
      {"id":"2099-01-03||","date":"2099-01-03","from":null,"to":null,"fee":{"kind":"contract"},"noExactDate":false}])"));

  // One shipment with no proposal leaves no slot.
  allegro.script(proposals, {fakes::FakeResponse::json(200, R"([{"proposals":[
      {"shipmentId":"a","pickupTimes":[{"date":"2099-01-02","minTime":"12:00","maxTime":"15:00"}]}]}])")});
  auto empty = dates(allegro_channel, 5, Json::array({"a", "b"}));
  ASSERT_TRUE(empty.ok) << empty.value;
  EXPECT_EQ(empty.value, Json::array());

  // A failure in a later batch ends the command.
  allegro.script(proposals, {fakes::FakeResponse::json(200, R"([{"proposals":[]}])"),
                             fakes::FakeResponse::json(200, R"({"proposals":"no"})")});
  EXPECT_EQ(dates(allegro_channel, 5, many).value, "err_server_generic");

  // ShipX: one "today, any hour" slot however many shipments are ready.
  for (std::int64_t id : {9300011, 9300012})
    shipx.add_shipment({{"id", id}, {"status", "confirmed"}, {"service", "inpost_locker_standard"},
                        {"tracking_number", "63000000000000000000" + std::to_string(id % 10000)},
                        {"created_at", "2026-12-15T10:00:00.000+01:00"}});
  auto slot = dates(shipx_channel, 1, Json::array({"9300011", "9300012"}));
  ASSERT_TRUE(slot.ok) << slot.value;
  ASSERT_EQ(slot.value.size(), 1u);
  EXPECT_EQ(slot.value[0]["id"], "shipx-dispatch-now");
  EXPECT_EQ(slot.value[0]["date"], local_date(now_utc()));
  EXPECT_EQ(slot.value[0]["from"], nullptr);
  EXPECT_EQ(slot.value[0]["fee"], Json({{"kind", "contract"}}));
  EXPECT_EQ(slot.value[0]["noExactDate"], true);

  struct Case {
    Json channel;
    std::int64_t service;
    Json ids;
    std::string answer;
  };
  const Case cases[] = {
      {shipx_channel, 1, Json::array(), "err_pickup_no_shipments"},
      {shipx_channel, 3, Json::array({"9300011"}), "err_not_available"},
      {shipx_channel, 2, Json::array({"9300011"}),
       R"(err_pickup_shipment_not_ready:{"notReady":"service","shipment":"6300000000000000000011"})"},
      {{{"platform", "erli"}, {"account", "butik"}}, 1, Json::array({"1"}), "err_not_available"},
      {{{"platform", "foo"}, {"account", "x"}}, 1, Json::array({"1"}), "Nieobsługiwana platforma nadania: foo"},
      {{{"platform", "allegro"}, {"account", "nieznane"}}, 1, Json::array({"1"}), "err_integration_unknown_account"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dates(c.channel, c.service, c.ids).value, c.answer) << c.channel.dump() << " " << c.service;
  auto summary = client->invoke(
      "get_courier_pickup_service_pickup_dates",
      {{"params", {{"channel", allegro_channel}, {"serviceId", 5},
                   {"input", {{"orderValues", Json::object()}, {"mode", "summary"}, {"declaration", Json::object()}}},
                   {"sender", sender}, {"address", address}}}});
  EXPECT_EQ(summary.value, "err_not_available");
  EXPECT_FALSE(client->invoke("get_courier_pickup_service_pickup_dates", Json::object()).ok);
}

TEST_F(ShippingCommands, PickupScreenListsAccountsOptionsAndWaitingShipments) {
  exec("INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES (7, 999, 'foo', 'dziwne')");
  // (platform, external id, carrier, service, order id or 0, pickup_available, created_at, tracking numbers)
  auto add = [this](const std::string& platform, const std::string& external, const std::string& carrier,
                    const std::string& service, int order, const std::string& available, const std::string& created,
                    std::vector<std::string> parcels) {
    exec("INSERT INTO shipments (owner_id, mode, account_id, external_id, carrier, service_name, recipient_name, "
         "recipient_city, status, pickup_available, order_id, created_at) SELECT 7, 'carrier', id, '" + external +
         "', '" + carrier + "', " + (service.empty() ? "NULL" : "'" + service + "'") + ", 'Anna', 'Łódź', 'sent', " +
         available + ", " + (order ? std::to_string(order) : "NULL") + ", '" + created +
         "' FROM accounts WHERE platform = '" + platform + "'");
    for (std::size_t i = 0; i < parcels.size(); ++i)
      exec("INSERT INTO shipment_parcels (shipment_id, position, tracking_number) SELECT max(id), " +
           std::to_string(i) + ", '" + parcels[i] + "' FROM shipments");
  };
  exec("INSERT INTO order_items (order_id, offer_id, offer_name, img_url, quantity) VALUES "
       "(43, 'o-1', 'Kubek', 'https://img.example.test/k.jpg', 2), (43, 'o-2', 'Talerz', NULL, 1)");
  add("allegro", "a-late", "dpd", "DPD Kurier", 0, "NULL", "2026-12-15T12:00:00.000Z", {"DPD2"});
  add("allegro", "a-first", "dpd", "DPD Kurier", 43, "1", "2026-12-15T09:00:00.000Z", {"DPD1a", "DPD1b"});
  add("allegro", "a-dhl", "dhl", "DHL Parcel", 0, "1", "2026-12-15T09:00:00.000Z", {"DHL1"});
  add("allegro", "a-self", "dpd", "DPD Kurier", 0, "0", "2026-12-15T09:00:00.000Z", {"DPD3"});  // posted by the seller
  add("inpost", "9400001", "inpost", "inpost_locker_standard", 0, "NULL", "2026-12-15T09:00:00.000Z", {"630001"});
  add("inpost", "9400002", "inpost", "inpost_courier_standard", 0, "1", "2026-12-15T09:00:00.000Z", {"630002"});
  exec("UPDATE shipment_parcels SET cancelled = 1 WHERE tracking_number = '630002'");  // nothing left to collect

  auto accounts = client->invoke("get_courier_pickup_service_account_list");
  ASSERT_TRUE(accounts.ok) << accounts.value;
  EXPECT_EQ(accounts.value,
            Json::parse(fmt::format(R"([{{"platform":"allegro","account":"sklep","integrationId":{}}},
                                        {{"platform":"inpost","account":"nadania","integrationId":{}}}])",
                                    text("SELECT CAST(integration_id AS TEXT) FROM accounts WHERE platform = 'allegro'"),
                                    text("SELECT CAST(integration_id AS TEXT) FROM accounts WHERE platform = 'inpost'"))));

  const Json allegro_channel = {{"platform", "allegro"}, {"account", "sklep"}};
  const Json shipx_channel = {{"platform", "inpost"}, {"account", "nadania"}};
  auto options = client->invoke("get_courier_pickup_service_account_options", {{"channel", allegro_channel}});
  ASSERT_TRUE(options.ok) << options.value;
  ASSERT_EQ(options.value.size(), 2u);
  EXPECT_EQ(options.value[0]["courier"], "dhl");
  EXPECT_EQ(options.value[0]["name"], "Wysyłam z Allegro — DHL");
  EXPECT_EQ(options.value[1], Json::parse(R"({"id":44568034852793,"courier":"dpd","name":"Wysyłam z Allegro — DPD",
                                              "waiting":2})"));

  auto input = client->invoke("get_courier_pickup_service_shipments_input",
                              {{"channel", allegro_channel}, {"serviceId", 44568034852793ULL}});
  ASSERT_TRUE(input.ok) << input.value;
  EXPECT_EQ(input.value["mode"], "shipments");
  EXPECT_EQ(input.value["orderFields"], Json::array());
  const auto& shipments = input.value["shipments"];
  ASSERT_EQ(shipments.size(), 2u);
  EXPECT_EQ(shipments[0], Json::parse(R"({"shipmentId":"a-first","carrier":"dpd","trackingNumber":"DPD1a, DPD1b",
      "orderId":"43","orderedAt":"2026-12-01T10:00:00.000Z",
      "itemImageList":[{"imgUrl":"https://img.example.test/k.jpg","offerName":"Kubek","count":2,"offerId":"o-1","offerUrl":""},
                       {"imgUrl":"","offerName":"Talerz","count":1,"offerId":"o-2","offerUrl":""}],
      "itemCount":3,"customerName":"Ewa","customerCity":"Kraków","courier":"DPD Kurier"})"));
  EXPECT_EQ(shipments[1]["shipmentId"], "a-late");
  EXPECT_EQ(shipments[1]["orderId"], "");
  EXPECT_EQ(shipments[1]["itemCount"], nullptr);
  EXPECT_EQ(shipments[1]["itemImageList"], Json::array());
  EXPECT_EQ(shipments[1]["customerName"], "Anna");
  EXPECT_EQ(shipments[1]["orderedAt"], "2026-12-15T12:00:00.000Z");
  auto unknown = client->invoke("get_courier_pickup_service_shipments_input",
                                {{"channel", allegro_channel}, {"serviceId", 12345}});
  ASSERT_TRUE(unknown.ok) << unknown.value;
  EXPECT_EQ(unknown.value["shipments"], Json::array());

  // ShipX: the services of the organization, with their waiting counts.
  options = client->invoke("get_courier_pickup_service_account_options", {{"channel", shipx_channel}});
  ASSERT_TRUE(options.ok) << options.value;
  EXPECT_EQ(options.value, Json::parse(R"([{"id":1,"courier":"inpost","name":"InPost Paczkomat","waiting":1},
                                           {"id":2,"courier":"inpost","name":"InPost Kurier","waiting":0}])"));
  shipx.script("GET /v1/organizations", {fakes::FakeResponse::json(200, R"({"count":1,"items":[
      {"id":48213,"services":["inpost_locker_standard"]}]})")});
  options = client->invoke("get_courier_pickup_service_account_options", {{"channel", shipx_channel}});
  ASSERT_TRUE(options.ok) << options.value;
  ASSERT_EQ(options.value.size(), 1u);
  EXPECT_EQ(options.value[0]["id"], 1);
  input = client->invoke("get_courier_pickup_service_shipments_input", {{"channel", shipx_channel}, {"serviceId", 1}});
  ASSERT_TRUE(input.ok) << input.value;
  ASSERT_EQ(input.value["shipments"].size(), 1u);
  EXPECT_EQ(input.value["shipments"][0]["shipmentId"], "9400001");
  EXPECT_EQ(input.value["shipments"][0]["carrier"], "inpost");

  struct Case {
    const char* command;
    Json args;
    std::string answer;
  };
  const Case cases[] = {
      {"get_courier_pickup_service_shipments_input", {{"channel", shipx_channel}, {"serviceId", 3}},
       "err_not_available"},
      {"get_courier_pickup_service_account_options", {{"channel", {{"platform", "erli"}, {"account", "butik"}}}},
       "err_not_available"},
      {"get_courier_pickup_service_account_options", {{"channel", {{"platform", "foo"}, {"account", "dziwne"}}}},
       "Nieobsługiwana platforma nadania: foo"},
      {"get_courier_pickup_service_account_options", {{"channel", {{"platform", "allegro"}, {"account", "brak"}}}},
       "err_integration_unknown_account"},
  };
  for (const auto& c : cases) EXPECT_EQ(client->invoke(c.command, c.args).value, c.answer) << c.command;
  for (const Json& bad : {Json{{"channel", allegro_channel}, {"serviceId", -1}},
                          Json{{"channel", allegro_channel}, {"serviceId", 1.5}}, Json{{"channel", allegro_channel}}})
    EXPECT_FALSE(client->invoke("get_courier_pickup_service_shipments_input", bad).ok) << bad.dump();
}

// Two connected Allegro accounts of one name: the pickup screen's list gives
// each its integration, and the account the seller picks there, sent back as
// the list gave it, is the one whose waiting shipments the screen reads; the
// name alone still takes neither.
TEST_F(ShippingCommands, ThePickupAccountPickedOfTwoOfOneNameIsTheOneItsShipmentsComeFrom) {
  const auto second = vendor.add_integration(7, "allegro", "sklep");
  exec("INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES (7, " + std::to_string(second) +
       ", 'allegro', 'sklep')");
  const std::int64_t first =
      std::stoll(text("SELECT CAST(integration_id AS TEXT) FROM accounts WHERE platform = 'allegro' ORDER BY id"));
  // One DPD shipment waits on the first account, two on the second.
  const std::pair<std::int64_t, std::string> waiting_on[] = {{first, "a-one"}, {second, "a-two"}, {second, "a-three"}};
  for (const auto& [integration, external] : waiting_on) {
    exec("INSERT INTO shipments (owner_id, mode, account_id, external_id, carrier, service_name, recipient_name, "
         "recipient_city, status, created_at) SELECT 7, 'carrier', id, '" + external +
         "', 'dpd', 'DPD Kurier', 'Anna', 'Łódź', 'sent', '2026-12-15T10:00:00.000Z' FROM accounts "
         "WHERE integration_id = " + std::to_string(integration));
    exec("INSERT INTO shipment_parcels (shipment_id, position, tracking_number) SELECT max(id), 0, 'T" + external +
         "' FROM shipments");
  }

  auto accounts = client->invoke("get_courier_pickup_service_account_list");
  ASSERT_TRUE(accounts.ok) << accounts.value;
  std::vector<Json> sklep;
  for (const auto& account : accounts.value)
    if (account["platform"] == "allegro") sklep.push_back(account);
  ASSERT_EQ(sklep.size(), 2u) << accounts.value;
  EXPECT_EQ(sklep[0], Json({{"platform", "allegro"}, {"account", "sklep"}, {"integrationId", first}}));
  EXPECT_EQ(sklep[1], Json({{"platform", "allegro"}, {"account", "sklep"}, {"integrationId", second}}));

  const std::vector<std::vector<std::string>> waiting{{"a-one"}, {"a-three", "a-two"}};
  for (std::size_t i = 0; i < sklep.size(); ++i) {
    SCOPED_TRACE(sklep[i].dump());
    auto options = client->invoke("get_courier_pickup_service_account_options", {{"channel", sklep[i]}});
    ASSERT_TRUE(options.ok) << options.value;
    const auto dpd = std::find_if(options.value.begin(), options.value.end(),
                                  [](const Json& o) { return o["courier"] == "dpd"; });
    ASSERT_NE(dpd, options.value.end()) << options.value;
    EXPECT_EQ((*dpd)["waiting"], waiting[i].size());
    auto input = client->invoke("get_courier_pickup_service_shipments_input",
                                {{"channel", sklep[i]}, {"serviceId", (*dpd)["id"]}});
    ASSERT_TRUE(input.ok) << input.value;
    std::vector<std::string> ids;
    for (const auto& shipment : input.value["shipments"]) ids.push_back(shipment["shipmentId"]);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, waiting[i]);
  }

  struct Case {
    Json channel;
    std::string answer;
  };
  const Case cases[] = {
      // The name alone cannot tell the two apart.
      {{{"platform", "allegro"}, {"account", "sklep"}}, "err_integration_account_ambiguous"},
      // An integration is taken only as an account of the channel's platform.
      {{{"platform", "inpost"}, {"account", "sklep"}, {"integrationId", second}}, "err_integration_unknown_account"},
      {{{"platform", "allegro"}, {"account", "sklep"}, {"integrationId", second + 1000}},
       "err_integration_unknown_account"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(client->invoke("get_courier_pickup_service_account_options", {{"channel", c.channel}}).value, c.answer)
        << c.channel.dump();
  exec("UPDATE accounts SET disconnected_at = '2026-12-20T00:00:00.000Z' WHERE integration_id = " +
       std::to_string(second));
  EXPECT_EQ(client->invoke("get_courier_pickup_service_account_options", {{"channel", sklep[1]}}).value,
            "err_integration_unknown_account");
}

TEST_F(ShippingCommands, AShipxShipmentIsDeletedOnlyWhileShipxStillAllowsIt) {
  // (external id stored, what ShipX answers to its lookup, expected answer, DELETE sent)
  struct Case {
    std::string external;
    std::string lookup;
    Json answer;
    int deletes;
  };
  const auto success = Json({{"status", "success"}});
  const Case cases[] = {
      {"9500001", R"({"id":9500001,"status":"created"})", success, 1},
      {"9500002", R"({"id":9500002,"status":"offers_prepared"})", success, 1},
      {"9500003", R"({"id":9500003,"status":"cancelled"})", success, 0},
      {"9500004", R"({"id":9500004,"status":"confirmed"})", "err_shipment_not_cancellable", 0},
      {"9500005", R"({"id":9500005})", "err_shipment_not_cancellable", 0},
      {"9500006", R"({"id":0,"status":"created"})", "err_server_generic", 0},
      {"9500007", R"({"id":9500008,"status":"created"})", "err_server_generic", 0},
      {"09500009", R"({"id":9500009,"status":"created"})", "err_server_generic", 0},
  };
  for (const auto& c : cases) {
    exec("INSERT INTO shipments (owner_id, mode, account_id, external_id, carrier, service_name, recipient_name, "
         "recipient_city, status, cancellable, created_at) SELECT 7, 'carrier', id, '" + c.external +
         "', 'inpost', 'Paczkomat', 'Anna', 'Łódź', 'sent', 1, '2026-12-15T10:00:00.000Z' "
         "FROM accounts WHERE platform = 'inpost'");
    const std::string id = text("SELECT CAST(max(id) AS TEXT) FROM shipments");
    const std::string path = "/v1/shipments/" + c.external;
    shipx.script("GET " + path, {fakes::FakeResponse::json(200, c.lookup)});
    shipx.script("DELETE " + path, {fakes::FakeResponse::json(204, "")});
    EXPECT_EQ(client->invoke("cancel_separate_shipment", {{"shipmentId", id}}).value, c.answer) << c.external;
    EXPECT_EQ(shipx.count("DELETE " + path), c.deletes) << c.external;
    const bool cancelled = c.answer == success;
    EXPECT_EQ(text("SELECT status FROM shipments WHERE id = " + id), cancelled ? "cancelled" : "sent") << c.external;
  }
  // A refused DELETE leaves the shipment as it was, with the carrier's error.
  exec("INSERT INTO shipments (owner_id, mode, account_id, external_id, carrier, service_name, recipient_name, "
       "recipient_city, status, cancellable, created_at) SELECT 7, 'carrier', id, '9500010', 'inpost', 'Paczkomat', "
       "'Anna', 'Łódź', 'sent', 1, '2026-12-15T10:00:00.000Z' FROM accounts WHERE platform = 'inpost'");
  const std::string id = text("SELECT CAST(max(id) AS TEXT) FROM shipments");
  // Read before the DELETE, and again after it to settle it: still there.
  const auto still_created = fakes::FakeResponse::json(200, R"({"id":9500010,"status":"created"})");
  shipx.script("GET /v1/shipments/9500010", {still_created, still_created});
  shipx.script("DELETE /v1/shipments/9500010",
               {fakes::FakeResponse::json(500, R"({"status":500,"error":"internal","message":"Błąd"})")});
  auto refused = client->invoke("cancel_separate_shipment", {{"shipmentId", id}});
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.value, success);
  EXPECT_EQ(text("SELECT status FROM shipments WHERE id = " + id), "sent");
  EXPECT_EQ(shipx.count("DELETE /v1/shipments/9500010"), 1);
}

// A platform's message reaches the refresh's answer as the platform wrote it,
// only what has a credential's shape masked; an error page in any other form
// leaves none of its secrets there.
TEST_F(ShippingCommands, APlatformsMessageReachesTheRefreshAnswerWithOnlyItsSecretsMasked) {
  const auto shipx_failures = [&](const fakes::FakeResponse& answer) {
    shipx.script("GET /v1/organizations", {answer});
    auto synced = client->invoke("sync_separate_shipments_table");
    EXPECT_TRUE(synced.ok) << synced.value;
    std::vector<std::string> messages;
    for (const auto& failure : synced.value["failures"]) messages.push_back(failure["message"]);
    return messages;
  };
  for (const auto& form : road_texts()) {
    SCOPED_TRACE(form.name);
    const Json body = {{"status", 400}, {"error", "validation_failed"}, {"message", form.text}};
    EXPECT_EQ(shipx_failures({400, {{"Content-Type", "application/json"}}, body.dump()}),
              std::vector<std::string>{"InPost ShipX: " + form.masked});
    for (const char* type : {"text/html", "application/xml", "text/plain"}) {
      SCOPED_TRACE(type);
      for (const std::string& message : shipx_failures({400, {{"Content-Type", type}}, form.text}))
        for (const std::string& secret : planted_secrets()) EXPECT_EQ(message.find(secret), std::string::npos) << message;
    }
  }
}

}  // namespace
}  // namespace vestrano::testing
