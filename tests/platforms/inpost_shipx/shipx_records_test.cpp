// ShipX records read from replies, written back, and the request bodies.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/json/json.hpp"
#include "platforms/inpost_shipx/records.hpp"

namespace vestrano::inpost_shipx {
namespace {
using Json = nlohmann::json;

// Gives the message of a failed read and an empty string for a read that succeeds, so the case
// tables can state success as "". T selects the record, and the same text can fail with a
// different message for another record.
template <class T>
std::string read_error(std::string_view text) {
  auto r = json::read<T>(text);
  return r ? std::string() : r.error().message;
}

// Each case is a whole reply body with a fragment of the error it must cause; an empty fragment
// means the body must read.
TEST(ShipxRecords, ShipmentReadingRules) {
  struct Case {
    const char* name;
    const char* body;
    const char* error;
  };
  // The integer rules are tight: 2147483647 reads and 2147483648 does not, and 5.0 is refused
  // although its value is whole. A key counts as seen even when its value is null, so a second
  // null sender is still a duplicate. Unknown members are skipped but still parsed, which is why
  // broken JSON inside one fails the read. An address may also come as an array, matched by
  // position, and then needs all 8 elements.
  const Case cases[] = {
      {"empty", "{}", ""},
      {"id limits", R"({"id":2147483647,"sender":{"id":-2147483648}})", ""},
      {"id beyond 32 bits", R"({"id":2147483648})", "invalid value"},
      {"id with fraction", R"({"id":5.0})", "invalid type: floating point"},
      {"id with exponent", R"({"id":1e3})", "invalid type"},
      {"id as text", R"({"id":"123"})", "invalid type: string"},
      {"rate as text", R"({"selected_offer":{"rate":"10"}})", "invalid type: string"},
      {"flag as number", R"({"is_return":1})", "invalid type: integer"},
      {"null in a list", R"({"additional_services":[null]})", "invalid type: null"},
      {"repeated status", R"({"status":"a","status":"a"})", "duplicate field `status`"},
      {"repeated null sender", R"({"sender":null,"sender":null})", "duplicate field `sender`"},
      {"unknown member skipped", R"({"future":{"a":[1,{"b":null}]}})", ""},
      {"unknown member malformed", R"({"future":{"a":[1,}})", "expected"},
      {"dimensions as text", R"({"parcels":[{"dimensions":"x"}]})", "struct InpostShipxV1ParcelResponseDimensions"},
      {"parcels with null", R"({"parcels":[null]})", "invalid type: null"},
      {"address array too short", R"({"receiver":{"address":[1,null]}})",
       "expected struct InpostShipxV1AddressResponse with 8 elements"},
      {"trailing text", "{} x", "trailing characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto error = read_error<InpostShipxV1GetShipmentResponse>(c.body);
    // Success needs its own branch: find("") returns 0 for every string, so the fragment check
    // alone would pass an empty expectation whatever the error was.
    if (std::string_view(c.error).empty()) EXPECT_EQ(error, "");
    else EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  // A bare number is refused with the name of the record that was asked for, here the create
  // record and not the fetch record it converts to below.
  EXPECT_NE(read_error<InpostShipxV1CreateShipmentResponse>("5").find("struct InpostShipxV1CreateShipmentResponse"),
            std::string::npos);
}

TEST(ShipxRecords, ShipmentWrittenBackWithPresentMembersOnly) {
  // The body mixes what must vanish on writing (a null status, the unknown extra) with what must
  // survive. The address is in array form: position one is the id and position six the city.
  auto shipment = json::read<InpostShipxV1GetShipmentResponse>(
      R"({"id":7,"status":null,"extra":1,"is_return":false,"cod":{"amount":0.1},"receiver":{"address":[1,null,null,null,null,"A",null,null]},
          "parcels":[{"weight":{"amount":1e39,"unit":"kg"},"template":"small"}],
          "transactions":[{"details":{"status":400,"error":"e","details":{"x":[1]}}}]})");
  ASSERT_TRUE(shipment) << shipment.error().message;
  EXPECT_FALSE(shipment->status);
  EXPECT_EQ(shipment->receiver->address->city, "A");
  // Amounts are held as float. 1e39 is above the largest float, about 3.4e38, so it reads as
  // infinity and is not refused.
  EXPECT_TRUE(std::isinf(shipment->parcels->at(0).weight->amount->value));
  // The expected text has its keys in alphabetical order, not in the order of the reply. The float
  // 0.1 is widened to double, hence 0.10000000149011612, and infinity becomes null because JSON
  // has no number for it. The address that was read as an array comes back as an object with only
  // its two set members.
  EXPECT_EQ(json::to_value(*shipment).dump(),
            R"({"cod":{"amount":0.10000000149011612},"id":7,"is_return":false,"parcels":[{"template":"small",)"
            R"("weight":{"amount":null,"unit":"kg"}}],"receiver":{"address":{"city":"A","id":1}},)"
            R"("transactions":[{"details":{"details":{"x":[1]},"error":"e","status":400}}]})");
  EXPECT_EQ(json::to_value(InpostShipxV1GetShipmentResponse{}).dump(), "{}");
  auto created = json::read<InpostShipxV1CreateShipmentResponse>(R"({"id":7,"tracking_number":"T"})");
  auto fetched = json::read<InpostShipxV1GetShipmentResponse>(R"({"id":7,"tracking_number":"T"})");
  // The cast compares the created record as a fetched one, which shows that both replies fill the
  // shared fields alike.
  EXPECT_EQ(static_cast<const InpostShipxV1GetShipmentResponse&>(*created), *fetched);
}

TEST(ShipxRecords, ErrorEntry) {
  EXPECT_FALSE(json::read<InpostShipxV1ErrorResponse>(R"({"status":400.5})"));
  EXPECT_FALSE(json::read<InpostShipxV1ErrorResponse>(R"({"status":null,"x":1})")->status);
  // The array form is matched by position, so the message is the third element.
  EXPECT_EQ(json::read<InpostShipxV1ErrorResponse>(R"([400,"e","m",{"a":1}])")->message, "m");
}

TEST(ShipxRecords, OrganizationsAndServices) {
  auto page = json::read<InpostShipxV1ListOrganizationsResponse>(
      R"({"items":[{"id":2147483648,"address":null}]})");
  ASSERT_TRUE(page) << page.error().message;
  // Organization ids are wider than shipment ids: 2147483648 is refused in a shipment and reads
  // here. The limit is that of a signed 64-bit integer, and the case with 9223372036854775808 is
  // one past it.
  EXPECT_EQ(page->items->at(0).id, 2147483648LL);
  EXPECT_TRUE(page->items->at(0).services->empty());
  EXPECT_FALSE(page->items->at(0).address);
  // Missing and null are different things for a list: without the key it reads as an empty list,
  // while an explicit null fails the read. The same holds for services, but a null address simply
  // stays unset.
  EXPECT_FALSE(json::read<InpostShipxV1ListOrganizationsResponse>(R"({"items":null})"));
  EXPECT_FALSE(json::read<InpostShipxV1ListOrganizationsResponse>(R"({"items":[{"id":1.0}]})"));
  EXPECT_FALSE(json::read<InpostShipxV1ListOrganizationsResponse>(R"({"items":[{"id":9223372036854775808}]})"));
  EXPECT_FALSE(json::read<InpostShipxV1ListOrganizationsResponse>(R"({"items":[{"id":1,"services":null}]})"));
  EXPECT_TRUE(json::read<InpostShipxV1ListOrganizationsResponse>("{}")->items->empty());

  // The services reply has two accepted shapes, a bare array (index 0) and a page object with
  // items (index 1); services() gives the list when the reply is a page.
  auto plain = json::read<InpostShipxV1ListServicesResponse>("[]");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->index(), 0u);
  auto paged = json::read<InpostShipxV1ListServicesResponse>(R"({"items":[{"id":"inpost_locker_standard","name":null}],"count":1})");
  ASSERT_TRUE(paged);
  EXPECT_EQ(paged->index(), 1u);
  EXPECT_FALSE(paged->services().at(0).name);
  EXPECT_TRUE(paged->services().at(0).additional_services->empty());
  // When neither shape fits, the error names the whole type and not the member at fault, so these
  // four different mistakes share one message.
  for (const char* body : {"{}", R"([{"name":"x"}])", R"([{"id":5}])", R"([{"id":"a","additional_services":null}])"}) {
    auto r = json::read<InpostShipxV1ListServicesResponse>(body);
    ASSERT_FALSE(r) << body;
    EXPECT_NE(r.error().message.find("data did not match any variant of untagged enum InpostShipxV1ListServicesResponse"),
              std::string::npos)
        << r.error().message;
  }
}

TEST(ShipxRecords, Points) {
  // Whole numbers such as 52 are accepted for the coordinates, and line_1 is read as another
  // spelling of line1.
  auto page = json::read<InpostShipxV1ListPointsResponse>(
      R"({"items":[{"name":"WAW01M","location":{"latitude":52,"longitude":21},"address":{"line_1":"Polna 1","line2":"00-001 Warszawa"},
          "distance":120,"opening_hours":null}]})");
  ASSERT_TRUE(page) << page.error().message;
  const auto& point = page->items->at(0);
  EXPECT_EQ(point.location->latitude, 52.0);
  EXPECT_EQ(point.address->line1, "Polna 1");
  EXPECT_TRUE(point.type->empty());
  EXPECT_FALSE(point.opening_hours);
  struct Case {
    const char* body;
    const char* error;
  };
  // A location needs both coordinates, and distance takes only whole numbers. Since line1 and
  // line_1 fill one field, giving both is a duplicate, reported under the name line1.
  const Case cases[] = {
      {R"({"items":null})", "invalid type: null"},
      {R"({"items":[{}]})", "missing field `name`"},
      {R"({"items":[{"name":"A","location":{"latitude":1}}]})", "missing field `longitude`"},
      {R"({"items":[{"name":"A","distance":120.5}]})", "invalid type"},
      {R"({"items":[{"name":"A","distance":"120"}]})", "invalid type: string"},
      {R"({"items":[{"name":"A","address":{"line1":"a","line_1":"b"}}]})", "duplicate field `line1`"},
      {R"({"items":[{"name":"A","type":[null]}]})", "invalid type: null"},
      {R"({"items":[{"name":"A","status":5}]})", "invalid type: integer"},
  };
  for (const auto& c : cases) {
    const auto error = read_error<InpostShipxV1ListPointsResponse>(c.body);
    EXPECT_NE(error.find(c.error), std::string::npos) << c.body << " -> " << error;
  }
}

