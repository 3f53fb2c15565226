#pragma once
// The basic values of UBL 2.1 documents: the eight data types of the
// CommonBasicComponents (identifier, code, text, numeric, amount, quantity,
// measure, binary object), each its content plus the attributes of its type,
// and the readers of one basic child at a cursor.
//
// Values are kept as written: no code list, currency, unit or URI is checked
// and binary content is not decoded. What is enforced: the whitespace mode of
// every text, the lexical form of decimal content, no element inside a value,
// and the three required attributes (currencyID, unitCode, mimeCode).
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

#include "invoice_xml/core/child_cursor.hpp"
#include "invoice_xml/core/simple_values.hpp"
#include "invoice_xml/ubl/ubl_memory.hpp"

namespace vestrano::invoice_xml {

inline constexpr std::string_view kUblBasicNamespace =
    "urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2";
inline constexpr std::string_view kUblAggregateNamespace =
    "urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2";
inline constexpr std::string_view kUblExtensionNamespace =
    "urn:oasis:names:specification:ubl:schema:xsd:CommonExtensionComponents-2";
// The Polish extension's own basic values and aggregates.
inline constexpr std::string_view kPlBasicNamespace = "urn:pl:extended:CommonBasicComponents-2";
inline constexpr std::string_view kPlAggregateNamespace = "urn:pl:extended:CommonAggregateComponents-2";

// An optional attribute of a value: read like std::optional<std::string>, but
// one pointer wide. Most attributes are absent, and a value has up to nine
// of them, so the records that hold many values stay small.
class UblAttributeText {
 public:
  UblAttributeText() = default;
  UblAttributeText(std::nullopt_t) {}
  UblAttributeText(std::optional<std::string> text) {
    if (text) text_ = make_ubl_piece<std::string>(std::move(*text));
  }
  UblAttributeText(const UblAttributeText& other)
      : text_(other.text_ ? make_ubl_piece<std::string>(*other.text_) : nullptr) {}
  UblAttributeText(UblAttributeText&&) noexcept = default;
  UblAttributeText& operator=(const UblAttributeText& other) {
    if (this != &other) text_ = other.text_ ? make_ubl_piece<std::string>(*other.text_) : nullptr;
    return *this;
  }
  UblAttributeText& operator=(UblAttributeText&&) noexcept = default;

  explicit operator bool() const { return text_ != nullptr; }
  bool has_value() const { return text_ != nullptr; }
  const std::string& operator*() const { return *text_; }
  const std::string* operator->() const { return text_.get(); }
  std::string value_or(std::string_view fallback) const { return text_ ? *text_ : std::string(fallback); }
  operator std::optional<std::string>() const {
    return text_ ? std::optional<std::string>(*text_) : std::nullopt;
  }

  friend bool operator==(const UblAttributeText& a, const UblAttributeText& b) {
    return a.text_ ? (b.text_ && *a.text_ == *b.text_) : !b.text_;
  }
  friend bool operator==(const UblAttributeText& a, std::string_view b) { return a.text_ && *a.text_ == b; }
  friend bool operator==(const UblAttributeText& a, std::nullopt_t) { return !a.text_; }
  friend std::ostream& operator<<(std::ostream& out, const UblAttributeText& a) {
    return a.text_ ? out << '"' << *a.text_ << '"' : out << "(none)";
  }

 private:
  UblPiecePtr<std::string> text_;
};

// An optional value in a record. The aggregates have dozens of optional
// values and few are present: a value larger than a text is held through a
// pointer (its memory from the record store, ubl_memory.hpp), so an absent
// one costs a pointer rather than its size, while a text stays in place and
// costs nothing more when present. `Boxed` forces the pointer, for parts that
// are rarely present whatever their size. Reads like std::optional.
template <class T, bool Boxed = (sizeof(T) > 40)>
class UblOptional {
 public:
  static constexpr bool kBoxed = Boxed;

