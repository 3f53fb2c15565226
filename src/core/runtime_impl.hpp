#pragma once
#include <future>
#include <stdexcept>

namespace vestrano {

template <class T>
T block_on(asio::io_context& io, Task<T> task) {
  if (io.get_executor().running_in_this_thread()) throw std::logic_error("block_on on an I/O thread");
  std::promise<T> promise;
  auto future = promise.get_future();
  asio::co_spawn(io, std::move(task), [&promise](std::exception_ptr e, auto... value) {
    if (e)
      promise.set_exception(e);
    else if constexpr (sizeof...(value) == 0)
      promise.set_value();
    else
      promise.set_value(std::move(value)...);
  });
  // Help run the io_context until the task is done: it may have no threads of its own.
  while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
    if (io.stopped()) io.restart();
    io.run_one_for(std::chrono::milliseconds(10));
  }
  return future.get();
}

}  // namespace vestrano
