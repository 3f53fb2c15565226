/*
 * Works out what one chosen shipping method offers for an order: its services, route, parcel rules
 * and extras. Loading starts with the order's shipping input, resolves the method id to a
 * marketplace or a courier account, and then reads the owner's default parcel. The method's
 * details and the parcel estimate are awaited together and joined into one record. Allegro details
 * come from its proposal and checkout form, Erli details from a ranking of listed methods, and
 * ShipX details from the sending account's enabled services.
 */
#include "orchestrators/orders/order_details/shipment_option_details.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "core/runtime.hpp"
#include "db/hooks.hpp"
#include "db/jobs.hpp"
#include "orchestrators/orders/order_details/allegro_send_options.hpp"
#include "orchestrators/orders/order_details/send_options.hpp"
#include "orchestrators/orders/platforms/carrier_codes.hpp"
#include "platforms/allegro/allegro_api.hpp"
#include "core/platform_names.hpp"
#include "platforms/erli/api/order.hpp"
#include "platforms/erli/api/shipping.hpp"
#include "platforms/inpost_shipx/api/requests.hpp"
#include "platforms/inpost_shipx/records.hpp"

namespace vestrano::orders {

namespace {

using namespace platforms;
using namespace records;
using db::orders::OrderShippingSource;
using db::orders::RequiredShipmentCarrier;

// The route and the wanted ShipX service of the buyer's delivery service.
std::pair<ShipmentEndpoint, std::int64_t> shipx_wanted(const std::optional<RequiredShipmentCarrier>& carrier) {
  using R = RequiredShipmentCarrier;
  // Carriers that deliver to a pickup point, InPost's or another's, are served by the locker
  // service. Other carriers, and an order without a required carrier, fall through to door
  // delivery by courier.
  if (carrier) switch (*carrier) {
      case R::InpostPaczkomat:
      case R::DpdPickup:
      case R::DhlPop:
      case R::OrlenPaczka:
      case R::PocztaPolskaPunkt:
      case R::AllegroOne: return {ShipmentEndpoint::Point, kShipxLockerService};
      default: break;
    }
  return {ShipmentEndpoint::Door, kShipxCourierService};
}

// Needs both the proposal and the checkout form. They are read in turn, so a failed proposal saves
// the second request, and either failure is returned to the caller.
Task<Result<OrderShipmentOptionDetails>> allegro_details(const OrderShippingSource& source,
                                                         const AllegroClientFactory& clients) {
  if (!source.external_order_id) co_return fail(err::code_error(err::order_no_platform_id));
  auto client = clients(source.account_id);
  if (!client) co_return fail(std::move(client.error()));
  auto proposal = co_await get_allegro_delivery_proposals(*client, *source.external_order_id);
  if (!proposal) co_return fail(allegro_error_into_failure(proposal.error()));
  auto form = co_await get_allegro_checkout_form(*client, *source.external_order_id);
  if (!form) co_return fail(allegro_error_into_failure(form.error()));
  co_return build_allegro_shipment_option_details(*proposal, *form);
}

Task<Result<OrderShipmentOptionDetails>> erli_details(const OrderShippingSource& source,
                                                      const db::orders::DefaultParcel& preset,
                                                      const ErliClientFactory& clients) {
  if (!source.external_order_id) co_return fail(err::code_error(err::order_no_platform_id));
  auto client = clients(source.account_id);
  if (!client) co_return fail(std::move(client.error()));
  auto order = co_await erli::fetch_erli_order(*client, *source.external_order_id);
  if (!order) co_return fail(order.error().to_app_error());
  auto methods = co_await erli::fetch_erli_shipping_methods(*client);
  if (!methods) co_return fail(methods.error().to_app_error());
  // The parcel to fit: the default parcel's sides, and the order's weight
  // when every item tells its own.
  const double kilograms = erli_order_weight(*order).value_or(preset.weight);
  // The sides are scaled by ten and given as width, height, length, and kilograms become whole
  // grams. A preset side of 20 becomes 200, and 2.1 kg becomes 2100.
  erli::ErliParcelSize parcel{{preset.width * 10, preset.height * 10, preset.length * 10}, std::round(1000 * kilograms)};
  co_return rank_erli_shipping_methods(*order, *methods, parcel);
}

// Uses the courier account that was chosen, not the order's marketplace account held in the
// source. The source just supplies the carrier the buyer requires.
Task<Result<OrderShipmentOptionDetails>> shipx_details(const OrderShippingSource& source, std::int64_t account_id,
                                                       const ShipxClientFactory& clients) {
  auto client = clients(account_id);
  if (!client) co_return fail(std::move(client.error()));
  auto groups = co_await load_shipx_send_parcel_options(*client);
  if (!groups) co_return fail(std::move(groups.error()));
  const auto [to, wanted] = shipx_wanted(source.required_shipment_carrier);
  std::optional<SendParcelServiceOption> chosen;
  // Takes the first service with the wanted id and offers no substitute: if the buyer needs the
  // locker service and the account has just the courier one, the result is a failure.
  for (const auto& group : *groups)
    for (const auto& service : group.services)
      if (service.id == wanted && !chosen) chosen = service;
  if (!chosen) co_return fail(err::code_error(err::shipment_not_offered));
  // The organization is read once more right before the form is given.
  auto form = co_await load_shipx_send_parcel_form(*client, wanted);
  if (!form) co_return fail(std::move(form.error()));
  OrderShipmentOptionDetails details;
  // The route is set here and starts at the door even though the locker form also allows a point.
  // From the form just the parcels, extras and texts are taken over.
  details.route = {ShipmentEndpoint::Door, to};
  details.services = {std::move(*chosen)};
  details.parcels = std::move(form->parcels);
  details.extras = std::move(form->extras);
  details.texts = form->texts;
  co_return details;
}

// What the chosen method offers for the order.
Task<Result<OrderShipmentOptionDetails>> method_details(ShipmentMethodChoice method, const OrderShippingSource& source,
                                                        db::orders::DefaultParcel preset, const ShipmentClients& clients) {
  if (const auto* marketplace = std::get_if<MarketplaceMethod>(&method)) {
    if (marketplace->platform == MarketplacePlatform::Allegro) co_return co_await allegro_details(source, clients.allegro);
    if (marketplace->platform == MarketplacePlatform::Erli) co_return co_await erli_details(source, preset, clients.erli);
  } else {
    // std::get relies on the variant holding one of two kinds; a third kind would throw here
    // unless it is handled before.
    const auto& courier = std::get<CourierMethod>(method);
    if (courier.integration == CourierIntegration::Inpost)
      co_return co_await shipx_details(source, courier.account_id, clients.shipx);
  }
  // Reached by a marketplace other than Allegro and Erli and by a courier integration other than
  // InPost.
  co_return fail(err::code_error(err::not_available));
}

}  // namespace

// Options carry integer ids, while Erli names its methods by text, so the number is derived from
// the text. Code that later matches a chosen option has to derive it the same way.
std::int64_t shipping_service_id(std::string_view text) {
  return static_cast<std::int64_t>(erli::option_id_from_key(text));
}

// Marketplace and courier methods share one id, the account id. With source account 3, method 3
// means the marketplace's own shipping, and method 8 is looked up among the courier accounts. An
// id found nowhere is a mismatch, while a matching account with an unrecognised platform is not
// available.
Result<ShipmentMethodChoice> resolve_shipment_method(const OrderShippingSource& source,
                                                     const std::vector<db::orders::CourierIntegrationAccount>& couriers,
                                                     std::int64_t method_id) {
  // Tested before the couriers, so the order's own account means the marketplace even if the same
  // id were in the courier list.
  if (method_id == source.account_id) {
    auto platform = parse_marketplace_platform(source.platform);
    if (!platform) return fail(err::code_error(err::not_available));
    return ShipmentMethodChoice(MarketplaceMethod{*platform});
  }
  for (const auto& account : couriers) {
    if (account.id != method_id) continue;
    auto integration = parse_courier_integration(account.platform);
    if (!integration) return fail(err::code_error(err::not_available));
    return ShipmentMethodChoice(CourierMethod{*integration, account.id});
  }
  return fail(err::code_error(err::shipment_method_mismatch));
}

Result<OrderShipmentOptionDetails> build_allegro_shipment_option_details(const AllegroDeliveryProposalDto& proposal,
                                                                         const AllegroCheckoutForm& form) {
  // The option builder can refuse the proposal; its failure is passed on before any details are
  // filled.
  auto options = build_allegro_proposal_send_options(proposal, form);
  if (!options) return fail(std::move(options.error()));
  OrderShipmentOptionDetails details;
  // Both ends of the route follow the delivery kind, so a point delivery is also shown as sent
  // from a point.
  const auto end = allegro_proposal_point_delivery(proposal) ? ShipmentEndpoint::Point : ShipmentEndpoint::Door;
  details.route = {end, end};
  details.services = std::move(options->services);
  details.parcels = std::move(options->parcels);
  details.extras = std::move(options->extras);
  details.texts = options->texts;
  return details;
}

// Orders the methods so that the likeliest choice comes first: the buyer's group where the parcel
// fits, then that group where it does not, then other groups. Methods that do not fit are moved
// down, not removed.
Result<OrderShipmentOptionDetails> rank_erli_shipping_methods(const erli::ErliOrder& order,
                                                              const std::vector<erli::ErliListedShippingMethod>& methods,
                                                              const erli::ErliParcelSize& parcel) {
  const auto& delivery = order.delivery;
  const bool to_point = delivery.pickupPlace.has_value();
  // The group is the one the ordered method is listed under. If that method is not in the list,
  // its type id stands in as the group name.
  std::string group = delivery.typeId;
  for (const auto& method : methods)
    if (method.id == delivery.typeId) {
      group = method.groupId;
      break;
    }
  struct Ranked {
    // Points into the caller's method list, which must stay unchanged until the options are built
    // at the end.
    const erli::ErliListedShippingMethod* method;
    int rank;
    double weight_limit;
  };
  std::vector<Ranked> ranked;
  for (const auto& method : methods) {
    // Cash on delivery has to agree both ways: a prepaid order drops the methods with it, and a
    // cash order drops those without it. Unknown type ids are dropped too.
    if (method.cod != delivery.cod || !erli::is_known_erli_shipping_type_id(method.id)) continue;
    const auto limit = erli::effective_erli_parcel_limit(method, to_point);
    // A method without a limit counts as infinite, which puts it after the limited ones in an
    // ascending order and before them in a descending one.
    double weight_limit = std::numeric_limits<double>::infinity();
    if (limit) weight_limit = std::visit([](const auto& l) { return l.weight; }, *limit);
    const bool same = method.id == delivery.typeId || method.groupId == group;
    // Rank 0 is the buyer's group with a parcel that fits, rank 1 the same group without a fit,
    // and rank 2 any other group.
    const int rank = !same ? 2 : erli::erli_parcel_limit_fits(limit, parcel) ? 0 : 1;
    ranked.push_back({&method, rank, weight_limit});
  }
  // With limits of 10 and 25, fitting methods come as 10, 25, so the tightest sufficient one
  // leads. Those that do not fit come as 25, 10, nearest to sufficient first. Other groups are
  // kept together by group id and then ascend by limit. The method id settles ties, which keeps
  // the order the same from call to call.
  std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.rank == 2 && a.method->groupId != b.method->groupId) return a.method->groupId < b.method->groupId;
    if (a.weight_limit != b.weight_limit) return a.rank == 1 ? a.weight_limit > b.weight_limit : a.weight_limit < b.weight_limit;
    return a.method->id < b.method->id;
  });
  // Empty when no listed method has both a known type and the order's payment kind; a parcel that
  // is too large does not lead here.
  if (ranked.empty()) return fail(err::code_error(err::shipment_not_offered));
  OrderShipmentOptionDetails details;
  for (const auto& entry : ranked) {
    SendParcelServiceOption option;
    option.id = shipping_service_id(entry.method->id);
    option.name = erli::erli_shipping_method_label(*entry.method, to_point);
    option.description = FormText(FormTextKey{"courierOrder.serviceDescriptions.erliShipping", {}});
    details.services.push_back(std::move(option));
  }
  const auto end = to_point ? ShipmentEndpoint::Point : ShipmentEndpoint::Door;
  details.route = {end, end};
  details.parcels.input = ParcelInputDimensions{};
  details.parcels.types = {ShipmentParcelType::Parcel};
  details.parcels.maxCount = 1;
  // Point deliveries do not get the non-standard option.
  if (!to_point) details.parcels.options = {ShipmentParcelOption::NonStandard};
  details.texts = {std::nullopt, 100u, std::nullopt};
  return details;
}

