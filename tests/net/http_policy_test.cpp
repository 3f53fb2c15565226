// The shared send loop: delays with an injected clock, Retry-After forms,
// the per-scope permits and the cooldown after 429.
#include <gtest/gtest.h>

#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include "core/runtime.hpp"
#include "fakes/fake_clock.hpp"
#include "net/http_policy.hpp"

namespace vestrano::http {
namespace {
using namespace std::chrono_literals;
using std::chrono::steady_clock;

using fakes::FakeClock;

// Answers from a script and notes the virtual time of every send.
class ScriptedClient final : public HttpClient {
 public:
  explicit ScriptedClient(FakeClock& clock) : clock_(clock) {}
  asio::awaitable<HttpOutcome> send(HttpRequest request) override {
    // The guard covers script and sends together. The body has no co_await, so the coroutine never
    // suspends with the mutex held; adding one after this line would change that.
    std::lock_guard lock(mutex);
    sends.push_back({request.url, clock_.now(), request.error_body_limit, request.error_body_head});
    // An exhausted script answers 200, so a test scripts only the failures it needs, and one send
    // too many shows up as a success or as an extra entry in sends.
    if (script.empty()) co_return HttpResponse{200, {}, "{}"};
    auto next = std::move(script.front());
    script.pop_front();
    co_return next;
  }
  struct Sent {
    std::string url;
    steady_clock::time_point at;
    // Both limits are noted as the client received them, after the send loop has filled in what
    // the request left open.
    std::optional<std::size_t> error_body_limit;
    std::optional<std::size_t> error_body_head;
  };
  std::mutex mutex;
  // Consumed from the front, one entry per send. An entry is either a response or an HttpError
  // wrapped in std::unexpected.
  std::deque<HttpOutcome> script;
  std::vector<Sent> sends;

