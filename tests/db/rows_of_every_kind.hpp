/*
 * Builds one SQL script that fills one seller's tables with linked rows, splits such a script into
 * statements, and tells a schema gap from other failures. Parents come before their children in
 * the script, so the references hold when it runs in order. A caller can run the pieces one at a
 * time and, on a database of an earlier schema, pass over those whose error names a missing table
 * or column. The functions share no state; what ties the first two together is the script's
 * layout, since a statement ends where a semicolon closes a line.
 */
#pragma once
// Rows of every kind that the kept state is kept from (orders and their
// lines, rates, offers and their details, products and their links,
// warehouse events, deliveries, KSeF credentials and invoices with a link
// waiting for its order, returns with their parcels and item sources), for
// one seller, as one script.
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/app_error.hpp"

namespace vestrano::db::testing {

// The owner row, two accounts and a few rows of each kind for `owner`, their
// ids from `base` up (bases 1000 apart keep sellers apart).
inline std::string rows_of_every_kind(int owner, int base) {
  // Doubled braces come out as single ones, as the JSON needs. In {b} + 1 the database does the
  // sum, while 'E-{b}-1' is text: base 1000 gives order 1001 with external id 'E-1000-1', and
  // {b:010} gives '0000001000'. The largest offset is 300, which has to stay below the distance
  // between bases. The owner and the rate tolerate a row that is already there, as the rate
  // belongs to no seller and a second script would repeat it. The waiting link names 'W-{b}', an
  // external id that none of the orders has.
  return fmt::format("INSERT OR IGNORE INTO vestrano_accounts (id) VALUES ({o});" R"sql(
INSERT INTO accounts (id, owner_id, integration_id, platform, account) VALUES ({b}, {o}, {b}, 'allegro', 'sklep-{b}'),
  ({b} + 1, {o}, {b} + 1, 'erli', 'drugi-{b}');
INSERT INTO orders (id, owner_id, account_id, external_id, ordered_at, status, courier_code, courier_name,
  customer_name, customer_city, customer_email, amount_minor, currency, has_invoice) VALUES
  ({b}, {o}, {b}, 'E-{b}', '2026-03-01T10:00:00.000Z', 'to-ship', 'inpost', 'InPost', 'Anna Nowak', 'Łódź', 'a@x.test', 1000, 'PLN', 0),
  ({b} + 1, {o}, {b}, 'E-{b}-1', '2026-03-01T11:00:00.000Z', 'unpaid', 'dpd', 'DPD', 'Jan Kowal', 'Kraków', NULL, 2000, 'EUR', 1),
  ({b} + 2, {o}, {b} + 1, 'E-{b}-2', '2026-03-02T09:00:00.000Z', 'shipped', 'dpd', 'DPD', 'Ewa Lis', 'Gdańsk', NULL, 300, 'PLN', 0),
  ({b} + 300, {o}, {b} + 1, NULL, '2026-03-03T09:00:00.000Z', 'cancelled', 'other', 'Odbiór', 'Olga Zięba', 'Poznań', NULL, 50, 'USD', 0);
INSERT INTO order_items (id, order_id, offer_id, offer_name, quantity, sku) VALUES
  ({b}, {b}, 'OF-{b}', 'Kubek', 2, 'K-1'), ({b} + 1, {b}, 'OF-{b}-1', 'Miska', 1, NULL),
  ({b} + 2, {b} + 1, 'OF-{b}', 'Kubek', 3, 'K-1'), ({b} + 3, {b} + 300, 'OF-9', 'Lampa', 1, NULL);
INSERT INTO offers (id, owner_id, account_id, external_id, title, sku, status, price_minor, quantity) VALUES
  ({b}, {o}, {b}, 'OF-{b}', 'Kubek ceramiczny', 'K-1', 'active', 1000, 5),
  ({b} + 1, {o}, {b}, 'OF-{b}-1', 'Miska drewniana', 'M-1', 'active', 2000, 1),
  ({b} + 2, {o}, {b} + 1, 'OF-{b}-2', 'Lampa stojąca', 'L-1', 'ended', 3000, 0);
INSERT INTO offer_details (offer_id, owner_id, data) VALUES ({b}, {o}, '{{"ean": "590{b}"}}'),
  ({b} + 2, {o}, '{{"ean": "591{b}"}}');
INSERT INTO warehouse_products (id, owner_id, name, sku, ean, quantity, reserved, low_stock_threshold) VALUES
  ({b}, {o}, 'Kubek', 'K-1', '590{b}', 10, 0, 5), ({b} + 1, {o}, 'Miska', 'M-1', NULL, 3, 0, 5),
  ({b} + 2, {o}, 'Lampa', 'L-1', NULL, -1, 0, 5);
INSERT INTO warehouse_product_offers (id, owner_id, product_id, offer_id) VALUES ({b}, {o}, {b}, {b});
INSERT INTO warehouse_events (id, owner_id, type) VALUES ({b}, {o}, 'stockSync'), ({b} + 1, {o}, 'delivery');
INSERT INTO warehouse_event_products (id, owner_id, event_id, product_id, name, sku, stock_before, stock_after) VALUES
  ({b}, {o}, {b}, {b}, 'Kubek', 'K-1', 8, 10), ({b} + 1, {o}, {b}, {b} + 1, 'Miska', 'M-1', 2, 3),
  ({b} + 2, {o}, {b} + 1, {b}, 'Kubek', 'K-1', 0, 8);
INSERT INTO warehouse_event_offers (id, owner_id, event_id, product_id, offer_id, platform, account, quantity, status, error)
  VALUES ({b}, {o}, {b}, {b}, {b}, 'allegro', 'sklep-{o}', 10, 'pending', NULL),
  ({b} + 1, {o}, {b}, {b} + 1, {b} + 1, 'allegro', 'sklep-{o}', 3, 'error', 'odmowa');
INSERT INTO warehouse_deliveries (id, owner_id, delivery_date, supplier, status) VALUES
  ({b}, {o}, '2026-03-01', 'Hurtownia Straße', 'draft');
INSERT INTO exchange_rates (currency, mid, table_no, effective_date, fetched_at) VALUES
  ('EUR', '4.3', '1/A', '2026-03-01', '2026-03-01') ON CONFLICT DO NOTHING;
INSERT INTO ksef_credentials (id, owner_id, nip, certificate_der, certificate_expires_at, private_key_encrypted,
  private_key_key_id) VALUES ({b}, {o}, '{b:010}', x'01', '2030', x'02', 'k');
INSERT INTO ksef_invoice (id, owner_id, credential_id, subject, invoice_type, invoice_number, issue_date, net_minor,
  gross_minor, currency, vat_minor, invoicing_mode, status) VALUES
  ({b}, {o}, {b}, 'sales', 'Vat', 'FV/{b}', '2026-03-01', 100, 123, 'PLN', 23, 'online', 'draft'),
  ({b} + 1, {o}, {b}, 'purchases', 'Kor', 'FV/{b}/1', '2026-03-02', 100, 123, 'PLN', 23, 'offline', 'pending');
INSERT INTO order_invoice_links_waiting (owner_id, account_id, order_external_id, invoice_id) VALUES
  ({o}, {b}, 'W-{b}', {b});
INSERT INTO customer_returns (id, owner_id, account_id, order_id, external_id, reported_at, customer_city, value_minor,
  currency, details_json) VALUES
  ({b}, {o}, {b}, {b}, 'R-{b}', '2026-03-05T10:00:00.000Z', 'Łódź', 1000, 'PLN',
   '{{"customerName": "Anna Nowak", "handledByPlatform": 0, "type": "withdrawal", "status": "reported", "items": [{{"id": "i1", "name": "Kubek"}}]}}'),
  ({b} + 1, {o}, {b}, NULL, 'R-{b}-1', '2026-03-06T10:00:00.000Z', 'Kraków', 500, 'PLN',
   '{{"customerName": "Jan Kowal", "handledByPlatform": 1, "type": "complaint", "status": "completed", "refund": {{"state": "done", "settlement": {{"mode": "full", "amount": {{"amountMinor": 500}}}}}}}}');
INSERT INTO return_parcels (owner_id, return_id, waybill, carrier) VALUES ({o}, {b}, 'WB{b}', 'InPost');
INSERT INTO return_item_sources (owner_id, return_id, item_id, offer_external_id) VALUES ({o}, {b}, 'i1', 'OF-{b}');
)sql",
                     fmt::arg("o", owner), fmt::arg("b", base));
}

