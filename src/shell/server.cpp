#include "shell/server.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <sys/socket.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include <array>
#include <atomic>
#include <deque>
#include <variant>
#include <iostream>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/defer.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/disk_room.hpp"
#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "core/local_offset.hpp"
#include "shell/access.hpp"
#include "shell/asset_route.hpp"
#include "shell/messages.hpp"
#include "shell/pages.hpp"
#include "shell/transfers.hpp"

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
// Answers waiting for a client that does not read: beyond either bound the
// connection is closed ("policy violation") and the waiting answers dropped.
constexpr std::size_t max_queued_answers = 4096;
constexpr std::size_t max_queued_bytes = 32u << 20;
// How long a close frame may wait behind a write the client never reads.
constexpr auto close_grace = std::chrono::seconds(5);
// File bytes sent per write of the asset route.
constexpr std::size_t asset_chunk = 256u << 10;

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// Tests only: the error number every write of an upload's file fails with.
std::atomic<int> upload_write_error_number{0};

// The file of an upload, written as the body arrives. A write that fails
// does not end the read: the failure is kept and the rest of the body read
// and dropped, so that the page gets an answer instead of a connection closed
// in the middle of its request.
class UploadFile {
 public:
  explicit UploadFile(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW)) {
    if (fd_ < 0) failed_.assign(errno, beast::system_category());
  }
  ~UploadFile() { close(); }
  UploadFile(const UploadFile&) = delete;
  UploadFile& operator=(const UploadFile&) = delete;

  void write(const char* data, std::size_t size) {
    while (!failed_ && size > 0) {
      if (const int injected = upload_write_error_number.load()) {
        failed_.assign(injected, beast::system_category());
        return;
      }
      const ssize_t n = ::write(fd_, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failed_.assign(n < 0 ? errno : EIO, beast::system_category());
        return;
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
  }
  void close() {
    if (fd_ < 0) return;
    if (::close(fd_) != 0 && !failed_) failed_.assign(errno, beast::system_category());
    fd_ = -1;
  }
  const beast::error_code& failed() const { return failed_; }
  // The write fails from here on as the system would have failed it.
  void fail(int error_number) {
    if (!failed_) failed_.assign(error_number, beast::system_category());
  }

 private:
  int fd_ = -1;
  beast::error_code failed_;  // the first write that failed
};

// A failure of an upload's file, keeping the system's error number.
AppError upload_file_failure(const beast::error_code& ec) {
  const bool system = ec.category() == beast::system_category() || ec.category() == beast::generic_category();
  return AppError::failure(ErrorKind::Io, ec.message(), system ? ec.value() : 0);
}

// Tests only: the idle limit of an upload's body in milliseconds; 0 keeps kUploadIdleLimit.
std::atomic<std::int64_t> upload_idle_limit_ms{0};

std::chrono::milliseconds upload_idle_limit() {
  const auto set = upload_idle_limit_ms.load();
  return set > 0 ? std::chrono::milliseconds(set) : std::chrono::milliseconds(kUploadIdleLimit);
}

// The block an upload reads its body into: mapped from the system once the
// body's bytes arrive and unmapped when the upload ends. Blocks of the
// allocator's heap stay with the process after they are freed: a thousand
// uploads at once kept a gigabyte after they closed.
class BodyBlock {
 public:
  BodyBlock() = default;
  explicit BodyBlock(std::size_t size) {
    void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return;
    data_ = static_cast<char*>(mapped);
    size_ = size;
  }
  BodyBlock(BodyBlock&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  BodyBlock& operator=(BodyBlock&& other) noexcept {
    if (this != &other) {
      unmap();
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  ~BodyBlock() { unmap(); }
  char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  void unmap() {
    if (data_) ::munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
  }
  char* data_ = nullptr;
  std::size_t size_ = 0;
};

enum class BodyWait { Ready, Idle, Broken };

// Waits until the socket says the body may have bytes, until `deadline` at
// most. The socket stays open when the deadline passes, for the answer.
// Readiness is only a hint: the reactor may report readiness for bytes a
// read has already taken (the event of an earlier wait that came late on a
// busy machine), so a read after it never waits; it takes what is there
// (read_waiting_body) and comes back here when nothing was.
asio::awaitable<BodyWait> wait_for_body(beast::tcp_stream& stream, std::chrono::steady_clock::time_point deadline) {
  using namespace asio::experimental::awaitable_operators;
  asio::steady_timer timer(stream.get_executor(), deadline);
  auto result = co_await (stream.socket().async_wait(tcp::socket::wait_read, asio::as_tuple(asio::use_awaitable)) ||
                          timer.async_wait(asio::as_tuple(asio::use_awaitable)));
  if (result.index() == 1) co_return BodyWait::Idle;
  auto [ec] = std::get<0>(result);
  co_return ec ? BodyWait::Broken : BodyWait::Ready;
}

// What the socket holds of the body now, without waiting: 0 bytes with no
// error when it holds none yet.
std::size_t read_waiting_body(tcp::socket& socket, char* into, std::size_t want, beast::error_code& ec) {
  socket.non_blocking(true, ec);
  if (ec) return 0;
  const auto n = socket.read_some(asio::buffer(into, want), ec);
  if (ec == asio::error::would_block || ec == asio::error::try_again) ec.clear();
  return n;
}

// The moment a body that brought its last bytes now stops being waited for.
std::chrono::steady_clock::time_point idle_deadline() { return std::chrono::steady_clock::now() + upload_idle_limit(); }

// Reads and drops up to `remaining` bytes of a refused body, what the
// connection buffer holds first, until the page stops sending or goes quiet.
asio::awaitable<void> drain_upload_body(beast::tcp_stream& stream, beast::flat_buffer& buffer, std::uint64_t remaining) {
  const auto held = std::min<std::uint64_t>(buffer.size(), remaining);
  buffer.consume(static_cast<std::size_t>(held));
  remaining -= held;
  BodyBlock block;
  auto deadline = idle_deadline();
  while (remaining > 0) {
    const auto waited = co_await wait_for_body(stream, deadline);
    if (waited != BodyWait::Ready) co_return;
    if (!block.size()) block = BodyBlock(static_cast<std::size_t>(std::min<std::uint64_t>(kUploadReadBlock, remaining)));
    if (!block.size()) co_return;
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), remaining));
    beast::error_code ec;
    const auto n = read_waiting_body(stream.socket(), block.data(), want, ec);
    if (ec) co_return;
    if (n == 0) continue;
    remaining -= n;
    deadline = idle_deadline();
  }
}

}  // namespace

