#pragma once
// The orders list's mark. Included by scripts.hpp after the marks' macros.
#include <string_view>

namespace vestrano::db::scripts {

// "orders": the mark moves with every order that joins or leaves the list,
// every change of a column the page shows, filters, sorts or searches by
// (the złoty value the rates give included), every line that joins, leaves
// or changes (a page shows each order's number of lines and a search finds
// an order by its lines' offers, names and SKUs), and the accounts the page
// joins. A synchronisation batch (while it holds orders_fts_deferral) moves
// it once, at its end, instead of once per written row.
#define VESTRANO_ORDERS_MARK_COLUMNS                                                                         \
  "id, owner_id, account_id, external_id, ordered_at, status, courier_code, courier_name, customer_name, " \
  "customer_city, customer_email, amount_minor, currency, has_payment, has_shipping, has_invoice, foreign_pln_minor"
#define VESTRANO_ORDERS_MARK_CHANGED                                                                          \
  "(old.id IS NOT new.id OR old.owner_id IS NOT new.owner_id OR old.account_id IS NOT new.account_id"          \
  " OR old.external_id IS NOT new.external_id OR old.ordered_at IS NOT new.ordered_at"                         \
  " OR old.status IS NOT new.status OR old.courier_code IS NOT new.courier_code"                               \
  " OR old.courier_name IS NOT new.courier_name OR old.customer_name IS NOT new.customer_name"                 \
  " OR old.customer_city IS NOT new.customer_city OR old.customer_email IS NOT new.customer_email"             \
  " OR old.amount_minor IS NOT new.amount_minor OR old.currency IS NOT new.currency"                           \
  " OR old.has_payment IS NOT new.has_payment OR old.has_shipping IS NOT new.has_shipping"                     \
  " OR old.has_invoice IS NOT new.has_invoice OR old.foreign_pln_minor IS NOT new.foreign_pln_minor)"
#define VESTRANO_ITEMS_MARK_CHANGED                                                                       \
  "(old.id IS NOT new.id OR old.order_id IS NOT new.order_id OR old.offer_id IS NOT new.offer_id"            \
  " OR old.offer_name IS NOT new.offer_name OR old.sku IS NOT new.sku)"
#define VESTRANO_OUTSIDE_BATCH "NOT EXISTS (SELECT 1 FROM orders_fts_deferral)"
inline constexpr std::string_view k340_orders_list_mark =
    "INSERT INTO list_versions (list, n) VALUES ('orders', 0);\n"
    "CREATE TRIGGER list_versions_orders_ai AFTER INSERT ON orders WHEN " VESTRANO_OUTSIDE_BATCH
    "\nBEGIN\n" VESTRANO_LIST_MARK_BUMP("orders") "END;\n"
    "CREATE TRIGGER list_versions_orders_ad AFTER DELETE ON orders WHEN " VESTRANO_OUTSIDE_BATCH
    "\nBEGIN\n" VESTRANO_LIST_MARK_BUMP("orders") "END;\n"
    "CREATE TRIGGER list_versions_orders_au AFTER UPDATE OF " VESTRANO_ORDERS_MARK_COLUMNS " ON orders\n"
    "WHEN " VESTRANO_OUTSIDE_BATCH " AND " VESTRANO_ORDERS_MARK_CHANGED
    "\nBEGIN\n" VESTRANO_LIST_MARK_BUMP("orders") "END;\n"
    "CREATE TRIGGER list_versions_order_items_ai AFTER INSERT ON order_items WHEN " VESTRANO_OUTSIDE_BATCH
    "\nBEGIN\n" VESTRANO_LIST_MARK_BUMP("orders") "END;\n"
    "CREATE TRIGGER list_versions_order_items_ad AFTER DELETE ON order_items WHEN " VESTRANO_OUTSIDE_BATCH
    "\nBEGIN\n" VESTRANO_LIST_MARK_BUMP("orders") "END;\n"
    "CREATE TRIGGER list_versions_order_items_au AFTER UPDATE OF id, order_id, offer_id, offer_name, sku ON order_items\n"
    "WHEN " VESTRANO_OUTSIDE_BATCH " AND " VESTRANO_ITEMS_MARK_CHANGED
    "\nBEGIN\n" VESTRANO_LIST_MARK_BUMP("orders") "END;\n"
    VESTRANO_LIST_MARK_ACCOUNTS("orders", "list_versions_orders_accounts");
#undef VESTRANO_ORDERS_MARK_COLUMNS
#undef VESTRANO_ORDERS_MARK_CHANGED
#undef VESTRANO_ITEMS_MARK_CHANGED
#undef VESTRANO_OUTSIDE_BATCH

}  // namespace vestrano::db::scripts
