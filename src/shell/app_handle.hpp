#pragma once
// The application handle: what commands, schedulers and reporters may ask of
// the running program (events, paths, managed state, the task runtime and the
// plug-ins). It is deliberately small and free of heavy headers so that every
// layer can take it.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>

#include "core/app_error.hpp"
#include "shell/managed_state.hpp"

namespace vestrano::shell {

class Dialogs;
class Opener;
class ProcessControl;
class Transfers;

// The per-user directories of the program.
struct AppPaths {
  std::filesystem::path app_data;    // database and backup_restore
  std::filesystem::path local_data;  // logs, labels, images, backup_work
};

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Sends `payload_json` (a JSON value written as text) under `event` to every
  // listener of the front end. Fails for a name with characters outside
  // letters, digits, "-", "/", ":" and "_", or a payload that is not JSON.
  virtual Status emit(std::string_view event, std::string payload_json) = 0;

  // The per-user directories; a failure carries the resolver's error.
  virtual Result<AppPaths> paths() const = 0;

  virtual ManagedStates& state() = 0;

  // The multi-threaded task runtime.
  virtual boost::asio::any_io_executor executor() = 0;

  virtual Dialogs& dialogs() = 0;
  virtual Opener& opener() = 0;
  virtual ProcessControl& process() = 0;
  // Files handed to and taken from a page shown in a browser.
  virtual Transfers& transfers() = 0;
};

using AppHandlePtr = std::shared_ptr<AppHandle>;

// Whether `name` is a valid event name for the shell.
bool is_valid_event_name(std::string_view name);

}  // namespace vestrano::shell
