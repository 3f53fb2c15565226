#pragma once
// The data of the front end's operation events and of the run statuses that
// the status commands return.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.hpp"

namespace vestrano::records {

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

struct ReturnsSyncSummary {
  std::uint64_t added = 0;
  std::uint64_t updated = 0;
  std::vector<ReturnsSyncAccountFailure> failures;
  friend bool operator==(const ReturnsSyncSummary&, const ReturnsSyncSummary&) = default;
};
JSON_RECORD(ReturnsSyncSummary, added, updated, failures)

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