// One WebSocket connection: reads messages, writes answers and events in order.
// Everything but send(), listens_to() and close() runs on the connection's strand.
class WsSession : public std::enable_shared_from_this<WsSession> {
 public:
  // Straight on the socket: the WebSocket's own time-outs apply, and its
  // operations are not wrapped once more in the HTTP stream's time-outs.
  using Stream = websocket::stream<tcp::socket>;
  WsSession(tcp::socket socket, std::weak_ptr<LoopbackServer::Impl> server)
      : ws_(std::move(socket)), server_(std::move(server)), close_timer_(ws_.get_executor()) {}

  asio::awaitable<void> run(Request request);

  // Queues a text frame; safe from any thread.
  void send(std::string text) {
    asio::post(ws_.get_executor(), [self = shared_from_this(), text = std::move(text)]() mutable {
      self->enqueue(Outgoing{std::move(text)});
    });
  }

  // Queues the result of an invocation; safe from any thread. The value goes
  // out as the command wrote it, behind its envelope, without being copied.
  // Deferred rather than posted: the answer is the last thing its caller
  // does, so an I/O thread that answers also writes it when it is done,
  // instead of waking another thread for the write.
  void send_result(std::string_view id, bool ok, std::string value_json) {
    asio::defer(ws_.get_executor(),
                [self = shared_from_this(), out = Outgoing{result_head(id, ok), std::move(value_json), "}"}]() mutable {
                  self->enqueue(std::move(out));
                });
  }

  bool listens_to(std::string_view event) const { return listeners_.listens_to(event); }

  void close() {
    asio::post(ws_.get_executor(), [self = shared_from_this()] {
      beast::error_code ec;
      beast::get_lowest_layer(self->ws_).close(ec);
    });
  }

 private:
  // One message on its way: its text in up to three pieces, sent as one frame.
  struct Outgoing {
    std::string head;
    std::string value;
    std::string_view tail;
    std::size_t size() const { return head.size() + value.size() + tail.size(); }
  };

  void enqueue(Outgoing out) {
    if (closing_) return;
    if (queue_.size() >= max_queued_answers || queued_bytes_ + out.size() > max_queued_bytes) {
      close_with(websocket::close_code::policy_error, "too many unread messages");
      return;
    }
    queued_bytes_ += out.size();
    queue_.push_back(std::move(out));
    if (!writing_) write_next();
  }

