// What an Erli answer of each shape costs one orders sync, the program
// started in this process against the fake vendor server and the fake Erli,
// the sync invoked over its loopback WebSocket and waited for to its end:
// a small error, 1 MiB of one letter, 1 MiB of "WWW-Authenticate: x" lines
// in the body and as header lines, and 1 MiB of the connected key echoed in
// each form the masking reads, and 1 MiB of secret words joined by
// separators (a body past the read limit gives no message: one case fills a
// message's body up to it). Every outside text is bounded before it is
// masked, so each large shape should cost the sync about what a small error
// does. The time includes the fakes' own work (signing the vendor's list,
// sending the answer), the same in every case; the counter "program_ms" is
// the program's own CPU time a sync, the fakes' threads and this one's left
// out, and "times_small" that time over a small error's, the two measured by
// turns in one run.
#include <benchmark/benchmark.h>

#include <pthread.h>
#include <time.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include "common/answer_shapes.hpp"
#include "core/base64.hpp"
#include "core/runtime.hpp"
#include "env_override.hpp"
#include "fakes/erli_errors.hpp"
#include "fakes/erli_server.hpp"
#include "fakes/test_keys.hpp"
#include "fakes/vendor_server.hpp"
#include "integration/harness.hpp"
#include "platforms/common/platform_errors.hpp"
#include "server/vendor_client.hpp"

namespace {

using namespace vestrano;
using Json = nlohmann::json;

using bench::kMiB;
const std::string& kKey = bench::kEchoedKey;

std::string repeated(std::string_view unit, std::size_t size) { return bench::repeated_to(unit, size); }
std::string erli_error(const std::string& message) { return fakes::erli_error_body(message); }

// The program signed in at the fake vendor, with one Erli account connected
// with kKey.
struct Program {
  Program() {
    // Told apart in profiles: the program's threads take the name this
    // thread has when it starts them.
    pthread_setname_np(pthread_self(), "program");
    fakes::FakeVendorServer::User user;
    user.owner_id = 7;
    user.email = "demo@example.test";
    vendor.add_user(user);
    vendor.hand_out_connect_keys(true);
    env.set("VESTRANO_VENDOR_API_URL", vendor.origin());
    env.set("VESTRANO_VENDOR_WEB_URL", vendor.origin());
    env.set("VESTRANO_VENDOR_RESPONSE_KEY", fakes::fake_vendor_keys().response.public_pem);
    env.set("VESTRANO_VENDOR_TOKEN_KEY", fakes::fake_vendor_keys().token.public_pem);
    env.set("VESTRANO_HEALTH_PROBES", "");
    env.set("VESTRANO_ERLI_API_URL", erli.origin());
    testing::TestApp::Options options;
    options.adjust = [](app::AppOptions& program) {
      const app::AppOptions defaults;
      program.io_threads = defaults.io_threads;
      program.blocking_threads = defaults.blocking_threads;
    };
    app = std::make_unique<testing::TestApp>(std::move(options));
    pthread_setname_np(pthread_self(), "bench");
    auto state = app->shell().state().try_get<server::VendorContext>();
    if (!state) throw std::runtime_error("no vendor client");
    auto [access, refresh] = vendor.issue_session(7);
    static boost::asio::io_context io;
    auto saved = block_on(io, state->store->save_stored_session(std::nullopt, access, refresh, false));
    if (!saved) throw std::runtime_error(saved.error().full_text());
    client = app->client();
    auto connected = client->invoke("connect_erli", {{"apiKey", kKey}});
    if (!connected.ok) throw std::runtime_error(connected.value.dump());
  }

  // One sync to its end; false when it did not end as a sync with one
  // failed account.
  bool sync() {
    client->listen("orders-sync-end");
    auto ran = client->invoke("orders_sync");
    auto end = ran.ok ? client->next_event("orders-sync-end") : std::nullopt;
    client->unlisten("orders-sync-end");
    return end && end->at("data")["failures"].size() == 1;
  }

