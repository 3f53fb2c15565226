#include "fakes/loopback_server.hpp"

#include <pthread.h>
#include <time.h>

#include <thread>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace vestrano::fakes {
namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

namespace {
bool iequal(std::string_view a, std::string_view b) {
  // The sizes must match first, because this form of std::equal reads as many characters from b as
  // a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // std::tolower is undefined for negative values, which a plain char can hold for bytes
           // above 127.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}
}  // namespace

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Each input byte is decoded at most once: "a%20b+c" gives "a b c", and "%2541" gives "%41", not
// "A". A malformed or cut-off escape such as "%zz" or a final "%4" is kept as written.
std::string form_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size()) {
      auto hex = [](char h) -> int {
        if (h >= '0' && h <= '9') return h - '0';
        if (h >= 'a' && h <= 'f') return h - 'a' + 10;
        if (h >= 'A' && h <= 'F') return h - 'A' + 10;
        return -1;
      };
      int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
      if (hi < 0 || lo < 0) {
        out.push_back(c);
        continue;
      }
      // For "%C3", hi is 12 and lo is 3, giving byte 195. The two digits are then skipped, and the
      // loop's own increment passes the percent sign.
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Names match without regard to case, and the first of several equal headers wins.
std::string FakeRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (iequal(k, name)) return v;
  return {};
}

// Without a query, find returns npos and substr yields the whole target. The path is not
// percent-decoded.
std::string FakeRequest::path() const { return target.substr(0, target.find('?')); }

