#pragma once
// What a shipping platform can do, and the account filters of the shipping
// screens. A platform name resolves as a marketplace first, then as a courier
// integration (parse_shipping_platform); a name that resolves to neither has
// no capability.
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "core/platform_names.hpp"

namespace vestrano::platforms {

// Only InPost ShipX sends a parcel on its own (not from an order).
bool platform_can_send_parcels(const ShippingPlatform& platform);
// InPost ShipX and Allegro order courier pickups.
bool platform_can_order_pickups(const ShippingPlatform& platform);
// Allegro and Erli give a parcel's sender themselves; InPost Merchant does
// not; any other marketplace is "err_not_available".
Result<bool> platform_supplies_sender_details(MarketplacePlatform platform);

// The rows (anything with a text member `platform`) whose platform can send a
// parcel on its own, in their order; unknown names are dropped silently.
template <class Row>
std::vector<Row> filter_accounts_for_send_parcel(const std::vector<Row>& rows) {
  std::vector<Row> kept;
  for (const auto& row : rows)
    if (auto platform = parse_shipping_platform(row.platform); platform && platform_can_send_parcels(*platform))
      kept.push_back(row);
  return kept;
}

// The rows whose platform can order a courier pickup, in their order.
template <class Row>
std::vector<Row> filter_accounts_for_courier_pickup(const std::vector<Row>& rows) {
  std::vector<Row> kept;
  for (const auto& row : rows)
    if (auto platform = parse_shipping_platform(row.platform); platform && platform_can_order_pickups(*platform))
      kept.push_back(row);
  return kept;
}

// No platform cancels single parcels from the separate-shipments page: every
// row (anything with a `parcelsCancellable` member) says so.
template <class Row>
void mark_rows_with_unsupported_platform(std::vector<Row>& rows) {
  for (auto& row : rows) row.parcelsCancellable = false;
}

}  // namespace vestrano::platforms