TEST(ShipxRecords, DispatchOrderAndTracking) {
  auto order = json::read<InpostShipxV1DispatchOrderResponse>(R"({"id":12,"errors":"tekst"})");
  ASSERT_TRUE(order);
  EXPECT_TRUE(order->shipments->empty());
  // The errors member is kept as whatever JSON arrived, so plain text is as good as an object.
  EXPECT_EQ(order->errors, Json("tekst"));
  EXPECT_FALSE(json::read<InpostShipxV1DispatchOrderResponse>(R"({"status":"new"})"));
  EXPECT_FALSE(json::read<InpostShipxV1DispatchOrderResponse>(R"({"id":1,"shipments":null})"));
  EXPECT_FALSE(json::read<InpostShipxV1DispatchOrderResponse>(R"({"id":1,"id":1})"));
  // The shipment id is beyond 32 bits and must be written in full. An address with nothing set is
  // still written as {}, while the other unset members are left out.
  InpostShipxV1DispatchOrderRequest request{{5000000000LL}, {}, {}, {}, {}};
  EXPECT_EQ(json::write_text(request), R"({"shipments":[5000000000],"address":{}})");

  auto tracking = json::read<InpostShipxV1TrackingResponse>(R"({"tracking_number":"T","tracking_details":[{"datetime":"d"}]})");
  ASSERT_TRUE(tracking);
  EXPECT_TRUE(tracking->expected_flow->empty());
  EXPECT_FALSE(tracking->tracking_details->at(0).status);
  // Only the tracking number is required: without it the read fails, and null does not stand in
  // for it. The lists may be missing but not null.
  EXPECT_NE(read_error<InpostShipxV1TrackingResponse>("{}").find("missing field `tracking_number`"), std::string::npos);
  EXPECT_FALSE(json::read<InpostShipxV1TrackingResponse>(R"({"tracking_number":null})"));
  EXPECT_FALSE(json::read<InpostShipxV1TrackingResponse>(R"({"tracking_number":"T","tracking_details":null})"));
  EXPECT_FALSE(json::read<InpostShipxV1TrackingResponse>(R"({"tracking_number":"T","expected_flow":[1]})"));
  EXPECT_FALSE(json::read<InpostShipxV1TrackingResponse>("[]"));
}

