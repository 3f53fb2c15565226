// Journal masking and report scrubbing over inputs that would make a
// backtracking engine blow up; the reported complexity should be O(N).
#include <benchmark/benchmark.h>

#include <string>

#include "diagnostics/secrets.hpp"
#include "telemetry/scrub.hpp"

namespace {

std::string repeated(std::string_view unit, std::int64_t bytes) {
  std::string out;
  out.reserve(static_cast<std::size_t>(bytes) + unit.size());
  while (static_cast<std::int64_t>(out.size()) < bytes) out += unit;
  return out;
}

// Near misses: key words without an assignment, boundaries that fail, digits
// that never form a stand-alone phone number, tags that never close.
std::string adversarial(std::int64_t bytes) {
  return repeated("token_password_bearer\u00A0x1bearer 123456789012 <secret>a.b@c eyJx.", bytes);
}

void BM_MaskSecrets(benchmark::State& state) {
  std::string text = adversarial(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(vestrano::diagnostics::mask_secrets(text));
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MaskSecrets)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity(benchmark::oN);

void BM_ScrubText(benchmark::State& state) {
  std::string text = adversarial(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(vestrano::telemetry::scrub_text(text));
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ScrubText)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity(benchmark::oN);

void BM_MaskManySecrets(benchmark::State& state) {
  std::string text = repeated("{\"access_token\":\"abc\",\"n\":1} Bearer x ", state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(vestrano::diagnostics::mask_secrets(text));
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MaskManySecrets)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
