// InPost Merchant records read from replies, request bodies and error conversions.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "core/json/json.hpp"
#include "platforms/inpost_merchant/api/client.hpp"
#include "platforms/inpost_merchant/api/requests.hpp"
#include "platforms/inpost_merchant/records.hpp"

namespace vestrano::inpost_merchant {
namespace {
using Json = nlohmann::json;

// The complete order that the order tests start from. Its values are chosen to show reading rules:
// an upper-case UUID, times with two different offsets, a whole-number amount, a null
// promotionPrice, a negative basePrice with the currency "XYZ", and a futureMember the record does
// not know. Changing a value here can break the exact checks in the first test, the table of
// edited bodies and the parcel estimate.
Json full_order() {
  return Json::parse(R"({
    "id": "IM-1", "organizationId": "6F1C2D3E-4A5B-4C6D-8E7F-90A1B2C3D4E5",
    "createdAt": "2024-05-01T12:00:00+02:00", "updatedAt": "2024-05-01T10:30:00Z", "status": "ACCEPTED",
    "customer": {"email": "a@example.test", "firstName": "Anna", "lastName": "Nowak", "phoneNumber": "+48500",
                 "address": {"street": "Polna", "city": "Warszawa", "postCode": "00-001", "countryCode": "PL",
                             "building": "1", "flat": "2", "state": "maz"}},
    "invoice": {"email": "f@example.test", "legalForm": "COMPANY", "companyName": "Firma", "taxIdPrefix": "PL",
                "taxId": "5261234567"},
    "delivery": {"deliveryType": "APM", "parcels": [{"trackingNumber": "T1", "createdAt": "2024-05-02T08:00:00Z",
                                                     "status": "SENT"}],
                 "deliveryPoint": "WAW01M", "price": {"amount": 11.99, "currency": "PLN"},
                 "expectedDeliveryDate": "2024-05-03T00:00:00+02:00"},
    "orderLines": [{"offer": {"offerId": "11111111-2222-4333-8444-555555555555",
                              "product": {"productId": "P1", "name": "Kubek", "ean": "590"},
                              "price": {"amount": 12, "currency": "PLN"}, "finalPrice": {"amount": 12.5, "currency": "PLN"},
                              "basePrice": {"amount": -1, "currency": "XYZ"}, "promotionPrice": null,
                              "programPrice": {"price": {"amount": 10, "currency": "PLN"},
                                               "discount": {"amount": 2, "currency": "PLN"}}}}],
    "finalPrice": {"amount": 24.49, "currency": "PLN"}, "basePrice": {"amount": 24.49, "currency": "PLN"},
    "paymentDetails": {"selectedPaymentType": "BLIK_CODE",
                       "payments": [{"paymentId": "p1", "paymentType": "BLIK_CODE", "paymentDate": "2024-05-01T10:01:00Z"}]},
    "comment": "x", "futureMember": {"a": [1]}})");
}

// Builds a fresh order, changes one place in it and returns the text. A null value without the
// remove flag writes an explicit JSON null, while remove drops the key and ignores the value; the
// tables rely on that difference, since null and missing are refused with different messages.
// Removal goes through the parent object, so the parent must exist and the last part of the
// pointer must be an object key, not an array index.
std::string edited(const std::string& pointer, const Json& value, bool remove = false) {
  Json order = full_order();
  auto p = Json::json_pointer(pointer);
  if (remove) order.at(p.parent_pointer()).erase(p.back());
  else order[p] = value;
  return order.dump();
}

// Reads the whole fixture once and checks one value from each area, so a member wired to the wrong
// key shows up here before the table of refusals is looked at.
TEST(MerchantRecords, FullOrderKeepsOffsetsAndReadsEveryPart) {
  // The ASSERT on the next line must stay ahead of the field checks: it ends the test on a failed
  // read, so order is not dereferenced without a value.
  auto order = json::read<InpostMerchantOrder>(full_order().dump());
  ASSERT_TRUE(order) << order.error().message;
  // The fixture has this id in upper case; a UUID is kept as a value and printed in lower case.
  EXPECT_EQ(order->organizationId.to_string(), "6f1c2d3e-4a5b-4c6d-8e7f-90a1b2c3d4e5");
  EXPECT_EQ(order->createdAt.offset_minutes, 120);
  // The two times carry different offsets, so they compare only through utc: 12:00 at +02:00 is
  // 10:00 UTC, and 10:30Z is thirty minutes later. Offset_minutes keeps the 120 beside that
  // instant, so the local time is not lost.
  EXPECT_EQ(order->createdAt.utc, order->updatedAt->utc - std::chrono::minutes(30));
  // The fixture writes this amount as the integer 12, so a whole JSON number has to be accepted
  // where the record holds a decimal.
  EXPECT_EQ(order->orderLines.at(0).offer.price.amount, 12.0);
  // A currency is plain text with no list of allowed codes, and the amount beside it is -1, so
  // reading an order does not check that a price makes sense.
  EXPECT_EQ(order->orderLines.at(0).offer.basePrice.currency, "XYZ");
  EXPECT_FALSE(order->orderLines.at(0).offer.promotionPrice);
  EXPECT_EQ(order->delivery.parcels.at(0).status, InpostMerchantParcelStatus::Sent);
  EXPECT_EQ(order->invoice->legalForm, InpostMerchantLegalForm::Company);
}

// Each row is a body and a piece of the error it must give; an empty error means the body must
// read. Matching a piece leaves the rest of the message, such as a position, free to change.
TEST(MerchantRecords, OrderReadingRules) {
  struct Case {
    const char* name;
    std::string body;
    const char* error;
  };
  // Close pairs of rows mark the limits. A null customer reads, but a customer without a phone
  // does not; payments may be an empty list but not null; the status "UNKNOWN" is a real value,
  // while "accepted" fails because enum texts match by exact letter case. The repeated key is
  // written by hand, as a Json object cannot hold one key twice, and it fails even though both
  // values are equal.
  const Case cases[] = {
      {"only required members",
       [] {
         Json o = full_order();
         for (const char* k : {"updatedAt", "customer", "invoice", "promotionPrice", "comment"}) o.erase(k);
         return o.dump();
       }(),
       ""},
      {"customer null", edited("/customer", nullptr), ""},
      {"customer without phone", edited("/customer/phoneNumber", nullptr, true), "missing field `phoneNumber`"},
      {"without id and status",
       [] {
         // Two required members are removed together to fix which one is reported: the message
         // must name `id`, not `status`.
         Json o = full_order();
         o.erase("id");
         o.erase("status");
         return o.dump();
       }(),
       "missing field `id`"},
      {"line without basePrice", edited("/orderLines/0/offer/basePrice", nullptr, true), "missing field `basePrice`"},
      {"amount as text", edited("/finalPrice/amount", "24.49"), "invalid type: string"},
      {"payments null", edited("/paymentDetails/payments", nullptr), "invalid type: null"},
      {"payments empty", edited("/paymentDetails/payments", Json::array()), ""},
      {"payment type lower case", edited("/paymentDetails/selectedPaymentType", "card"), "unknown variant `card`"},
      {"status lower case", edited("/status", "accepted"), "unknown variant `accepted`"},
      {"status UNKNOWN", edited("/status", "UNKNOWN"), ""},
      {"delivery without type and parcels",
       [] {
         // Again two required members go at once, this time inside a nested object, and the
         // message must name deliveryType rather than parcels.
         Json o = full_order();
         o["delivery"].erase("deliveryType");
         o["delivery"].erase("parcels");
         return o.dump();
       }(),
       "missing field `deliveryType`"},
      {"address without building", edited("/customer/address/building", nullptr, true), "missing field `building`"},
      {"offer id not a UUID", edited("/orderLines/0/offer/offerId", "abc"), "UUID parsing failed"},
      {"offer id in other case is skipped", [] {
         // Copies the id under "OfferId" and then drops the proper key. Keys match by exact letter
         // case, so the copy counts as an unknown member and is passed over, and the error speaks
         // of a missing `offerId` instead of a bad one.
         Json o = full_order();
         o["orderLines"][0]["offer"]["OfferId"] = o["orderLines"][0]["offer"]["offerId"];
         o["orderLines"][0]["offer"].erase("offerId");
         return o.dump();
       }(), "missing field `offerId`"},
      {"time without offset", edited("/createdAt", "2024-05-01T12:00:00"), "invalid value"},
      {"repeated key", R"({"id":"a","id":"a"})", "duplicate field `id`"},
      {"line as text", edited("/orderLines/0", "x"), "expected struct InpostMerchantOrderLineItem"},
  };
  // The bodies were built when the table was initialised, so the rows do not affect each other and
  // can be reordered freely.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto order = json::read<InpostMerchantOrder>(c.body);
    if (std::string_view(c.error).empty()) {
      // The text after << is evaluated only when the expectation fails, so error() is not called
      // on an order that was read.
      EXPECT_TRUE(order) << order.error().message;
    } else {
      // An ASSERT leaves the whole test, not just this round, so a body that reads unexpectedly
      // also stops the rows after it. It is needed because error() on the next line has a meaning
      // only after a failed read.
      ASSERT_FALSE(order);
      EXPECT_NE(order.error().message.find(c.error), std::string::npos) << order.error().message;
    }
  }
}

