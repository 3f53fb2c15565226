/*
 * Fetches an address that comes from outside, following redirects itself so that the access rule
 * judges every hop before a request is made for it. Each hop collects its body through a bounded
 * sink, and the loop ends with a reply, a refusal or a transport error naming the URL it happened
 * at.
 */
#include "net/outside_fetch.hpp"

#include <cstdlib>
#include <memory>

#include <boost/url.hpp>

namespace vestrano::http {

namespace {

// Tab and ASCII 32 to 126 only, so a Location with raw UTF-8 bytes ends as BadRedirect.
bool printable(std::string_view value) {
  for (char c : value) {
    const auto b = static_cast<unsigned char>(c);
    if (b != '\t' && (b < 32 || b > 126)) return false;
  }
  return true;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

HopAccess web_address_rule(const FetchHop& hop, bool loopback) {
  if (hop.has_userinfo || hop.host.empty()) return HopAccess::Refused;
  if (hop.scheme != "http" && hop.scheme != "https") return HopAccess::Refused;
  return loopback ? HopAccess::LoopbackToo : HopAccess::PublicOnly;
}

boost::asio::awaitable<Expected<OutsideReply, OutsideFetchError>> fetch_outside(HttpClient& client, OutsideFetch fetch) {
  auto refused = [](std::string url, OutsideFetchError::Kind kind) {
    return std::unexpected(OutsideFetchError{kind, std::move(url), {}});
  };
  // Needs a scheme and allows no fragment, so a relative address is refused before anything is
  // sent.
  auto parsed = boost::urls::parse_absolute_uri(fetch.url);
  if (!parsed) co_return refused(fetch.url, OutsideFetchError::Kind::Refused);
  boost::urls::url current(*parsed);
  for (int redirects = 0;; ++redirects) {
    const std::string url(current.buffer());
    const std::string scheme = lower(current.scheme());
    const std::string host(current.host_address());
    FetchHop hop{url, scheme, host, current.host_type() == boost::urls::host_type::name, current.has_userinfo(),
                 scheme + "://" + std::string(current.host())};
    if (current.has_port()) hop.origin += ":" + std::string(current.port());
    // A caller's rule replaces the default one entirely, including its checks of scheme and
    // userinfo.
    const HopAccess access = fetch.rule ? fetch.rule(hop) : web_address_rule(hop, false);
    if (access == HopAccess::Refused) co_return refused(url, OutsideFetchError::Kind::Refused);

    HttpRequest request;
    request.url = url;
    request.timeout = fetch.timeout;
    request.public_addresses_only = true;
    request.loopback_addresses_allowed = access == HopAccess::LoopbackToo;
    // Shared because the sink moves away with the request while this coroutine still reads both
    // values. They are new for each hop, so a redirect's body never mixes with the final one.
    auto body = std::make_shared<std::string>();
    auto too_large = std::make_shared<bool>(false);
    request.body_sink = [body, too_large, limit = fetch.body_limit](std::string_view piece) {
      // A body of exactly the limit passes; the piece that would exceed it is dropped whole.
      if (body->size() + piece.size() > limit) {
        *too_large = true;
        return false;
      }
      body->append(piece);
      return true;
    };
    auto sent = co_await client.send(std::move(request));
    // Tested before the send result, since the sink's abort would otherwise be reported as a
    // transport failure.
    if (*too_large) co_return refused(url, OutsideFetchError::Kind::TooLarge);
    if (!sent) co_return std::unexpected(OutsideFetchError{OutsideFetchError::Kind::Transport, url, sent.error()});
    if (sent->status >= 300 && sent->status <= 399) {
      auto location = sent->header("Location");
      if (!location || !printable(*location)) co_return refused(url, OutsideFetchError::Kind::BadRedirect);
      auto reference = boost::urls::parse_uri_reference(*location);
      if (!reference) co_return refused(url, OutsideFetchError::Kind::BadRedirect);
      boost::urls::url next;
      if (auto resolved = boost::urls::resolve(current, *reference, next); !resolved)
        co_return refused(url, OutsideFetchError::Kind::BadRedirect);
      // With max_redirects 3, three redirects are followed and a fourth is an error, so at most
      // four requests go out.
      if (redirects >= fetch.max_redirects) co_return refused(url, OutsideFetchError::Kind::TooManyRedirects);
      current = std::move(next);
      continue;
    }
    OutsideReply reply{url, std::move(*sent)};
    // The body went to the sink, so it is put back into the response here. Statuses of 400 and
    // above also return this way, as replies.
    reply.response.body = std::move(*body);
    co_return reply;
  }
}

}  // namespace vestrano::http