 private:
  FakeClock& clock_;
};

HttpResponse reply(std::uint16_t status, Headers headers = {}) { return {status, std::move(headers), ""}; }

// The method is a parameter despite the function's name, so the POST tests use this too. The
// finished HttpRequest converts to BuiltRequest on return.
BuiltRequest get(std::string url, std::string method = "GET") {
  HttpRequest r;
  r.method = std::move(method);
  r.url = std::move(url);
  return r;
}

// gtest builds a new fixture for each test, but the cooldown state is looked up by policy and
// scope number outside it. The allegro tests that pass a scope use 100 and 101, 1, 2 and 7, so
// none of them meets a cooldown raised by another.
class PolicyLoop : public ::testing::Test {
 protected:
  PolicyLoop() : rt(2, 1) { rt.start(); }
  // The body runs before the members are destroyed, so the runtime is stopped while client and
  // clock still exist. Left to the member destructors, rt would go last, because it is declared
  // first.
  ~PolicyLoop() override { rt.stop(); }
  Runtime rt;
  FakeClock clock;
  // Keeps a reference to clock, so it must stay declared after it.
  ScriptedClient client{clock};
};

TEST_F(PolicyLoop, ServerErrorsAreRetriedWithBackOff) {
  client.script = {reply(503), reply(503), reply(503)};
  // The two ends of the jitter range. The expected sleeps fit a step of 500 ms that doubles with
  // each retry and is scaled from one half at jitter 0 to the whole at jitter 1: 250 and 500 ms,
  // then 500 and 1000 ms.
  for (double jitter : {0.0, 1.0}) {
    clock.sleeps.clear();
    clock.jitter_value = jitter;
    client.script = {reply(503), reply(503), reply(503)};
    auto outcome = block_on(rt.io(), send_with_http_policy(client, get("https://a.test/x"), policies::allegro,
                                                           100 + static_cast<int>(jitter), &clock));
    ASSERT_TRUE(outcome);
    // Once the retries are used up, the last 503 comes back as an ordinary response and not as an
    // HttpError.
    EXPECT_EQ(outcome->status, 503);
    // Three sends have two waits between them; nothing is slept after the last one.
    ASSERT_EQ(clock.sleeps.size(), 2u);
    EXPECT_EQ(clock.sleeps[0], jitter == 0.0 ? 250ms : 500ms);
    EXPECT_EQ(clock.sleeps[1], jitter == 0.0 ? 500ms : 1000ms);
  }
  // sends is not cleared between the rounds, so it holds two rounds of three.
  EXPECT_EQ(client.sends.size(), 6u);
}

// The peers whose error bodies are read for a message alone have the client
// keep one byte past the read limit of them; those whose error bodies are
// read for nothing keep the head the journal quotes. A request's own limit
// stays.
TEST_F(PolicyLoop, ErrorBodiesAreKeptUpToThePoliciesLimit) {
  const std::size_t kept = kErrorBodyReadLimit + 1;
  const std::vector<std::pair<const HttpPolicy*, std::size_t>> cases = {
      {&policies::allegro, kept},      {&policies::erli, kept},
      {&policies::inpost_shipx, kept}, {&policies::ksef, kept},
      {&policies::inpost_merchant, kept}, {&policies::nbp, kErrorBodyQuotedHead},
      {&policies::nominatim, kErrorBodyQuotedHead},
  };
  for (const auto& [policy, expected] : cases) {
    SCOPED_TRACE(policy->name);
    // Index 0 below must be this round's send, so the earlier ones are dropped. The script stays
    // empty and each policy gets a 200 at its first try.
    client.sends.clear();
    ASSERT_TRUE(block_on(rt.io(), send_policy_loop({client, *policy, 0, &clock}, get("https://a.test/x"))));
    ASSERT_EQ(client.sends.size(), 1u);
    EXPECT_EQ(client.sends[0].error_body_limit, expected);
    // The head is the same for every policy in the table; only the limit differs between the two
    // groups.
    EXPECT_EQ(client.sends[0].error_body_head, kErrorBodyQuotedHead);
  }
  client.sends.clear();
  HttpRequest own;
  own.url = "https://a.test/x";
  // Under erli the loop would otherwise fill in kErrorBodyReadLimit + 1, so a 10 in the noted send
  // shows that the preset value won.
  own.error_body_limit = 10;
  ASSERT_TRUE(block_on(rt.io(), send_policy_loop({client, policies::erli, 0, &clock}, std::move(own))));
  EXPECT_EQ(client.sends.at(0).error_body_limit, 10u);
}

TEST_F(PolicyLoop, PostIsNotRetriedAfterServerError) {
  // One entry is enough: a second send would find the script empty, get a 200 and raise the count
  // to 2.
  client.script = {reply(503)};
  auto outcome = block_on(rt.io(), send_with_http_policy(client, get("https://a.test/x", "POST"), policies::allegro, 1, &clock));
  ASSERT_TRUE(outcome);
  EXPECT_EQ(client.sends.size(), 1u);
  EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(PolicyLoop, NetworkFailureUnderNominatimIsRetriedOnce) {
  clock.jitter_value = 0.5;
  // Two failures for the first send and its single retry. A third send would be answered with 200
  // and turn the outcome into a value.
  client.script = {std::unexpected(HttpError{HttpError::Kind::Connect, "refused"}),
                   std::unexpected(HttpError{HttpError::Kind::Connect, "refused"})};
  auto outcome = block_on(rt.io(), send_plain_request_with_policy(client, get("https://n.test/search"), policies::nominatim, &clock));
  ASSERT_FALSE(outcome);
  EXPECT_EQ(client.sends.size(), 2u);
  // The back-off of 750 ms plus the 1 s spacing of the policy.
  EXPECT_GE(client.sends[1].at - client.sends[0].at, 1000ms);
}

TEST_F(PolicyLoop, RetryAfterBeyondMaxDelayEndsTheCall) {
  // 120 s is over the 15 s that allegro accepts (see NextRetryDelay.Bounds), so the 429 itself is
  // returned after one send.
  client.script = {reply(429, {{"Retry-After", "120"}})};
  auto outcome = block_on(rt.io(), send_with_http_policy(client, get("https://a.test/x"), policies::allegro, 2, &clock));
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->status, 429);
  EXPECT_EQ(client.sends.size(), 1u);
}

TEST_F(PolicyLoop, RateLimitCooldownIsSharedByTheScope) {
  // Only the first send meets the 429. It is a POST, which is repeated after a rate limit although
  // it is not after a 503.
  client.script = {reply(429, {{"Retry-After", "3"}})};
  // Taken before the first send, so a cooldown of 3 s counted from the reply cannot end earlier
  // than start + 3 s.
  const auto start = clock.now();
  auto first = asio::co_spawn(rt.io(), send_with_http_policy(client, get("https://a.test/first", "POST"), policies::allegro, 7, &clock),
                              asio::use_future);
  // The others start once the first one's 429 has raised the cooldown and
  // it waits on it: from then on they can only queue behind it.
  while (true) {
    // The guard lives for one turn of the loop, which lets go of the mutex between two looks at
    // sleeps.
    std::lock_guard lock(clock.mutex);
    if (!clock.sleeps.empty()) break;
  }
  auto second = asio::co_spawn(rt.io(), send_with_http_policy(client, get("https://a.test/second"), policies::allegro, 7, &clock),
                               asio::use_future);
  auto third = asio::co_spawn(rt.io(), send_with_http_policy(client, get("https://a.test/third"), policies::allegro, 7, &clock),
                              asio::use_future);
  EXPECT_EQ(first.get()->status, 200);
  EXPECT_EQ(second.get()->status, 200);
  EXPECT_EQ(third.get()->status, 200);
  // The 429, its repeat, and one send each for the second and third call. All futures are finished
  // here, so sends is read without its lock.
  ASSERT_EQ(client.sends.size(), 4u);
  // Index 0 is the send that drew the 429; each later one must lie behind the cooldown.
  for (std::size_t i = 1; i < client.sends.size(); ++i)
    EXPECT_GE(client.sends[i].at - start, 3s) << client.sends[i].url;
  // Only the first request to pass the cooldown slept for it.
  EXPECT_EQ(clock.sleeps.size(), 1u);
}

TEST_F(PolicyLoop, OtherScopesAreNotHeldBack) {
  auto a = shared_host_state(policies::erli, 1);
  auto b = shared_host_state(policies::erli, 2);
  EXPECT_NE(a, b);
  // A second lookup with the same policy and scope gives the same object, which is how separate
  // calls come to share a cooldown.
  EXPECT_EQ(a, shared_host_state(policies::erli, 1));
  block_on(rt.io(), raise_host_cooldown(*a, clock.now() + 5s));
  // Scope 2 hands out its permit at once, without a sleep, although scope 1 is blocked for another
  // 5 s.
  auto permit = block_on(rt.io(), wait_host_cooldown(*b, std::nullopt, clock));
  EXPECT_TRUE(permit.held());
  EXPECT_TRUE(clock.sleeps.empty());
}

TEST(NextRetryDelay, Bounds) {
  const auto& p = policies::allegro;
  EXPECT_EQ(next_retry_delay(p, "GET", ServerError{503, std::nullopt}, 0, 0.0), PolicyDuration::from_ms(250));
  // The attempt counts from 0: at attempt 1 the step has doubled to 1000 ms, and jitter 0.5 takes
  // three quarters of it, 750 ms.
  EXPECT_EQ(next_retry_delay(p, "GET", ServerError{503, std::nullopt}, 1, 0.5), PolicyDuration::from_ms(750));
  // Attempts 0 and 1 may be repeated, attempt 2 may not, which matches the two sleeps in the loop
  // test.
  EXPECT_EQ(next_retry_delay(p, "GET", NetworkFailure{}, 2, 0.0), std::nullopt);
  EXPECT_EQ(next_retry_delay(p, "PATCH", NetworkFailure{}, 0, 0.0), std::nullopt);
  // Without a Retry-After the ordinary back-off applies, here the full first step, and a POST
  // qualifies too.
  EXPECT_EQ(next_retry_delay(p, "POST", RateLimited{std::nullopt}, 0, 1.0), PolicyDuration::from_ms(500));
  // A delay named by the server is used as it is, without jitter. The upper limit is inclusive: 15
  // s passes, one nanosecond more ends the retries.
  EXPECT_EQ(next_retry_delay(p, "GET", RateLimited{PolicyDuration{15, 0}}, 0, 0.3), (PolicyDuration{15, 0}));
  EXPECT_EQ(next_retry_delay(p, "GET", RateLimited{PolicyDuration{15, 1}}, 0, 0.3), std::nullopt);
  // A NaN jitter counts as 0 and gives the shortest delay.
  EXPECT_EQ(next_retry_delay(p, "GET", ServerError{500, std::nullopt}, 0, std::nan("")), PolicyDuration::from_ms(250));
  HttpPolicy huge = p;
  huge.max_retries = 100;
  // Nearly 2^63 seconds, doubled for attempt 40, does not fit into 64 bits; the calculation must
  // still yield a delay.
  huge.base_delay = PolicyDuration{UINT64_MAX / 2, 0};
  huge.max_delay = PolicyDuration::max();
  EXPECT_TRUE(next_retry_delay(huge, "GET", NetworkFailure{}, 40, 1.0).has_value());
}

TEST(RetryAfter, Forms) {
  const auto now = std::chrono::system_clock::from_time_t(784111777);  // Sun, 06 Nov 1994 08:49:37 GMT
  auto delay = [&](std::string value) {
    return retry_after_delay(HttpResponse{429, {{"retry-after", value}}, ""}, now);
  };
  EXPECT_EQ(delay("5"), (PolicyDuration{5, 0}));
  // Surrounding blanks and a plus sign are accepted, a minus sign is not.
  EXPECT_EQ(delay(" +5 "), (PolicyDuration{5, 0}));
  EXPECT_EQ(delay("-5"), std::nullopt);
  EXPECT_EQ(delay(""), std::nullopt);
  // A digit followed by other bytes is refused whole; the leading 5 is not taken on its own.
  EXPECT_EQ(delay("5\xc3\xa9"), std::nullopt);
  EXPECT_EQ(delay("Sun, 06 Nov 1994 08:49:47 GMT"), (PolicyDuration{10, 0}));
  // The zone offset is applied: 09:49:47 +0100 is 08:49:47 GMT, 10 s after now.
  EXPECT_EQ(delay("Sun, 06 Nov 1994 09:49:47 +0100"), (PolicyDuration{10, 0}));
  EXPECT_EQ(delay("Sunday, 06-Nov-94 08:49:57 GMT"), (PolicyDuration{20, 0}));
  // This form names no zone and is read as GMT: 08:50:37 is 60 s after 08:49:37.
  EXPECT_EQ(delay("Sun Nov  6 08:50:37 1994"), (PolicyDuration{60, 0}));
  // A date in the past gives a delay of zero, unlike an unreadable value, which gives none.
  EXPECT_EQ(delay("Sat, 05 Nov 1994 08:49:37 GMT"), (PolicyDuration{0, 0}));
  EXPECT_EQ(delay("tomorrow"), std::nullopt);
  EXPECT_EQ(retry_after_delay(HttpResponse{429, {}, ""}, now), std::nullopt);
}

// Dates far ahead are counted in seconds: one after 2262 (where the clock's
// nanoseconds end) asks for its long wait, never for an immediate retry; a
// "now" within a second leaves the rest of that second.
TEST(RetryAfter, DatesBeyondTheClocksNanosecondRange) {
  const auto now = std::chrono::system_clock::from_time_t(784111777);  // Sun, 06 Nov 1994 08:49:37 GMT
  struct Case {
    const char* value;
    // Added to now, to place the moment of the reply inside a second.
    std::chrono::milliseconds past_now;
    std::optional<PolicyDuration> delay;
  };
  // The second number of a PolicyDuration is nanoseconds. A date 10 s ahead read 250 ms into the
  // second leaves 9.75 s, or {9, 750'000'000}; one 1 s ahead read at 999 ms leaves 1 ms. The
  // two-digit year 99 is read as 1999, and a date already 250 ms past gives zero instead of
  // wrapping round.
  const Case cases[] = {
      {"Sat, 12 Apr 2262 00:00:00 GMT", {}, PolicyDuration{8439261023, 0}},
      {"Mon, 01 Jan 2300 00:00:00 GMT", {}, PolicyDuration{9629680223, 0}},
      {"Fri, 31 Dec 9999 23:59:59 GMT", {}, PolicyDuration{252618189022, 0}},
      {"Friday, 31-Dec-99 23:59:59 GMT", {}, PolicyDuration{162573022, 0}},
      {"Mon Jan  1 00:00:00 2300", {}, PolicyDuration{9629680223, 0}},
      {"Mon, 01 Jan 2300 00:00:00 GMT", std::chrono::milliseconds(250), PolicyDuration{9629680222, 750'000'000}},
      {"Sun, 06 Nov 1994 08:49:47 GMT", std::chrono::milliseconds(250), PolicyDuration{9, 750'000'000}},
      {"Sun, 06 Nov 1994 08:49:38 GMT", std::chrono::milliseconds(999), PolicyDuration{0, 1'000'000}},
      {"Sun, 06 Nov 1994 08:49:37 GMT", std::chrono::milliseconds(250), PolicyDuration{0, 0}},
      {"Sun, 06 Nov 1994 08:49:37 GMT", {}, PolicyDuration{0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " at +" + std::to_string(c.past_now.count()) + " ms");
    EXPECT_EQ(retry_after_delay(HttpResponse{429, {{"retry-after", c.value}}, ""}, now + c.past_now), c.delay);
  }
  // Such a wait is longer than any policy allows: the call ends with the
  // reply instead of sending again at once.
  EXPECT_EQ(next_retry_delay(policies::allegro, "GET", RateLimited{PolicyDuration{9629680223, 0}}, 0, 0.5),
            std::nullopt);
}

TEST(ScopeDigest, DistinctScopes) {
  // The two scopes differ in their first byte alone.
  std::vector<std::uint8_t> a{1, 0, 0, 0, 0, 0, 0, 0}, b{2, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_NE(scope_digest(a), scope_digest(b));
  EXPECT_EQ(authorization_scope_digest("Bearer x"), authorization_scope_digest("Bearer x"));
}

}  // namespace
}  // namespace vestrano::http
