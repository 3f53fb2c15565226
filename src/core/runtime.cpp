#include "core/runtime.hpp"

#include <algorithm>
#include <future>
#include <stdexcept>
#include <latch>
#include <memory>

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

}  // namespace vestrano
