#include "shell/server.hpp"

#include <atomic>
#include <deque>
#include <iostream>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "shell/access.hpp"
#include "shell/asset_route.hpp"

namespace vestrano::shell {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

namespace {

constexpr std::size_t max_request_body = 1 << 20;
constexpr std::size_t max_ws_message = 64u << 20;

std::string json_text(const nlohmann::json& v) { return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

// The key under which a listen is remembered: its id as compact JSON.
std::string id_key(const nlohmann::json& id) { return json_text(id); }

}  // namespace

// One WebSocket connection: reads messages, writes answers and events in order.
class WsSession : public std::enable_shared_from_this<WsSession> {
 public:
  using Stream = websocket::stream<beast::tcp_stream>;
  WsSession(beast::tcp_stream stream, std::weak_ptr<LoopbackServer::Impl> server)
      : ws_(std::move(stream)), server_(std::move(server)) {}

  asio::awaitable<void> run(Request request);

  // Queues a text frame; safe from any thread.
  void send(std::string text) {
    asio::post(ws_.get_executor(), [self = shared_from_this(), text = std::move(text)]() mutable {
      self->queue_.push_back(std::move(text));
      if (!self->writing_) self->write_next();
    });
  }

  bool listens_to(std::string_view event) {
    std::lock_guard lock(listeners_mutex_);
    for (const auto& [id, name] : listeners_) {
      if (name == event) return true;
    }
    return false;
  }

  void close() {
    asio::post(ws_.get_executor(), [self = shared_from_this()] {
      beast::error_code ec;
      beast::get_lowest_layer(self->ws_).socket().close(ec);
    });
  }

 private:
  void write_next() {
    writing_ = true;
    ws_.text(true);
    ws_.async_write(asio::buffer(queue_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->queue_.pop_front();
      if (ec) {
        self->queue_.clear();
        self->writing_ = false;
        return;
      }
      if (self->queue_.empty()) self->writing_ = false;
      else self->write_next();
    });
  }

  void answer(const nlohmann::json& id, bool ok, std::string value_text) {
    std::string text = R"({"t":"result","id":)" + json_text(id) + R"(,"ok":)" + (ok ? "true" : "false") +
                       (ok ? R"(,"data":)" : R"(,"error":)") + value_text + "}";
    send(std::move(text));
  }

  void handle(std::string_view text);

  Stream ws_;
  std::weak_ptr<LoopbackServer::Impl> server_;
  std::deque<std::string> queue_;  // touched on the strand only
  bool writing_ = false;
  std::mutex listeners_mutex_;
  std::unordered_map<std::string, std::string> listeners_;  // listen id -> event
};

struct LoopbackServer::Impl : std::enable_shared_from_this<LoopbackServer::Impl> {
  Impl(asio::io_context& io, ServerOptions opts, InvokeHandler h)
      : io(io), options(std::move(opts)), handler(std::move(h)), acceptor(io) {}

  asio::io_context& io;
  ServerOptions options;
  InvokeHandler handler;
  tcp::acceptor acceptor;
  AccessControl access;
  std::atomic<std::uint16_t> bound_port{0};
  std::atomic<bool> stopped{false};
  std::mutex sockets_mutex;
  std::vector<std::weak_ptr<WsSession>> sockets;

  std::string host() const { return fmt::format("127.0.0.1:{}", bound_port.load()); }
  std::string origin() const { return fmt::format("http://{}", host()); }

  void add_socket(const std::shared_ptr<WsSession>& s) {
    std::lock_guard lock(sockets_mutex);
    std::erase_if(sockets, [](const auto& w) { return w.expired(); });
    sockets.push_back(s);
  }

  std::vector<std::shared_ptr<WsSession>> live_sockets() {
    std::lock_guard lock(sockets_mutex);
    std::vector<std::shared_ptr<WsSession>> out;
    for (const auto& w : sockets) {
      if (auto s = w.lock()) out.push_back(std::move(s));
    }
    return out;
  }

