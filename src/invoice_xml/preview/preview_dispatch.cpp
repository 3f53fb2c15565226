/*
 * Turns invoice XML into the common preview in two steps: a reader parses the text, then the
 * builder of the same form converts the document. A failed read returns at once with the reader's
 * error moved into the result, so a builder only ever receives a document that was read. No state
 * is kept between calls.
 */
#include "invoice_xml/preview/preview_dispatch.hpp"

#include <utility>

#include "invoice_xml/fa3/fa3_reader.hpp"
#include "invoice_xml/fa_rr/fa_rr_reader.hpp"
#include "invoice_xml/preview/fa3_preview.hpp"
#include "invoice_xml/preview/fa_rr_preview.hpp"
#include "invoice_xml/preview/pef_preview.hpp"
#include "invoice_xml/ubl/ubl_document.hpp"

namespace vestrano::invoice_xml {

CodecResult<InvoicePreview> build_invoice_preview_from_xml(InvoiceType invoice_type, std::string_view text) {
  switch (invoice_type) {
    case InvoiceType::Vat:
    case InvoiceType::Zal:
    case InvoiceType::Kor:
    case InvoiceType::Roz:
    case InvoiceType::Upr:
    case InvoiceType::KorZal:
    case InvoiceType::KorRoz: {
      auto document = fa3::read_fa3_document(text);
      if (!document) return std::unexpected(std::move(document.error()));
      return fa3_to_preview(*document);
    }
    case InvoiceType::VatPef:
    case InvoiceType::VatPefSp:
    case InvoiceType::KorPef: {
      auto document = detect_ubl_document_root(text);
      if (!document) return std::unexpected(std::move(document.error()));
      return pef_to_preview(std::move(*document));
    }
    // These two types leave the switch for the FA_RR steps below it; every other case returns
    // inside the switch.
    case InvoiceType::VatRr:
    case InvoiceType::KorVatRr:
      break;
  }
  auto document = read_fa_rr_document(text, kFaRrNamespace, kFakturaRootName);
  if (!document) return std::unexpected(std::move(document.error()));
  return fa_rr_to_preview(*document);
}

}  // namespace vestrano::invoice_xml
