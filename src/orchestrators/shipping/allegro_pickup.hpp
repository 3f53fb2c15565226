#pragma once
// The pure steps of an Allegro courier pickup: the slots that Allegro
// proposed for every chosen shipment, and the carrier code of an ordered
// pickup.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platforms/allegro/records/shipments.hpp"
#include "records/parcel_send.hpp"

namespace vestrano::shipping {

// The times proposed for every one of `shipment_ids` (replies merged first),
// in ascending order, as slots with the contract fee; "date|from|to" ids.
std::vector<records::PickupSlot> common_allegro_pickup_slots(
    const std::vector<std::string>& shipment_ids, const std::vector<platforms::AllegroPickupProposalsResponseDto>& replies);
// "ALLEGRO_ONE_BOX" is read as "ALLEGRO ONE BOX"; none when no carrier is named.
std::optional<std::string> allegro_pickup_carrier_code(std::string_view carrier);

}  // namespace vestrano::shipping
