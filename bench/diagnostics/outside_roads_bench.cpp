// Everything the program does with one failed answer of a platform, in the
// order a sync does it: the answer's "http" record (URL, headers, body), the
// platform's error mapping (its message or the fallback line), and the
// account's failure line of the sync; for a small error and for 1 MiB
// answers of each shape a peer can send. Every road bounds its text before it
// masks it, so past the bound only reading the answer grows: each 1 MiB
// shape should cost a small constant times the small error's roads, not
// times its size. (The journal is off here: the records are built, bounded
// and masked, then dropped; their bytes on disk are bounded the same way.)
// failed_sync_ws_bench measures the same answers through a whole sync.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "common/answer_shapes.hpp"
#include "core/app_error.hpp"
#include "core/base64.hpp"
#include "core/held_secrets.hpp"
#include "diagnostics/records.hpp"
#include "diagnostics/sync_failures.hpp"
#include "fakes/erli_errors.hpp"
#include "platforms/common/platform_errors.hpp"

namespace {

using namespace vestrano;
using Json = nlohmann::json;

using bench::kMiB;
const std::string& kKey = bench::kEchoedKey;

std::string repeated(std::string_view unit, std::size_t size) { return bench::repeated_to(unit, size); }
std::string erli_error(const std::string& message) { return fakes::erli_error_body(message); }

struct Answer {
  diagnostics::HeaderFields headers;
  std::string body;
};

Answer json_answer(std::string body) { return {{{"content-type", "application/json"}}, std::move(body)}; }
Answer html_answer(std::string body) { return {{{"content-type", "text/html"}}, std::move(body)}; }

void run_roads(benchmark::State& state, const Answer& answer) {
  // The error output goes nowhere: its lines are bounded, their writing is not measured.
  static const bool quiet = [] {
    const int null = ::open("/dev/null", O_WRONLY);
    return null >= 0 && ::dup2(null, STDERR_FILENO) >= 0;
  }();
  benchmark::DoNotOptimize(quiet);
  const HeldSecret key(kKey);
  const std::string request = R"({"limit":100,"sort":"updated"})";
  for (auto _ : state) {
    diagnostics::record_http_exchange("erli", "POST", "https://erli.example/svc/shop-api/orders/_search",
                                      std::chrono::steady_clock::now(), request, 400, answer.headers, answer.body);
    const std::string mapped = platforms::map_erli_api_error(400, answer.headers, answer.body);
    benchmark::DoNotOptimize(diagnostics::make_orders_sync_account_failure("erli", "sklep", AppError::message(mapped)));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(answer.body.size()));
}

void BM_FailedAnswer_SmallError(benchmark::State& state) {
  run_roads(state, json_answer(erli_error("Nieprawidłowy parametr zapytania")));
}
void BM_FailedAnswer_OneLetterMiB(benchmark::State& state) {
  run_roads(state, html_answer(std::string(kMiB, 'a')));
}
void BM_FailedAnswer_WwwAuthenticateBodyMiB(benchmark::State& state) {
  run_roads(state, html_answer(repeated("WWW-Authenticate: x\r\n", kMiB)));
}
void BM_FailedAnswer_WwwAuthenticateMessageMiB(benchmark::State& state) {
  run_roads(state, json_answer(erli_error(repeated("WWW-Authenticate: x\n", kMiB))));
}
void BM_FailedAnswer_WwwAuthenticateHeadersMiB(benchmark::State& state) {
  Answer answer = json_answer(erli_error("Nieprawidłowy parametr zapytania"));
  for (std::size_t bytes = 0; bytes < kMiB; bytes += 20) answer.headers.emplace_back("www-authenticate", "x");
  run_roads(state, answer);
}
void BM_FailedAnswer_DistinctHeadersMiB(benchmark::State& state) {
  Answer answer = json_answer(erli_error("Nieprawidłowy parametr zapytania"));
  for (std::size_t i = 0, bytes = 0; bytes < kMiB; ++i, bytes += 20)
    answer.headers.emplace_back("x-h-" + std::to_string(i), "x");
  run_roads(state, answer);
}
void BM_FailedAnswer_HeldKeyEchoedMiB(benchmark::State& state) {
  const std::string unit =
      "klucz " + kKey + " " + Json{{"k", kKey}}.dump() + " Basic " + base64::encode("sklep:" + kKey) + " ";
  run_roads(state, json_answer(erli_error(repeated(unit, kMiB))));
}

#define ROAD_CASE(name) BENCHMARK(name)->Unit(benchmark::kMillisecond)

ROAD_CASE(BM_FailedAnswer_SmallError);
ROAD_CASE(BM_FailedAnswer_OneLetterMiB);
ROAD_CASE(BM_FailedAnswer_WwwAuthenticateBodyMiB);
ROAD_CASE(BM_FailedAnswer_WwwAuthenticateMessageMiB);
ROAD_CASE(BM_FailedAnswer_WwwAuthenticateHeadersMiB);
ROAD_CASE(BM_FailedAnswer_DistinctHeadersMiB);
ROAD_CASE(BM_FailedAnswer_HeldKeyEchoedMiB);

// The held values' pass alone over 64 KiB (the bound), with none, a few and
// the full set of holders held: one step a byte whatever their number.
void BM_MaskHeldSecrets(benchmark::State& state) {
  for (std::int64_t i = 0; i < state.range(0); ++i)
    hold_secret("bench/" + std::to_string(i), "bench-credential-" + std::to_string(i * 7919) + "-Zq");
  const std::string text = repeated("Zamówienie 12 odrzucone: bench-credential-0-Zq? ", 64 << 10);
  for (auto _ : state) benchmark::DoNotOptimize(mask_held_secrets(text, "[sekret]"));
  release_secrets_under("bench/");
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_MaskHeldSecrets)->Arg(0)->Arg(1)->Arg(16)->Arg(kHeldSecretHolders)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
