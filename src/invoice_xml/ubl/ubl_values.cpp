/*
 * Turns one XML element into a UBL basic value, driven by a table of attributes for each value
 * type. The public readers only pick a table and a content mode; `read_value_into` does the work,
 * taking the attributes first and the content last, and stops at the first error. Child readers
 * add the cursor step on top, and the required forms turn an absent child into an error. No state
 * is shared beyond the constant tables, but the in-place readers rely on receiving a
 * default-constructed value.
 */
#include "invoice_xml/ubl/ubl_values.hpp"

#include <fmt/format.h>

#include <variant>

#include "invoice_xml/core/child_readers.hpp"

namespace vestrano::invoice_xml {
namespace {

using enum XmlWhitespaceMode;

// The attributes a value keeps apart in `other`, by value type.
struct NoOtherAttributes {};
// The fallback for types without an `other` member, such as `UblAmount`. An empty struct of its
// own keeps the member pointer types in `AttributeField` distinct, which the lookup by type needs.
template <class V>
struct OtherAttributes { using type = NoOtherAttributes; };
// Chosen when `*v.other` compiles, so giving a value type an `other` member is enough to switch it
// over; there is no list to maintain.
template <class V>
  requires requires(V v) { *v.other; }
// Dereferencing gives a reference, which is stripped to get the bare struct: `UblText` yields
// `UblTextAttributes`.
struct OtherAttributes<V> { using type = std::remove_cvref_t<decltype(*std::declval<V&>().other)>; };

// One attribute of a value record: its name, mode, and the member it fills
// (plain text for the required ones, a member of `other` for the rare ones).
template <class V>
struct AttributeField {
  using Other = typename OtherAttributes<V>::type;
  // A view, so it must refer to text that outlives the table; the tables below use string
  // literals. The same name appears in the error for a missing attribute.
  std::string_view name;
  // Belongs to this attribute alone; the content has its own mode, passed in separately.
  XmlWhitespaceMode mode;
  // The type of the member decides how the attribute is treated. `unit_code` is a `std::string` in
  // `UblMeasure`, so it is required there, but a `UblAttributeText` in `UblQuantity`, so it is
  // optional. Changing the type in the header changes the rule without any edit to the table.
  std::variant<UblAttributeText V::*, std::string V::*, UblAttributeText Other::*> member;
};

// Reads the attributes in table order, then the content: text under `mode`,
// or a decimal (collapsed) for the numeric types.
template <class V, std::size_t N>
CodecResult<void> read_value_into(const XmlElement& element, const AttributeField<V> (&attributes)[N],
                                  XmlWhitespaceMode mode, V& value) {
  using Other = typename AttributeField<V>::Other;
  // Table order decides which fields are already filled when a required attribute turns out to be
  // missing.
  for (const auto& attribute : attributes) {
    // Null unless this attribute is required.
    const auto* required = std::get_if<std::string V::*>(&attribute.member);
    // Most values carry no attribute: only the required ones need a look.
    if (element.attributes.empty() && required == nullptr) continue;
    // An attribute that is present but empty gives an empty string, not an absent value, so it
    // also satisfies a required field.
    auto text = read_optional_attribute(element, attribute.name, attribute.mode);
    if (required != nullptr) {
      if (!text) return std::unexpected(CodecError::make(fmt::format("brak atrybutu {}", attribute.name), element.line));
      value.*(*required) = std::move(*text);
    } else if (const auto* usual = std::get_if<UblAttributeText V::*>(&attribute.member)) {
      // Stores absence too, but only when the element has some attribute; with none, the shortcut
      // above leaves the member untouched. This is why the value must start out
      // default-constructed.
      value.*(*usual) = std::move(text);
    } else if (text) {
      // Types without `other` must not compile this branch, since `value.other` would not exist.
      if constexpr (!std::is_same_v<Other, NoOtherAttributes>) {
        // Created by the first rare attribute and reused by later ones. With schemeName and
        // schemeURI both given, the second must join the first; another `emplace` would discard
        // it.
        if (!value.other) value.other.emplace();
        (*value.other).*std::get<UblAttributeText Other::*>(attribute.member) = std::move(text);
      }
    }
  }
  const XsdFacets facets{.whitespace = mode};
  // Content comes after the attributes, so an amount with neither currencyID nor a valid number
  // reports the attribute. The branch is chosen at compile time because the two readers return
  // different types, and a lambda can have only one return type.
  auto content = [&] {
    if constexpr (std::is_same_v<decltype(V::value), XsdDecimal>) {
      return read_simple_decimal_value(element, facets);
    } else {
      return read_simple_string_value(element, facets);
    }
  }();
  // The attributes are already stored at this point, so after an error the value is partly filled
  // and should be discarded.
  if (!content) return std::unexpected(std::move(content.error()));
  value.value = std::move(*content);
  return {};
}

// `V` and `N` are both deduced from the table, so the table passed in fixes the type returned:
// `kIdentifier` gives a `UblIdentifier` with N = 7.
template <class V, std::size_t N>
CodecResult<V> read_value(const XmlElement& element, const AttributeField<V> (&attributes)[N],
                          XmlWhitespaceMode mode) {
  // Builds the value inside the result, so it is filled where it will be returned from.
  CodecResult<V> value{std::in_place};
  // The inner result has no value type, so its error is moved over into a result for `V`.
  if (auto read = read_value_into(element, attributes, mode, *value); !read) return std::unexpected(std::move(read.error()));
  return value;
}

// The modes follow the schema types: Replace for codes and ids, Preserve for names meant to be
// read, Collapse for URIs. Only schemeID is stored directly; the six others go to `other`.
constexpr AttributeField<UblIdentifier> kIdentifier[] = {
    {"schemeID", Replace, &UblIdentifier::scheme_id},
    {"schemeName", Preserve, &UblIdentifierAttributes::scheme_name},
    {"schemeAgencyID", Replace, &UblIdentifierAttributes::scheme_agency_id},
    {"schemeAgencyName", Preserve, &UblIdentifierAttributes::scheme_agency_name},
    {"schemeVersionID", Replace, &UblIdentifierAttributes::scheme_version_id},
    {"schemeDataURI", Collapse, &UblIdentifierAttributes::scheme_data_uri},
    {"schemeURI", Collapse, &UblIdentifierAttributes::scheme_uri},
};
// languageID collapses like the URIs, because the schema's language type does so.
constexpr AttributeField<UblCode> kCode[] = {
    {"listID", Replace, &UblCode::list_id},
    {"listAgencyID", Replace, &UblCodeAttributes::list_agency_id},
    {"listAgencyName", Preserve, &UblCodeAttributes::list_agency_name},
    {"listName", Preserve, &UblCodeAttributes::list_name},
    {"listVersionID", Replace, &UblCodeAttributes::list_version_id},
    {"name", Preserve, &UblCodeAttributes::name},
    {"languageID", Collapse, &UblCodeAttributes::language_id},
    {"listURI", Collapse, &UblCodeAttributes::list_uri},
    {"listSchemeURI", Collapse, &UblCodeAttributes::list_scheme_uri},
};
// Both attributes are rare ones, so a text without them never allocates `other`.
constexpr AttributeField<UblText> kText[] = {
    {"languageID", Collapse, &UblTextAttributes::language_id},
    {"languageLocaleID", Replace, &UblTextAttributes::language_locale_id},
};
constexpr AttributeField<UblNumeric> kNumeric[] = {
    {"format", Preserve, &UblNumeric::format},
};
// currencyID is required because its member is a plain string.
constexpr AttributeField<UblAmount> kAmount[] = {
    {"currencyID", Replace, &UblAmount::currency_id},
    {"currencyCodeListVersionID", Replace, &UblAmount::currency_code_list_version_id},
};
constexpr AttributeField<UblQuantity> kQuantity[] = {
    {"unitCode", Replace, &UblQuantity::unit_code},
    {"unitCodeListID", Replace, &UblQuantityAttributes::unit_code_list_id},
    {"unitCodeListAgencyID", Replace, &UblQuantityAttributes::unit_code_list_agency_id},
    {"unitCodeListAgencyName", Preserve, &UblQuantityAttributes::unit_code_list_agency_name},
};
constexpr AttributeField<UblMeasure> kMeasure[] = {
    {"unitCode", Replace, &UblMeasure::unit_code},
    {"unitCodeListVersionID", Replace, &UblMeasure::unit_code_list_version_id},
};
// format is read before the required mimeCode, so it may be filled when mimeCode is found missing.
// All six are stored directly, since this type has no `other`.
constexpr AttributeField<UblBinaryObject> kBinaryObject[] = {
    {"format", Preserve, &UblBinaryObject::format},
    {"mimeCode", Replace, &UblBinaryObject::mime_code},
    {"encodingCode", Replace, &UblBinaryObject::encoding_code},
    {"characterSetCode", Replace, &UblBinaryObject::character_set_code},
    {"uri", Collapse, &UblBinaryObject::uri},
    {"filename", Preserve, &UblBinaryObject::filename},
};

}  // namespace

std::optional<std::string> read_optional_attribute(const XmlElement& element, std::string_view name,
                                                   XmlWhitespaceMode mode) {
  const XmlAttribute* attribute = element.find_attribute(name);
  if (!attribute) return std::nullopt;
  // Replace turns a tab or line break into a space and keeps the length; Collapse also trims and
  // joins runs, so "  a  b " becomes "a b"; Preserve changes nothing.
  return normalize_xsd_whitespace(mode, attribute->value);
}

// Replace does not trim, so spaces around an identifier stay part of it and count in comparisons.
CodecResult<UblIdentifier> read_ubl_identifier_attributes(const XmlElement& element) {
  return read_value(element, kIdentifier, Replace);
}
CodecResult<UblCode> read_ubl_code_attributes(const XmlElement& element) {
  return read_value(element, kCode, Replace);
}
// Free text keeps its line breaks and indentation.
CodecResult<UblText> read_ubl_text_attributes(const XmlElement& element) {
  return read_value(element, kText, Preserve);
}
// Numeric content collapses, so a number on its own indented line is still read; the amount,
// quantity and measure readers do the same.
CodecResult<UblNumeric> read_ubl_numeric_attributes(const XmlElement& element) {
  return read_value(element, kNumeric, Collapse);
}
CodecResult<UblAmount> read_ubl_amount_attributes(const XmlElement& element) {
  return read_value(element, kAmount, Collapse);
}
CodecResult<UblQuantity> read_ubl_quantity_attributes(const XmlElement& element) {
  return read_value(element, kQuantity, Collapse);
}
CodecResult<UblMeasure> read_ubl_measure_attributes(const XmlElement& element) {
  return read_value(element, kMeasure, Collapse);
}
CodecResult<UblBinaryObject> read_ubl_binary_object_attributes(const XmlElement& element) {
  return read_value(element, kBinaryObject, Collapse);
}

// This and the overloads below repeat the table and mode of the by-value readers, and each pair
// must stay in step. The type of `out` selects the overload, so generic code can call one name for
// any value type.
CodecResult<void> read_ubl_value(const XmlElement& element, UblIdentifier& out) {
  return read_value_into(element, kIdentifier, Replace, out);
}
CodecResult<void> read_ubl_value(const XmlElement& element, UblCode& out) {
  return read_value_into(element, kCode, Replace, out);
}
CodecResult<void> read_ubl_value(const XmlElement& element, UblText& out) {
  return read_value_into(element, kText, Preserve, out);
}
CodecResult<void> read_ubl_value(const XmlElement& element, UblNumeric& out) {
  return read_value_into(element, kNumeric, Collapse, out);
}
CodecResult<void> read_ubl_value(const XmlElement& element, UblAmount& out) {
  return read_value_into(element, kAmount, Collapse, out);
}
CodecResult<void> read_ubl_value(const XmlElement& element, UblQuantity& out) {
  return read_value_into(element, kQuantity, Collapse, out);
}
CodecResult<void> read_ubl_value(const XmlElement& element, UblMeasure& out) {
  return read_value_into(element, kMeasure, Collapse, out);
}
CodecResult<void> read_ubl_value(const XmlElement& element, UblBinaryObject& out) {
  return read_value_into(element, kBinaryObject, Collapse, out);
}

// The result has two layers: an error when the child is there but cannot be read, and an empty
// optional when the child is not there. Callers must test the outer layer first.
CodecResult<std::optional<UblIdentifier>> read_ubl_identifier_child(ChildCursor& cursor, std::string_view ns,
                                                                    std::string_view name) {
  return read_optional_child(cursor, ns, name, read_ubl_identifier_attributes);
}
CodecResult<std::optional<UblCode>> read_ubl_code_child(ChildCursor& cursor, std::string_view ns,
                                                        std::string_view name) {
  return read_optional_child(cursor, ns, name, read_ubl_code_attributes);
}
CodecResult<std::optional<UblText>> read_ubl_text_child(ChildCursor& cursor, std::string_view ns,
                                                        std::string_view name) {
  return read_optional_child(cursor, ns, name, read_ubl_text_attributes);
}
CodecResult<std::optional<UblNumeric>> read_ubl_numeric_child(ChildCursor& cursor, std::string_view ns,
                                                              std::string_view name) {
  return read_optional_child(cursor, ns, name, read_ubl_numeric_attributes);
}
CodecResult<std::optional<UblAmount>> read_ubl_amount_child(ChildCursor& cursor, std::string_view ns,
                                                            std::string_view name) {
  return read_optional_child(cursor, ns, name, read_ubl_amount_attributes);
}
CodecResult<std::optional<UblQuantity>> read_ubl_quantity_child(ChildCursor& cursor, std::string_view ns,
                                                                std::string_view name) {
  return read_optional_child(cursor, ns, name, read_ubl_quantity_attributes);
}
CodecResult<std::optional<UblMeasure>> read_ubl_measure_child(ChildCursor& cursor, std::string_view ns,
                                                              std::string_view name) {
  return read_optional_child(cursor, ns, name, read_ubl_measure_attributes);
}
CodecResult<std::optional<UblBinaryObject>> read_ubl_binary_object_child(ChildCursor& cursor, std::string_view ns,
                                                                         std::string_view name) {
  return read_optional_child(cursor, ns, name, read_ubl_binary_object_attributes);
}

CodecResult<UblAmount> read_required_ubl_amount_child(ChildCursor& cursor, std::string_view ns,
                                                      std::string_view name) {
  auto amount = read_ubl_amount_child(cursor, ns, name);
  // A malformed amount keeps its own error instead of being reported as missing.
  if (!amount) return std::unexpected(std::move(amount.error()));
  // The read worked but found no such child; the error is built from the cursor, so it can
  // describe where the element was expected.
  if (!*amount) return std::unexpected(error_expected_element(cursor, {name}));
  // The first star opens the result, the second the optional; both have been checked above.
  return std::move(**amount);
}

CodecResult<bool> read_required_indicator_child(ChildCursor& cursor, std::string_view ns, std::string_view name) {
  // The result holds a plain `bool`, so a missing indicator cannot be mistaken for false.
  return read_required_child(cursor, ns, name, boolean_value);
}

}  // namespace vestrano::invoice_xml
