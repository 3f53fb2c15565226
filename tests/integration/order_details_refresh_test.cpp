// The order details over the real transport with the program pointed at the
// fake vendor server and the fake marketplaces: the shipments a marketplace
// knows are stored once (also when the order is opened again, or twice at
// the same time), with the carrier codes its texts name; a marketplace that
// refuses leaves the load working; syncShipments=false asks nobody. And the
// parcel estimate of an InPost Merchant order from its offers' measures.
#include <gtest/gtest.h>

#include <future>

#include "db/pool.hpp"
#include "db/sqlite.hpp"
#include "fakes/allegro_server.hpp"
#include "fakes/erli_server.hpp"
#include "fakes/inpost_merchant_server.hpp"
#include "fakes/shipx_server.hpp"
#include "integration/answer_after_sign_in.hpp"
#include "integration/fake_vendor_session.hpp"
#include "integration/harness.hpp"

namespace vestrano::testing {
namespace {

using Json = nlohmann::json;

// The Allegro order id that ties three places together: the form in the fake, the external id of
// the local order, and the request lines that are counted, scripted or held.
constexpr const char* kForm = "7c1d2e3f-4a5b-4c6d-8e7f-0a1b2c3d4e5f";

// Fixture with one signed-in seller and one account per platform. Tests add their marketplace data
// to the fakes and a matching local order through add_order, then load it with details() and read
// the outcome with recorded().
class OrderDetailsRefresh : public ::testing::Test {
 protected:
  OrderDetailsRefresh() {
    use_fake_vendor(env, vendor, 7);
    env.set("VESTRANO_ALLEGRO_API_URL", allegro.origin());
    env.set("VESTRANO_ALLEGRO_UPLOAD_URL", allegro.origin());
    env.set("VESTRANO_ERLI_API_URL", erli.origin());
    env.set("VESTRANO_INPOST_MERCHANT_URL", merchant.origin());
    env.set("VESTRANO_SHIPX_API_URL", shipx.origin());
    env.set("VESTRANO_INPOST_POINTS_URL", shipx.points_origin());
    // One Allegro order of the demo seller under its own id, shipped with
    // Allegro's own delivery programme.
    allegro.seed_demo_account(5, 1, 3);
    // A demo form serves as the template. With its id replaced it becomes a further order, and its
    // delivery method name matters later: a waybill without a telling carrier takes its carrier
    // from that text.
    Json form = allegro.checkout_form(allegro.checkout_form_ids().front());
    form["id"] = kForm;
    form["delivery"]["method"] = {{"id", "845efe05-0c96-47a2-a2a6-49b9b9bbc3be"}, {"name", "Allegro One Box, DPD"}};
    allegro.add_checkout_form(form);
    app = std::make_unique<TestApp>();
    client = app->client();
    sign_in();
  }

