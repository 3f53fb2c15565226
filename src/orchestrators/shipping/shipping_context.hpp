#pragma once
// What the send commands need besides the database: the carriers' addresses,
// the shared HTTP client, the label printer, and the routing of a send to the
// carrier step of the sending account's platform.
#include <memory>
#include <optional>
#include <string>

#include "orchestrators/shipping/send_parcel.hpp"
#include "orchestrators/shipping/send_recovery.hpp"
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
// `carrier_key` is the key kept in the send journal: ShipX gets it as the
// shipment's external_customer_id, Allegro as the create command's id.
CarrierSend route_carrier_send(const ShippingContext& context, server::VendorContext& vendor,
                               const db::shipping::SendingPlatform& platform, std::int64_t account_id,
                               records::SendParcelCarrierParams params, std::optional<std::string> marketplace_order_id,
                               std::optional<std::string> carrier_key = std::nullopt);
// A fresh key for a carrier send (a random UUID, which both carriers take).
std::string new_carrier_key();

// The lookups of a pending send at its carrier (send_recovery.hpp): ShipX by
// the shipment key, Allegro by the create command id; none for the others.
PendingSendEnv pending_send_env(const ShippingContext& context, server::VendorContext& vendor, db::Db db,
                                Runtime* runtime, std::int64_t owner, labels::LabelPaths label_paths,
                                MarkOrderSent mark_order_sent);

}  // namespace vestrano::shipping
