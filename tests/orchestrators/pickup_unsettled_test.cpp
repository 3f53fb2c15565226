// A kept ShipX dispatch order that ShipX cannot be asked about (a 5xx, a
// dropped connection, a reply that cannot be read, a failing read of the
// dispatch order on its shipment): a new order of its shipments is refused as
// still unsettled, with the failure named and nothing sent, for as long as
// the asking fails; the seller's release lets the shipments go, and an ask
// that answers again settles the kept order as usual.
//
// A dispatch order recorded here that ShipX later ended without a courier
// stops answering "already ordered": it is read at ShipX on each new order,
// and an unreadable one is unsettled the same way.
//
// The dispatch slot's day is held to the program's clock: a day already over
// is refused before ShipX is asked anything.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/json/json.hpp"
#include "core/time.hpp"
#include "fakes/shipx_server.hpp"
#include "net/http_client.hpp"
#include "orchestrators/shipping/pickups.hpp"
#include "orchestrators/shipping/shipping_context.hpp"
#include "send_parcel_support.hpp"

namespace vestrano::shipping::testing {
namespace {

using Json = nlohmann::json;

constexpr const char* kShipment = "9300001";
constexpr const char* kDispatch = "POST /v1/organizations/48213/dispatch_orders";

struct UnsettledCase {
  const char* name;
  const char* failing;                  // the request ShipX keeps failing
  fakes::FakeResponse reply;            // its failing reply
  std::optional<std::int64_t> made;     // the dispatch order the kept order made, if it did
  const char* failure;                  // the failure the refusal names
};

class UnsettledShipxPickup : public SendParcelFixture {
 protected:
  UnsettledShipxPickup() {
    context.carriers = server::default_carrier_settings();
    context.carriers.shipx_api_url = shipx.origin();
    context.carriers.inpost_points_url = shipx.points_origin();
    context.http = http::make_curl_client({});
    shipx.add_shipment({{"id", 9300001}, {"status", "confirmed"}, {"service", "inpost_courier_standard"},
                        {"tracking_number", "630000000000000000000001"},
                        {"created_at", "2026-12-15T10:00:00.000+01:00"}});
    exec(fmt::format("INSERT INTO shipments (owner_id, mode, account_id, external_id, carrier, service_name, "
                     "recipient_name, recipient_city, status, created_at) VALUES (7, 'carrier', {}, '{}', 'inpost', "
                     "'inpost_courier_standard', 'Anna', 'Łódź', 'sent', '2026-12-15T10:00:00.000Z')",
                     shipx_row_, kShipment));
    exec(std::string("INSERT INTO shipment_parcels (shipment_id, position, tracking_number) SELECT max(id), 0, 'T") +
         kShipment + "' FROM shipments");
  }
  static std::string today() { return local_date(now_utc()); }
  SeparateShipmentsEnv env() { return {db_, &rt, ctx.get(), &context}; }

