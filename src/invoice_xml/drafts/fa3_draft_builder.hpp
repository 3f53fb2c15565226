#pragma once
// The FA(3) document made from an invoice draft, and FA(3) lines made back
// into draft lines.
//
// The builder is a pure function of the draft and a generation time: it reads
// no database, settings or clock. It does no arithmetic: every amount is
// copied as the draft's decimal text (scale kept, no rounding); the sums are
// the business of whoever filled the draft, and the writer's facet check
// refuses an amount with too many fraction digits. It enforces the
// cross-field rules of an FA(3) invoice and stops at the first broken rule
// with one Polish message.
#include <chrono>
#include <string>
#include <vector>

#include "core/app_error.hpp"
#include "core/expected.hpp"
#include "invoice_xml/drafts/invoice_draft.hpp"
#include "invoice_xml/fa3/fa3_model.hpp"

namespace vestrano::invoice_xml::drafts {

// The generation time, written as DataWytworzeniaFa in whole UTC seconds.
using Fa3GenerationTime = std::chrono::sys_seconds;

// The model, or the message of the first rule the draft breaks.
Expected<fa3::Faktura, std::string> build_fa3_invoice_from_draft(const InvoiceDraft& draft,
                                                                 Fa3GenerationTime generated_at);

// The model written as the FA(3) XML document. A builder failure is a message
// error with the builder's text; a writer failure a message error with the
// element path and the writer's message.
Result<std::string> build_fa3_xml_from_draft(const InvoiceDraft& draft, Fa3GenerationTime generated_at);

// An FA(3) invoice line as a draft line: the basis is gross only when the line
// has neither P_9A nor P_11 but has P_9B or P_11A.
Fa3DraftLine fa3_line_to_draft_line(const fa3::FaWiersz& line);
// FA(3) order lines as draft lines (basis net), appended to `out` in order.
void fa3_order_lines_to_draft_lines(const std::vector<fa3::ZamowienieWiersz>& lines,
                                    std::vector<Fa3DraftLine>& out);

}  // namespace vestrano::invoice_xml::drafts
