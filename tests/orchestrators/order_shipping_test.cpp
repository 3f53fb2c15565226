// The shipping side of one order against the fake Allegro and Erli: telling
// the marketplace that the order was sent (only the numbers Allegro lacks are
// added, the fulfilment is set to "SENT" even when an addition fails, other
// marketplaces are never contacted), and the ways of shipping the order.
#include <gtest/gtest.h>

#include <fstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "db/jobs.hpp"
#include "db/repository/orders/orders_sync.hpp"
#include "db/sqlite.hpp"
#include "fakes/allegro_server.hpp"
#include "fakes/erli_server.hpp"
#include "orchestrators/orders/order_details/mark_sent.hpp"
#include "orchestrators/orders/order_details/order_labels.hpp"
#include "orchestrators/orders/order_details/send_options.hpp"
#include "orchestrators/orders/order_details/shipment_option_details.hpp"
#include "orchestrators/orders/order_details/shipment_options.hpp"
#include "orchestrators/orders/order_details/shipments_refresh.hpp"
#include "fakes/shipx_server.hpp"
#include "platforms/allegro/allegro_api.hpp"
#include "server/vendor_fixture.hpp"
#include "support.hpp"

namespace vestrano::orders {
namespace {

using Json = nlohmann::json;

// Pins the exact body sent per waybill. A code with an id of its own, such as dpd, gives that
// carrierId and no carrierName; others go as OTHER, which carries a name. The lookup respects
// case: "DPD" is not "dpd", so it falls to the same general name as an empty code.
TEST(AllegroWaybills, CarrierChoiceByLocalCode) {
  struct Case {
    const char* code;
    // Compared as text, so the order of keys counts as well: carrierName has to come last, and has
    // to be absent, not null, for carriers with their own id.
    const char* expected;
  };
  const Case cases[] = {
      {"dpd", R"({"carrierId":"DPD","waybill":"W1"})"},
      {"poczta-polska", R"({"carrierId":"POCZTA_POLSKA","waybill":"W1"})"},
      {"inpost", R"({"carrierId":"INPOST","waybill":"W1"})"},
      {"orlen", R"({"carrierId":"OTHER","waybill":"W1","carrierName":"Orlen Paczka"})"},
      {"packeta", R"({"carrierId":"OTHER","waybill":"W1","carrierName":"Packeta"})"},
      {"DPD", R"({"carrierId":"OTHER","waybill":"W1","carrierName":"Inny przewoźnik"})"},
      {"", R"({"carrierId":"OTHER","waybill":"W1","carrierName":"Inny przewoźnik"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // The padded number shows that the request builder trims the waybill itself, whatever its
    // caller did.
    EXPECT_EQ(vestrano::json::write_text(allegro_waybill_request(c.code, "  W1 ")), c.expected);
  }
}

// Traces the filter. A1 and B2 are already on Allegro, the first matching although it is padded
// there; the blank number is dropped; "C3 " is trimmed and taken; the later C3 is a repeat; D4 is
// new. Two of the six entries remain.
TEST(AllegroWaybills, OnlyNumbersAllegroLacksInLocalOrderWithoutRepeats) {
  const auto out = list_allegro_waybills_to_add({" A1 ", "B2"}, {{"A1", "dpd"},
                                                                 {"  ", "dpd"},
                                                                 {"C3 ", "orlen"},
                                                                 {"B2", "dpd"},
                                                                 {"C3", "dpd"},
                                                                 {"D4", "DPD"}});
  // The first entry of a repeated number decides its carrier, so C3 keeps orlen and not dpd. The
  // code "DPD" is passed on unchanged; turning it into a carrier id is left to
  // allegro_waybill_request.
  EXPECT_EQ(out, (std::vector<WaybillToAdd>{{"C3", "orlen"}, {"D4", "DPD"}}));
}

// A proposal read from `text`, with a suggested shipment when a method or
// credentials id is given, whose first package has the measures of `package`.
platforms::AllegroDeliveryProposalDto proposal_of(const std::string& text,
                                                  std::optional<std::string> method = std::nullopt,
                                                  std::optional<std::string> credentials = std::nullopt,
                                                  std::optional<std::array<double, 4>> package = std::nullopt) {
  // A bad text is reported with EXPECT because gtest's ASSERT macros can't be used in a function
  // that returns a value. The helper then goes on with an empty proposal instead of reading a
  // failed result.
  auto read = vestrano::json::read<platforms::AllegroDeliveryProposalDto>(std::string_view(text));
  EXPECT_TRUE(read.has_value()) << (read ? "" : read.error().message);
  auto proposal = read.value_or(platforms::AllegroDeliveryProposalDto{});
  // With none of the three given, suggestedInput keeps the value read from the text. Cases about a
  // proposal without a suggested shipment depend on it not being filled with an empty one here.
  if (method || credentials || package) {
    platforms::AllegroShipmentCreateRequestDto suggested;
    if (method) suggested.deliveryMethodId = *method;
    if (credentials) suggested.credentialsId = *credentials;
    if (package) {
      platforms::AllegroPackageRequestDto p;
      // The array is read in the order weight, length, width, height; all four are plain doubles,
      // so a swapped pair would compile unnoticed.
      p.weight.value = (*package)[0];
      p.length.value = (*package)[1];
      p.width.value = (*package)[2];
      p.height.value = (*package)[3];
      suggested.packages.push_back(p);
    }
    proposal.suggestedInput = suggested;
  }
  return proposal;
}
// No method leaves form.delivery as default-constructed, while a method with an empty id is still
// a method that is present. The details builder treats the two differently, so tests must choose
// between std::nullopt and {"id":""}.
platforms::AllegroCheckoutForm form_with_method(std::optional<Json> method) {
  platforms::AllegroCheckoutForm form;
  if (method) {
    // The method is wrapped in a delivery object and goes through the JSON reader, so the form
    // holds what a parsed Allegro answer would hold.
    auto delivery = vestrano::json::read<platforms::AllegroCheckoutFormDeliveryReference>(
        std::string_view(Json{{"method", *method}}.dump()));
    EXPECT_TRUE(delivery.has_value());
    form.delivery = *delivery;
  }
  return form;
}

// Follows one proposal through the whole answer, then shows the defaults for an empty proposal and
// the two ways to be refused.
TEST(AllegroShipmentDetails, ServiceIdsRouteTypesAndExtras) {
  // The other expectations compare shipping_service_id with its own result and would still pass if
  // the calculation changed. This literal is what ties the ids to fixed numbers.
  EXPECT_EQ(shipping_service_id(""), 5239054864098085);
  // Three delivery options that the builder has to merge: two cash-on-delivery limits, 500.00 and
  // 1000, an insurance limit that is no number, one extra service, and a last option with no
  // delivery type. The suggested shipment brings method 999 and credentials abc.
  const auto proposal = proposal_of(R"({"deliveryOptions":[{"deliveryType":"APM","packageType":"PACKAGE","limits":{"cashOnDelivery":{"amount":"500.00","currency":"PLN"}}},
                         {"deliveryType":"DOOR","packageType":"DOX","limits":{"cashOnDelivery":{"amount":"1000","currency":"PLN"},
                          "insurance":{"amount":"abc","currency":"PLN"}},"additionalServices":[{"id":"ADDITIONAL_HANDLING","name":"x"}]},
                         {"packageType":"PACKAGE"}]})",
                                    "999", "abc");
  auto details = build_allegro_shipment_option_details(proposal, form_with_method(Json{{"id", "123"}, {"name", "Allegro Paczkomaty InPost"}}));
  ASSERT_TRUE(details.has_value());
  const auto written = vestrano::json::to_value(*details);
  // The id is made from "method|credentials". The method 123 comes from the form and wins over the
  // suggested 999, while the credentials abc still come from the suggested shipment.
  EXPECT_EQ(written["services"][0]["id"], shipping_service_id("123|abc"));
  EXPECT_EQ(written["services"][0]["name"], "Allegro Paczkomaty InPost");
  EXPECT_EQ(written["services"][0]["description"], Json::parse(R"({"kind":"key","key":"courierOrder.serviceDescriptions.allegroShipping"})"));
  // The target is a point although a DOOR option is offered as well.
  EXPECT_EQ(written["route"], Json::parse(R"({"from":"point","to":"point"})"));
  // PACKAGE occurs twice and DOX once, yet each local type is listed a single time: parcel for
  // PACKAGE, envelope for DOX.
  EXPECT_EQ(written["parcels"]["types"], Json::parse(R"(["parcel","envelope"])"));
  EXPECT_EQ(written["parcels"]["input"]["kind"], "templates");
  // ADDITIONAL_HANDLING from the second option's services becomes the local nonStandard parcel
  // option.
  EXPECT_EQ(written["parcels"]["options"], Json::parse(R"(["nonStandard"])"));
  // The maximum is 1000.0, the larger of the two limits, and PLN is shown as zł. Cash on delivery
  // is the sole extra: the insurance limit "abc" can't be read as an amount, so it adds no field
  // and doesn't fail the answer.
  EXPECT_EQ(written["extras"], Json::parse(R"([{"id":"cod","fields":[{"key":"amount","label":{"kind":"key",
      "key":"courierOrder.serviceFields.codAmount","params":{"currency":"zł"}},"required":true,
      "control":{"kind":"number","value":null,"min":0.0,"max":1000.0,"step":null}}]}])"));
  EXPECT_EQ(written["texts"], Json::parse(R"({"contents":100,"labelText":100,"courierInstruction":null})"));

  // Without a method on the form the suggested one counts, with no credentials "999|".
  auto fallback = build_allegro_shipment_option_details(proposal_of("{}", "999"), form_with_method(std::nullopt));
  ASSERT_TRUE(fallback.has_value());
  // The separator stays when there are no credentials, so the text behind the id is "999|" and not
  // "999".
  EXPECT_EQ(fallback->services[0].id, shipping_service_id("999|"));
  EXPECT_EQ(fallback->services[0].name, "Wysyłam z Allegro");
  // A proposal without delivery options still gives a usable form: one parcel type, delivery to
  // the door and the programme's general name.
  EXPECT_EQ(vestrano::json::write_text(fallback->parcels.types), R"(["parcel"])");
  EXPECT_EQ(fallback->route.to, records::ShipmentEndpoint::Door);
  // The first pair has no method anywhere, neither on the form nor suggested. The second has a
  // suggested 999 that must not be used, since the form does name a method, though with an empty
  // id. Both end as shipment_not_offered.
  const std::pair<platforms::AllegroDeliveryProposalDto, std::optional<Json>> refusals[] = {
      {proposal_of(R"({"deliveryOptions":[{"deliveryType":"APM"}]})"), std::nullopt},  // no suggested shipment
      {proposal_of("{}", "999"), Json{{"id", ""}}},  // the form's empty method id has no fallback
  };
  for (const auto& [refused_proposal, method] : refusals) {
    auto refused = build_allegro_shipment_option_details(refused_proposal, form_with_method(method));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text(), err::shipment_not_offered);
  }
}

