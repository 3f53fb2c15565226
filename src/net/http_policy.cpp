/*
 * Sends platform requests under a per-service policy: send_policy_loop waits for a slot, sends,
 * classifies the outcome and either returns it or repeats the request after a delay. Senders with
 * the same policy name and scope digest share one HostState, whose semaphore bounds requests in
 * flight and whose deadline holds back the whole group after an HTTP 429. The entry functions at
 * the end differ only in how they turn an account or binding into that digest. A retry uses a copy
 * taken before the send, since sending consumes the request. The journal sink is process-wide and
 * may be replaced at any time under its mutex.
 */
#include "net/http_policy.hpp"

#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>
#include <openssl/rand.h>

#include "core/error_report.hpp"

namespace vestrano::http {
namespace asio = boost::asio;
using std::chrono::steady_clock;

namespace {
using u128 = unsigned __int128;
constexpr std::uint64_t kNanosPerSecond = 1'000'000'000;

// Needs 128 bits: the largest duration is close to 2^94 nanoseconds, far past what 64 bits hold.
u128 total_nanos(const PolicyDuration& d) { return static_cast<u128>(d.seconds) * kNanosPerSecond + d.nanos; }

// Clamps before dividing, so the second count always fits its 64-bit field instead of being cut by
// the cast.
PolicyDuration from_nanos(u128 ns) {
  u128 max = total_nanos(PolicyDuration::max());
  if (ns > max) return PolicyDuration::max();
  return {static_cast<std::uint64_t>(ns / kNanosPerSecond), static_cast<std::uint32_t>(ns % kNanosPerSecond)};
}

class SystemClock final : public PolicyClock {
 public:
  steady_clock::time_point now() override { return steady_clock::now(); }
  std::chrono::system_clock::time_point wall_now() override { return std::chrono::system_clock::now(); }
  asio::awaitable<void> sleep_until(steady_clock::time_point when) override {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    timer.expires_at(when);
    co_await timer.async_wait(asio::use_awaitable);
  }
  double jitter() override { return random_jitter(); }
};

// Guards g_journal only; the sink's own methods run outside this lock.
std::mutex g_journal_mutex;
std::shared_ptr<HttpJournal> g_journal;

// Hands out a shared_ptr copy, so a sink replaced while a loop is writing to it stays alive until
// that record is done.
std::shared_ptr<HttpJournal> journal() {
  std::lock_guard lock(g_journal_mutex);
  return g_journal;
}

std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
  v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
  v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
  v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
  v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
}

// Writes eight bytes, lowest first, whatever the byte order of the machine, so a number has one
// fixed form in the digest input.
void append_le(std::vector<std::uint8_t>& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

PolicyDuration PolicyDuration::max() { return {UINT64_MAX, 999'999'999}; }

Duration PolicyDuration::to_chrono() const {
  // One second below the 9,223,372,036 whole seconds that fit in signed 64-bit nanoseconds, which
  // leaves room to add the nanos part. From 9,223,372,035 seconds on the result is
  // Duration::max().
  constexpr std::uint64_t kLimit = static_cast<std::uint64_t>(INT64_MAX / kNanosPerSecond) - 1;
  if (seconds >= kLimit) return Duration::max();
  return std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanos);
}

namespace policies {
// An error body past the read limit is told apart by the one byte kept past it.
constexpr std::size_t kKeptErrorBody = kErrorBodyReadLimit + 1;

// The fields are positional: first delay 500 ms, longest delay 15 s, 20 s for each attempt, no
// minimum spacing, 8 requests in flight per scope and 2 retries, so at most three sends.
const HttpPolicy allegro{PolicyDuration::from_ms(500), PolicyDuration::from_ms(15'000), PolicyDuration::from_ms(20'000),
                         std::nullopt, "allegro", 8, 2, kKeptErrorBody, kErrorBodyQuotedHead};
const HttpPolicy erli{PolicyDuration::from_ms(500), PolicyDuration::from_ms(15'000), PolicyDuration::from_ms(20'000),
                      std::nullopt, "erli", 4, 2, kKeptErrorBody, kErrorBodyQuotedHead};
const HttpPolicy inpost_shipx{PolicyDuration::from_ms(1'000), PolicyDuration::from_ms(10'000),
                              PolicyDuration::from_ms(30'000), std::nullopt, "inpost_shipx", 4, 2, kKeptErrorBody, kErrorBodyQuotedHead};
const HttpPolicy inpost_merchant{PolicyDuration::from_ms(1'000), PolicyDuration::from_ms(10'000),
                                 PolicyDuration::from_ms(60'000), std::nullopt, "inpost_merchant", 4, 2, kKeptErrorBody,
                                 kErrorBodyQuotedHead};
const HttpPolicy ksef{PolicyDuration::from_ms(500), PolicyDuration::from_ms(30'000), PolicyDuration::from_ms(30'000),
                      std::nullopt, "ksef", 4, 2, kKeptErrorBody, kErrorBodyQuotedHead};
// NBP's and Nominatim's error bodies are read for nothing but the journal's
// head: no more of them is received.
const HttpPolicy nbp{PolicyDuration::from_ms(1'000), PolicyDuration::from_ms(5'000), PolicyDuration::from_ms(8'000),
                     std::nullopt, "nbp", 1, 2, kErrorBodyQuotedHead, kErrorBodyQuotedHead};
// The one policy here with a minimum interval: sends are spaced by at least a second, one at a
// time, and repeated once at most.
const HttpPolicy nominatim{PolicyDuration::from_ms(1'000), PolicyDuration::from_ms(5'000),
                           PolicyDuration::from_ms(10'000), PolicyDuration::from_ms(1'000), "nominatim", 1, 1,
                           kErrorBodyQuotedHead, kErrorBodyQuotedHead};
}  // namespace policies

PolicyClock& system_policy_clock() {
  static SystemClock clock;
  return clock;
}

void set_http_journal(std::shared_ptr<HttpJournal> sink) {
  std::lock_guard lock(g_journal_mutex);
  g_journal = std::move(sink);
}

std::string retry_reason_text(const RetryReason& reason) {
  if (std::holds_alternative<RateLimited>(reason)) return "HTTP 429";
  if (const auto* server = std::get_if<ServerError>(&reason)) return fmt::format("HTTP {}", server->status);
  return "błąd sieci";
}

// SipHash with one round for each 8-byte word and three closing rounds. Words are assembled byte
// by byte in little-endian order, so the result does not depend on the machine or on the alignment
// of the input.
std::uint64_t siphash13(std::span<const std::uint8_t> in, std::uint64_t k0, std::uint64_t k1) {
  std::uint64_t v0 = 0x736f6d6570736575ULL ^ k0, v1 = 0x646f72616e646f6dULL ^ k1;
  std::uint64_t v2 = 0x6c7967656e657261ULL ^ k0, v3 = 0x7465646279746573ULL ^ k1;
  const std::size_t len = in.size();
  std::size_t i = 0;
  for (; i + 8 <= len; i += 8) {
    std::uint64_t m = 0;
    for (int b = 0; b < 8; ++b) m |= static_cast<std::uint64_t>(in[i + b]) << (8 * b);
    v3 ^= m;
    sip_round(v0, v1, v2, v3);
    v0 ^= m;
  }
  // The last word carries the length modulo 256 in its top byte and the up to seven leftover bytes
  // below it. For 11 bytes, one full word is mixed in the loop, then three bytes and the value 11
  // go in here.
  std::uint64_t last = static_cast<std::uint64_t>(len & 0xff) << 56;
  for (std::size_t b = 0; i + b < len; ++b) last |= static_cast<std::uint64_t>(in[i + b]) << (8 * b);
  v3 ^= last;
  sip_round(v0, v1, v2, v3);
  v0 ^= last;
  v2 ^= 0xff;
  for (int r = 0; r < 3; ++r) sip_round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

std::uint64_t scope_digest(std::span<const std::uint8_t> bytes) { return siphash13(bytes); }

// The registry key then holds a 64-bit digest and not the header value itself. The length goes in
// ahead of the text.
std::uint64_t authorization_scope_digest(std::string_view authorization) {
  std::vector<std::uint8_t> input;
  append_le(input, authorization.size());
  input.insert(input.end(), authorization.begin(), authorization.end());
  return scope_digest(input);
}

// Finds or creates the state for a policy name and digest. Entries are never removed, so a scope
// keeps its deadline between requests. The permit count is fixed by the first caller for a key; a
// later policy of the same name with another max_concurrency does not change it. A concurrency of
// zero counts as one.
std::shared_ptr<HostState> shared_host_state(const HttpPolicy& policy, std::uint64_t digest) {
  static std::mutex registry_mutex;
  static std::map<std::pair<std::string, std::uint64_t>, std::shared_ptr<HostState>> registry;
  std::lock_guard lock(registry_mutex);
  auto& slot = registry[{std::string(policy.name), digest}];
  if (!slot) {
    slot = std::make_shared<HostState>(std::max<std::uint64_t>(policy.max_concurrency, 1));
  }
  return slot;
}

// Takes the permit first and the cooldown mutex second, and sleeps holding both, so later senders
// queue behind the sleeper instead of all waking at the same deadline. The mutex is released on
// return, while the permit goes to the caller to keep for the whole exchange.
asio::awaitable<AsyncSemaphore::Permit> wait_host_cooldown(HostState& state, std::optional<PolicyDuration> min_interval,
                                                          PolicyClock& clock) {
  auto permit = co_await state.limiter.acquire();
  auto lock = co_await state.cooldown.lock();
  if (state.not_before && *state.not_before > clock.now()) co_await clock.sleep_until(*state.not_before);
  // The old deadline has passed by now, so replacing or clearing it cuts no cooldown short. With a
  // 1 s interval, a sender passing at 10.0 s makes the next one wait until 11.0 s.
  if (min_interval) state.not_before = clock.now() + min_interval->to_chrono();
  else state.not_before.reset();
  co_return permit;
}

// Moves the deadline only later: if one request has set it to 20 s, another asking for 15 s leaves
// it alone. It waits for the mutex, so it takes effect after any sender already sleeping in
// wait_host_cooldown.
asio::awaitable<void> raise_host_cooldown(HostState& state, steady_clock::time_point when) {
  auto lock = co_await state.cooldown.lock();
  if (!state.not_before || *state.not_before < when) state.not_before = when;
}

// Decides only whether the outcome is of a kind worth repeating; method and retry count are judged
// in next_retry_delay. Failures of kind Build, Body, Cancelled and Other are final, as is every
// status except 429 and 500 to 599. The wall clock is passed on because Retry-After may name a
// date.
std::optional<RetryReason> classify_retry_outcome(const HttpOutcome& outcome, std::chrono::system_clock::time_point now) {
  if (!outcome) {
    switch (outcome.error().kind) {
      case HttpError::Kind::Timeout:
      case HttpError::Kind::Connect:
      case HttpError::Kind::Send:
        return NetworkFailure{};
      default:
        return std::nullopt;
    }
  }
  if (outcome->status == 429) return RateLimited{retry_after_delay(*outcome, now)};
  if (outcome->status >= 500 && outcome->status <= 599) return ServerError{outcome->status, retry_after_delay(*outcome, now)};
  return std::nullopt;
}

// Returns the wait before the next attempt, or nothing when the outcome must stand. The count n is
// of retries already made, so with max_retries 2 the values 0 and 1 may still retry.
std::optional<PolicyDuration> next_retry_delay(const HttpPolicy& policy, std::string_view method,
                                               const RetryReason& reason, std::uint32_t n, double jitter) {
  if (n >= policy.max_retries) return std::nullopt;
  // A 429 is repeated for any method, while after a server error or network failure the peer may
  // have acted already, so a POST or PATCH is not sent again.
  if (!std::holds_alternative<RateLimited>(reason)) {
    if (method != "GET" && method != "PUT" && method != "DELETE" && method != "HEAD") return std::nullopt;
  }
  std::optional<PolicyDuration> retry_after;
  if (const auto* limited = std::get_if<RateLimited>(&reason)) retry_after = limited->retry_after;
  if (const auto* server = std::get_if<ServerError>(&reason)) retry_after = server->retry_after;
  PolicyDuration candidate;
  if (retry_after) {
    candidate = *retry_after;
  } else {
    // Doubles the base for each retry made. The shift is capped at 16, which keeps even the
    // largest duration under 2^110 and so inside 128 bits.
    u128 d = total_nanos(policy.base_delay) << std::min<std::uint32_t>(n, 16);
    d = std::min(d, total_nanos(PolicyDuration::max()));
    // Half of the delay is fixed and up to the other half is random. With a 500 ms base, n = 1 and
    // jitter 0.5, d is 1000 ms, h is 500 ms and the wait is 750 ms.
    u128 h = d / 2;
    // NaN is tested first because std::clamp would let it through.
    double j = std::isnan(jitter) ? 0.0 : std::clamp(jitter, 0.0, 1.0);
    double product = static_cast<double>(h) * j;
    u128 e;
    // Converting a double of 2^64 or more to a 64-bit integer is undefined, so such a product is
    // capped before the cast.
    if (!(product > 0.0)) e = 0;
    else if (product >= 18446744073709551616.0) e = UINT64_MAX;
    else e = static_cast<u128>(static_cast<std::uint64_t>(product));
    candidate = from_nanos(h + e);
  }
  // A delay past the maximum ends the retries instead of being shortened: a Retry-After of 20 s
  // under a 15 s maximum gives the caller the 429 at once.
  if (candidate > policy.max_delay) return std::nullopt;
  return candidate;
}

double random_jitter() {
  unsigned char bytes[8];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return 0.5;
  std::uint64_t r = 0;
  for (int i = 0; i < 8; ++i) r |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
  // Keeps the top 53 bits, which a double holds exactly; scaled by 2^-53 the largest value is
  // still below 1.
  return static_cast<double>(r >> 11) * 0x1.0p-53;
}

// Runs one request to its final outcome. PolicySend holds the client and policy by reference and
// the clock by pointer, so all three must outlive the coroutine. A request that failed to build is
// returned at once, with no slot taken and nothing journaled.
asio::awaitable<HttpOutcome> send_policy_loop(PolicySend send, BuiltRequest built) {
  if (!built) co_return std::unexpected(std::move(built.error()));
  PolicyClock& clock = send.clock ? *send.clock : system_policy_clock();
  HttpRequest request = std::move(*built);
  // Replaces any timeout the caller set. It bounds each attempt alone; waiting for a slot and
  // between retries comes on top.
  request.timeout = std::chrono::duration_cast<std::chrono::milliseconds>(send.policy.request_timeout.to_chrono());
  // The two limits go together: a caller with its own error_body_limit also keeps its own
  // error_body_head, even an absent one.
  if (!request.error_body_limit) {
    request.error_body_limit = send.policy.error_body_limit;
    request.error_body_head = send.policy.error_body_head;
  }
  const std::string method = request.method;
  const std::string url = request.url;
  auto state = shared_host_state(send.policy, send.scope_digest);
  std::uint32_t n = 0;
  for (;;) {
    // Taken before the send moves the request away. Without a copy, as for a body streamed from a
    // file, there is no retry and the journal gets a null body.
    std::optional<HttpRequest> copy = request.try_clone();
    std::optional<std::string> last_body;
    if (copy) {
      if (const auto* bytes = copy->body_bytes()) last_body = *bytes;
    }
    const std::string journal_url = request.url;
    steady_clock::time_point start;
    HttpOutcome outcome;
    {
      // The permit lives only in this block, so a request backing off occupies no slot. The start
      // time is read after the wait, so queueing is not counted as part of the exchange.
      auto permit = co_await wait_host_cooldown(*state, send.policy.min_interval, clock);
      start = clock.now();
      outcome = co_await send.client.send(std::move(request));
    }
    auto reason = classify_retry_outcome(outcome, clock.wall_now());
    std::optional<PolicyDuration> delay;
    // A PUT or DELETE that the caller marked as having side effects is
    // repeated only where the peer says it did nothing (429), as a POST is.
    if (copy && reason && (!copy->side_effects || std::holds_alternative<RateLimited>(*reason)))
      delay = next_retry_delay(send.policy, method, *reason, n, clock.jitter());
    // The outcome is final here. Only now is a failure or a reply outside 2xx recorded in full;
    // earlier attempts leave just a retry record.
    if (!delay) {
      auto sink = journal();
      const std::string* body = last_body ? &*last_body : nullptr;
      if (!outcome) {
        if (sink) sink->record_transport(send.policy.name, method, journal_url, body, start, outcome.error());
      } else if (outcome->status < 200 || outcome->status > 299) {
        if (sink) sink->record_exchange(send.policy.name, method, journal_url, body, start, *outcome);
      }
      co_return outcome;
    }
    ++n;
    std::string reason_text = retry_reason_text(*reason);
    // A retry is no failure yet: the line, and the "retry" record below.
    print_error_line(fmt::format("[{}] {} {}: {}, ponowienie {}/{} za {} ms", send.policy.name, method, url,
                                 reason_text, n, send.policy.max_retries, delay->whole_ms()));
    if (auto sink = journal()) sink->record_retry(send.policy.name, method, journal_url, reason_text, n);
    // After a 429 the deadline goes into the shared state, so every sender of this scope waits,
    // this one included when it reaches wait_host_cooldown again. Other failures delay this
    // request alone.
    if (std::holds_alternative<RateLimited>(*reason)) {
      co_await raise_host_cooldown(*state, clock.now() + delay->to_chrono());
    } else {
      co_await clock.sleep_until(clock.now() + delay->to_chrono());
    }
    // A delay is computed only when a copy exists, so the dereference holds; the next pass makes a
    // fresh copy.
    request = std::move(*copy);
  }
}

asio::awaitable<HttpOutcome> send_with_http_policy(HttpClient& client, BuiltRequest request, const HttpPolicy& policy,
                                                   std::int64_t account_id, PolicyClock* clock) {
  std::vector<std::uint8_t> input;
  append_le(input, static_cast<std::uint64_t>(account_id));
  co_return co_await send_policy_loop({client, policy, scope_digest(input), clock}, std::move(request));
}

// A presence word precedes the id, so no binding (8 bytes of input) and a binding with id 0 (16
// bytes) are different inputs.
asio::awaitable<HttpOutcome> send_ksef_request_with_policy(HttpClient& client, BuiltRequest request,
                                                           const HttpPolicy& policy,
                                                           std::optional<std::int64_t> binding_id, PolicyClock* clock) {
  std::vector<std::uint8_t> input;
  append_le(input, binding_id ? 1 : 0);
  if (binding_id) append_le(input, static_cast<std::uint64_t>(*binding_id));
  co_return co_await send_policy_loop({client, policy, scope_digest(input), clock}, std::move(request));
}

asio::awaitable<HttpOutcome> send_plain_request_with_policy(HttpClient& client, BuiltRequest request,
                                                            const HttpPolicy& policy, PolicyClock* clock) {
  co_return co_await send_policy_loop({client, policy, scope_digest({}), clock}, std::move(request));
}

}  // namespace vestrano::http
