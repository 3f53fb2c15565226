#pragma once
// The element tree of an invoice document.
//
// read_xml_document parses the whole text into XmlElement values: local names,
// resolved namespaces, attributes without the namespace declarations, each
// element's own character data and the line of its start tag. It checks no
// invoice schema; the readers that walk the tree do.
//
// The root of a tree owns the memory of the whole tree: every name, text,
// attribute and child list below it is a view into that memory, held in a few
// large blocks. Views stay valid while the root lives, also when the root is
// moved; an element is never copied by assignment, copy_xml_element makes an
// independent tree of it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "core/expected.hpp"
#include "invoice_xml/core/codec_error.hpp"

namespace vestrano::invoice_xml {

class XmlTreeStorage;
struct XmlTreeStorageRelease {
  void operator()(XmlTreeStorage* storage) const noexcept;
};

// The namespace of an element or attribute, or none. A tree keeps each
// namespace name once and its elements point to it. Reads like an optional
// string.
class XmlNamespaceUri {
 public:
  XmlNamespaceUri() = default;
  explicit XmlNamespaceUri(const std::string* uri) : uri_(uri) {}

  explicit operator bool() const { return uri_ != nullptr; }
  bool has_value() const { return uri_ != nullptr; }
  const std::string& operator*() const { return *uri_; }
  const std::string* operator->() const { return uri_; }

  friend bool operator==(const XmlNamespaceUri& a, std::string_view b) { return a.uri_ && *a.uri_ == b; }
  friend bool operator==(const XmlNamespaceUri& a, std::nullopt_t) { return !a.uri_; }
  friend bool operator==(const XmlNamespaceUri& a, const XmlNamespaceUri& b) {
    return a.uri_ == b.uri_ || (a.uri_ && b.uri_ && *a.uri_ == *b.uri_);
  }

 private:
  const std::string* uri_ = nullptr;
};

// A read-only list of the attributes or children of an element, in document
// order.
template <class T>
class XmlNodeList {
 public:
  using value_type = T;
  using const_iterator = const T*;
  using iterator = const T*;

  XmlNodeList() = default;
  XmlNodeList(const T* items, std::size_t size) : items_(items), size_(size) {}

  const T* begin() const { return items_; }
  const T* end() const { return items_ + size_; }
  const T* data() const { return items_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T& operator[](std::size_t i) const { return items_[i]; }
  const T& front() const { return items_[0]; }
  const T& back() const { return items_[size_ - 1]; }
  const T& at(std::size_t i) const {
    if (i >= size_) throw std::out_of_range("XmlNodeList::at");
    return items_[i];
  }

 private:
  const T* items_ = nullptr;
  std::size_t size_ = 0;
};

struct XmlAttribute {
  std::string_view name;   // local name
  std::string_view value;  // normalised value
  XmlNamespaceUri namespace_uri;  // none for an unprefixed attribute
};

// One element. Move-only: readers borrow the tree and never copy it.
struct XmlElement {
  // What matching a child by name looks at comes first, within one cache line.
  std::string_view name;  // local name
  XmlNamespaceUri namespace_uri;
  std::uint32_t line = 0;  // 1-based line of the start tag
  XmlNodeList<XmlElement> children;
  XmlNodeList<XmlAttribute> attributes;
  std::string_view text;  // own character data; emptied when only white space between children

  XmlElement() = default;
  XmlElement(XmlElement&& other) noexcept { take(other); }
  XmlElement& operator=(XmlElement&& other) noexcept {
    if (this != &other) {
      storage_.reset();
      take(other);
    }
    return *this;
  }
  XmlElement(const XmlElement&) = delete;
  XmlElement& operator=(const XmlElement&) = delete;
  ~XmlElement() = default;

  // The first attribute with this local name and no namespace.
  const XmlAttribute* find_attribute(std::string_view local_name) const;

 private:
  friend class XmlTreeAccess;

  // Leaves `other` empty.
  void take(XmlElement& other) noexcept {
    name = std::exchange(other.name, {});
    attributes = std::exchange(other.attributes, {});
    children = std::exchange(other.children, {});
    text = std::exchange(other.text, {});
    namespace_uri = std::exchange(other.namespace_uri, {});
    line = std::exchange(other.line, 0);
    storage_ = std::move(other.storage_);
  }

  // Set on the root of a tree only.
  std::unique_ptr<XmlTreeStorage, XmlTreeStorageRelease> storage_;
};

// Parses a whole document. Every error has an empty path.
Expected<XmlElement, CodecError> read_xml_document(std::string_view text);

// A deep copy of an element and its subtree, owning its own memory; made
// without recursion (trees may be deep).
XmlElement copy_xml_element(const XmlElement& element);

}  // namespace vestrano::invoice_xml
