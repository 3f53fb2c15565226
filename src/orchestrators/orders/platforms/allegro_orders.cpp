/*
 * Fetches one account's Allegro checkout forms and turns each into an order record, or into a
 * reason for leaving it out. A fetch builds a client for the account, reads the forms from the
 * stored cursor, converts them one by one, and hands orders, skipped forms and the next cursor
 * back as one batch. A form that cannot be converted costs only itself, while a client or request
 * failure fails the whole fetch. Offer pictures are a separate request that goes through the same
 * client factory and error mapping.
 */
#include "orchestrators/orders/platforms/allegro_orders.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "core/time.hpp"
#include "db/hooks.hpp"
#include "orchestrators/orders/platforms/carrier_codes.hpp"
#include "orchestrators/orders/platforms/order_text.hpp"
#include "platforms/allegro/allegro_api.hpp"
#include "core/unicode_text.hpp"
#include "server/vendor_client.hpp"

namespace vestrano::orders {

namespace {

using namespace platforms;

// The offer pages of the buyer-facing site.
constexpr std::string_view kAllegroOfferPage = "https://allegro.pl/oferta/";

std::string trimmed(std::string_view text) { return trim_unicode(text); }

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      out += fmt::format("\\u{:04x}", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// The other outcome of a conversion: why the form gave no order.
struct Skip {
  std::string reason;
};

// Returns 0 for an unreadable amount so that the conversion can run on; the caller must therefore
// test `skip` before using the order. The first bad amount sets the reason and later ones don't
// replace it.
std::int64_t amount_or_skip(std::string_view amount, const std::string& id, std::optional<Skip>& skip) {
  auto minor = parse_amount_minor(amount);
  if (!minor && !skip) skip = Skip{fmt::format("Allegro: zamówienie {}: niepoprawna kwota {}", id, quoted(amount))};
  return minor.value_or(0);
}

std::string payment_label(const AllegroCheckoutFormPaymentReference& payment) {
  using Type = AllegroCheckoutFormPaymentType;
  using Provider = AllegroCheckoutFormPaymentProvider;
  // Returns before the provider is looked at, so cash on delivery never gets a suffix. Other types
  // combine with it: Online with P24 gives "Płatność online (Przelewy24)".
  if (payment.type == Type::CashOnDelivery) return "Za pobraniem";
  std::string label;
  switch (payment.type) {
    case Type::WireTransfer: label = "Przelew tradycyjny"; break;
    case Type::Online: label = "Płatność online"; break;
    case Type::SplitPayment: label = "Podzielona płatność"; break;
    case Type::ExtendedTerm: label = "Płatność odroczona"; break;
    case Type::CashOnDelivery: break;
  }
  if (payment.provider) {
    switch (*payment.provider) {
      case Provider::Payu: label += " (PayU)"; break;
      case Provider::P24: label += " (Przelewy24)"; break;
      case Provider::Af: label += " (Allegro Finance)"; break;
      case Provider::Ept: label += " (EPT)"; break;
      case Provider::Offline: break;
    }
  }
  return label;
}

// Cancellation of the form wins over everything, then the fulfilment decides, and the form's own
// status is the fallback. A ReadyForProcessing form whose fulfilment is Sent is Shipped; with no
// fulfilment status, or one not listed here, it is ToShip.
records::ShipmentStatus local_status(const AllegroCheckoutForm& form) {
  using S = records::ShipmentStatus;
  if (form.status == AllegroCheckoutFormStatus::Cancelled) return S::Cancelled;
  if (form.fulfillment && form.fulfillment->status) {
    switch (*form.fulfillment->status) {
      case AllegroFulfillmentStatus::ReadyForPickup:
      case AllegroFulfillmentStatus::Sent:
      case AllegroFulfillmentStatus::PickedUp: return S::Shipped;
      case AllegroFulfillmentStatus::Cancelled:
      case AllegroFulfillmentStatus::Returned: return S::Cancelled;
      default: break;
    }
  }
  return form.status == AllegroCheckoutFormStatus::ReadyForProcessing ? S::ToShip : S::Unpaid;
}

// Clamps before the cast, because converting an out-of-range double to an integer is undefined.
// 2.5 gives 3 and -2.5 gives -3.
std::int64_t rounded_quantity(double quantity) {
  if (std::isnan(quantity)) return 0;
  const double r = std::round(quantity);  // halves away from zero
  // The int64 maximum has no exact double and becomes 2^63, one past the range, so the comparison
  // must include equality.
  if (r >= static_cast<double>(std::numeric_limits<std::int64_t>::max())) return std::numeric_limits<std::int64_t>::max();
  if (r <= static_cast<double>(std::numeric_limits<std::int64_t>::min())) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

// A missing date ends the conversion at once, while a bad amount is only noted in `skip` and
// checked at the end.
std::variant<SyncedOrder, Skip> convert_one(const AllegroCheckoutForm& form) {
  SyncedOrder o;
  const std::string id = form.id.to_string();
  o.external_id = id;

  // The earliest purchase time among the lines dates the order: lines bought at 10:05 and 10:02
  // give 10:02. The form's update time serves only when no line has one, and if that cannot be
  // parsed either, the form is skipped.
  std::optional<UtcTime> bought;
  for (const auto& item : form.lineItems)
    if (item.boughtAt && (!bought || item.boughtAt->utc < *bought)) bought = item.boughtAt->utc;
  if (!bought && form.updatedAt) bought = parse_rfc3339(*form.updatedAt);
  if (!bought) return Skip{fmt::format("Allegro: zamówienie {} bez daty zakupu", id)};
  o.ordered_at = format_db_time(*bought);

  std::optional<Skip> skip;
  o.amount_minor = amount_or_skip(form.summary.totalToPay.amount, id, skip);
  o.currency = form.summary.totalToPay.currency;

  // Without a named delivery method this is an empty string, which still goes through the carrier
  // lookup and into the courier fields.
  const std::string method =
      form.delivery && form.delivery->method && form.delivery->method->name ? *form.delivery->method->name : "";
  const auto carrier = normalize_carrier_code(method);
  o.courier_code = std::string(carrier.carrier);
  if (carrier.service) o.required_shipment_carrier = std::string(*carrier.service);
  o.courier_name = method;
  o.delivery_method = method;

  bool paid = false;
  bool cod = false;
  std::string label;
  std::optional<std::string> paid_at;
  if (form.payment) {
    const auto& payment = *form.payment;
    if (payment.finishedAt) paid_at = format_db_time(payment.finishedAt->utc);
    o.paid_amount_minor = payment.paidAmount ? amount_or_skip(payment.paidAmount->amount, id, skip) : 0;
    label = payment_label(payment);
    // A finish time alone is not enough: a payment finished with an amount of 0 stays unpaid, and
    // its time is not stored in `paid_at`.
    paid = payment.finishedAt.has_value() && o.paid_amount_minor > 0;
    cod = payment.type == AllegroCheckoutFormPaymentType::CashOnDelivery;
    o.transaction_id = payment.id.to_string();
  }
  // Paid is tested first, so cash on delivery that has a finish time and a positive amount is
  // "paid", and "cod" before that.
  o.payment_status = paid ? "paid" : cod ? "cod" : "unpaid";
  o.has_payment = paid;
  o.payment_method = label;
  if (paid) o.paid_at = paid_at;

  const auto& buyer = form.buyer;
  std::string buyer_name = joined_name(buyer.firstName.value_or(""), buyer.lastName.value_or(""));
  // Falls back from the person's name to the company and then to the login. The result is also the
  // last resort for the invoice name below.
  if (buyer_name.empty()) buyer_name = buyer.companyName ? *buyer.companyName : buyer.login;
  o.customer_name = buyer_name;
  // Points into `form`, which outlives this call. The delivery address wins over the buyer's: its
  // city is taken whenever the address exists, but a phone number missing there is still looked up
  // on the buyer.
  const auto* address = form.delivery && form.delivery->address ? &*form.delivery->address : nullptr;
  if (address) o.customer_city = address->city;
  else if (buyer.address && buyer.address->city) o.customer_city = *buyer.address->city;
  if (!buyer.email.empty()) o.customer_email = buyer.email;
  if (address && address->phoneNumber) o.customer_phone = *address->phoneNumber;
  else if (buyer.phoneNumber) o.customer_phone = *buyer.phoneNumber;

  o.history.push_back({o.ordered_at, "orderDetails.history.events.created", std::nullopt});
  if (paid && paid_at)
    o.history.push_back({*paid_at, "orderDetails.history.events.paid",
                         label.empty() ? std::nullopt : std::optional<std::string>(label)});
  o.status = local_status(form);

  for (const auto& line : form.lineItems) {
    db::orders::SyncedOrderItem item;
    item.offer_id = line.offer.id;
    item.offer_name = line.offer.name;
    if (line.offer.external && line.offer.external->id) item.sku = *line.offer.external->id;
    item.offer_url = std::string(kAllegroOfferPage) + line.offer.id;
    item.quantity = rounded_quantity(line.quantity);
    // One unreadable line price leaves out the whole order, not just this line.
    item.unit_price_minor = amount_or_skip(line.price.amount, id, skip);
    o.items.push_back(std::move(item));
  }
  o.delivery_cost_minor =
      form.delivery && form.delivery->cost ? amount_or_skip(form.delivery->cost->amount, id, skip) : 0;

  if (address) {
    o.delivery_name = joined_name(address->firstName, address->lastName);
    o.delivery_company = address->companyName ? std::optional<std::string>(*address->companyName) : std::nullopt;
    o.delivery_street = address->street;
    o.delivery_postal_code = address->zipCode;
    o.delivery_city = address->city;
    o.delivery_country = address->countryCode;
  }
  // A pickup point counts only when it has an id. The label joins whichever of name, street and
  // city are present, so a point with a name and a city but no street reads "name, city"; with
  // none of them it is an empty string.
  if (form.delivery && form.delivery->pickupPoint && form.delivery->pickupPoint->id) {
    const auto& point = *form.delivery->pickupPoint;
    o.pickup_point_id = *point.id;
    std::vector<std::string> parts;
    if (point.name && !point.name->empty()) parts.push_back(*point.name);
    if (point.address) {
      std::vector<std::string> where;
      for (const auto* part : {&point.address->street, &point.address->city})
        if (*part && !trimmed(**part).empty()) where.push_back(trimmed(**part));
      if (!where.empty()) parts.push_back(fmt::format("{}", fmt::join(where, ", ")));
    }
    o.pickup_point_label = fmt::format("{}", fmt::join(parts, ", "));
  }

  if (form.invoice && form.invoice->required) {
    // Set even when the invoice has no address; the invoice fields then stay unfilled.
    o.has_invoice = true;
    if (const auto* inv = form.invoice->address ? &*form.invoice->address : nullptr) {
      if (inv->company) {
        o.invoice_company = inv->company->name;
        if (inv->company->taxId) o.invoice_tax_id = *inv->company->taxId;
      }
      // The name is the natural person's, else the company's, else the buyer's if the result is
      // blank.
      std::string name = inv->naturalPerson ? joined_name(inv->naturalPerson->firstName, inv->naturalPerson->lastName)
                                            : std::string();
      if (name.empty() && inv->company) name = inv->company->name;
      if (trimmed(name).empty()) name = buyer_name;
      o.invoice_name = name;
      o.invoice_street = inv->street;
      o.invoice_postal_code = inv->zipCode;
      o.invoice_city = inv->city;
      o.invoice_country = inv->countryCode;
    }
  }
  if (form.messageToSeller && !trimmed(*form.messageToSeller).empty()) o.buyer_message = trimmed(*form.messageToSeller);

  // Must follow the last amount_or_skip call: until here the order may hold zeros standing in for
  // unreadable amounts.
  if (skip) return *skip;
  return o;
}

}  // namespace

// Each form ends up in exactly one of the two lists, in input order: three forms with one bad
// amount give two orders and one skipped entry.
ConvertedOrders convert_allegro_checkout_forms(const std::vector<AllegroCheckoutForm>& forms) {
  ConvertedOrders out;
  for (const auto& form : forms) {
    auto converted = convert_one(form);
    if (auto* order = std::get_if<SyncedOrder>(&converted)) {
      out.orders.push_back(std::move(*order));
      continue;
    }
    const auto& reason = std::get<Skip>(converted).reason;
    const std::string id = form.id.to_string();
    db::db_hooks().print_error_line(fmt::format("[orders-sync] allegro: zamówienie {} pominięte: {}", id, reason));
    out.skipped.push_back({id, reason});
  }
  return out;
}

// The parameters are references held across suspension, so the caller must keep the account and
// context alive until the task finishes.
Task<Result<OrdersSyncBatch>> AllegroOrderSource::fetch(const OrdersSyncAccount& account,
                                                        const AccountContext& context) {
  auto client = clients_(context.account_id);
  if (!client) co_return fail(std::move(client.error()));
  const std::string since =
      format_db_time(now_utc() - std::chrono::seconds(kThirtyDaysSeconds));

  auto fetched = co_await fetch_allegro_orders(*client, since, account.orders_sync_cursor);
  // Only a page of events carries the cursor: a rejected cursor starts again
  // from the latest event, while a single bad checkout form keeps it, so that
  // the changes of older orders after it are not lost.
  if (!fetched && account.orders_sync_cursor && fetched.error().events_failed) {
    const auto& error = fetched.error().error;
    // Other errors, such as a 500, don't count as a rejected cursor and go straight to the failure
    // return below.
    if (error.is_http_status(400) || error.is_http_status(404) || error.is_http_status(422)) {
      // Logged before the retry because `error` refers into `fetched`, which the next assignment
      // overwrites. The retry happens once, and its own failure is returned like any other.
      db::db_hooks().print_error_line(fmt::format("[allegro] kursor zamówień {} odrzucony ({}) — pełna synchronizacja",
                                                  *account.orders_sync_cursor, error.text()));
      fetched = co_await fetch_allegro_orders(*client, since, std::nullopt);
    }
  }
  if (!fetched) co_return fail(allegro_error_into_failure(fetched.error().error));

  auto converted = convert_allegro_checkout_forms(fetched->checkout_forms);
  OrdersSyncBatch batch;
  batch.orders = std::move(converted.orders);
  batch.skipped = std::move(converted.skipped);
  // Present after every incremental run; after a first run (also one that
  // replaced a rejected cursor) it is the latest event, or none when the
  // account has no event yet, never the rejected cursor again.
  batch.next_cursor = fetched->next_cursor;
  co_return batch;
}

// Offers without an id or a non-empty picture URL are left out, so the map can be smaller than the
// request, or empty; callers must not expect an entry for every id.
Task<Result<std::map<std::string, std::string>>> AllegroOrderSource::fetch_offer_pictures(
    const OrdersSyncAccount&, const AccountContext& context, const std::vector<std::string>& offer_ids) {
  auto client = clients_(context.account_id);
  if (!client) co_return fail(std::move(client.error()));
  auto rows = co_await fetch_allegro_offers_by_ids(*client, offer_ids);
  if (!rows) co_return fail(allegro_error_into_failure(rows.error()));
  std::map<std::string, std::string> pictures;
  for (const auto& row : *rows)
    if (row.id && row.primaryImage && row.primaryImage->url && !row.primaryImage->url->empty())
      pictures[*row.id] = *row.primaryImage->url;
  co_return pictures;
}

// The lambda runs on every fetch, so the application is looked up anew each time. If it is gone or
// holds no vendor context, the call fails with server_unavailable; otherwise `running` keeps it
// alive while the client is built.
std::shared_ptr<PlatformOrderSource> make_allegro_order_source(std::weak_ptr<shell::AppHandle> app) {
  // The application holds its sources, so the source holds it weakly.
  return std::make_shared<AllegroOrderSource>([app](std::int64_t account_id) -> Result<AllegroApiClient> {
    auto running = app.lock();
    auto vendor = running ? running->state().try_get<server::VendorContext>() : nullptr;
    if (!vendor) return fail(err::code_error(err::server_unavailable));
    return new_default_allegro_api_client(*vendor, account_id);
  });
}

}  // namespace vestrano::orders
