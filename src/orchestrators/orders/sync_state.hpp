#pragma once
// The run state of the orders synchronisation: at most one run in the whole
// process, its latest progress, the owner who started it, and the scheduler's
// baseline (the owner and the moment from which that owner's interval is
// measured). One mutex, held only while the fields are read or written.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "records/event_records.hpp"

namespace vestrano::orders {

using OwnerId = std::int64_t;
using MonotonicTime = std::chrono::steady_clock::time_point;

struct OrdersSyncState {
  struct Baseline {
    OwnerId owner = 0;
    MonotonicTime at;
  };
  std::mutex mutex;
  bool running = false;
  std::optional<records::SyncProgress> progress;  // none until the run's first report
  OwnerId run_owner = 0;
  std::optional<Baseline> baseline;
};

// Proof that a caller holds the running phase; releasing it (or destroying
// it on any path) makes the state idle and restarts the owner's baseline.
class OrdersSyncRunGuard {
 public:
  OrdersSyncRunGuard(std::shared_ptr<OrdersSyncState> state, OwnerId owner)
      : state_(std::move(state)), owner_(owner) {}
  OrdersSyncRunGuard(OrdersSyncRunGuard&&) noexcept = default;
  OrdersSyncRunGuard& operator=(OrdersSyncRunGuard&&) noexcept = default;
  ~OrdersSyncRunGuard() { release(); }
  void release();
  OwnerId owner() const { return owner_; }

 private:
  std::shared_ptr<OrdersSyncState> state_;
  OwnerId owner_;
};

std::optional<OrdersSyncRunGuard> try_mark_orders_sync_running(const std::shared_ptr<OrdersSyncState>& state,
                                                               OwnerId owner);
// Kept only while the run of this owner holds the state.
void store_orders_sync_progress(OrdersSyncState& state, OwnerId owner, records::SyncProgress progress);

struct OrdersSyncProgressRead {
  bool running = false;
  std::optional<records::SyncProgress> progress;
};
// A run of another owner is invisible: running false, no progress.
OrdersSyncProgressRead read_orders_sync_progress(OrdersSyncState& state, OwnerId owner);

struct OrdersSyncBaselineCheck {
  bool running = false;  // a run of any owner
  std::chrono::steady_clock::duration elapsed{};
};
// Sets the baseline to {owner, now} when it is absent or of another owner.
OrdersSyncBaselineCheck check_orders_sync_baseline(OrdersSyncState& state, OwnerId owner, MonotonicTime now);

}  // namespace vestrano::orders
