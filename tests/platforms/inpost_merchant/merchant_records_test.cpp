// InPost Merchant records read from replies, request bodies and error conversions.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/json/json.hpp"
#include "platforms/inpost_merchant/api/client.hpp"
#include "platforms/inpost_merchant/api/requests.hpp"
#include "platforms/inpost_merchant/records.hpp"

namespace vestrano::inpost_merchant {
namespace {
using Json = nlohmann::json;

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

std::string edited(const std::string& pointer, const Json& value, bool remove = false) {
  Json order = full_order();
  auto p = Json::json_pointer(pointer);
  if (remove) order.at(p.parent_pointer()).erase(p.back());
  else order[p] = value;
  return order.dump();
}

TEST(MerchantRecords, FullOrderKeepsOffsetsAndReadsEveryPart) {
  auto order = json::read<InpostMerchantOrder>(full_order().dump());
  ASSERT_TRUE(order) << order.error().message;
  EXPECT_EQ(order->organizationId.to_string(), "6f1c2d3e-4a5b-4c6d-8e7f-90a1b2c3d4e5");
  EXPECT_EQ(order->createdAt.offset_minutes, 120);
  EXPECT_EQ(order->createdAt.utc, order->updatedAt->utc - std::chrono::minutes(30));
  EXPECT_EQ(order->orderLines.at(0).offer.price.amount, 12.0);
  EXPECT_EQ(order->orderLines.at(0).offer.basePrice.currency, "XYZ");
  EXPECT_FALSE(order->orderLines.at(0).offer.promotionPrice);
  EXPECT_EQ(order->delivery.parcels.at(0).status, InpostMerchantParcelStatus::Sent);
  EXPECT_EQ(order->invoice->legalForm, InpostMerchantLegalForm::Company);
}

TEST(MerchantRecords, OrderReadingRules) {
  struct Case {
    const char* name;
    std::string body;
    const char* error;
  };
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
         Json o = full_order();
         o["delivery"].erase("deliveryType");
         o["delivery"].erase("parcels");
         return o.dump();
       }(),
       "missing field `deliveryType`"},
      {"address without building", edited("/customer/address/building", nullptr, true), "missing field `building`"},
      {"offer id not a UUID", edited("/orderLines/0/offer/offerId", "abc"), "UUID parsing failed"},
      {"offer id in other case is skipped", [] {
         Json o = full_order();
         o["orderLines"][0]["offer"]["OfferId"] = o["orderLines"][0]["offer"]["offerId"];
         o["orderLines"][0]["offer"].erase("offerId");
         return o.dump();
       }(), "missing field `offerId`"},
      {"time without offset", edited("/createdAt", "2024-05-01T12:00:00"), "invalid value"},
      {"repeated key", R"({"id":"a","id":"a"})", "duplicate field `id`"},
      {"line as text", edited("/orderLines/0", "x"), "expected struct InpostMerchantOrderLineItem"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto order = json::read<InpostMerchantOrder>(c.body);
    if (std::string_view(c.error).empty()) {
      EXPECT_TRUE(order) << order.error().message;
    } else {
      ASSERT_FALSE(order);
      EXPECT_NE(order.error().message.find(c.error), std::string::npos) << order.error().message;
    }
  }
}

TEST(MerchantRecords, PagesAndLists) {
  auto page = json::read<InpostMerchantOrders>(R"({"data": null})");
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->page);
  EXPECT_FALSE(page->data);
  auto total = json::read<InpostMerchantPage>(R"({"limit":30,"offset":0})");
  ASSERT_FALSE(total);
  EXPECT_NE(total.error().message.find("missing field `total`"), std::string::npos);
  EXPECT_FALSE(json::read<InpostMerchantPage>(R"({"limit":30,"offset":0,"total":1.5})"));
  EXPECT_FALSE(json::read<InpostMerchantReturnListResponseV2>(R"({"items": []})"));
  EXPECT_TRUE(json::read<InpostMerchantReturnListResponseV2>(R"({"page":{"limit":30,"offset":0,"total":0},"items":[]})"));
  EXPECT_FALSE(json::read<std::vector<InpostMerchantDictionaryEntry>>(R"({"id":"x"})"));
  EXPECT_FALSE(json::read<std::vector<InpostMerchantDictionaryEntry>>(
      R"([{"id":"11111111-2222-4333-8444-555555555555"}])"));
  EXPECT_FALSE(json::read<std::vector<InpostMerchantOrganization>>(R"({"items":[]})"));
}

