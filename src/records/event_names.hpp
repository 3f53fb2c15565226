#pragma once
// The names of the events the program sends to the front end: the one table
// on this side. The front end's table is frontend/src/api/events.ts, and its
// test (events.test.ts) reads this file to check that both hold the same
// names. Emit and listen through these constants, never a retyped literal.
//
// The operation events carry the envelope {ownerId, operationId, data}
// (shell/owner_events.hpp); their data records are in records/event_records.hpp.
#include <string_view>

namespace vestrano::records::event_names {

inline constexpr std::string_view kOrdersSyncProgress = "orders-sync-progress";
inline constexpr std::string_view kOrdersSyncEnd = "orders-sync-end";
inline constexpr std::string_view kOrdersSyncError = "orders-sync-error";
inline constexpr std::string_view kOffersSyncProgress = "offers-sync-progress";
inline constexpr std::string_view kOffersSyncEnd = "offers-sync-end";
inline constexpr std::string_view kOffersSyncError = "offers-sync-error";
inline constexpr std::string_view kOffersBulkEditProgress = "offers-bulk-edit-progress";
inline constexpr std::string_view kOffersBulkEditEnd = "offers-bulk-edit-end";
inline constexpr std::string_view kOffersBulkEditError = "offers-bulk-edit-error";
inline constexpr std::string_view kOffersJobAssetsProgress = "offers-job-assets-progress";
inline constexpr std::string_view kOffersJobAssetsEnd = "offers-job-assets-end";
inline constexpr std::string_view kOffersJobAssetsError = "offers-job-assets-error";
inline constexpr std::string_view kReturnsSyncProgress = "returns-sync-progress";
inline constexpr std::string_view kReturnsSyncEnd = "returns-sync-end";
inline constexpr std::string_view kReturnsSyncError = "returns-sync-error";
inline constexpr std::string_view kReturnsOperationProgress = "returns-operation-progress";
inline constexpr std::string_view kReturnsOperationEnd = "returns-operation-end";
inline constexpr std::string_view kReturnsOperationError = "returns-operation-error";
inline constexpr std::string_view kInvoicesSyncProgress = "invoices-sync-progress";
inline constexpr std::string_view kInvoicesSyncEnd = "invoices-sync-end";
inline constexpr std::string_view kInvoicesSyncError = "invoices-sync-error";
inline constexpr std::string_view kInvoicesSendPendingProgress = "invoices-send-pending-progress";
inline constexpr std::string_view kInvoicesSendPendingEnd = "invoices-send-pending-end";
inline constexpr std::string_view kInvoicesSendPendingError = "invoices-send-pending-error";
inline constexpr std::string_view kWarehouseEventProgress = "warehouse-event-progress";
inline constexpr std::string_view kWarehouseEventEnd = "warehouse-event-end";
inline constexpr std::string_view kWarehouseEventRecovered = "warehouse-event-recovered";
inline constexpr std::string_view kWarehouseEventError = "warehouse-event-error";
inline constexpr std::string_view kWarehouseBackupProgress = "warehouse-backup-progress";
inline constexpr std::string_view kPointsDownloadProgress = "roruz-ivudivi-points-download-progress";
inline constexpr std::string_view kPointsDownloadEnd = "roruz-ivudivi-points-download-end";
inline constexpr std::string_view kPointsDownloadError = "roruz-ivudivi-points-download-error";
// The sign-in address the system could not open, for the waiting page to
// open itself (no envelope: nobody is signed in yet).
inline constexpr std::string_view kBrowserLoginUrl = "browser-login-url";
// The updater plug-in's download progress (no envelope; see shell/updater).
inline constexpr std::string_view kUpdaterDownloadProgress = "updater://download-progress";

}  // namespace vestrano::records::event_names
