// Allegro records read from real-shaped replies, their failures, and the
// request bodies written byte for byte.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "platforms/allegro/allegro_api.hpp"
#include "platforms/allegro/api/decode.hpp"

namespace vestrano::platforms {
namespace {

// Loads the whole file in binary mode, so line ends and non-ASCII text reach the reader unchanged.
// The helper returns a value and so can't use ASSERT; when the file is missing it records a
// failure and hands back an empty string, which the caller's read then reports too.
std::string fixture(std::string_view name) {
  // The name is turned into a std::string first because `+` has no overload joining a std::string
  // with a std::string_view here. The macro has to expand to something a std::string can be built
  // from.
  std::ifstream in(std::string(VESTRANO_ALLEGRO_FIXTURES) + "/" + std::string(name), std::ios::binary);
  EXPECT_TRUE(in) << "missing fixture " << name;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Reads a record that is expected to be valid. A failure is recorded with the reader's message but
// doesn't stop the test, and the caller then gets a default-built T, so T must be default
// constructible.
template <class T>
T read_ok(std::string_view text) {
  auto read = json::read<T>(text);
  EXPECT_TRUE(read.has_value()) << (read ? "" : read.error().message);
  // Dereferencing is guarded because EXPECT_TRUE above lets execution go on after a failed read.
  return read ? std::move(*read) : T{};
}

// The reader's message, or "" when the text reads.
template <class T>
std::string read_error(std::string_view text) {
  // No assertion is made here, since callers use this for both outcomes. The empty string stands
  // for success, so the loop over the cases can compare one plain string.
  auto read = json::read<T>(text);
  return read ? std::string() : read.error().message;
}

TEST(AllegroRecords, CheckoutFormFixtureReadsEveryPart) {
  // The fixture is one form rather than a page; it is used again at the end of the test, wrapped
  // in a page.
  const auto form = read_ok<AllegroCheckoutForm>(fixture("checkout_form.json"));
  // The id is held as a parsed UUID, not as text, so it has to be formatted before it can be
  // compared.
  EXPECT_EQ(form.id.to_string(), "29738e61-7f6a-11e8-ac45-09db60ede9d6");
  EXPECT_EQ(form.status, AllegroCheckoutFormStatus::ReadyForProcessing);
  EXPECT_FALSE(form.buyer.companyName.has_value());
  EXPECT_EQ(form.buyer.address->postCode, "31-147");
  EXPECT_EQ(form.payment->provider, AllegroCheckoutFormPaymentProvider::P24);
  // The offset of the text is kept, and written back the same.
  EXPECT_EQ(form.payment->finishedAt->offset_minutes, 60);
  // The local hour, the milliseconds and the offset all survive: 60 minutes come back as `+01:00`,
  // and nothing is shifted to UTC.
  EXPECT_EQ(form.payment->finishedAt->to_string(), "2025-03-10T08:00:00.123+01:00");
  EXPECT_EQ(form.fulfillment->status, AllegroFulfillmentStatus::Processing);
  // This member is plain text, which is why a value with a space and no offset is accepted. A
  // member read as a time is stricter: `boughtAt` given as `2025-03-10` is refused in the table of
  // failures.
  EXPECT_EQ(form.delivery->address->modifiedAt, "2025-03-10 08:00");  // kept as received
  EXPECT_EQ(form.delivery->pickupPoint->id, "KRA01M");
  EXPECT_FALSE(form.delivery->time->guaranteed.has_value());
  EXPECT_FALSE(form.delivery->time->dispatch->from->offset_minutes);
  EXPECT_EQ(form.invoice->address->company->ids->at(1).type, AllegroCheckoutFormInvoiceAddressCompanyIdType::VatEu);
  const auto& item = form.lineItems.at(0);
  EXPECT_EQ(item.quantity, 2.0);
  // Amounts stay as strings from reply to record, so `24.99` never passes through a floating point
  // number and can't be rounded. Quantities, like the one above, are numbers.
  EXPECT_EQ(item.price.amount, "24.99");
  EXPECT_EQ(item.vouchers->at(0).value->amount, "10.00");
  EXPECT_EQ(item.discounts->size(), 2u);
  EXPECT_FALSE(item.discounts->at(1).type.has_value());
  EXPECT_FALSE(item.serialNumbers->entries->at(1).returned.has_value());
  EXPECT_EQ(form.surcharges.size(), 1u);
  EXPECT_EQ(form.codBookedPayments->at(0).shipmentId, "s-1");
  EXPECT_EQ(form.marketplace->id, "allegro-pl");
  EXPECT_EQ(form.summary.totalToPay.amount, "132.44");
  EXPECT_EQ(form.revision, "8a2b4c1d");

  // Splices the same form text into a page, which shows that the form reads the same way when
  // nested. One form next to a total of 250 is the normal shape of a partial page; the reader
  // doesn't compare the total with the length of the list.
  const auto page = read_ok<AllegroCheckoutForms>(R"({"checkoutForms":[)" + fixture("checkout_form.json") +
                                                  R"(],"count":1,"totalCount":250})");
  EXPECT_EQ(page.totalCount, 250.0);
}

TEST(AllegroRecords, ReplyFixturesRead) {
  const auto events = read_ok<AllegroOrderEventsList>(fixture("order_events.json"));
  // ASSERT rather than EXPECT, because the lines below index with `[]`, which does no bounds check
  // and would be undefined on a shorter list.
  ASSERT_EQ(events.events.size(), 2u);
  // Inside an event the form id is ordinary text and is compared directly, unlike the UUID of a
  // full checkout form.
  EXPECT_EQ(events.events[0].order.checkoutForm->id, "29738e61-7f6a-11e8-ac45-09db60ede9d6");
  // Half a unit must survive, so the quantity can't be narrowed to an integer type.
  EXPECT_EQ(events.events[0].order.lineItems[0].quantity, 0.5);
  EXPECT_FALSE(events.events[0].order.lineItems[0].originalPrice.has_value());
  EXPECT_EQ(events.events[1].type, AllegroOrderEventType::BuyerModified);
  // An event may arrive without its checkout form, so code that follows events has to test for it
  // before using the id.
  EXPECT_FALSE(events.events[1].order.checkoutForm.has_value());

  const auto shipment = read_ok<AllegroShipmentDto>(fixture("shipment.json"));
  // A shipment that is read back may carry EPL, while a create request refuses it. The two
  // directions use separate enums, and merging them would let a request ask for a format that its
  // own list doesn't have.
  EXPECT_EQ(shipment.labelFormat, AllegroShipmentLabelFormat::Epl);
  const auto& package = shipment.packages->at(0);
  EXPECT_EQ(package.width->value, 20.5);
  EXPECT_FALSE(package.height->unit.has_value());
  EXPECT_EQ(package.weight->unit, AllegroWeightValueUnit::Kilograms);
  EXPECT_EQ(package.transportingInfo->at(1).carrierId, "UPS");  // the array form
  // Here the additional properties are a map from key to text, and the key may hold characters
  // such as `#`. On a delivery option the member of the same name is a list, indexed by position
  // further down.
  EXPECT_EQ(shipment.additionalProperties->at("inpost#sendingMethod"), "parcel_locker");
  EXPECT_FALSE(shipment.canceledDate.has_value());

  const auto proposal = read_ok<AllegroDeliveryProposalDto>(fixture("delivery_proposal.json"));
  // The suggested input uses the label format enum of create requests, not the one of shipments
  // that are read.
  EXPECT_EQ(proposal.suggestedInput->labelFormat, AllegroShipmentCreateLabelFormat::Pdf);
  EXPECT_TRUE(proposal.suggestedInput->packages.empty());
  EXPECT_EQ(proposal.deliveryOptions->at(0).deliveryType, AllegroDeliveryOptionDeliveryType::Apm);
  EXPECT_EQ(proposal.deliveryOptions->at(0).additionalProperties->at(0).description, "");

  // This reply has an array at its top level, so the vector itself is the record type. An object
  // in its place is refused, as the table of failures shows with `{}`.
  const auto proposals = read_ok<std::vector<AllegroPickupProposalsResponseDto>>(fixture("pickup_proposals.json"));
  ASSERT_EQ(proposals.size(), 2u);
  EXPECT_FALSE(proposals[0].proposals->at(0).pickupTimes->at(1).minTime.has_value());
  // A list that is present but empty stays present: the optional holds an empty vector and isn't
  // turned into "no value".
  EXPECT_TRUE(proposals[1].proposals->empty());

  const auto tracking = read_ok<AllegroCarrierParcelTrackingResponse>(fixture("tracking.json"));
  EXPECT_EQ(tracking.waybills[0].trackingDetails->statuses[1].code, AllegroParcelTrackingStatusCode::Delivered);
  // Two hours ahead of UTC is kept as 120 minutes, the same treatment as the payment time of a
  // checkout form.
  EXPECT_EQ(tracking.waybills[0].trackingDetails->statuses[0].occurredAt.offset_minutes, 120);
  // A waybill may come without tracking details, so the first entry having them says nothing about
  // the second.
  EXPECT_FALSE(tracking.waybills[1].trackingDetails.has_value());

  const auto returns = read_ok<AllegroCustomerReturnResponse>(fixture("customer_returns.json"));
  const auto& ret = returns.customerReturns.at(0);
  // This member has three states. The fixture's parcel shows two of them side by side: the waybill
  // was sent as null and the carrier key below wasn't sent at all. A plain optional would make
  // them look the same.
  EXPECT_TRUE(ret.parcels->at(0).transportingWaybill.is_null());
  EXPECT_TRUE(ret.parcels->at(0).transportingCarrierId.is_missing());
  // The code of a rejection that is read shares its enum with the rejection request that is sent,
  // so a change to the list affects both directions.
  EXPECT_EQ(ret.rejection->code, AllegroCustomerReturnRefundRejectionRequestRejectionCode::ItemFixed);

  const auto refunds = read_ok<AllegroGetRefundedPayments200Response>(fixture("refunds.json"));
  const auto& first = refunds.refunds->at(0);
  EXPECT_EQ(first.status, AllegroRefundDetailsStatus::Canceled);  // "CANCELLED" is the same status
  EXPECT_EQ(first.lineItems->at(0).id.to_string(), "62ae358b-8f65-4fc4-9c77-bedf604a2e2b");
  EXPECT_FALSE(first.delivery->value.has_value());
  EXPECT_EQ(refunds.refunds->at(1).status, AllegroRefundDetailsStatus::Unknown);
  EXPECT_EQ(refunds.refunds->at(1).id.to_string(), "7e57d004-2b97-0e7a-b45f-5387367791cd");  // braces form
  // A negative total is taken as it comes here, whereas the page of customer returns refuses a
  // `count` of -1. The two counts are therefore not interchangeable in type.
  EXPECT_EQ(refunds.totalCount, -1);
}

// One row of the table below. The record type differs from row to row, yet the rows share one
// struct because the type is hidden behind the function pointer.
struct FailCase {
  std::string name;
  // Filled with an instantiation of `read_error`. Each instantiation has this same signature,
  // whatever its T is, so a row selects its record type just by naming it.
  std::string (*read)(std::string_view);
  std::string input;
  std::string expected;  // a part of the message; "" when the input reads
};

// These fragments are JSON text, joined by `+` into larger inputs. The buyer includes `guest`
// because that key is required; leaving it out is a case of its own.
const std::string kBuyer = R"({"id":"1","email":"e","login":"l","guest":false})";
const std::string kPrice = R"({"amount":"1.00","currency":"PLN"})";
// The quotes are part of the value, so it goes directly after a colon in the inputs without any
// being added.
const std::string kUuid = R"("62ae358b-8f65-4fc4-9c77-bedf604a2e2b")";
// Built from the two constants above. Objects in one source file are initialized in order of
// definition, so this one has to stay below `kPrice` and `kUuid`; moved above them it would join
// strings that aren't constructed yet.
const std::string kLineItem = R"({"id":)" + kUuid + R"(,"offer":{"id":"1","name":"n"},"quantity":1,"originalPrice":)" +
                              kPrice + R"(,"price":)" + kPrice + "}";
// Gives a form with the required keys and places `extra` just before the closing brace. The text
// must therefore be empty or start with a comma: `,"fulfillment":null` yields `...}},` style
// nesting only if that comma is there, and an empty `extra` yields the minimal form.
std::string form_with(std::string_view extra) {
  return R"({"id":)" + kUuid + R"(,"buyer":)" + kBuyer + R"(,"status":"BOUGHT","lineItems":[],"surcharges":[],)" +
         R"("summary":{"totalToPay":)" + kPrice + "}" + std::string(extra) + "}";
}
// Does the same for a line item, so `extra` follows the same rule of being empty or starting with
// a comma.
std::string line_with(std::string_view extra) {
  std::string item = kLineItem;
  // The last character of `kLineItem` is its closing brace, so inserting at size minus one lands
  // inside the object. With `,"tax":["5"]` the line ends in `,"tax":["5"]}`. Whitespace after that
  // brace in the constant would break this.
  item.insert(item.size() - 1, extra);
  return item;
}

// Fixes how strict the reader is. An absent required key, a repeated key or a value of the wrong
// type fails, while an unknown key is skipped, and `Amount` counts as unknown next to `amount`.
// Null is fine for an optional member but not for a required enum or record. Enum text must match
// exactly, including case.
TEST(AllegroRecords, ReadingRulesAndFailures) {
  // Some rows sit on a boundary: 2147483648 is one above the largest signed 32-bit value, and
  // `1.0` is refused for a whole number although it has no fraction. Others cover the positional
  // form, where a record is an array of its members: six values read as an AllegroError, but 10 of
  // 11, 1 of 2 or 16 of 17 are refused, so nothing is filled in for a missing tail.
  const std::vector<FailCase> cases = {
      // Checkout forms.
      {"form with only the required keys", read_error<AllegroCheckoutForm>, form_with(""), ""},
      {"form without summary", read_error<AllegroCheckoutForm>,
       R"({"id":)" + kUuid + R"(,"buyer":)" + kBuyer + R"(,"status":"BOUGHT","lineItems":[],"surcharges":[]})",
       "missing field `summary`"},
      {"null status", read_error<AllegroCheckoutForm>,
       R"({"id":)" + kUuid + R"(,"buyer":)" + kBuyer + R"(,"status":null,"lineItems":[],"surcharges":[],)" +
           R"("summary":{"totalToPay":)" + kPrice + "}}",
       "expected value"},
      {"empty surcharges list", read_error<AllegroCheckoutForm>, form_with(""), ""},
      {"null fulfillment is none", read_error<AllegroCheckoutForm>, form_with(R"(,"fulfillment":null)"), ""},
      {"buyer without guest", read_error<AllegroCheckoutFormBuyerReference>, R"({"id":"1","email":"e","login":"l"})",
       "missing field `guest`"},
      {"buyer with guest as text", read_error<AllegroCheckoutFormBuyerReference>,
       R"({"id":"1","email":"e","login":"l","guest":"false"})", "invalid type: string \"false\""},
      {"buyer as a short array", read_error<AllegroCheckoutFormBuyerReference>,
       R"(["1","e","l",null,null,null,false,null,null,null])",
       "invalid length 10, expected struct AllegroCheckoutFormBuyerReference with 11 elements"},
      {"page count as text", read_error<AllegroCheckoutForms>, R"({"checkoutForms":[],"count":"2","totalCount":0})",
       "invalid type: string \"2\""},
      {"marketplace without id", read_error<AllegroCheckoutFormMarketplace>, "{}", "missing field `id`"},
      {"company id type in lower case", read_error<AllegroCheckoutFormInvoiceAddressCompanyId>,
       R"({"type":"pl_nip","value":"1"})", "unknown variant `pl_nip`"},
      {"vat payer status as one-member object", read_error<AllegroCheckoutFormInvoiceAddressCompany>,
       R"({"name":"n","vatPayerStatus":{"ACTIVE":null}})", ""},
      {"invoice address with postCode only", read_error<AllegroCheckoutFormInvoiceAddress>,
       R"({"street":"s","city":"c","postCode":"1","countryCode":"PL"})", "missing field `zipCode`"},
      {"voucher of another type", read_error<AllegroLineItemVoucher>, R"({"type":"BOOKS"})",
       "unknown variant `BOOKS`, expected `NOTEBOOKS_FOR_TEACHERS`"},
      {"line quantity as text", read_error<AllegroCheckoutFormLineItem>,
       R"({"id":)" + kUuid + R"(,"offer":{"id":"1","name":"n"},"quantity":"2","originalPrice":)" + kPrice +
           R"(,"price":)" + kPrice + "}",
       "invalid type: string \"2\""},
      {"line without originalPrice", read_error<AllegroCheckoutFormLineItem>,
       R"({"id":)" + kUuid + R"(,"offer":{"id":"1","name":"n"},"quantity":1,"price":)" + kPrice + "}",
       "missing field `originalPrice`"},
      {"line id not a UUID", read_error<AllegroCheckoutFormLineItem>,
       R"({"id":"nope","offer":{"id":"1","name":"n"},"quantity":1,"originalPrice":)" + kPrice + R"(,"price":)" +
           kPrice + "}",
       "UUID parsing failed: "},
      {"line id as a number", read_error<AllegroCheckoutFormLineItem>,
       R"({"id":7,"offer":{"id":"1","name":"n"},"quantity":1,"originalPrice":)" + kPrice + R"(,"price":)" + kPrice +
           "}",
       "expected a formatted UUID string"},
      {"bought at without a time", read_error<AllegroCheckoutFormLineItem>, line_with(R"(,"boughtAt":"2025-03-10")"),
       "invalid value: string \"2025-03-10\""},
      {"reconciliation quantity over 32 bits", read_error<AllegroLineItemReconciliation>, R"({"quantity":2147483648})",
       "invalid value"},
      {"packages count with a fraction", read_error<AllegroCheckoutFormDeliveryReference>,
       R"({"calculatedNumberOfPackages":1.0})", "invalid type: floating point `1.0`"},
      {"cancellation without date", read_error<AllegroCheckoutFormDeliveryReference>, R"({"cancellation":{}})",
       "missing field `date`"},
      {"price amount as number", read_error<AllegroPrice>, R"({"amount":12.5,"currency":"PLN"})",
       "invalid type: floating point `12.5`"},
      {"key given twice", read_error<AllegroPrice>, R"({"amount":"1","amount":"1","currency":"PLN"})",
       "duplicate field `amount`"},
      {"key differing in case is unknown", read_error<AllegroPrice>, R"({"Amount":"1","amount":"1","currency":"PLN"})",
       ""},
      // Order events.
      {"stats without latest event", read_error<AllegroOrderEventStats>, "{}", ""},
      {"latest event without occurredAt", read_error<AllegroOrderEventStats>, R"({"latestEvent":{"id":"1"}})",
       "missing field `occurredAt`"},
      {"events answer without events", read_error<AllegroOrderEventsList>, "{}", "missing field `events`"},
      {"event type outside the list", read_error<AllegroOrderEvent>,
       R"({"id":"1","type":"SHIPPED","occurredAt":"2025-03-10T08:00:00Z","order":{}})", "unknown variant `SHIPPED`"},
      // Shipments.
      {"empty shipment", read_error<AllegroShipmentDto>, "{}", ""},
      {"shipment label format in lower case", read_error<AllegroShipmentDto>, R"({"labelFormat":"pdf"})",
       "unknown variant `pdf`"},
      {"create request asking for EPL", read_error<AllegroShipmentCreateRequestDto>,
       R"({"sender":{},"receiver":{},"packages":[],"labelFormat":"EPL"})",
       "unknown variant `EPL`, expected `PDF` or `ZPL`"},
      {"create request without sender, receiver and packages", read_error<AllegroShipmentCreateRequestDto>, "{}",
       "missing field `sender`"},
      {"null sender", read_error<AllegroShipmentCreateRequestDto>, R"({"sender":null,"receiver":{},"packages":[]})",
       "invalid type: null, expected struct AllegroSenderAddressDto"},
      {"package request without weight", read_error<AllegroPackageRequestDto>,
       R"({"type":"PACKAGE","length":{"value":1,"unit":null},"width":{"value":1,"unit":null},"height":{"value":1,"unit":null}})",
       "missing field `weight`"},
      {"package request with a null type", read_error<AllegroPackageRequestDto>, R"({"type":null})",
       "expected value"},
      {"weight without unit key", read_error<AllegroWeightValue>, R"({"value":2})", "missing field `unit`"},
      {"weight unit KILOGRAM", read_error<AllegroWeightValue>, R"({"value":2,"unit":"KILOGRAM"})",
       "unknown variant `KILOGRAM`, expected `KILOGRAMS`"},
      {"dimension value as text", read_error<AllegroDimensionValue>, R"({"value":"30","unit":"CENTIMETER"})",
       "invalid type: string \"30\""},
      {"dimension as a one-element array", read_error<AllegroDimensionValue>, "[10]",
       "invalid length 1, expected struct AllegroDimensionValue with 2 elements"},
      {"shipment as an array of 16", read_error<AllegroShipmentDto>,
       "[null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null]",
       "invalid length 16, expected struct AllegroShipmentDto with 17 elements"},
      {"command status FAILED", read_error<AllegroCreateShipmentCommandStatusDto>, R"({"status":"FAILED"})",
       "unknown variant `FAILED`, expected one of `IN_PROGRESS`, `SUCCESS`, `ERROR`"},
      {"command status repeating commandId", read_error<AllegroCancelShipmentCommandStatusDto>,
       R"({"commandId":"a","commandId":"a"})", "duplicate field `commandId`"},
      {"create command echo without input", read_error<AllegroShipmentCreateCommandDto>, R"({"commandId":"c"})",
       "missing field `input`"},
      {"cancel request id as number", read_error<AllegroShipmentCancelCommandDto>, R"({"input":{"shipmentId":5}})",
       "invalid type: integer `5`"},
      {"additional properties value as number", read_error<AllegroShipmentDto>, R"({"additionalProperties":{"a":1}})",
       "invalid type: integer `1`"},
      {"delivery option payment COD", read_error<AllegroDeliveryOptionDto>, R"({"paymentType":"COD"})",
       "unknown variant `COD`, expected `PREPAID` or `POSTPAID`"},
      {"additional property without readOnly", read_error<AllegroAdditionalPropertyDto>,
       R"({"id":"a","name":"n","description":"","required":true})", "missing field `readOnly`"},
      {"pickup time without date", read_error<AllegroPickupTimeDto>, "{}", "missing field `date`"},
      {"pickup address without email", read_error<AllegroPickupAddressDto>,
       R"({"street":"s","postalCode":"p","city":"c","countryCode":"PL","phone":"1"})", "missing field `email`"},
      {"proposals answer as an object", read_error<std::vector<AllegroPickupProposalsResponseDto>>, "{}",
       "invalid type: map"},
      {"tracking status code outside the eight", read_error<AllegroParcelTrackingStatus>,
       R"({"occurredAt":"2025-03-10T08:00:00Z","code":"LOST"})", "unknown variant `LOST`"},
      {"tracking without waybills", read_error<AllegroCarrierParcelTrackingResponse>, R"({"carrierId":"DPD"})",
       "missing field `waybills`"},
      // Returns and refunds.
      {"empty return", read_error<AllegroCustomerReturn>, "{}", ""},
      {"return page without count", read_error<AllegroCustomerReturnResponse>, R"({"customerReturns":[]})",
       "missing field `count`"},
      {"return item quantity with a fraction", read_error<AllegroCustomerReturnItem>, R"({"quantity":1.5})",
       "invalid type: floating point `1.5`"},
      {"return page with a negative count", read_error<AllegroCustomerReturnResponse>,
       R"({"count":-1,"customerReturns":[]})", "invalid value: integer `-1`"},
      {"return item with a negative quantity", read_error<AllegroCustomerReturnItem>, R"({"quantity":-2})",
       "invalid value: integer `-2`"},
      {"rejection code in lower case", read_error<AllegroCustomerReturnRejection>, R"({"code":"item_fixed"})",
       "unknown variant `item_fixed`"},
      {"refund without reason and createdAt", read_error<AllegroRefundDetails>,
       R"({"id":)" + kUuid + R"(,"payment":{},"status":"NEW","totalValue":)" + kPrice + "}", "missing field `reason`"},
      {"refund with null status", read_error<AllegroRefundDetails>,
       R"({"id":)" + kUuid + R"(,"payment":{},"reason":"REFUND","status":null,"createdAt":"2025-03-10T08:00:00Z","totalValue":)" +
           kPrice + "}",
       "expected value"},
      {"refunds count over 32 bits", read_error<AllegroGetRefundedPayments200Response>, R"({"count":2147483648})",
       "invalid value"},
      // Error bodies.
      {"errors holder with an unknown key", read_error<AllegroErrorsHolder>,
       R"({"errors":[{"code":"X","userMessage":"u","other":{"a":[1]}}]})", ""},
      {"errors holder entry giving code twice", read_error<AllegroErrorsHolder>,
       R"({"errors":[{"code":"X","code":"Y"}]})", "duplicate field `code`"},
      {"auth error with null error", read_error<AllegroAuthError>, R"({"error":null,"error_description":"d"})",
       "invalid type: null"},
      {"error metadata value as number", read_error<AllegroError>, R"({"metadata":{"a":1}})", "invalid type"},
      {"error in positional form", read_error<AllegroError>, R"(["c","d","m","p","u",null])", ""},
      {"error as a one-element array", read_error<AllegroError>, R"(["c"])",
       "expected struct AllegroError with 6 elements"},
  };
  for (const auto& c : cases) {
    // Adds the row's name to any failure below; without it a mismatch wouldn't tell which of the
    // many rows caused it.
    SCOPED_TRACE(c.name);
    const std::string message = c.read(c.input);
    // The two outcomes need separate checks. Searching for an empty string finds it at position 0
    // of any message, so a row that should read would pass even when reading failed. In the other
    // branch an input that reads by mistake gives an empty message, the search finds nothing, and
    // the row fails.
    if (c.expected.empty()) EXPECT_EQ(message, "");
    else EXPECT_NE(message.find(c.expected), std::string::npos) << message;
  }
}

// The tax of a line may come as an array of up to three values; those left out
// at the end are empty.
TEST(AllegroRecords, LineItemTaxForms) {
  using Tax = AllegroCheckoutFormLineItemTax;
  // Separate from FailCase because a successful row here also compares the resulting record, not
  // just the absence of a message.
  struct Case {
    std::string name;
    std::string input;
    // Left at its default in the failing rows, where it isn't looked at.
    Tax tax;
    std::string error;  // a part of the message; "" when the input reads
  };
  // Array values fill the members from the front in the order rate, subject, exemption, so
  // `["23"]` sets the rate alone and a null skips its place. A fourth value is an error instead of
  // being dropped. Unlike the records in the table above, this one accepts a short array. The
  // designated initializers must follow the order of declaration too.
  const std::vector<Case> cases = {
      {"empty array", "[]", {}, ""},
      {"rate only", R"(["23"])", {.rate = "23"}, ""},
      {"rate and subject", R"(["23","GOODS"])", {.rate = "23", .subject = "GOODS"}, ""},
      {"all three", R"(["ZW","GOODS","art. 43"])", {.rate = "ZW", .subject = "GOODS", .exemption = "art. 43"}, ""},
      {"nulls inside", R"([null,"GOODS",null])", {.subject = "GOODS"}, ""},
      {"object form", R"({"exemption":"art. 43","rate":"8"})", {.rate = "8", .exemption = "art. 43"}, ""},
      {"empty object", "{}", {}, ""},
      {"too long", R"(["23","GOODS","art. 43","x"])", {}, "trailing characters"},
      {"rate as a number", "[23]", {}, "invalid type: integer `23`, expected a string"},
      {"subject as a number in the object", R"({"subject":1})", {}, "invalid type: integer `1`, expected a string"},
      {"a string instead of the record", R"("23")", {},
       "invalid type: string \"23\", expected struct AllegroCheckoutFormLineItemTax"},
      {"a number instead of the record", "5", {}, "expected struct AllegroCheckoutFormLineItemTax"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = json::read<Tax>(c.input);
    if (c.error.empty()) {
      // Must stop the test on failure, since the next lines dereference the result.
      ASSERT_TRUE(read.has_value()) << read.error().message;
      EXPECT_EQ(*read, c.tax);
      // Written as an object of the members that hold a value, which reads back the same.
      EXPECT_EQ(read_ok<Tax>(json::write_text(*read)), c.tax);
    } else {
      // Stops here if the input reads after all, because the message used below exists only for a
      // failed read.
      ASSERT_FALSE(read.has_value());
      EXPECT_NE(read.error().message.find(c.error), std::string::npos) << read.error().message;
    }
  }
  // `write_text` follows the declared order and leaves out the subject, which holds no value. The
  // array form is never written, so a tax that came as an array goes out as an object.
  EXPECT_EQ(json::write_text(Tax{.rate = "23", .exemption = "art. 43"}), R"({"rate":"23","exemption":"art. 43"})");
  EXPECT_EQ(json::write_text(Tax{}), "{}");
  // A short tax inside a line item reads with the line.
  const auto line = read_ok<AllegroCheckoutFormLineItem>(line_with(R"(,"tax":["5"])"));
  // ASSERT guards the dereference below. The case matters because the short array is followed by
  // the rest of the line's text, and reading must end at the right bracket.
  ASSERT_TRUE(line.tax.has_value());
  EXPECT_EQ(*line.tax, Tax{.rate = "5"});
}

// Contrasts two kinds of member that both accept null: a tri-state one remembers it and writes it
// back, a plain optional one forgets it and its key disappears. Changing a member from one kind to
// the other alters the written text, which these comparisons catch.
TEST(AllegroRecords, TriStateMembersAreWrittenBackAsRead) {
  const auto parcel = read_ok<AllegroCustomerReturnReturnParcel>(R"({"transportingWaybill":null,"waybill":null})");
  // Both keys were null on the way in. Only `transportingWaybill` is tri-state, so `waybill` is
  // gone.
  EXPECT_EQ(json::write_text(parcel), R"({"transportingWaybill":null})");
  const auto error = read_ok<AllegroError>(R"({"details":null,"path":"a"})");
  EXPECT_EQ(json::write_text(error), R"({"details":null,"path":"a"})");
  // The same key `details` keeps its null in AllegroError but loses it in this record, so the kind
  // has to be looked up per record and not by the key's name.
  const auto warning = read_ok<AllegroValidationWarning>(R"({"details":null})");
  EXPECT_EQ(json::write_text(warning), "{}");
  const auto error400 = read_ok<AllegroError400>(R"({"details":null,"path":null})");
  // Here the two kinds meet in one record: `details` merely has no value, while `path` still knows
  // that it was null.
  EXPECT_FALSE(error400.details.has_value());
  EXPECT_TRUE(error400.path.is_null());
  // The fingerprint text of a return lists its keys in declared order.
  const auto ret = read_ok<AllegroCustomerReturn>(
      R"({"status":"DELIVERED","id":"r1","createdAt":"2025-03-10T08:00:00+01:00","rejection":null})");
  // The input has `status` first and the output has it last, and the null rejection leaves no
  // trace. Two replies that differ just in key order therefore give the same text.
  EXPECT_EQ(json::write_text(ret), R"({"id":"r1","createdAt":"2025-03-10T08:00:00+01:00","status":"DELIVERED"})");
}

// The JSON text of a request body, as the client sends it.
template <class T>
std::string body_text(const T& record) {
  // Goes through the encoder for requests instead of `json::write_text`. The result is a JSON
  // value whose `dump()` gives compact text with keys in alphabetical order, not in declared
  // order.
  auto encoded = encode_allegro_request_body("test", record);
  EXPECT_TRUE(encoded.has_value());
  // An encoding failure yields an empty string, which matches no expected body, so the comparison
  // fails as well.
  return encoded ? encoded->dump() : std::string();
}

// Builds the records first and compares them in one table at the end. Optional members without a
// value vanish from the text, whereas required ones are written even when untouched, as `null`,
// `[]` or `{}` depending on their type.
TEST(AllegroRecords, RequestBodiesAreWrittenWithSortedKeys) {
  AllegroCheckoutFormFulfillment sent;
  sent.status.emplace(AllegroFulfillmentStatus::Sent);

  AllegroShipmentCreateCommandDto create;
  create.commandId = "5d1f1c8e-0000-4000-8000-000000000001";
  create.input.sender.name = "Sklep";
  create.input.sender.city = "Warszawa";
  create.input.receiver.point = "KRA01M";
  // The type is never set here, yet the body says `"type":"PACKAGE"`, so that comes from the
  // record's default. The units stay empty and are written as `"unit":null` instead of being left
  // out; on reading, a weight without that key is refused.
  AllegroPackageRequestDto package;
  package.length.value = 30;
  package.width.value = 20.5;
  package.height.value = 10;
  package.weight.value = 2.5;
  create.input.packages.push_back(package);
  // A copy taken before the optional parts are added, so `create` remains the minimal request and
  // the two bodies can be compared side by side.
  AllegroShipmentCreateCommandDto full = create;
  // Units are set for weight and length but not for width and height. The expected text has both
  // forms in one package, which shows that each measure carries its own unit.
  full.input.packages[0].weight.unit.emplace(AllegroWeightValueUnit::Kilograms);
  full.input.packages[0].length.unit.emplace(AllegroDimensionValueUnit::Centimeter);
  // The two empty members at the end don't appear in the body; just `amount` and `currency` do.
  full.input.cashOnDelivery = AllegroCashOnDeliveryDto{"12.50", "PLN", std::nullopt, std::nullopt};
  full.input.insurance = AllegroInsuranceDto{"100.00", "PLN"};
  full.input.labelFormat.emplace(AllegroShipmentCreateLabelFormat::Pdf);
  full.input.additionalServices = std::vector<std::string>{"ADDITIONAL_HANDLING"};
  full.input.credentialsId = "cred";
  full.input.referenceNumber = "ZAM-1";

  AllegroShipmentCancelCommandDto cancel;
  cancel.input.shipmentId = "s-1";

  AllegroLabelRequestDto label;
  label.shipmentIds = {"s-1"};
  label.pageSize.emplace(AllegroLabelPageSize::A6);
  AllegroLabelRequestDto label_full = label;
  // An explicit false is a value and must be sent as `"cutLine":false`. The plain `label` above
  // never sets it, and its body has no such key.
  label_full.cutLine.emplace(false);
  // The sorting applies to keys alone. `fields` comes before `placement` in the body, but the
  // entries inside `fields` keep the order given here.
  label_full.summaryReport = AllegroLabelRequestDtoSummaryReport{
      AllegroLabelRequestDtoSummaryReportPlacement::Every,
      {AllegroLabelRequestDtoSummaryReportField::Items, AllegroLabelRequestDtoSummaryReportField::Waybill}};

  // Filled by position, so reordering the members of the struct would silently move these texts to
  // other keys. The two empty places have no key in the expected body.
  AllegroPickupAddressDto address{std::nullopt, "Firma", "Prosta 20", "00-850", "Warszawa", std::nullopt,
                                  "PL",         "a@b.pl", "+48500600700"};
  AllegroPickupCreateCommandDto pickup;
  pickup.commandId = "c-1";
  // The repeated `A` is deliberate input: the list is written as given, neither sorted nor
  // stripped of duplicates.
  pickup.input.shipmentIds = {"A", "B", "A"};
  // The middle place is empty, so the body holds `date` and `maxTime` with nothing between them.
  pickup.input.pickupTime = AllegroPickupTimeDto{"2025-03-11", std::nullopt, "16:00"};
  pickup.input.address = address;
  // No shipment ids are set, and the body still has `"shipmentIds":[]`, because this list is not
  // optional.
  AllegroPickupProposalsRequestDto proposals;
  proposals.address = address;

  // The order and payment are left untouched and appear as empty objects, unlike optional members,
  // which would be missing.
  AllegroInitializeRefund refund;
  refund.commandId = "cmd";
  refund.reason = AllegroInitializeRefundReason::CancelledByBuyer;
  // The id is given in upper case and expected in lower case, so the UUID is normalized rather
  // than echoed. The result of `parse` is dereferenced unchecked, which holds as long as the
  // literal stays a valid UUID.
  refund.lineItems = std::vector<AllegroRefundLineItem>{
      {*Uuid::parse("62AE358B-8F65-4FC4-9C77-BEDF604A2E2B"), AllegroRefundLineItemType::Quantity, 2.0, std::nullopt}};

  AllegroCustomerReturnRefundRejectionRequest rejection;
  rejection.rejection.code = AllegroCustomerReturnRefundRejectionRequestRejectionCode::NoReturnRight;

  // The waybill is text, so its leading zeros survive; as a number it would become 123.
  AllegroCheckoutFormAddWaybillRequest waybill{"DPD", "0000123", std::nullopt, std::nullopt};
  // An empty list that is present is written as `"lineItems":[]`, whereas the record above has no
  // list and so no key.
  AllegroCheckoutFormAddWaybillRequest waybill_lines{"OTHER", "X1", "Kurier", std::vector<AllegroLineItemReference>{}};

  // JSON has no way to write infinity. The expected body shows that encoding still succeeds and
  // puts null in place of the number, so a non-finite value doesn't surface as an error at this
  // stage.
  AllegroWeightValue infinite{std::numeric_limits<double>::infinity(), AllegroWeightValueUnit::Kilograms};

  // The bodies are encoded while the table is being built, so a failure inside `body_text` is
  // reported before any comparison. Measures are floating point, which is why 30 is expected as
  // `30.0`.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {body_text(sent), R"({"status":"SENT"})"},
      {body_text(create),
       R"({"commandId":"5d1f1c8e-0000-4000-8000-000000000001","input":{"packages":[{"height":{"unit":null,"value":10.0},"length":{"unit":null,"value":30.0},"type":"PACKAGE","weight":{"unit":null,"value":2.5},"width":{"unit":null,"value":20.5}}],"receiver":{"point":"KRA01M"},"sender":{"city":"Warszawa","name":"Sklep"}}})"},
      {body_text(full),
       R"({"commandId":"5d1f1c8e-0000-4000-8000-000000000001","input":{"additionalServices":["ADDITIONAL_HANDLING"],"cashOnDelivery":{"amount":"12.50","currency":"PLN"},"credentialsId":"cred","insurance":{"amount":"100.00","currency":"PLN"},"labelFormat":"PDF","packages":[{"height":{"unit":null,"value":10.0},"length":{"unit":"CENTIMETER","value":30.0},"type":"PACKAGE","weight":{"unit":"KILOGRAMS","value":2.5},"width":{"unit":null,"value":20.5}}],"receiver":{"point":"KRA01M"},"referenceNumber":"ZAM-1","sender":{"city":"Warszawa","name":"Sklep"}}})"},
      {body_text(cancel), R"({"input":{"shipmentId":"s-1"}})"},
      {body_text(label), R"({"pageSize":"A6","shipmentIds":["s-1"]})"},
      {body_text(label_full),
       R"({"cutLine":false,"pageSize":"A6","shipmentIds":["s-1"],"summaryReport":{"fields":["ITEMS","WAYBILL"],"placement":"EVERY"}})"},
      {body_text(pickup),
       R"({"commandId":"c-1","input":{"address":{"city":"Warszawa","company":"Firma","countryCode":"PL","email":"a@b.pl","phone":"+48500600700","postalCode":"00-850","street":"Prosta 20"},"pickupTime":{"date":"2025-03-11","maxTime":"16:00"},"shipmentIds":["A","B","A"]}})"},
      {body_text(proposals),
       R"({"address":{"city":"Warszawa","company":"Firma","countryCode":"PL","email":"a@b.pl","phone":"+48500600700","postalCode":"00-850","street":"Prosta 20"},"shipmentIds":[]})"},
      {body_text(refund),
       R"({"commandId":"cmd","lineItems":[{"id":"62ae358b-8f65-4fc4-9c77-bedf604a2e2b","quantity":2.0,"type":"QUANTITY"}],"order":{},"payment":{},"reason":"CANCELLED_BY_BUYER"})"},
      {body_text(rejection), R"({"rejection":{"code":"NO_RETURN_RIGHT"}})"},
      {body_text(waybill), R"({"carrierId":"DPD","waybill":"0000123"})"},
      {body_text(waybill_lines), R"({"carrierId":"OTHER","carrierName":"Kurier","lineItems":[],"waybill":"X1"})"},
      {body_text(infinite), R"({"unit":"KILOGRAMS","value":null})"},
  };
  for (const auto& [written, expected] : cases) EXPECT_EQ(written, expected);
}

TEST(AllegroDecoding, ContractFailureNamesRecordKeyPathAndValue) {
  // Valid apart from one voucher type, buried inside a line item, so the reported path has several
  // levels to get right.
  const std::string bad_form = R"({"id":)" + kUuid + R"(,"buyer":)" + kBuyer + R"(,"status":"BOUGHT","lineItems":[)" +
                               line_with(R"(,"vouchers":[{"type":"STUDENTS"}])") +
                               R"(],"surcharges":[],"summary":{"totalToPay":)" + kPrice + "}}";
  // The good form comes first on purpose. The faulty one then has index 1, and a path that always
  // named the first entry would be caught.
  const std::string body =
      R"({"checkoutForms":[)" + form_with("") + "," + bad_form + R"(],"count":2,"totalCount":2})";
  AllegroDecodeContext ctx{"GET", "/order/checkout-forms", "http://127.0.0.1/order/checkout-forms", 200, body};
  auto decoded = decode_allegro_response<AllegroCheckoutForms>(ctx);
  ASSERT_FALSE(decoded.has_value());
  // The short text is the generic server message and carries none of the contract details; those
  // are found in `full_text()`.
  EXPECT_EQ(decoded.error().text(), err::server_generic);
  const std::string full = decoded.error().full_text();
  // The expected part starts with the outermost record, then the path of keys with indexes counted
  // from zero, then the reader's own message. `checkoutForms[1].lineItems[0]` thus means the first
  // line of the second form.
  EXPECT_NE(full.find("AllegroCheckoutForms: checkoutForms[1].lineItems[0].vouchers[0].type: unknown variant "
                      "`STUDENTS`, expected `NOTEBOOKS_FOR_TEACHERS`"),
            std::string::npos)
      << full;
}

// Sets two decoders against the same replies: one that must produce a record and one for calls
// whose success carries no data.
TEST(AllegroDecoding, EmptyRepliesAndTheUnitResult) {
  struct Case {
    std::uint16_t status;
    std::string body;
    bool record_ok;
    bool unit_ok;
  };
  // An empty body and `null` satisfy the unit decoder alone, and an empty body does so under 200
  // as well as 204. An object satisfies the record decoder alone, with or without spaces around
  // it. Text after the object, as in `{} x`, fails both.
  const std::vector<Case> cases = {
      {200, "{}", true, false}, {204, "", false, true},    {200, "", false, true},
      {200, "null", false, true}, {200, "{} x", false, false}, {200, " {} ", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    AllegroDecodeContext ctx{"GET", "/p", "http://127.0.0.1/p", c.status, c.body};
    // AllegroShipmentDto suits this check because it reads from `{}`, so a failure here is due to
    // the shape of the body and not to a missing member.
    EXPECT_EQ(decode_allegro_response<AllegroShipmentDto>(ctx).has_value(), c.record_ok);
    EXPECT_EQ(decode_allegro_unit_response(ctx).has_value(), c.unit_ok);
  }
}

}  // namespace
}  // namespace vestrano::platforms