  testing::EnvOverride env;
  fakes::FakeVendorServer vendor;
  fakes::FakeErliServer erli;
  std::unique_ptr<testing::TestApp> app;
  std::unique_ptr<testing::Client> client;
};

Program& program() {
  static Program instance;
  return instance;
}

std::chrono::nanoseconds cpu_clock(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// The process's CPU time less the fakes' threads, this thread (the
// scripting of the answers and the waits) and the client's (the seller's
// page reading its frames): the program's own.
std::chrono::nanoseconds program_cpu(const Program& p) {
  return cpu_clock(CLOCK_PROCESS_CPUTIME_ID) - cpu_clock(CLOCK_THREAD_CPUTIME_ID) - p.erli.cpu_time() -
         p.vendor.cpu_time() - p.client->cpu_time();
}

fakes::FakeResponse with_body(std::string body, std::string content_type = "application/json");
fakes::FakeResponse small_error();

// The program's CPU time of one sync that meets `answer`; nullopt when the
// sync did not end with the account failed.
std::optional<std::chrono::nanoseconds> timed_sync(Program& p, const fakes::FakeResponse& answer) {
  p.erli.script("POST /svc/shop-api/orders/_search", {answer});
  const auto before = program_cpu(p);
  if (!p.sync()) return std::nullopt;
  return program_cpu(p) - before;
}

// Each sync of the shape is paired with a sync that meets a small error,
// the two taken by turns, so that what the machine does meanwhile (another
// load, its clock's speed) weighs on both alike: "times_small" is the
// shape's cost over the small error's within the same run.
void run_sync(benchmark::State& state, const fakes::FakeResponse& answer) {
  auto& p = program();
  // Each sync meets an answer unlike the one before, as a new failure is.
  std::array<fakes::FakeResponse, 2> answers{answer, answer};
  const auto bodies = bench::by_turns(answer.body);
  for (std::size_t k = 0; k < answers.size(); ++k) answers[k].body = bodies[k];
  const fakes::FakeResponse small = small_error();
  std::size_t turn = 0;
  std::chrono::nanoseconds shape_time{0};
  std::chrono::nanoseconds small_time{0};
  for (auto _ : state) {
    const auto shape = timed_sync(p, answers[turn++ % 2]);
    const auto base = shape ? timed_sync(p, small) : std::nullopt;
    if (!shape || !base) {
      state.SkipWithError("the sync did not end with the account failed");
      return;
    }
    shape_time += *shape;
    small_time += *base;
  }
  const auto per_sync = [&](std::chrono::nanoseconds total) {
    return std::chrono::duration<double, std::milli>(total).count() / static_cast<double>(state.iterations());
  };
  state.counters["program_ms"] = benchmark::Counter(per_sync(shape_time));
  state.counters["small_ms"] = benchmark::Counter(per_sync(small_time));
  state.counters["times_small"] = benchmark::Counter(per_sync(shape_time) / per_sync(small_time));
}

fakes::FakeResponse with_body(std::string body, std::string content_type) {
  fakes::FakeResponse answer = fakes::CarrierFake::status(400, std::move(body));
  for (auto& [name, value] : answer.headers)
    if (name == "Content-Type") value = content_type;
  return answer;
}

fakes::FakeResponse small_error() { return with_body(erli_error("Nieprawidłowy parametr zapytania")); }

void BM_FailedSync_SmallError(benchmark::State& state) { run_sync(state, small_error()); }
// The same small error answered as late as a 1 MiB answer ends arriving
// (the fake's sending takes about that): what waiting for an answer alone
// costs the program.
void BM_FailedSync_SmallErrorAnsweredLate(benchmark::State& state) {
  fakes::FakeResponse answer = small_error();
  answer.delay = std::chrono::milliseconds(8);
  run_sync(state, answer);
}
void BM_FailedSync_OneLetterMiB(benchmark::State& state) {
  run_sync(state, with_body(std::string(kMiB, 'a'), "text/html"));
}
void BM_FailedSync_WwwAuthenticateBodyMiB(benchmark::State& state) {
  run_sync(state, with_body(repeated("WWW-Authenticate: x\r\n", kMiB), "text/html"));
}
void BM_FailedSync_WwwAuthenticateMessageMiB(benchmark::State& state) {
  run_sync(state, with_body(erli_error(repeated("WWW-Authenticate: x\n", kMiB))));
}
// The same lines filling the body up to the most that is read for a message.
void BM_FailedSync_WwwAuthenticateMessageAtReadLimit(benchmark::State& state) {
  const std::string line = "WWW-Authenticate: x\n";
  const std::size_t room = platforms::kErrorBodyReadLimit - erli_error("").size();
  // Each line is written with its "\n" escaped: one byte more.
  run_sync(state, with_body(erli_error(repeated(line, room / (line.size() + 1) * line.size()))));
}
void BM_FailedSync_WwwAuthenticateHeaders(benchmark::State& state) {
  fakes::FakeResponse answer = small_error();
  // As many lines as the transport takes from a peer: 256 kB of them.
  for (std::size_t bytes = 0; bytes < kMiB / 4; bytes += 21) answer.headers.emplace_back("WWW-Authenticate", "x");
  run_sync(state, answer);
}
void BM_FailedSync_HeldKeyEchoedMiB(benchmark::State& state) {
  const std::string unit = "klucz " + kKey + " " + Json{{"k", kKey}}.dump() + " Basic " +
                           base64::encode("sklep:" + kKey) + " ";
  run_sync(state, with_body(erli_error(repeated(unit, kMiB))));
}

// The masking's worst shape in the body and as an Erli message.
void BM_FailedSync_SecretWordsBodyMiB(benchmark::State& state) {
  run_sync(state, with_body(bench::secret_words_joined(kMiB, 135), "text/html"));
}
void BM_FailedSync_SecretWordsMessageMiB(benchmark::State& state) {
  run_sync(state, with_body(erli_error(bench::secret_words_joined(kMiB, 135))));
}

#define FAILED_SYNC_CASE(name) BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(2.0)

FAILED_SYNC_CASE(BM_FailedSync_SmallError);
FAILED_SYNC_CASE(BM_FailedSync_SmallErrorAnsweredLate);
FAILED_SYNC_CASE(BM_FailedSync_OneLetterMiB);
FAILED_SYNC_CASE(BM_FailedSync_WwwAuthenticateBodyMiB);
FAILED_SYNC_CASE(BM_FailedSync_WwwAuthenticateMessageMiB);
FAILED_SYNC_CASE(BM_FailedSync_WwwAuthenticateMessageAtReadLimit);
FAILED_SYNC_CASE(BM_FailedSync_WwwAuthenticateHeaders);
FAILED_SYNC_CASE(BM_FailedSync_HeldKeyEchoedMiB);
FAILED_SYNC_CASE(BM_FailedSync_SecretWordsBodyMiB);
FAILED_SYNC_CASE(BM_FailedSync_SecretWordsMessageMiB);

}  // namespace

BENCHMARK_MAIN();
