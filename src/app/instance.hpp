#pragma once
// One running program per data directory. The first launch holds a lock file
// and listens on a Unix socket beside it (both only for this user); a second
// launch asks the running one to open a fresh start address and ends, or (a
// launch that wants no window) asks it for a fresh start address, which it
// prints or opens itself, so that the window never takes that one.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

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

  // Listens for later launches; `on_open` runs on the io_context for each
  // that asks for the program to be shown, `on_address` for each that asks
  // for a start address of its own (none: such a launch is refused).
  Status listen(boost::asio::io_context& io, std::function<void()> on_open,
                std::function<std::string()> on_address = {});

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

// Asks the instance that holds `root` for a fresh start address, which it
// gives to nobody else; fails as the hand-over does.
Result<std::string> ask_running_instance_for_address(const std::filesystem::path& root,
                                                     std::chrono::milliseconds timeout = std::chrono::seconds(5));

// The instance socket of `root` (for tests).
std::filesystem::path instance_socket_path(const std::filesystem::path& root);

}  // namespace vestrano::app