// The statements of a script, one by one (each ends its line with ";").
inline std::vector<std::string> script_statements(const std::string& script) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < script.size()) {
    // A semicolon with more text after it on the same line does not split. One at a line's end
    // inside a quoted value would, so values in the script must not hold that pair.
    auto end = script.find(";\n", at);
    // Text after the last terminator is still a statement and runs to the end of the script.
    if (end == std::string::npos) end = script.size();
    std::string statement = script.substr(at, end - at);
    // Pieces made of nothing but spaces and newlines are dropped, so blank lines at the end give
    // no empty statement to run.
    if (statement.find_first_not_of(" \n") != std::string::npos) out.push_back(std::move(statement));
    // Steps over the semicolon and the newline, which the pieces do not keep. After a last piece
    // without them this lands two past the size, and the loop condition stops before the position
    // is used again.
    at = end + 2;
  }
  return out;
}

// Whether a failed statement names a table or column the file's schema does
// not have (yet: a file of an earlier version).
inline bool names_what_the_schema_lacks(const AppError& error) {
  const auto text = error.full_text();
  // SQLite words the gap by where it meets it: a missing table, a column missing from an INSERT's
  // column list, or a column missing in an expression such as a WHERE. A failed constraint matches
  // none of the three, so it stays a failure for the caller.
  return text.find("no such table") != std::string::npos || text.find("has no column named") != std::string::npos ||
         text.find("no such column") != std::string::npos;
}

}  // namespace vestrano::db::testing
