#pragma once
// The InPost Merchant API client of one operation: the base URL (the host
// setting with the path "/inpsa"), the account's prepared Authorization value
// and an HTTP client. Requests go through the shared send loop under the
// "inpost_merchant" policy, scoped by the Authorization value; a refused token
// is neither refreshed nor reported.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/app_error.hpp"
#include "platforms/common/http_text.hpp"
#include "net/http_client.hpp"
#include "net/http_policy.hpp"

namespace vestrano::inpost_merchant {

struct InpostMerchantApiClient {
  std::string base_url;       // scheme, host and the path "/inpsa"
  std::string authorization;  // "Bearer " and the token
  std::shared_ptr<http::HttpClient> http;
  http::PolicyClock* clock = nullptr;  // the system clock when null
};

struct InpostMerchantClientError {
  enum class Kind : std::uint8_t {
    InvalidUrl, InvalidHeader, Network, Timeout, Server, Authentication, Permission, Operation, InvalidJson,
    // A list whose pages bring back only rows read before (PageWalk); `text`
    // names the list and the page.
    RepeatedPage,
  };
  Kind kind = Kind::Network;
  std::string text;  // the URL text, the HTTP client's or the JSON reader's message
  std::uint16_t status = 0;  // kinds Server to Operation
  http::Headers headers;
  std::string body;
  std::size_t body_dropped = 0;  // the body's bytes past what the client kept (HttpResponse::body_dropped)
  // Kinds Network and Timeout: a write (HttpRequest::writes) that may have
  // reached InPost while its answer did not come.
  bool unanswered_write = false;

  // "InPost Merchant server error: 503 Service Unavailable" and the like.
  std::string display() const;
};

template <class T>
using MerchantResult = std::expected<T, InpostMerchantClientError>;

struct InpostMerchantReply {
  std::uint16_t status = 0;
  http::Headers headers;
  std::string body;
};

struct InpostMerchantRequest {
  std::optional<std::pair<std::string, std::string>> body;  // bytes, content type
  std::string method = "GET";
  const InpostMerchantApiClient* client = nullptr;
  std::vector<std::string> path;
  std::optional<platforms::QueryPairs> query;
  std::optional<std::string> language;
  std::string accept = "application/json";
};

inline constexpr std::string_view kInpostMerchantApiPath = "/inpsa";

MerchantResult<InpostMerchantApiClient> new_inpost_merchant_client(std::shared_ptr<http::HttpClient> http,
                                                                   std::string_view base_url, std::string_view token);
// The client's base URL with each segment appended as one path segment.
std::string build_inpost_merchant_url(const InpostMerchantApiClient& client, const std::vector<std::string>& segments);

boost::asio::awaitable<MerchantResult<InpostMerchantReply>> send_inpost_merchant_request_with_policy(
    InpostMerchantRequest request);

// A 2xx body read as exactly one JSON value of T, or `InvalidJson`.
template <class T>
MerchantResult<T> read_inpost_merchant_json(const InpostMerchantReply& reply);
template <class T>
boost::asio::awaitable<MerchantResult<T>> request_inpost_merchant_json(InpostMerchantRequest request);

// "err_integration_token" for a refused token, otherwise "InPost Merchant: " and the display text.
AppError inpost_merchant_error_message(const InpostMerchantClientError& error);
// The same, but a 403 or other refused reply shows the API's own error texts when it gives them.
AppError inpost_merchant_error_with_details(const InpostMerchantClientError& error);

}  // namespace vestrano::inpost_merchant
