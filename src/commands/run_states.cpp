/*
 * Keeps track of the background runs of several kinds, so that a second run of a kind is refused
 * while one is active and each owner sees just their own progress and outcome. A run starts with a
 * try_begin call that checks and claims the slot under a mutex; progress and results are then
 * accepted if the owner passed in matches the active run. Returns, invoices and pending sends hand
 * back a guard whose destruction frees the slot, and a result has to be stored before that
 * happens. Offers runs and bulk edits live in file-level variables without a guard, so their end
 * functions must be called explicitly.
 */
#include "commands/run_states.hpp"

namespace vestrano::commands {

// ---- Returns synchronisation -------------------------------------------------

void ReturnsSyncRunGuard::release() {
  // A moved-from or already released guard has a null pointer, which makes repeated release
  // harmless and lets its destructor run without touching the mutex.
  if (!state_) return;
  // The local pointer is declared before the lock, so the mutex it owns outlives the unlock even
  // if this guard held the last reference.
  auto state = std::exchange(state_, nullptr);
  std::lock_guard lock(state->mutex);
  // The number is compared as well as the owner: a guard for run 3 leaves run 4 alone even when
  // both belong to the same owner.
  if (state->current_run && state->current_run->owner == owner_ && state->current_run->run_number == run_number_) {
    state->current_run.reset();
  }
}

// Refuses while any owner's run is active. The counter starts at 0 and is raised before use, so
// the first run is number 1, and a refused attempt consumes no number.
std::optional<ReturnsSyncRunGuard> try_begin_returns_sync(const std::shared_ptr<ReturnsSyncState>& state, OwnerId owner) {
  std::lock_guard lock(state->mutex);
  if (state->current_run) return std::nullopt;
  ++state->run_counter;
  state->current_run = ReturnsSyncState::Run{owner, state->run_counter, std::nullopt};
  // The temporary moved into the optional ends up with a null state_, so its destructor returns
  // early instead of locking the mutex still held here.
  return ReturnsSyncRunGuard(state, owner, state->run_counter);
}

void store_returns_sync_progress(ReturnsSyncState& state, OwnerId owner, records::SyncProgress progress) {
  std::lock_guard lock(state.mutex);
  if (state.current_run && state.current_run->owner == owner) state.current_run->progress = std::move(progress);
}

// Must be called while the run is still current: once the guard is released, the result is
// dropped. The stored status replaces the owner's previous one.
void store_returns_sync_result(ReturnsSyncState& state, OwnerId owner, ReturnsSyncResult result) {
  std::lock_guard lock(state.mutex);
  if (!state.current_run || state.current_run->owner != owner) return;
  records::ReturnsSyncStatus status;
  if (auto* summary = std::get_if<records::ReturnsSyncSummary>(&result)) status.summary = std::move(*summary);
  else status.error = std::move(std::get<std::string>(result));
  state.last_results[owner] = std::move(status);
}

// An active run of this owner hides their last result and shows progress only. Another owner's run
// changes nothing here: if owner 2 is running, owner 1 still gets the entry in last_results, or an
// empty status if there is none.
records::ReturnsSyncStatus read_returns_sync_status(ReturnsSyncState& state, OwnerId owner) {
  std::lock_guard lock(state.mutex);
  if (state.current_run && state.current_run->owner == owner) {
    records::ReturnsSyncStatus status;
    status.running = true;
    status.progress = state.current_run->progress;
    return status;
  }
  if (auto it = state.last_results.find(owner); it != state.last_results.end()) return it->second;
  return {};
}

// ---- Invoices synchronisation ------------------------------------------------

namespace {

// The fields shared by the invoices-sync state and the send-pending run.
template <class Run>
void clear_to(Run& run, bool running) {
  // The caller must hold the run's mutex. Owner and ever_run are left as they were, so an ended
  // run still belongs to its owner.
  run.summary.reset();
  run.error.reset();
  run.progress.reset();
  run.running = running;
}

// Reads several fields together, so the caller must already hold the mutex.
template <class Run>
bool is_owned_running(const Run& run, OwnerId owner) {
  return run.ever_run && run.owner == owner && run.running;
}

// The record holds one run, not one per owner: after owner 1 finishes and owner 2 begins, owner 1
// reads an empty status. The returned braces fill Status by position, so its field order has to
// match.
template <class Status, class Run>
Status read_status(Run& run, OwnerId owner) {
  std::lock_guard lock(run.mutex);
  if (!run.ever_run || run.owner != owner) return {};
  return Status{run.running, run.progress, run.summary, run.error};
}

template <class Run>
void store_progress(Run& run, OwnerId owner, std::uint32_t current, std::uint32_t total) {
  std::lock_guard lock(run.mutex);
  if (is_owned_running(run, owner)) run.progress = records::ProgressCounters{current, total};
}

// Callers pass either a summary or an error and leave the other empty. A call from another owner,
// or after the run has ended, is ignored.
template <class Run, class Summary>
void finish_run(Run& run, OwnerId owner, std::optional<Summary> summary, std::optional<std::string> error) {
  std::lock_guard lock(run.mutex);
  if (!is_owned_running(run, owner)) return;
  // Clearing comes first because it also wipes summary and error; after the assignments below it
  // would erase the new outcome.
  clear_to(run, false);
  run.summary = std::move(summary);
  run.error = std::move(error);
}

// Ends a run with no outcome, leaving neither summary nor error. After finish_run the running flag
// is false, so a guard released then keeps the stored outcome.
template <class Run>
void abandon_run(Run& run, OwnerId owner) {
  std::lock_guard lock(run.mutex);
  if (is_owned_running(run, owner)) clear_to(run, false);
}

}  // namespace

void InvoicesSyncRunGuard::release() {
  if (auto state = std::exchange(state_, nullptr)) abandon_run(*state, owner_);
}

std::optional<InvoicesSyncRunGuard> try_begin_invoices_sync(const std::shared_ptr<InvoicesSyncState>& state,
                                                            OwnerId owner) {
  std::lock_guard lock(state->mutex);
  if (state->ever_run && state->running) return std::nullopt;
  // The previous outcome disappears as soon as a new run starts, whoever owned it.
  clear_to(*state, true);
  state->ever_run = true;
  state->owner = owner;
  return InvoicesSyncRunGuard(state, owner);
}

void store_invoices_sync_progress(const InvoicesSyncRunGuard& guard, std::uint32_t current, std::uint32_t total) {
  if (guard.state()) store_progress(*guard.state(), guard.owner(), current, total);
}

// Takes the guard by value, so the caller gives it up and the run cannot be reported on
// afterwards. An already released guard has a null state and nothing is stored.
void finish_invoices_sync(InvoicesSyncRunGuard guard, std::uint32_t added, std::uint32_t updated) {
  if (guard.state()) {
    finish_run(*guard.state(), guard.owner(), std::optional(records::AddedUpdatedCounts{added, updated}), std::nullopt);
  }
}

void fail_invoices_sync(InvoicesSyncRunGuard guard, std::string failure_text) {
  if (guard.state()) {
    // The template arguments are spelled out because Summary cannot be deduced from nullopt.
    finish_run<InvoicesSyncState, records::AddedUpdatedCounts>(*guard.state(), guard.owner(), std::nullopt,
                                                               std::move(failure_text));
  }
}

records::InvoicesSyncStatus read_invoices_sync_status(InvoicesSyncState& state, OwnerId owner) {
  return read_status<records::InvoicesSyncStatus>(state, owner);
}

// ---- Invoice operations and the sending of pending invoices -----------------

void SendPendingRunGuard::release() {
  // Drops only the shared pointer. This guard never raised the busy flag, so it must not lower it
  // either.
  busy_.reset();
  if (auto run = std::exchange(run_, nullptr)) abandon_run(*run, owner_);
}

// Raises the flag first and checks the send run second, while try_begin_send_pending checks the
// flag under the run's mutex. Whichever comes first, the two cannot both succeed: either the
// sender sees 1 in the flag, or this function waits for the mutex and then sees running set.
std::optional<InvoiceOperationGuard> try_begin_invoice_operation(const InvoiceOperationLock& lock) {
  std::uint64_t expected = 0;
  if (!lock.operation_busy->compare_exchange_strong(expected, 1)) return std::nullopt;
  InvoiceOperationGuard guard(lock.operation_busy);
  std::lock_guard run_lock(lock.send_run->mutex);
  if (lock.send_run->ever_run && lock.send_run->running) return std::nullopt;  // the guard gives the flag back
  return guard;
}

// The answer is a snapshot that may be outdated on return, so starting work still has to go
// through a try_begin function.
bool is_invoice_work_running(const InvoiceOperationLock& lock) {
  {
    std::lock_guard run_lock(lock.send_run->mutex);
    if (lock.send_run->ever_run && lock.send_run->running) return true;
  }
  return lock.operation_busy->load() != 0;
}

std::optional<SendPendingRunGuard> try_begin_send_pending(const InvoiceOperationLock& lock, OwnerId owner) {
  std::lock_guard run_lock(lock.send_run->mutex);
  auto& run = *lock.send_run;
  // The mutex stays held from this check until running is set, which is what the single-operation
  // path relies on.
  if ((run.ever_run && run.running) || lock.operation_busy->load() != 0) return std::nullopt;
  clear_to(run, true);
  run.ever_run = true;
  run.owner = owner;
  return SendPendingRunGuard(lock.send_run, lock.operation_busy, owner);
}

void store_send_pending_progress(const SendPendingRunGuard& guard, std::uint32_t current, std::uint32_t total) {
  if (guard.run()) store_progress(*guard.run(), guard.owner(), current, total);
}

void finish_send_pending(SendPendingRunGuard guard, records::SendPendingSummary summary) {
  if (guard.run()) finish_run(*guard.run(), guard.owner(), std::optional(std::move(summary)), std::nullopt);
}

void fail_send_pending(SendPendingRunGuard guard, std::string failure_text) {
  if (guard.run()) {
    finish_run<SendPendingRun, records::SendPendingSummary>(*guard.run(), guard.owner(), std::nullopt,
                                                            std::move(failure_text));
  }
}

records::SendPendingStatus read_send_pending_status(const InvoiceOperationLock& lock, OwnerId owner) {
  return read_status<records::SendPendingStatus>(*lock.send_run, owner);
}

// ---- Offers synchronisation and bulk edit -------------------------------------

namespace {

struct OffersSyncRun {
  OwnerId owner = 0;
  std::string mode;
  std::optional<records::SyncProgress> progress;
};

std::mutex offers_mutex;
// Having a value is itself the running flag; no result is kept after the run.
std::optional<OffersSyncRun> offers_run;

enum class BulkEditState : std::uint8_t { Running = 0, CancelRequested = 1, Idle = 2 };
std::mutex bulk_edit_mutex;
BulkEditState bulk_edit_state = BulkEditState::Idle;
OwnerId bulk_edit_owner = 0;

}  // namespace

bool try_begin_offers_sync(OwnerId owner, std::string mode) {
  std::lock_guard lock(offers_mutex);
  if (offers_run) return false;
  offers_run = OffersSyncRun{owner, std::move(mode), std::nullopt};
  return true;
}

void store_offers_sync_progress(OwnerId owner, records::SyncProgress progress) {
  std::lock_guard lock(offers_mutex);
  if (offers_run && offers_run->owner == owner) offers_run->progress = std::move(progress);
}

records::OffersSyncStatus read_offers_sync_status_for(OwnerId owner) {
  std::lock_guard lock(offers_mutex);
  if (offers_run && offers_run->owner == owner) return {true, offers_run->mode, offers_run->progress};
  return {};
}

// Clears the run without an owner check, so only the code that began the run should call it.
void end_offers_sync_run() {
  std::lock_guard lock(offers_mutex);
  offers_run.reset();
}

bool is_offers_sync_running() {
  std::lock_guard lock(offers_mutex);
  return offers_run.has_value();
}

bool try_begin_offers_bulk_edit(OwnerId owner) {
  // The bulk-edit mutex is held while the offers mutex is taken, never the
  // other way round.
  std::lock_guard lock(bulk_edit_mutex);
  if (bulk_edit_state != BulkEditState::Idle || is_offers_sync_running()) return false;
  bulk_edit_owner = owner;
  bulk_edit_state = BulkEditState::Running;
  return true;
}

// A request while idle is ignored and cannot leak into the next edit. A cancelled edit still
// counts as running and blocks a new one until end_offers_bulk_edit is called.
void request_offers_bulk_edit_cancel_for(OwnerId owner) {
  std::lock_guard lock(bulk_edit_mutex);
  if (bulk_edit_state != BulkEditState::Idle && bulk_edit_owner == owner) bulk_edit_state = BulkEditState::CancelRequested;
}

bool is_offers_bulk_edit_cancel_requested() {
  std::lock_guard lock(bulk_edit_mutex);
  return bulk_edit_state == BulkEditState::CancelRequested;
}

bool is_offers_bulk_edit_running() {
  std::lock_guard lock(bulk_edit_mutex);
  return bulk_edit_state != BulkEditState::Idle;
}

void end_offers_bulk_edit() {
  std::lock_guard lock(bulk_edit_mutex);
  bulk_edit_state = BulkEditState::Idle;
}

// ---- Point-download progress relay -------------------------------------------

namespace {
std::mutex relay_mutex;
std::map<PointsDownloadKey, std::uint8_t> relay;
}  // namespace

void register_points_download(PointsDownloadKey key, std::uint8_t percent) {
  std::lock_guard lock(relay_mutex);
  relay[key] = percent;
}

// Returns true only for a registered download whose percent differs. Registered at 10, a report of
// 10 gives false, 12 gives true, and a second 12 gives false. A report arriving after
// unregistration is dropped, not added again.
bool update_points_download(PointsDownloadKey key, std::uint8_t percent) {
  std::lock_guard lock(relay_mutex);
  auto it = relay.find(key);
  if (it == relay.end() || it->second == percent) return false;
  it->second = percent;
  return true;
}

void unregister_points_download(PointsDownloadKey key) {
  std::lock_guard lock(relay_mutex);
  relay.erase(key);
}

}  // namespace vestrano::commands
