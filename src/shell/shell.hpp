#pragma once
// The shell: the loopback server, the plug-ins the front end may call, the
// managed state and the event emitter, behind the application handle.
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>

#include <boost/asio/io_context.hpp>

#include "shell/app_handle.hpp"
#include "shell/config.hpp"
#include "shell/file_table.hpp"
#include "shell/invoke.hpp"
#include "shell/plugins.hpp"
#include "shell/server.hpp"
#include "shell/transfers.hpp"

namespace vestrano::shell {

struct ShellOptions {
  AppConfig config;
  Result<AppPaths> paths = fail_message("paths not resolved");
  std::span<const EmbeddedFile> files;
  // The loopback ports to try in turn; empty: the configuration's port.
  std::vector<std::uint16_t> ports;
  std::shared_ptr<Dialogs> dialogs;
  Launcher launcher = launch_and_check;
  // Where the page's error-report bridge hands its reports: an envelope in the
  // report service's text form, and one breadcrumb object. Unset: the bridge's
  // calls are refused.
  std::function<void(std::string_view envelope)> report_envelope;
  std::function<void(const nlohmann::json& breadcrumb)> report_breadcrumb;
  // The front end's map settings (a JSON object), served at "/map-config.json".
  std::string map_config_json = "{}";
  // The folders besides the uploads' whose large offered files the program's
  // end leaves to the next start, which empties them.
  TransfersLeftAtEnd transfers_left_at_end;
};

class Shell final : public AppHandle, public std::enable_shared_from_this<Shell> {
 public:
  // `io` runs the server and the tasks; `blocking` runs blocking work.
  Shell(boost::asio::io_context& io, boost::asio::any_io_executor blocking, ShellOptions options);
  ~Shell() override;

  // The handler of the program's own commands (every name not "plugin:…").
  void set_invoke_handler(InvokeHandler handler);
  // The native window once it exists (for the window plug-in).
  void set_window(std::shared_ptr<WindowControl> window);
  // The updater plug-in: takes the operation ("check", "download", …), its
  // arguments and the answer. Unset, the updater's calls are refused.
  using PluginHandler = std::function<void(std::string_view operation, const nlohmann::json& args, Reply reply)>;
  void set_updater(PluginHandler updater);

  // Starts the loopback server; answers the bound port.
  Result<std::uint16_t> start();
  void stop();
  std::string issue_launch_url();
  // A launch code handed over by the previous run (see ProcessControl).
  void adopt_launch_code(std::string_view code);
  std::string origin() const;
  const AppConfig& config() const { return options_.config; }

  // Routes one invocation: plug-in calls through the permission table, the
  // rest to the program's handler.
  void invoke(Invocation invocation, Reply reply);

  // AppHandle
  Status emit(std::string_view event, std::string payload_json) override;
  Result<AppPaths> paths() const override { return options_.paths; }
  ManagedStates& state() override { return states_; }
  boost::asio::any_io_executor executor() override;
  Dialogs& dialogs() override { return *options_.dialogs; }
  Opener& opener() override { return opener_; }
  ProcessControl& process() override { return process_; }
  Transfers& transfers() override { return *transfers_; }
  boost::asio::any_io_executor blocking_executor() const { return blocking_; }

 private:
  void call_plugin(const Invocation& invocation, const Reply& reply);

  boost::asio::io_context& io_;
  boost::asio::any_io_executor blocking_;
  ShellOptions options_;
  ManagedStates states_;
  Opener opener_;
  ProcessControl process_;
  std::shared_ptr<Transfers> transfers_;
  std::unique_ptr<LoopbackServer> server_;
  mutable std::mutex mutex_;
  InvokeHandler handler_;
  std::shared_ptr<WindowControl> window_;
  PluginHandler updater_;
};

}  // namespace vestrano::shell
