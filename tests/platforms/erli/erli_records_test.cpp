// Erli records read from replies and the bodies written for requests.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/json/json.hpp"
#include "core/time.hpp"
#include "platforms/erli/api/order.hpp"
#include "platforms/erli/api/products.hpp"
#include "platforms/erli/api/shipping.hpp"
#include "platforms/erli/records.hpp"

namespace vestrano::erli {
namespace {
using Json = nlohmann::json;

// An order with every member, in the API's key names.
Json full_order() {
  return Json::parse(R"({
    "id": "ERLI-1", "externalOrderId": "ext-1", "status": "purchased",
    "user": {"email": "a@example.test",
             "deliveryAddress": {"firstName": "Anna", "lastName": "Nowak", "companyName": "Firma", "address": "Polna 1/2",
                                 "street": "Polna", "buildingNumber": "1", "flatNumber": "2", "zip": "00-001",
                                 "city": "Warszawa", "country": "pl", "phone": "+48500100200"},
             "invoiceAddress": {"type": "company", "address": "Polna 1", "street": "Polna", "buildingNumber": "1",
                                "zip": "00-001", "city": "Warszawa", "country": "pl", "companyName": "Firma",
                                "nip": "5261234567"}},
    "items": [{"id": 1, "externalId": "of-1", "quantity": 2, "weight": 0.35, "unitPrice": 1999,
               "unitPriceBeforeRebate": 2499, "name": "Kubek", "slug": "kubek", "ean": "590", "sku": "K1",
               "taxRate": "TAX_23", "color": {"ignored": [1, 2]}}],
    "rebate": {"id": 3, "name": "Rabat", "code": "R10"},
    "delivery": {"name": "Paczkomat", "typeId": "erliPaczkomat", "price": 1299, "cancelled": 0, "cod": false,
                 "sourceMarket": "pl", "targetMarket": "xx", "currency": "PLN",
                 "pickupPlace": {"id": 4, "externalId": "WAW01M", "heading": "H", "type": "locker", "provider": "inpost",
                                 "name": "N", "description": "D", "address": "A", "city": "C", "country": "any",
                                 "open24h": true, "zip": "00-001"}},
    "comment": "Prosze szybko", "totalPrice": 5297, "currency": "PLN", "market": "pl",
    "deliveryTracking": {"status": "sent", "trackingUrl": "https://t", "vendor": "pocztex24", "trackingNumber": "T1"},
    "payment": {"id": 9, "status": "COMPLETED"},
    "returns": [{"items": [{"index": 0, "quantity": 1}], "bankAccount": {"number": "PL61", "name": "Anna"},
                 "reason": "other", "comment": "x", "created": "2024-05-01T12:00:00+02:00"}],
    "calculatedParcelsCount": 1, "sellerStatus": "canceled",
    "created": "2024-05-01T10:00:00Z", "updated": "2024-05-01T10:05:00.123Z", "purchasedAt": "2024-05-01T10:01:00Z",
    "cursor": "c1"})");
}

// The full order with `change` applied at a JSON pointer (null `value` removes the member).
std::string order_with(const std::string& pointer, const Json& value, bool remove = false) {
  Json order = full_order();
  if (remove) {
    auto p = Json::json_pointer(pointer);
    order.at(p.parent_pointer()).erase(p.back());
  } else {
    order[Json::json_pointer(pointer)] = value;
  }
  return order.dump();
}

TEST(ErliRecords, FullOrderReadsEveryMember) {
  auto order = json::read<ErliOrder>(full_order().dump());
  ASSERT_TRUE(order) << order.error().message;
  EXPECT_EQ(order->status, ErliOrderStatus::Purchased);
  EXPECT_EQ(order->sellerStatus, ErliOrderSellerStatus::Canceled);
  EXPECT_EQ(order->items.at(0).weight, 0.35);
  EXPECT_EQ(order->items.at(0).taxRate, ErliOrderItemsInnerTaxRate::Tax23);
  EXPECT_EQ(order->user->invoiceAddress->nip, "5261234567");
  EXPECT_FALSE(order->user->invoiceAddress->firstName);
  EXPECT_EQ(order->delivery.pickupPlace->provider, ErliOrderDeliveryPickupPlaceProvider::Inpost);
  EXPECT_EQ(order->deliveryTracking->vendor, ErliOrderDeliveryTrackingVendor::Pocztex24);
  // The same point in time whatever the offset.
  EXPECT_EQ(order->returns->at(0).created.value, order->created.value + std::chrono::hours(0));
  EXPECT_EQ(order->cursor, "c1");
}

TEST(ErliRecords, OrderReadingRules) {
  struct Case {
    const char* name;
    std::string body;
    const char* error;  // empty: reads
  };
  const Case cases[] = {
      {"price fraction", order_with("/totalPrice", 19.99), "invalid type: floating point"},
      {"price beyond 32 bits", order_with("/totalPrice", 2147483648LL), "invalid value"},
      {"price as text", order_with("/totalPrice", "1999"), "invalid type: string"},
      {"market upper case", order_with("/market", "PL"), "unknown variant `PL`"},
      {"status with one l", order_with("/status", "canceled"), "unknown variant `canceled`"},
      {"seller status with two l", order_with("/sellerStatus", "cancelled"), "unknown variant `cancelled`"},
      {"delivery country de", order_with("/user/deliveryAddress/country", "de"), "unknown variant `de`"},
      {"invoice without type", order_with("/user/invoiceAddress/type", nullptr, true), "missing field `type`"},
      {"user null", order_with("/user", nullptr), ""},
      {"user without delivery address", order_with("/user/deliveryAddress", nullptr, true),
       "missing field `deliveryAddress`"},
      {"pickup place empty", order_with("/delivery/pickupPlace", Json::object()), ""},
      {"returns null", order_with("/returns", nullptr), ""},
      {"time without offset", order_with("/created", "2024-05-01T10:00:00"), "invalid value"},
      {"line price fraction", order_with("/items/0/unitPrice", 19.99), "invalid type: floating point"},
      {"line weight as text", order_with("/items/0/weight", "0.35"), "invalid type: string"},
      {"line tax rate", order_with("/items/0/taxRate", "23%"), "unknown variant `23%`"},
      {"line without externalId and slug",
       [] {
         Json o = full_order();
         o["items"][0].erase("externalId");
         o["items"][0].erase("slug");
         return o.dump();
       }(),
       "missing field `externalId`"},
      {"return without items", order_with("/returns/0/items", nullptr, true), "missing field `items`"},
      {"bank account without name", order_with("/returns/0/bankAccount/name", nullptr, true), "missing field `name`"},
      {"return reason Other", order_with("/returns/0/reason", "Other"), "unknown variant `Other`"},
      {"tracking parcel-only state", order_with("/deliveryTracking/status", "onTheWay"), "unknown variant `onTheWay`"},
      {"tracking vendor dashed", order_with("/deliveryTracking/vendor", "poczta-polska"), "unknown variant"},
      {"repeated member", R"({"id":"a","id":"b"})", "duplicate field `id`"},
      {"line not an object", order_with("/items/0", "x"), "expected struct ErliOrderItemsInner"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto order = json::read<ErliOrder>(c.body);
    if (std::string_view(c.error).empty()) {
      EXPECT_TRUE(order) << order.error().message;
    } else {
      ASSERT_FALSE(order);
      EXPECT_NE(order.error().message.find(c.error), std::string::npos) << order.error().message;
      EXPECT_NE(order.error().message.find(" at line "), std::string::npos) << order.error().message;
    }
  }
}

TEST(ErliRecords, MissingStatusAndItemsNamesStatusFirst) {
  Json order = full_order();
  order.erase("status");
  order.erase("items");
  auto read = json::read<ErliOrder>(order.dump());
  ASSERT_FALSE(read);
  EXPECT_NE(read.error().message.find("missing field `status`"), std::string::npos) << read.error().message;
}

TEST(ErliRecords, SearchResultIsOneArray) {
  EXPECT_TRUE(json::read<std::vector<ErliOrder>>(" [ ] ")->empty());
  EXPECT_FALSE(json::read<std::vector<ErliOrder>>("[] x"));
  // One faulty order fails the whole result.
  Json two = Json::array({full_order(), full_order()});
  two[1]["market"] = "fr";
  EXPECT_FALSE(json::read<std::vector<ErliOrder>>(two.dump()));
}

TEST(ErliRecords, SearchBodiesAndFilters) {
  const UtcTime now = *parse_rfc3339("2024-05-31T12:00:00Z");
  EXPECT_EQ(build_erli_orders_search_body(std::nullopt, erli_updated_since_filter(now)).dump(),
            R"({"filter":{"field":"updated","operator":">=","value":"2024-05-01T12:00:00.000Z"},)"
            R"("pagination":{"limit":200,"order":"ASC","sortField":"updated"}})");
  EXPECT_EQ(build_erli_orders_search_body("c9", std::nullopt).dump(),
            R"({"pagination":{"after":"c9","limit":200,"order":"ASC","sortField":"updated"}})");
  EXPECT_EQ(erli_ids_filter({"a", "b"}).dump(), R"({"field":"id","operator":"in","value":["a","b"]})");
  ErliFilterRequest parcels{ErliSearchFilter{"orderId", "=", std::string("ERLI-1")}};
  EXPECT_EQ(json::write_text(parcels), R"({"filter":{"field":"orderId","operator":"=","value":"ERLI-1"}})");
}

TEST(ErliRecords, ParcelRequestLeavesAbsentMembersOut) {
  ErliParcelRequest request;
  request.orderId = "ERLI-1";
  request.dimensions = {600, 400.5, 300, 2500};
  request.shipping.typeId = *match_erli_shipping_type_id("erliDPDKurier31,5kg");
  request.shipping.additionalInformation = "Ostrożnie";
  request.shipping.nonStandard = false;
  EXPECT_EQ(json::write_text(request),
            R"({"orderId":"ERLI-1","dimensions":{"width":600.0,"height":400.5,"length":300.0,"weight":2500},)"
            R"("shipping":{"typeId":"erliDPDKurier31,5kg","additionalInformation":"Ostrożnie","nonStandard":false}})");
  EXPECT_FALSE(match_erli_shipping_type_id("erliDPDKurier31.5kg"));
}

TEST(ErliRecords, ParcelReplies) {
  auto parcel = json::read<ErliParcelResponse>(
      R"({"status":"canceled","errors":[{"errorCode":4.5,"errorMessage":"x"}],"shipping":{"typeId":"any","waybills":null}})");
  ASSERT_TRUE(parcel) << parcel.error().message;
  EXPECT_FALSE(parcel->id);
  EXPECT_FALSE(parcel->shipping.waybills);
  EXPECT_EQ(parcel->errors->at(0).errorCode, 4.5);
  EXPECT_FALSE(json::read<ErliParcelResponse>(R"({"status":"cancelled","shipping":{"typeId":"x"}})"));
  EXPECT_FALSE(json::read<ErliParcelResponse>(R"({"status":"sent"})"));
}

TEST(ErliRecords, ShippingMethodsAndLimits) {
  const Json elements = Json::parse(R"([
    {"id":"erliKurier24InPost10kg","name":"Kurier","groupId":"g","operator":"inpost","cod":false,
     "maxDimensions":{"width":60,"height":50,"length":80,"weight":31500}},
    {"id":"x","name":"Y","groupId":"g","operator":"o","cod":true,"id":"erliPaczkomat",
     "maxDimensions":{"longestSide":120,"dimensionsSum":300,"weight":31500,"width":5}}])");
  auto methods = read_erli_shipping_methods({elements[0], elements[1]});
  ASSERT_TRUE(methods);
  EXPECT_EQ(erli_shipping_method_label((*methods)[0], false), "Kurier — do 31,50 kg, 60×50×80 cm");
  EXPECT_EQ((*methods)[1].id, "erliPaczkomat");  // the repeated member keeps its last value
  EXPECT_EQ(erli_parcel_limit_text(*(*methods)[1].maxDimensions), "31,50 kg, bok do 120 cm, suma do 300 cm");

  std::string out;
  {
    ::testing::internal::CaptureStderr();
    auto bad = read_erli_shipping_methods({Json::parse(R"({"id":"a","name":"b","groupId":"c","operator":"d",
                                                           "cod":false,"maxDimensions":{"weight":1000}})")});
    out = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(bad);
    EXPECT_EQ(*bad.error().code(), "err_server_generic");
  }
  EXPECT_NE(out.find("[erli] dictionaries/shippingMethods: data did not match any variant of untagged enum ErliParcelLimit"),
            std::string::npos)
      << out;
  EXPECT_FALSE(read_erli_shipping_methods({Json::parse(R"({"id":"a","name":"b","groupId":"c","operator":"d","cod":"true"})")}));
}

TEST(ErliRecords, LimitsAndFits) {
  EXPECT_EQ(erli_parcel_limit_text(ErliParcelLimit{ErliParcelBox{250, 10, 10, 1000}}), "1 kg, 25×1×1 cm");
  EXPECT_EQ(format_decimal_comma(0.125), "0,13");
  EXPECT_EQ(format_decimal_comma(2.5), "2,50");
  EXPECT_EQ(format_decimal_comma(0.1), "0,10");
  EXPECT_EQ(erli_parcel_limit_text(ErliParcelLimit{ErliParcelSides{64, 150, 2500}}), "2,50 kg, bok do 64 cm, suma do 150 cm");
  EXPECT_EQ(format_decimal_comma(60), "60");
  ErliListedShippingMethod m{"erliPaczkomat", "Paczkomat do 25 KG", "g", "o", false,
                             ErliParcelLimit{ErliParcelBox{249, 249, 249, 1000}}, std::nullopt};
  EXPECT_EQ(erli_shipping_method_label(m, false), "Paczkomat do 25 KG");
  EXPECT_EQ(std::get<ErliParcelBox>(*effective_erli_parcel_limit(m, false)).width, 2490);
  const ErliParcelSize long_parcel{{1200, 100, 100}, 1000};
  EXPECT_TRUE(erli_parcel_limit_fits(ErliParcelLimit{ErliParcelSides{120, 140, 1000}}, long_parcel));
  EXPECT_FALSE(erli_parcel_limit_fits(ErliParcelLimit{ErliParcelSides{119, 140, 1000}}, long_parcel));
  EXPECT_TRUE(erli_parcel_limit_fits(ErliParcelLimit{ErliParcelBox{300, 100, 200, 1000}}, {{100, 300, 200}, 1000}));
  EXPECT_TRUE(erli_parcel_limit_fits(std::nullopt, long_parcel));
  EXPECT_EQ(option_id_from_key(""), 5239054864098085u);
  EXPECT_EQ(option_id_from_key("abc"), 8903952624080715u);
}

TEST(ErliRecords, ErrorBodies) {
  EXPECT_TRUE(json::read<ErliErrorPayload>(
      R"({"name":"n","message":"m","failureType":"f","polishMessage":null,"spanId":"s","traceId":"t"})"));
  auto missing = json::read<ErliErrorPayload>(R"({"name":"n"})");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("missing field `message`"), std::string::npos);
  EXPECT_TRUE(json::read<std::vector<ErliErrorResponseInner>>(R"([{"errorCode":400,"errorMessage":"x"}])"));
}

// Products ------------------------------------------------------------------

Json listed_product() {
  return Json::parse(R"({"externalId": "KUB-1", "name": "Kubek", "sku": "K1", "images": [{"url": "https://img/1.jpg"}],
    "price": 2999, "currency": "PLN", "stock": 4, "status": "active", "archived": false, "taxRate": "TAX_23",
    "marketplaceId": 9007199254740993, "slug": "kubek", "buyableProblems": ["stock"], "extra": {"a": [1]}})");
}

