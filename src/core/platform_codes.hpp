#pragma once
// The platform codes: the one table of marketplaces and courier integrations
// the program knows, with their text codes and which of them the seller can
// connect. Every other list of platforms (the shell's catalogue, the
// database's answers, the parsers in platforms/common) is derived from it.
//
// Codes match exactly and case-sensitively here; callers that accept other
// spellings lower-case first. "inpost_shipx" is the older code of the InPost
// courier integration: read as Inpost, never written.
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/json/json.hpp"

namespace vestrano::platforms {

enum class MarketplacePlatform : std::uint8_t {
  Allegro, Erli, InpostMerchant, Empikplace, Shoper, Woocommerce, Amazon, Ebay, Etsy, Olx, Kaufland, Idosell, Skyshop,
};
JSON_ENUM(MarketplacePlatform, (Allegro, "allegro"), (Erli, "erli"), (InpostMerchant, "inpost_merchant"),
          (Empikplace, "empikplace"), (Shoper, "shoper"), (Woocommerce, "woocommerce"), (Amazon, "amazon"),
          (Ebay, "ebay"), (Etsy, "etsy"), (Olx, "olx"), (Kaufland, "kaufland"), (Idosell, "idosell"),
          (Skyshop, "skyshop"))

enum class CourierIntegration : std::uint8_t { Inpost, Apaczka, Furgonetka, Dpd, DhlEcommerce, OrlenPaczka, Eurohermes };
JSON_ENUM(CourierIntegration, (Inpost, "inpost"), (Apaczka, "apaczka"), (Furgonetka, "furgonetka"), (Dpd, "dpd"),
          (DhlEcommerce, "dhl_ecommerce"), (OrlenPaczka, "orlen_paczka"), (Eurohermes, "eurohermes"))

inline constexpr std::string_view kInpostShipxCode = "inpost_shipx";

// The text code ("inpost" for the InPost courier integration).
std::string_view code(MarketplacePlatform platform);
std::string_view code(CourierIntegration courier);

// The value of an exact code; "inpost_shipx" gives Inpost.
std::optional<MarketplacePlatform> marketplace_from_code(std::string_view code);
std::optional<CourierIntegration> courier_from_code(std::string_view code);

// Whether the seller can connect an account of the platform from the program.
bool connectable(MarketplacePlatform platform);
bool connectable(CourierIntegration courier);

}  // namespace vestrano::platforms
