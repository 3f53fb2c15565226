#pragma once
// The data of the front end's operation events and of the run statuses that
// the status commands return.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.hpp"

namespace vestrano::records {

// "browser-login-url": the sign-in address the system could not open.
struct BrowserLoginUrl {
  std::string url;
};
JSON_RECORD(BrowserLoginUrl, url)

// Progress of the orders, offers and returns synchronisations.
struct SyncProgress {
  std::uint64_t current = 0;
  std::uint64_t total = 0;
  json::Opt<std::string, json::OmitNone> account;  // "<platform> / <account>"; left out when none
  std::string statusKey;
  friend bool operator==(const SyncProgress& a, const SyncProgress& b) {
    using Text = std::optional<std::string>;
    return a.current == b.current && a.total == b.total && static_cast<const Text&>(a.account) == static_cast<const Text&>(b.account) &&
           a.statusKey == b.statusKey;
  }
};
JSON_RECORD(SyncProgress, current, total, account, statusKey)

// {current, total} of the invoice runs.
struct ProgressCounters {
  std::uint32_t current = 0;
  std::uint32_t total = 0;
  friend bool operator==(const ProgressCounters&, const ProgressCounters&) = default;
};
JSON_RECORD(ProgressCounters, current, total)

// {added, updated} of the invoices synchronisation.
struct AddedUpdatedCounts {
  std::uint32_t added = 0;
  std::uint32_t updated = 0;
  friend bool operator==(const AddedUpdatedCounts&, const AddedUpdatedCounts&) = default;
};
JSON_RECORD(AddedUpdatedCounts, added, updated)

struct ReturnsSyncAccountFailure {
  std::string account;
  std::string kind;
  std::string message;
  friend bool operator==(const ReturnsSyncAccountFailure&, const ReturnsSyncAccountFailure&) = default;
};
JSON_RECORD(ReturnsSyncAccountFailure, account, kind, message)

// Why a return the sync left out is one no sync brings.
enum class SkippedReturnReason { Unavailable, OutOfReach };
JSON_ENUM(SkippedReturnReason, (Unavailable, "unavailable"), (OutOfReach, "outOfReach"))

// A return the sync left out that no sync brings, told by what the seller
// finds it by in the platform's seller panel.
struct ReturnsSyncSkippedReturn {
  std::string account;  // the account label, "{platform} / {account}"
  SkippedReturnReason reason = SkippedReturnReason::Unavailable;
  std::string returnNumber;  // the return's number at the platform (its id where it has none)
  std::string orderNumber;   // its order's id at the platform
  // When the order was placed (RFC 3339), where the platform still gives the order out.
  json::Opt<std::string, json::OmitNone> orderDate;
  json::Opt<std::string, json::OmitNone> buyer;  // the buyer's login or name, and e-mail
  friend bool operator==(const ReturnsSyncSkippedReturn&, const ReturnsSyncSkippedReturn&) = default;
};
JSON_RECORD(ReturnsSyncSkippedReturn, account, reason, returnNumber, orderNumber, orderDate, buyer)

struct ReturnsSyncSummary {
  std::uint64_t added = 0;
  std::uint64_t updated = 0;
  std::vector<ReturnsSyncAccountFailure> failures;
  // Returns left out because their order is not in the local base: another
  // orders sync brings them. Written only when there are some.
  json::Def<std::uint64_t, json::OmitDefault> skipped;
  // Returns left out because the platform no longer gives out their order: no
  // sync brings them. Written only when there are some.
  json::Def<std::uint64_t, json::OmitDefault> unavailable;
  // Returns left out because no orders sync reads their order any more (it
  // was bought before the orders sync's reach): no sync brings them. Written
  // only when there are some.
  json::Def<std::uint64_t, json::OmitDefault> outOfReach;
  // The returns counted in `unavailable` and `outOfReach`, each as the seller
  // finds it, in the accounts' order; at most kToldSkippedReturns of them, and
  // how many more there are. Written only when there are some.
  json::Def<std::vector<ReturnsSyncSkippedReturn>, json::OmitEmpty> toHandle;
  json::Def<std::uint64_t, json::OmitDefault> toHandleMore;
  friend bool operator==(const ReturnsSyncSummary&, const ReturnsSyncSummary&) = default;
};
JSON_RECORD(ReturnsSyncSummary, added, updated, failures, skipped, unavailable, outOfReach, toHandle, toHandleMore)

// The most returns a summary names: it travels whole in every "returns-sync-end"
// event and every status answer and stays in memory as the owner's last
// result, so it is bounded (a named return takes some 200 bytes); a hundred
// is more than a seller handles by hand from one advice, and the rest are
// counted.
inline constexpr std::size_t kToldSkippedReturns = 100;

struct SendPendingFailure {
  std::string invoiceNumber;
  std::string message;
  friend bool operator==(const SendPendingFailure&, const SendPendingFailure&) = default;
};
JSON_RECORD(SendPendingFailure, invoiceNumber, message)

struct SendPendingSummary {
  std::uint32_t sent = 0;
  std::vector<SendPendingFailure> failed;
  friend bool operator==(const SendPendingSummary&, const SendPendingSummary&) = default;
};
JSON_RECORD(SendPendingSummary, sent, failed)

// The data of the other operation events.

// A failed account of a synchronisation: an ordinary error, or a lost
// integration that the seller must connect again.
enum class SyncFailureKind { Error, Disconnected };
JSON_ENUM(SyncFailureKind, (Error, "error"), (Disconnected, "disconnected"))

struct OrdersSyncFailure {
  std::string account;
  SyncFailureKind kind = SyncFailureKind::Error;
  std::string message;
  json::Def<std::vector<std::string>, json::OmitEmpty> orders;  // left out when none
};
JSON_RECORD(OrdersSyncFailure, account, kind, message, orders)

struct OrdersSyncSummary {
  std::uint64_t added = 0;
  std::uint64_t updated = 0;
  std::uint64_t syncedAccounts = 0;
  std::vector<OrdersSyncFailure> failures;
};
JSON_RECORD(OrdersSyncSummary, added, updated, syncedAccounts, failures)

struct OffersSyncFailure {
  std::string account;
  std::string message;
};
JSON_RECORD(OffersSyncFailure, account, message)

struct OffersSyncEndData {
  std::uint64_t added = 0;
  std::uint64_t updated = 0;
  std::uint64_t skipped = 0;
  std::vector<OffersSyncFailure> failures;
};
JSON_RECORD(OffersSyncEndData, added, updated, skipped, failures)

// The data of every "-error" event: the failure text of the run.
struct OperationErrorData {
  std::string message;
};
JSON_RECORD(OperationErrorData, message)

struct BulkEditProgress {
  std::uint64_t current = 0;
  std::uint64_t total = 0;
};
JSON_RECORD(BulkEditProgress, current, total)

struct JobAssetsProgress {
  std::int64_t jobId = 0;
  std::int64_t done = 0;
  std::int64_t total = 0;
  bool running = false;
};
JSON_RECORD(JobAssetsProgress, jobId, done, total, running)

struct JobAssetsEnd {
  std::int64_t jobId = 0;
};
JSON_RECORD(JobAssetsEnd, jobId)

struct JobAssetsError {
  std::int64_t jobId = 0;
  std::string message;
};
JSON_RECORD(JobAssetsError, jobId, message)

// "warehouse-event-progress" and "warehouse-event-end".
enum class WarehouseEventStatus { Running, Success, Partial, Error };
JSON_ENUM(WarehouseEventStatus, (Running, "running"), (Success, "success"), (Partial, "partial"), (Error, "error"))

struct WarehouseEventProgress {
  std::int64_t eventId = 0;
  WarehouseEventStatus status = WarehouseEventStatus::Running;
  std::uint64_t total = 0;
  std::uint64_t done = 0;
};
JSON_RECORD(WarehouseEventProgress, eventId, status, total, done)

struct WarehouseEventError {
  std::optional<std::int64_t> eventId;
  std::string message;
};
JSON_RECORD(WarehouseEventError, eventId, message)

// "warehouse-backup-progress": a warehouse backup export or import under
// way. The export knows its product count ahead, the import its file size.
enum class WarehouseBackupRun { Export, Inspect, Import };
JSON_ENUM(WarehouseBackupRun, (Export, "export"), (Inspect, "inspect"), (Import, "import"))

struct WarehouseBackupProgress {
  WarehouseBackupRun run = WarehouseBackupRun::Export;
  std::uint64_t products = 0;
  std::optional<std::uint64_t> productsTotal;
  std::uint64_t bytes = 0;
  std::optional<std::uint64_t> bytesTotal;
  friend bool operator==(const WarehouseBackupProgress&, const WarehouseBackupProgress&) = default;
};
JSON_RECORD(WarehouseBackupProgress, run, products, productsTotal, bytes, bytesTotal)

struct PointsDownloadProgress {
  std::string kind;  // "<platform>:<account>:<service id>"
  std::uint8_t percent = 0;
};
JSON_RECORD(PointsDownloadProgress, kind, percent)

struct PointsCatalogState {
  std::optional<std::string> downloadedAt;
  std::int64_t count = 0;
  std::optional<std::uint8_t> progress;
};
JSON_RECORD(PointsCatalogState, downloadedAt, count, progress)

struct PointsDownloadEnd {
  std::string kind;
  PointsCatalogState catalog;
};
JSON_RECORD(PointsDownloadEnd, kind, catalog)

struct PointsDownloadError {
  std::string kind;
  std::string message;
};
JSON_RECORD(PointsDownloadError, kind, message)

// What a status command answers for one kind of run: nothing known (all
// empty, not running), running, finished (summary or error) or abandoned.
template <class Progress, class Summary>
struct SyncStatus {
  bool running = false;
  std::optional<Progress> progress;
  std::optional<Summary> summary;
  std::optional<std::string> error;
  friend bool operator==(const SyncStatus&, const SyncStatus&) = default;
};

using ReturnsSyncStatus = SyncStatus<SyncProgress, ReturnsSyncSummary>;
using InvoicesSyncStatus = SyncStatus<ProgressCounters, AddedUpdatedCounts>;
using SendPendingStatus = SyncStatus<ProgressCounters, SendPendingSummary>;
JSON_RECORD(ReturnsSyncStatus, running, progress, summary, error)
JSON_RECORD(InvoicesSyncStatus, running, progress, summary, error)
JSON_RECORD(SendPendingStatus, running, progress, summary, error)

// The status of the offers synchronisation.
struct OffersSyncStatus {
  bool running = false;
  std::optional<std::string> mode;
  std::optional<SyncProgress> progress;
  friend bool operator==(const OffersSyncStatus&, const OffersSyncStatus&) = default;
};
JSON_RECORD(OffersSyncStatus, running, mode, progress)

}  // namespace vestrano::records
