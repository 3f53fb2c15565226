/*
 * Runs the whole application inside the test process and talks to it as a browser page would, over
 * real HTTP and a WebSocket. A TestApp starts the program on its own data folder; its launch
 * address is redeemed for a cookie, and the cookie opens a Client's socket. Each Client has a
 * thread that reads messages into maps and queues under a mutex, while the test's thread sends
 * commands and waits on a condition variable for what it needs. The helpers at the end combine
 * both sides for dialogs, uploads and moments when background work has settled.
 */
#include "integration/harness.hpp"

#include "app/start_sweep.hpp"

#include <pthread.h>
#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <fmt/format.h>

#include "core/running_jobs.hpp"
#include "db/jobs.hpp"
#include "db/pool.hpp"

namespace vestrano::testing {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Json = nlohmann::json;

// http_request stores the names in lower case, so ask for "set-cookie", not "Set-Cookie". A
// missing header and an empty one both give an empty string.
std::string HttpResult::header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

// Makes one blocking request on a connection of its own. Redirects are returned, not followed,
// which redeem_launch relies on; a failed connect, write or read throws.
HttpResult http_request(std::uint16_t port, const std::string& method, const std::string& target, const Headers& headers,
                        const std::string& body) {
  asio::io_context io;
  beast::tcp_stream stream(io);
  stream.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port));
  http::request<http::string_body> req{http::string_to_verb(method), target, 11};
  bool host_given = false;
  bool length_given = false;
  for (const auto& [name, value] : headers) {
    if (beast::iequals(name, "host")) host_given = true;
    if (beast::iequals(name, "content-length")) length_given = true;
    req.set(name, value);
  }
  // Filled in when the caller gave no Host, so a test can send a foreign one and see how the
  // server takes it.
  if (!host_given) req.set(http::field::host, fmt::format("127.0.0.1:{}", port));
  if (length_given) {
    // A length announced but not sent: the header alone goes out.
    http::request_serializer<http::string_body> serializer(req);
    // The other branch's prepare_payload would replace the announced length with the body's true
    // size. Here body is ignored, and the answer is read while the server still lacks the
    // announced bytes.
    http::write_header(stream, serializer);
  } else {
    req.body() = body;
    req.prepare_payload();
    http::write(stream, req);
  }
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // 256u << 20 is 268435456 bytes (256 MiB), well over Beast's default limit for a response, so
  // large downloads can be read whole.
  parser.body_limit(256u << 20);
  // An answer to HEAD may announce a length but carries no body; without the skip the read would
  // wait for bytes that do not come.
  if (method == "HEAD") parser.skip(true);
  http::read(stream, buffer, parser);
  auto res = parser.release();
  HttpResult out;
  out.status = res.result_int();
  for (const auto& field : res) {
    std::string name(field.name_string());
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A header sent twice keeps its last value here.
    out.headers[name] = std::string(field.value());
  }
  out.body = std::move(res.body());
  beast::error_code ec;
  stream.socket().shutdown(tcp::socket::shutdown_both, ec);
  return out;
}

StartAddress parse_start_address(const std::string& url) {
  const std::string prefix = "http://127.0.0.1:";
  if (!url.starts_with(prefix)) throw std::invalid_argument("not a start address: " + url);
  auto slash = url.find('/', prefix.size());
  StartAddress out;
  out.port = static_cast<std::uint16_t>(std::stoi(url.substr(prefix.size(), slash - prefix.size())));
  auto code = url.find("launch=");
  if (code != std::string::npos) out.code = url.substr(code + 7);
  return out;
}

std::string redeem_launch(const std::string& url) {
  auto start = parse_start_address(url);
  auto res = http_request(start.port, "GET", "/?launch=" + start.code);
  auto cookie = res.header("set-cookie");
  if (res.status != 303 || cookie.empty()) return {};
  // Cuts "name=value; Path=/" down to "name=value", the form a Cookie header takes.
  return cookie.substr(0, cookie.find(';'));
}

namespace {

// A wait that gave up after the tests' whole bound (kEventWait) says what
// it waited for and what the program in this process was doing then; a
// short wait that expects nothing says nothing.
void report_gave_up(const std::string& what, std::chrono::milliseconds timeout) {
  if (timeout < kEventWait) return;
  const auto running = describe_running_jobs();
  std::fprintf(stderr, "[test] waited %lld s for %s in vain; jobs in progress in this process: %s\n",
               static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(timeout).count()),
               what.c_str(), running.empty() ? "none" : running.c_str());
}

}  // namespace