std::string FakeRequest::query_param(std::string_view name) const {
  auto q = target.find('?');
  if (q == std::string::npos) return {};
  std::string_view query = std::string_view(target).substr(q + 1);
  while (!query.empty()) {
    auto amp = query.find('&');
    auto pair = query.substr(0, amp);
    auto eq = pair.find('=');
    // Splitting comes before decoding, so an escaped "%26" or "%3D" stays part of its value:
    // "q=x%26y" gives "x&y". The first match wins, and a key without "=" counts as empty.
    if (form_decode(pair.substr(0, eq)) == name) return eq == std::string_view::npos ? "" : form_decode(pair.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return {};
}

// Values keep their order in the query: "tag=a&tag=&tag" gives "a" and two empty strings. An
// absent key gives an empty vector, which query_param cannot tell from an empty value.
std::vector<std::string> FakeRequest::query_params(std::string_view name) const {
  std::vector<std::string> values;
  auto q = target.find('?');
  if (q == std::string::npos) return values;
  std::string_view query = std::string_view(target).substr(q + 1);
  while (!query.empty()) {
    auto amp = query.find('&');
    auto pair = query.substr(0, amp);
    auto eq = pair.find('=');
    if (form_decode(pair.substr(0, eq)) == name)
      values.push_back(eq == std::string_view::npos ? "" : form_decode(pair.substr(eq + 1)));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return values;
}

FakeResponse FakeResponse::json(int status, std::string body) {
  FakeResponse r;
  r.status = status;
  r.headers.emplace_back("Content-Type", "application/json");
  r.body = std::move(body);
  return r;
}

FakeResponse FakeResponse::redirect(std::string location) {
  FakeResponse r;
  r.status = 302;
  r.headers.emplace_back("Location", std::move(location));
  return r;
}

// get_future may be called only once per promise, so the shared future is made here and arrived()
// hands out copies. The promise must stay declared before arrived_, since members are initialised
// in that order.
ReplyHold::ReplyHold() : arrived_(arrived_promise_.get_future().share()) {}

void ReplyHold::mark_arrived() {
  // Setting a promise twice throws, and one hold may serve several replies; only the first arrival
  // counts.
  std::call_once(arrived_once_, [this] { arrived_promise_.set_value(); });
}

struct LoopbackServer::Impl {
  Handler handler;
  // The acceptor uses io, so io has to be declared before it and is destroyed after it.
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  std::thread thread;

  asio::awaitable<void> serve(tcp::socket socket) {
    beast::tcp_stream stream(std::move(socket));
    // The buffer outlives a single request because a read may already take in bytes of the next
    // one on the same connection.
    beast::flat_buffer buffer;
    // Read and write errors arrive as exceptions, including the end of stream when a client closes
    // a kept-alive connection, and end only this connection.
    try {
      for (;;) {
        // Uploads (backup archives) are larger than the parser's default
        // limit of one megabyte.
        beast::http::request_parser<beast::http::string_body> parser;
        // 256 shifted left by 20 is 268,435,456 bytes, or 256 MiB.
        parser.body_limit(std::uint64_t{256} << 20);
        co_await beast::http::async_read(stream, buffer, parser, asio::use_awaitable);
        auto req = parser.release();
        FakeRequest fr;
        fr.method = std::string(req.method_string());
        fr.target = std::string(req.target());
        for (const auto& field : req) fr.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        fr.body = req.body();
        FakeResponse response;
        try {
          response = handler(fr);
        } catch (const std::exception& e) {
          response = FakeResponse::json(500, std::string("{\"message\":\"fake failure: ") + e.what() + "\"}");
        }
        // A hold of the request itself is followed by its handling, which
        // may hold the reply in turn.
        for (;;) {
          if (response.from_request) {
            auto make = std::move(response.from_request);
            try {
              // The result replaces the whole response, so a status, hold or delay set beside
              // from_request is lost unless make sets it again.
              response = make(fr);
            } catch (const std::exception& e) {
              response = FakeResponse::json(500, std::string("{\"message\":\"fake failure: ") + e.what() + "\"}");
            }
          }
          if (response.hold) {
            response.hold->mark_arrived();
            asio::steady_timer poll(stream.get_executor());
            // The flag is set from another thread. Polling it with a timer suspends only this
            // coroutine, so other connections are still served during the hold.
            while (!response.hold->released()) {
              poll.expires_after(std::chrono::milliseconds(2));
              co_await poll.async_wait(asio::use_awaitable);
            }
          }
          if (!response.then) break;
          auto then = std::move(response.then);
          try {
            // The new response goes round the loop again, so its own from_request, hold and then
            // are honoured.
            response = then();
          } catch (const std::exception& e) {
            response = FakeResponse::json(500, std::string("{\"message\":\"fake failure: ") + e.what() + "\"}");
          }
        }
        // Only the final response's delay counts; one set on a response that was replaced above is
        // never waited for.
        if (response.delay.count() > 0) {
          asio::steady_timer timer(stream.get_executor(), response.delay);
          co_await timer.async_wait(asio::use_awaitable);
        }
        // A drop takes effect after any hold and delay, and the client gets no bytes of an answer.
        if (response.drop) break;
        beast::http::response<beast::http::string_body> res{static_cast<beast::http::status>(response.status),
                                                            req.version()};
        // set replaces an earlier field of the same name, so the last of repeated headers is the
        // one sent.
        for (const auto& [k, v] : response.headers) res.set(k, v);
        res.body() = std::move(response.body);
        res.keep_alive(req.keep_alive());
        if (response.chunked)
          res.chunked(true);
        else
          res.prepare_payload();
        co_await beast::http::async_write(stream, res, asio::use_awaitable);
        if (!req.keep_alive()) break;
      }
    } catch (const std::exception&) {
    }
    beast::error_code ec;
    stream.socket().shutdown(tcp::socket::shutdown_both, ec);
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      // as_tuple delivers an error as a value, so a closed acceptor ends the loop without an
      // exception.
      auto [ec, socket] = co_await acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
      if (ec) co_return;
      asio::co_spawn(io, serve(std::move(socket)), asio::detached);
    }
  }
};

// Port 0 lets the system choose a free port. A failed bind, as when the port is taken, throws out
// of the constructor before the thread starts. Once it returns, the socket is listening and
// clients can connect at once.
LoopbackServer::LoopbackServer(Handler handler, std::uint16_t port) : impl_(std::make_unique<Impl>()) {
  impl_->handler = std::move(handler);
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
  impl_->acceptor.open(endpoint.protocol());
  // This must come before bind to have effect; it lets a restarted server take its port again
  // while old connections linger.
  impl_->acceptor.set_option(asio::socket_base::reuse_address(true));
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  // The accept loop is queued before the thread starts, because run returns at once when it has no
  // work.
  asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
  impl_->thread = std::thread([this] {
    pthread_setname_np(pthread_self(), "fake-server");  // told apart in profiles
    impl_->io.run();
  });
}

LoopbackServer::~LoopbackServer() {
  // Posting makes the close happen on the server's thread, where the acceptor is in use. Stopping
  // io then ends run without waiting for open connections or held replies.
  asio::post(impl_->io, [this] {
    beast::error_code ec;
    impl_->acceptor.close(ec);
    impl_->io.stop();
  });
  // The thread works on impl_, so it must finish before impl_ is destroyed.
  impl_->thread.join();
}

// Asks the bound socket, so it gives the real port even when 0 was requested.
std::uint16_t LoopbackServer::port() const { return impl_->acceptor.local_endpoint().port(); }

std::string LoopbackServer::origin() const { return "http://127.0.0.1:" + std::to_string(port()); }

// The thread must not have been joined, as its native handle has to be valid.
std::chrono::nanoseconds thread_cpu_time(std::thread& thread) {
  clockid_t clock;
  timespec now{};
  if (pthread_getcpuclockid(thread.native_handle(), &clock) != 0 || clock_gettime(clock, &now) != 0)
    return std::chrono::nanoseconds(0);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

std::chrono::nanoseconds LoopbackServer::cpu_time() const { return thread_cpu_time(impl_->thread); }

}  // namespace vestrano::fakes
