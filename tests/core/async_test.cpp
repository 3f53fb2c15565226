#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_future.hpp>

#include <atomic>
#include <future>
#include <mutex>
#include <semaphore>
#include <set>
#include <thread>
#include <vector>

#include "core/runtime.hpp"
#include "event_wait.hpp"

using namespace vestrano;
using namespace std::chrono_literals;

namespace {
Task<void> sleep_for(std::chrono::milliseconds d) {
  asio::steady_timer t(co_await asio::this_coro::executor, d);
  co_await t.async_wait(asio::use_awaitable);
}
}  // namespace

// A resumer that keeps its resume function after calling it, past the end of
// the io_context the coroutine ran on, must not touch that io_context again.
TEST(Suspend, TheResumerMayOutliveTheContext) {
  std::promise<Resume> handed;
  auto got = handed.get_future();
  std::binary_semaphore context_gone{0};
  std::thread resumer([&] {
    Resume resume = got.get();
    resume();
    context_gone.acquire();
    resume = nullptr;
  });
  {
    asio::io_context io;
    block_on(io, [&]() -> Task<void> { co_await suspend([&](Resume r) { handed.set_value(std::move(r)); }); }());
  }
  context_gone.release();
  resumer.join();
}

TEST(AsyncMutex, ServesWaitersInOrderAcrossThreads) {
  Runtime rt(4, 2);
  rt.start();
  AsyncMutex mutex;
  std::mutex order_m;
  std::vector<int> order;
  auto holder = block_on(rt.io(), mutex.lock());  // held while the waiters queue up
  std::atomic<int> done = 0;
  for (int i = 0; i < 5; ++i) {
    asio::co_spawn(rt.io(), [&, i]() -> Task<void> {
      auto g = co_await mutex.lock();
      {
        std::lock_guard l(order_m);
        order.push_back(i);
      }
      ++done;
    }, asio::detached);
    // Let each waiter park before the next one asks.
    while (mutex.waiting() != static_cast<std::size_t>(i + 1)) std::this_thread::sleep_for(1ms);
  }
  EXPECT_FALSE(mutex.try_lock().owns());
  holder.reset();
  while (done < 5) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_FALSE(mutex.locked());
  rt.stop();
}

TEST(AsyncMutex, ExcludesConcurrentHolders) {
  Runtime rt(4, 2);
  rt.start();
  AsyncMutex mutex;
  int inside = 0, max_inside = 0, total = 0;
  std::atomic<int> done = 0;
  for (int i = 0; i < 50; ++i) {
    asio::co_spawn(rt.io(), [&]() -> Task<void> {
      auto g = co_await mutex.lock();
      max_inside = std::max(max_inside, ++inside);
      co_await sleep_for(0ms);
      --inside;
      ++total;
      ++done;
    }, asio::detached);
  }
  while (done < 50) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(max_inside, 1);
  EXPECT_EQ(total, 50);
  rt.stop();
}

TEST(AsyncSemaphore, LimitsHolders) {
  Runtime rt(4, 2);
  rt.start();
  AsyncSemaphore sem(2);
  std::atomic<int> inside = 0, max_inside = 0, done = 0;
  for (int i = 0; i < 20; ++i) {
    asio::co_spawn(rt.io(), [&]() -> Task<void> {
      {
        auto p = co_await sem.acquire();
        int now = ++inside;
        int seen = max_inside;
        while (now > seen && !max_inside.compare_exchange_weak(seen, now)) {}
        co_await sleep_for(1ms);
        --inside;
      }
      // Counted only once the permit is given back, so the checks below
      // never race the last holder's release.
      ++done;
    }, asio::detached);
  }
  while (done < 20) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(max_inside, 2);
  EXPECT_EQ(sem.available(), 2u);
  auto a = sem.try_acquire(), b = sem.try_acquire(), c = sem.try_acquire();
  EXPECT_TRUE(a.held());
  EXPECT_TRUE(b.held());
  EXPECT_FALSE(c.held());
  rt.stop();
}

TEST(CancelSignal, WakesWaitersAndLateCallers) {
  Runtime rt(2, 1);
  rt.start();
  CancelSignal signal;
  std::atomic<int> woken = 0, callbacks = 0;
  for (int i = 0; i < 3; ++i)
    asio::co_spawn(rt.io(), [&]() -> Task<void> {
      co_await signal.wait();
      ++woken;
    }, asio::detached);
  signal.on_emit([&] { ++callbacks; });
  std::this_thread::sleep_for(10ms);
  EXPECT_EQ(woken, 0);
  signal.emit();
  signal.emit();
  while (woken < 3) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(callbacks, 1);
  signal.on_emit([&] { ++callbacks; });  // already emitted: runs at once
  EXPECT_EQ(callbacks, 2);
  block_on(rt.io(), signal.wait());
  rt.stop();
}