  asio::awaitable<void> accept_loop();
  asio::awaitable<void> http_session(tcp::socket socket);
  asio::awaitable<Response> respond(const Request& req);
};

namespace {

Response plain(const Request& req, http::status status, std::string_view text) {
  Response res{status, req.version()};
  res.set(http::field::content_type, "text/plain;charset=utf-8");
  res.body() = std::string(text);
  return res;
}

}  // namespace

asio::awaitable<void> LoopbackServer::Impl::accept_loop() {
  auto self = shared_from_this();
  while (!stopped) {
    auto [ec, socket] = co_await acceptor.async_accept(asio::make_strand(io), asio::as_tuple(asio::use_awaitable));
    if (ec) {
      if (stopped || ec == asio::error::operation_aborted) co_return;
      continue;
    }
    auto executor = socket.get_executor();
    asio::co_spawn(executor, http_session(std::move(socket)), [](std::exception_ptr error) {
      if (!error) return;
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        std::cerr << "[shell] połączenie: " << e.what() << "\n";
      }
    });
  }
}

asio::awaitable<Response> LoopbackServer::Impl::respond(const Request& req) {
  const std::string_view target = req.target();
  const auto qpos = target.find_first_of("?#");
  const std::string_view path = target.substr(0, qpos);

  if (req.method() != http::verb::get && req.method() != http::verb::head) {
    co_return plain(req, http::status::method_not_allowed, "method not allowed");
  }

  // The launch route: a one-time code becomes the session cookie.
  if (path == "/" && qpos != std::string_view::npos && target.substr(qpos).starts_with("?launch=")) {
    auto code = target.substr(qpos + 8);
    code = code.substr(0, code.find_first_of("&#"));
    auto token = access.redeem_launch_code(code);
    if (!token) co_return plain(req, http::status::forbidden, "Kod uruchomienia jest nieważny lub został już użyty.");
    Response res{http::status::see_other, req.version()};
    res.set(http::field::location, "/");
    res.set(http::field::set_cookie, AccessControl::session_cookie(*token));
    res.set(http::field::cache_control, "no-store");
    res.set("Referrer-Policy", "no-referrer");
    co_return res;
  }

  if (!access.has_session(req[http::field::cookie])) {
    co_return plain(req, http::status::unauthorized, "Brak sesji: uruchom program ponownie.");
  }

  if (path.starts_with(asset_route_prefix)) {
    std::optional<std::string_view> range;
    if (auto it = req.find(http::field::range); it != req.end()) range = it->value();
    std::string encoded(path.substr(asset_route_prefix.size()));
    std::optional<std::string> range_copy = range ? std::optional<std::string>(std::string(*range)) : std::nullopt;
    // File work runs on the blocking pool, then the answer goes back here.
    auto home = co_await asio::this_coro::executor;
    co_await asio::post(options.blocking, asio::use_awaitable);
    AssetResponse asset = serve_asset(options.asset_scope, encoded, range_copy);
    co_await asio::post(home, asio::use_awaitable);
    Response res{static_cast<http::status>(asset.status), req.version()};
    for (auto& [name, value] : asset.headers) res.set(name, value);
    res.set(http::field::cache_control, "no-store");
    res.body() = std::move(asset.body);
    co_return res;
  }

  if (path == "/ws") co_return plain(req, http::status::bad_request, "WebSocket upgrade expected");

  auto file = serve_file(options.files, target);
  if (!file) co_return plain(req, http::status::not_found, file.error().text());
  Response res{http::status::ok, req.version()};
  res.set(http::field::content_type, file->content_type);
  res.set(http::field::cache_control, "no-cache");
  res.body() = std::move(file->body);
  co_return res;
}

asio::awaitable<void> LoopbackServer::Impl::http_session(tcp::socket socket) {
  auto self = shared_from_this();
  beast::tcp_stream stream(std::move(socket));
  beast::flat_buffer buffer;
  while (!stopped) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(max_request_body);
    stream.expires_after(std::chrono::seconds(60));
    auto [ec, n] = co_await http::async_read(stream, buffer, parser, asio::as_tuple(asio::use_awaitable));
    if (ec) co_return;
    Request req = parser.release();

    // DNS rebinding: the Host must be exactly the loopback host and port.
    // A foreign page: the Origin, where sent, must be our own.
    std::optional<Response> refusal;
    if (req[http::field::host] != host()) {
      refusal = plain(req, http::status::forbidden, "forbidden host");
    } else if (auto it = req.find(http::field::origin); it != req.end() && it->value() != origin()) {
      refusal = plain(req, http::status::forbidden, "forbidden origin");
    } else if (websocket::is_upgrade(req)) {
      std::string_view target = req.target();
      if (target.substr(0, target.find('?')) != "/ws") {
        refusal = plain(req, http::status::not_found, "not found");
      } else if (req.find(http::field::origin) == req.end()) {
        refusal = plain(req, http::status::forbidden, "forbidden origin");
      } else if (!access.has_session(req[http::field::cookie])) {
        refusal = plain(req, http::status::unauthorized, "Brak sesji: uruchom program ponownie.");
      } else {
        stream.expires_never();
        auto session = std::make_shared<WsSession>(std::move(stream), weak_from_this());
        add_socket(session);
        co_await session->run(std::move(req));
        co_return;
      }
    }

    // (No co_await inside a conditional expression: g++ 12 miscompiles it.)
    Response res;
    if (refusal) {
      res = std::move(*refusal);
    } else {
      res = co_await respond(req);
    }
    res.set("X-Content-Type-Options", "nosniff");
    res.keep_alive(req.keep_alive() && !refusal);
    if (req.method() == http::verb::head) {
      auto size = res.body().size();
      res.body().clear();
      res.content_length(size);
    } else {
      res.prepare_payload();
    }
    auto [wec, written] = co_await http::async_write(stream, res, asio::as_tuple(asio::use_awaitable));
    if (wec || !res.keep_alive()) break;
  }
  beast::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

asio::awaitable<void> WsSession::run(Request request) {
  auto self = shared_from_this();
  ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
  ws_.read_message_max(max_ws_message);
  auto [ec] = co_await ws_.async_accept(request, asio::as_tuple(asio::use_awaitable));
  if (ec) co_return;
  beast::flat_buffer buffer;
  while (true) {
    auto [rec, n] = co_await ws_.async_read(buffer, asio::as_tuple(asio::use_awaitable));
    if (rec) break;
    if (ws_.got_text()) handle(beast::buffers_to_string(buffer.data()));
    buffer.consume(buffer.size());
  }
  std::lock_guard lock(listeners_mutex_);
  listeners_.clear();
}

void WsSession::handle(std::string_view text) {
  auto message = nlohmann::json::parse(text, nullptr, false);
  if (message.is_discarded() || !message.is_object() || !message.contains("id")) return;
  const nlohmann::json id = message["id"];
  auto type = message.value("t", std::string());
  auto server = server_.lock();
  if (!server) return;
  if (type == "invoke") {
    auto cmd = message.find("cmd");
    if (cmd == message.end() || !cmd->is_string()) {
      answer(id, false, json_text("invalid invoke message: \"cmd\" must be a string"));
      return;
    }
    Invocation invocation;
    invocation.command = cmd->get<std::string>();
    if (auto args = message.find("args"); args != message.end() && !args->is_null()) invocation.args = *args;
    std::weak_ptr<WsSession> weak = weak_from_this();
    Reply reply([weak, id](bool ok, std::string value) {
      if (auto s = weak.lock()) s->answer(id, ok, std::move(value));
    });
    server->handler(std::move(invocation), std::move(reply));
  } else if (type == "listen") {
    auto event = message.find("event");
    if (event == message.end() || !event->is_string()) {
      answer(id, false, json_text("invalid listen message: \"event\" must be a string"));
      return;
    }
    {
      std::lock_guard lock(listeners_mutex_);
      listeners_[id_key(id)] = event->get<std::string>();
    }
    answer(id, true, "null");
  } else if (type == "unlisten") {
    {
      std::lock_guard lock(listeners_mutex_);
      listeners_.erase(id_key(id));
    }
    answer(id, true, "null");
  } else {
    answer(id, false, json_text("unknown message type"));
  }
}

LoopbackServer::LoopbackServer(asio::io_context& io, ServerOptions options, InvokeHandler handler)
    : impl_(std::make_shared<Impl>(io, std::move(options), std::move(handler))) {}

LoopbackServer::~LoopbackServer() { stop(); }

Result<std::uint16_t> LoopbackServer::start() {
  beast::error_code ec;
  tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), impl_->options.port);
  impl_->acceptor.open(endpoint.protocol(), ec);
  if (!ec) impl_->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) impl_->acceptor.bind(endpoint, ec);
  if (!ec) impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    return fail(AppError::failure(ErrorKind::Io, fmt::format("127.0.0.1:{}: {}", impl_->options.port, ec.message())));
  }
  impl_->bound_port = impl_->acceptor.local_endpoint().port();
  asio::co_spawn(impl_->acceptor.get_executor(), impl_->accept_loop(), asio::detached);
  return impl_->bound_port.load();
}

void LoopbackServer::stop() {
  if (!impl_ || impl_->stopped.exchange(true)) return;
  asio::post(impl_->acceptor.get_executor(), [impl = impl_] {
    beast::error_code ec;
    impl->acceptor.close(ec);
  });
  for (auto& s : impl_->live_sockets()) s->close();
}

std::uint16_t LoopbackServer::port() const { return impl_->bound_port.load(); }

std::string LoopbackServer::origin() const { return impl_->origin(); }

std::string LoopbackServer::issue_launch_url() {
  return fmt::format("{}/?launch={}", impl_->origin(), impl_->access.issue_launch_code());
}

void LoopbackServer::emit(std::string_view event, std::string_view payload_json) {
  std::string text = R"({"t":"event","event":)" + json_text(std::string(event)) + R"(,"payload":)" +
                     std::string(payload_json) + "}";
  for (auto& s : impl_->live_sockets()) {
    if (s->listens_to(event)) s->send(text);
  }
}

}  // namespace vestrano::shell
