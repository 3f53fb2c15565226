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
constexpr std::string_view kAdversarial = "token_password_bearer\u00A0x1bearer 123456789012 <secret>a.b@c eyJx.";

// The journal's masking over `unit` repeated to the state's size.
void mask_repeated(benchmark::State& state, std::string_view unit) {
  std::string text = repeated(unit, state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(vestrano::diagnostics::mask_secrets(text));
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_MaskSecrets(benchmark::State& state) { mask_repeated(state, kAdversarial); }
BENCHMARK(BM_MaskSecrets)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity(benchmark::oN);

void BM_ScrubText(benchmark::State& state) {
  std::string text = repeated(kAdversarial, state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(vestrano::telemetry::scrub_text(text));
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ScrubText)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity(benchmark::oN);

void BM_MaskManySecrets(benchmark::State& state) {
  mask_repeated(state, "{\"access_token\":\"abc\",\"n\":1} Bearer x ");
}
BENCHMARK(BM_MaskManySecrets)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity(benchmark::oN);

// Escapes that keep decoding to the masking's last layer: every layer is read
// whole, so the cost is a fixed number of passes over the text.
void BM_MaskEscapeLayers(benchmark::State& state) {
  mask_repeated(state, "password%25252525252525252525252525252525253Dab1 %5C%22x ");
}
BENCHMARK(BM_MaskEscapeLayers)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity(benchmark::oN);

// Every structure the masking parses, and platform messages in prose beside
// them: XML secrets that close and open ones that never do, multipart parts,
// name/value lists, headers and key: value words.
void BM_MaskStructuresAndProse(benchmark::State& state) {
  mask_repeated(
      state,
      "<Token><Value>a1</Value></Token><token>otwarty <param name=\"token\" value=\"v2\"/>"
      "Content-Disposition: form-data; name=\"password\"\r\n\r\nq3\r\n--b\r\n"
      "[{\"name\":\"password\",\"value\":\"z4\"}] X-Auth: w5\r\n"
      "Hasło: musi mieć co najmniej 8 znaków; token: brak; Basic information; code=parcel_size ");
}
BENCHMARK(BM_MaskStructuresAndProse)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity(benchmark::oN);

// Bodies of the journal's bound as peers send them: a JSON answer with
// escaped slashes and a few secrets (the masking reads through its escapes),
// and an HTML error page with character references and no secret.
void BM_MaskJsonBody(benchmark::State& state) {
  std::string text = repeated(
      "{\"id\":\"7f9c\",\"url\":\"https:\\/\\/api.example\\/o\\/1\",\"name\":\"Zam\\u00f3wienie\","
      "\"access_token\":\"abc\",\"note\":\"{\\\"password\\\":\\\"a b\\\"}\"},",
      state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(vestrano::diagnostics::mask_secrets(text));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MaskJsonBody)->Arg(1 << 16);

void BM_MaskHtmlPage(benchmark::State& state) {
  std::string text = repeated(
      "<tr><td class=\"c\">Zam&oacute;wienie&nbsp;12</td><td><a href=\"/o?id=1&amp;p=2\">szczeg&#243;&#322;y</a>"
      "</td></tr>\n",
      state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(vestrano::diagnostics::mask_secrets(text));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MaskHtmlPage)->Arg(1 << 16);

}  // namespace

BENCHMARK_MAIN();