  void write_next() {
    writing_ = true;
    ws_.text(true);
    const Outgoing& out = queue_.front();
    const std::array<asio::const_buffer, 3> pieces{asio::buffer(out.head), asio::buffer(out.value),
                                                   asio::buffer(out.tail.data(), out.tail.size())};
    ws_.async_write(pieces, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->queued_bytes_ -= self->queue_.front().size();
      self->queue_.pop_front();
      self->writing_ = false;
      if (ec) {
        self->queue_.clear();
        self->queued_bytes_ = 0;
        return;
      }
      if (self->pending_close_) self->send_close();
      else if (!self->queue_.empty()) self->write_next();
    });
  }

  // Ends the connection with a close frame: at once, or after the frame
  // being written; the socket is closed outright if the client does not take
  // the frame in time.
  void close_with(websocket::close_code code, std::string_view reason) {
    if (closing_) return;
    closing_ = true;
    pending_close_ = websocket::close_reason(code, reason);
    // Everything not yet on its way is dropped now.
    while (queue_.size() > (writing_ ? 1u : 0u)) {
      queued_bytes_ -= queue_.back().size();
      queue_.pop_back();
    }
    if (!writing_) send_close();
    close_timer_.expires_after(close_grace);
    close_timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (ec) return;
      beast::error_code ignored;
      beast::get_lowest_layer(self->ws_).close(ignored);
    });
  }

  void send_close() {
    auto reason = std::move(*pending_close_);
    pending_close_.reset();
    writing_ = true;
    ws_.async_close(reason, [self = shared_from_this()](beast::error_code) { self->writing_ = false; });
  }

  void answer(const std::string& id, bool ok, std::string_view value_json) {
    enqueue(Outgoing{result_message(id, ok, value_json)});
  }

  void handle(std::string_view text);

  Stream ws_;
  std::weak_ptr<LoopbackServer::Impl> server_;
  std::deque<Outgoing> queue_;
  std::size_t queued_bytes_ = 0;
  bool writing_ = false;
  bool closing_ = false;
  std::optional<websocket::close_reason> pending_close_;
  asio::steady_timer close_timer_;
  ListenerTable listeners_;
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
  std::mutex policies_mutex;
  std::unordered_map<std::string, std::string> page_policies;  // by file table key

  // The policy of a page of the file table, worked out once per page.
  std::string page_policy(const ServedFile& file) {
    std::lock_guard lock(policies_mutex);
    auto it = page_policies.find(file.key);
    if (it == page_policies.end()) it = page_policies.emplace(file.key, page_security_policy(file.body, bound_port)).first;
    return it->second;
  }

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

  // An answer: a small body in memory, or a file of the asset route.
  using Answer = std::variant<Response, AssetResponse>;

  asio::awaitable<void> accept_loop();
  asio::awaitable<void> http_session(tcp::socket socket);
  asio::awaitable<Answer> respond(const Request& req);
  asio::awaitable<bool> write_asset(beast::tcp_stream& stream, const Request& req, AssetResponse asset);
  // The upload route: the body goes straight into a file of the transfer
  // table. Answers whether the connection may go on.
  asio::awaitable<bool> receive_upload(beast::tcp_stream& stream, beast::flat_buffer& buffer,
                                       http::request_parser<http::string_body>& header);
  // The refusal of a request that fails the Host, Origin or session check;
  // none when it passes. `needs_origin`: the Origin header must be sent.
  std::optional<Response> check_request(const Request& req, bool needs_origin);
};

namespace {

Response plain(const Request& req, http::status status, std::string_view text) {
  Response res{status, req.version()};
  res.set(http::field::content_type, "text/plain;charset=utf-8");
  res.body() = std::string(text);
  return res;
}

// An upload whose file could not be made or written: a full disk is answered
// as "err_local_disk_full", which the page tells the seller as such; any
// other failure with its own text.
Response upload_not_stored(const Request& req, const AppError& failure) {
  report_error_line("transfers", "przesyłany plik: " + failure.full_text());
  const bool disk_full = err::is_disk_full(failure);
  return plain(req, http::status::internal_server_error, disk_full ? err::local_disk_full : failure.text());
}

// What a visitor without a session, or with a spent start address, sees.
Response refusal(const Request& req, SessionRefusal kind) {
  const auto& page = refusal_page(kind, req[http::field::accept_language]);
  Response res{kind == SessionRefusal::NoSession ? http::status::unauthorized : http::status::forbidden, req.version()};
  res.set(http::field::content_type, "text/html;charset=utf-8");
  res.set("Content-Security-Policy", page.security_policy);
  res.set(http::field::cache_control, "no-store");
  res.body() = page.html;
  return res;
}

}  // namespace

