#pragma once
// The preview of a PEF invoice or correction read from UBL (an Invoice or a
// CreditNote with the Polish extension). The conversion copies and formats
// values, never checks them, and cannot fail.
#include "invoice_xml/preview/preview_model.hpp"
#include "invoice_xml/ubl/ubl_document.hpp"

namespace vestrano::invoice_xml {

// Takes the document over; it is dropped once the preview is built.
InvoicePreview pef_to_preview(UblInvoiceDocument document);

}  // namespace vestrano::invoice_xml
