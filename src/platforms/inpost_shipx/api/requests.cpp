#include "platforms/inpost_shipx/api/requests.hpp"

#include "core/error_codes.hpp"

namespace vestrano::inpost_shipx {
namespace asio = boost::asio;

namespace {

template <class R>
asio::awaitable<ShipxResult<R>> request_value(const ShipxClient& client, ShipxRequest request) {
  const auto path = request.path;
  auto reply = co_await send_shipx_request(client, std::move(request));
  if (!reply) co_return std::unexpected(std::move(reply.error()));
  auto typed = parse_shipx_success_json<R>(path, *reply);
  if (!typed) co_return std::unexpected(std::move(typed.error()));
  co_return std::move(typed->value);
}

ShipxRequest make_request(std::string method, std::vector<std::string> path,
                          std::optional<platforms::QueryPairs> query = std::nullopt) {
  ShipxRequest request;
  request.method = std::move(method);
  request.path = std::move(path);
  request.query = std::move(query);
  return request;
}

std::string id_text(std::int64_t id) { return std::to_string(id); }

}  // namespace

asio::awaitable<ShipxResult<InpostShipxV1Organization>> get_shipx_account_organization(const ShipxClient& client) {
  auto request = make_request("GET", {"v1", "organizations"}, platforms::QueryPairs{{"per_page", "100"}});
  auto page = co_await request_value<InpostShipxV1ListOrganizationsResponse>(client, std::move(request));
  if (!page) co_return std::unexpected(std::move(page.error()));
  auto& items = *page->items;
  if (items.size() != 1 || (page->count && *page->count != 1))
    co_return std::unexpected(ShipxError::message(std::string(err::shipx_organization)));
  co_return std::move(items.front());
}

asio::awaitable<ShipxResult<ShipxTyped<InpostShipxV1GetShipmentResponse>>> fetch_shipx_shipment(
    const ShipxClient& client, std::string shipment_id) {
  auto request = make_request("GET", {"v1", "shipments", std::move(shipment_id)});
  const auto path = request.path;
  auto reply = co_await send_shipx_request(client, std::move(request));
  if (!reply) co_return std::unexpected(std::move(reply.error()));
  co_return parse_shipx_success_json<InpostShipxV1GetShipmentResponse>(path, *reply);
}

asio::awaitable<ShipxResult<InpostShipxV1ListServicesResponse>> fetch_shipx_services(const ShipxClient& client) {
  auto request = make_request("GET", {"v1", "services"});
  co_return co_await request_value<InpostShipxV1ListServicesResponse>(client, std::move(request));
}

asio::awaitable<ShipxResult<InpostShipxV1CreateShipmentResponse>> create_shipx_shipment(
    const ShipxClient& client, std::int64_t organization_id, const InpostShipxV1CreateShipmentRequest& body) {
  auto request = make_request("POST", {"v1", "organizations", id_text(organization_id), "shipments"});
  request.body = json::write_text(body);
  co_return co_await request_value<InpostShipxV1CreateShipmentResponse>(client, std::move(request));
}

asio::awaitable<ShipxResult<InpostShipxV1ListShipmentsResponse>> fetch_shipx_shipments_page(
    const ShipxClient& client, std::int64_t organization_id, std::int64_t page, std::string created_since) {
  auto request = make_request("GET", {"v1", "organizations", id_text(organization_id), "shipments"});
  request.query = platforms::QueryPairs{{"page", std::to_string(page)},
                                        {"per_page", "100"},
                                        {"created_at_gteq", std::move(created_since)},
                                        {"sort_by", "created_at"},
                                        {"sort_order", "desc"}};
  co_return co_await request_value<InpostShipxV1ListShipmentsResponse>(client, std::move(request));
}

bool first_shipx_listing(platforms::PageWalk& walk, const InpostShipxV1GetShipmentResponse& shipment) {
  if (!shipment.id) {
    walk.unkeyed();
    return true;
  }
  return walk.first_time(std::to_string(*shipment.id));
}

asio::awaitable<ShipxResult<ShipxResponse>> fetch_shipx_labels(const ShipxClient& client, std::int64_t organization_id,
                                                               const InpostShipxV1LabelsRequest& body) {
  auto request = make_request("POST", {"v1", "organizations", id_text(organization_id), "shipments", "labels"});
  request.accept = "*/*";
  request.body = json::write_text(body);
  co_return co_await send_shipx_request(client, std::move(request));
}

asio::awaitable<ShipxResult<InpostShipxV1TrackingResponse>> fetch_shipx_tracking(const ShipxClient& client,
                                                                                 std::string tracking_number) {
  auto request = make_request("GET", {"v1", "tracking", std::move(tracking_number)});
  co_return co_await request_value<InpostShipxV1TrackingResponse>(client, std::move(request));
}

asio::awaitable<ShipxResult<InpostShipxV1DispatchOrderResponse>> create_shipx_dispatch_order(
    const ShipxClient& client, std::int64_t organization_id, const InpostShipxV1DispatchOrderRequest& body) {
  auto request = make_request("POST", {"v1", "organizations", id_text(organization_id), "dispatch_orders"});
  request.body = json::write_text(body);
  co_return co_await request_value<InpostShipxV1DispatchOrderResponse>(client, std::move(request));
}

asio::awaitable<ShipxResult<InpostShipxV1DispatchOrderResponse>> fetch_shipx_dispatch_order(
    const ShipxClient& client, std::int64_t dispatch_order_id) {
  auto request = make_request("GET", {"v1", "dispatch_orders", id_text(dispatch_order_id)});
  co_return co_await request_value<InpostShipxV1DispatchOrderResponse>(client, std::move(request));
}

asio::awaitable<ShipxResult<void>> delete_shipx_shipment(const ShipxClient& client, std::string shipment_id) {
  auto request = make_request("DELETE", {"v1", "shipments", std::move(shipment_id)});
  request.side_effects = true;
  auto reply = co_await send_shipx_request(client, std::move(request));
  if (!reply) co_return std::unexpected(std::move(reply.error()));
  co_return ShipxResult<void>{};
}

asio::awaitable<ShipxResult<InpostShipxV1ListPointsResponse>> search_shipx_points(const ShipxClient& client,
                                                                                  platforms::QueryPairs query) {
  auto request = make_request("GET", {"v1", "points"}, std::move(query));
  co_return co_await request_value<InpostShipxV1ListPointsResponse>(derive_shipx_points_client(client),
                                                                    std::move(request));
}

bool shipx_shipment_pending(const InpostShipxV1GetShipmentResponse& shipment) {
  if (shipment.tracking_number && !shipment.tracking_number->empty()) return false;
  if (!shipment.status) return false;
  const auto& s = *shipment.status;
  return s == "created" || s == "confirmed" || s == "offer_selected" || s == "offers_prepared";
}

asio::awaitable<ShipxResult<InpostShipxV1GetShipmentResponse>> wait_for_shipx_tracking_number(
    const ShipxClient& client, std::string shipment_id, std::chrono::milliseconds pause) {
  auto& clock = client.clock ? *client.clock : http::system_policy_clock();
  std::optional<InpostShipxV1GetShipmentResponse> last;
  for (int read = 0; read < kShipxTrackingReads; ++read) {
    if (read > 0) co_await clock.sleep_until(clock.now() + pause);
    auto shipment = co_await fetch_shipx_shipment(client, shipment_id);
    if (!shipment) co_return std::unexpected(std::move(shipment.error()));
    last = std::move(shipment->value);
    if (!shipx_shipment_pending(*last)) break;
  }
  co_return std::move(*last);
}

}  // namespace vestrano::inpost_shipx
