// libFuzzer entry: reads arbitrary bytes as a PEF document (Invoice or
// CreditNote root), or as a single invoice line or credit note line. Any input
// is read or refused with a message; the sanitizers catch everything else,
// deep nesting included.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "invoice_xml/core/xml_tree.hpp"
#include "invoice_xml/ubl/ubl_document.hpp"

using namespace vestrano::invoice_xml;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto document = detect_ubl_document_root(text);
  if (document || document.error().message.find("element główny") == std::string::npos) {
    if (!document && document.error().message.empty()) std::abort();
    return 0;
  }
  auto tree = read_xml_document(text);
  if (!tree) return 0;
  if (tree->name == "CreditNoteLine") {
    auto line = read_ubl_credit_note_line(*tree);
    if (!line && line.error().message.empty()) std::abort();
  } else {
    auto line = read_ubl_invoice_line(*tree);
    if (!line && line.error().message.empty()) std::abort();
  }
  return 0;
}
