#include "platforms/inpost_shipx/api/client.hpp"

#include <boost/url/parse.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "core/error_line.hpp"
#include "core/error_report.hpp"
#include "core/json/json.hpp"
#include "platforms/common/platform_errors.hpp"
#include "platforms/inpost_shipx/records.hpp"
#include "server/integrations/tokens.hpp"
#include "server/vendor_client.hpp"

namespace vestrano::inpost_shipx {
namespace asio = boost::asio;

namespace {

std::string op_of(const std::vector<std::string>& path) { return fmt::format("{}", fmt::join(path, "/")); }

ShipxError generic() { return ShipxError::message(std::string(err::server_generic)); }

}  // namespace

AppError shipx_error_into_anyhow(const ShipxError& error) {
  if (const auto* text = error.text()) return AppError::message(*text);
  const auto& api = *error.api();
  return AppError::message(platforms::map_shipx_api_error(api.status, api.body, api.body_dropped));
}

std::expected<std::string, std::string> check_shipx_base_url(std::string_view text) {
  auto parsed = boost::urls::parse_absolute_uri(text);
  if (!parsed) {
    report_error_line("inpost_shipx", fmt::format("niepoprawny bazowy URL: {}", parsed.error().message()));
    return std::unexpected(std::string(err::server_generic));
  }
  const auto scheme = parsed->scheme();
  if ((scheme != "http" && scheme != "https") || !text.substr(scheme.size() + 1).starts_with("/")) {
    report_error_line("inpost_shipx", fmt::format("bazowy URL nie jest adresem HTTP: {}", text));
    return std::unexpected(std::string(err::server_generic));
  }
  std::string base(text);
  while (base.ends_with('/')) base.pop_back();  // a base with the path "/" continues without it
  return base;
}

ShipxClient new_shipx_client(server::VendorContext& vendor, std::shared_ptr<http::HttpClient> http,
                             std::string_view api_base, std::string_view points_base, std::int64_t account_id) {
  auto api = check_shipx_base_url(api_base);
  auto points = check_shipx_base_url(points_base);
  if (!api || !points) {
    report_error_line("inpost_shipx", "stałe adresy API ShipX muszą być poprawnymi URL-ami");
    std::abort();
  }
  return ShipxClient{std::move(*api), std::move(*points), std::move(http), &vendor, account_id, nullptr};
}

ShipxClient derive_shipx_points_client(const ShipxClient& client) {
  ShipxClient points = client;
  points.api_base = client.points_base;
  return points;
}

std::string join_shipx_url(const ShipxClient& client, const std::vector<std::string>& path,
                           const std::optional<platforms::QueryPairs>& query) {
  std::string url = client.api_base;
  for (const auto& segment : path) {
    if (platforms::is_dot_segment(segment)) continue;
    url += '/';
    url += platforms::encode_path_segment(segment);
  }
  if (query && !query->empty()) url += "?" + platforms::form_query(*query);
  return url;
}

std::expected<http::HttpRequest, ShipxError> build_shipx_request(const ShipxClient& client, const ShipxRequest& request,
                                                                 std::string_view token) {
  const std::string op = op_of(request.path);
  // The error texts never hold the values: a token must not reach a log.
  std::string authorization = fmt::format("Bearer {}", token);
  if (!platforms::is_valid_header_value(authorization)) {
    // The header's name and the reason are the program's own words: kept as written.
    report_error_line_of("inpost_shipx",
                         {LinePiece::outside(op), ": niepoprawny Authorization: ", platforms::kInvalidHeaderValue});
    return std::unexpected(generic());
  }
  if (!platforms::is_valid_header_value(request.accept)) {
    report_error_line("inpost_shipx",
                      fmt::format("{}: niepoprawny {}: {}", op, "Accept", platforms::kInvalidHeaderValue));
    return std::unexpected(generic());
  }
  http::HttpRequest out;
  out.method = request.method;
  out.url = join_shipx_url(client, request.path, request.query);
  out.set_header("Authorization", std::move(authorization));
  out.set_header("Accept", request.accept);
  if (request.body) out.set_json_body(*request.body);
  out.side_effects = request.side_effects;
  return out;
}

ShipxResult<ShipxResponse> classify_shipx_response(std::uint16_t status, http::Headers headers, std::string body,
                                                  std::size_t body_dropped) {
  if (status >= 200 && status <= 299) return ShipxResponse{status, std::move(headers), std::move(body)};
  if (status >= 500 && status <= 599) return std::unexpected(ShipxError::message(std::string(err::server_unavailable)));
  if (status == 401) return std::unexpected(ShipxError::message(std::string(err::integration_token)));
  if (status == 403) {
    auto parsed = json::parse_value_text(body);
    if (parsed.is_object()) {
      auto it = parsed.find("error");
      if (it != parsed.end() && it->is_string() && it->get<std::string>() == "token_invalid")
        return std::unexpected(ShipxError::message(std::string(err::shipx_permission)));
    }
  }
  return std::unexpected(ShipxError{ShipxApiError{status, std::move(headers), std::move(body), body_dropped}});
}

ShipxError report_shipx_network_error(const std::vector<std::string>& path, const http::HttpError& error,
                                      bool writes) {
  report_error_line("inpost_shipx",
                    fmt::format("{}: {}: {}", op_of(path), error.is_timeout() ? "timeout" : "sieć", error.message));
  if (http::unanswered_write(writes, error)) return ShipxError::message(std::string(err::server_no_answer));
  return ShipxError::message(std::string(err::server_unavailable));
}

ShipxError report_shipx_failure(std::string_view text) {
  report_error_line("inpost_shipx", text);
  return generic();
}

AppError shipx_failure_error(std::string_view text) { return shipx_error_into_anyhow(report_shipx_failure(text)); }

asio::awaitable<ShipxResult<ShipxResponse>> send_shipx_request(const ShipxClient& client, ShipxRequest request) {
  auto token = co_await server::get_integration_access_token(*client.vendor, client.account_id);
  if (!token) co_return std::unexpected(ShipxError::message(token.error().text()));
  auto built = build_shipx_request(client, request, *token);
  if (!built) co_return std::unexpected(std::move(built.error()));
  const bool write = built->writes();
  http::BuiltRequest to_send = std::move(*built);
  auto outcome = co_await http::send_with_http_policy(*client.http, std::move(to_send), http::policies::inpost_shipx,
                                                      client.account_id, client.clock);
  if (!outcome) co_return std::unexpected(report_shipx_network_error(request.path, outcome.error(), write));
  if (outcome->status == 401) {
    std::string text = fmt::format("ShipX odrzucił token przy {} {}", request.method, op_of(request.path));
    co_await server::report_integration_token_invalid(*client.vendor, client.account_id, std::move(text));
    // A refused token stays cached otherwise, and the account stays broken
    // until it is reconnected: forget it, so that the next request fetches a new one.
    co_await server::drop_integration_access_token(*client.vendor, client.account_id);
  }
  co_return classify_shipx_response(outcome->status, std::move(outcome->headers), std::move(outcome->body),
                                   outcome->body_dropped);
}

template <class R>
ShipxResult<ShipxTyped<R>> parse_shipx_success_json(const std::vector<std::string>& path, const ShipxResponse& response) {
  auto value = json::read<R>(std::string_view(response.body));
  if (!value) {
    report_error_line("inpost_shipx", fmt::format("{}: niepoprawny JSON sukcesu HTTP {}: {}", op_of(path),
                                                  platforms::status_line(response.status), value.error().message));
    return std::unexpected(generic());
  }
  return ShipxTyped<R>{response.status, response.headers, std::move(*value)};
}

#define VESTRANO_SHIPX_REPLY(R) \
  template ShipxResult<ShipxTyped<R>> parse_shipx_success_json<R>(const std::vector<std::string>&, const ShipxResponse&);
VESTRANO_SHIPX_REPLY(InpostShipxV1ListOrganizationsResponse)
VESTRANO_SHIPX_REPLY(InpostShipxV1GetShipmentResponse)
VESTRANO_SHIPX_REPLY(InpostShipxV1ListShipmentsResponse)
VESTRANO_SHIPX_REPLY(InpostShipxV1CreateShipmentResponse)
VESTRANO_SHIPX_REPLY(InpostShipxV1TrackingResponse)
VESTRANO_SHIPX_REPLY(InpostShipxV1ListServicesResponse)
VESTRANO_SHIPX_REPLY(InpostShipxV1ListPointsResponse)
VESTRANO_SHIPX_REPLY(InpostShipxV1DispatchOrderResponse)
#undef VESTRANO_SHIPX_REPLY

}  // namespace vestrano::inpost_shipx
