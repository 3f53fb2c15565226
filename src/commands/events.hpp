#pragma once
// Front-end events of long operations. Every event carries the envelope
// {"ownerId", "operationId", "data"} and is sent only while the owner who
// started the operation is still the signed-in owner.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "commands/run_states.hpp"
#include "core/app_error.hpp"
#include "core/json/json.hpp"
#include "records/events.hpp"
#include "shell/app_handle.hpp"

namespace vestrano::commands {

// Reads the signed-in owner for the owner rule: fails when nobody is signed
// in or no pooled connection came in time (that failure writes its own line).
// Registered as managed state at set-up, beside the database.
struct SessionOwnerSource {
  std::function<Result<std::int64_t>()> require_owner;
};

// The next id of a background operation: one process-wide counter from 1.
std::uint64_t next_operation_id();

// {"ownerId":…,"operationId":…,"data":…} with `data_json` as the data.
std::string event_envelope(std::int64_t owner, std::uint64_t operation_id, std::string_view data_json);

// Sends `name` with the envelope when `owner` is still the signed-in owner;
// drops it silently otherwise. The owner check takes a pooled connection (up
// to 20 s when all are busy): call it from the operation's blocking job, not
// from an I/O thread. Never fails towards the caller: a failure of
// the shell writes "[db] emit <name>: <failure>" to the error output.
void emit_for_owner(shell::AppHandle& app, std::int64_t owner, std::uint64_t operation_id, std::string_view name,
                    std::string_view data_json);

// The same for a declared record (records/events.hpp) as the data.
template <class Data>
  requires(!std::is_convertible_v<const Data&, std::string_view>)
void emit_for_owner(shell::AppHandle& app, std::int64_t owner, std::uint64_t operation_id, std::string_view name,
                    const Data& data) {
  emit_for_owner(app, owner, operation_id, name, std::string_view(json::write_text(data)));
}

// "offers-bulk-edit-end" and "warehouse-event-recovered": the data is null.
inline void emit_completion_event_for_owner(shell::AppHandle& app, std::int64_t owner, std::uint64_t operation_id,
                                            std::string_view name) {
  emit_for_owner(app, owner, operation_id, name, std::string_view("null"));
}

// "-error" events: {"message": the run's failure text}.
inline void emit_error_event_for_owner(shell::AppHandle& app, std::int64_t owner, std::uint64_t operation_id,
                                       std::string_view name, std::string message) {
  emit_for_owner(app, owner, operation_id, name, records::OperationErrorData{std::move(message)});
}

// The progress reporters that the runs receive when they start. Each holds
// the application, the owner and the operation id; where a run state keeps
// the progress, it records a copy there first and then sends the event.
struct RunReporter {
  shell::AppHandlePtr app;
  std::int64_t owner = 0;
  std::uint64_t operation_id = 0;
};

struct ReturnsSyncProgressReporter : RunReporter {
  std::shared_ptr<ReturnsSyncState> state;
  void operator()(const records::SyncProgress& progress) const;
};

struct OffersSyncProgressReporter : RunReporter {
  void operator()(const records::SyncProgress& progress) const;
};

// "invoices-sync-progress" with the run's guard.
struct InvoicesSyncProgressReporter : RunReporter {
  const InvoicesSyncRunGuard* guard = nullptr;
  void operator()(std::uint32_t current, std::uint32_t total) const;
};

// "invoices-send-pending-progress" with the run's guard.
struct SendPendingProgressReporter : RunReporter {
  const SendPendingRunGuard* guard = nullptr;
  void operator()(std::uint32_t current, std::uint32_t total) const;
};

// "roruz-ivudivi-points-download-progress" with the download's key.
struct PointsDownloadProgressReporter : RunReporter {
  std::string kind;
  void operator()(std::uint8_t percent) const;
};

// "warehouse-event-progress" or "warehouse-event-end", as the caller names it.
struct WarehouseEventSink : RunReporter {
  void operator()(std::string_view name, const records::WarehouseEventProgress& record) const;
};

}  // namespace vestrano::commands
