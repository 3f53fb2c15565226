// The ShipX client against the fake ShipX API, the points host and the fake vendor server.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "fakes/shipx_server.hpp"
#include "platforms/carrier_fixture.hpp"
#include "platforms/inpost_shipx/api/requests.hpp"
#include "nested_json.hpp"

namespace vestrano::testing {
namespace {
using fakes::CarrierFake;
using fakes::FakeShipxServer;
using Json = nlohmann::json;
using namespace inpost_shipx;
using namespace std::chrono_literals;

// GoogleTest builds a new fixture object for each test, so scripted replies, created shipments and
// recorded sleeps never carry over from one test to the next.
class ShipxClientTest : public CarrierFixture {
 protected:
  // The client is assigned in the body, after the fake has been constructed, because it needs the
  // origins the fake listens on. Pointing it at the fixture's clock is what lets tests read its
  // waits from clock.sleeps.
  ShipxClientTest() : CarrierFixture("inpost") {
    client = new_shipx_client(*ctx, http::make_curl_client({}), fake.origin(), fake.points_origin(), account);
    client.clock = &clock;
  }
  // Key under which the vendor server counts token fetches; with integration 7 it reads "GET
  // /integrations/7/access-token".
  std::string token_path() const { return "GET /integrations/" + std::to_string(integration) + "/access-token"; }

  // Every call returns an equal request with the same reference, and creating it twice still
  // yields two shipments with different ids, which the dispatch tests rely on. The target point
  // and the non-ASCII reference travel in the JSON body.
  InpostShipxV1CreateShipmentRequest locker_shipment() const {
    InpostShipxV1CreateShipmentRequest request;
    request.service = InpostShipxV1ServiceCode::InpostLockerStandard;
    request.reference = "Zamówienie 17";
    InpostShipxV1ParcelRequest parcel;
    parcel.template_ = "small";
    request.parcels.push_back(parcel);
    request.receiver.email = "a@example.test";
    request.receiver.phone = "500100200";
    InpostShipxV1CustomAttributesRequest attributes;
    attributes.target_point = "WAW01M";
    request.custom_attributes = attributes;
    return request;
  }

