#pragma once
// The preview of a stored or just-written invoice: the invoice type picks the
// reader of its form (FA(3) for Vat to KorRoz, FA_RR for VatRr and KorVatRr,
// UBL for the three PEF types) and the preview builder of that form.
#include <string_view>

#include "core/json/shared_records.hpp"
#include "invoice_xml/core/codec_error.hpp"
#include "invoice_xml/preview/preview_model.hpp"

namespace vestrano::invoice_xml {

// The preview, or the reader's error unchanged (a text of another form than
// the type's fails at the root check).
CodecResult<InvoicePreview> build_invoice_preview_from_xml(InvoiceType invoice_type, std::string_view text);

}  // namespace vestrano::invoice_xml
