// Allegro shipment management: delivery proposals, shipment create and cancel
// commands with their status polls, shipments, labels, courier pickups and
// carrier parcel tracking.
#include "platforms/allegro/api/calls.hpp"

namespace vestrano::platforms {

AllegroTask<AllegroDeliveryProposalDto> get_allegro_delivery_proposals(const AllegroApiClient& client,
                                                                      std::string checkout_form_id) {
  auto path = allegro_path("/shipment-management/delivery-proposals/", {checkout_form_id});
  co_return co_await calls::get<AllegroDeliveryProposalDto>(client, std::move(path));
}

// Creating a shipment takes two steps: this call posts the command, and
// get_allegro_shipment_create_command_status then asks how it went. Cancelling a shipment and
// ordering a pickup follow the same pattern.
AllegroTask<AllegroShipmentCreateCommandDto> post_allegro_shipment_create_command(
    const AllegroApiClient& client, const AllegroShipmentCreateCommandDto& command) {
  co_return co_await calls::send<AllegroShipmentCreateCommandDto>(
      client, "POST", std::string("/shipment-management/shipments/create-commands"), command);
}

// Makes a single request; the waiting and repeating belong to the caller. It returns the whole
// decoded reply and not just the body, so the caller can also read the HTTP status and headers
// when deciding whether to ask again.
AllegroTask<AllegroDecoded<AllegroCreateShipmentCommandStatusDto>> get_allegro_shipment_create_command_status(
    const AllegroApiClient& client, std::string command_id) {
  auto path = allegro_path("/shipment-management/shipments/create-commands/", {command_id});
  co_return co_await calls::get_reply<AllegroCreateShipmentCommandStatusDto>(client, std::move(path));
}

AllegroTask<AllegroShipmentCancelCommandDto> post_allegro_shipment_cancel_command(
    const AllegroApiClient& client, const AllegroShipmentCancelCommandDto& command) {
  co_return co_await calls::send<AllegroShipmentCancelCommandDto>(
      client, "POST", std::string("/shipment-management/shipments/cancel-commands"), command);
}

// The command id here is that of the cancel command, not that of the shipment or of the command
// that created it. As with creation, one call is one poll.
AllegroTask<AllegroDecoded<AllegroCancelShipmentCommandStatusDto>> get_allegro_shipment_cancel_command_status(
    const AllegroApiClient& client, std::string command_id) {
  auto path = allegro_path("/shipment-management/shipments/cancel-commands/", {command_id});
  co_return co_await calls::get_reply<AllegroCancelShipmentCommandStatusDto>(client, std::move(path));
}

AllegroTask<AllegroShipmentDto> get_allegro_shipment(const AllegroApiClient& client, std::string shipment_id) {
  auto path = allegro_path("/shipment-management/shipments/", {shipment_id});
  co_return co_await calls::get<AllegroShipmentDto>(client, std::move(path));
}

// The request is JSON but the answer is a file, so the generic JSON decoding is bypassed and the
// body is returned as raw bytes in a std::string. Such data can contain zero bytes, so use its
// size and never treat it as a C string.
AllegroTask<std::string> download_allegro_shipment_labels(const AllegroApiClient& client,
                                                          const AllegroLabelRequestDto& request) {
  const std::string path = "/shipment-management/label";
  // Encoding comes before the request is built, so a body that cannot be encoded returns its error
  // without anything being sent.
  auto encoded = encode_allegro_request_body(path, request);
  if (!encoded) co_return std::unexpected(AllegroApiError(std::move(encoded.error())));
  AllegroRequest call;
  call.method = "POST";
  call.path = path;
  // Two media types are in play: octet-stream is set on the call itself, while the encoded JSON
  // carries the public Allegro type alongside it.
  call.media_type = std::string(kAllegroOctetStream);
  call.body = AllegroJsonAsBody{std::move(*encoded), std::string(kAllegroPublicMediaType)};
  auto reply = co_await send_allegro_request_checked(client, std::move(call));
  if (!reply) co_return std::unexpected(std::move(reply.error()));
  co_return std::move(reply->body);
}

// Unlike the commands around it, this answers directly with a list of proposals and has no status
// to poll.
AllegroTask<std::vector<AllegroPickupProposalsResponseDto>> get_allegro_pickup_proposals(
    const AllegroApiClient& client, const AllegroPickupProposalsRequestDto& request) {
  co_return co_await calls::send<std::vector<AllegroPickupProposalsResponseDto>>(
      client, "POST", std::string("/shipment-management/pickup-proposals"), request);
}

AllegroTask<AllegroPickupCreateCommandDto> post_allegro_pickup_create_command(
    const AllegroApiClient& client, const AllegroPickupCreateCommandDto& command) {
  co_return co_await calls::send<AllegroPickupCreateCommandDto>(
      client, "POST", std::string("/shipment-management/pickups/create-commands"), command);
}

// The third of the status reads, again one request per call with the full reply returned. The id
// is that of the pickup command; get_allegro_pickup takes the id of the pickup itself.
AllegroTask<AllegroDecoded<AllegroCreatePickupCommandStatusDto>> get_allegro_pickup_create_command_status(
    const AllegroApiClient& client, std::string command_id) {
  auto path = allegro_path("/shipment-management/pickups/create-commands/", {command_id});
  co_return co_await calls::get_reply<AllegroCreatePickupCommandStatusDto>(client, std::move(path));
}

AllegroTask<AllegroPickupDto> get_allegro_pickup(const AllegroApiClient& client, std::string pickup_id) {
  auto path = allegro_path("/shipment-management/pickups/", {pickup_id});
  co_return co_await calls::get<AllegroPickupDto>(client, std::move(path));
}

// Repeats the same parameter name once per waybill and does not join the values: "A" and "B"
// become waybill=A and waybill=B. Order and duplicates are kept, and an empty list gives an empty
// query. There is no upper bound on the number here.
QueryPairs build_allegro_waybill_query(const std::vector<std::string>& waybills) {
  QueryPairs query;
  query.reserve(waybills.size());
  for (const auto& waybill : waybills) query.emplace_back("waybill", waybill);
  return query;
}

// The waybills are read through the reference when the task runs, so the vector must stay alive
// until the await has finished.
AllegroTask<AllegroCarrierParcelTrackingResponse> get_allegro_carrier_tracking(
    const AllegroApiClient& client, std::string carrier_id, const std::vector<std::string>& waybills) {
  auto path = allegro_path("/order/carriers/", {carrier_id}, "/tracking");
  co_return co_await calls::get<AllegroCarrierParcelTrackingResponse>(client, std::move(path), kAllegroPublicMediaType,
      build_allegro_waybill_query(waybills));
}

// A text that matches no known status code gives nothing, so the caller has to handle a code this
// enum does not have.
std::optional<AllegroParcelTrackingStatusCode> match_allegro_tracking_status(std::string_view text) {
  return json::enum_from_text<AllegroParcelTrackingStatusCode>(text);
}

}  // namespace vestrano::platforms
