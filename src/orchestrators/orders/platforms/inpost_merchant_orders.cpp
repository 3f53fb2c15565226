#include "orchestrators/orders/platforms/inpost_merchant_orders.hpp"

#include <cmath>
#include <map>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "core/time.hpp"
#include "db/hooks.hpp"
#include "db/repository/orders/orders_sync.hpp"
#include "orchestrators/orders/platforms/order_text.hpp"
#include "core/unicode_text.hpp"
#include "net/http_client.hpp"
#include "server/carrier_settings.hpp"
#include "server/vendor_client.hpp"

namespace vestrano::orders {

namespace {

using namespace inpost_merchant;
using records::ShipmentStatus;


using db::print_line;

// The hundredfold of an amount, rounded half away from zero, when it is
// finite and fits.
std::optional<std::int64_t> minor_units(double amount) {
  if (!std::isfinite(amount)) return std::nullopt;
  const double hundredfold = std::round(amount * 100.0);
  // 2^63 is exactly representable; anything at or above it does not fit.
  if (hundredfold >= 9223372036854775808.0 || hundredfold < -9223372036854775808.0) return std::nullopt;
  return static_cast<std::int64_t>(hundredfold);
}

Result<std::int64_t> amount_of(const InpostMerchantMoney& money) {
  auto minor = minor_units(money.amount);
  if (!minor) return fail(AppError::fixed("InPost Merchant: niepoprawna kwota"));
  return *minor;
}

const InpostMerchantPayment* latest_payment(const InpostMerchantOrder& order) {
  const InpostMerchantPayment* latest = nullptr;
  for (const auto& payment : order.paymentDetails.payments)
    if (!latest || payment.paymentDate.utc > latest->paymentDate.utc) latest = &payment;
  return latest;
}

std::string payment_type_code(InpostMerchantPaymentType type) { return std::string(json::enum_text(type)); }

}  // namespace

Result<SyncedOrder> map_inpost_merchant_order(const InpostMerchantOrder& order) {
  SyncedOrder o;
  if (!non_blank(order.id)) return fail(AppError::fixed("InPost Merchant: zamówienie bez ID"));
  o.external_id = order.id;
  const auto& delivery = order.delivery;
  if (delivery.deliveryType != InpostMerchantDeliveryType::Apm &&
      delivery.deliveryType != InpostMerchantDeliveryType::Courier)
    return fail(AppError::fixed("Nieznana metoda dostawy InPost Merchant"));

  const auto* payment = latest_payment(order);
  const auto selected = order.paymentDetails.selectedPaymentType;
  const bool cod = selected == InpostMerchantPaymentType::CashOnDelivery;
  switch (order.status) {
    case InpostMerchantOrderStatus::Refused:
    case InpostMerchantOrderStatus::Rejected:
    case InpostMerchantOrderStatus::Canceled: o.status = ShipmentStatus::Cancelled; break;
    case InpostMerchantOrderStatus::Unknown: return fail(AppError::fixed("Nieznany status zamówienia InPost Merchant"));
    case InpostMerchantOrderStatus::Created:
    case InpostMerchantOrderStatus::Accepted: {
      bool sent = false;
      for (const auto& parcel : delivery.parcels)
        sent = sent || parcel.status == InpostMerchantParcelStatus::Sent ||
               parcel.status == InpostMerchantParcelStatus::Received;
      if (sent) o.status = ShipmentStatus::Shipped;
      else if (payment || cod || order.status == InpostMerchantOrderStatus::Accepted) o.status = ShipmentStatus::ToShip;
      else o.status = ShipmentStatus::Unpaid;
      break;
    }
  }

  // Lines: one unit each; the lines of one offer become one item.
  if (order.orderLines.empty()) return fail(AppError::fixed("InPost Merchant: zamówienie bez pozycji"));
  const std::string& currency = order.finalPrice.currency;
  std::map<std::string, db::orders::SyncedOrderItem> items;
  std::int64_t lines_total = 0;
  for (const auto& line : order.orderLines) {
    const auto& offer = line.offer;
    if (offer.price.currency != currency) return fail(AppError::fixed("Różne waluty pozycji InPost Merchant"));
    auto price = amount_of(offer.price);
    if (!price) return fail(std::move(price.error()));
    if (__builtin_add_overflow(lines_total, *price, &lines_total))
      return fail(AppError::fixed("Kwota pozycji poza zakresem"));
    const std::string offer_id = offer.offerId.to_string();
    auto [it, added] = items.try_emplace(offer_id);
    auto& item = it->second;
    if (added) {
      item.offer_id = offer_id;
      item.offer_name = offer.product.name;
      item.sku = non_blank(offer.product.sku);
      if (!item.sku) item.sku = non_blank(offer.externalId);
      item.quantity = 0;
      item.unit_price_minor = *price;
    } else if (item.unit_price_minor != *price) {
      return fail(AppError::fixed("Różne ceny jednej oferty w zamówieniu Merchant"));
    }
    ++item.quantity;
  }
  for (auto& [id, item] : items) o.items.push_back(std::move(item));

  auto total = amount_of(order.finalPrice);
  if (!total) return fail(std::move(total.error()));
  o.amount_minor = *total;
  o.currency = currency;
  if (delivery.price) {
    if (delivery.price->currency != currency)
      return fail(AppError::fixed("InPost Merchant: różne waluty zamówienia i dostawy"));
    auto cost = amount_of(*delivery.price);
    if (!cost) return fail(std::move(cost.error()));
    o.delivery_cost_minor = *cost;
  }
  std::int64_t sum = 0;
  if (__builtin_add_overflow(lines_total, o.delivery_cost_minor, &sum) || sum != o.amount_minor)
    return fail(AppError::fixed("Suma pozycji i dostawy Merchant nie zgadza się z finalPrice"));

  const bool locker = delivery.deliveryType == InpostMerchantDeliveryType::Apm;
  o.courier_name = locker ? "InPost Paczkomat" : "InPost Kurier";
  o.delivery_method = o.courier_name;
  o.required_shipment_carrier = locker ? "inpost_paczkomat" : "inpost_kurier";
  o.courier_code = "inpost";
  if (auto point = non_blank(delivery.deliveryPoint)) {
    o.pickup_point_id = point;
    o.pickup_point_label = point;
  }

  const auto* customer = order.customer ? &*order.customer : nullptr;
  o.customer_name = customer ? joined_name(customer->firstName, customer->lastName) : std::string();
  o.delivery_name = non_blank(delivery.name).value_or(o.customer_name);
  const InpostMerchantAddress* address = delivery.address ? &*delivery.address : customer ? &customer->address : nullptr;
  if (address) {
    o.delivery_street = street_line(address->street, address->building, address->flat);
    o.delivery_postal_code = address->postCode;
    o.delivery_city = address->city;
    o.delivery_country = address->countryCode;
    o.customer_city = address->city;
  }
  o.customer_email = non_blank(delivery.email);
  if (!o.customer_email && customer) o.customer_email = non_blank(customer->email);
  o.customer_phone = non_blank(delivery.phoneNumber);
  if (!o.customer_phone && customer) o.customer_phone = non_blank(customer->phoneNumber);

  o.has_payment = payment && !cod;
  o.payment_status = cod ? "cod" : o.has_payment ? "paid" : "unpaid";
  o.payment_method = payment_type_code(selected);
  if (o.has_payment) {
    o.paid_at = format_db_time(payment->paymentDate.utc);
    o.paid_amount_minor = o.amount_minor;
  }
  if (payment) o.transaction_id = payment->paymentId;

  if (order.invoice) {
    const auto& invoice = *order.invoice;
    o.has_invoice = true;
    o.invoice_company = invoice.companyName;
    o.invoice_tax_id = invoice.taxId;
    o.invoice_name = joined_name(invoice.firstName.value_or(""), invoice.lastName.value_or(""));
    // Name, street, postal code, city and country are set together or not at all.
    const InpostMerchantAddress* at = invoice.address ? &*invoice.address : address;
    if (at) {
      o.invoice_street = street_line(at->street, at->building, at->flat);
      o.invoice_postal_code = at->postCode;
      o.invoice_city = at->city;
      o.invoice_country = at->countryCode;
    } else {
      o.invoice_street = o.invoice_postal_code = o.invoice_city = o.invoice_country = std::string();
    }
  }
  o.ordered_at = format_db_time(order.createdAt.utc);
  return o;
}

bool should_accept_inpost_merchant_order(const InpostMerchantOrder& order, bool confirmed) {
  return (order.status == InpostMerchantOrderStatus::Created || order.status == InpostMerchantOrderStatus::Accepted) &&
         !order.paymentDetails.payments.empty() && !confirmed;
}

void mark_inpost_merchant_acceptance_confirmed(SyncedOrder& order, UtcTime at) {
  order.extra[std::string(kMerchantAcceptanceKey)] = nlohmann::json(format_db_time(at)).dump();
}

Task<Result<OrdersSyncBatch>> InpostMerchantOrderSource::fetch(const OrdersSyncAccount& account,
                                                               const AccountContext& context) {
  auto organization = co_await organizations_(context.account_id);
  if (!organization) co_return fail(std::move(organization.error()));
  const auto& client = organization->client;
  const std::string& org = organization->organization_id;
  const UtcTime started = now_utc();

  std::optional<UtcTime> since = started - std::chrono::seconds(kThirtyDaysSeconds);
  if (account.orders_sync_cursor) since = inpost_merchant_orders_lower_bound(account.orders_sync_cursor, started);
  if (!since)
    co_return fail(AppError::message(
        fmt::format("niepoprawny kursor zamówień InPost Merchant: {}", *account.orders_sync_cursor)));

  auto pages = co_await collect_inpost_merchant_orders(client, org, *since);
  if (!pages) co_return fail(inpost_merchant_error_message(pages.error()));
  std::map<std::string, InpostMerchantOrder> by_id;  // a repeated id keeps the last one read
  for (auto& order : *pages) by_id[order.id] = std::move(order);

  const std::int64_t owner = context.owner, account_id = context.account_id;
  std::vector<std::string> fetched;
  fetched.reserve(by_id.size());
  for (const auto& entry : by_id) fetched.push_back(entry.first);
  // Only the fetched orders are decided on: their flags are read, not those
  // of the account's whole history.
  AccountOrderIdsRead read = [owner, account_id, fetched = std::move(fetched)](db::Connection& conn) {
    return db::orders::list_account_orders_with_extra_flag(conn, owner, account_id, kMerchantAcceptanceKey, fetched);
  };
  auto confirmed_ids = co_await read_account_order_ids(context, std::move(read), "zadanie odczytu potwierdzonych zamówień");
  if (!confirmed_ids) co_return fail(std::move(confirmed_ids.error()));
  const std::set<std::string> confirmed(confirmed_ids->begin(), confirmed_ids->end());

  OrdersSyncBatch batch;
  for (const auto& [id, order] : by_id) {
    if (order.organizationId.to_string() != org)
      co_return fail(AppError::fixed("InPost Merchant zwróciło zamówienie innej organizacji"));
    auto mapped = map_inpost_merchant_order(order);
    if (!mapped) {
      const std::string reason = mapped.error().full_text();
      print_line(fmt::format("[orders-sync] inpost_merchant: zamówienie {} pominięte: {}", id, reason));
      batch.skipped.push_back({id, reason});
      continue;
    }
    if (should_accept_inpost_merchant_order(order, confirmed.contains(id))) {
      auto accepted = co_await accept_inpost_merchant_order(client, org, id);
      // The platform answers with a command; a pending one is read once more.
      if (accepted && accepted->status == InpostMerchantCommandStatus::Pending) {
        auto command = co_await fetch_inpost_merchant_order_command(client, org, accepted->commandId.to_string());
        if (command) accepted = std::move(command);
      }
      if (!accepted) {
        print_line(fmt::format("[orders-sync] inpost_merchant: akceptacja zamówienia {} nie powiodła się: {}", id,
                               inpost_merchant_error_message(accepted.error()).full_text()));
      } else if (accepted->status == InpostMerchantCommandStatus::Success) {
        mark_inpost_merchant_acceptance_confirmed(*mapped, now_utc());
      } else {
        print_line(fmt::format("[orders-sync] inpost_merchant: akceptacja zamówienia {} bez potwierdzenia: komenda {}",
                               id, json::enum_text(accepted->status)));
      }
    }
    batch.orders.push_back(std::move(*mapped));
  }
  batch.next_cursor = format_db_time(started);
  co_return batch;
}

Task<Result<std::map<std::string, std::string>>> InpostMerchantOrderSource::fetch_offer_pictures(
    const OrdersSyncAccount&, const AccountContext& context, const std::vector<std::string>& offer_ids) {
  auto organization = co_await organizations_(context.account_id);
  if (!organization) co_return fail(std::move(organization.error()));
  auto offers = co_await fetch_inpost_merchant_offers_by_ids(organization->client, organization->organization_id,
                                                             offer_ids);
  if (!offers) co_return fail(inpost_merchant_error_message(offers.error()));
  std::map<std::string, std::string> pictures;
  for (const auto& details : *offers) {
    if (!details.offer.images) continue;
    const InpostMerchantImage* first = nullptr;
    for (const auto& image : *details.offer.images)
      if (!platforms::trim_unicode(image.fileUrl).empty() && (!first || image.priority < first->priority))
        first = &image;
    if (first) pictures.emplace(details.offer.id.to_string(), first->fileUrl);
  }
  co_return pictures;
}

namespace {

Task<Result<InpostMerchantOrganizationContext>> resolve_for_app(std::weak_ptr<shell::AppHandle> app,
                                                                std::int64_t account_id) {
  auto running = app.lock();
  auto vendor = running ? running->state().try_get<server::VendorContext>() : nullptr;
  if (!vendor) co_return fail(err::code_error(err::server_unavailable));
  auto settings = server::carrier_settings_from_env();
  if (!settings) co_return fail(std::move(settings.error()));
  co_return co_await resolve_inpost_merchant_organization(*vendor, account_id, http::shared_platform_client(),
                                                          settings->inpost_merchant_url);
}

}  // namespace

InpostMerchantOrderSource::OrganizationFactory inpost_merchant_organizations(std::weak_ptr<shell::AppHandle> app) {
  return [app](std::int64_t account_id) { return resolve_for_app(app, account_id); };
}

std::shared_ptr<PlatformOrderSource> make_inpost_merchant_order_source(std::weak_ptr<shell::AppHandle> app) {
  // The application holds its sources, so a source holds it weakly.
  return std::make_shared<InpostMerchantOrderSource>(inpost_merchant_organizations(std::move(app)));
}

}  // namespace vestrano::orders
