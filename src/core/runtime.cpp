#include "core/runtime.hpp"

#include <algorithm>

namespace vestrano {
namespace {
unsigned pick(unsigned wanted) {
  return wanted ? wanted : std::max(2u, std::thread::hardware_concurrency());
}
}  // namespace

Runtime::Runtime(unsigned io_threads, unsigned blocking_threads)
    : io_threads_(pick(io_threads)), io_(static_cast<int>(io_threads_)), blocking_(pick(blocking_threads)) {}

Runtime::~Runtime() { stop(); }

void Runtime::start() {
  if (!threads_.empty()) return;
  work_.emplace(io_.get_executor());
  for (unsigned i = 0; i < io_threads_; ++i) threads_.emplace_back([this] { io_.run(); });
}

void Runtime::stop() {
  work_.reset();
  io_.stop();
  for (auto& t : threads_) t.join();
  threads_.clear();
  blocking_.join();
}

}  // namespace vestrano
