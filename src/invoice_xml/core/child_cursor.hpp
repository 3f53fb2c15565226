#pragma once
// Reading an element's children strictly in schema order.
//
// A reader of a complex element opens one ChildCursor on it, calls one child
// reader per particle of the type's sequence (child_readers.hpp), and finishes
// with finish() (error_unexpected_element) to refuse anything left over.
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string_view>

#include "invoice_xml/core/codec_error.hpp"
#include "invoice_xml/core/xml_tree.hpp"

namespace vestrano::invoice_xml {

class ChildCursor {
 public:
  explicit ChildCursor(const XmlElement& element) : element_(&element) {}

  const XmlElement& element() const { return *element_; }
  std::size_t index() const { return index_; }
  bool at_end() const { return index_ >= element_->children.size(); }
  // The child at the cursor, or null past the last child.
  const XmlElement* peek() const { return at_end() ? nullptr : &element_->children[index_]; }
  // Consumes the child at the cursor; the cursor must not be at the end.
  const XmlElement& take() { return element_->children[index_++]; }

 private:
  const XmlElement* element_;
  std::size_t index_ = 0;
};
using XmlChildCursor = ChildCursor;

// True when the element has exactly this local name and namespace; one
// without a namespace matches only the empty namespace.
inline bool element_is(const XmlElement& element, std::string_view namespace_uri, std::string_view name) {
  if (element.name != name) return false;
  return element.namespace_uri ? *element.namespace_uri == namespace_uri : namespace_uri.empty();
}

// True when a child stands at the cursor with exactly this local name and
// namespace.
inline bool child_matches(const ChildCursor& cursor, std::string_view namespace_uri, std::string_view name) {
  const XmlElement* child = cursor.peek();
  return child != nullptr && element_is(*child, namespace_uri, name);
}
inline bool next_child_is(const ChildCursor& cursor, std::string_view namespace_uri, std::string_view name) {
  return child_matches(cursor, namespace_uri, name);
}

// The error for an expected child that is not at the cursor: "oczekiwano
// elementu X, a jest Y" at Y's line, or "brak elementu X" at the line of the
// element being read ("jednego z elementów X, Y" for several names).
CodecError error_expected_element(const ChildCursor& cursor, std::span<const std::string_view> names);
CodecError error_expected_element(const ChildCursor& cursor, std::initializer_list<std::string_view> names);

// The leftover check: "nieoczekiwany element X" for a child at `index`, else
// "nieoczekiwany tekst w elemencie X" when the element holds text that is not
// white space (its content is elements only).
CodecResult<void> error_unexpected_element(const XmlElement& element, std::size_t index);
inline CodecResult<void> finish(const ChildCursor& cursor) {
  return error_unexpected_element(cursor.element(), cursor.index());
}

}  // namespace vestrano::invoice_xml