// A measure of 0 means unknown here: the length becomes null, while 1.5, 20 and 10 are kept. One
// missing measure doesn't discard the others.
TEST(AllegroShipmentDetails, EstimateTakesPositiveMeasuresOfTheFirstPackage) {
  const auto estimate =
      estimate_from_allegro_proposal(proposal_of("{}", std::nullopt, std::nullopt, std::array<double, 4>{1.5, 0, 20, 10}));
  EXPECT_EQ(vestrano::json::write_text(estimate), R"({"weight":1.5,"length":null,"width":20.0,"height":10.0})");
}

// Gives each test a signed-in owner 7 with an Allegro, an Erli and an InPost merchant account,
// backed by local fake servers. A marketplace account has two ids: the one in the local database,
// which the tested functions take, and the one in the store, which the clients are opened with.
// The factories below translate the first into the second, so the two must not be mixed up in a
// test.
class OrderShipping : public testing::VendorFixture {
 protected:
  OrderShipping() {
    sign_in();
    // The pool is opened on a file in the fixture's own temporary directory, so rows of one test
    // are not seen by another.
    db_ = db::open_database_pool(dir_.file("vestrano.sqlite3")).value();
    auto c = db::get_pooled_connection(db_);
    // A second sign-in, this time in the local database; owner 7 is the id that every later call
    // and insert uses.
    db::testing::sign_in(**c, 7);
    const auto integration = server.add_integration(7, "allegro", "sklep");
    allegro_integration_ = integration;
    // The store account and the local account share one integration id, which links the account
    // rows to the one registered on the vendor server.
    store_account_ = store->add_account(7, integration, "allegro");
    allegro_ = db::testing::add_account(**c, 7, integration, "Allegro", "sklep");  // capitals still mean Allegro
    const auto erli_integration = server.add_integration(7, "erli", "butik");
    erli_store_account_ = store->add_account(7, erli_integration, "erli");
    erli_ = db::testing::add_account(**c, 7, erli_integration, "erli", "butik");
    // This account gets no store entry and no server integration, as the tests expect its orders
    // to be refused or served without a marketplace client.
    merchant_ = db::testing::add_account(**c, 7, 98, "inpost_merchant", "magazyn");
    // The fake asks the vendor server about each token, so Allegro requests have to carry a token
    // that was issued there; a made-up one would be turned away.
    allegro.set_token_check([this](std::string_view token) { return server.issued_integration_token(token); });
    allegro.seed_demo_account(5, 1, 3);
    // Has to follow the seeding, since front() on an empty list is undefined. Tests use this form
    // id as the external id of their Allegro orders, so the fake knows the order they ask about.
    form_ = allegro.checkout_form_ids().front();
  }