// Covers the outer shapes of list replies: which ones are wrapped in an object, which are bare
// arrays, and which parts of the wrapper may be left out.
TEST(MerchantRecords, PagesAndLists) {
  // An explicit null for data and a missing page both end up as absent, so callers have to check
  // both members before using them.
  auto page = json::read<InpostMerchantOrders>(R"({"data": null})");
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->page);
  EXPECT_FALSE(page->data);
  auto total = json::read<InpostMerchantPage>(R"({"limit":30,"offset":0})");
  ASSERT_FALSE(total);
  EXPECT_NE(total.error().message.find("missing field `total`"), std::string::npos);
  // Counts are integers: a total of 1.5 is refused rather than cut to 1.
  EXPECT_FALSE(json::read<InpostMerchantPage>(R"({"limit":30,"offset":0,"total":1.5})"));
  // Unlike the orders page above, the return list requires its page object, even when items is
  // empty.
  EXPECT_FALSE(json::read<InpostMerchantReturnListResponseV2>(R"({"items": []})"));
  EXPECT_TRUE(json::read<InpostMerchantReturnListResponseV2>(R"({"page":{"limit":30,"offset":0,"total":0},"items":[]})"));
  // Dictionary entries and organizations come as bare arrays, so an object is refused, also one
  // that wraps the list in "items". An entry holding nothing but its id is refused as well.
  EXPECT_FALSE(json::read<std::vector<InpostMerchantDictionaryEntry>>(R"({"id":"x"})"));
  EXPECT_FALSE(json::read<std::vector<InpostMerchantDictionaryEntry>>(
      R"([{"id":"11111111-2222-4333-8444-555555555555"}])"));
  EXPECT_FALSE(json::read<std::vector<InpostMerchantOrganization>>(R"({"items":[]})"));
}

