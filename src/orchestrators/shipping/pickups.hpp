#pragma once
// Ordering a courier for shipments already sent from one account: an Allegro
// pickup command polled until done, or a ShipX dispatch order for shipments
// that are all still ready to be handed over.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/app_error.hpp"
#include "core/async.hpp"
#include "db/repository/shipping/courier_pickups.hpp"
#include "orchestrators/shipping/separate_shipments_sync.hpp"
#include "records/courier_pickups.hpp"

namespace vestrano::shipping {

struct PickupOutcome {
  std::string carrier;
  std::optional<std::string> external_id;
  std::optional<std::string> date;
  std::int64_t shipment_count = 0;
};

inline constexpr std::string_view kShipxDispatchSlot = "shipx-dispatch-now";

Task<Result<PickupOutcome>> order_allegro_courier_pickup(const SeparateShipmentsEnv& env, std::int64_t account_id,
                                                         const records::OrderCourierPickupParams& params,
                                                         std::chrono::seconds deadline = std::chrono::seconds(60));
// The chosen shipment ids as integers when every one is still ready.
Task<Result<std::vector<std::int64_t>>> check_shipx_shipments_ready_for_pickup(const SeparateShipmentsEnv& env,
                                                                              std::int64_t account_id,
                                                                              const records::PickupDatesParams& params);
Task<Result<PickupOutcome>> order_shipx_courier_pickup(const SeparateShipmentsEnv& env, std::int64_t account_id,
                                                       const records::OrderCourierPickupParams& params);

db::shipping::NewCourierPickup build_new_courier_pickup(std::int64_t account_id,
                                                        const records::OrderCourierPickupParams& params,
                                                        const PickupOutcome& outcome);

}  // namespace vestrano::shipping
