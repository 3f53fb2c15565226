#pragma once
// The member readers of the UBL aggregate tables (see ubl_reader_engine.hpp),
// for ubl_reader_engine.cpp, which instantiates them once per member type.
#include <memory>
#include <optional>
#include <string>
#include <concepts>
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

// Records of the tables are read in place; values and the hand-written
// records (extensions) are read by value and moved once into the member.
template <class T>
concept ReadInPlace = requires(const XmlElement& e, T& record) {
  { read_into(e, record) } -> std::same_as<CodecResult<void>>;
};

template <class T>
concept ValueInPlace = requires(const XmlElement& e, T& value) {
  { read_ubl_value(e, value) } -> std::same_as<CodecResult<void>>;
};

template <class Item>
CodecResult<void> read_item(const XmlElement& e, Item& out) {
  if constexpr (ReadInPlace<Item>) {
    return read_into(e, out);
  } else if constexpr (ValueInPlace<Item>) {
    return read_ubl_value(e, out);
  } else {
    auto value = read_element(e, std::type_identity<Item>{});
    if (!value) return std::unexpected(std::move(value.error()));
    out = std::move(*value);
    return {};
  }
}

template <class M>
struct Shape { using Item = M; };
template <class T>
struct Shape<std::optional<T>> { using Item = T; };
template <class T>
struct Shape<std::unique_ptr<T>> { using Item = T; };
template <class T, class A>
struct Shape<std::vector<T, A>> { using Item = T; };

// The child at the cursor when it is this one (taken), else null.
inline const XmlElement* take_if(ChildCursor& cursor, std::string_view ns, std::string_view name) {
  if (!child_matches(cursor, ns, name)) return nullptr;
  return &cursor.take();
}

template <class M>
CodecResult<void> read_member(ChildCursor& cursor, void* target, const FieldSpec& f) {
  using Item = typename Shape<M>::Item;
  const std::string_view ns =
      !f.ns.empty() ? f.ns : (is_value_type<Item> ? kUblBasicNamespace : kUblAggregateNamespace);
  M& member = *static_cast<M*>(target);
  auto under = [&](CodecError&& e, std::string path, const XmlElement& child) {
    return std::unexpected(std::move(e).under(std::move(path), child.line));
  };
  if constexpr (std::is_same_v<M, std::vector<Item>>) {
    // Every consecutive child of the name, in document order; fewer than the
    // minimum is the expected-element error.
    std::size_t run = 0;
    for (ChildCursor probe = cursor; child_matches(probe, ns, f.name); probe.take()) ++run;
    member.reserve(run);
    while (const XmlElement* child = take_if(cursor, ns, f.name)) {
      auto read = read_item(*child, member.emplace_back());
      if (!read) return under(std::move(read.error()), fmt::format("{}[{}]", f.name, member.size()), *child);
    }
    if (member.size() < f.minimum) return std::unexpected(error_expected_element(cursor, {f.name}));
  } else if constexpr (std::is_same_v<M, std::unique_ptr<Item>>) {
    const XmlElement* child = take_if(cursor, ns, f.name);
    if (!child) {
      if (f.required) return std::unexpected(error_expected_element(cursor, {f.name}));
      return {};
    }
    member = std::make_unique<Item>();
    if (auto read = read_item(*child, *member); !read) return under(std::move(read.error()), std::string(f.name), *child);
  } else {
    // An optional child, or a required basic one whose absence fails at once.
    const XmlElement* child = take_if(cursor, ns, f.name);
    if (!child) {
      if constexpr (std::is_same_v<M, std::optional<Item>>) return {};
      else return std::unexpected(error_expected_element(cursor, {f.name}));
    }
    if constexpr (ValueInPlace<Item>) {
      Item* out = nullptr;
      if constexpr (std::is_same_v<M, std::optional<Item>>) out = &member.emplace();
      else out = &member;
      if (auto read = read_ubl_value(*child, *out); !read) return under(std::move(read.error()), std::string(f.name), *child);
    } else {
      auto value = read_element(*child, std::type_identity<Item>{});
      if (!value) return under(std::move(value.error()), std::string(f.name), *child);
      member = std::move(*value);
    }
  }
  return {};
}

}  // namespace vestrano::invoice_xml::ubl_engine
