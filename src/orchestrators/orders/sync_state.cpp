/*
 * Keeps the orders synchronisation to one run at a time and ties its progress to the owner who
 * started it. A successful mark hands out a guard, progress is stored and read while that guard is
 * held, and its release goes back to idle and restarts the interval.
 */
#include "orchestrators/orders/sync_state.hpp"

namespace vestrano::orders {

void OrdersSyncRunGuard::release() {
  // Emptying the pointer first makes a second release, or the destructor after an explicit one, do
  // nothing.
  auto state = std::exchange(state_, nullptr);
  if (!state) return;
  std::lock_guard lock(state->mutex);
  state->running = false;
  state->progress.reset();
  state->baseline = OrdersSyncState::Baseline{owner_, std::chrono::steady_clock::now()};
}

std::optional<OrdersSyncRunGuard> try_mark_orders_sync_running(const std::shared_ptr<OrdersSyncState>& state,
                                                               OwnerId owner) {
  std::lock_guard lock(state->mutex);
  if (state->running) return std::nullopt;
  state->running = true;
  state->progress.reset();
  state->run_owner = owner;
  return OrdersSyncRunGuard(state, owner);
}

void store_orders_sync_progress(OrdersSyncState& state, OwnerId owner, records::SyncProgress progress) {
  std::lock_guard lock(state.mutex);
  if (state.running && state.run_owner == owner) state.progress = std::move(progress);
}

OrdersSyncProgressRead read_orders_sync_progress(OrdersSyncState& state, OwnerId owner) {
  std::lock_guard lock(state.mutex);
  if (!state.running || state.run_owner != owner) return {};
  return {true, state.progress};
}

OrdersSyncBaselineCheck check_orders_sync_baseline(OrdersSyncState& state, OwnerId owner, MonotonicTime now) {
  std::lock_guard lock(state.mutex);
  if (!state.baseline || state.baseline->owner != owner) state.baseline = OrdersSyncState::Baseline{owner, now};
  OrdersSyncBaselineCheck out;
  out.running = state.running;
  // A baseline set just now, or later than the given time, leaves elapsed at zero.
  if (now > state.baseline->at) out.elapsed = now - state.baseline->at;
  return out;
}

}  // namespace vestrano::orders
