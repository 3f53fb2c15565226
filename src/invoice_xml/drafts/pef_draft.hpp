/*
 * Plain value records that carry a PEF draft between JSON and memory. Lines, allowances, tax
 * subtotals and totals nest under one root record, which the draft's PEF variant holds. Each
 * record is paired with a JSON_RECORD list: a member added to a struct joins the defaulted == at
 * once, but it reaches JSON only when the list names it too. The records do not relate their
 * amounts to each other.
 */
#pragma once
// The PEF (UBL invoice and credit note) part of an invoice draft. Only read
// and written: nothing builds a document, a preview or totals from it.
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.hpp"
#include "invoice_xml/drafts/draft_common.hpp"
#include "invoice_xml/drafts/draft_values.hpp"

namespace vestrano::invoice_xml::drafts {

enum class PefDraftKind : std::uint8_t { Invoice, CreditNote };
// The quoted texts are the stored form: an enumerator can be renamed freely, but a changed text no
// longer matches drafts already saved.
JSON_ENUM(PefDraftKind, (Invoice, "invoice"), (CreditNote, "creditNote"))

struct PefDraftAllowanceCharge {
  bool charge = false;  // false: an allowance
  std::optional<std::string> reason;
  std::optional<std::string> reasonCode;
  // Held as given, not worked out from `baseAmount` and `multiplier`, so an edit to either of
  // those leaves it unchanged. The same record serves a single line and the whole document.
  DraftDecimal amount;
  std::optional<DraftDecimal> baseAmount;
  std::optional<DraftDecimal> multiplier;
  std::optional<std::string> taxCategory;
  std::optional<DraftDecimal> taxPercent;
  friend bool operator==(const PefDraftAllowanceCharge&, const PefDraftAllowanceCharge&) = default;
};
JSON_RECORD(PefDraftAllowanceCharge, charge, reason, reasonCode, amount, baseAmount, multiplier, taxCategory,
            taxPercent)

struct PefDraftTaxSubtotal {
  std::string category;
  // No percent and a percent of zero are different states, and == tells them apart.
  std::optional<DraftDecimal> percent;
  DraftDecimal taxable;
  DraftDecimal tax;
  std::optional<std::string> exemptionReason;
  std::optional<std::string> exemptionCode;
  friend bool operator==(const PefDraftTaxSubtotal&, const PefDraftTaxSubtotal&) = default;
};
JSON_RECORD(PefDraftTaxSubtotal, category, percent, taxable, tax, exemptionReason, exemptionCode)

struct PefDraftTotals {
  DraftDecimal lineExtension;
  DraftDecimal taxExclusive;
  DraftDecimal taxInclusive;
  std::optional<DraftDecimal> allowanceTotal;
  std::optional<DraftDecimal> chargeTotal;
  std::optional<DraftDecimal> prepaid;
  std::optional<DraftDecimal> rounding;
  // Not derived from the fields above: changing `prepaid` or `rounding` means setting this one as
  // well.
  DraftDecimal payable;
  friend bool operator==(const PefDraftTotals&, const PefDraftTotals&) = default;
};
JSON_RECORD(PefDraftTotals, lineExtension, taxExclusive, taxInclusive, allowanceTotal, chargeTotal, prepaid,
            rounding, payable)

struct PefDraftClassification {
  std::string code;
  // Names the code list that `code` belongs to; the same code can mean different goods in
  // different lists.
  std::string listId;
  friend bool operator==(const PefDraftClassification&, const PefDraftClassification&) = default;
};
JSON_RECORD(PefDraftClassification, code, listId)

struct PefDraftProperty {
  std::string name;
  std::string value;
  friend bool operator==(const PefDraftProperty&, const PefDraftProperty&) = default;
};
JSON_RECORD(PefDraftProperty, name, value)

struct PefDraftLine {
  std::string name;
  std::vector<std::string> description;
  DraftDecimal quantity;
  std::string unitCode;
  DraftDecimal net;
  DraftDecimal unitPrice;
  // In UBL the unit price covers this many units: a price of 12.00 with a base quantity of 100
  // means 0.12 apiece. Without it the price is for one unit.
  std::optional<DraftDecimal> baseQuantity;
  std::string taxCategory;
  std::optional<DraftDecimal> taxPercent;
  std::optional<std::string> sellerItemId;
  std::optional<std::string> buyerItemId;
  std::optional<std::string> gtin;
  std::vector<PefDraftClassification> classifications;
  std::optional<std::string> originCountry;
  std::vector<PefDraftProperty> properties;
  std::vector<PefDraftAllowanceCharge> allowanceCharges;
  friend bool operator==(const PefDraftLine&, const PefDraftLine&) = default;
};
JSON_RECORD(PefDraftLine, name, description, quantity, unitCode, net, unitPrice, baseQuantity, taxCategory,
            taxPercent, sellerItemId, buyerItemId, gtin, classifications, originCountry, properties,
            allowanceCharges)

struct PefDraft {
  PefDraftKind kind = PefDraftKind::Invoice;
  std::optional<std::string> typeCode;
  std::optional<std::string> customizationId;
  std::optional<std::string> profileId;
  std::optional<DraftDate> dueDate;
  std::optional<DraftDate> taxPointDate;
  std::optional<DraftPeriod> period;
  std::optional<std::string> buyerReference;
  std::optional<std::string> orderReference;
  // A list, so one document can refer to several earlier invoices. The type does not tie it to
  // `kind`: an Invoice with entries here can be represented too.
  std::vector<DraftInvoiceReference> corrected;
  std::vector<PefDraftLine> lines;
  std::vector<PefDraftAllowanceCharge> allowanceCharges;
  std::vector<PefDraftTaxSubtotal> taxSubtotals;
  // Kept beside `taxSubtotals` and not summed from them, so whoever edits a subtotal has to update
  // this as well.
  DraftDecimal taxTotal;
  PefDraftTotals totals;
  friend bool operator==(const PefDraft&, const PefDraft&) = default;
};
JSON_RECORD(PefDraft, kind, typeCode, customizationId, profileId, dueDate, taxPointDate, period, buyerReference,
            orderReference, corrected, lines, allowanceCharges, taxSubtotals, taxTotal, totals)

}  // namespace vestrano::invoice_xml::drafts
