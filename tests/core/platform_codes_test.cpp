#include "core/platform_codes.hpp"

#include <gtest/gtest.h>

namespace vestrano::platforms {
namespace {

TEST(PlatformCodes, EveryCodeReadsBackToItsValue) {
  auto marketplaces = json::enum_values<MarketplacePlatform>();
  auto couriers = json::enum_values<CourierIntegration>();
  EXPECT_EQ(marketplaces.size(), 13u);
  EXPECT_EQ(couriers.size(), 7u);
  for (auto m : marketplaces) {
    SCOPED_TRACE(code(m));
    EXPECT_EQ(marketplace_from_code(code(m)), m);
    EXPECT_FALSE(courier_from_code(code(m)));
  }
  for (auto c : couriers) {
    SCOPED_TRACE(code(c));
    EXPECT_EQ(courier_from_code(code(c)), c);
    EXPECT_FALSE(marketplace_from_code(code(c)));
  }
}

TEST(PlatformCodes, OlderInpostCodeIsReadButNeverWritten) {
  EXPECT_EQ(courier_from_code("inpost_shipx"), CourierIntegration::Inpost);
  EXPECT_EQ(code(CourierIntegration::Inpost), "inpost");
  EXPECT_EQ(json::write_text(CourierIntegration::Inpost), R"("inpost")");
}

TEST(PlatformCodes, CodesMatchExactly) {
  for (auto text : {"Allegro", " allegro", "inpost-merchant", "", "ksef"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(marketplace_from_code(text));
    EXPECT_FALSE(courier_from_code(text));
  }
}

}  // namespace
}  // namespace vestrano::platforms