TEST(MerchantRecords, ReturnsAndRefunds) {
  const Json minimal = Json::parse(R"({"id":"11111111-2222-4333-8444-555555555555","orderId":"IM-1",
      "client":{"firstName":"A","lastName":"B","email":"e","phoneNumber":"p"},"orderLines":[],"status":"NEW",
      "createdAt":"2024-05-01T10:00:00Z","refundAmount":null,"returnReason":{"text":"x"},
      "order":{"totalOrderValue":{"amount":10,"currency":"PLN"}}})");
  auto details = json::read<InpostMerchantReturnDetails>(minimal.dump());
  ASSERT_TRUE(details) << details.error().message;
  EXPECT_FALSE(details->refundAmount);
  EXPECT_FALSE(details->order->orderId);
  Json no_phone = minimal;
  no_phone["client"].erase("phoneNumber");
  EXPECT_NE(json::read<InpostMerchantReturnDetails>(no_phone.dump()).error().message.find("missing field `phoneNumber`"),
            std::string::npos);
  Json client_null = minimal;
  client_null["client"] = nullptr;
  EXPECT_NE(json::read<InpostMerchantReturnDetails>(client_null.dump()).error().message.find("struct InpostMerchantClient"),
            std::string::npos);
  Json canceled = minimal;
  canceled["status"] = "CANCELED";
  EXPECT_FALSE(json::read<InpostMerchantReturnDetails>(canceled.dump()));
  EXPECT_FALSE(json::read<InpostMerchantAcceptReturnResponse>(R"({"refundId":"nope"})"));
  EXPECT_FALSE(json::read<InpostMerchantAcceptReturnResponse>(R"({})")->refundId);

  const std::string refund = R"({"id":"11111111-2222-4333-8444-555555555555",
      "submissionId":"11111111-2222-4333-8444-555555555556","dateSubmitted":"2024-05-01T10:00:00Z","status":"ACCEPTED",
      "refundPaymentStatus":null,"order":null,"returnedProducts":[{"quantity":-1}]})";
  auto read = json::read<InpostMerchantRefundDetails>(refund);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_FALSE(read->refundPaymentStatus);
  EXPECT_EQ(read->returnedProducts->at(0).quantity, -1);
}

TEST(MerchantRecords, RefundOrderNeedsItsOrderId) {
  Json refund = Json::parse(R"({"id":"11111111-2222-4333-8444-555555555555",
      "submissionId":"11111111-2222-4333-8444-555555555556","dateSubmitted":"2024-05-01T10:00:00Z","status":"NEW"})");
  refund["order"] = Json::object();
  EXPECT_FALSE(json::read<InpostMerchantRefundDetails>(refund.dump()));
  refund["paymentDeclinedReason"] = "merchant_insufficient_balance";
  refund.erase("order");
  EXPECT_FALSE(json::read<InpostMerchantRefundDetails>(refund.dump()));
  EXPECT_FALSE(json::read<InpostMerchantRefundDetails>(refund.dump() + " {}"));
}

TEST(MerchantRecords, ResponsiblePerson) {
  auto empty = json::read<InpostMerchantResponsiblePerson>("{}");
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->name);
  auto both = json::read<InpostMerchantResponsiblePerson>(
      R"({"address":{"street":"s","city":"c","postCode":"p","countryCode":"PL","building":"1"},
          "unstructuredAddress":"Polna 1","structuredAddress":{"x":1}})");
  ASSERT_TRUE(both);
  EXPECT_TRUE(both->address);
  EXPECT_EQ(both->unstructuredAddress, "Polna 1");
  EXPECT_FALSE(json::read<InpostMerchantResponsiblePerson>(R"({"name":"a","name":"b"})"));
  EXPECT_FALSE(json::read<InpostMerchantResponsiblePerson>(R"({"email":5})"));
  Json value = Json::parse(R"({"name":"Jan","address":null})");
  auto from_value = json::read<InpostMerchantResponsiblePerson>(value);
  ASSERT_TRUE(from_value);
  EXPECT_EQ(from_value->name, "Jan");
}

TEST(MerchantRecords, DecisionBodies) {
  EXPECT_EQ(json::write_text(InpostMerchantAcceptReturnBody{{4990 / 100.0, "PLN"}}),
            R"({"refundAmount":{"amount":49.9,"currency":"PLN"}})");
  EXPECT_EQ(json::write_text(InpostMerchantAcceptReturnBody{{5000 / 100.0, "PLN"}}),
            R"({"refundAmount":{"amount":50.0,"currency":"PLN"}})");
  EXPECT_EQ(json::write_text(InpostMerchantRejectReturnBody{*platforms::Uuid::parse("3B0D7F3E-1C2A-4E5F-9A8B-7C6D5E4F3A2B")}),
            R"({"rejectReasonId":"3b0d7f3e-1c2a-4e5f-9a8b-7c6d5e4f3a2b"})");
}

