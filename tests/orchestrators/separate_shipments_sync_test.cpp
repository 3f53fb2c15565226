// The carrier synchronisation of stored shipments against the loopback fakes
// of ShipX, Erli and Allegro: each account's answers, shipments created in
// the carrier's own panel, account failures, and the one write at the end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "core/time.hpp"
#include "crash_child.hpp"
#include "env_override.hpp"
#include "fakes/allegro_server.hpp"
#include "fakes/dropping_proxy.hpp"
#include "fakes/erli_server.hpp"
#include "fakes/shipx_server.hpp"
#include "orchestrators/shipping/separate_shipment_cancel.hpp"
#include "orchestrators/shipping/separate_shipments_sync.hpp"
#include "net/http_client.hpp"
#include "send_parcel_support.hpp"

namespace vestrano::shipping::testing {
namespace {

using Json = nlohmann::json;
using vestrano::testing::captured_stderr;
using db::StandaloneShipmentStatus;

TEST(AggregateShipmentStatus, VotesDecideInTheirOrder) {
  using V = StatusVote;
  using S = StandaloneShipmentStatus;
  struct Case {
    std::vector<V> votes;
    S status;
  };
  const Case cases[] = {
      {{V::Delivered, V::Problem}, S::Problem},
      {{V::Delivered, V::Delivered}, S::Delivered},
      {{V::Sent, V::ReadyForPickup, V::InTransit}, S::ReadyForPickup},
      {{V::Sent, V::InTransit}, S::InTransit},
      {{V::Sent, V::Delivered}, S::InTransit},
      {{V::Sent, V::Sent}, S::Sent},
  };
  for (const auto& c : cases) EXPECT_EQ(aggregate_shipment_status(c.votes), c.status);
}

class SeparateShipmentsSync : public SendParcelFixture {
 protected:
  SeparateShipmentsSync() {
    allegro_integration = server.add_integration(7, "allegro", "sklep");
    const auto allegro_store = store->add_account(7, allegro_integration, "allegro");
    allegro.set_token_check([this](std::string_view token) { return server.issued_integration_token(token); });
    allegro_url_.set("VESTRANO_ALLEGRO_API_URL", allegro.origin());
    auto c = db::get_pooled_connection(db_);
    allegro_row_ = db::testing::add_account(**c, 7, allegro_integration, "allegro", "sklep");
    // The program's store and the accounts table are one; here the ids must agree.
    EXPECT_EQ(allegro_store, allegro_row_);
    EXPECT_EQ(account, shipx_row_);
    EXPECT_EQ(erli_account, erli_row_);
    context.carriers = server::default_carrier_settings();
    context.carriers.shipx_api_url = shipx.origin();
    context.carriers.inpost_points_url = shipx.points_origin();
    context.carriers.erli_api_url = erli.origin();
    context.http = http::make_curl_client({});
  }
  SeparateShipmentsEnv env() { return {db_, &rt, ctx.get(), &context}; }
  Result<std::vector<records::ShippingSyncFailure>> sync(std::optional<std::int64_t> only = std::nullopt) {
    return run(run_separate_shipments_sync(env(), 7, only));
  }
  // A stored separate shipment of the account with one parcel per tracking number.
  std::int64_t stored(std::int64_t account_row, std::string external, std::vector<std::string> numbers,
                      std::string status = "sent") {
    exec("INSERT INTO shipments (owner_id, mode, account_id, external_id, carrier, service_name, recipient_name, "
         "recipient_city, status, cancellable, created_at) VALUES (7, 'carrier', " + std::to_string(account_row) +
         ", '" + external + "', 'inpost', 'Paczkomat', 'Anna', 'Gdańsk', '" + status +
         "', 1, '2026-12-10T10:00:00.000Z')");
    const auto id = count("SELECT max(id) FROM shipments");
    for (std::size_t i = 0; i < numbers.size(); ++i)
      exec("INSERT INTO shipment_parcels (shipment_id, position, tracking_number) VALUES (" + std::to_string(id) +
           ", " + std::to_string(i) + ", '" + numbers[i] + "')");
    return id;
  }
  std::string state(std::int64_t shipment) {
    return text("SELECT s.status || ' ' || s.cancellable || ' ' || coalesce(s.master_number, '-') || ' ' || "
                "group_concat(p.stage || ':' || p.tracking_number, ',') FROM shipments s "
                "JOIN shipment_parcels p ON p.shipment_id = s.id WHERE s.id = " + std::to_string(shipment) +
                " GROUP BY s.id");
  }
  std::string synced_at(std::int64_t account_row) {
    return text("SELECT coalesce(shipments_synced_at, '-') FROM accounts WHERE id = " + std::to_string(account_row));
  }
  static Json shipx_shipment(std::int64_t id, std::string status, std::string created, std::string number) {
    return {{"id", id},
            {"status", status},
            {"service", "inpost_courier_standard"},
            {"tracking_number", number},
            {"receiver", {{"first_name", "Jan"}, {"last_name", "Kowalski"}, {"address", {{"city", "Łódź"}}}}},
            {"parcels", Json::array({{{"id", 1}, {"tracking_number", number}}})},
            {"created_at", created}};
  }

