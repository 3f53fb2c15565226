// Everything the program does with one failed answer of a platform, in the
// order a sync does it: the answer's "http" record (URL, headers, body), the
// platform's error mapping (its message, or the fallback line with its
// "error" record), and the account's failure line and failure of the sync;
// for the orders and returns syncs (an Erli answer) and the shipments sync
// (an InPost ShipX answer), for a small error and for 1 MiB answers of each
// shape a peer can send (a body past the read limit gives no message; one
// case fills a message's body up to that limit). Every road bounds its text
// before it masks it, so past the bound only reading the answer grows: each 1 MiB shape should cost
// a small constant times the small error's roads, not times its size. (The
// journal's file is off here: the records are built, bounded and masked,
// then dropped; their bytes on disk are bounded the same way.)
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
#include "core/error_report.hpp"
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

enum class Sync { Orders, Returns, Shipments };

struct Road {
  const char* area;
  const char* url;
};

Road road_of(Sync sync) {
  switch (sync) {
    case Sync::Orders: return {"erli", "https://erli.example/svc/shop-api/orders/_search"};
    case Sync::Returns: return {"erli", "https://erli.example/svc/shop-api/returns/_search"};
    case Sync::Shipments: return {"inpost_shipx", "https://shipx.example/v1/organizations"};
  }
  return {};
}

// The account's failure as each sync makes it of the mapped error.
void fail_account(Sync sync, const std::string& mapped) {
  const AppError error = AppError::message(mapped);
  switch (sync) {
    case Sync::Orders:
      benchmark::DoNotOptimize(diagnostics::make_orders_sync_account_failure("erli", "sklep", error));
      return;
    case Sync::Returns:
      benchmark::DoNotOptimize(diagnostics::make_returns_sync_account_failure("erli", "sklep", error));
      return;
    case Sync::Shipments:
      print_error_line("[separate-shipments] sync inpost_shipx / sklep: " + error.full_text());
      benchmark::DoNotOptimize(error.text());
      return;
  }
}

void run_roads(benchmark::State& state, Sync sync, const Answer& answer) {
  // The error output goes nowhere: its lines are bounded, their writing is
  // not measured. The "error" records of the reported lines are made as the
  // program makes them (masked and bounded), then dropped with the others.
  static const bool quiet = [] {
    install_error_journal(diagnostics::record_error_detail, diagnostics::record_masked_error_detail);
    const int null = ::open("/dev/null", O_WRONLY);
    return null >= 0 && ::dup2(null, STDERR_FILENO) >= 0;
  }();
  benchmark::DoNotOptimize(quiet);
  const HeldSecret key(kKey);
  const Road road = road_of(sync);
  const std::string request = R"({"limit":100,"sort":"updated"})";
  const auto bodies = bench::by_turns(answer.body);
  std::size_t turn = 0;
  for (auto _ : state) {
    const std::string& body = bodies[turn++ % 2];
    diagnostics::record_http_exchange(road.area, sync == Sync::Shipments ? "GET" : "POST", road.url,
                                      std::chrono::steady_clock::now(), request, 400, answer.headers, body);
    const std::string mapped = sync == Sync::Shipments ? platforms::map_shipx_api_error(400, body)
                                                       : platforms::map_erli_api_error(400, answer.headers, body);
    fail_account(sync, mapped);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(answer.body.size()));
}

// A platform's error body holding `message`: Erli's error record, or ShipX's.
std::string error_body(Sync sync, const std::string& message) {
  if (sync == Sync::Shipments) return Json{{"status", 400}, {"error", "validation_failed"}, {"message", message}}.dump();
  return erli_error(message);
}

// `%` and `25` fifteen times and `41`: each decoded layer two bytes shorter
// than the one above.
std::string escape_chain() {
  std::string chain = "%";
  for (int i = 0; i < 15; ++i) chain += "25";
  return chain + "41";
}

