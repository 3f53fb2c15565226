#pragma once
// Courier pickups: which shipments a pickup takes (or what is declared), the
// arguments by which the pickup screen asks for slots and orders a pickup,
// and a planned pickup as the table of planned pickups shows it.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/json/json.hpp"
#include "core/json/shared_records.hpp"
#include "records/pickup.hpp"
#include "records/parcel_send.hpp"

namespace vestrano::records {

struct PickupSelectionShipments {
  std::vector<std::string> shipmentIds;  // the carrier's ids, as the front end sorted them
  friend bool operator==(const PickupSelectionShipments&, const PickupSelectionShipments&) = default;
};
JSON_RECORD_NAMED(PickupSelectionShipments, "struct variant PickupShipmentsSelection::Shipments", shipmentIds)
struct PickupSelectionSummary {
  std::map<std::string, ShipmentServiceValue> declaration;
  friend bool operator==(const PickupSelectionSummary&, const PickupSelectionSummary&) = default;
};
JSON_RECORD_NAMED(PickupSelectionSummary, "struct variant PickupShipmentsSelection::Summary", declaration)
using PickupShipmentsSelection = std::variant<PickupSelectionShipments, PickupSelectionSummary>;
JSON_TAGGED_UNION(PickupShipmentsSelection, "mode", "shipments", "summary")

struct PickupShipmentsInputValues {
  std::map<std::string, ShipmentServiceValue> orderValues;
  json::Flatten<PickupShipmentsSelection> selection;
  friend bool operator==(const PickupShipmentsInputValues&, const PickupShipmentsInputValues&) = default;
};
JSON_RECORD_OBJECT_ONLY(PickupShipmentsInputValues, orderValues, selection)

struct PickupDatesParams {
  ShipmentChannel channel;
  std::int64_t serviceId = 0;
  PickupShipmentsInputValues input;
  ShipmentSender sender;
  ShipmentAddress address;
  friend bool operator==(const PickupDatesParams&, const PickupDatesParams&) = default;
};
JSON_RECORD(PickupDatesParams, channel, serviceId, input, sender, address)

struct OrderCourierPickupParams {
  PickupSlot slot;
  json::Flatten<PickupDatesParams> params;
  friend bool operator==(const OrderCourierPickupParams&, const OrderCourierPickupParams&) = default;
};
JSON_RECORD_OBJECT_ONLY(OrderCourierPickupParams, slot, params)

// One pickup option of an account: an Allegro carrier, or a ShipX service.
struct PickupCarrierOption {
  std::uint64_t id = 0;
  std::string courier;
  std::string name;
  json::Opt<std::int64_t, json::OmitNone> waiting;
  friend bool operator==(const PickupCarrierOption&, const PickupCarrierOption&) = default;
};
JSON_RECORD(PickupCarrierOption, id, courier, name, waiting)

// The shipments the seller chooses from; this program never asks for order
// fields here, so that list is always empty.
// A shipment whose earlier pickup's day is over, but which its carrier still
// holds in that pickup's dispatch order (not ended there): a new pickup
// cannot take it, so it is told apart from the shipments to choose.
struct HeldPickupShipment {
  std::string shipmentId;
  std::string trackingNumber;
  std::string dispatchOrder;  // the earlier dispatch order's number at the carrier
  std::string status;         // its status there
  // The dispatch order was made outside this program (in ShipX's panel).
  json::Def<bool, json::OmitFalse> outside;
  friend bool operator==(const HeldPickupShipment&, const HeldPickupShipment&) = default;
};
JSON_RECORD(HeldPickupShipment, shipmentId, trackingNumber, dispatchOrder, status, outside)

struct PickupShipmentsInput {
  std::string mode = "shipments";
  std::vector<platforms::PickupShipment> shipments;
  std::vector<std::string> orderFields;
  json::Def<std::vector<HeldPickupShipment>, json::OmitEmpty> held;
  friend bool operator==(const PickupShipmentsInput&, const PickupShipmentsInput&) = default;
};
JSON_RECORD(PickupShipmentsInput, mode, shipments, orderFields, held)

// An order that a pickup recorded earlier already takes is not sent again;
// its answer is that pickup's day and window.
struct PickupAlreadyOrdered {
  std::string date;
  std::optional<std::string> from;
  std::optional<std::string> to;
  friend bool operator==(const PickupAlreadyOrdered&, const PickupAlreadyOrdered&) = default;
};
JSON_RECORD(PickupAlreadyOrdered, date, from, to)
// The answer of `order_courier_pickup` in that case (a new pickup answers null).
struct OrderCourierPickupAnswer {
  PickupAlreadyOrdered alreadyOrdered;
};
JSON_RECORD(OrderCourierPickupAnswer, alreadyOrdered)

// A planned pickup; `pending` marks an order sent to its carrier whose end is
// not known yet (its id is then "kept-" and the kept command's row id).
struct ScheduledPickup {
  std::string id;
  ShipmentChannel channel;
  std::string carrier;
  std::string date;
  std::optional<std::string> from;
  std::optional<std::string> to;
  std::int64_t shipments = 0;
  PickupFee fee;
  json::Def<bool, json::OmitFalse> pending;
};
JSON_RECORD(ScheduledPickup, id, channel, carrier, date, from, to, shipments, fee, pending)

}  // namespace vestrano::records
