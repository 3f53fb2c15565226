/*
 * Reads one member of a UBL record from the child elements at a cursor. read_member is
 * instantiated per member type, recovers the member from an untyped pointer and branches on its
 * shape: a list, an owned pointer, or a single value that is optional or plain. Which reader a
 * child goes to is settled at compile time. The first failure returns at once, wrapped with the
 * child's name and line. read_member takes its first child unchecked, so the caller must have
 * matched it with next_is beforehand.
 */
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

// The empty tag names the wanted type, since overloads cannot differ by return type alone. One
// type_identity does not convert to another, so an Item without an overload fails to compile
// instead of landing on bool.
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

// On failure the two in-place branches may leave out partly filled; the last one leaves it as it
// was.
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

// Whether the child at the cursor is this one.
inline bool next_is(const ChildCursor& cursor, const FieldSpec& f) {
  const XmlElement* child = cursor.peek();
  return child != nullptr && element_is(*child, f.ns, f.name);
}

template <class M>
CodecResult<void> read_member(ChildCursor& cursor, void* target, const FieldSpec& f) {
  using Item = typename Shape<M>::Item;
  // M must be exactly the type of the member that target points to; the cast cannot check it, and
  // a mismatch is undefined behaviour.
  M& member = *static_cast<M*>(target);
  auto under = [&](CodecError&& e, std::string path, const XmlElement& child) {
    return std::unexpected(std::move(e).under(std::move(path), child.line));
  };
  if constexpr (IsList<M>::value) {
    // Every consecutive child of the name, in document order; the first one
    // is at the cursor.
    std::size_t run = 1;
    // The probe is a copy, so counting does not advance the real cursor. For children A, A, B with
    // f naming A, the first take finds another A and run becomes 2; the second finds B and the
    // loop stops.
    for (ChildCursor probe = cursor; (probe.take(), next_is(probe, f));) ++run;
    // With room for the whole run, an empty list allocates once and moves no element while it is
    // filled.
    member.reserve(run);
    for (std::size_t i = 1; i <= run; ++i) {
      const XmlElement& child = cursor.take();
      if (auto read = read_item(child, member.emplace_back()); !read) {
        // Positions count from 1, so a failure in the second child is reported under name[2]. The
        // element that failed stays in the list.
        return under(std::move(read.error()), fmt::format("{}[{}]", f.name, i), child);
      }
    }
  } else if constexpr (std::is_same_v<M, std::unique_ptr<Item>>) {
    const XmlElement& child = cursor.take();
    // The object is made before it is read, so after a failure the pointer is set and owns a
    // partly read item.
    member = std::make_unique<Item>();
    if (auto read = read_item(child, *member); !read) return under(std::move(read.error()), std::string(f.name), child);
  } else {
    const XmlElement& child = cursor.take();
    // read_into is not tried here: a record held directly, not through a list or unique_ptr, needs
    // a read_ubl_value or read_element overload.
    if constexpr (ValueInPlace<Item>) {
      Item* out = nullptr;
      if constexpr (IsOptional<M>::value) out = &member.emplace();
      else out = &member;
      if (auto read = read_ubl_value(child, *out); !read) return under(std::move(read.error()), std::string(f.name), child);
    } else {
      auto value = read_element(child, std::type_identity<Item>{});
      if (!value) return under(std::move(value.error()), std::string(f.name), child);
      member = std::move(*value);
    }
  }
  return {};
}

}  // namespace vestrano::invoice_xml::ubl_engine
