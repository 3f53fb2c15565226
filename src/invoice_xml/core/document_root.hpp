#pragma once
// Reading a whole invoice document: parse the text, check the root element,
// hand the root to the reader of the form, and put the root's name in front of
// the path of any error that comes back.
#include <string>
#include <string_view>
#include <utility>

#include "invoice_xml/core/child_readers.hpp"

namespace vestrano::invoice_xml {

// Target namespaces of the published FA(3) (2025-06-25, no. 13775) and
// FA_RR (1) (2026-03-06, no. 14189) schemas.
inline constexpr std::string_view kFa3Namespace = "http://crd.gov.pl/wzor/2025/06/25/13775/";
inline constexpr std::string_view kFaRrNamespace = "http://crd.gov.pl/wzor/2026/03/06/14189/";
inline constexpr std::string_view kFakturaRootName = "Faktura";

// Success when the root has exactly this local name and namespace; else
// "element główny X (ns) zamiast Y (ns)" at the root's line.
CodecResult<void> check_document_root(const XmlElement& root, std::string_view namespace_uri,
                                      std::string_view root_name);

// read_xml_document, the root check, then `reader` on the root.
template <class Reader>
CodecResult<ReaderValue<Reader>> read_invoice_document(std::string_view text, std::string_view namespace_uri,
                                                       std::string_view root_name, Reader&& reader) {
  auto root = read_xml_document(text);
  if (!root) return std::unexpected(std::move(root.error()));
  if (auto checked = check_document_root(*root, namespace_uri, root_name); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  auto document = std::invoke(reader, std::as_const(*root));
  if (!document) {
    document.error().prepend(std::string(root_name));
    return std::unexpected(std::move(document.error()));
  }
  return document;
}

}  // namespace vestrano::invoice_xml
