// Allegro's orders for the synchronisation: the conversion of checkout forms
// (pure), and the fetch against the fake Allegro and the fake vendor server,
// first from 30 days back and then after the stored cursor.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/json/json.hpp"
#include "db/hooks.hpp"
#include "fakes/allegro_server.hpp"
#include "orchestrators/orders/platforms/allegro_orders.hpp"
#include "orchestrators/orders/platforms/carrier_codes.hpp"
#include "platforms/allegro/allegro_api.hpp"
#include "server/vendor_fixture.hpp"
#include "support.hpp"

namespace vestrano::orders {
namespace {

using Json = nlohmann::json;
using platforms::AllegroCheckoutForm;

Json fixture() {
  std::ifstream in(std::string(VESTRANO_ALLEGRO_FIXTURES) + "/checkout_form.json");
  std::stringstream text;
  text << in.rdbuf();
  return Json::parse(text.str());
}

AllegroCheckoutForm form_of(const Json& value) {
  auto form = vestrano::json::read<AllegroCheckoutForm>(value);
  EXPECT_TRUE(form.has_value()) << (form ? "" : form.error().message);
  return form.value_or(AllegroCheckoutForm{});
}

TEST(AllegroConversion, TheFixtureFormBecomesAFullOrder) {
  auto out = convert_allegro_checkout_forms({form_of(fixture())});
  ASSERT_EQ(out.orders.size(), 1u);
  const auto& o = out.orders[0];
  EXPECT_EQ(o.external_id, "29738e61-7f6a-11e8-ac45-09db60ede9d6");
  EXPECT_EQ(o.status, records::ShipmentStatus::ToShip);
  EXPECT_EQ(o.courier_code, "inpost");
  EXPECT_EQ(o.required_shipment_carrier, std::optional<std::string>("inpost_paczkomat"));
  EXPECT_EQ(o.customer_name, "Ewa Nowak");
  EXPECT_EQ(o.payment_status, "paid");
  EXPECT_EQ(o.payment_method, "Płatność online (Przelewy24)");
  EXPECT_EQ(o.paid_at, std::optional<std::string>("2025-03-10T07:00:00.123Z"));
  EXPECT_EQ(o.buyer_message, std::optional<std::string>("Proszę o wysyłkę w poniedziałek."));
  ASSERT_FALSE(o.items.empty());
  EXPECT_EQ(o.items[0].offer_url.value_or(""), "https://allegro.pl/oferta/" + o.items[0].offer_id);
  ASSERT_EQ(o.history.size(), 2u);
  EXPECT_EQ(o.history[1].label_key, "orderDetails.history.events.paid");
  EXPECT_TRUE(o.pickup_point_id.has_value());
}

TEST(AllegroConversion, EdgeCasesOfTheRules) {
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    std::function<void(const ConvertedOrders&)> check;
  };
  const Case cases[] = {
      {"earliest purchase time in UTC",
       [](Json& f) {
         f["lineItems"][0]["boughtAt"] = "2025-03-10T10:00:00.000+02:00";
         Json second = f["lineItems"][0];
         second["boughtAt"] = "2025-03-10T09:30:00.000Z";
         f["lineItems"].push_back(second);
       },
       [](const auto& out) { EXPECT_EQ(out.orders.at(0).ordered_at, "2025-03-10T08:00:00.000Z"); }},
      {"no purchase time at all is skipped",
       [](Json& f) {
         for (auto& item : f["lineItems"]) item.erase("boughtAt");
         f.erase("updatedAt");
       },
       [](const auto& out) {
         ASSERT_EQ(out.skipped.size(), 1u);
         EXPECT_EQ(out.skipped[0].message, "Allegro: zamówienie 29738e61-7f6a-11e8-ac45-09db60ede9d6 bez daty zakupu");
       }},
      {"a decimal comma is skipped",
       [](Json& f) { f["lineItems"][0]["price"]["amount"] = "12,50"; },
       [](const auto& out) {
         ASSERT_EQ(out.skipped.size(), 1u);
         EXPECT_NE(out.skipped[0].message.find("niepoprawna kwota \"12,50\""), std::string::npos);
       }},
      {"cash on delivery not yet paid",
       [](Json& f) {
         f["payment"]["type"] = "CASH_ON_DELIVERY";
         f["payment"]["paidAmount"]["amount"] = "0.00";
       },
       [](const auto& out) {
         EXPECT_EQ(out.orders.at(0).payment_status, "cod");
         EXPECT_FALSE(out.orders.at(0).has_payment);
         EXPECT_EQ(out.orders.at(0).payment_method, "Za pobraniem");
       }},
      {"sent fulfilment is shipped", [](Json& f) { f["fulfillment"]["status"] = "SENT"; },
       [](const auto& out) { EXPECT_EQ(out.orders.at(0).status, records::ShipmentStatus::Shipped); }},
      {"a cancelled form stays cancelled", [](Json& f) {
         f["status"] = "CANCELLED";
         f["fulfillment"]["status"] = "SENT";
       },
       [](const auto& out) { EXPECT_EQ(out.orders.at(0).status, records::ShipmentStatus::Cancelled); }},
      {"a quantity of 2.5 is 3", [](Json& f) { f["lineItems"][0]["quantity"] = 2.5; },
       [](const auto& out) { EXPECT_EQ(out.orders.at(0).items.at(0).quantity, 3); }},
      {"a blank message is none", [](Json& f) { f["messageToSeller"] = "   "; },
       [](const auto& out) { EXPECT_FALSE(out.orders.at(0).buyer_message.has_value()); }},
      {"a buyer without names is shown by login", [](Json& f) {
         f["buyer"]["firstName"] = " ";
         f["buyer"]["lastName"] = nullptr;
       },
       [](const auto& out) { EXPECT_EQ(out.orders.at(0).customer_name, "ewa_n"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto value = fixture();
    c.change(value);
    c.check(convert_allegro_checkout_forms({form_of(value)}));
  }
}

TEST(CarrierCodes, MethodNamesGiveCarrierAndService) {
  struct Case {
    const char* text;
    CarrierCodes expected;
  };
  const Case cases[] = {
      {"Paczkomat InPost 24/7", {"inpost", "inpost_paczkomat"}}, {"Kurier InPost", {"inpost", "inpost_kurier"}},
      {"DPD Pickup", {"dpd", "dpd_pickup"}},                     {"DHL BOX 24/7", {"dhl", "dhl_pop"}},
      {"Pocztex Kurier", {"poczta-polska", "poczta_polska"}},
      {"Poczta Polska Odbiór w Punkcie", {"poczta-polska", "poczta_polska_punkt"}},
      {"Allegro One Punkt", {"other", "allegro_one"}},           {"Allegro One Kurier, DPD", {"dpd", "allegro_one"}},
      {"Upsala", {"ups", "ups_standard"}},                       {"", {"other", std::nullopt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(normalize_carrier_code(c.text), c.expected);
  }
}

TEST(AllegroConversion, AmountsReadStrictly) {
  EXPECT_EQ(parse_amount_minor("123.45"), 12345);
  EXPECT_EQ(parse_amount_minor("7"), 700);
  EXPECT_EQ(parse_amount_minor("-0.5"), -50);
  for (const char* bad : {"", ".5", "1.234", "12,50", "1e3", "+", "99999999999999999999"})
    EXPECT_FALSE(parse_amount_minor(bad).has_value()) << bad;
}

class AllegroSourceAgainstFakes : public testing::VendorFixture {
 protected:
  AllegroSourceAgainstFakes() {
    sign_in();
    integration = server.add_integration(7, "allegro", "sklep");
    account = store->add_account(7, integration, "allegro");
    allegro.set_token_check([this](std::string_view token) { return server.issued_integration_token(token); });
    allegro.seed_demo_account(42, 30, 20);
    source = std::make_shared<AllegroOrderSource>([this](std::int64_t id) -> Result<platforms::AllegroApiClient> {
      return platforms::new_allegro_api_client(http::make_curl_client({}), *ctx, id, allegro.origin() + "/",
                                               allegro.origin(), "https://docs.example.test/allegro");
    });
  }
  fakes::FakeAllegroServer allegro;
  std::int64_t integration = 0;
  std::int64_t account = 0;
  std::shared_ptr<AllegroOrderSource> source;
};

TEST_F(AllegroSourceAgainstFakes, AFirstFetchReadsTheWindowAndTheNextOnlyWhatChanged) {
  OrdersSyncAccount row{"allegro", "sklep", std::nullopt, account};
  AccountContext context{nullptr, account, 7};
  auto first = run(source->fetch(row, context));
  ASSERT_TRUE(first.has_value()) << first.error().full_text();
  EXPECT_EQ(first->orders.size(), 30u);
  EXPECT_TRUE(first->skipped.empty());
  ASSERT_TRUE(first->next_cursor.has_value());

  row.orders_sync_cursor = first->next_cursor;
  auto unchanged = run(source->fetch(row, context));
  ASSERT_TRUE(unchanged.has_value());
  EXPECT_TRUE(unchanged->orders.empty());
  EXPECT_EQ(unchanged->next_cursor, first->next_cursor);

  const auto changed_id = allegro.checkout_form_ids().front();
  allegro.add_event("READY_FOR_PROCESSING", changed_id);
  auto after = run(source->fetch(row, context));
  ASSERT_TRUE(after.has_value());
  ASSERT_EQ(after->orders.size(), 1u);
  EXPECT_EQ(after->orders[0].external_id, changed_id);
  EXPECT_NE(after->next_cursor, first->next_cursor);
}

TEST_F(AllegroSourceAgainstFakes, ARefusedCursorFallsBackToTheWindowOnce) {
  fakes::FakeResponse refused;
  refused.status = 404;
  refused.body = R"({"errors":[{"code":"NOT_FOUND","message":"event not found"}]})";
  refused.headers.emplace_back("Content-Type", std::string(platforms::kAllegroPublicMediaType));
  allegro.script("GET /order/events", {refused});
  db::testing::CapturedLines lines;
  OrdersSyncAccount row{"allegro", "sklep", std::string("stale-event"), account};
  auto batch = run(source->fetch(row, AccountContext{nullptr, account, 7}));
  ASSERT_TRUE(batch.has_value()) << batch.error().full_text();
  EXPECT_EQ(batch->orders.size(), 30u);
  auto seen = lines.take();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].rfind("[allegro] kursor zamówień stale-event odrzucony (", 0), 0u) << seen[0];
}

// Only a rejected page of events starts again from the latest event; a
// rejected checkout form fails the run and so keeps the stored cursor. A
// restart that finds no latest event leaves the cursor empty.
TEST_F(AllegroSourceAgainstFakes, OnlyARejectedEventsPageDropsTheCursor) {
  const auto reply = [](int status, std::string body) {
    fakes::FakeResponse r;
    r.status = status;
    r.body = std::move(body);
    r.headers.emplace_back("Content-Type", std::string(platforms::kAllegroPublicMediaType));
    return r;
  };
  const std::string rejected = R"({"errors":[{"code":"VALIDATION","message":"bad"}]})";
  const auto form = allegro.checkout_form_ids().front();
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, fakes::FakeResponse>> scripted;
    bool ok;
    std::optional<std::string> next_cursor;  // when ok; "latest" for the fake's latest event
    int restarts;                            // event statistics read
  };
  const std::vector<Case> cases = {
      {"OneCheckoutForm422FailsAndKeepsTheCursor",
       {{"GET /order/checkout-forms/" + form, reply(422, rejected)}}, false, std::nullopt, 0},
      {"OneCheckoutForm400FailsAndKeepsTheCursor",
       {{"GET /order/checkout-forms/" + form, reply(400, rejected)}}, false, std::nullopt, 0},
      {"AnEventsPage422RestartsFromTheLatestEvent", {{"GET /order/events", reply(422, rejected)}}, true, "latest", 1},
      {"ARestartWithoutALatestEventLeavesTheCursorEmpty",
       {{"GET /order/events", reply(400, rejected)}, {"GET /order/event-stats", reply(200, "{}")}}, true,
       std::nullopt, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The stored cursor sits before one event of the first form.
    OrdersSyncAccount row{"allegro", "sklep", std::nullopt, account};
    auto first = run(source->fetch(row, AccountContext{nullptr, account, 7}));
    ASSERT_TRUE(first.has_value()) << first.error().full_text();
    row.orders_sync_cursor = first->next_cursor;
    allegro.add_event("BUYER_MODIFIED", form);
    const int stats_before = allegro.count("GET /order/event-stats");
    for (const auto& [path, scripted] : c.scripted) allegro.script(path, {scripted});
    db::testing::CapturedLines lines;
    auto batch = run(source->fetch(row, AccountContext{nullptr, account, 7}));
    EXPECT_EQ(allegro.count("GET /order/event-stats") - stats_before, c.restarts);
    ASSERT_EQ(batch.has_value(), c.ok) << (batch ? std::string() : batch.error().full_text());
    if (!c.ok) continue;
    if (c.next_cursor == "latest") {
      EXPECT_TRUE(batch->next_cursor.has_value());
      EXPECT_NE(batch->next_cursor, row.orders_sync_cursor);
    } else {
      EXPECT_EQ(batch->next_cursor, c.next_cursor);
    }
  }
}

TEST_F(AllegroSourceAgainstFakes, OfferPicturesComeFromTheListingAHundredIdsAtATime) {
  OrdersSyncAccount row{"allegro", "sklep", std::nullopt, account};
  AccountContext context{nullptr, account, 7};
  auto batch = run(source->fetch(row, context));
  ASSERT_TRUE(batch.has_value()) << batch.error().full_text();
  std::vector<std::string> ids;
  for (int i = 0; i < 130; ++i) ids.push_back("missing-" + std::to_string(i));
  const std::string known = batch->orders.at(0).items.at(0).offer_id;
  ids.push_back(known);
  ids.push_back(known);  // asked twice, listed once

  auto pictures = run(source->fetch_offer_pictures(row, context, ids));
  ASSERT_TRUE(pictures.has_value()) << pictures.error().full_text();
  ASSERT_EQ(pictures->size(), 1u);
  EXPECT_TRUE(pictures->at(known).starts_with(allegro.origin() + "/demo-pictures/")) << pictures->at(known);
  const auto requests = allegro.requests();
  std::vector<std::size_t> per_request;
  for (const auto& r : requests)
    if (r.target.starts_with("/sale/offers?")) {
      per_request.push_back(r.query_params("offer.id").size());
      EXPECT_EQ(r.query_param("limit"), "1000");
      EXPECT_EQ(r.query_param("offset"), "0");
    }
  EXPECT_EQ(per_request, (std::vector<std::size_t>{100, 32}));
}

TEST_F(AllegroSourceAgainstFakes, TheListingWalksPagesUntilAShortPageOrTheTotalAndKeepsEachOfferOnce) {
  auto page = [](int first, int count, std::optional<int> total) {
    Json offers = Json::array();
    for (int i = first; i < first + count; ++i) offers.push_back({{"id", std::to_string(i)}});
    Json body = {{"offers", offers}};
    if (total) body["totalCount"] = *total;
    fakes::FakeResponse r;
    r.status = 200;
    r.body = body.dump();
    r.headers.emplace_back("Content-Type", std::string(platforms::kAllegroPublicMediaType));
    return r;
  };
  auto client = platforms::new_allegro_api_client(http::make_curl_client({}), *ctx, account, allegro.origin() + "/",
                                                  allegro.origin(), "https://docs.example.test/allegro");
  struct Case {
    const char* name;
    std::vector<fakes::FakeResponse> pages;
    int requests;
    std::size_t rows;
  };
  const Case cases[] = {
      // The second page repeats offer 999: it is kept once, but counts for the offset.
      {"a full page without a total asks again", {page(0, 1000, std::nullopt), page(999, 3, std::nullopt)}, 2, 1002},
      {"a full page that reaches the total ends", {page(0, 1000, 1000)}, 1, 1000},
      {"a negative total never ends the walk", {page(0, 1000, -1), page(1000, 0, -1)}, 2, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = allegro.count("GET /sale/offers");
    allegro.script("GET /sale/offers", c.pages);
    std::set<std::string> seen;
    std::vector<platforms::AllegroOfferListingDto> rows;
    auto walked = run(platforms::list_allegro_offers(client, {{"publication.status", "ACTIVE"}}, seen, rows));
    ASSERT_TRUE(walked.has_value());
    EXPECT_EQ(allegro.count("GET /sale/offers") - before, c.requests);
    EXPECT_EQ(rows.size(), c.rows);
  }
  const auto requests = allegro.requests();
  EXPECT_EQ(requests.back().query_param("offset"), "1000");
  EXPECT_EQ(requests.back().query_param("publication.status"), "ACTIVE");
}

TEST_F(AllegroSourceAgainstFakes, NoIdsMeansNoRequest) {
  auto pictures = run(source->fetch_offer_pictures({"allegro", "sklep", std::nullopt, account}, {nullptr, account, 7}, {}));
  ASSERT_TRUE(pictures.has_value());
  EXPECT_TRUE(pictures->empty());
  EXPECT_EQ(allegro.count("GET /sale/offers"), 0);
}

}  // namespace
}  // namespace vestrano::orders