  // Stores the vendor session and one account row per platform, each with the integration id the
  // vendor server gave. add_order relies on there being exactly one account for a platform.
  void sign_in() {
    save_vendor_session(*app, vendor, 7);
    for (const auto& [platform, account] : {std::pair{"allegro", "sklep"}, std::pair{"erli", "butik"},
                                           std::pair{"inpost_merchant", "magazyn"}, std::pair{"inpost", "nadania"},
                                           std::pair{"shoper", "sklep2"}}) {
      const auto integration = vendor.add_integration(7, platform, account);
      exec(fmt::format("INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES (7, {}, '{}', '{}')",
                       integration, platform, account));
    }
  }
  // An order of the platform's account with one stored manual parcel per number.
  std::string add_order(int id, const std::string& platform, const std::string& external,
                        const std::vector<std::string>& stored = {}) {
    // The account id is looked up by platform inside the insert. A platform without an account
    // would select no row and so insert no order without any error, hence the accounts of
    // sign_in() must cover every platform used here.
    exec(fmt::format("INSERT INTO orders (id, owner_id, account_id, external_id, ordered_at, status, courier_name, "
                     "customer_name, customer_city, amount_minor) SELECT {0}, 7, id, '{1}', "
                     "'2026-12-01T10:00:00.000Z', 'to-ship', 'InPost', 'Ewa', 'Kraków', 4999 FROM accounts "
                     "WHERE platform = '{2}';"
                     "INSERT INTO order_details (order_id, owner_id, external_order_id, delivery_method, delivery_name, "
                     "delivery_street, delivery_postal_code, delivery_city, delivery_country, payment_status, "
                     "payment_method) VALUES ({0}, 7, '{1}', 'Paczkomat', 'Ewa', 'Długa 5', '00-001', 'Kraków', 'PL', "
                     "'paid', 'online')",
                     id, external, platform));
    // The shipment id is the order id with the parcel's index written behind it: the first parcel
    // of order 61 gets 610. The index is the distance of the element from the start of the vector,
    // so the loop has to go by reference.
    for (const auto& number : stored)
      exec(fmt::format("INSERT INTO shipments (id, owner_id, order_id, mode, carrier) VALUES ({0}{1}, 7, {0}, "
                       "'manual', 'dpd'); INSERT INTO shipment_parcels (shipment_id, position, tracking_number) "
                       "VALUES ({0}{1}, 0, '{2}')",
                       id, &number - stored.data(), number));
    // Returned as text, the form in which the commands take an order id.
    return std::to_string(id);
  }
  db::Db pool() { return app->shell().state().try_get<db::PoolState>(); }
  // Runs several statements in one call, which add_order needs. A failed ASSERT leaves this helper
  // and not the test that called it.
  void exec(const std::string& sql) {
    auto conn = db::get_pooled_connection(pool());
    ASSERT_TRUE(conn);
    auto done = (*conn)->execute_batch(sql);
    ASSERT_TRUE(done) << done.error().full_text() << "\n" << sql;
  }
  // The order's carrier shipments: "tracking number|carrier|service name", in stored order.
  std::vector<std::string> recorded(const std::string& order) {
    // Leaves out the manual shipments of add_order, so an empty list means that the refresh stored
    // nothing, even when the order has parcels entered by hand.
    auto conn = db::get_pooled_connection(pool());
    return db::query_row_list(**conn,
                              "SELECT p.tracking_number || '|' || s.carrier || '|' || s.service_name FROM shipments s "
                              "JOIN shipment_parcels p ON p.shipment_id = s.id WHERE s.order_id = ?1 AND "
                              "s.mode = 'carrier' ORDER BY s.id",
                              {std::stoll(order)}, [](const db::Row& row) { return row.column_text(0); })
        .value();
  }
  // Without a sync value the argument is left out altogether, so the command's default applies,
  // and that default does ask the marketplace.
  Client::Answer details(const std::string& order, Json sync = nullptr) {
    Json args = {{"orderId", order}};
    if (!sync.is_null()) args["syncShipments"] = sync;
    return client->invoke("get_single_order_details", args);
  }
  // Lists every parcel of the answer, manual and carrier ones alike, unlike recorded().
  static std::vector<std::string> numbers_of(const Json& answer) {
    std::vector<std::string> out;
    for (const auto& parcel : answer["parcels"]) out.push_back(parcel["trackingNumber"]);
    return out;
  }

