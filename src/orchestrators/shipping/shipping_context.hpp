#pragma once
// What the send commands need besides the database: the carriers' addresses,
// the shared HTTP client, the label printer, and the routing of a send to the
// carrier step of the sending account's platform.
#include <memory>
#include <optional>
#include <string>

#include "orchestrators/shipping/send_parcel.hpp"
#include "server/carrier_settings.hpp"

namespace vestrano::http {
class HttpClient;
}
namespace vestrano::server {
struct VendorContext;
}

namespace vestrano::shipping {

struct ShippingContext {
  server::CarrierSettings carriers;
  std::shared_ptr<http::HttpClient> http;
  // VESTRANO_ERLI_LABEL_ORIGIN: a loopback http origin whose Erli label links
  // are fetched besides https ones (the local demo's fake); none normally.
  std::optional<std::string> erli_label_origin;
};

// The carriers' settings from the environment and the label-origin override,
// which must be an http origin on a loopback host.
Result<ShippingContext> shipping_context_from_env(std::shared_ptr<http::HttpClient> http);

// The carrier step of the platform: ShipX for the InPost courier integration,
// Erli and Allegro shipment management for those marketplaces, each with the
// order's id on its marketplace; none for every other platform (the send then
// fails with "err_not_available" before anything is sent).
CarrierSend route_carrier_send(const ShippingContext& context, server::VendorContext& vendor,
                               const db::shipping::SendingPlatform& platform, std::int64_t account_id,
                               records::SendParcelCarrierParams params, std::optional<std::string> marketplace_order_id);

}  // namespace vestrano::shipping
