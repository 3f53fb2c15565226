#pragma once
// The Allegro calls of the orders, shipping and returns areas, and the small
// pure steps that belong to the Allegro side of those flows. Every call takes
// the account's client (api/client.hpp) and fails with an AllegroApiError:
// convert it with allegro_error_into_failure for a command.
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "platforms/allegro/api/decode.hpp"

#include "platforms/allegro/api/client.hpp"
#include "platforms/allegro/records/offers.hpp"
#include "platforms/allegro/records/product_offers.hpp"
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
// form they name (a 404 for one form skips it); a full page that leads back
// to a cursor already asked from fails it. Without: the id of the latest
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

// --- Product offers ---------------------------------------------------------

AllegroTask<AllegroSaleProductOfferResponseV1> get_allegro_product_offer(const AllegroApiClient& client,
                                                                        std::string offer_id);

// A create or change that Allegro had not finished within the follow-up's
// time limit; Allegro has accepted it, so the id names the offer.
struct AllegroProductOfferStillProcessing {
  std::string offer_id;
};
// The finished offer (with the reply's status), or the offer still being processed.
using AllegroProductOfferWriteResult =
    std::variant<AllegroDecoded<AllegroSaleProductOfferResponseV1>, AllegroProductOfferStillProcessing>;

inline constexpr std::chrono::seconds kAllegroOperationFollowLimit{60};

// POST /sale/product-offers alone: Allegro's first answer (the offer, or a
// 202 whose `Location` names the operation), not followed.
AllegroTask<AllegroDecoded<AllegroSaleProductOfferResponseV1>> send_allegro_product_offer_request(
    const AllegroApiClient& client, const AllegroSaleProductOfferRequestV1& body);
// POST /sale/product-offers, then the follow-up of a 202.
AllegroTask<AllegroProductOfferWriteResult> create_allegro_product_offer(const AllegroApiClient& client,
                                                                        const AllegroSaleProductOfferRequestV1& body);
// PATCH /sale/product-offers/{id}, then the follow-up of a 202.
AllegroTask<AllegroProductOfferWriteResult> update_allegro_product_offer(
    const AllegroApiClient& client, std::string offer_id, const AllegroSaleProductOfferPatchRequestV1& change);
// A reply other than 202 is the result. A 202 names its operation in
// `Location`; the operation is polled (at most once a second, as
// `Retry-After` asks) until it ends, then the offer is read; after 60 seconds
// the offer is still processing. A `Location` that does not name an
// operation of the configured Allegro API fails with "err_server_generic"
// and nothing more is sent.
AllegroTask<AllegroProductOfferWriteResult> follow_allegro_product_offer_operation(
    const AllegroApiClient& client, AllegroDecoded<AllegroSaleProductOfferResponseV1> reply);

struct AllegroOperationReference {
  std::string offer_id;
  std::string operation_id;
  friend bool operator==(const AllegroOperationReference&, const AllegroOperationReference&) = default;
};
// The operation a 202's `Location` names: it must resolve under `api_base_url`
// (same scheme, host and port; a bare path is taken under it) to the path
// /sale/product-offers/{id}/operations/{op}, where each id is one segment of
// letters, digits, "-" and "_" (percent-encoded forms decoded first).
std::optional<AllegroOperationReference> parse_allegro_operation_location(const http::Headers& headers,
                                                                         std::string_view api_base_url);
// The pause before the next poll: `Retry-After` in whole seconds (1 when
// absent, unreadable or 0), or nothing when it does not end before `remaining`.
std::optional<std::chrono::seconds> allegro_operation_poll_delay(const http::Headers& headers,
                                                                 std::chrono::steady_clock::duration remaining);

// --- Categories and catalogue -----------------------------------------------

// One level of the category tree: the top level, or the children of `parent_id`.
AllegroTask<std::vector<AllegroCategoryDto>> fetch_allegro_categories(const AllegroApiClient& client,
                                                                     std::optional<std::string> parent_id);
AllegroTask<std::vector<AllegroCategoryParameter>> get_allegro_category_parameters(const AllegroApiClient& client,
                                                                                  std::string category_id);
AllegroTask<AllegroSaleProductDto> get_allegro_product(const AllegroApiClient& client, std::string product_id);
// GET /sale/products with the caller's query pairs (phrase, category, page id ...).
AllegroTask<AllegroGetSaleProductsResponse> search_allegro_products(const AllegroApiClient& client, QueryPairs query);
AllegroTask<AllegroProductChangeProposalDto> post_allegro_product_change_proposal(
    const AllegroApiClient& client, std::string product_id, const AllegroProductChangeProposalRequest& proposal);
AllegroTask<AllegroProductChangeProposalDto> get_allegro_product_change_proposal(const AllegroApiClient& client,
                                                                                std::string proposal_id);

// --- Offer editor choices ---------------------------------------------------