  static Json params(const std::string& day = "2099-12-30") {
    return {{"slot", {{"id", "shipx-dispatch-now"}, {"date", day}, {"from", nullptr}, {"to", nullptr},
                      {"fee", {{"kind", "contract"}}}}},
            {"channel", {{"platform", "inpost"}, {"account", "nadania"}}},
            {"serviceId", 2},
            {"input", {{"orderValues", Json::object()}, {"mode", "shipments"}, {"shipmentIds", Json::array({kShipment})}}},
            {"sender", {{"id", "1"}, {"label", "Magazyn"}, {"name", "Anna"}, {"company", ""}, {"phone", "600100200"},
                        {"email", "anna@example.test"}, {"street", "Polna 1"}, {"postalCode", "80-001"},
                        {"city", "Gdańsk"}, {"country", "PL"}}},
            {"address", {{"street", "Polna 1"}, {"postalCode", "80-001"}, {"city", "Gdańsk"}, {"country", "PL"}}}};
  }
  // A dispatch order of the shipment kept here, its end unknown (a lost answer).
  void keep_earlier_order() {
    exec(fmt::format("INSERT INTO courier_pickup_commands (owner_id, account_id, command_id, params, shipment_ids) "
                     "VALUES (7, {}, 'answer-lost', '{}', '[\"{}\"]')",
                     shipx_row_, params().dump(), kShipment));
  }
  // The order's answer: "null", the recorded pickup's answer, or the failure's text.
  std::string order() { return order_on("2099-12-30", today()); }
  // The same for the dispatch slot of `day`, the program's clock reading `today_here`.
  std::string order_on(const std::string& day, const std::string& today_here) {
    auto read = json::read<records::OrderCourierPickupParams>(params(day).dump());
    EXPECT_TRUE(read) << read.error().message;
    const auto ordered = run(order_and_keep_shipx_courier_pickup(env(), 7, shipx_row_, *read, today_here));
    if (!ordered) return ordered.error().text();
    return *ordered ? json::write_text(records::OrderCourierPickupAnswer{**ordered}) : "null";
  }
  std::string release() {
    const auto released =
        run(release_kept_courier_pickups(env(), 7, shipx_row_, std::vector<std::string>{kShipment}, today(), true));
    return released ? "released" : released.error().text();
  }
  // Nothing recorded here, the earlier order kept; at ShipX the shipment is
  // in the dispatch order that order made, else in none, and the case's
  // request keeps failing. Answers the dispatch orders ShipX got so far.
  int failing_with_order_kept(const UnsettledCase& c);
  std::int64_t kept() { return count("SELECT count(*) FROM courier_pickup_commands"); }
  // "pickups: their numbers", the numbers of the pickups recorded here.
  std::string recorded() {
    return text("SELECT count(*) || ': ' || coalesce(group_concat(external_id), '-') FROM courier_pickups");
  }

