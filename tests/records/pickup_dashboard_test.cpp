/*
 * Checks how a pickup row becomes the shipment record that is written as JSON, and how several
 * small dashboard and pickup-date records are read. The shipment tests start from one filled row,
 * change a copy of it and compare the members or the written text. The reader tests compare the
 * value on success and a part of the message on failure. The pickup-date test derives its cases
 * from a single valid JSON object, altering one member at a time.
 */
#include <gtest/gtest.h>

#include "core/json/shared_records.hpp"
#include "records/dashboard_shift.hpp"
#include "records/pickup.hpp"
#include "records/shipping_options.hpp"

namespace vestrano::platforms {
namespace {

// Returns a fresh row on each call, so a test can change its copy freely. The two items differ on
// purpose: the second has neither an image nor an offer address, and the quantities 2 and 3 make a
// sum that differs from the number of items.
PickupShipmentRow row() {
  PickupShipmentRow r;
  r.external_id = "S-1";
  r.carrier = "INPOST";
  r.tracking_numbers = {"T1", "T2", "T3"};
  r.order_id = 1234;
  r.order_time = "2026-12-16T10:00:00Z";
  r.customer_name = "Jan Kowalski";
  r.customer_city = "Krakow";
  r.service_name = "Kurier InPost";
  r.order_items = {{"O1", "Kubek", "https://img/1", "https://offer/1", 2},
                   {"O2", "Talerz", std::nullopt, std::nullopt, 3}};
  return r;
}

TEST(PickupShipmentFromRow, WritesAllKeysInOrder) {
  // Tracking numbers are joined with a comma and a space, and the numeric order id becomes text.
  // The missing addresses of the second item are written as empty strings, not as null. The item
  // count is the sum of the quantities, 2 + 3 = 5.
  EXPECT_EQ(json::write_text(pickup_shipment_from_row(row())),
            R"({"shipmentId":"S-1","carrier":"INPOST","trackingNumber":"T1, T2, T3","orderId":"1234",)"
            R"("orderedAt":"2026-12-16T10:00:00Z","itemImageList":[)"
            R"({"imgUrl":"https://img/1","offerName":"Kubek","count":2,"offerId":"O1","offerUrl":"https://offer/1"},)"
            R"({"imgUrl":"","offerName":"Talerz","count":3,"offerId":"O2","offerUrl":""}],)"
            R"("itemCount":5,"customerName":"Jan Kowalski","customerCity":"Krakow","courier":"Kurier InPost"})");
}

TEST(PickupShipmentFromRow, Cases) {
  struct Case {
    std::string name;
    PickupShipmentRow row;
    std::string tracking;
    std::string order_id;
    std::optional<std::int64_t> item_count;
    std::size_t items;
  };
  auto no_order = row();
  no_order.order_id.reset();
  auto no_items = row();
  no_items.order_items.clear();
  auto no_tracking = row();
  no_tracking.tracking_numbers.clear();
  auto one_tracking = row();
  one_tracking.tracking_numbers = {"ONLY"};
  auto negative_id = row();
  negative_id.order_id = -7;
  // The item count depends on the order id as well as on the items. Without an id it has no value
  // although two items are still listed; with an id and no items it is 0. Where both exist it is 5
  // for two listed items.
  const std::vector<Case> cases = {
      {"without order id", no_order, "T1, T2, T3", "", std::nullopt, 2},
      {"order id and no items", no_items, "T1, T2, T3", "1234", 0, 0},
      {"no tracking numbers", no_tracking, "", "1234", 5, 2},
      {"one tracking number", one_tracking, "ONLY", "1234", 5, 2},
      {"negative order id", negative_id, "T1, T2, T3", "-7", 5, 2},
  };
  for (const auto& c : cases) {
    const auto shipment = pickup_shipment_from_row(c.row);
    EXPECT_EQ(shipment.trackingNumber, c.tracking) << c.name;
    EXPECT_EQ(shipment.orderId, c.order_id) << c.name;
    EXPECT_EQ(shipment.itemCount, c.item_count) << c.name;
    EXPECT_EQ(shipment.itemImageList.size(), c.items) << c.name;
  }
  const std::string written = json::write_text(pickup_shipment_from_row(no_order));
  // The two missing values are written differently: the order id as an empty string and the item
  // count as null. The next key is part of the searched text, so its place is checked too.
  EXPECT_NE(written.find(R"("orderId":"","orderedAt")"), std::string::npos) << written;
  EXPECT_NE(written.find(R"("itemCount":null)"), std::string::npos) << written;
  EXPECT_NE(json::write_text(pickup_shipment_from_row(no_items)).find(R"("itemImageList":[],"itemCount":0)"),
            std::string::npos);
}

TEST(PickupShipmentFromRow, CourierIsTheServiceNameNotTheCarrier) {
  const auto shipment = pickup_shipment_from_row(row());
  EXPECT_EQ(shipment.courier, "Kurier InPost");
  EXPECT_EQ(shipment.carrier, "INPOST");
}

TEST(DashboardShiftStateCodes, WrittenAndRead) {
  using S = DashboardShiftState;
  const std::vector<std::pair<S, std::string>> cases = {
      {S::Working, R"("working")"}, {S::BeforeShift, R"("beforeShift")"},
      {S::AfterShift, R"("afterShift")"}, {S::DayOff, R"("dayOff")"}};
  // Each state is checked in both directions, so the written name must also be one that the reader
  // accepts.
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(json::write_text(value), text);
    EXPECT_EQ(json::read<S>(text), value);
  }
  EXPECT_FALSE(json::read<S>(R"("DayOff")").has_value());
}

TEST(RecordTexts, OrderHoursParamsReaderNamesItsRecord) {
  // A bare number is neither of the forms this record is read from, and the failure has to contain
  // the record's own text.
  const auto read = json::read<DashboardOrderHoursParams>("5");
  ASSERT_FALSE(read.has_value());
  EXPECT_NE(read.error().message.find(kDashboardOrderHoursParamsText), std::string::npos) << read.error().message;
  // In the array form the members are taken by position, so the second date becomes "to".
  const auto from_array = json::read<DashboardOrderHoursParams>(R"(["2026-01-01","2026-01-31"])");
  ASSERT_TRUE(from_array.has_value()) << from_array.error().message;
  EXPECT_EQ(from_array->to, "2026-01-31");
}

// The pickup-date question of a planned parcel: all eight members are
// required, the sender and the origin too, and the count is a signed 64-bit one.
TEST(SendParcelPickupDatesParamsRecord, EveryMemberIsRequiredAndTheCountIsSigned) {
  // The one valid object that the cases below alter. It must stay valid, otherwise a case could
  // fail for a reason other than its own.
  const auto full = nlohmann::json::parse(R"({"channel":{"platform":"inpost","account":"nadania"},"serviceId":2,
    "route":{"from":"door","to":"door"},"origin":{"kind":"point","pointId":"WAW01M"},
    "destination":{"kind":"point","pointId":"KRA02M"},"parcelCount":1,
    "notes":{"contents":"","labelText":"","courierInstruction":""},
    "sender":{"id":"1","label":"Magazyn","name":"Anna","company":"","phone":"600100200","email":"a@example.test",
              "street":"Polna 1","postalCode":"80-001","city":"Gdańsk","country":"PL"}})");
  auto read = json::read<records::SendParcelPickupDatesParams>(full);
  ASSERT_TRUE(read) << read.error().message;
  // The sender is flat in the JSON but nested in the record, so the city is reached through the
  // party and its address. The name also shows that text outside ASCII is kept.
  EXPECT_EQ(read->sender.party.value.address.value.city, "Gdańsk");
  struct Case {
    const char* key;
    nlohmann::json value;  // null with `drop`: the key is left out
    bool drop;
    std::string error;     // a part of the failure; empty: read
  };
  // A key that is left out and a key set to null fail with different messages. The count accepts
  // -1, and 5000000000, which does not fit in 32 bits. It refuses 5.0 and "1", because neither is
  // a JSON integer.
  const std::vector<Case> cases = {
      {"channel", nullptr, true, "missing field `channel`"},
      {"serviceId", nullptr, true, "missing field `serviceId`"},
      {"route", nullptr, true, "missing field `route`"},
      {"origin", nullptr, true, "missing field `origin`"},
      {"destination", nullptr, true, "missing field `destination`"},
      {"parcelCount", nullptr, true, "missing field `parcelCount`"},
      {"notes", nullptr, true, "missing field `notes`"},
      {"sender", nullptr, true, "missing field `sender`"},
      {"origin", nullptr, false, "invalid type: null"},
      {"sender", nullptr, false, "invalid type: null"},
      {"parcelCount", -1, false, ""},
      {"parcelCount", 5000000000LL, false, ""},
      {"parcelCount", 5.0, false, "invalid type"},
      {"parcelCount", "1", false, "invalid type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + (c.drop ? " left out" : " = " + c.value.dump()));
    // Copied for each case, so one alteration does not carry over into the next.
    auto value = full;
    if (c.drop) value.erase(c.key);
    else value[c.key] = c.value;
    auto got = json::read<records::SendParcelPickupDatesParams>(value);
    if (c.error.empty()) {
      ASSERT_TRUE(got) << got.error().message;
      // Compared as 64-bit numbers, since a narrower type could not hold 5000000000.
      EXPECT_EQ(got->parcelCount, c.value.get<std::int64_t>());
    } else {
      ASSERT_FALSE(got);
      EXPECT_NE(got.error().message.find(c.error), std::string::npos) << got.error().message;
    }
  }
}

}  // namespace
}  // namespace vestrano::platforms
