#include "invoice_xml/drafts/fa3_draft_preview.hpp"

#include "core/error_codes.hpp"
#include "invoice_xml/fa3/fa3_reader.hpp"
#include "invoice_xml/preview/fa3_preview.hpp"

namespace vestrano::invoice_xml::drafts {

Result<InvoicePreview> preview_fa3_draft(const InvoiceDraft& draft, Fa3GenerationTime generated_at) {
  if (draft.fa3() == nullptr) return std::unexpected(err::code_error(err::not_available));
  auto xml = build_fa3_xml_from_draft(draft, generated_at);
  if (!xml) return std::unexpected(std::move(xml.error()));
  // Every FA(3) kind (VAT, ZAL, KOR, ROZ, UPR, KOR_ZAL, KOR_ROZ) reads back
  // through the FA(3) reader.
  auto document = fa3::read_fa3_document(*xml);
  if (!document)
    return std::unexpected(
        AppError::message(document.error().to_string()).context("odczyt XML-a podglądu faktury", TextOrigin::Built));
  return fa3_to_preview(*document);
}

}  // namespace vestrano::invoice_xml::drafts
