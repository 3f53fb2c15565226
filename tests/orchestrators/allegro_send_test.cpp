// The Allegro shipment-management send: the rules that build the create
// command, the carrier code of a shipment, and whole sends through the
// journal against the fake Allegro API.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "fakes/allegro_server.hpp"
#include "orchestrators/shipping/allegro_pickup.hpp"
#include "orchestrators/shipping/allegro_send.hpp"
#include "orchestrators/shipping/pickups.hpp"
#include "orchestrators/shipping/send_recovery.hpp"
#include "orchestrators/shipping/separate_shipment_cancel.hpp"
#include "orchestrators/shipping/shipping_context.hpp"
#include "send_parcel_support.hpp"

namespace vestrano::shipping::testing {
namespace {

using Json = nlohmann::json;
using vestrano::testing::captured_stderr;
namespace pa = platforms;

records::SendParcelCarrierParams allegro_params(const Json& patch = Json::object()) {
  auto base = Json::parse(kLockerSend);
  base["channel"] = {{"platform", "allegro"}, {"account", "sklep"}};
  base.merge_patch(patch);
  return read_send(base.dump());
}

Json command_input(const records::SendParcelCarrierParams& params) {
  auto command = build_allegro_shipment_create_command(params, build_allegro_sender_address(*params.sender), std::nullopt);
  EXPECT_TRUE(command) << (command ? "" : command.error().text());
  return command ? Json::parse(json::write_text(*command))["input"] : Json();
}

TEST(AllegroShipmentRequest, AddressesPackagesAndExtrasFollowTheArguments) {
  auto input = command_input(allegro_params(
      {{"recipient", {{"company", "   "}, {"postalCode", nullptr}, {"country", " de "}}},
       {"destination", {{"kind", "point"}, {"pointId", " WAW01M "}}},
       {"origin", {{"kind", "point"}, {"pointId", "GDA02A"}}},
       {"notes", {{"contents", " Kubki "}, {"labelText", " Ostrożnie "}}},
       {"extras", Json::array({{{"id", "cod"}, {"values", {{"amount", "12,5"}}}},
                               {{"id", "insurance"}, {"values", {{"amount", true}}}},
                               {{"id", "sms"}, {"values", {{"amount", "1"}}}}})}}));  // checked, not sent
  EXPECT_FALSE(input["receiver"].contains("company"));
  EXPECT_EQ(input["receiver"]["postalCode"], "");
  EXPECT_EQ(input["receiver"]["countryCode"], "DE");
  EXPECT_EQ(input["receiver"]["point"], "WAW01M");
  EXPECT_EQ(input["sender"]["point"], "GDA02A");
  EXPECT_EQ(input["sender"]["phone"], "+48600100200");
  EXPECT_EQ(input["referenceNumber"], "Kubki");
  EXPECT_EQ(input["cashOnDelivery"], Json({{"amount", "12.50"}, {"currency", "PLN"}}));
  EXPECT_FALSE(input.contains("insurance"));
  EXPECT_FALSE(input.contains("additionalServices"));
  EXPECT_EQ(input["labelFormat"], "PDF");
  EXPECT_EQ(input["packages"][0],
            Json::parse(R"({"type":"PACKAGE","length":{"value":64.0,"unit":"CENTIMETER"},
              "width":{"value":38.0,"unit":"CENTIMETER"},"height":{"value":19.0,"unit":"CENTIMETER"},
              "weight":{"value":1.5,"unit":"KILOGRAMS"},"textOnLabel":"Ostrożnie"})"));

  // A door destination: its own address, no point; a second, non-standard parcel.
  Json parcels = Json::parse(kLockerSend)["parcels"];
  parcels.push_back(parcels[0]);
  parcels[1]["nonStandard"] = true;
  parcels[1]["template"] = nullptr;
  parcels[1]["type"] = "envelope";
  input = command_input(allegro_params(
      {{"destination", {{"kind", "door"}, {"address", {{"street", "Leśna 1"}, {"city", "Opole"}, {"country", "pl"}}}}},
       {"parcels", parcels}}));
  EXPECT_EQ(input["receiver"]["street"], "Leśna 1");
  EXPECT_EQ(input["receiver"]["countryCode"], "PL");
  EXPECT_FALSE(input["receiver"].contains("point"));
  EXPECT_EQ(input["additionalServices"], Json::array({"ADDITIONAL_HANDLING"}));
  EXPECT_EQ(input["packages"][1]["type"], "DOX");
  EXPECT_EQ(input["packages"][1]["length"]["value"], 40.0);
}

TEST(AllegroShipmentRequest, RefusalsNameTheFirstProblem) {
  struct Case {
    std::string name;
    Json patch;
    std::string error;
  };
  Json lower_template = Json::parse(kLockerSend)["parcels"];
  lower_template[0]["template"] = "b";
  Json bad_weight = Json::parse(kLockerSend)["parcels"];
  bad_weight[0]["weight"] = "zero";
  const Case cases[] = {
      {"no parcels", {{"parcels", Json::array()}, {"extras", Json::array({{{"id", "cod"}, {"values", {{"amount", "x"}}}}})}},
       "err_shipment_parcel_required"},
      {"lower-case template", {{"parcels", lower_template}}, R"(err_parcel_template_unknown:{"template":"b"})"},
      {"weight", {{"parcels", bad_weight}}, "err_parcel_weight_required"},
      {"cod of letters", {{"extras", Json::array({{{"id", "cod"}, {"values", {{"amount", " abc "}}}}})}},
       R"(err_shipment_extra_amount_invalid:{"amount":"abc"})"},
      {"sms of letters", {{"extras", Json::array({{{"id", "sms"}, {"values", {{"amount", "dwa"}}}}})}},
       R"(err_shipment_extra_amount_invalid:{"amount":"dwa"})"},
      {"cod below zero", {{"extras", Json::array({{{"id", "cod"}, {"values", {{"amount", "-10"}}}}})}},
       R"(err_shipment_extra_amount_invalid:{"amount":"-10"})"},
      {"insurance below zero after a good cod",
       {{"extras", Json::array({{{"id", "cod"}, {"values", {{"amount", "10"}}}},
                                {{"id", "insurance"}, {"values", {{"amount", " -0,01 "}}}}})}},
       R"(err_shipment_extra_amount_invalid:{"amount":"-0.01"})"},
      {"saturday after a good cod",
       {{"extras", Json::array({{{"id", "cod"}, {"values", {{"amount", "10"}}}},
                                {{"id", "saturday"}, {"values", {{"amount", "1,2,3"}}}}})}},
       R"(err_shipment_extra_amount_invalid:{"amount":"1.2.3"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto params = allegro_params(c.patch);
    auto built = build_allegro_shipment_create_command(params, {}, std::nullopt);
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().text(), c.error);
  }
  // An other extra whose amount reads is checked and sends nothing.
  auto sms = allegro_params({{"extras", Json::array({{{"id", "sms"}, {"values", {{"amount", "2,50"}}}}})}});
  auto with_sms = build_allegro_shipment_create_command(sms, {}, std::nullopt);
  ASSERT_TRUE(with_sms) << with_sms.error().full_text();
  EXPECT_FALSE(with_sms->input.cashOnDelivery);
  EXPECT_FALSE(with_sms->input.insurance);
  // Zero is the lowest amount taken.
  auto zero = allegro_params({{"extras", Json::array({{{"id", "insurance"}, {"values", {{"amount", "0"}}}}})}});
  auto with_zero = build_allegro_shipment_create_command(zero, {}, std::nullopt);
  ASSERT_TRUE(with_zero) << with_zero.error().full_text();
  ASSERT_TRUE(with_zero->input.insurance);
  EXPECT_EQ(with_zero->input.insurance->amount, "0.00");
  auto params = allegro_params();
  EXPECT_NE(build_allegro_shipment_create_command(params, {}, "c")->commandId,
            build_allegro_shipment_create_command(params, {}, "c")->commandId);
}

TEST(AllegroShipmentRequest, ACommandErrorBecomesTheSellersMessage) {
  auto error = [](std::optional<std::string> user, std::optional<std::string> message) {
    pa::AllegroError400 e;
    if (user) e.userMessage = *user;
    if (message) e.message = *message;
    return e;
  };
  EXPECT_EQ(allegro_shipment_rejection_message({error(" ", "m"), error(std::nullopt, " ")}), "err_allegro_shipment_rejected");
  EXPECT_EQ(allegro_shipment_rejection_message({error("A", std::nullopt), error(std::nullopt, "B")}), "Allegro: A; B");
}

TEST(AllegroShipmentRequest, TheCarrierIsTheFirstWholeKeyword) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"DPD_PICKUP", "dpd"}, {"DHL_PARCEL", "dhl"},         {"inposting", std::nullopt},
      {"Allegro Paczkomaty InPost", "inpost"}, {"Pocztex Kurier 48", "poczta-polska"}, {"Allegro One Box", std::nullopt},
  };
  for (const auto& [text, code] : cases) EXPECT_EQ(detect_allegro_carrier_code(text), code) << text;
  pa::AllegroShipmentDto shipment;
  shipment.transport = std::vector<std::string>{"ALLEGRO_COURIER", "DPD_PICKUP"};
  shipment.carrier = "DHL_PARCEL";
  pa::AllegroPackageDto a, b;
  a.waybill = "W1";
  shipment.packages = std::vector<pa::AllegroPackageDto>{a, b, b};
  auto outcome = build_allegro_sent_shipment(shipment, {}, std::string("%PDF-"));
  EXPECT_EQ(outcome.carrier, "dpd");
  EXPECT_EQ(outcome.service_name, "Wysyłam z Allegro");
  ASSERT_EQ(outcome.parcels.size(), 3u);
  EXPECT_TRUE(outcome.parcels[0].label);
  EXPECT_FALSE(outcome.parcels[1].label);
  EXPECT_EQ(outcome.parcels[2].tracking_number, "");
}

