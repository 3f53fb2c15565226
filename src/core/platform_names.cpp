/*
 * Lower-cases a name, looks it up among the exact codes and returns the enumerator or a Polish
 * message carrying the rejected name.
 */
#include "core/platform_names.hpp"

#include "core/unicode_text.hpp"

namespace vestrano::platforms {

Result<MarketplacePlatform> parse_marketplace_platform(std::string_view text) {
  auto name = lower_unicode(text);
  if (auto platform = marketplace_from_code(name)) return *platform;
  return fail_message("Nieobsługiwana platforma: " + name);
}

Result<CourierIntegration> parse_courier_integration(std::string_view text) {
  auto name = lower_unicode(text);
  if (auto courier = courier_from_code(name)) return *courier;
  return fail_message("Nieobsługiwana integracja kurierska: " + name);
}

Result<ShippingPlatform> parse_shipping_platform(std::string_view text) {
  if (auto m = parse_marketplace_platform(text)) return ShippingPlatform(*m);
  // Reached only when no marketplace matched: "INPOST_SHIPX" fails above and gives the Inpost
  // courier here. Both inner messages are dropped for the one below.
  if (auto c = parse_courier_integration(text)) return ShippingPlatform(*c);
  return fail_message("Nieobsługiwana platforma nadania: " + std::string(text));
}

}  // namespace vestrano::platforms
