// Allegro orders: the orders fetch of the synchronisation, one checkout form,
// its waybills and its fulfilment status.
#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "platforms/allegro/api/calls.hpp"
#include "platforms/common/page_walk.hpp"
#include "db/helpers/delivery_fit.hpp"
#include "core/unicode_text.hpp"

namespace vestrano::platforms {
namespace asio = boost::asio;

const std::vector<AllegroOrderEventType> kAllegroOrderEventTypes = {
    AllegroOrderEventType::Bought,         AllegroOrderEventType::FilledIn,
    AllegroOrderEventType::ReadyForProcessing, AllegroOrderEventType::BuyerCancelled,
    AllegroOrderEventType::FulfillmentStatusChanged, AllegroOrderEventType::BuyerModified,
    AllegroOrderEventType::AutoCancelled};

AllegroTask<AllegroOrderEventStats> get_allegro_order_event_stats(const AllegroApiClient& client) {
  co_return co_await calls::get<AllegroOrderEventStats>(client, std::string("/order/event-stats"));
}

AllegroTask<AllegroOrderEventsList> get_allegro_order_events(const AllegroApiClient& client, std::string from) {
  QueryPairs query{{"from", std::move(from)}, {"limit", std::to_string(kAllegroOrderEventsPageLimit)}};
  for (auto type : kAllegroOrderEventTypes) query.emplace_back("type", std::string(json::enum_text(type)));
  co_return co_await calls::get<AllegroOrderEventsList>(client, std::string("/order/events"), kAllegroPublicMediaType,
                                                        std::move(query));
}

AllegroTask<AllegroCheckoutForms> list_allegro_checkout_forms(const AllegroApiClient& client, std::string since,
                                                             std::uint64_t offset) {
  QueryPairs query{{"lineItems.boughtAt.gte", std::move(since)},
                   {"limit", std::to_string(kAllegroCheckoutFormsPageLimit)},
                   {"offset", std::to_string(offset)}};
  co_return co_await calls::get<AllegroCheckoutForms>(client, std::string("/order/checkout-forms"),
                                                      kAllegroPublicMediaType, std::move(query));
}

AllegroTask<AllegroCheckoutForm> get_allegro_checkout_form(const AllegroApiClient& client, std::string id) {
  auto path = allegro_path("/order/checkout-forms/", {id});
  co_return co_await calls::get<AllegroCheckoutForm>(client, std::move(path));
}

AllegroTask<AllegroCheckoutFormOrderWaybillResponse> get_allegro_order_shipments(const AllegroApiClient& client,
                                                                                std::string id) {
  auto path = allegro_path("/order/checkout-forms/", {id}, "/shipments");
  co_return co_await calls::get<AllegroCheckoutFormOrderWaybillResponse>(client, std::move(path));
}

AllegroTask<AllegroCheckoutFormAddWaybillCreated> add_allegro_order_waybill(
    const AllegroApiClient& client, std::string id, const AllegroCheckoutFormAddWaybillRequest& request) {
  auto path = allegro_path("/order/checkout-forms/", {id}, "/shipments");
  co_return co_await calls::send<AllegroCheckoutFormAddWaybillCreated>(client, "POST", std::move(path), request);
}

AllegroTask<void> update_allegro_order_fulfillment(const AllegroApiClient& client, std::string id,
                                                   AllegroCheckoutFormFulfillmentStatus status) {
  auto path = allegro_path("/order/checkout-forms/", {id}, "/fulfillment");
  if (!path) co_return std::unexpected(AllegroApiError(std::move(path.error())));
  AllegroCheckoutFormFulfillment body;
  body.status.emplace(status);
  auto encoded = encode_allegro_request_body(*path, body);
  if (!encoded) co_return std::unexpected(AllegroApiError(std::move(encoded.error())));
  AllegroRequest request;
  request.method = "PUT";
  request.path = *path;
  request.body = AllegroJsonBody{std::move(*encoded)};
  const std::string url = allegro_request_url(client, *path);
  auto reply = co_await send_allegro_request_checked(client, std::move(request));
  if (!reply) co_return std::unexpected(std::move(reply.error()));
  auto unit = decode_allegro_unit_response({"PUT", *path, url, reply->status, reply->body});
  if (!unit) co_return std::unexpected(AllegroApiError(std::move(unit.error())));
  co_return AllegroResult<void>{};
}

asio::awaitable<std::expected<AllegroOrdersFetch, AllegroOrdersFetchError>> fetch_allegro_orders(
    const AllegroApiClient& client, std::string since, std::optional<std::string> cursor) {
  using Failure = std::unexpected<AllegroOrdersFetchError>;
  AllegroOrdersFetch result;

  if (!cursor) {
    auto stats = co_await get_allegro_order_event_stats(client);
    if (!stats) co_return Failure({std::move(stats.error()), false});
    if (stats->latestEvent) result.next_cursor = stats->latestEvent->id;
    std::uint64_t offset = 0;
    // Each form once: a form listed again (the list shifted while it was
    // read) is not counted twice, and a full page of forms read before
    // ends the fetch.
    PageWalk walk;
    for (;;) {
      auto page = co_await list_allegro_checkout_forms(client, since, offset);
      if (!page) co_return Failure({std::move(page.error()), false});
      walk.begin_page();
      const std::size_t received = page->checkoutForms.size();
      offset += received;
      for (auto& form : page->checkoutForms)
        if (walk.first_time(form.id.to_string())) result.checkout_forms.push_back(std::move(form));
      if (received < kAllegroCheckoutFormsPageLimit) break;
      if (static_cast<double>(offset) >= page->totalCount) break;
      if (walk.page_repeats()) {
        allegro_log(repeated_page_text("/order/checkout-forms", walk.pages()));
        co_return Failure({AllegroApiError(err::code_error(err::server_generic)), false});
      }
    }
    co_return result;
  }

  std::string running = *cursor;
  std::vector<std::string> ids;
  // The cursors asked from: a full page that leads back to one of them (the
  // same page again, or pages in a circle) would be asked for ever.
  std::set<std::string> asked;
  for (;;) {
    asked.insert(running);
    auto page = co_await get_allegro_order_events(client, running);
    if (!page) co_return Failure({std::move(page.error()), true});
    for (const auto& event : page->events) {
      const auto& form = event.order.checkoutForm;
      if (form && std::find(ids.begin(), ids.end(), form->id) == ids.end()) ids.push_back(form->id);
    }
    if (!page->events.empty()) running = page->events.back().id;
    if (page->events.size() < kAllegroOrderEventsPageLimit) break;
    if (asked.contains(running)) {
      allegro_log(fmt::format("/order/events: pełna strona zdarzeń wraca do kursora {} — nie czytano dalej", running));
      co_return Failure({AllegroApiError(err::code_error(err::server_generic)), true});
    }
  }
  result.checkout_forms.reserve(ids.size());
  for (const auto& id : ids) {
    auto form = co_await get_allegro_checkout_form(client, id);
    if (form) {
      result.checkout_forms.push_back(std::move(*form));
      continue;
    }
    if (form.error().is_http_status(404)) {
      allegro_log(fmt::format("zamówienie {} ze zdarzeń nie istnieje (404) — pominięte", id));
      continue;
    }
    co_return Failure({std::move(form.error()), false});
  }
  result.next_cursor = std::move(running);
  co_return result;
}

std::optional<OrderShipmentTracking> tracking_from_allegro_order_shipment(
    const AllegroCheckoutFormAddWaybillCreated& shipment, std::string_view fallback_carrier_name) {
  if (!shipment.waybill) return std::nullopt;
  std::string waybill = trim_unicode(*shipment.waybill);
  if (waybill.empty()) return std::nullopt;
  const std::string id = shipment.carrierId.value_or("");
  const std::string name = shipment.carrierName.value_or("");
  const bool allegro_shipment =
      id.size() == 7 && std::equal(id.begin(), id.end(), "allegro", [](char a, char b) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(a))) == b;
      });
  const bool blank_id = trim_unicode(id).empty();
  const std::string_view third = allegro_shipment || blank_id ? fallback_carrier_name : std::string_view();

  OrderShipmentTracking out;
  out.waybill = std::move(waybill);
  out.carrier_code = std::string(db::carrier_code_from_names(id, name, third));
  for (std::string_view candidate : {allegro_shipment ? fallback_carrier_name : std::string_view(),
                                     std::string_view(name), std::string_view(id)}) {
    std::string trimmed = trim_unicode(candidate);
    if (!trimmed.empty()) {
      out.carrier_name = std::move(trimmed);
      return out;
    }
  }
  out.carrier_name = "Allegro";
  return out;
}

}  // namespace vestrano::platforms
