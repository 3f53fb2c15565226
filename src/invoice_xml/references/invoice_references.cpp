/*
 * Collects the invoices that an invoice's XML names into one flat list. The invoice type picks one
 * of three form-specific paths; each reads the document first, hands a read error on unchanged,
 * and otherwise appends one InvoiceXmlReference per named invoice. FA(3) and FA_RR share the
 * helper for corrected invoices, while the UBL path works on whichever root was detected. Nothing
 * is kept between calls.
 */
#include "invoice_xml/references/invoice_references.hpp"

#include <fmt/format.h>

#include <variant>

#include "invoice_xml/fa3/fa3_reader.hpp"
#include "invoice_xml/fa_rr/fa_rr_reader.hpp"
#include "invoice_xml/ubl/ubl_document.hpp"

namespace vestrano::invoice_xml {
namespace {

// The corrected invoices of FA(3) and FA_RR share their fields.
template <class Corrected>
void add_corrected(std::vector<InvoiceXmlReference>& out, const std::vector<Corrected>& items) {
  for (const auto& item : items) {
    // Positional initialisation: the values must follow the member order of InvoiceXmlReference.
    // Its first three members have the same type, so a swap would still compile.
    out.push_back(InvoiceXmlReference{item.NrKSeFFaKorygowanej, item.NrFaKorygowanej,
                                      format_calendar_date(item.DataWystFaKorygowanej),
                                      InvoiceReferenceRelation::Corrects});
  }
}

CodecResult<std::vector<InvoiceXmlReference>> fa3_references(std::string_view xml) {
  auto document = fa3::read_fa3_document(xml);
  if (!document) return std::unexpected(std::move(document.error()));
  std::vector<InvoiceXmlReference> out;
  add_corrected(out, document->Fa.DaneFaKorygowanej);
  for (const auto& advance : document->Fa.FakturaZaliczkowa) {
    InvoiceXmlReference reference;
    reference.relation = InvoiceReferenceRelation::Advance;
    // The two alternatives fill different members, so an advance has a KSeF number or an invoice
    // number, not both. issue_date stays empty.
    if (const auto* ksef = std::get_if<fa3::KsefAdvanceInvoice>(&advance)) {
      reference.ksef_number = ksef->NrKSeFFaZaliczkowej;
    } else {
      reference.invoice_number = std::get<fa3::NonKsefAdvanceInvoice>(advance).NrFaZaliczkowej;
    }
    out.push_back(std::move(reference));
  }
  return out;
}

// Each billing reference names one invoice: the first of its invoice, credit
// note and self-billed invoice references that is there.
template <class Document>
std::vector<InvoiceXmlReference> ubl_references(const Document& document) {
  std::vector<InvoiceXmlReference> out;
  for (const UblBillingReference& billing : document.billing_reference) {
    // First match wins: an entry with both an invoice and a credit note reference yields the
    // invoice alone. The pointer is borrowed from document.
    const UblDocumentReference* chosen = billing.InvoiceDocumentReference.get();
    if (!chosen) chosen = billing.CreditNoteDocumentReference.get();
    if (!chosen) chosen = billing.SelfBilledInvoiceDocumentReference.get();
    if (!chosen) continue;
    InvoiceXmlReference reference;
    // The KSeF number stays empty here, and relation keeps its default, Corrects.
    reference.invoice_number = chosen->ID.value;
    if (chosen->IssueDate) reference.issue_date = format_calendar_date(*chosen->IssueDate);
    out.push_back(std::move(reference));
  }
  return out;
}

CodecResult<std::vector<InvoiceXmlReference>> pef_references(std::string_view xml) {
  auto document = detect_ubl_document_root(xml);
  if (!document) return std::unexpected(std::move(document.error()));
  // The template is instantiated for each root type, so each needs a billing_reference list.
  return std::visit([](const auto& d) { return ubl_references(d); }, *document);
}

CodecResult<std::vector<InvoiceXmlReference>> fa_rr_references(std::string_view xml) {
  auto document = read_fa_rr_document(xml);
  if (!document) return std::unexpected(std::move(document.error()));
  std::vector<InvoiceXmlReference> out;
  add_corrected(out, document->FakturaRR.DaneFaKorygowanej);
  return out;
}

}  // namespace

CodecResult<std::vector<InvoiceXmlReference>> read_invoice_references_from_xml(InvoiceType type, std::string_view xml) {
  switch (type) {
    case InvoiceType::Vat:
    case InvoiceType::Zal:
    case InvoiceType::Kor:
    case InvoiceType::Roz:
    case InvoiceType::Upr:
    case InvoiceType::KorZal:
    case InvoiceType::KorRoz:
      return fa3_references(xml);
    case InvoiceType::VatRr:
    case InvoiceType::KorVatRr:
      return fa_rr_references(xml);
    case InvoiceType::VatPef:
    case InvoiceType::VatPefSp:
    case InvoiceType::KorPef:
      return pef_references(xml);
  }
  // Reached when no case matches, for example a number cast to InvoiceType.
  return std::unexpected(CodecError::make(fmt::format("nieznany rodzaj faktury {}", static_cast<int>(type))));
}

}  // namespace vestrano::invoice_xml
