#pragma once
// The parcel an order suggests for its shipping form, from the marketplace it
// came from: the first package of Allegro's suggested shipment, the weights of
// the Erli order's items, or the measures of the InPost Merchant offers in the
// order. Only positive finite values are taken. The estimate never fails:
// what cannot be told stays null, and a failure is one error-output line.
#include <cstdint>
#include <optional>
#include <string>

#include "core/app_error.hpp"
#include "core/async.hpp"
#include "orchestrators/orders/order_details/shipments_refresh.hpp"
#include "records/shipping_options.hpp"

namespace vestrano::platforms {
struct AllegroDeliveryProposalDto;
}

namespace vestrano::orders {

// The first suggested package of a proposal, its positive finite measures.
records::ParcelEstimate estimate_from_allegro_proposal(const platforms::AllegroDeliveryProposalDto& proposal);
// The Erli order's weight in kilograms: Σ item weight (grams) × max(quantity, 0),
// rounded to whole grams; none when an item has no positive weight, the order
// has no items or the sum is 0.
std::optional<double> erli_order_weight(const erli::ErliOrder& order);

// The estimate of the order's marketplace for its external id, or the failure
// ("err_not_available" for a marketplace without one).
Task<Result<records::ParcelEstimate>> estimate_order_parcel_by_platform(const std::string& platform,
                                                                        std::int64_t account_id,
                                                                        const std::string& external_order_id,
                                                                        const MarketplaceClients& clients);
// Empty for an order without an external id, without a request or a line.
Task<records::ParcelEstimate> estimate_order_parcel(const db::orders::OrderShippingSource& source,
                                                    const MarketplaceClients& clients);

}  // namespace vestrano::orders
