#pragma once
// The InPost ShipX client of one connected InPost account, and its requests:
// the organization, services, shipments (create, read, list, delete), labels,
// tracking, dispatch orders and the pick-up points of the public points host.
// Every request fetches the account's token from the vendor server, goes
// through the shared send loop under the "inpost_shipx" policy and is sorted
// into a 2xx reply, an error code or an unmapped reply (`ShipxApiError`).
// Lines go to the error output with the tag "[inpost_shipx] ".
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/app_error.hpp"
#include "platforms/common/http_text.hpp"
#include "net/http_client.hpp"
#include "net/http_policy.hpp"

namespace vestrano::server {
struct VendorContext;
}

namespace vestrano::inpost_shipx {

struct ShipxApiError {
  std::uint16_t status = 0;
  http::Headers headers;
  std::string body;
  std::size_t body_dropped = 0;  // bytes of the body past what the client kept
};

// A message error (an error code, or a text of the token road) or an unmapped reply.
struct ShipxError {
  std::variant<std::string, ShipxApiError> value;

  static ShipxError message(std::string text) { return {std::move(text)}; }
  const std::string* text() const { return std::get_if<std::string>(&value); }
  const ShipxApiError* api() const { return std::get_if<ShipxApiError>(&value); }
};
// A message stays as it is; a reply becomes "InPost ShipX: {message}" or the code of its status.
AppError shipx_error_into_anyhow(const ShipxError& error);

template <class T>
using ShipxResult = std::expected<T, ShipxError>;

struct ShipxResponse {
  std::uint16_t status = 0;
  http::Headers headers;
  std::string body;
};

template <class R>
struct ShipxTyped {
  std::uint16_t status = 0;
  http::Headers headers;
  R value;
};

struct ShipxClient {
  std::string api_base;     // the ShipX API address, no trailing "/"
  std::string points_base;  // the public points address
  std::shared_ptr<http::HttpClient> http;
  server::VendorContext* vendor = nullptr;
  std::int64_t account_id = 0;
  http::PolicyClock* clock = nullptr;  // the system clock when null
};

struct ShipxRequest {
  std::string method = "GET";
  std::vector<std::string> path;
  std::optional<platforms::QueryPairs> query;
  std::string accept = "application/json";
  std::optional<std::string> body;  // compact JSON text
  // A removal: sent once, its lost answer settled by the caller asking
  // (http::HttpRequest::side_effects).
  bool side_effects = false;
};

// The address when it is an http(s) URL that takes path segments, else "err_server_generic".
std::expected<std::string, std::string> check_shipx_base_url(std::string_view text);
ShipxClient new_shipx_client(server::VendorContext& vendor, std::shared_ptr<http::HttpClient> http,
                             std::string_view api_base, std::string_view points_base, std::int64_t account_id);
ShipxClient derive_shipx_points_client(const ShipxClient& client);
std::string join_shipx_url(const ShipxClient& client, const std::vector<std::string>& path,
                           const std::optional<platforms::QueryPairs>& query);
std::expected<http::HttpRequest, ShipxError> build_shipx_request(const ShipxClient& client, const ShipxRequest& request,
                                                                 std::string_view token);
ShipxResult<ShipxResponse> classify_shipx_response(std::uint16_t status, http::Headers headers, std::string body,
                                                  std::size_t body_dropped = 0);
// `writes`: the request was a write (HttpRequest::writes); one that may have arrived answers
// "err_server_no_answer", any other "err_server_unavailable".
ShipxError report_shipx_network_error(const std::vector<std::string>& path, const http::HttpError& error,
                                      bool writes = false);
ShipxError report_shipx_failure(std::string_view text);
// The same failure as the program's error, for callers outside the client.
AppError shipx_failure_error(std::string_view text);

// A 401 reports the refused token to the vendor server and drops the cached
// token, so that the account's next request fetches a new one; the request
// itself is not repeated.
boost::asio::awaitable<ShipxResult<ShipxResponse>> send_shipx_request(const ShipxClient& client, ShipxRequest request);

template <class R>
ShipxResult<ShipxTyped<R>> parse_shipx_success_json(const std::vector<std::string>& path, const ShipxResponse& response);

}  // namespace vestrano::inpost_shipx
