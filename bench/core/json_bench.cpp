// Reading and writing about 1 MB of order-like records with the record codec,
// against nlohmann's parse of the same text into a plain value; and the line
// of a journal record carrying a 64 KiB text, by nlohmann's dump and by the
// writer of the same text that copies plain runs whole.
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "core/json/dump_text.hpp"
#include "core/json/json.hpp"
#include "core/json/shared_records.hpp"

namespace {
namespace json = vestrano::json;

// make_orders casts a number from 0 to 3 straight to this enum, so the four values have to stay
// contiguous from zero. A fifth one would not be drawn until the modulus there is raised too.
enum class BenchStatus { Paid, Unpaid, Cod, Refunded };
JSON_ENUM(BenchStatus, (Paid, "paid"), (Unpaid, "unpaid"), (Cod, "cod"), (Refunded, "refunded"))

struct BenchLine {
  std::string offerId;
  std::string offerName;
  std::string imgUrl;
  std::int64_t quantity = 0;
  vestrano::Money unitPrice;
};
JSON_RECORD(BenchLine, offerId, offerName, imgUrl, quantity, unitPrice)

struct BenchOrder {
  std::int64_t id = 0;
  std::string externalId;
  std::string orderedAt;
  std::string customerName;
  std::string customerCity;
  std::optional<std::string> email;
  json::Opt<std::string, json::OmitNone> buyerMessage;
  vestrano::ShipmentChannel channel;
  BenchStatus status = BenchStatus::Paid;
  bool invoiceRequested = false;
  double weightKg = 0;
  vestrano::Money amount;
  std::vector<BenchLine> lines;
  std::optional<std::string> trackingNumber;
};
JSON_RECORD(BenchOrder, id, externalId, orderedAt, customerName, customerCity, email, buyerMessage, channel, status,
            invoiceRequested, weightKg, amount, lines, trackingNumber)

std::vector<BenchOrder> make_orders(std::size_t target_bytes) {
  // The constant seed makes every run of one build read and write the same records, so timings of
  // two runs can be compared.
  std::mt19937_64 rng(20260501);
  const std::vector<std::string> first = {"Zofia", "Łukasz", "Małgorzata", "Wojciech", "Agnieszka", "Paweł", "Józef"};
  const std::vector<std::string> last = {"Wójcik", "Kowalczyk", "Żak", "Szymańska", "Dąbrowski", "Gęsiak"};
  const std::vector<std::string> cities = {"Łódź", "Kraków", "Gdańsk", "Wrocław", "Poznań", "Bielsko-Biała", "Zielona Góra"};
  const std::vector<std::string> goods = {"Kubek ceramiczny „Żubr”", "Szalik wełniany", "Świeca sojowa — jaśmin",
                                          "Zestaw śrubek M4 (100 szt.)", "Etui na telefon", "Książka: Pan Tadeusz"};
  const std::vector<std::string> platforms = {"allegro", "erli", "inpost_merchant"};
  // Hands back a reference into the list instead of a copy. The list must not be empty, since its
  // size is the divisor.
  auto pick = [&](const std::vector<std::string>& v) -> const std::string& { return v[rng() % v.size()]; };
  std::vector<BenchOrder> orders;
  std::size_t bytes = 0;
  // The size is tested before each order, so the last one may carry the total past the target: the
  // result has at least target_bytes, not at most.
  for (std::int64_t i = 0; bytes < target_bytes; ++i) {
    BenchOrder o;
    o.id = 100000 + i;
    o.externalId = "c0a8" + std::to_string(rng() % 1000000000) + "-ab12-11ef-" + std::to_string(rng() % 100000);
    // Each random part is kept to a fixed number of digits, so no zero padding is needed: months
    // 01 to 09, days 10 to 19, minutes 10 to 59. Draws of 4, 3 and 7 give
    // 2026-05-13T12:17:00.000Z.
    o.orderedAt = "2026-0" + std::to_string(1 + rng() % 9) + "-1" + std::to_string(rng() % 10) + "T12:" +
                  std::to_string(10 + rng() % 50) + ":00.000Z";
    o.customerName = pick(first) + " " + pick(last);
    o.customerCity = pick(cities);
    // Left unset in about one order of three, so that the reader and the writer meet both the
    // present and the absent case.
    if (rng() % 3 != 0) o.email = "klient" + std::to_string(rng() % 100000) + "@example.pl";
    // The line break has to be escaped in JSON and the Polish letters take several bytes each, so
    // this text can't be handled as one plain ASCII run.
    if (rng() % 4 == 0) o.buyerMessage = "Proszę o szybką wysyłkę, dziękuję!\nPozdrawiam";
    o.channel = {pick(platforms), "sklep-" + std::to_string(rng() % 5)};
    o.status = static_cast<BenchStatus>(rng() % 4);
    o.invoiceRequested = rng() % 5 == 0;
    // From 0.00 to 49.99. Most such hundredths have no exact binary form, which makes number
    // formatting and parsing do real work.
    o.weightKg = static_cast<double>(rng() % 5000) / 100.0;
    std::int64_t total = 0;
    // The count is drawn once, in the loop's initialiser, giving one to four lines. Drawn in the
    // condition, it would change on each pass.
    for (std::size_t l = 0, n = 1 + rng() % 4; l < n; ++l) {
      BenchLine line;
      // The sum lies between 10,000,000,000 and 10,999,999,999, so the id has eleven digits
      // whatever is drawn.
      line.offerId = std::to_string(10000000000 + rng() % 1000000000);
      line.offerName = pick(goods);
      line.imgUrl = "https://img.example.pl/original/" + std::to_string(rng() % 1000000) + ".jpg";
      line.quantity = 1 + static_cast<std::int64_t>(rng() % 3);
      line.unitPrice = {static_cast<std::int64_t>(rng() % 50000), "PLN"};
      // Added up before the line is moved into the order below. Two pieces at 1999 and one at 500
      // make an amount of 4498.
      total += line.quantity * line.unitPrice.amountMinor;
      o.lines.push_back(std::move(line));
    }
    o.amount = {total, "PLN"};
    if (rng() % 2 == 0) o.trackingNumber = "6" + std::to_string(rng() % 1000000000000);
    // Each order is written out once here just to learn its length; the extra byte stands for the
    // comma between array elements.
    bytes += json::write_text(o).size() + 1;
    orders.push_back(std::move(o));
  }
  return orders;
}

// Built on the first call and shared by the benchmarks afterwards. They call it, or text(), ahead
// of their timed loops, so generating the data stays out of the figures.
const std::vector<BenchOrder>& orders() {
  static const std::vector<BenchOrder> o = make_orders(1 << 20);
  return o;
}
// The same orders as one JSON array. The readers parse this text, so what they are given is what
// the record codec itself wrote.
const std::string& text() {
  static const std::string t = json::write_text(orders());
  return t;
}

// The result is created and destroyed inside the loop, so the time covers freeing the records as
// well as decoding them.
void BM_ReadTyped(benchmark::State& state) {
  const std::string& t = text();
  for (auto _ : state) {
    auto r = json::read<std::vector<BenchOrder>>(t);
    if (!r) state.SkipWithError(r.error().message.c_str());
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.size()));
}
BENCHMARK(BM_ReadTyped)->Unit(benchmark::kMillisecond);

