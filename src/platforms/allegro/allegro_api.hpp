#pragma once
// The Allegro calls of the orders, shipping and returns areas, and the small
// pure steps that belong to the Allegro side of those flows. Every call takes
// the account's client (api/client.hpp) and fails with an AllegroApiError:
// convert it with allegro_error_into_failure for a command.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "platforms/allegro/api/client.hpp"
#include "platforms/allegro/records/offers.hpp"
#include "platforms/allegro/records/orders.hpp"
#include "platforms/allegro/records/returns.hpp"
#include "platforms/allegro/records/shipments.hpp"

namespace vestrano::platforms {

template <class T>
using AllegroTask = boost::asio::awaitable<AllegroResult<T>>;

// --- Orders fetch -----------------------------------------------------------

inline constexpr std::size_t kAllegroOrderEventsPageLimit = 1000;
inline constexpr std::size_t kAllegroCheckoutFormsPageLimit = 100;
// The order event types asked for, in this order.
extern const std::vector<AllegroOrderEventType> kAllegroOrderEventTypes;

struct AllegroOrdersFetch {
  std::vector<AllegroCheckoutForm> checkout_forms;
  std::optional<std::string> next_cursor;  // the id of the last order event read
};

struct AllegroOrdersFetchError {
  AllegroApiError error;
  bool events_failed = false;  // the failing request was a page of events
};

// With a cursor (even an empty one): the events after it, then every checkout
// form they name (a 404 for one form skips it). Without: the id of the latest
// event as the future cursor, then every checkout form bought since `since`.
// Nothing partial is ever returned.
boost::asio::awaitable<std::expected<AllegroOrdersFetch, AllegroOrdersFetchError>> fetch_allegro_orders(
    const AllegroApiClient& client, std::string since, std::optional<std::string> cursor);

AllegroTask<AllegroOrderEventStats> get_allegro_order_event_stats(const AllegroApiClient& client);
AllegroTask<AllegroOrderEventsList> get_allegro_order_events(const AllegroApiClient& client, std::string from);
AllegroTask<AllegroCheckoutForms> list_allegro_checkout_forms(const AllegroApiClient& client, std::string since,
                                                             std::uint64_t offset);

// --- Offer listing ----------------------------------------------------------

inline constexpr std::size_t kAllegroOffersPageLimit = 1000;
inline constexpr std::size_t kAllegroOfferIdsPerRequest = 100;

// Every page of /sale/offers for the filter pairs (sent first, in order, then
// "limit" and "offset"), appended to `rows`; a row whose id is already in
// `seen` is dropped. Ends on a short page, or once the offset reaches a
// non-negative `totalCount`. On failure the rows of earlier pages stay.
AllegroTask<void> list_allegro_offers(const AllegroApiClient& client, const QueryPairs& filters,
                                      std::set<std::string>& seen, std::vector<AllegroOfferListingDto>& rows);
// The offers with these ids, 100 ids per listing walk, one walk after another;
// each offer once. Nothing partial on failure; no request for no ids.
AllegroTask<std::vector<AllegroOfferListingDto>> fetch_allegro_offers_by_ids(const AllegroApiClient& client,
                                                                            const std::vector<std::string>& ids);

// --- One order --------------------------------------------------------------

AllegroTask<AllegroCheckoutForm> get_allegro_checkout_form(const AllegroApiClient& client, std::string id);
AllegroTask<AllegroCheckoutFormOrderWaybillResponse> get_allegro_order_shipments(const AllegroApiClient& client,
                                                                                std::string id);
AllegroTask<AllegroCheckoutFormAddWaybillCreated> add_allegro_order_waybill(
    const AllegroApiClient& client, std::string id, const AllegroCheckoutFormAddWaybillRequest& request);
// PUT of the fulfilment status; succeeds on a 204, an empty body or null.
AllegroTask<void> update_allegro_order_fulfillment(const AllegroApiClient& client, std::string id,
                                                   AllegroCheckoutFormFulfillmentStatus status);

// One waybill of an order as a tracking entry.
struct OrderShipmentTracking {
  std::string waybill;
  std::string carrier_code;
  std::string carrier_name;
  friend bool operator==(const OrderShipmentTracking&, const OrderShipmentTracking&) = default;
};
std::optional<OrderShipmentTracking> tracking_from_allegro_order_shipment(
    const AllegroCheckoutFormAddWaybillCreated& shipment, std::string_view fallback_carrier_name);

// --- Shipment management ----------------------------------------------------

AllegroTask<AllegroDeliveryProposalDto> get_allegro_delivery_proposals(const AllegroApiClient& client,
                                                                      std::string checkout_form_id);
AllegroTask<AllegroShipmentCreateCommandDto> post_allegro_shipment_create_command(
    const AllegroApiClient& client, const AllegroShipmentCreateCommandDto& command);
AllegroTask<AllegroCreateShipmentCommandStatusDto> get_allegro_shipment_create_command_status(
    const AllegroApiClient& client, std::string command_id);
AllegroTask<AllegroShipmentCancelCommandDto> post_allegro_shipment_cancel_command(
    const AllegroApiClient& client, const AllegroShipmentCancelCommandDto& command);
AllegroTask<AllegroCancelShipmentCommandStatusDto> get_allegro_shipment_cancel_command_status(
    const AllegroApiClient& client, std::string command_id);
AllegroTask<AllegroShipmentDto> get_allegro_shipment(const AllegroApiClient& client, std::string shipment_id);
// The label file of the shipments, as raw bytes (a 204 gives no bytes).
AllegroTask<std::string> download_allegro_shipment_labels(const AllegroApiClient& client,
                                                          const AllegroLabelRequestDto& request);

AllegroTask<std::vector<AllegroPickupProposalsResponseDto>> get_allegro_pickup_proposals(
    const AllegroApiClient& client, const AllegroPickupProposalsRequestDto& request);
AllegroTask<AllegroPickupCreateCommandDto> post_allegro_pickup_create_command(
    const AllegroApiClient& client, const AllegroPickupCreateCommandDto& command);
AllegroTask<AllegroCreatePickupCommandStatusDto> get_allegro_pickup_create_command_status(
    const AllegroApiClient& client, std::string command_id);
AllegroTask<AllegroPickupDto> get_allegro_pickup(const AllegroApiClient& client, std::string pickup_id);

// Carrier tracking of parcels: one "waybill" query pair per waybill.
QueryPairs build_allegro_waybill_query(const std::vector<std::string>& waybills);
AllegroTask<AllegroCarrierParcelTrackingResponse> get_allegro_carrier_tracking(const AllegroApiClient& client,
                                                                              std::string carrier_id,
                                                                              const std::vector<std::string>& waybills);
std::optional<AllegroParcelTrackingStatusCode> match_allegro_tracking_status(std::string_view text);

// --- Pure steps of sending a parcel ----------------------------------------

// The phone in international form where it can be made so.
std::string normalize_phone_number(std::string_view phone, std::string_view country);
// Trimmed and upper-cased; "PL" when empty.
std::string normalize_allegro_country_code(std::string_view country);
// The carrier code ("inpost", "dhl", ...) that a text names, by the carrier keyword table.
std::optional<std::string_view> carrier_code_from_text(std::string_view text);
// The service id of the delivery method and credentials an order's proposal suggests.
std::optional<std::uint64_t> allegro_delivery_option_id(const AllegroDeliveryProposalDto& proposal,
                                                        const AllegroCheckoutForm& form);
// The failure text of a rejected create or cancel command.
std::string allegro_create_command_error_text(const std::vector<AllegroError400>& errors);
std::string allegro_cancel_command_error_text(const std::vector<AllegroError400>& errors);

// --- Returns and refunds ----------------------------------------------------

AllegroTask<AllegroCustomerReturn> get_allegro_customer_return(const AllegroApiClient& client, std::string id);
AllegroTask<AllegroCustomerReturnResponse> list_allegro_customer_returns(const AllegroApiClient& client,
                                                                        QueryPairs query);
AllegroTask<AllegroCustomerReturn> reject_allegro_customer_return_refund(
    const AllegroApiClient& client, std::string id, const AllegroCustomerReturnRefundRejectionRequest& request);
AllegroTask<AllegroRefundDetails> post_allegro_refund(const AllegroApiClient& client,
                                                     const AllegroInitializeRefund& request);
AllegroTask<AllegroGetRefundedPayments200Response> list_allegro_refunds(const AllegroApiClient& client,
                                                                       QueryPairs query);
std::string_view allegro_refund_reason_text(AllegroInitializeRefundReason reason);

}  // namespace vestrano::platforms
