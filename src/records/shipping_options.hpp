#pragma once
// Records of an order's shipping form: the methods that can ship an order
// and the one to preselect.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.hpp"
#include "core/json/shared_records.hpp"

namespace vestrano::records {

// One way to ship an order: the marketplace's own programme (the order's
// account) or a courier-integration account; `id` is that account's id.
struct OrderShipmentMethod {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> logo;  // always null for now
  ShipmentChannel channel;
  friend bool operator==(const OrderShipmentMethod&, const OrderShipmentMethod&) = default;
};
JSON_RECORD(OrderShipmentMethod, id, name, logo, channel)

struct OrderShipmentOptions {
  std::vector<OrderShipmentMethod> methods;
  std::optional<std::int64_t> suggested;
  friend bool operator==(const OrderShipmentOptions&, const OrderShipmentOptions&) = default;
};
JSON_RECORD(OrderShipmentOptions, methods, suggested)

}  // namespace vestrano::records
