#pragma once
// The test harness: starts the program in-process (or talks to a running
// one), signs in through the one-time launch address, invokes commands over
// the WebSocket and collects events.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/application.hpp"
#include "event_wait.hpp"
#include "shell/plugins.hpp"

namespace vestrano::testing {

using namespace std::chrono_literals;

struct HttpResult {
  unsigned status = 0;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
  std::string header(const std::string& name) const;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

// One HTTP/1.1 request to 127.0.0.1:`port`. Unless given, "Host" is the
// program's own host.
// With a "Content-Length" among the headers only the header is sent (a body
// announced, never sent); otherwise `body` is.
HttpResult http_request(std::uint16_t port, const std::string& method, const std::string& target,
                        const Headers& headers = {}, const std::string& body = {});

// The port and the code of a start address "http://127.0.0.1:<port>/?launch=<code>".
struct StartAddress {
  std::uint16_t port = 0;
  std::string code;
};
StartAddress parse_start_address(const std::string& url);

// Swaps a launch address for the session cookie ("vestrano_session=…"); empty
// when refused.
std::string redeem_launch(const std::string& url);

class Client {
 public:
  struct Answer {
    bool ok = false;
    nlohmann::json value;  // the data, or the failure (usually a string)
    // When its frame had come whole, before this client read its text.
    std::chrono::steady_clock::time_point received;
  };

  // Signs in through `launch_url` and opens the WebSocket.
  static std::unique_ptr<Client> connect(const std::string& launch_url);
  // Opens the WebSocket with an existing cookie.
  static std::unique_ptr<Client> connect_with_cookie(std::uint16_t port, const std::string& cookie);
  ~Client();

  // Invokes a command and waits for its result; none within `timeout`
  // throws, naming the command.
  // Every wait here ends when its event comes: the defaults (kEventWait)
  // only say when to give up. A wait that expects nothing gives its own
  // short time.
  Answer invoke(const std::string& command, nlohmann::json args = nlohmann::json::object(),
                std::chrono::milliseconds timeout = kEventWait);
  // Sends a raw text frame; answers the result with `id` if one is expected.
  std::optional<Answer> send_raw(const std::string& text, const nlohmann::json& id,
                                 std::chrono::milliseconds timeout = kEventWait);
  // Sends a binary frame.
  void send_binary(const std::string& bytes);
  // The CPU time this client's own thread has used (reading the frames and
  // their JSON, as the seller's page does): none of it is the program's.
  std::chrono::nanoseconds cpu_time() const;
  // The next {"t":"error"} message's text, waiting up to `timeout`.
  std::optional<std::string> next_error(std::chrono::milliseconds timeout = kEventWait);
  // The close code the server sent, once the connection has closed (none:
  // not closed within `timeout`, or closed without a close frame: 0).
  std::optional<int> wait_closed(std::chrono::milliseconds timeout = kEventWait);
  // Listens to an event and waits until the server confirmed it.
  void listen(const std::string& event);
  void unlisten(const std::string& event);
  // The next payload of `event` not yet taken, waiting up to `timeout`.
  std::optional<nlohmann::json> next_event(const std::string& event, std::chrono::milliseconds timeout = kEventWait);

  const std::string& cookie() const;
  std::uint16_t port() const;

  struct Impl;

 private:
  explicit Client(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The program started in this process with a fresh data directory and a free
// port. Extra commands and managed state can be added for a test.
class TestApp {
 public:
  struct Options {
    std::function<void(commands::CommandRegistry&)> extra_commands;
    std::function<void(shell::AppHandle&)> after_setup;
    shell::Launcher launcher;  // default: records the argument vectors
    // Last changes to the program's options before it starts.
    std::function<void(app::AppOptions&)> adjust;
    // A data folder to start on, kept when the program ends (for a restart
    // on the same data); by default a fresh one, removed at the end.
    std::filesystem::path data_dir;
  };
  TestApp();
  explicit TestApp(Options options);
  ~TestApp();

  std::string launch_url();
  std::unique_ptr<Client> client();
  shell::Shell& shell();
  std::uint16_t port();
  const std::filesystem::path& data_dir() const { return dir_; }
  shell::FakeDialogs& dialogs() { return *dialogs_; }
  // Stores `owner_id` as the signed-in owner ("" signs out), as the session
  // store keeps it.
  void sign_in_owner(const std::string& owner_id);
  // The argument vectors that the opener started.
  std::vector<std::vector<std::string>> launched() const;
  // The first step of the program's stop (the rest follows when it goes).
  void begin_stop() { app_->begin_stop(); }

 private:
  std::filesystem::path dir_;
  bool keep_dir_ = false;
  std::shared_ptr<shell::FakeDialogs> dialogs_;
  struct Launches;
  std::shared_ptr<Launches> launches_;
  std::unique_ptr<app::Application> app_;
};

// Has the program's own open dialog give `paths` to the page, through the
// dialog plug-in as the page calls it; commands take back only such paths.
void choose_in_dialog(TestApp& app, Client& client, const std::vector<std::string>& paths);
// The same for the program's own save dialog giving `path`: commands write to
// a path the page names only when this dialog gave it.
void choose_save_in_dialog(TestApp& app, Client& client, const std::string& path);
// Uploads `body` through the page's transfer route as the page does, with
// the client's session and the program's origin; answers the name commands
// know the file by ("upload:<token>"); a refused upload throws.
std::string upload_through_page(TestApp& app, Client& client, const std::string& body);

// Every payload of `event` the program had sent to `client` before this
// call, taken from its queue, however slow the machine: a marker sent now
// goes out behind them on the same connection (a connection keeps its
// messages in order), and this returns once the marker has come. `client`
// listens to `event`; every other connection that does also gets the marker.
std::vector<nlohmann::json> events_sent_so_far(TestApp& app, Client& client, const std::string& event);

// Returns once all `threads` threads of the program's blocking pool are free
// at the same time: every job that was running or queued before has ended
// (also one whose command stopped waiting for it).
void wait_for_idle_blocking_pool(TestApp& app, unsigned threads);

// Watches the start's sweep of what earlier runs left (it runs after the
// address answers): made before the program starts, it tells when the sweep
// is over and, made holding, keeps the sweep from removing anything until
// released.
class StartSweepWatch {
 public:
  explicit StartSweepWatch(bool hold = false);
  ~StartSweepWatch();
  StartSweepWatch(const StartSweepWatch&) = delete;
  StartSweepWatch& operator=(const StartSweepWatch&) = delete;
  void release();
  // True once the sweep is over (waiting up to kEventWait).
  bool wait_swept();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// A fresh empty directory under the system's temporary folder.
std::filesystem::path make_temp_dir(const std::string& prefix);

}  // namespace vestrano::testing
