#pragma once
// The child readers shared by all invoice readers: required, optional and
// repeated children, generic over the reader of the child's type, plus their
// forms for simple values.
//
// A type reader takes the matched child element and returns
// CodecResult<T> (CodecResult<void> for a reader that only checks); its errors
// have a path that starts below the element. Every child reader puts the
// child's name in front of a failure's path ("Name[i]" for list items) and
// gives it the child's line when it has none yet.
#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "invoice_xml/core/child_cursor.hpp"
#include "invoice_xml/core/simple_values.hpp"

namespace vestrano::invoice_xml {

template <class Reader>
using ReaderResult = std::invoke_result_t<Reader&, const XmlElement&>;
template <class Reader>
using ReaderValue = typename ReaderResult<Reader>::value_type;

// Exactly one occurrence: the child must stand at the cursor.
template <class Reader>
CodecResult<ReaderValue<Reader>> read_required_child(ChildCursor& cursor, std::string_view namespace_uri,
                                                     std::string_view name, Reader&& reader) {
  if (!child_matches(cursor, namespace_uri, name)) {
    return std::unexpected(error_expected_element(cursor, {name}));
  }
  const XmlElement& child = cursor.take();
  auto result = std::invoke(reader, child);
  if (!result) return std::unexpected(std::move(result.error()).under(std::string(name), child.line));
  return result;
}

// Zero or one occurrence: absent leaves the cursor where it is. A reader that
// returns nothing (a check) gives whether the child was present.
template <class Reader>
auto read_optional_child(ChildCursor& cursor, std::string_view namespace_uri, std::string_view name,
                         Reader&& reader) {
  using Value = ReaderValue<Reader>;
  using Out = std::conditional_t<std::is_void_v<Value>, bool, std::optional<Value>>;
  if (!child_matches(cursor, namespace_uri, name)) return CodecResult<Out>(Out{});
  const XmlElement& child = cursor.take();
  auto result = std::invoke(reader, child);
  if (!result) {
    return CodecResult<Out>(std::unexpected(std::move(result.error()).under(std::string(name), child.line)));
  }
  if constexpr (std::is_void_v<Value>) {
    return CodecResult<Out>(true);
  } else {
    return CodecResult<Out>(Out(std::move(*result)));
  }
}

// As read_optional_child, the record held by an owning pointer (for records
// that contain themselves).
template <class Reader>
CodecResult<std::unique_ptr<ReaderValue<Reader>>> read_optional_child_boxed(ChildCursor& cursor,
                                                                            std::string_view namespace_uri,
                                                                            std::string_view name,
                                                                            Reader&& reader) {
  auto value = read_optional_child(cursor, namespace_uri, name, std::forward<Reader>(reader));
  if (!value) return std::unexpected(std::move(value.error()));
  if (!*value) return nullptr;
  return std::make_unique<ReaderValue<Reader>>(std::move(**value));
}

// Every consecutive child with this name and namespace, in document order;
// fewer than `minimum` items is the expected-element error. No maximum.
template <class Reader>
CodecResult<std::vector<ReaderValue<Reader>>> read_child_list(ChildCursor& cursor,
                                                              std::string_view namespace_uri,
                                                              std::string_view name, std::size_t minimum,
                                                              Reader&& reader) {
  std::vector<ReaderValue<Reader>> items;
  // Sized once for the whole run: items can be large records (invoice lines).
  std::size_t run = 0;
  for (ChildCursor probe = cursor; child_matches(probe, namespace_uri, name); probe.take()) ++run;
  items.reserve(run);
  while (child_matches(cursor, namespace_uri, name)) {
    const XmlElement& child = cursor.take();
    auto result = std::invoke(reader, child);
    if (!result) {
      return std::unexpected(
          std::move(result.error()).under(fmt::format("{}[{}]", name, items.size() + 1), child.line));
    }
    items.push_back(std::move(*result));
  }
  if (items.size() < minimum) return std::unexpected(error_expected_element(cursor, {name}));
  return items;
}

// ---- Value readers bound to their arguments, for use as type readers ----

inline auto text_value(const XsdFacets& facets) {
  return [&facets](const XmlElement& e) { return read_simple_string_value(e, facets); };
}
inline auto decimal_value(const XsdFacets& facets) {
  return [&facets](const XmlElement& e) { return read_simple_decimal_value(e, facets); };
}
inline CodecResult<std::int64_t> integer_value(const XmlElement& e) { return read_simple_integer_value(e); }
inline CodecResult<bool> boolean_value(const XmlElement& e) { return read_simple_boolean_value(e); }
inline CodecResult<XmlDate> date_value(const XmlElement& e) { return read_simple_date_value(e); }
inline CodecResult<std::string> datetime_value(const XmlElement& e) { return read_simple_datetime_value(e); }
// A marker: a decimal fixed at 1 ("1", "01", "+1", "1.0").
inline CodecResult<void> marker_value(const XmlElement& e) {
  return read_fixed_value_text(e, kMarkerFacets, "1");
}

// A value of a code list: the text under `mode`, then `parse` (text ->
// Expected<T, message>).
template <class Parse>
auto code_value(XmlWhitespaceMode mode, Parse parse) {
  return [mode, parse](const XmlElement& e) { return read_simple_parsed_value(e, mode, parse); };
}

// ---- The simple forms ----

inline CodecResult<std::string> read_required_text_child(ChildCursor& c, std::string_view ns,
                                                         std::string_view name, const XsdFacets& facets) {
  return read_required_child(c, ns, name, text_value(facets));
}
inline CodecResult<std::optional<std::string>> read_optional_text_child(ChildCursor& c, std::string_view ns,
                                                                        std::string_view name,
                                                                        const XsdFacets& facets) {
  return read_optional_child(c, ns, name, text_value(facets));
}
inline CodecResult<XsdDecimal> read_required_decimal_child(ChildCursor& c, std::string_view ns,
                                                           std::string_view name, const XsdFacets& facets) {
  return read_required_child(c, ns, name, decimal_value(facets));
}
inline CodecResult<std::optional<XsdDecimal>> read_optional_decimal_child(ChildCursor& c, std::string_view ns,
                                                                          std::string_view name,
                                                                          const XsdFacets& facets) {
  return read_optional_child(c, ns, name, decimal_value(facets));
}
inline CodecResult<XmlDate> read_required_date_child(ChildCursor& c, std::string_view ns, std::string_view name) {
  return read_required_child(c, ns, name, date_value);
}
inline CodecResult<std::optional<XmlDate>> read_optional_date_child(ChildCursor& c, std::string_view ns,
                                                                    std::string_view name) {
  return read_optional_child(c, ns, name, date_value);
}
inline CodecResult<std::int64_t> read_required_integer_child(ChildCursor& c, std::string_view ns,
                                                             std::string_view name) {
  return read_required_child(c, ns, name, integer_value);
}
inline CodecResult<std::optional<std::int64_t>> read_optional_integer_child(ChildCursor& c, std::string_view ns,
                                                                            std::string_view name) {
  return read_optional_child(c, ns, name, integer_value);
}
inline CodecResult<std::string> read_required_datetime_child(ChildCursor& c, std::string_view ns,
                                                             std::string_view name) {
  return read_required_child(c, ns, name, datetime_value);
}
inline CodecResult<std::optional<bool>> read_optional_indicator_child(ChildCursor& c, std::string_view ns,
                                                                      std::string_view name) {
  return read_optional_child(c, ns, name, boolean_value);
}
inline CodecResult<void> read_required_marker_child(ChildCursor& c, std::string_view ns, std::string_view name) {
  return read_required_child(c, ns, name, marker_value);
}
// True when the marker is present.
inline CodecResult<bool> read_optional_marker_child(ChildCursor& c, std::string_view ns, std::string_view name) {
  return read_optional_child(c, ns, name, marker_value);
}

}  // namespace vestrano::invoice_xml
