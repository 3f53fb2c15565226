#include "orchestrators/shipping/erli_label.hpp"

#include <boost/url.hpp>
#include <fmt/format.h>

#include "core/error_report.hpp"
#include "net/http_client.hpp"

namespace vestrano::shipping {

namespace {

std::string origin_of(const boost::urls::url_view& url) {
  std::string origin = fmt::format("{}://{}", std::string(url.scheme()), std::string(url.host()));
  if (url.has_port()) origin += ":" + std::string(url.port());
  return origin;
}

bool allowed(const boost::urls::url_view& url, const std::optional<std::string>& loopback_origin) {
  if (url.has_userinfo() || url.host().empty()) return false;
  if (loopback_origin && origin_of(url) == *loopback_origin) return true;
  if (url.scheme() != "https") return false;
  if (url.host_type() != boost::urls::host_type::name) return false;
  return url.encoded_host() != "localhost";
}

bool printable(std::string_view value) {
  for (char c : value) {
    const auto b = static_cast<unsigned char>(c);
    if (b != '\t' && (b < 32 || b > 126)) return false;
  }
  return true;
}

}  // namespace

Task<std::optional<std::string>> download_erli_label(std::shared_ptr<http::HttpClient> http,
                                                     std::vector<std::string> addresses,
                                                     std::optional<std::string> loopback_origin) {
  for (const auto& address : addresses) {
    auto parsed = boost::urls::parse_absolute_uri(address);
    if (!parsed) continue;
    boost::urls::url current(*parsed);
    for (int redirects = 0;; ++redirects) {
      if (!allowed(current, loopback_origin)) break;
      const std::string host(current.host());
      http::HttpRequest request;
      request.url = std::string(current.buffer());
      request.timeout = std::chrono::seconds(20);
      // The link comes from the peer's answer: the host may resolve to an
      // address inside this computer or its network, which is refused.
      request.public_addresses_only = !(loopback_origin && origin_of(current) == *loopback_origin);
      std::string body;
      bool too_large = false;
      request.body_sink = [&body, &too_large](std::string_view piece) {
        if (body.size() + piece.size() > kErliLabelLimit) {
          too_large = true;
          return false;
        }
        body.append(piece);
        return true;
      };
      auto sent = co_await http->send(std::move(request));
      if (!sent) {
        if (too_large) break;
        print_error_line(fmt::format("[erli] etykieta: host {} nieosiągalny: {}", host, sent.error().message));
        break;
      }
      const auto status = sent->status;
      if (status >= 300 && status <= 399) {
        auto location = sent->header("Location");
        if (!location || !printable(*location)) break;
        boost::urls::url next;
        auto ref = boost::urls::parse_uri_reference(*location);
        if (!ref) break;
        if (auto resolved = boost::urls::resolve(current, *ref, next); !resolved) break;
        if (redirects >= 5) {
          print_error_line("[erli] etykieta: za dużo przekierowań");
          break;
        }
        current = std::move(next);
        continue;
      }
      if (status >= 200 && status <= 299) {
        auto length = sent->header("Content-Length");
        if (length && std::strtoull(std::string(*length).c_str(), nullptr, 10) > kErliLabelLimit) {
          print_error_line(fmt::format("[erli] etykieta: host {} odpowiedział {}", host, status));
          break;
        }
        if (body.size() >= 5 && body.starts_with("%PDF-")) co_return std::move(body);
        print_error_line(fmt::format("[erli] etykieta: host {} nie oddał PDF", host));
        break;
      }
      print_error_line(fmt::format("[erli] etykieta: host {} odpowiedział {}", host, status));
      break;
    }
  }
  co_return std::nullopt;
}

}  // namespace vestrano::shipping
