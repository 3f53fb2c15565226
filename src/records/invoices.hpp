#pragma once
// The records of the invoices area that carry stored invoice rows: the short
// description of the invoice linked to an order (get_order_invoice,
// send_order_invoice). The draft records live in invoice_xml/drafts.
#include <optional>
#include <string>

#include "core/json/json.hpp"
#include "db/enum_codes.hpp"

namespace vestrano::records {

// Written only; `issueDate` is the stored text, not a parsed date.
struct OrderInvoiceReference {
  std::string invoiceId;
  std::string number;
  std::string issueDate;
  std::optional<std::string> ksefNumber;
  db::InvoiceStatus status = db::InvoiceStatus::Draft;
  friend bool operator==(const OrderInvoiceReference&, const OrderInvoiceReference&) = default;
};
JSON_RECORD(OrderInvoiceReference, invoiceId, number, issueDate, ksefNumber, status)

}  // namespace vestrano::records
