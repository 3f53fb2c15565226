#include "orchestrators/shipping/send_parcel.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "core/json/json.hpp"
#include "core/time.hpp"
#include "db/repository/settings/settings_store.hpp"
#include "db/repository/shipping/send_journal.hpp"
#include "orchestrators/shipping/send_recovery.hpp"
#include "core/unicode_text.hpp"
#include "diagnostics/records.hpp"
#include "net/http_policy.hpp"

namespace vestrano::shipping {

namespace repo = db::shipping;

Result<double> parse_parcel_dimension(std::string_view text, std::string_view code) {
  auto trimmed = platforms::trim_unicode(text);
  for (char& c : trimmed)
    if (c == ',') c = '.';
  // std::from_chars reads the same in every locale (strtod follows
  // LC_NUMERIC, whose decimal separator is "," under pl_PL); it takes no
  // plus sign, which the usual notation allows.
  std::string_view digits = trimmed;
  if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-') digits.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value) ||
      value <= 0)
    return fail(err::code_error(code));
  return value;
}

AppError not_sent(AppError error) { return std::move(error).context(std::string(kNotSentText), TextOrigin::Built); }

bool is_not_sent(const AppError& error) {
  for (const auto& layer : error.layers())
    if (layer.kind == ErrorKind::Context && layer.text == kNotSentText) return true;
  return false;
}

namespace {

// One journal statement on its own pooled connection.
template <class F>
auto with_connection(const db::Db& db, F step) {
  return [db, step = std::move(step)]() -> Status {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return fail(std::move(conn.error()));
    return step(**conn);
  };
}

// The answer kept for an operation, on its own pooled connection.
auto with_answer(const db::Db& db, std::int64_t owner, std::string operation) {
  return [db, owner, operation = std::move(operation)]() -> Result<std::optional<repo::SendOperationAnswer>> {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return fail(std::move(conn.error()));
    return repo::read_shipment_send_answer(**conn, owner, operation);
  };
}

// The text a failure after the carrier's acceptance leaves in `labelError`.
std::string failure_text(const AppError& error, std::string_view otherwise) {
  if (error.is_message()) return error.text();
  return std::string(otherwise);
}

void print_send_line(std::string_view text) { print_error_line(fmt::format("[send-parcel] {}", text)); }

// The sends running in this process, by database, owner and operation id,
// each counted once per send that holds it. A send enters its operation
// before its journal row can exist and leaves when it ends, so a pending row
// of a running send is always found here: that send settles it itself, and
// no other send or settle may ask about it or release it meanwhile.
using RunningKey = std::tuple<const void*, std::int64_t, std::string>;
struct RunningSends {
  std::mutex mutex;
  std::map<RunningKey, int> held;
};
RunningSends& running_sends() {
  static RunningSends sends;
  return sends;
}

int running_count(const db::Db& db, std::int64_t owner, std::string_view operation_id) {
  auto& sends = running_sends();
  std::lock_guard lock(sends.mutex);
  auto found = sends.held.find(RunningKey{db.get(), owner, std::string(operation_id)});
  return found == sends.held.end() ? 0 : found->second;
}

// Holds the operation as running for the life of one send.
class RunningSend {
 public:
  RunningSend(const db::Db& db, std::int64_t owner, std::string operation_id)
      : key_{db.get(), owner, std::move(operation_id)} {
    auto& sends = running_sends();
    std::lock_guard lock(sends.mutex);
    ++sends.held[key_];
  }
  ~RunningSend() {
    auto& sends = running_sends();
    std::lock_guard lock(sends.mutex);
    if (auto found = sends.held.find(key_); found != sends.held.end() && --found->second == 0) sends.held.erase(found);
  }
  RunningSend(const RunningSend&) = delete;
  RunningSend& operator=(const RunningSend&) = delete;

 private:
  RunningKey key_;
};

// What identifies the send of a pending row in its carrier's panel.
records::UnconfirmedSendDetail unconfirmed_detail(const repo::PendingSend& row) {
  records::UnconfirmedSendDetail detail;
  if (row.carrier_key) detail.key = *row.carrier_key;
  if (row.started_at) detail.startedAt = *row.started_at;
  if (row.send_json) {
    if (auto kept = json::read<KeptSend>(*row.send_json)) {
      detail.carrier = kept->params.channel.platform;
      detail.recipient = kept->params.recipient.name;
      detail.parcels = kept->params.parcels;
    }
  }
  return detail;
}

}  // namespace

bool send_running_here(const db::Db& db, std::int64_t owner, std::string_view operation_id) {
  return running_count(db, owner, operation_id) > 0;
}