// The socket, buffer, out and writing belong to the io thread once it runs. The mutex guards what
// the reader fills: results, events, errors, closed and close_code, and also listen_ids. next_id
// has no lock, so one thread at a time may issue commands on a client.
struct Client::Impl {
  asio::io_context io;
  // Keeps io.run() from returning when no read or write is pending; the destructor drops it to let
  // the thread end.
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  // Straight on the socket: the client sets no time-outs of its own.
  websocket::stream<tcp::socket> ws{io};
  beast::flat_buffer buffer;
  std::thread thread;
  std::string cookie;
  std::uint16_t port = 0;
  int next_id = 1;

  std::mutex mutex;
  std::condition_variable cv;
  std::map<std::string, Answer> results;              // by id as JSON text
  std::map<std::string, std::deque<Json>> events;     // by event name
  std::map<std::string, std::vector<std::string>> listen_ids;
  std::deque<std::string> errors;
  bool closed = false;
  int close_code = 0;

  std::deque<std::pair<std::string, bool>> out;  // text, binary; touched on the io thread only
  bool writing = false;

  void read_next() {
    ws.async_read(buffer, [this](beast::error_code ec, std::size_t) {
      // Any read error, a normal close included, ends the read loop and wakes all waits, so none
      // sits out its time-out on a dead connection. The code stays 0 if the server sent no close
      // frame.
      if (ec) {
        std::lock_guard lock(mutex);
        closed = true;
        close_code = ws.reason().code;
        cv.notify_all();
        return;
      }
      // Taken before parsing, so the time of a large answer's parsing does not count in its
      // arrival time.
      const auto received = std::chrono::steady_clock::now();
      // Exceptions are off: bad JSON gives a discarded value, which is not an object, and the
      // message is skipped.
      auto message = Json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
      buffer.consume(buffer.size());
      if (message.is_object()) {
        std::lock_guard lock(mutex);
        auto type = message.value("t", std::string());
        if (type == "result") {
          bool ok = message.value("ok", false);
          // The key is the id's JSON text, so the number 4 is stored under 4 and the string
          // "listen-4" under its quoted form; the two kinds cannot collide.
          results[message["id"].dump()] = Answer{ok, std::move(message[ok ? "data" : "error"]), received};
        } else if (type == "event") {
          events[message.value("event", std::string())].push_back(std::move(message["payload"]));
        } else if (type == "error") {
          errors.push_back(message.value("error", std::string()));
        }
        cv.notify_all();
      }
      read_next();
    });
  }

  void send(std::string text, bool binary = false) {
    // Posting hands the text to the io thread, which is why the out queue needs no lock. If a
    // write is under way, its handler picks the new text up.
    asio::post(io, [this, text = std::move(text), binary]() mutable {
      out.emplace_back(std::move(text), binary);
      if (!writing) write_next();
    });
  }

  void write_next() {
    writing = true;
    ws.binary(out.front().second);
    // A WebSocket stream allows one write at a time. The buffer points into the queue's front
    // element, so that is popped in the handler, not before.
    ws.async_write(asio::buffer(out.front().first), [this](beast::error_code ec, std::size_t) {
      out.pop_front();
      if (ec || out.empty()) {
        writing = false;
        if (ec) out.clear();
        return;
      }
      write_next();
    });
  }

  std::optional<Answer> wait_result(const Json& id, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex);
    auto key = id.dump();
    if (!cv.wait_for(lock, timeout, [&] { return results.contains(key) || closed; })) {
      report_gave_up("the answer to " + key, timeout);
      return std::nullopt;
    }
    // Looked up even after a close, so an answer that arrived just before it still counts. A close
    // without the answer gives nullopt at once.
    auto it = results.find(key);
    if (it == results.end()) return std::nullopt;
    Answer a = std::move(it->second);
    results.erase(it);
    return a;
  }
};

