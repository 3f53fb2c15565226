// Reading a large FA(3)-shaped invoice (1,000 invoice lines) through the pull
// tokenizer alone and through the element tree builder. Reported as bytes per
// second (the target for reading is at least 50 MB/s).
#include <benchmark/benchmark.h>

#include <string>

#include <fmt/format.h>

#include "invoice_xml/core/xml_reader.hpp"
#include "invoice_xml/core/xml_tree.hpp"

namespace {

using namespace vestrano::invoice_xml;

// A seeded, deterministic FA(3)-shaped document with `lines` FaWiersz.
std::string make_invoice(int lines) {
  // The header mixes an escaped ampersand, indentation and non-ASCII letters into the text, so
  // entity decoding and multi-byte characters are part of the input.
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<Faktura xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\">\n"
      "  <Naglowek>\n"
      "    <KodFormularza kodSystemowy=\"FA (3)\" wersjaSchemy=\"1-0E\">FA</KodFormularza>\n"
      "    <WariantFormularza>3</WariantFormularza>\n"
      "    <DataWytworzeniaFa>2026-02-01T12:00:00Z</DataWytworzeniaFa>\n"
      "  </Naglowek>\n"
      "  <Podmiot1><DaneIdentyfikacyjne><NIP>5261040828</NIP><Nazwa>Sklep &amp; Hurtownia</Nazwa>"
      "</DaneIdentyfikacyjne><Adres><KodKraju>PL</KodKraju><AdresL1>ul. Prosta 1</AdresL1></Adres></Podmiot1>\n"
      "  <Podmiot2><DaneIdentyfikacyjne><NIP>7740001454</NIP><Nazwa>Kupujący</Nazwa></DaneIdentyfikacyjne>"
      "<JST>2</JST><GV>2</GV></Podmiot2>\n"
      "  <Fa>\n    <KodWaluty>PLN</KodWaluty>\n    <P_1>2026-02-01</P_1>\n    <P_2>FV/1/02/2026</P_2>\n";
  unsigned seed = 12345;
  for (int i = 1; i <= lines; ++i) {
    // A linear congruential step in unsigned arithmetic, where overflow wraps by definition, so
    // the sequence is reproducible. Quantity and price take shifted bits because the lowest bits
    // of such a generator repeat after short periods.
    seed = seed * 1103515245U + 12345U;
    // Quantity lies in 1 to 50 and price in 100 to 99999 hundredths. With a 32-bit unsigned, the
    // first seed is 3554416254: quantity 54236 % 50 + 1 = 37, price 13884438 % 99900 + 100 =
    // 98338, written as 983.38, and a line amount of 3638506, written as 36385.06.
    const unsigned quantity = 1 + (seed >> 16) % 50;
    const unsigned price = 100 + (seed >> 8) % 99900;
    xml += fmt::format(
        "    <FaWiersz>\n      <NrWierszaFa>{}</NrWierszaFa>\n      <UU_ID>wiersz-{:06}</UU_ID>\n"
        "      <P_7>Towar nr {} – opis &lt;{}&gt;</P_7>\n      <Indeks>IDX-{:05}</Indeks>\n"
        "      <P_8A>szt.</P_8A>\n      <P_8B>{}</P_8B>\n      <P_9A>{}.{:02}</P_9A>\n"
        "      <P_11>{}.{:02}</P_11>\n      <P_12>23</P_12>\n    </FaWiersz>\n",
        i, i, i, seed % 1000, i, quantity, price / 100, price % 100, price * quantity / 100,
        price * quantity % 100);
  }
  xml += "  </Fa>\n</Faktura>\n";
  return xml;
}

const std::string& invoice() {
  static const std::string text = make_invoice(1000);
  return text;
}

void BM_Tokenizer(benchmark::State& state) {
  // Fetched before the loop, so generating the document is not timed.
  const std::string& text = invoice();
  for (auto _ : state) {
    // A new reader per iteration, since each pass has to start at the beginning of the text.
    XmlPullReader reader(text);
    XmlEvent event;
    std::size_t events = 0;
    while (reader.next(event) && event.kind != XmlEventKind::End) ++events;
    // Using the count keeps the compiler from discarding the token loop. The End event is not
    // included in it.
    benchmark::DoNotOptimize(events);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_Tokenizer);

// Runs over the same text as the tokenizer benchmark, so the two rates can be compared directly to
// see what building the tree adds.
void BM_ReadXmlDocument(benchmark::State& state) {
  const std::string& text = invoice();
  for (auto _ : state) {
    auto root = read_xml_document(text);
    if (!root) state.SkipWithError(root.error().to_string().c_str());
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
  state.counters["document_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ReadXmlDocument);

}  // namespace