TEST(ShipxRecords, CreateShipmentBody) {
  InpostShipxV1CreateShipmentRequest empty;
  // Parcels and receiver are written even when nothing has been set; the optional members are not.
  EXPECT_EQ(json::write_text(empty), R"({"parcels":[],"receiver":{}})");

  InpostShipxV1CreateShipmentRequest request;
  request.service = InpostShipxV1ServiceCode::InpostLockerStandard;
  // An empty string is a set value, so the reference appears as "" in the body.
  request.reference = "";
  // The list must exist before assign can go through the arrow below; unset, it would be left out
  // of the body.
  request.additional_services.emplace();
  request.additional_services->assign({InpostShipxV1AdditionalServiceCode::Insurance,
                                       InpostShipxV1AdditionalServiceCode::Cod, InpostShipxV1AdditionalServiceCode::Sms});
  InpostShipxV1MoneyDataRequest cod;
  // NaN has no JSON form and is written as null, with the key kept.
  cod.amount = ShipxRequestDecimal{std::numeric_limits<float>::quiet_NaN()};
  cod.currency = "PLN";
  request.cod = cod;
  InpostShipxV1ParcelRequest parcel;
  InpostShipxV1ParcelRequestWeight weight;
  weight.amount = ShipxRequestDecimal{2};
  weight.unit = "kg";
  parcel.weight = weight;
  InpostShipxV1ParcelRequestDimensions dimensions;
  // Request decimals are written in short float form, so 0.1f gives 0.1 and not the widened digits
  // seen when a reply is written back; 2 is written as 2.0.
  dimensions.length = ShipxRequestDecimal{0.1f};
  parcel.dimensions = dimensions;
  request.parcels.push_back(parcel);
  request.receiver.id = 5;
  InpostShipxV1AddressRequest address;
  address.city = "Łódź";
  request.receiver.address = address;
  // Set last but written first: the order of the body comes from the record, not from the order of
  // these assignments.
  request.id = "12";
  EXPECT_EQ(json::write_text(request),
            R"({"id":"12","service":"inpost_locker_standard","reference":"","additional_services":["insurance","cod","sms"],)"
            R"("cod":{"amount":null,"currency":"PLN"},"parcels":[{"dimensions":{"length":0.1},"weight":{"amount":2.0,"unit":"kg"}}],)"
            R"("receiver":{"id":5,"address":{"city":"Łódź"}}})");
  EXPECT_EQ(json::write_text(InpostShipxV1LabelsRequest{"normal", "Pdf", {9000000001LL}}),
            R"({"type":"normal","format":"Pdf","shipment_ids":[9000000001]})");
}

}  // namespace
}  // namespace vestrano::inpost_shipx
