#pragma once
#include <optional>
#include <type_traits>

namespace vestrano {

namespace detail {
// Runs `task` to its end and rethrows what it threw. Compiled once in
// runtime.cpp: block_on of any result type wraps its task into this one, so a
// source that blocks on many types does not compile the spawn machinery for each.
void block_on_void(asio::io_context& io, Task<void> task);

template <class T>
Task<void> store_result(Task<T> task, std::optional<T>& out) {
  out.emplace(co_await std::move(task));
}
}  // namespace detail

template <class T>
T block_on(asio::io_context& io, Task<T> task) {
  if constexpr (std::is_void_v<T>) {
    detail::block_on_void(io, std::move(task));
  } else {
    std::optional<T> out;
    detail::block_on_void(io, detail::store_result(std::move(task), out));
    return std::move(*out);
  }
}

}  // namespace vestrano
