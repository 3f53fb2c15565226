/*
 * Passes each request to the upstream fake over a fresh connection and then decides what becomes
 * of the answer. Tests arm drops and edits under a key of method, space and path; the handler uses
 * up one matching entry per answer. Both sides meet in Impl, whose mutex guards the armed entries
 * and the drop count but is not held while the upstream works.
 */
#include "fakes/dropping_proxy.hpp"

#include <map>
#include <mutex>
#include <set>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/url/parse.hpp>

namespace vestrano::fakes {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Headers that describe one hop, not the message: the proxy sets its own.
bool hop_by_hop(std::string_view name) {
  static const std::set<std::string, std::less<>> names = {"connection", "content-length", "transfer-encoding",
                                                           "keep-alive", "host"};
  std::string lower(name);
  // Header names are case-insensitive, so they are compared in lower case. The cast to unsigned
  // char is needed because tolower is undefined for negative values.
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return names.contains(lower);
}

}  // namespace

struct DroppingProxy::Impl {
  std::string host;
  std::string port;
  std::mutex mutex;
  std::multiset<std::string> drops;
  std::multimap<std::string, std::function<void(FakeResponse&)>> edits;
  int dropped = 0;
  // Declared last and so destroyed first: its handler uses the members above through a raw
  // pointer.
  std::unique_ptr<LoopbackServer> server;

  // One request passed on over a connection of its own, answered in full.
  FakeResponse forward(const FakeRequest& request) {
    asio::io_context io;
    tcp::resolver resolver(io);
    beast::tcp_stream stream(io);
    stream.connect(resolver.resolve(host, port));
    http::request<http::string_body> out{http::string_to_verb(request.method), request.target, 11};
    if (out.method() == http::verb::unknown) out.method_string(request.method);
    for (const auto& [name, value] : request.headers)
      if (!hop_by_hop(name)) out.set(name, value);
    // The incoming Host named the proxy and was skipped above; the upstream gets its own.
    out.set(http::field::host, host + ":" + port);
    out.body() = request.body;
    out.prepare_payload();
    http::write(stream, out);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // 256 MiB, as Beast's default limit for a response body is far smaller.
    parser.body_limit(std::uint64_t{256} << 20);
    http::read(stream, buffer, parser);
    auto in = parser.release();
    FakeResponse answer;
    answer.status = static_cast<int>(in.result_int());
    // Fields are appended one by one, so a repeated header stays repeated.
    for (const auto& field : in)
      if (!hop_by_hop(field.name_string())) answer.headers.emplace_back(field.name_string(), field.value());
    answer.body = std::move(in.body());
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    return answer;
  }

  // The request is forwarded before the armed entries are looked at, so the upstream has applied
  // it even when its answer is dropped. A drop goes before an edit for the same key, and the edit
  // then waits for the next answer.
  FakeResponse handle(const FakeRequest& request) {
    FakeResponse answer = forward(request);
    std::lock_guard lock(mutex);
    if (auto drop = drops.find(request.method + " " + request.path()); drop != drops.end()) {
      // Erasing by iterator removes one entry; arming the same key twice drops two answers.
      drops.erase(drop);
      ++dropped;
      answer.drop = true;
    } else if (auto edit = edits.find(request.method + " " + request.path()); edit != edits.end()) {
      // Runs with the mutex held, so an edit must not call back into the proxy.
      edit->second(answer);
      edits.erase(edit);
    }
    return answer;
  }
};

DroppingProxy::DroppingProxy(std::string upstream_origin) : impl_(std::make_unique<Impl>()) {
  auto url = boost::urls::parse_uri(upstream_origin);
  if (!url) throw std::runtime_error("DroppingProxy: bad origin " + upstream_origin);
  impl_->host = url->host();
  impl_->port = url->port();
  // Started last, since a request may arrive at once and needs the host and port.
  impl_->server = std::make_unique<LoopbackServer>([impl = impl_.get()](const FakeRequest& r) { return impl->handle(r); });
}

DroppingProxy::~DroppingProxy() = default;

std::string DroppingProxy::origin() const { return impl_->server->origin(); }

void DroppingProxy::drop_next_answer(const std::string& method_path) {
  std::lock_guard lock(impl_->mutex);
  impl_->drops.insert(method_path);
}

void DroppingProxy::edit_next_answer(const std::string& method_path, std::function<void(FakeResponse&)> edit) {
  std::lock_guard lock(impl_->mutex);
  impl_->edits.emplace(method_path, std::move(edit));
}

int DroppingProxy::dropped() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->dropped;
}

}  // namespace vestrano::fakes
