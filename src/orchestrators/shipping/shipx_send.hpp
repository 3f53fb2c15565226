#pragma once
// Sending a parcel through an InPost ShipX account: the rules that turn the
// send arguments into a ShipX shipment request (with their own refusals), and
// the send itself: organisation and service check, create, waiting for the
// tracking number, the PDF label, and the outcome.
//
// Everything before the create call fails with the not-sent marker. Once
// ShipX answered the create call, the shipment may exist: a refusal of the
// create call itself is a rejection, and every later failure (a status read,
// a missing number) is a plain failure that names the ShipX shipment id, so
// that the journal keeps the send pending instead of allowing a second paid
// shipment.
#include <chrono>
#include <functional>
#include <string_view>

#include "orchestrators/shipping/send_parcel.hpp"
#include "platforms/inpost_shipx/api/client.hpp"
#include "platforms/inpost_shipx/records.hpp"

namespace vestrano::shipping {

// The ShipX service code of a service option id: 1 locker, 2 courier.
std::optional<inpost_shipx::InpostShipxV1ServiceCode> shipx_service_for_id(std::int64_t service_id);

// Trim, commas to full stops, a finite number above zero; else
// "err_shipx_parcel_size_invalid".
Result<double> parse_shipx_decimal(std::string_view text);
// Digits only; eleven digits starting with 48 lose the 48.
std::string shipx_phone(std::string_view phone);

// The shipment request, or the first check that fails (a plain code).
Result<inpost_shipx::InpostShipxV1CreateShipmentRequest> build_shipx_shipment(
    const records::SendParcelCarrierParams& params);

// The created shipment as the outcome of the send.
Result<CarrierSendOutcome> shipx_shipment_to_outcome(const inpost_shipx::InpostShipxV1GetShipmentResponse& shipment,
                                                     std::string service_name, std::optional<std::string> label,
                                                     bool pickup_available);

// Observes the steps of a send ("created", "polled", "labelled"); used to
// show progress and to stop a test's child process at a chosen point.
using SendStepObserver = std::function<void(std::string_view step)>;

struct ShipxSendOptions {
  std::chrono::milliseconds poll_pause{1000};
  int max_polls = 30;
  SendStepObserver on_step;
  // Sent as the shipment's external_customer_id and kept in the send journal
  // before the create call: the shipment is found by it after a crash. The
  // seller's label text stays in `reference`.
  std::optional<std::string> shipment_key;
};

Task<CarrierSendResult> send_shipx_parcel(const inpost_shipx::ShipxClient& client,
                                          const records::SendParcelCarrierParams& params, ShipxSendOptions options);

// The steps after the tracking number was waited for: the PDF label when
// there is a number, and the outcome (a failed conversion writes the
// operation record and fails).
Task<Result<CarrierSendOutcome>> finish_shipx_shipment(const inpost_shipx::ShipxClient& client,
                                                       std::int64_t organization_id,
                                                       const inpost_shipx::InpostShipxV1GetShipmentResponse& state,
                                                       const records::SendParcelCarrierParams& params,
                                                       const SendStepObserver& on_step);

}  // namespace vestrano::shipping
