#pragma once
// The Allegro client of one connected account: the description of one call,
// the request builder, the path builder (the only way an id enters a path),
// and the send with the account's marketplace token, which refreshes a
// rejected token once and turns failures into the program's failure texts.
//
// Allegro log lines go to the standard error stream, one line each, beginning
// with "[allegro] ".
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/app_error.hpp"
#include "core/async.hpp"
#include "net/http_client.hpp"
#include "net/http_policy.hpp"

namespace vestrano::server {
struct VendorContext;
}

namespace vestrano::platforms {

inline constexpr std::string_view kAllegroPublicMediaType = "application/vnd.allegro.public.v1+json";
inline constexpr std::string_view kAllegroBetaMediaType = "application/vnd.allegro.beta.v1+json";
inline constexpr std::string_view kAllegroOctetStream = "application/octet-stream";

// The policy every Allegro request is sent under.
inline const http::HttpPolicy& allegro_http_policy() { return http::policies::allegro; }

// The client of one marketplace account; built afresh for each command or
// synchronisation run and shared by reference by the tasks of that run.
struct AllegroApiClient {
  std::shared_ptr<http::HttpClient> http;
  server::VendorContext* vendor = nullptr;  // the token road
  std::int64_t account_id = 0;
  std::string api_base_url;     // no trailing "/"
  std::string upload_base_url;  // no trailing "/"
  std::string user_agent;
  // Serialises the refresh of a rejected token among the tasks of this client.
  std::shared_ptr<AsyncMutex> token_refresh_lock;
  http::PolicyClock* clock = nullptr;  // the system clock when null
};

AllegroApiClient new_allegro_api_client(std::shared_ptr<http::HttpClient> http, server::VendorContext& vendor,
                                        std::int64_t account_id, std::string api_base_url,
                                        std::string upload_base_url, std::string_view documentation_url);
// The client with the process-wide platform HTTP client and the addresses of
// the settings (production unless the environment overrides them).
Result<AllegroApiClient> new_default_allegro_api_client(server::VendorContext& vendor, std::int64_t account_id);

// "vestrano/1.2.x (+<documentation URL>)".
std::string allegro_user_agent(std::string_view documentation_url);

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

struct AllegroNoBody {};
// Sent with the request's media type as Content-Type.
struct AllegroJsonBody {
  nlohmann::json value;
};
struct AllegroJsonAsBody {
  nlohmann::json value;
  std::string content_type;
};
struct AllegroBytesBody {
  std::string bytes;
  std::string content_type;
};
using AllegroRequestBody = std::variant<AllegroNoBody, AllegroJsonBody, AllegroJsonAsBody, AllegroBytesBody>;

struct AllegroRequest {
  std::string method = "GET";
  // An absolute URL ("https://" or "http://", case-sensitive) or a path under the API base.
  std::string path;
  std::string media_type{kAllegroPublicMediaType};  // Accept, and Content-Type of a Json body
  std::optional<QueryPairs> query;
  AllegroRequestBody body;
  std::optional<http::Headers> extra_headers;
};

// A reply outside 200..399, kept for the caller.
struct AllegroHttpError {
  std::uint16_t status = 0;
  http::Headers headers;
  nlohmann::json body;  // parse_allegro_error_body of the reply
  std::size_t body_dropped = 0;  // bytes of the body past what the client kept
  // The body as it came when it is past the read limit (`body` is then its
  // text): its head is read for the messages.
  std::string head;
};

// The failure of every Allegro operation: an application failure whose text
// travels to the command unchanged, or a reply the caller may want to tell apart.
struct AllegroApiError {
  std::variant<AppError, AllegroHttpError> value;

  AllegroApiError(AppError e) : value(std::move(e)) {}  // NOLINT(google-explicit-constructor)
  AllegroApiError(AllegroHttpError e) : value(std::move(e)) {}  // NOLINT(google-explicit-constructor)

  const AppError* app() const { return std::get_if<AppError>(&value); }
  const AllegroHttpError* http() const { return std::get_if<AllegroHttpError>(&value); }
  bool is_http_status(std::uint16_t status) const { return http() && http()->status == status; }
  // The App text, or "Allegro HTTP 404 Not Found".
  std::string text() const;
};

template <class T>
using AllegroResult = std::expected<T, AllegroApiError>;

// The failure a command reports: an App failure unchanged, an Http one mapped
// from its status and error body.
AppError allegro_error_into_failure(const AllegroApiError& error);

// The ids of a path, each percent-encoded as one segment, joined by "/" (no
// leading "/"). An empty, "." or ".." segment would name another resource, so
// it is refused with "err_server_generic" before anything is sent.
Result<std::string> build_allegro_path_from_segments(std::initializer_list<std::string_view> segments);
// `prefix` followed by the encoded segments, or the builder's failure.
Result<std::string> allegro_path(std::string_view prefix, std::initializer_list<std::string_view> segments,
                                 std::string_view suffix = {});

// The URL of a path: absolute as given, else under the API base.
std::string allegro_request_url(const AllegroApiClient& client, std::string_view path);

// The HTTP request of one send, or the failure of building it (a bad URL or
// header value), which the send reports as a transport failure.
http::BuiltRequest build_allegro_request(const AllegroApiClient& client, const AllegroRequest& request,
                                         std::string_view access_token);

// Sends with the account's token under the Allegro policy. 401 refreshes the
// token once and repeats the request; 403 gives "err_request_rejected", 5xx
// "err_server_unavailable", a transport failure "err_server_unavailable"; any
// other status comes back as the response.
boost::asio::awaitable<Result<http::HttpResponse>> send_allegro_request_with_token_refresh(
    const AllegroApiClient& client, AllegroRequest request);

// An error reply body: null when empty, the JSON value when it parses whole,
// else a string holding the text (invalid UTF-8 replaced).
nlohmann::json parse_allegro_error_body(std::string_view body, std::size_t body_dropped = 0);
// Writes the "[allegro] path: class: text" line; gives "err_server_unavailable".
// `writes`: the request was a write (HttpRequest::writes); one that may
// have arrived answers "err_server_no_answer", any other "err_server_unavailable".
AppError map_allegro_transport_error(std::string_view path, const http::HttpError& error, bool writes = false);

// One "[allegro] ..." error line and its journal record (report_error_line).
void allegro_log(std::string_view line);

}  // namespace vestrano::platforms
