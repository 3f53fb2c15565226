// The ShipX and Erli carrier steps: the rules that build their requests, and
// whole sends through the journal against the loopback fakes, down to the
// stored shipment, the label file and the order marked shipped.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "fakes/erli_server.hpp"
#include "fakes/shipx_server.hpp"
#include "orchestrators/shipping/erli_send.hpp"
#include "orchestrators/shipping/shipx_send.hpp"
#include "platforms/erli/api/shipping.hpp"
#include "platforms/inpost_shipx/api/client.hpp"
#include "send_parcel_support.hpp"

namespace vestrano::shipping::testing {
namespace {

using Json = nlohmann::json;
using vestrano::testing::captured_stderr;

// The locker send with members replaced (a JSON merge patch over the arguments).
records::SendParcelCarrierParams patched(const Json& patch) {
  // A JSON merge patch treats null as "remove this member" and replaces arrays whole. So
  // {"sender": null} drops the sender, while changing one field of a parcel means handing over the
  // complete parcels array.
  auto base = Json::parse(kLockerSend);
  base.merge_patch(patch);
  return read_send(base.dump());
}

// Success is turned into the word "built", so a table can hold accepted and refused sends in one
// column and a wrong outcome prints readable text either way.
std::string build_error(const Json& patch) {
  auto built = build_shipx_shipment(patched(patch));
  return built ? std::string("built") : built.error().text();
}

TEST(ShipxShipmentRules, EachCheckRefusesWithItsOwnCode) {
  const Json door = {{"kind", "door"}, {"address", {{"street", "Długa 5"}, {"city", "Warszawa"}, {"country", "PL"}}}};
  const Json point = {{"kind", "point"}, {"pointId", "GDA01M"}};
  const Json parcel = Json::parse(kLockerSend)["parcels"][0];
  // Patches a copy of the locker send's parcel as an object and wraps it again, since a merge
  // patch cannot reach inside an array. Passing null for template removes the template and keeps
  // the other members.
  auto with_parcel = [&](const Json& change) {
    Json p = parcel;
    p.merge_patch(change);
    return Json{{"parcels", Json::array({p})}};
  };
  struct Case {
    std::string name;
    Json patch;
    std::string error;
  };
  // Each patch is applied to a fresh locker send and alters just enough to reach its own check:
  // "courier from a point" also supplies a door, or the missing receiver address would be reported
  // first. The limits follow from float, whose largest value is about 3.4e38: an amount of 3.4e38
  // builds and 3.5e38 does not, 1e-50 would shrink to 0, and a height of 1e38 cm fits by itself
  // but not as 1e39 mm.
  const Case cases[] = {
      {"the locker send builds", Json::object(), "built"},
      {"unknown service", {{"serviceId", 3}}, "err_not_available"},
      {"no sender", {{"sender", nullptr}}, "err_shipx_sender_required"},
      {"two parcels", {{"parcels", Json::array({parcel, parcel})}}, "err_shipx_single_parcel_only"},
      {"pickup slot", {{"pickupSlot", {{"id", "s"}, {"date", "2026-12-18"}, {"fee", {{"kind", "free"}}}}}},
       "err_shipx_pickup_separate"},
      {"courier instruction", {{"notes", {{"courierInstruction", " dzwonić "}}}}, "err_shipx_courier_instruction_unsupported"},
      {"bad weight", with_parcel({{"weight", "0"}}), "err_shipx_parcel_size_invalid"},
      {"template XL", with_parcel({{"template", "XL"}}), "err_shipx_template_required"},
      {"no template", with_parcel({{"template", nullptr}}), "err_shipx_template_required"},
      {"non-standard locker parcel", with_parcel({{"nonStandard", true}}), "err_shipx_locker_non_standard"},
      {"locker to a door", {{"destination", door}}, "err_shipx_locker_point_required"},
      {"courier to a point", {{"serviceId", 2}}, "err_shipx_courier_address_required"},
      {"courier from a point", {{"serviceId", 2}, {"destination", door}, {"origin", point}},
       "err_shipx_courier_sender_address_required"},
      {"courier with a bad side", {{"serviceId", 2}, {"destination", door}, {"parcels", with_parcel({{"height", "x"}})["parcels"]}},
       "err_shipx_parcel_size_invalid"},
      {"sms extra", {{"extras", Json::array({{{"id", "sms"}, {"values", Json::object()}}})}}, "err_shipx_extra_unsupported"},
      {"cod without amount", {{"extras", Json::array({{{"id", "cod"}, {"values", Json::object()}}})}},
       "err_shipx_extra_amount_required"},
      {"cod of zero", {{"extras", Json::array({{{"id", "cod"}, {"values", {{"amount", "0"}}}}})}},
       "err_shipx_parcel_size_invalid"},
      // ShipX takes its numbers in single precision: a value it cannot hold would be written as
      // null (a cash on delivery of no amount) or as 0, so it is refused as an unreadable one is.
      {"cod beyond single precision", {{"extras", Json::array({{{"id", "cod"}, {"values", {{"amount", "1e39"}}}}})}},
       "err_shipx_parcel_size_invalid"},
      {"insurance beyond single precision",
       {{"extras", Json::array({{{"id", "insurance"}, {"values", {{"amount", "3.5e38"}}}}})}},
       "err_shipx_parcel_size_invalid"},
      {"weight beyond single precision", with_parcel({{"weight", "1e39"}}), "err_shipx_parcel_size_invalid"},
      {"weight below single precision", with_parcel({{"weight", "1e-50"}}), "err_shipx_parcel_size_invalid"},
      {"courier side whose millimetres are beyond single precision",
       {{"serviceId", 2}, {"destination", door}, {"parcels", with_parcel({{"height", "1e38"}})["parcels"]}},
       "err_shipx_parcel_size_invalid"},
      {"the largest cod single precision holds builds",
       {{"extras", Json::array({{{"id", "cod"}, {"values", {{"amount", "3.4e38"}}}}})}}, "built"},
  };
  // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the trace says
  // which case it was.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(build_error(c.patch), c.error);
  }
}

TEST(ShipxShipmentRules, TheRequestCarriesTheConvertedPartiesParcelAndExtras) {
  const Json door = {{"kind", "door"}, {"address", {{"street", "Długa 5"}, {"city", "Warszawa"}, {"country", "PL"}}}};
  // Two cash on delivery extras are given on purpose: the later one replaces the earlier, so the
  // request must carry 12.5, neither 10 nor the sum 22.5. Its "12,50" also shows that a decimal
  // comma is read.
  auto built = build_shipx_shipment(
      patched({{"extras", Json::array({{{"id", "cod"}, {"values", {{"amount", "10"}}}},
                                       {{"id", "cod"}, {"values", {{"amount", "12,50"}}}}})}}));
  ASSERT_TRUE(built) << built.error().text();
  // The request goes through the program's own writer and is parsed back, so the checks see the
  // member names and the omitted members that ShipX would receive, not the C++ fields.
  const auto sent = Json::parse(json::write_text(*built));
  EXPECT_EQ(sent["service"], "inpost_locker_standard");
  EXPECT_EQ(sent["reference"], "Zamówienie 42");
  EXPECT_EQ(sent["parcels"][0]["template"], "medium");
  // A parcel sent by template must leave its dimensions out altogether; a null member would still
  // count as contained here.
  EXPECT_FALSE(sent["parcels"][0].contains("dimensions"));
  EXPECT_FALSE(sent["parcels"][0].contains("id"));
  EXPECT_EQ(sent["parcels"][0]["weight"], Json({{"amount", 1.5}, {"unit", "kg"}}));
  EXPECT_EQ(sent["cod"], Json({{"amount", 12.5}, {"currency", "PLN"}}));
  // A name of several words is split so that the last word is the surname and the words before it
  // stay together as first names.
  EXPECT_EQ(sent["receiver"]["first_name"], "Jan Maria");
  EXPECT_EQ(sent["receiver"]["last_name"], "Kowalski");
  EXPECT_EQ(sent["receiver"]["phone"], "500100200");
  EXPECT_EQ(sent["sender"]["phone"], "600100200");
  EXPECT_EQ(sent["custom_attributes"], Json({{"target_point", "WAW01M"}, {"sending_method", "dispatch_order"}}));

  Json courier_parcel = Json::parse(kLockerSend)["parcels"][0];
  // The courier form is the reverse of the locker one: the template is removed and the sides count
  // instead. They are typed in centimetres and sent in millimetres, so "12,5" must arrive as
  // 125.0. The textual id "17" must arrive as the number 17.
  courier_parcel.merge_patch({{"id", "17"}, {"length", "12,5"}, {"width", "30"}, {"height", "8"}, {"template", nullptr}});
  built = build_shipx_shipment(patched({{"serviceId", 2}, {"destination", door}, {"parcels", Json::array({courier_parcel})},
                                        {"origin", {{"kind", "point"}, {"pointId", "X"}}}}));
  // Parcel and destination are already valid here, so the pick-up point as origin is the one thing
  // left to refuse. The next build drops that origin and succeeds. If this one built by mistake,
  // the empty string would fail the comparison without reading an error that is not there.
  EXPECT_EQ(built ? "" : built.error().text(), "err_shipx_courier_sender_address_required");
  built = build_shipx_shipment(patched({{"serviceId", 2}, {"destination", door}, {"parcels", Json::array({courier_parcel})}}));
  ASSERT_TRUE(built) << built.error().text();
  const auto courier = Json::parse(json::write_text(*built));
  EXPECT_EQ(courier["parcels"][0]["id"], 17);
  EXPECT_EQ(courier["parcels"][0]["dimensions"],
            Json({{"length", 125.0}, {"width", 300.0}, {"height", 80.0}, {"unit", "mm"}}));
  EXPECT_EQ(courier["receiver"]["address"]["line1"], "Długa 5");

  // Of these three spellings just the one with "+48" loses its country code; "0048" is kept and
  // merely has its spaces removed.
  EXPECT_EQ(shipx_phone("+48 600-100-200"), "600100200");
  EXPECT_EQ(shipx_phone("0048 600 100 200"), "0048600100200");
  EXPECT_EQ(shipx_phone("600 100 200"), "600100200");
}

// Runs whole sends against a ShipX fake. The fake is declared before the client, so it is
// destroyed after it and the client's origins stay served for as long as the client exists.
class ShipxSend : public SendParcelFixture {
 protected:
  ShipxSend() {
    client = inpost_shipx::new_shipx_client(*ctx, http::make_curl_client({}), fake.origin(), fake.points_origin(),
                                            account);
    // The client holds a pointer to the fixture's clock, not a copy, so the clock has to outlive
    // it.
    client.clock = &clock;
  }
  CarrierSend shipx(records::SendParcelCarrierParams params = read_send(kLockerSend)) {
    // The parameters live in the lambda object, not in the coroutine frame. The returned
    // CarrierSend must therefore stay alive until its task has finished, or the coroutine would
    // read freed memory.
    return [this, params]() -> Task<CarrierSendResult> { co_return co_await send_shipx_parcel(client, params, {}); };
  }
  int creates() const { return fake.count("POST /v1/organizations/48213/shipments"); }
  std::string file_text(std::int64_t parcel) {
    // Labels are named after the parcel's row id, not its tracking number. A missing file reads as
    // an empty string, so a comparison with the expected PDF fails instead of throwing.
    std::ifstream in(label_folder() / (std::to_string(parcel) + ".pdf"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fakes::FakeShipxServer fake;
  inpost_shipx::ShipxClient client;
};

TEST_F(ShipxSend, ALockerParcelIsCreatedStoredLabelledAndItsOrderMarked) {
  auto result = send(job(shipx()));
  EXPECT_EQ(answer(result), R"({"status":"success"})");
  EXPECT_EQ(creates(), 1);
  // Joining the columns into one string checks the whole row at once. In SQL, NULL joined to text
  // gives NULL, hence the coalesce around pickup_available; the final 1 says that the parcel's
  // tracking number equals the shipment's master number.
  EXPECT_EQ(text("SELECT s.carrier || '|' || s.external_id || '|' || s.service_name || '|' || s.cancellable || '|' || "
                 "coalesce(s.pickup_available, 'NULL') || '|' || (p.tracking_number = s.master_number) FROM shipments s "
                 "JOIN shipment_parcels p ON p.shipment_id = s.id"),
            "inpost|9000001|inpost_locker_standard|0|0|1");
  EXPECT_EQ(count("SELECT length(tracking_number) FROM shipment_parcels"), 24);
  EXPECT_EQ(text("SELECT status FROM orders WHERE id = 42"), "shipped");
  EXPECT_EQ(file_text(count("SELECT id FROM shipment_parcels")), fakes::FakeShipxServer::label_pdf());
  // The same send again reaches ShipX no more.
  EXPECT_EQ(answer(send(job(shipx()))), R"({"status":"success"})");
  // Still one create: the repeated send was answered with success without a second POST.
  EXPECT_EQ(creates(), 1);
}

TEST_F(ShipxSend, AFailedStatusReadAfterTheCreateKeepsTheSendPendingAndNamesTheShipment) {
  // The create has already succeeded when this 404 arrives, so the reply does not prove that no
  // shipment exists. The send must end as unconfirmed, not as a refusal that would invite another
  // try.
  fake.script("GET /v1/shipments/9000001",
              {fakes::CarrierFake::status(404, R"({"status":404,"error":"resource_not_found","message":"Brak"})")});
  std::string printed = captured_stderr([&] {
    EXPECT_EQ(answer(send(job(shipx()))), R"({"status":"error","message":"err_shipment_result_unconfirmed"})");
  });
  // The answer carries just an error code, so stderr is where this test looks for the number that
  // lets someone find the shipment at ShipX.
  EXPECT_NE(printed.find("9000001"), std::string::npos) << printed;
  // This row is what holds back the sends below. The second of them uses another package, "p-2",
  // yet is stopped too because it is for the same order 42.
  EXPECT_EQ(text("SELECT state FROM shipment_send_operations"), "pending");
  // Neither a repeat nor another form for the order creates a second shipment.
  EXPECT_EQ(answer(send(job(shipx()))), R"({"status":"error","message":"err_shipment_previous_unconfirmed"})");
  EXPECT_EQ(answer(send(job(shipx(), 42, {"p-2"}))), R"({"status":"error","message":"err_shipment_previous_unconfirmed"})");
  EXPECT_EQ(creates(), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM shipments"), 0);
}

TEST_F(ShipxSend, AShipmentThatNeverGetsANumberIsReportedAndNotSentAgain) {
  // 1000 is far beyond the number of reads the client makes, so the tracking number never appears
  // during the test.
  fake.set_reads_before_tracking(1000);
  std::string printed = captured_stderr([&] {
    EXPECT_EQ(answer(send(job(shipx()))), R"({"status":"error","message":"err_shipment_result_unconfirmed"})");
  });
  EXPECT_NE(printed.find("Przesyłka ShipX 9000001 istnieje, ale numer nie został jeszcze potwierdzony; nie nadawaj "
                         "ponownie"),
            std::string::npos)
      << printed;
  // Pins the polling limit: the client gives up after 30 status reads. Changing that limit means
  // changing this number.
  EXPECT_EQ(fake.count("GET /v1/shipments/9000001"), 30);
  EXPECT_EQ(text("SELECT state FROM shipment_send_operations"), "pending");
}

TEST_F(ShipxSend, RefusalsBeforeAndAtTheCreateLeaveNoIntentBehind) {
  // The organisation does not offer the courier service: nothing is created.
  fake.script("GET /v1/organizations",
              {fakes::FakeResponse::json(200, R"({"count":1,"items":[{"id":48213,"services":["inpost_locker_standard"]}]})")});
  const Json door = {{"kind", "door"}, {"address", {{"street", "Długa 5"}, {"city", "Warszawa"}, {"country", "PL"}}}};
  Json courier_parcel = Json::parse(kLockerSend)["parcels"][0];
  // With the template gone this is a valid courier parcel, so the send gets past the request rules
  // and fails on the organisation's list of services.
  courier_parcel.erase("template");
  auto failed = send(job(shipx(patched({{"serviceId", 2}, {"destination", door},
                                        {"parcels", Json::array({courier_parcel})}}))));
  ASSERT_FALSE(failed);
  // A failure before the create comes back as an error with the not-sent mark, and no journal row
  // remains to block the order. The refused create further down differs: it is a successful result
  // that holds a CarrierError, though it leaves no row either.
  EXPECT_TRUE(is_not_sent(failed.error()));
  EXPECT_NE(failed.error().full_text().find("err_shipx_service_unavailable"), std::string::npos);
  EXPECT_EQ(count("SELECT COUNT(*) FROM shipment_send_operations"), 0);

  // ShipX refuses the create call itself: a rejection with ShipX's message.
  fake.script("POST /v1/organizations/48213/shipments",
              {fakes::CarrierFake::status(422, R"({"status":422,"error":"validation_failed","message":"Zły punkt"})")});
  auto refused = send(job(shipx()));
  ASSERT_TRUE(refused);
  EXPECT_TRUE(std::holds_alternative<records::CarrierError>(*refused));
  EXPECT_EQ(count("SELECT COUNT(*) FROM shipment_send_operations"), 0);
  // The scripted 422 was for one call, so the same send now goes through, which it could not do
  // had the refusal left a pending row.
  EXPECT_EQ(answer(send(job(shipx()))), R"({"status":"success"})");
}

TEST_F(ShipxSend, ALabelThatIsNotAPdfLeavesTheSendWithoutALabel) {
  fake.set_label_junk(true);
  auto j = job(shipx());
  j.print = true;
  std::string result;
  // The answer is stored from inside the lambda because captured_stderr itself returns the printed
  // text, which this test does not need.
  captured_stderr([&] { result = answer(send(std::move(j))); });
  // The shipment exists whatever happens to its label, so the answer stays a success with the
  // label's error beside it, and the junk bytes are not written to disk.
  EXPECT_EQ(result, R"({"status":"success","labelError":"err_label_not_returned"})");
  EXPECT_FALSE(std::filesystem::exists(label_folder()));
}

class ErliSend : public SendParcelFixture {
 protected:
  ErliSend() {
    client = erli::new_erli_client(*ctx, http::make_curl_client({}), fake.origin(), erli_account);
    client.clock = &clock;
  }
  records::SendParcelCarrierParams params(std::string_view method = "erliPaczkomat") {
    // Reuses the locker send with its sender removed: Erli parcels go out without one, whereas the
    // ShipX rules refuse that. The service id is derived from the method's key, so the tests need
    // not repeat a number.
    return patched({{"channel", {{"platform", "erli"}, {"account", "butik"}}},
                    {"serviceId", static_cast<std::int64_t>(erli::option_id_from_key(method))},
                    {"sender", nullptr}});
  }
  CarrierSend erli(records::SendParcelCarrierParams p, std::optional<std::string> order = "ERLI-42") {
    return [this, p, order]() -> Task<CarrierSendResult> {
      ErliSendOptions options;
      // Labels are fetched from an origin of their own, which has to point at the fake as well.
      options.label_origin = fake.origin();
      co_return co_await send_erli_parcel(client, p, order, options);
    };
  }
  SendParcelJob erli_job(CarrierSend carrier) {
    auto j = job(std::move(carrier));
    j.account_id = erli_row_;
    // The platform is reset before the marketplace is set, so nothing from the default job's
    // platform is left beside Erli.
    j.platform = {};
    j.platform.marketplace = platforms::MarketplacePlatform::Erli;
    return j;
  }

  fakes::FakeErliServer fake;
  erli::ErliClient client;
};

TEST_F(ErliSend, AParcelForAnErliOrderIsCreatedStoredAndItsWaybillKept) {
  auto result = send(erli_job(erli(params())));
  EXPECT_EQ(answer(result), R"({"status":"success"})");
  EXPECT_EQ(fake.count("POST /svc/shop-api/shipping/parcels/"), 1);
  // Index 1 because one other request goes out before the create; adding a call ahead of it would
  // shift this position.
  const auto body = Json::parse(fake.requests()[1].body);
  EXPECT_EQ(body["orderId"], "ERLI-42");
  // Centimetres become millimetres and kilograms become grams, so 1.5 kg is sent as 1500.
  EXPECT_EQ(body["dimensions"], Json({{"width", 300.0}, {"height", 200.0}, {"length", 400.0}, {"weight", 1500}}));
  EXPECT_EQ(body["shipping"]["additionalInformation"], "Zamówienie 42");
  EXPECT_EQ(text("SELECT s.carrier || '|' || s.service_name || '|' || s.external_id || '|' || o.status FROM shipments s "
                 "JOIN orders o ON o.id = s.order_id"),
            "inpost|Paczkomat InPost|1|shipped");
  std::ifstream in(label_folder() / (std::to_string(count("SELECT id FROM shipment_parcels")) + ".pdf"));
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}).starts_with("%PDF-"));
}

TEST_F(ErliSend, ChecksBeforeTheCreateCarryTheNotSentMarkAndErrorsAfterItAreRefusals) {
  struct Case {
    std::string name;
    records::SendParcelCarrierParams params;
    std::optional<std::string> order;
    std::string error;
  };
  auto too_heavy = params();
  too_heavy.parcels[0].weight = "30";
  auto two = params();
  two.parcels.push_back(two.parcels[0]);
  auto unknown = params();
  unknown.serviceId = 5;
  // All four cases reuse the same order. That works because a failure with the not-sent mark
  // leaves no journal row, so no case is stopped by the one before it.
  const Case cases[] = {
      {"no Erli order", params(), std::nullopt, "err_erli_shipment_order_only"},
      {"unknown method", unknown, "ERLI-42", "err_erli_shipment_method_unavailable"},
      {"two parcels", two, "ERLI-42", "err_erli_single_parcel_only"},
      {"over the limit", too_heavy, "ERLI-42",
       R"(err_erli_parcel_over_limit:{"limits":"25 kg, 38×41×64 cm","method":"Paczkomat InPost"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto failed = send(erli_job(erli(c.params, c.order)));
    ASSERT_FALSE(failed);
    EXPECT_TRUE(is_not_sent(failed.error()));
    // The code is the second layer of the error, beneath an outer one. For the weight limit it
    // also carries the limits and the method's name as JSON: 30 kg is refused against 25 kg.
    EXPECT_EQ(failed.error().layers()[1].text, c.error);
  }
  EXPECT_EQ(fake.count("POST /svc/shop-api/shipping/parcels/"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM shipment_send_operations"), 0);

  // Once the create call has been made, Erli's 400 is a carrier's refusal: the send returns a
  // result holding a CarrierError instead of failing, and the journal row is removed.
  fake.script("POST /svc/shop-api/shipping/parcels/",
              {fakes::CarrierFake::status(400, R"([{"errorCode":400,"errorMessage":"Zamówienie nie jest opłacone"}])")});
  auto refused = send(erli_job(erli(params())));
  ASSERT_TRUE(refused) << refused.error().full_text();
  EXPECT_TRUE(std::holds_alternative<records::CarrierError>(*refused)) << answer(refused);
  EXPECT_EQ(count("SELECT COUNT(*) FROM shipment_send_operations"), 0);
}

TEST(ErliParcelRules, MeasuresBecomeMillimetresAndGrams) {
  erli::ErliListedShippingMethod method{"erliPaczkomat", "Paczkomat", "g", "INPOST", false, std::nullopt, std::nullopt};
  auto p = patched(Json::object());
  // 0.004 kg is 4 g but is sent as 10, the lowest weight used. That is a floor and not rounding to
  // tens, as 2.3456 kg further down gives 2346. The width shows that spaces around a number are
  // ignored.
  p.parcels[0].weight = "0.004";
  p.parcels[0].width = " 12,5 ";
  auto built = build_erli_parcel(p, "E", method);
  ASSERT_TRUE(built) << built.error().text();
  EXPECT_EQ(built->dimensions.weight, 10);
  EXPECT_EQ(built->dimensions.width, 125);
  p.parcels[0].weight = "2.3456";
  // Label text is cut to 100 characters, while a text as short as "ab" is left out entirely
  // instead of being sent.
  p.notes.labelText = std::string(150, 'x');
  built = build_erli_parcel(p, "E", method);
  EXPECT_EQ(built->dimensions.weight, 2346);
  EXPECT_EQ(built->shipping.additionalInformation->size(), 100u);
  p.notes.labelText = "ab";
  EXPECT_FALSE(build_erli_parcel(p, "E", method)->shipping.additionalInformation);
  // Zero, negative, unreadable and empty heights all give the same code, which names the height
  // because the other measures are still valid.
  for (std::string bad : {"0", "-1", "abc", ""}) {
    p.parcels[0].height = bad;
    EXPECT_EQ(build_erli_parcel(p, "E", method).error().text(), "err_parcel_height_required") << bad;
  }
}

}  // namespace
}  // namespace vestrano::shipping::testing
