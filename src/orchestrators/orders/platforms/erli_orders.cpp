#include "orchestrators/orders/platforms/erli_orders.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "core/time.hpp"
#include "db/repository/orders/orders_sync.hpp"
#include "orchestrators/orders/platforms/carrier_codes.hpp"
#include "orchestrators/orders/platforms/order_text.hpp"
#include "platforms/erli/api/order.hpp"
#include "platforms/erli/api/products.hpp"
#include "platforms/erli/records.hpp"
#include "net/http_client.hpp"
#include "server/carrier_settings.hpp"
#include "server/vendor_client.hpp"

namespace vestrano::orders {

namespace {

using namespace erli;
using records::ShipmentStatus;

ShipmentStatus erli_status(const ErliOrder& order) {
  using Seller = ErliOrderSellerStatus;
  if (order.status == ErliOrderStatus::Cancelled || order.status == ErliOrderStatus::Returned)
    return ShipmentStatus::Cancelled;
  switch (order.sellerStatus) {
    case Seller::Canceled:
    case Seller::Returned:
    case Seller::ReturningToSender: return ShipmentStatus::Cancelled;
    case Seller::Sent:
    case Seller::ReadyToPickup:
    case Seller::Received: return ShipmentStatus::Shipped;
    default: break;
  }
  if (order.deliveryTracking) {
    using T = ErliOrderDeliveryTrackingStatus;
    const auto s = order.deliveryTracking->status;
    if (s != T::Preparing && s != T::ReadyToSend && s != T::WaitingForCourier && s != T::Canceled)
      return ShipmentStatus::Shipped;
  }
  return order.status == ErliOrderStatus::Purchased ? ShipmentStatus::ToShip : ShipmentStatus::Unpaid;
}

// The pick-up point as the buyer sees it: its name or heading, then its
// address and city.
std::optional<std::string> pickup_label(const ErliOrderDeliveryPickupPlace& place) {
  std::vector<std::string> parts;
  if (auto name = non_blank(place.name)) parts.push_back(*name);
  else if (auto heading = non_blank(place.heading)) parts.push_back(*heading);
  std::vector<std::string> where;
  if (auto address = non_blank(place.address)) where.push_back(*address);
  if (auto city = non_blank(place.city)) where.push_back(*city);
  if (!where.empty()) parts.push_back(fmt::format("{}", fmt::join(where, ", ")));
  if (parts.empty()) return std::nullopt;
  return fmt::format("{}", fmt::join(parts, ", "));
}

}  // namespace

SyncedOrder map_erli_order(const ErliOrder& order, std::string_view shop_origin) {
  SyncedOrder o;
  o.external_id = order.id;
  o.ordered_at = format_db_time(order.created.value);
  o.status = erli_status(order);
  o.amount_minor = order.totalPrice;
  o.currency = std::string(json::enum_text(order.currency));

  const auto& delivery = order.delivery;
  const auto carrier = normalize_carrier_code(delivery.name);
  o.courier_code = std::string(carrier.carrier);
  if (carrier.service) o.required_shipment_carrier = std::string(*carrier.service);
  o.courier_name = delivery.name;
  o.delivery_method = delivery.name;
  o.delivery_cost_minor = delivery.price;
  if (delivery.pickupPlace) {
    const auto& place = *delivery.pickupPlace;
    std::optional<std::string> id = non_blank(place.externalId);
    if (!id && place.id) id = std::to_string(*place.id);
    if (id) {
      o.pickup_point_id = id;
      o.pickup_point_label = pickup_label(place).value_or(*id);
    }
  }

  // A payment with a status decides; without one, a purchased order is paid
  // unless it is paid on delivery.
  const bool cod = delivery.cod;
  const bool paid = order.payment && order.payment->status
                        ? *order.payment->status == ErliOrderPaymentStatus::Completed
                        : order.status == ErliOrderStatus::Purchased && !cod;
  o.has_payment = paid;
  o.payment_status = paid ? "paid" : cod ? "cod" : "unpaid";
  o.payment_method = cod ? "Za pobraniem" : "Płatność online";
  if (paid) {
    o.paid_at = format_db_time(order.purchasedAt ? order.purchasedAt->value : order.updated.value);
    o.paid_amount_minor = order.totalPrice;
  }
  if (order.payment) o.transaction_id = std::to_string(order.payment->id);

  if (order.user) {
    const auto& user = *order.user;
    const auto& address = user.deliveryAddress;
    o.customer_name = joined_name(address.firstName, address.lastName);
    o.customer_city = address.city;
    o.customer_email = non_blank(user.email);
    o.customer_phone = non_blank(address.phone);
    o.delivery_name = o.customer_name;
    o.delivery_company = non_blank(address.companyName);
    o.delivery_street = street_line(address.street, address.buildingNumber, address.flatNumber);
    o.delivery_postal_code = address.zip;
    o.delivery_city = address.city;
    o.delivery_country = "PL";
    if (user.invoiceAddress) {
      const auto& invoice = *user.invoiceAddress;
      o.has_invoice = true;
      o.invoice_company = non_blank(invoice.companyName);
      o.invoice_tax_id = non_blank(invoice.nip);
      std::string name = joined_name(invoice.firstName.value_or(""), invoice.lastName.value_or(""));
      if (name.empty() && o.invoice_company) name = *o.invoice_company;
      if (name.empty()) name = o.customer_name;
      o.invoice_name = name.empty() ? "-" : name;
      o.invoice_street = street_line(invoice.street, invoice.buildingNumber, invoice.flatNumber);
      o.invoice_postal_code = invoice.zip;
      o.invoice_city = invoice.city;
      o.invoice_country = "PL";
    }
  }
  for (const auto& line : order.items) {
    db::orders::SyncedOrderItem item;
    item.offer_id = line.externalId;
    item.offer_name = line.name;
    item.offer_url = fmt::format("{}/produkt/{},{}", shop_origin, line.slug, line.id);
    item.sku = non_blank(line.sku);
    item.quantity = line.quantity;
    item.unit_price_minor = line.unitPrice;
    o.items.push_back(std::move(item));
  }

  o.history.push_back({o.ordered_at, "orderDetails.history.events.created", std::nullopt});
  if (paid) o.history.push_back({*o.paid_at, "orderDetails.history.events.paid", o.payment_method});
  return o;
}

Task<Result<OrdersSyncBatch>> ErliOrderSource::fetch(const OrdersSyncAccount& account, const AccountContext& context) {
  auto client = clients_(context.account_id);
  if (!client) co_return fail(std::move(client.error()));

  auto pass = co_await collect_erli_orders(*client, account.orders_sync_cursor, now_utc());
  if (!pass) co_return fail(pass.error().to_app_error());

  // Orders still unpaid here may have been paid without a change that moves
  // them past the cursor; they are read again by id on every run.
  const std::int64_t owner = context.owner, account_id = context.account_id;
  AccountOrderIdsRead read = [owner, account_id](db::Connection& conn) {
    return db::orders::list_account_orders_in_status(conn, owner, account_id, "unpaid");
  };
  auto unpaid = co_await read_account_order_ids(context, std::move(read), "zadanie odczytu nieopłaconych zamówień");
  if (!unpaid) co_return fail(std::move(unpaid.error()));
  std::set<std::string> seen;
  for (const auto& order : pass->orders) seen.insert(order.id);
  std::vector<std::string> again;
  for (auto& id : *unpaid)
    if (!seen.contains(id)) again.push_back(std::move(id));
  std::sort(again.begin(), again.end());
  if (!again.empty()) {
    auto reread = co_await reread_erli_orders(*client, std::move(again));
    if (!reread) co_return fail(reread.error().to_app_error());
    for (auto& order : *reread) pass->orders.push_back(std::move(order));
  }

  OrdersSyncBatch batch;
  for (const auto& order : pass->orders) batch.orders.push_back(map_erli_order(order, shop_origin_));
  batch.next_cursor = pass->cursor ? pass->cursor : account.orders_sync_cursor;
  co_return batch;
}

Task<Result<std::map<std::string, std::string>>> ErliOrderSource::fetch_offer_pictures(
    const OrdersSyncAccount&, const AccountContext& context, const std::vector<std::string>& offer_ids) {
  auto client = clients_(context.account_id);
  if (!client) co_return fail(std::move(client.error()));
  auto products = co_await fetch_erli_products_by_ids(*client, offer_ids);
  if (!products) co_return fail(products.error().to_app_error());
  std::map<std::string, std::string> pictures;
  for (const auto& wanted : offer_ids) {
    auto product = std::find_if(products->begin(), products->end(), [&](const ErliListedProduct& p) {
      return p.externalId.text == wanted || std::to_string(p.marketplaceId) == wanted;
    });
    if (product == products->end()) continue;
    for (const auto& image : *product->images)
      if (!image.url.empty()) {
        pictures.emplace(wanted, image.url);
        break;
      }
  }
  co_return pictures;
}

std::shared_ptr<PlatformOrderSource> make_erli_order_source(std::weak_ptr<shell::AppHandle> app) {
  auto settings = server::carrier_settings_from_env();
  std::string shop = settings ? settings->erli_web_url : server::default_carrier_settings().erli_web_url;
  return std::make_shared<ErliOrderSource>([app](std::int64_t account_id) -> Result<ErliClient> {
    auto running = app.lock();
    auto vendor = running ? running->state().try_get<server::VendorContext>() : nullptr;
    if (!vendor) return fail(err::code_error(err::server_unavailable));
    auto settings = server::carrier_settings_from_env();
    if (!settings) return fail(std::move(settings.error()));
    return new_erli_client(*vendor, http::shared_platform_client(), settings->erli_api_url, account_id);
  }, std::move(shop));
}

}  // namespace vestrano::orders