  fakes::FakeShipxServer shipx;
  fakes::FakeErliServer erli;
  fakes::FakeAllegroServer allegro;
  ShippingContext context;
  std::int64_t allegro_integration = 0, allegro_row_ = 0;
  vestrano::testing::EnvOverride allegro_url_;
};

TEST_F(SeparateShipmentsSync, EveryPlatformsAnswersAreWrittenTogether) {
  // ShipX: a stored shipment out for delivery, a panel shipment of yesterday
  // and one older than the 30 days looked back on a first run.
  shipx.add_shipment(shipx_shipment(9100001, "out_for_delivery", "2026-12-01T09:00:00.000+01:00", "600000000000000000000001"));
  shipx.add_shipment(shipx_shipment(9100002, "collected_from_sender", format_rfc3339(now_utc() - std::chrono::hours(24)),
                                    "600000000000000000000002"));
  shipx.add_shipment(shipx_shipment(9100003, "delivered", "2020-01-01T09:00:00.000+01:00", "600000000000000000000003"));
  const auto shipx_stored = stored(shipx_row_, "9100001", {"600000000000000000000001"});
  // Erli: a delivered parcel whose stored number was still empty.
  const auto parcel = erli.add_parcel("ERLI-42", "delivered", "6ERLI0001");
  const auto erli_stored = stored(erli_row_, std::to_string(parcel), {""});
  // Allegro: a shipment whose waybill ends in an even digit is delivered in the fake's tracking.
  allegro.add_shipment({{"id", "a1b2c3"},
                        {"carrier", "inpost"},
                        {"packages", Json::array({{{"waybill", "AL000000002"}}})},
                        {"createdDate", "2026-12-10T10:00:00.000Z"}});
  const auto allegro_stored = stored(allegro_row_, "a1b2c3", {"AL000000002"});

  auto failures = sync();
  ASSERT_TRUE(failures) << failures.error().full_text();
  EXPECT_TRUE(failures->empty()) << (*failures)[0].account << ": " << (*failures)[0].message;

  EXPECT_EQ(state(shipx_stored), "in-transit 0 600000000000000000000001 in-transit:600000000000000000000001");
  EXPECT_EQ(state(erli_stored), "delivered 0 - delivered:6ERLI0001");
  EXPECT_EQ(state(allegro_stored), "delivered 0 - delivered:AL000000002");
  EXPECT_EQ(text("SELECT recipient_name || '/' || recipient_city || '/' || status || '/' || service_name "
                 "FROM shipments WHERE external_id = '9100002'"),
            "Jan Kowalski/Łódź/in-transit/inpost_courier_standard");
  EXPECT_EQ(count("SELECT count(*) FROM shipments WHERE external_id = '9100003'"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM shipments"), 4);
  for (auto row : {shipx_row_, erli_row_, allegro_row_}) EXPECT_NE(synced_at(row), "-");

  // A second run lists from the mark on and adds nothing twice.
  const auto mark = synced_at(shipx_row_);
  ASSERT_TRUE(sync());
  EXPECT_EQ(count("SELECT count(*) FROM shipments"), 4);
  for (const auto& r : shipx.requests())
    if (r.path().ends_with("/shipments") && r.method == "GET") {
      EXPECT_FALSE(r.query_param("created_at_gteq").empty());
    }
  EXPECT_GE(synced_at(shipx_row_), mark);
}

TEST_F(SeparateShipmentsSync, APanelShipmentCancelledAtTheCarrierArrivesCancelled) {
  const auto yesterday = format_rfc3339(now_utc() - std::chrono::hours(24));
  shipx.add_shipment(shipx_shipment(9100011, "cancelled", yesterday, "600000000000000000000011"));
  shipx.add_shipment(shipx_shipment(9100012, "created", yesterday, "600000000000000000000012"));
  auto failures = sync(shipx_row_);
  ASSERT_TRUE(failures && failures->empty());
  EXPECT_EQ(text("SELECT s.status || ' ' || s.cancellable || ' ' || p.stage FROM shipments s JOIN shipment_parcels p "
                 "ON p.shipment_id = s.id WHERE s.external_id = '9100011'"),
            "cancelled 0 created");
  EXPECT_EQ(text("SELECT status || ' ' || cancellable FROM shipments WHERE external_id = '9100012'"), "sent 1");
}

// A shipment made in ShipX's panel and not bought yet has no number: it is
// left for now, and the account's mark stays at its creation so that the sync
// after it is bought lists it again. One cancelled holds nothing; one made
// long ago holds the mark no further back than the first sync's window.
TEST_F(SeparateShipmentsSync, APanelShipmentNotBoughtYetIsTakenOnceItHasItsNumber) {
  const auto unbought = [](Json shipment) {
    shipment.erase("tracking_number");
    shipment["parcels"][0].erase("tracking_number");
    return shipment;
  };
  const auto created = format_rfc3339(now_utc() - std::chrono::hours(1));
  const auto created_at = parse_rfc3339(created);
  ASSERT_TRUE(created_at);
  shipx.add_shipment(unbought(shipx_shipment(9100031, "created", created, "600000000000000000000031")));
  shipx.add_shipment(unbought(shipx_shipment(9100032, "cancelled", format_rfc3339(now_utc() - std::chrono::hours(2)),
                                             "600000000000000000000032")));
  auto failures = sync(shipx_row_);
  ASSERT_TRUE(failures && failures->empty());
  EXPECT_EQ(count("SELECT count(*) FROM shipments"), 0);
  EXPECT_EQ(synced_at(shipx_row_), format_db_time(*created_at));

  // Bought: its numbers come, and the next sync takes it; nothing holds the mark then.
  shipx.add_shipment(shipx_shipment(9100031, "created", created, "600000000000000000000031"));
  const auto before = format_db_time(now_utc());
  failures = sync(shipx_row_);
  ASSERT_TRUE(failures && failures->empty());
  EXPECT_EQ(text("SELECT status || ' ' || master_number FROM shipments WHERE external_id = '9100031'"),
            "sent 600000000000000000000031");
  EXPECT_GE(synced_at(shipx_row_), before);

  // Made 40 days ago and never bought: the mark goes back 30 days, no further.
  exec("UPDATE accounts SET shipments_synced_at = '" + format_db_time(now_utc() - std::chrono::days(60)) +
       "' WHERE id = " + std::to_string(shipx_row_));
  shipx.add_shipment(unbought(shipx_shipment(9100033, "created", format_rfc3339(now_utc() - std::chrono::days(40)),
                                             "600000000000000000000033")));
  const auto floor_before = format_db_time(now_utc() - std::chrono::days(30));
  failures = sync(shipx_row_);
  ASSERT_TRUE(failures && failures->empty());
  const auto floor_after = format_db_time(now_utc() - std::chrono::days(30));
  EXPECT_GE(synced_at(shipx_row_), floor_before);
  EXPECT_LE(synced_at(shipx_row_), floor_after);
}

// This program's sends carry their journal key in `external_customer_id`.
// One whose journal row is not done (pending or received) is the journal's
// to store, with its order: the sync leaves it and holds the account's mark
// at its creation, as for a shipment not bought yet. A panel shipment without
// a key is taken as before, and a send the journal settled adds nothing new.
TEST_F(SeparateShipmentsSync, ASendOfThisProgramNotSettledYetIsLeftToTheJournal) {
  const auto created = format_rfc3339(now_utc() - std::chrono::hours(1));
  const auto created_at = parse_rfc3339(created);
  ASSERT_TRUE(created_at);
  const auto keyed = [](Json shipment, std::string key) {
    shipment["external_customer_id"] = std::move(key);
    return shipment;
  };
  const auto earlier = format_rfc3339(now_utc() - std::chrono::hours(3));
  shipx.add_shipment(keyed(shipx_shipment(9100041, "confirmed", created, "600000000000000000000041"), "key-pending"));
  shipx.add_shipment(keyed(shipx_shipment(9100042, "confirmed", earlier, "600000000000000000000042"), "key-received"));
  shipx.add_shipment(keyed(shipx_shipment(9100043, "confirmed", earlier, "600000000000000000000043"), "key-done"));
  shipx.add_shipment(shipx_shipment(9100044, "confirmed", earlier, "600000000000000000000044"));
  // The rows: one waiting for ShipX's answer, one accepted and not stored
  // yet, and one done whose shipment the send stored for order 42.
  const auto journal = [&](std::string operation, std::optional<int> order, std::string state, std::string key) {
    exec(fmt::format("INSERT INTO shipment_send_operations (owner_id, operation_id, order_id, state, result_json, "
                     "carrier_key, account_id) VALUES (7, '{}', {}, '{}', {}, '{}', {})",
                     operation, order ? std::to_string(*order) : "NULL", state,
                     state == "pending" ? "NULL" : R"('{"status":"success"}')", key, shipx_row_));
  };
  journal("pending", 42, "pending", "key-pending");
  journal("received", std::nullopt, "received", "key-received");
  journal("done", 42, "done", "key-done");
  exec("INSERT INTO shipments (owner_id, order_id, mode, account_id, external_id, carrier, service_name) VALUES (7, 42, "
       "'carrier', " + std::to_string(shipx_row_) + ", '9100043', 'inpost', 'Paczkomat InPost')");
  exec("INSERT INTO shipment_parcels (shipment_id, position, tracking_number) VALUES ((SELECT max(id) FROM shipments), "
       "0, '600000000000000000000043')");

  auto failures = sync(shipx_row_);
  ASSERT_TRUE(failures && failures->empty());
  EXPECT_EQ(text("SELECT group_concat(external_id || ':' || coalesce(order_id, '-'), ' ') FROM "
                 "(SELECT external_id, order_id FROM shipments ORDER BY external_id)"),
            "9100043:42 9100044:-");
  // The earliest creation of the two left: the next sync lists them again.
  EXPECT_EQ(synced_at(shipx_row_), format_db_time(*parse_rfc3339(earlier)));

  // Both settled: their sends stored them, one for order 42 and one without
  // an order, and nothing holds the mark any more.
  exec("UPDATE shipment_send_operations SET state = 'done', result_json = '{\"status\":\"success\"}'");
  exec("INSERT INTO shipments (owner_id, order_id, mode, account_id, external_id, carrier, service_name, "
       "recipient_name, recipient_city) VALUES (7, 42, 'carrier', " + std::to_string(shipx_row_) +
       ", '9100041', 'inpost', 'Paczkomat InPost', NULL, NULL), (7, NULL, 'carrier', " + std::to_string(shipx_row_) +
       ", '9100042', 'inpost', 'Paczkomat InPost', 'Jan Kowalski', 'Łódź')");
  const auto before = format_db_time(now_utc());
  failures = sync(shipx_row_);
  ASSERT_TRUE(failures && failures->empty());
  EXPECT_EQ(count("SELECT count(*) FROM shipments WHERE external_id = '9100041' AND order_id = 42"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM shipments WHERE external_id = '9100042' AND order_id IS NULL"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM shipments"), 4);
  EXPECT_EQ(count("SELECT count(*) FROM shipment_parcels"), 2);
  EXPECT_GE(synced_at(shipx_row_), before);
}

TEST_F(SeparateShipmentsSync, APanelShipmentTakesTheReceiversNameAndTheCarriersServiceWhenUnnamed) {
  const auto yesterday = format_rfc3339(now_utc() - std::chrono::hours(24));
  struct Case {
    std::int64_t id;
    Json receiver;
    bool has_service;
    std::string expected;
  };
  const Case cases[] = {
      {9100021, {{"name", "Kwiaciarnia Róża"}, {"company_name", "Róża sp. z o.o."}, {"first_name", "Jan"}, {"last_name", "Nowak"}},
       true, "Kwiaciarnia Róża/inpost_courier_standard"},
      {9100022, {{"first_name", "Ewa"}, {"last_name", "Lis"}}, false, "Ewa Lis/InPost"},
      {9100023, {{"company_name", "Róża sp. z o.o."}, {"last_name", "Lis"}}, false, " Lis/InPost"},
  };
  for (const auto& c : cases) {
    auto listed = shipx_shipment(c.id, "created", yesterday, fmt::format("6000000000000000000{}", c.id));
    listed["receiver"] = c.receiver;
    if (!c.has_service) listed.erase("service");
    shipx.add_shipment(listed);
  }
  auto failures = sync(shipx_row_);
  ASSERT_TRUE(failures && failures->empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(text("SELECT recipient_name || '/' || service_name FROM shipments WHERE external_id = '" +
                   std::to_string(c.id) + "'"),
              c.expected);
  }
}

TEST_F(SeparateShipmentsSync, AFailedAccountKeepsItsStateWhileTheOthersAreWritten) {
  shipx.set_organization_count(2);
  const auto parcel = erli.add_parcel("ERLI-42", "sent", "");
  const auto erli_stored = stored(erli_row_, std::to_string(parcel), {"6ERLI0009"});
  // An Allegro shipment that Allegro no longer knows.
  stored(allegro_row_, "zniknela", {"AL1"});

  Result<std::vector<records::ShippingSyncFailure>> failures;
  const auto printed = captured_stderr([&] { failures = sync(); });
  ASSERT_TRUE(failures) << failures.error().full_text();
  ASSERT_EQ(failures->size(), 2u);
  // Sorted by label: "Allegro (sklep)" before "InPost ShipX (nadania)".
  EXPECT_EQ((*failures)[0].account, "Allegro (sklep)");
  EXPECT_EQ((*failures)[1], (records::ShippingSyncFailure{"InPost ShipX (nadania)", "err_shipx_organization"}));
  EXPECT_NE(printed.find("[separate-shipments] sync InPost ShipX (nadania)"), std::string::npos);
  EXPECT_NE(printed.find("[separate-shipments] allegro zniknela"), std::string::npos);

  EXPECT_EQ(state(erli_stored), "in-transit 0 - sent:6ERLI0009");
  EXPECT_NE(synced_at(erli_row_), "-");
  EXPECT_EQ(synced_at(shipx_row_), "-");
  EXPECT_EQ(synced_at(allegro_row_), "-");
}

// ShipX's listing by page number takes each shipment once, and a full page
// of shipments read before fails the account: a peer answering every page
// with the same hundred, its count far ahead, was asked up to that count,
// and a shipment on two pages (the list shifted while it was read) was
// written twice.
TEST_F(SeparateShipmentsSync, TheShipxListingTakesEachShipmentOnceAndFailsAtAFullPageReadBefore) {
  const auto created = format_rfc3339(now_utc() - std::chrono::hours(1));
  auto page = [&](int first, int last, int total) {
    Json items = Json::array();
    for (int id = first; id <= last; ++id)
      items.push_back(shipx_shipment(9200000 + id, "created", created, fmt::format("{:024}", 610000000 + id)));
    return Json{{"count", total}, {"per_page", 100}, {"items", items}}.dump();
  };
  const std::string path = "GET /v1/organizations/" + std::to_string(fakes::FakeShipxServer::kOrganizationId) +
                           "/shipments";

  // The same full page for every page number.
  int before = shipx.count(path);
  shipx.fail_every(path, fakes::FakeResponse::json(200, page(1, 100, 100000)));
  Result<std::vector<records::ShippingSyncFailure>> failures;
  const auto printed = captured_stderr([&] { failures = sync(shipx_row_); });
  shipx.fail_every(path, std::nullopt);
  ASSERT_TRUE(failures) << failures.error().full_text();
  ASSERT_EQ(failures->size(), 1u);
  EXPECT_EQ((*failures)[0], (records::ShippingSyncFailure{"InPost ShipX (nadania)", std::string(err::server_generic)}));
  EXPECT_NE(printed.find("[inpost_shipx] v1/shipments: strona 2 przynosi tylko pozycje już odczytane — nie czytano "
                         "dalej"),
            std::string::npos)
      << printed;
  EXPECT_EQ(shipx.count(path) - before, 2);
  EXPECT_EQ(count("SELECT count(*) FROM shipments"), 0);
  EXPECT_EQ(synced_at(shipx_row_), "-");

  // The second page begins with the last five of the first: 145 shipments, each once.
  before = shipx.count(path);
  shipx.script(path, {fakes::FakeResponse::json(200, page(1, 100, 150)), fakes::FakeResponse::json(200, page(96, 145, 150))});
  failures = sync(shipx_row_);
  ASSERT_TRUE(failures && failures->empty());
  EXPECT_EQ(shipx.count(path) - before, 2);
  EXPECT_EQ(count("SELECT count(*) FROM shipments"), 145);
  EXPECT_EQ(count("SELECT count(DISTINCT external_id) FROM shipments"), 145);
}

TEST_F(SeparateShipmentsSync, AccountFilterAndAccountsWithoutOpenShipments) {
  // Allegro and Erli without open shipments are not asked; ShipX always is.
  auto failures = sync(erli_row_);
  ASSERT_TRUE(failures && failures->empty());
  EXPECT_EQ(shipx.listing_requests(), 0);
  EXPECT_EQ(synced_at(erli_row_), "-");

  failures = sync(12345);
  ASSERT_TRUE(failures && failures->empty());

  failures = sync();
  ASSERT_TRUE(failures && failures->empty());
  EXPECT_EQ(shipx.listing_requests(), 1);
  EXPECT_NE(synced_at(shipx_row_), "-");
  EXPECT_EQ(synced_at(erli_row_), "-");
  EXPECT_EQ(synced_at(allegro_row_), "-");
}

TEST_F(SeparateShipmentsSync, ErliAnswerForAnotherParcelFailsTheAccount) {
  erli.add_parcel("ERLI-42", "sent", "6E1");
  const auto erli_stored = stored(erli_row_, "not-a-parcel", {"6E1"});
  Result<std::vector<records::ShippingSyncFailure>> failures;
  const auto printed = captured_stderr([&] { failures = sync(erli_row_); });
  ASSERT_TRUE(failures);
  EXPECT_EQ(*failures, (std::vector<records::ShippingSyncFailure>{{"ERLI (butik)", "err_server_generic"}}));
  EXPECT_NE(printed.find("[separate-shipments] ERLI zwróciło inną paczkę"), std::string::npos);
  EXPECT_EQ(state(erli_stored), "sent 1 - created:6E1");
}

// A cancel whose answer did not show it done (lost after the carrier did it,
// a 5xx, a body that did not read, a reply of unknown meaning) is settled by
// asking the carrier, never by sending it again: the press is answered by
// what the carrier shows, and a press after it asks first and sends nothing
// more when the shipment is cancelled already.
class CancelsOnMarketplaces : public SeparateShipmentsSync {
 protected:
  CancelsOnMarketplaces() {
    context.carriers.erli_api_url = erli_proxy.origin();
    allegro_url_.set("VESTRANO_ALLEGRO_API_URL", allegro_proxy.origin());
  }
  std::string cancel(platforms::MarketplacePlatform platform, std::int64_t account_row, const std::string& id,
                     CancelOptions options = {}) {
    auto outcome = run(cancel_separate_shipment_on_platform(env(), platform, account_row, id, options));
    if (!outcome) return outcome.error().text();
    if (const auto* rejected = std::get_if<CancelRejected>(&*outcome)) return "rejected: " + rejected->message;
    return "success";
  }

  fakes::DroppingProxy erli_proxy{erli.origin()};
  fakes::DroppingProxy allegro_proxy{allegro.origin()};
};

TEST_F(CancelsOnMarketplaces, AnErliDeleteThatDidNotComeBackAsDoneIsSettledByReadingTheParcel) {
  // The parcel as the fake serves it before it is cancelled.
  const auto ready = [](int parcel, const std::string& number) {
    return Json{{"id", parcel}, {"orderId", ""}, {"status", "readyToSend"}, {"shipping", {{"typeId", ""}}},
                {"trackingNumber", number}}
        .dump();
  };
  const std::string not_found = err::format_code_with_detail(err::platform_not_found, {{"platform", "Erli"}});
  struct Case {
    const char* name;
    std::function<void(const std::string& deleting, const std::string& reading, int parcel, const std::string& number)>
        arrange;
    std::string first;   // the first press's answer
    int deletes_after;   // DELETEs Erli got by then
    std::string second;  // the second press's answer
    int deletes_at_end;
    const char* status_at_end;
  };
  const Case cases[] = {
      {"the answer lost after Erli cancelled it",
       [&](const std::string& deleting, const std::string&, int, const std::string&) {
         erli_proxy.drop_next_answer(deleting);
       },
       "success", 1, "success", 1, "canceled"},
      {"the answer lost and the reading after it failing",
       [&](const std::string& deleting, const std::string& reading, int parcel, const std::string& number) {
         erli_proxy.drop_next_answer(deleting);
         // The read before the DELETE answers; the one after it fails, and
         // so do the send loop's two repeats of that read.
         const auto failing = fakes::CarrierFake::status(503);
         erli.script(reading, {fakes::CarrierFake::status(200, ready(parcel, number)), failing, failing, failing});
       },
       "err_shipment_cancel_unconfirmed", 1, "success", 1, "canceled"},
      {"a 503 of a DELETE that did nothing",
       [&](const std::string& deleting, const std::string&, int, const std::string&) {
         erli.script(deleting, {fakes::CarrierFake::status(503)});
       },
       "err_server_unavailable", 1, "success", 2, "canceled"},
      {"a 2xx whose body does not read",
       [&](const std::string& deleting, const std::string&, int, const std::string&) {
         erli.script(deleting, {fakes::CarrierFake::malformed_json()});
       },
       "err_shipment_cancel_unconfirmed", 1, "success", 2, "canceled"},
      {"a 404 of a parcel Erli still shows as it was",
       [&](const std::string& deleting, const std::string&, int, const std::string&) {
         erli.script(deleting, {fakes::CarrierFake::status(404, R"({"message":"not found"})")});
       },
       not_found, 1, "success", 2, "canceled"},
      {"a refusal of a parcel already on its way",
       [&](const std::string&, const std::string&, int parcel, const std::string&) {
         erli.set_parcel_status(parcel, "sent");
       },
       "Erli: Paczki nie można już anulować", 1, "Erli: Paczki nie można już anulować", 2, "sent"},
  };
  int made = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string number = "6ERLI00000" + std::to_string(++made);
    const int parcel = erli.add_parcel("", "readyToSend", number, "");
    const std::string path = "/svc/shop-api/shipping/parcels/" + std::to_string(parcel);
    const std::string deleting = "DELETE " + path, reading = "GET " + path;
    c.arrange(deleting, reading, parcel, number);
    EXPECT_EQ(cancel(platforms::MarketplacePlatform::Erli, erli_row_, std::to_string(parcel)), c.first);
    EXPECT_EQ(erli.count(deleting), c.deletes_after);
    EXPECT_EQ(cancel(platforms::MarketplacePlatform::Erli, erli_row_, std::to_string(parcel)), c.second);
    EXPECT_EQ(erli.count(deleting), c.deletes_at_end);
    EXPECT_EQ(erli.parcel_status(parcel), c.status_at_end);
  }
}

TEST_F(CancelsOnMarketplaces, AnAllegroCancelCommandWhoseAnswerDidNotComeIsSettledByItsStatus) {
  const std::string posting = "POST /shipment-management/shipments/cancel-commands";
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string first;  // the first press's answer
    int posts_after;    // cancel commands Allegro got by then
    std::string second;
    int posts_at_end;
  };
  const Case cases[] = {
      {"the answer lost after Allegro took the command", [&] { allegro_proxy.drop_next_answer(posting); }, "success", 1,
       "success", 1},
      // Allegro does not know the command (404 of its status) after a 503:
      // it may still arrive, so the cancel is not confirmed; the next press
      // finds the shipment not cancelled and Allegro still without the
      // command, and sends another.
      {"a 503 of a command Allegro never took",
       [&] { allegro.script(posting, {fakes::FakeResponse::json(503, "{}")}); }, "err_shipment_cancel_unconfirmed", 1,
       "success", 2},
      // The gateway gave up while the command went on: Allegro takes it after
      // the first look found nothing, and the shipment is cancelled by it.
      {"a command arriving after the gateway gave up", [&] { allegro.land_next_command_late(1); },
       "err_shipment_cancel_unconfirmed", 1, "success", 1},
  };
  int made = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "cancel-" + std::to_string(++made);
    allegro.add_shipment({{"id", id}, {"packages", Json::array({{{"waybill", "W" + std::to_string(made)}}})}});
    const auto posts = allegro.count(posting);
    c.arrange();
    EXPECT_EQ(cancel(platforms::MarketplacePlatform::Allegro, allegro_row_, id), c.first);
    EXPECT_EQ(allegro.count(posting) - posts, c.posts_after);
    EXPECT_EQ(cancel(platforms::MarketplacePlatform::Allegro, allegro_row_, id), c.second);
    EXPECT_EQ(allegro.count(posting) - posts, c.posts_at_end);
  }
}

// An Allegro cancel command runs at Allegro in its own time, and the
// shipment shows it cancelled only once it has. The command is kept before
// it goes; a press after one whose end the program did not see (its answer
// lost, the program stopped while it ran) asks Allegro about the kept
// command and sends another only where Allegro never got it or refused it.
TEST_F(CancelsOnMarketplaces, AnAllegroCancelCommandKeptUnsettledIsAskedAboutByTheNextPress) {
  const std::string posting = "POST /shipment-management/shipments/cancel-commands";
  // No pause for the command's Retry-After: each press asks its status once.
  const CancelOptions one_look{std::chrono::seconds(0)};
  const auto kept = [&](const std::string& id) {
    return text("SELECT coalesce(group_concat(command_id), '-') FROM shipment_cancel_commands WHERE account_id = " +
                std::to_string(allegro_row_) + " AND external_id = '" + id + "'");
  };
  struct Case {
    const char* name;
    int polls;  // the first command's looks in progress before it ends
    std::function<void(const std::string& id)> arrange;
    std::vector<std::string> presses;  // each press's answer, the last one settling it
    int posts;                         // cancel commands Allegro got in all
  };
  const std::string unconfirmed(err::shipment_cancel_unconfirmed);
  const Case cases[] = {
      {"the program stopped while the command ran", 2, [](const std::string&) {},
       {unconfirmed, unconfirmed, "success"}, 1},
      {"the command was kept and never left", 0,
       [&](const std::string& id) {
         exec("INSERT INTO shipment_cancel_commands (owner_id, account_id, external_id, command_id) VALUES (7, " +
              std::to_string(allegro_row_) + ", '" + id + "', 'never-sent')");
       },
       {"success"}, 1},
      {"the command ran to Allegro's refusal", 1,
       [&](const std::string&) { allegro.fail_next_cancel_command("Przesyłka jest już w drodze"); },
       {unconfirmed, "rejected: Allegro: Przesyłka jest już w drodze", "success"}, 2},
  };
  int made = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "kept-" + std::to_string(++made);
    allegro.add_shipment({{"id", id}, {"packages", Json::array({{{"waybill", "K" + std::to_string(made)}}})}});
    allegro.set_command_polls_in_progress(c.polls);
    c.arrange(id);
    const auto posts = allegro.count(posting);
    for (std::size_t k = 0; k < c.presses.size(); ++k) {
      SCOPED_TRACE("press " + std::to_string(k + 1));
      EXPECT_EQ(cancel(platforms::MarketplacePlatform::Allegro, allegro_row_, id, one_look), c.presses[k]);
      // Kept while its end is unknown, forgotten once it is known.
      EXPECT_EQ(kept(id) == "-", c.presses[k] != unconfirmed);
      // A command sent from here on ends at its first look.
      allegro.set_command_polls_in_progress(0);
    }
    EXPECT_EQ(allegro.count(posting) - posts, c.posts);
    // A press after the end sends nothing more.
    EXPECT_EQ(cancel(platforms::MarketplacePlatform::Allegro, allegro_row_, id, one_look), "success");
    EXPECT_EQ(allegro.count(posting) - posts, c.posts);
  }
}

