#pragma once
// Reading an FA(3) document into the FA(3) model. Reading is strict about
// structure (schema order, required children, choices decided by the next
// child, nothing left over) and lenient about values: only the whitespace
// facet and the lexical form are checked; lengths, patterns, digit counts,
// bounds and maximum counts belong to the writer.
#include <string_view>

#include "core/expected.hpp"
#include "invoice_xml/core/codec_error.hpp"
#include "invoice_xml/core/xml_tree.hpp"
#include "invoice_xml/fa3/fa3_model.hpp"

namespace vestrano::invoice_xml::fa3 {

// Parses the text, checks the root (Faktura in the FA(3) namespace) and reads it.
Expected<Faktura, CodecError> read_fa3_document(std::string_view xml);

// Reads the children of a Faktura root element; the error path starts below the root.
Expected<Faktura, CodecError> read_faktura(const XmlElement& root);

}  // namespace vestrano::invoice_xml::fa3
