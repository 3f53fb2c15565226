// The lines of a PEF preview: the common "lines" and the parallel "lineTax"
// of the PEF part, sub-lines numbered after their parent, and the lines of
// the Polish extension shown in the gross view and the correction states.
#include <type_traits>
#include <utility>

#include "invoice_xml/preview/pef_preview_parts.hpp"
#include "invoice_xml/preview/preview_support.hpp"

namespace vestrano::invoice_xml::pef_preview {
namespace {

using namespace preview_support;

// Keeps "no texts" apart from an empty text: an empty list gives no value, while the texts "a" and
// "b" give "a b".
std::optional<std::string> joined_texts(const UblList<UblText>& texts) {
  if (texts.empty()) return std::nullopt;
  std::vector<std::string> parts;
  for (const auto& text : texts) parts.push_back(text.value);
  return join(parts, " ");
}

// With sub_lines below, this hides the differing member names of the two line types, so that
// build_lines can be written once.
template <class Line>
const UblOptional<UblQuantity>& line_quantity(const Line& line) {
  if constexpr (std::is_same_v<Line, UblInvoiceLine>) {
    return line.InvoicedQuantity;
  } else {
    return line.CreditedQuantity;
  }
}

// The sub-lines have the same type as their parent, which is what allows build_lines to call
// itself on them.
template <class Line>
const UblList<Line>& sub_lines(const Line& line) {
  if constexpr (std::is_same_v<Line, UblInvoiceLine>) {
    return line.SubInvoiceLine;
  } else {
    return line.SubCreditNoteLine;
  }
}

void add_item_id(std::vector<PefPreviewItemId>& ids, PefPreviewItemIdKind kind, const UblItemIdentification* id) {
  if (id) ids.push_back(PefPreviewItemId{kind, scheme_form(id->ID)});
}

// Takes the partly filled record and returns it extended, so the number, tax and charges set by
// build_lines are kept. Ids are added in the order buyer, seller, standard, with absent ones left
// out.
PefPreviewLineTax item_line_tax(const UblItem& item, PefPreviewLineTax tax) {
  for (const auto& category : item.ClassifiedTaxCategory) tax.categories.push_back(build_pef_tax_category(category));
  add_item_id(tax.ids, PefPreviewItemIdKind::Buyer, item.BuyersItemIdentification.get());
  add_item_id(tax.ids, PefPreviewItemIdKind::Seller, item.SellersItemIdentification.get());
  add_item_id(tax.ids, PefPreviewItemIdKind::Standard, item.StandardItemIdentification.get());
  for (const auto& classification : item.CommodityClassification) {
    const auto& code = classification.ItemClassificationCode;
    if (!code) continue;
    // The list id, if any, goes before the code: list "STI" with code "65434568" gives "STI
    // 65434568", and without a list id just the code is shown.
    tax.classifications.push_back(code->list_id ? *code->list_id + " " + code->value : code->value);
  }
  for (const auto& description : item.Description) tax.description.push_back(description.value);
  for (const auto& property : item.AdditionalItemProperty) {
    tax.properties.push_back(PefPreviewProperty{property.Name.value, value_text(property.Value)});
  }
  if (item.OriginCountry) tax.origin = value_text(item.OriginCountry->IdentificationCode);
  return tax;
}

// Adds one entry to each vector per line and then descends, so a parent comes directly before its
// sub-lines and both vectors keep matching indexes.
template <class Line>
void build_lines(const Line& line, const std::string* parent_no, std::vector<InvoicePreviewLine>& lines,
                 std::vector<PefPreviewLineTax>& line_tax) {
  // Sub-line numbers are built from the full number of the parent: line "2" with sub-line "1"
  // gives "2.1", and a sub-line "3" of that gives "2.1.3".
  std::string no = parent_no ? *parent_no + "." + line.ID.value : line.ID.value;

  InvoicePreviewLine out;
  out.no = no;
  out.name = line.Item && line.Item->Name ? line.Item->Name->value : std::string();
  // Inside this block the name quantity means the line's own value and hides the helper function
  // of the same name.
  if (const auto& quantity = line_quantity(line)) {
    out.unit = quantity->unit_code;
    out.quantity = quantity->value.value;
  }
  if (line.Price) out.unitPrice = money(line.Price->PriceAmount);
  out.value = money(line.LineExtensionAmount);
  out.basis = InvoicePreviewBasis::Net;
  out.before = false;

  PefPreviewLineTax tax;
  tax.no = no;
  // Only the first tax total of the line is shown; further ones are ignored. front() needs the
  // emptiness test, as it is undefined on an empty list.
  if (!line.TaxTotal.empty()) tax.tax = money(line.TaxTotal.front().TaxAmount);
  // Charges of the line and of its price end up in one list, the line's first, with nothing
  // marking which is which.
  for (const auto& charge : line.AllowanceCharge) tax.allowanceCharges.push_back(build_pef_allowance_charge(charge));
  if (line.Price) {
    for (const auto& charge : line.Price->AllowanceCharge) {
      tax.allowanceCharges.push_back(build_pef_allowance_charge(charge));
    }
  }
  // Runs before the notes are added so that item descriptions precede line notes in
  // tax.description. The record is moved in and assigned back, so it is usable again afterwards.
  if (line.Item) tax = item_line_tax(*line.Item, std::move(tax));
  for (const auto& note : line.Note) tax.description.push_back(note.value);

  lines.push_back(std::move(out));
  line_tax.push_back(std::move(tax));
  // The children get the address of the local number, not of the copy stored in lines: the
  // recursive calls append to that vector, and a reallocation would leave a pointer into it
  // dangling.
  for (const auto& sub_line : sub_lines(line)) build_lines(sub_line, &no, lines, line_tax);
}

}  // namespace

// The two overloads are thin entries to the template, which can thus stay private to this source
// file. A null parent_no means a top-level line.
void build_pef_preview_lines(const UblInvoiceLine& line, const std::string* parent_no,
                             std::vector<InvoicePreviewLine>& lines, std::vector<PefPreviewLineTax>& line_tax) {
  build_lines(line, parent_no, lines, line_tax);
}

void build_pef_preview_lines(const UblCreditNoteLine& line, const std::string* parent_no,
                             std::vector<InvoicePreviewLine>& lines, std::vector<PefPreviewLineTax>& line_tax) {
  build_lines(line, parent_no, lines, line_tax);
}

// Extension lines may state net or gross figures. The net one is preferred for both price and
// value, and the gross one is the fallback.
InvoicePreviewLine build_pef_gross_line(const PlInvoiceLine& line) {
  InvoicePreviewLine out;
  out.no = line.id.value;
  out.name = line.item && line.item->name ? line.item->name->value : std::string();
  if (line.invoiced_quantity) {
    out.unit = line.invoiced_quantity->unit_code;
    out.quantity = line.invoiced_quantity->value.value;
  }
  if (line.price) {
    out.unitPrice = money(line.price->price_amount ? line.price->price_amount : line.price->gross_price_amount);
  }
  out.value = money(line.line_extension_amount ? line.line_extension_amount : line.line_extension_gross_amount);
  // The basis follows the line value alone: Gross only if the net value is missing and the gross
  // one is present. With both values, or with neither, it is Net.
  out.basis = !line.line_extension_amount && line.line_extension_gross_amount ? InvoicePreviewBasis::Gross
                                                                              : InvoicePreviewBasis::Net;
  out.before = false;
  return out;
}

// Serves document totals, line items and allowance charges alike. The exemption reason may consist
// of several texts, which are joined with spaces into one.
PefPreviewTaxCategory build_pef_tax_category(const UblTaxCategory& category) {
  PefPreviewTaxCategory out;
  out.id = value_text(category.ID);
  out.percent = numeric(category.Percent);
  out.exemptionCode = value_text(category.TaxExemptionReasonCode);
  out.exemptionReason = joined_texts(category.TaxExemptionReason);
  if (category.TaxScheme) out.scheme = value_text(category.TaxScheme->ID);
  return out;
}

PefPreviewAllowanceCharge build_pef_allowance_charge(const UblAllowanceCharge& charge) {
  PefPreviewAllowanceCharge out;
  out.charge = charge.ChargeIndicator;
  out.reasonCode = value_text(charge.AllowanceChargeReasonCode);
  out.reason = joined_texts(charge.AllowanceChargeReason);
  out.multiplier = numeric(charge.MultiplierFactorNumeric);
  out.amount = money(charge.Amount);
  out.baseAmount = money(charge.BaseAmount);
  // Only the first tax category is kept, because the preview entry has room for one. With none,
  // taxCategory keeps its default.
  if (!charge.TaxCategory.empty()) out.taxCategory = build_pef_tax_category(charge.TaxCategory.front());
  return out;
}

}  // namespace vestrano::invoice_xml::pef_preview