TEST(AllegroPickupSlots, OnlyTimesProposedForEveryChosenShipmentRemainInOrder) {
  auto proposals = [](std::string id, std::vector<std::tuple<std::string, std::string, std::string>> times) {
    pa::AllegroPickupDateProposalsDto p;
    p.shipmentId = id;
    std::vector<pa::AllegroPickupTimeDto> list;
    for (auto& [date, from, to] : times) {
      pa::AllegroPickupTimeDto t;
      t.date = date;
      if (!from.empty()) t.minTime = from;
      if (!to.empty()) t.maxTime = to;
      list.push_back(t);
    }
    p.pickupTimes = list;
    pa::AllegroPickupProposalsResponseDto reply;
    reply.proposals = std::vector<pa::AllegroPickupDateProposalsDto>{p};
    return reply;
  };
  // Two replies (one per request) are merged before the intersection.
  const std::vector<pa::AllegroPickupProposalsResponseDto> replies = {
      proposals("S1", {{"2025-01-02", "10:00", "14:00"}, {"2025-01-03", "10:00", "14:00"}, {"2025-01-03", "", ""}}),
      proposals("S2", {{"2025-01-03", "10:00", "14:00"}, {"2025-01-03", "", ""}}),
      proposals("S9", {{"2025-01-02", "10:00", "14:00"}})};
  auto slots = common_allegro_pickup_slots({"S2", "S1", "S2"}, replies);
  ASSERT_EQ(slots.size(), 2u);
  EXPECT_EQ(slots[0].id, "2025-01-03||");
  EXPECT_EQ(slots[1].id, "2025-01-03|10:00|14:00");
  EXPECT_EQ(json::write_text(slots[1]),
            R"({"id":"2025-01-03|10:00|14:00","date":"2025-01-03","from":"10:00","to":"14:00",)"
            R"("fee":{"kind":"contract"},"noExactDate":false})");
  EXPECT_TRUE(common_allegro_pickup_slots({"S1", "S3"}, replies).empty());
  EXPECT_TRUE(common_allegro_pickup_slots({}, replies).empty());
  EXPECT_EQ(allegro_pickup_carrier_code("DPD_PICKUP"), std::optional<std::string>("dpd"));
}