TEST(MerchantRecords, ReturnsAndRefunds) {
  // Close to the smallest return that still reads: refundAmount is null, the order lines are empty
  // and the nested order has no orderId. The failing variants below are copies of it with one
  // change each, so the changed member is what makes them fail.
  const Json minimal = Json::parse(R"({"id":"11111111-2222-4333-8444-555555555555","orderId":"IM-1",
      "client":{"firstName":"A","lastName":"B","email":"e","phoneNumber":"p"},"orderLines":[],"status":"NEW",
      "createdAt":"2024-05-01T10:00:00Z","refundAmount":null,"returnReason":{"text":"x"},
      "order":{"totalOrderValue":{"amount":10,"currency":"PLN"}}})");
  auto details = json::read<InpostMerchantReturnDetails>(minimal.dump());
  ASSERT_TRUE(details) << details.error().message;
  EXPECT_FALSE(details->refundAmount);
  // Here the nested order may lack its orderId, while RefundOrderNeedsItsOrderId shows an empty
  // order object being refused in refund details. The two nested orders follow different rules and
  // should not be merged into one type.
  EXPECT_FALSE(details->order->orderId);
  Json no_phone = minimal;
  no_phone["client"].erase("phoneNumber");
  EXPECT_NE(json::read<InpostMerchantReturnDetails>(no_phone.dump()).error().message.find("missing field `phoneNumber`"),
            std::string::npos);
  Json client_null = minimal;
  client_null["client"] = nullptr;
  // A null where an object is required is reported with the name of the expected struct, whereas
  // the missing phone above is reported with the name of the field.
  EXPECT_NE(json::read<InpostMerchantReturnDetails>(client_null.dump()).error().message.find("struct InpostMerchantClient"),
            std::string::npos);
  // Return statuses are a closed set that does not contain "CANCELED", so one such value fails the
  // whole record instead of being mapped to a default.
  Json canceled = minimal;
  canceled["status"] = "CANCELED";
  EXPECT_FALSE(json::read<InpostMerchantReturnDetails>(canceled.dump()));
  EXPECT_FALSE(json::read<InpostMerchantAcceptReturnResponse>(R"({"refundId":"nope"})"));
  // The refund id may be absent, which reads as no value, but when it is present it has to be a
  // UUID; "nope" on the line above fails the reply.
  EXPECT_FALSE(json::read<InpostMerchantAcceptReturnResponse>(R"({})")->refundId);

  const std::string refund = R"({"id":"11111111-2222-4333-8444-555555555555",
      "submissionId":"11111111-2222-4333-8444-555555555556","dateSubmitted":"2024-05-01T10:00:00Z","status":"ACCEPTED",
      "refundPaymentStatus":null,"order":null,"returnedProducts":[{"quantity":-1}]})";
  auto read = json::read<InpostMerchantRefundDetails>(refund);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_FALSE(read->refundPaymentStatus);
  // The quantity is signed and not range checked, so -1 comes through unchanged, and code that
  // uses it cannot assume a positive number.
  EXPECT_EQ(read->returnedProducts->at(0).quantity, -1);
}

TEST(MerchantRecords, RefundOrderNeedsItsOrderId) {
  Json refund = Json::parse(R"({"id":"11111111-2222-4333-8444-555555555555",
      "submissionId":"11111111-2222-4333-8444-555555555556","dateSubmitted":"2024-05-01T10:00:00Z","status":"NEW"})");
  // An empty object is not the same as no order: the previous test reads a refund with "order":
  // null, while {} is refused because the object is there but incomplete.
  refund["order"] = Json::object();
  EXPECT_FALSE(json::read<InpostMerchantRefundDetails>(refund.dump()));
  refund["paymentDeclinedReason"] = "merchant_insufficient_balance";
  // The empty order is taken out first, otherwise it would fail the read by itself and the reason
  // text would not be tested.
  refund.erase("order");
  EXPECT_FALSE(json::read<InpostMerchantRefundDetails>(refund.dump()));
  EXPECT_FALSE(json::read<InpostMerchantRefundDetails>(refund.dump() + " {}"));
}

// This record has no required member, so {} reads with everything absent, yet a repeated key or a
// member of the wrong type still fails it.
TEST(MerchantRecords, ResponsiblePerson) {
  auto empty = json::read<InpostMerchantResponsiblePerson>("{}");
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->name);
  // The structured and the free-text address can both be present and neither replaces the other.
  // The structuredAddress key is not a member and is skipped.
  auto both = json::read<InpostMerchantResponsiblePerson>(
      R"({"address":{"street":"s","city":"c","postCode":"p","countryCode":"PL","building":"1"},
          "unstructuredAddress":"Polna 1","structuredAddress":{"x":1}})");
  ASSERT_TRUE(both);
  EXPECT_TRUE(both->address);
  EXPECT_EQ(both->unstructuredAddress, "Polna 1");
  EXPECT_FALSE(json::read<InpostMerchantResponsiblePerson>(R"({"name":"a","name":"b"})"));
  EXPECT_FALSE(json::read<InpostMerchantResponsiblePerson>(R"({"email":5})"));
  Json value = Json::parse(R"({"name":"Jan","address":null})");
  // The same record can be read from a parsed Json value as well as from text, and null again
  // means absent.
  auto from_value = json::read<InpostMerchantResponsiblePerson>(value);
  ASSERT_TRUE(from_value);
  EXPECT_EQ(from_value->name, "Jan");
}

