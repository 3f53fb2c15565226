/*
 * Pins the exact JSON text produced for outgoing platform records, including key order, omitted
 * optional members and enum spellings. Most tests fill records in steps, from a bare one to a full
 * one, serialise them with json::write_text and hand pairs of written and expected text to one
 * shared comparison helper. Small builders supply UUIDs, money and dates, and UUIDs go in as upper
 * case and are expected back in lower case. The last tests cover conversion to a JSON value and
 * UUID parsing.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platforms/allegro/records/shipments.hpp"
#include "platforms/records/allegro.hpp"
#include "platforms/records/inpost.hpp"
#include "platforms/records/values.hpp"

namespace vestrano::platforms {
namespace {

// Same identifier as kUuid in the other case. Records are built from this one and expected text
// uses kUuid, so every written id also checks the lowering.
constexpr std::string_view kUuidUpper = "0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D";
constexpr std::string_view kUuid = "0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d";
// Expected form of the address built in the pickup test. The three members left as nullopt there
// have no key here.
constexpr std::string_view kPickupAddress =
    R"({"street":"Polna 1","postalCode":"00-001","city":"Warszawa","countryCode":"PL","email":"a@b.pl","phone":"+48600700800"})";

// Dereferences the parse result unchecked, so pass well-formed text. Malformed input belongs in
// the PlatformUuid test, which calls Uuid::parse directly.
Uuid uuid(std::string_view text = kUuidUpper) { return *Uuid::parse(text); }
PlatformMoney pln(std::string amount) { return {std::move(amount), "PLN"}; }
// Has the same precondition as uuid(): the text must be valid RFC 3339.
DateTime at(std::string_view text) { return DateTime{*parse_rfc3339(text)}; }

// Both sides are finished strings, so all records in a table are serialised before the first
// comparison.
struct WriteCase {
  std::string name;
  std::string written;
  std::string expected;
};

// Compares plain text, so key order and whitespace count, not just JSON equality. Failures are
// reported from inside this loop, which makes the case name the way to find the failing row.
void check(const std::vector<WriteCase>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(c.written, c.expected) << c.name;
  }
}

// Sets three members and leaves payment without an id, which is written as an empty object rather
// than left out. The result has four keys, a count the ToValue test relies on too.
AllegroInitializeRefund bare_refund() {
  AllegroInitializeRefund r;
  r.order.id = uuid();
  r.commandId = "cmd-1";
  r.reason = AllegroInitializeRefundReason::Complaint;
  return r;
}

TEST(PlatformRecordsWrite, Refund) {
  AllegroInitializeRefund full = bare_refund();
  full.payment.id = uuid();
  // One line item by quantity and one by amount, so each leaves out the key the other writes. The
  // quantity is a floating-point number and is expected as 2.0, not 2.
  full.lineItems = std::vector<AllegroRefundLineItem>{
      {uuid(), AllegroRefundLineItemType::Quantity, 2.0, std::nullopt},
      {uuid(), AllegroRefundLineItemType::Amount, std::nullopt, pln("10.00")}};
  full.deposits = std::vector<AllegroRefundLineItemDeposit>{{uuid(), pln("1.50")}};
  full.delivery = AllegroRefundValue{pln("9.99")};
  // Set but without a value inside: this must come out as {}, unlike an unset member, whose key
  // disappears.
  full.overpaid = AllegroRefundValue{};
  // The first surcharge has no id and the second no value, showing that the two are omitted
  // independently.
  full.surcharges = std::vector<AllegroRefundSurcharge>{{std::nullopt, pln("2.00")}, {uuid(), std::nullopt}};
  full.additionalServices = AllegroRefundValue{pln("3.00")};
  full.sellerComment = "zwrot";

  // Copied into a std::string because a string literal and a string_view can't be joined with +.
  const std::string id(kUuid);
  check({
      {"no optional parts: payment {} and exactly four keys", json::write_text(bare_refund()),
       R"({"payment":{},"order":{"id":")" + id + R"("},"commandId":"cmd-1","reason":"COMPLAINT"})"},
      {"every part, in order", json::write_text(full),
       R"({"payment":{"id":")" + id + R"("},"order":{"id":")" + id +
           R"("},"commandId":"cmd-1","reason":"COMPLAINT","lineItems":[{"id":")" + id +
           R"(","type":"QUANTITY","quantity":2.0},{"id":")" + id +
           R"(","type":"AMOUNT","value":{"amount":"10.00","currency":"PLN"}}],"deposits":[{"lineItemId":")" + id +
           R"(","totalValue":{"amount":"1.50","currency":"PLN"}}],"delivery":{"value":{"amount":"9.99","currency":"PLN"}},)"
           R"("overpaid":{},"surcharges":[{"value":{"amount":"2.00","currency":"PLN"}},{"id":")" + id +
           R"("}],"additionalServices":{"value":{"amount":"3.00","currency":"PLN"}},"sellerComment":"zwrot"})"},
  });
}

TEST(PlatformRecordsWrite, RefundReasonCodes) {
  using R = AllegroInitializeRefundReason;
  // Pairs each enumerator with the text expected on the wire. Multi-word names gain underscores,
  // so PaidValueTooLow becomes PAID_VALUE_TOO_LOW. A new reason needs its own row, since nothing
  // here enumerates the type.
  const std::vector<std::pair<R, std::string_view>> cases = {
      {R::Refund, "REFUND"},
      {R::Complaint, "COMPLAINT"},
      {R::ProductNotAvailable, "PRODUCT_NOT_AVAILABLE"},
      {R::PaidValueTooLow, "PAID_VALUE_TOO_LOW"},
      {R::Overpaid, "OVERPAID"},
      {R::CancelledByBuyer, "CANCELLED_BY_BUYER"},
      {R::NotCollected, "NOT_COLLECTED"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(json::enum_text(value), text);
}

TEST(PlatformRecordsWrite, FulfilmentStatusCodes) {
  using S = AllegroFulfillmentStatus;
  // Same approach as the refund reasons; a status added to the enum isn't covered until it has a
  // row here.
  const std::vector<std::pair<S, std::string_view>> cases = {
      {S::New, "NEW"},           {S::Processing, "PROCESSING"}, {S::ReadyForShipment, "READY_FOR_SHIPMENT"},
      {S::ReadyForPickup, "READY_FOR_PICKUP"}, {S::Sent, "SENT"}, {S::PickedUp, "PICKED_UP"},
      {S::Cancelled, "CANCELLED"}, {S::Suspended, "SUSPENDED"}, {S::Returned, "RETURNED"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(json::enum_text(value), text);
}

TEST(PlatformRecordsWrite, FulfilmentPickupAndReferences) {
  AllegroCheckoutFormFulfillment status_only;
  status_only.status.emplace(AllegroFulfillmentStatus::Sent);
  // Copies the status-only record, so the full case differs from it just by the summary and
  // provider.
  AllegroCheckoutFormFulfillment full = status_only;
  full.shipmentSummary = AllegroCheckoutFormFulfillmentShipmentSummary{AllegroLineItemsSent::Some};
  full.provider = AllegroCheckoutFormFulfillmentProvider{AllegroFulfillmentProviderId::Allegro};
  // Has no status, and its summary is set but empty. The status key vanishes while shipmentSummary
  // is still written as {}.
  AllegroCheckoutFormFulfillment empty_parts;
  empty_parts.shipmentSummary = AllegroCheckoutFormFulfillmentShipmentSummary{};
  empty_parts.provider = AllegroCheckoutFormFulfillmentProvider{AllegroFulfillmentProviderId::Seller};

  AllegroPickupCreateCommandDto pickup_without_id;
  pickup_without_id.input.shipmentIds = {"a"};
  // Filled by position, so the order of the members matters: the first, second and sixth are
  // absent, and the rest must line up with kPickupAddress.
  pickup_without_id.input.address = {std::nullopt, std::nullopt, "Polna 1", "00-001", "Warszawa", std::nullopt,
                                     "PL", "a@b.pl", "+48600700800"};
  AllegroPickupCreateCommandDto pickup = pickup_without_id;
  // Assigned last, yet expected before input: output order comes from the record's writer, not
  // from the order of assignment.
  pickup.commandId = "c-9";

  AllegroProductOfferFundraisingCampaignRequest campaign_name_only;
  campaign_name_only.name = "WOSP";
  AllegroAfterSalesServicesProductOfferRequestImpliedWarranty warranty_id_only;
  warranty_id_only.id = uuid();
  AllegroAfterSalesServicesProductOfferRequestReturnPolicy both;
  both.id = uuid();
  both.name = "30 dni";

  IdReference ref;
  ref.id = "allegro-pl";

  const std::string id(kUuid);
  // Id and name are independent in these references: either may appear alone, both appear id
  // first, and a record with neither writes {}.
  check({
      {"fulfilment with status only", json::write_text(status_only), R"({"status":"SENT"})"},
      {"fulfilment full", json::write_text(full),
       R"({"status":"SENT","shipmentSummary":{"lineItemsSent":"SOME"},"provider":{"id":"ALLEGRO"}})"},
      {"fulfilment inner keys left out", json::write_text(empty_parts),
       R"({"shipmentSummary":{},"provider":{"id":"SELLER"}})"},
      {"empty fulfilment", json::write_text(AllegroCheckoutFormFulfillment{}), "{}"},
      {"pickup without command id", json::write_text(pickup_without_id),
       R"({"input":{"shipmentIds":["a"],"address":)" + std::string(kPickupAddress) + "}}"},
      {"pickup with command id", json::write_text(pickup),
       R"({"commandId":"c-9","input":{"shipmentIds":["a"],"address":)" + std::string(kPickupAddress) + "}}"},
      {"campaign with a name only", json::write_text(campaign_name_only), R"({"name":"WOSP"})"},
      {"campaign with neither", json::write_text(AllegroProductOfferFundraisingCampaignRequest{}), "{}"},
      {"implied warranty with an id only", json::write_text(warranty_id_only), R"({"id":")" + id + R"("})"},
      {"return policy id then name", json::write_text(both), R"({"id":")" + id + R"(","name":"30 dni"})"},
      {"reference", json::write_text(ref), R"({"id":"allegro-pl"})"},
      {"reference without id", json::write_text(IdReference{}), "{}"},
  });
}

TEST(PlatformRecordsWrite, DeliveryAndProductParameter) {
  AllegroProductOfferDelivery delivery;
  delivery.handlingTime = "PT24H";
  // Uses ordered_json because it keeps insertion order. Plain nlohmann::json sorts keys and would
  // put a before z, so the case couldn't show that the rates pass through unchanged.
  delivery.shippingRates = nlohmann::ordered_json::parse(R"({"z":1,"a":{"id":"r"}})");
  // Given with a Z suffix but expected with +00:00: the same instant, in the writer's own spelling
  // of UTC.
  delivery.shipmentDate = at("2026-03-01T10:00:00Z");
  AllegroProductOfferDelivery info_only;
  info_only.additionalInfo = "info";

  AllegroProductParameter bare;
  bare.id = "11323";
  AllegroProductParameter full = bare;
  full.rangeValue = AllegroParameterRangeValue{"1", "5"};
  full.values = std::vector<std::string>{"a"};
  full.valuesIds = std::vector<std::string>{"11323_1"};
  // An empty list that is set is written as [], while the bare parameter leaves the key out.
  full.valuesLabels = std::vector<std::string>{};
  full.unit = "kg";
  full.options = AllegroParameterOptions{true};
  AllegroProductParameter null_option = bare;
  // Here the inner flag is unset, yet it is written as an explicit null. This differs from the
  // shipment summary and refund values above, which drop their unset inner key.
  null_option.options = AllegroParameterOptions{};

  check({
      {"delivery: rates copied unchanged, date as RFC 3339", json::write_text(delivery),
       R"({"handlingTime":"PT24H","shippingRates":{"z":1,"a":{"id":"r"}},"shipmentDate":"2026-03-01T10:00:00+00:00"})"},
      {"delivery with info only", json::write_text(info_only), R"({"additionalInfo":"info"})"},
      {"parameter with id only", json::write_text(bare), R"({"id":"11323"})"},
      {"parameter full", json::write_text(full),
       R"({"id":"11323","rangeValue":{"from":"1","to":"5"},"values":["a"],"valuesIds":["11323_1"],)"
       R"("valuesLabels":[],"unit":"kg","options":{"identifiesProduct":true}})"},
      {"parameter options with null", json::write_text(null_option),
       R"({"id":"11323","options":{"identifiesProduct":null}})"},
  });
}

TEST(PlatformRecordsWrite, InpostPieces) {
  InpostShipxV1CustomAttributesResponse attributes;
  attributes.target_point = "KRA01M";
  // A number, expected unquoted in the output, unlike the neighbouring text attributes.
  attributes.dispatch_order_id.emplace(42);
  attributes.quick_send_code = "Q1";
  // Gives every text attribute its own letter, so a swapped key or value shows up in the
  // comparison. The order id of -1 checks that negative numbers are kept.
  InpostShipxV1CustomAttributesResponse all;
  all.target_point = "a";
  all.sending_method = "b";
  all.dropoff_point = "c";
  all.allegro_transaction_id = "d";
  all.allegro_user_id = "e";
  all.dispatch_order_id.emplace(-1);
  all.customer_delivering_code = "f";
  all.quick_send_code = "g";

  check({
      {"custom attributes: present keys only", json::write_text(attributes),
       R"({"target_point":"KRA01M","dispatch_order_id":42,"quick_send_code":"Q1"})"},
      {"custom attributes: order", json::write_text(all),
       R"({"target_point":"a","sending_method":"b","dropoff_point":"c","allegro_transaction_id":"d",)"
       R"("allegro_user_id":"e","dispatch_order_id":-1,"customer_delivering_code":"f","quick_send_code":"g"})"},
      {"empty custom attributes", json::write_text(InpostShipxV1CustomAttributesResponse{}), "{}"},
  });
}

TEST(PlatformRecordsWrite, ToValueKeepsTheWrittenMembers) {
  // Goes through a JSON value instead of text, so key order is not tested here. The empty payment
  // object must survive the conversion and count towards the four members.
  const nlohmann::json value = json::to_value(bare_refund());
  ASSERT_TRUE(value.is_object());
  EXPECT_EQ(value.size(), 4u);
  EXPECT_EQ(value.at("payment"), nlohmann::json::object());
  EXPECT_EQ(value.at("order").at("id"), std::string(kUuid));
}

TEST(PlatformUuid, ParsesEitherCaseAndWritesLowerCase) {
  EXPECT_EQ(uuid(kUuidUpper).to_string(), kUuid);
  EXPECT_EQ(uuid(kUuid), uuid(kUuidUpper));
  // Each entry breaks one rule: empty text, no hyphens, a last group one digit short, a non-hex g,
  // a plus sign in place of the first hyphen, and one digit too many.
  for (std::string_view bad : {"", "0a1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d", "0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5",
                               "0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5g", "0a1b2c3d+4e5f-6a7b-8c9d-0e1f2a3b4c5d",
                               "0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d0"}) {
    EXPECT_FALSE(Uuid::parse(bad).has_value()) << bad;
  }
  // A bad UUID inside a record must fail the whole read, with the parser's message carried along.
  // The check searches for the phrase instead of comparing everything, so surrounding context may
  // vary.
  const auto read = json::read<UuidReference>(R"({"id":"nope"})");
  // Must come first, because error() is meaningful only when the read failed.
  ASSERT_FALSE(read.has_value());
  EXPECT_NE(read.error().message.find("UUID parsing failed: "), std::string::npos) << read.error().message;
}

}  // namespace
}  // namespace vestrano::platforms