// A kept pickup command still running is asked again as its Retry-After asks,
// held to 1 s and kKeptRecheckLongest; without one, from kKeptRecheckFirst
// doubling up to kKeptRecheckLongest.
TEST(AllegroPickup, AKeptCommandIsAskedAgainAsItsCarrierAsksWithinTheBounds) {
  using std::chrono::seconds;
  struct Case {
    std::optional<seconds> retry_after;
    seconds wait;
  };
  for (const auto& c : {Case{seconds(0), seconds(1)}, Case{seconds(1), seconds(1)}, Case{seconds(120), seconds(120)},
                        Case{kKeptRecheckLongest, kKeptRecheckLongest},
                        Case{kKeptRecheckLongest + seconds(1), kKeptRecheckLongest}}) {
    auto backoff = kKeptRecheckFirst;
    EXPECT_EQ(next_kept_recheck(c.retry_after, backoff), c.wait) << c.retry_after->count();
    EXPECT_EQ(backoff, kKeptRecheckFirst);
  }
  auto backoff = kKeptRecheckFirst;
  std::vector<seconds> waits;
  for (int i = 0; i < 10; ++i) waits.push_back(next_kept_recheck(std::nullopt, backoff));
  EXPECT_EQ(waits.front(), kKeptRecheckFirst);
  EXPECT_EQ(waits[1], 2 * kKeptRecheckFirst);
  EXPECT_TRUE(std::is_sorted(waits.begin(), waits.end()));
  EXPECT_EQ(waits.back(), kKeptRecheckLongest);
  EXPECT_EQ(backoff, kKeptRecheckLongest);
}

