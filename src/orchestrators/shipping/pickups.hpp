#pragma once
// Ordering a courier for shipments already sent from one account: an Allegro
// pickup command polled until done, or a ShipX dispatch order for shipments
// that are all still ready to be handed over.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app_error.hpp"
#include "core/async.hpp"
#include "db/repository/shipping/courier_pickups.hpp"
#include "orchestrators/shipping/separate_shipments_sync.hpp"
#include "platforms/allegro/api/client.hpp"
#include "records/courier_pickups.hpp"

namespace vestrano::shipping {

struct PickupOutcome {
  std::string carrier;
  std::optional<std::string> external_id;
  std::optional<std::string> date;
  std::int64_t shipment_count = 0;
};

inline constexpr std::string_view kShipxDispatchSlot = "shipx-dispatch-now";

using WaitingCounts = std::vector<std::pair<std::string, std::int64_t>>;

// The option id of an Allegro carrier: FNV-1a 64 of "pickup|" + carrier,
// low 53 bits (exact in a JavaScript number).
std::uint64_t pickup_carrier_option_id(std::string_view carrier);
// One option per carrier with waiting shipments, in the order counted.
std::vector<records::PickupCarrierOption> build_allegro_pickup_carrier_options(const WaitingCounts& by_carrier);
// The first carrier, in the order counted, whose option id is `option_id`.
std::optional<std::string> find_pickup_carrier_by_option_id(const WaitingCounts& by_carrier, std::uint64_t option_id);
// ShipX option 1 is the locker service, 2 the courier service.
std::optional<std::string_view> shipx_pickup_service(std::int64_t option_id);
// The ShipX options the account's organization offers, with the waiting
// shipments counted per service.
Task<Result<std::vector<records::PickupCarrierOption>>> shipx_pickup_carrier_options(const SeparateShipmentsEnv& env,
                                                                                    std::int64_t account_id,
                                                                                    const WaitingCounts& by_service);

Task<Result<PickupOutcome>> order_allegro_courier_pickup(const SeparateShipmentsEnv& env, std::int64_t account_id,
                                                         const records::OrderCourierPickupParams& params,
                                                         std::chrono::seconds deadline = std::chrono::seconds(60));
// The same with the account's client: the create command, its status polled
// as each reply's Retry-After asks until the deadline, and the pickup read.
Task<Result<PickupOutcome>> order_allegro_courier_pickup_with(const platforms::AllegroApiClient& client,
                                                              const records::OrderCourierPickupParams& params,
                                                              std::chrono::seconds deadline = std::chrono::seconds(60));
// The chosen shipment ids as integers when every one is still ready.
Task<Result<std::vector<std::int64_t>>> check_shipx_shipments_ready_for_pickup(const SeparateShipmentsEnv& env,
                                                                              std::int64_t account_id,
                                                                              const records::PickupDatesParams& params);
// The slots offered for the chosen shipments: the windows Allegro proposes
// for every one of them, or ShipX's single "today, any hour" slot.
Task<Result<std::vector<records::PickupSlot>>> allegro_courier_pickup_dates(const SeparateShipmentsEnv& env,
                                                                           std::int64_t account_id,
                                                                           const records::PickupDatesParams& params);
Task<Result<std::vector<records::PickupSlot>>> shipx_courier_pickup_dates(const SeparateShipmentsEnv& env,
                                                                         std::int64_t account_id,
                                                                         const records::PickupDatesParams& params);
Task<Result<PickupOutcome>> order_shipx_courier_pickup(const SeparateShipmentsEnv& env, std::int64_t account_id,
                                                       const records::OrderCourierPickupParams& params);

db::shipping::NewCourierPickup build_new_courier_pickup(std::int64_t account_id,
                                                        const records::OrderCourierPickupParams& params,
                                                        const PickupOutcome& outcome);

}  // namespace vestrano::shipping
