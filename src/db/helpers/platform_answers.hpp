#pragma once
// Small answers about what a platform allows, and the phone digits of an
// InPost ShipX party. Pure functions of the platform code.
#include <array>
#include <string>
#include <string_view>

#include "core/app_error.hpp"

namespace vestrano::db {

// Whether the name is one of the marketplace platforms / courier integrations.
bool is_marketplace_platform(std::string_view name);
bool is_courier_integration(std::string_view name);

// yes for inpost_merchant, no for allegro and erli, "err_not_available" for
// every other marketplace platform.
Result<bool> marketplace_applies_inpost_merchant_rules(std::string_view marketplace);
// Only the InPost courier integration sends parcels from the send-parcel list.
bool lists_for_send_parcel(bool courier_integration, std::string_view code);
// InPost (courier) and Allegro (marketplace) order courier pickups.
bool lists_for_courier_pickup(bool courier_integration, std::string_view code);
// No platform cancels a single parcel.
bool supports_single_parcel_cancel(bool courier_integration, std::string_view code);

using CopyOptions = std::array<bool, 8>;
// The copy options a multi-listing job may apply to the target platform.
Result<CopyOptions> effective_copy_options(const CopyOptions& requested, std::string_view platform);

// The ASCII digits of the phone; eleven digits beginning "48" lose the prefix.
std::string shipx_phone_digits(std::string_view phone);

}  // namespace vestrano::db
