#include "orchestrators/shipping/erli_label.hpp"

#include <boost/url.hpp>
#include <fmt/format.h>

#include "core/error_report.hpp"
#include "net/http_client.hpp"
#include "net/outside_fetch.hpp"

namespace vestrano::shipping {

namespace {

// Only plain https addresses of named hosts (never "localhost"), or the one
// loopback origin of the demo and tests.
http::HopAccess erli_label_rule(const http::FetchHop& hop, const std::optional<std::string>& loopback_origin) {
  if (hop.has_userinfo || hop.host.empty()) return http::HopAccess::Refused;
  if (loopback_origin && hop.origin == *loopback_origin) return http::HopAccess::LoopbackToo;
  if (hop.scheme != "https" || !hop.host_is_name || hop.host == "localhost") return http::HopAccess::Refused;
  return http::HopAccess::PublicOnly;
}

std::string host_of(std::string_view url) {
  auto parsed = boost::urls::parse_absolute_uri(url);
  return parsed ? std::string(parsed->host()) : std::string(url);
}

}  // namespace

Task<std::optional<std::string>> download_erli_label(std::shared_ptr<http::HttpClient> http,
                                                     std::vector<std::string> addresses,
                                                     std::optional<std::string> loopback_origin) {
  for (const auto& address : addresses) {
    http::OutsideFetch fetch{
        .url = address,
        .rule = [loopback_origin](const http::FetchHop& hop) { return erli_label_rule(hop, loopback_origin); },
        .body_limit = kErliLabelLimit,
        .timeout = std::chrono::seconds(20),
        .max_redirects = 5,
    };
    auto fetched = co_await http::fetch_outside(*http, std::move(fetch));
    if (!fetched) {
      using Kind = http::OutsideFetchError::Kind;
      if (fetched.error().kind == Kind::TooManyRedirects) print_error_line("[erli] etykieta: za dużo przekierowań");
      if (fetched.error().kind == Kind::Transport)
        print_error_line(fmt::format("[erli] etykieta: host {} nieosiągalny: {}", host_of(fetched.error().url),
                                     fetched.error().http.message));
      continue;
    }
    const auto& reply = fetched->response;
    const std::string host = host_of(fetched->url);
    if (reply.status >= 200 && reply.status <= 299) {
      auto length = reply.header("Content-Length");
      if (length && std::strtoull(std::string(*length).c_str(), nullptr, 10) > kErliLabelLimit) {
        print_error_line(fmt::format("[erli] etykieta: host {} odpowiedział {}", host, reply.status));
        continue;
      }
      if (reply.body.size() >= 5 && reply.body.starts_with("%PDF-")) co_return std::move(fetched->response.body);
      print_error_line(fmt::format("[erli] etykieta: host {} nie oddał PDF", host));
      continue;
    }
    print_error_line(fmt::format("[erli] etykieta: host {} odpowiedział {}", host, reply.status));
  }
  co_return std::nullopt;
}

}  // namespace vestrano::shipping
