#pragma once
// The Erli shop API client of one connected account. Every request obtains the
// account's static key from the vendor server, is confined to the API's base
// path, goes through the shared send loop under the "erli" policy and ends in
// a reply, an error code or an unmapped HTTP reply (`ErliApiError`). A 401
// reports the refused key to the vendor server. Lines go to the error output
// with the tag "[erli] ".
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "core/app_error.hpp"
#include "platforms/common/http_text.hpp"
#include "net/http_client.hpp"
#include "net/http_policy.hpp"

namespace vestrano::server {
struct VendorContext;
}

namespace vestrano::erli {

// A reply whose status the client does not turn into an error code.
struct ErliApiError {
  std::uint16_t status = 0;
  http::Headers headers;
  std::string body;
  std::size_t body_dropped = 0;  // bytes of the body past what the client kept
};

// The failure of a client call: an error code text, or an unmapped reply.
struct ErliError {
  std::variant<std::string, ErliApiError> value;

  static ErliError message(std::string code) { return {std::move(code)}; }
  const std::string* code() const { return std::get_if<std::string>(&value); }
  const ErliApiError* api() const { return std::get_if<ErliApiError>(&value); }
  // The code itself, or "ERLI HTTP 404 Not Found".
  std::string display() const;
  // The front end's text: the code, or the reply mapped by map_erli_api_error.
  AppError to_app_error() const;
};

template <class T>
using ErliResult = std::expected<T, ErliError>;

struct ErliResponse {
  std::uint16_t status = 0;
  http::Headers headers;
  std::string body;
};

template <class T>
struct ErliDecoded {
  T value;
  std::uint16_t status = 0;
  http::Headers headers;
};

struct ErliClient {
  std::string base_url;  // the API's https URL with the path "/svc/shop-api/"
  std::shared_ptr<http::HttpClient> http;
  server::VendorContext* vendor = nullptr;  // the key road and its report
  std::int64_t account_id = 0;
  http::PolicyClock* clock = nullptr;  // the system clock when null
};

enum class ErliMarket { Pl, De };

struct ErliRequest {
  std::string method;
  std::string path;  // relative to the base URL, or an absolute URL inside the API
  platforms::QueryPairs query;
  std::optional<std::string> body;  // compact JSON text
  std::optional<ErliMarket> market;
  // A DELETE that ends something at Erli (a parcel's cancel): sent once, as
  // a POST is (http::HttpRequest::side_effects), so that a lost answer is
  // settled by reading, never by the send loop sending it again.
  bool side_effects = false;
};

inline constexpr std::string_view kErliApiPath = "/svc/shop-api";

// `api_origin` is the Erli API host setting; the client appends the fixed path.
ErliClient new_erli_client(server::VendorContext& vendor, std::shared_ptr<http::HttpClient> http,
                           std::string_view api_origin, std::int64_t account_id);

// The text as one percent-encoded path segment ("a/b c" -> "a%2Fb%20c").
std::string join_erli_url_segments(std::string_view text);
// The URL guard: the full URL of `path`, or "err_server_generic".
std::expected<std::string, std::string> resolve_erli_url(const ErliClient& client, std::string_view path);
std::expected<http::HttpRequest, std::string> build_erli_request(const ErliClient& client, const ErliRequest& request,
                                                                 std::string_view key);

boost::asio::awaitable<ErliResult<ErliResponse>> send_erli_request(const ErliClient& client, ErliRequest request);

// The reply body read as T (the whole body, one JSON value), or
// "err_server_generic" after the line "[erli] {path}: niepoprawny JSON ...".
// Instantiated for the orders, parcels and generic JSON replies.
template <class T>
ErliResult<ErliDecoded<T>> decode_erli_reply(std::string_view path, const ErliResponse& response);

template <class T>
boost::asio::awaitable<ErliResult<ErliDecoded<T>>> request_erli_json(const ErliClient& client, ErliRequest request);

}  // namespace vestrano::erli