  // An order of the account with one shipment per (carrier, numbers, cancelled).
  std::int64_t add_order(std::int64_t account, std::optional<std::string> external,
                         std::vector<std::tuple<std::string, std::vector<std::string>, bool>> shipments,
                         std::optional<std::string> required_carrier = std::nullopt) {
    auto c = db::get_pooled_connection(db_);
    auto& conn = **c;
    db::orders::SyncedOrder order;
    // The row is looked up by its external id further down, so an order without one first gets a
    // distinct stand-alone id: local-1, local-2 and so on.
    order.external_id = external.value_or(fmt::format("local-{}", ++local_orders_));
    order.ordered_at = "2026-12-10T10:00:00.000Z";
    order.status = records::ShipmentStatus::ToShip;
    // The buyer's delivery service. The option tests vary this value to see which courier accounts
    // remain.
    order.required_shipment_carrier = required_carrier;
    order.items.push_back({"o-1", "Kubek", std::nullopt, std::nullopt, std::nullopt, 1, 1000});
    EXPECT_TRUE(db::orders::upsert_synced_orders(conn, 7, {{account, order}}, {}).has_value());
    const auto id = db::query_one_row(conn, "SELECT id FROM orders WHERE external_id = ?1", {order.external_id},
                                      [](const db::Row& r) { return r.column_i64(0); })
                        .value();
    // Clears the number in order_details after the insert and lookup are done. The orders row
    // keeps its local-N id, so "no external number" in these tests refers to order_details.
    if (!external)
      db::testing::exec(conn, fmt::format("UPDATE order_details SET external_order_id = NULL WHERE order_id = {}", id));
    for (const auto& [carrier, numbers, cancelled] : shipments) {
      // Carrier and numbers are stored just as given, without trimming or changing case, so tests
      // can plant values such as "DPD" or " 600111 ". A cancelled shipment differs from the others
      // by its status alone.
      const auto shipment =
          db::query_one_row(conn,
                            "INSERT INTO shipments (owner_id, order_id, mode, carrier, status) "
                            "VALUES (7, ?1, 'manual', ?2, ?3) RETURNING id",
                            {id, carrier, std::string(cancelled ? "cancelled" : "sent")},
                            [](const db::Row& r) { return r.column_i64(0); })
              .value();
      // Positions start at 0 and follow the order of the list, which gives the order in which the
      // numbers are later expected at Allegro.
      for (std::size_t i = 0; i < numbers.size(); ++i)
        EXPECT_TRUE(conn.execute("INSERT INTO shipment_parcels (shipment_id, position, tracking_number) "
                                 "VALUES (?1, ?2, ?3)",
                                 {shipment, static_cast<std::int64_t>(i), numbers[i]})
                        .has_value());
    }
    return id;
  }

