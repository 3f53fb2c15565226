#pragma once
// The streaming XML text writer of the FA(3) document and the checks every
// written value passes: whitespace facet, XML character check and facet
// validation against a static XsdFacets record, plus the occurrence check of
// repeated elements. Output is indented two spaces per open element; text
// elements stay on one line.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/expected.hpp"
#include "invoice_xml/core/codec_error.hpp"
#include "invoice_xml/core/simple_values.hpp"

namespace vestrano::invoice_xml::fa3 {

using WriteResult = Expected<void, CodecError>;

struct NamespaceBinding {
  std::string uri;
  std::string prefix;  // empty: the default namespace
};

struct XmlAttributeOut {
  std::string name;  // a local name, "xmlns" or "xmlns:" + prefix
  std::string value;
};

enum class ContentState : std::uint8_t { Empty, Text, Children };

struct OpenElement {
  std::string qualified_name;
  std::vector<NamespaceBinding> local_bindings;
  ContentState state = ContentState::Empty;
};

struct XmlWriter {
  std::string output;
  std::vector<NamespaceBinding> document_bindings;
  std::vector<OpenElement> open;
  std::uint64_t prefix_counter = 0;
};

// Starts an element; an empty namespace_uri writes it in no namespace.
void write_element_start(XmlWriter& writer, std::string_view namespace_uri, std::string_view local_name,
                         std::vector<XmlAttributeOut> attributes = {});
// Writes text into the innermost element (closing a still-open start tag).
void write_element_text(XmlWriter& writer, std::string_view text);
void write_element_end(XmlWriter& writer);
void write_escaped_text(XmlWriter& writer, std::string_view text, bool attribute_mode);
// The prefix of a namespace; may add a declaration to pending_attributes.
std::string ensure_ns_prefix(XmlWriter& writer, std::string_view namespace_uri,
                             std::vector<XmlAttributeOut>& pending_attributes);

// Every code point must be a character XML allows.
WriteResult check_xml_chars(std::string_view text);
// The first facet the value breaks, as a Polish message; none when valid.
std::optional<std::string> validate_facets(std::string_view value, const XsdFacets& facets);
// Whitespace facet, XML characters, facets; the text to write.
Expected<std::string, CodecError> prepare_fa3_simple_value(std::string_view text, const XsdFacets& facets);
// The count of a repeated element against its bounds.
WriteResult check_occurs(std::string_view name, std::size_t count, std::size_t min,
                         std::optional<std::size_t> max);

// Puts an element's name (or "name[index]", index from 1) in front of the path.
CodecError prefix_path(CodecError error, std::string_view name);
CodecError prefix_path(CodecError error, std::string_view name, std::size_t index);

}  // namespace vestrano::invoice_xml::fa3