Task<Result<SendOutcomeWait>> wait_for_shipment_send(db::Db db, Runtime* runtime, std::int64_t owner,
                                                     std::string operation_id, std::chrono::milliseconds limit,
                                                     std::chrono::milliseconds pause) {
  auto& clock = http::system_policy_clock();
  const auto until = clock.now() + limit;
  while (send_running_here(db, owner, operation_id)) {
    if (clock.now() >= until) co_return SendOutcomeWait{true, std::nullopt};
    co_await clock.sleep_until(std::min(until, clock.now() + pause));
  }
  auto read_answer = with_answer(db, owner, operation_id);
  auto answer = co_await run_blocking(runtime->blocking(), std::move(read_answer));
  if (!answer) co_return fail(std::move(answer.error()));
  SendOutcomeWait outcome;
  if (*answer && (*answer)->result_json) {
    auto read = json::read<records::CarrierResult>(*(*answer)->result_json);
    if (!read) co_return fail(read.error().to_app_error());
    outcome.result = std::move(*read);
  } else if (*answer && (*answer)->state == "pending") {
    // Ended without an answer of the carrier: it is settled by asking, as any pending send.
    outcome.result = records::carrier_error(std::string(err::shipment_result_unconfirmed));
  }
  co_return outcome;
}

Task<Result<records::CarrierResult>> send_parcel_with_operation_journal(SendParcelJob job) {
  auto& pool = job.runtime->blocking();
  const db::Db db = job.db;
  const std::int64_t owner = job.owner;
  const std::string operation = job.operation_id;

  // 1. The journal: a new pending row, or the answer that stands in the way.
  //    A pending row in the way is first settled by asking its carrier: a
  //    shipment found answers this send, and a row released (the carrier has
  //    none) lets the journal be asked once more.
  repo::SendIntent intent;
  intent.carrier_key = job.carrier_key;
  intent.account_id = job.account_id;
  intent.send_json = json::write_text(KeptSend{job.params, job.marketplace_order_id, job.print});
  intent.started_at = format_db_time(now_utc());
  auto begin = [db, owner, operation, order = job.order_id, intent]() -> Result<repo::SendOperationStart> {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return fail(std::move(conn.error()));
    return repo::begin_shipment_send_operation(**conn, owner, operation, order, intent);
  };
  // This send's operation counts as running from before its row can exist.
  RunningSend running(db, owner, operation);
  const auto refused = records::carrier_error(std::string(err::shipment_previous_unconfirmed));
  for (int attempt = 0;; ++attempt) {
    auto started = co_await run_blocking(pool, begin);
    if (!started) co_return fail(std::move(started.error()));
    auto* existing = std::get_if<repo::SendOperationExisting>(&*started);
    if (!existing) break;
    std::optional<records::CarrierResult> stored;
    if (existing->result_json) {
      auto read = json::read<records::CarrierResult>(*existing->result_json);
      if (!read) co_return fail(read.error().to_app_error());
      stored = std::move(*read);
    }
    if (attempt > 0 || !existing->unsettled) {
      if (stored) co_return std::move(*stored);
      co_return refused;
    }
    auto unsettled = std::move(*existing->unsettled);
    // Another send of this process is still under way with that row (the
    // same form sent twice, or a second form of the order): its own answer
    // settles it, so it is neither asked about nor released here.
    if (running_count(db, owner, unsettled.operation_id) > (unsettled.operation_id == operation ? 1 : 0)) {
      if (stored) co_return std::move(*stored);
      // The page can wait for that send's outcome by its operation.
      co_return records::carrier_error(err::format_code_with_detail(
          err::shipment_send_running, nlohmann::json{{"operation", unsettled.operation_id}}));
    }
    auto settled = PendingSendSettlement::Unanswered;
    if (job.resolve_pending) {
      auto resolve = job.resolve_pending(unsettled, job.print);
      auto resolved = co_await std::move(resolve);
      if (!resolved) co_return fail(std::move(resolved.error()));
      settled = *resolved;
    }
    // The carrier has no shipment of the earlier send: its row is gone and
    // this form may go.
    if (settled == PendingSendSettlement::Released) continue;
    if (settled == PendingSendSettlement::Recorded) {
      // The earlier send made its shipment: the order is answered with that
      // send's result, and this form is not sent.
      auto read_answer = with_answer(db, owner, unsettled.operation_id);
      auto answer = co_await run_blocking(pool, std::move(read_answer));
      if (!answer) co_return fail(std::move(answer.error()));
      if (!*answer) continue;  // released meanwhile
      if (!(*answer)->result_json) co_return refused;
      auto read = json::read<records::CarrierResult>(*(*answer)->result_json);
      if (!read) co_return fail(read.error().to_app_error());
      co_return std::move(*read);
    }
    // A row the carrier accepted keeps its answer; only a pending one may be
    // released, and only when the seller checked the carrier's panel for what
    // the refusal names and chose to go on. The release itself comes with the
    // carrier asked once more, just above.
    if (stored) co_return std::move(*stored);
    if (!job.release_unconfirmed) {
      if (!job.resolve_pending) co_return refused;
      co_return records::carrier_error(err::format_code_with_detail(
          err::shipment_previous_unconfirmed, json::to_value(unconfirmed_detail(unsettled))));
    }
    auto release = with_connection(db, [owner, op = unsettled.operation_id](db::Connection& conn) {
      return repo::drop_pending_shipment_send_operation(conn, owner, op);
    });
    auto released = co_await run_blocking(pool, std::move(release));
    if (!released) co_return fail(std::move(released.error()));
    print_send_line(fmt::format("nadanie {} zwolnione przez sprzedawcę bez potwierdzenia przewoźnika",
                                unsettled.operation_id));
  }

  if (job.on_step) job.on_step("journaled");
  auto drop_pending = with_connection(db, [owner, operation](db::Connection& conn) {
    return repo::drop_pending_shipment_send_operation(conn, owner, operation);
  });

  // 2. The carrier. The row says first that the create may leave: a carrier
  // that does not know its key afterwards may only not know it yet.
  auto mark_leaving = with_connection(db, [owner, operation](db::Connection& conn) {
    return repo::mark_shipment_send_create_leaving(conn, owner, operation);
  });
  auto marked = co_await run_blocking(pool, std::move(mark_leaving));
  if (!marked) {
    // Nothing left: the row goes, as for any send that did not reach the carrier.
    auto dropped = co_await run_blocking(pool, drop_pending);
    if (!dropped) co_return fail(std::move(dropped.error()));
    co_return fail(std::move(marked.error()));
  }
  CarrierSendResult sent = not_sent(err::code_error(err::not_available));
  if (job.carrier) {
    auto carrier = job.carrier();
    sent = co_await std::move(carrier);
  }

  // 3. Settle the carrier's answer.
  if (auto* rejected = std::get_if<CarrierRejected>(&sent)) {
    auto dropped = co_await run_blocking(pool, drop_pending);
    if (!dropped) co_return fail(std::move(dropped.error()));
    co_return records::carrier_error(rejected->message);
  }
  if (auto* failed = std::get_if<AppError>(&sent)) {
    if (is_not_sent(*failed)) {
      auto dropped = co_await run_blocking(pool, drop_pending);
      if (!dropped) co_return fail(std::move(dropped.error()));
      co_return fail(std::move(*failed));
    }
    // The carrier may have created the shipment: the pending row stays, and
    // the next send of the order (or the next start) asks the carrier by the
    // kept key before anything else is sent.
    print_send_line(fmt::format("nie potwierdzono wyniku nadania: {}", failed->full_text()));
    // A journal record only: the send itself is settled by asking the carrier.
    diagnostics::record_error("send-parcel/unconfirmed", *failed);
    co_return records::carrier_error(std::string(err::shipment_result_unconfirmed));
  }
  auto accepted = record_accepted_send(std::move(job), std::move(std::get<CarrierSendOutcome>(sent)));
  co_return co_await std::move(accepted);
}

