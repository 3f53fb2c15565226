// libFuzzer entry: reads arbitrary bytes as an FA(3), an FA_RR and a PEF
// document and, for each form that accepts them, builds and writes the
// preview. Every document a reader accepts must give a preview; the sanitizers
// catch the rest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "invoice_xml/preview/preview_dispatch.hpp"

using namespace vestrano;
using namespace vestrano::invoice_xml;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const auto type : {InvoiceType::Vat, InvoiceType::VatRr, InvoiceType::VatPef}) {
    auto preview = build_invoice_preview_from_xml(type, text);
    if (!preview) {
      if (preview.error().message.empty()) std::abort();
      continue;
    }
    const auto written = write_invoice_preview_json(*preview);
    if (written.empty() || written.front() != '{' || written.back() != '}') std::abort();
  }
  return 0;
}
