#pragma once
// A busy machine for the benchmarks' figures: two loops per core spinning
// from construction to destruction (none when `on` is false), so that one
// run times each case quiet and busy.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace vestrano::bench {

class BusyLoops {
 public:
  explicit BusyLoops(bool on) {
    if (!on) return;
    const unsigned loops = 2 * std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < loops; ++i)
      threads_.emplace_back([this] {
        volatile std::uint64_t spins = 0;
        while (!stop_.load(std::memory_order_relaxed)) spins = spins + 1;
      });
  }
  ~BusyLoops() {
    stop_ = true;
    for (auto& t : threads_) t.join();
  }
  BusyLoops(const BusyLoops&) = delete;
  BusyLoops& operator=(const BusyLoops&) = delete;
  std::size_t loops() const { return threads_.size(); }

 private:
  std::atomic<bool> stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace vestrano::bench
