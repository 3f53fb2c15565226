#pragma once
// The ShipX requests of the shipping work, each one call of the client.
#include <chrono>
#include <cstdint>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "platforms/common/page_walk.hpp"
#include "platforms/inpost_shipx/api/client.hpp"
#include "platforms/inpost_shipx/records.hpp"

namespace vestrano::inpost_shipx {

// The account's one organization (the first page of 100 must hold exactly one),
// else "err_shipx_organization".
boost::asio::awaitable<ShipxResult<InpostShipxV1Organization>> get_shipx_account_organization(const ShipxClient& client);
boost::asio::awaitable<ShipxResult<ShipxTyped<InpostShipxV1GetShipmentResponse>>> fetch_shipx_shipment(
    const ShipxClient& client, std::string shipment_id);
boost::asio::awaitable<ShipxResult<InpostShipxV1ListServicesResponse>> fetch_shipx_services(const ShipxClient& client);
boost::asio::awaitable<ShipxResult<InpostShipxV1CreateShipmentResponse>> create_shipx_shipment(
    const ShipxClient& client, std::int64_t organization_id, const InpostShipxV1CreateShipmentRequest& request);
// One page of the organization's shipments created at or after `created_since` (text as ShipX takes it).
boost::asio::awaitable<ShipxResult<InpostShipxV1ListShipmentsResponse>> fetch_shipx_shipments_page(
    const ShipxClient& client, std::int64_t organization_id, std::int64_t page, std::string created_since);
// Whether a shipment of those pages is listed for the first time on `walk`,
// told by its id; one without an id counts as new.
bool first_shipx_listing(platforms::PageWalk& walk, const InpostShipxV1GetShipmentResponse& shipment);
// The label file of the shipments: the reply's bytes as they came.
boost::asio::awaitable<ShipxResult<ShipxResponse>> fetch_shipx_labels(const ShipxClient& client,
                                                                      std::int64_t organization_id,
                                                                      const InpostShipxV1LabelsRequest& request);
boost::asio::awaitable<ShipxResult<InpostShipxV1TrackingResponse>> fetch_shipx_tracking(const ShipxClient& client,
                                                                                        std::string tracking_number);
boost::asio::awaitable<ShipxResult<InpostShipxV1DispatchOrderResponse>> create_shipx_dispatch_order(
    const ShipxClient& client, std::int64_t organization_id, const InpostShipxV1DispatchOrderRequest& request);
// One dispatch order as ShipX keeps it, with its status ("new", "sent",
// "accepted", "done", "rejected", "canceled").
boost::asio::awaitable<ShipxResult<InpostShipxV1DispatchOrderResponse>> fetch_shipx_dispatch_order(
    const ShipxClient& client, std::int64_t dispatch_order_id);
boost::asio::awaitable<ShipxResult<void>> delete_shipx_shipment(const ShipxClient& client, std::string shipment_id);
// One page of pick-up points from the points host; the query as the caller builds it.
boost::asio::awaitable<ShipxResult<InpostShipxV1ListPointsResponse>> search_shipx_points(const ShipxClient& client,
                                                                                         platforms::QueryPairs query);

inline constexpr int kShipxTrackingReads = 30;
// Whether a shipment still waits for its tracking number.
bool shipx_shipment_pending(const InpostShipxV1GetShipmentResponse& shipment);
// Reads the shipment again, at most 30 times with `pause` between reads, while
// it has no tracking number and its status says it is still being prepared.
boost::asio::awaitable<ShipxResult<InpostShipxV1GetShipmentResponse>> wait_for_shipx_tracking_number(
    const ShipxClient& client, std::string shipment_id, std::chrono::milliseconds pause);

}  // namespace vestrano::inpost_shipx
