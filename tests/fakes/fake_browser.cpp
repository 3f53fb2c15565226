#include "fakes/fake_browser.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/url/parse.hpp>

namespace vestrano::fakes {
namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

namespace {

// Connects to the loopback port of `url` and sends it a GET (throws on a
// network failure, as beast does).
void send_get(beast::tcp_stream& stream, const boost::urls::url_view& url, const char* user_agent) {
  stream.expires_after(std::chrono::seconds(30));
  // port_number() gives 0 when the URL writes no port; no default of 80 or 443 is filled in, so
  // addresses need an explicit port.
  stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), url.port_number()));
  std::string target(url.encoded_path());
  if (target.empty()) target = "/";
  if (url.has_query()) target += "?" + std::string(url.encoded_query());
  beast::http::request<beast::http::empty_body> req{beast::http::verb::get, target, 11};
  req.set(beast::http::field::host, std::string(url.encoded_host_and_port()));
  if (user_agent) req.set(beast::http::field::user_agent, user_agent);
  beast::http::write(stream, req);
}

}  // namespace

std::vector<BrowserHop> browse(const std::string& start, int max_hops) {
  std::vector<BrowserHop> hops;
  std::string url = start;
  // The start address is not a redirect, so max_hops of 8 allows nine requests.
  for (int i = 0; i <= max_hops; ++i) {
    BrowserHop hop{url, 0, {}};
    auto parsed = boost::urls::parse_uri(url);
    // A fake of a TLS site (a platform's sign-in page, which the program
    // takes only as https) listens on a plain loopback port: an https address
    // on 127.0.0.1 is followed over plain HTTP.
    if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https") || parsed->host() != "127.0.0.1") {
      // The address that was not followed is still recorded, with status 0, so the caller sees
      // where the chain left.
      hops.push_back(hop);
      break;
    }
    try {
      asio::io_context io;
      beast::tcp_stream stream(io);
      send_get(stream, *parsed, "fake-browser");
      beast::flat_buffer buffer;
      beast::http::response<beast::http::string_body> res;
      beast::http::read(stream, buffer, res);
      hop.status = static_cast<int>(res.result_int());
      if (auto it = res.find(beast::http::field::location); it != res.end()) hop.location = std::string(it->value());
    } catch (const std::exception&) {
      hops.push_back(hop);
      break;
    }
    hops.push_back(hop);
    if (hop.status < 300 || hop.status > 399 || hop.location.empty()) break;
    // A relative Location is not resolved against the last address: parse_uri wants a scheme, so
    // it becomes a last hop with status 0.
    url = hop.location;
  }
  return hops;
}

std::optional<std::string> fetch(const std::string& url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed || parsed->scheme() != "http" || (parsed->host() != "127.0.0.1" && parsed->host() != "localhost"))
    return std::nullopt;
  try {
    asio::io_context io;
    beast::tcp_stream stream(io);
    send_get(stream, *parsed, nullptr);
    beast::flat_buffer buffer;
    // The parser form is what carries a body limit; a body above 64 MiB makes read() throw and so
    // gives no value.
    beast::http::response_parser<beast::http::string_body> res;
    res.body_limit(64 * 1024 * 1024);
    beast::http::read(stream, buffer, res);
    if (res.get().result_int() != 200) return std::nullopt;
    return std::move(res.get().body());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string send_raw(unsigned short port, const std::string& bytes, int timeout_ms) {
  asio::io_context io;
  beast::tcp_stream stream(io);
  stream.expires_after(std::chrono::milliseconds(timeout_ms));
  std::string received;
  try {
    stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    beast::error_code ec;
    asio::write(stream.socket(), asio::buffer(bytes), ec);
    char buf[4096];
    for (;;) {
      std::size_t n = stream.read_some(asio::buffer(buf), ec);
      // A read may bring bytes together with the error that ends it, so they are appended before
      // ec is looked at.
      received.append(buf, n);
      if (ec) break;
    }
  } catch (const std::exception&) {
  }
  return received;
}

}  // namespace vestrano::fakes