TEST(MerchantRecords, DecisionBodies) {
  // Dividing by 100.0 keeps the fraction: 4990 gives 49.9, where integer division by 100 would
  // give 49. The second body shows that a whole amount is still written with a decimal, 50.0 and
  // not 50.
  EXPECT_EQ(json::write_text(InpostMerchantAcceptReturnBody{{4990 / 100.0, "PLN"}}),
            R"({"refundAmount":{"amount":49.9,"currency":"PLN"}})");
  EXPECT_EQ(json::write_text(InpostMerchantAcceptReturnBody{{5000 / 100.0, "PLN"}}),
            R"({"refundAmount":{"amount":50.0,"currency":"PLN"}})");
  // The id is parsed from upper case and written in lower case, so the body sent can differ in
  // letter case from the text that was entered. Parse returns an optional-like result,
  // dereferenced here because the literal is a valid UUID.
  EXPECT_EQ(json::write_text(InpostMerchantRejectReturnBody{*platforms::Uuid::parse("3B0D7F3E-1C2A-4E5F-9A8B-7C6D5E4F3A2B")}),
            R"({"rejectReasonId":"3b0d7f3e-1c2a-4e5f-9a8b-7c6d5e4f3a2b"})");
}

TEST(MerchantRecords, ErrorConversions) {
  // Fills in only the kind, status and body of an error. The kind is given by hand and not derived
  // from the status, so each row has to keep the two consistent.
  auto reply = [](InpostMerchantClientError::Kind kind, std::uint16_t status, std::string body) {
    InpostMerchantClientError e;
    e.kind = kind;
    e.status = status;
    e.body = std::move(body);
    return e;
  };
  using K = InpostMerchantClientError::Kind;
  struct Case {
    const char* name;
    InpostMerchantClientError error;
    std::string plain;
    std::string detailed;
  };
  // Rows give the plain message first and the detailed one second. The detailed form uses the
  // reply only if it has an errorCode and some non-blank text; otherwise it equals the plain form.
  // Outer spaces are trimmed but inner ones stay, so "  brak  dostępu " becomes "brak  dostępu".
  // Details are joined with "; ", with the field in front when there is one, and an empty entry
  // adds nothing: "price: za niska; brak zdjęć". A 401 gives the same token code in both forms,
  // whatever its body says.
  const Case cases[] = {
      {"401", reply(K::Authentication, 401, R"({"errorCode":"X","errorMessage":"m"})"), "err_integration_token",
       "err_integration_token"},
      {"403 with message", reply(K::Permission, 403, R"({"errorCode":"X","errorMessage":"  brak  dostępu "})"),
       "InPost Merchant: InPost Merchant permission error: 403 Forbidden", "InPost Merchant: brak  dostępu"},
      {"422 with details",
       reply(K::Operation, 422,
             R"({"errorCode":"V","details":[{"field":"price","detail":"za niska"},{"detail":"brak zdjęć"},{}]})"),
       "InPost Merchant: InPost Merchant operation error: 422 Unprocessable Entity",
       "InPost Merchant: price: za niska; brak zdjęć"},
      {"422 blank message", reply(K::Operation, 422, R"({"errorCode":"V","errorMessage":"   "})"),
       "InPost Merchant: InPost Merchant operation error: 422 Unprocessable Entity",
       "InPost Merchant: InPost Merchant operation error: 422 Unprocessable Entity"},
      {"422 without errorCode", reply(K::Operation, 422, R"({"errorMessage":"m"})"),
       "InPost Merchant: InPost Merchant operation error: 422 Unprocessable Entity",
       "InPost Merchant: InPost Merchant operation error: 422 Unprocessable Entity"},
      {"503", reply(K::Server, 503, "{}"), "InPost Merchant: InPost Merchant server error: 503 Service Unavailable",
       "InPost Merchant: InPost Merchant server error: 503 Service Unavailable"},
      {"599", reply(K::Server, 599, ""), "InPost Merchant: InPost Merchant server error: 599 <unknown status code>",
       "InPost Merchant: InPost Merchant server error: 599 <unknown status code>"},
  };
  // Both conversions run on the same error, so a change to one that leaks into the other shows up
  // in the same row.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(inpost_merchant_error_message(c.error).text(), c.plain);
    EXPECT_EQ(inpost_merchant_error_with_details(c.error).text(), c.detailed);
  }
}

TEST(MerchantRecords, ClientUrlsAndHeaders) {
  // The tests here only build clients and addresses and send no request, which is why a null first
  // argument is enough.
  auto client = new_inpost_merchant_client(nullptr, "https://api.example.test/inpsa", "tok");
  ASSERT_TRUE(client);
  EXPECT_EQ(client->authorization, "Bearer tok");
  // Each part becomes one path segment. The space and the slash in "a b/c" are escaped, so an id
  // cannot split into two segments, and the ".." part is left out instead of climbing a level, so
  // "organizations" stays in the address.
  EXPECT_EQ(build_inpost_merchant_url(*client, {"v1", "organizations", "a b/c", "..", "orders"}),
            "https://api.example.test/inpsa/v1/organizations/a%20b%2Fc/orders");
  // A line break cannot be part of a header value, so the token is refused when the client is
  // built, before any request exists. The error text must not repeat the token, since such
  // messages may be shown or logged.
  auto bad = new_inpost_merchant_client(nullptr, "https://api.example.test/inpsa", "tok\nen");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, InpostMerchantClientError::Kind::InvalidHeader);
  EXPECT_EQ(bad.error().display().find("tok"), std::string::npos);
  // Letters outside ASCII are accepted in the token; it is the control character above that is
  // refused.
  EXPECT_TRUE(new_inpost_merchant_client(nullptr, "https://api.example.test/inpsa", "tökén"));
  // The text is a well-formed URL, but not one that path segments can be added to, and it is
  // reported as InvalidUrl rather than as a header problem.
  EXPECT_EQ(new_inpost_merchant_client(nullptr, "mailto:x@y", "t").error().kind, InpostMerchantClientError::Kind::InvalidUrl);
}

