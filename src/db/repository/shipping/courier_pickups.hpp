#pragma once
// Courier pickups: recording an ordered pickup together with its parcels,
// the carriers with shipments still waiting for a courier, and the planned
// pickups.
#include <cstdint>
#include <map>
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

// A pickup command sent to the carrier whose end is not known yet.
struct KeptPickupCommand {
  std::int64_t id = 0;
  std::string command_id;
  std::string params;  // the order's arguments as JSON text
  std::int64_t account_id = 0;
  std::string platform;    // the account's platform ("allegro", "inpost")
  std::string created_at;  // when it was kept, RFC 3339 UTC
  // Its create may have left: the carrier not knowing the command then does
  // not show that it made nothing.
  bool create_left = false;
};

// A recorded pickup that takes a parcel of a shipment.
struct RecordedPickupOfShipment {
  std::string shipment_external_id;
  std::int64_t pickup_id = 0;
  std::string pickup_date;  // YYYY-MM-DD
  std::optional<std::string> time_from;
  std::optional<std::string> time_to;
  std::optional<std::string> external_id;  // the carrier's number (a ShipX dispatch order's id)
  std::string created_at;                  // when it was recorded, as stored
};

// `today` is the local date (YYYY-MM-DD) of the caller's clock: a pickup of
// an earlier day is over, and its parcels that are still created wait again.

// One immediate transaction: the pickup row, then its waiting parcels
// attached (those of a pickup whose day is over among them); answers the new
// row id. With `settles`, the kept command that made the pickup goes in the
// same transaction.
Result<std::int64_t> save_courier_pickup(Connection& conn, std::int64_t owner, const NewCourierPickup& pickup,
                                         std::string_view today, std::optional<std::int64_t> settles = std::nullopt);
// Keeps a pickup command before it is sent; answers its row id.
Result<std::int64_t> keep_pickup_command(Connection& conn, std::int64_t owner, std::int64_t account_id,
                                         std::string_view command_id, std::string_view params,
                                         const std::vector<std::string>& shipment_external_ids);
// The account's kept commands that name any of these shipments, oldest first.
Result<std::vector<KeptPickupCommand>> list_kept_pickup_commands(Connection& conn, std::int64_t owner,
                                                                 std::int64_t account_id,
                                                                 const std::vector<std::string>& shipment_external_ids);
// Every kept command of the owner, oldest first.
Result<std::vector<KeptPickupCommand>> list_all_kept_pickup_commands(Connection& conn, std::int64_t owner);
// Marks the kept command `id` as one whose create is about to leave.
Status mark_pickup_command_leaving(Connection& conn, std::int64_t owner, std::int64_t id);
// Drops a kept command that made no pickup.
Status drop_kept_pickup_command(Connection& conn, std::int64_t owner, std::int64_t id);
// Drops the account's recorded pickup `id` that its carrier ended without a
// courier (or that the seller released): its parcels wait again.
Status drop_courier_pickup(Connection& conn, std::int64_t owner, std::int64_t account_id, std::int64_t id);
// The carriers with shipments waiting for a courier, ordered by carrier.
Result<std::vector<std::pair<std::string, std::int64_t>>> count_waiting_shipments_by_carrier(Connection& conn,
                                                                                           std::int64_t owner,
                                                                                           std::int64_t account_id,
                                                                                           std::string_view today);
// (service name, empty when none; count) of the carrier's waiting shipments.
Result<std::vector<std::pair<std::string, std::int64_t>>> count_waiting_shipments_by_service(Connection& conn,
                                                                                           std::int64_t owner,
                                                                                           std::int64_t account_id,
                                                                                           std::string_view carrier,
                                                                                           std::string_view today);
// The shipments of the carrier's service that would wait but for a dispatch
// order made outside this program, which sends a courier for them already;
// by creation time, with that order's number and status as last synced.
Result<std::vector<records::HeldPickupShipment>> list_shipments_held_outside(Connection& conn, std::int64_t owner,
                                                                            std::int64_t account_id,
                                                                            std::string_view carrier,
                                                                            std::string_view service_name,
                                                                            std::string_view today);
// The carrier's waiting shipments by creation time, with their waiting
// parcels' tracking numbers and their orders' items.
Result<std::vector<platforms::PickupShipmentRow>> list_shipments_waiting_for_pickup(Connection& conn, std::int64_t owner,
                                                                                   std::int64_t account_id,
                                                                                   std::string_view carrier,
                                                                                   std::string_view today);
// The pickups of `today` or later that take a parcel of any of these
// shipments of the account: one row per shipment and pickup, by date, hour
// and pickup.
Result<std::vector<RecordedPickupOfShipment>> list_recorded_pickups_of_shipments(
    Connection& conn, std::int64_t owner, std::int64_t account_id, const std::vector<std::string>& shipment_external_ids,
    std::string_view today);
// How the screens name each of these shipments of the account: the tracking
// numbers of its parcels that are not cancelled, by position and joined by
// ", "; else its master number; else its external id. A shipment not stored
// here is left out.
Result<std::map<std::string, std::string>> list_shipment_numbers(Connection& conn, std::int64_t owner,
                                                                 std::int64_t account_id,
                                                                 const std::vector<std::string>& shipment_external_ids);
// The pickups of `today` or later (recorded, and kept orders for such a
// day), by date, hour and id: the same day on which the waiting rule above
// lets a pickup's parcels wait again.
Result<std::vector<records::ScheduledPickup>> list_scheduled_courier_pickups(Connection& conn, std::int64_t owner,
                                                                            std::string_view today);

}  // namespace vestrano::db::shipping
