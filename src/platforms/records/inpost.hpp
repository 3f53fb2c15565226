#pragma once
// InPost request pieces written as JSON values: the ShipX custom attributes.
// The InPost Merchant offer records are in platforms/inpost_merchant/records.hpp.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json/json.hpp"
#include "platforms/records/values.hpp"

namespace vestrano::platforms {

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

}  // namespace vestrano::platforms
