/*
 * Turns one repository row into the front end's record, moving strings out of its own by-value
 * copy; after_earlier_pickup is not carried over.
 */
#include "records/pickup.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace vestrano::platforms {

PickupShipment pickup_shipment_from_row(PickupShipmentRow row) {
  PickupShipment out;
  out.shipmentId = std::move(row.external_id);
  out.carrier = std::move(row.carrier);
  // Parcels "A1" and "B2" give "A1, B2"; no numbers give an empty string.
  out.trackingNumber = fmt::format("{}", fmt::join(row.tracking_numbers, ", "));
  out.orderedAt = std::move(row.order_time);
  out.customerName = std::move(row.customer_name);
  out.customerCity = std::move(row.customer_city);
  out.courier = std::move(row.service_name);

  std::int64_t total = 0;
  out.itemImageList.reserve(row.order_items.size());
  for (auto& item : row.order_items) {
    total += item.quantity;
    out.itemImageList.push_back(PickupShipmentItem{std::move(item.image_url).value_or(""), std::move(item.offer_name),
                                                   item.quantity, std::move(item.offer_id),
                                                   std::move(item.offer_url).value_or("")});
  }
  // Without an order id, orderId stays empty and itemCount null even when items were summed; with
  // one, quantities 2 and 3 give 5, not 2 lines.
  if (row.order_id) {
    out.orderId = std::to_string(*row.order_id);
    out.itemCount = total;
  }
  return out;
}

}  // namespace vestrano::platforms
