// The PEF preview of a UBL invoice or credit note: the two document kinds
// are read through one conversion (their common elements share names), the
// extensions are scanned once, and the document head, references,
// accounting and currency data become the preview's information groups.
#include "invoice_xml/preview/pef_preview.hpp"

#include <type_traits>
#include <utility>

#include "invoice_xml/preview/pef_preview_parts.hpp"
#include "invoice_xml/preview/preview_labels.hpp"
#include "invoice_xml/preview/preview_support.hpp"

namespace vestrano::invoice_xml {
namespace {

using namespace preview_support;
using namespace pef_preview;
using Fields = std::vector<InvoicePreviewField>;

// The differences between the two document kinds are picked with if constexpr on this flag. The
// branch not taken is discarded when the template is instantiated, so it may name members that the
// other kind does not have. This holds only inside a template that depends on Document; in an
// ordinary function both branches would have to compile.
template <class Document>
inline constexpr bool kIsInvoice = std::is_same_v<Document, UblInvoice>;

// Gives header_fields one name for a member that the two kinds call differently. The result refers
// into the document, so it must not be kept longer than the document.
template <class Document>
const UblOptional<UblCode>& type_code(const Document& document) {
  if constexpr (kIsInvoice<Document>) {
    return document.invoice_type_code;
  } else {
    return document.credit_note_type_code;
  }
}

// An invoice holds at most one delivery terms entry and a credit note holds a list, so both are
// brought to one shape: a vector of pointers. Absent terms give an empty vector, not a null entry,
// which lets the consumer dereference each pointer unchecked. The pointers borrow from the
// document.
template <class Document>
std::vector<const UblDeliveryTerms*> delivery_terms(const Document& document) {
  std::vector<const UblDeliveryTerms*> terms;
  if constexpr (kIsInvoice<Document>) {
    if (document.delivery_terms) terms.push_back(document.delivery_terms.get());
  } else {
    for (const auto& entry : document.delivery_terms) terms.push_back(&entry);
  }
  return terms;
}

// The order of the pointers decides the order in which attachments appear in the "documents"
// group, because build_pef_document_fields walks them as given. It matches the order of the table
// in reference_fields; keep the two in step so that both groups list references alike. The
// pointers borrow from the document and are not null.
template <class Document>
DocumentReferenceLists document_reference_lists(const Document& document) {
  return {&document.despatch_document_reference,  &document.receipt_document_reference,
          &document.statement_document_reference, &document.originator_document_reference,
          &document.contract_document_reference,  &document.additional_document_reference};
}

// Source EUR, target PLN and a calculation rate of 4.25 give "EUR → PLN: 4.25". Without a rate the
// text stops after the second code, with no colon. The rate is shown as read; nothing is inverted
// or rounded here.
std::string exchange_rate_text(const UblExchangeRate& rate) {
  std::string text = rate.SourceCurrencyCode.value + " → " + rate.TargetCurrencyCode.value;
  if (rate.CalculationRate) text += ": " + rate.CalculationRate->value.value.to_string();
  return text;
}

// ---------------------------------------------------------------- groups

template <class Document>
Fields header_fields(const Document& document, std::string_view form_code) {
  Fields fields;
  fields.push_back(make_invoice_info_field("formCode", std::string(form_code)));
  add_present_field(fields, "ublVersion", value_text(document.ubl_version_id));
  add_present_field(fields, "customization", value_text(document.customization_id));
  add_present_field(fields, "profile", value_text(document.profile_id));
  add_present_field(fields, "profileExecution", value_text(document.profile_execution_id));
  add_present_field(fields, "uuid", value_text(document.uuid));
  // An absent indicator and an explicit false are treated alike: neither adds a field. Only true
  // does, and its value is a tick instead of a word.
  if (document.copy_indicator.value_or(false)) fields.push_back(make_invoice_info_field("copy", std::string(kTick)));
  add_present_field(fields, "issueTime", document.issue_time);
  add_present_field(fields, "typeCode", value_text(type_code(document)));
  return fields;
}

// Fields come out in a fixed sequence: buyer reference, order, the six reference lists, then the
// part that depends on the document kind. A field name is repeated for each entry of its list, so
// a consumer must not treat names as unique keys.
template <class Document>
Fields reference_fields(const Document& document) {
  Fields fields;
  add_present_field(fields, "buyerReference", value_text(document.buyer_reference));
  if (const auto* order = document.order_reference.get()) {
    std::vector<std::string> parts;
    push_non_empty(parts, order->ID.value);
    if (order->SalesOrderID) push_non_empty(parts, order->SalesOrderID->value);
    // Both order numbers share one field. The field is added whenever an order reference is
    // present, even if both numbers turn out to be empty.
    fields.push_back(make_invoice_info_field("orderRef", join(parts, kDotSeparator)));
  }
  struct NamedList {
    InfoFieldName name;
    const UblList<UblDocumentReference>* list;
  };
  // The table keeps each field name beside its list so that one loop serves all six. Row order is
  // display order.
  const NamedList lists[] = {
      {"despatchRef", &document.despatch_document_reference},
      {"receiptRef", &document.receipt_document_reference},
      {"statementRef", &document.statement_document_reference},
      {"originatorRef", &document.originator_document_reference},
      {"contractRef", &document.contract_document_reference},
      {"additionalRef", &document.additional_document_reference},
  };
  for (const auto& [name, list] : lists) {
    for (const auto& reference : *list)
      fields.push_back(make_invoice_info_field(name, format_document_reference(reference)));
  }
  // Project references are read from invoices only, and discrepancy responses, which carry the
  // reason for a correction, from credit notes only.
  if constexpr (kIsInvoice<Document>) {
    for (const auto& project : document.project_reference) {
      fields.push_back(make_invoice_info_field("projectRef", project.ID.value));
    }
  } else {
    // One response becomes one field: the code first, then its descriptions, with empty texts
    // skipped. A response with a code and two descriptions therefore gives one field of three
    // parts, not three fields.
    for (const auto& response : document.discrepancy_response) {
      std::vector<std::string> parts;
      if (response.ResponseCode) push_non_empty(parts, response.ResponseCode->value);
      for (const auto& description : response.Description) push_non_empty(parts, description.value);
      fields.push_back(make_correction_reason_field(join(parts, kDotSeparator)));
    }
  }
  return fields;
}

template <class Document>
Fields accounting_fields(const Document& document) {
  Fields fields;
  add_present_field(fields, "accountingCostCode", value_text(document.accounting_cost_code));
  add_present_field(fields, "accountingCost", value_text(document.accounting_cost));
  if (document.line_count_numeric) {
    fields.push_back(make_invoice_info_field("lineCount", document.line_count_numeric->value.value.to_string()));
  }
  // Two passes over the same payment means keep the fields grouped by name. Means holding id A
  // with mandate M1 and id B with mandate M2 give A, B, M1, M2; a single loop would give A, M1, B,
  // M2.
  for (const auto& means : document.payment_means) {
    for (const auto& id : means.PaymentID) fields.push_back(make_invoice_info_field("paymentId", id.value));
  }
  for (const auto& means : document.payment_means) {
    // The mandate and its id are both optional, so each is tested before the id is read.
    if (means.PaymentMandate && means.PaymentMandate->ID) {
      fields.push_back(make_invoice_info_field("mandateId", means.PaymentMandate->ID->value));
    }
  }
  return fields;
}

template <class Document>
Fields currency_fields(const Document& document) {
  Fields fields;
  add_present_field(fields, "pricingCurrency", value_text(document.pricing_currency_code));
  add_present_field(fields, "paymentCurrency", value_text(document.payment_currency_code));
  add_present_field(fields, "paymentAlternativeCurrency", value_text(document.payment_alternative_currency_code));
  struct NamedRate {
    InfoFieldName name;
    const UblExchangeRate* rate;
  };
  // Each pointer is null when the document has no such rate, and the loop below relies on that to
  // skip the row. The table borrows from the document and lives only within this call.
  const NamedRate rates[] = {
      {"pricingRate", document.pricing_exchange_rate.get()},
      {"paymentRate", document.payment_exchange_rate.get()},
      {"paymentAlternativeRate", document.payment_alternative_exchange_rate.get()},
  };
  for (const auto& [name, rate] : rates) {
    if (rate) fields.push_back(make_invoice_info_field(name, exchange_rate_text(*rate)));
  }
  return fields;
}

// ---------------------------------------------------------------- the tax block

template <class Document>
PefPreviewTax document_tax(const Document& document) {
  PefPreviewTax tax;
  for (const auto& total : document.tax_total) tax.totals.push_back(build_pef_tax_total(total));
  // Withholding totals and prepaid payments are read from invoices only. For a credit note both
  // lists stay empty.
  if constexpr (kIsInvoice<Document>) {
    for (const auto& total : document.withholding_tax_total) tax.withholding.push_back(build_pef_tax_total(total));
  }
  tax.monetary = build_pef_monetary_total(document.legal_monetary_total.get());
  for (const auto& charge : document.allowance_charge)
    tax.allowanceCharges.push_back(build_pef_allowance_charge(charge));
  if constexpr (kIsInvoice<Document>) {
    for (const auto& payment : document.prepaid_payment) {
      PefPreviewPrepaid prepaid;
      prepaid.id = value_text(payment.ID);
      prepaid.amount = money(payment.PaidAmount);
      // The paid date wins, and the received date stands in only when there is no paid date. With
      // neither, the date stays empty but the prepaid entry is still added.
      prepaid.date = date_text(payment.PaidDate ? payment.PaidDate : payment.ReceivedDate);
      tax.prepaid.push_back(std::move(prepaid));
    }
  }
  tax.taxCurrency = value_text(document.tax_currency_code);
  // Only the calculation rate is kept from the tax exchange rate. Its currency codes are not
  // copied; taxCurrency comes from the document's own tax currency code.
  if (document.tax_exchange_rate) tax.exchangeRate = numeric(document.tax_exchange_rate->CalculationRate);
  return tax;
}

// ---------------------------------------------------------------- the conversion

template <class Document>
InvoicePreview convert(const Document& document) {
  // The kind is tested as "not an invoice", so another alternative added to the document variant
  // would take the credit note branches here and in the helpers above.
  constexpr bool credit_note = !kIsInvoice<Document>;
  const std::string_view form_code = credit_note ? "PEF_KOR (3)" : "PEF (3)";
  // The findings hold raw pointers into the document's extensions. One scan serves the extra
  // parties, the gross view, the correction and the utilities, so the document must stay alive and
  // unchanged until all four are built.
  const PefExtensionFindings findings = scan_pef_extensions(document.ubl_extensions.get());
  const UblMonetaryTotal* monetary = document.legal_monetary_total.get();

  InvoicePreview preview;
  preview.number = document.id.value;
  preview.issueDate = date_text(document.issue_date);
  preview.issuePlace = std::nullopt;
  // The document currency has priority. If it is missing, the currency attached to the payable
  // amount is used; with no monetary total either, preview.currency keeps its default.
  if (document.document_currency_code) {
    preview.currency = document.document_currency_code->value;
  } else if (monetary) {
    preview.currency = monetary->PayableAmount.currency_id;
  }
  preview.issuer = InvoicePreviewIssuer::Seller;
  if (document.accounting_supplier_party) {
    preview.seller = build_supplier_party_preview(*document.accounting_supplier_party);
  }
  if (document.accounting_customer_party) {
    preview.buyer = build_customer_party_preview(*document.accounting_customer_party);
  }

  // Parties are appended in call order: payee, tax representative, seller and buyer substitutes,
  // then those from the extension. The party is taken by value and moved into the list, so passing
  // a freshly built one costs no deep copy.
  const auto add_party = [&](InvoicePreviewPartyRole role, InvoicePreviewParty party) {
    preview.otherParties.push_back(InvoicePreviewRoledParty{role, std::nullopt, std::nullopt, std::move(party)});
  };
  if (document.payee_party) add_party(InvoicePreviewPartyRole::Payee, build_preview_party(document.payee_party.get()));
  if (document.tax_representative_party) {
    add_party(InvoicePreviewPartyRole::TaxRepresentative, build_preview_party(document.tax_representative_party.get()));
  }
  if (document.seller_supplier_party) {
    add_party(InvoicePreviewPartyRole::SellerSubstitute, build_supplier_party_preview(*document.seller_supplier_party));
  }
  if (document.buyer_customer_party) {
    add_party(InvoicePreviewPartyRole::BuyerSubstitute, build_customer_party_preview(*document.buyer_customer_party));
  }
  // The same role can already be present from the standard part of the document, for example a
  // seller substitute. Entries are neither merged nor replaced, so both are shown. Dereferencing
  // is sound because add_role_party stores no null party.
  for (const auto& [role, party] : findings.parties) add_party(role, build_pl_ext_party_preview(*party));

  PefPreview details;
  // Both output vectors go into each call and grow together, so preview.lines[i] and
  // details.lineTax[i] describe the same line. The null parent number marks a top-level line.
  // Anything that later adds, drops or sorts entries in one vector must do the same to the other.
  if constexpr (kIsInvoice<Document>) {
    for (const auto& line : document.invoice_line)
      build_pef_preview_lines(line, nullptr, preview.lines, details.lineTax);
  } else {
    for (const auto& line : document.credit_note_line) {
      build_pef_preview_lines(line, nullptr, preview.lines, details.lineTax);
    }
  }
  details.grossView = build_pef_gross_view(findings.gross_data);
  for (const auto& period : document.invoice_period) details.periods.push_back(format_pef_period(period));
  details.tax = document_tax(document);

  // build_pef_payment takes the terms as pointers, which lets this list and the single optional
  // terms of an extension snapshot go through the same function without copying.
  std::vector<const UblPaymentTerms*> terms;
  for (const auto& entry : document.payment_terms) terms.push_back(&entry);
  std::optional<XmlDate> due_date;
  // The due date is read from invoices only. For a credit note it stays empty, so the payment
  // block is built from the means and terms alone.
  if constexpr (kIsInvoice<Document>) due_date = document.due_date;
  preview.payment = build_pef_payment(document.payment_means, terms, due_date);
  // The credit_note flag matters here: it makes a correction block appear even when the document
  // names no corrected invoice and the extension holds no correction data.
  details.correction = build_pef_correction(findings, document.billing_reference, credit_note);

  add_invoice_info_group(preview.info, "header", header_fields(document, form_code));
  add_invoice_info_group(preview.info, "references", reference_fields(document));
  // The list of pointers made inside the call is a temporary, but it points into the document and
  // is used up before the statement ends. The same goes for the delivery terms below.
  add_invoice_info_group(preview.info, "documents", build_pef_document_fields(document_reference_lists(document)));
  add_invoice_info_group(preview.info, "delivery", build_pef_delivery_fields(document.delivery));
  add_invoice_info_group(preview.info, "deliveryTerms", build_pef_delivery_terms_fields(delivery_terms(document)));
  add_invoice_info_group(preview.info, "signature", build_pef_signature_fields(document.signature));
  add_invoice_info_group(preview.info, "accounting", accounting_fields(document));
  add_invoice_info_group(preview.info, "currencies", currency_fields(document));

  for (const auto& note : document.note) preview.notes.push_back(note.value);
  // Totals are copied from the monetary total as stated and are not recomputed from the lines.
  // Without a monetary total both amounts keep their defaults.
  if (monetary) {
    preview.totals.gross = money(monetary->TaxInclusiveAmount);
    preview.totals.payable = money(monetary->PayableAmount);
  }
  details.taxPointDate = date_text(document.tax_point_date);
  details.utilities = build_pef_utilities(findings);
  // The details are moved out here, so everything that fills them has to come before this line.
  preview.content = InvoicePreviewPefContent{std::move(details)};
  return preview;
}

}  // namespace

// Taking the document by value keeps it alive for the whole visit, which the borrowed pointers
// inside convert depend on. The generic lambda instantiates convert once per alternative of the
// variant.
InvoicePreview pef_to_preview(UblInvoiceDocument document) {
  return std::visit([](const auto& d) { return convert(d); }, document);
}

}  // namespace vestrano::invoice_xml
