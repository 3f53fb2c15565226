#pragma once
// The run states of the background operations: one run of each kind at a
// time, its progress while it runs and its result after it ended, per owner.
// Every state is one record behind one mutex; no operation holds a mutex
// across a wait, a database call or an event.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>

#include "records/event_records.hpp"

namespace vestrano::commands {

using OwnerId = std::int64_t;

// ---- Returns synchronisation -------------------------------------------------

struct ReturnsSyncState {
  struct Run {
    OwnerId owner = 0;
    std::uint64_t run_number = 0;
    std::optional<records::SyncProgress> progress;
  };
  std::mutex mutex;
  std::optional<Run> current_run;
  std::unordered_map<OwnerId, records::ReturnsSyncStatus> last_results;
  std::uint64_t run_counter = 0;
};

// Held by a running returns synchronisation; releasing it (or destroying it)
// clears the run if the state still holds it.
class ReturnsSyncRunGuard {
 public:
  ReturnsSyncRunGuard(std::shared_ptr<ReturnsSyncState> state, OwnerId owner, std::uint64_t run_number)
      : state_(std::move(state)), owner_(owner), run_number_(run_number) {}
  ReturnsSyncRunGuard(ReturnsSyncRunGuard&&) noexcept = default;
  ReturnsSyncRunGuard& operator=(ReturnsSyncRunGuard&&) noexcept = default;
  ~ReturnsSyncRunGuard() { release(); }
  void release();
  OwnerId owner() const { return owner_; }
  std::uint64_t run_number() const { return run_number_; }

 private:
  std::shared_ptr<ReturnsSyncState> state_;
  OwnerId owner_;
  std::uint64_t run_number_;
};

std::optional<ReturnsSyncRunGuard> try_begin_returns_sync(const std::shared_ptr<ReturnsSyncState>& state, OwnerId owner);
void store_returns_sync_progress(ReturnsSyncState& state, OwnerId owner, records::SyncProgress progress);
// The run's result: its summary, or its failure text.
using ReturnsSyncResult = std::variant<records::ReturnsSyncSummary, std::string>;
void store_returns_sync_result(ReturnsSyncState& state, OwnerId owner, ReturnsSyncResult result);
inline void release_returns_sync_run(ReturnsSyncRunGuard& guard) { guard.release(); }
records::ReturnsSyncStatus read_returns_sync_status(ReturnsSyncState& state, OwnerId owner);

// ---- Invoices synchronisation ------------------------------------------------

struct InvoicesSyncState {
  std::mutex mutex;
  bool ever_run = false;  // "never run" makes every status read nothing known
  std::optional<records::AddedUpdatedCounts> summary;
  std::optional<std::string> error;
  std::optional<records::ProgressCounters> progress;
  bool running = false;
  OwnerId owner = 0;
};

// Held by a running invoices synchronisation; releasing it while the run still
// runs leaves the run abandoned.
class InvoicesSyncRunGuard {
 public:
  InvoicesSyncRunGuard(std::shared_ptr<InvoicesSyncState> state, OwnerId owner)
      : state_(std::move(state)), owner_(owner) {}
  InvoicesSyncRunGuard(InvoicesSyncRunGuard&&) noexcept = default;
  InvoicesSyncRunGuard& operator=(InvoicesSyncRunGuard&&) noexcept = default;
  ~InvoicesSyncRunGuard() { release(); }
  void release();
  OwnerId owner() const { return owner_; }
  InvoicesSyncState* state() const { return state_.get(); }

 private:
  std::shared_ptr<InvoicesSyncState> state_;
  OwnerId owner_;
};

std::optional<InvoicesSyncRunGuard> try_begin_invoices_sync(const std::shared_ptr<InvoicesSyncState>& state,
                                                            OwnerId owner);
void store_invoices_sync_progress(const InvoicesSyncRunGuard& guard, std::uint32_t current, std::uint32_t total);
void finish_invoices_sync(InvoicesSyncRunGuard guard, std::uint32_t added, std::uint32_t updated);
void fail_invoices_sync(InvoicesSyncRunGuard guard, std::string failure_text);
inline void release_invoices_sync_run(InvoicesSyncRunGuard& guard) { guard.release(); }
records::InvoicesSyncStatus read_invoices_sync_status(InvoicesSyncState& state, OwnerId owner);

// ---- Invoice operations and the sending of pending invoices -----------------

struct SendPendingRun {
  std::mutex mutex;
  bool ever_run = false;
  std::optional<records::SendPendingSummary> summary;
  std::optional<std::string> error;
  std::optional<records::ProgressCounters> progress;
  bool running = false;
  OwnerId owner = 0;
};

struct InvoiceOperationLock {
  std::shared_ptr<SendPendingRun> send_run = std::make_shared<SendPendingRun>();
  // 0 when no single invoice operation runs, 1 while one does.
  std::shared_ptr<std::atomic<std::uint64_t>> operation_busy = std::make_shared<std::atomic<std::uint64_t>>(0);
};

// Held while one invoice operation (send, save, delete) runs.
class InvoiceOperationGuard {
 public:
  explicit InvoiceOperationGuard(std::shared_ptr<std::atomic<std::uint64_t>> busy) : busy_(std::move(busy)) {}
  InvoiceOperationGuard(InvoiceOperationGuard&&) noexcept = default;
  InvoiceOperationGuard& operator=(InvoiceOperationGuard&&) noexcept = default;
  ~InvoiceOperationGuard() { release(); }
  void release() {
    if (busy_) std::exchange(busy_, nullptr)->fetch_sub(1);
  }