  AllegroClientFactory allegro_clients() {
    return [this](std::int64_t account) -> Result<platforms::AllegroApiClient> {
      // Also guards against a client being requested for the wrong account: if marking an Erli
      // order asked for an Allegro client, this expectation would fail even before a request went
      // out.
      EXPECT_EQ(account, allegro_);
      // From here on the store id is used, not the local one that was just checked. Both base
      // addresses point at the fake, so no call leaves the machine.
      return platforms::new_allegro_api_client(http::make_curl_client({}), *ctx, store_account_,
                                               allegro.origin() + "/", allegro.origin(),
                                               "https://docs.example.test/allegro");
    };
  }
  ErliClientFactory erli_clients() {
    return [this](std::int64_t account) -> Result<erli::ErliClient> {
      EXPECT_EQ(account, erli_);
      return erli::new_erli_client(*ctx, http::make_curl_client({}), erli.origin(), erli_store_account_);
    };
  }
  // Serves any account made by add_shipx_account, finding its store id in the map. An id that
  // isn't there makes at() throw, so plain rows from add_courier can't be opened with this
  // factory.
  ShipxClientFactory shipx_clients() {
    return [this](std::int64_t account) -> Result<inpost_shipx::ShipxClient> {
      return inpost_shipx::new_shipx_client(*ctx, http::make_curl_client({}), shipx.origin(), shipx.points_origin(),
                                            shipx_store_ids_.at(account));
    };
  }
  // The method id is the local id of an account: the order's own marketplace account stands for
  // its shipping programme, another one for a courier account.
  Result<records::OrderShipmentOptionDetails> details(std::int64_t order, std::int64_t method) {
    return run(load_order_shipment_option_details(db_, rt, 7, order, method,
                                                  {allegro_clients(), erli_clients(), shipx_clients()}));
  }
  // A ShipX account known to the vendor server; returns its local id.
  std::int64_t add_shipx_account(std::string_view name) {
    // The account is entered in three places, the vendor server, the local database and the store,
    // because option details need a working client. add_courier writes just the local row, which
    // is enough for listing.
    const auto integration = server.add_integration(7, "inpost_shipx", std::string(name));
    auto c = db::get_pooled_connection(db_);
    const auto local = db::testing::add_account(**c, 7, integration, "inpost_shipx", name);
    shipx_store_ids_[local] = store->add_account(7, integration, "inpost_shipx");
    return local;
  }
  Status mark(std::int64_t order) { return run(mark_allegro_order_sent(db_, rt, 7, order, allegro_clients())); }
  Result<records::OrderShipmentOptions> options(std::int64_t order) {
    return run(load_order_shipment_options(db_, rt, 7, order, allegro_clients(), erli_clients()));
  }
  void add_courier(std::string_view platform, std::string_view name, bool disconnected = false, int owner = 7) {
    auto c = db::get_pooled_connection(db_);
    if (owner != 7) {  // another owner's row exists, while 7 stays signed in
      db::testing::sign_in(**c, owner);
      db::testing::sign_in(**c, 7);
    }
    // Integration ids run from 501 upwards in the order of the calls, counting disconnected
    // accounts and those of other owners too. A later test relies on 501 and 502 for its first two
    // couriers.
    const auto id = db::testing::add_account(**c, owner, 500 + ++couriers_, platform, name);
    if (disconnected)
      db::testing::exec(**c, fmt::format("UPDATE accounts SET disconnected_at = '2026-12-01T00:00:00.000Z' WHERE id = {}", id));
  }
  // Bodies of the waybill additions since the start of the test, in order of arrival. Refused ones
  // are included, and reads of the same path are not, because the method has to be POST.
  std::vector<Json> posted() {
    std::vector<Json> out;
    for (const auto& r : allegro.requests())
      if (r.method == "POST" && r.path().ends_with("/shipments")) out.push_back(Json::parse(r.body));
    return out;
  }
  std::string put_path() const { return "PUT /order/checkout-forms/" + form_ + "/fulfillment"; }

  // Declared before the pool on purpose to be kept: members are destroyed in reverse order, so db_
  // goes before the directory that holds its file.
  db::testing::TempDir dir_;
  // Collects log lines while the fixture lives. Taking them also removes them, so a second take
  // shows just what was logged in between.
  db::testing::CapturedLines lines_;
  db::Db db_;
  fakes::FakeAllegroServer allegro;
  fakes::FakeErliServer erli;
  fakes::FakeShipxServer shipx;
  std::map<std::int64_t, std::int64_t> shipx_store_ids_;
  std::string form_;
  std::int64_t store_account_ = 0, erli_store_account_ = 0, allegro_ = 0, erli_ = 0, merchant_ = 0;
  std::int64_t allegro_integration_ = 0;
  int local_orders_ = 0, couriers_ = 0;
};

// Of four stored numbers two are sent. The padded and the plain 600111 count as one, 700222 is
// new, and 800333 belongs to a cancelled shipment. Marking twice must be harmless: a repeat adds
// no number again.
TEST_F(OrderShipping, AddsOnlyMissingNumbersThenSetsSent) {
  const auto order = add_order(allegro_, form_,
                               {{"orlen", {" 600111 ", "600111"}, false}, {"DPD", {"700222"}, false},
                                {"dpd", {"800333"}, true}});
  auto first = mark(order);
  ASSERT_TRUE(first.has_value()) << first.error().full_text();
  // Stored carrier codes decide the names: orlen is known and becomes Orlen Paczka, while the
  // capital "DPD" is unknown and gets the general name.
  EXPECT_EQ(posted(), (std::vector<Json>{{{"carrierId", "OTHER"}, {"waybill", "600111"}, {"carrierName", "Orlen Paczka"}},
                                         {{"carrierId", "OTHER"}, {"waybill", "700222"}, {"carrierName", "Inny przewoźnik"}}}));
  EXPECT_EQ(allegro.count(put_path()), 1);
  EXPECT_EQ(allegro.checkout_form(form_)["fulfillment"]["status"], "SENT");
  // Again: every number is on Allegro now; only the fulfilment is sent.
  auto second = mark(order);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(posted().size(), 2u);
  // The fulfilment is put again without looking at its present status, so the count rises from 1
  // to 2 while the additions stay at two.
  EXPECT_EQ(allegro.count(put_path()), 2);
}

