#pragma once
// The invoices that a stored invoice refers to: the invoices a correction
// corrects and the advance invoices a settlement invoice settles, read from the
// invoice's XML with the reader of its form.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/shared_records.hpp"
#include "invoice_xml/core/codec_error.hpp"

namespace vestrano::invoice_xml {

enum class InvoiceReferenceRelation { Corrects, Advance };

struct InvoiceXmlReference {
  std::optional<std::string> ksef_number;
  std::optional<std::string> invoice_number;
  std::optional<std::string> issue_date;  // "YYYY-MM-DD"
  InvoiceReferenceRelation relation = InvoiceReferenceRelation::Corrects;

  friend bool operator==(const InvoiceXmlReference&, const InvoiceXmlReference&) = default;
};

// The references of one invoice in document order (for FA(3) the corrected
// invoices before the advance invoices); an empty list when the document names
// none. A document that cannot be read gives its CodecError instead, so that
// the caller can keep the references it already has rather than replacing
// them with nothing.
CodecResult<std::vector<InvoiceXmlReference>> read_invoice_references_from_xml(InvoiceType type,
                                                                               std::string_view xml);

}  // namespace vestrano::invoice_xml
