#pragma once
// The per-return operation lock: receiving, refunding, the details refresh and
// the returns synchronisation's save and refresh of one return (owner id,
// local return id) never overlap; different returns run side by side.
//
// Rules for holders: read the signed-in owner and parse the return id first,
// take the lock, and check database connections out only while holding it,
// never waiting for the lock with a pooled connection in hand. A holder of
// several locks takes them in ascending return id.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "core/async.hpp"

namespace vestrano::orchestrators::returns {

struct ReturnLockKey {
  std::int64_t owner = 0;
  std::int64_t return_id = 0;
  friend auto operator<=>(const ReturnLockKey&, const ReturnLockKey&) = default;
};

// Held while one operation works on a return; dropping it lets the next
// waiter of the same key go on.
class ReturnOperationGuard {
 public:
  ReturnOperationGuard() = default;
  ReturnOperationGuard(std::shared_ptr<AsyncMutex> mutex, AsyncMutex::Guard guard)
      : mutex_(std::move(mutex)), guard_(std::move(guard)) {}
  ReturnOperationGuard(ReturnOperationGuard&&) noexcept = default;
  ReturnOperationGuard& operator=(ReturnOperationGuard&& other) noexcept {
    if (this != &other) {
      guard_ = std::move(other.guard_);  // the permit goes back before the mutex may go
      mutex_ = std::move(other.mutex_);
    }
    return *this;
  }
  ~ReturnOperationGuard() { guard_.reset(); }
  bool owns() const { return guard_.owns(); }

 private:
  std::shared_ptr<AsyncMutex> mutex_;  // declared first: outlives the guard
  AsyncMutex::Guard guard_;
};

// The registry of per-key mutexes. It holds each mutex weakly, so a mutex
// lives only while somebody holds or awaits it; dead entries are swept on
// every acquisition.
class ReturnOperationLocks {
 public:
  Task<ReturnOperationGuard> lock(std::int64_t owner, std::int64_t return_id);
  // Entries in the map, dead ones included (for tests).
  std::size_t entry_count() const;

 private:
  std::shared_ptr<AsyncMutex> mutex_for(ReturnLockKey key);
  mutable std::mutex registry_mutex_;
  std::map<ReturnLockKey, std::weak_ptr<AsyncMutex>> entries_;
};

// The one registry of the process.
ReturnOperationLocks& return_operation_locks();

// Waits, without a time limit, until the return's lock is free and takes it.
Task<ReturnOperationGuard> operation_lock(std::int64_t owner, std::int64_t return_id);

}  // namespace vestrano::orchestrators::returns