  fakes::FakeShipxServer shipx;
  ShippingContext context;
};

int UnsettledShipxPickup::failing_with_order_kept(const UnsettledCase& c) {
  exec("UPDATE shipment_parcels SET courier_pickup_id = NULL; DELETE FROM courier_pickups; "
       "DELETE FROM courier_pickup_commands");
  if (c.made) shipx.add_panel_dispatch_order(*c.made, {9300001}, "sent");
  else shipx.forget_shipment_dispatch_order(9300001);
  keep_earlier_order();
  shipx.fail_every(c.failing, c.reply);
  return shipx.count(kDispatch);
}

std::vector<UnsettledCase> unsettled_cases() {
  auto dropped = fakes::FakeResponse::json(200, "{}");
  dropped.drop = true;
  auto unavailable = fakes::CarrierFake::status(503, R"({"message":"unavailable"})");
  unavailable.headers.emplace_back("Retry-After", "0");
  return {
      {"a 5xx", "GET /v1/shipments/9300001", unavailable, std::nullopt, "err_server_unavailable"},
      {"a dropped connection", "GET /v1/shipments/9300001", dropped, std::nullopt, "err_server_unavailable"},
      {"a reply that cannot be read", "GET /v1/shipments/9300001", fakes::CarrierFake::malformed_json(),
       std::nullopt, "err_server_generic"},
      {"the dispatch order on the shipment unreadable", "GET /v1/dispatch_orders/650", unavailable, 650,
       "err_server_unavailable"},
  };
}

// While the ask fails, every order is refused as unsettled, names the failure
// and sends nothing; the seller's release, made while it still fails, lets
// the shipments go without asking anything of ShipX to be done.
TEST_F(UnsettledShipxPickup, AnAskThatKeepsFailingIsUnsettledUntilTheSellerReleasesIt) {
  for (const auto& c : unsettled_cases()) {
    SCOPED_TRACE(c.name);
    const int sent = failing_with_order_kept(c);

    for (int press = 0; press < 2; ++press) {
      const auto refused = order();
      const std::string code = "err_pickup_pending:";
      ASSERT_TRUE(refused.starts_with(code)) << refused;
      const auto detail = Json::parse(refused.substr(code.size()));
      EXPECT_EQ(detail.value("date", ""), "2099-12-30");
      EXPECT_TRUE(detail.contains("since")) << detail.dump();
      EXPECT_EQ(detail.value("failure", ""), c.failure) << detail.dump();
      EXPECT_EQ(kept(), 1);
    }
    EXPECT_EQ(shipx.count(kDispatch), sent);

    // Released while ShipX still fails: the kept order goes, nothing is recorded or sent.
    EXPECT_EQ(release(), "released");
    EXPECT_EQ(kept(), 0);
    EXPECT_EQ(recorded(), "0: -");
    EXPECT_EQ(shipx.count(kDispatch), sent);

    // ShipX answers again: a new order goes out, unless ShipX itself still
    // holds the shipment in the dispatch order the released one made.
    shipx.fail_every(c.failing, std::nullopt);
    if (c.made) {
      EXPECT_EQ(order(),
                R"(err_pickup_shipment_not_ready:{"dispatchOrder":"650","notReady":"dispatch","shipment":"T9300001"})");
      EXPECT_EQ(shipx.count(kDispatch), sent);
    } else {
      EXPECT_EQ(order(), "null");
      EXPECT_EQ(shipx.count(kDispatch), sent + 1);
      EXPECT_EQ(kept(), 0);
    }
  }
}

// An ask that failed and then answers settles the kept order as any other:
// the dispatch order it made is recorded and answers the order, sending
// nothing; one that made none is dropped and the order goes out.
TEST_F(UnsettledShipxPickup, AnAskThatFailedThenAnswersSettlesTheKeptOrder) {
  for (const auto& c : unsettled_cases()) {
    SCOPED_TRACE(c.name);
    const int sent = failing_with_order_kept(c);
    EXPECT_TRUE(order().starts_with("err_pickup_pending:{"));

    shipx.fail_every(c.failing, std::nullopt);
    const auto answered = order();
    EXPECT_EQ(kept(), 0);
    if (c.made) {
      EXPECT_EQ(answered, R"({"alreadyOrdered":{"date":"2099-12-30","from":null,"to":null}})");
      EXPECT_EQ(recorded(), "1: 650");
      EXPECT_EQ(shipx.count(kDispatch), sent);
    } else {
      EXPECT_EQ(answered, "null");
      EXPECT_EQ(shipx.count(kDispatch), sent + 1);
      EXPECT_EQ(count("SELECT count(*) FROM courier_pickups"), 1);
    }
  }
}

struct RecordedDispatchCase {
  const char* name;
  const char* status;  // what ShipX made of the recorded dispatch order; none: its read keeps failing
  const char* answer;  // the next order's answer
  int sent;            // the dispatch orders that order sends
};

// A dispatch order made and recorded here, then ended by ShipX or not: the
// next order of its shipment reads it. An ended one no longer counts and a
// new one goes out, recorded in its place; one still held answers as
// ordered; one that cannot be read is unsettled, never taken as ended, and
// the seller may release it.
TEST_F(UnsettledShipxPickup, ARecordedDispatchOrderIsReadAtShipxBeforeItAnswersAsOrdered) {
  const RecordedDispatchCase cases[] = {
      {"rejected", "rejected", "null", 1},
      {"canceled", "canceled", "null", 1},
      {"still live", "accepted", R"({"alreadyOrdered":{"date":"2099-12-30","from":null,"to":null}})", 0},
      {"its read failing", nullptr, "err_pickup_pending", 0},
  };
  auto unavailable = fakes::CarrierFake::status(503, R"({"message":"unavailable"})");
  unavailable.headers.emplace_back("Retry-After", "0");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("UPDATE shipment_parcels SET courier_pickup_id = NULL; DELETE FROM courier_pickups");
    shipx.forget_shipment_dispatch_order(9300001);
    ASSERT_EQ(order(), "null");
    const auto first = text("SELECT external_id FROM courier_pickups");
    const auto read_first = "GET /v1/dispatch_orders/" + first;
    if (c.status) shipx.set_dispatch_order_status(std::stoll(first), c.status);
    else shipx.fail_every(read_first, unavailable);
    const int sent = shipx.count(kDispatch);

    const auto answered = order();
    EXPECT_EQ(answered.starts_with("err_") ? answered.substr(0, answered.find(':')) : answered, c.answer);
    EXPECT_EQ(shipx.count(kDispatch), sent + c.sent);
    EXPECT_GE(shipx.count(read_first), 1);
    EXPECT_EQ(kept(), 0);
    if (c.sent) {
      const auto second = text("SELECT external_id FROM courier_pickups");
      EXPECT_NE(second, first);
      EXPECT_EQ(recorded(), "1: " + second);
      EXPECT_EQ(count("SELECT count(*) FROM shipment_parcels WHERE courier_pickup_id IS NOT NULL"), 1);
      // The new one counts in its turn.
      EXPECT_EQ(order(), R"({"alreadyOrdered":{"date":"2099-12-30","from":null,"to":null}})");
      EXPECT_EQ(shipx.count(kDispatch), sent + 1);
      continue;
    }
    EXPECT_EQ(recorded(), "1: " + first);
    if (c.status) continue;

    const auto detail = Json::parse(answered.substr(answered.find(':') + 1));
    EXPECT_EQ(detail.value("date", ""), "2099-12-30");
    EXPECT_TRUE(detail.contains("since")) << detail.dump();
    EXPECT_EQ(detail.value("failure", ""), "err_server_unavailable") << detail.dump();
    // Released while ShipX still fails: the record goes, nothing is sent;
    // ShipX itself still holds the shipment in that dispatch order.
    EXPECT_EQ(release(), "released");
    EXPECT_EQ(recorded(), "0: -");
    shipx.fail_every(read_first, std::nullopt);
    EXPECT_EQ(order(), fmt::format(R"(err_pickup_shipment_not_ready:{{"dispatchOrder":"{}","notReady":"dispatch",)"
                                   R"("shipment":"T9300001"}})",
                                   first));
    EXPECT_EQ(shipx.count(kDispatch), sent);
  }
}

// The day of the dispatch slot against the program's clock, whose days are
// Warsaw's: a day already over there is refused, naming it, before anything
// is asked of ShipX (nothing is kept, recorded or sent); today and a later
// day are ordered and recorded for that day. The clock stands at noon, and
// at each side of Warsaw's midnight in winter and in summer time, where the
// UTC date is still the day before. A slot whose day does not read as a
// calendar day is no slot.
TEST_F(UnsettledShipxPickup, ADispatchSlotOfADayAlreadyOverIsRefusedBeforeShipxIsAsked) {
  struct Case {
    const char* name;
    const char* clock;  // the program's clock, UTC
    const char* day;    // the slot's day
    bool ordered;
  };
  const Case cases[] = {
      {"today", "2026-03-10T11:00:00Z", "2026-03-10", true},
      {"yesterday", "2026-03-10T11:00:00Z", "2026-03-09", false},
      {"tomorrow", "2026-03-10T11:00:00Z", "2026-03-11", true},
      {"the day's last second, winter", "2026-01-14T22:59:59Z", "2026-01-14", true},
      {"the next day's first second, winter", "2026-01-14T23:00:00Z", "2026-01-14", false},
      {"the day's last second, summer", "2026-07-14T21:59:59Z", "2026-07-14", true},
      {"past midnight, the UTC date still the day before", "2026-07-14T22:30:00Z", "2026-07-14", false},
      {"the new day, past midnight", "2026-07-14T22:30:00Z", "2026-07-15", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("UPDATE shipment_parcels SET courier_pickup_id = NULL; DELETE FROM courier_pickups; "
         "DELETE FROM courier_pickup_commands");
    shipx.forget_shipment_dispatch_order(9300001);
    const auto clock = parse_rfc3339(c.clock);
    ASSERT_TRUE(clock);
    const auto asked = shipx.requests().size();
    const int sent = shipx.count(kDispatch);
    const auto answered = order_on(c.day, warsaw_date(*clock));
    EXPECT_EQ(kept(), 0);
    if (c.ordered) {
      EXPECT_EQ(answered, "null");
      EXPECT_EQ(shipx.count(kDispatch), sent + 1);
      EXPECT_EQ(text("SELECT group_concat(pickup_date) FROM courier_pickups"), c.day);
    } else {
      EXPECT_EQ(answered, fmt::format(R"(err_pickup_slot_invalid:{{"date":"{}"}})", c.day));
      EXPECT_EQ(shipx.requests().size(), asked);
      EXPECT_EQ(recorded(), "0: -");
    }
  }
  const auto asked = shipx.requests().size();
  for (const char* day : {"30.12.2099", "2099-02-30", "2099-1-30", "+099-12-30", ""}) {
    SCOPED_TRACE(day);
    EXPECT_EQ(order_on(day, "2026-03-10"), "err_pickup_slot_invalid");
  }
  EXPECT_EQ(shipx.requests().size(), asked);
}

}  // namespace
}  // namespace vestrano::shipping::testing
