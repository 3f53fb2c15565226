#pragma once
// The source of a correction (InvoiceCorrectionSource, declared with the
// draft records): an issued FA(3) invoice read back from its XML into the
// draft form that the invoice editor edits, and the kind of correction to
// create for it.
//
// fa3_document_to_draft is the inverse of the FA(3) builder for every element
// a draft can hold; what a draft cannot hold (the header, the authorised
// party, attachments, the buyer ids IDNabywcy, new means of transport, excise
// refund, transport terms and the document's line numbers) is dropped.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json/shared_records.hpp"
#include "invoice_xml/drafts/invoice_draft.hpp"
#include "invoice_xml/drafts/order_invoice_inputs.hpp"
#include "invoice_xml/fa3/fa3_model.hpp"

namespace vestrano::invoices {

invoice_xml::drafts::InvoiceDraft fa3_document_to_draft(const invoice_xml::fa3::Faktura& document);

// KOR for Vat, Kor and Upr; KOR_ZAL for Zal and KorZal; KOR_ROZ for Roz and
// KorRoz; none for an invoice type that is not FA(3).
std::optional<invoice_xml::drafts::Fa3DraftKind> correction_kind_for(InvoiceType type);

}  // namespace vestrano::invoices
