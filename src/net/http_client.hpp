#pragma once
// The one HTTP client of the program, over libcurl.
//
// Requests are driven by a curl multi handle on a thread of the client's own;
// callers await `send` from Asio coroutines and are resumed on their own
// executor, so no I/O thread ever blocks on the network. Connections are
// pooled and reused by the multi handle (HTTP/2 over TLS where offered),
// except by requests that must reach their peer at most once (`sent_once`).
// Only http and https are allowed; redirects are not followed unless a request
// asks for it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

struct sockaddr;
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/expected.hpp"

namespace vestrano::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

// The first value of a header, compared without regard to ASCII case.
std::optional<std::string_view> find_header(const Headers& headers, std::string_view name);

// One part of a multipart/form-data body. A part with `file` streams the file.
struct MultipartPart {
  std::string name;
  std::string data;                          // used when `file` is empty
  std::optional<std::filesystem::path> file;
  std::optional<std::string> filename;
  std::optional<std::string> content_type;
};

struct Multipart {
  std::vector<MultipartPart> parts;
  bool streams_file() const;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  Headers headers;
  // No body, bytes held in memory, or a multipart body.
  std::variant<std::monostate, std::string, Multipart> body;
  // Limit of the whole exchange (connect to last body byte); the client's
  // default when absent.
  std::optional<std::chrono::milliseconds> timeout;
  bool follow_redirects = false;
  // When set, the body is handed over in pieces instead of being collected;
  // returning false aborts the transfer.
  std::function<bool(std::string_view)> body_sink;
  // When set, sees the status and headers of the response once, before its
  // first body byte reaches `body_sink`; returning false aborts the transfer.
  std::function<bool(std::uint16_t status, const Headers& headers)> head_sink;
  // Connects only to public addresses: every address the host name resolves
  // to is checked as the connection is opened (so a name cannot be re-resolved
  // to another address after the check), and no pooled connection is reused.
  // For addresses that come from outside, such as links in a peer's answer.
  bool public_addresses_only = false;
  // With `public_addresses_only`: loopback addresses are taken too (the
  // local demo and tests, whose fakes listen there); private and link-local
  // ones stay refused.
  bool loopback_addresses_allowed = false;
  // A PUT or DELETE whose peer does more than set or remove the resource it
  // names (it pays, numbers or sends something): sent once, as a POST is.
  bool side_effects = false;
  // When set, an answer of status 400 or above keeps no more of its body
  // than this many bytes (HttpResponse::body_dropped counts the rest). A body
  // of a stated length is not received past what is kept: the transfer ends
  // there and the rest of the stated length is counted; one without a stated
  // length is received and only counted. For peers whose error bodies are
  // read for a message alone, so that a hostile megabyte is never held nor
  // received.
  std::optional<std::size_t> error_body_limit;
  // With error_body_limit: the most of an answer's body kept when its stated
  // length is past that limit already (a body read for no message, of
  // which only the head a line quotes is shown).
  std::optional<std::size_t> error_body_head;

  // Sets a header, replacing every earlier value of that name.
  void set_header(std::string_view name, std::string value);
  void set_json_body(std::string text);
  // Whether the request may reach its peer at most once: POST, PATCH, any
  // method not known to be idempotent, and PUT or DELETE with `side_effects`.
  // Such a request always opens a connection of its own, so that libcurl
  // never sends it again on a new connection when a reused one dies before
  // the answer ("Connection died, retrying a fresh connect"): a lost answer
  // reaches the caller as a `Send` failure, for its journal to settle.
  bool sent_once() const;
  // Whether the request asks its peer to change something: any method but
  // GET, HEAD and OPTIONS.
  bool writes() const { return method != "GET" && method != "HEAD" && method != "OPTIONS"; }
  // A copy for a retry; none when the body is streamed from a file.
  std::optional<HttpRequest> try_clone() const;
  // The body bytes when held in memory.
  const std::string* body_bytes() const;
};