// A complete offer envelope; each case changes one part of it.
Json offer_envelope() {
  // Several values are deliberate. The promotion ends on 1 November and starts on 1 December, and
  // the envelope still reads, so reading does not compare the dates. The id is in upper case,
  // shippingRateId is null, complaintPolicy is an empty object, and the manufacturer has both a
  // plain responsiblePerson and its details. The refusal table patches this envelope, so a member
  // removed here changes what its rows prove.
  return Json::parse(R"({
    "metadata": {"validationErrors": [{"validationCode": "EAN", "validationMessage": "Zły EAN"}]},
    "offer": {"id": "0B9C8D7E-6F5A-4B3C-8D2E-1F0A9B8C7D6E", "status": "PUBLISHED", "externalId": "KUB-1",
              "product": {"name": "Kubek", "description": "<p>Kubek</p>", "brand": "Demo", "categoryId": "1042",
                          "attributes": [{"id": "11111111-2222-4333-8444-555555555555", "values": ["biały"]}],
                          "ean": "5901234123457",
                          "dimension": {"width": 300, "height": 200, "weight": 450}},
              "stock": {"quantity": 3, "unit": "UNIT"},
              "price": {"grossPrice": {"amount": 39.9, "currency": "PLN"}, "taxRateInfo": "23%",
                        "deposits": [{"quantity": 1, "depositType": {"id": "21111111-2222-4333-8444-555555555555",
                                                                      "price": {"amount": 0.5, "currency": "PLN"}}}]},
              "promotion": {"start": "2026-12-01T00:00:00+01:00", "end": "2026-11-01T00:00:00Z", "status": "ACTIVE",
                            "mode": "PERCENTAGE", "value": 10, "isVisible": true},
              "gpsr": {"manufacturer": {"name": "Demo sp. z o.o.", "email": "kontakt@demo.example",
                                        "responsiblePerson": "Jan",
                                        "responsiblePersonDetails": {"name": "Jan Kowalski", "unstructuredAddress": "Polna 1",
                                          "address": {"street": "Polna", "city": "Poznań", "postCode": "60-001",
                                                      "countryCode": "PL", "building": "1"}}},
                       "ceMarking": true},
              "shippingTime": {"daysToShip": 2},
              "images": [{"fileName": "a.jpg", "fileUrl": "https://img.example/a.jpg", "priority": 1}],
              "postSale": {"complaintPolicy": {}},
              "shippingRateId": null,
              "features": {"refundable": true},
              "priceProgram": {"mode": "IN"},
              "createdAt": "2026-12-01T10:00:00+02:00",
              "links": [{"rel": "self", "nested": {"a": [1, 2]}}]}})");
}

// Takes the envelope from text to record, to a stored value and back to a record, and requires the
// two records to be equal, so storing loses nothing that the record holds.
TEST(MerchantRecords, OfferEnvelopeReadsAndIsStoredWithoutNulls) {
  auto read = json::read<InpostMerchantOfferDetails>(std::string_view(offer_envelope().dump()));
  ASSERT_TRUE(read.has_value()) << read.error().message;
  const auto& offer = read->offer;
  EXPECT_EQ(offer.id.to_string(), "0b9c8d7e-6f5a-4b3c-8d2e-1f0a9b8c7d6e");
  EXPECT_EQ(offer.status, InpostMerchantOfferStatus::Published);
  EXPECT_EQ(offer.product.categoryId, "1042");
  // The chain checks every optional level from the outside in, and the lines below dereference all
  // of them; the test stops here if one is absent.
  ASSERT_TRUE(offer.gpsr && offer.gpsr->manufacturer && offer.gpsr->manufacturer->responsiblePersonDetails);
  EXPECT_EQ(offer.gpsr->manufacturer->responsiblePerson, "Jan");
  EXPECT_EQ(offer.gpsr->manufacturer->responsiblePersonDetails->unstructuredAddress, "Polna 1");
  EXPECT_TRUE(offer.gpsr->manufacturer->responsiblePersonDetails->address.has_value());
  EXPECT_FALSE(offer.shippingRateId.has_value());
  // The time is printed with its own offset, not turned into 08:00Z.
  EXPECT_EQ(offer.createdAt->to_string(), "2026-12-01T10:00:00+02:00");
  // Stored as a JSON value: keys in byte order, nothing absent written as null.
  const auto stored = json::to_value(*read);
  EXPECT_EQ(stored["offer"]["product"].dump(),
            R"({"attributes":[{"id":"11111111-2222-4333-8444-555555555555","values":["biały"]}],"brand":"Demo",)"
            R"("categoryId":"1042","description":"<p>Kubek</p>","dimension":{"height":200,"weight":450,"width":300},)"
            R"("ean":"5901234123457","name":"Kubek"})");
  // An empty object that was present is stored as {}, so present but empty stays distinct from
  // absent.
  EXPECT_EQ(stored["offer"]["postSale"].dump(), R"({"complaintPolicy":{}})");
  EXPECT_EQ(stored["offer"]["gpsr"]["manufacturer"]["responsiblePersonDetails"]["address"].dump(),
            R"({"building":"1","city":"Poznań","countryCode":"PL","postCode":"60-001","street":"Polna"})");
  EXPECT_EQ(stored["metadata"].dump(),
            R"({"validationErrors":[{"validationCode":"EAN","validationMessage":"Zły EAN"}]})");
  // It came in as null, was read as absent and is left out, so a stored value does not show
  // whether the key was null or missing.
  EXPECT_FALSE(stored["offer"].contains("shippingRateId"));
  auto again = json::read<InpostMerchantOfferDetails>(stored);
  ASSERT_TRUE(again.has_value()) << again.error().message;
  EXPECT_EQ(*again, *read);
}