  UblOptional() = default;
  UblOptional(std::nullopt_t) {}
  UblOptional(T value) { emplace() = std::move(value); }
  UblOptional(std::optional<T> value) {
    if (value) emplace() = std::move(*value);
  }
  UblOptional(const UblOptional& other) {
    if (other) emplace() = *other;
  }
  UblOptional(UblOptional&&) noexcept = default;
  UblOptional& operator=(const UblOptional& other) {
    if (this == &other) return *this;
    if (other) {
      emplace() = *other;
    } else {
      reset();
    }
    return *this;
  }
  UblOptional& operator=(UblOptional&&) noexcept = default;

  explicit operator bool() const { return has_value(); }
  bool has_value() const { return static_cast<bool>(value_); }
  const T& operator*() const { return *value_; }
  T& operator*() { return *value_; }
  const T* operator->() const { return &*value_; }
  T* operator->() { return &*value_; }
  T& emplace() {
    if constexpr (kBoxed) {
      value_ = make_ubl_piece<T>();
      return *value_;
    } else {
      return value_.emplace();
    }
  }
  void reset() { value_.reset(); }

  friend bool operator==(const UblOptional& a, const UblOptional& b) {
    return a ? (b && *a == *b) : !b;
  }
  friend bool operator==(const UblOptional& a, std::nullopt_t) { return !a; }

