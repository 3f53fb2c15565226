#pragma once
// Sending one parcel under the send journal: the intent is written before any
// carrier is contacted, and every outcome is settled so that a repeated send
// never reaches the carrier again while an earlier one is unresolved:
//   - a refusal, or a failure known to have happened before anything reached
//     the carrier (the not-sent marker), deletes the pending row;
//   - any other failure keeps the row pending and answers
//     "err_shipment_result_unconfirmed";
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
  labels::LabelPaths label_paths;
  LabelStep label_step;          // none: labels::run_label_step with `printer`
  labels::LabelPrinter printer;  // none: CUPS
  CarrierSend carrier;           // none: "err_not_available" before anything is sent
  MarkOrderSent mark_order_sent;  // none: the marketplace is not told
  // Observes the steps after the carrier's acceptance: "received",
  // "recorded", "labelled".
  std::function<void(std::string_view step)> on_step;
};

// The answer of the send, or a hard failure (a database failure before the
// carrier call, a failure with the not-sent marker, an unreadable stored answer).
Task<Result<records::CarrierResult>> send_parcel_with_operation_journal(SendParcelJob job);

}  // namespace vestrano::shipping
