/*
 * Parses UBL text once, compares the root's name and namespace with the two accepted kinds, and
 * hands the root to the matching reader. The outcome is one variant, or the error of the step that
 * failed.
 */
#include "invoice_xml/ubl/ubl_document.hpp"

#include <fmt/format.h>

namespace vestrano::invoice_xml {
namespace {

// An Invoice root without a namespace is refused. The presence test has to come before the
// dereference.
bool root_is(const XmlElement& root, std::string_view name, std::string_view ns) {
  return root.name == name && root.namespace_uri && *root.namespace_uri == ns;
}

template <class Read>
CodecResult<UblInvoiceDocument> read_root(const XmlElement& root, Read read) {
  auto document = read(root);
  if (!document) {
    // The path has to be extended before the error is moved out below.
    document.error().prepend(std::string(root.name));
    return std::unexpected(std::move(document.error()));
  }
  return UblInvoiceDocument(std::move(*document));
}

}  // namespace

CodecResult<UblInvoiceDocument> detect_ubl_document_root(std::string_view text) {
  auto root = read_xml_document(text);
  if (!root) return std::unexpected(std::move(root.error()));
  if (root_is(*root, "Invoice", kUblInvoiceNamespace)) return read_root(*root, read_ubl_invoice);
  if (root_is(*root, "CreditNote", kUblCreditNoteNamespace)) return read_root(*root, read_ubl_credit_note);
  return std::unexpected(
      CodecError::make(fmt::format("element główny {} zamiast Invoice albo CreditNote (UBL)", root->name), root->line));
}

}  // namespace vestrano::invoice_xml
