/*
 * Turns the progress calls of long runs into events bound to the reporter's owner and operation
 * id. The returns, offers, invoices and send-pending reporters store the progress before they
 * emit, so a front end that reads it back on the event does not find the previous step. The points
 * download keeps no copy and just emits.
 */
#include "commands/events.hpp"

#include "records/event_names.hpp"

namespace vestrano::commands {

namespace event_names = records::event_names;

void ReturnsSyncProgressReporter::operator()(const records::SyncProgress& progress) const {
  store_returns_sync_progress(*state, owner, progress);
  emit_for_owner(*app, owner, operation_id, event_names::kReturnsSyncProgress, progress);
}

void OffersSyncProgressReporter::operator()(const records::SyncProgress& progress) const {
  store_offers_sync_progress(owner, progress);
  emit_for_owner(*app, owner, operation_id, event_names::kOffersSyncProgress, progress);
}

void InvoicesSyncProgressReporter::operator()(std::uint32_t current, std::uint32_t total) const {
  // The guard is a plain pointer that starts as null and is dereferenced here, so it must be set
  // and outlive the calls.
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

}  // namespace vestrano::commands
