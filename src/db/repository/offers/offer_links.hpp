#pragma once
// Recognising a marketplace offer from its web address: the platform and the
// offer id that the address carries. Pure; no database access.
#include <optional>
#include <string>
#include <string_view>

#include "core/platform_codes.hpp"

namespace vestrano::db::offers {

// The InPost marketplace's shop label (the host is "<label>.pl" or a
// subdomain of it); a setting, passed in by the caller.
inline constexpr std::string_view kDefaultInpostShopLabel = "inpostmerchants";

struct RecognisedOfferLink {
  platforms::MarketplacePlatform platform;
  std::string offer_id;
  friend bool operator==(const RecognisedOfferLink&, const RecognisedOfferLink&) = default;
};

std::optional<RecognisedOfferLink> recognise_offer_link(std::string_view link,
                                                        std::string_view inpost_shop_label = kDefaultInpostShopLabel);

// Whether the link's host is the InPost marketplace's shop domain.
bool is_inpost_shop_link(std::string_view link, std::string_view inpost_shop_label = kDefaultInpostShopLabel);

}  // namespace vestrano::db::offers