// The yardstick for BM_ReadTyped: same text, but the result is a generic tree with no field
// matched to a C++ type.
void BM_NlohmannParse(benchmark::State& state) {
  const std::string& t = text();
  for (auto _ : state) {
    auto v = nlohmann::json::parse(t);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.size()));
}
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);

// Decodes from a tree parsed before the loop, which separates the cost of filling the records from
// the cost of parsing text.
void BM_ReadFromValue(benchmark::State& state) {
  const std::string& t = text();
  const nlohmann::json v = nlohmann::json::parse(t);
  for (auto _ : state) {
    auto r = json::read<std::vector<BenchOrder>>(v);
    if (!r) state.SkipWithError(r.error().message.c_str());
    benchmark::DoNotOptimize(r);
  }
  // No text is read in this loop. The length of the source text is used all the same, so that the
  // rate stands on the same scale as that of BM_ReadTyped.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.size()));
}
BENCHMARK(BM_ReadFromValue)->Unit(benchmark::kMillisecond);

void BM_WriteText(benchmark::State& state) {
  const auto& o = orders();
  // Taken from the string written last. The input doesn't change between iterations, so one length
  // holds for the whole run.
  std::size_t size = 0;
  for (auto _ : state) {
    std::string s = json::write_text(o);
    size = s.size();
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_WriteText)->Unit(benchmark::kMillisecond);

// Starts from a parsed tree, not from the records, so building that tree is no part of the time.
// The rate uses the length of its own dump.
void BM_NlohmannDump(benchmark::State& state) {
  const nlohmann::json v = nlohmann::json::parse(text());
  std::size_t size = 0;
  for (auto _ : state) {
    std::string s = v.dump();
    size = s.size();
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_NlohmannDump)->Unit(benchmark::kMillisecond);

// A failed request's record as the journal writes it, its body 64 KiB of
// "WWW-Authenticate: x\n" lines (argument 0) or of plain text (argument 1).
nlohmann::json record_with_long_text(std::int64_t shape) {
  // The first unit is 20 bytes and ends in a line break, so an escape falls due every 20 bytes.
  // The second is 34 bytes of ASCII with nothing to escape, which lets a writer copy long runs.
  const std::string unit = shape == 0 ? "WWW-Authenticate: x\n" : "Nieprawidlowy parametr zapytania. ";
  // Whole units only, so the body stops just short of 65,536 bytes: 3276 units make 65,520 bytes,
  // and 1927 of the plain ones make 65,518.
  std::string body;
  while (body.size() + unit.size() <= 65'536) body += unit;
  // nlohmann turns a brace list of pairs that start with a string into an object, which is what
  // the outer list relies on. The headers need the explicit array() to stay a list of name and
  // value pairs.
  return {{"area", "erli"},        {"method", "POST"},     {"url", "https://erli.example/svc/shop-api/orders/_search"},
          {"status", 400},         {"elapsed_ms", 12},     {"request_body", nullptr},
          {"response_body", body}, {"kind", "http"},       {"ts", "2026-12-31T23:00:00.123+01:00"},
          {"version", "1.0.0"},    {"response_headers", nlohmann::json::array({{"Content-Type", "text/html"}})}};
}

void BM_RecordLineNlohmannDump(benchmark::State& state) {
  const nlohmann::json record = record_with_long_text(state.range(0));
  std::size_t size = 0;
  for (auto _ : state) {
    // Compact, with non-ASCII characters left as they are. The replace handler puts U+FFFD in
    // place of invalid UTF-8, where the default one would throw.
    std::string line = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    size = line.size();
    benchmark::DoNotOptimize(line);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_RecordLineNlohmannDump)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RecordLineDumpText(benchmark::State& state) {
  const nlohmann::json record = record_with_long_text(state.range(0));
  // Compared once per shape, before the clock starts: a faster writer is of use only if its line
  // matches byte for byte. On a difference the benchmark is reported as an error and its loop does
  // not run.
  if (json::dump_text(record) != record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
    state.SkipWithError("the line differs from nlohmann's");
  std::size_t size = 0;
  for (auto _ : state) {
    std::string line = json::dump_text(record);
    size = line.size();
    benchmark::DoNotOptimize(line);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_RecordLineDumpText)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
