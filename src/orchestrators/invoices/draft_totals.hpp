#pragma once
// The VAT summary of an FA(3) draft: its lines bucketed by VAT group and
// percentage, VAT rounded once per bucket and basis (half away from zero),
// the VAT in PLN once per group row, and the gross total. Exact decimal
// arithmetic throughout; a result beyond the decimal type fails with
// "kwota poza zakresem".
#include <optional>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "core/decimal.hpp"
#include "core/json/json.hpp"
#include "invoice_xml/drafts/fa3_draft.hpp"

namespace vestrano::invoices {

struct InvoiceDraftTotals {
  std::vector<invoice_xml::drafts::Fa3DraftVatRow> vat;
  invoice_xml::drafts::DraftDecimal gross;
  friend bool operator==(const InvoiceDraftTotals&, const InvoiceDraftTotals&) = default;
};
JSON_RECORD(InvoiceDraftTotals, vat, gross)

// Failures: "err_invoice_line_rate_missing" {"position"},
// "err_invoice_line_rate_unknown" {"position","rate"},
// "err_invoice_line_value_missing" {"position"}, or "kwota poza zakresem".
// The exchange rate applies only to a currency other than exactly "PLN".
Result<InvoiceDraftTotals> compute_invoice_draft_totals(std::string_view currency,
                                                        const std::vector<invoice_xml::drafts::Fa3DraftLine>& lines,
                                                        std::optional<Decimal> exchange_rate);

// The checked operations of invoice amounts: none becomes "kwota poza zakresem".
Result<Decimal> checked_decimal_add(const Decimal& a, const Decimal& b);
Result<Decimal> checked_decimal_mul(const Decimal& a, const Decimal& b);
Result<Decimal> checked_decimal_div(const Decimal& a, const Decimal& b);

}  // namespace vestrano::invoices
