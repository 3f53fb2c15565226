#pragma once
// Reading FA_RR (1) invoice documents (VAT RR invoices) into their model.
//
// Reading enforces the element structure (schema order, required children,
// choices, nothing left over), fixed values, code lists and the lexical form of
// each value; lengths, patterns, digit counts and occurrence limits are not
// checked.
#include <string>
#include <string_view>

#include "invoice_xml/core/codec_error.hpp"
#include "invoice_xml/core/document_root.hpp"
#include "invoice_xml/fa_rr/fa_rr_model.hpp"

namespace vestrano::invoice_xml {

// Parses the text, checks the root (`root_name` in `namespace_uri`; callers
// pass kFaRrNamespace and "Faktura") and reads it; errors from inside the
// document have a path that begins with the root's name.
CodecResult<FaRrInvoiceDocument> read_fa_rr_document(std::string_view text,
                                                     std::string_view namespace_uri = kFaRrNamespace,
                                                     std::string_view root_name = kFakturaRootName);

// The root Faktura element, already checked; error paths start below it.
CodecResult<FaRrInvoiceDocument> read_fa_rr_faktura(const XmlElement& root);

// Code lists of the FA_RR reader: the text as it stands after the element's
// whitespace rule; failures are Polish messages.
Expected<FaRrInvoiceKind, std::string> parse_fa_rr_invoice_kind(std::string_view text);
Expected<FaRrRefundRate, std::string> parse_fa_rr_refund_rate(std::string_view text);
Expected<FaRrRoleCode, std::string> parse_fa_rr_podmiot3_role(std::string_view text);
Expected<CountryCode, std::string> parse_fa_rr_country_code(std::string_view text);
Expected<CurrencyCode, std::string> parse_fa_rr_currency_code(std::string_view text);

}  // namespace vestrano::invoice_xml