// Whether a connection to this address may carry a request with
// `public_addresses_only`: refuses unspecified, loopback, private (10/8,
// 172.16/12, 192.168/16, 100.64/10), link-local, multicast, broadcast and
// reserved IPv4 addresses, and IPv6 loopback, unspecified, unique-local,
// link-local, site-local, multicast and IPv4-mapped/compatible forms of refused
// IPv4 addresses.
bool is_public_address(const ::sockaddr* address);
// 127.0.0.0/8, ::1 and ::ffff:127.0.0.0/104.
bool is_loopback_address(const ::sockaddr* address);

// The most of a peer's error body that is read for its message. A message is
// shown bounded to the journal's 65,536 bytes; a body past four times that
// (room for a message of the bound written with escapes) is no message a
// peer wrote for a person, and reading it whole cost a failed sync more than
// everything else it does. Such a body is taken as one that gave no message:
// its line quotes its head, and the journal's record keeps its head as well.
// A client sending with the error road of these peers keeps one byte past it
// (HttpRequest::error_body_limit), enough to tell the body is past it.
inline constexpr std::size_t kErrorBodyReadLimit = 262'144;
// What such a client keeps of an error body whose stated length passes the
// read limit: the head the line quoting a body that gave no message shows
// (the journal's 65,536 bytes and the character the bound cuts).
inline constexpr std::size_t kErrorBodyQuotedHead = 65'536 + 8;

struct HttpResponse {
  std::uint16_t status = 0;
  Headers headers;
  std::string body;
  // Bytes of the body past the request's error_body_limit that were not
  // kept (received, or stated and left unread).
  std::size_t body_dropped = 0;

  // The size of the whole body as it came.
  std::size_t body_size() const { return body.size() + body_dropped; }

  std::optional<std::string_view> header(std::string_view name) const {
    return find_header(headers, name);
  }
};

struct HttpError {
  enum class Kind : std::uint8_t {
    Build,      // the request could not be built (bad URL, header, protocol)
    Connect,    // name resolution, TCP or TLS failed
    Timeout,    // the time limit ran out
    Send,       // the connection failed before the response head arrived
    Body,       // the connection failed while reading the body
    Cancelled,  // the caller gave up
    Other,
  };
  Kind kind = Kind::Other;
  std::string message;

  bool is_timeout() const { return kind == Kind::Timeout; }
  // Whether the request may still have reached its peer: the failure came
  // while it was on its way or its answer was awaited (the time limit, a
  // connection cut before or during the answer). A refused connection or a
  // request never built left nothing.
  bool may_have_arrived() const { return kind == Kind::Timeout || kind == Kind::Send || kind == Kind::Body; }
};

// A write (HttpRequest::writes) whose answer did not come although it may
// have arrived: the caller cannot tell whether its peer did it.
inline bool unanswered_write(bool writes, const HttpError& error) { return writes && error.may_have_arrived(); }

using HttpOutcome = Expected<HttpResponse, HttpError>;

struct HttpClientOptions {
  std::chrono::milliseconds default_timeout{30'000};
  std::chrono::milliseconds connect_timeout{10'000};
  std::optional<std::chrono::seconds> tcp_keepalive_idle;
  // A PEM file whose certificates are trusted besides the system bundle.
  std::optional<std::filesystem::path> extra_ca_file;
  std::string user_agent = "vestrano";
};

// The interface every outside request goes through; tests may stand in.
class HttpClient {
 public:
  virtual ~HttpClient() = default;
  virtual boost::asio::awaitable<HttpOutcome> send(HttpRequest request) = 0;
};

// The libcurl client. Safe to share between tasks and threads.
std::shared_ptr<HttpClient> make_curl_client(HttpClientOptions options);

// The extra-CA setting read from VESTRANO_EXTRA_CA_FILE, when set.
std::optional<std::filesystem::path> extra_ca_file_from_env();

// The process-wide client of the platform APIs, created on first use.
std::shared_ptr<HttpClient> shared_platform_client();

std::string_view kind_name(HttpError::Kind kind);

}  // namespace vestrano::http