// Every row changes the full envelope in one respect and says whether it still reads, which
// separates the required members from the optional ones and fixes the limits of the number types.
TEST(MerchantRecords, OfferEnvelopeRefusals) {
  struct Case {
    const char* name;
    Json patch;  // merged into the envelope (null removes a key)
    bool reads;
  };
  // A merge patch joins objects key by key but replaces an array whole, and its null deletes, so a
  // row can test a missing member but not a null one. A weight of 2147483648 is one more than a
  // signed 32-bit integer holds and is refused, while -1 fits and reads. A quantity of 2.0 is
  // refused because it is written as a decimal, though its value is whole. An empty brand reads,
  // but a missing one does not.
  const Case cases[] = {
      {"minimal offer", {{"offer", {{"externalId", nullptr}, {"promotion", nullptr}, {"gpsr", nullptr},
                                    {"shippingTime", nullptr}, {"images", nullptr}, {"postSale", nullptr},
                                    {"features", nullptr}, {"priceProgram", nullptr}, {"createdAt", nullptr}}}}, true},
      {"no metadata", {{"metadata", nullptr}}, false},
      {"status in other letter case", {{"offer", {{"status", "Published"}}}}, false},
      {"sold out", {{"offer", {{"status", "SOLDOUT"}}}}, true},
      {"id not a UUID", {{"offer", {{"id", "abc"}}}}, false},
      {"external id a number", {{"offer", {{"externalId", 5}}}}, false},
      {"no brand", {{"offer", {{"product", {{"brand", nullptr}}}}}}, false},
      {"empty brand", {{"offer", {{"product", {{"brand", ""}}}}}}, true},
      {"weight beyond 32 bits", {{"offer", {{"product", {{"dimension", {{"weight", 2147483648LL}}}}}}}}, false},
      {"negative weight", {{"offer", {{"product", {{"dimension", {{"weight", -1}}}}}}}}, true},
      {"fractional stock", {{"offer", {{"stock", {{"quantity", 2.0}}}}}}, false},
      {"unknown stock unit", {{"offer", {{"stock", {{"unit", "PIECE"}}}}}}, false},
      {"price without tax rate", {{"offer", {{"price", {{"taxRateInfo", nullptr}}}}}}, false},
      {"amount as text", {{"offer", {{"price", {{"grossPrice", {{"amount", "39.90"}}}}}}}}, false},
      {"promotion without visibility", {{"offer", {{"promotion", {{"isVisible", nullptr}}}}}}, false},
      {"empty features", {{"offer", {{"features", {{"refundable", nullptr}}}}}}, false},
      {"programme mode in lower case", {{"offer", {{"priceProgram", {{"mode", "in"}}}}}}, false},
      {"manufacturer without email",
       {{"offer", {{"gpsr", {{"manufacturer", {{"email", nullptr}}}}}}}}, false},
      {"date without time", {{"offer", {{"createdAt", "2026-12-01"}}}}, false},
      {"attribute without values",
       {{"offer", {{"product", {{"attributes", Json::array({{{"id", "11111111-2222-4333-8444-555555555555"}}})}}}}}},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new envelope is made in each round because merge_patch changes it in place; sharing one
    // would let the rows pile up.
    Json envelope = offer_envelope();
    envelope.merge_patch(c.patch);
    auto read = json::read<InpostMerchantOfferDetails>(std::string_view(envelope.dump()));
    // This check can fail in both directions, so the message asks for the error only when the read
    // did fail.
    EXPECT_EQ(read.has_value(), c.reads) << (read ? "" : read.error().message);
  }
  // A price repeated in one object fails; text after the body too.
  EXPECT_FALSE(json::read<InpostMerchantOfferPriceTag>(std::string_view(
      R"({"grossPrice":{"amount":1,"currency":"PLN"},"taxRateInfo":"23%","taxRateInfo":"8%"})")));
  EXPECT_FALSE(json::read<InpostMerchantOfferDetails>(std::string_view(offer_envelope().dump() + " x")));
  // White space after the body is allowed, in contrast to the "x" in the line above.
  EXPECT_TRUE(json::read<InpostMerchantOfferDetails>(std::string_view(offer_envelope().dump() + " \n")));
}

TEST(MerchantRecords, PagesCategoriesAndCommands) {
  auto page = json::read<InpostMerchantOffers>(std::string_view(R"({"data": [], "links": [1]})"));
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->page);
  // An empty list is kept as present and empty, while a null data, as in PagesAndLists, is absent.
  EXPECT_TRUE(page->data && page->data->empty());
  // The first offer is complete and the second has no offer member. One bad entry fails the whole
  // page; it is not skipped. Json::array is spelled out so that the braces are not taken for an
  // object.
  Json broken = {{"page", {{"limit", 30}, {"offset", 0}, {"total", 2}}},
                 {"data", Json::array({offer_envelope(), {{"metadata", Json::object()}}})}};
  EXPECT_FALSE(json::read<InpostMerchantOffers>(std::string_view(broken.dump())));
  EXPECT_FALSE(json::read<InpostMerchantOffers>(std::string_view("[]")));

  // Categories nest in themselves, so the child is read by the same rules as its parent. Its null
  // children read as absent, and the unknown member x is skipped even though it holds nested data.
  auto tree = json::read<std::vector<InpostMerchantCategory>>(std::string_view(R"([
    {"id": "1", "leaf": false, "name": "Dom", "doesNotRequireGpsrInfo": false, "children": [
      {"id": "11", "leaf": true, "name": "Kuchnia", "doesNotRequireGpsrInfo": true, "children": null, "x": {"y": []}}]}])"));
  ASSERT_TRUE(tree) << tree.error().message;
  ASSERT_TRUE((*tree)[0].children);
  EXPECT_EQ((*tree)[0].children->at(0).name, "Kuchnia");
  EXPECT_FALSE((*tree)[0].children->at(0).children);
  // Ids come as texts or as integers, and are kept as text.
  struct IdCase {
    const char* id;
    std::optional<std::string> kept;  // none: refused
  };
  // The id is pasted into the body as raw JSON, so a text id brings its own quotes.
  // 18446744073709551615 is the largest unsigned 64-bit integer and has to keep every digit, which
  // a detour through a double would lose. Decimals, booleans and null are refused, not turned into
  // text.
  for (const auto& c : {IdCase{R"("c-1")", "c-1"}, IdCase{"1000", "1000"}, IdCase{"-7", "-7"},
                        IdCase{"18446744073709551615", "18446744073709551615"}, IdCase{"1.5", std::nullopt},
                        IdCase{"true", std::nullopt}, IdCase{"null", std::nullopt}}) {
    SCOPED_TRACE(c.id);
    auto read = json::read<std::vector<InpostMerchantCategory>>(
        fmt::format(R"([{{"id": {}, "leaf": true, "name": "Dom", "doesNotRequireGpsrInfo": false}}])", c.id));
    // Compares whether the read worked with whether it should have, and stops on a mismatch, so
    // the dereference below runs only on a category that was read.
    ASSERT_EQ(read.has_value(), c.kept.has_value());
    if (c.kept) {
      EXPECT_EQ((*read)[0].id.value, *c.kept);
    }
  }
  EXPECT_FALSE(json::read<std::vector<InpostMerchantCategory>>(
      std::string_view(R"([{"id": "1", "leaf": "no", "name": "Dom", "doesNotRequireGpsrInfo": false}])")));
  EXPECT_FALSE(json::read<std::vector<InpostMerchantCategory>>(std::string_view(R"([{"id": "1", "leaf": true, "name": "Dom"}])")));

  // The first definition has a unit and no dictionary, the second a dictionary and no unit, so
  // neither can be relied on without a check.
  auto definitions = json::read<std::vector<InpostMerchantAttributeDefinition>>(std::string_view(R"([
    {"id": "11111111-2222-4333-8444-555555555555", "type": "NUMERIC_FLOAT", "expectedValue": "ONE", "name": "Pojemność",
     "unitOfMeasureDetails": {"code": "ml", "symbol": "ml", "group": "volume", "translation": "mililitry"}},
    {"id": "21111111-2222-4333-8444-555555555555", "type": "DICTIONARY", "expectedValue": "AT_LEAST_ONE", "name": "Kolor",
     "dictionary": {"id": "31111111-2222-4333-8444-555555555555", "name": "Kolory", "options": [
       {"id": "41111111-2222-4333-8444-555555555555", "value": "biały", "active": true}]}}])"));
  ASSERT_TRUE(definitions) << definitions.error().message;
  EXPECT_EQ((*definitions)[0].type, InpostMerchantAttributeType::NumericFloat);
  EXPECT_EQ((*definitions)[1].dictionary->options.at(0).value, "biały");
  // Apart from the type, this entry has the same kind of members as those that read above, so the
  // unknown text "numeric" is what refuses it.
  EXPECT_FALSE(json::read<std::vector<InpostMerchantAttributeDefinition>>(std::string_view(
      R"([{"id": "11111111-2222-4333-8444-555555555555", "type": "numeric", "expectedValue": "ONE", "name": "x"}])")));

  auto status = json::read<InpostMerchantOfferCommandStatusDetails>(
      std::string_view(R"({"commandId": "51111111-2222-4333-8444-555555555555", "status": "FAILURE"})"));
  ASSERT_TRUE(status);
  // A failed command may come without a list of errors, so a FAILURE status does not promise that
  // there is anything to show.
  EXPECT_FALSE(status->errors);
  EXPECT_FALSE(json::read<InpostMerchantOfferCommandStatusDetails>(
      std::string_view(R"({"commandId": "51111111-2222-4333-8444-555555555555", "status": "success"})")));
  EXPECT_FALSE(json::read<InpostMerchantCommandError>(std::string_view(R"({"elementId": "x", "message": "m"})")));
  EXPECT_FALSE(json::read<InpostMerchantOfferMetadata>(std::string_view(R"({"rejectionReasons": [{}]})")));

  // Hints are read leniently: a gpsr entry may be an empty object and still counts as one element,
  // and a product may be null. The rejection reasons above are stricter and refuse an empty entry.
  auto hints = json::read<InpostMerchantHints>(std::string_view(R"({"data": [
    {"product": {"name": "Kubek", "ean": "590", "categoryId": "1042"}, "gpsr": [{}]}, {"product": null}]})"));
  ASSERT_TRUE(hints) << hints.error().message;
  EXPECT_EQ(hints->data->at(0).gpsr->size(), 1u);
  EXPECT_FALSE(hints->data->at(1).product);
}