asio::awaitable<void> LoopbackServer::Impl::accept_loop() {
  auto self = shared_from_this();
  while (!stopped) {
    // Asio accepts without close-on-exec; accept4 takes the connection with
    // it, so that no child started meanwhile inherits it.
    auto [ec] = co_await acceptor.async_wait(tcp::acceptor::wait_read, asio::as_tuple(asio::use_awaitable));
    if (ec) {
      if (stopped || ec == asio::error::operation_aborted) co_return;
      continue;
    }
    int fd = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) continue;
      // Out of descriptors, say: wait a little instead of spinning.
      asio::steady_timer pause(io, std::chrono::milliseconds(100));
      co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
      continue;
    }
    tcp::socket socket(asio::make_strand(io));
    beast::error_code assigned;
    socket.assign(tcp::v4(), fd, assigned);
    if (assigned) {
      ::close(fd);
      continue;
    }
    // Answers go out at once: with Nagle's rule a large answer's last segment
    // waits for the peer's delayed acknowledgement, some 40 ms on loopback.
    beast::error_code no_delay;
    socket.set_option(tcp::no_delay(true), no_delay);
    auto executor = socket.get_executor();
    asio::co_spawn(executor, http_session(std::move(socket)), [](std::exception_ptr error) {
      if (!error) return;
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        print_error_line(std::string("[shell] połączenie: ") + e.what());
      }
    });
  }
}

asio::awaitable<LoopbackServer::Impl::Answer> LoopbackServer::Impl::respond(const Request& req) {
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
    if (!token) co_return refusal(req, SessionRefusal::UsedLaunchCode);
    Response res{http::status::see_other, req.version()};
    res.set(http::field::location, "/");
    res.set(http::field::set_cookie, AccessControl::session_cookie(*token, bound_port.load()));
    res.set(http::field::cache_control, "no-store");
    res.set("Referrer-Policy", "no-referrer");
    co_return res;
  }

  if (!access.has_session(req[http::field::cookie], bound_port.load())) co_return refusal(req, SessionRefusal::NoSession);

  if (path.starts_with(asset_route_prefix)) {
    std::optional<std::string> range;
    if (auto it = req.find(http::field::range); it != req.end()) range = std::string(it->value());
    std::string encoded(path.substr(asset_route_prefix.size()));
    // File work runs on the blocking pool, then the answer goes back here.
    auto home = co_await asio::this_coro::executor;
    co_await asio::post(options.blocking, asio::use_awaitable);
    AssetResponse asset = serve_asset(options.asset_scope, encoded, range);
    co_await asio::post(home, asio::use_awaitable);
    co_return asset;
  }

  if (path.starts_with(transfer_route_prefix)) {
    const std::string_view token = path.substr(transfer_route_prefix.size());
    std::optional<OfferedFile> offered;
    if (options.transfers && is_transfer_token(token)) offered = options.transfers->offered(token);
    if (!offered) co_return plain(req, http::status::not_found, "not found");
    std::optional<std::string> range;
    if (auto it = req.find(http::field::range); it != req.end()) range = std::string(it->value());
    auto home = co_await asio::this_coro::executor;
    co_await asio::post(options.blocking, asio::use_awaitable);
    // The offered file alone is in scope: its own folder, its own name.
    const std::string address = asset_address(offered->path);
    AssetResponse asset =
        serve_asset(offered->path.parent_path(), std::string_view(address).substr(asset_route_prefix.size()), range, {});
    co_await asio::post(home, asio::use_awaitable);
    if (asset.status == 200 || asset.status == 206) {
      for (auto& [name, value] : asset.headers)
        if (beast::iequals(name, "Content-Type") && !beast::iequals(value, "multipart/byteranges")) value = offered->content_type;
      asset.headers.emplace_back("Content-Disposition",
                                 fmt::format("{}; filename=\"{}\"", offered->attachment ? "attachment" : "inline",
                                             offered->file_name));
      // A document shown by the browser's own viewer (a label PDF) cannot be
      // sandboxed; it may still load nothing from anywhere.
      if (!offered->attachment) asset.security_policy = "default-src 'none'; object-src 'self'";
    }
    co_return asset;
  }

  if (path == "/ws") co_return plain(req, http::status::bad_request, "WebSocket upgrade expected");

  // The program's clock for the page: the UTC offset of the zone the program
  // counts days and hours in, which may differ from the browser's, and the
  // zone's name when it has one, so that the page reads the offset of every
  // instant it shows (a shift after the clocks change, a page left open
  // across the change) rather than the offset of the moment it asked.
  if (path == "/program-clock.json") {
    Response res{http::status::ok, req.version()};
    res.set(http::field::content_type, "application/json");
    res.set(http::field::cache_control, "no-store");
    nlohmann::json clock{{"utcOffsetMinutes", local_utc_offset_minutes(now_utc())}};
    if (auto zone = local_zone_name()) clock["zone"] = std::move(*zone);
    res.body() = clock.dump();
    co_return res;
  }

  if (path == "/map-config.json") {
    Response res{http::status::ok, req.version()};
    res.set(http::field::content_type, "application/json");
    res.set(http::field::cache_control, "no-store");
    res.body() = options.map_config_json;
    co_return res;
  }

  auto file = serve_file(options.files, target);
  if (!file) co_return plain(req, http::status::not_found, file.error().text());
  Response res{http::status::ok, req.version()};
  res.set(http::field::content_type, file->content_type);
  res.set(http::field::cache_control, "no-cache");
  if (file->content_type.starts_with("text/html")) res.set("Content-Security-Policy", page_policy(*file));
  res.body() = std::move(file->body);
  co_return res;
}