// One refusal must not stop the rest: A1 fails, B2 is still posted, the fulfilment is still set,
// and the caller nevertheless receives a failure.
TEST_F(OrderShipping, ARefusedNumberStillSetsSentAndIsTheStepsFailure) {
  const auto order = add_order(allegro_, form_, {{"dpd", {"A1", "B2"}, false}});
  fakes::FakeResponse refused;
  refused.status = 422;
  refused.body = R"({"errors":[{"code":"VALIDATION","message":"zły numer"}]})";
  refused.headers.emplace_back("Content-Type", std::string(platforms::kAllegroPublicMediaType));
  // The script holds one answer, so it meets the first addition, A1; the one for B2 gets the
  // fake's usual reply.
  allegro.script("POST /order/checkout-forms/" + form_ + "/shipments", {refused});
  auto result = mark(order);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(posted().size(), 2u);
  EXPECT_EQ(allegro.count(put_path()), 1);
  bool logged = false;
  // The line has to name both the number and the form, so a seller's log shows which waybill is
  // absent. The text after the colon is left open, as it depends on the error.
  for (const auto& line : lines_.take()) logged = logged || line.starts_with("[allegro] numer A1 do zamówienia " + form_ + ": ");
  EXPECT_TRUE(logged);
}

// Sending nothing can mean success or failure. An Erli order and an Allegro order without a number
// succeed with nothing to do; an InPost merchant order is not_available; an unknown id is
// order_not_found. The fake's empty request list covers all four calls.
TEST_F(OrderShipping, OtherMarketplacesAndOrdersWithoutANumberSendNothing) {
  EXPECT_TRUE(mark(add_order(erli_, "ERLI-1", {{"dpd", {"A1"}, false}})).has_value());
  auto merchant = mark(add_order(merchant_, "IM-1", {{"inpost", {"A1"}, false}}));
  ASSERT_FALSE(merchant.has_value());
  EXPECT_EQ(merchant.error().text(), err::not_available);
  EXPECT_TRUE(mark(add_order(allegro_, std::nullopt, {{"dpd", {"A1"}, false}})).has_value());
  auto missing = mark(424242);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().text(), err::order_not_found);
  EXPECT_TRUE(allegro.requests().empty());
}

std::vector<std::string> names_of(const records::OrderShipmentOptions& options) {
  std::vector<std::string> out;
  for (const auto& method : options.methods) out.push_back(method.name);
  return out;
}

// Six accounts are stored, but the disconnected dpd one and the one of owner 8 must not appear in
// any case. The other four are filtered by the buyer's service.
TEST_F(OrderShipping, CourierAccountsFitTheBuyersDeliveryService) {
  add_courier("InPost", "nadania");
  add_courier("apaczka", "a");
  add_courier("furgonetka", "f");
  add_courier("dhl_ecommerce", "d");
  add_courier("dpd", "stare", /*disconnected=*/true);
  add_courier("dpd", "cudze", false, /*owner=*/8);
  struct Case {
    std::optional<std::string> carrier;
    std::vector<std::string> names;
    bool suggested;
  };
  // The names are compared in order, and that order is not the one of insertion: furgonetka is
  // added before dhl_ecommerce yet listed after it. Without a required service all four fit but
  // none is suggested; allegro_one leaves no courier at all.
  const Case cases[] = {
      {"dpd_classic", {"Apaczka", "furgonetka"}, true},
      {"inpost_paczkomat", {"InPost ShipX", "furgonetka"}, true},
      {std::nullopt, {"InPost ShipX", "Apaczka", "dhl_ecommerce", "furgonetka"}, false},
      {"allegro_one", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.carrier.value_or("none"));
    // A 404 for the proposal means that Allegro offers no programme for the order, which is no
    // error. It keeps the programme out of the list, so the case sees couriers alone. It is
    // scripted for each case because each one asks again.
    allegro.script("GET /shipment-management/delivery-proposals/" + form_,
                   {fakes::FakeResponse{404, {}, R"({"errors":[]})", {}}});
    auto got = options(add_order(allegro_, form_, {}, c.carrier));
    ASSERT_TRUE(got.has_value()) << got.error().full_text();
    EXPECT_EQ(names_of(*got), c.names);
    if (c.suggested) {
      // With a known service the suggestion is the first method listed, for example Apaczka for
      // dpd_classic and InPost ShipX for inpost_paczkomat.
      EXPECT_EQ(got->suggested, got->methods.front().id);
    } else {
      EXPECT_FALSE(got->suggested.has_value());
    }
    // The shown name is the general one for the platform, while the channel repeats the platform
    // as the account row spells it, here with capitals.
    if (!got->methods.empty() && got->methods.front().name == "InPost ShipX") {
      EXPECT_EQ(got->methods.front().channel.platform, "InPost");
    }
  }
}

