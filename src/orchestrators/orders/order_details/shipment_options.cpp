#include "orchestrators/orders/order_details/shipment_options.hpp"

#include "core/error_codes.hpp"
#include "core/runtime.hpp"
#include "db/jobs.hpp"
#include "platforms/allegro/allegro_api.hpp"
#include "core/platform_names.hpp"
#include "core/unicode_text.hpp"
#include "platforms/erli/api/order.hpp"

namespace vestrano::orders {

namespace {

using namespace platforms;
using db::orders::CourierIntegrationAccount;
using db::orders::OrderShippingSource;

constexpr std::pair<std::string_view, std::string_view> kCourierLabels[] = {
    {"dpd", "DPD"},       {"dhl", "DHL"},         {"gls", "GLS"},         {"ups", "UPS"},
    {"orlen", "Orlen Paczka"}, {"fedex", "FedEx"}, {"inpost", "InPost ShipX"}, {"apaczka", "Apaczka"},
    {"poczta_polska", "Poczta Polska"},
};

}  // namespace

Task<Result<OrderShippingInput>> read_order_shipping_input(db::Db db, Runtime& runtime, std::int32_t owner,
                                                           std::int64_t order_id) {
  auto read = [db, owner, order_id]() -> Result<OrderShippingInput> {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return fail(std::move(conn.error()));
    auto source = db::orders::read_order_shipping_source(**conn, owner, order_id);
    if (!source) return fail(std::move(source.error()));
    auto couriers = db::orders::list_courier_integration_accounts(**conn, owner, source->required_shipment_carrier);
    if (!couriers) return fail(std::move(couriers.error()));
    return OrderShippingInput{std::move(*source), std::move(*couriers)};
  };
  co_return co_await run_blocking(runtime.blocking(), std::move(read));
}

records::OrderShipmentMethod courier_method_from_account(const CourierIntegrationAccount& account) {
  const std::string lower = lower_unicode(account.platform);
  std::string name = account.platform;
  for (auto [code, label] : kCourierLabels)
    if (lower == code) name = std::string(label);
  return {account.id, std::move(name), std::nullopt, {account.platform, account.account, account.integration_id}};
}

Task<Result<records::OrderShipmentOptions>> load_order_shipment_options(db::Db db, Runtime& runtime,
                                                                        std::int32_t owner, std::int64_t order_id,
                                                                        AllegroClientFactory allegro,
                                                                        ErliClientFactory erli) {
  auto input = co_await read_order_shipping_input(db, runtime, owner, order_id);
  if (!input) co_return fail(std::move(input.error()));
  const auto& source = input->source;

  auto platform = parse_marketplace_platform(source.platform);
  if (!platform) co_return fail(err::code_error(err::not_available));
  std::optional<std::string> marketplace_name;
  switch (*platform) {
    case MarketplacePlatform::Allegro: {
      if (!source.external_order_id) co_return fail(err::code_error(err::order_no_platform_id));
      auto client = allegro(source.account_id);
      if (!client) co_return fail(std::move(client.error()));
      auto proposals = co_await get_allegro_delivery_proposals(*client, *source.external_order_id);
      if (proposals) {
        if (proposals->suggestedInput) marketplace_name = "Wysyłam z Allegro";
      } else if (!proposals.error().is_http_status(404) && !proposals.error().is_http_status(422)) {
        co_return fail(allegro_error_into_failure(proposals.error()));
      }
      break;
    }
    case MarketplacePlatform::Erli: {
      if (!source.external_order_id) co_return fail(err::code_error(err::order_no_platform_id));
      auto client = erli(source.account_id);
      if (!client) co_return fail(std::move(client.error()));
      auto order = co_await erli::fetch_erli_order(*client, *source.external_order_id);
      if (!order) co_return fail(order.error().to_app_error());
      const auto& type = order->delivery.typeId;
      if (type.size() >= 4 && type.starts_with("erli")) marketplace_name = "Wysyłam z Erli";
      break;
    }
    case MarketplacePlatform::InpostMerchant: break;
    default: co_return fail(err::code_error(err::not_available));
  }

  records::OrderShipmentOptions options;
  if (marketplace_name)
    options.methods.push_back(
        {source.account_id, *marketplace_name, std::nullopt, {source.platform, source.account, source.integration_id}});
  for (const auto& account : input->couriers) options.methods.push_back(courier_method_from_account(account));
  if (marketplace_name) options.suggested = source.account_id;
  else if (source.required_shipment_carrier && !input->couriers.empty()) options.suggested = input->couriers.front().id;
  co_return options;
}

}  // namespace vestrano::orders
