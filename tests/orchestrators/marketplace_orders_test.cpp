// Erli's and InPost Merchant's orders for the synchronisation: the pure
// conversions, and whole runs of all three marketplaces against their fakes
// and the fake vendor server: a first run stores every order, a second one
// fetches only what changed, and a failing account leaves the others synced.
#include <gtest/gtest.h>

#include <map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "core/time.hpp"
#include "db/jobs.hpp"
#include "db/sqlite.hpp"
#include "fakes/allegro_server.hpp"
#include "fakes/erli_server.hpp"
#include "fakes/inpost_merchant_server.hpp"
#include "orchestrators/orders/platforms/allegro_orders.hpp"
#include "orchestrators/orders/platforms/erli_orders.hpp"
#include "orchestrators/orders/platforms/inpost_merchant_orders.hpp"
#include "platforms/allegro/allegro_api.hpp"
#include "platforms/erli/records.hpp"
#include "server/vendor_fixture.hpp"
#include "support.hpp"

namespace vestrano::orders {
namespace {

using Json = nlohmann::json;
using records::ShipmentStatus;

Json money(double amount, const char* currency = "PLN") { return {{"amount", amount}, {"currency", currency}}; }

Json merchant_line(const std::string& offer, double price) {
  return {{"offer",
           {{"offerId", offer},
            {"product", {{"productId", "P-1"}, {"name", "Kubek termiczny"}, {"sku", "KUB-1"}}},
            {"price", money(price)},
            {"finalPrice", money(price)},
            {"basePrice", money(price)}}}};
}

constexpr const char* kOfferA = "aaaaaaaa-0000-4000-8000-000000000001";
constexpr const char* kOfferB = "bbbbbbbb-0000-4000-8000-000000000002";

Json merchant_order() {
  Json address = {{"street", "Długa"}, {"building", "5"}, {"flat", "3"}, {"city", "Gdańsk"}, {"postCode", "80-001"},
                  {"countryCode", "PL"}};
  return {{"id", "IM-1"},
          {"organizationId", "6f1c2d3e-4a5b-4c6d-8e7f-90a1b2c3d4e5"},
          {"createdAt", "2026-12-10T09:00:00.000Z"},
          {"status", "ACCEPTED"},
          {"customer", {{"email", " jan@example.test "}, {"firstName", " Jan "}, {"lastName", "Kowalski"},
                        {"phoneNumber", "500100200"}, {"address", address}}},
          {"delivery", {{"deliveryType", "APM"}, {"parcels", Json::array()}, {"deliveryPoint", "GDA01M"},
                        {"price", money(11.99)}}},
          {"orderLines", Json::array({merchant_line(kOfferA, 40.0), merchant_line(kOfferB, 8.01)})},
          {"finalPrice", money(60.0)},
          {"basePrice", money(60.0)},
          {"paymentDetails", {{"selectedPaymentType", "BLIK_CODE"},
                              {"payments", Json::array({{{"paymentId", "PAY-1"}, {"paymentType", "BLIK_CODE"},
                                                         {"paymentDate", "2026-12-10T09:05:00.000+01:00"}}})}}}};
}

Result<SyncedOrder> map_merchant(const Json& value) {
  auto order = vestrano::json::read<inpost_merchant::InpostMerchantOrder>(value);
  EXPECT_TRUE(order.has_value()) << (order ? "" : order.error().message);
  return map_inpost_merchant_order(*order);
}

TEST(InpostMerchantConversion, AFullOrder) {
  auto o = map_merchant(merchant_order());
  ASSERT_TRUE(o.has_value()) << o.error().full_text();
  EXPECT_EQ(o->status, ShipmentStatus::ToShip);
  EXPECT_EQ(o->customer_name, "Jan Kowalski");
  EXPECT_EQ(o->customer_email, std::optional<std::string>("jan@example.test"));
  EXPECT_EQ(o->delivery_name, "Jan Kowalski");
  EXPECT_EQ(o->delivery_street, "Długa 5/3");
  EXPECT_EQ(o->customer_city, "Gdańsk");
  EXPECT_EQ(o->courier_name, "InPost Paczkomat");
  EXPECT_EQ(o->required_shipment_carrier, std::optional<std::string>("inpost_paczkomat"));
  EXPECT_EQ(o->pickup_point_id, o->pickup_point_label);
  EXPECT_EQ(o->amount_minor, 6000);
  EXPECT_EQ(o->delivery_cost_minor, 1199);
  EXPECT_EQ(o->payment_status, "paid");
  EXPECT_EQ(o->payment_method, "BLIK_CODE");
  EXPECT_EQ(o->paid_at, std::optional<std::string>("2026-12-10T08:05:00.000Z"));
  EXPECT_EQ(o->paid_amount_minor, 6000);
  EXPECT_EQ(o->transaction_id, std::optional<std::string>("PAY-1"));
  ASSERT_EQ(o->items.size(), 2u);
  EXPECT_EQ(o->items[0].offer_id, kOfferA);
  EXPECT_EQ(o->items[0].sku, std::optional<std::string>("KUB-1"));
  EXPECT_FALSE(o->has_invoice);
  EXPECT_TRUE(o->history.empty());
}

TEST(InpostMerchantConversion, RulesAndRefusals) {
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    std::function<void(const Result<SyncedOrder>&)> check;
  };
  auto refused = [](std::string reason) {
    return [reason](const Result<SyncedOrder>& o) {
      ASSERT_FALSE(o.has_value());
      EXPECT_EQ(o.error().full_text(), reason);
    };
  };
  const Case cases[] = {
      {"three lines of one offer at one price are one item of three",
       [](Json& o) {
         o["orderLines"] = Json::array({merchant_line(kOfferA, 16.0), merchant_line(kOfferA, 16.0),
                                        merchant_line(kOfferA, 16.0)});
         o["finalPrice"] = money(59.99);
       },
       [](const auto& o) {
         ASSERT_TRUE(o.has_value());
         ASSERT_EQ(o->items.size(), 1u);
         EXPECT_EQ(o->items[0].quantity, 3);
         EXPECT_EQ(o->items[0].unit_price_minor, 1600);
       }},
      {"one offer at two prices is refused",
       [](Json& o) { o["orderLines"] = Json::array({merchant_line(kOfferA, 40.0), merchant_line(kOfferA, 8.01)}); },
       refused("Różne ceny jednej oferty w zamówieniu Merchant")},
      {"a total one grosz off is refused", [](Json& o) { o["finalPrice"] = money(60.01); },
       refused("Suma pozycji i dostawy Merchant nie zgadza się z finalPrice")},
      {"cash on delivery, created, nothing sent",
       [](Json& o) {
         o["status"] = "CREATED";
         o["paymentDetails"] = {{"selectedPaymentType", "CASH_ON_DELIVERY"}, {"payments", Json::array()}};
       },
       [](const auto& o) {
         ASSERT_TRUE(o.has_value());
         EXPECT_EQ(o->status, ShipmentStatus::ToShip);
         EXPECT_EQ(o->payment_status, "cod");
         EXPECT_FALSE(o->has_payment);
         EXPECT_EQ(o->paid_amount_minor, 0);
         EXPECT_FALSE(o->paid_at.has_value());
       }},
      {"created without a payment is unpaid",
       [](Json& o) {
         o["status"] = "CREATED";
         o["paymentDetails"]["payments"] = Json::array();
       },
       [](const auto& o) { EXPECT_EQ(o.value().status, ShipmentStatus::Unpaid); }},
      {"a received parcel makes it shipped",
       [](Json& o) {
         o["delivery"]["parcels"] = Json::array(
             {{{"trackingNumber", "6800"}, {"createdAt", "2026-12-11T10:00:00Z"}, {"status", "RECEIVED"}}});
       },
       [](const auto& o) { EXPECT_EQ(o.value().status, ShipmentStatus::Shipped); }},
      {"a refused order is cancelled", [](Json& o) { o["status"] = "REFUSED"; },
       [](const auto& o) { EXPECT_EQ(o.value().status, ShipmentStatus::Cancelled); }},
      {"an unknown status is refused", [](Json& o) { o["status"] = "UNKNOWN"; },
       refused("Nieznany status zamówienia InPost Merchant")},
      {"an unknown delivery type is refused", [](Json& o) { o["delivery"]["deliveryType"] = "UNKNOWN"; },
       refused("Nieznana metoda dostawy InPost Merchant")},
      {"a line in another currency is refused", [](Json& o) { o["orderLines"][1]["offer"]["price"] = money(8.01, "EUR"); },
       refused("Różne waluty pozycji InPost Merchant")},
      {"a delivery in another currency is refused", [](Json& o) { o["delivery"]["price"] = money(11.99, "EUR"); },
       refused("InPost Merchant: różne waluty zamówienia i dostawy")},
      {"no lines", [](Json& o) { o["orderLines"] = Json::array(); }, refused("InPost Merchant: zamówienie bez pozycji")},
      {"a blank id", [](Json& o) { o["id"] = "  "; }, refused("InPost Merchant: zamówienie bez ID")},
      {"an amount beyond the range", [](Json& o) { o["finalPrice"] = money(1e300); },
       refused("InPost Merchant: niepoprawna kwota")},
      {"a courier delivery with its own name and invoice data",
       [](Json& o) {
         o["delivery"]["deliveryType"] = "COURIER";
         o["delivery"].erase("deliveryPoint");
         o["delivery"]["name"] = "Anna Nowak";
         o["delivery"]["email"] = "anna@example.test";
         o["invoice"] = {{"email", "faktury@example.test"}, {"legalForm", "COMPANY"}, {"companyName", "Kubki sp. z o.o."},
                         {"firstName", "Anna"}, {"lastName", "Nowak"}, {"taxId", "5250001009"},
                         {"address", {{"street", "Polna"}, {"building", "1"}, {"city", "Sopot"}, {"postCode", "81-001"},
                                      {"countryCode", "PL"}}}};
       },
       [](const auto& o) {
         ASSERT_TRUE(o.has_value());
         EXPECT_EQ(o->courier_name, "InPost Kurier");
         EXPECT_EQ(o->required_shipment_carrier, std::optional<std::string>("inpost_kurier"));
         EXPECT_FALSE(o->pickup_point_id.has_value());
         EXPECT_EQ(o->delivery_name, "Anna Nowak");
         EXPECT_EQ(o->customer_email, std::optional<std::string>("anna@example.test"));
         EXPECT_TRUE(o->has_invoice);
         EXPECT_EQ(o->invoice_name, std::optional<std::string>("Anna Nowak"));
         EXPECT_EQ(o->invoice_tax_id, std::optional<std::string>("5250001009"));
         EXPECT_EQ(o->invoice_street, std::optional<std::string>("Polna 1"));
         EXPECT_EQ(o->invoice_city, std::optional<std::string>("Sopot"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto value = merchant_order();
    c.change(value);
    c.check(map_merchant(value));
  }
}

Json erli_order() {
  return {{"id", "ERLI-1"},
          {"status", "purchased"},
          {"user", {{"email", "ola@example.test"},
                    {"deliveryAddress", {{"firstName", "Ola"}, {"lastName", "Wiśniewska"}, {"address", "Leśna 2"},
                                         {"street", "Leśna"}, {"buildingNumber", "2"}, {"flatNumber", "7"},
                                         {"zip", "00-950"}, {"city", "Warszawa"}, {"country", "pl"},
                                         {"phone", "600700800"}}}}},
          {"items", Json::array({{{"id", 1}, {"externalId", "oferta-7"}, {"quantity", 2}, {"unitPrice", 2500},
                                  {"name", "Świeca sojowa"}, {"slug", "swieca"}, {"sku", "SW-7"}}})},
          {"delivery", {{"name", "Paczkomat InPost"}, {"typeId", "erliPaczkomat"}, {"price", 1299}, {"cod", false},
                        {"pickupPlace", {{"externalId", "WAW01M"}, {"name", "Paczkomat WAW01M"},
                                         {"address", "Leśna 1"}, {"city", "Warszawa"}}}}},
          {"comment", " Proszę dobrze zapakować "},
          {"totalPrice", 6299},
          {"currency", "PLN"},
          {"market", "pl"},
          {"payment", {{"id", 91}, {"status", "COMPLETED"}}},
          {"sellerStatus", "readyToProcess"},
          {"created", "2026-12-10T09:00:00.000Z"},
          {"updated", "2026-12-10T10:00:00.000Z"},
          {"purchasedAt", "2026-12-10T09:02:00.000Z"}};
}

SyncedOrder map_erli(const Json& value) {
  auto order = vestrano::json::read<erli::ErliOrder>(value);
  EXPECT_TRUE(order.has_value()) << (order ? "" : order.error().message);
  return map_erli_order(*order, "https://erli.example.test");
}

TEST(ErliConversion, AFullOrder) {
  auto o = map_erli(erli_order());
  EXPECT_EQ(o.external_id, "ERLI-1");
  EXPECT_EQ(o.status, ShipmentStatus::ToShip);
  EXPECT_EQ(o.customer_name, "Ola Wiśniewska");
  EXPECT_EQ(o.delivery_street, "Leśna 2/7");
  EXPECT_EQ(o.delivery_country, "PL");
  EXPECT_EQ(o.courier_code, "inpost");
  EXPECT_EQ(o.pickup_point_id, std::optional<std::string>("WAW01M"));
  EXPECT_EQ(o.pickup_point_label, std::optional<std::string>("Paczkomat WAW01M, Leśna 1, Warszawa"));
  EXPECT_EQ(o.payment_status, "paid");
  EXPECT_EQ(o.paid_at, std::optional<std::string>("2026-12-10T09:02:00.000Z"));
  EXPECT_EQ(o.paid_amount_minor, 6299);
  EXPECT_FALSE(o.buyer_message.has_value());
  ASSERT_EQ(o.items.size(), 1u);
  EXPECT_EQ(o.items[0].offer_id, "oferta-7");
  EXPECT_EQ(o.items[0].quantity, 2);
  EXPECT_EQ(o.items[0].offer_url, std::optional<std::string>("https://erli.example.test/produkt/swieca,1"));
  ASSERT_EQ(o.history.size(), 2u);
  EXPECT_EQ(o.history[1].detail, std::optional<std::string>("Płatność online"));
}

TEST(ErliConversion, StatusAndPaymentRules) {
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    ShipmentStatus status;
    const char* payment;
    std::optional<std::string> paid_at;
  };
  const std::optional<std::string> purchased = "2026-12-10T09:02:00.000Z";
  const Case cases[] = {
      {"pending is unpaid",
       [](Json& o) {
         o["status"] = "pending";
         o["payment"]["status"] = "PENDING";
       },
       ShipmentStatus::Unpaid, "unpaid", std::nullopt},
      {"cancelled wins", [](Json& o) { o["status"] = "cancelled"; }, ShipmentStatus::Cancelled, "paid", purchased},
      {"seller returning to sender", [](Json& o) { o["sellerStatus"] = "returningToSender"; }, ShipmentStatus::Cancelled,
       "paid", purchased},
      {"seller sent while the order is pending",
       [](Json& o) {
         o["status"] = "pending";
         o["sellerStatus"] = "sent";
       },
       ShipmentStatus::Shipped, "paid", purchased},
      {"tracking delivered", [](Json& o) { o["deliveryTracking"] = {{"status", "delivered"}}; }, ShipmentStatus::Shipped,
       "paid", purchased},
      {"tracking waiting for the courier", [](Json& o) { o["deliveryTracking"] = {{"status", "waitingForCourier"}}; },
       ShipmentStatus::ToShip, "paid", purchased},
      {"purchased on delivery without a payment",
       [](Json& o) {
         o["delivery"]["cod"] = true;
         o.erase("payment");
       },
       ShipmentStatus::ToShip, "cod", std::nullopt},
      {"a completed payment without a purchase time is paid when updated",
       [](Json& o) { o.erase("purchasedAt"); }, ShipmentStatus::ToShip, "paid", "2026-12-10T10:00:00.000Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto value = erli_order();
    c.change(value);
    auto o = map_erli(value);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.payment_status, c.payment);
    EXPECT_EQ(o.paid_at, c.paid_at);
    EXPECT_EQ(o.history.size(), c.paid_at ? 2u : 1u);
  }
}

TEST(ErliConversion, InvoiceNameFallsBackToTheBuyerThenADash) {
  auto value = erli_order();
  value["user"]["invoiceAddress"] = {{"type", "person"}, {"address", "x"}, {"street", "Polna"}, {"buildingNumber", "5"},
                                     {"flatNumber", "2"}, {"zip", "00-001"}, {"city", "Łódź"}, {"country", "pl"},
                                     {"firstName", " "}};
  auto o = map_erli(value);
  EXPECT_EQ(o.invoice_name, std::optional<std::string>("Ola Wiśniewska"));
  EXPECT_EQ(o.invoice_street, std::optional<std::string>("Polna 5/2"));
  value["user"]["deliveryAddress"]["firstName"] = "";
  value["user"]["deliveryAddress"]["lastName"] = " ";
  EXPECT_EQ(map_erli(value).invoice_name, std::optional<std::string>("-"));
}

// Whole runs against the fakes ------------------------------------------------

std::string minutes_ago(int minutes) { return format_db_time(now_utc() - std::chrono::minutes(minutes)); }

class MarketplaceSync : public testing::VendorFixture {
 protected:
  MarketplaceSync() {
    sign_in();
    auto pool = db::open_database_pool(dir_.file("vestrano.sqlite3"));
    db_ = pool.value();
    auto c = db::get_pooled_connection(db_);
    db::testing::sign_in(**c, 7);
    for (const char* platform : {"allegro", "erli", "inpost_merchant"}) {
      const auto integration = server.add_integration(7, platform, "konto");
      const auto local = db::testing::add_account(**c, 7, integration, platform, "konto");
      store_ids_[local] = store->add_account(7, integration, platform);
      local_ids_[platform] = local;
    }
    allegro.set_token_check([this](std::string_view token) { return server.issued_integration_token(token); });
    allegro.seed_demo_account(42, 20, 20);
    // The demo orders moved into the last days, an hour or more ago, so that
    // the 30-day window holds them all.
    erli.seed_demo_orders(40);
    int step = 0;
    for (auto order : erli.orders()) {
      order["created"] = minutes_ago(3000 - step * 60);
      order["updated"] = order["purchasedAt"] = minutes_ago(2990 - step * 60);
      ++step;
      erli.add_order(std::move(order));
    }
    merchant.seed_demo(25);
    step = 0;
    for (auto order : merchant.orders()) {
      order["createdAt"] = minutes_ago(2000 - step * 60);
      order["updatedAt"] = order["paymentDetails"]["payments"][0]["paymentDate"] = minutes_ago(1990 - step * 60);
      ++step;
      merchant.add_order(std::move(order));
    }

    auto http = http::make_curl_client({});
    sources_->add("allegro", std::make_shared<AllegroOrderSource>([this, http](std::int64_t id) {
      return platforms::new_allegro_api_client(http, *ctx, store_ids_.at(id), allegro.origin() + "/", allegro.origin(),
                                               "https://docs.example.test/allegro");
    }));
    sources_->add("erli", std::make_shared<ErliOrderSource>(
                              [this, http](std::int64_t id) -> Result<erli::ErliClient> {
                                return erli::new_erli_client(*ctx, http, erli.origin(), store_ids_.at(id));
                              },
                              "https://erli.example.test"));
    sources_->add("inpost_merchant", std::make_shared<InpostMerchantOrderSource>([this, http](std::int64_t id) {
      return inpost_merchant::resolve_inpost_merchant_organization(*ctx, store_ids_.at(id), http, merchant.origin());
    }));
  }

  Result<records::OrdersSyncSummary> sync() {
    SyncEnvironment env{db_, &rt, sources_};
    auto report = [](const records::SyncProgress&) -> Task<void> { co_return; };
    return run(sync_orders(env, 7, report));
  }
  std::int64_t count(std::string_view sql) {
    auto c = db::get_pooled_connection(db_);
    return db::testing::scalar(**c, sql);
  }
  std::string text(std::string_view sql) {
    auto c = db::get_pooled_connection(db_);
    return db::testing::text_scalar(**c, sql);
  }
  std::string cursor_of(const char* platform) {
    return text(fmt::format("SELECT coalesce(orders_sync_cursor, '<none>') FROM accounts WHERE id = {}",
                            local_ids_.at(platform)));
  }
  std::int64_t orders_of(const char* platform) {
    return count(fmt::format("SELECT count(*) FROM orders WHERE account_id = {}", local_ids_.at(platform)));
  }

  db::testing::TempDir dir_;
  db::testing::CapturedLines lines_;
  db::Db db_;
  fakes::FakeAllegroServer allegro;
  fakes::FakeErliServer erli;
  fakes::FakeInpostMerchantServer merchant;
  std::shared_ptr<OrderSources> sources_ = std::make_shared<OrderSources>();
  std::map<std::int64_t, std::int64_t> store_ids_;
  std::map<std::string, std::int64_t> local_ids_;
};

TEST_F(MarketplaceSync, FirstRunStoresEveryOrderAndTheSecondFetchesOnlyWhatChanged) {
  auto first = sync();
  ASSERT_TRUE(first.has_value()) << first.error().full_text();
  EXPECT_TRUE(first->failures.empty()) << vestrano::json::write_text(*first);
  EXPECT_EQ(first->syncedAccounts, 3u);
  EXPECT_EQ(orders_of("allegro"), 20);
  EXPECT_EQ(orders_of("erli"), 40);
  EXPECT_EQ(orders_of("inpost_merchant"), 25);
  EXPECT_EQ(first->added, 85u);
  // Every order with lines, buyer, delivery and payment.
  EXPECT_EQ(count("SELECT count(*) FROM orders o WHERE NOT EXISTS (SELECT 1 FROM order_items i WHERE i.order_id = o.id)"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM orders WHERE customer_name = '' OR customer_city = ''"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM order_details WHERE delivery_street = '' OR delivery_postal_code = '' "
                  "OR payment_status NOT IN ('paid', 'unpaid', 'cod') OR payment_method = ''"),
            0);
  EXPECT_EQ(count("SELECT count(*) FROM order_details"), 85);
  // Paid merchant orders were accepted on the platform, once each.
  EXPECT_EQ(count("SELECT count(*) FROM order_details d JOIN orders o ON o.id = d.order_id "
                  "WHERE json_extract(d.extra, '$.inpostMerchantAcceptanceConfirmedAt') IS NOT NULL"),
            25);
  const std::string accept_path = "POST /inpsa/v1/organizations/" + merchant.organization_id() + "/orders/IM-1200003/accept";
  EXPECT_EQ(merchant.count(accept_path), 1);
  const auto erli_cursor = cursor_of("erli");
  EXPECT_EQ(erli_cursor, erli.orders().back()["cursor"]);
  const auto merchant_cursor = cursor_of("inpost_merchant");
  ASSERT_TRUE(parse_rfc3339(merchant_cursor).has_value()) << merchant_cursor;

  // One order changes on each of Erli and InPost Merchant.
  auto changed_erli = erli.order("ERLI-240005");
  changed_erli["sellerStatus"] = "sent";
  changed_erli["updated"] = minutes_ago(0);
  erli.add_order(changed_erli);
  auto changed_merchant = merchant.order("IM-1200003");
  changed_merchant["delivery"]["parcels"] = Json::array(
      {{{"trackingNumber", "680000000000000000000001"}, {"createdAt", minutes_ago(0)}, {"status", "SENT"}}});
  changed_merchant["updatedAt"] = format_db_time(now_utc() + std::chrono::seconds(1));
  merchant.add_order(changed_merchant);
  const auto unpaid_on_erli = count(fmt::format(
      "SELECT count(*) FROM orders WHERE status = 'unpaid' AND account_id = {}", local_ids_.at("erli")));
  ASSERT_GT(unpaid_on_erli, 0);

  auto second = sync();
  ASSERT_TRUE(second.has_value()) << second.error().full_text();
  EXPECT_TRUE(second->failures.empty()) << vestrano::json::write_text(*second);
  EXPECT_EQ(second->added, 0u);
  // The changed order of each, and Erli's unpaid ones read again by id.
  EXPECT_EQ(second->updated, 2u + static_cast<std::uint64_t>(unpaid_on_erli));
  EXPECT_EQ(text("SELECT status FROM orders WHERE external_id = 'ERLI-240005'"), "shipped");
  EXPECT_EQ(text("SELECT status FROM orders WHERE external_id = 'IM-1200003'"), "shipped");
  EXPECT_EQ(cursor_of("erli"), erli.order("ERLI-240005")["cursor"]);
  EXPECT_NE(cursor_of("inpost_merchant"), merchant_cursor);
  // The merchant pages were asked from the stored cursor less two minutes, and
  // a confirmed order was not accepted again.
  const auto requests = merchant.requests();
  const auto& last_page = *std::find_if(requests.rbegin(), requests.rend(), [](const auto& r) {
    return r.method == "GET" && r.path().ends_with("/orders");
  });
  EXPECT_EQ(last_page.query_param("updatedAtGte"),
            format_db_time(*parse_rfc3339(merchant_cursor) - std::chrono::minutes(2)));
  EXPECT_EQ(merchant.count(accept_path), 1);
  EXPECT_EQ(count("SELECT count(*) FROM orders"), 85);
}

TEST_F(MarketplaceSync, AFailingAccountLeavesTheOthersSynced) {
  struct Case {
    const char* name;
    std::function<void()> script;
    const char* failing;  // the platform whose account keeps no cursor
    std::string code;
  };
  const std::string orders_page = "GET /inpsa/v1/organizations/" + merchant.organization_id() + "/orders";
  const Case cases[] = {
      {"erli refuses the key", [&] { erli.script("POST /svc/shop-api/orders/_search", {fakes::CarrierFake::status(401)}); },
       "erli", std::string(err::request_rejected)},
      {"inpost merchant limits the rate", [&] { merchant.script(orders_page, {fakes::CarrierFake::rate_limited(120)}); },
       "inpost_merchant", "InPost Merchant: InPost Merchant operation error: 429 Too Many Requests"},
      {"erli answers malformed json", [&] { erli.script("POST /svc/shop-api/orders/_search", {fakes::CarrierFake::malformed_json()}); },
       "erli", std::string(err::server_generic)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      auto conn = db::get_pooled_connection(db_);
      db::testing::exec(**conn, "DELETE FROM orders; UPDATE accounts SET orders_sync_cursor = NULL");
    }
    c.script();
    auto summary = sync();
    ASSERT_TRUE(summary.has_value()) << summary.error().full_text();
    EXPECT_EQ(summary->syncedAccounts, 2u);
    ASSERT_EQ(summary->failures.size(), 1u) << vestrano::json::write_text(*summary);
    EXPECT_EQ(summary->failures[0].message, c.code) << vestrano::json::write_text(*summary);
    EXPECT_EQ(orders_of(c.failing), 0);
    EXPECT_EQ(cursor_of(c.failing), "<none>");
    EXPECT_EQ(orders_of("allegro"), 20);
  }
}

TEST_F(MarketplaceSync, AnOrderThatDoesNotConvertHoldsBackOnlyItsAccountsCursor) {
  auto broken = merchant.order("IM-1200004");
  broken["finalPrice"]["amount"] = broken["finalPrice"]["amount"].get<double>() + 0.01;
  merchant.add_order(broken);
  auto summary = sync();
  ASSERT_TRUE(summary.has_value()) << summary.error().full_text();
  ASSERT_EQ(summary->failures.size(), 1u) << vestrano::json::write_text(*summary);
  EXPECT_EQ(summary->failures[0].message, err::orders_not_saved);
  EXPECT_EQ(vestrano::json::write_text(summary->failures[0].orders), R"(["IM-1200004"])");
  EXPECT_EQ(orders_of("inpost_merchant"), 24);
  EXPECT_EQ(cursor_of("inpost_merchant"), "<none>");
  EXPECT_NE(cursor_of("erli"), "<none>");
  bool reported = false;
  for (const auto& line : lines_.take())
    reported = reported || line == "[orders-sync] inpost_merchant: zamówienie IM-1200004 pominięte: "
                                   "Suma pozycji i dostawy Merchant nie zgadza się z finalPrice";
  EXPECT_TRUE(reported);
}

// Fallback pictures of order lines ----------------------------------------------

TEST_F(MarketplaceSync, LinesWithoutPicturesShowTheOfferPictureAfterTheSync) {
  // Erli: a line naming the product by its marketplace id, a product whose
  // first address is empty, and one without pictures.
  auto erli_order = erli.orders().front();
  erli_order["id"] = "ERLI-PICTURES";
  erli_order["items"] = Json::array();
  for (const char* offer : {"5555", "EMPTY-FIRST", "NO-PICTURE"}) {
    auto line = erli.orders().front()["items"][0];
    line["externalId"] = offer;
    erli_order["items"].push_back(line);
  }
  erli.add_order(erli_order);
  erli.add_product(fakes::FakeErliServer::product("KUB-5555", 5555, "Kubek", {"https://img.example.test/kubek.jpg"}));
  erli.add_product(fakes::FakeErliServer::product("EMPTY-FIRST", 6000, "Talerz",
                                                  {"", "https://img.example.test/talerz-2.jpg"}));
  erli.add_product(fakes::FakeErliServer::product("NO-PICTURE", 6001, "Miska", {}));
  // InPost Merchant: the lowest position among the non-blank addresses wins,
  // the first of equal positions.
  const std::string offer = "dddddddd-0000-4000-8000-00000000000d";
  auto envelope = fakes::FakeInpostMerchantServer::offer_envelope(offer, "Dzbanek", 500, {1, 2, 3});
  envelope["offer"]["images"] = Json::array({{{"fileName", "blank"}, {"fileUrl", "  "}, {"priority", 0}},
                                             {{"fileName", "c"}, {"fileUrl", "https://img.example.test/c.jpg"}, {"priority", 3}},
                                             {{"fileName", "a"}, {"fileUrl", "https://img.example.test/a.jpg"}, {"priority", 2}},
                                             {{"fileName", "b"}, {"fileUrl", "https://img.example.test/b.jpg"}, {"priority", 2}}});
  merchant.add_offer(envelope);
  auto merchant_order = merchant.orders().front();
  merchant_order["id"] = "IM-PICTURES";
  merchant_order["orderLines"][0]["offer"]["offerId"] = offer;
  merchant.add_order(merchant_order);

  auto summary = sync();
  ASSERT_TRUE(summary.has_value()) << summary.error().full_text();
  EXPECT_TRUE(summary->failures.empty()) << vestrano::json::write_text(*summary);
  for (const auto& line : lines_.take()) EXPECT_EQ(line.find("zdjęć"), std::string::npos) << line;

  auto picture = [&](const char* order, const std::string& offer_id) {
    return text(fmt::format("SELECT coalesce(i.img_url, '<none>') FROM v_order_items i JOIN orders o ON o.id = i.order_id "
                            "WHERE o.external_id = '{}' AND i.offer_id = '{}'",
                            order, offer_id));
  };
  EXPECT_EQ(picture("ERLI-PICTURES", "5555"), "https://img.example.test/kubek.jpg");
  EXPECT_EQ(picture("ERLI-PICTURES", "EMPTY-FIRST"), "https://img.example.test/talerz-2.jpg");
  EXPECT_EQ(picture("ERLI-PICTURES", "NO-PICTURE"), "<none>");
  EXPECT_EQ(picture("IM-PICTURES", offer), "https://img.example.test/a.jpg");
  // Every other line of both marketplaces shows its demo picture, also the
  // merchant offers whose picture is only among their attachments.
  for (const char* platform : {"erli", "inpost_merchant"}) {
    SCOPED_TRACE(platform);
    EXPECT_EQ(count(fmt::format("SELECT count(*) FROM v_order_items i JOIN orders o ON o.id = i.order_id "
                                "WHERE o.account_id = {} AND i.offer_id <> 'NO-PICTURE' "
                                "AND (i.img_url IS NULL OR i.img_url NOT LIKE '%://%')",
                                local_ids_.at(platform))),
              0);
  }
  EXPECT_GT(merchant.count("GET /inpsa/v1/organizations/" + merchant.organization_id() + "/offers/" +
                           merchant.orders().at(3)["orderLines"][0]["offer"]["offerId"].get<std::string>() +
                           "/attachments"),
            0);
}

TEST_F(MarketplaceSync, AFailedPictureFetchLeavesTheOrdersSyncedWithOneLine) {
  const std::string first_offer = merchant.orders().front()["orderLines"][0]["offer"]["offerId"];
  struct Case {
    const char* platform;
    std::function<void()> script;
    std::string error;
  };
  const Case cases[] = {
      {"erli", [&] { erli.script("POST /svc/shop-api/products/_search", {fakes::CarrierFake::status(500)}); },
       std::string(err::server_unavailable)},
      {"inpost_merchant",
       [&] {
         merchant.script("GET /inpsa/v1/organizations/" + merchant.organization_id() + "/offers/" + first_offer,
                         {fakes::CarrierFake::status(400)});
       },
       "InPost Merchant: InPost Merchant operation error: 400 Bad Request"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.platform);
    {
      auto conn = db::get_pooled_connection(db_);
      db::testing::exec(**conn, "DELETE FROM orders; DELETE FROM fallback_images_for_order; "
                                "UPDATE accounts SET orders_sync_cursor = NULL");
    }
    lines_.take();
    c.script();
    auto summary = sync();
    ASSERT_TRUE(summary.has_value()) << summary.error().full_text();
    EXPECT_TRUE(summary->failures.empty()) << vestrano::json::write_text(*summary);
    EXPECT_EQ(summary->syncedAccounts, 3u);
    EXPECT_GT(orders_of(c.platform), 0);
    EXPECT_NE(cursor_of(c.platform), "<none>");
    const auto account = local_ids_.at(c.platform);
    EXPECT_EQ(count(fmt::format("SELECT count(*) FROM fallback_images_for_order WHERE account_id = {}", account)), 0);
    std::vector<std::string> picture_lines;
    for (auto& line : lines_.take())
      if (line.find("zdjęć") != std::string::npos) picture_lines.push_back(std::move(line));
    EXPECT_EQ(picture_lines,
              std::vector<std::string>{fmt::format("[orders-sync] konto {}: pobranie zdjęć pozycji: {}", account, c.error)});
  }
}

TEST_F(MarketplaceSync, AStoredPictureIsReusedFor30DaysAndFetchedAgainAfter) {
  auto offers_of = [&](const char* platform) -> std::pair<std::string, std::string> {
    std::vector<std::string> ids;
    if (std::string_view(platform) == "erli") {
      for (const auto& order : erli.orders())
        for (const auto& item : order["items"]) ids.push_back(item["externalId"]);
    } else {
      for (const auto& order : merchant.orders()) ids.push_back(order["orderLines"][0]["offer"]["offerId"]);
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return {ids.at(0), ids.at(1)};
  };
  struct Case {
    const char* platform;
    std::string stale;  // stored 31 days ago
    std::string fresh;  // stored 29 days ago
  };
  std::vector<Case> cases;
  for (const char* platform : {"erli", "inpost_merchant"}) {
    auto [stale, fresh] = offers_of(platform);
    cases.push_back({platform, stale, fresh});
  }
  {
    auto conn = db::get_pooled_connection(db_);
    for (const auto& c : cases)
      db::testing::exec(**conn, fmt::format(
          "INSERT INTO fallback_images_for_order VALUES "
          "(7, {0}, '{1}', 'https://img.example.test/old.jpg', strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-31 days')), "
          "(7, {0}, '{2}', 'https://img.example.test/kept.jpg', strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-29 days'))",
          local_ids_.at(c.platform), c.stale, c.fresh));
  }
  auto summary = sync();
  ASSERT_TRUE(summary.has_value()) << summary.error().full_text();

  std::string erli_asked;  // every id the products searches asked for
  for (const auto& r : erli.requests())
    if (r.path().ends_with("products/_search")) erli_asked += Json::parse(r.body)["filter"].dump();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.platform);
    const auto where = fmt::format("FROM fallback_images_for_order WHERE account_id = {} AND offer_id = ",
                                   local_ids_.at(c.platform));
    EXPECT_NE(text(fmt::format("SELECT image_url {}'{}'", where, c.stale)).find("/demo-pictures/"), std::string::npos);
    EXPECT_EQ(count(fmt::format("SELECT fetched_at >= strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-1 minutes') {}'{}'",
                                where, c.stale)),
              1);
    EXPECT_EQ(text(fmt::format("SELECT image_url {}'{}'", where, c.fresh)), "https://img.example.test/kept.jpg");
    const bool fresh_asked = std::string_view(c.platform) == "erli"
                                 ? erli_asked.find('"' + c.fresh + '"') != std::string::npos
                                 : merchant.count("GET /inpsa/v1/organizations/" + merchant.organization_id() +
                                                  "/offers/" + c.fresh) > 0;
    EXPECT_FALSE(fresh_asked);
  }
}

}  // namespace
}  // namespace vestrano::orders
