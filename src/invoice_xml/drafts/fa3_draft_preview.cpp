/*
 * Writes the draft out as FA(3) XML and hands that text to the preview reader, so no draft field
 * reaches the preview directly. The draft's kind only selects the invoice type the reader is
 * given.
 */
#include "invoice_xml/drafts/fa3_draft_preview.hpp"

#include "core/error_codes.hpp"
#include "core/json/shared_records.hpp"
#include "invoice_xml/preview/preview_dispatch.hpp"

namespace vestrano::invoice_xml::drafts {
namespace {

InvoiceType invoice_type_of(Fa3DraftKind kind) {
  switch (kind) {
    case Fa3DraftKind::Vat: return InvoiceType::Vat;
    case Fa3DraftKind::Zal: return InvoiceType::Zal;
    case Fa3DraftKind::Kor: return InvoiceType::Kor;
    case Fa3DraftKind::Roz: return InvoiceType::Roz;
    case Fa3DraftKind::Upr: return InvoiceType::Upr;
    case Fa3DraftKind::KorZal: return InvoiceType::KorZal;
    case Fa3DraftKind::KorRoz: return InvoiceType::KorRoz;
  }
  // Reached only if `kind` holds a number that is no enumerator. The switch has no default, so
  // compilers can warn when a new kind lacks a case.
  return InvoiceType::Vat;
}

}  // namespace

Result<InvoicePreview> preview_fa3_draft(const InvoiceDraft& draft, Fa3GenerationTime generated_at) {
  const Fa3Draft* fa3 = draft.fa3();
  // Must stay ahead of the `fa3->kind` read below; RR and PEF drafts end here, before any XML is
  // built.
  if (fa3 == nullptr) return std::unexpected(err::code_error(err::not_available));
  auto xml = build_fa3_xml_from_draft(draft, generated_at);
  if (!xml) return std::unexpected(std::move(xml.error()));
  auto preview = build_invoice_preview_from_xml(invoice_type_of(fa3->kind), *xml);
  if (!preview)
    return std::unexpected(
        AppError::message(preview.error().to_string()).context("odczyt XML-a podglądu faktury", TextOrigin::Built));
  return std::move(*preview);
}

}  // namespace vestrano::invoice_xml::drafts
