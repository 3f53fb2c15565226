// The blocks of a PEF preview taken from the Polish extension: the parties
// it adds, the correction with the document before and after it and the
// differences, the gross view and the utility consumption points.
#include <utility>
#include <variant>

#include "invoice_xml/preview/pef_preview_parts.hpp"
#include "invoice_xml/preview/preview_support.hpp"

namespace vestrano::invoice_xml::pef_preview {
namespace {

using namespace preview_support;

// Accepts a null holder, which is what std::get_if gives for a record of another type, and a
// holder without a party. In both cases nothing is added, so the stored pointers are non-null and
// convert can dereference them unchecked.
void add_role_party(PefExtensionFindings& findings, InvoicePreviewPartyRole role, const PlRoleParty* holder) {
  if (holder && holder->party) findings.parties.emplace_back(role, holder->party.get());
}

// Extension counterpart of build_pef_tax_category. The exemption reason is a single text here, so
// it is not joined from several. Without a tax scheme, out.scheme keeps its default.
PefPreviewTaxCategory pl_tax_category(const PlTaxCategory& category) {
  PefPreviewTaxCategory out;
  out.id = value_text(category.id);
  out.percent = numeric(category.percent);
  out.exemptionCode = value_text(category.tax_exemption_reason_code);
  out.exemptionReason = value_text(category.tax_exemption_reason);
  if (category.tax_scheme) out.scheme = category.tax_scheme->id.value;
  return out;
}

// Shared by the correction, the snapshots and the gross view. Amounts are copied as stated: the
// inclusive amount is not worked out as taxable plus tax, so a figure missing from the document
// stays missing in the preview.
PefPreviewTaxTotal pl_tax_total(const PlTaxTotal& total) {
  PefPreviewTaxTotal out;
  out.tax = money(total.tax_amount);
  out.inclusive = money(total.tax_inclusive_amount);
  for (const auto& subtotal : total.tax_subtotal) {
    PefPreviewTaxSubtotal entry;
    entry.taxable = money(subtotal.taxable_amount);
    entry.tax = money(subtotal.tax_amount);
    entry.inclusive = money(subtotal.tax_inclusive_amount);
    if (subtotal.tax_category) entry.category = pl_tax_category(*subtotal.tax_category);
    out.subtotals.push_back(std::move(entry));
  }
  return out;
}

PefPreviewMonetaryTotal pl_monetary_total(const PlMonetaryTotal* total) {
  PefPreviewMonetaryTotal out;
  if (!total) return out;  // required by the reader
  out.lineExtension = money(total->line_extension_amount);
  out.taxExclusive = money(total->tax_exclusive_amount);
  out.taxInclusive = money(total->tax_inclusive_amount);
  out.allowanceTotal = money(total->allowance_total_amount);
  out.chargeTotal = money(total->charge_total_amount);
  out.prepaid = money(total->prepaid_amount);
  out.payableRounding = money(total->payable_rounding_amount);
  out.payable = money(total->payable_amount);
  return out;
}

PefPreviewAllowanceCharge pl_allowance_charge(const PlAllowanceCharge& charge) {
  PefPreviewAllowanceCharge out;
  // A missing indicator counts as false, so the entry is shown as an allowance, not a charge.
  out.charge = charge.charge_indicator.value_or(false);
  out.reasonCode = value_text(charge.allowance_charge_reason_code);
  out.reason = value_text(charge.allowance_charge_reason);
  out.multiplier = numeric(charge.multiplier_factor_numeric);
  out.amount = money(charge.amount);
  out.baseAmount = money(charge.base_amount);
  if (charge.tax_category) out.taxCategory = pl_tax_category(*charge.tax_category);
  return out;
}

// The totals of an InvoiceCorrection or OriginalInvoiceData.
template <class Totals>
PefPreviewTax build_pl_ext_tax(const Totals& totals) {
  // Fills only totals, monetary total and allowance charges. Withholding, prepaid payments, tax
  // currency and exchange rate keep their defaults, unlike in the tax block that document_tax
  // builds.
  PefPreviewTax out;
  for (const auto& total : totals.tax_total) out.totals.push_back(pl_tax_total(total));
  out.monetary = pl_monetary_total(totals.legal_monetary_total.get());
  for (const auto& charge : totals.allowance_charge) out.allowanceCharges.push_back(pl_allowance_charge(charge));
  return out;
}

// Converts one line to one line in document order, with no sub-lines and no parallel tax entries.
// An index into the result therefore has no counterpart in details.lineTax.
std::vector<InvoicePreviewLine> gross_lines(const UblList<PlInvoiceLine>& lines) {
  std::vector<InvoicePreviewLine> out;
  out.reserve(lines.size());
  for (const auto& line : lines) out.push_back(build_pef_gross_line(line));
  return out;
}

// Merges two optional sources for one state of the document: data gives the head, parties, payment
// and lines, while totals give the tax block and spare lines. Either pointer may be null, and only
// when both are is there no snapshot.
std::optional<PefPreviewDocument> build_pef_snapshot(const PlDocumentData* data, const PlOriginalInvoiceData* totals) {
  if (!data && !totals) return std::nullopt;
  PefPreviewDocument out;
  if (totals) out.tax = build_pl_ext_tax(*totals);
  if (data) out.lines = gross_lines(data->invoice_line);
  // The lines from the totals are a fallback for the whole list, not an addition. Two lines in
  // data and three in totals show the two; none in data and three in totals show the three. This
  // also covers a null data, since out.lines is then still empty.
  if (out.lines.empty() && totals) out.lines = gross_lines(totals->invoice_line);
  // Everything below reads data, so a snapshot made from totals alone ends here with just its tax
  // block and lines.
  if (!data) return out;
  out.number = value_text(data->id);
  out.issueDate = date_text(data->issue_date);
  out.dueDate = date_text(data->due_date);
  out.taxPointDate = date_text(data->tax_point_date);
  if (data->invoice_period) out.period = format_pef_period(*data->invoice_period);
  for (const auto& note : data->note) out.notes.push_back(note.value);
  // The holder and the party inside it are separately optional, so both are tested before the
  // dereference.
  if (data->accounting_supplier_party && data->accounting_supplier_party->party) {
    out.seller = build_pl_ext_party_preview(*data->accounting_supplier_party->party);
  }
  if (data->accounting_customer_party && data->accounting_customer_party->party) {
    out.buyer = build_pl_ext_party_preview(*data->accounting_customer_party->party);
  }
  std::vector<const UblPaymentTerms*> terms;
  // At most one entry, and no entry when the terms are absent, so that no null pointer reaches
  // build_pef_payment.
  if (data->payment_terms) terms.push_back(data->payment_terms.get());
  out.payment = build_pef_payment(data->payment_means, terms, data->due_date);
  return out;
}

// Reduces each billing reference to at most one corrected document. Duplicates are kept: two
// references to the same invoice give two entries.
std::vector<PefPreviewCorrectedInvoice> collect_corrected_invoice_refs(
    const UblList<UblBillingReference>& billing) {
  std::vector<PefPreviewCorrectedInvoice> out;
  for (const auto& reference : billing) {
    const UblDocumentReference* chosen = nullptr;
    // The order of the candidates is their priority, and the loop stops at the first one present.
    // A reference naming both an invoice and a credit note is shown as the invoice.
    for (const auto* candidate :
         {reference.InvoiceDocumentReference.get(), reference.CreditNoteDocumentReference.get(),
          reference.SelfBilledInvoiceDocumentReference.get(), reference.SelfBilledCreditNoteDocumentReference.get(),
          reference.DebitNoteDocumentReference.get()}) {
      if (candidate) {
        chosen = candidate;
        break;
      }
    }
    // A billing reference with none of the five document kinds adds no entry, and so does not by
    // itself make build_pef_correction report a correction.
    if (!chosen) continue;
    out.push_back(PefPreviewCorrectedInvoice{chosen->ID.value, date_text(chosen->IssueDate), value_text(chosen->UUID)});
  }
  return out;
}

// Mirrors the nesting of the source: point, meters, readings, fuel mix. Each level is built in a
// local and moved into its parent once complete, so nothing may be added to it after the move.
PefPreviewUtility build_pef_utility(const PlUtilityConsumptionPoint& point) {
  PefPreviewUtility out;
  out.id = point.id.value;
  out.description = value_text(point.description);
  if (point.postal_address) out.address = format_pl_ext_address_lines(*point.postal_address);
  for (const auto& meter : point.utility_meter) {
    PefPreviewMeter preview_meter;
    preview_meter.number = meter.meter_number.value;
    for (const auto& reading : meter.meter_reading) {
      PefPreviewReading entry;
      entry.type = value_text(reading.meter_reading_type);
      // The previous and latest values are built without a test, so every reading has both,
      // possibly with empty date, quantity or method. The corrected quantity is set only when
      // stated.
      entry.previous = PefPreviewReadingValue{date_text(reading.previous_meter_reading_date),
                                              quantity(reading.previous_meter_quantity),
                                              value_text(reading.previous_meter_reading_method)};
      entry.latest =
          PefPreviewReadingValue{date_text(reading.latest_meter_reading_date), quantity(reading.latest_meter_quantity),
                                 value_text(reading.latest_meter_reading_method)};
      if (reading.corrected_consumption_quantity) entry.corrected = quantity(*reading.corrected_consumption_quantity);
      if (reading.fuel_mix) {
        for (const auto& fuel : reading.fuel_mix->fuel_type) {
          entry.fuelMix.push_back(
              PefPreviewFuelMix{fuel.fuel_type_code.value, value_text(fuel.name), numeric(fuel.percentage)});
        }
      }
      preview_meter.readings.push_back(std::move(entry));
    }
    out.meters.push_back(std::move(preview_meter));
  }
  return out;
}

}  // namespace

// Sorts the extension records by kind in one pass. All results are pointers into the given tree,
// so they are valid only while it lives. No extensions at all, or extensions without content, give
// empty findings.
PefExtensionFindings scan_pef_extensions(const UblExtensions* extensions) {
  PefExtensionFindings findings;
  if (!extensions) return findings;
  for (const auto& extension : extensions->UBLExtension) {
    const PlExtensionElement* element = extension.ExtensionContent.get();
    if (!element) continue;
    const auto& record = element->record;
    // The kind picks the case and std::get_if then checks the type actually held, giving null on a
    // mismatch instead of throwing. This matters because the two document data kinds share the
    // type PlDocumentData and the two accounting party kinds share PlRoleParty, so the type alone
    // could not tell them apart.
    switch (element->kind) {
      case PlExtensionKind::AccountingCustomerParty:
        add_role_party(findings, InvoicePreviewPartyRole::BuyerSubstitute, std::get_if<PlRoleParty>(&record));
        break;
      case PlExtensionKind::AccountingSupplierParty:
        add_role_party(findings, InvoicePreviewPartyRole::SellerSubstitute, std::get_if<PlRoleParty>(&record));
        break;
      // One record can add two parties, the seller substitute before the recipient.
      case PlExtensionKind::AdditionalAddressData:
        if (const auto* data = std::get_if<PlAdditionalAddressData>(&record)) {
          add_role_party(findings, InvoicePreviewPartyRole::SellerSubstitute, data->seller_supplier_party.get());
          add_role_party(findings, InvoicePreviewPartyRole::Recipient, data->receiver_party.get());
        }
        break;
      case PlExtensionKind::AdditionalInvoiceGrossData:
        // Plain assignment: if several extensions of this kind occur, the last one decides. The
        // corrected, original and correction records below work the same way, whereas parties and
        // consumption points accumulate.
        findings.gross_data = std::get_if<PlAdditionalInvoiceGrossData>(&record);
        break;
      case PlExtensionKind::CorrectedDocumentData:
        findings.corrected_document_data = std::get_if<PlDocumentData>(&record);
        break;
      case PlExtensionKind::InvoiceCorrection:
        findings.invoice_correction = std::get_if<PlInvoiceCorrection>(&record);
        break;
      case PlExtensionKind::OriginalDocumentData:
        findings.original_document_data = std::get_if<PlDocumentData>(&record);
        break;
      case PlExtensionKind::OriginalInvoiceData:
        findings.original_invoice_data = std::get_if<PlOriginalInvoiceData>(&record);
        break;
      case PlExtensionKind::UtilityConsumptionPoints:
        if (const auto* points = std::get_if<PlUtilityConsumptionPoints>(&record)) {
          // Tested before it is stored, so build_pef_utilities can dereference each pointer.
          findings.consumption_points.push_back(points);
        }
        break;
      // Other kinds are passed over, so an extension this preview does not use has no effect on
      // the rest.
      default:
        break;
    }
  }
  return findings;
}

std::optional<PefPreviewCorrection> build_pef_correction(const PefExtensionFindings& findings,
                                                         const UblList<UblBillingReference>& billing,
                                                         bool credit_note) {
  // Collected before the decision below because a non-empty list is one of the reasons to show a
  // correction.
  auto corrected = collect_corrected_invoice_refs(billing);
  const bool found = findings.original_document_data || findings.corrected_document_data ||
                     findings.original_invoice_data || findings.invoice_correction;
  // An invoice gets a correction block only if the extension holds one of the four correction
  // records or a billing reference names a document. A credit note gets one regardless, possibly
  // empty. Gross data and consumption points do not count as signs of a correction.
  if (!credit_note && !found && corrected.empty()) return std::nullopt;
  PefPreviewCorrection out;
  out.corrected = std::move(corrected);
  out.before = build_pef_snapshot(findings.original_document_data, findings.original_invoice_data);
  // The state after the correction has no totals record of its own, so its tax block stays at
  // defaults and its lines can come only from the corrected document data. The stated differences
  // go into delta, not into this snapshot.
  out.after = build_pef_snapshot(findings.corrected_document_data, nullptr);
  if (findings.invoice_correction) out.delta = build_pl_ext_tax(*findings.invoice_correction);
  return out;
}

// Absent gross data gives no view, while present data gives one even if its tax total is missing
// and it has no lines.
std::optional<PefPreviewGrossView> build_pef_gross_view(const PlAdditionalInvoiceGrossData* gross_data) {
  if (!gross_data) return std::nullopt;
  PefPreviewGrossView out;
  out.method = value_text(gross_data->calculation_method);
  if (gross_data->tax_total) out.tax = pl_tax_total(*gross_data->tax_total);
  out.lines = gross_lines(gross_data->invoice_line);
  return out;
}

// Flattens the points of all matching extensions into one list, in the order of the scan. Which
// extension a point came from is not kept.
std::vector<PefPreviewUtility> build_pef_utilities(const PefExtensionFindings& findings) {
  std::vector<PefPreviewUtility> out;
  for (const auto* points : findings.consumption_points) {
    for (const auto& point : points->utility_consumption_point) out.push_back(build_pef_utility(point));
  }
  return out;
}

}  // namespace vestrano::invoice_xml::pef_preview
