// Taxes, monetary totals, periods and payment of a PEF preview.
#include <utility>

#include "invoice_xml/preview/pef_preview_parts.hpp"
#include "invoice_xml/preview/preview_support.hpp"

namespace vestrano::invoice_xml::pef_preview {
namespace {

using namespace preview_support;

// The payment method of a payment means code; only two-character codes are known.
std::optional<InvoicePreviewPaymentMethod> method_of_code(std::string_view code) {
  struct Known {
    std::string_view code;
    InvoicePreviewPaymentMethod method;
  };
  // Several codes may share one method: "48", "54" and "55" all give Card. A code missing from
  // this table gives no method, and build_pef_payment then shows it as Other with a text.
  static constexpr Known kKnown[] = {
      {"10", InvoicePreviewPaymentMethod::Cash},     {"20", InvoicePreviewPaymentMethod::Cheque},
      {"23", InvoicePreviewPaymentMethod::Cheque},   {"30", InvoicePreviewPaymentMethod::Transfer},
      {"31", InvoicePreviewPaymentMethod::Transfer}, {"42", InvoicePreviewPaymentMethod::Transfer},
      {"58", InvoicePreviewPaymentMethod::Transfer}, {"48", InvoicePreviewPaymentMethod::Card},
      {"54", InvoicePreviewPaymentMethod::Card},     {"55", InvoicePreviewPaymentMethod::Card},
  };
  for (const auto& known : kKnown) {
    if (known.code == code) return known.method;
  }
  return std::nullopt;
}

}  // namespace

// Amounts are taken over as given, with no summing or comparison of the subtotals with the total.
// The subtotals keep their order, and one without a tax category leaves its category unset.
PefPreviewTaxTotal build_pef_tax_total(const UblTaxTotal& total) {
  PefPreviewTaxTotal out;
  out.tax = money(total.TaxAmount);
  for (const auto& subtotal : total.TaxSubtotal) {
    PefPreviewTaxSubtotal entry;
    entry.taxable = money(subtotal.TaxableAmount);
    entry.tax = money(subtotal.TaxAmount);
    if (subtotal.TaxCategory) entry.category = build_pef_tax_category(*subtotal.TaxCategory);
    out.subtotals.push_back(std::move(entry));
  }
  return out;
}

PefPreviewMonetaryTotal build_pef_monetary_total(const UblMonetaryTotal* total) {
  PefPreviewMonetaryTotal out;
  if (!total) return out;  // the readers require it; an empty total only guards a hand-made document
  // For an optional amount the matching overload of money returns nothing when it is missing, so
  // an absent total stays distinct from a stated zero.
  out.lineExtension = money(total->LineExtensionAmount);
  out.taxExclusive = money(total->TaxExclusiveAmount);
  out.taxInclusive = money(total->TaxInclusiveAmount);
  out.allowanceTotal = money(total->AllowanceTotalAmount);
  out.chargeTotal = money(total->ChargeTotalAmount);
  out.prepaid = money(total->PrepaidAmount);
  out.payableRounding = money(total->PayableRoundingAmount);
  out.payable = money(total->PayableAmount);
  return out;
}

PefPreviewPeriod format_pef_period(const UblPeriod& period) {
  return PefPreviewPeriod{date_text(period.StartDate), date_text(period.EndDate)};
}

// The branch record supplies both bank details: its ID becomes the SWIFT field, and the bank name
// is looked up through it. Without a branch both stay unset, while number and description are
// still given.
std::optional<InvoicePreviewBankAccount> build_pef_bank_account(const UblFinancialAccount& account) {
  if (!account.ID) return std::nullopt;
  InvoicePreviewBankAccount out;
  out.number = account.ID->value;
  out.description = value_text(account.Name);
  if (const auto* branch = account.FinancialInstitutionBranch.get()) {
    out.swift = value_text(branch->ID);
    // The institution's name is preferred; the branch's own name is used if the institution is
    // missing or has no name.
    out.bank = branch->FinancialInstitution && branch->FinancialInstitution->Name
                   ? value_text(branch->FinancialInstitution->Name)
                   : value_text(branch->Name);
  }
  return out;
}

// Gathers one payment block from all payment means and terms. The method comes from the first
// means alone, the card text from the first means with a card account, and dates, accounts and
// notes from every entry.
std::optional<InvoicePreviewPayment> build_pef_payment(const UblList<UblPaymentMeans>& means,
                                                       const std::vector<const UblPaymentTerms*>& terms,
                                                       const std::optional<XmlDate>& due_date) {
  if (means.empty() && terms.empty() && !due_date) return std::nullopt;
  InvoicePreviewPayment out;

  if (!means.empty()) {
    const UblCode& code = means.front().PaymentMeansCode;
    // "30" gives Transfer and sets no method text. A code outside the table, such as "ZZZ", gives
    // Other, with the name stored beside the code as text, or the code itself if there is no such
    // name.
    const auto method = code.value.size() == 2 ? method_of_code(code.value) : std::nullopt;
    if (method) {
      out.method = method;
    } else {
      out.method = InvoicePreviewPaymentMethod::Other;
      out.methodText = code.other ? code.other->name.value_or(code.value) : code.value;
    }
  }
  // Must run after the method is set, because the card text replaces any method text from above.
  // Network "NET" and number "1234" give "NET 1234"; the first card account found ends the search.
  for (const auto& entry : means) {
    if (!entry.CardAccount) continue;
    std::vector<std::string> parts;
    push_non_empty(parts, entry.CardAccount->NetworkID.value);
    push_non_empty(parts, entry.CardAccount->PrimaryAccountNumberID.value);
    out.methodText = join(parts, " ");
    break;
  }

  std::vector<std::string> dates;
  const auto add_date = [&](const std::optional<XmlDate>& date) {
    if (!date) return;
    auto text = date_text(*date);
    // A date is compared only with the one added just before it. The sequence A, A, B, A is thus
    // kept as A, B, A.
    if (dates.empty() || dates.back() != text) dates.push_back(std::move(text));
  };
  // The document's own due date goes first, then those of the means, then those of the terms. A
  // means that repeats the document's date right after it adds no second entry.
  add_date(due_date);
  for (const auto& entry : means) add_date(entry.PaymentDueDate);
  for (const auto* entry : terms) add_date(entry->PaymentDueDate);
  for (auto& date : dates) out.dueDates.push_back(InvoicePreviewDue{std::move(date), std::nullopt});

  for (const auto& entry : means) {
    if (!entry.PayeeFinancialAccount) continue;
    // An account without ID yields nothing and is passed over, so the list may be shorter than the
    // list of means.
    if (auto account = build_pef_bank_account(*entry.PayeeFinancialAccount))
      out.accounts.push_back(std::move(*account));
  }
  // Notes of the payment terms come before the instruction notes of the means, and both end in the
  // same list.
  for (const auto* entry : terms) {
    for (const auto& note : entry->Note) out.terms.push_back(note.value);
  }
  for (const auto& entry : means) {
    for (const auto& note : entry.InstructionNote) out.terms.push_back(note.value);
  }
  return out;
}

}  // namespace vestrano::invoice_xml::pef_preview