TEST(ErliRecords, ListedProductReadingRules) {
  struct Case {
    const char* name;
    Json value;
    const char* external_id;  // when it reads
    const char* error;        // otherwise: a part of the message
  };
  auto with = [](const char* key, Json value) {
    Json p = listed_product();
    p[key] = std::move(value);
    return p;
  };
  auto without = [](std::initializer_list<const char*> keys, Json p = listed_product()) {
    for (const char* key : keys) p.erase(key);
    return p;
  };
  const Case cases[] = {
      {"every member", listed_product(), "KUB-1", ""},
      {"id text keeps its spaces", with("externalId", " 12 "), " 12 ", ""},
      {"id number in decimal", with("externalId", 123), "123", ""},
      {"negative id number", with("externalId", -5), "-5", ""},
      {"id number with a fraction", with("externalId", 1.5), "1.5", ""},
      {"empty id", with("externalId", ""), nullptr, "niepoprawny externalId: \"\""},
      {"null id", with("externalId", nullptr), nullptr, "niepoprawny externalId: null"},
      {"id true", with("externalId", true), nullptr, "niepoprawny externalId: true"},
      {"images and problems absent", without({"images", "buyableProblems"}), "KUB-1", ""},
      {"images null", with("images", nullptr), nullptr, "invalid type: null"},
      {"price with a fraction", with("price", 29.99), nullptr, "invalid type: floating point"},
      {"currency outside the list", with("currency", "USD"), nullptr, "unknown variant `USD`"},
      {"tax rate outside the list", with("taxRate", "TAX_22"), nullptr, "unknown variant `TAX_22`"},
      {"status null, the rest absent", without({"taxRate", "archived", "sku", "slug"}, with("status", nullptr)), "KUB-1",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto product = json::read<ErliListedProduct>(c.value);
    if (c.external_id) {
      ASSERT_TRUE(product) << product.error().message;
      EXPECT_EQ(product->externalId.text, c.external_id);
    } else {
      ASSERT_FALSE(product);
      EXPECT_NE(product.error().message.find(c.error), std::string::npos) << product.error().message;
    }
  }
  auto full = json::read<ErliListedProduct>(listed_product());
  EXPECT_EQ(full->marketplaceId, 9007199254740993);
  EXPECT_EQ(full->images->at(0).url, "https://img/1.jpg");
  EXPECT_EQ(*full->buyableProblems, std::vector<std::string>{"stock"});
  // Missing members: the first in the record's order is named.
  EXPECT_NE(json::read<ErliListedProduct>(without({"price", "name"})).error().message.find("missing field `name`"), std::string::npos);
}

TEST(ErliRecords, ProductSearchBodiesAndIdFilters) {
  EXPECT_EQ(build_erli_products_search_body(std::nullopt, std::string("KUB-9")).dump(),
            R"({"pagination":{"after":"KUB-9","limit":200,"order":"ASC","sortField":"externalId"}})");
  struct Case {
    std::vector<std::string> ids;
    ErliIdsNamed named;
    const char* filter;  // "" for no search at all
  };
  using enum ErliIdsNamed;
  const Case cases[] = {
      {{"a", "b"}, EitherId, R"({"operator":"or","value":[{"field":"externalId","operator":"in","value":["a","b"]}]})"},
      // Only whole numbers in the signed 64-bit range, with an optional sign, become marketplace ids.
      {{"12", "+7", "-3", " 5", "1.0", "9223372036854775808", "x9", "+"}, EitherId,
       R"({"operator":"or","value":[{"field":"externalId","operator":"in","value":["12","+7","-3"," 5","1.0",)"
       R"("9223372036854775808","x9","+"]},{"field":"marketplaceId","operator":"in","value":[12,7,-3]}]})"},
      // Erli's own numbers (a link's): never the seller's ids.
      {{"48213", "x9"}, MarketplaceId, R"({"field":"marketplaceId","operator":"in","value":[48213]})"},
      {{"x9"}, MarketplaceId, ""},
  };
  for (const auto& c : cases) {
    const auto filter = build_erli_products_id_filter(c.ids, c.named);
    EXPECT_EQ(filter ? filter->dump() : "", c.filter);
  }
}

}  // namespace
}  // namespace vestrano::erli
