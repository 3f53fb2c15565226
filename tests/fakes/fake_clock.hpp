#pragma once
// A policy clock with virtual time for tests of waits and back-off.
#include <chrono>
#include <mutex>
#include <vector>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "net/http_policy.hpp"

namespace vestrano::fakes {
namespace asio = boost::asio;
using namespace std::chrono_literals;
using std::chrono::steady_clock;

// Virtual time: sleeping moves the clock forward (after a short real pause,
// so that concurrent tasks get to queue up meanwhile).
class FakeClock final : public http::PolicyClock {
 public:
  steady_clock::time_point now() override {
    std::lock_guard lock(mutex);
    return current;
  }
  std::chrono::system_clock::time_point wall_now() override {
    std::lock_guard lock(mutex);
    return wall_origin + (current - origin);
  }
  asio::awaitable<void> sleep_until(steady_clock::time_point when) override {
    {
      std::lock_guard lock(mutex);
      sleeps.push_back(when - current);
    }
    asio::steady_timer pause(co_await asio::this_coro::executor, 30ms);
    co_await pause.async_wait(asio::use_awaitable);
    std::lock_guard lock(mutex);
    if (when > current) current = when;
  }
  double jitter() override { return jitter_value; }

  std::mutex mutex;
  steady_clock::time_point origin = steady_clock::time_point() + 1000h;
  steady_clock::time_point current = origin;
  std::chrono::system_clock::time_point wall_origin = std::chrono::system_clock::from_time_t(1'700'000'000);
  std::vector<steady_clock::duration> sleeps;
  double jitter_value = 0.0;
};

}  // namespace vestrano::fakes
