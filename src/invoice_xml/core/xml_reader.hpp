#pragma once
// A small pull reader of XML text held in memory.
//
// It yields events in document order and keeps what the element tree builder
// relies on: end-tag names are checked against the open start tags, namespace
// declarations are kept in scopes and element and attribute prefixes are
// resolved, nesting and the number of declarations in scope are limited.
// Document type declarations are reported as one event and never read, so no
// entity is ever declared or expanded beyond the five predefined ones and
// character references.
//
// Every fault carries the byte offset where it lies; the reader stops at the
// first fault (calling next() again repeats it).
//
// The reader depends on nothing but the standard library and fmt, so that the
// fuzzing build (clang, libFuzzer) can compile it on its own.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/utf8.hpp"

namespace vestrano::invoice_xml {

inline constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
inline constexpr std::string_view kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";

enum class XmlEventKind : std::uint8_t {
  StartTag,
  EmptyTag,  // <a/>: one event, no end tag follows
  EndTag,
  Text,      // character data up to the next markup or reference, untrimmed
  CData,     // the content of a CDATA section
  Comment,
  Declaration,  // <?xml ...?>
  ProcessingInstruction,
  Doctype,    // <!DOCTYPE: reported at its start, never parsed
  Reference,  // &name; in character data; `name` holds what lies between & and ;
  End,        // end of input
};

struct XmlEvent {
  XmlEventKind kind = XmlEventKind::End;
  std::size_t offset = 0;      // byte offset of the event's first byte
  std::string_view name;       // qualified tag name, or the reference's name
  std::string_view content;    // text run, CDATA or comment content
};

// An attribute of the current start or empty-element tag (namespace
// declarations left out), its prefix resolved without the default namespace.
struct XmlTagAttribute {
  std::string_view local_name;
  std::optional<std::string_view> namespace_uri;
  std::string_view raw_value;  // as written between the quotes
};

enum class XmlFaultKind : std::uint8_t {
  Syntax,          // markup, end tags, references, namespaces, limits
  AttributeList,   // missing equals sign or quotes, a name given twice
  AttributeValue,  // a bad reference in an attribute value
};

struct XmlFault {
  XmlFaultKind kind = XmlFaultKind::Syntax;
  std::size_t offset = 0;
  std::string description;  // Polish
};

class XmlPullReader {
 public:
  static constexpr std::size_t kMaxDepth = 65535;
  static constexpr std::size_t kMaxNamespaceDeclarations = 128;

  explicit XmlPullReader(std::string_view text);

  // The next event; false at a fault, which fault() then describes.
  bool next(XmlEvent& event);
  const std::optional<XmlFault>& fault() const { return fault_; }

  // Of the last StartTag or EmptyTag event: the namespace its name resolves to
  // (none when no namespace applies) and its attributes in document order.
  // Valid until the following call of next().
  std::optional<std::string_view> element_namespace() const { return element_namespace_; }
  std::span<const XmlTagAttribute> attributes() const { return attributes_; }

  // The byte position up to which the reader has consumed the text.
  std::size_t position() const { return pos_; }

 private:
  struct Binding {
    std::string_view prefix;  // empty for the default namespace
    std::string uri;          // empty: undeclared
  };
  struct OpenElement {
    std::string_view qname;
    std::size_t bindings_before;
  };
  struct RawAttribute {
    std::string_view qname;
    std::string_view raw_value;
    std::size_t offset;
  };

  bool fail(XmlFaultKind kind, std::size_t offset, std::string description);
  bool read_markup(XmlEvent& event);
  bool read_tag(std::size_t start, XmlEvent& event);
  bool read_end_tag(std::size_t start, XmlEvent& event);
  bool read_delimited(std::size_t start, std::size_t content_start, std::string_view terminator,
                      XmlEventKind kind, const char* what, XmlEvent& event);
  std::optional<XmlFault> open_scope(std::string_view qname, std::size_t start, bool empty);
  std::optional<std::string_view> resolve(std::string_view prefix, bool use_default) const;
  void close_scope();

  std::string_view text_;
  std::size_t pos_ = 0;
  std::optional<XmlFault> fault_;
  bool close_pending_ = false;  // the last event was an empty-element tag
  std::vector<OpenElement> open_;
  std::vector<Binding> bindings_;
  std::vector<RawAttribute> raw_attributes_;
  std::vector<XmlTagAttribute> attributes_;
  std::optional<std::string_view> element_namespace_;
};

// Decodes a character reference given as the text between '&' and ';'
// ("#65", "#x41"): the Unicode scalar value, or none with `error` set to a
// description of the fault.
std::optional<char32_t> decode_character_reference(std::string_view name, std::string& error);

// The character of one of the five predefined entities (lt, gt, amp, quot,
// apos), letter case significant.
std::optional<char> predefined_entity(std::string_view name);

// The value of an attribute normalised by the XML 1.0 rules: TAB, LF and CR
// become a space (CR LF one space), character references and the five
// predefined entities are replaced; any other reference or a '<' is a fault.
// Writes the value to `out`; returns the fault's description on failure.
std::optional<std::string> normalize_attribute_value(std::string_view raw, std::string& out);

}  // namespace vestrano::invoice_xml