TEST(AllegroPickup, CarrierOptionsCarryStableIdsAndShownNames) {
  EXPECT_EQ(pickup_carrier_option_id("dpd"), 44568034852793u);
  EXPECT_LT(pickup_carrier_option_id("poczta-polska"), 1ULL << 53);
  const WaitingCounts counts = {{"dpd", 2}, {"other", 1}, {"xyz", 4}, {"DPD", 1}};
  auto options = build_allegro_pickup_carrier_options(counts);
  ASSERT_EQ(options.size(), 4u);
  const char* names[] = {"Wysyłam z Allegro — DPD", "Wysyłam z Allegro — inny przewoźnik", "Wysyłam z Allegro — xyz",
                         "Wysyłam z Allegro — DPD"};
  for (std::size_t i = 0; i < options.size(); ++i) EXPECT_EQ(options[i].name, names[i]);
  EXPECT_EQ(json::write_text(options[0]), R"({"id":44568034852793,"courier":"dpd","name":"Wysyłam z Allegro — DPD","waiting":2})");
  EXPECT_EQ(find_pickup_carrier_by_option_id(counts, 44568034852793u), std::optional<std::string>("dpd"));
  EXPECT_EQ(find_pickup_carrier_by_option_id(counts, 1), std::nullopt);
}

