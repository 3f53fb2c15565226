#pragma once
// An order's FA(3) VAT invoice draft: the seller from the owner's saved
// seller, the buyer as typed, one line per order item (gross prices) and one
// for a paid delivery, the VAT summary, the order reference, the NBP rate of
// a foreign currency and the payment.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/app_error.hpp"
#include "core/decimal.hpp"
#include "db/repository/invoices/order_invoices.hpp"
#include "invoice_xml/drafts/invoice_draft.hpp"
#include "invoice_xml/drafts/order_invoice_inputs.hpp"
#include "records/invoices.hpp"

namespace vestrano::invoices {

// The NBP average rate found for a foreign-currency order.
struct NbpMidRate {
  std::string table;  // "112/A/NBP/2025"
  Decimal mid;        // PLN for one unit
  std::chrono::year_month_day date;  // the day asked for
};

struct OrderLineRateFixed {
  std::string code;
};
struct OrderLineRateOss {
  Decimal percent;
};
struct OrderLineRateUnknown {};
using OrderLineRate = std::variant<OrderLineRateFixed, OrderLineRateOss, OrderLineRateUnknown>;

// The trimmed rate text as a rate code, an OSS percentage (over 0, at most
// 100, at most two decimal places), or unknown.
OrderLineRate order_line_rate(std::string_view rate, const std::optional<invoice_xml::drafts::DraftDecimal>& oss);
// Every white-space character and "-" dropped.
std::string strip_spaces_and_hyphens(std::string_view text);
// 0, 2 or 3 digits of the currency's minor unit (exact code; 2 for anything else).
int currency_minor_unit_digits(std::string_view code);
// The currency is the home currency: "PLN" in any ASCII letter case.
bool is_pln_code(std::string_view trimmed_code);

// Failures: "err_invoice_exchange_rate", "err_invoice_buyer_incomplete",
// "err_invoice_vat_missing", "err_invoice_exemption_missing", the fixed
// message "zamówienie bez pozycji do faktury", or a failure of the totals.
Result<invoice_xml::drafts::InvoiceDraft> build_order_invoice_draft(
    std::string_view number, const records::InvoiceSeller& seller, const invoice_xml::drafts::OrderInvoiceBuyer& buyer,
    const db::invoices::OrderForInvoice& order, const invoice_xml::drafts::OrderInvoiceVat& vat,
    const std::optional<NbpMidRate>& rate, std::chrono::year_month_day issue_date);

// The local calendar date of an RFC 3339 time; none when unreadable.
std::optional<std::chrono::year_month_day> local_date_of(std::string_view rfc3339);

}  // namespace vestrano::invoices
