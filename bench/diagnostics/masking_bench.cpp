// Journal masking and report scrubbing over inputs that would make a
// backtracking engine blow up; the reported complexity should be O(N).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/answer_shapes.hpp"
#include "core/base64.hpp"
#include "core/held_secrets.hpp"
#include "core/secret_mask.hpp"
#include "diagnostics/journal.hpp"
#include "diagnostics/secrets.hpp"
#include "fakes/erli_errors.hpp"
#include "platforms/common/platform_errors.hpp"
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

// The journal's masking over `text` and its twin by turns, so that no run is
// answered from the remembered masking.
void mask_by_turns(benchmark::State& state, std::string text) {
  const auto texts = vestrano::bench::by_turns(std::move(text));
  std::size_t turn = 0;
  for (auto _ : state) benchmark::DoNotOptimize(vestrano::diagnostics::mask_secrets(texts[turn++ % 2]));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The journal's masking over `unit` repeated to the state's size.
void mask_repeated(benchmark::State& state, std::string_view unit) {
  mask_by_turns(state, repeated(unit, state.range(0)));
  state.SetComplexityN(state.range(0));
}

void BM_MaskSecrets(benchmark::State& state) { mask_repeated(state, kAdversarial); }
BENCHMARK(BM_MaskSecrets)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity(benchmark::oN);

void BM_ScrubText(benchmark::State& state) {
  const auto texts = vestrano::bench::by_turns(repeated(kAdversarial, state.range(0)));
  std::size_t turn = 0;
  for (auto _ : state) benchmark::DoNotOptimize(vestrano::telemetry::scrub_text(texts[turn++ % 2]));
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
  mask_by_turns(state, std::move(text));
}
BENCHMARK(BM_MaskJsonBody)->Arg(1 << 16);

void BM_MaskHtmlPage(benchmark::State& state) {
  std::string text = repeated(
      "<tr><td class=\"c\">Zam&oacute;wienie&nbsp;12</td><td><a href=\"/o?id=1&amp;p=2\">szczeg&#243;&#322;y</a>"
      "</td></tr>\n",
      state.range(0));
  mask_by_turns(state, std::move(text));
}
BENCHMARK(BM_MaskHtmlPage)->Arg(1 << 16);

// Each structure the masking reads and many short lines of every header
// kind, repeated to 64 KiB, 1 MiB and 10 MiB: the masking itself has no
// bound, so each row must fit as linear.
struct Shape {
  const char* name;
  std::string_view unit;
};
constexpr Shape kShapes[] = {
    {"JsonMembers", R"({"id":"7f9c","access_token":"Zq1a","tokens":["a","b"],"n":1,"ok":true},)"},
    {"JsonNameValueList", R"([{"name":"password","type":"string","value":"Zq1a"},{"value":"x","name":"login"}],)"},
    {"JsonEscaped", R"({"data":"{\"password\":\"Zq1a\\\\\",\"u\":\"jan\"}"},)"},
    {"JsonPercentFragment", "q=password%22%3A%22Zq1a%22%2C%22u%22%3A1&p=2 "},
    {"XmlElements", "<Token><Value>Zq1a</Value></Token><Kind>x</Kind><token>otwarty "},
    {"XmlNameValueFields", "<Field><Name>password</Name><Type>s</Type><Value>Zq1a</Value></Field>"},
    {"HtmlInputs", R"(<input name="password" value="Zq1a"><meta name="csrf-token" content="c1"><p>x</p>)"},
    {"FormsAndQueries", "https://a.example/cb?code=Zq1a9&state=1&sig=Zq2b&page=2 pw=x&y=1 "},
    {"Multipart", "--b\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\nZq1a\r\n--b\r\n"},
    {"YamlBlocks", "auth:\n  password: |\n    Zq1a\n    Zq1b\n  user: jan\n"},
    {"PemKeys", "-----BEGIN PRIVATE KEY-----\nMII-Zq1a\n-----END PRIVATE KEY-----\n"},
    {"UrlPathKeys", "https://hooks.example/v1/token/Zq1a9/orders https://h.example/a/b/c "},
    {"HexTokens", "invalid token 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08 x "},
    {"ProseMessages",
     "Authorization: required; signature: SHA256withRSA; passwordPolicy: min8; Unauthorized: AADSTS700082 x\n"},
    {"HeaderWwwAuthenticate", "WWW-Authenticate: Bearer realm\r\n"},
    {"HeaderWwwAuthenticateParams", "WWW-Authenticate: Bearer realm=\"r\", access_token=\"Zq1a\"\r\n"},
    {"HeaderAuthorization", "Authorization: Bearer Zq1a\r\n"},
    {"HeaderProxyAuthorization", "Proxy-Authorization: Basic dXNlcjpwYXNz\r\n"},
    {"HeaderCookie", "Cookie: sid=Zq1a; theme=dark\r\n"},
    {"HeaderSetCookie", "Set-Cookie: sid=Zq1a; Path=/; HttpOnly\r\n"},
    {"HeaderCustom", "X-Api-Key: Zq1a\r\n"},
    {"HeaderContentDisposition", "Content-Disposition: form-data; name=\"token\"\r\n"},
    // The bodies of the failed-sync benchmark, as the journal masks their head.
    {"OneLetter", "a"},
    {"WwwAuthenticateLines", "WWW-Authenticate: x\r\n"},
    {"WwwAuthenticateInJsonString", "WWW-Authenticate: x\\n"},
    // The pre-read's worst shape: each of the secret words, the schemes and
    // a key's head joined by each separator, so that many rules match every
    // few bytes (BM_MaskSecretWordsJoined joins them in a random order).
    {"SecretWordsAndSeparators",
     "token=token\":\"token</token&amp;token%3DBearer=Bearer\":\"Bearer</Bearer&amp;Bearer%3D"
     "-----BEGIN PRIVATE KEY-----=-----BEGIN PRIVATE KEY-----\":\"-----BEGIN PRIVATE KEY-----</"
     "-----BEGIN PRIVATE KEY-----&amp;-----BEGIN PRIVATE KEY-----%3Dhasło=hasło\":\"hasło</hasło&amp;hasło%3D"},
};

const bool kShapesRegistered = [] {
  for (const Shape& shape : kShapes)
    benchmark::RegisterBenchmark((std::string("BM_MaskShape/") + shape.name).c_str(),
                                 [unit = shape.unit](benchmark::State& state) { mask_repeated(state, unit); })
        ->Arg(64 << 10)
        ->Arg(1 << 20)
        ->Arg(10 << 20)
        ->Unit(benchmark::kMillisecond)
        ->Complexity(benchmark::oN);
  return true;
}();

// The pre-read's worst shape again, its words and separators in a seeded
// random order.
void BM_MaskSecretWordsJoined(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  const std::string texts[] = {vestrano::bench::secret_words_joined(bytes, 135),
                               vestrano::bench::secret_words_joined(bytes, 136)};
  std::size_t turn = 0;
  for (auto _ : state) benchmark::DoNotOptimize(vestrano::diagnostics::mask_secrets(texts[turn++ % 2]));
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MaskSecretWordsJoined)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// The bodies of the failed-sync benchmark again, with credentials held as a
// connected account holds them (a marketplace's key, a session's two
// tokens): each form of each is looked for in every text.
const bool kHeldShapesRegistered = [] {
  for (const Shape& shape : kShapes) {
    const std::string_view name = shape.name;
    if (name != "OneLetter" && name != "WwwAuthenticateLines" && name != "WwwAuthenticateInJsonString") continue;
    benchmark::RegisterBenchmark((std::string("BM_MaskShapeWithHeldValues/") + shape.name).c_str(),
                                 [unit = shape.unit](benchmark::State& state) {
                                   const vestrano::HeldSecret key(vestrano::bench::kEchoedKey);
                                   const vestrano::HeldSecret access("eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiI3In0.c2lnbmF0dXJl");
                                   const vestrano::HeldSecret refresh("rt-7Qw9Zx3Lm2Pw4Rt6Yk8Vb1Nc5Xd0Hs");
                                   mask_repeated(state, unit);
                                 })
        ->Arg(64 << 10)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

// The head of a longer text masked as the journal keeps it (cut where a held
// value or an escape the bound left short begins, then masked), as a failed
// answer's body head and its message are, with the credentials held.
const bool kJournalHeadsRegistered = [] {
  for (const Shape& shape : kShapes) {
    const std::string_view name = shape.name;
    if (name != "WwwAuthenticateLines" && name != "WwwAuthenticateInJsonString" && name != "SecretWordsAndSeparators")
      continue;
    benchmark::RegisterBenchmark((std::string("BM_JournalHeadOfLongerText/") + shape.name).c_str(),
                                 [unit = shape.unit](benchmark::State& state) {
                                   const vestrano::HeldSecret key(vestrano::bench::kEchoedKey);
                                   const auto texts = vestrano::bench::by_turns(repeated(unit, state.range(0)));
                                   std::size_t turn = 0;
                                   for (auto _ : state)
                                     benchmark::DoNotOptimize(
                                         vestrano::journal_masking_of(texts[turn++ % 2], std::size_t{1} << 20));
                                   state.SetBytesProcessed(state.iterations() * state.range(0));
                                 })
        ->Arg(64 << 10)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

// The connected key echoed plain, in JSON and in a base64 Basic pair, as the
// failed-sync benchmark's answer echoes it: the message, and the message as
// a JSON body carries it (each of its quotes escaped once more), with the
// key held. Every echo is masked by its value.
const bool kHeldEchoesRegistered = [] {
  for (const bool body : {false, true})
    benchmark::RegisterBenchmark(body ? "BM_MaskHeldKeyEchoedBody" : "BM_MaskHeldKeyEchoedMessage",
                                 [body](benchmark::State& state) {
                                   const std::string& key = vestrano::bench::kEchoedKey;
                                   const vestrano::HeldSecret held(key);
                                   const std::string unit = "klucz " + key + " " + nlohmann::json{{"k", key}}.dump() +
                                                            " Basic " + vestrano::base64::encode("sklep:" + key) + " ";
                                   std::string text = repeated(unit, state.range(0));
                                   if (body) text = nlohmann::json{{"message", text}}.dump();
                                   text.resize(static_cast<std::size_t>(state.range(0)));
                                   mask_by_turns(state, std::move(text));
                                 })
        ->Arg(64 << 10)
        ->Unit(benchmark::kMillisecond);
  return true;
}();

// The search for the held values alone (the first step of every masking),
// with the connected key held, over the texts that cost a failed sync the
// most: the secret words joined, the echoed key's message and its JSON body,
// and the header lines plain and inside a JSON string.
std::string echoed_key_text(bool body, std::size_t size) {
  const std::string& key = vestrano::bench::kEchoedKey;
  const std::string unit = "klucz " + key + " " + nlohmann::json{{"k", key}}.dump() + " Basic " +
                           vestrano::base64::encode("sklep:" + key) + " ";
  std::string text = repeated(unit, static_cast<std::int64_t>(size));
  if (body) text = nlohmann::json{{"message", text}}.dump();
  text.resize(size);
  return text;
}

std::string repeated_to_size(std::string_view unit, std::size_t size) {
  std::string text = repeated(unit, static_cast<std::int64_t>(size));
  text.resize(size);
  return text;
}

const bool kHeldSearchRegistered = [] {
  struct HeldSearchText {
    const char* name;
    std::string (*text)(std::size_t size);
  };
  static constexpr HeldSearchText kTexts[] = {
      {"SecretWordsJoined", [](std::size_t size) { return vestrano::bench::secret_words_joined(size, 135); }},
      {"HeldKeyEchoedMessage", [](std::size_t size) { return echoed_key_text(false, size); }},
      {"HeldKeyEchoedBody", [](std::size_t size) { return echoed_key_text(true, size); }},
      {"WwwAuthenticateLines", [](std::size_t size) { return repeated_to_size("WWW-Authenticate: x\r\n", size); }},
      {"WwwAuthenticateInJsonString",
       [](std::size_t size) { return repeated_to_size("WWW-Authenticate: x\\n", size); }},
  };
  for (const HeldSearchText& text : kTexts)
    benchmark::RegisterBenchmark((std::string("BM_HeldSearchAlone/") + text.name).c_str(),
                                 [make = text.text](benchmark::State& state) {
                                   const vestrano::HeldSecret key(vestrano::bench::kEchoedKey);
                                   const auto texts =
                                       vestrano::bench::by_turns(make(static_cast<std::size_t>(state.range(0))));
                                   std::size_t turn = 0;
                                   for (auto _ : state)
                                     benchmark::DoNotOptimize(vestrano::mask_held_secrets(texts[turn++ % 2], "[x]"));
                                   state.SetBytesProcessed(state.iterations() * state.range(0));
                                 })
        ->Arg(64 << 10)
        ->Unit(benchmark::kMillisecond);
  return true;
}();

// A body that ends in a chain of escapes each of whose layers decodes to one
// more escape, two bytes shorter ("%" and "25" fifteen times and "41"; the
// same chain begun as "\u0025", and "&amp;" sixteen times over), against
// plain text of the same size: the decoded layers must cost the masking
// little more than the plain text.
struct Chain {
  const char* name;
  std::string tail;
  bool throughout = false;  // the chain after every 17 bytes of text, not once at the end
};

std::string repeated_times(std::string_view unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

const Chain kChains[] = {
    {"Plain", ""},
    {"Percent", "%" + repeated_times("25", 15) + "41"},
    {"JsonEscape", "\\u0025" + repeated_times("25", 15) + "41"},
    {"HtmlReference", "&" + repeated_times("amp;", 16) + "lt;"},
    // The worst shape for the layers: every layer of the whole text holds
    // escapes, each only a little shorter than the one above.
    {"PercentThroughout", "%" + repeated_times("25", 15) + "41", true},
};

// The same with a connected account's credentials held, which are looked for
// in every layer the chains hide.
const bool kChainsRegistered = [] {
  for (const bool held : {false, true})
  for (const Chain& chain : kChains)
    benchmark::RegisterBenchmark((std::string(held ? "BM_MaskEscapeChainWithHeldValues/" : "BM_MaskEscapeChain/") +
                                  chain.name).c_str(),
                                 [tail = chain.tail, throughout = chain.throughout, held](benchmark::State& state) {
                                   std::vector<std::unique_ptr<vestrano::HeldSecret>> values;
                                   if (held)
                                     for (const std::string& value :
                                          {vestrano::bench::kEchoedKey,
                                           std::string("eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiI3In0.c2lnbmF0dXJl"),
                                           std::string("rt-7Qw9Zx3Lm2Pw4Rt6Yk8Vb1Nc5Xd0Hs")})
                                       values.push_back(std::make_unique<vestrano::HeldSecret>(value));
                                   const auto size = static_cast<std::size_t>(state.range(0));
                                   std::string text = repeated(throughout ? "Nieprawidlowe nr " + tail
                                                                          : std::string("Nieprawidlowe dane paczki nr 12; "),
                                                               static_cast<std::int64_t>(size));
                                   text.resize(size - tail.size());
                                   text += tail;
                                   mask_by_turns(state, std::move(text));
                                 })
        ->Arg(64 << 10)
        ->Arg(1 << 20)
        ->Unit(benchmark::kMillisecond);
  return true;
}();

// A platform's message of any size in a 400: the answer carries it bounded
// as the journal cuts a text, so past the bound only reading the body grows.
void BM_PlatformMessage(benchmark::State& state) {
  const auto bodies = vestrano::bench::by_turns(
      nlohmann::json{{"message", repeated("Nieprawidłowe dane paczki; token: brak ", state.range(0))}}.dump());
  std::size_t turn = 0;
  for (auto _ : state) benchmark::DoNotOptimize(vestrano::platforms::map_shipx_api_error(400, bodies[turn++ % 2]));
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlatformMessage)->Arg(64 << 10)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// What the program masks of one failed answer of 1 MiB, the connected key
// held: the body's head for the journal's record of the exchange, and the
// message read from the head for the seller (an Erli 400, as the failed-sync
// benchmark answers). The transport, the storage and the event are left
// out: this is the masking's part of that sync.
const bool kFailedAnswerRegistered = [] {
  struct Answer {
    const char* name;
    std::string (*body)();
  };
  static constexpr Answer kAnswers[] = {
      {"SmallError", [] { return vestrano::fakes::erli_error_body("Nieprawidłowy parametr zapytania"); }},
      {"OneLetter", [] { return std::string(1 << 20, 'a'); }},
      {"WwwAuthenticateMessage",
       [] { return vestrano::fakes::erli_error_body(vestrano::bench::repeated_to("WWW-Authenticate: x\n", 1 << 20)); }},
      {"WwwAuthenticateMessageAtReadLimit",
       [] {
         // The lines filling the body up to the most that is read whole for a
         // message, each written with its "\n" escaped: one byte more.
         const std::string line = "WWW-Authenticate: x\n";
         const std::size_t room = vestrano::platforms::kErrorBodyReadLimit - vestrano::fakes::erli_error_body("").size();
         return vestrano::fakes::erli_error_body(vestrano::bench::repeated_to(line, room / (line.size() + 1) * line.size()));
       }},
      {"HeldKeyEchoedMessage", [] { return vestrano::fakes::erli_error_body(echoed_key_text(false, 1 << 20)); }},
      {"SecretWordsBody", [] { return vestrano::bench::secret_words_joined(1 << 20, 135); }},
      {"SecretWordsMessage",
       [] { return vestrano::fakes::erli_error_body(vestrano::bench::secret_words_joined(1 << 20, 135)); }},
  };
  for (const Answer& answer : kAnswers)
    benchmark::RegisterBenchmark((std::string("BM_FailedAnswerMasking/") + answer.name).c_str(),
                                 [make = answer.body](benchmark::State& state) {
                                   const vestrano::HeldSecret key(vestrano::bench::kEchoedKey);
                                   const auto bodies = vestrano::bench::by_turns(make());
                                   const vestrano::platforms::HeaderList headers{{"Content-Type", "application/json"}};
                                   std::size_t turn = 0;
                                   for (auto _ : state) {
                                     const std::string& whole = bodies[turn++ % 2];
                                     // What the client keeps of a body: a byte past the read limit.
                                     const std::string_view kept =
                                         std::string_view(whole).substr(0, vestrano::platforms::kErrorBodyReadLimit + 1);
                                     const std::size_t dropped = whole.size() - kept.size();
                                     benchmark::DoNotOptimize(vestrano::diagnostics::cut_body_for_journal(kept, dropped));
                                     benchmark::DoNotOptimize(
                                         vestrano::platforms::map_erli_api_error(400, headers, kept, dropped));
                                   }
                                 })
        ->Unit(benchmark::kMillisecond);
  return true;
}();

// What a command's typed credentials cost: `count` arguments of 4,000 bytes
// each with marks every escaping changes (the size the seller could paste
// into each of them), held for one
// call with a masking of a peer's answer while they are, then let go; as one
// call, and as eight calls at once (->Threads(8)). Peak memory is read from
// the process (/usr/bin/time -v) by running one row alone.
std::vector<std::string> typed_arguments(std::int64_t count, int thread) {
  std::vector<std::string> out;
  for (std::int64_t i = 0; i < count; ++i) {
    std::string value = "t" + std::to_string(thread) + "-" + std::to_string(i) + "-";
    // Marks each escaping changes among the letters, as a pasted key holds.
    while (value.size() < 4000) value += std::to_string(value.size() * 7919 % 9973) + "Qz/+\"&<>=%ł";
    value.resize(4000);
    out.push_back(std::move(value));
  }
  return out;
}

void BM_TypedCredentials(benchmark::State& state) {
  const auto values = typed_arguments(state.range(0), state.thread_index());
  const std::string answer = R"({"errors":[{"message":"Nieprawid\u0142owy klucz )" + values.front().substr(0, 40) +
                             R"(","code":"UNAUTHORIZED"}]})";
  for (auto _ : state) {
    const vestrano::HeldSecrets held(values);
    benchmark::DoNotOptimize(vestrano::diagnostics::mask_secrets(answer));
  }
}
BENCHMARK(BM_TypedCredentials)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TypedCredentials)->Arg(15)->Threads(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
