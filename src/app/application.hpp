#pragma once
// The running program without its window: the runtime, the shell with its
// loopback server, the managed state and the command dispatcher. main() wraps
// it with the window and the process; tests start it in-process.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "commands/dispatcher.hpp"
#include "core/runtime.hpp"
#include "net/http_client.hpp"
#include "shell/shell.hpp"

namespace vestrano::app {

struct AppOptions {
  shell::AppConfig config;
  // The data directory; unset: the XDG rules (and VESTRANO_DATA_DIR).
  std::optional<std::filesystem::path> data_root;
  std::shared_ptr<shell::Dialogs> dialogs;
  // The running program's file, which the updater replaces; unset, updates
  // are checked and downloaded but not installed.
  std::optional<std::filesystem::path> program_file;
  // The updater's HTTP client; unset, the process-wide platform client.
  std::shared_ptr<http::HttpClient> updater_client;
  shell::Launcher launcher = shell::launch_and_check;
  // Further command bodies (tests), registered after the program's own.
  std::function<void(commands::CommandRegistry&)> extra_commands;
  // Runs at the end of the set-up step (tests: fakes of managed state).
  std::function<void(shell::AppHandle&)> after_setup;
  unsigned io_threads = 0;
  unsigned blocking_threads = 0;
  // The limit of the commands' owner-scoped database jobs; unset: 20 seconds.
  // Tests shorten it to reach a time-out quickly.
  std::optional<std::chrono::milliseconds> command_wait_limit;
  // The size from which the program's end leaves an upload or an offered
  // backup to the next start (shell::TransfersLeftAtEnd); unset: its 64 MiB.
  // Tests set it small.
  std::optional<std::uintmax_t> transfers_left_at_end_from_bytes;
};

class Application {
 public:
  // Sets the program up and starts the loopback server. Fails when the set-up
  // step fails or the port cannot be bound.
  static Result<std::unique_ptr<Application>> start(AppOptions options);
  ~Application();

  shell::Shell& shell() { return *shell_; }
  std::shared_ptr<shell::Shell> handle() { return shell_; }
  Runtime& runtime() { return *runtime_; }
  std::string launch_url() { return shell_->issue_launch_url(); }
  // The stop's first step, which the signal handler's stop takes before
  // anything else: a backup run is stopped (what it staged left to the next
  // start's sweep) and no upload is removed any more in the stop's time.
  void begin_stop();
  // Stops the server and the runtime (after begin_stop).
  void stop();

 private:
  Application() = default;
  std::unique_ptr<Runtime> runtime_;
  std::shared_ptr<shell::Shell> shell_;
  std::shared_ptr<commands::Dispatcher> dispatcher_;
  // Set by begin_stop: work of the start that may take long (the sweep of
  // leftovers) ends early.
  std::shared_ptr<std::atomic<bool>> stopping_ = std::make_shared<std::atomic<bool>>(false);
};

struct StartLeftovers;
// The set-up step: directories, the journal, a pending restore, the database,
// the leftovers of earlier runs listed (into `leftovers`), the owner's report
// settings, the managed states and the background tasks.
Status setup_app(shell::AppHandle& app, StartLeftovers& leftovers);

// Registers every command whose body exists.
void register_all_commands(commands::CommandRegistry& registry);

}  // namespace vestrano::app
