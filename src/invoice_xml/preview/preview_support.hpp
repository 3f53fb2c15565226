#pragma once
// Small conversions shared by the three preview builders: dates as
// "YYYY-MM-DD", amounts paired with a currency text, decimals with the scale
// they were read with, and joining display texts.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "invoice_xml/core/simple_values.hpp"
#include "invoice_xml/fa3/fa3_codes.hpp"
#include "invoice_xml/preview/preview_labels.hpp"
#include "invoice_xml/preview/preview_model.hpp"

namespace vestrano::invoice_xml::preview_support {

// The tick shown as the value of a field that only says a marker is set.
inline constexpr std::string_view kTick = "✓";
// The separator of the parts of one display text: blank, middle dot, blank.
inline constexpr std::string_view kDotSeparator = " · ";

inline std::string date_text(const XmlDate& date) { return format_calendar_date(date); }

inline std::optional<std::string> date_text(const std::optional<XmlDate>& date) {
  if (!date) return std::nullopt;
  return format_calendar_date(*date);
}

inline InvoicePreviewAmount amount(const XsdDecimal& value, std::string_view currency) {
  return InvoicePreviewAmount{value.value, std::string(currency)};
}

inline std::optional<InvoicePreviewAmount> amount(const std::optional<XsdDecimal>& value, std::string_view currency) {
  if (!value) return std::nullopt;
  return amount(*value, currency);
}

inline std::optional<Decimal> decimal(const std::optional<XsdDecimal>& value) {
  if (!value) return std::nullopt;
  return value->value;
}

// The texts joined with `separator` between them.
inline std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

// Appends the text when it is present.
inline void push_present(std::vector<std::string>& out, const std::optional<std::string>& text) {
  if (text) out.push_back(*text);
}

// Appends the text when it is present and not empty.
inline void push_non_empty(std::vector<std::string>& out, std::string_view text) {
  if (!text.empty()) out.emplace_back(text);
}

// The text of a taxpayer status (FA(3) and FA_RR share the code list).
std::string_view taxpayer_status_text(fa3::TaxpayerStatusCode status);

// The display lines of an FA(3) or FA_RR address: AdresL1, AdresL2 when
// present, then the country code unless the address is in Poland.
template <class Address>
std::vector<std::string> address_lines(const Address& address) {
  std::vector<std::string> lines{address.AdresL1};
  push_present(lines, address.AdresL2);
  if (address.KodKraju != fa3::CountryCode::PL) lines.emplace_back(fa3::code_text(address.KodKraju));
  return lines;
}

template <class Address>
std::vector<std::string> address_lines(const std::optional<Address>& address) {
  return address ? address_lines(*address) : std::vector<std::string>{};
}

// The "gln" fields of a main and a correspondence address, in this order,
// each when the address is there and has a GLN.
template <class Address>
std::vector<InvoicePreviewField> gln_fields(const Address* main, const Address* correspondence) {
  std::vector<InvoicePreviewField> fields;
  for (const Address* address : {main, correspondence}) {
    if (address && address->GLN) fields.push_back(make_invoice_info_field("gln", *address->GLN));
  }
  return fields;
}

template <class Address>
const Address* present(const std::optional<Address>& value) {
  return value ? &*value : nullptr;
}

// The e-mail addresses and phone numbers of the contact entries that give them.
template <class Contact>
void add_contacts(InvoicePreviewParty& party, const std::vector<Contact>& contacts) {
  for (const auto& contact : contacts) {
    push_present(party.email, contact.Email);
    push_present(party.phone, contact.Telefon);
  }
}

inline void add_field(std::vector<InvoicePreviewField>& fields, InfoFieldName name, std::string value) {
  fields.push_back(make_invoice_info_field(name, std::move(value)));
}

inline void add_present_field(std::vector<InvoicePreviewField>& fields, InfoFieldName name,
                              const std::optional<std::string>& value) {
  if (value) add_field(fields, name, *value);
}

// The fields in `front` followed by those already in `fields`.
inline void prepend_fields(std::vector<InvoicePreviewField>& fields, std::vector<InvoicePreviewField> front) {
  fields.insert(fields.begin(), std::make_move_iterator(front.begin()), std::make_move_iterator(front.end()));
}

inline void append_fields(std::vector<InvoicePreviewField>& fields, std::vector<InvoicePreviewField> more) {
  fields.insert(fields.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

inline std::string line_number_text(std::int64_t number) { return std::to_string(number); }

// The text that stands for an invoice issued outside KSeF.
inline constexpr std::string_view kOutsideKsef = "outsideKsef";

// Records that FA(3) and FA_RR documents share member for member.

template <class Registry>
InvoicePreviewRegistry registry_entry(const Registry& registry) {
  return InvoicePreviewRegistry{registry.PelnaNazwa, registry.KRS, registry.REGON, registry.BDO};
}

template <class Description>
InvoicePreviewExtraInfo extra_info_entry(const Description& description) {
  std::optional<std::string> line_no;
  if (description.NrWiersza) line_no = line_number_text(*description.NrWiersza);
  return InvoicePreviewExtraInfo{description.Klucz, description.Wartosc, std::move(line_no)};
}

template <class Corrected>
InvoicePreviewCorrectedInvoice corrected_invoice_entry(const Corrected& corrected) {
  return InvoicePreviewCorrectedInvoice{corrected.NrFaKorygowanej, date_text(corrected.DataWystFaKorygowanej),
                                        corrected.NrKSeFFaKorygowanej.value_or(std::string(kOutsideKsef))};
}

template <class Item>
std::vector<InvoicePreviewSettlementItem> settlement_items(const std::vector<Item>& items, std::string_view currency) {
  std::vector<InvoicePreviewSettlementItem> out;
  for (const auto& item : items) out.push_back(InvoicePreviewSettlementItem{amount(item.Kwota, currency), item.Powod});
  return out;
}

}  // namespace vestrano::invoice_xml::preview_support
