#pragma once
// Sending a parcel of an Allegro order through Allegro's shipment management
// ("Wysyłam z Allegro"): the order's delivery proposal and checkout form, the
// check that the chosen service is the order's own, the create command and
// its status polls, the shipment, its label, the order marked sent, and the
// outcome. Also the rules that build the create command from the send
// arguments.
//
// Everything before the create call carries the not-sent marker. An Allegro
// error reply to the create call, or a command that ends in ERROR, is a
// refusal; anything else after the create call (a failed status read, a
// command still running at the deadline) leaves the send pending.
#include <chrono>
#include <optional>
#include <string>

#include "orchestrators/shipping/send_parcel.hpp"
#include "orchestrators/shipping/shipx_send.hpp"
#include "platforms/allegro/allegro_api.hpp"

namespace vestrano::shipping {

// One parcel as an Allegro package: the size templates A, B and C, or the
// parcel's own measures, in centimetres and kilograms.
Result<platforms::AllegroPackageRequestDto> build_allegro_package(const records::ShipmentParcel& parcel,
                                                                  std::string_view label_text);
platforms::AllegroSenderAddressDto build_allegro_sender_address(const records::ShipmentSender& sender);
// The create command with a fresh command id.
Result<platforms::AllegroShipmentCreateCommandDto> build_allegro_shipment_create_command(
    const records::SendParcelCarrierParams& params, platforms::AllegroSenderAddressDto sender,
    std::optional<std::string> credentials_id);
// The refusal of a command that ended in ERROR: "Allegro: " and the errors'
// texts, or "err_allegro_shipment_rejected" when none has one.
std::string allegro_shipment_rejection_message(const std::vector<platforms::AllegroError400>& errors);
// The carrier code of a text by its whole words ("DPD_PICKUP" -> "dpd").
std::optional<std::string> detect_allegro_carrier_code(std::string_view text);
// The outcome of a created shipment.
CarrierSendOutcome build_allegro_sent_shipment(const platforms::AllegroShipmentDto& shipment,
                                               const platforms::AllegroCheckoutForm& form,
                                               std::optional<std::string> label);

struct AllegroSendOptions {
  std::chrono::seconds command_deadline{60};
  // The create command's id, chosen and kept before the call; none: a fresh one.
  std::optional<std::string> command_id;
  SendStepObserver on_step;
};

// `checkout_form_id`: the order's id at Allegro.
Task<CarrierSendResult> send_allegro_parcel(const platforms::AllegroApiClient& client,
                                            const records::SendParcelCarrierParams& params,
                                            std::optional<std::string> checkout_form_id, AllegroSendOptions options);
// How waiting for a create command ended: the shipment it made, a refusal
// (ERROR), a command Allegro does not know (404: the create has not reached
// it, or not yet), or a failure (a failed status read, still running at the
// deadline).
struct AllegroCommandDone {
  std::string shipment_id;
};
struct AllegroCommandUnknown {};
using AllegroCommandWait = std::variant<AllegroCommandDone, CarrierRejected, AppError, AllegroCommandUnknown>;
// Polls the command's status, the first time at once, each later time after
// the pause the previous reply's Retry-After gives (whole seconds, 0 and
// anything unreadable count as 1), until it ends or the pause would reach
// the deadline.
Task<AllegroCommandWait> wait_for_allegro_create_command(const platforms::AllegroApiClient& client,
                                                         std::string command_id, std::chrono::seconds deadline_after);

// The steps after Allegro created the shipment: its read, its label, the
// order marked sent, and the outcome. A failed read, label or mark is logged
// and leaves the outcome without it.
Task<CarrierSendOutcome> finish_allegro_shipment(const platforms::AllegroApiClient& client, std::string shipment_id,
                                                 std::string order_id, const platforms::AllegroCheckoutForm& form,
                                                 const SendStepObserver& on_step);

}  // namespace vestrano::shipping
