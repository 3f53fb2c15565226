/*
 * Parks coroutines instead of blocking their threads: a wait that can't be met at once queues a
 * Resume under a short std::mutex, and whoever frees the resource or emits the signal takes it out
 * and calls it after letting that mutex go. The mutex and the semaphore hand what is freed
 * straight to the first waiter, so a newcomer can't overtake the queue.
 */
#include "core/async.hpp"

namespace vestrano {

Task<AsyncMutex::Guard> AsyncMutex::lock() {
  co_await suspend([&](Resume resume) {
    std::unique_lock lock(m_);
    if (!locked_) {
      locked_ = true;
      // The resumed coroutine may start on another thread at once, so m_ is let go first.
      lock.unlock();
      resume();
      return;
    }
    waiters_.push_back(std::move(resume));
  });
  // Reached only as the owner: locked_ was set above, or left set by unlock() for this waiter.
  co_return Guard(this);
}

AsyncMutex::Guard AsyncMutex::try_lock() {
  std::lock_guard lock(m_);
  if (locked_) return Guard();
  locked_ = true;
  return Guard(this);
}

bool AsyncMutex::locked() const {
  std::lock_guard lock(m_);
  return locked_;
}

std::size_t AsyncMutex::waiting() const {
  std::lock_guard lock(m_);
  return waiters_.size();
}

void AsyncMutex::unlock() {
  Resume next;
  {
    std::lock_guard lock(m_);
    if (waiters_.empty()) {
      locked_ = false;
      return;
    }
    // Ownership passes straight to the first waiter: the mutex stays locked.
    next = std::move(waiters_.front());
    waiters_.pop_front();
  }
  next();
}

Task<AsyncSemaphore::Permit> AsyncSemaphore::acquire() {
  co_await suspend([&](Resume resume) {
    std::unique_lock lock(m_);
    if (available_ > 0 && waiters_.empty()) {
      --available_;
      lock.unlock();
      resume();
      return;
    }
    waiters_.push_back(std::move(resume));
  });
  co_return Permit(this);
}

AsyncSemaphore::Permit AsyncSemaphore::try_acquire() {
  std::lock_guard lock(m_);
  if (available_ == 0 || !waiters_.empty()) return Permit();
  --available_;
  return Permit(this);
}

std::size_t AsyncSemaphore::available() const {
  std::lock_guard lock(m_);
  return available_;
}

void AsyncSemaphore::release() {
  Resume next;
  {
    std::lock_guard lock(m_);
    // The count rises only with an empty queue; otherwise the permit goes to the next waiter
    // uncounted.
    if (waiters_.empty()) {
      ++available_;
      return;
    }
    next = std::move(waiters_.front());
    waiters_.pop_front();
  }
  next();
}

void CancelSignal::emit() {
  std::vector<Resume> waiters;
  std::vector<std::function<void()>> callbacks;
  {
    std::lock_guard lock(m_);
    // Set under m_, so wait() and on_emit() either queue before the swap or see the flag; nothing
    // is queued after it and lost.
    if (emitted_.exchange(true, std::memory_order_acq_rel)) return;
    waiters.swap(waiters_);
    callbacks.swap(callbacks_);
  }
  for (auto& fn : callbacks) fn();
  for (auto& resume : waiters) resume();
}

Task<void> CancelSignal::wait() {
  if (emitted()) co_return;
  co_await suspend([&](Resume resume) {
    std::unique_lock lock(m_);
    if (emitted_.load(std::memory_order_acquire)) {
      lock.unlock();
      resume();
      return;
    }
    waiters_.push_back(std::move(resume));
  });
}

void CancelSignal::on_emit(std::function<void()> fn) {
  {
    std::lock_guard lock(m_);
    if (!emitted_.load(std::memory_order_acquire)) {
      callbacks_.push_back(std::move(fn));
      return;
    }
  }
  fn();
}

}  // namespace vestrano