asio::awaitable<bool> LoopbackServer::Impl::write_asset(beast::tcp_stream& stream, const Request& req, AssetResponse asset) {
  const bool head = req.method() == http::verb::head;
  const std::uint64_t length = asset.content_length();
  http::response<http::buffer_body> res{static_cast<http::status>(asset.status), req.version()};
  for (auto& [name, value] : asset.headers) res.set(name, value);
  res.set(http::field::cache_control, "no-store");
  res.set("Content-Security-Policy",
          asset.security_policy.empty() ? std::string(asset_security_policy()) : asset.security_policy);
  res.set("X-Content-Type-Options", "nosniff");
  res.keep_alive(req.keep_alive());
  res.content_length(length);
  res.body().data = nullptr;
  res.body().more = !head && length > 0;
  http::response_serializer<http::buffer_body> serializer{res};
  stream.expires_after(std::chrono::seconds(60));
  auto [ec, written] = co_await http::async_write_header(stream, serializer, asio::as_tuple(asio::use_awaitable));
  if (ec) co_return false;
  if (head || length == 0) co_return true;

  // Sends `size` bytes at `data` as the next part of the body.
  auto send = [&](const char* data, std::size_t size) -> asio::awaitable<bool> {
    res.body().data = const_cast<char*>(data);
    res.body().size = size;
    res.body().more = true;
    stream.expires_after(std::chrono::seconds(60));
    auto [wec, n] = co_await http::async_write(stream, serializer, asio::as_tuple(asio::use_awaitable));
    co_return !wec || wec == http::error::need_buffer;
  };
  auto home = co_await asio::this_coro::executor;
  std::string chunk;
  for (const auto& piece : asset.pieces) {
    // (co_await stays out of && and ?: for g++ 12.)
    if (!piece.text.empty()) {
      bool sent = co_await send(piece.text.data(), piece.text.size());
      if (!sent) co_return false;
    }
    for (std::uint64_t done = 0; done < piece.length;) {
      chunk.resize(static_cast<std::size_t>(std::min<std::uint64_t>(asset_chunk, piece.length - done)));
      co_await asio::post(options.blocking, asio::use_awaitable);
      long n = asset.file->read_at(piece.offset + done, chunk.data(), chunk.size());
      co_await asio::post(home, asio::use_awaitable);
      // A file cut short while it is sent cannot keep its announced length.
      if (n <= 0) co_return false;
      bool sent = co_await send(chunk.data(), static_cast<std::size_t>(n));
      if (!sent) co_return false;
      done += static_cast<std::uint64_t>(n);
    }
  }
  res.body().data = nullptr;
  res.body().size = 0;
  res.body().more = false;
  auto [fec, n] = co_await http::async_write(stream, serializer, asio::as_tuple(asio::use_awaitable));
  co_return !fec;
}

