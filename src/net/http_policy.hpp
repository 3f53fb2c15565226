#pragma once
// The shared send loop of the platform clients: per-service policy, retries
// with jittered exponential back-off, Retry-After, requests in flight and the
// shared cooldown after HTTP 429.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "net/http_client.hpp"
#include "core/async.hpp"

namespace vestrano::http {

using Duration = std::chrono::nanoseconds;

// A policy duration: whole seconds (unsigned 64-bit) and nanoseconds.
struct PolicyDuration {
  std::uint64_t seconds = 0;
  std::uint32_t nanos = 0;

  static PolicyDuration from_ms(std::uint64_t ms) {
    return {ms / 1000, static_cast<std::uint32_t>((ms % 1000) * 1'000'000)};
  }
  static PolicyDuration max();
  friend auto operator<=>(const PolicyDuration&, const PolicyDuration&) = default;
  // Saturating conversion for waiting.
  Duration to_chrono() const;
  std::uint64_t whole_ms() const { return seconds * 1000 + nanos / 1'000'000; }
};

struct HttpPolicy {
  PolicyDuration base_delay;
  PolicyDuration max_delay;
  PolicyDuration request_timeout;
  std::optional<PolicyDuration> min_interval;
  std::string_view name;
  std::uint64_t max_concurrency = 1;
  std::uint32_t max_retries = 0;
  // HttpRequest::error_body_limit for every request sent with the policy:
  // for the peers whose error bodies are read for a message alone.
  std::optional<std::size_t> error_body_limit;
  // HttpRequest::error_body_head likewise.
  std::optional<std::size_t> error_body_head;
};

namespace policies {
extern const HttpPolicy allegro;
extern const HttpPolicy erli;
extern const HttpPolicy inpost_shipx;
extern const HttpPolicy inpost_merchant;
extern const HttpPolicy ksef;
extern const HttpPolicy nbp;
extern const HttpPolicy nominatim;
}  // namespace policies

// Time, sleeping and jitter as the loop sees them; tests substitute their own.
class PolicyClock {
 public:
  virtual ~PolicyClock() = default;
  virtual std::chrono::steady_clock::time_point now() = 0;
  virtual std::chrono::system_clock::time_point wall_now() = 0;
  virtual boost::asio::awaitable<void> sleep_until(std::chrono::steady_clock::time_point when) = 0;
  // A uniform value in [0, 1).
  virtual double jitter() = 0;
};

PolicyClock& system_policy_clock();

// The diagnostics journal as the loop writes it.
class HttpJournal {
 public:
  virtual ~HttpJournal() = default;
  virtual void record_retry(std::string_view area, std::string_view method, std::string_view url,
                            std::string_view failure, std::uint32_t attempt) = 0;
  virtual void record_transport(std::string_view area, std::string_view method, std::string_view url,
                                const std::string* request_body, std::chrono::steady_clock::time_point start,
                                const HttpError& error) = 0;
  // For a reply outside 2xx; the body is already read.
  virtual void record_exchange(std::string_view area, std::string_view method, std::string_view url,
                               const std::string* request_body, std::chrono::steady_clock::time_point start,
                               const HttpResponse& response) = 0;
};

// Installs the journal sink of the process (none: nothing is recorded).
void set_http_journal(std::shared_ptr<HttpJournal> journal);

struct HostState {
  explicit HostState(std::size_t permits) : limiter(permits) {}
  AsyncSemaphore limiter;
  AsyncMutex cooldown;
  std::optional<std::chrono::steady_clock::time_point> not_before;  // under `cooldown`
};

struct RateLimited {
  std::optional<PolicyDuration> retry_after;
};
struct ServerError {
  std::uint16_t status = 0;
  std::optional<PolicyDuration> retry_after;
};
struct NetworkFailure {};
using RetryReason = std::variant<RateLimited, ServerError, NetworkFailure>;

std::string retry_reason_text(const RetryReason& reason);

std::uint64_t scope_digest(std::span<const std::uint8_t> bytes);
std::uint64_t siphash13(std::span<const std::uint8_t> bytes, std::uint64_t k0 = 0, std::uint64_t k1 = 0);

std::shared_ptr<HostState> shared_host_state(const HttpPolicy& policy, std::uint64_t digest);
boost::asio::awaitable<AsyncSemaphore::Permit> wait_host_cooldown(HostState& state,
                                                                 std::optional<PolicyDuration> min_interval,
                                                                 PolicyClock& clock);
boost::asio::awaitable<void> raise_host_cooldown(HostState& state, std::chrono::steady_clock::time_point when);

std::optional<PolicyDuration> retry_after_delay(const HttpResponse& response,
                                                std::chrono::system_clock::time_point now);
std::optional<RetryReason> classify_retry_outcome(const HttpOutcome& outcome,
                                                  std::chrono::system_clock::time_point now);
std::optional<PolicyDuration> next_retry_delay(const HttpPolicy& policy, std::string_view method,
                                               const RetryReason& reason, std::uint32_t retries_made, double jitter);
// A jitter value from 8 random bytes; 0.5 when the random source fails.
double random_jitter();

// What every instance passes to the loop.
struct PolicySend {
  HttpClient& client;
  const HttpPolicy& policy;
  std::uint64_t scope_digest = 0;
  PolicyClock* clock = nullptr;  // the system clock when null
};

// A request together with the failure of building it, when building failed.
using BuiltRequest = Expected<HttpRequest, HttpError>;

boost::asio::awaitable<HttpOutcome> send_policy_loop(PolicySend send, BuiltRequest request);

// Allegro, Erli, InPost ShipX: scope is the local account id.
boost::asio::awaitable<HttpOutcome> send_with_http_policy(HttpClient& client, BuiltRequest request,
                                                          const HttpPolicy& policy, std::int64_t account_id,
                                                          PolicyClock* clock = nullptr);
// KSeF: scope is the optional token-binding id.
boost::asio::awaitable<HttpOutcome> send_ksef_request_with_policy(HttpClient& client, BuiltRequest request,
                                                                  const HttpPolicy& policy,
                                                                  std::optional<std::int64_t> binding_id,
                                                                  PolicyClock* clock = nullptr);
// NBP, Nominatim: one shared state per policy.
boost::asio::awaitable<HttpOutcome> send_plain_request_with_policy(HttpClient& client, BuiltRequest request,
                                                                   const HttpPolicy& policy,
                                                                   PolicyClock* clock = nullptr);
// InPost Merchant: scope is the stored Authorization header value.
std::uint64_t authorization_scope_digest(std::string_view authorization);

}  // namespace vestrano::http
