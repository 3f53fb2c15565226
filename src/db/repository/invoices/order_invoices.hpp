#pragma once
// The invoice of an order: reading the linked invoice, the order in the form
// the invoice builder needs, the sales numbers already used in a month, and
// the link of an issued invoice to its order with its history entry.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "records/enum_codes.hpp"
#include "db/pool.hpp"

namespace vestrano::db::invoices {

struct OrderInvoiceRow {
  std::int64_t id = 0;
  std::string invoice_number;
  std::string issue_date;
  std::optional<std::string> ksef_number;
  InvoiceStatus status = InvoiceStatus::Draft;
  friend bool operator==(const OrderInvoiceRow&, const OrderInvoiceRow&) = default;
};

struct OrderInvoiceItem {
  std::string offer_id;
  std::string offer_name;
  std::optional<std::string> sku;
  std::int64_t quantity = 0;
  std::int64_t unit_price_minor = 0;
};

enum class OrderPaymentStatus : std::uint8_t { Paid, Unpaid, Cod, Refunded };
JSON_ENUM(OrderPaymentStatus, (Paid, "paid"), (Unpaid, "unpaid"), (Cod, "cod"), (Refunded, "refunded"))

struct OrderForInvoice {
  std::string currency;
  std::string ordered_at;
  std::optional<std::string> external_order_id;
  std::string delivery_method;
  std::int64_t delivery_cost_minor = 0;
  OrderPaymentStatus payment_status = OrderPaymentStatus::Unpaid;
  std::string payment_method;
  std::optional<std::string> paid_at;
  std::vector<OrderInvoiceItem> items;
};

Result<std::optional<OrderInvoiceRow>> load_order_invoice(Connection& conn, std::int64_t owner,
                                                          std::int64_t order_id);
// None for an unknown order, another owner's, or one without details.
Result<std::optional<OrderForInvoice>> load_order_for_invoice(Connection& conn, std::int64_t owner,
                                                              std::int64_t order_id);
// The numbers of the month already used by the account's sales invoices or by
// any invoice of the seller, written year first ("FV/2025/06/7") or sequence
// first ("FV/7/06/2025"); every status counts. `prefix` is "FV/<yyyy>/<mm>/".
Result<std::vector<std::string>> load_used_sales_invoice_numbers(Connection& conn, std::int64_t owner,
                                                                 std::int64_t credential_id,
                                                                 std::string_view seller_identifier,
                                                                 std::string_view prefix);

// The link and its history entry inside the caller's transaction: false (and
// nothing written) when the order or invoice is missing or another owner's,
// when the order already has an invoice that is not rejected, or when the
// invoice belongs to another order.
Result<bool> link_order_invoice_in_transaction(Connection& conn, std::int64_t owner, std::int64_t order_id,
                                               std::int64_t invoice_id);
// The same in a transaction of its own.
Result<bool> link_order_invoice(Connection& conn, std::int64_t owner, std::int64_t order_id,
                                std::int64_t invoice_id);
// Links on a connection of its own and reads the linked invoice back.
Result<OrderInvoiceRow> link_and_load_order_invoice(const Db& db, std::int64_t owner, std::int64_t order_id,
                                                    std::int64_t invoice_id);

}  // namespace vestrano::db::invoices
