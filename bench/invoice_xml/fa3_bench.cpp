// Reading and writing a 1,000-line FA(3) invoice. The document is generated
// from a fixed seed, so every run measures the same text.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <random>

#include "invoice_xml/fa3/fa3_reader.hpp"
#include "invoice_xml/fa3/fa3_writer.hpp"

namespace {

using namespace vestrano::invoice_xml;
using namespace vestrano::invoice_xml::fa3;

// Turns an amount in hundredths into decimal text and parses that. The sign is written separately
// because integer division drops it for small values: -5 / 100 is 0, so -5 becomes "-0.05" through
// the explicit "-". 123456 becomes "1234.56", and {:02} keeps the leading zero of the fraction.
XsdDecimal amount(std::int64_t minor) {
  const std::string text = fmt::format("{}{}.{:02}", minor < 0 ? "-" : "", std::abs(minor) / 100, std::abs(minor) % 100);
  return *parse_xsd_decimal(text);
}

Faktura thousand_line_invoice() {
  std::mt19937 random(20260210);
  const Date day{std::chrono::year{2026}, std::chrono::month{2}, std::chrono::day{10}};
  Faktura f;
  f.Naglowek.DataWytworzeniaFa = "2026-02-10T09:30:00Z";
  f.Naglowek.SystemInfo = "Vestrano";
  f.Podmiot1.PrefiksPodatnika = EuCountryCode::PL;
  f.Podmiot1.DaneIdentyfikacyjne = {"5252248481", "Hurtownia Artykułów Domowych „Pod Lipą” Sp. z o.o."};
  f.Podmiot1.Adres = {CountryCode::PL, "ul. Marszałkowska 10/12", "00-590 Warszawa", std::nullopt};
  f.Podmiot1.DaneKontaktowe.push_back({"faktury@podlipa.example", "+48 22 123 45 67"});
  f.Podmiot2.DaneIdentyfikacyjne = {NipId{"7740001454"}, "Sklep Internetowy Koliber s.c."};
  f.Podmiot2.Adres = Address{CountryCode::PL, "ul. Ptasia 8", "90-001 Łódź", std::nullopt};
  Fa& fa = f.Fa;
  fa.P_1 = day;
  fa.P_2 = "FV/2026/02/0042";
  fa.supply = day;
  // Net totals per VAT rate, kept as whole hundredths so that the sums are exact. They need 64
  // bits: a line can reach 40 * 99999 = 3999960, and a thousand such lines exceed a 32-bit int.
  std::int64_t net23 = 0;
  std::int64_t net8 = 0;
  // The engine's sequence is fixed by the C++ standard but the mapping done by the distributions
  // is not, so byte counts compare directly only between builds with the same standard library.
  std::uniform_int_distribution<int> quantity(1, 40);
  std::uniform_int_distribution<int> price(99, 99999);
  for (int i = 1; i <= 1000; ++i) {
    FaWiersz line;
    line.NrWierszaFa = i;
    line.UU_ID = fmt::format("aaaaaaaa-0000-4000-8000-{:012}", i);
    line.P_7 = fmt::format("Produkt nr {} – zestaw naczyń kuchennych, rozmiar {} cm, kolor {}", i, 10 + i % 30,
                           i % 2 == 0 ? "biały" : "grafitowy");
    line.Indeks = fmt::format("IDX-{:06}", i);
    line.GTIN = fmt::format("590{:010}", 1234500000 + i);
    line.P_8A = "szt.";
    // Quantity is drawn before price on each line. Swapping, adding or removing a draw shifts
    // every later value and so changes the measured document.
    const int q = quantity(random);
    const int p = price(random);
    line.P_8B = *parse_xsd_decimal(std::to_string(q));
    line.P_9A = amount(p);
    line.P_11 = amount(static_cast<std::int64_t>(q) * p);
    // Every fifth line takes the 8% rate, which gives 200 reduced lines and 800 at 23%. The same
    // flag picks the total below, so line rate and total stay in step.
    const bool reduced = i % 5 == 0;
    line.P_12 = reduced ? VatRateCode::R8 : VatRateCode::R23;
    (reduced ? net8 : net23) += static_cast<std::int64_t>(q) * p;
    if (i % 10 == 0) line.GTU = GtuCode::GTU_06;
    fa.FaWiersz.push_back(std::move(line));
  }
  // VAT is taken once from the total of each rate, not summed over lines, and the division drops
  // the fraction: a net of 1234567 gives 28395041 / 100 = 283950, that is 2839.50.
  const std::int64_t vat23 = net23 * 23 / 100;
  const std::int64_t vat8 = net8 * 8 / 100;
  fa.P_13_1 = amount(net23);
  fa.P_14_1 = amount(vat23);
  fa.P_13_2 = amount(net8);
  fa.P_14_2 = amount(vat8);
  // Uses the already truncated VAT values, so the gross amount equals the sum of the four fields
  // above to the last hundredth.
  fa.P_15 = amount(net23 + vat23 + net8 + vat8);
  Platnosc payment;
  payment.TerminPlatnosci.push_back({Date{std::chrono::year{2026}, std::chrono::month{2}, std::chrono::day{24}}, std::nullopt});
  payment.form = PaymentFormCode::Transfer;
  payment.RachunekBankowy.push_back({"61109010140000071219812874", "WBKPPLPP", std::nullopt, "Santander", std::nullopt});
  fa.Platnosc = payment;
  return f;
}

const Faktura& model() {
  static const Faktura document = thousand_line_invoice();
  return document;
}

// Serializes the model on first use and keeps the result. The reading benchmarks therefore take
// their input from the writer, and a change in its output changes what they measure.
const std::string& text() {
  static const std::string xml = *write_fa3_document(model());
  return xml;
}

void BM_Fa3Write1000Lines(benchmark::State& state) {
  for (auto _ : state) {
    auto xml = write_fa3_document(model());
    if (!xml) state.SkipWithError(xml.error().to_string().c_str());
    benchmark::DoNotOptimize(xml);
  }
  // Total bytes over all iterations, from which the library derives bytes per second. The size
  // comes from the cached text, which is the same model written once.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
  state.counters["bytes"] = static_cast<double>(text().size());
}
BENCHMARK(BM_Fa3Write1000Lines)->Unit(benchmark::kMillisecond);

// Each iteration starts from the XML text, so the time covers parsing as well as filling and
// destroying the model.
void BM_Fa3Read1000Lines(benchmark::State& state) {
  for (auto _ : state) {
    auto document = read_fa3_document(text());
    if (!document) state.SkipWithError(document.error().to_string().c_str());
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
  state.counters["bytes"] = static_cast<double>(text().size());
}
BENCHMARK(BM_Fa3Read1000Lines)->Unit(benchmark::kMillisecond);

// The element tree alone, the part of reading that precedes the FA(3) readers.
void BM_XmlTreeOf1000LineInvoice(benchmark::State& state) {
  for (auto _ : state) {
    auto root = read_xml_document(text());
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}
BENCHMARK(BM_XmlTreeOf1000LineInvoice)->Unit(benchmark::kMillisecond);

}  // namespace