Task<Result<records::CarrierResult>> record_accepted_send(SendParcelJob job, CarrierSendOutcome outcome,
                                                         bool recovering) {
  auto& pool = job.runtime->blocking();
  const db::Db db = job.db;
  const std::int64_t owner = job.owner;
  const std::string operation = job.operation_id;
  auto step = [&job](std::string_view name) {
    if (job.on_step) job.on_step(name);
  };

  // 4. Received, with the provisional answer a crash from here on leaves.
  const auto provisional_text = err::format_code_with_detail(
      err::shipment_sent_local_unconfirmed, nlohmann::json{{"identifiers", repo::sent_shipment_identifiers(outcome)}});
  const auto provisional_json = json::write_text(records::carrier_success(provisional_text));
  // A recovery stores the shipment only if it is the one that takes the row
  // out of "pending": a send and the start-up may find the same shipment.
  auto mark_received = [db, owner, operation, provisional_json]() -> Result<bool> {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return fail(std::move(conn.error()));
    return repo::claim_pending_shipment_send_operation(**conn, owner, operation, provisional_json);
  };
  auto received = co_await run_blocking(pool, std::move(mark_received));
  if (received && !*received && recovering) co_return records::carrier_success(provisional_text);
  // Without the mark the row stays pending, which already blocks a second
  // send; the shipment still gets stored and its labels kept below, so that
  // nothing the carrier returned is lost.
  const bool received_failed = !received;
  if (received_failed) print_send_line(fmt::format("nie zapisano potwierdzenia: {}", received.error().full_text()));
  step("received");

  // 5. The local record.
  std::vector<labels::LabelItem> label_items;
  {
    auto record = [db, owner, account = job.account_id, order = job.order_id, params = job.params,
                   shipment = std::move(outcome)]() mutable {
      return repo::record_sent_shipment(db, owner, account, order, params, std::move(shipment));
    };
    auto stored = co_await run_blocking(pool, std::move(record));
    if (!stored)
      co_return records::carrier_success(failure_text(stored.error(), err::shipment_sent_not_saved_no_numbers));
    for (auto& parcel : *stored) label_items.push_back({parcel.parcel_id, std::move(parcel.label)});
  }
  step("recorded");

  // 6. The marketplace the order came from learns that it was sent.
  if (job.platform.courier && job.order_id && job.mark_order_sent) {
    auto mark = job.mark_order_sent(owner, *job.order_id);
    auto marked = co_await std::move(mark);
    if (!marked)
      print_send_line(
          fmt::format("status wysyłki zamówienia {} na platformie: {}", *job.order_id, marked.error().full_text()));
  }

  // 7. Labels: stored in every case, printed when asked.
  auto store_labels = store_shipment_labels(job.runtime, db, job.label_paths, std::move(label_items), job.print,
                                            job.print_owed,
                                            job.label_step, job.printer);
  const std::optional<std::string> label_error = co_await std::move(store_labels);
  step("labelled");

  // 8. Done, with the final answer.
  const auto final_result = records::carrier_success(label_error);
  auto mark_done = with_connection(db, [owner, operation, text = json::write_text(final_result)](db::Connection& conn) {
    return repo::set_shipment_send_operation_state(conn, owner, operation, true, text);
  });
  auto done = co_await run_blocking(pool, std::move(mark_done));
  if (!done) {
    print_send_line(fmt::format("nie zamknięto operacji: {}", done.error().full_text()));
    // Neither mark was kept: the seller learns that the local state is unconfirmed.
    if (received_failed) co_return records::carrier_success(provisional_text);
  }
  // 9.
  co_return final_result;
}