 private:
  std::conditional_t<kBoxed, UblPiecePtr<T>, std::optional<T>> value_;
};

// The values keep their usual attribute in place and the others, which real
// invoices hardly ever give, together in `other` (absent when none is given).
struct UblIdentifierAttributes {
  UblAttributeText scheme_name, scheme_agency_id, scheme_agency_name, scheme_version_id, scheme_data_uri,
      scheme_uri;
  friend bool operator==(const UblIdentifierAttributes&, const UblIdentifierAttributes&) = default;
};

struct UblIdentifier {
  std::string value;
  UblAttributeText scheme_id;
  UblOptional<UblIdentifierAttributes, true> other;
  friend bool operator==(const UblIdentifier&, const UblIdentifier&) = default;
};

struct UblCodeAttributes {
  UblAttributeText list_agency_id, list_agency_name, list_name, list_version_id, name, language_id, list_uri,
      list_scheme_uri;
  friend bool operator==(const UblCodeAttributes&, const UblCodeAttributes&) = default;
};

struct UblCode {
  std::string value;
  UblAttributeText list_id;
  UblOptional<UblCodeAttributes, true> other;
  friend bool operator==(const UblCode&, const UblCode&) = default;
};

struct UblTextAttributes {
  UblAttributeText language_id, language_locale_id;
  friend bool operator==(const UblTextAttributes&, const UblTextAttributes&) = default;
};

struct UblText {
  std::string value;
  UblOptional<UblTextAttributes, true> other;
  friend bool operator==(const UblText&, const UblText&) = default;
};

struct UblNumeric {
  XsdDecimal value;
  UblAttributeText format;
  friend bool operator==(const UblNumeric&, const UblNumeric&) = default;
};

struct UblAmount {
  XsdDecimal value;
  std::string currency_id;
  UblAttributeText currency_code_list_version_id;
  friend bool operator==(const UblAmount&, const UblAmount&) = default;
};

struct UblQuantityAttributes {
  UblAttributeText unit_code_list_id, unit_code_list_agency_id, unit_code_list_agency_name;
  friend bool operator==(const UblQuantityAttributes&, const UblQuantityAttributes&) = default;
};

struct UblQuantity {
  XsdDecimal value;
  UblAttributeText unit_code;
  UblOptional<UblQuantityAttributes, true> other;
  friend bool operator==(const UblQuantity&, const UblQuantity&) = default;
};

struct UblMeasure {
  XsdDecimal value;
  std::string unit_code;
  UblAttributeText unit_code_list_version_id;
  friend bool operator==(const UblMeasure&, const UblMeasure&) = default;
};

struct UblBinaryObject {
  std::string value;  // the base64 text, whitespace collapsed, not decoded
  UblAttributeText format;
  std::string mime_code;
  UblAttributeText encoding_code, character_set_code, uri, filename;
  friend bool operator==(const UblBinaryObject&, const UblBinaryObject&) = default;
};

// The attribute `name` in no namespace, under `mode`; absent when missing.
std::optional<std::string> read_optional_attribute(const XmlElement& element, std::string_view name,
                                                   XmlWhitespaceMode mode);

// Type readers: the attributes in their order (a missing required one stops
// the read with "brak atrybutu {name}"), then the content.
CodecResult<UblIdentifier> read_ubl_identifier_attributes(const XmlElement& element);
CodecResult<UblCode> read_ubl_code_attributes(const XmlElement& element);
CodecResult<UblText> read_ubl_text_attributes(const XmlElement& element);
CodecResult<UblNumeric> read_ubl_numeric_attributes(const XmlElement& element);
CodecResult<UblAmount> read_ubl_amount_attributes(const XmlElement& element);
CodecResult<UblQuantity> read_ubl_quantity_attributes(const XmlElement& element);
CodecResult<UblMeasure> read_ubl_measure_attributes(const XmlElement& element);
CodecResult<UblBinaryObject> read_ubl_binary_object_attributes(const XmlElement& element);

// The same readers into a default-constructed value in place.
CodecResult<void> read_ubl_value(const XmlElement& element, UblIdentifier& out);
CodecResult<void> read_ubl_value(const XmlElement& element, UblCode& out);
CodecResult<void> read_ubl_value(const XmlElement& element, UblText& out);
CodecResult<void> read_ubl_value(const XmlElement& element, UblNumeric& out);
CodecResult<void> read_ubl_value(const XmlElement& element, UblAmount& out);
CodecResult<void> read_ubl_value(const XmlElement& element, UblQuantity& out);
CodecResult<void> read_ubl_value(const XmlElement& element, UblMeasure& out);
CodecResult<void> read_ubl_value(const XmlElement& element, UblBinaryObject& out);

// Child readers: the value of the child at the cursor when it has this local
// name and namespace (the cursor moves past it), absent otherwise.
CodecResult<std::optional<UblIdentifier>> read_ubl_identifier_child(ChildCursor& cursor, std::string_view ns,
                                                                    std::string_view name);
CodecResult<std::optional<UblCode>> read_ubl_code_child(ChildCursor& cursor, std::string_view ns,
                                                        std::string_view name);
CodecResult<std::optional<UblText>> read_ubl_text_child(ChildCursor& cursor, std::string_view ns,
                                                        std::string_view name);
CodecResult<std::optional<UblNumeric>> read_ubl_numeric_child(ChildCursor& cursor, std::string_view ns,
                                                              std::string_view name);
CodecResult<std::optional<UblAmount>> read_ubl_amount_child(ChildCursor& cursor, std::string_view ns,
                                                            std::string_view name);
CodecResult<std::optional<UblQuantity>> read_ubl_quantity_child(ChildCursor& cursor, std::string_view ns,
                                                                std::string_view name);
CodecResult<std::optional<UblMeasure>> read_ubl_measure_child(ChildCursor& cursor, std::string_view ns,
                                                              std::string_view name);
CodecResult<std::optional<UblBinaryObject>> read_ubl_binary_object_child(ChildCursor& cursor, std::string_view ns,
                                                                         std::string_view name);

// The required forms: absent is the expected-element error for the name.
CodecResult<UblAmount> read_required_ubl_amount_child(ChildCursor& cursor, std::string_view ns,
                                                      std::string_view name);
CodecResult<bool> read_required_indicator_child(ChildCursor& cursor, std::string_view ns, std::string_view name);

}  // namespace vestrano::invoice_xml
