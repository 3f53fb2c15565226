#pragma once
// The member readers of the UBL aggregate tables (see ubl_reader_engine.hpp),
// for ubl_reader_engine.cpp, which instantiates them once per member type.
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "invoice_xml/core/child_readers.hpp"
#include "invoice_xml/ubl/ubl_reader_engine.hpp"

namespace vestrano::invoice_xml::ubl_engine {

inline CodecResult<UblIdentifier> read_element(const XmlElement& e, std::type_identity<UblIdentifier>) {
  return read_ubl_identifier_attributes(e);
}
inline CodecResult<UblCode> read_element(const XmlElement& e, std::type_identity<UblCode>) {
  return read_ubl_code_attributes(e);
}
inline CodecResult<UblText> read_element(const XmlElement& e, std::type_identity<UblText>) {
  return read_ubl_text_attributes(e);
}
inline CodecResult<UblNumeric> read_element(const XmlElement& e, std::type_identity<UblNumeric>) {
  return read_ubl_numeric_attributes(e);
}
inline CodecResult<UblAmount> read_element(const XmlElement& e, std::type_identity<UblAmount>) {
  return read_ubl_amount_attributes(e);
}
inline CodecResult<UblQuantity> read_element(const XmlElement& e, std::type_identity<UblQuantity>) {
  return read_ubl_quantity_attributes(e);
}
inline CodecResult<UblMeasure> read_element(const XmlElement& e, std::type_identity<UblMeasure>) {
  return read_ubl_measure_attributes(e);
}
inline CodecResult<UblBinaryObject> read_element(const XmlElement& e, std::type_identity<UblBinaryObject>) {
  return read_ubl_binary_object_attributes(e);
}
inline CodecResult<XmlDate> read_element(const XmlElement& e, std::type_identity<XmlDate>) {
  return read_simple_date_value(e);
}
inline CodecResult<bool> read_element(const XmlElement& e, std::type_identity<bool>) {
  return read_simple_boolean_value(e);
}
// A time: the text collapsed, its form not tested.
inline CodecResult<std::string> read_element(const XmlElement& e, std::type_identity<std::string>) {
  return read_simple_text(e, XmlWhitespaceMode::Collapse);
}

template <class T>
constexpr bool is_value_type =
    std::is_same_v<T, std::string> || std::is_same_v<T, bool> || std::is_same_v<T, XmlDate> ||
    std::is_same_v<T, UblIdentifier> || std::is_same_v<T, UblCode> || std::is_same_v<T, UblText> ||
    std::is_same_v<T, UblNumeric> || std::is_same_v<T, UblAmount> || std::is_same_v<T, UblQuantity> ||
    std::is_same_v<T, UblMeasure> || std::is_same_v<T, UblBinaryObject>;

template <class T>
auto element_reader() {
  return [](const XmlElement& e) { return read_element(e, std::type_identity<T>{}); };
}

template <class M>
struct Shape { using Item = M; };
template <class T>
struct Shape<std::optional<T>> { using Item = T; };
template <class T>
struct Shape<std::unique_ptr<T>> { using Item = T; };
template <class T, class A>
struct Shape<std::vector<T, A>> { using Item = T; };

template <class M>
CodecResult<void> read_member(ChildCursor& cursor, void* target, const FieldSpec& f) {
  using Item = typename Shape<M>::Item;
  const std::string_view ns =
      !f.ns.empty() ? f.ns : (is_value_type<Item> ? kUblBasicNamespace : kUblAggregateNamespace);
  M& member = *static_cast<M*>(target);
  if constexpr (std::is_same_v<M, std::vector<Item>>) {
    auto items = read_child_list(cursor, ns, f.name, f.minimum, element_reader<Item>());
    if (!items) return std::unexpected(std::move(items.error()));
    member = std::move(*items);
  } else if constexpr (std::is_same_v<M, std::unique_ptr<Item>>) {
    if (f.required) {
      auto item = read_required_child(cursor, ns, f.name, element_reader<Item>());
      if (!item) return std::unexpected(std::move(item.error()));
      member = std::make_unique<Item>(std::move(*item));
    } else {
      auto item = read_optional_child_boxed(cursor, ns, f.name, element_reader<Item>());
      if (!item) return std::unexpected(std::move(item.error()));
      member = std::move(*item);
    }
  } else if constexpr (std::is_same_v<M, std::optional<Item>>) {
    auto item = read_optional_child(cursor, ns, f.name, element_reader<Item>());
    if (!item) return std::unexpected(std::move(item.error()));
    member = std::move(*item);
  } else {
    // A required basic child: read as an optional one, its absence tested at once.
    auto item = read_optional_child(cursor, ns, f.name, element_reader<Item>());
    if (!item) return std::unexpected(std::move(item.error()));
    if (!*item) return std::unexpected(error_expected_element(cursor, {f.name}));
    member = std::move(**item);
  }
  return {};
}

}  // namespace vestrano::invoice_xml::ubl_engine