// A cancel killed while Allegro held the answer to its command, in a process
// of its own: the command kept before it left is asked about by the next
// press, here, and Allegro gets one command in all.
TEST_F(SeparateShipmentsSync, AnAllegroCancelKilledAfterItsCommandLeftIsAskedAboutNotSentAgain) {
  // The child signs in at a vendor server of its own: its tokens pass here.
  allegro.set_token_check([](std::string_view token) { return !token.empty(); });
  const std::string posting = "POST /shipment-management/shipments/cancel-commands";
  allegro.add_shipment({{"id", "killed-1"}, {"packages", Json::array({{{"waybill", "KL1"}}})}});
  const auto hold = allegro.hold_next_reply(posting);
  ASSERT_TRUE(vestrano::testing::run_killed_child(
      {VESTRANO_CANCEL_CRASH_CHILD, dir_.file("vestrano.sqlite3"), std::to_string(allegro_row_), "killed-1"}, hold));
  EXPECT_EQ(allegro.count(posting), 1);
  EXPECT_EQ(count("SELECT count(*) FROM shipment_cancel_commands"), 1);

  auto outcome = run(cancel_separate_shipment_on_platform(env(), platforms::MarketplacePlatform::Allegro,
                                                          allegro_row_, "killed-1"));
  ASSERT_TRUE(outcome) << outcome.error().full_text();
  EXPECT_TRUE(std::holds_alternative<std::monostate>(*outcome));
  EXPECT_EQ(allegro.count(posting), 1);
  EXPECT_EQ(count("SELECT count(*) FROM shipment_cancel_commands"), 0);
}

// A kept command's shipment the sync stores as cancelled (Allegro ran it, or
// the seller cancelled it in Allegro's own panel) ends the kept command.
TEST_F(CancelsOnMarketplaces, AKeptCancelCommandEndsWhenItsShipmentIsStoredCancelled) {
  allegro.add_shipment({{"id", "panel-1"},
                        {"canceledDate", "2026-12-11T08:00:00.000Z"},
                        {"packages", Json::array({{{"waybill", "P1"}}})}});
  const auto shipment = stored(allegro_row_, "panel-1", {"P1"});
  exec("INSERT INTO shipment_cancel_commands (owner_id, account_id, external_id, command_id) VALUES (7, " +
       std::to_string(allegro_row_) + ", 'panel-1', 'c-1')");
  auto failures = sync(allegro_row_);
  ASSERT_TRUE(failures) << failures.error().full_text();
  EXPECT_TRUE(failures->empty());
  EXPECT_EQ(text("SELECT status FROM shipments WHERE id = " + std::to_string(shipment)), "cancelled");
  EXPECT_EQ(count("SELECT count(*) FROM shipment_cancel_commands"), 0);
}

}  // namespace
}  // namespace vestrano::shipping::testing