// A bounded wait for a signal: one emitted already answers at once, one
// emitted by another thread while the wait runs wakes it, and one never
// emitted ends the wait at its bound; many waits of one signal each end.
TEST(WaitSignalFor, EndsAtTheSignalOrAtItsBound) {
  Runtime rt(2, 1);
  rt.start();
  auto emitted = std::make_shared<CancelSignal>();
  emitted->emit();
  EXPECT_TRUE(block_on(rt.io(), wait_signal_for(emitted, std::chrono::hours(1))));
  auto never = std::make_shared<CancelSignal>();
  EXPECT_FALSE(block_on(rt.io(), wait_signal_for(never, 5ms)));
  auto later = std::make_shared<CancelSignal>();
  std::vector<std::future<bool>> waits;
  for (int i = 0; i < 4; ++i)
    waits.push_back(asio::co_spawn(
        rt.io(), [&]() -> Task<bool> { co_return co_await wait_signal_for(later, std::chrono::hours(1)); },
        asio::use_future));
  std::thread emitter([&] { later->emit(); });
  for (auto& w : waits) EXPECT_TRUE(w.get());
  emitter.join();
  rt.stop();
}

TEST(RunBlocking, RunsOffTheIoThreadAndReturns) {
  Runtime rt(1, 2);
  rt.start();
  auto result = block_on(rt.io(), [&]() -> Task<std::pair<int, bool>> {
    auto io_thread = std::this_thread::get_id();
    int v = co_await run_blocking(rt.blocking(), [&] {
      return std::this_thread::get_id() != io_thread ? 42 : -1;
    });
    co_return std::pair{v, rt.io().get_executor().running_in_this_thread()};
  }());
  EXPECT_EQ(result.first, 42);
  EXPECT_TRUE(result.second);  // resumed on a thread of the io_context
  EXPECT_THROW(block_on(rt.io(), run_blocking(rt.blocking(), []() -> int { throw std::runtime_error("x"); })),
               std::runtime_error);
  rt.stop();
}

TEST(RunBlocking, TimeOutLeavesTheJobRunningToItsEnd) {
  Runtime rt(2, 2);
  rt.start();
  std::atomic<bool> release = false;
  std::atomic<bool> finished = false;
  // The job holds on until the time-out has been seen, however late the timer fires.
  auto timed_out = block_on(rt.io(), run_blocking_for(rt.blocking(), 20ms, [&] {
    while (!release) std::this_thread::sleep_for(1ms);
    finished = true;
    return 1;
  }));
  EXPECT_FALSE(timed_out.has_value());
  EXPECT_FALSE(finished);
  release = true;
  auto in_time = block_on(rt.io(), run_blocking_for(rt.blocking(), vestrano::testing::kEventWait, [] { return 7; }));
  EXPECT_EQ(in_time, 7);
  rt.stop();  // joins the blocking pool: the slow job completes
  EXPECT_TRUE(finished);
}

namespace {
// A job whose move takes a while and which knows whether the object it is
// moved from still exists: a waiter that the time-out resumes ends its
// frame, and with it the job it was handed, at once.
class SlowToMove {
 public:
  struct Record {
    std::mutex mutex;
    std::set<int> ended;
    bool moved_from_ended = false;
    std::atomic<int> next_id{0};
  };
  explicit SlowToMove(std::shared_ptr<Record> record) : record_(std::move(record)), id_(record_->next_id++) {}
  SlowToMove(SlowToMove&& other) : record_(other.record_), id_(record_->next_id++) {
    const int source = other.id_;
    std::this_thread::sleep_for(20ms);
    std::lock_guard lock(record_->mutex);
    if (record_->ended.contains(source)) record_->moved_from_ended = true;
  }
  SlowToMove(const SlowToMove&) = delete;
  ~SlowToMove() {
    std::lock_guard lock(record_->mutex);
    record_->ended.insert(id_);
  }
  int operator()() const { return 1; }

 private:
  std::shared_ptr<Record> record_;
  int id_;
};
}  // namespace

// With a limit that has passed before the job is handed to the pool, the
// waiter is resumed by its timer on another I/O thread and its frame ends;
// the job must have been taken out of that frame before the timer was armed.
TEST(RunBlocking, TheJobLeavesTheWaitersFrameBeforeItsTimerIsArmed) {
  Runtime rt(3, 1);
  rt.start();
  auto record = std::make_shared<SlowToMove::Record>();
  for (int round = 0; round < 3; ++round) {
    auto answer = block_on(rt.io(), run_blocking_watched(rt.blocking(), 0ms, SlowToMove(record)));
    (void)answer;  // either outcome is right; what the job was moved from is the point
  }
  rt.stop();
  std::lock_guard lock(record->mutex);
  EXPECT_FALSE(record->moved_from_ended);
}
