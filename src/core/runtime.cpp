#include "core/runtime.hpp"

#include <algorithm>
#include <future>
#include <stdexcept>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>

#include <boost/asio/post.hpp>

#include "core/signal_stack.hpp"

namespace vestrano {
namespace {
unsigned pick(unsigned wanted) {
  return wanted ? wanted : std::max(2u, std::thread::hardware_concurrency());
}
}  // namespace

Runtime::Runtime(unsigned io_threads, unsigned blocking_threads)
    : io_threads_(pick(io_threads)),
      blocking_threads_(pick(blocking_threads)),
      io_(static_cast<int>(io_threads_)),
      blocking_(blocking_threads_) {}

Runtime::~Runtime() { stop(); }

void Runtime::start() {
  if (!threads_.empty()) return;
  work_.emplace(io_.get_executor());
  for (unsigned i = 0; i < io_threads_; ++i) {
    threads_.emplace_back([this] {
      ensure_alternate_signal_stack();
      io_.run();
    });
  }
  // Each blocking thread takes exactly one of these jobs (each waits for all
  // the others), so every one of them gets its alternate signal stack.
  auto ready = std::make_shared<std::latch>(static_cast<std::ptrdiff_t>(blocking_threads_));
  for (unsigned i = 0; i < blocking_threads_; ++i) {
    asio::post(blocking_, [ready] {
      ensure_alternate_signal_stack();
      ready->arrive_and_wait();
    });
  }
  ready->wait();
}

void Runtime::stop() {
  work_.reset();
  io_.stop();
  for (auto& t : threads_) t.join();
  threads_.clear();
  blocking_.join();
}

namespace detail {
void block_on_void(asio::io_context& io, Task<void> task) {
  if (io.get_executor().running_in_this_thread()) throw std::logic_error("block_on on an I/O thread");
  std::promise<void> promise;
  auto future = promise.get_future();
  asio::co_spawn(io, std::move(task), [&promise](std::exception_ptr e) {
    if (e)
      promise.set_exception(e);
    else
      promise.set_value();
  });
  // Help run the io_context until the task is done: it may have no threads of its own.
  while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
    if (io.stopped()) io.restart();
    io.run_one_for(std::chrono::milliseconds(10));
  }
  future.get();
}
}  // namespace detail

namespace {
// One waiter of a signal and its timer: whichever comes first resumes it,
// once, as run_blocking's job and timer do.
struct SignalWait {
  std::mutex m;
  Resume resume;  // empty once the waiter was resumed
  std::optional<asio::steady_timer> timer;
};
void resume_signal_wait(const std::shared_ptr<SignalWait>& wait) {
  Resume resume;
  {
    std::lock_guard lock(wait->m);
    resume = std::move(wait->resume);
    wait->resume = nullptr;
  }
  if (resume) resume();
}
}  // namespace

Task<bool> wait_signal_for(std::shared_ptr<CancelSignal> signal, std::chrono::steady_clock::duration limit) {
  if (signal->emitted()) co_return true;
  auto state = std::make_shared<SignalWait>();
  auto executor = co_await asio::this_coro::executor;
  co_await suspend([&](Resume resume) {
    // Taken out of this frame first: once the timer is armed or the signal
    // watched, the waiter may resume on another thread and the frame end.
    auto shared = state;
    auto watched = signal;
    {
      std::lock_guard lock(shared->m);
      shared->resume = std::move(resume);
      shared->timer.emplace(executor, limit);
      shared->timer->async_wait([shared](boost::system::error_code ec) {
        if (!ec) resume_signal_wait(shared);
      });
    }
    // Outside the lock: a signal emitted already runs this at once.
    watched->on_emit([shared] { resume_signal_wait(shared); });
  });
  // Back on the waiter's executor, where the timer lives.
  std::lock_guard lock(state->m);
  state->timer->cancel();
  co_return signal->emitted();
}

}  // namespace vestrano
