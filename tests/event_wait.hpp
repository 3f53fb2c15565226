#pragma once
// How long a test waits for an event it needs (an answer, a line, a state, a
// request at a fake). Every such wait ends as soon as its event comes, so
// the bound only says when to give up: far above any normal wait (those take
// milliseconds, seconds on a machine loaded well past its cores), so that a
// slow machine makes a test slower, never red; and under the 120 s limit of
// a test, so that a test waiting in vain ends with its own message naming
// what it waited for, not with the limit.
#include <chrono>
#include <functional>
#include <thread>

namespace vestrano::testing {

inline constexpr std::chrono::seconds kEventWait{90};

// Checks `done` every few milliseconds until it holds (true) or kEventWait
// has passed (false; the caller's message says what was awaited).
inline bool wait_until_true(const std::function<bool()>& done,
                            std::chrono::milliseconds pause = std::chrono::milliseconds(10)) {
  const auto until = std::chrono::steady_clock::now() + kEventWait;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(pause);
  }
  return true;
}

}  // namespace vestrano::testing
