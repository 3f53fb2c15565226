/*
 * Reads orders and invoices for one owner and writes the row that ties an invoice to an order. The
 * write is layered: the innermost function runs the statements, the next wraps them in a
 * transaction, and the outermost takes a pooled connection, turns a refused link into an error and
 * reads the result back. Stored status texts become enums while a row is read, so an unknown text
 * fails the read instead of passing as a default. A missing row is an empty optional, kept apart
 * from a database error.
 */
#include "db/repository/invoices/order_invoices.hpp"

#include "db/repository/invoices/failure_context.hpp"
#include "db/columns.hpp"

namespace vestrano::db::invoices {

namespace {

// Splits "FV/2025/06/" into its parts, trailing slashes dropped.
std::vector<std::string> prefix_parts(std::string_view prefix) {
  while (!prefix.empty() && prefix.back() == '/') prefix.remove_suffix(1);
  // An empty prefix, or one of slashes alone, still gives one empty part, so callers must check
  // the count before they index.
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    auto slash = prefix.find('/', start);
    // Without a further slash the count is npos and substr takes the rest. "FV/2025/06" gives "FV"
    // from 0, "2025" from 3 and "06" from 8.
    parts.emplace_back(prefix.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts;
}

}  // namespace

// The join compares owners as well as ids, so a link to an invoice under another owner reads as no
// invoice.
Result<std::optional<OrderInvoiceRow>> load_order_invoice(Connection& conn, std::int64_t owner,
                                                          std::int64_t order_id) {
  auto row = query_optional_row(
      conn,
      "SELECT i.id, i.invoice_number, i.issue_date, i.ksef_number, i.status FROM order_invoices oi "
      "JOIN ksef_invoice i ON i.id = oi.invoice_id AND i.owner_id = oi.owner_id "
      "WHERE oi.order_id = ?1 AND oi.owner_id = ?2",
      {order_id, owner},
      [](const Row& r) -> Result<OrderInvoiceRow> {
        OrderInvoiceRow out;
        std::string status;
        if (auto ok = read_columns(r, out.id, out.invoice_number, out.issue_date, out.ksef_number, status); !ok)
          return fail(std::move(ok.error()));
        auto parsed = parse_invoice_status(status);
        if (!parsed) return fail(std::move(parsed.error()));
        out.status = *parsed;
        return out;
      },
      Caching::Cached);
  if (!row) return failed_in(std::move(row.error()), "odczyt faktury zamówienia");
  return row;
}

// Reads the head first and the items second. An order without items still comes back, with an
// empty list.
Result<std::optional<OrderForInvoice>> load_order_for_invoice(Connection& conn, std::int64_t owner,
                                                              std::int64_t order_id) {
  auto head = query_optional_row(
      conn,
      "SELECT o.currency, o.ordered_at, d.external_order_id, d.delivery_method, d.delivery_cost_minor, "
      "d.payment_status, d.payment_method, d.paid_at FROM orders o "
      "JOIN order_details d ON d.order_id = o.id AND d.owner_id = o.owner_id WHERE o.id = ?1 AND o.owner_id = ?2",
      {order_id, owner},
      [](const Row& r) -> Result<OrderForInvoice> {
        OrderForInvoice out;
        std::string payment_status;
        if (auto ok = read_columns(r, out.currency, out.ordered_at, out.external_order_id, out.delivery_method,
                                   out.delivery_cost_minor, payment_status, out.payment_method, out.paid_at);
            !ok)
          return fail(std::move(ok.error()));
        auto status = json::enum_from_text<OrderPaymentStatus>(payment_status);
        if (!status)
          return fail(AppError::message("nieznany status płatności w bazie danych: " + payment_status));
        out.payment_status = *status;
        return out;
      });
  if (!head) return failed_in(std::move(head.error()), "odczyt zamówienia do faktury");
  // The query worked but matched no order; the empty optional goes back before the items are
  // touched.
  if (!*head) return head;
  // The items are filtered by order id alone, because the head query has already matched that
  // order to the owner. Ordering by id keeps the invoice lines in the same sequence on each read.
  auto items = query_row_list(
      conn,
      "SELECT offer_id, offer_name, sku, quantity, unit_price_minor FROM order_items WHERE order_id = ?1 ORDER BY id",
      {order_id}, [](const Row& r) -> Result<OrderInvoiceItem> {
        OrderInvoiceItem item;
        if (auto ok = read_columns(r, item.offer_id, item.offer_name, item.sku, item.quantity, item.unit_price_minor);
            !ok)
          return fail(std::move(ok.error()));
        return item;
      });
  if (!items) return failed_in(std::move(items.error()), "odczyt pozycji zamówienia do faktury");
  (*head)->items = std::move(*items);
  return head;
}

Result<std::vector<std::string>> load_used_sales_invoice_numbers(Connection& conn, std::int64_t owner,
                                                                 std::int64_t credential_id,
                                                                 std::string_view seller_identifier,
                                                                 std::string_view prefix) {
  const auto parts = prefix_parts(prefix);
  // The month-first pattern below indexes parts 0 to 2, so a shorter prefix such as "FV/2025/"
  // must stop here.
  if (parts.size() < 3) return fail(AppError::fixed("niepełny przedrostek numeru faktury"));
  // The prefix is used as given, trailing slash included: "FV/2025/06/" becomes "FV/2025/06/%".
  // The slash ends the month, so the wildcard covers just what follows it.
  const std::string year_first = std::string(prefix) + "%";
  // Swaps year and month around the wildcard: "FV/2025/06/" becomes "FV/%/06/2025", which matches
  // "FV/7/06/2025".
  const std::string sequence_first = parts[0] + "/%/" + parts[2] + "/" + parts[1];
  auto numbers = query_row_list(
      conn,
      "SELECT invoice_number FROM ksef_invoice WHERE owner_id = ?1 "
      "AND ((credential_id = ?2 AND subject = 'sales') OR seller_identifier = ?3) "
      "AND (invoice_number LIKE ?4 OR invoice_number LIKE ?5)",
      {owner, credential_id, seller_identifier, year_first, sequence_first},
      [](const Row& r) { return r.column_text(0); }, Caching::Cached);
  if (!numbers) return failed_in(std::move(numbers.error()), "odczyt numerów faktur sprzedaży");
  return numbers;
}

// Needs an open transaction, since the link and the history entry are separate statements: if the
// second fails, the caller has to drop the first as well. The SELECT supplies a row only when
// order and invoice both belong to the owner.
Result<bool> link_order_invoice_in_transaction(Connection& conn, std::int64_t owner, std::int64_t order_id,
                                               std::int64_t invoice_id) {
  // The conflict on order_id replaces only a rejected invoice; a conflict on
  // invoice_id (already another order's) is ignored by the OR IGNORE.
  auto linked = conn.execute(
      "INSERT OR IGNORE INTO order_invoices (order_id, owner_id, invoice_id) "
      "SELECT o.id, o.owner_id, i.id FROM orders o JOIN ksef_invoice i ON i.id = ?3 AND i.owner_id = o.owner_id "
      "WHERE o.id = ?1 AND o.owner_id = ?2 "
      "ON CONFLICT (order_id) DO UPDATE SET invoice_id = excluded.invoice_id "
      "WHERE (SELECT status FROM ksef_invoice WHERE id = order_invoices.invoice_id) = 'rejected'",
      {order_id, owner, invoice_id}, Caching::Cached);
  if (!linked) return failed_in(std::move(linked.error()), "zapis faktury zamówienia");
  // Zero changed rows covers each refusal alike: no matching order or invoice, a current invoice
  // that is not rejected, or an invoice taken by another order. Linking the same unrejected
  // invoice twice also ends here, so no second history entry appears.
  if (*linked == 0) return false;
  // The label follows the invoice's status at this moment: a draft is recorded as created, any
  // other status as issued. The invoice number is copied into the entry as its detail.
  auto history = conn.execute(
      "INSERT INTO order_history (order_id, owner_id, at, label_key, detail) "
      "SELECT ?1, ?2, strftime('%Y-%m-%dT%H:%M:%fZ', 'now'), "
      "CASE status WHEN 'draft' THEN 'orderDetails.history.events.invoiceDraftCreated' "
      "ELSE 'orderDetails.history.events.invoiceIssued' END, invoice_number "
      "FROM ksef_invoice WHERE id = ?3 AND owner_id = ?2",
      {order_id, owner, invoice_id}, Caching::Cached);
  if (!history) return failed_in(std::move(history.error()), "wpis w historii zamówienia");
  return true;
}

Result<bool> link_order_invoice(Connection& conn, std::int64_t owner, std::int64_t order_id,
                                std::int64_t invoice_id) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return failed_in(std::move(tx.error()), "zapis faktury zamówienia");
  auto linked = link_order_invoice_in_transaction(conn, owner, order_id, invoice_id);
  // An error and a refusal both leave before the commit; the caller still sees which one it was.
  if (!linked || !*linked) return linked;
  if (auto ok = tx->commit(); !ok) return failed_in(std::move(ok.error()), "zapis faktury zamówienia");
  return true;
}

Result<OrderInvoiceRow> link_and_load_order_invoice(const Db& db, std::int64_t owner, std::int64_t order_id,
                                                    std::int64_t invoice_id) {
  auto conn = get_pooled_connection(db);
  if (!conn) return fail(std::move(conn.error()));
  auto linked = link_order_invoice(**conn, owner, order_id, invoice_id);
  if (!linked) return fail(std::move(linked.error()));
  // The three-way refusal becomes one error here, because this function promises a row and has no
  // way to return "not linked".
  if (!*linked)
    return fail(AppError::fixed(
        "zamówienie albo faktura nie należą do właściciela, zamówienie ma już inną fakturę"));
  // The link is already committed by now, so an error from here on means the read back failed, not
  // that the link was undone.
  auto row = load_order_invoice(**conn, owner, order_id);
  if (!row) return fail(std::move(row.error()));
  if (!*row) return fail(AppError::fixed("odczyt faktury zamówienia po wystawieniu"));
  return std::move(**row);
}

}  // namespace vestrano::db::invoices