AllegroTask<AllegroGetListOfShippingRatestUsingGet200Response> get_allegro_shipping_rates(
    const AllegroApiClient& client);
AllegroTask<AllegroReturnPoliciesListReturnPolicyV1> get_allegro_return_policies(const AllegroApiClient& client);
AllegroTask<AllegroImpliedWarrantiesListImpliedWarrantyBasic> get_allegro_implied_warranties(
    const AllegroApiClient& client);
AllegroTask<AllegroWarrantiesListWarrantyBasic> get_allegro_warranties(const AllegroApiClient& client);
AllegroTask<AllegroResponsibleProducersGet200Response> get_allegro_responsible_producers(
    const AllegroApiClient& client);
AllegroTask<AllegroResponsiblePersonsGet200Response> get_allegro_responsible_persons(const AllegroApiClient& client);
AllegroTask<AllegroCategoryTaxSettings> get_allegro_tax_settings(const AllegroApiClient& client, QueryPairs query);

// The tax settings were not asked for: the offer has no category.
struct AllegroTaxSettingsNotRequested {};

// The seller's own settings the offer editor offers as choices; each list
// carries its own failure, and the load as a whole never fails.
struct AllegroOfferEditorData {
  AllegroResult<std::vector<AllegroGetListOfShippingRatestUsingGet200ResponseShippingRatesInner>> shipping_rates;
  AllegroResult<std::vector<AllegroReturnPolicyResponseV1>> return_policies;
  AllegroResult<std::vector<AllegroImpliedWarrantyBasic>> implied_warranties;
  AllegroResult<std::vector<AllegroWarrantyBasic>> warranties;
  AllegroResult<std::vector<AllegroResponsibleProducerResponse>> responsible_producers;
  AllegroResult<std::vector<AllegroResponsiblePersonResponse>> responsible_persons;
  std::variant<AllegroTaxSettingsNotRequested, AllegroResult<AllegroCategoryTaxSettings>> tax_settings;
};

// The seven lists asked for at the same time (the tax settings only with a category).
boost::asio::awaitable<AllegroOfferEditorData> load_allegro_offer_editor_data(
    const AllegroApiClient& client, std::optional<std::string> category_id);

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
// The command status polls answer with the reply's headers: the pause before
// the next poll is the reply's Retry-After (allegro_operation_poll_delay).
AllegroTask<AllegroDecoded<AllegroCreateShipmentCommandStatusDto>> get_allegro_shipment_create_command_status(
    const AllegroApiClient& client, std::string command_id);
AllegroTask<AllegroShipmentCancelCommandDto> post_allegro_shipment_cancel_command(
    const AllegroApiClient& client, const AllegroShipmentCancelCommandDto& command);
AllegroTask<AllegroDecoded<AllegroCancelShipmentCommandStatusDto>> get_allegro_shipment_cancel_command_status(
    const AllegroApiClient& client, std::string command_id);
AllegroTask<AllegroShipmentDto> get_allegro_shipment(const AllegroApiClient& client, std::string shipment_id);
// The label file of the shipments, as raw bytes (a 204 gives no bytes).
AllegroTask<std::string> download_allegro_shipment_labels(const AllegroApiClient& client,
                                                          const AllegroLabelRequestDto& request);

AllegroTask<std::vector<AllegroPickupProposalsResponseDto>> get_allegro_pickup_proposals(
    const AllegroApiClient& client, const AllegroPickupProposalsRequestDto& request);
AllegroTask<AllegroPickupCreateCommandDto> post_allegro_pickup_create_command(
    const AllegroApiClient& client, const AllegroPickupCreateCommandDto& command);
AllegroTask<AllegroDecoded<AllegroCreatePickupCommandStatusDto>> get_allegro_pickup_create_command_status(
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
inline constexpr std::size_t kAllegroCustomerReturnsPageLimit = 1000;
// Every page of the customer returns listed by `filters` ("limit" and
// "offset" first, then the filters), in listing order, up to the first page
// shorter than the limit. A page that lists a return of the listing again
// ends the paging there, that page kept: a peer that answers every offset
// with the same full page would be asked for ever, and the caller refuses
// the listing by its repeat.
AllegroTask<std::vector<AllegroCustomerReturn>> list_all_allegro_customer_returns(const AllegroApiClient& client,
                                                                                 const QueryPairs& filters);
AllegroTask<AllegroCustomerReturn> reject_allegro_customer_return_refund(
    const AllegroApiClient& client, std::string id, const AllegroCustomerReturnRefundRejectionRequest& request);
AllegroTask<AllegroRefundDetails> post_allegro_refund(const AllegroApiClient& client,
                                                     const AllegroInitializeRefund& request);
AllegroTask<AllegroGetRefundedPayments200Response> list_allegro_refunds(const AllegroApiClient& client,
                                                                       QueryPairs query);
std::string_view allegro_refund_reason_text(AllegroInitializeRefundReason reason);

}  // namespace vestrano::platforms
