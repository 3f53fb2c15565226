#pragma once
// Platform names: marketplaces and courier integrations by their text codes.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "core/app_error.hpp"

namespace vestrano::platforms {

enum class MarketplacePlatform : std::uint8_t {
  Allegro, Erli, InpostMerchant, Empikplace, Shoper, Woocommerce, Amazon, Ebay, Etsy, Olx, Kaufland, Idosell, Skyshop,
};
enum class CourierIntegration : std::uint8_t { Inpost, Apaczka, Furgonetka, Dpd, DhlEcommerce, OrlenPaczka, Eurohermes };

std::string_view code(MarketplacePlatform platform);
std::string_view code(CourierIntegration courier);  // "inpost" for InPost

// Lower-cases the whole text (Unicode) and matches a code exactly; the
// failure names the lower-cased text.
Result<MarketplacePlatform> parse_marketplace_platform(std::string_view text);
Result<CourierIntegration> parse_courier_integration(std::string_view text);

// A marketplace first, then a courier integration; otherwise refused with the
// name as given.
using ShippingPlatform = std::variant<MarketplacePlatform, CourierIntegration>;
Result<ShippingPlatform> parse_shipping_platform(std::string_view text);

}  // namespace vestrano::platforms
