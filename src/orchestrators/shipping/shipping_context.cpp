#include "orchestrators/shipping/shipping_context.hpp"

#include "orchestrators/shipping/erli_send.hpp"
#include "orchestrators/shipping/shipx_send.hpp"
#include "platforms/erli/api/client.hpp"
#include "platforms/inpost_shipx/api/client.hpp"

namespace vestrano::shipping {

CarrierSend route_carrier_send(const ShippingContext& context, server::VendorContext& vendor,
                               const db::shipping::SendingPlatform& platform, std::int64_t account_id,
                               records::SendParcelCarrierParams params, std::optional<std::string> marketplace_order_id) {
  if (platform.courier && platform.integration == platforms::CourierIntegration::Inpost) {
    auto client = inpost_shipx::new_shipx_client(vendor, context.http, context.carriers.shipx_api_url,
                                                 context.carriers.inpost_points_url, account_id);
    return [client = std::move(client), params = std::move(params)]() -> Task<CarrierSendResult> {
      co_return co_await send_shipx_parcel(client, params, {});
    };
  }
  if (!platform.courier && platform.marketplace == platforms::MarketplacePlatform::Erli) {
    auto client = erli::new_erli_client(vendor, context.http, context.carriers.erli_api_url, account_id);
    return [client = std::move(client), params = std::move(params),
            order = std::move(marketplace_order_id)]() -> Task<CarrierSendResult> {
      co_return co_await send_erli_parcel(client, params, order, {});
    };
  }
  return {};
}

}  // namespace vestrano::shipping