TEST(MerchantRecords, NewOfferBodyWritesOnlyWhatIsPresent) {
  InpostMerchantOfferProposal proposal;
  proposal.product.name = "Kubek";
  proposal.product.description = "<p>Kubek</p>";
  proposal.product.brand = "Demo";
  proposal.product.categoryId = "1042";
  proposal.stock = {2, InpostMerchantStockUnit::Pair};
  proposal.price.grossPrice = {12.0, "PLN"};
  proposal.price.taxRateInfo = "23%";
  // The body is compared as exact text, so both the key order and the absence of unset members are
  // fixed. The keys follow the record's own order, name before description and brand, unlike the
  // stored JSON value above, whose keys are sorted.
  EXPECT_EQ(serialize_inpost_merchant_offer_proposal(proposal),
            R"({"product":{"name":"Kubek","description":"<p>Kubek</p>","brand":"Demo","categoryId":"1042"},)"
            R"("stock":{"quantity":2,"unit":"PAIR"},"price":{"grossPrice":{"amount":12.0,"currency":"PLN"},)"
            R"("taxRateInfo":"23%"}})");
  // With three optional members set, only the ends of the text are compared: externalId has to
  // come before product, and shippingRateId and features come last. The middle was already checked
  // in full above.
  proposal.externalId = "KUB-1";
  proposal.shippingRateId = *platforms::Uuid::parse("6F1C2D3E-4A5B-4C6D-8E7F-90A1B2C3D4E5");
  proposal.features = InpostMerchantFeatures{true};
  const auto text = serialize_inpost_merchant_offer_proposal(proposal);
  EXPECT_TRUE(text.starts_with(R"({"externalId":"KUB-1","product":)")) << text;
  EXPECT_TRUE(text.ends_with(R"("shippingRateId":"6f1c2d3e-4a5b-4c6d-8e7f-90a1b2c3d4e5","features":{"refundable":true}})"))
      << text;
  // A promotion is stored with all six keys and the offsets it came with.
  auto promotion = json::read<InpostMerchantPromotion>(std::string_view(
      R"({"start":"2026-01-01T00:00:00Z","end":"2026-01-31T23:59:59.5+01:00","status":"ACTIVE",)"
      R"("mode":"FIXED_PRICE","value":19.5,"isVisible":false})"));
  ASSERT_TRUE(promotion) << promotion.error().message;
  // Each time keeps its own form: Z stays Z and +01:00 is not converted. A fraction is written
  // with three digits, so 59.5 becomes 59.500, and a whole second gets no fraction at all.
  EXPECT_EQ(json::write_text(*promotion),
            R"({"start":"2026-01-01T00:00:00Z","end":"2026-01-31T23:59:59.500+01:00","status":"ACTIVE",)"
            R"("mode":"FIXED_PRICE","value":19.5,"isVisible":false})");
  // A merge patch read from the editor's body has no features and writes
  // only what is present; a wrongly typed member fails it.
  auto patch = json::read<InpostMerchantOfferPatch>(
      Json{{"externalId", "E1"}, {"features", {{"refundable", true}}}, {"stock", {{"quantity", 2}, {"unit", "SET"}}},
           {"product", {{"name", "Nowa nazwa"}}}, {"shippingRateId", nullptr}});
  ASSERT_TRUE(patch) << patch.error().message;
  // The null shippingRateId is left out and not sent as null, so this patch cannot be used to
  // clear a value. The product carries only a name, which a patch accepts although a full product
  // also needs its brand.
  EXPECT_EQ(json::write_text(*patch),
            R"({"externalId":"E1","product":{"name":"Nowa nazwa"},"stock":{"quantity":2,"unit":"SET"}})");
  // With nothing set the body is an empty object, which in a merge patch means no change.
  EXPECT_EQ(json::write_text(InpostMerchantOfferPatch{}), "{}");
  EXPECT_FALSE(json::read<InpostMerchantOfferPatch>(Json{{"externalId", 5}}));
  // A price inside a patch has to be complete: the missing taxRateInfo refuses it, although a
  // product may be partial.
  EXPECT_FALSE(json::read<InpostMerchantOfferPatch>(Json{{"price", {{"grossPrice", {{"amount", 1}, {"currency", "PLN"}}}}}}));
  // The editor's assembled body is checked by reading it as the proposal.
  auto bad = json::read<InpostMerchantOfferProposal>(Json{{"product", nullptr}, {"stock", {{"quantity", 1}, {"unit", "UNIT"}}}});
  EXPECT_FALSE(bad);
}

