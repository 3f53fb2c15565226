#pragma once
// The preview of a draft: the FA(3) document that would be sent, built,
// written and read back, so the preview shows exactly what would go to KSeF
// and any value the schema refuses fails already here.
#include "core/app_error.hpp"
#include "invoice_xml/drafts/fa3_draft_builder.hpp"
#include "invoice_xml/preview/preview_model.hpp"

namespace vestrano::invoice_xml::drafts {

// A draft of another form than FA(3) fails with "err_not_available"; a builder
// or writer failure as in build_fa3_xml_from_draft; a failure to read the
// written document back under the context "odczyt XML-a podglądu faktury".
Result<InvoicePreview> preview_fa3_draft(const InvoiceDraft& draft, Fa3GenerationTime generated_at);

}  // namespace vestrano::invoice_xml::drafts