// Covers where the programme comes from: Allegro and Erli are asked and put theirs first, an
// InPost merchant order asks nobody, and a real refusal is passed on instead of being hidden
// behind the couriers.
TEST_F(OrderShipping, TheMarketplaceProgrammeComesFirstWhenOffered) {
  add_courier("apaczka", "a");
  auto on_allegro = options(add_order(allegro_, form_, {}, "dpd_classic"));
  ASSERT_TRUE(on_allegro.has_value()) << on_allegro.error().full_text();
  // The method's id is the local account id, whereas integrationId is the vendor server's; both
  // are in the text, so a mix-up would show. Doubled braces are fmt's way to print one.
  EXPECT_EQ(vestrano::json::write_text(on_allegro->methods.front()),
            fmt::format(R"({{"id":{},"name":"Wysyłam z Allegro","logo":null,)"
                        R"("channel":{{"platform":"Allegro","account":"sklep","integrationId":{}}}}})",
                        allegro_, allegro_integration_));
  // Apaczka fits dpd_classic too, but the programme is first in the list and so becomes the
  // suggestion.
  EXPECT_EQ(on_allegro->suggested, allegro_);
  EXPECT_EQ(names_of(*on_allegro), (std::vector<std::string>{"Wysyłam z Allegro", "Apaczka"}));

  erli.seed_demo_orders(3);
  const std::string erli_id = erli.orders().front()["id"];
  auto on_erli = options(add_order(erli_, erli_id, {}, "dpd_classic"));
  ASSERT_TRUE(on_erli.has_value()) << on_erli.error().full_text();
  EXPECT_EQ(names_of(*on_erli), (std::vector<std::string>{"Wysyłam z Erli", "Apaczka"}));

  // Both fakes are counted together, so a request to either one while listing the merchant order's
  // methods would break the equality below.
  const auto before = allegro.requests().size() + erli.requests().size();
  auto on_merchant = options(add_order(merchant_, "IM-9", {}, "dpd_classic"));
  ASSERT_TRUE(on_merchant.has_value());
  EXPECT_EQ(names_of(*on_merchant), (std::vector<std::string>{"Apaczka"}));
  EXPECT_EQ(allegro.requests().size() + erli.requests().size(), before);

  // Unlike marking as sent, which has nothing to do for such an order and succeeds, listing the
  // options fails when the platform's number is absent.
  auto without_number = options(add_order(allegro_, std::nullopt, {}));
  ASSERT_FALSE(without_number.has_value());
  EXPECT_EQ(without_number.error().text(), err::order_no_platform_id);
  // A refusal other than 404 or 422 fails the whole answer.
  allegro.script("GET /shipment-management/delivery-proposals/" + form_,
                 {fakes::FakeResponse{403, {}, R"({"errors":[]})", {}}});
  // The apaczka account would still fit this order, yet it isn't returned as a partial answer: 403
  // ends the call with request_rejected.
  auto refused = options(add_order(allegro_, form_, {}));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text(), err::request_rejected);
}

// Two courier accounts of one name are two methods, each naming its own
// account and integration, so the one the seller picks is the one that sends.
TEST_F(OrderShipping, TwoCourierAccountsOfOneNameAreTwoMethodsEachNamingItsIntegration) {
  add_courier("apaczka", "a");
  add_courier("apaczka", "a");
  allegro.script("GET /shipment-management/delivery-proposals/" + form_,
                 {fakes::FakeResponse{404, {}, R"({"errors":[]})", {}}});
  auto got = options(add_order(allegro_, form_, {}, "dpd_classic"));
  ASSERT_TRUE(got.has_value()) << got.error().full_text();
  std::vector<std::int64_t> apaczka;
  for (const auto& method : got->methods)
    if (method.name == "Apaczka") {
      EXPECT_EQ(method.channel.account, "a");
      ASSERT_TRUE(method.channel.integrationId.has_value());
      // Reads the integration back from the row that method.id points to, so id and integration
      // must belong to the same account and not merely both be present.
      auto c = db::get_pooled_connection(db_);
      EXPECT_EQ(db::testing::scalar(**c, fmt::format("SELECT integration_id FROM accounts WHERE id = {}", method.id)),
                *method.channel.integrationId);
      apaczka.push_back(*method.channel.integrationId);
    }
  // The numbers are those given out by add_courier for its first two calls; finding both proves
  // that the accounts weren't merged by name.
  EXPECT_EQ(apaczka, (std::vector<std::int64_t>{501, 502}));
}