 private:
  std::shared_ptr<std::atomic<std::uint64_t>> busy_;
};

class SendPendingRunGuard {
 public:
  SendPendingRunGuard(std::shared_ptr<SendPendingRun> run, std::shared_ptr<std::atomic<std::uint64_t>> busy,
                      OwnerId owner)
      : run_(std::move(run)), busy_(std::move(busy)), owner_(owner) {}
  SendPendingRunGuard(SendPendingRunGuard&&) noexcept = default;
  SendPendingRunGuard& operator=(SendPendingRunGuard&&) noexcept = default;
  ~SendPendingRunGuard() { release(); }
  void release();
  OwnerId owner() const { return owner_; }
  SendPendingRun* run() const { return run_.get(); }

 private:
  std::shared_ptr<SendPendingRun> run_;
  std::shared_ptr<std::atomic<std::uint64_t>> busy_;
  OwnerId owner_;
};

std::optional<InvoiceOperationGuard> try_begin_invoice_operation(const InvoiceOperationLock& lock);
bool is_invoice_work_running(const InvoiceOperationLock& lock);
std::optional<SendPendingRunGuard> try_begin_send_pending(const InvoiceOperationLock& lock, OwnerId owner);
void store_send_pending_progress(const SendPendingRunGuard& guard, std::uint32_t current, std::uint32_t total);
void finish_send_pending(SendPendingRunGuard guard, records::SendPendingSummary summary);
void fail_send_pending(SendPendingRunGuard guard, std::string failure_text);
inline void release_send_pending_run(SendPendingRunGuard& guard) { guard.release(); }
records::SendPendingStatus read_send_pending_status(const InvoiceOperationLock& lock, OwnerId owner);

// ---- Offers synchronisation and bulk edit (process-wide) ----------------------

// False when an offers synchronisation already runs (whoever started it).
bool try_begin_offers_sync(OwnerId owner, std::string mode);
void store_offers_sync_progress(OwnerId owner, records::SyncProgress progress);
// The status as the given (signed-in) owner sees it: another owner's run is
// shown as not running.
records::OffersSyncStatus read_offers_sync_status_for(OwnerId owner);
void end_offers_sync_run();
bool is_offers_sync_running();

// Starts a bulk edit unless one runs or an offers synchronisation runs.
bool try_begin_offers_bulk_edit(OwnerId owner);
// Marks the signed-in owner's running bulk edit as asked to stop.
void request_offers_bulk_edit_cancel_for(OwnerId owner);
bool is_offers_bulk_edit_cancel_requested();
bool is_offers_bulk_edit_running();
void end_offers_bulk_edit();

// ---- Point-download progress relay -------------------------------------------

struct PointsDownloadKey {
  std::int64_t high = 0;
  std::int64_t low = 0;
  friend auto operator<=>(const PointsDownloadKey&, const PointsDownloadKey&) = default;
};

// A download registers itself with its first percent before it reports.
void register_points_download(PointsDownloadKey key, std::uint8_t percent);
// Forwards `percent` to `inner` when the download is registered and the
// percent changed; `inner` runs after the relay's lock is released.
template <class Inner>
void relay_points_download_progress(PointsDownloadKey key, std::uint8_t percent, Inner&& inner);
void unregister_points_download(PointsDownloadKey key);
bool update_points_download(PointsDownloadKey key, std::uint8_t percent);

template <class Inner>
void relay_points_download_progress(PointsDownloadKey key, std::uint8_t percent, Inner&& inner) {
  if (update_points_download(key, percent)) inner(percent);
}

}  // namespace vestrano::commands
