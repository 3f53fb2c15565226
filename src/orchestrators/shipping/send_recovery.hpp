#pragma once
// Settling a carrier send that a crash (or a lost reply) left "pending" in the
// send journal. Before the request left, the row kept the key the carrier was
// given, the sending account, the send arguments and the start time; the
// carrier is asked by that key:
//   - InPost ShipX: the shipment's `external_customer_id`. The organisation's
//     shipments created from a day before the send began are listed, and the
//     one carrying the key is taken.
//   - Allegro shipment management: the create command's id. Its status says
//     whether the command made a shipment, refused it, or is still running.
// A shipment found is stored with its label through the same steps as a send
// whose reply arrived (received, recorded, labelled, done); a carrier that has
// none releases the row, so a new send may go; a carrier that cannot tell
// (unreachable, still working, no key kept) leaves the row pending and the
// seller may release it knowingly (SendParcelJob::release_unconfirmed).
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "core/time.hpp"
#include "orchestrators/shipping/send_parcel.hpp"
#include "platforms/allegro/api/client.hpp"
#include "platforms/inpost_shipx/api/client.hpp"

namespace vestrano::shipping {

// The send arguments a pending row keeps (its `send_json`).
struct KeptSend {
  records::SendParcelCarrierParams params;
  std::optional<std::string> marketplaceOrderId;  // the order's id on its marketplace
  // The send asked for its labels to be printed (none in rows from before
  // this was kept): a settling that does not print says so in its answer.
  std::optional<bool> print;
  // Marked when the carrier step began (none: it never did, or the row is
  // from before this was kept): the create may have reached the carrier.
  std::optional<bool> createLeft;
};
JSON_RECORD(KeptSend, params, marketplaceOrderId, print, createLeft)

// The carrier answered that it holds no shipment under the key.
struct CarrierHasNoShipment {};
// The shipment found, none, or a failure: the carrier could not tell.
using CarrierLookupResult = std::variant<CarrierSendOutcome, CarrierHasNoShipment, AppError>;
using CarrierLookup = std::function<Task<CarrierLookupResult>()>;

// ShipX: the shipment whose external_customer_id is `key`, among those created
// from a day before `since`, waited for its tracking number and labelled.
Task<CarrierLookupResult> find_shipx_shipment_by_key(const inpost_shipx::ShipxClient& client,
                                                     const records::SendParcelCarrierParams& params, std::string key,
                                                     UtcTime since);
// Allegro: the shipment the create command `command_id` made for the order
// `order_id` (read, labelled, the order marked sent). One that ended in ERROR
// made none; one still running cannot tell. A command Allegro does not know
// (404) made none only when its create never left (`create_left` false): a
// create that left and whose answer was lost may not have reached Allegro
// yet, and a status not found then tells nothing.
Task<CarrierLookupResult> find_allegro_shipment_by_command(const platforms::AllegroApiClient& client,
                                                           std::string command_id, std::string order_id,
                                                           bool create_left);

struct PendingSendEnv {
  db::Db db;
  Runtime* runtime = nullptr;
  std::int64_t owner = 0;
  labels::LabelPaths label_paths;
  LabelStep label_step;          // none: labels::run_label_step with `printer`
  labels::LabelPrinter printer;  // none: CUPS
  MarkOrderSent mark_order_sent;
  // The carrier lookup of a row, from its kept arguments and platform; none
  // when that carrier cannot be asked (the row then stays pending).
  std::function<CarrierLookup(const db::shipping::PendingSend& row, const KeptSend& kept,
                              const db::shipping::SendingPlatform& platform)>
      lookup;
  std::function<void(std::string_view step)> on_step;
};

// Asks the row's carrier and settles the row; a failure is a database
// failure while storing or releasing. `print`: the send that found the row in
// its way asked for printing; the labels of the shipment found are then
// printed, and a print that fails is the `labelError` of the row's answer.
// The start-up's settling prints nothing.
Task<Result<PendingSendSettlement>> resolve_pending_send(PendingSendEnv env, db::shipping::PendingSend row,
                                                         bool print = false);
PendingSendResolver pending_send_resolver(PendingSendEnv env);
// Every pending row of the owner, one after another (the start-up task);
// each outcome is written to the error output.
Task<void> resolve_pending_sends(PendingSendEnv env);

}  // namespace vestrano::shipping
