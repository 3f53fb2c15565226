#pragma once
// Courier pickups: recording an ordered pickup together with its parcels,
// the carriers with shipments still waiting for a courier, and the planned
// pickups.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/app_error.hpp"
#include "db/sqlite.hpp"
#include "records/pickup.hpp"
#include "records/courier_pickups.hpp"

namespace vestrano::db::shipping {

struct NewCourierPickup {
  std::int64_t account_id = 0;
  std::optional<std::string> external_id;  // the carrier's order number
  std::int64_t service_id = 0;
  std::string carrier;
  std::string pickup_date;  // YYYY-MM-DD
  std::optional<std::string> time_from;  // HH:MM, both or neither
  std::optional<std::string> time_to;
  std::int64_t shipment_count = 0;
  records::PickupFee fee;
  records::ShipmentAddress address;
  std::vector<std::string> shipment_external_ids;  // the shipments whose parcels it takes
};

// One immediate transaction: the pickup row, then its waiting parcels
// attached; answers the new row id.
Result<std::int64_t> save_courier_pickup(Connection& conn, std::int64_t owner, const NewCourierPickup& pickup);
// The carriers with shipments waiting for a courier, ordered by carrier.
Result<std::vector<std::pair<std::string, std::int64_t>>> count_waiting_shipments_by_carrier(Connection& conn,
                                                                                           std::int64_t owner,
                                                                                           std::int64_t account_id);
// (service name, empty when none; count) of the carrier's waiting shipments.
Result<std::vector<std::pair<std::string, std::int64_t>>> count_waiting_shipments_by_service(Connection& conn,
                                                                                           std::int64_t owner,
                                                                                           std::int64_t account_id,
                                                                                           std::string_view carrier);
// The carrier's waiting shipments by creation time, with their waiting
// parcels' tracking numbers and their orders' items.
Result<std::vector<platforms::PickupShipmentRow>> list_shipments_waiting_for_pickup(Connection& conn, std::int64_t owner,
                                                                                   std::int64_t account_id,
                                                                                   std::string_view carrier);
// Today's and later pickups by the local calendar, by date, hour and id.
Result<std::vector<records::ScheduledPickup>> list_scheduled_courier_pickups(Connection& conn, std::int64_t owner);

}  // namespace vestrano::db::shipping
