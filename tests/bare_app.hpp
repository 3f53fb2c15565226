#pragma once
// A bare application handle: its managed state, an executor and plug-ins
// that do nothing (dialogs answer as FakeDialogs does), without a window,
// transport or events; for code that asks the running program for a state.
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/any_io_executor.hpp>

#include "shell/app_handle.hpp"
#include "shell/plugins.hpp"
#include "shell/transfers.hpp"

namespace vestrano::testing {

class BareApp final : public shell::AppHandle {
 public:
  explicit BareApp(boost::asio::any_io_executor ex) : ex_(std::move(ex)) {}
  Status emit(std::string_view, std::string) override { return {}; }
  Result<shell::AppPaths> paths() const override { return shell::AppPaths{}; }
  shell::ManagedStates& state() override { return states_; }
  boost::asio::any_io_executor executor() override { return ex_; }
  shell::Dialogs& dialogs() override { return dialogs_; }
  shell::Opener& opener() override { return opener_; }
  shell::ProcessControl& process() override { return process_; }
  shell::Transfers& transfers() override { return transfers_; }

 private:
  boost::asio::any_io_executor ex_;
  shell::ManagedStates states_;
  shell::FakeDialogs dialogs_;
  shell::Opener opener_;
  shell::ProcessControl process_;
  shell::Transfers transfers_{std::filesystem::temp_directory_path() / "vestrano-bare-app-uploads"};
};

}  // namespace vestrano::testing