asio::awaitable<void> LoopbackServer::Impl::http_session(tcp::socket socket) {
  auto self = shared_from_this();
  beast::tcp_stream stream(std::move(socket));
  beast::flat_buffer buffer;
  while (!stopped) {
    http::request_parser<http::string_body> parser;
    // The bound depends on the route: the header first, unbounded, so that
    // an upload's length reaches its own check; every other body keeps the
    // small bound (a longer one closes the connection, as before).
    parser.body_limit(boost::none);
    stream.expires_after(std::chrono::seconds(60));
    auto [hec, hn] = co_await http::async_read_header(stream, buffer, parser, asio::as_tuple(asio::use_awaitable));
    if (hec) co_return;
    if (parser.get().method() == http::verb::post && parser.get().target() == transfer_upload_path) {
      const bool go_on = co_await receive_upload(stream, buffer, parser);
      if (!go_on) break;
      continue;
    }
    if (auto length = parser.content_length(); length && *length > max_request_body) co_return;
    parser.body_limit(max_request_body);
    auto [ec, n] = co_await http::async_read(stream, buffer, parser, asio::as_tuple(asio::use_awaitable));
    if (ec) co_return;
    Request req = parser.release();

    // DNS rebinding: the Host must be exactly the loopback host and port,
    // and sent once (a second one could be judged differently elsewhere).
    // A foreign page: the Origin, where sent, must be our own.
    std::optional<Response> refused;
    const auto hosts = req.equal_range(http::field::host);
    if (std::distance(hosts.first, hosts.second) > 1) {
      refused = plain(req, http::status::bad_request, "several Host headers");
    } else if (req[http::field::host] != host()) {
      refused = plain(req, http::status::forbidden, "forbidden host");
    } else if (auto it = req.find(http::field::origin); it != req.end() && it->value() != origin()) {
      refused = plain(req, http::status::forbidden, "forbidden origin");
    } else if (websocket::is_upgrade(req)) {
      std::string_view target = req.target();
      if (target.substr(0, target.find('?')) != "/ws") {
        refused = plain(req, http::status::not_found, "not found");
      } else if (req.find(http::field::origin) == req.end()) {
        refused = plain(req, http::status::forbidden, "forbidden origin");
      } else if (!access.has_session(req[http::field::cookie], bound_port.load())) {
        refused = refusal(req, SessionRefusal::NoSession);
      } else {
        stream.expires_never();
        auto session = std::make_shared<WsSession>(stream.release_socket(), weak_from_this());
        add_socket(session);
        co_await session->run(std::move(req));
        co_return;
      }
    }

    // (No co_await inside a conditional expression: g++ 12 miscompiles it.)
    Answer answer;
    if (refused) {
      answer = std::move(*refused);
    } else {
      answer = co_await respond(req);
    }
    if (auto* asset = std::get_if<AssetResponse>(&answer)) {
      bool sent = co_await write_asset(stream, req, std::move(*asset));
      if (!sent || !req.keep_alive()) break;
      continue;
    }
    auto& res = std::get<Response>(answer);
    res.set("X-Content-Type-Options", "nosniff");
    res.keep_alive(req.keep_alive() && !refused);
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

std::optional<Response> LoopbackServer::Impl::check_request(const Request& req, bool needs_origin) {
  const auto hosts = req.equal_range(http::field::host);
  if (std::distance(hosts.first, hosts.second) > 1) return plain(req, http::status::bad_request, "several Host headers");
  if (req[http::field::host] != host()) return plain(req, http::status::forbidden, "forbidden host");
  auto origin_header = req.find(http::field::origin);
  if (origin_header == req.end() ? needs_origin : origin_header->value() != origin())
    return plain(req, http::status::forbidden, "forbidden origin");
  if (!access.has_session(req[http::field::cookie], bound_port.load())) return refusal(req, SessionRefusal::NoSession);
  return std::nullopt;
}

asio::awaitable<bool> LoopbackServer::Impl::receive_upload(beast::tcp_stream& stream, beast::flat_buffer& buffer,
                                                           http::request_parser<http::string_body>& header) {
  // Answered, then the connection closes. After a refusal of the program's
  // own page, the body it still sends is then read and dropped (`drain`
  // bytes at most) before the close, so that the browser reads the answer
  // rather than a connection reset under its request; a request that failed
  // the session checks gets its answer and the close.
  auto answer = [&](Response res, std::uint64_t drain = 0) -> asio::awaitable<bool> {
    res.set("X-Content-Type-Options", "nosniff");
    res.set(http::field::cache_control, "no-store");
    res.keep_alive(false);
    res.prepare_payload();
    stream.expires_after(kUploadIdleLimit);
    auto [wec, written] = co_await http::async_write(stream, res, asio::as_tuple(asio::use_awaitable));
    stream.expires_never();
    if (!wec && drain > 0) co_await drain_upload_body(stream, buffer, drain);
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    co_return false;
  };
  Request head;
  head.base() = header.get().base();
  auto refused = check_request(head, true);
  if (refused) co_return co_await answer(std::move(*refused));
  if (!options.transfers) co_return co_await answer(plain(head, http::status::not_found, "not found"));
  const auto length = header.content_length();
  if (!length) co_return co_await answer(plain(head, http::status::length_required, "length required"));
  auto started = options.transfers->begin_upload("upload");
  if (!started) co_return co_await answer(upload_not_stored(head, started.error()), *length);
  const auto [token, path] = std::move(*started);
  // Any size the disk can take (a warehouse backup of gigabytes), never its
  // reserve nor the room another upload or an export still claims: refused
  // before a byte of the body is written.
  auto room = disk::claim(path.parent_path(), *length);
  if (!room) {
    options.transfers->drop_upload(token);
    co_return co_await answer(plain(head, http::status::payload_too_large, std::string(err::local_disk_full)), *length);
  }

  UploadFile file(path);
  if (file.failed()) {
    const auto opened = file.failed();
    options.transfers->drop_upload(token);
    co_return co_await answer(upload_not_stored(head, upload_file_failure(opened)), *length);
  }
  // Written only within the claim's room: another writer (the database, a
  // program beside this one) may have taken the disk meanwhile.
  auto store = [&](const char* data, std::size_t size) {
    if (size == 0) return;
    if (!file.failed() && !room->room_for(size)) file.fail(ENOSPC);
    file.write(data, size);
    room->wrote(size);
  };
  // The body goes straight from the socket to the file in large blocks. Read
  // through the HTTP parser it came in pieces of the connection buffer's
  // small spare room, at a fraction of the disk's speed. The header read may
  // already hold the body's first bytes.
  std::uint64_t remaining = *length;
  const auto held = std::min<std::uint64_t>(buffer.size(), remaining);
  // A flat buffer holds them in one piece.
  store(static_cast<const char*>(buffer.data().data()), static_cast<std::size_t>(held));
  buffer.consume(static_cast<std::size_t>(held));
  remaining -= held;
  stream.expires_never();  // the idle limit below answers; the stream's own timer would close
  BodyBlock block;
  auto deadline = idle_deadline();
  while (remaining > 0) {
    // A body that stops coming ends the upload, with an answer; a slow but
    // steady one never does.
    const auto waited = co_await wait_for_body(stream, deadline);
    if (waited == BodyWait::Idle) {
      file.close();
      options.transfers->drop_upload(token);
      co_return co_await answer(plain(head, http::status::request_timeout, kUploadIdleText));
    }
    if (waited == BodyWait::Broken) {
      file.close();
      options.transfers->drop_upload(token);
      co_return false;
    }
    // Set aside only now that the body's bytes are here.
    if (!block.size()) block = BodyBlock(static_cast<std::size_t>(std::min<std::uint64_t>(kUploadReadBlock, remaining)));
    if (!block.size()) {
      file.close();
      options.transfers->drop_upload(token);
      co_return co_await answer(upload_not_stored(head, AppError::io_failure("przesyłany plik", ENOMEM)), remaining);
    }
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), remaining));
    beast::error_code rec;
    const auto n = read_waiting_body(stream.socket(), block.data(), want, rec);
    if (rec) {
      file.close();
      options.transfers->drop_upload(token);
      co_return false;
    }
    if (n == 0) continue;  // nothing there after all: waited for again, to the same deadline
    store(block.data(), n);
    remaining -= n;
    deadline = idle_deadline();
  }
  block = BodyBlock();
  file.close();
  room.reset();
  // The whole body was read; the file has only what the disk took.
  if (file.failed()) {
    const auto failed = file.failed();
    options.transfers->drop_upload(token);
    co_return co_await answer(upload_not_stored(head, upload_file_failure(failed)));
  }
  // The token lives from the last byte; one the table let go meanwhile is
  // never answered.
  if (!options.transfers->finish_upload(token)) {
    options.transfers->drop_upload(token);
    co_return co_await answer(plain(head, http::status::gone, kUploadGoneText));
  }
  Response res{http::status::ok, head.version()};
  res.set(http::field::content_type, "application/json");
  res.body() = nlohmann::json({{"upload", token}}).dump();
  co_return co_await answer(std::move(res));
}

