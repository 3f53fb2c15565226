/*
 * Maps platform enums to their text codes and back, with each enum value serving as the index into
 * a table of codes. Parsing lower-cases the text and scans the table, and the index that matches
 * is cast back to the enum. The combined parser wraps whichever of the two parsers accepts the
 * text first.
 */
#include "platforms/common/platform_names.hpp"

#include "platforms/common/unicode_text.hpp"

namespace vestrano::platforms {
namespace {

// The order must follow MarketplacePlatform: "empikplace" at index 3 is Empikplace, the fourth
// enumerator. Swapping two entries still compiles but gives both platforms the wrong code.
constexpr std::array<std::string_view, 13> kMarketplaces = {
    "allegro", "erli", "inpost_merchant", "empikplace", "shoper", "woocommerce", "amazon",
    "ebay",    "etsy", "olx",             "kaufland",   "idosell", "skyshop"};
constexpr std::array<std::string_view, 7> kCouriers = {"inpost",       "apaczka",      "furgonetka", "dpd",
                                                       "dhl_ecommerce", "orlen_paczka", "eurohermes"};

}  // namespace

std::string_view code(MarketplacePlatform platform) { return kMarketplaces[static_cast<std::size_t>(platform)]; }
std::string_view code(CourierIntegration courier) { return kCouriers[static_cast<std::size_t>(courier)]; }

Result<MarketplacePlatform> parse_marketplace_platform(std::string_view text) {
  auto name = lower_unicode(text);
  for (std::size_t i = 0; i < kMarketplaces.size(); ++i)
    if (name == kMarketplaces[i]) return static_cast<MarketplacePlatform>(i);
  return fail_message("Nieobsługiwana platforma: " + name);
}

Result<CourierIntegration> parse_courier_integration(std::string_view text) {
  auto name = lower_unicode(text);
  // A second accepted spelling of InPost; code() gives back "inpost", so this text does not
  // survive a round trip.
  if (name == "inpost_shipx") return CourierIntegration::Inpost;
  for (std::size_t i = 0; i < kCouriers.size(); ++i)
    if (name == kCouriers[i]) return static_cast<CourierIntegration>(i);
  return fail_message("Nieobsługiwana integracja kurierska: " + name);
}

Result<ShippingPlatform> parse_shipping_platform(std::string_view text) {
  if (auto m = parse_marketplace_platform(text)) return ShippingPlatform(*m);
  if (auto c = parse_courier_integration(text)) return ShippingPlatform(*c);
  return fail_message("Nieobsługiwana platforma nadania: " + std::string(text));
}

}  // namespace vestrano::platforms
