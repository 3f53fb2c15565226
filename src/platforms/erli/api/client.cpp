/*
 * Sends requests to the Erli API with an account's key and turns replies into typed values or an
 * ErliError. The JSON call sends first and decodes after; sending fetches the key, then builds the
 * request, whose URL must stay under the client's base URL, and only then goes to the network. An
 * error is either a ready code or, for statuses with no code of their own here, the reply itself,
 * which is put into words only when it becomes an AppError.
 */
#include "platforms/erli/api/client.hpp"

#include <cstdlib>

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "core/error_line.hpp"
#include "core/error_report.hpp"
#include "core/json/json.hpp"
#include "platforms/common/platform_errors.hpp"
#include "platforms/erli/records.hpp"
#include "server/integrations/tokens.hpp"
#include "server/vendor_client.hpp"

namespace vestrano::erli {
namespace asio = boost::asio;
namespace urls = boost::urls;

namespace {

constexpr std::string_view kUserAgent = "Vestrano/1.0.0 (desktop-oms)";

// Fills in the scheme's default, so that a URL with ":443" and one without a port compare as equal
// under https.
std::uint16_t effective_port(const urls::url_view& u) {
  if (u.has_port()) return u.port_number();
  return u.scheme() == "https" ? 443 : 80;
}

// RFC 3986 removal of "." and ".." segments, on the encoded path.
std::string remove_dot_segments(std::string_view path) {
  // Works as a stack: a plain segment is pushed and ".." pops the last one, so "/a/b/../c" gives
  // "/a/c". A ".." with nothing left to pop is ignored. Empty segments are kept, so "/a//b" stays
  // as it is.
  std::vector<std::string_view> out;
  const bool absolute = path.starts_with('/');
  std::size_t start = absolute ? 1 : 0;
  bool trailing = false;
  // The bound includes the end of the path, so a final slash yields one last empty segment and
  // "/a/" keeps its slash.
  while (start <= path.size()) {
    const auto slash = path.find('/', start);
    const auto segment = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    trailing = false;
    if (segment == ".") {
      trailing = true;
    } else if (segment == "..") {
      if (!out.empty()) out.pop_back();
      trailing = true;
    } else {
      out.push_back(segment);
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  std::string result = absolute ? "/" : "";
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i > 0) result += '/';
    result += out[i];
  }
  // A path ending in a dot segment names a directory: "/a/b/.." becomes "/a/", not "/a".
  if (trailing && !result.ends_with('/')) result += '/';
  return result;
}

}  // namespace

// For an API reply only the status is shown, never the body; to_app_error is what reads the peer's
// message.
std::string ErliError::display() const {
  if (const auto* c = code()) return *c;
  return "ERLI HTTP " + platforms::status_line(api()->status);
}

AppError ErliError::to_app_error() const {
  if (const auto* c = code()) return AppError::message(*c);
  const auto& e = *api();
  // The headers go along because a plain-text body is used as the message only under a text/plain
  // content type.
  return AppError::message(platforms::map_erli_api_error(e.status, e.headers, e.body, e.body_dropped));
}

// The client keeps a bare pointer to `vendor`, which must outlive it. An origin that does not form
// a valid URL ends the program, so a returned client has a base URL that parses.
ErliClient new_erli_client(server::VendorContext& vendor, std::shared_ptr<http::HttpClient> http,
                           std::string_view api_origin, std::int64_t account_id) {
  const std::string text = fmt::format("{}{}", api_origin, kErliApiPath);
  auto parsed = urls::parse_absolute_uri(text);
  if (!parsed) {
    report_error_line("erli", fmt::format("niepoprawny bazowy URL: {}", parsed.error().message()));
    report_error_line("erli", "stały adres API ERLI musi być poprawnym URL-em");
    std::abort();
  }
  urls::url base(*parsed);
  // resolve_erli_url appends paths to this text and tests prefixes against it. Without the final
  // slash a base path "/api" would also accept "/api2/x".
  if (!base.encoded_path().ends_with("/")) base.set_encoded_path(std::string(base.encoded_path()) + "/");
  return ErliClient{std::string(base.buffer()), std::move(http), &vendor, account_id, nullptr};
}

std::string join_erli_url_segments(std::string_view text) {
  std::string segment = platforms::encode_path_segment(text, true);
  // An id such as ".." would be folded away when the URL is resolved and the request would reach
  // another path, so it gives an empty string instead.
  if (platforms::is_dot_segment(segment)) return {};
  return segment;
}

// Takes a path relative to the base or a full URL, and returns a full URL under the base. The base
// is dereferenced without a check, relying on new_erli_client having parsed it.
std::expected<std::string, std::string> resolve_erli_url(const ErliClient& client, std::string_view path) {
  urls::url_view base = *urls::parse_absolute_uri(client.base_url);
  std::string text;
  if (urls::parse_absolute_uri(path)) {
    text = std::string(path);
  } else {
    // Leading slashes are dropped because the base already ends in one: "/orders" and "orders"
    // give the same URL.
    std::string_view rest = path;
    while (rest.starts_with('/')) rest.remove_prefix(1);
    text = client.base_url + std::string(rest);
  }
  auto parsed = urls::parse_absolute_uri(text);
  if (!parsed) {
    report_error_line("erli", fmt::format("niepoprawna sciezka {}: {}", path, parsed.error().message()));
    return std::unexpected(std::string(err::server_generic));
  }
  urls::url candidate(*parsed);
  // Dot segments are resolved on the encoded path, so that "%2F" in an id stays.
  candidate.set_encoded_path(remove_dot_segments(candidate.encoded_path()));
  // Compared after the dot segments are gone: with a base path "/api/", "/api/../x" has become
  // "/x" and is refused, though its text began with the base path. Scheme, host and port must
  // match too.
  if (candidate.scheme() != base.scheme() || candidate.host() != base.host() ||
      effective_port(candidate) != effective_port(base) ||
      !std::string_view(candidate.encoded_path()).starts_with(std::string_view(base.encoded_path()))) {
    report_error_line("erli", fmt::format("odrzucony pelny URL spoza API: {}", candidate.buffer()));
    return std::unexpected(std::string(err::server_generic));
  }
  return std::string(candidate.buffer());
}

std::expected<http::HttpRequest, std::string> build_erli_request(const ErliClient& client, const ErliRequest& request,
                                                                 std::string_view key) {
  auto url = resolve_erli_url(client, request.path);
  if (!url) return std::unexpected(url.error());
  // The error text never holds the value itself: the key must not reach a log.
  std::string authorization = fmt::format("Bearer {}", key);
  // Checked before any header is added, so a key with characters a header cannot carry fails here
  // and nothing is sent.
  if (!platforms::is_valid_header_value(authorization)) {
    // The header's name and the reason are the program's own words: kept as written.
    report_error_line_of("erli", {LinePiece::outside(request.path), ": niepoprawny Authorization: ",
                                  platforms::kInvalidHeaderValue});
    return std::unexpected(std::string(err::server_generic));
  }
  http::HttpRequest out;
  out.method = request.method;
  out.url = std::move(*url);
  out.headers.emplace_back("Authorization", std::move(authorization));
  out.headers.emplace_back("Accept", "application/json");
  out.headers.emplace_back("User-Agent", std::string(kUserAgent));
  if (!request.query.empty()) {
    // A path may bring its own query: "orders?a=1" is continued with "&", "orders" with "?".
    out.url += out.url.find('?') == std::string::npos ? '?' : '&';
    out.url += platforms::form_query(request.query);
  }
  if (request.market) out.headers.emplace_back("X-ERLI-MARKET", *request.market == ErliMarket::Pl ? "pl" : "de");
  if (request.body) out.set_json_body(*request.body);
  out.side_effects = request.side_effects;
  return out;
}

// `client` is held by reference across the suspensions and must live until the call completes;
// `request` is owned by the coroutine.
asio::awaitable<ErliResult<ErliResponse>> send_erli_request(const ErliClient& client, ErliRequest request) {
  auto key = co_await server::get_integration_access_token(*client.vendor, client.account_id);
  if (!key) co_return std::unexpected(ErliError::message(key.error().text()));
  auto built = build_erli_request(client, request, *key);
  if (!built) co_return std::unexpected(ErliError::message(built.error()));
  // Read before the request is moved away on the next line; the answer is needed if no reply
  // comes.
  const bool write = built->writes();
  http::BuiltRequest to_send = std::move(*built);
  auto outcome = co_await http::send_with_http_policy(*client.http, std::move(to_send), http::policies::erli,
                                                      client.account_id, client.clock);
  if (!outcome) {
    const auto& error = outcome.error();
    report_error_line("erli",
                      fmt::format("{}: {}: {}", request.path, error.is_timeout() ? "timeout" : "siec", error.message));
    // A write that may have reached Erli is not told as one that did not.
    if (http::unanswered_write(write, error)) co_return std::unexpected(ErliError::message(std::string(err::server_no_answer)));
    co_return std::unexpected(ErliError::message(std::string(err::server_unavailable)));
  }
  // The account's key is reported as invalid, then the flow goes on to the status checks below,
  // where the caller gets the same code as for a 403.
  if (outcome->status == 401) {
    std::string upper = request.method;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string text = fmt::format("ERLI odrzucilo statyczny klucz przy {} {}", upper, request.path);
    co_await server::report_integration_token_invalid(*client.vendor, client.account_id, std::move(text));
  }
  const auto status = outcome->status;
  if (status >= 200 && status <= 299)
    co_return ErliResponse{status, std::move(outcome->headers), std::move(outcome->body)};
  // A server-side failure gets the same code as an unreachable server, and its body is not passed
  // on.
  if (status >= 500 && status <= 599) co_return std::unexpected(ErliError::message(std::string(err::server_unavailable)));
  if (status == 401 || status == 403) co_return std::unexpected(ErliError::message(std::string(err::request_rejected)));
  // What remains, such as 404 or 422, keeps its reply for to_app_error. Headers and body are moved
  // one by one, so `body_dropped` is still readable after them.
  co_return std::unexpected(ErliError{ErliApiError{status, std::move(outcome->headers), std::move(outcome->body), outcome->body_dropped}});
}

// A success status with a body that does not read as T is still an error: the parser's reason goes
// to the error line, the caller gets only the generic code.
template <class T>
ErliResult<ErliDecoded<T>> decode_erli_reply(std::string_view path, const ErliResponse& response) {
  auto value = json::read<T>(std::string_view(response.body));
  if (!value) {
    report_error_line("erli", fmt::format("{}: niepoprawny JSON sukcesu HTTP {}: {}", path,
                                          platforms::status_line(response.status), value.error().message));
    return std::unexpected(ErliError::message(std::string(err::server_generic)));
  }
  return ErliDecoded<T>{std::move(*value), response.status, response.headers};
}

template <class T>
asio::awaitable<ErliResult<ErliDecoded<T>>> request_erli_json(const ErliClient& client, ErliRequest request) {
  // Copied first, since the request is moved into the send and decoding still needs the path for
  // its error line.
  const std::string path = request.path;
  auto response = co_await send_erli_request(client, std::move(request));
  if (!response) co_return std::unexpected(std::move(response.error()));
  co_return decode_erli_reply<T>(path, *response);
}

// The templates are defined in this source file, so other sources can link only the types
// instantiated here. A new reply type needs its own line in the list below.
#define VESTRANO_ERLI_REPLY(T)                                                                         \
  template ErliResult<ErliDecoded<T>> decode_erli_reply<T>(std::string_view, const ErliResponse&);     \
  template asio::awaitable<ErliResult<ErliDecoded<T>>> request_erli_json<T>(const ErliClient&, ErliRequest);

VESTRANO_ERLI_REPLY(std::vector<ErliOrder>)
VESTRANO_ERLI_REPLY(ErliOrder)
VESTRANO_ERLI_REPLY(std::vector<ErliParcelResponse>)
VESTRANO_ERLI_REPLY(ErliParcelResponse)
VESTRANO_ERLI_REPLY(std::vector<nlohmann::json>)
VESTRANO_ERLI_REPLY(nlohmann::json)
VESTRANO_ERLI_REPLY(std::vector<ErliPriceListListItem>)
#undef VESTRANO_ERLI_REPLY

}  // namespace vestrano::erli
