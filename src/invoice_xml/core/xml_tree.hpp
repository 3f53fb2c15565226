#pragma once
// The owned element tree of an invoice document.
//
// read_xml_document parses the whole text into XmlElement values: local names,
// resolved namespaces, attributes without the namespace declarations, each
// element's own character data and the line of its start tag. It checks no
// invoice schema; the readers that walk the tree do.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/expected.hpp"
#include "invoice_xml/core/codec_error.hpp"

namespace vestrano::invoice_xml {

// The namespace of an element or attribute, or none. A document keeps each
// namespace name once and its elements share it: copying one costs no
// allocation. Reads like an optional string.
class XmlNamespaceUri {
 public:
  XmlNamespaceUri() = default;
  explicit XmlNamespaceUri(std::shared_ptr<const std::string> uri) : uri_(std::move(uri)) {}

  explicit operator bool() const { return uri_ != nullptr; }
  bool has_value() const { return uri_ != nullptr; }
  const std::string& operator*() const { return *uri_; }
  const std::string* operator->() const { return uri_.get(); }

  friend bool operator==(const XmlNamespaceUri& a, std::string_view b) { return a.uri_ && *a.uri_ == b; }
  friend bool operator==(const XmlNamespaceUri& a, std::nullopt_t) { return !a.uri_; }
  friend bool operator==(const XmlNamespaceUri& a, const XmlNamespaceUri& b) {
    return a.uri_ == b.uri_ || (a.uri_ && b.uri_ && *a.uri_ == *b.uri_);
  }

 private:
  std::shared_ptr<const std::string> uri_;
};

struct XmlAttribute {
  std::string name;   // local name
  std::string value;  // normalised value
  XmlNamespaceUri namespace_uri;  // none for an unprefixed attribute
};

// One element. Move-only: readers borrow the tree and never copy it. Releasing
// a tree is iterative, so the deepest tree the reader allows (65,535 levels)
// cannot exhaust the thread's stack.
struct XmlElement {
  std::string name;  // local name
  std::vector<XmlAttribute> attributes;
  std::vector<XmlElement> children;
  std::string text;  // own character data; emptied when only white space between children
  XmlNamespaceUri namespace_uri;
  std::uint32_t line = 0;  // 1-based line of the start tag

  XmlElement() = default;
  XmlElement(XmlElement&&) noexcept = default;
  XmlElement& operator=(XmlElement&& other) noexcept;
  XmlElement(const XmlElement&) = delete;
  XmlElement& operator=(const XmlElement&) = delete;
  ~XmlElement();

  // The first attribute with this local name and no namespace.
  const XmlAttribute* find_attribute(std::string_view local_name) const;
};

// Parses a whole document. Every error has an empty path.
Expected<XmlElement, CodecError> read_xml_document(std::string_view text);

}  // namespace vestrano::invoice_xml