// Asks for the form of a chosen method in turn for Allegro, a ShipX account and Erli, then for
// choices that must be refused.
TEST_F(OrderShipping, OptionDetailsOfTheMarketplaceAndOfAShipxAccount) {
  const auto shipx_account = add_shipx_account("nadania");
  const auto on_allegro = add_order(allegro_, form_, {}, "inpost_kurier");
  auto allegro_form = details(on_allegro, allegro_);
  ASSERT_TRUE(allegro_form.has_value()) << allegro_form.error().full_text();
  ASSERT_EQ(allegro_form->services.size(), 1u);
  // No parcel preset is stored yet at this point; the locker form further down shows the weight
  // changing once a default one exists.
  EXPECT_EQ(vestrano::json::write_text(allegro_form->defaultParcel), R"({"weight":2.0,"length":30.0,"width":20.0,"height":10.0})");

  // The same order with another method id gives another form: a ShipX account with inpost_kurier
  // leads from door to door and offers the courier service alone.
  auto courier = details(on_allegro, shipx_account);
  ASSERT_TRUE(courier.has_value()) << courier.error().full_text();
  EXPECT_EQ(vestrano::json::write_text(courier->route), R"({"from":"door","to":"door"})");
  ASSERT_EQ(courier->services.size(), 1u);
  EXPECT_EQ(courier->services[0].id, kShipxCourierService);
  EXPECT_EQ(vestrano::json::write_text(courier->parcels.input), R"({"kind":"dimensions"})");

  {
    // The inner block ends the connection handle's life before the next call uses the pool.
    auto c = db::get_pooled_connection(db_);
    db::testing::exec(**c, "INSERT INTO parcel_presets (owner_id, name, is_default, weight, length, width, height) "
                           "VALUES (7, 'Mała', 1, 1.5, 20, 15, 5)");
  }
  // inpost_paczkomat changes the target to a point and the service to the locker one, while the
  // parcel is still collected at the door.
  auto locker = details(add_order(allegro_, form_, {}, "inpost_paczkomat"), shipx_account);
  ASSERT_TRUE(locker.has_value()) << locker.error().full_text();
  EXPECT_EQ(vestrano::json::write_text(locker->route), R"({"from":"door","to":"point"})");
  EXPECT_EQ(locker->services[0].id, kShipxLockerService);
  // The weight now comes from the preset marked as default, 1.5 instead of the earlier 2.0.
  EXPECT_EQ(locker->defaultParcel.weight, 1.5);

  // Erli's own programme: the order's method first, cash-on-delivery methods
  // left out for an order paid in advance.
  erli.seed_demo_orders(4);
  // A copy of the fake's order, so the new delivery has no effect until the order is handed back
  // with add_order.
  Json erli_order = erli.orders().front();
  erli_order["delivery"] = {{"name", "Paczkomat InPost"}, {"typeId", "erliPaczkomat"}, {"price", 1299}, {"cod", false},
                            {"pickupPlace", {{"externalId", "WAW01M"}}}};
  erli.add_order(erli_order);
  auto on_erli = details(add_order(erli_, erli_order["id"].get<std::string>(), {}), erli_);
  ASSERT_TRUE(on_erli.has_value()) << on_erli.error().full_text();
  EXPECT_EQ(vestrano::json::write_text(on_erli->route), R"({"from":"point","to":"point"})");
  ASSERT_FALSE(on_erli->services.empty());
  // Service ids are numbers calculated from Erli's type id, so the expected one is calculated here
  // in the same way.
  EXPECT_EQ(on_erli->services[0].id, shipping_service_id("erliPaczkomat"));
  for (const auto& service : on_erli->services) EXPECT_NE(service.id, shipping_service_id("erliDPDKurier31,5kg"));
  EXPECT_TRUE(on_erli->parcels.options.empty());

  struct Case {
    const char* name;
    std::int64_t order;
    std::int64_t method;
    const char* error;
  };
  // The errors are written out as texts, which fixes the codes themselves and not just the
  // constants. The merchant row picks the order's own account, which fits the order but has no
  // programme, hence not_available and not a mismatch.
  const Case cases[] = {
      {"an id that is no method of the order", on_allegro, 424242, "err_shipment_method_mismatch"},
      {"a courier account that does not fit the buyer's service", add_order(allegro_, form_, {}, "dpd_classic"),
       shipx_account, "err_shipment_method_mismatch"},
      {"allegro one lists no courier account", add_order(allegro_, form_, {}, "allegro_one"), shipx_account,
       "err_shipment_method_mismatch"},
      {"inpost merchant's own programme", add_order(merchant_, "IM-2", {}), merchant_, "err_not_available"},
      {"a missing order", 999999, allegro_, "err_order_not_found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto refused = details(c.order, c.method);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text(), c.error);
  }
}

// Service ids and free texts are searched by different rules, so each has its own table.
TEST(CarrierCodes, ServiceIdsAndTextsNameTheirCarrier) {
  // In an id the carrier may stand inside a longer word, as in erliKurier24InPost10kg.
  // erliPaczkomat names no carrier and still means inpost; an id without a known carrier gives
  // other.
  const std::pair<const char*, const char*> service_ids[] = {
      {"erliPaczkomat", "inpost"}, {"erliKurier24InPost10kg", "inpost"}, {"erliDPDPickup5kg", "dpd"},
      {"erliPocztexKurierS", "poczta-polska"}, {"erliOrlenPaczkaS", "orlen"}, {"erliDHLParcel", "dhl"},
      {"erliGlsKurier", "other"}, {"", "other"},
  };
  for (const auto& [id, code] : service_ids) EXPECT_EQ(carrier_code_from_service_id(id), code) << id;
  struct Texts {
    const char* first;
    const char* second;
    const char* third;
    const char* code;
  };
  // Texts are tried from first to third until one names a carrier, and here whole words count:
  // "dhl24" is not dhl, so the second text decides, where the underscore of "UPS_standard" does
  // end the word ups.
  const Texts texts[] = {
      {"pocztaPolska", "Pocztex Kurier", "", "poczta-polska"},  // the vendor's one word names nothing
      {"dpd inpost", "", "", "inpost"},                            // the table's order decides
      {"DHL", "InPost", "", "dhl"},                                // an earlier text wins
      {"ALLEGRO", "", "Allegro One Box, DPD", "dpd"},
      {"dhl24", "UPS_standard", "", "ups"},
      {"", "", "", "other"},
  };
  for (const auto& t : texts) EXPECT_EQ(carrier_code_from_texts(t.first, t.second, t.third), t.code) << t.first;
  // Ties the enumerator to the word used in the first row above, so that row tests what the Erli
  // tracking data really passes in.
  EXPECT_EQ(erli_tracking_vendor_text(erli::ErliOrderDeliveryTrackingVendor::PocztaPolska), "pocztaPolska");
}

// A refresh is best effort towards the marketplace: its refusal goes to the log and the call
// succeeds, so an order can still be shown. Failures of the local read are returned.
TEST_F(OrderShipping, ARefreshPrintsAMarketplaceFailureAndReturnsOnlyTheDatabasesOwn) {
  // An account on a platform that has neither an Allegro nor an Erli client, for the not_available
  // line.
  std::int64_t shoper = 0;
  {
    auto c = db::get_pooled_connection(db_);
    shoper = db::testing::add_account(**c, 7, 99, "shoper", "s");
  }
  // The ShipX factory stays empty, as no order here belongs to such an account.
  const MarketplaceClients clients{allegro_clients(), erli_clients(), {}};
  auto refresh = [&](std::int64_t order) { return run(refresh_order_shipments(db_, rt, 7, order, clients)); };
  // Keeps the lines of this function's prefix and drops other logging. Each call also empties the
  // capture, which is why the last check sees the later refreshes alone.
  auto printed = [&] {
    std::vector<std::string> out;
    for (auto& line : lines_.take())
      if (line.starts_with("[order-details]")) out.push_back(line);
    return out;
  };
  allegro.script("GET /order/checkout-forms/" + form_ + "/shipments",
                 {fakes::FakeResponse{403, {}, R"({"errors":[]})", {}}});
  const auto refused = add_order(allegro_, form_, {});
  ASSERT_TRUE(refresh(refused).has_value());
  const auto other = add_order(shoper, "S-1", {});
  ASSERT_TRUE(refresh(other).has_value());
  // Both refreshes returned success, so these lines are the one trace of the trouble; they carry
  // the local order id and the error code.
  EXPECT_EQ(printed(), (std::vector<std::string>{
                           fmt::format("[order-details] przesyłki zamówienia {} z platformy: err_request_rejected", refused),
                           fmt::format("[order-details] przesyłki zamówienia {} z platformy: err_not_available", other)}));

  // Without an external id nothing is asked or printed; a missing order is
  // the read's own failure.
  const auto without_number = add_order(allegro_, std::nullopt, {});
  const auto before = allegro.requests().size();
  ASSERT_TRUE(refresh(without_number).has_value());
  EXPECT_EQ(allegro.requests().size(), before);
  auto missing = refresh(424242);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().text(), err::order_not_found);
  EXPECT_TRUE(printed().empty());
}

