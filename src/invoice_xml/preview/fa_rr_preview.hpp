#pragma once
// The preview of an FA_RR (VAT RR) invoice, built from the parsed document;
// it cannot fail.
#include "invoice_xml/fa_rr/fa_rr_model.hpp"
#include "invoice_xml/preview/preview_model.hpp"

namespace vestrano::invoice_xml {

InvoicePreview fa_rr_to_preview(const FaRrInvoiceDocument& document);

}  // namespace vestrano::invoice_xml