class AllegroSend : public SendParcelFixture {
 protected:
  AllegroSend() {
    allegro_integration = server.add_integration(7, "allegro", "sklep");
    allegro_account = store->add_account(7, allegro_integration, "allegro");
    allegro.set_token_check([this](std::string_view token) { return server.issued_integration_token(token); });
    client = pa::new_allegro_api_client(http::make_curl_client({}), *ctx, allegro_account, allegro.origin() + "/",
                                        allegro.origin(), "https://docs.example.test/allegro");
    client.clock = &clock;
    allegro.seed_demo_account(5, 3);
    form_id = allegro.checkout_form_ids().front();
    auto proposal = run(pa::get_allegro_delivery_proposals(client, form_id));
    auto form = run(pa::get_allegro_checkout_form(client, form_id));
    EXPECT_TRUE(proposal && form);
    if (proposal && form) service_id = static_cast<std::int64_t>(*pa::allegro_delivery_option_id(*proposal, *form));
    auto c = db::get_pooled_connection(db_);
    allegro_row_ = db::testing::add_account(**c, 7, allegro_integration, "allegro", "sklep");
  }
  SendParcelJob allegro_job(std::optional<std::int64_t> service = std::nullopt, AllegroSendOptions options = {}) {
    auto params = allegro_params({{"serviceId", service.value_or(service_id)}, {"sender", nullptr}});
    options.command_id = new_carrier_key();
    auto j = job([this, params, options]() -> Task<CarrierSendResult> {
      co_return co_await send_allegro_parcel(client, params, form_id, options);
    });
    j.carrier_key = options.command_id;
    j.marketplace_order_id = form_id;
    j.params = params;
    j.account_id = allegro_row_;
    j.platform = {};
    j.platform.marketplace = pa::MarketplacePlatform::Allegro;
    return j;
  }
  int creates() const { return allegro.count("POST /shipment-management/shipments/create-commands"); }
  PendingSendEnv allegro_recovery() {
    return recovery_env([this](const db::shipping::PendingSend& row, const KeptSend& kept,
                               const db::shipping::SendingPlatform&) -> CarrierLookup {
      return [this, key = *row.carrier_key, order = kept.marketplaceOrderId.value_or(""),
              left = kept.createLeft.value_or(false)]() -> Task<CarrierLookupResult> {
        co_return co_await find_allegro_shipment_by_command(client, key, order, left);
      };
    });
  }

  fakes::FakeAllegroServer allegro;
  pa::AllegroApiClient client;
  std::int64_t allegro_integration = 0, allegro_account = 0, allegro_row_ = 0, service_id = 0;
  std::string form_id;
};

TEST_F(AllegroSend, TheOrdersOwnServiceIsSentStoredLabelledAndMarkedSentOnAllegro) {
  allegro.set_command_polls_in_progress(2);
  auto result = send(allegro_job());
  EXPECT_EQ(answer(result), R"({"status":"success"})");
  EXPECT_EQ(creates(), 1);
  EXPECT_EQ(allegro.checkout_form(form_id)["fulfillment"]["status"], "SENT");
  EXPECT_EQ(text("SELECT s.external_id FROM shipments s"), allegro.shipment_ids().front());
  EXPECT_EQ(text("SELECT status FROM orders WHERE id = 42"), "shipped");
  std::ifstream in(label_folder() / (std::to_string(count("SELECT min(id) FROM shipment_parcels")) + ".pdf"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), fakes::FakeAllegroServer::label_pdf());
  // The suggested sender went to Allegro, as no sender profile was given.
  for (const auto& r : allegro.requests()) {
    if (r.method == "POST" && r.path() == "/shipment-management/shipments/create-commands") {
      EXPECT_EQ(Json::parse(r.body)["input"]["sender"]["street"], "Prosta 20");
    }
  }
}

// A label answer that is no PDF (a proxy's page) is no label: nothing is
// stored as the parcel's file, so a later fetch can still bring the real one.
TEST_F(AllegroSend, ALabelAnswerThatIsNoPdfIsNotStored) {
  fakes::FakeResponse page = fakes::CarrierFake::status(200, "<html><body>Przerwa techniczna</body></html>");
  allegro.script("POST /shipment-management/label", {page});
  auto result = send(allegro_job());
  EXPECT_EQ(answer(result), R"({"status":"success"})");
  EXPECT_EQ(creates(), 1);
  EXPECT_EQ(count("SELECT count(*) FROM shipment_parcels"), 1);
  EXPECT_FALSE(std::filesystem::exists(
      label_folder() / (std::to_string(count("SELECT min(id) FROM shipment_parcels")) + ".pdf")));
}

