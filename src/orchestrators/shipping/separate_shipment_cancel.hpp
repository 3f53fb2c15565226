#pragma once
// Cancelling a shipment sent without an order, at its platform. Whenever the
// cancellation cannot be proven the answer is err_shipment_cancel_unconfirmed,
// so that a shipment that still exists is never shown as cancelled.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "core/app_error.hpp"
#include "core/async.hpp"
#include "core/platform_codes.hpp"
#include "platforms/allegro/api/client.hpp"
#include "orchestrators/shipping/separate_shipments_sync.hpp"

namespace vestrano::shipping {

struct CancelRejected {
  std::string message;
};
// Success (the platform shows the shipment cancelled), a refusal with a message, or a failure.
using CancelOutcome = std::variant<std::monostate, CancelRejected>;

struct CancelOptions {
  std::chrono::seconds deadline{30};
};

// Allegro alone, with the account's client: the shipment read, the cancel
// command, its status polled as each reply's Retry-After asks until the
// deadline, and the shipment read back. A command whose answer did not come
// back as taken (lost, a 5xx, a reply that did not read, a 4xx) is asked
// about by the id chosen for it: one Allegro does not know never arrived, and
// the POST's own failure stands; a status or read-back that fails after the
// command may have been taken leaves err_shipment_cancel_unconfirmed.
//
// With a record, the command is kept before it is sent and forgotten once
// Allegro's answer settles it (done, refused, or never arrived); one an
// earlier press kept is asked about first, and another goes only when
// Allegro does not know it or has refused it.
struct CancelCommandRecord {
  std::optional<std::string> kept;  // the command an earlier press sent
  std::function<Task<Status>(std::string command_id)> keep;
  std::function<Task<Status>()> forget;
};
Task<Result<CancelOutcome>> cancel_allegro_shipment(const platforms::AllegroApiClient& client, std::string id,
                                                    CancelOptions options = {},
                                                    CancelCommandRecord* record = nullptr);

// Allegro: a cancel command polled until done, then the shipment read back,
// the command kept in shipment_cancel_commands while its end is not known;
// Erli: the parcel read (one already cancelled is cancelled), then one DELETE
// whose answer must show the parcel cancelled, settled by reading the parcel
// again where it does not (cancelled: done; there as it was: the DELETE's own
// failure; not readable: err_shipment_cancel_unconfirmed). Any other
// marketplace: err_not_available.
Task<Result<CancelOutcome>> cancel_separate_shipment_on_platform(const SeparateShipmentsEnv& env,
                                                                 platforms::MarketplacePlatform platform,
                                                                 std::int64_t account_id, std::string external_id,
                                                                 CancelOptions options = {});
// ShipX: a shipment still "created" or "offers_prepared" is deleted, once,
// and read again where the DELETE did not come back as done; one already
// "cancelled", or one ShipX no longer has (it deleted it), counts as
// cancelled; any other is not cancellable.
Task<Result<CancelOutcome>> cancel_shipx_separate_shipment(const SeparateShipmentsEnv& env, std::int64_t account_id,
                                                           std::string external_id);

}  // namespace vestrano::shipping
