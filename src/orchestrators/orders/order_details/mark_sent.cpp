/*
 * Tells Allegro that an order was sent. The order's source and tracking numbers are read from the
 * database in one blocking job, then the shipments Allegro already holds are fetched, the missing
 * waybills are added one by one, and the fulfilment status is set last. A failed addition does not
 * stop the later steps; it is remembered and returned at the end. Orders without an external id
 * and Erli orders succeed without any request.
 */
#include "orchestrators/orders/order_details/mark_sent.hpp"

#include <set>

#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "core/runtime.hpp"
#include "db/hooks.hpp"
#include "db/jobs.hpp"
#include "platforms/allegro/allegro_api.hpp"
#include "core/platform_names.hpp"
#include "core/unicode_text.hpp"

namespace vestrano::orders {

namespace {

using namespace platforms;

struct CarrierChoice {
  std::string_view code;
  std::string_view carrier_id;
  std::string_view carrier_name;  // only with "OTHER"
};

// The last column stays empty for carriers with their own id, because the request takes a name
// only when the id is "OTHER".
constexpr CarrierChoice kCarriers[] = {
    {"dpd", "DPD", ""},          {"dhl", "DHL", ""},       {"gls", "GLS", ""},
    {"ups", "UPS", ""},          {"fedex", "FEDEX", ""},   {"inpost", "INPOST", ""},
    {"poczta-polska", "POCZTA_POLSKA", ""},                {"orlen", "OTHER", "Orlen Paczka"},
    {"packeta", "OTHER", "Packeta"},
};

struct ShippingInput {
  db::orders::OrderShippingSource source;
  std::vector<db::orders::OrderTrackingNumber> numbers;
};

}  // namespace

// "dpd" gives the id "DPD" without a name, and "orlen" gives "OTHER" with "Orlen Paczka". An
// unknown code, including "DPD" in capitals, keeps the defaults: "OTHER" with the general name.
AllegroCheckoutFormAddWaybillRequest allegro_waybill_request(std::string_view carrier_code, std::string_view waybill) {
  AllegroCheckoutFormAddWaybillRequest request;
  request.waybill = trim_unicode(waybill);
  request.carrierId = "OTHER";
  std::string_view name = "Inny przewoźnik";
  for (const auto& choice : kCarriers) {
    if (choice.code != carrier_code) continue;
    request.carrierId = std::string(choice.carrier_id);
    name = choice.carrier_name;
    break;
  }
  if (request.carrierId == "OTHER") request.carrierName = std::string(name);
  return request;
}

// With "A1 " on Allegro and the local numbers "A1", "B2" and " B2", only "B2" is returned, with
// the carrier of its first row.
std::vector<WaybillToAdd> list_allegro_waybills_to_add(const std::vector<std::string>& on_allegro,
                                                       const std::vector<db::orders::OrderTrackingNumber>& local) {
  std::set<std::string> known;
  for (const auto& waybill : on_allegro) known.insert(trim_unicode(waybill));
  std::vector<WaybillToAdd> out;
  for (const auto& number : local) {
    std::string waybill = trim_unicode(number.tracking_number);
    // One set covers both cases: the insertion fails for a number Allegro holds and for one met
    // earlier in this loop.
    if (waybill.empty() || !known.insert(waybill).second) continue;
    out.push_back({std::move(waybill), number.carrier});
  }
  return out;
}

// The runtime is taken by reference and must outlive the task; the database handle and the factory
// are the coroutine's own copies.
Task<Status> mark_allegro_order_sent(db::Db db, Runtime& runtime, std::int32_t owner, std::int64_t order_id,
                                     AllegroClientFactory clients) {
  // Both reads on one pooled connection, given back before the first request.
  auto read = [db, owner, order_id]() -> Result<ShippingInput> {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return fail(std::move(conn.error()));
    auto source = db::orders::read_order_shipping_source(**conn, owner, order_id);
    if (!source) return fail(std::move(source.error()));
    auto numbers = db::orders::list_order_tracking_numbers(**conn, owner, order_id);
    if (!numbers) return fail(std::move(numbers.error()));
    return ShippingInput{std::move(*source), std::move(*numbers)};
  };
  // The database work runs on the blocking pool so that it does not hold up the coroutine's
  // thread.
  auto input = co_await run_blocking(runtime.blocking(), std::move(read));
  if (!input) co_return fail(std::move(input.error()));
  if (!input->source.external_order_id) co_return Status{};
  const std::string external = *input->source.external_order_id;

  auto platform = parse_marketplace_platform(input->source.platform);
  if (platform && *platform == MarketplacePlatform::Erli) co_return Status{};
  if (!platform || *platform != MarketplacePlatform::Allegro) co_return fail(err::code_error(err::not_available));

  // The client is made only once the order is known to be Allegro's, so other orders need no
  // Allegro account.
  auto client = clients(input->source.account_id);
  if (!client) co_return fail(std::move(client.error()));

  // Reading what Allegro holds first lets the step be repeated after a partial failure: numbers it
  // already lists are not added again.
  auto shipments = co_await get_allegro_order_shipments(*client, external);
  if (!shipments) co_return fail(allegro_error_into_failure(shipments.error()));
  std::vector<std::string> on_allegro;
  if (shipments->shipments)
    for (const auto& shipment : *shipments->shipments)
      if (shipment.waybill) on_allegro.push_back(*shipment.waybill);

  std::optional<AppError> first_failure;
  for (const auto& number : list_allegro_waybills_to_add(on_allegro, input->numbers)) {
    const auto request = allegro_waybill_request(number.carrier, number.waybill);
    auto added = co_await add_allegro_order_waybill(*client, external, request);
    if (added) continue;
    auto failure = allegro_error_into_failure(added.error());
    // Every failed addition is printed, as only the first one is returned. The printing comes
    // before the move below, which empties the failure.
    db::db_hooks().print_error_line(
        fmt::format("[allegro] numer {} do zamówienia {}: {}", number.waybill, external, failure.full_text()));
    if (!first_failure) first_failure = std::move(failure);
  }
  // Sent even when additions failed, so a rejected waybill does not keep the order from being
  // marked. A failure here is returned at once and hides any earlier one.
  auto fulfilled = co_await update_allegro_order_fulfillment(*client, external, AllegroFulfillmentStatus::Sent);
  if (!fulfilled) co_return fail(allegro_error_into_failure(fulfilled.error()));
  if (first_failure) co_return fail(std::move(*first_failure));
  co_return Status{};
}

}  // namespace vestrano::orders