  // The servers and overrides are declared before the app and therefore destroyed after it, so the
  // app does not outlive what it talks to.
  fakes::FakeVendorServer vendor;
  fakes::FakeAllegroServer allegro;
  fakes::FakeErliServer erli;
  fakes::FakeInpostMerchantServer merchant;
  fakes::FakeShipxServer shipx;
  EnvOverride env;
  std::unique_ptr<TestApp> app;
  std::unique_ptr<Client> client;
};

TEST_F(OrderDetailsRefresh, AllegroWaybillsAreStoredOnceWithTheCarrierTheirTextsName) {
  struct Case {
    Json waybill;
    const char* recorded;  // none: not stored
  };
  // The carrier comes from the texts, not from the id alone: "OTHER" with the name "Pocztex
  // Kurier48" gives poczta-polska, and "ALLEGRO" without a name falls back to the method "Allegro
  // One Box, DPD" and gives dpd. A text that names no known carrier gives "other" and keeps its
  // name as the service. Numbers are trimmed, and a blank one is dropped.
  const Case cases[] = {
      {{{"waybill", "A1"}, {"carrierId", "ALLEGRO"}}, "A1|dpd|Allegro One Box, DPD"},
      {{{"waybill", "B2"}, {"carrierId", "DPD"}, {"carrierName", "DPD Express"}}, "B2|dpd|DPD Express"},
      {{{"waybill", "  C3 "}, {"carrierId", "INPOST"}, {"carrierName", "InPost"}}, "C3|inpost|InPost"},
      {{{"waybill", "D4"}, {"carrierId", "OTHER"}, {"carrierName", "Pocztex Kurier48"}},
       "D4|poczta-polska|Pocztex Kurier48"},
      {{{"waybill", "E5"}, {"carrierId", ""}}, "E5|dpd|Allegro"},  // a blank carrier takes the method's name
      {{{"waybill", "F6"}, {"carrierId", "XYZ"}, {"carrierName", "Przewoźnik XYZ"}}, "F6|other|Przewoźnik XYZ"},
      {{{"waybill", "   "}, {"carrierId", "DPD"}}, nullptr},
      {{{"waybill", "M9"}, {"carrierId", "DPD"}}, nullptr},  // stored by hand already
  };
  std::vector<std::string> expected;
  // The waybills are added in the order of the cases, and recorded() sorts by shipment id, so the
  // comparison also checks that they are stored in the marketplace's order.
  for (const auto& c : cases) {
    allegro.add_order_waybill(kForm, c.waybill);
    if (c.recorded) expected.push_back(c.recorded);
  }
  // M9 is there as a manual parcel before the first load, so the waybill with the same number must
  // not add a carrier shipment.
  const auto order = add_order(61, "allegro", kForm, {"M9"});

  auto first = details(order);
  ASSERT_TRUE(first.ok) << first.value;
  EXPECT_EQ(recorded(order), expected);
  // Six waybills are stored, and the manual M9 makes seven parcels in the answer.
  EXPECT_EQ(numbers_of(first.value).size(), expected.size() + 1);  // the answer holds them with the stored one
  EXPECT_EQ(allegro.count(fmt::format("GET /order/checkout-forms/{}/shipments", kForm)), 1);
  EXPECT_EQ(allegro.count(fmt::format("GET /order/checkout-forms/{}", kForm)), 1);

  // Opened again: the marketplace is asked again, nothing is stored twice.
  auto second = details(order, true);
  ASSERT_TRUE(second.ok) << second.value;
  EXPECT_EQ(recorded(order), expected);
  EXPECT_EQ(allegro.count(fmt::format("GET /order/checkout-forms/{}/shipments", kForm)), 2);

  // Two loads at the same time store a new number once.
  allegro.add_order_waybill(kForm, {{"waybill", "G7"}, {"carrierId", "GLS"}});
  // A client of its own lets the two loads overlap; two calls one after the other would not test
  // the race for the same new number.
  auto other = app->client();
  auto concurrent = std::async(std::launch::async, [&] { return other->invoke("get_single_order_details", {{"orderId", order}}); });
  auto mine = details(order);
  // Both loads have ended before the rows are read, so neither can still add one after the count.
  auto theirs = concurrent.get();
  ASSERT_TRUE(mine.ok) << mine.value;
  ASSERT_TRUE(theirs.ok) << theirs.value;
  auto after = recorded(order);
  EXPECT_EQ(std::count(after.begin(), after.end(), "G7|gls|GLS"), 1);
  // The six from before and G7: the overlapping loads must not have doubled the older numbers
  // either.
  EXPECT_EQ(after.size(), expected.size() + 1);
}

// What the order's marketplace answers after another seller signed in is not
// shown to that seller (the order's details, the ways of shipping it and the
// form of one), nor read for them: what the refresh stored stays the order's.
TEST_F(OrderDetailsRefresh, AnOrderAnsweredAfterAnotherSellerSignedInTellsThemNothing) {
  allegro.add_order_waybill(kForm, {{"waybill", "A1"}, {"carrierId", "DPD"}});
  const auto order = add_order(65, "allegro", kForm);
  // The id of the Allegro account serves as the method id of the order's shipping form. The lambda
  // is called at once, so its pooled connection is given back before the commands run.
  const auto method = [&] {
    auto conn = db::get_pooled_connection(pool());
    return db::query_one_row(**conn, "SELECT id FROM accounts WHERE platform = 'allegro'", {},
                             [](const db::Row& row) { return row.column_i64(0); })
        .value();
  }();
  const std::string form = fmt::format("GET /order/checkout-forms/{}", kForm);
  struct Case {
    const char* command;
    Json args;
    std::string held;  // the marketplace's last answer to the command
  };
  // Each command is paired with the request whose reply is held back. Holding an earlier one would
  // let the command go on asking the marketplace after the change of seller.
  const Case cases[] = {
      {"get_order_shipment_options", {{"orderId", order}},
       fmt::format("GET /shipment-management/delivery-proposals/{}", kForm)},
      {"get_order_shipment_option_details", {{"orderId", order}, {"methodId", method}}, form},
      {"get_single_order_details", {{"orderId", order}}, form},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // The previous pass ended with seller 8 signed in, so the order's owner has to be signed in
    // again for each command.
    app->sign_in_owner("7");
    // Set before the command is sent, otherwise the reply could be through before the other seller
    // signs in.
    auto hold = allegro.hold_next_reply(c.held);
    expect_nothing_told_after_sign_in(*app, hold, "8", [&] { return client->invoke(c.command, c.args); });
  }
  // The waybill is stored for the order once, although its reader got nothing and several commands
  // ran on it.
  EXPECT_EQ(recorded(order), std::vector<std::string>{"A1|dpd|DPD"});
}

TEST_F(OrderDetailsRefresh, ARefusingMarketplaceLeavesTheLoadWorkingAndNoSyncAsksNobody) {
  allegro.add_order_waybill(kForm, {{"waybill", "A1"}, {"carrierId", "DPD"}});
  const auto order = add_order(62, "allegro", kForm, {"M1"});
  fakes::FakeResponse refused{403, {}, R"({"errors":[{"code":"ACCESS_DENIED","message":"Brak dostępu"}]})", {}};
  // Refuses the list of shipments alone. The waybill added above would be stored if it were
  // answered, so an empty recorded() comes from the refusal and not from a lack of data.
  allegro.script(fmt::format("GET /order/checkout-forms/{}/shipments", kForm), {refused});
  auto answer = details(order);
  ASSERT_TRUE(answer.ok) << answer.value;
  // The load still succeeds and shows what was stored locally before.
  EXPECT_EQ(numbers_of(answer.value), std::vector<std::string>{"M1"});
  EXPECT_TRUE(recorded(order).empty());
  EXPECT_EQ(allegro.count(fmt::format("GET /order/checkout-forms/{}", kForm)), 0);  // the form is not asked after a failure

  // Counts all requests to the fake so far; the local load must leave the number as it is,
  // whichever path it might have asked.
  const auto before = allegro.requests().size();
  auto local = details(order, false);
  ASSERT_TRUE(local.ok) << local.value;
  EXPECT_EQ(allegro.requests().size(), before);
  EXPECT_TRUE(recorded(order).empty());

  // A marketplace without shipments here still loads; a missing order fails
  // at the refresh's first read.
  auto other_platform = details(add_order(63, "shoper", "S-1"));
  EXPECT_TRUE(other_platform.ok) << other_platform.value;
  // No order 64 was ever added. Unlike a refusing marketplace, this makes the whole command fail.
  auto missing = details("64");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.value, "err_order_not_found");
}

TEST_F(OrderDetailsRefresh, ErliParcelsAndTheOrdersOwnTrackingAndInpostMerchantParcels) {
  erli.seed_demo_orders(2);
  // With two seeded orders the first and the last are different ones: the first gets parcels, the
  // last its own tracking.
  auto with_parcels = erli.orders().front();
  const std::string with_parcels_id = with_parcels["id"];
  // A cancelled parcel is passed over even though its vendor is a known one. For the sent ones the
  // vendor text gives the carrier and is kept as the service name; an unknown vendor gives
  // "other".
  erli.add_parcel(with_parcels_id, "canceled", "X0", "erliPaczkomat");
  erli.add_parcel(with_parcels_id, "sent", "E1", "erliOrlenPaczkaS");
  erli.add_parcel(with_parcels_id, "sent", "E2", "erliKurierUnknown");
  const auto erli_order = add_order(71, "erli", with_parcels_id);
  auto answer = details(erli_order);
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(recorded(erli_order), (std::vector<std::string>{"E1|orlen|erliOrlenPaczkaS", "E2|other|erliKurierUnknown"}));

  // Only a cancelled parcel: the order's own tracking counts.
  auto tracked = erli.orders().back();
  tracked["delivery"]["name"] = "Pocztex Kurier";
  // The fallback takes the carrier from the tracking's vendor, the service name from the
  // delivery's name, and trims the number: " PX1 " is stored as PX1.
  tracked["deliveryTracking"] = {{"status", "sent"}, {"vendor", "pocztaPolska"}, {"trackingNumber", " PX1 "}};
  erli.add_order(tracked);
  // Without this cancelled parcel the order would have none at all, and the case of parcels that
  // are all unusable would not be tested.
  erli.add_parcel(tracked["id"], "canceled", "X1");
  const auto fallback = add_order(72, "erli", tracked["id"]);
  ASSERT_TRUE(details(fallback).ok);
  EXPECT_EQ(recorded(fallback), std::vector<std::string>{"PX1|poczta-polska|Pocztex Kurier"});

  merchant.seed_demo(2);
  auto im = merchant.orders().front();
  const auto other = merchant.orders().back();
  // The first number is stored trimmed. The second parcel has no number yet, so there is nothing
  // to store for it.
  im["delivery"]["parcels"] = Json::array({{{"trackingNumber", " 6600001 "}, {"createdAt", "2026-12-02T10:00:00Z"}, {"status", "SENT"}},
                                           {{"trackingNumber", ""}, {"createdAt", "2026-12-02T10:00:00Z"}, {"status", "NEW"}}});
  merchant.add_order(im);
  const auto merchant_order = add_order(73, "inpost_merchant", im["id"]);
  ASSERT_TRUE(details(merchant_order).ok);
  EXPECT_EQ(recorded(merchant_order), std::vector<std::string>{"6600001|inpost|InPost Merchant"});

  // An answer for another order stores nothing.
  auto wrong = im;
  // The body carries the id IM-9999999 but is served for the request of the other order. Were the
  // id in the answer not compared, 6600002 would be stored on an order it does not belong to.
  wrong["id"] = "IM-9999999";
  wrong["delivery"]["parcels"][0]["trackingNumber"] = "6600002";
  merchant.script(fmt::format("GET /inpsa/v1/organizations/{}/orders/{}", merchant.organization_id(),
                              other["id"].get<std::string>()),
                  {fakes::FakeResponse::json(200, wrong.dump())});
  const auto mismatched = add_order(74, "inpost_merchant", other["id"]);
  auto kept = details(mismatched);
  // A mismatched answer counts like a refusal: the details still load, without carrier shipments.
  ASSERT_TRUE(kept.ok) << kept.value;
  EXPECT_TRUE(recorded(mismatched).empty());
}

TEST_F(OrderDetailsRefresh, TheInpostMerchantEstimateTakesItsOffersMeasures) {
  merchant.seed_demo(3);
  const std::string offer_a = "0b9c8d7e-6f5a-4b3c-8d2e-1f0a9b8c7d6e";
  const std::string offer_b = "1c0d9e8f-7a6b-4c5d-9e3f-2a1b0c9d8e7f";
  // The weight is in grams and the sides are in millimetres, given as width, height and length:
  // 450 becomes 0.45, 300 becomes 30.0 and 200 becomes 20.0, while the 0 becomes a null length.
  merchant.add_offer(fakes::FakeInpostMerchantServer::offer_envelope(offer_a, "Kubek", 450, {300, 200, 0}));
  merchant.add_offer(fakes::FakeInpostMerchantServer::offer_envelope(offer_b, "Talerz", 800, {250, 30, 250}));
  // Builds an order with one line per offer id. Each line is a copy of a demo line with just the
  // offer id replaced, so the same id given twice makes two lines.
  auto order_of = [&](std::vector<std::string> offers) {
    auto order = merchant.orders().front();
    const auto line = order["orderLines"][0];
    order["orderLines"] = Json::array();
    for (const auto& id : offers) {
      auto copy = line;
      copy["offer"]["offerId"] = id;
      order["orderLines"].push_back(copy);
    }
    return order;
  };
  struct Case {
    const char* name;
    std::vector<std::string> offers;
    const char* estimate;
  };
  // Weights add up over the lines: 0.45 twice is 0.9, and 0.45 with 0.8 is 1.25. Sides are given
  // for a single line alone, as those of several items do not add up to a parcel. One unreadable
  // offer empties the whole estimate, for a sum of the rest would be too low.
  const Case cases[] = {
      {"one line: its measures in centimetres, a zero left out", {offer_a}, R"({"weight":0.45,"length":null,"width":30.0,"height":20.0})"},
      {"two lines of one offer: the weight twice, no sides", {offer_a, offer_a}, R"({"weight":0.9,"length":null,"width":null,"height":null})"},
      {"two offers", {offer_a, offer_b}, R"({"weight":1.25,"length":null,"width":null,"height":null})"},
      {"an offer it cannot read", {offer_a, "2d1e0f9a-8b7c-4d6e-af40-3b2c1d0e9f8a"},
       R"({"weight":null,"length":null,"width":null,"height":null})"},
  };
  int id = 80;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto order = order_of(c.offers);
    // The external id uses the number before the increment and the local id the one after it: the
    // first pass makes IM-EST-80 as local order 81. Both differ in each pass, so no case meets the
    // order of another.
    order["id"] = fmt::format("IM-EST-{}", id);
    merchant.add_order(order);
    const auto local = add_order(++id, "inpost_merchant", order["id"]);
    // The method id for the form is taken from this answer, so the options have to be asked for
    // first; exactly one method is expected.
    auto courier = client->invoke("get_order_shipment_options", {{"orderId", local}});
    ASSERT_TRUE(courier.ok) << courier.value;
    ASSERT_EQ(courier.value["methods"].size(), 1u) << courier.value;
    auto form = client->invoke("get_order_shipment_option_details",
                               {{"orderId", local}, {"methodId", courier.value["methods"][0]["id"]}});
    ASSERT_TRUE(form.ok) << form.value;
    // Compared as parsed JSON, so the order of keys does not matter, but a null side has to be
    // present as null and not be left out.
    EXPECT_EQ(form.value["estimatedParcel"], Json::parse(c.estimate));
  }
}

}  // namespace
}  // namespace vestrano::testing
