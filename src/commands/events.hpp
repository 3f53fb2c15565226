#pragma once
// The progress reporters of long operations, over the owner-bound events of
// shell/owner_events.hpp.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "commands/run_states.hpp"
#include "records/event_records.hpp"
#include "shell/app_handle.hpp"
#include "shell/owner_events.hpp"

namespace vestrano::commands {

// The owner-bound emission lives with the shell, where the orchestrators
// reach it; the commands keep using it under their own names.
using shell::emit_completion_event_for_owner;
using shell::emit_error_event_for_owner;
using shell::emit_for_owner;
using shell::event_envelope;
using shell::next_operation_id;
using shell::SessionOwnerSource;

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

}  // namespace vestrano::commands
