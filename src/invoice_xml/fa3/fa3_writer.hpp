#pragma once
// Writing an FA(3) model as one XML document. Every value is checked against
// its facet set and every list against its occurrence limits; the first
// failure drops the output and returns a CodecError whose path names every
// element from Faktura down to the failing one.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/expected.hpp"
#include "invoice_xml/core/codec_error.hpp"
#include "invoice_xml/fa3/fa3_model.hpp"
#include "invoice_xml/fa3/xml_writer.hpp"

namespace vestrano::invoice_xml::fa3 {

// extra_bindings: (uri, prefix) pairs declared on the root besides the root
// namespace as the default one.
Expected<std::string, CodecError> write_xml_document(
    const std::vector<std::pair<std::string, std::string>>& extra_bindings, std::string_view root_namespace,
    std::string_view root_name, const Faktura& document);

// The usual call: the FA(3) namespace, root Faktura, no extra bindings.
Expected<std::string, CodecError> write_fa3_document(const Faktura& document);

// Writes the children of Faktura into an open root element.
WriteResult write_faktura(const Faktura& document, XmlWriter& writer);

}  // namespace vestrano::invoice_xml::fa3
