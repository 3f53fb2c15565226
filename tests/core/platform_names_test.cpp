#include <gtest/gtest.h>

#include "core/platform_names.hpp"

namespace vestrano::platforms {
namespace {

TEST(PlatformNames, Parsers) {
  EXPECT_EQ(parse_marketplace_platform("ALLEGRO").value(), MarketplacePlatform::Allegro);
  EXPECT_EQ(parse_courier_integration("InPost_ShipX").value(), CourierIntegration::Inpost);
  EXPECT_EQ(parse_marketplace_platform(" allegro").error().text(), "Nieobsługiwana platforma:  allegro");
  EXPECT_FALSE(parse_marketplace_platform("inpost"));
  EXPECT_FALSE(parse_marketplace_platform(""));
  EXPECT_FALSE(parse_courier_integration(""));
  EXPECT_EQ(parse_courier_integration("ŁÓDŹ").error().text(), "Nieobsługiwana integracja kurierska: łódź");
}

TEST(PlatformNames, ShippingRule) {
  EXPECT_EQ(std::get<MarketplacePlatform>(parse_shipping_platform("Erli").value()), MarketplacePlatform::Erli);
  EXPECT_EQ(std::get<CourierIntegration>(parse_shipping_platform("DPD").value()), CourierIntegration::Dpd);
  EXPECT_EQ(parse_shipping_platform("DHL").error().text(), "Nieobsługiwana platforma nadania: DHL");
}

}  // namespace
}  // namespace vestrano::platforms
