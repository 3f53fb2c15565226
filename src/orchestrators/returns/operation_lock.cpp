// The per-return operation lock registry.
#include "orchestrators/returns/operation_lock.hpp"

#include <iterator>

namespace vestrano::orchestrators::returns {

// Sweeping, lookup and creation share one hold of registry_mutex_, so two callers of the same key
// cannot each create a mutex and both proceed.
std::shared_ptr<AsyncMutex> ReturnOperationLocks::mutex_for(ReturnLockKey key) {
  std::lock_guard hold(registry_mutex_);
  for (auto it = entries_.begin(); it != entries_.end();) {
    it = it->second.expired() ? entries_.erase(it) : std::next(it);
  }
  // A new key gets an empty weak pointer here, which fails to lock just as an expired one would,
  // so both cases reach the creation below.
  auto& entry = entries_[key];
  if (auto alive = entry.lock()) return alive;
  auto created = std::make_shared<AsyncMutex>();
  entry = created;
  return created;
}

Task<ReturnOperationGuard> ReturnOperationLocks::lock(std::int64_t owner, std::int64_t return_id) {
  auto mutex = mutex_for({owner, return_id});
  // registry_mutex_ is already released, so waiting here does not block other keys.
  auto guard = co_await mutex->lock();
  co_return ReturnOperationGuard(std::move(mutex), std::move(guard));
}

std::size_t ReturnOperationLocks::entry_count() const {
  std::lock_guard hold(registry_mutex_);
  return entries_.size();
}

ReturnOperationLocks& return_operation_locks() {
  static ReturnOperationLocks locks;
  return locks;
}

Task<ReturnOperationGuard> operation_lock(std::int64_t owner, std::int64_t return_id) {
  return return_operation_locks().lock(owner, return_id);
}

}  // namespace vestrano::orchestrators::returns