Client::Client(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// The socket is closed on the io thread, since the stream is not thread-safe. That fails the
// pending read, dropping the work guard lets run() return, and the join must finish before Impl is
// freed. No close frame is sent: the server sees the connection drop.
Client::~Client() {
  asio::post(impl_->io, [impl = impl_.get()] {
    beast::error_code ec;
    beast::get_lowest_layer(impl->ws).close(ec);
  });
  impl_->work.reset();
  if (impl_->thread.joinable()) impl_->thread.join();
}

// CPU time of the client's io thread alone, so a test can tell the page's share from the program's
// in the same process. Zero means the clock could not be read.
std::chrono::nanoseconds Client::cpu_time() const {
  clockid_t clock;
  timespec now{};
  if (pthread_getcpuclockid(impl_->thread.native_handle(), &clock) != 0 || clock_gettime(clock, &now) != 0)
    return std::chrono::nanoseconds(0);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

std::unique_ptr<Client> Client::connect(const std::string& launch_url) {
  auto cookie = redeem_launch(launch_url);
  if (cookie.empty()) throw std::runtime_error("launch address refused: " + launch_url);
  return connect_with_cookie(parse_start_address(launch_url).port, cookie);
}

std::unique_ptr<Client> Client::connect_with_cookie(std::uint16_t port, const std::string& cookie) {
  auto impl = std::make_unique<Impl>();
  impl->cookie = cookie;
  impl->port = port;
  beast::get_lowest_layer(impl->ws).connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port));
  // As the browser does: requests are sent without waiting for acknowledgements.
  beast::get_lowest_layer(impl->ws).set_option(tcp::no_delay(true));
  const std::string host = fmt::format("127.0.0.1:{}", port);
  // Must be set before the handshake: the upgrade request is where the cookie and origin travel.
  impl->ws.set_option(websocket::stream_base::decorator([cookie, host](websocket::request_type& req) {
    req.set(http::field::cookie, cookie);
    req.set(http::field::origin, "http://" + host);
  }));
  impl->ws.read_message_max(256u << 20);
  impl->ws.handshake(host, "/ws");
  impl->work.emplace(impl->io.get_executor());
  impl->read_next();
  // Stays valid when the unique_ptr moves into the Client, as the Impl itself does not move.
  auto* raw = impl.get();
  impl->thread = std::thread([raw] {
    pthread_setname_np(pthread_self(), "seller-page");  // told apart in profiles
    raw->io.run();
  });
  return std::unique_ptr<Client>(new Client(std::move(impl)));
}

// A command that fails is returned with ok false; the exception is for no answer at all, through a
// time-out or a closed connection.
Client::Answer Client::invoke(const std::string& command, Json args, std::chrono::milliseconds timeout) {
  Json id = impl_->next_id++;
  impl_->send(Json{{"t", "invoke"}, {"id", id}, {"cmd", command}, {"args", std::move(args)}}.dump());
  auto answer = impl_->wait_result(id, timeout);
  if (!answer) {
    bool closed = false;
    {
      std::lock_guard lock(impl_->mutex);
      closed = impl_->closed;
    }
    throw std::runtime_error(fmt::format("no answer to {} within {} ms{}", command, timeout.count(),
                                         closed ? " (the connection closed)" : ""));
  }
  return std::move(*answer);
}

// The text goes out unchecked, so it may be malformed. The id must be the one the server will
// answer with, or the wait runs to its time-out.
std::optional<Client::Answer> Client::send_raw(const std::string& text, const Json& id, std::chrono::milliseconds timeout) {
  impl_->send(text);
  return impl_->wait_result(id, timeout);
}

void Client::listen(const std::string& event) {
  Json id = fmt::format("listen-{}", impl_->next_id++);
  impl_->send(Json{{"t", "listen"}, {"id", id}, {"event", event}}.dump());
  // Waiting for the confirmation means that an event emitted after listen returns is not lost.
  if (!impl_->wait_result(id, kEventWait)) throw std::runtime_error("listen not confirmed: " + event);
  std::lock_guard lock(impl_->mutex);
  impl_->listen_ids[event].push_back(id.get<std::string>());
}

void Client::unlisten(const std::string& event) {
  std::vector<std::string> ids;
  {
    std::lock_guard lock(impl_->mutex);
    // Takes the ids out under the lock and releases it before the waits below: wait_result locks
    // the same mutex and would deadlock. A second unlisten finds no ids and does nothing.
    ids = std::exchange(impl_->listen_ids[event], {});
  }
  for (const auto& id : ids) {
    impl_->send(Json{{"t", "unlisten"}, {"id", id}}.dump());
    if (!impl_->wait_result(Json(id), kEventWait)) throw std::runtime_error("unlisten not confirmed: " + event);
  }
}

std::optional<Json> Client::next_event(const std::string& event, std::chrono::milliseconds timeout) {
  std::unique_lock lock(impl_->mutex);
  // The reference holds while the reader adds other events, since a map's elements stay in place.
  // Events already queued are still given out after a close.
  auto& queue = impl_->events[event];
  if (!impl_->cv.wait_for(lock, timeout, [&] { return !queue.empty() || impl_->closed; }) || queue.empty()) {
    if (!impl_->closed) report_gave_up("the event " + event, timeout);
    return std::nullopt;
  }
  Json payload = std::move(queue.front());
  queue.pop_front();
  return payload;
}

