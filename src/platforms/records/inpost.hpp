#pragma once
// InPost request pieces written as JSON values (the Merchant offer promotion,
// the ShipX custom attributes) and the Merchant offer readers.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/json/json.hpp"
#include "platforms/records/values.hpp"

namespace vestrano::platforms {

enum class InpostMerchantPromotionStatus { Pending, Active };
JSON_ENUM(InpostMerchantPromotionStatus, (Pending, "PENDING"), (Active, "ACTIVE"))

enum class InpostMerchantPromotionMode { Percentage, FixedPrice, Amount };
JSON_ENUM(InpostMerchantPromotionMode, (Percentage, "PERCENTAGE"), (FixedPrice, "FIXED_PRICE"), (Amount, "AMOUNT"))

// The "promotion" of a Merchant offer; every key always written.
struct InpostMerchantPromotion {
  DateTime start;
  DateTime end;
  InpostMerchantPromotionStatus status = InpostMerchantPromotionStatus::Pending;
  InpostMerchantPromotionMode mode = InpostMerchantPromotionMode::Percentage;
  double value = 0;
  bool isVisible = false;
  friend bool operator==(const InpostMerchantPromotion&, const InpostMerchantPromotion&) = default;
};
JSON_RECORD(InpostMerchantPromotion, start, end, status, mode, value, isVisible)

// The "custom_attributes" of a ShipX shipment; each key only when present.
struct InpostShipxV1CustomAttributesResponse {
  json::Opt<std::string, json::OmitNone> target_point;
  json::Opt<std::string, json::OmitNone> sending_method;
  json::Opt<std::string, json::OmitNone> dropoff_point;
  json::Opt<std::string, json::OmitNone> allegro_transaction_id;
  json::Opt<std::string, json::OmitNone> allegro_user_id;
  json::Opt<std::int32_t, json::OmitNone> dispatch_order_id;
  json::Opt<std::string, json::OmitNone> customer_delivering_code;
  json::Opt<std::string, json::OmitNone> quick_send_code;
  friend bool operator==(const InpostShipxV1CustomAttributesResponse&,
                         const InpostShipxV1CustomAttributesResponse&) = default;
};
JSON_RECORD(InpostShipxV1CustomAttributesResponse, target_point, sending_method, dropoff_point,
            allegro_transaction_id, allegro_user_id, dispatch_order_id, customer_delivering_code, quick_send_code)

// A Merchant offer as the offer editor reads it back; the nested parts stay
// JSON values for the offer writer.
struct InpostMerchantOfferPatch {
  json::Opt<std::string, json::OmitNone> externalId;
  json::Opt<nlohmann::json, json::OmitNone> product;
  json::Opt<nlohmann::json, json::OmitNone> stock;
  json::Opt<nlohmann::json, json::OmitNone> price;
  json::Opt<nlohmann::json, json::OmitNone> gpsr;
  json::Opt<nlohmann::json, json::OmitNone> shippingTime;
  json::Opt<std::string, json::OmitNone> affiliationProductUrl;
  json::Opt<std::vector<nlohmann::json>, json::OmitNone> images;
  json::Opt<nlohmann::json, json::OmitNone> postSale;
  json::Opt<std::string, json::OmitNone> shippingRateId;
};
JSON_RECORD(InpostMerchantOfferPatch, externalId, product, stock, price, gpsr, shippingTime, affiliationProductUrl,
            images, postSale, shippingRateId)

// The proposal of a new offer: the same members, plus its features.
struct InpostMerchantOfferProposal : InpostMerchantOfferPatch {
  json::Opt<nlohmann::json, json::OmitNone> features;
};
JSON_RECORD(InpostMerchantOfferProposal, externalId, product, stock, price, gpsr, shippingTime, affiliationProductUrl,
            images, postSale, shippingRateId, features)

}  // namespace vestrano::platforms
