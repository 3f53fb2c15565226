#include "orchestrators/shipping/shipping_context.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "orchestrators/shipping/allegro_send.hpp"
#include "orchestrators/shipping/erli_send.hpp"
#include "orchestrators/shipping/shipx_send.hpp"
#include "core/ids.hpp"
#include "core/time.hpp"
#include "platforms/erli/api/client.hpp"
#include "platforms/inpost_shipx/api/client.hpp"

namespace vestrano::shipping {

Result<ShippingContext> shipping_context_from_env(std::shared_ptr<http::HttpClient> http) {
  auto carriers = server::carrier_settings_from_env();
  if (!carriers) return fail(std::move(carriers.error()));
  ShippingContext context{std::move(*carriers), std::move(http), std::nullopt};
  if (const char* origin = std::getenv("VESTRANO_ERLI_LABEL_ORIGIN"); origin && *origin) {
    const std::string_view text(origin);
    const bool loopback = text.starts_with("http://127.0.0.1:") || text.starts_with("http://localhost:") ||
                          text == "http://127.0.0.1" || text == "http://localhost";
    if (!loopback || text.find('/', 7) != std::string_view::npos)
      return fail(AppError::message(fmt::format("VESTRANO_ERLI_LABEL_ORIGIN: {}: tylko http na adresie pętli zwrotnej",
                                                text)));
    context.erli_label_origin = std::string(text);
  }
  return context;
}

CarrierSend route_carrier_send(const ShippingContext& context, server::VendorContext& vendor,
                               const db::shipping::SendingPlatform& platform, std::int64_t account_id,
                               records::SendParcelCarrierParams params, std::optional<std::string> marketplace_order_id,
                               std::optional<std::string> carrier_key) {
  if (platform.courier && platform.integration == platforms::CourierIntegration::Inpost) {
    auto client = inpost_shipx::new_shipx_client(vendor, context.http, context.carriers.shipx_api_url,
                                                 context.carriers.inpost_points_url, account_id);
    return [client = std::move(client), params = std::move(params), key = carrier_key]() -> Task<CarrierSendResult> {
      ShipxSendOptions options;
      options.shipment_key = key;
      co_return co_await send_shipx_parcel(client, params, options);
    };
  }
  if (!platform.courier && platform.marketplace == platforms::MarketplacePlatform::Erli) {
    auto client = erli::new_erli_client(vendor, context.http, context.carriers.erli_api_url, account_id);
    return [client = std::move(client), params = std::move(params),
            order = std::move(marketplace_order_id),
            label_origin = context.erli_label_origin]() -> Task<CarrierSendResult> {
      ErliSendOptions options;
      options.label_origin = label_origin;
      co_return co_await send_erli_parcel(client, params, order, options);
    };
  }
  if (!platform.courier && platform.marketplace == platforms::MarketplacePlatform::Allegro) {
    auto client = platforms::new_default_allegro_api_client(vendor, account_id);
    if (!client) {
      return [error = std::move(client.error())]() -> Task<CarrierSendResult> { co_return not_sent(error); };
    }
    return [client = std::move(*client), params = std::move(params), order = std::move(marketplace_order_id),
            key = carrier_key]() -> Task<CarrierSendResult> {
      AllegroSendOptions options;
      options.command_id = key;
      co_return co_await send_allegro_parcel(client, params, order, options);
    };
  }
  return {};
}

std::string new_carrier_key() { return new_uuid_v4(); }

PendingSendEnv pending_send_env(const ShippingContext& context, server::VendorContext& vendor, db::Db db,
                                Runtime* runtime, std::int64_t owner, labels::LabelPaths label_paths,
                                MarkOrderSent mark_order_sent) {
  PendingSendEnv env;
  env.db = std::move(db);
  env.runtime = runtime;
  env.owner = owner;
  env.label_paths = std::move(label_paths);
  env.mark_order_sent = std::move(mark_order_sent);
  env.lookup = [context, &vendor](const db::shipping::PendingSend& row, const KeptSend& kept,
                                  const db::shipping::SendingPlatform& platform) -> CarrierLookup {
    const auto account = *row.account_id;
    const auto key = *row.carrier_key;
    if (platform.courier && platform.integration == platforms::CourierIntegration::Inpost) {
      const auto since = row.started_at ? parse_rfc3339(*row.started_at) : std::nullopt;
      auto client = inpost_shipx::new_shipx_client(vendor, context.http, context.carriers.shipx_api_url,
                                                   context.carriers.inpost_points_url, account);
      return [client = std::move(client), params = kept.params, key,
              since = since.value_or(now_utc())]() -> Task<CarrierLookupResult> {
        co_return co_await find_shipx_shipment_by_key(client, params, key, since);
      };
    }
    if (!platform.courier && platform.marketplace == platforms::MarketplacePlatform::Allegro &&
        kept.marketplaceOrderId) {
      auto client = platforms::new_default_allegro_api_client(vendor, account);
      if (!client) return {};
      return [client = std::move(*client), key, order = *kept.marketplaceOrderId,
              left = kept.createLeft.value_or(false)]() -> Task<CarrierLookupResult> {
        co_return co_await find_allegro_shipment_by_command(client, key, order, left);
      };
    }
    return {};
  };
  return env;
}

}  // namespace vestrano::shipping
