/*
 * Builds the errors for children that are missing, out of order or left over when an element is
 * read in sequence. Nothing here moves the cursor; the functions only look at where it stands.
 */
#include "invoice_xml/core/child_cursor.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace vestrano::invoice_xml {

CodecError error_expected_element(const ChildCursor& cursor, std::span<const std::string_view> names) {
  // `names` must not be empty, or the message would name no element.
  const std::string expected = names.size() == 1
                                   ? fmt::format("elementu {}", names.front())
                                   : fmt::format("jednego z elementów {}", fmt::join(names, ", "));
  if (const XmlElement* child = cursor.peek()) {
    return CodecError::make(fmt::format("oczekiwano {}, a jest {}", expected, child->name), child->line);
  }
  return CodecError::make(fmt::format("brak {}", expected), cursor.element().line);
}

// The span borrows the list's array, which lives until the call ends, and the error is built from
// it before then.
CodecError error_expected_element(const ChildCursor& cursor, std::initializer_list<std::string_view> names) {
  return error_expected_element(cursor, std::span<const std::string_view>(names.begin(), names.size()));
}

CodecResult<void> error_unexpected_element(const XmlElement& element, std::size_t index) {
  // With three children and two consumed, `index` is 2 and the third is reported; later leftovers
  // are not mentioned.
  if (index < element.children.size()) {
    const XmlElement& child = element.children[index];
    return std::unexpected(CodecError::make(fmt::format("nieoczekiwany element {}", child.name), child.line));
  }
  // An element of element-only content holds white space at most between its
  // children; text there is as foreign as an unknown element.
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  // Empty text passes, since all_of holds for an empty range.
  if (!std::all_of(element.text.begin(), element.text.end(), space)) {
    return std::unexpected(CodecError::make(fmt::format("nieoczekiwany tekst w elemencie {}", element.name), element.line));
  }
  return {};
}

}  // namespace vestrano::invoice_xml
