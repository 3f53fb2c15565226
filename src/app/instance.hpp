#pragma once
// One running program per data directory. The first launch holds a lock file
// and listens on a Unix socket beside it (both only for this user); a second
// launch asks the running one to open a fresh start address and ends.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include <boost/asio/io_context.hpp>

#include "core/app_error.hpp"

namespace vestrano::app {

class InstanceLock {
 public:
  // Takes the lock of `root` (creating the directory owner-only). None:
  // another instance holds it.
  static Result<std::optional<InstanceLock>> acquire(const std::filesystem::path& root);
  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&&) = delete;
  ~InstanceLock();

  // Listens for later launches; `on_open` runs on the io_context for each.
  Status listen(boost::asio::io_context& io, std::function<void()> on_open);

 private:
  InstanceLock(int fd, std::filesystem::path root) : fd_(fd), root_(std::move(root)) {}
  int fd_ = -1;
  std::filesystem::path root_;
  struct Listener;
  std::shared_ptr<Listener> listener_;
};

// Asks the instance that holds `root` to open a fresh start address. Fails
// when it does not confirm within `timeout` (a hung program, or its socket
// kept open by something else).
Status hand_over_to_running_instance(const std::filesystem::path& root,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(5));

// The instance socket of `root` (for tests).
std::filesystem::path instance_socket_path(const std::filesystem::path& root);

}  // namespace vestrano::app
