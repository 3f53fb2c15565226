#pragma once
// Sending one parcel under the send journal: the intent is written before any
// carrier is contacted, and every outcome is settled so that a repeated send
// never reaches the carrier again while an earlier one is unresolved:
//   - a refusal, or a failure known to have happened before anything reached
//     the carrier (the not-sent marker), deletes the pending row;
//   - any other failure keeps the row pending and answers
//     "err_shipment_result_unconfirmed"; the next send of the order (and the
//     next start) asks the carrier by the key kept in the row, and stores the
//     shipment found or releases the row (send_recovery.hpp);
//   - an accepted shipment is marked received with a provisional answer, then
//     stored, its order marked, its labels stored (and printed), and the
//     operation closed. From the carrier's acceptance on the send always
//     answers success, with what failed afterwards in `labelError`.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/app_error.hpp"
#include "core/async.hpp"
#include "core/runtime.hpp"
#include "db/pool.hpp"
#include "db/repository/shipping/send_journal.hpp"
#include "db/repository/shipping/senders.hpp"
#include "db/repository/shipping/sent_shipments.hpp"
#include "labels/label_files.hpp"
#include "records/parcel_send.hpp"

namespace vestrano::shipping {

using db::shipping::SentParcel;
using CarrierSendOutcome = db::shipping::SentShipment;

// One parcel measure typed as text: trimmed, commas read as decimal points,
// a finite number above zero; anything else fails with `code`.
Result<double> parse_parcel_dimension(std::string_view text, std::string_view code);

// The display text of the mark that nothing reached the carrier.
inline constexpr std::string_view kNotSentText = "przed wysłaniem do przewoźnika";
// Wraps an error in the not-sent marker (its outermost layer).
AppError not_sent(AppError error);
bool is_not_sent(const AppError& error);

// The carrier answered with a definite refusal.
struct CarrierRejected {
  std::string message;
};
using CarrierSendResult = std::variant<CarrierSendOutcome, CarrierRejected, AppError>;

// One carrier send, chosen by the account's platform.
using CarrierSend = std::function<Task<CarrierSendResult>()>;
// Stores the labels and prints them when asked (labels::run_label_step).
using LabelStep = std::function<Status(const labels::LabelPaths& paths, const std::vector<labels::LabelItem>& items,
                                       bool print, const std::optional<std::string>& printer)>;
// Marks the order sent on the marketplace it came from.
using MarkOrderSent = std::function<Task<Status>(std::int64_t owner, std::int64_t order_id)>;

// How a pending journal row ended once its carrier was asked: the shipment
// was found and stored, the carrier has none and the row was released, or
// the carrier could not tell and the row stays.
enum class PendingSendSettlement { Recorded, Released, Unanswered };
// Settles one pending row by asking its carrier (send_recovery.hpp); `print`:
// the send that found the row in its way asked for its labels to be printed,
// so a shipment found is printed as that send's own would be.
using PendingSendResolver =
    std::function<Task<Result<PendingSendSettlement>>(db::shipping::PendingSend row, bool print)>;

struct SendParcelJob {
  db::Db db;
  Runtime* runtime = nullptr;  // its blocking pool runs the database and label steps
  std::int64_t owner = 0;
  std::int64_t account_id = 0;
  std::optional<std::int64_t> order_id;
  std::string operation_id;
  records::SendParcelCarrierParams params;  // validated, with the resolved sender
  db::shipping::SendingPlatform platform;
  bool print = false;
  // The send that made this shipment asked for printing, and this settling
  // of it does not print: the answer's `labelError` says the labels were
  // not printed ("err_label_not_printed_settled").
  bool print_owed = false;
  labels::LabelPaths label_paths;
  LabelStep label_step;          // none: labels::run_label_step with `printer`
  labels::LabelPrinter printer;  // none: CUPS
  CarrierSend carrier;           // none: "err_not_available" before anything is sent
  MarkOrderSent mark_order_sent;  // none: the marketplace is not told
  // The key the carrier step gives the carrier (a ShipX external_customer_id,
  // an Allegro create command id), kept in the pending row with the account,
  // the arguments and `marketplace_order_id` before the carrier is called, so
  // that the shipment can be found after a crash.
  std::optional<std::string> carrier_key;
  std::optional<std::string> marketplace_order_id;
  // Asks the carrier about a pending row that stands in the way (unless its
  // send is still running in this process): a shipment found answers this
  // send with that send's result (its labels printed when `print` asks), and
  // this form is not sent; a carrier that
  // has none lets this form go; one that cannot tell refuses with
  // "err_shipment_previous_unconfirmed" and a detail that names the earlier
  // send (records::UnconfirmedSendDetail). None: the row answers
  // "err_shipment_previous_unconfirmed".
  PendingSendResolver resolve_pending;
  // The seller confirmed that a pending row whose carrier cannot answer may
  // be released, so that this send goes.
  bool release_unconfirmed = false;
  // Observes the steps: "journaled" (the pending row kept, the carrier not
  // yet called), then after the carrier's acceptance "received", "recorded",
  // "labelled".
  std::function<void(std::string_view step)> on_step;
};

// Whether a send of this process is under way with the operation; its
// pending row is then that send's to settle (the start-up's settling leaves it).
bool send_running_here(const db::Db& db, std::int64_t owner, std::string_view operation_id);

// Waits (checking every `pause`, at most `limit`) while a send of this
// process runs with the operation, then reads what it left: its answer; the
// unconfirmed answer for a row still pending; none when the row is gone (a
// send refused or not sent leaves none). `running` when the limit came first.
struct SendOutcomeWait {
  bool running = false;
  std::optional<records::CarrierResult> result;
};
Task<Result<SendOutcomeWait>> wait_for_shipment_send(db::Db db, Runtime* runtime, std::int64_t owner,
                                                     std::string operation_id, std::chrono::milliseconds limit,
                                                     std::chrono::milliseconds pause = std::chrono::milliseconds(250));

// The answer of the send, or a hard failure (a database failure before the
// carrier call, a failure with the not-sent marker, an unreadable stored answer).
Task<Result<records::CarrierResult>> send_parcel_with_operation_journal(SendParcelJob job);

// The steps after the carrier accepted the shipment of the job's pending row:
// received with the provisional answer, recorded, the marketplace told,
// labelled, done. A send and the recovery of a crashed one both end here;
// a recovery (`recovering`) stops without storing anything when the row is no
// longer pending.
Task<Result<records::CarrierResult>> record_accepted_send(SendParcelJob job, CarrierSendOutcome outcome,
                                                         bool recovering = false);

// Labels of an accepted shipment: stored in every case, and printed when
// `print` asks, on the printer the settings name. Gives the answer's
// `labelError`: none when everything asked for was done.
// `print_owed`, `label_step`, `printer`: as in SendParcelJob.
Task<std::optional<std::string>> store_shipment_labels(Runtime* runtime, db::Db db, labels::LabelPaths paths,
                                                       std::vector<labels::LabelItem> items, bool print,
                                                       bool print_owed, LabelStep label_step,
                                                       labels::LabelPrinter printer);

}  // namespace vestrano::shipping