TEST_F(AllegroSend, AnotherServiceIsRefusedBeforeAndACommandErrorIsARefusal) {
  auto refused = send(allegro_job(service_id + 1));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(is_not_sent(refused.error()));
  EXPECT_EQ(creates(), 0);

  allegro.fail_next_create_command("Nieprawidłowy wymiar paczki");
  EXPECT_EQ(answer(send(allegro_job())), R"({"status":"error","message":"Allegro: Nieprawidłowy wymiar paczki"})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM shipment_send_operations"), 0);
  EXPECT_EQ(answer(send(allegro_job())), R"({"status":"success"})");
  EXPECT_EQ(creates(), 2);
}

TEST_F(AllegroSend, ACommandStillRunningAtTheDeadlineKeepsTheSendPending) {
  allegro.set_command_polls_in_progress(1000);
  AllegroSendOptions options;
  options.command_deadline = std::chrono::seconds(5);
  std::string printed = captured_stderr([&] {
    EXPECT_EQ(answer(send(allegro_job(std::nullopt, options))),
              R"({"status":"error","message":"err_shipment_result_unconfirmed"})");
  });
  EXPECT_NE(printed.find("wciąż w toku po limicie czasu"), std::string::npos) << printed;
  EXPECT_EQ(text("SELECT state FROM shipment_send_operations"), "pending");
  EXPECT_EQ(answer(send(allegro_job())), R"({"status":"error","message":"err_shipment_previous_unconfirmed"})");
  EXPECT_EQ(creates(), 1);

  // Asked again by its command id, Allegro still cannot tell: the row stays
  // and the send says so, naming the command to look for; nothing new is
  // created.
  auto asked = allegro_job();
  asked.resolve_pending = pending_send_resolver(allegro_recovery());
  printed = captured_stderr([&] {
    const auto refused = answer(send(std::move(asked)));
    const std::string code = R"({"status":"error","message":"err_shipment_previous_unconfirmed:)";
    ASSERT_TRUE(refused.starts_with(code)) << refused;
    const auto message = Json::parse(refused)["message"].get<std::string>();
    const auto detail = Json::parse(message.substr(message.find(':') + 1));
    EXPECT_EQ(detail["carrier"], "allegro");
    EXPECT_EQ(detail["key"], text("SELECT carrier_key FROM shipment_send_operations"));
  });
  EXPECT_NE(printed.find("przewoźnik nie potwierdził wyniku"), std::string::npos) << printed;
  EXPECT_EQ(text("SELECT state FROM shipment_send_operations"), "pending");
  EXPECT_EQ(creates(), 1);

  // The seller checked the carrier's panel and releases it knowingly.
  allegro.set_command_polls_in_progress(1);
  auto released = allegro_job();
  released.resolve_pending = pending_send_resolver(allegro_recovery());
  released.release_unconfirmed = true;
  EXPECT_EQ(answer(send(std::move(released))), R"({"status":"success"})");
  EXPECT_EQ(creates(), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM shipment_send_operations WHERE state <> 'done'"), 0);
}