Task<std::optional<std::string>> store_shipment_labels(Runtime* runtime, db::Db db, labels::LabelPaths paths,
                                                       std::vector<labels::LabelItem> items, bool print,
                                                       bool print_owed, LabelStep label_step,
                                                       labels::LabelPrinter printer) {
  if (!label_step)
    label_step = [printer = printer ? std::move(printer) : labels::cups_label_printer()](
                     const labels::LabelPaths& paths, const std::vector<labels::LabelItem>& items, bool print,
                     const std::optional<std::string>& printer_name) {
      return labels::run_label_step(paths, items, print, printer_name, printer);
    };
  auto store_and_print = [db, items = std::move(items), paths = std::move(paths), print,
                          label_step = std::move(label_step)]() -> Status {
    std::optional<std::string> printer_name;
    Status setting_failure;
    if (print) {
      auto name = [&]() -> Result<std::optional<std::string>> {
        auto conn = db::get_pooled_connection(db);
        if (!conn) return fail(std::move(conn.error()));
        return db::settings::load_label_printer(**conn);
      }();
      if (name) printer_name = std::move(*name);
      else setting_failure = fail(std::move(name.error()));
    }
    // An unreadable printer setting costs the printing, never the files.
    auto done = label_step(paths, items, print && setting_failure.has_value(), printer_name);
    if (!done) return done;
    return setting_failure;
  };
  Status labelled;
  try {
    labelled = co_await run_blocking(runtime->blocking(), std::move(store_and_print));
  } catch (const std::exception& e) {
    labelled = fail(AppError::failure(ErrorKind::Join, e.what()).context("wątek etykiet"));
  }
  if (labelled && !print && print_owed) co_return std::string(err::label_not_printed_settled);
  if (labelled) co_return std::nullopt;
  print_error_line(fmt::format("[labels] {}", labelled.error().full_text()));
  co_return failure_text(labelled.error(), err::label_store_failed);
}

}  // namespace vestrano::shipping
