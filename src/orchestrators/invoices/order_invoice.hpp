#pragma once
// The invoice of a marketplace order (send_order_invoice): under one
// process-wide lock, the order's existing invoice is checked, the order, the
// seller and its KSeF account read, the NBP average rate of a foreign
// currency looked up (up to ten days back), the month's next number given,
// the FA(3) draft built and either saved for online sending or issued
// offline, and the invoice linked to the order with its history entry.
//
// The offline invoice, its link and its history entry are one transaction,
// so a crash never leaves an issued invoice without its order and a repeat
// never issues a second one; a number taken meanwhile is answered with the
// next free one.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/async.hpp"
#include "core/expected.hpp"
#include "db/pool.hpp"
#include "invoice_xml/drafts/order_invoice_inputs.hpp"
#include "orchestrators/invoices/order_draft.hpp"
#include "platforms/nbp/nbp_client.hpp"
#include "records/invoices.hpp"

namespace vestrano {
class Runtime;
}

namespace vestrano::invoices {

struct OrderInvoiceServices {
  Runtime& runtime;
  db::Db db;
  nbp::NbpClient nbp;
  std::string qr_base;                      // the KSeF verification links' base
  std::shared_ptr<AsyncMutex> lock;         // the process-wide order invoice lock
  // Tests: the named points of an offline issue ("numbered", "row", "linked").
  std::function<void(std::string_view)> reached;
  // Tests: today in place of the machine's local date.
  std::optional<std::chrono::year_month_day> today;
};

// An optional sign and ASCII digits within 64 bits, else "err_order_not_found".
Expected<std::int64_t, std::string> parse_order_id(std::string_view text);

// The earlier of the issue date and the local date of the payment (a paid
// order with a readable payment time) or of the order.
std::chrono::year_month_day exchange_rate_base_date(const db::invoices::OrderForInvoice& order,
                                                    std::chrono::year_month_day issue_date);

// The NBP table A rate of the days before the base date, newest first, ten
// days at most. Failures are the command's texts ("err_invoice_exchange_rate").
Task<Expected<NbpMidRate, std::string>> find_nbp_mid_rate(const nbp::NbpClient& client, std::string currency,
                                                          std::chrono::year_month_day base_date);

// The whole command road; the error is the command's failure text.
Task<Expected<records::OrderInvoiceReference, std::string>> issue_order_invoice(
    const OrderInvoiceServices& services, std::string order_id_text, std::int64_t seller_id,
    invoice_xml::drafts::OrderInvoiceBuyer buyer, invoice_xml::drafts::OrderInvoiceVat vat,
    invoice_xml::drafts::OrderInvoiceMode mode);

}  // namespace vestrano::invoices
