/*
 * Compares the root's local name and namespace with the expected pair and reports any mismatch as
 * one error at the root's line.
 */
#include "invoice_xml/core/document_root.hpp"

#include <fmt/format.h>

namespace vestrano::invoice_xml {

CodecResult<void> check_document_root(const XmlElement& root, std::string_view namespace_uri,
                                      std::string_view root_name) {
  // An absent namespace compares as empty text; only the message shows that it was absent.
  const std::string_view found_namespace =
      root.namespace_uri ? std::string_view{*root.namespace_uri} : std::string_view{};
  if (root.name == root_name && found_namespace == namespace_uri) return {};
  return std::unexpected(CodecError::make(
      fmt::format("element główny {} ({}) zamiast {} ({})", root.name,
                  root.namespace_uri ? found_namespace : std::string_view{"bez przestrzeni nazw"},
                  root_name, namespace_uri),
      root.line));
}

}  // namespace vestrano::invoice_xml