asio::awaitable<void> WsSession::run(Request request) {
  auto self = shared_from_this();
  ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
  // A longer message fails the connection with "message too big" (1009).
  ws_.read_message_max(max_client_message_bytes);
  // Every message in one frame, written with one system call: split into
  // frames of the write buffer's size (4 KB), a page of answers took one
  // write, and one wake of the client, per frame.
  ws_.auto_fragment(false);
  auto [ec] = co_await ws_.async_accept(request, asio::as_tuple(asio::use_awaitable));
  if (ec) co_return;
  beast::flat_buffer buffer;
  while (true) {
    auto [rec, n] = co_await ws_.async_read(buffer, asio::as_tuple(asio::use_awaitable));
    if (rec) break;
    if (!closing_) {
      if (ws_.got_text()) handle(std::string_view(static_cast<const char*>(buffer.cdata().data()), buffer.size()));
      else close_with(websocket::close_code::unknown_data, "binary frames are not used");
    }
    buffer.consume(buffer.size());
    if (n >= trim_after_message_bytes) {
      // The allocator keeps the blocks a message this large took (its
      // buffer, its parsed copy, the arguments of the one before) in the
      // free lists of each thread's arena, where no later small message
      // reuses them: they go back to the system at once.
      buffer.shrink_to_fit();
      malloc_trim(0);
    }
  }
  close_timer_.cancel();
  listeners_.clear();
}

