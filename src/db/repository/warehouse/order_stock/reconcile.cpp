// The reconcile: a ledger row out of step with its order gives the order's
// pieces back at a cancellation, or takes them again at its undo, as its own
// event; what cannot move is set aside and listed.
#include "db/repository/warehouse/order_stock/order_stock_rules.hpp"

#include <utility>

#include "db/repository/warehouse/warehouse_common.hpp"
#include "db/repository/warehouse/warehouse_ledger_checks.hpp"
#include "db/repository/warehouse/warehouse_stock_events.hpp"

namespace vestrano::db::warehouse::order_stock {

namespace {

Status remember_order_state(Connection& conn, std::int32_t owner, std::int64_t order_id, std::string_view state) {
  auto r = conn.execute(
      "INSERT INTO warehouse_order_stock_applied (owner_id, account_id, external_id, state)"
      " SELECT owner_id, account_id, external_id, ?3 FROM orders"
      " WHERE owner_id = ?1 AND id = ?2 AND external_id IS NOT NULL"
      " ON CONFLICT(owner_id, account_id, external_id) DO UPDATE SET state = excluded.state",
      {owner, order_id, state}, Caching::Cached);
  if (!r) return fail(r.error());
  return {};
}

// A ledger product read from its five columns, the first at `first`.
Result<LedgerProduct> read_ledger_product_at(const Row& row, int first) {
  auto id = row.column_i64(first);
  if (!id) return fail(id.error());
  auto quantity = row.column_i64(first + 1);
  if (!quantity) return fail(quantity.error());
  auto name = row.column_text(first + 2);
  if (!name) return fail(name.error());
  auto sku = row.column_text(first + 3);
  if (!sku) return fail(sku.error());
  auto stock = row.column_i64(first + 4);
  if (!stock) return fail(stock.error());
  return LedgerProduct{*id, *quantity, std::move(*name), std::move(*sku), *stock};
}

}  // namespace

Result<LedgerProduct> read_ledger_product(const Row& row) { return read_ledger_product_at(row, 0); }

namespace {

// Each product's stock given back (`cancelled`) or taken again, the sum
// checked: a row whose pieces cannot be kept as a row's, or whose sum with
// the stock leaves the range of whole numbers, is set aside (listed with
// its order) and moves nothing, so the run goes on for every other row and
// order. The rows that moved, with their stock after.
Result<std::pair<std::vector<LedgerProduct>, std::vector<std::int64_t>>> move_reconciled_stock(
    Connection& conn, std::int32_t owner, std::int64_t order_id, std::vector<LedgerProduct> products, bool cancelled) {
  std::pair<std::vector<LedgerProduct>, std::vector<std::int64_t>> moved;
  for (auto& p : products) {
    std::int64_t value = 0;
    const bool overflow = cancelled ? __builtin_add_overflow(p.stock, p.quantity, &value)
                                    : __builtin_sub_overflow(p.stock, p.quantity, &value);
    if (overflow || !usable_pieces(p.quantity)) {
      auto aside = set_aside_ledger_row(conn, owner, order_id, LedgerRowKind::Product, p.product_id, 0, p.quantity,
                                        p.quantity, cancelled);
      if (!aside) return fail(aside.error());
      continue;
    }
    auto written = conn.execute("UPDATE warehouse_products SET quantity = ?3 WHERE owner_id = ?1 AND id = ?2",
                                {owner, p.product_id, value}, Caching::Cached);
    if (!written) return fail(written.error());
    moved.first.push_back(std::move(p));
    moved.second.push_back(value);
  }
  return moved;
}

}  // namespace

// Gives a cancelled order's pieces back, or takes a restored order's again,
// as its own event, off the products it took that still exist. What it
// took off a product deleted since cannot move: it becomes a line of its
// own, listed with why (held as it was until this change). What it took
// off products an import replaced is settled at the link that names the
// product standing for them, never here. None when nothing of it can move.
Result<std::optional<std::int64_t>> reconcile_order(Connection& conn, std::int32_t owner, std::int64_t order_id,
                                                    bool cancelled) {
  auto gone = conn.execute(
      "INSERT INTO warehouse_order_stock_ledger_replaced"
      " (owner_id, order_id, product_id, offer_id, quantity, name, sku, held, reason, imported_at, through)"
      " SELECT lp.owner_id, lp.order_id, lp.product_id, 0, lp.quantity, lp.name, lp.sku, ?3, 'deleted', '',"
      " lp.through"
      " FROM warehouse_order_stock_ledger_products lp WHERE lp.owner_id = ?1 AND lp.order_id = ?2"
      " AND NOT EXISTS (SELECT 1 FROM warehouse_products p WHERE p.id = lp.product_id AND p.owner_id = lp.owner_id)",
      {owner, order_id, cancelled ? 1 : 0}, Caching::Cached);
  if (!gone) return fail(gone.error());
  if (*gone > 0) {
    auto dropped = conn.execute(
        "DELETE FROM warehouse_order_stock_ledger_products WHERE owner_id = ?1 AND order_id = ?2"
        " AND product_id IN (SELECT product_id FROM warehouse_order_stock_ledger_replaced WHERE owner_id = ?1"
        "   AND order_id = ?2 AND reason = 'deleted' AND offer_id = 0)",
        {owner, order_id}, Caching::Cached);
    if (!dropped) return fail(dropped.error());
  }
  auto products = query_row_list(
      conn,
      "SELECT lp.product_id, lp.quantity, p.name, p.sku, p.quantity FROM warehouse_order_stock_ledger_products lp"
      " JOIN warehouse_products p ON p.id = lp.product_id AND p.owner_id = lp.owner_id"
      " WHERE lp.owner_id = ?1 AND lp.order_id = ?2 ORDER BY lp.product_id",
      {owner, order_id}, read_ledger_product, Caching::Cached);
  if (!products) return fail(products.error());
  const std::string_view state = cancelled ? "reversed" : "applied";
  auto updated = conn.execute("UPDATE warehouse_order_stock_ledger SET state = ?3 WHERE owner_id = ?1 AND order_id = ?2",
                              {owner, order_id, state}, Caching::Cached);
  if (!updated) return fail(updated.error());
  auto remembered = remember_order_state(conn, owner, order_id, state);
  if (!remembered) return fail(remembered.error());
  auto moved = move_reconciled_stock(conn, owner, order_id, std::move(*products), cancelled);
  if (!moved) return fail(moved.error());
  products = std::move(moved->first);
  const auto& after = moved->second;
  if (products->empty()) return std::optional<std::int64_t>();
  auto event_id = query_one_row(
      conn, "INSERT INTO warehouse_events (owner_id, type, manual_stock) VALUES (?1, 'stockSync', 0) RETURNING id",
      {owner}, [](const Row& row) { return row.column_i64(0); }, Caching::Cached);
  if (!event_id) return fail(event_id.error());
  for (std::size_t i = 0; i < products->size(); ++i) {
    const auto& p = (*products)[i];
    auto inserted = conn.execute(
        "INSERT INTO warehouse_event_products (owner_id, event_id, product_id, name, sku, stock_before, stock_after)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
        {owner, *event_id, p.product_id, p.name, p.sku, p.stock, after[i]}, Caching::Cached);
    if (!inserted) return fail(inserted.error());
  }
  auto queued = queue_event_offers(conn, owner, *event_id, false);
  if (!queued) return fail(queued.error());
  return std::optional<std::int64_t>(*event_id);
}

}  // namespace vestrano::db::warehouse::order_stock
