// The codecs of the draft value types and the one compiled instance of the
// draft family's entry points.
#include <nlohmann/json.hpp>

#include <cstdio>

#include <fmt/format.h>

#include "invoice_xml/core/simple_values.hpp"
#include "invoice_xml/drafts/invoice_draft.hpp"
#include "invoice_xml/drafts/order_invoice_inputs.hpp"

namespace vestrano::invoice_xml::drafts {

// The plain form is tried first, and the scientific one only when that fails. Both end in the same
// Decimal-based value, so the caller cannot tell which form the text had. If neither parser takes
// the text, the result is empty.
std::optional<DraftDecimal> DraftDecimal::parse(std::string_view text) {
  if (auto plain = Decimal::parse(text)) return DraftDecimal{*plain};
  if (auto scientific = Decimal::parse_scientific(text)) return DraftDecimal{*scientific};
  return std::nullopt;
}

namespace {
// Reads `count` ASCII digits from position `at` as a decimal number. The caller must make sure
// that at + count stays within the text, since no bound is checked here. For "2024" the value
// grows 2, 20, 202, 2024. On failure `out` keeps the digits read so far, so it is meaningful only
// when the result is true.
bool read_digits(std::string_view text, std::size_t at, std::size_t count, unsigned& out) {
  out = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + static_cast<unsigned>(text[i] - '0');
  }
  return true;
}
}  // namespace

std::optional<DraftDate> DraftDate::parse(std::string_view text) {
  unsigned y = 0, m = 0, d = 0;
  // The length test must come first: the checks after it index fixed positions up to 9 and rely on
  // short-circuit evaluation. Signs, spaces and single-digit months are refused, so "2024-2-05"
  // fails on its length.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !read_digits(text, 0, 4, y) ||
      !read_digits(text, 5, 2, m) || !read_digits(text, 8, 2, d))
    return std::nullopt;
  const std::chrono::year_month_day day{std::chrono::year(static_cast<int>(y)), std::chrono::month(m),
                                        std::chrono::day(d)};
  // Digits in the right places do not make a calendar date: "2024-02-29" passes, while
  // "2023-02-29" and "2024-13-01" stop here.
  if (!day.ok()) return std::nullopt;
  return DraftDate{day};
}

std::string DraftDate::to_string() const { return format_calendar_date(XmlDate{value}); }

// The enumerator's numeric value is the index, so the names must stay in the order of Fa3VatGroup,
// and a new group needs its name at the same position. There is no bounds check.
std::string_view fa3_vat_group_display_name(Fa3VatGroup group) {
  static constexpr std::string_view kNames[] = {
      "Basic", "Reduced1", "Reduced2", "Taxi", "Oss", "ZeroKr", "ZeroWdt", "ZeroEx", "Exempt", "OutsideTerritory",
      "Services100", "ReverseCharge", "Margin"};
  return kNames[static_cast<std::size_t>(group)];
}

// Any kind not listed counts as no correction, so a new correction kind has to be added here.
bool is_correction_kind(Fa3DraftKind kind) {
  return kind == Fa3DraftKind::Kor || kind == Fa3DraftKind::KorZal || kind == Fa3DraftKind::KorRoz;
}

json::JsonResult<InvoiceDraft> read_invoice_draft(std::string_view text) { return json::read<InvoiceDraft>(text); }
json::JsonResult<InvoiceDraft> read_invoice_draft_value(const nlohmann::json& value) {
  return json::read<InvoiceDraft>(value);
}
std::string write_invoice_draft(const InvoiceDraft& draft) { return json::write_text(draft); }

// Matches the stored text against the JSON names of InvoicingMode. Renaming one of those names
// would therefore make rows already stored under it unreadable. An unknown text comes back as an
// error message that quotes it.
Expected<InvoicingMode, std::string> parse_stored_invoicing_mode(std::string_view text) {
  if (auto mode = json::enum_from_text<InvoicingMode>(text)) return *mode;
  return std::unexpected(fmt::format("nieznany tryb wystawienia w bazie danych: {}", text));
}

}  // namespace vestrano::invoice_xml::drafts

namespace vestrano::json {

// `out` is assigned only after the parse succeeds, so a failed read leaves the previous value in
// place.
bool Codec<invoice_xml::drafts::DraftDecimal>::read(Reader& r, invoice_xml::drafts::DraftDecimal& out) {
  std::string_view text;
  if (!r.read_string(text, kExpected)) return false;
  auto value = invoice_xml::drafts::DraftDecimal::parse(text);
  if (!value) return r.fail_invalid_value(Reader::describe_string(text), kExpected);
  out = *value;
  return true;
}

// Written as a JSON string, the form that read expects. The text is produced from the value, so
// the spelling that was read is not kept.
void Codec<invoice_xml::drafts::DraftDecimal>::write(Writer& w, const invoice_xml::drafts::DraftDecimal& value) {
  w.string(value.to_string());
}

// A malformed text and an impossible day such as "2024-02-30" give the same kind of error, because
// parse reports both as an empty result.
bool Codec<invoice_xml::drafts::DraftDate>::read(Reader& r, invoice_xml::drafts::DraftDate& out) {
  std::string_view text;
  if (!r.read_string(text, kExpected)) return false;
  auto value = invoice_xml::drafts::DraftDate::parse(text);
  if (!value) return r.fail_invalid_value(Reader::describe_string(text), kExpected);
  out = *value;
  return true;
}

void Codec<invoice_xml::drafts::DraftDate>::write(Writer& w, const invoice_xml::drafts::DraftDate& value) {
  w.string(value.to_string());
}

}  // namespace vestrano::json

// These lines stand at global scope, after both namespaces are closed, hence the fully qualified
// names.
JSON_INSTANTIATE(vestrano::invoice_xml::drafts::InvoiceDraft);
JSON_INSTANTIATE(std::vector<vestrano::invoice_xml::drafts::Fa3DraftLine>);
JSON_INSTANTIATE(vestrano::invoice_xml::drafts::OrderInvoiceBuyer);
JSON_INSTANTIATE(vestrano::invoice_xml::drafts::OrderInvoiceVat);
JSON_INSTANTIATE(vestrano::invoice_xml::drafts::OrderInvoiceMode);
JSON_INSTANTIATE(vestrano::invoice_xml::drafts::InvoiceSellerInput);
JSON_INSTANTIATE(vestrano::invoice_xml::drafts::InvoiceCorrectionSource);