void WsSession::handle(std::string_view text) {
  auto server = server_.lock();
  if (!server) return;
  auto message = read_client_message(text);
  std::visit(Overloaded{
                 [&](InvokeMessage& m) {
                   Invocation invocation;
                   invocation.command = std::move(m.command);
                   invocation.args = std::move(m.args);
                   std::weak_ptr<WsSession> weak = weak_from_this();
                   Reply reply([weak, id = std::move(m.id)](bool ok, std::string value) {
                     if (auto s = weak.lock()) s->send_result(id, ok, std::move(value));
                   });
                   server->handler(std::move(invocation), std::move(reply));
                 },
                 [&](ListenMessage& m) {
                   if (listeners_.add(m.id, std::move(m.event)) == ListenerTable::Added::Full) {
                     answer(m.id, false,
                            json_string(fmt::format("too many listens on one connection (at most {})",
                                                    max_listens_per_connection)));
                     return;
                   }
                   answer(m.id, true, "null");
                 },
                 [&](UnlistenMessage& m) {
                   listeners_.remove(m.id);
                   answer(m.id, true, "null");
                 },
                 [&](InvalidMessage& m) {
                   if (m.id) answer(*m.id, false, json_string(m.error));
                   else enqueue(Outgoing{error_message(m.error)});
                 },
             },
             message);
}

LoopbackServer::LoopbackServer(asio::io_context& io, ServerOptions options, InvokeHandler handler)
    : impl_(std::make_shared<Impl>(io, std::move(options), std::move(handler))) {}

LoopbackServer::~LoopbackServer() { stop(); }

Result<std::uint16_t> LoopbackServer::start() {
  const auto& ports = impl_->options.ports;
  if (ports.empty()) return fail(AppError::failure(ErrorKind::Io, "no port to listen on"));
  beast::error_code ec;
  for (auto port : ports) {
    ec.clear();
    tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
    // Opened here rather than by Asio, to be close-on-exec from the start.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) ec.assign(errno, boost::system::system_category());
    else if (impl_->acceptor.assign(endpoint.protocol(), fd, ec); ec) ::close(fd);
    if (!ec) impl_->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) impl_->acceptor.bind(endpoint, ec);
    if (!ec) impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (!ec) break;
    beast::error_code ignored;
    impl_->acceptor.close(ignored);
  }
  if (ec) {
    if (ports.size() == 1) {
      return fail(AppError::failure(ErrorKind::Io, fmt::format("127.0.0.1:{}: {}", ports.front(), ec.message())));
    }
    auto [low, high] = std::minmax_element(ports.begin(), ports.end());
    return fail(AppError::failure(
        ErrorKind::Io, fmt::format("żaden port od {} do {} na 127.0.0.1 nie jest wolny (ostatni błąd: {}); zamknij "
                                   "program, który je zajmuje, albo wskaż port w VESTRANO_PORT",
                                   *low, *high, ec.message())));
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

void LoopbackServer::adopt_launch_code(std::string_view code) { impl_->access.adopt_launch_code(code); }

std::string LoopbackServer::issue_launch_url() {
  return fmt::format("{}/?launch={}", impl_->origin(), impl_->access.issue_launch_code());
}

void LoopbackServer::emit(std::string_view event, std::string_view payload_json) {
  const std::string text = event_message(event, payload_json);
  for (auto& s : impl_->live_sockets()) {
    if (s->listens_to(event)) s->send(text);
  }
}

void set_upload_write_error_for_testing(int error_number) { upload_write_error_number = error_number; }

void set_upload_idle_limit_for_testing(std::chrono::milliseconds limit) { upload_idle_limit_ms = limit.count(); }

}  // namespace vestrano::shell
