#pragma once
// The asynchronous runtime: a multi-threaded io_context for tasks and timers,
// and a separate pool for blocking work (database, files, crypto).
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>

#include "core/async.hpp"
#include "core/job_deadline.hpp"

namespace vestrano {

class Runtime {
 public:
  // Zero picks the number of hardware threads (at least two).
  explicit Runtime(unsigned io_threads = 0, unsigned blocking_threads = 0);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::io_context& io() { return io_; }
  asio::any_io_executor executor() { return io_.get_executor(); }
  asio::thread_pool& blocking() { return blocking_; }

  // Starts the I/O threads; they run until stop().
  void start();
  // Stops the I/O threads and waits for them and for the blocking pool.
  void stop();

 private:
  unsigned io_threads_;
  unsigned blocking_threads_;
  asio::io_context io_;
  asio::thread_pool blocking_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
  std::vector<std::thread> threads_;
};

namespace detail {

template <class R>
struct BlockingState {
  std::mutex m;
  std::optional<R> value;
  std::exception_ptr error;
  Resume resume;  // empty once the waiter was resumed
  std::optional<asio::steady_timer> timer;
};

template <class R>
void finish(const std::shared_ptr<BlockingState<R>>& state) {
  Resume resume;
  {
    std::lock_guard lock(state->m);
    resume = std::move(state->resume);
    state->resume = nullptr;
  }
  if (resume) resume();
}

struct Unit {};

template <class F>
using BlockingResult = std::conditional_t<std::is_void_v<std::invoke_result_t<F&>>, Unit,
                                          std::invoke_result_t<F&>>;

// Runs `fn` on the pool; with a limit, resumes the waiter at the limit if the job is
// still running (the job then finishes on its own and its result is dropped).
// With `deadline`, the job runs under it and the limit gives up only when
// `deadline->expire()` agrees; otherwise the waiter waits for the job's end.
template <class F>
Task<std::optional<BlockingResult<F>>> run_blocking_impl(
    asio::thread_pool& pool, std::optional<std::chrono::steady_clock::duration> limit, F fn,
    std::shared_ptr<JobDeadline> deadline = nullptr) {
  using R = BlockingResult<F>;
  auto state = std::make_shared<BlockingState<R>>();
  auto executor = co_await asio::this_coro::executor;
  co_await suspend([&](Resume resume) {
    // Everything the job and the timer need is taken out of this frame
    // first: once the timer is armed (or the job posted), the waiter can be
    // resumed on another I/O thread and this frame end while this function
    // still runs, so nothing below reads it.
    auto shared = state;
    auto& jobs = pool;
    const auto wait_limit = limit;
    auto job_deadline = deadline;
    auto timer_executor = executor;
    auto job = [shared, job_deadline, fn = std::move(fn)]() mutable {
      std::optional<R> value;
      std::exception_ptr error;
      std::optional<JobDeadlineScope> scope;
      if (job_deadline) scope.emplace(*job_deadline);
      try {
        if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
          fn();
          value.emplace();
        } else {
          value.emplace(fn());
        }
      } catch (...) {
        error = std::current_exception();
      }
      {
        std::lock_guard lock(shared->m);
        shared->value = std::move(value);
        shared->error = error;
      }
      // One wake of the waiter's executor: the waiter stops the timer itself.
      finish(shared);
    };
    // The waiter, once resumed, touches the timer only under the same lock.
    std::lock_guard lock(shared->m);
    shared->resume = std::move(resume);
    if (wait_limit) {
      shared->timer.emplace(timer_executor, *wait_limit);
      shared->timer->async_wait([shared, job_deadline](boost::system::error_code ec) {
        if (!ec && (!job_deadline || job_deadline->expire())) finish(shared);
      });
    }
    asio::post(jobs, std::move(job));
  });
  // Back on the waiter's executor, where the timer lives. A timer that
  // already fired finds the waiter resumed and does nothing.
  std::lock_guard lock(state->m);
  if (state->timer) state->timer->cancel();
  if (state->error) std::rethrow_exception(state->error);
  co_return std::move(state->value);
}

}  // namespace detail

// Runs `fn` on the blocking pool and resumes the calling coroutine with its result
// (exceptions are rethrown in the caller).
template <class F>
auto run_blocking(asio::thread_pool& pool, F fn) -> Task<std::invoke_result_t<F&>> {
  auto result = co_await detail::run_blocking_impl(pool, std::nullopt, std::move(fn));
  if constexpr (!std::is_void_v<std::invoke_result_t<F&>>) co_return std::move(*result);
}

// Like run_blocking, but gives up waiting after `limit`: the result is then empty,
// while the job itself still runs to its end.
template <class F>
auto run_blocking_for(asio::thread_pool& pool, std::chrono::steady_clock::duration limit, F fn)
    -> Task<std::optional<detail::BlockingResult<F>>> {
  co_return co_await detail::run_blocking_impl(pool, limit, std::move(fn));
}

// Like run_blocking_for, for a job that writes: the job runs under a
// JobDeadline (core/job_deadline.hpp), so that once the limit has passed and
// the result is empty, nothing the job commits afterwards holds; and a job
// that committed before the limit is waited for to its end.
template <class F>
auto run_blocking_watched(asio::thread_pool& pool, std::chrono::steady_clock::duration limit, F fn)
    -> Task<std::optional<detail::BlockingResult<F>>> {
  co_return co_await detail::run_blocking_impl(pool, limit, std::move(fn), std::make_shared<JobDeadline>());
}

// Waits for a coroutine at most `limit`: the task runs on the caller's
// executor to its own end, and the caller is resumed with its result or,
// once the limit has passed first, with none (the task then finishes alone
// and its result is dropped). Nothing is cancelled, so work that stores what
// it learnt (a refresh keeping a platform's answer) is never cut in the
// middle. `T` must be default-constructible (a spawned task's completion
// carries one).
template <class T>
Task<std::optional<T>> wait_within(std::chrono::steady_clock::duration limit, Task<T> task) {
  auto state = std::make_shared<detail::BlockingState<T>>();
  auto executor = co_await asio::this_coro::executor;
  co_await suspend([&](Resume resume) {
    // Taken out of the frame first: once the timer is armed the waiter may
    // be resumed on another thread and its frame end while this runs.
    auto shared = state;
    auto ex = executor;
    auto run = std::move(task);
    {
      std::lock_guard lock(shared->m);
      shared->resume = std::move(resume);
      shared->timer.emplace(ex, limit);
      shared->timer->async_wait([shared](boost::system::error_code ec) {
        if (!ec) detail::finish(shared);
      });
    }
    // Spawned outside the lock: a task that ends at once finishes inline.
    asio::co_spawn(ex, std::move(run), [shared](std::exception_ptr error, T value) {
      {
        std::lock_guard lock(shared->m);
        if (error) shared->error = error;
        else shared->value.emplace(std::move(value));
      }
      detail::finish(shared);
    });
  });
  std::lock_guard lock(state->m);
  if (state->timer) state->timer->cancel();
  if (state->error && !state->value) std::rethrow_exception(state->error);
  co_return std::move(state->value);
}

// Waits for `signal` at most `limit` without holding a thread: true when it
// was emitted (at once, when it already was), false when the limit passed.
Task<bool> wait_signal_for(std::shared_ptr<CancelSignal> signal, std::chrono::steady_clock::duration limit);

// Runs a coroutine to its end on the runtime's io_context, blocking this thread.
// For tests and start-up code only: never call it on an I/O thread.
template <class T>
T block_on(asio::io_context& io, Task<T> task);

}  // namespace vestrano

#include "core/runtime_impl.hpp"