void Client::send_binary(const std::string& bytes) { impl_->send(bytes, true); }

std::optional<std::string> Client::next_error(std::chrono::milliseconds timeout) {
  std::unique_lock lock(impl_->mutex);
  if (!impl_->cv.wait_for(lock, timeout, [&] { return !impl_->errors.empty() || impl_->closed; }) ||
      impl_->errors.empty()) {
    return std::nullopt;
  }
  auto text = std::move(impl_->errors.front());
  impl_->errors.pop_front();
  return text;
}

std::optional<int> Client::wait_closed(std::chrono::milliseconds timeout) {
  std::unique_lock lock(impl_->mutex);
  if (!impl_->cv.wait_for(lock, timeout, [&] { return impl_->closed; })) {
    report_gave_up("the connection's close", timeout);
    return std::nullopt;
  }
  return impl_->close_code;
}

const std::string& Client::cookie() const { return impl_->cookie; }
std::uint16_t Client::port() const { return impl_->port; }

std::filesystem::path make_temp_dir(const std::string& prefix) {
  auto pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // mkdtemp writes the chosen name over the X's in place, so it needs the string's own writable
  // buffer.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

struct TestApp::Launches {
  mutable std::mutex mutex;
  std::vector<std::vector<std::string>> argv;
};

struct StartSweepWatch::State {
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  bool swept = false;
};

StartSweepWatch::StartSweepWatch(bool hold) : state_(std::make_shared<State>()) {
  state_->held = hold;
  // The hook shares ownership of the state, so a sweep that outlives the watch still has a valid
  // mutex. While held, the sweeping thread blocks at "sweeping" until release().
  app::set_start_sweep_steps_for_testing([state = state_](std::string_view step) {
    std::unique_lock lock(state->mutex);
    if (step == "sweeping") state->changed.wait(lock, [&] { return !state->held; });
    if (step == "swept") state->swept = true;
    state->changed.notify_all();
  });
}

StartSweepWatch::~StartSweepWatch() {
  // Released first, or a sweep still held would wait forever.
  release();
  app::set_start_sweep_steps_for_testing({});
}

void StartSweepWatch::release() {
  std::lock_guard lock(state_->mutex);
  state_->held = false;
  state_->changed.notify_all();
}

bool StartSweepWatch::wait_swept() {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, kEventWait, [&] { return state_->swept; });
}

TestApp::TestApp() : TestApp(Options{}) {}

// An empty data_dir gets a new temporary folder, deleted at the end; a given one is kept, so a
// second TestApp can start on the first one's data.
TestApp::TestApp(Options options)
    : dir_(options.data_dir.empty() ? make_temp_dir("vestrano-test") : options.data_dir),
      keep_dir_(!options.data_dir.empty()),
      dialogs_(std::make_shared<shell::FakeDialogs>()),
      launches_(std::make_shared<Launches>()) {
  auto config = shell::create_app_config();
  if (!config) throw std::runtime_error(config.error().full_text());
  // Port 0 lets the system choose a free port, so several apps can run at once; port() reads the
  // real one from the shell's origin.
  config->port = 0;
  app::AppOptions app_options;
  app_options.config = *config;
  app_options.data_root = dir_;
  app_options.dialogs = dialogs_;
  if (options.launcher) {
    app_options.launcher = options.launcher;
  } else {
    app_options.launcher = [launches = launches_](const std::vector<std::string>& argv) -> Status {
      std::lock_guard lock(launches->mutex);
      launches->argv.push_back(argv);
      return {};
    };
  }
  app_options.extra_commands = std::move(options.extra_commands);
  app_options.after_setup = std::move(options.after_setup);
  app_options.io_threads = 2;
  app_options.blocking_threads = 2;
  // Called last, so a test can override any of the settings above.
  if (options.adjust) options.adjust(app_options);
  auto started = app::Application::start(std::move(app_options));
  if (!started) throw std::runtime_error(started.error().full_text());
  app_ = std::move(*started);
}

