#pragma once
// The shipping form of one method for one order: the method resolved from
// its id (the order's own marketplace account, or one of the owner's courier
// accounts that fit the order), what the marketplace or carrier offers for
// it (Allegro's delivery proposal with the checkout form, or the services of
// an InPost ShipX account), the parcel the order suggests and the owner's
// default parcel.
#include <cstdint>
#include <variant>

#include "core/app_error.hpp"
#include "core/async.hpp"
#include "core/platform_codes.hpp"
#include "db/pool.hpp"
#include "orchestrators/orders/order_details/parcel_estimate.hpp"
#include "orchestrators/orders/order_details/shipment_options.hpp"
#include "platforms/erli/api/shipping.hpp"
#include "platforms/inpost_shipx/api/client.hpp"
#include "records/shipping_options.hpp"

namespace vestrano::platforms {
struct AllegroDeliveryProposalDto;
struct AllegroCheckoutForm;
}

namespace vestrano::orders {

struct MarketplaceMethod {
  platforms::MarketplacePlatform platform;
};
struct CourierMethod {
  platforms::CourierIntegration integration;
  std::int64_t account_id = 0;
};
using ShipmentMethodChoice = std::variant<MarketplaceMethod, CourierMethod>;

// The order's account is the marketplace method; else the first listed
// courier account with the id; else "err_shipment_method_mismatch".
Result<ShipmentMethodChoice> resolve_shipment_method(const db::orders::OrderShippingSource& source,
                                                     const std::vector<db::orders::CourierIntegrationAccount>& couriers,
                                                     std::int64_t method_id);

// FNV-1a 64 of the text's bytes, kept to its low 53 bits.
std::int64_t shipping_service_id(std::string_view text);

// The form parts offered by Allegro's delivery proposal for the order (the
// send options of the proposal with both route ends at a point when one of
// its options delivers to one), or "err_shipment_not_offered".
Result<records::OrderShipmentOptionDetails> build_allegro_shipment_option_details(
    const platforms::AllegroDeliveryProposalDto& proposal, const platforms::AllegroCheckoutForm& form);

// Erli's shipping methods for the order: those with the order's cash-on-
// delivery setting that the program knows, the order's own method (or its
// group) first when the parcel fits it, and then by weight limit; or
// "err_shipment_not_offered". `parcel` is the fit parcel (millimetres, grams).
Result<records::OrderShipmentOptionDetails> rank_erli_shipping_methods(
    const erli::ErliOrder& order, const std::vector<erli::ErliListedShippingMethod>& methods,
    const erli::ErliParcelSize& parcel);

using ShipxClientFactory = std::function<Result<inpost_shipx::ShipxClient>(std::int64_t account_id)>;

struct ShipmentClients {
  AllegroClientFactory allegro;
  ErliClientFactory erli;
  ShipxClientFactory shipx;
  MerchantOrganizationFactory inpost_merchant;  // the estimate of InPost Merchant orders
};

Task<Result<records::OrderShipmentOptionDetails>> load_order_shipment_option_details(
    db::Db db, Runtime& runtime, std::int32_t owner, std::int64_t order_id, std::int64_t method_id,
    ShipmentClients clients);

}  // namespace vestrano::orders
