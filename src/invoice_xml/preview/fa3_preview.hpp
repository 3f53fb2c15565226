#pragma once
// The preview of an FA(3) invoice, built from the parsed document. The
// builder only reads the document: it never fails and checks nothing; every
// value is copied text, a formatted date, a decimal paired with the invoice's
// currency, or a fixed text of a code table.
#include "invoice_xml/fa3/fa3_model.hpp"
#include "invoice_xml/preview/preview_model.hpp"

namespace vestrano::invoice_xml {

InvoicePreview fa3_to_preview(const fa3::Faktura& document);

}  // namespace vestrano::invoice_xml
