#pragma once
// The one reading rule of every UBL aggregate, driven by a table per record.
// Included only by the files that define the aggregate readers.
//
// A record's table lists its children in schema order: the element's local
// name, the member it fills and how that member is read. The member's type
// says how: a value type (identifier, code, text, amount, quantity, measure,
// numeric, binary object, XmlDate, bool, or std::string for a time, its text
// collapsed) or a record; plain for a required value, UblOptional (or
// std::optional for an indicator, date or time) for 0..1,
// std::unique_ptr for a single record (`required` for occurrence 1), and
// UblList for a list (with its `minimum`). Basic children are in the
// CommonBasicComponents namespace and records in the CommonAggregateComponents
// namespace unless the field names another.
//
// The reader makes one forward pass: each child of the table is matched at the
// cursor by local name and namespace and read; a required child that is not
// there fails at once; after the last one, any child left over fails. The
// first failure ends the read, with the path and line rule of the child
// readers.
//
// The member readers are compiled once, in ubl_member_readers.cpp, for every
// member type the tables use; a record's reader is a loop over its table. A
// record read as a member is read in place (`read_into`), straight into the
// list element or the owning pointer's record.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "invoice_xml/core/child_cursor.hpp"
#include "invoice_xml/ubl/ubl_aggregates.hpp"

namespace vestrano::invoice_xml::ubl_engine {

struct FieldSpec;
using MemberAccess = void* (*)(void* record);
using MemberReader = CodecResult<void> (*)(ChildCursor& cursor, void* member, const FieldSpec& field);

// A digest of a local name (its length and three of its bytes): names with
// different digests differ, so most fields of a table are passed over by one
// comparison of numbers.
constexpr std::uint32_t name_digest(std::string_view name) {
  if (name.empty()) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(name[i])); };
  return (static_cast<std::uint32_t>(name.size() & 0xFF)) | byte(0) << 8 | byte(name.size() / 2) << 16 |
         byte(name.size() - 1) << 24;
}

struct FieldSpec {
  std::uint32_t digest;         // name_digest(name)
  bool may_be_absent = false;   // absent leaves the member empty
  bool required = false;        // single records: occurrence 1
  std::string_view name;
  MemberAccess member;
  MemberReader read;
  std::size_t minimum = 0;   // lists: fewer items fail
  std::string_view ns = {};  // the child's namespace
};

template <class M>
struct Shape { using Item = M; };
template <class T>
struct Shape<std::optional<T>> { using Item = T; };
template <class T, bool B>
struct Shape<UblOptional<T, B>> { using Item = T; };
template <class T>
struct Shape<std::unique_ptr<T>> { using Item = T; };
template <class T>
struct Shape<UblList<T>> { using Item = T; };

template <class T>
constexpr bool is_value_type =
    std::is_same_v<T, std::string> || std::is_same_v<T, bool> || std::is_same_v<T, XmlDate> ||
    std::is_same_v<T, UblIdentifier> || std::is_same_v<T, UblCode> || std::is_same_v<T, UblText> ||
    std::is_same_v<T, UblNumeric> || std::is_same_v<T, UblAmount> || std::is_same_v<T, UblQuantity> ||
    std::is_same_v<T, UblMeasure> || std::is_same_v<T, UblBinaryObject>;

// The namespace of a member's element: the one named, else that of its kind.
template <class M>
constexpr std::string_view member_namespace(std::string_view named) {
  if (!named.empty()) return named;
  return is_value_type<typename Shape<M>::Item> ? kUblBasicNamespace : kUblAggregateNamespace;
}

template <class M>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T, bool B>
struct IsOptional<UblOptional<T, B>> : std::true_type {};
template <class M>
struct IsList : std::false_type {};
template <class T>
struct IsList<UblList<T>> : std::true_type {};
template <class M>
struct IsBoxed : std::false_type {};
template <class T>
struct IsBoxed<std::unique_ptr<T>> : std::true_type {};

// Whether a member of type M may be missing from its record's element.
template <class M>
constexpr bool member_may_be_absent(std::size_t minimum, bool required) {
  if constexpr (IsOptional<M>::value) return true;
  else if constexpr (IsList<M>::value) return minimum == 0;
  else if constexpr (IsBoxed<M>::value) return !required;
  else return false;
}

// Reads one member of type M from the children at the cursor, the first of
// which read_fields has matched (instantiated in ubl_member_readers.cpp only).
template <class M>
CodecResult<void> read_member(ChildCursor& cursor, void* member, const FieldSpec& field);

// Deeper aggregates than this are refused rather than read: the readers
// recurse once per level, and records contain themselves (sub-invoice lines,
// subsidiary locations, child consignments), so a hostile document could
// otherwise run the stack out. Real invoices nest a few dozen levels at most.
inline constexpr int kMaxAggregateDepth = 128;

// Reads the fields in order into `record`, then refuses a leftover child.
CodecResult<void> read_fields(const XmlElement& element, void* record, std::span<const FieldSpec> fields);

// A record by value, read in place by its `read_into` (records are large:
// moving one touches every member).
template <class R>
CodecResult<R> read_record(const XmlElement& element) {
  CodecResult<R> record{std::in_place};
  if (auto read = read_into(element, *record); !read) return std::unexpected(std::move(read.error()));
  return record;
}

}  // namespace vestrano::invoice_xml::ubl_engine

// One table line: the element `NAME` of record `R` into its member `M`, with
// the list minimum, whether a single record is required, and the namespace
// ({} for the default of the kind).
#define UBL_CHILD(R, M, NAME, MINIMUM, REQUIRED, NS)                                                \
  FieldSpec {                                                                                      \
    name_digest(NAME), member_may_be_absent<decltype(R::M)>(MINIMUM, REQUIRED), REQUIRED, NAME,    \
        [](void* r) -> void* { return &static_cast<R*>(r)->M; }, &read_member<decltype(R::M)>,     \
        MINIMUM, member_namespace<decltype(R::M)>(NS)                                               \
  }
