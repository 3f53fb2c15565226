#pragma once
// The shipments an order's marketplace knows and the local tables lack:
// Allegro's waybills of the checkout form, Erli's parcels (or the order's own
// tracking when it has none), InPost Merchant's parcels of the order. Each is
// stored as a carrier shipment of the order with one parcel, its tracking
// number checked against the stored ones in the same transaction. Only the
// database steps fail the caller; a marketplace failure is one error-output
// line and nothing is stored.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "core/async.hpp"
#include "db/pool.hpp"
#include "db/repository/orders/order_details.hpp"
#include "orchestrators/orders/order_details/shipment_options.hpp"
#include "orchestrators/orders/platforms/inpost_merchant_orders.hpp"
#include "platforms/erli/records.hpp"

namespace vestrano {
class Runtime;
}
namespace vestrano::platforms {
struct AllegroCheckoutFormAddWaybillCreated;
}

namespace vestrano::orders {

using MerchantOrganizationFactory = InpostMerchantOrderSource::OrganizationFactory;

// The clients of the marketplaces whose orders the program keeps.
struct MarketplaceClients {
  AllegroClientFactory allegro;
  ErliClientFactory erli;
  MerchantOrganizationFactory inpost_merchant;
};

// The carrier code ("inpost", "dhl", "dpd", "orlen", "poczta-polska", "gls",
// "ups", "fedex", "packeta" or "other") of the first text that names a
// carrier as a whole word; an earlier text wins over a later one.
std::string_view carrier_code_from_texts(std::string_view first, std::string_view second,
                                         std::string_view third = {});
// The carrier code of an Erli shipping type id, by substrings of its lower-cased text.
std::string_view carrier_code_from_service_id(std::string_view text);
// The vendor's code as Erli writes it ("inpost", "pocztaPolska", …).
std::string_view erli_tracking_vendor_text(erli::ErliOrderDeliveryTrackingVendor vendor);

// One Allegro waybill of the checkout form; none for a blank waybill.
// `method_name` is the form's delivery method name ("" when it has none).
std::optional<db::orders::PlatformShipment> map_allegro_checkout_shipment(
    const platforms::AllegroCheckoutFormAddWaybillCreated& shipment, std::string_view method_name);
// Erli's parcels that are not cancelled and carry a tracking number, in order.
std::vector<db::orders::PlatformShipment> erli_parcel_shipments(const std::vector<erli::ErliParcelResponse>& parcels);
// The order's own tracking number, when it has one.
std::optional<db::orders::PlatformShipment> erli_order_tracking_shipment(const erli::ErliOrder& order);
// The order's parcels that carry a tracking number, all InPost's.
std::vector<db::orders::PlatformShipment> inpost_merchant_order_shipments(
    const inpost_merchant::InpostMerchantOrder& order);

// The order asked for, read in Polish; an answer for another order or another
// organization is the failure "Merchant zwróciło inne zamówienie".
Task<Result<inpost_merchant::InpostMerchantOrder>> fetch_requested_inpost_merchant_order(
    const inpost_merchant::InpostMerchantOrganizationContext& organization, std::string order_id);

// Asks the order's marketplace for its shipments and stores the missing ones.
// Fails only with the failure of a database step (the shipping source read,
// with "err_order_not_found" for an order the owner lacks, or the recording).
Task<Status> refresh_order_shipments(db::Db db, Runtime& runtime, std::int32_t owner, std::int64_t order_id,
                                     const MarketplaceClients& clients);

}  // namespace vestrano::orders