TEST(MerchantRecords, ErrorConversions) {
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(inpost_merchant_error_message(c.error).text(), c.plain);
    EXPECT_EQ(inpost_merchant_error_with_details(c.error).text(), c.detailed);
  }
}

TEST(MerchantRecords, ClientUrlsAndHeaders) {
  auto client = new_inpost_merchant_client(nullptr, "https://api.example.test/inpsa", "tok");
  ASSERT_TRUE(client);
  EXPECT_EQ(client->authorization, "Bearer tok");
  EXPECT_EQ(build_inpost_merchant_url(*client, {"v1", "organizations", "a b/c", "..", "orders"}),
            "https://api.example.test/inpsa/v1/organizations/a%20b%2Fc/orders");
  auto bad = new_inpost_merchant_client(nullptr, "https://api.example.test/inpsa", "tok\nen");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, InpostMerchantClientError::Kind::InvalidHeader);
  EXPECT_EQ(bad.error().display().find("tok"), std::string::npos);
  EXPECT_TRUE(new_inpost_merchant_client(nullptr, "https://api.example.test/inpsa", "tökén"));
  EXPECT_EQ(new_inpost_merchant_client(nullptr, "mailto:x@y", "t").error().kind, InpostMerchantClientError::Kind::InvalidUrl);
}

TEST(MerchantRecords, OfferEnvelopeGivesTheProductsMeasures) {
  auto read = json::read<InpostMerchantOfferDetails>(std::string_view(R"({
    "metadata": {"validationErrors": []},
    "offer": {"id": "0B9C8D7E-6F5A-4B3C-8D2E-1F0A9B8C7D6E", "status": "PUBLISHED", "stock": {"quantity": 1},
              "product": {"name": "Kubek", "dimension": {"width": 300, "height": 200, "weight": 450}}}})"));
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(read->offer.id.to_string(), "0b9c8d7e-6f5a-4b3c-8d2e-1f0a9b8c7d6e");
  ASSERT_TRUE(read->offer.product.dimension.has_value());
  EXPECT_EQ(json::write_text(*read->offer.product.dimension), R"({"width":300,"height":200,"weight":450})");
  auto no_measures = json::read<InpostMerchantOfferDetails>(
      std::string_view(R"({"metadata":{},"offer":{"id":"0b9c8d7e-6f5a-4b3c-8d2e-1f0a9b8c7d6e","product":{"dimension":null}}})"));
  ASSERT_TRUE(no_measures.has_value());
  EXPECT_FALSE(no_measures->offer.product.dimension.has_value());
  const char* refused[] = {
      R"({"offer":{"id":"0b9c8d7e-6f5a-4b3c-8d2e-1f0a9b8c7d6e","product":{}}})",            // no metadata
      R"({"metadata":{},"offer":{"id":"abc","product":{}}})",                                // not a UUID
      R"({"metadata":{},"offer":{"id":"0b9c8d7e-6f5a-4b3c-8d2e-1f0a9b8c7d6e","product":{"dimension":{"width":1.5}}}})",
  };
  for (const char* text : refused) EXPECT_FALSE(json::read<InpostMerchantOfferDetails>(std::string_view(text)).has_value()) << text;
}

TEST(MerchantRecords, ParcelEstimate) {
  auto order = *json::read<InpostMerchantOrder>(full_order().dump());
  const std::string offer = order.orderLines[0].offer.offerId.to_string();
  auto one = estimate_inpost_merchant_parcel(order, {{offer, InpostMerchantDimension{200, 100, 305, 0}}});
  EXPECT_FALSE(one.weight);
  EXPECT_EQ(one.length, 30.5);
  EXPECT_EQ(one.width, 20.0);
  EXPECT_EQ(one.height, 10.0);
  order.orderLines.push_back(order.orderLines[0]);
  order.orderLines[1].offer.offerId = *platforms::Uuid::parse("11111111-2222-4333-8444-999999999999");
  auto two = estimate_inpost_merchant_parcel(
      order, {{offer, InpostMerchantDimension{1, 1, 1, 500}},
              {"11111111-2222-4333-8444-999999999999", InpostMerchantDimension{1, 1, 1, 750}}});
  EXPECT_EQ(two.weight, 1.25);
  EXPECT_FALSE(two.length);
  auto missing = estimate_inpost_merchant_parcel(order, {{offer, InpostMerchantDimension{1, 1, 1, 500}},
                                                         {"11111111-2222-4333-8444-999999999999", std::nullopt}});
  EXPECT_FALSE(missing.weight);
}

}  // namespace
}  // namespace vestrano::inpost_merchant
