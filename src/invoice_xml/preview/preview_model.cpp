/*
 * Turns a preview into JSON text through the model's record declarations.
 */
#include "invoice_xml/preview/preview_model.hpp"

namespace vestrano::invoice_xml {

std::string write_invoice_preview_json(const InvoicePreview& preview) { return json::write_text(preview); }

}  // namespace vestrano::invoice_xml
