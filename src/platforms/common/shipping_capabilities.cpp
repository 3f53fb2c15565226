/*
 * Answers what a platform can do from fixed choices on the enum values, with no state or lookup.
 */
#include "platforms/common/shipping_capabilities.hpp"

#include "core/error_codes.hpp"

namespace vestrano::platforms {

bool platform_can_send_parcels(const ShippingPlatform& platform) {
  const auto* courier = std::get_if<CourierIntegration>(&platform);
  return courier && *courier == CourierIntegration::Inpost;
}

bool platform_can_order_pickups(const ShippingPlatform& platform) {
  if (const auto* courier = std::get_if<CourierIntegration>(&platform)) return *courier == CourierIntegration::Inpost;
  // The variant holds one of two types, so past the courier test std::get cannot throw.
  return std::get<MarketplacePlatform>(platform) == MarketplacePlatform::Allegro;
}

Result<bool> platform_supplies_sender_details(MarketplacePlatform platform) {
  switch (platform) {
    case MarketplacePlatform::Allegro:
    case MarketplacePlatform::Erli: return true;
    case MarketplacePlatform::InpostMerchant: return false;
    // A failure rather than false, so callers can tell "does not supply" from "not available".
    default: return fail(err::code_error(err::not_available));
  }
}

}  // namespace vestrano::platforms