const std::string kSmallMessage = "Nieprawidłowy parametr zapytania";

void small_error(benchmark::State& state, Sync sync) {
  run_roads(state, sync, json_answer(error_body(sync, kSmallMessage)));
}
void one_letter(benchmark::State& state, Sync sync) { run_roads(state, sync, html_answer(std::string(kMiB, 'a'))); }
void www_authenticate_body(benchmark::State& state, Sync sync) {
  run_roads(state, sync, html_answer(repeated("WWW-Authenticate: x\r\n", kMiB)));
}
void www_authenticate_message(benchmark::State& state, Sync sync) {
  run_roads(state, sync, json_answer(error_body(sync, repeated("WWW-Authenticate: x\n", kMiB))));
}
// The same lines filling a body up to the most that is read for a message:
// the dearest message a body can still give.
void www_authenticate_message_at_read_limit(benchmark::State& state, Sync sync) {
  const std::string line = "WWW-Authenticate: x\n";
  const std::size_t room = platforms::kErrorBodyReadLimit - error_body(sync, "").size();
  // Each line is written with its "\n" escaped: one byte more.
  const std::string lines = repeated(line, room / (line.size() + 1) * line.size());
  run_roads(state, sync, json_answer(error_body(sync, lines)));
}
void www_authenticate_headers(benchmark::State& state, Sync sync) {
  Answer answer = json_answer(error_body(sync, kSmallMessage));
  for (std::size_t bytes = 0; bytes < kMiB; bytes += 20) answer.headers.emplace_back("www-authenticate", "x");
  run_roads(state, sync, answer);
}
void distinct_headers(benchmark::State& state, Sync sync) {
  Answer answer = json_answer(error_body(sync, kSmallMessage));
  for (std::size_t i = 0, bytes = 0; bytes < kMiB; ++i, bytes += 20)
    answer.headers.emplace_back("x-h-" + std::to_string(i), "x");
  run_roads(state, sync, answer);
}
// The chain at the end of 1 MiB of text, as a body and inside the message.
void chain_body(benchmark::State& state, Sync sync) {
  const std::string chain = escape_chain();
  run_roads(state, sync, html_answer(std::string(kMiB - chain.size(), 'a') + chain));
}
void chain_message(benchmark::State& state, Sync sync) {
  const std::string chain = escape_chain();
  run_roads(state, sync, json_answer(error_body(sync, std::string(kMiB - chain.size(), 'a') + chain)));
}
// The chain throughout the text.
void chains_message(benchmark::State& state, Sync sync) {
  run_roads(state, sync, json_answer(error_body(sync, repeated(escape_chain() + " ", kMiB))));
}
void held_key_echoed(benchmark::State& state, Sync sync) {
  const std::string unit =
      "klucz " + kKey + " " + Json{{"k", kKey}}.dump() + " Basic " + base64::encode("sklep:" + kKey) + " ";
  run_roads(state, sync, json_answer(error_body(sync, repeated(unit, kMiB))));
}

#define ROAD_CASE(shape)                                                                                        \
  BENCHMARK_CAPTURE(shape, orders, Sync::Orders)->Unit(benchmark::kMillisecond);                               \
  BENCHMARK_CAPTURE(shape, returns, Sync::Returns)->Unit(benchmark::kMillisecond);                             \
  BENCHMARK_CAPTURE(shape, shipments, Sync::Shipments)->Unit(benchmark::kMillisecond)

ROAD_CASE(small_error);
ROAD_CASE(one_letter);
ROAD_CASE(www_authenticate_body);
ROAD_CASE(www_authenticate_message);
ROAD_CASE(www_authenticate_message_at_read_limit);
ROAD_CASE(www_authenticate_headers);
ROAD_CASE(distinct_headers);
ROAD_CASE(chain_body);
ROAD_CASE(chain_message);
ROAD_CASE(chains_message);
ROAD_CASE(held_key_echoed);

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
