#include "commands/events.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "records/event_names.hpp"

namespace vestrano::commands {

namespace event_names = records::event_names;

namespace {
std::atomic<std::uint64_t> operation_counter{1};
}

std::uint64_t next_operation_id() { return operation_counter.fetch_add(1); }

std::string event_envelope(std::int64_t owner, std::uint64_t operation_id, std::string_view data_json) {
  return fmt::format(R"({{"ownerId":{},"operationId":{},"data":{}}})", owner, operation_id, data_json);
}

void emit_for_owner(shell::AppHandle& app, std::int64_t owner, std::uint64_t operation_id, std::string_view name,
                    std::string_view data_json) {
  auto source = app.state().try_get<SessionOwnerSource>();
  if (!source || !source->require_owner) {
    // The session store is registered before any command runs.
    std::fputs("[db] emit: the session store is not registered\n", stderr);
    std::abort();
  }
  auto signed_in = source->require_owner();
  if (!signed_in || *signed_in != owner) return;
  auto sent = app.emit(name, event_envelope(owner, operation_id, data_json));
  if (!sent) std::fputs(fmt::format("[db] emit {}: {}\n", name, sent.error().text()).c_str(), stderr);
}

void ReturnsSyncProgressReporter::operator()(const records::SyncProgress& progress) const {
  store_returns_sync_progress(*state, owner, progress);
  emit_for_owner(*app, owner, operation_id, event_names::kReturnsSyncProgress, progress);
}

void OffersSyncProgressReporter::operator()(const records::SyncProgress& progress) const {
  store_offers_sync_progress(owner, progress);
  emit_for_owner(*app, owner, operation_id, event_names::kOffersSyncProgress, progress);
}

void InvoicesSyncProgressReporter::operator()(std::uint32_t current, std::uint32_t total) const {
  store_invoices_sync_progress(*guard, current, total);
  emit_for_owner(*app, owner, operation_id, event_names::kInvoicesSyncProgress, records::ProgressCounters{current, total});
}

void SendPendingProgressReporter::operator()(std::uint32_t current, std::uint32_t total) const {
  store_send_pending_progress(*guard, current, total);
  emit_for_owner(*app, owner, operation_id, event_names::kInvoicesSendPendingProgress, records::ProgressCounters{current, total});
}

void PointsDownloadProgressReporter::operator()(std::uint8_t percent) const {
  emit_for_owner(*app, owner, operation_id, event_names::kPointsDownloadProgress,
                 records::PointsDownloadProgress{kind, percent});
}

void WarehouseEventSink::operator()(std::string_view name, const records::WarehouseEventProgress& record) const {
  emit_for_owner(*app, owner, operation_id, name, record);
}

}  // namespace vestrano::commands