  // Declared before the client, so it is destroyed after it and the client's origins stay served
  // for the client's whole life.
  FakeShipxServer fake;
  ShipxClient client;
};

TEST_F(ShipxClientTest, OrganizationMustBeTheOnlyOne) {
  auto organization = run(get_shipx_account_organization(client));
  ASSERT_TRUE(organization) << shipx_error_into_anyhow(organization.error()).text();
  EXPECT_EQ(organization->id, FakeShipxServer::kOrganizationId);
  EXPECT_EQ(fake.requests().back().target, "/v1/organizations?per_page=100");
  fake.set_organization_count(2);
  EXPECT_EQ(*run(get_shipx_account_organization(client)).error().text(), err::shipx_organization);
  // Scripted replies are used up in order, one per request. A count of 2 is refused even though
  // the list holds one item, a missing count with one item is accepted, and a count of 1 without a
  // list is refused.
  fake.script("GET /v1/organizations",
              {fakes::FakeResponse::json(200, R"({"count":2,"items":[{"id":1}]})"),
               fakes::FakeResponse::json(200, R"({"items":[{"id":1}]})"),
               fakes::FakeResponse::json(200, R"({"count":1,"page":1})")});
  EXPECT_EQ(*run(get_shipx_account_organization(client)).error().text(), err::shipx_organization);
  EXPECT_TRUE(run(get_shipx_account_organization(client)));
  // A page without its list is no organization, not a crash.
  EXPECT_EQ(*run(get_shipx_account_organization(client)).error().text(), err::shipx_organization);
}

TEST_F(ShipxClientTest, CreatedShipmentIsReadUntilItsTrackingNumberAppears) {
  // Three reads come back without a number and the fourth has it, which gives the 4 reads and 3
  // sleeps checked below: one sleep between two reads and none after the last.
  fake.set_reads_before_tracking(3);
  auto created = run(create_shipx_shipment(client, FakeShipxServer::kOrganizationId, locker_shipment()));
  ASSERT_TRUE(created) << shipx_error_into_anyhow(created.error()).text();
  ASSERT_TRUE(created->id);
  EXPECT_FALSE(created->tracking_number);
  // A copy of the request log, so later traffic does not change what back() refers to.
  const auto sent = fake.requests();
  EXPECT_EQ(sent.back().header("Content-Type"), "application/json");
  EXPECT_EQ(Json::parse(sent.back().body)["custom_attributes"]["target_point"], "WAW01M");

  auto shipment = run(wait_for_shipx_tracking_number(client, std::to_string(*created->id), 2s));
  ASSERT_TRUE(shipment) << shipx_error_into_anyhow(shipment.error()).text();
  ASSERT_TRUE(shipment->tracking_number);
  EXPECT_FALSE(shipment->tracking_number->empty());
  EXPECT_EQ(fake.count("GET /v1/shipments/" + std::to_string(*created->id)), 4);
  EXPECT_EQ(clock.sleeps.size(), 3u);

  // Tracking is looked up by the tracking number, not by the shipment id used in the calls above.
  auto tracking = run(fetch_shipx_tracking(client, *shipment->tracking_number));
  ASSERT_TRUE(tracking) << shipx_error_into_anyhow(tracking.error()).text();
  EXPECT_EQ(tracking->tracking_number, *shipment->tracking_number);
  EXPECT_EQ(tracking->status, "confirmed");
  EXPECT_FALSE(tracking->expected_flow->empty());
}

TEST_F(ShipxClientTest, LabelBytesOrJunkAsTheyCame) {
  auto created = run(create_shipx_shipment(client, FakeShipxServer::kOrganizationId, locker_shipment()));
  ASSERT_TRUE(created);
  // Filled by position: type, format, then the shipment ids, as the body compared below shows.
  const InpostShipxV1LabelsRequest labels{"normal", "Pdf", {*created->id}};
  auto label = run(fetch_shipx_labels(client, FakeShipxServer::kOrganizationId, labels));
  ASSERT_TRUE(label) << shipx_error_into_anyhow(label.error()).text();
  EXPECT_EQ(label->body, FakeShipxServer::label_pdf());
  const auto sent = fake.requests();
  EXPECT_EQ(sent.back().header("Accept"), "*/*");
  // Compared as text rather than parsed, so key order and spacing are fixed too.
  EXPECT_EQ(sent.back().body, R"({"type":"normal","format":"Pdf","shipment_ids":[)" + std::to_string(*created->id) + "]}");
  // Junk still arrives as a successful result with its body untouched. The client does not look
  // for the PDF signature, so whoever uses the label has to.
  fake.set_label_junk(true);
  label = run(fetch_shipx_labels(client, FakeShipxServer::kOrganizationId, labels));
  ASSERT_TRUE(label);
  EXPECT_FALSE(label->body.starts_with("%PDF"));
}

TEST_F(ShipxClientTest, DispatchOrderAndDeletion) {
  auto first = run(create_shipx_shipment(client, FakeShipxServer::kOrganizationId, locker_shipment()));
  auto second = run(create_shipx_shipment(client, FakeShipxServer::kOrganizationId, locker_shipment()));
  ASSERT_TRUE(first && second);
  InpostShipxV1DispatchOrderRequest request;
  request.shipments = {*first->id, *second->id};
  request.name = "Jan Kowalski";
  // The other address fields stay unset, and the exact body below shows that they are left out
  // rather than sent as null.
  request.address.city = "Warszawa";
  auto order = run(create_shipx_dispatch_order(client, FakeShipxServer::kOrganizationId, request));
  ASSERT_TRUE(order) << shipx_error_into_anyhow(order.error()).text();
  ASSERT_EQ(order->shipments->size(), 2u);
  EXPECT_EQ(order->shipments->at(1).id, *second->id);
  // Doubled braces are fmt's escape for a literal one, so with ids 5 and 6 the text starts
  // {"shipments":[5,6],"name".
  EXPECT_EQ(fake.requests().back().body,
            fmt::format(R"({{"shipments":[{},{}],"name":"Jan Kowalski","address":{{"city":"Warszawa"}}}})", *first->id,
                        *second->id));
  auto shipment = run(fetch_shipx_shipment(client, std::to_string(*first->id)));
  // Creating the order also changes its shipments: each read afterwards carries the order's id in
  // its custom attributes. That field is 32 bits wide, hence the cast.
  EXPECT_EQ(shipment->value.custom_attributes->dispatch_order_id, static_cast<std::int32_t>(order->id));

  EXPECT_TRUE(run(delete_shipx_shipment(client, std::to_string(*first->id))));
  auto gone = run(fetch_shipx_shipment(client, std::to_string(*first->id)));
  // A 404 is kept as an API error with its status, not as one of the mapped texts; turning it into
  // text puts the carrier's name before the message.
  ASSERT_FALSE(gone);
  ASSERT_TRUE(gone.error().api());
  EXPECT_EQ(gone.error().api()->status, 404);
  EXPECT_EQ(shipx_error_into_anyhow(gone.error()).text(), "InPost ShipX: Nie znaleziono zasobu");
  EXPECT_EQ(fake.shipment_count(), 1u);
}

TEST_F(ShipxClientTest, PointsArePagedOnThePointsHost) {
  // Of the 360 points, 30 match the city, so pages of 20 hold 20 and then 10.
  fake.seed_points(360);
  auto first = run(search_shipx_points(client, {{"city", "Kraków"}, {"per_page", "20"}, {"page", "1"}}));
  ASSERT_TRUE(first) << shipx_error_into_anyhow(first.error()).text();
  EXPECT_EQ(*first->count, 30);
  EXPECT_EQ(first->items->size(), 20u);
  auto second = run(search_shipx_points(client, {{"city", "Kraków"}, {"per_page", "20"}, {"page", "2"}}));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->items->size(), 10u);
  // Different first names show that the page parameter moved the window instead of repeating page
  // one.
  EXPECT_NE(first->items->front().name, second->items->front().name);
  EXPECT_EQ(second->items->front().address_details->city, "Kraków");
  // The ó is escaped as its two UTF-8 bytes, C3 B3, and the parameters keep the order in which
  // they were passed.
  EXPECT_EQ(fake.requests().back().target, "/v1/points?city=Krak%C3%B3w&per_page=20&page=2");
}

TEST_F(ShipxClientTest, RefusedTokenIsReportedAndDroppedSoTheNextRequestFetchesANewOne) {
  ASSERT_TRUE(run(fetch_shipx_services(client)));
  EXPECT_EQ(server.count(token_path()), 1);
  const auto refused = CarrierFake::status(401, R"({"error":"unauthorized"})");
  // One scripted refusal is enough: had the client retried by itself, the second attempt would
  // have succeeded and the count below would be 3.
  fake.script("GET /v1/services", {refused});
  auto services = run(fetch_shipx_services(client));
  ASSERT_FALSE(services);
  EXPECT_EQ(*services.error().text(), err::integration_token);
  EXPECT_EQ(reports(), 1);
  EXPECT_EQ(fake.count("GET /v1/services"), 2);  // not repeated
  // Has to be checked before the next services call, since that call fetches a token and would
  // then be the vendor server's last request.
  EXPECT_EQ(Json::parse(server.requests().back().body)["message"], "ShipX odrzucił token przy GET v1/services");
  // The next request fetches a fresh token instead of the refused one.
  auto again = run(fetch_shipx_services(client));
  ASSERT_TRUE(again) << shipx_error_into_anyhow(again.error()).text();
  EXPECT_EQ(server.count(token_path()), 2);
  const auto sent = fake.requests();
  // The first request went out with the refused token's value and the last with its replacement,
  // so the headers must differ.
  EXPECT_NE(sent[0].header("Authorization"), sent.back().header("Authorization"));
}

TEST_F(ShipxClientTest, ClassificationOfFailures) {
  struct Case {
    const char* name;
    fakes::FakeResponse reply;
    std::string code;  // empty: an unmapped reply with `status`
    int status;
  };
  auto forbidden = [](const char* body) { return CarrierFake::status(403, body); };
  // A 403 maps to the permission error just for an object whose error is exactly "token_invalid";
  // another letter case, an enclosing array or a body that is not JSON leaves a plain 403. The
  // redirect is not followed: its 302 comes back as the status, where following it to port 1 would
  // end in a connection failure.
  const Case cases[] = {
      {"403 token_invalid", forbidden(R"({"error":"token_invalid"})"), std::string(err::shipx_permission), 0},
      {"403 other case", forbidden(R"({"error":"TOKEN_INVALID"})"), "", 403},
      {"403 array", forbidden(R"([{"error":"token_invalid"}])"), "", 403},
      {"403 not JSON", forbidden("nope"), "", 403},
      {"302", fakes::FakeResponse::redirect("http://127.0.0.1:1/"), "", 302},
      {"404", CarrierFake::status(404, R"({"message":"brak"})"), "", 404},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.script("GET /v1/services", {c.reply});
    auto services = run(fetch_shipx_services(client));
    ASSERT_FALSE(services);
    if (!c.code.empty()) {
      ASSERT_TRUE(services.error().text());
      EXPECT_EQ(*services.error().text(), c.code);
    } else {
      ASSERT_TRUE(services.error().api());
      EXPECT_EQ(services.error().api()->status, c.status);
    }
  }
  // Unlike the 401 in the test above, none of these replies, not even the mapped 403, sends a
  // report to the vendor server.
  EXPECT_EQ(reports(), 0);
}

// A refusal's body and an answer nested past the readers' bound: a 403 of
// any depth is read for its token error only up to the bound, and a deeper
// answer is refused as unreadable, where a recursing reader would have
// followed it to the end of the thread's stack.
TEST_F(ShipxClientTest, BodiesNestedPastTheBoundAreRefusedAsUnreadable) {
  const std::string token_invalid = R"({"error":"token_invalid"})";
  // The object adds one level to the arrays, so the first depth lands exactly on the bound, the
  // second goes one past it and the third is far beyond. The outcome is the same for all three,
  // since an error inside an array is not a token error even when it is read.
  for (const std::size_t depth : {json::kMaxNesting - 1, json::kMaxNesting, std::size_t{100'000}}) {
    SCOPED_TRACE(depth);
    // The token error one level inside the arrays: its object is the last level.
    fake.script("GET /v1/services", {CarrierFake::status(403, std::string(depth, '[') + token_invalid + std::string(depth, ']'))});
    auto refused = run(fetch_shipx_services(client));
    ASSERT_FALSE(refused);
    ASSERT_TRUE(refused.error().api());
    EXPECT_EQ(refused.error().api()->status, 403);
    fake.script("GET /v1/services", {fakes::FakeResponse::json(200, nested_json(depth))});
    // A fatal assertion inside the lambda leaves just the lambda, so the log check after it still
    // runs.
    std::string out = captured_stderr([&] {
      auto services = run(fetch_shipx_services(client));
      ASSERT_FALSE(services);
      ASSERT_TRUE(services.error().text());
      EXPECT_EQ(*services.error().text(), err::server_generic);
    });
    EXPECT_NE(out.find("[inpost_shipx] v1/services: niepoprawny JSON sukcesu HTTP 200 OK"), std::string::npos);
  }
  // Brackets that are never closed: the first reply serves the 403 case and the second the success
  // case.
  std::string deep_open(100'000, '[');
  fake.script("GET /v1/services", {CarrierFake::status(403, deep_open), fakes::FakeResponse::json(200, deep_open)});
  ASSERT_TRUE(run(fetch_shipx_services(client)).error().api());
  (void)captured_stderr([&] { EXPECT_EQ(*run(fetch_shipx_services(client)).error().text(), err::server_generic); });
}

TEST_F(ShipxClientTest, RetriesFollowTheMethodAndRetryAfter) {
  // A GET answered with 503 is tried three times before it is given up as unavailable.
  fake.script("GET /v1/services", {CarrierFake::status(503), CarrierFake::status(503), CarrierFake::status(503)});
  EXPECT_EQ(*run(fetch_shipx_services(client)).error().text(), err::server_unavailable);
  EXPECT_EQ(fake.count("GET /v1/services"), 3);
  // Just one 503 is scripted, so a repeated POST would reach the fake and create a shipment. The
  // count of 0 proves that it was not repeated, which avoids buying twice when the outcome is
  // unknown.
  fake.script("POST *", {CarrierFake::status(503)});
  auto created = run(create_shipx_shipment(client, FakeShipxServer::kOrganizationId, locker_shipment()));
  EXPECT_EQ(*created.error().text(), err::server_unavailable);
  EXPECT_EQ(fake.shipment_count(), 0u);
  // Drops the waits left by the GET retries, so that front() is the wait before the repeated POST.
  clock.sleeps.clear();
  // A rate-limited POST is repeated, unlike one answered with 503, after the 2 seconds the reply
  // asked for.
  fake.script("POST *", {CarrierFake::rate_limited(2)});
  created = run(create_shipx_shipment(client, FakeShipxServer::kOrganizationId, locker_shipment()));
  ASSERT_TRUE(created);
  ASSERT_FALSE(clock.sleeps.empty());
  EXPECT_EQ(clock.sleeps.front(), 2s);
  // When the limit outlasts the attempts, the 429 surfaces as an API error with its status,
  // whereas repeated 503s become a mapped text.
  fake.script("GET /v1/services", {CarrierFake::rate_limited(1), CarrierFake::rate_limited(1), CarrierFake::rate_limited(1)});
  auto limited = run(fetch_shipx_services(client));
  ASSERT_TRUE(limited.error().api());
  EXPECT_EQ(limited.error().api()->status, 429);
}

TEST_F(ShipxClientTest, MalformedRepliesAreReportedWithRecordAndPosition) {
  fake.script("GET /v1/shipments/A/B", {});
  fake.script("GET /v1/shipments/A%2FB", {CarrierFake::malformed_json()});
  std::string out = captured_stderr([&] {
    auto shipment = run(fetch_shipx_shipment(client, "A/B"));
    EXPECT_EQ(*shipment.error().text(), err::server_generic);
    // Both replies have a success status and still fail: the first is valid JSON whose null does
    // not fit the expected shape, the second has no body to parse.
    fake.script("GET /v1/services", {fakes::FakeResponse::json(200, R"([{"id":"a","additional_services":null}])"),
                                     fakes::FakeResponse::json(204, "")});
    EXPECT_EQ(*run(fetch_shipx_services(client)).error().text(), err::server_generic);
    EXPECT_EQ(*run(fetch_shipx_services(client)).error().text(), err::server_generic);
  });
  // The slash inside the id is escaped, so it stays one path segment, while the log line below
  // shows the path unescaped.
  EXPECT_EQ(fake.requests().front().path(), "/v1/shipments/A%2FB");
  EXPECT_NE(out.find("[inpost_shipx] v1/shipments/A/B: niepoprawny JSON sukcesu HTTP 200 OK: "), std::string::npos) << out;
  EXPECT_NE(out.find(" at line 1 column"), std::string::npos) << out;
  EXPECT_NE(out.find("[inpost_shipx] v1/services: niepoprawny JSON sukcesu HTTP 200 OK: data did not match any variant "
                     "of untagged enum InpostShipxV1ListServicesResponse"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("[inpost_shipx] v1/services: niepoprawny JSON sukcesu HTTP 204 No Content"), std::string::npos) << out;
}

TEST_F(ShipxClientTest, TokenThatIsNoHeaderValueIsNeverEchoed) {
  ShipxRequest request;
  request.path = {"v1", "services"};
  std::string out = captured_stderr([&] {
    // The token is handed in directly and nothing is sent. Its line break would end the header and
    // start another one, so building the request fails, and the log names the header without its
    // value.
    auto built = build_shipx_request(client, request, "sekret\r\nX: y");
    ASSERT_FALSE(built);
    EXPECT_EQ(*built.error().text(), err::server_generic);
  });
  EXPECT_NE(out.find("[inpost_shipx] v1/services: niepoprawny Authorization: "), std::string::npos) << out;
  EXPECT_EQ(out.find("sekret"), std::string::npos) << out;
  EXPECT_EQ(join_shipx_url(client, {"v1", "organizations"}, platforms::QueryPairs{{"q", "a b"}}),
            fake.origin() + "/v1/organizations?q=a+b");
}

// The demo's ShipX remembers what the API changed when it starts again: a
// shipment bought, confirmed and numbered, one still being bought, and the
// dispatch orders on it and on a shipment of the carrier's panel.
TEST_F(ShipxClientTest, TheDemoFakeKeepsWhatTheApiChangedAcrossItsRestarts) {
  Json saved;
  // Each call replaces the whole saved state, so saved holds the latest one when the second fake
  // starts.
  const auto keep = [&saved](const Json& state) { saved = state; };
  // One read without a number: waiting on the first shipment below gets it numbered, while the
  // second is not read and stays in the middle of buying.
  fake.set_reads_before_tracking(1);
  fake.add_shipment({{"id", 8100001}, {"status", "confirmed"}, {"service", "inpost_courier_standard"},
                     {"tracking_number", "682000000000000081000010"}, {"created_at", "2026-12-15T10:00:00.000+01:00"}});
  // Null state, since nothing was kept before this first run; from here on changes are handed to
  // keep.
  fake.keep_shipments(nullptr, keep);
  auto confirmed = run(create_shipx_shipment(client, FakeShipxServer::kOrganizationId, locker_shipment()));
  auto buying = run(create_shipx_shipment(client, FakeShipxServer::kOrganizationId, locker_shipment()));
  ASSERT_TRUE(confirmed && buying);
  const auto id = std::to_string(*confirmed->id);
  auto numbered = run(wait_for_shipx_tracking_number(client, id, 2s));
  ASSERT_TRUE(numbered && numbered->tracking_number);
  InpostShipxV1DispatchOrderRequest request;
  request.shipments = {*confirmed->id, 8100001};
  auto first_order = run(create_shipx_dispatch_order(client, FakeShipxServer::kOrganizationId, request));
  ASSERT_TRUE(first_order);
  fake.set_dispatch_order_status(first_order->id, "accepted");

  // The next run seeds the panel's shipments again, then takes in the state.
  FakeShipxServer again;
  // Same id and number as before but created a day later, and without a dispatch order, so the
  // order found on it below can come just from the saved state.
  again.add_shipment({{"id", 8100001}, {"status", "confirmed"}, {"service", "inpost_courier_standard"},
                      {"tracking_number", "682000000000000081000010"}, {"created_at", "2026-12-16T10:00:00.000+01:00"}});
  again.set_reads_before_tracking(1);
  again.keep_shipments(saved, keep);
  auto later = new_shipx_client(*ctx, http::make_curl_client({}), again.origin(), again.points_origin(), account);
  later.clock = &clock;
  auto read = run(fetch_shipx_shipment(later, id));
  ASSERT_TRUE(read) << shipx_error_into_anyhow(read.error()).text();
  EXPECT_EQ(read->value.status.value_or(""), "confirmed");
  // The two fallbacks differ on purpose: if both numbers were missing, "" against "-" would still
  // fail.
  EXPECT_EQ(read->value.tracking_number.value_or(""), numbered->tracking_number.value_or("-"));
  ASSERT_TRUE(read->value.custom_attributes && read->value.custom_attributes->dispatch_order_id);
  const auto dispatch = *read->value.custom_attributes->dispatch_order_id;
  auto panel = run(fetch_shipx_shipment(later, "8100001"));
  ASSERT_TRUE(panel && panel->value.custom_attributes && panel->value.custom_attributes->dispatch_order_id);
  EXPECT_EQ(*panel->value.custom_attributes->dispatch_order_id, dispatch);
  // The dispatch order itself, with the status it reached, and holding its shipments.
  auto kept_order = run(fetch_shipx_dispatch_order(later, dispatch));
  ASSERT_TRUE(kept_order);
  EXPECT_EQ(kept_order->status.value_or(""), "accepted");
  EXPECT_EQ(kept_order->shipments->size(), 2u);
  request.shipments = {8100001};
  // The shipment already belongs to the kept order, so a second order for it is refused after the
  // restart as well.
  EXPECT_FALSE(run(create_shipx_dispatch_order(later, FakeShipxServer::kOrganizationId, request)));
  // The one still being bought gets its number as it would have.
  auto bought = run(wait_for_shipx_tracking_number(later, std::to_string(*buying->id), 2s));
  ASSERT_TRUE(bought && bought->tracking_number);
  // New shipments and dispatch orders go on from the last numbers.
  auto next = run(create_shipx_shipment(later, FakeShipxServer::kOrganizationId, locker_shipment()));
  ASSERT_TRUE(next && next->id);
  // A counter that started over could hand out an id that a kept shipment already has.
  EXPECT_EQ(*next->id, *buying->id + 1);
  request.shipments = {*next->id};
  auto second = run(create_shipx_dispatch_order(later, FakeShipxServer::kOrganizationId, request));
  ASSERT_TRUE(second);
  // The number follows the kept order directly, so the refused attempt above did not use one up.
  EXPECT_EQ(second->id, dispatch + 1);
}

}  // namespace
}  // namespace vestrano::testing
