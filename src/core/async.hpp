#pragma once
// Coroutine primitives on Boost.Asio that never block an I/O thread:
// a FIFO mutex, a counting semaphore and a one-shot cancel signal.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace vestrano {

namespace asio = boost::asio;

template <class T>
using Task = asio::awaitable<T>;

// Resumes one parked coroutine (on its own executor, never inline).
using Resume = std::move_only_function<void()>;

// Suspends the calling coroutine; `park` receives the function that resumes it.
// The coroutine's executor is kept busy while it is parked.
template <class Park>
Task<void> suspend(Park park) {
  co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
      [&park](auto handler) {
        auto work = asio::prefer(asio::get_associated_executor(handler),
                                 asio::execution::outstanding_work.tracked);
        // The hold on the executor travels with the posted handler and ends
        // on the executor's own thread after the coroutine has resumed: ended
        // here, on the resumer's thread, it could outlive an io_context that
        // was destroyed as soon as the resumed coroutine finished.
        park(Resume([h = std::move(handler), work = std::move(work)]() mutable {
          auto ex = asio::get_associated_executor(h);
          asio::post(ex, [h = std::move(h), work = std::move(work)]() mutable { std::move(h)(); });
        }));
      },
      asio::use_awaitable);
}

// A mutex that hands itself to waiters in the order they asked.
class AsyncMutex {
 public:
  class Guard {
   public:
    Guard() = default;
    explicit Guard(AsyncMutex* m) : m_(m) {}
    Guard(Guard&& o) noexcept : m_(std::exchange(o.m_, nullptr)) {}
    Guard& operator=(Guard&& o) noexcept {
      if (this != &o) {
        reset();
        m_ = std::exchange(o.m_, nullptr);
      }
      return *this;
    }
    ~Guard() { reset(); }
    void reset() {
      if (m_) std::exchange(m_, nullptr)->unlock();
    }
    bool owns() const { return m_ != nullptr; }

   private:
    AsyncMutex* m_ = nullptr;
  };

  Task<Guard> lock();
  // Takes the mutex only when it is free and nobody waits.
  Guard try_lock();
  bool locked() const;
  std::size_t waiting() const;

 private:
  void unlock();
  mutable std::mutex m_;
  bool locked_ = false;
  std::deque<Resume> waiters_;
};

// A counting semaphore whose waiters are served in order.
class AsyncSemaphore {
 public:
  class Permit {
   public:
    Permit() = default;
    explicit Permit(AsyncSemaphore* s) : s_(s) {}
    Permit(Permit&& o) noexcept : s_(std::exchange(o.s_, nullptr)) {}
    Permit& operator=(Permit&& o) noexcept {
      if (this != &o) {
        reset();
        s_ = std::exchange(o.s_, nullptr);
      }
      return *this;
    }
    ~Permit() { reset(); }
    void reset() {
      if (s_) std::exchange(s_, nullptr)->release();
    }
    bool held() const { return s_ != nullptr; }

   private:
    AsyncSemaphore* s_ = nullptr;
  };

  explicit AsyncSemaphore(std::size_t permits) : available_(permits) {}
  Task<Permit> acquire();
  Permit try_acquire();
  std::size_t available() const;

 private:
  void release();
  mutable std::mutex m_;
  std::size_t available_;
  std::deque<Resume> waiters_;
};

// A one-shot signal: once emitted it stays emitted. Waiters and callbacks run once.
class CancelSignal {
 public:
  void emit();
  bool emitted() const { return emitted_.load(std::memory_order_acquire); }
  // Returns at once when already emitted.
  Task<void> wait();
  // Runs `fn` when the signal is emitted (at once, on this thread, if it already was).
  void on_emit(std::function<void()> fn);

 private:
  std::mutex m_;
  std::atomic<bool> emitted_{false};
  std::vector<Resume> waiters_;
  std::vector<std::function<void()>> callbacks_;
};

}  // namespace vestrano