TestApp::~TestApp() {
  // The program must be stopped before its folder is removed, or it could still be writing there.
  app_.reset();
  if (keep_dir_) return;
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string TestApp::launch_url() { return app_->launch_url(); }
std::unique_ptr<Client> TestApp::client() { return Client::connect(launch_url()); }
shell::Shell& TestApp::shell() { return app_->shell(); }
std::uint16_t TestApp::port() { return parse_start_address(app_->shell().origin() + "/").port; }

// Writes the owner straight into the database, with no sign-in exchange. An empty id skips the
// account row and stores an empty setting; other text must be a number, or stoll throws.
void TestApp::sign_in_owner(const std::string& owner_id) {
  auto database = app_->shell().state().try_get<db::PoolState>();
  if (!database) throw std::runtime_error("no database");
  auto conn = db::get_pooled_connection(database);
  if (!conn) throw std::runtime_error(conn.error().full_text());
  if (!owner_id.empty()) {
    auto inserted = (*conn)->execute("INSERT OR IGNORE INTO vestrano_accounts (id, email) VALUES (?1, NULL)",
                                     std::vector<db::Param>{db::Param(std::stoll(owner_id))});
    if (!inserted) throw std::runtime_error(inserted.error().full_text());
  }
  auto written = db::write_app_setting(**conn, "srv_owner_id", owner_id);
  if (!written) throw std::runtime_error(written.error().full_text());
}

std::vector<std::vector<std::string>> TestApp::launched() const {
  std::lock_guard lock(launches_->mutex);
  return launches_->argv;
}

void choose_in_dialog(TestApp& app, Client& client, const std::vector<std::string>& paths) {
  // Queued before the command, because the fake dialog answers from its queue instead of waiting
  // for a user.
  app.dialogs().queue_pick(paths);
  auto answer = client.invoke("plugin:dialog|open", {{"options", {{"multiple", true}}}});
  if (!answer.ok || answer.value != nlohmann::json(paths))
    throw std::runtime_error("the open dialog did not give the paths: " + answer.value.dump());
}

void choose_save_in_dialog(TestApp& app, Client& client, const std::string& path) {
  app.dialogs().queue_save(path);
  auto answer = client.invoke("plugin:dialog|save", {{"options", nlohmann::json::object()}});
  if (!answer.ok || answer.value != nlohmann::json(path))
    throw std::runtime_error("the save dialog did not give the path: " + answer.value.dump());
}

std::string upload_through_page(TestApp& app, Client& client, const std::string& body) {
  const Headers post = {{"Cookie", client.cookie()},
                        {"Origin", fmt::format("http://127.0.0.1:{}", client.port())},
                        {"Content-Type", "application/octet-stream"}};
  auto answer = http_request(app.port(), "POST", "/transfer/upload", post, body);
  if (answer.status != 200u)
    throw std::runtime_error(fmt::format("the upload was refused: {} {}", answer.status, answer.body));
  // An answer of {"upload":"ab12"} becomes "upload:ab12".
  return "upload:" + nlohmann::json::parse(answer.body).at("upload").get<std::string>();
}

// Each job holds its thread until all have arrived, so they finish only when that many threads are
// free of earlier work. threads must match the pool's size, 2 unless a test adjusts it: a larger
// number would wait forever, a smaller one could miss a busy thread.
void wait_for_idle_blocking_pool(TestApp& app, unsigned threads) {
  auto& pool = app.shell().state().try_get<db::BlockingRuntime>()->runtime->blocking();
  auto all_free = std::make_shared<std::latch>(threads);
  std::vector<std::future<void>> ends;
  for (unsigned i = 0; i < threads; ++i) {
    auto done = std::make_shared<std::promise<void>>();
    ends.push_back(done->get_future());
    boost::asio::post(pool, [all_free, done] {
      all_free->arrive_and_wait();
      done->set_value();
    });
  }
  for (auto& end : ends) end.wait();
}

// Sends a marker after the events and collects what arrives before it: A, B, marker gives [A, B].
// This shows that nothing more was sent without waiting out a time-out. The client must already
// listen to the event.
std::vector<Json> events_sent_so_far(TestApp& app, Client& client, const std::string& event) {
  // Shared by all calls in the process, so a marker left in a queue by an earlier call is not
  // taken for this one.
  static std::atomic<std::uint64_t> markers = 0;
  const Json marker = {{"marker", ++markers}};
  auto sent = app.shell().emit(event, marker.dump());
  if (!sent) throw std::runtime_error("the marker of " + event + " was not sent: " + sent.error().text());
  std::vector<Json> before;
  while (auto payload = client.next_event(event)) {
    if (*payload == marker) return before;
    before.push_back(std::move(*payload));
  }
  throw std::runtime_error("the marker of " + event + " never came");
}

}  // namespace vestrano::testing
