#pragma once
// A PEF document: a UBL 2.1 Invoice or CreditNote, chosen by its root.
#include <string_view>
#include <variant>

#include "invoice_xml/ubl/ubl_extension.hpp"

namespace vestrano::invoice_xml {

inline constexpr std::string_view kUblInvoiceNamespace = "urn:oasis:names:specification:ubl:schema:xsd:Invoice-2";
inline constexpr std::string_view kUblCreditNoteNamespace =
    "urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2";

using UblInvoiceDocument = std::variant<UblInvoice, UblCreditNote>;

// Parses the text and reads its root: Invoice or CreditNote in their UBL
// namespaces (the root's name first in the path of any error inside it), or
// "element główny {name} zamiast Invoice albo CreditNote (UBL)".
CodecResult<UblInvoiceDocument> detect_ubl_document_root(std::string_view text);

}  // namespace vestrano::invoice_xml