// Makes a real parcel on the fake, ties a local shipment to it by tracking number, and downloads
// twice. The second run must find the file and skip the search.
TEST_F(OrderShipping, MissingLabelsOfErliParcelsAreFetchedOnce) {
  erli.seed_demo_orders(2);
  // With zero reads to wait for, the first fetch already has a tracking number, which the local
  // parcel row needs.
  erli.set_parcel_reads_before_tracking(0);
  const std::string erli_order = erli.orders().front()["id"];
  auto client = erli::new_erli_client(*ctx, http::make_curl_client({}), erli.origin(), erli_store_account_);
  erli::ErliParcelRequest request;
  request.orderId = erli_order;
  request.shipping.typeId = *erli::match_erli_shipping_type_id("erliPaczkomat");
  auto created = run(erli::create_erli_parcel(client, request));
  ASSERT_TRUE(created.has_value() && !created->empty());
  auto remote = run(erli::fetch_erli_parcel(client, created->front().id.value()));
  ASSERT_TRUE(remote.has_value() && remote->trackingNumber);

  // The tracking number is what the local parcel and the one on the fake have in common; an
  // invented number would match no parcel there.
  const auto order = add_order(erli_, erli_order, {{"inpost", {*remote->trackingNumber}, false}});
  std::int64_t parcel_id = 0;
  {
    auto c = db::get_pooled_connection(db_);
    // add_order writes manual shipments without an account. The update turns this one into a
    // shipment made through the Erli account, the kind whose label can be fetched there.
    db::testing::exec(**c, fmt::format("UPDATE shipments SET mode = 'carrier', account_id = {}, service_name = 'Paczkomat' "
                                        "WHERE order_id = {}", erli_, order));
    db::testing::exec(**c, fmt::format("UPDATE orders SET status = 'shipped' WHERE id = {}", order));
    // The parcel's row id is needed because the label file is named after it, for example 1.pdf
    // for parcel 1.
    parcel_id = db::testing::scalar(**c, fmt::format("SELECT p.id FROM shipment_parcels p JOIN shipments s ON "
                                                     "s.id = p.shipment_id WHERE s.order_id = {}", order));
  }
  const auto folder = dir_.path() / "shipment_labels";
  LabelSources sources{allegro_clients(), erli_clients(), erli.origin()};
  run(download_missing_order_labels(db_, rt, 7, order, folder, sources));
  // Opened as binary so the bytes come unchanged. If the file wasn't written, the stream yields an
  // empty string and the %PDF- check fails, which is how a failed download shows, as the run
  // itself isn't checked.
  std::ifstream file(folder / fmt::format("{}.pdf", parcel_id), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(bytes.starts_with("%PDF-")) << bytes;
  // Taken after the first download, so the comparison doesn't depend on how many searches that one
  // needed.
  const auto searches = erli.count("POST /svc/shop-api/shipping/parcels/_search");
  run(download_missing_order_labels(db_, rt, 7, order, folder, sources));
  EXPECT_EQ(erli.count("POST /svc/shop-api/shipping/parcels/_search"), searches);  // the file is there
}

}  // namespace
}  // namespace vestrano::orders
