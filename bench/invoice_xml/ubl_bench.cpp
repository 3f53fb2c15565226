// Reading a PEF invoice of about 1 MB (many lines, each with an item, a tax
// category and a price) into the UBL model, and its two halves: the element
// tree alone and the UBL readers alone over a tree read once.
#include <benchmark/benchmark.h>

#include <string>

#include <fmt/format.h>

#include "invoice_xml/ubl/ubl_document.hpp"

namespace {

using namespace vestrano::invoice_xml;

// Builds the header once, then appends one InvoiceLine per count. The three namespaces are
// declared on the root, so the lines can use the cac and cbc prefixes without repeating them.
// PayableAmount is a constant 1.00 and does not follow the lines.
std::string build_invoice(int lines) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\""
      " xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2\""
      " xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\">\n"
      "<cbc:ID>FV/2025/10/1</cbc:ID><cbc:IssueDate>2025-10-02</cbc:IssueDate>\n"
      "<cbc:DocumentCurrencyCode>PLN</cbc:DocumentCurrencyCode>\n"
      "<cac:AccountingSupplierParty><cac:Party><cac:PartyName><cbc:Name>Hurtownia Bałtyk sp. z o.o.</cbc:Name>"
      "</cac:PartyName></cac:Party></cac:AccountingSupplierParty>\n"
      "<cac:AccountingCustomerParty><cac:Party><cac:PartyName><cbc:Name>Sklep Pod Lipami</cbc:Name></cac:PartyName>"
      "</cac:Party></cac:AccountingCustomerParty>\n"
      "<cac:LegalMonetaryTotal><cbc:PayableAmount currencyID=\"PLN\">1.00</cbc:PayableAmount></cac:LegalMonetaryTotal>\n";
  for (int i = 1; i <= lines; ++i) {
    text += fmt::format(
        "<cac:InvoiceLine><cbc:ID>{0}</cbc:ID><cbc:InvoicedQuantity unitCode=\"H87\">{1}</cbc:InvoicedQuantity>"
        "<cbc:LineExtensionAmount currencyID=\"PLN\">{1}0.00</cbc:LineExtensionAmount>\n"
        "<cac:Item><cbc:Name>Towar numer {0} z opisem</cbc:Name><cac:SellersItemIdentification><cbc:ID>SKU-{0}</cbc:ID>"
        "</cac:SellersItemIdentification><cac:ClassifiedTaxCategory><cbc:ID>S</cbc:ID><cbc:Percent>23</cbc:Percent>"
        "<cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme></cac:ClassifiedTaxCategory></cac:Item>\n"
        "<cac:Price><cbc:PriceAmount currencyID=\"PLN\">10.00</cbc:PriceAmount></cac:Price></cac:InvoiceLine>\n",
        i, i % 9 + 1);
  }
  return text + "</Invoice>\n";
}

// The invoice is built on the first call and shared by the three benchmarks, so their figures
// refer to identical bytes.
const std::string& text() {
  static const std::string invoice = build_invoice(1800);  // about 1 MB
  return invoice;
}

void BM_PefInvoiceRead1MB(benchmark::State& state) {
  for (auto _ : state) {
    auto document = detect_ubl_document_root(text());
    if (!document) state.SkipWithError(document.error().to_string().c_str());
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}
BENCHMARK(BM_PefInvoiceRead1MB)->Unit(benchmark::kMillisecond);

// Parses the same text without converting the tree to records, which gives the share of the full
// read spent on the tree.
void BM_XmlTreeOfPefInvoice(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(read_xml_document(text()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}
BENCHMARK(BM_XmlTreeOfPefInvoice)->Unit(benchmark::kMillisecond);

void BM_PefRecordsOfInvoiceTree(benchmark::State& state) {
  // Parsed once ahead of the loop, so that parsing stays out of the measured time. The tree must
  // outlive the loop, as every iteration reads from it.
  const auto tree = read_xml_document(text());
  // Leaves before the loop starts, because *tree may only be used when parsing succeeded.
  if (!tree) {
    state.SkipWithError(tree.error().to_string().c_str());
    return;
  }
  for (auto _ : state) {
    auto invoice = read_ubl_invoice(*tree);
    if (!invoice) state.SkipWithError(invoice.error().to_string().c_str());
    benchmark::DoNotOptimize(invoice);
  }
  // Counts the bytes of the XML text although the loop works on the tree. This keeps the rate on
  // the same basis as the other two benchmarks.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}
BENCHMARK(BM_PefRecordsOfInvoiceTree)->Unit(benchmark::kMillisecond);

}  // namespace

