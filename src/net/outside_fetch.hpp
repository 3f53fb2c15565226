#pragma once
// A GET of an address that came from outside the program: a link in a peer's
// answer, a picture address in marketplace data. Such an address may point
// anywhere, so every hop is checked: the caller's rule for the address
// itself, and a connection only to public addresses (never loopback, private
// or link-local ones, however the host name resolves), unless the caller's
// rule lets a hop reach loopback hosts (the local demo and tests). Redirects
// are followed here, one hop at a time, at most `max_redirects`; the body is
// bounded.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/expected.hpp"
#include "net/http_client.hpp"

namespace vestrano::http {

// What a rule sees of one hop's address.
struct FetchHop {
  std::string_view url;
  std::string_view scheme;  // lower case
  std::string_view host;    // as written, without brackets
  bool host_is_name = false;  // not an IP literal
  bool has_userinfo = false;
  std::string origin;       // scheme "://" host [":" port]
};

enum class HopAccess : std::uint8_t {
  Refused,      // the address is not fetched
  PublicOnly,   // connected only to a public address
  LoopbackToo,  // also to a loopback address (the demo's and tests' fakes)
};

struct OutsideFetch {
  std::string url;
  // The rule for every hop, the first included; none: http and https only,
  // no user info, public addresses only.
  std::function<HopAccess(const FetchHop&)> rule;
  std::size_t body_limit = 0;
  std::chrono::milliseconds timeout{20'000};
  int max_redirects = 5;
};

struct OutsideFetchError {
  enum class Kind : std::uint8_t {
    Refused,           // the address (or a redirect's target) breaks the rule
    BadRedirect,       // a redirect without a usable Location
    TooManyRedirects,  // more than max_redirects
    TooLarge,          // the body passes body_limit
    Transport,         // the request failed; `http` says how
  };
  Kind kind = Kind::Transport;
  std::string url;  // the hop that failed
  HttpError http;
};

// The final reply (any status other than 3xx) with its body, and the address
// of the hop that gave it.
struct OutsideReply {
  std::string url;
  HttpResponse response;
};
boost::asio::awaitable<Expected<OutsideReply, OutsideFetchError>> fetch_outside(HttpClient& client, OutsideFetch fetch);

// The default rule: http and https without user info, public addresses only;
// with `loopback`, loopback hosts are reached too.
HopAccess web_address_rule(const FetchHop& hop, bool loopback);

}  // namespace vestrano::http
