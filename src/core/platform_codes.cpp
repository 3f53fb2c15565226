/*
 * Maps platform enumerators to text codes and back through the header's JSON_ENUM tables, and
 * tells which ones can be connected.
 */
#include "core/platform_codes.hpp"

namespace vestrano::platforms {

std::string_view code(MarketplacePlatform platform) { return json::enum_text(platform); }
std::string_view code(CourierIntegration courier) { return json::enum_text(courier); }

std::optional<MarketplacePlatform> marketplace_from_code(std::string_view code) {
  return json::enum_from_text<MarketplacePlatform>(code);
}

std::optional<CourierIntegration> courier_from_code(std::string_view code) {
  // The table holds no entry for this older code, so it is matched first; code() then gives
  // "inpost" for the result.
  if (code == kInpostShipxCode) return CourierIntegration::Inpost;
  return json::enum_from_text<CourierIntegration>(code);
}

bool connectable(MarketplacePlatform platform) {
  using enum MarketplacePlatform;
  return platform == Allegro || platform == Erli || platform == InpostMerchant;
}

bool connectable(CourierIntegration courier) { return courier == CourierIntegration::Inpost; }

}  // namespace vestrano::platforms
