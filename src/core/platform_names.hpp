#pragma once
// Platform names as the seller or a peer writes them: parsed into the codes
// of core/platform_codes.hpp after Unicode lower-casing.
#include <string_view>
#include <variant>

#include "core/app_error.hpp"
#include "core/platform_codes.hpp"

namespace vestrano::platforms {

// Lower-cases the whole text (Unicode) and matches a code exactly; the
// failure names the lower-cased text.
Result<MarketplacePlatform> parse_marketplace_platform(std::string_view text);
Result<CourierIntegration> parse_courier_integration(std::string_view text);

// A marketplace first, then a courier integration; otherwise refused with the
// name as given.
using ShippingPlatform = std::variant<MarketplacePlatform, CourierIntegration>;
Result<ShippingPlatform> parse_shipping_platform(std::string_view text);

}  // namespace vestrano::platforms