Task<Result<OrderShipmentOptionDetails>> load_order_shipment_option_details(db::Db db, Runtime& runtime,
                                                                            std::int32_t owner, std::int64_t order_id,
                                                                            std::int64_t method_id,
                                                                            ShipmentClients clients) {
  auto input = co_await read_order_shipping_input(db, runtime, owner, order_id);
  if (!input) co_return fail(std::move(input.error()));
  // Resolved before the preset is read and before any marketplace or courier is asked, so a wrong
  // method id costs just the first read.
  auto method = resolve_shipment_method(input->source, input->couriers, method_id);
  if (!method) co_return fail(std::move(method.error()));
  auto preset_read = [db, owner]() -> Result<db::orders::DefaultParcel> {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return fail(std::move(conn.error()));
    return db::orders::read_default_parcel_preset(**conn, owner);
  };
  auto preset = co_await run_blocking(runtime.blocking(), std::move(preset_read));
  if (!preset) co_return fail(std::move(preset.error()));

  // The form of the method and the parcel the order suggests are asked for
  // at the same time; the estimate never fails, the form may.
  using namespace asio::experimental::awaitable_operators;
  // The source, the preset and the clients live in this coroutine's frame, which keeps the
  // references valid while both tasks below run.
  const auto& source = input->source;
  const MarketplaceClients marketplaces{clients.allegro, clients.erli, clients.inpost_merchant};
  // The operator waits for both tasks. A failed Result is an ordinary value and does not cancel
  // the other task; an exception would. So a failed form is reported once the estimate has
  // finished as well.
  auto both = co_await (method_details(*method, source, *preset, clients) && estimate_order_parcel(source, marketplaces));
  auto& [details, estimate] = both;
  if (!details) co_return fail(std::move(details.error()));
  // The estimate and the preset are given side by side, not merged, so a null measure in the
  // estimate stays visible as unknown next to the default.
  details->estimatedParcel = estimate;
  details->defaultParcel = {preset->weight, preset->length, preset->width, preset->height};
  co_return details;
}

}  // namespace vestrano::orders