TEST_F(AllegroSend, APendingSendWhoseCommandAllegroNeverGotIsReleasedAndSentAgain) {
  // The row of a send killed before its create call left: Allegro knows no
  // command by the kept id.
  auto first = allegro_job();
  exec(fmt::format("INSERT INTO shipment_send_operations (owner_id, operation_id, order_id, state, carrier_key, "
                   "account_id, send_json, started_at) VALUES (7, 'earlier', 42, 'pending', 'unknown-command', {}, "
                   "'{}', '2026-12-17T10:00:00.000Z')",
                   allegro_row_, json::write_text(KeptSend{first.params, form_id})));
  first.resolve_pending = pending_send_resolver(allegro_recovery());
  EXPECT_EQ(answer(send(std::move(first))), R"({"status":"success"})");
  EXPECT_EQ(creates(), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM shipment_send_operations WHERE operation_id = 'earlier'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM shipments"), 1);
}

TEST_F(AllegroSend, ACreateWhoseAnswerWasLostWaitsWhileAllegroDoesNotKnowItsCommandYet) {
  // The gateway gives up on the create while the request goes on: Allegro
  // takes the command only after two looks at its status found nothing.
  const auto before = allegro.shipment_ids().size();
  allegro.land_next_command_late(2);
  EXPECT_EQ(answer(send(allegro_job())), R"({"status":"error","message":"err_shipment_result_unconfirmed"})");
  EXPECT_EQ(text("SELECT state FROM shipment_send_operations"), "pending");
  EXPECT_EQ(count("SELECT COUNT(*) FROM shipment_send_operations WHERE json_extract(send_json, '$.createLeft')"), 1);

  // A status not found is no answer for a create that left: the row stays,
  // the send says so with the command to look for, and nothing else goes.
  for (int look = 0; look < 2; ++look) {
    SCOPED_TRACE(look);
    auto asked = allegro_job();
    asked.resolve_pending = pending_send_resolver(allegro_recovery());
    const auto refused = answer(send(std::move(asked)));
    EXPECT_TRUE(refused.starts_with(R"({"status":"error","message":"err_shipment_previous_unconfirmed:)")) << refused;
    EXPECT_EQ(text("SELECT state FROM shipment_send_operations"), "pending");
  }
  EXPECT_EQ(creates(), 1);

  // Allegro has made the first send's shipment meanwhile: the next press
  // settles with it, and it is the only one.
  auto settled = allegro_job();
  settled.resolve_pending = pending_send_resolver(allegro_recovery());
  EXPECT_EQ(answer(send(std::move(settled))), R"({"status":"success"})");
  EXPECT_EQ(creates(), 1);
  EXPECT_EQ(allegro.shipment_ids().size(), before + 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM shipments"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM shipment_send_operations WHERE state <> 'done'"), 0);
}

// The three command polls (a parcel's create command, a courier pickup's
// create command, a shipment's cancel command) wait what each status reply's
// Retry-After asks, and stop as soon as the wait would reach the deadline.
enum class CommandFlow { Send, Pickup, Cancel };

struct RetryAfterCase {
  std::string name;
  CommandFlow flow;
  std::optional<std::string> retry_after;  // on every IN_PROGRESS status
  int in_progress;                         // statuses before the command ends
  std::string answer;                      // "success", or the failure's text (a part of it)
  int polls;
  std::vector<std::chrono::seconds> waits;
};

class CommandPolls : public AllegroSend, public ::testing::WithParamInterface<RetryAfterCase> {
 protected:
  std::string run_flow(CommandFlow flow) {
    if (flow == CommandFlow::Send) {
      auto params = allegro_params({{"serviceId", service_id}, {"sender", nullptr}});
      auto sent = run(send_allegro_parcel(client, params, form_id, {}));
      if (std::holds_alternative<CarrierSendOutcome>(sent)) return "success";
      if (auto* failed = std::get_if<AppError>(&sent)) return failed->full_text();
      return std::get<CarrierRejected>(sent).message;
    }
    if (flow == CommandFlow::Cancel) {
      auto cancelled = run(cancel_allegro_shipment(client, "s-cancel"));
      return cancelled ? "success" : cancelled.error().full_text();
    }
    auto order = json::read<records::OrderCourierPickupParams>(Json{
        {"slot", {{"id", "s"}, {"date", "2099-12-30"}, {"from", "10:00"}, {"to", "16:00"}, {"fee", {{"kind", "contract"}}}}},
        {"channel", {{"platform", "allegro"}, {"account", "sklep"}}},
        {"serviceId", 1},
        {"input", {{"orderValues", Json::object()}, {"mode", "shipments"}, {"shipmentIds", {"s-cancel"}}}},
        {"sender", {{"id", "1"}, {"label", "Magazyn"}, {"name", "Anna"}, {"company", ""}, {"phone", "600100200"},
                    {"email", "anna@example.test"}, {"street", "Polna 1"}, {"postalCode", "80-001"},
                    {"city", "Gdańsk"}, {"country", "PL"}}},
        {"address", {{"street", "Polna 1"}, {"postalCode", "80-001"}, {"city", "Gdańsk"}, {"country", "PL"}}}});
    EXPECT_TRUE(order) << order.error().message;
    auto ordered = run(order_allegro_courier_pickup_with(client, *order));
    return ordered ? "success" : ordered.error().full_text();
  }
  int status_polls(CommandFlow flow) const {
    const std::string prefix = flow == CommandFlow::Send     ? "/shipment-management/shipments/create-commands/"
                               : flow == CommandFlow::Cancel ? "/shipment-management/shipments/cancel-commands/"
                                                             : "/shipment-management/pickups/create-commands/";
    int polls = 0;
    for (const auto& r : allegro.requests()) polls += r.method == "GET" && r.path().starts_with(prefix);
    return polls;
  }
};

TEST_P(CommandPolls, EachWaitIsTheReplysRetryAfterUntilTheDeadline) {
  const auto& c = GetParam();
  allegro.add_shipment({{"id", "s-cancel"}, {"packages", Json::array({{{"waybill", "W1"}}})}});
  allegro.set_command_polls_in_progress(c.in_progress);
  allegro.set_command_retry_after(c.retry_after);
  clock.sleeps.clear();
  const auto answer = run_flow(c.flow);
  EXPECT_NE(answer.find(c.answer), std::string::npos) << answer;
  EXPECT_EQ(status_polls(c.flow), c.polls);
  std::vector<std::chrono::seconds> waits;
  for (auto sleep : clock.sleeps) waits.push_back(std::chrono::duration_cast<std::chrono::seconds>(sleep));
  EXPECT_EQ(waits, c.waits);
}

using std::chrono::seconds;
const std::string kStillRunning = "wciąż w toku po limicie czasu";

INSTANTIATE_TEST_SUITE_P(
    RetryAfter, CommandPolls,
    ::testing::Values(
        // A parcel send: 120 seconds are more than the 60 left, so it fails at once.
        RetryAfterCase{"SendFailsAtOnceOn120", CommandFlow::Send, "120", 1000, kStillRunning, 1, {}},
        RetryAfterCase{"SendWaitsOneSecondOn0", CommandFlow::Send, "0", 1, "success", 2, {seconds(1)}},
        RetryAfterCase{"SendWaitsThreeSecondsOnPlus3", CommandFlow::Send, "+3", 1, "success", 2, {seconds(3)}},
        RetryAfterCase{"SendWaitsOneSecondOnMinus3", CommandFlow::Send, "-3", 1, "success", 2, {seconds(1)}},
        RetryAfterCase{"SendWaitsOneSecondOnAFraction", CommandFlow::Send, "3.5", 1, "success", 2, {seconds(1)}},
        RetryAfterCase{"SendWaitsOneSecondOnADate", CommandFlow::Send, "Wed, 21 Oct 2015 07:28:00 GMT", 1, "success",
                       2, {seconds(1)}},
        RetryAfterCase{"SendWaitsOneSecondWithoutTheHeader", CommandFlow::Send, std::nullopt, 2, "success", 3,
                       {seconds(1), seconds(1)}},
        // A cancellation: 40 seconds on the first poll are not shorter than the 30 left.
        RetryAfterCase{"CancelIsUnconfirmedAtOnceOn40", CommandFlow::Cancel, "40", 1000,
                       "err_shipment_cancel_unconfirmed", 1, {}},
        RetryAfterCase{"CancelWaitsThreeSecondsOnPlus3", CommandFlow::Cancel, "+3", 1, "success", 2, {seconds(3)}},
        // A courier pickup polled at 0 and 30 seconds; the next wait would reach the deadline.
        RetryAfterCase{"PickupIsPendingAfterPollsAt0And30", CommandFlow::Pickup, "30", 1000, "err_pickup_pending", 2,
                       {seconds(30)}},
        RetryAfterCase{"PickupWaitsOneSecondWithoutTheHeader", CommandFlow::Pickup, std::nullopt, 2, "success", 3,
                       {seconds(1), seconds(1)}}),
    [](const ::testing::TestParamInfo<RetryAfterCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vestrano::shipping::testing
