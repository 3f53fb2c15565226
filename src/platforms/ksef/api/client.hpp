#pragma once
// The one door to the KSeF API (version 2).
//
// A request description (method, path, accept, query, body) is turned into an
// HTTP request with "Accept" and "x-error-format: problem-details", sent
// through the shared retry policy (label "ksef", 4 requests per account in
// flight), and the reply's status is checked before one decoder reads it.
// Failures become a handful of error codes, or the whole reply (Http) for the
// KSeF error-body mapping. Authorised requests carry the account's access
// token and renew it once on HTTP 401.
//
// Tokens and keys never reach a log line; the bearer header is sensitive.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>

#include "core/expected.hpp"
#include "core/json/json.hpp"
#include "core/time.hpp"
#include "db/pool.hpp"
#include "net/http_client.hpp"

namespace vestrano::http {
class PolicyClock;
}

namespace vestrano::ksef {

template <class T>
using Task = boost::asio::awaitable<T>;

// The raw reply of one call.
struct KsefResponse {
  std::uint16_t status = 0;
  http::Headers headers;
  std::string body;
  std::size_t body_dropped = 0;  // bytes of the body past what the client kept
};

// An error code (or ready message), or a reply that was neither 2xx nor 5xx.
struct KsefClientError {
  std::string code;
  std::shared_ptr<const KsefResponse> http;

  static KsefClientError from_code(std::string_view code) { return {std::string(code), nullptr}; }
  bool is_http() const { return http != nullptr; }
  // Code: the text; Http: "KSeF HTTP <status>".
  std::string display() const;
  // The text a user sees: the code, or the KSeF error body's message.
  std::string user_text() const;
};

template <class T>
using KsefClientResult = Expected<T, KsefClientError>;

// Where the account's session lives: the database pool, the blocking pool its
// work runs on, the owner whose work this client does (the seller signed in
// when it began: the tokens KSeF hands out on the way are kept for that
// seller, whoever signs in meanwhile) and the KSeF credential id.
struct KsefAccountContext {
  db::Db db;
  boost::asio::thread_pool* blocking = nullptr;
  std::int64_t owner = 0;
  std::int64_t credential_id = 0;
};

// KSeF takes at most 100 000 invoices in one session (maxInvoices of the
// session limits), 100 pages of the largest page the list serves (1000): a
// list that goes on past that is no session KSeF keeps, and its reading
// fails rather than follow it.
inline constexpr int kSessionInvoicesPageSize = 1000;
inline constexpr int kSessionInvoicePages = 100;

struct KsefApiClient {
  std::string base_url;  // absolute, path ending in "/"
  std::shared_ptr<http::HttpClient> http;
  std::optional<KsefAccountContext> account;
  // Test seams: the retry loop's clock, the wall clock, the authentication poll interval.
  http::PolicyClock* policy_clock = nullptr;
  std::function<UtcTime()> now = [] { return now_utc(); };
  std::chrono::milliseconds poll_interval{1000};
  // The most pages of one session's invoice list read (kSessionInvoicePages);
  // tests set it small.
  int session_invoice_pages = kSessionInvoicePages;
};

KsefClientResult<KsefApiClient> new_ksef_api_client(std::shared_ptr<http::HttpClient> http, std::string_view base_url,
                                                    std::optional<KsefAccountContext> account);
// The process-wide HTTP client and the KSeF address setting (environment
// override included); a bad setting is an error code, never a request.
KsefClientResult<KsefApiClient> new_shared_ksef_api_client(std::optional<KsefAccountContext> account);

struct KsefXmlBody {
  std::string bytes;
};
struct KsefJsonBody {
  std::string text;
};
using KsefRequestBody = std::variant<std::monostate, KsefJsonBody, KsefXmlBody>;

template <class T>
KsefRequestBody ksef_json_body(const T& record) {
  return KsefJsonBody{json::write_text(record)};
}

inline constexpr std::string_view kAcceptJson = "application/json";
inline constexpr std::string_view kAcceptXml = "application/xml";

struct KsefRequest {
  std::string method = "GET";
  std::string path;  // begins with "/", variable segments already encoded
  std::string accept = std::string(kAcceptJson);
  std::vector<std::pair<std::string, std::string>> query;
  KsefRequestBody body;
  // Request headers of the call itself (a continuation token); a value with
  // a character a header may not hold fails the request before it leaves.
  std::vector<std::pair<std::string, std::string>> headers;
};

std::string encode_ksef_path_segment(std::string_view text);
KsefClientResult<std::string> resolve_ksef_url(const KsefApiClient& client, std::string_view path);
KsefClientResult<http::HttpRequest> build_ksef_request(const KsefApiClient& client, const KsefRequest& request,
                                                       std::optional<std::string_view> bearer);

// Builds, sends through the retry policy and reads the whole reply; the
// status is not looked at.
// Coroutines of this client take their arguments by reference: callers pass
// named values (g++ 12 mishandles temporaries that live across co_await).
Task<KsefClientResult<KsefResponse>> send_ksef_request(const KsefApiClient& client, const KsefRequest& request,
                                                       const std::optional<std::string>& bearer);
KsefClientResult<KsefResponse> map_ksef_http_error(std::string_view path, KsefResponse response);
KsefClientResult<KsefResponse> require_utf8_ksef_body(std::string_view path, KsefResponse response);
// Empty when accepted; err_invoice_xml_hash when "x-ms-meta-hash" differs.
KsefClientResult<void> verify_ksef_content_hash(const KsefResponse& response);

// Writes the decoding failure line; used by the decoder below.
KsefClientError ksef_decode_failure(std::string_view path, std::uint16_t status, std::string_view message);

template <class T>
KsefClientResult<T> decode_ksef_json_response(std::string_view path, const KsefResponse& response) {
  auto read = json::read<T>(std::string_view(response.body));
  if (!read) return std::unexpected(ksef_decode_failure(path, response.status, read.error().message));
  return std::move(*read);
}

// Stored session tokens --------------------------------------------------

struct KsefStoredTokens {
  std::optional<std::string> access_token;
  std::optional<std::string> access_expires_at;
  std::optional<std::string> refresh_token;
  std::optional<std::string> refresh_expires_at;
};

Task<KsefClientResult<KsefStoredTokens>> load_ksef_session_tokens(const KsefApiClient& client);
Task<KsefClientResult<void>> store_ksef_access_token(const KsefApiClient& client, const std::string& token,
                                                     UtcTime expires_at);
// Marks the account rejected (status 'error', tokens cleared; a failure of
// that write is ignored) and gives err_ksef_session_rejected.
Task<KsefClientError> ksef_session_rejected_error(const KsefApiClient& client);
// True only when the expiry parses and lies more than 60 seconds after `now`.
bool is_ksef_token_fresh(std::string_view expires_at, UtcTime now);
// "YYYY-MM-DDTHH:MM:SSZ" in UTC.
std::string format_ksef_expiry(UtcTime t);

// Authorised requests ----------------------------------------------------

Task<KsefClientResult<KsefResponse>> send_ksef_authorized_request(const KsefApiClient& client,
                                                                  const KsefRequest& request);
// Authorised GET with accept XML, status check and UTF-8 text.
Task<KsefClientResult<KsefResponse>> send_ksef_xml_request(const KsefApiClient& client, const KsefRequest& request);

}  // namespace vestrano::ksef
