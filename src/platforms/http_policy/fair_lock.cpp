/*
 * Lends a fixed number of permits to coroutines in the order in which they ask. acquire takes a
 * free permit or queues a Waiter; give_back hands its permit to the first waiter or, if there is
 * none, adds it to available_. Both of them and cancellation work under mutex_, and a waiter's
 * done flag settles which one ends its wait.
 */
#include "platforms/http_policy/fair_lock.hpp"

#include <atomic>
#include <functional>

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace vestrano::http {
namespace asio = boost::asio;

struct FairSemaphore::Waiter {
  // Called at most once, with true when the permit was granted.
  std::function<void(bool)> resume;
  bool done = false;
};

std::shared_ptr<FairSemaphore> FairSemaphore::create(std::size_t permits) {
  // With 0 permits each acquire would wait until cancelled, so the smallest count is 1.
  return std::shared_ptr<FairSemaphore>(new FairSemaphore(permits == 0 ? 1 : permits));
}

std::size_t FairSemaphore::available() const {
  std::lock_guard lock(mutex_);
  return available_;
}

asio::awaitable<FairSemaphore::Permit> FairSemaphore::acquire() {
  auto self = shared_from_this();
  auto granted = co_await asio::async_initiate<decltype(asio::use_awaitable), void(bool)>(
      [self](auto handler) {
        std::unique_lock lock(self->mutex_);
        if (self->available_ > 0 && self->waiters_.empty()) {
          --self->available_;
          lock.unlock();
          auto ex = asio::get_associated_executor(handler);
          // Posted instead of called, so the coroutine does not resume inside its own initiation.
          asio::post(ex, [h = std::move(handler)]() mutable { std::move(h)(true); });
          return;
        }
        auto waiter = std::make_shared<Waiter>();
        auto slot = asio::get_associated_cancellation_slot(handler);
        // Tracked work keeps the executor's context from running out of work while the coroutine
        // is merely queued.
        auto work = asio::prefer(asio::get_associated_executor(handler), asio::execution::outstanding_work.tracked);
        auto shared_handler = std::make_shared<decltype(handler)>(std::move(handler));
        waiter->resume = [shared_handler, work](bool ok) mutable {
          auto ex = asio::get_associated_executor(*shared_handler);
          asio::post(ex, [shared_handler, ok, w = std::move(work)]() mutable { std::move(*shared_handler)(ok); });
        };
        if (slot.is_connected()) {
          // Weak, so that the slot does not keep a finished waiter alive.
          std::weak_ptr<Waiter> weak = waiter;
          slot.assign([self, weak](asio::cancellation_type) {
            auto w = weak.lock();
            if (!w) return;
            std::unique_lock lock(self->mutex_);
            if (w->done) return;
            w->done = true;
            std::erase(self->waiters_, w);
            auto resume = std::move(w->resume);
            lock.unlock();
            resume(false);
          });
        }
        self->waiters_.push_back(std::move(waiter));
      },
      asio::use_awaitable);
  if (!granted) throw boost::system::system_error(asio::error::operation_aborted);
  co_return Permit(self);
}

void FairSemaphore::give_back() {
  std::unique_lock lock(mutex_);
  while (!waiters_.empty()) {
    auto waiter = std::move(waiters_.front());
    waiters_.pop_front();
    if (waiter->done) continue;
    waiter->done = true;
    auto resume = std::move(waiter->resume);
    lock.unlock();
    // available_ is not raised on this path: the permit passes straight to this waiter, and
    // raising it would let another caller take the same permit.
    resume(true);
    return;
  }
  ++available_;
}

}  // namespace vestrano::http
