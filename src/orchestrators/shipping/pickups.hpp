#pragma once
// Ordering a courier for shipments already sent from one account: an Allegro
// pickup command polled until done, or a ShipX dispatch order for shipments
// that are all still ready to be handed over.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/app_error.hpp"
#include "core/async.hpp"
#include "db/repository/shipping/courier_pickups.hpp"
#include "orchestrators/shipping/separate_shipments_sync.hpp"
#include "platforms/allegro/api/client.hpp"
#include "platforms/inpost_shipx/api/client.hpp"
#include "records/courier_pickups.hpp"

namespace vestrano::shipping {

struct PickupOutcome {
  std::string carrier;
  std::optional<std::string> external_id;
  std::optional<std::string> date;
  std::int64_t shipment_count = 0;
};

inline constexpr std::string_view kShipxDispatchSlot = "shipx-dispatch-now";

using WaitingCounts = std::vector<std::pair<std::string, std::int64_t>>;

// The option id of an Allegro carrier: FNV-1a 64 of "pickup|" + carrier,
// low 53 bits (exact in a JavaScript number).
std::uint64_t pickup_carrier_option_id(std::string_view carrier);
// One option per carrier with waiting shipments, in the order counted.
std::vector<records::PickupCarrierOption> build_allegro_pickup_carrier_options(const WaitingCounts& by_carrier);
// The first carrier, in the order counted, whose option id is `option_id`.
std::optional<std::string> find_pickup_carrier_by_option_id(const WaitingCounts& by_carrier, std::uint64_t option_id);
// ShipX option 1 is the locker service, 2 the courier service.
std::optional<std::string_view> shipx_pickup_service(std::int64_t option_id);
// The ShipX options the account's organization offers, with the waiting
// shipments counted per service.
Task<Result<std::vector<records::PickupCarrierOption>>> shipx_pickup_carrier_options(const SeparateShipmentsEnv& env,
                                                                                    std::int64_t account_id,
                                                                                    const WaitingCounts& by_service);

// An Allegro pickup with the account's client: the create command, its
// status polled as each reply's Retry-After asks until the deadline, and the
// pickup read. Nothing is kept (order_and_keep_allegro_courier_pickup keeps).
Task<Result<PickupOutcome>> order_allegro_courier_pickup_with(const platforms::AllegroApiClient& client,
                                                              const records::OrderCourierPickupParams& params,
                                                              std::chrono::seconds deadline = std::chrono::seconds(60));
// One pickup order at its carrier, or one look at a kept one. On a failure,
// `may_exist` says whether the carrier may still make the pickup (no reply to
// the create, a failed poll or read, still running at the deadline): such a
// command stays kept until asked about.
struct PickupAttempt {
  Result<PickupOutcome> outcome;
  bool may_exist = false;
  // For a command still running: how long its carrier asked to wait before
  // the next look (its Retry-After), when it said.
  std::optional<std::chrono::seconds> retry_after = std::nullopt;
};
using AllegroPickupAttempt = PickupAttempt;
// Sends the create command under `command_id` and polls it as
// order_allegro_courier_pickup_with does.
Task<AllegroPickupAttempt> send_allegro_pickup_command(const platforms::AllegroApiClient& client,
                                                       const records::OrderCourierPickupParams& params,
                                                       std::string command_id,
                                                       std::chrono::seconds deadline = std::chrono::seconds(60));
// One look at a kept command: done (its outcome), refused or never arrived
// (`may_exist` false), or still unknown ("err_pickup_pending" while it runs).
// A command Allegro does not know (404) never arrived only when its create
// never left (`create_left` false); after one that left it is still unknown.
Task<AllegroPickupAttempt> settle_allegro_pickup_command(const platforms::AllegroApiClient& client,
                                                         const records::OrderCourierPickupParams& params,
                                                         std::string command_id, bool create_left);
// The chosen shipment ids as integers when every one is still ready.
// A shipment not ready is named as the screens name it.
Task<Result<std::vector<std::int64_t>>> check_shipx_shipments_ready_for_pickup(const SeparateShipmentsEnv& env,
                                                                              std::int32_t owner,
                                                                              std::int64_t account_id,
                                                                              const records::PickupDatesParams& params);
// The waiting ShipX shipments that wait only because their pickup's day is
// over here, while the dispatch order ShipX keeps on them has not ended:
// taken out of `rows` and answered, with that dispatch order's number and
// status. A shipment ShipX cannot be asked about now stays in `rows` (an
// order of it asks again, and says why it cannot go).
Task<std::vector<records::HeldPickupShipment>> take_out_shipx_held_shipments(
    const SeparateShipmentsEnv& env, std::int64_t account_id, std::vector<platforms::PickupShipmentRow>& rows);
// The slots offered for the chosen shipments: the windows Allegro proposes
// for every one of them, or ShipX's single "today, any hour" slot (`today`:
// the caller's local date, the same the pickup rules take).
Task<Result<std::vector<records::PickupSlot>>> allegro_courier_pickup_dates(const SeparateShipmentsEnv& env,
                                                                           std::int64_t account_id,
                                                                           const records::PickupDatesParams& params);
Task<Result<std::vector<records::PickupSlot>>> shipx_courier_pickup_dates(const SeparateShipmentsEnv& env,
                                                                         std::int32_t owner, std::int64_t account_id,
                                                                         const records::PickupDatesParams& params,
                                                                         std::string today);
// What an order ends with: none when a pickup was ordered now, the recorded
// pickup's day and window when one recorded earlier takes every chosen
// shipment (nothing is sent then).
using PickupOrdered = std::optional<records::PickupAlreadyOrdered>;

// Records an ordered pickup (dropping the kept command `settles` that made
// it, in the same transaction). A failed save is written to the error
// output and answered "err_pickup_ordered_not_saved" with the carrier's
// number, or "err_pickup_ordered_not_saved_no_number".
Task<Result<std::monostate>> save_ordered_courier_pickup(const SeparateShipmentsEnv& env, std::int32_t owner,
                                                         std::int64_t account_id,
                                                         const records::OrderCourierPickupParams& params,
                                                         const PickupOutcome& outcome, const std::string& today,
                                                         std::optional<std::int64_t> settles = std::nullopt);
// One look at a kept ShipX dispatch order: the chosen shipments are read,
// and the dispatch order that one of them carries is the pickup it made
// (`order` is narrowed to the shipments in that dispatch order); none
// carrying one means it made none; a failed read cannot tell.
Task<PickupAttempt> settle_shipx_dispatch_order(const inpost_shipx::ShipxClient& client,
                                                records::OrderCourierPickupParams& order);

// Orders and records a pickup once, on Allegro or as a ShipX dispatch order.
// The chosen shipments must not be in an order running in this process
// ("err_pickup_pending"), and every kept command that names any of them is
// asked about first: a pickup it made is recorded; a command still running,
// or one its carrier cannot be asked about now (a failed read, its failure
// as the detail's "failure"), refuses the order ("err_pickup_pending" with
// what is known of it) until the seller releases it or, on Allegro, its
// pickup day is over; a refused or lost one is dropped. On ShipX, each
// dispatch order recorded for the shipments is read: one ShipX ended without
// a courier ("canceled", "rejected") is dropped and no longer counts, one
// that cannot be read refuses the order as a kept one does ("err_pickup_pending"
// with the failure). Then the
// pickups recorded for `today` (the caller's local date) or later: the order
// is answered with the one that takes every chosen shipment (nothing is sent),
// and refused when one takes only some ("err_pickup_shipment_taken" naming
// the shipment as the screens do, with that pickup's day and hours). The new
// command is kept before it is sent and stays kept while its end is unknown.
// `on_step` is told "kept" once the command is kept, before it is sent, and
// "answered" once the carrier's end of it is in, before it is recorded (the
// crash tests stop the process there); nothing else. On ShipX the slot must
// be its one dispatch slot of a calendar day ("err_pickup_slot_invalid"),
// and a day before `today` is refused before anything is asked of ShipX
// ("err_pickup_slot_invalid" with the detail {"date": the slot's day}).
using PickupStepObserver = std::function<void(std::string_view step)>;
Task<Result<PickupOrdered>> order_and_keep_allegro_courier_pickup(const SeparateShipmentsEnv& env,
                                                                   std::int32_t owner, std::int64_t account_id,
                                                                   const records::OrderCourierPickupParams& params,
                                                                   const std::string& today,
                                                                   std::chrono::seconds deadline =
                                                                       std::chrono::seconds(60),
                                                                   PickupStepObserver on_step = {});
Task<Result<PickupOrdered>> order_and_keep_shipx_courier_pickup(const SeparateShipmentsEnv& env, std::int32_t owner,
                                                                 std::int64_t account_id,
                                                                 const records::OrderCourierPickupParams& params,
                                                                 const std::string& today,
                                                                 PickupStepObserver on_step = {});
// The seller's release of the kept commands naming `shipment_ids`: each is
// asked about once more; a pickup it made is recorded, any other is dropped,
// so that the shipments can be ordered again. On ShipX (`shipx`) the
// recorded dispatch orders of the shipments are read once more too: one
// still held stays, one ended or unreadable goes.
Task<Result<std::monostate>> release_kept_courier_pickups(const SeparateShipmentsEnv& env, std::int32_t owner,
                                                          std::int64_t account_id,
                                                          const std::vector<std::string>& shipment_ids,
                                                          const std::string& today, bool shipx = false);

// A kept command still running after the start is asked again: as its
// carrier's Retry-After asks (1 s at least), else after kKeptRecheckFirst,
// doubling up to kKeptRecheckLongest. A command Allegro finishes ends within
// seconds as a rule; one still running after hours is asked about a few
// times an hour until its pickup day is over, which ends it.
inline constexpr std::chrono::seconds kKeptRecheckFirst{5};
inline constexpr std::chrono::seconds kKeptRecheckLongest{15 * 60};
// The wait before the next look; `backoff` is the wait without a Retry-After,
// doubled for the look after.
std::chrono::seconds next_kept_recheck(std::optional<std::chrono::seconds> retry_after, std::chrono::seconds& backoff);
// From the start, and after an order whose end is not known: every kept
// command of the owner is asked about (with `wait_first`, after the first
// wait); the pickups they made are recorded, those that made none dropped,
// the rest kept and asked about again (next_kept_recheck) until every end
// is known, the owner signs out, or the runtime stops. One such asking runs
// per owner; one started while it runs only makes it look once more.
Task<void> settle_kept_courier_pickups(const SeparateShipmentsEnv& env, std::int32_t owner, bool wait_first = false);

db::shipping::NewCourierPickup build_new_courier_pickup(std::int64_t account_id,
                                                        const records::OrderCourierPickupParams& params,
                                                        const PickupOutcome& outcome);

}  // namespace vestrano::shipping