// Checks when an estimate gives sizes, when it gives a weight, and when it leaves them out.
TEST(MerchantRecords, ParcelEstimate) {
  auto order = *json::read<InpostMerchantOrder>(full_order().dump());
  // Sizes are looked up by the offer id as text, so the key must have the lower-case form that
  // to_string gives.
  const std::string offer = order.orderLines[0].offer.offerId.to_string();
  // With a single line the sizes are the product's divided by ten: 305 gives 30.5, 200 gives 20.0
  // and 100 gives 10.0. A weight of 0 counts as unknown and leaves the weight absent, without
  // affecting the sizes.
  auto one = estimate_inpost_merchant_parcel(order, {{offer, InpostMerchantDimension{200, 100, 305, 0}}});
  EXPECT_FALSE(one.weight);
  EXPECT_EQ(one.length, 30.5);
  EXPECT_EQ(one.width, 20.0);
  EXPECT_EQ(one.height, 10.0);
  // Appending an element of the same vector works even if the vector has to grow, as push_back
  // must cope with a reference to its own element. The copy then gets another offer id, otherwise
  // both lines would find the same size entry.
  order.orderLines.push_back(order.orderLines[0]);
  order.orderLines[1].offer.offerId = *platforms::Uuid::parse("11111111-2222-4333-8444-999999999999");
  auto two = estimate_inpost_merchant_parcel(
      order, {{offer, InpostMerchantDimension{1, 1, 1, 500}},
              {"11111111-2222-4333-8444-999999999999", InpostMerchantDimension{1, 1, 1, 750}}});
  // Weights are added over the lines and divided by a thousand: 500 + 750 = 1250 gives 1.25. Sizes
  // are not combined, so with two lines the length is absent.
  EXPECT_EQ(two.weight, 1.25);
  EXPECT_FALSE(two.length);
  auto missing = estimate_inpost_merchant_parcel(order, {{offer, InpostMerchantDimension{1, 1, 1, 500}},
                                                         {"11111111-2222-4333-8444-999999999999", std::nullopt}});
  // One line without known sizes removes the total weight altogether; 0.5 for the known line alone
  // would understate the parcel.
  EXPECT_FALSE(missing.weight);
}

}  // namespace
}  // namespace vestrano::inpost_merchant
