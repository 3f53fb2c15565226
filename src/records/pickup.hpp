#pragma once
// The shipments waiting for a courier pickup, as the front end lists them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.hpp"

namespace vestrano::platforms {

struct PickupOrderItem {
  std::string offer_id;
  std::string offer_name;
  std::optional<std::string> image_url;
  std::optional<std::string> offer_url;
  std::int64_t quantity = 0;
};

// One shipment waiting for a courier pickup, as the shipping repository reads it.
struct PickupShipmentRow {
  std::string external_id;
  std::string carrier;
  std::vector<std::string> tracking_numbers;
  std::optional<std::int64_t> order_id;
  std::string order_time;  // the order's time, else the shipment's creation time
  std::string customer_name;
  std::string customer_city;
  std::string service_name;
  std::vector<PickupOrderItem> order_items;
  // It waits only because the day of the pickup that took a parcel of it is
  // over: whether a new pickup may take it is its carrier's word.
  bool after_earlier_pickup = false;
};

struct PickupShipmentItem {
  std::string imgUrl;
  std::string offerName;
  std::int64_t count = 0;
  std::string offerId;
  std::string offerUrl;
  friend bool operator==(const PickupShipmentItem&, const PickupShipmentItem&) = default;
};
JSON_RECORD(PickupShipmentItem, imgUrl, offerName, count, offerId, offerUrl)

struct PickupShipment {
  std::string shipmentId;
  std::string carrier;
  std::string trackingNumber;
  std::string orderId;
  std::string orderedAt;
  std::vector<PickupShipmentItem> itemImageList;
  std::optional<std::int64_t> itemCount;  // null without an order id
  std::string customerName;
  std::string customerCity;
  std::string courier;
  friend bool operator==(const PickupShipment&, const PickupShipment&) = default;
};
JSON_RECORD(PickupShipment, shipmentId, carrier, trackingNumber, orderId, orderedAt, itemImageList, itemCount,
            customerName, customerCity, courier)

PickupShipment pickup_shipment_from_row(PickupShipmentRow row);

}  // namespace vestrano::platforms
