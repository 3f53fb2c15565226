#pragma once
// Results of concurrent tasks, taken in the order the tasks finish: each task
// pushes its result; one coroutine takes them with `next_finished`.
#include <deque>
#include <memory>
#include <mutex>

#include "core/async.hpp"

namespace vestrano {

template <class T>
struct FinishedQueue {
  std::mutex mutex;
  std::deque<T> done;
  Resume waiter;

  void push(T value) {
    Resume resume;
    {
      std::lock_guard lock(mutex);
      done.push_back(std::move(value));
      resume = std::move(waiter);
      waiter = nullptr;
    }
    if (resume) resume();
  }
};

// The next finished result; waits while none is there.
template <class T>
Task<T> next_finished(std::shared_ptr<FinishedQueue<T>> queue) {
  for (;;) {
    {
      std::lock_guard lock(queue->mutex);
      if (!queue->done.empty()) {
        T value = std::move(queue->done.front());
        queue->done.pop_front();
        co_return value;
      }
    }
    auto park = [&](Resume resume) {
      std::unique_lock lock(queue->mutex);
      if (!queue->done.empty()) {
        lock.unlock();
        resume();
      } else {
        queue->waiter = std::move(resume);
      }
    };
    co_await suspend(park);
  }
}

}  // namespace vestrano
