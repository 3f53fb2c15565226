#include "orchestrators/orders/order_details/shipments_refresh.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "core/runtime.hpp"
#include "db/helpers/delivery_fit.hpp"
#include "db/hooks.hpp"
#include "db/jobs.hpp"
#include "platforms/allegro/allegro_api.hpp"
#include "core/platform_names.hpp"
#include "core/unicode_text.hpp"
#include "platforms/erli/api/order.hpp"
#include "platforms/erli/api/shipping.hpp"

namespace vestrano::orders {

namespace {

using db::orders::OrderShippingSource;
using db::orders::PlatformShipment;
using Shipments = std::vector<PlatformShipment>;

Task<Result<Shipments>> allegro_shipments(const OrderShippingSource& source, const AllegroClientFactory& clients) {
  auto client = clients(source.account_id);
  if (!client) co_return fail(std::move(client.error()));
  const std::string& id = *source.external_order_id;
  auto waybills = co_await platforms::get_allegro_order_shipments(*client, id);
  if (!waybills) co_return fail(platforms::allegro_error_into_failure(waybills.error()));
  auto form = co_await platforms::get_allegro_checkout_form(*client, id);
  if (!form) co_return fail(platforms::allegro_error_into_failure(form.error()));
  std::string method_name;
  if (form->delivery && form->delivery->method && form->delivery->method->name)
    method_name = *form->delivery->method->name;
  Shipments out;
  if (waybills->shipments)
    for (const auto& shipment : *waybills->shipments)
      if (auto mapped = map_allegro_checkout_shipment(shipment, method_name)) out.push_back(std::move(*mapped));
  co_return out;
}

Task<Result<Shipments>> erli_shipments(const OrderShippingSource& source, const ErliClientFactory& clients) {
  auto client = clients(source.account_id);
  if (!client) co_return fail(std::move(client.error()));
  const std::string& id = *source.external_order_id;
  auto parcels = co_await erli::search_erli_parcels_by_order(*client, id);
  if (!parcels) co_return fail(parcels.error().to_app_error());
  auto out = erli_parcel_shipments(*parcels);
  if (!out.empty()) co_return out;
  // No usable parcel: the order itself may carry the tracking number.
  auto order = co_await erli::fetch_erli_order(*client, id);
  if (!order) co_return fail(order.error().to_app_error());
  if (auto tracked = erli_order_tracking_shipment(*order)) out.push_back(std::move(*tracked));
  co_return out;
}

Task<Result<Shipments>> inpost_merchant_shipments(const OrderShippingSource& source,
                                                  const MerchantOrganizationFactory& organizations) {
  auto organization = co_await organizations(source.account_id);
  if (!organization) co_return fail(std::move(organization.error()));
  auto order = co_await fetch_requested_inpost_merchant_order(*organization, *source.external_order_id);
  if (!order) co_return fail(std::move(order.error()));
  co_return inpost_merchant_order_shipments(*order);
}

// The marketplace's shipments of an order that has an external id.
Task<Result<Shipments>> marketplace_shipments(const OrderShippingSource& source, const MarketplaceClients& clients) {
  auto platform = platforms::parse_marketplace_platform(source.platform);
  if (!platform) co_return fail(err::code_error(err::not_available));  // the parser's own text is dropped
  switch (*platform) {
    case platforms::MarketplacePlatform::Allegro: co_return co_await allegro_shipments(source, clients.allegro);
    case platforms::MarketplacePlatform::Erli: co_return co_await erli_shipments(source, clients.erli);
    case platforms::MarketplacePlatform::InpostMerchant:
      co_return co_await inpost_merchant_shipments(source, clients.inpost_merchant);
    default: co_return fail(err::code_error(err::not_available));
  }
}

}  // namespace

std::string_view carrier_code_from_texts(std::string_view first, std::string_view second, std::string_view third) {
  return db::carrier_code_from_names(first, second, third);
}

std::string_view carrier_code_from_service_id(std::string_view text) {
  static constexpr std::pair<std::string_view, std::string_view> kParts[] = {
      {"paczkomat", "inpost"}, {"inpost", "inpost"},         {"orlen", "orlen"},
      {"dhl", "dhl"},          {"pocztex", "poczta-polska"}, {"dpd", "dpd"},
  };
  const std::string lower = platforms::lower_unicode(text);
  for (const auto& [part, code] : kParts)
    if (lower.find(part) != std::string::npos) return code;
  return "other";
}

std::string_view erli_tracking_vendor_text(erli::ErliOrderDeliveryTrackingVendor vendor) {
  return json::enum_text(vendor);
}

std::optional<PlatformShipment> map_allegro_checkout_shipment(const platforms::AllegroCheckoutFormAddWaybillCreated& shipment,
                                                              std::string_view method_name) {
  // The Allegro side keeps this rule for its own tracking entries too.
  auto tracking = platforms::tracking_from_allegro_order_shipment(shipment, method_name);
  if (!tracking) return std::nullopt;
  return PlatformShipment{std::move(tracking->waybill), std::move(tracking->carrier_code),
                          std::move(tracking->carrier_name)};
}

std::vector<PlatformShipment> erli_parcel_shipments(const std::vector<erli::ErliParcelResponse>& parcels) {
  std::vector<PlatformShipment> out;
  for (const auto& parcel : parcels) {
    if (parcel.status == erli::ErliParcelStatus::Canceled) continue;
    if (!parcel.trackingNumber || platforms::trim_unicode(*parcel.trackingNumber).empty()) continue;
    // The number is kept exactly as Erli wrote it: the label download matches it so.
    out.push_back({*parcel.trackingNumber, std::string(carrier_code_from_service_id(parcel.shipping.typeId)),
                   parcel.shipping.typeId});
  }
  return out;
}

std::optional<PlatformShipment> erli_order_tracking_shipment(const erli::ErliOrder& order) {
  if (!order.deliveryTracking || !order.deliveryTracking->trackingNumber) return std::nullopt;
  std::string number = platforms::trim_unicode(*order.deliveryTracking->trackingNumber);
  if (number.empty()) return std::nullopt;
  const auto& vendor = order.deliveryTracking->vendor;
  const std::string_view vendor_text = vendor ? erli_tracking_vendor_text(*vendor) : std::string_view();
  return PlatformShipment{std::move(number), std::string(carrier_code_from_texts(vendor_text, order.delivery.name)),
                          order.delivery.name};
}

std::vector<PlatformShipment> inpost_merchant_order_shipments(const inpost_merchant::InpostMerchantOrder& order) {
  std::vector<PlatformShipment> out;
  for (const auto& parcel : order.delivery.parcels) {
    std::string number = platforms::trim_unicode(parcel.trackingNumber);
    if (!number.empty()) out.push_back({std::move(number), "inpost", "InPost Merchant"});
  }
  return out;
}

Task<Result<inpost_merchant::InpostMerchantOrder>> fetch_requested_inpost_merchant_order(
    const inpost_merchant::InpostMerchantOrganizationContext& organization, std::string order_id) {
  auto order =
      co_await inpost_merchant::fetch_inpost_merchant_order(organization.client, organization.organization_id, order_id, "pl");
  if (!order) co_return fail(inpost_merchant::inpost_merchant_error_message(order.error()));
  if (order->id != order_id || order->organizationId.to_string() != organization.organization_id)
    co_return fail(AppError::message("Merchant zwróciło inne zamówienie"));
  co_return std::move(*order);
}

Task<Status> refresh_order_shipments(db::Db db, Runtime& runtime, std::int32_t owner, std::int64_t order_id,
                                     const MarketplaceClients& clients) {
  auto read = [db, owner, order_id]() -> Result<OrderShippingSource> {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return fail(std::move(conn.error()));
    return db::orders::read_order_shipping_source(**conn, owner, order_id);
  };
  auto source = co_await run_blocking(runtime.blocking(), std::move(read));
  if (!source) co_return fail(std::move(source.error()));
  if (!source->external_order_id) co_return Status{};  // nothing to ask for

  auto shipments = co_await marketplace_shipments(*source, clients);
  if (!shipments) {
    db::db_hooks().print_error_line(fmt::format("[order-details] przesyłki zamówienia {} z platformy: {}", order_id,
                                                shipments.error().full_text()));
    co_return Status{};
  }
  if (shipments->empty()) co_return Status{};
  auto record = [db, owner, order_id, account = source->account_id,
                 list = std::move(*shipments)]() -> Result<std::uint64_t> {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return fail(std::move(conn.error()));
    return db::orders::record_order_shipment(**conn, owner, order_id, account, list);
  };
  auto stored = co_await run_blocking(runtime.blocking(), std::move(record));
  if (!stored) co_return fail(std::move(stored.error()));
  co_return Status{};
}

}  // namespace vestrano::orders
